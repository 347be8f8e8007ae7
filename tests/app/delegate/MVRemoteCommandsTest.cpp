// The media-control handlers without a bus (a fake main window over a real player on the null
// sound device), and the media player interface on a private session bus driven from outside:
// properties, quiet steady playback, SetPosition and Seek checked the way a peer would send
// them. The bus part re-runs the test under dbus-run-session.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QProcess>
#include <QUrl>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>

#include "app/MVAppTestApplication.h"
#include "app/delegate/MVMPRISService.h"
#include "app/delegate/MVRemoteCommandHandlers.h"
#include "platform/MVDispatch.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVTestPrivateBus.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Turns Qt's event loop and the program's main queue by turns, since work may be waiting in
// either. The condition is tested before the first turn, so one that already holds returns at once
// without processing events or running eachTurn. While it stays false, eachTurn runs once per
// turn, also in the turn in which the condition comes true.
bool pumpUntil(const std::function<bool()>& condition, double seconds = 5, const std::function<void()>& eachTurn = {})
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline && !condition()) {
        QCoreApplication::processEvents();
        // The short limit makes the loop come back to Qt's events often, so neither queue starves
        // the other.
        MVRunMainQueueUntil(condition, 0.005);
        if (eachTurn) {
            eachTurn();
        }
    }
    // Asked once more after the loop, so a condition that came true in the last turn before the
    // deadline still counts as met.
    return condition();
}

// Turns the loops while the player plays on by `seconds` of its own time (or stops playing):
// what steady playback would announce meanwhile has come by then.
void pumpForPlayback(
    const std::shared_ptr<MVAudioPlayer>& player, double seconds, const std::function<void()>& eachTurn = {})
{
    // Progress is measured on the player's clock, because playback can lag behind real time on a
    // loaded machine. Real time is only the outer limit: for 0.3 s of playback the wait gives up
    // after 20.3 s. Leaving the playing state ends the wait as a success too, so callers that need
    // playback to go on check that themselves.
    const double start = player->currentTime();
    EXPECT_TRUE(pumpUntil(
        [&] { return player->currentTime() >= start + seconds || player->state() != MVAudioPlayerStatePlaying; },
        seconds + 20, eachTurn));
}

// Writes a stereo tone once and hands out the same file afterwards. The name alone is the key:
// asking again for an existing name with another length returns the file as first written.
fs::path toneFile(const std::string& name, double seconds)
{
    // Static, so every call in this process shares one folder, and a test can put further files
    // beside the tone through parent_path().
    static const fs::path folder = MVTest::makeTemporaryDirectory("morvane-remote");
    const fs::path path = folder / name;
    if (!fs::exists(path)) {
        const int rate = 8000;
        // Two floats per frame, left and right interleaved: 10 s at 8000 frames per second make
        // 160000 samples for 80000 frames.
        std::vector<float> samples(static_cast<size_t>(seconds * rate) * 2);
        for (size_t i = 0; i < samples.size() / 2; ++i) {
            // The same value goes to both channels. A step of 0.3 radians per frame at 8000 Hz is
            // a tone of about 382 Hz, with a peak of 0.2.
            samples[2 * i] = samples[2 * i + 1] = 0.2f * static_cast<float>(std::sin(i * 0.3));
        }
        MVTest::writeWavFile(path, samples, 2, rate, true);
    }
    return path;
}

// The main window as the handlers see it.
class FakeWindow final : public MVRemoteCommandTarget {
public:
    // The player is shared with the test, which goes on using its own pointer to check what the
    // commands did.
    explicit FakeWindow(std::shared_ptr<MVAudioPlayer> player)
        : m_player(std::move(player))
    {
    }
    std::shared_ptr<MVAudioPlayer> remoteCommandPlayer() const override { return m_player; }
    void togglePlayback() override
    {
        // Counted before the check for a file, so a test can see that a command reached the window
        // even when there was nothing to play.
        ++toggles;
        if (m_player->currentURL()) {
            m_player->togglePlayback();
        }
    }
    // Next and previous are only counted; the player's file and position stay as they are.
    void nextTrack() override { ++nexts; }
    void previousTrack() override { ++previouses; }

