/*
 * Checks how posts to the notification center come out as Qt signals, on one thread and across
 * threads. Each listener is a QObject whose connected lambda appends what it heard to a vector
 * owned by the test. Posts from the interface thread are read back straight after `post`; posts
 * from worker threads are read back after the workers are joined and the main queue is drained.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MVUITestApplication.h"
#include "platform/MVDispatch.h"
#include "ui/controls/MVNotificationSignal.h"

namespace {

struct Heard {
    std::string receiver;
    int64_t value = 0;
    bool onInterfaceThread = false;
};

// Returns the context object, which the caller owns: deleting it ends the connection. `heard` is
// captured by reference, so it must outlive the context; the tests declare the vector first for
// that reason.
QObject* listen(const std::string& name, const std::string& receiver, std::vector<Heard>& heard)
{
    auto* context = new QObject();
    QObject::connect(&MVNotificationSignal::named(name), &MVNotificationSignal::posted, context,
        [&heard, receiver](const MVNotification& notification) {
            const auto found = notification.userInfo.find("value");
            // A notification without "value" is recorded as -1, which no test posts.
            heard.push_back({receiver, found != notification.userInfo.end() ? found->second.integerValue() : -1,
                QThread::currentThread() == QCoreApplication::instance()->thread()});
        });
    return context;
}

} // namespace

// A post on the interface thread reaches every receiver before `post` returns, in the order they
// connected, with what it carried; a post of another name reaches none of them, and a receiver
// that is gone is not called.
TEST(MVNotificationSignal, APostOnTheInterfaceThreadIsHeardAtOnceByTheReceiversOfItsName)
{
    MVTest::uiTestApplication();
    const std::string name = "MVNotificationSignalTestAtOnce";
    std::vector<Heard> heard;
    std::unique_ptr<QObject> first(listen(name, "first", heard));
    std::unique_ptr<QObject> second(listen(name, "second", heard));
    std::unique_ptr<QObject> other(listen(name + "Other", "other", heard));
    EXPECT_EQ(&MVNotificationSignal::named(name), &MVNotificationSignal::named(name));
    EXPECT_EQ(MVNotificationSignal::named(name).name(), name);

    MVNotificationCenter& center = MVNotificationCenter::defaultCenter();
    center.post(name, {{"value", MVValue(int64_t{7})}});
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].receiver, "first");
    EXPECT_EQ(heard[1].receiver, "second");
    EXPECT_EQ(heard[0].value, 7);
    EXPECT_TRUE(heard[0].onInterfaceThread);

    // Deleting the context disconnects it, so the next post adds one entry, not two.
    first.reset();
    center.post(name, {{"value", MVValue(int64_t{8})}});
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[2].receiver, "second");
    EXPECT_EQ(heard[2].value, 8);
}

// Posts made on other threads land on the interface thread, each one once and in the order posted,
// and only when its main queue runs: never on the posting thread.
TEST(MVNotificationSignal, PostsFromAnotherThreadLandOnTheInterfaceThreadOnceEach)
{
    MVTest::uiTestApplication();
    const struct {
        const char* what;
        int threads;
        int postsEach;
    } cases[] = {{"one post", 1, 1}, {"many posts from one thread", 1, 50}, {"posts from four threads", 4, 25}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        const std::string name = std::string("MVNotificationSignalTestFromAThread ") + testCase.what;
        std::vector<Heard> heard;
        std::unique_ptr<QObject> receiver(listen(name, "receiver", heard));
        std::vector<std::thread> posters;
        for (int thread = 0; thread < testCase.threads; ++thread) {
            posters.emplace_back([&name, thread, &testCase] {
                for (int post = 0; post < testCase.postsEach; ++post) {
                    // The value carries its origin: thread 3, post 24 gives 3024, and dividing by
                    // 1000 gives 3 back. This holds while a thread makes fewer than 1000 posts.
                    MVNotificationCenter::defaultCenter().post(
                        name, {{"value", MVValue(int64_t{thread * 1000 + post})}});
                }
            });
        }
        for (std::thread& poster : posters) {
            poster.join();
        }
        // The workers are joined, so the posts are made, yet nothing may be heard before the
        // drain.
        EXPECT_TRUE(heard.empty());
        MVDrainMainQueue();
        ASSERT_EQ(heard.size(), static_cast<size_t>(testCase.threads * testCase.postsEach));
        std::vector<int64_t> lastOfThread(testCase.threads, -1);
        for (const Heard& one : heard) {
            EXPECT_TRUE(one.onInterfaceThread);
            const int64_t thread = one.value / 1000;
            ASSERT_LT(thread, testCase.threads);
            // Strictly rising values per thread show both order and no repeats; the start of -1
            // lets post 0 of thread 0 pass. The order between threads is left open.
            EXPECT_GT(one.value, lastOfThread[thread]);
            lastOfThread[thread] = one.value;
        }
        // A second drain must find nothing left to deliver.
        MVDrainMainQueue();
        EXPECT_EQ(heard.size(), static_cast<size_t>(testCase.threads * testCase.postsEach));
    }
}
