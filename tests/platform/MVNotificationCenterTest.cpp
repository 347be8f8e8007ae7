/*
 * Exercises a notification center whose observers run synchronously, on the posting thread and in
 * registration order. Single-threaded tests record calls in local counters and lists to show who
 * was called and when; the concurrency tests change the observers while other threads post.
 * Registration returns a token, which is later used for removal, directly or through an
 * observation object that owns it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/MVNotificationCenter.h"

TEST(MVNotificationCenter, ObserversRunInRegistrationOrderWithTheUserInfo)
{
    MVNotificationCenter center;
    std::vector<std::string> calls;
    center.addObserver(
        "Changed", [&](const MVNotification& n) { calls.push_back("first " + n.userInfo.at("mode").stringValue()); });
    center.addObserver("Other", [&](const MVNotification&) { calls.push_back("other"); });
    // An empty name subscribes to every post. It keeps its place in the registration order across
    // names, so `all Changed` lands between the two `Changed` observers.
    center.addObserver("", [&](const MVNotification& n) { calls.push_back("all " + n.name); });
    center.addObserver("Changed", [&](const MVNotification& n) {
        EXPECT_EQ(n.name, "Changed");
        EXPECT_EQ(n.object, nullptr);
        EXPECT_EQ(n.userInfo, (MVValue::Dictionary{{"mode", "dark"}, {"level", 2}}));
        calls.push_back("second");
    });
    center.post("Changed", {{"mode", "dark"}, {"level", 2}});
    EXPECT_EQ(calls, (std::vector<std::string>{"first dark", "all Changed", "second"}));
    calls.clear();
    center.post("Unobserved");
    EXPECT_EQ(calls, (std::vector<std::string>{"all Unobserved"}));
}

TEST(MVNotificationCenter, RemovedObserversAreNotCalled)
{
    MVNotificationCenter center;
    int a = 0;
    int b = 0;
    const auto tokenA = center.addObserver("N", [&](const MVNotification&) { ++a; });
    center.addObserver("N", [&](const MVNotification&) { ++b; });
    center.post("N");
    center.removeObserver(tokenA);
    center.removeObserver(tokenA); // twice is harmless
    center.removeObserver(987654); // unknown tokens too
    center.post("N");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);

    // An observer removed by an earlier observer of the same post is not called.
    int c = 0;
    MVNotificationCenter::Token tokenC = 0;
    // The lambda reads `tokenC` when it runs, by which time the registration below has filled it
    // in. It has to be registered first, since calls follow registration order.
    center.addObserver("M", [&](const MVNotification&) { center.removeObserver(tokenC); });
    tokenC = center.addObserver("M", [&](const MVNotification&) { ++c; });
    center.post("M");
    EXPECT_EQ(c, 0);

    // An observer may remove itself while running.
    int d = 0;
    MVNotificationCenter::Token tokenD = 0;
    tokenD = center.addObserver("S", [&](const MVNotification&) {
        ++d;
        // Removal waits for a call running on another thread; here the caller is that very call,
        // and waiting for it would never end.
        center.removeObserver(tokenD);
    });
    center.post("S");
    center.post("S");
    EXPECT_EQ(d, 1);

    // The RAII observation removes its observer when destroyed.
    int e = 0;
    {
        MVNotificationObservation observation(center, center.addObserver("E", [&](const MVNotification&) { ++e; }));
        center.post("E");
        // The move hands over the duty to remove. The emptied object must not remove the observer,
        // so the second post still counts; the third, after the scope, does not, which leaves `e`
        // at 2.
        MVNotificationObservation moved = std::move(observation);
        center.post("E");
    }
    center.post("E");
    EXPECT_EQ(e, 2);
}

TEST(MVNotificationCenter, SenderFilter)
{
    MVNotificationCenter center;
    int sender = 0;
    int mine = 0;
    int any = 0;
    // The sender serves as an address to compare, and `&any` below is merely a different one. One
    // of the three posts matches, while the observer without a filter gets all three, including
    // the one with no sender.
    center.addObserver(
        "N", [&](const MVNotification&) { ++mine; }, &sender);
    center.addObserver("N", [&](const MVNotification&) { ++any; });
    center.post("N", {}, &sender);
    center.post("N", {}, &any);
    center.post("N");
    EXPECT_EQ(mine, 1);
    EXPECT_EQ(any, 3);
}

TEST(MVNotificationCenter, PostingFromAnObserverIsSynchronous)
{
    MVNotificationCenter center;
    std::vector<std::string> calls;
    center.addObserver("Outer", [&](const MVNotification&) {
        calls.push_back("outer begins");
        // Runs the inner observer before it returns, so a center holding a non-recursive lock
        // during calls would hang here.
        center.post("Inner");
        calls.push_back("outer ends");
    });
    center.addObserver("Inner", [&](const MVNotification&) { calls.push_back("inner"); });
    center.post("Outer");
    EXPECT_EQ(calls, (std::vector<std::string>{"outer begins", "inner", "outer ends"}));
    EXPECT_EQ(&MVNotificationCenter::defaultCenter(), &MVNotificationCenter::defaultCenter());
}

TEST(MVNotificationCenterConcurrency, PostsFromManyThreadsReachEveryObserverOnThePostingThread)
{
    MVNotificationCenter center;
    std::atomic<int> calls{0};
    std::atomic<int> wrongThread{0};
    center.addObserver("N", [&](const MVNotification& n) {
        // The thread id travels as a hash in an integer. Equal ids give equal hashes, so a call on
        // the posting thread is never counted as wrong.
        if (n.userInfo.at("thread").integerValue()
            != static_cast<int64_t>(std::hash<std::thread::id>()(std::this_thread::get_id()))) {
            wrongThread.fetch_add(1);
        }
        calls.fetch_add(1);
    });
    std::atomic<bool> stop{false};
    // Observers come and go while posts run.
    std::thread churn([&] {
        while (!stop.load()) {
            const auto token = center.addObserver("N", [](const MVNotification&) {});
            center.removeObserver(token);
        }
    });
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&] {
            const auto self = static_cast<int64_t>(std::hash<std::thread::id>()(std::this_thread::get_id()));
            for (int i = 0; i < 500; ++i) {
                center.post("N", {{"thread", self}});
            }
        });
    }
    for (auto& poster : posters) {
        poster.join();
    }
    // Stopped only after the posters are done, so observers keep changing for as long as posts
    // run. The total is 4 threads times 500 posts, 2000.
    stop.store(true);
    churn.join();
    EXPECT_EQ(calls.load(), 2000);
    EXPECT_EQ(wrongThread.load(), 0);
}

TEST(MVNotificationCenterConcurrency, RemovalWaitsForACallInProgressOnAnotherThread)
{
    MVNotificationCenter center;
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    const auto token = center.addObserver("Slow", [&](const MVNotification&) {
        started.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        finished.store(true);
    });
    std::thread poster([&] { center.post("Slow"); });
    // Removal must begin while the observer sleeps; without this wait it could come before the
    // call and prove nothing.
    while (!started.load()) {
        std::this_thread::yield();
    }
    center.removeObserver(token);
    EXPECT_TRUE(finished.load()) << "after removeObserver returns the observer is no longer running";
    poster.join();
}