    int toggles = 0;
    int nexts = 0;
    int previouses = 0;

private:
    std::shared_ptr<MVAudioPlayer> m_player;
};

// Ends a test's player: turns both loops until the completion has set the flag, for at most the 5
// s that pumpUntil allows by default.
void shutDown(const std::shared_ptr<MVAudioPlayer>& player)
{
    bool done = false;
    player->shutdownWithCompletion([&done] { done = true; });
    pumpUntil([&done] { return done; });
}

} // namespace

// One player and one window go through the whole test, so each step builds on the state and on the
// counts left by the step before.
TEST(MVRemoteCommandHandlers, AnswersFollowTheLoadedFile)
{
    MVTest::appTestApplication();
    auto player = MVAudioPlayer::create();
    FakeWindow window(player);

    // Nothing loaded.
    EXPECT_EQ(MVHandleRemotePlayCommand(&window), MVRemoteCommandHandlerStatusNoActionableNowPlayingItem);
    // Play was handed to the window although no file was loaded; the status tells the sender that
    // nothing came of it.
    EXPECT_EQ(window.toggles, 1);
    EXPECT_EQ(MVHandleRemotePauseCommand(&window), MVRemoteCommandHandlerStatusNoActionableNowPlayingItem);
    EXPECT_EQ(MVHandleRemoteChangePlaybackPositionCommand(&window, {MVRemoteCommand::ChangePlaybackPosition, 1.0}),
        MVRemoteCommandHandlerStatusNoActionableNowPlayingItem);
    // Without a file there is no now-playing information at all, rather than an entry with empty
    // fields.
    EXPECT_FALSE(MVNowPlayingInfoForPlayer(*player));

    // The window gone.
    EXPECT_EQ(MVHandleRemotePlayCommand(nullptr), MVRemoteCommandHandlerStatusCommandFailed);
    EXPECT_EQ(MVHandleRemoteTogglePlayPauseCommand(nullptr), MVRemoteCommandHandlerStatusCommandFailed);
    EXPECT_EQ(MVHandleRemoteNextTrackCommand(nullptr), MVRemoteCommandHandlerStatusCommandFailed);
    EXPECT_EQ(MVHandleRemotePreviousTrackCommand(nullptr), MVRemoteCommandHandlerStatusCommandFailed);
    // Pause and the position change answer a missing window as they answer an empty player, while
    // the four commands above report a failure.
    EXPECT_EQ(MVHandleRemotePauseCommand(nullptr), MVRemoteCommandHandlerStatusNoActionableNowPlayingItem);
    EXPECT_EQ(MVHandleRemoteChangePlaybackPositionCommand(nullptr, {MVRemoteCommand::ChangePlaybackPosition, 1.0}),
        MVRemoteCommandHandlerStatusNoActionableNowPlayingItem);

    MVError error;
    ASSERT_TRUE(player->openURL(MVURL::fileURLWithPath(toneFile("sixty.wav", 60).string()), &error));
    EXPECT_EQ(MVHandleRemotePlayCommand(&window), MVRemoteCommandHandlerStatusSuccess);
    EXPECT_EQ(player->state(), MVAudioPlayerStatePlaying);
    // Play while playing never pauses.
    EXPECT_EQ(MVHandleRemotePlayCommand(&window), MVRemoteCommandHandlerStatusSuccess);
    // One toggle from the Play with nothing loaded and one from the Play that started the file.
    // The Play sent during playback added none: a toggle there would have paused it.
    EXPECT_EQ(window.toggles, 2);
    EXPECT_EQ(player->state(), MVAudioPlayerStatePlaying);
    EXPECT_EQ(MVHandleRemoteNextTrackCommand(&window), MVRemoteCommandHandlerStatusSuccess);
    EXPECT_EQ(MVHandleRemotePreviousTrackCommand(&window), MVRemoteCommandHandlerStatusSuccess);
    EXPECT_EQ(window.nexts, 1);
    EXPECT_EQ(window.previouses, 1);

    EXPECT_EQ(MVHandleRemoteChangePlaybackPositionCommand(&window, {MVRemoteCommand::ChangePlaybackPosition, 42.5}),
        MVRemoteCommandHandlerStatusSuccess);
    // The position is polled because the seek need not be finished when the handler returns.
    // Playback runs on meanwhile, hence a window of 0.3 s around 42.5 instead of an exact value.
    ASSERT_TRUE(pumpUntil([&] { return std::abs(player->currentTime() - 42.5) < 0.3; }));
    // An event without a position is another kind of event.
    EXPECT_EQ(MVHandleRemoteChangePlaybackPositionCommand(&window, {MVRemoteCommand::Play, std::nullopt}),
        MVRemoteCommandHandlerStatusCommandFailed);

    // Taken while the file plays, so the rate is 1.0; the same key is read again after the pause,
    // when it must be 0.0.
    const auto info = MVNowPlayingInfoForPlayer(*player);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->at(MVNowPlayingArtistKey).stringValue(), "Morvane");
    EXPECT_EQ(info->at(MVNowPlayingPlaybackRateKey).doubleValue(), 1.0);
    EXPECT_NEAR(info->at(MVNowPlayingPlaybackDurationKey).doubleValue(), 60, 0.01);

    EXPECT_EQ(MVHandleRemotePauseCommand(&window), MVRemoteCommandHandlerStatusSuccess);
    ASSERT_TRUE(pumpUntil([&] { return player->state() == MVAudioPlayerStatePaused; }));
    EXPECT_EQ(MVNowPlayingInfoForPlayer(*player)->at(MVNowPlayingPlaybackRateKey).doubleValue(), 0.0);
    EXPECT_FALSE(MVPlayerWasStopped(*player));
    // Stop keeps the file loaded; the now-playing state it publishes is stopped, not paused.
    player->stop();
    // A stopped player is in the same state as one whose file was just opened, so the state alone
    // can't tell them apart. MVPlayerWasStopped makes the difference: with it, Loaded is published
    // as stopped instead of paused.
    ASSERT_TRUE(pumpUntil([&] { return player->state() == MVAudioPlayerStateLoaded; }));
    EXPECT_TRUE(MVPlayerWasStopped(*player));
    EXPECT_EQ(MVNowPlayingPlaybackStateForPlayerState(player->state(), MVPlayerWasStopped(*player)),
        MVNowPlayingPlaybackStateStopped);
    shutDown(player);
}

