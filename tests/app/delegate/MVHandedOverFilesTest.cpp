// Files a second launch hands to the running window, on the way they take (the instance socket,
// the delegate, the intake, the resolver, the rows): a tagged file that starts playing keeps the
// details its probe merged in while it was opening.

#include <gtest/gtest.h>

#include <QTableView>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/delegate/MVAppDelegate.h"
#include "app/delegate/MVSingleInstance.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackListPresenter.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "tracklist/MVTrackColumnCatalog.h"
#include "ui/tracktable/MVTrackTableModel.h"

namespace fs = std::filesystem;

namespace {

bool makeTaggedMP3(const fs::path& path)
{
    const std::string command = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=6 -ac 2 -ar 44100 "
                                "-metadata title=Weekend -metadata artist=\"Tag Artist\" -c:a libmp3lame -b:a 128k '"
        + path.string() + "'";
    return std::system(command.c_str()) == 0 && fs::exists(path);
}

} // namespace

TEST(MVHandedOverFiles, APlayingTaggedFileKeepsTheDetailsMergedWhileItOpened)
{
    MVTest::appTestApplication();
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-handed-over");
    const fs::path mp3 = folder / "zhoumo.mp3";
    if (!makeTaggedMP3(mp3)) {
        GTEST_SKIP() << "ffmpeg with an MP3 encoder is not available";
    }
    const fs::path wav = folder / "short.wav";
    MVTest::writeWavFile(wav, std::vector<float>(2 * 44100, 0.1f), 2, 44100, false);

    // The player's open waits until the file's details stand in its row: the order a slow
    // sound server gives (the probe is quicker than the stream's start).
    std::mutex detailsMutex;
    std::condition_variable detailsCondition;
    bool detailsMerged = false;
    MVAppDelegateOptions options;
    options.controllerOptions.playlistStoreURL = MVURL::fileURLWithPath((folder / "p.plist").string());
    options.controllerOptions.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
    options.controllerOptions.playerConfiguration.decoderFactory
        = [&](const MVURL& url, std::shared_ptr<const MVAudioDecodeContract> contract) {
              if (url.path().ends_with(".mp3")) {
                  std::unique_lock<std::mutex> lock(detailsMutex);
                  detailsCondition.wait_for(lock, std::chrono::seconds(10), [&] { return detailsMerged; });
              }
              return MVAudioPlayerOpenFFmpegDecoder(url, std::move(contract));
          };
    options.exitProcess = [](int) {};
    MVAppDelegate delegate(options);
    delegate.applicationDidFinishLaunching();
    MVSingleInstance first;
    ASSERT_EQ(first.startInFolder((folder / "runtime").string(), {}), MVSingleInstance::Role::Primary);
    QObject::connect(&first, &MVSingleInstance::filesReceived,
        [&](const std::vector<std::string>& paths) { delegate.openFiles(paths, "/"); });

    // A second launch: `morvane zhoumo.mp3 short.wav`.
    auto handOver = std::async(std::launch::async, [&] {
        MVSingleInstance second;
        return second.startInFolder((folder / "runtime").string(), {mp3.string(), wav.string()});
    });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return handOver.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    ASSERT_EQ(handOver.get(), MVSingleInstance::Role::HandedOver);

    MVMainWindowController& controller = *delegate.mainWindowController();
    MVPlaylistWorkingSet& workingSet = controller.core().workingSet();
    const auto mp3Item = [&]() -> MVPlaylistItemPtr {
        const MVPlaylistPtr temporary = workingSet.playlistAtIndex(workingSet.temporaryPlaylistIndex());
        for (const MVPlaylistItemPtr& item : temporary ? temporary->items() : std::vector<MVPlaylistItemPtr>{}) {
            if (item->originalURL() && item->originalURL()->path() == mp3.string()) {
                return item;
            }
        }
        return nullptr;
    };
    const auto hasDetails = [](const MVPlaylistItemPtr& item) {
        return item && item->artist() == std::optional<std::string>("Tag Artist") && item->sampleRate() == 44100
            && item->channelCount() == 2;
    };
    ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return hasDetails(mp3Item()); }, 10000));
    {
        std::lock_guard<std::mutex> lock(detailsMutex);
        detailsMerged = true;
    }
    detailsCondition.notify_all();
    // The open completes and the file plays: its row keeps what the probe found. (With the null
    // device the open may still finish first here; scripts/acceptance's hand-over step meets the
    // order a real sound server gives, where the row used to fall back to "—".)
    ASSERT_TRUE(
        MVWaitForDrainingMainQueue([&] { return controller.player()->state() == MVAudioPlayerStatePlaying; }, 10000));
    // What the open and the probe still have on their way lands before the row is read.
    EXPECT_TRUE(MVSettleQueuedWork());
    const MVPlaylistItemPtr playing = mp3Item();
    ASSERT_TRUE(playing);
    EXPECT_TRUE(hasDetails(playing)) << "artist " << playing->artist().value_or("—") << ", " << playing->sampleRate()
                                     << " Hz, " << playing->channelCount() << " channels";
    EXPECT_EQ(playing->title(), std::optional<std::string>("Weekend"));

    // The row as the list shows it.
    MVTrackTableModel* model = controller.presenters().trackList.trackTableModel();
    ASSERT_NE(model, nullptr);
    const int row = model->rowForItem(playing.get());
    ASSERT_GE(row, 0);
    const auto cell = [&](const std::string& column) {
        return model->index(row, MVTrackTableModel::sectionForColumnIdentifier(column)).data().toString().toStdString();
    };
    EXPECT_EQ(cell(MVTrackArtistColumnIdentifier), "Tag Artist");
    EXPECT_EQ(cell(MVTrackSampleRateColumnIdentifier), "44.1 kHz");
    EXPECT_NE(cell(MVTrackChannelsColumnIdentifier), "—");
    delegate.requestTermination();
}
