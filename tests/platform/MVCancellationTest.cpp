// Cooperative cancellation through a scope on the computing thread.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/MVCancellation.h"

TEST(MVCancellation, ScopesAskOnTheirOwnThreadNestAndEnd)
{
    EXPECT_FALSE(MVCancellationRequested());
    EXPECT_NO_THROW(MVThrowIfCancellationRequested());
    std::atomic<bool> outerCancelled{false};
    {
        const MVCancellationScope outer([&] { return outerCancelled.load(); });
        EXPECT_FALSE(MVCancellationRequested());
        {
            // An inner scope that never cancels still lets the outer one stop the work.
            const MVCancellationScope inner([] { return false; });
            outerCancelled = true;
            EXPECT_TRUE(MVCancellationRequested());
            EXPECT_THROW(MVThrowIfCancellationRequested(), MVCancelledOperation);
            // Other threads are not in the scope.
            bool elsewhere = true;
            std::thread([&] { elsewhere = MVCancellationRequested(); }).join();
            EXPECT_FALSE(elsewhere);
        }
        EXPECT_TRUE(MVCancellationRequested());
    }
    EXPECT_FALSE(MVCancellationRequested());
    // An empty question never cancels.
    const MVCancellationScope empty({});
    EXPECT_NO_THROW(MVThrowIfCancellationRequested());
}

TEST(MVCancellation, TheExceptionPassesHandlersOfStandardExceptions)
{
    const MVCancellationScope scope([] { return true; });
    bool reachedOwner = false;
    try {
        try {
            MVThrowIfCancellationRequested();
        } catch (const std::exception&) {
            ADD_FAILURE() << "a handler for standard exceptions took the cancellation";
        }
    } catch (const MVCancelledOperation&) {
        reachedOwner = true;
    }
    EXPECT_TRUE(reachedOwner);
}