TEST(MVRemoteCommandHandlers, StatesAndMicroseconds)
{
    // Pairs of player state and published state, without the stopped flag. The last one, 99, is
    // none of the states listed here and must come out as stopped.
    const std::pair<uint32_t, int> states[] = {{MVAudioPlayerStateNoMedia, MVNowPlayingPlaybackStateStopped},
        {MVAudioPlayerStateLoaded, MVNowPlayingPlaybackStatePaused},
        {MVAudioPlayerStatePlaying, MVNowPlayingPlaybackStatePlaying},
        {MVAudioPlayerStatePaused, MVNowPlayingPlaybackStatePaused},
        {MVAudioPlayerStateFinished, MVNowPlayingPlaybackStateStopped},
        {MVAudioPlayerStateFailed, MVNowPlayingPlaybackStateStopped}, {99, MVNowPlayingPlaybackStateStopped}};
    for (const auto& [state, expected] : states) {
        EXPECT_EQ(MVNowPlayingPlaybackStateForPlayerState(state), expected) << state;
    }
    // A stop leaves the file loaded; the sound menu then says stopped, as the window does.
    EXPECT_EQ(
        MVNowPlayingPlaybackStateForPlayerState(MVAudioPlayerStateLoaded, true), MVNowPlayingPlaybackStateStopped);
    // The stopped flag changes the answer for Loaded only; a paused player stays paused even with
    // the flag set.
    EXPECT_EQ(MVNowPlayingPlaybackStateForPlayerState(MVAudioPlayerStatePaused, true), MVNowPlayingPlaybackStatePaused);
    // Neither the name nor the file gives a title: "音频", in every language.
    EXPECT_EQ(MVNowPlayingTitle("", std::nullopt), "音频");
    // With no name given, the title is the file's name without folder and extension.
    EXPECT_EQ(MVNowPlayingTitle("", MVURL::fileURLWithPath("/music/Song.flac")), "Song");
    // Seconds times a million, for values that make sense as a position. Negative, NaN and
    // infinite input gives 0, while a finite value too large for the type is held at its maximum:
    // 1e300 s would be 1e306 microseconds, and a qlonglong ends near 9.2e18.
    EXPECT_EQ(MVMPRISService::microsecondsForSeconds(4.0), 4000000);
    EXPECT_EQ(MVMPRISService::microsecondsForSeconds(-1), 0);
    EXPECT_EQ(MVMPRISService::microsecondsForSeconds(NAN), 0);
    EXPECT_EQ(MVMPRISService::microsecondsForSeconds(INFINITY), 0);
    EXPECT_EQ(MVMPRISService::microsecondsForSeconds(1e300), std::numeric_limits<qlonglong>::max());
}

