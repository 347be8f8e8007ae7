// The player's reports as Qt signals: each report is emitted once, at once, with its state and
// message, to the receivers in the order they connected.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/playback/MVAudioPlayerSignals.h"

TEST(MVAudioPlayerSignals, ReportsReachTheReceiversAtOnceInTheOrderTheyConnected)
{
    MVTest::appTestApplication();
    MVAudioPlayerSignals reports;
    std::vector<std::string> heard;
    for (const char* name : {"timeline", "status", "controller"}) {
        QObject::connect(&reports, &MVAudioPlayerSignals::playerStateChanged,
            [&heard, name](MVAudioPlayerState state, const std::string& message) {
                heard.push_back(std::string(name) + " " + std::to_string(state) + " " + message);
            });
    }
    QObject::connect(&reports, &MVAudioPlayerSignals::playerMetadataChanged, [&heard] { heard.push_back("metadata"); });

    MVAudioPlayerDelegate& delegate = reports;
    delegate.audioPlayerDidUpdateMetadata(nullptr);
    delegate.audioPlayerDidChangeState(nullptr, MVAudioPlayerStateFailed, "Broken");
    const std::string failed = std::to_string(MVAudioPlayerStateFailed) + " Broken";
    EXPECT_EQ(heard,
        (std::vector<std::string>{"metadata", "timeline " + failed, "status " + failed, "controller " + failed}));
}