// Counts the interface's PropertiesChanged signals and Seeked signals, as a peer sees them.
class MVMPRISSignalRecorder : public QObject {
    Q_OBJECT

public:
    std::vector<QVariantMap> changes;
    std::vector<qlonglong> seeks;

public slots:
    // QtDBus finds this slot by its signature, so the parameter types must stay in step with the
    // SLOT() text where the recorder is connected. The third argument, the names of invalidated
    // properties, is left aside.
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
    {
        // The signal belongs to the object path and names the interface it speaks of in its first
        // argument, so changes of other interfaces have to be sorted out here.
        if (interface == "org.mpris.MediaPlayer2.Player") {
            changes.push_back(changed);
        }
    }
    void seeked(qlonglong position) { seeks.push_back(position); }
};

TEST(MVMPRIS, OnAPrivateSessionBus)
{
    // Runs the DISABLED_ tests below in a child process with a bus of its own, so that they
    // neither need nor touch the user's session bus. An ordinary run passes over them because of
    // their prefix.
    if (!MVTest::haveProgram("dbus-run-session") || !MVTest::haveProgram("dbus-send")) {
        GTEST_SKIP() << "dbus-run-session or dbus-send is not installed";
    }
    const MVTest::ProcessResult child
        = MVTest::runProcess(MVTest::privateSessionBusCommand({MVTest::currentExecutablePath().string(),
            "--gtest_also_run_disabled_tests", "--gtest_filter=MVMPRIS.DISABLED_*"}));
    EXPECT_EQ(child.exitCode, 0) << child.standardOutput << child.standardError;
    // The exit code alone isn't enough, as a filter that matches no test can end with 0 too. The
    // number has to follow when a DISABLED_ test is added to this suite or taken away.
    EXPECT_NE(child.standardOutput.find("[  PASSED  ] 2 tests"), std::string::npos) << child.standardOutput;
}

// The name is on the bus before the window can act on a Raise or a Quit: one sent then is
// answered and carried out, once, when the window is ready — neither lost nor repeated.
TEST(MVMPRIS, DISABLED_RaiseAndQuitBeforeTheWindowIsReady)
{
    MVTest::appTestApplication();
    // Raise and Quit differ only in these three things, so member pointers let one loop take both
    // through the same steps.
    struct Request {
        const char* member;
        void (MVMPRISService::*signal)();
        bool (MVMPRISService::*isPending)() const;
    };
    const Request requests[] = {
        {"Raise", &MVMPRISService::raiseRequested, &MVMPRISService::hasPendingRaise},
        {"Quit", &MVMPRISService::quitRequested, &MVMPRISService::hasPendingQuit},
    };
    for (const Request& request : requests) {
        SCOPED_TRACE(request.member);
        // A new service under its own name for each request, such as one ending in earlyRaise, so
        // nothing pending from the first round can show up in the second.
        MVMPRISService service(
            QDBusConnection::sessionBus(), QString("org.mpris.MediaPlayer2.morvane.early") + request.member);
        ASSERT_TRUE(service.isRegistered());
        const QString name = service.busName();
        // The service answers from this very thread, so the loops must turn while dbus-send waits
        // for its reply; a blocking wait would keep the answer from being sent. With
        // --print-reply, exit code 0 means that the call was answered.
        const auto send = [&] {
            QProcess process;
            process.start("dbus-send",
                QStringList{"--session", "--print-reply", "--dest=" + name, "/org/mpris/MediaPlayer2",
                    QString("org.mpris.MediaPlayer2.") + request.member});
            pumpUntil([&] { return process.state() == QProcess::NotRunning; });
            return process.exitCode();
        };
        // Nobody is connected to the signal yet: the sender still gets its answer, and the request
        // is kept as pending.
        EXPECT_EQ(send(), 0);
        EXPECT_TRUE((service.*request.isPending)());

        int calls = 0;
        QObject window;
        QObject::connect(&service, request.signal, &window, [&calls] { ++calls; });
        EXPECT_EQ(calls, 0); // from the event loop, not inside the window's set-up
        ASSERT_TRUE(pumpUntil([&] { return calls == 1; }));
        // Delivery clears the request, which is why the receiver connected next finds nothing
        // waiting.
        EXPECT_FALSE((service.*request.isPending)());
        // A receiver connected later is not told it again; a later request reaches every receiver
        // at once.
        int laterCalls = 0;
        QObject laterWindow;
        QObject::connect(&service, request.signal, &laterWindow, [&laterCalls] { ++laterCalls; });
        // Gives a wrongly repeated delivery the chance to arrive before the counts are checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(laterCalls, 0);
        EXPECT_EQ(send(), 0);
        // The counts are checked without turning the loops again: both receivers were told by the
        // time the sender had its reply.
        EXPECT_EQ(calls, 2);
        EXPECT_EQ(laterCalls, 1);
    }
}

TEST(MVMPRIS, DISABLED_DrivenFromOutside)
{
    MVTest::appTestApplication();
    ASSERT_TRUE(MVMediaPlayerRuntimeIsUsable());
    MVMPRISService* service = MVMPRISService::shared();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->busName().toStdString(), "org.mpris.MediaPlayer2.morvane");
    const QString name = service->busName();
    const QString path = "/org/mpris/MediaPlayer2";

    auto player = MVAudioPlayer::create();
    FakeWindow window(player);
    MVConfigureRemoteCommands([&window] { return &window; });
    // Passed to the pumps as eachTurn, so the player's state is published again on every turn.
    // Publishing an unchanged state must send no signal, and the check for quiet playback below
    // rests on that.
    const auto refresh = [&player] { MVRefreshNowPlayingInfo(player); };

    // A connection of its own under the name "peer", so calls and signals go over the bus as they
    // would for another program.
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "peer");
    ASSERT_TRUE(client.isConnected());
    MVMPRISSignalRecorder recorder;
    ASSERT_TRUE(client.connect(name, path, "org.freedesktop.DBus.Properties", "PropertiesChanged", &recorder,
        SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
    ASSERT_TRUE(
        client.connect(name, path, "org.mpris.MediaPlayer2.Player", "Seeked", &recorder, SLOT(seeked(qlonglong))));

    // Reads a property with an asynchronous call and turns the loops until the reply is in,
    // because the service that answers lives on this thread. An error reply fails the test and
    // gives an empty QVariant, which converts to 0, an empty string or an empty list.
    const auto property = [&](const QString& interface, const QString& key) {
        QDBusMessage get = QDBusMessage::createMethodCall(name, path, "org.freedesktop.DBus.Properties", "Get");
        get << interface << key;
        QDBusPendingCall call = client.asyncCall(get);
        pumpUntil([&] { return call.isFinished(); });
        QDBusPendingReply<QDBusVariant> reply = call;
        EXPECT_TRUE(reply.isValid()) << key.toStdString() << " " << reply.error().message().toStdString();
        return reply.isValid() ? reply.value().variant() : QVariant();
    };
    const auto metadata = [&] {
        QVariantMap map;
        // A map inside a D-Bus variant arrives as a QDBusArgument still to be unpacked, so it is
        // streamed into the map instead of being converted.
        property("org.mpris.MediaPlayer2.Player", "Metadata").value<QDBusArgument>() >> map;
        return map;
    };
    const auto status
        = [&] { return property("org.mpris.MediaPlayer2.Player", "PlaybackStatus").toString().toStdString(); };
    // A peer's command, sent by dbus-send while the program keeps running.
    const auto send = [&](const QStringList& arguments) {
        // Any error reply fails the test here, so the commands that are meant to do nothing must
        // still be answered normally.
        QProcess process;
        process.start("dbus-send", QStringList{"--session", "--print-reply", "--dest=" + name, path} + arguments);
        pumpUntil([&] { return process.state() == QProcess::NotRunning; }, 5, refresh);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    };

    EXPECT_EQ(property("org.mpris.MediaPlayer2", "Identity").toString().toStdString(), "Morvane");
    EXPECT_EQ(property("org.mpris.MediaPlayer2", "DesktopEntry").toString().toStdString(), "com.morvane.Morvane");
    refresh();
    EXPECT_EQ(status(), "Stopped");

    const fs::path tone = toneFile("10s.wav", 10);
    const fs::path other = tone.parent_path() / "other.wav";
    // The same sound under another name: when it is opened later, only the file differs, and that
    // has to be enough for a new track id.
    fs::copy_file(tone, other, fs::copy_options::overwrite_existing);
    MVError error;
    ASSERT_TRUE(player->openURL(MVURL::fileURLWithPath(tone.string()), &error));
    refresh();
    QVariantMap first = metadata();
    const QString firstTrack = first.value("mpris:trackid").value<QDBusObjectPath>().path();
    EXPECT_TRUE(firstTrack.startsWith("/com/morvane/")) << firstTrack.toStdString();
    // 10 s in microseconds. The title checked next is the file's name without its extension, as
    // the tone carries no title of its own.
    EXPECT_EQ(first.value("mpris:length").toLongLong(), 10000000);
    EXPECT_EQ(first.value("xesam:title").toString().toStdString(), "10s");
    EXPECT_EQ(first.value("xesam:artist").toStringList(), QStringList{"Morvane"});

    player->play();
    refresh();
    EXPECT_EQ(status(), "Playing");
    // Steady playback announces nothing; the position is read on demand and grows.
    pumpForPlayback(player, 0.3, refresh);
    // Whatever the start of playback announced has come during the 0.3 s before; from here on, a
    // recorded change would come from steady playback.
    recorder.changes.clear();
    // The player's clock is read before the first and after the second bus read, so its span takes
    // in the time of both calls. The 250000 microseconds allowed below cover that difference.
    const double playerBefore = player->currentTime();
    const qlonglong before = property("org.mpris.MediaPlayer2.Player", "Position").toLongLong();
    pumpForPlayback(player, 1.0, refresh);
    const qlonglong after = property("org.mpris.MediaPlayer2.Player", "Position").toLongLong();
    const double playerAfter = player->currentTime();
    // The position read is the player's, moving on with it.
    EXPECT_GE(after - before, 900000);
    EXPECT_NEAR(static_cast<double>(after - before), (playerAfter - playerBefore) * 1e6, 250000);
    pumpForPlayback(player, 2.0, refresh);
    EXPECT_TRUE(recorder.changes.empty()) << recorder.changes.size();
    for (const QVariantMap& change : recorder.changes) {
        EXPECT_FALSE(change.contains("Position"));
    }

    // SetPosition for this track inside it seeks and is echoed once.
    send({"org.mpris.MediaPlayer2.Player.SetPosition", "objpath:" + firstTrack, "int64:4000000"});
    ASSERT_TRUE(pumpUntil([&] { return !recorder.seeks.empty(); }, 5, refresh));
    // The signal carries the position asked for, so the comparison is exact although the player
    // has already moved on from it.
    EXPECT_EQ(recorder.seeks, std::vector<qlonglong>{4000000});
    ASSERT_TRUE(pumpUntil([&] { return std::abs(player->currentTime() - 4.0) < 0.4; }, 5, refresh));
    // Stale ids, NoTrack, negative and past-the-end positions do nothing.
    for (const QStringList& arguments :
        {QStringList{"objpath:/com/morvane/Morvane/track/999", "int64:2000000"},
            QStringList{"objpath:/org/mpris/MediaPlayer2/TrackList/NoTrack", "int64:2000000"},
            QStringList{"objpath:" + firstTrack, "int64:-1"}, QStringList{"objpath:" + firstTrack, "int64:11000000"}}) {
        // The last position, 11000000, lies 1 s past the end of the 10 s file. The first two carry
        // a valid position, so only their track id can be the reason for ignoring them.
        send(QStringList{"org.mpris.MediaPlayer2.Player.SetPosition"} + arguments);
    }
    // Time for a wrong Seeked signal to arrive. The position then tells as well: a jump to 2 s or
    // to the start would leave the player well below 3.9.
    pumpForPlayback(player, 0.3, refresh);
    EXPECT_EQ(recorder.seeks.size(), 1u);
    EXPECT_GT(player->currentTime(), 3.9);
    // Seek back by 20 s stops at the start.
    send({"org.mpris.MediaPlayer2.Player.Seek", "int64:-20000000"});
    // From a little past 4 s, 20 s back would be negative; the seek goes to 0, and 0 is what gets
    // announced.
    ASSERT_TRUE(pumpUntil([&] { return recorder.seeks.size() == 2; }, 5, refresh));
    EXPECT_EQ(recorder.seeks.back(), 0);
    // A seek the program makes itself (a waveform click, a jump, the video window's slider) is
    // announced the same way, once.
    player->seekToTime(6.0);
    ASSERT_TRUE(pumpUntil([&] { return recorder.seeks.size() == 3; }, 5, refresh));
    EXPECT_EQ(recorder.seeks.back(), 6000000);
    // A second announcement of the same seek would arrive during this time and make the count 4.
    pumpForPlayback(player, 0.2, refresh);
    EXPECT_EQ(recorder.seeks.size(), 3u);

    send({"org.mpris.MediaPlayer2.Player.Pause"});
    ASSERT_TRUE(pumpUntil([&] { return player->state() == MVAudioPlayerStatePaused; }, 5, refresh));
    refresh();
    EXPECT_EQ(status(), "Paused");
    send({"org.mpris.MediaPlayer2.Player.PlayPause"});
    ASSERT_TRUE(pumpUntil([&] { return player->state() == MVAudioPlayerStatePlaying; }, 5, refresh));

    // The end: stopped.
    player->seekToTime(9.8);
    // Only 0.2 s are left to play from 9.8, so the end comes by itself. The player has to be
    // playing for this, which the PlayPause above took care of.
    ASSERT_TRUE(pumpUntil([&] { return player->state() == MVAudioPlayerStateFinished; }, 5, refresh));
    refresh();
    EXPECT_EQ(status(), "Stopped");

    // The next file has a new track id.
    ASSERT_TRUE(player->openURL(MVURL::fileURLWithPath(other.string()), &error));
    refresh();
    const QVariantMap second = metadata();
    EXPECT_NE(second.value("mpris:trackid").value<QDBusObjectPath>().path(), firstTrack);
    EXPECT_EQ(second.value("xesam:title").toString().toStdString(), "other");

    // OpenUri: without a window to take files no scheme is offered and a call is answered with
    // an error; with one, a local file goes to it, and anything else is an error that says why.
    const auto schemes = [&] { return property("org.mpris.MediaPlayer2", "SupportedUriSchemes").toStringList(); };
    struct Answer {
        int code = -1;
        std::string error;
    };
    // Unlike send, this leaves the exit code to the caller, because most of the calls below are
    // meant to be refused, and keeps the error text to compare the reason.
    const auto openUri = [&](const QString& uri) {
        QProcess process;
        process.start("dbus-send",
            QStringList{"--session", "--print-reply", "--dest=" + name, path, "org.mpris.MediaPlayer2.Player.OpenUri",
                "string:" + uri});
        pumpUntil([&] { return process.state() == QProcess::NotRunning; }, 5);
        return Answer{process.exitCode(), process.readAllStandardError().toStdString()};
    };
    EXPECT_TRUE(schemes().isEmpty());
    EXPECT_NE(openUri("file://" + QString::fromStdString(tone.string())).code, 0);
    std::vector<std::string> opened;
    // Held by pointer so that it can be destroyed in the middle of the test: Qt drops a connection
    // together with its receiver, which takes the file taker away again.
    auto fileTaker = std::make_unique<QObject>();
    QObject::connect(service, &MVMPRISService::fileOpenRequested, fileTaker.get(),
        [&](const QString& uri) { opened.push_back(uri.toStdString()); });
    EXPECT_EQ(schemes(), QStringList{"file"});
    EXPECT_EQ(openUri("file://" + QString::fromStdString(tone.string())).code, 0);
    // The name holds a space on purpose, so that its plain and its percent-encoded URI differ.
    const std::string missing = (tone.parent_path() / "missing song.mp3").string();
    const struct {
        QString uri;
        std::string says;
    } refused[] = {
        {"https://example.com/a.mp3", "Only local files"},
        // Sent with the space as it stands and percent-encoded: both name the same missing file.
        {QUrl::fromLocalFile(QString::fromStdString(missing)).toString(), "The file does not exist: " + missing},
        {QUrl::fromLocalFile(QString::fromStdString(missing)).toString(QUrl::FullyEncoded),
            "The file does not exist: " + missing},
        {QUrl::fromLocalFile(QString::fromStdString(tone.parent_path().string())).toString(), "Not a file"},
    };
    for (const auto& [uri, says] : refused) {
        const Answer answer = openUri(uri);
        EXPECT_NE(answer.code, 0) << uri.toStdString();
        // Searched for as a part of the output, because dbus-send prints more than the message
        // itself.
        EXPECT_NE(answer.error.find(says), std::string::npos) << uri.toStdString() << ": " << answer.error;
    }
    // Only the accepted call came through, with its URI unchanged. The refused ones are absent,
    // and so is the one sent before a taker was connected: unlike an early Raise or Quit, it is
    // not kept for later.
    EXPECT_EQ(opened, std::vector<std::string>{"file://" + tone.string()});
    fileTaker.reset();
    EXPECT_TRUE(schemes().isEmpty());
    shutDown(player);
}

#include "MVRemoteCommandsTest.moc"
