// The desktop program as users start it: the start-up profile of a launch with files, a
// second launch handing its file over, SIGTERM through the termination handshake, no display;
// and under Xvfb the first window measured on the screen in Chinese and English. Serial: real
// processes, paced by the wall clock where a picture must stand still.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "app/MVAppTestApplication.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVBinaryPlistWriter.h"
#include "services/MVThemeManager.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

const fs::path kProgram = fs::path(MORVANE_BINARY_DIR) / "morvane";

// A scratch folder with two short tones, a private runtime folder and a profile path.
struct Scratch {
    Scratch()
    {
        folder = MVTest::makeTemporaryDirectory("morvane-program");
        runtime = folder / "runtime";
        fs::create_directory(runtime);
        ::chmod(runtime.c_str(), 0700);
        for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
            MVTest::writeWavFile(folder / name, std::vector<float>(2 * 44100, 0.05f), 2, 44100, false);
        }
    }
    QProcessEnvironment environment(const std::string& platform) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", QString::fromStdString(platform));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
        env.insert("MORVANE_AUDIO_BACKEND", "null");
        env.insert("MORVANE_STARTUP_PROFILE", "1");
        env.insert("MORVANE_STARTUP_PROFILE_PATH", QString::fromStdString(profile().string()));
        // The X keyboard library trips the sanitizer's strict string checks (correct C).
        env.insert("ASAN_OPTIONS", "detect_leaks=0:strict_string_checks=0");
        return env;
    }
    fs::path profile() const { return folder / "profile.json"; }
    std::optional<nlohmann::json> completedProfile() const
    {
        std::ifstream stream(profile());
        if (!stream) {
            return std::nullopt;
        }
        const nlohmann::json document = nlohmann::json::parse(stream, nullptr, false);
        if (document.is_discarded() || !document.value("completed", false)) {
            return std::nullopt;
        }
        return document;
    }
    std::unique_ptr<QProcess> start(const QStringList& arguments, const std::string& platform) const
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment(platform));
        process->setWorkingDirectory(QString::fromStdString(folder.string()));
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QString::fromStdString(kProgram.string()), arguments);
        return process;
    }
    // The completed profile; with `lastEvent`, once that event was written too (measures that
    // enclose the completion end after it).
    std::optional<nlohmann::json> waitForProfile(QProcess& process, const std::string& lastEvent = "") const
    {
        std::optional<nlohmann::json> document;
        auto holdsLastEvent = [&] {
            if (!document) {
                return false;
            }
            if (lastEvent.empty()) {
                return true;
            }
            for (const auto& event : (*document)["events"]) {
                if (event.value("name", "") == lastEvent) {
                    return true;
                }
            }
            return false;
        };
        const bool ready = QTest::qWaitFor(
            [&] {
                document = completedProfile();
                return holdsLastEvent() || process.state() == QProcess::NotRunning;
            },
            60000);
        return ready && holdsLastEvent() ? document : std::nullopt;
    }

    fs::path folder;
    fs::path runtime;
};

int terminateAndWait(QProcess& process, int milliseconds)
{
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(milliseconds)) {
        process.kill();
        process.waitForFinished(2000);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

int distance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

int pixelsNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance)
{
    int count = 0;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            count += distance(image.pixelColor(x, y), colour) <= tolerance ? 1 : 0;
        }
    }
    return count;
}

int pixelsFarFrom(const QImage& image, const QRect& area, const QColor& colour, int threshold)
{
    const QRect clipped = area.intersected(image.rect());
    return clipped.width() * clipped.height() - pixelsNear(image, clipped, colour, threshold);
}

std::vector<std::string> eventNames(const nlohmann::json& profile)
{
    std::vector<std::string> names;
    for (const auto& event : profile["events"]) {
        names.push_back(event.value("name", ""));
    }
    return names;
}

} // namespace

TEST(MVMorvaneProgram, LaunchProfileHandOverAndSignal)
{
    MVTest::appTestApplication();
    Scratch scratch;
    auto first = scratch.start({"a.wav", "./a.wav", "b.wav"}, "offscreen");
    ASSERT_TRUE(first->waitForStarted(10000));
    const auto profile = scratch.waitForProfile(*first, "MVAppDelegate.applicationDidFinishLaunching");
    ASSERT_TRUE(profile.has_value()) << "no completed profile";

    // The launch steps in the order they finish; the three process marks come first.
    const std::vector<std::string> names = eventNames(*profile);
    const std::vector<std::string> expected{"process.main.enter", "process.nsapplication.ready",
        "process.delegate.ready", "MVAppDelegate.installMainMenu", "MVMainWindowController.init.enter",
        "MVMainWindowController.init.audioPlayer", "MVMainWindowController.init.playlistStore",
        "MVMainWindowController.init.configureWindow", "MVMainWindowController.init.loadPlaylists",
        "MVMainWindowController.init.configureManagedLibrary", "MVMainWindowController.init.buildInterfaceShell",
        "MVMainWindowController.init.exit", "MVAppDelegate.ensureMainWindowController",
        "MVAppDelegate.installMainMenuWithCommandTargets",
        "MVMainWindowController.showWindowAndActivate.firstPresentationPreparation",
        "MVMainWindowController.showWindowAndActivate.makeKeyAndOrderFront",
        "MVMainWindowController.firstWindowVisible",
        "MVMainWindowController.showWindowAndActivate.postPresentationLayout",
        "MVMainWindowController.buildInterface.configureSidebarPanel",
        "MVMainWindowController.buildInterface.configureLibraryPanel",
        "MVMainWindowController.buildInterface.configureControlPanel",
        "MVMainWindowController.completeDeferredInterfaceAssembly", "MVMainWindowController.firstInteractionReady",
        "MVMainWindowController.showWindowAndActivate.immediateFirstPresentationCompletion",
        "MVMainWindowController.showWindowAndActivate", "MVAppDelegate.showWindowAndActivate",
        "MVAppDelegate.applicationDidFinishLaunching"};
    size_t position = 0;
    for (const std::string& name : expected) {
        const auto found = std::find(names.begin() + std::ptrdiff_t(position), names.end(), name);
        ASSERT_NE(found, names.end()) << name << " missing or out of order";
        position = size_t(found - names.begin()) + 1;
    }
    EXPECT_EQ(names[0], "process.main.enter");
    EXPECT_EQ(std::count(names.begin(), names.end(), "MVMainWindowController.firstInteractionReady"), 1);

    // A second launch hands its file over and ends at once; the first keeps running.
    QElapsedTimer clock;
    clock.start();
    auto second = scratch.start({"c.wav"}, "offscreen");
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_LT(clock.elapsed(), 2000 + 3000) << "the hand-over waits at most 2 s (plus start-up)";
    EXPECT_EQ(first->state(), QProcess::Running);
    struct stat info { };
    ASSERT_EQ(::stat((scratch.runtime / "morvane").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // SIGTERM goes through the handshake and ends the program cleanly.
    EXPECT_EQ(terminateAndWait(*first, 8000), 0);
}

TEST(MVMorvaneProgram, FileNamesThatReadLikeQtOptionsAreOpenedNeverTakenByQt)
{
    // Qt once took "-style fusion.wav" for its style option (the file never opened), and a second
    // launch "-platform x.wav" aborted looking for a platform plugin named "x.wav".
    MVTest::appTestApplication();
    Scratch scratch;
    for (const char* name : {"fusion.wav", "x.wav"}) {
        MVTest::writeWavFile(scratch.folder / name, std::vector<float>(2 * 44100, 0.05f), 2, 44100, false);
    }
    auto first = scratch.start({"-style", "fusion.wav"}, "offscreen");
    ASSERT_TRUE(first->waitForStarted(10000));
    // Files were handed to the window at launch: their hand-over for playback is measured.
    EXPECT_TRUE(scratch.waitForProfile(*first, "MVAppDelegate.preparePendingOpenURLsForImmediatePlayback").has_value())
        << "no file reached the window";
    auto second = scratch.start({"-platform", "x.wav"}, "offscreen");
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0) << "the second launch did not hand its files over";
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(terminateAndWait(*first, 8000), 0);
}

TEST(MVMorvaneProgram, ARuntimeFolderLeftOpenIsMadePrivateAndASecondLaunchStillHandsOver)
{
    // Left at 0755 by another program: before, every launch then ran its own window on the
    // same data folder.
    MVTest::appTestApplication();
    Scratch scratch;
    fs::create_directory(scratch.runtime / "morvane");
    ::chmod((scratch.runtime / "morvane").c_str(), 0755);
    auto first = scratch.start({"a.wav"}, "offscreen");
    ASSERT_TRUE(first->waitForStarted(10000));
    ASSERT_TRUE(scratch.waitForProfile(*first, "MVAppDelegate.applicationDidFinishLaunching").has_value());
    struct stat info { };
    ASSERT_EQ(::stat((scratch.runtime / "morvane").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    auto second = scratch.start({"b.wav"}, "offscreen");
    const bool ended = second->waitForFinished(10000);
    EXPECT_TRUE(ended) << "the second launch runs a window of its own";
    EXPECT_EQ(second->exitCode(), 0);
    if (!ended) {
        terminateAndWait(*second, 8000);
    }
    EXPECT_EQ(terminateAndWait(*first, 8000), 0);
}

TEST(MVMorvaneProgram, WhenTheLastSaveFailsTheFirstSignalStillEndsItWithStatusOneAndTheOldFileIntact)
{
    MVTest::appTestApplication();
    Scratch scratch;
    const fs::path data = scratch.folder / "data";
    fs::create_directory(data);
    QProcessEnvironment env = scratch.environment("offscreen");
    env.insert("MORVANE_APP_SUPPORT_DIR", QString::fromStdString(data.string()));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(QString::fromStdString(scratch.folder.string()));
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QString::fromStdString(kProgram.string()), {"a.wav"});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(scratch.waitForProfile(program, "MVAppDelegate.applicationDidFinishLaunching").has_value());
    // The launch's file reaches the stored playlists.
    const fs::path stored = data / "playlists.plist";
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(stored); }, 30000));
    // Written atomically: once there, whole. (The Temporary playlist is not stored, so later
    // saves of the launch write the same bytes.)
    const std::vector<uint8_t> before = MVTest::readFileBytes(stored);

    // The data folder can no longer be written (a regular file takes its place: permissions alone
    // do not stop a test run as root), then a new file arrives and the program is told to end.
    const fs::path moved = scratch.folder / "data-moved";
    fs::rename(data, moved);
    std::ofstream(data) << "not a folder";
    auto second = scratch.start({"b.wav"}, "offscreen");
    // The second launch ends once the running program answered that it has the file.
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitCode(), 0);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(terminateAndWait(program, 8000), 1);
    EXPECT_LT(clock.elapsed(), 5000) << "the notice's 3 s and the end of the process";
    EXPECT_EQ(MVTest::readFileBytes(moved / "playlists.plist"), before);
}

TEST(MVMorvaneProgram, StoredPlaylistsWithHostileHeadersAreKeptAndTheFileIsSetAsideByteForByte)
{
    // A numeric identifier and a second playlist stored as "temporary" with 36 noted tracks: once
    // both dropped at launch, and the file saved without them at the end.
    MVTest::appTestApplication();
    Scratch scratch;
    const fs::path data = scratch.folder / "data";
    fs::create_directory(data);
    const auto track = [](const std::string& title, const std::string& note) {
        MVValue::Dictionary dictionary{{"path", "/music/" + title + ".wav"},
            {"originalPath", "/music/" + title + ".wav"}, {"title", title}, {"duration", 1.5}, {"playable", true},
            {"errorMessage", ""}};
        if (!note.empty()) {
            dictionary["trackNote"] = MVValue(note);
        }
        return MVValue(std::move(dictionary));
    };
    MVValue::Array noted;
    for (int i = 0; i < 36; ++i) {
        noted.push_back(track("t" + std::to_string(i), "note " + std::to_string(i)));
    }
    const MVValue root(MVValue::Array{
        MVValue(MVValue::Dictionary{
            {"id", 42}, {"name", "Numbers"}, {"playbackMode", 0}, {"items", MVValue::Array{track("one", "")}}}),
        MVValue(MVValue::Dictionary{{"id", "temporary"}, {"name", "Notes"}, {"playbackMode", 0}, {"items", noted}}),
    });
    const std::vector<uint8_t> original = *MVBinaryPlistSerialize(root);
    MVTest::writeFileBytes(data / "playlists.plist", original);

    QProcessEnvironment env = scratch.environment("offscreen");
    env.insert("MORVANE_APP_SUPPORT_DIR", QString::fromStdString(data.string()));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(QString::fromStdString(scratch.folder.string()));
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QString::fromStdString(kProgram.string()), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(scratch.waitForProfile(program, "MVAppDelegate.applicationDidFinishLaunching").has_value());
    EXPECT_EQ(terminateAndWait(program, 8000), 0);

    std::vector<fs::path> backups;
    for (const auto& entry : fs::directory_iterator(data)) {
        if (entry.path().filename().string().starts_with(MVPlaylistStoreCorruptedBackupPrefix)) {
            backups.push_back(entry.path());
        }
    }
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(MVTest::readFileBytes(backups[0]), original);

    // Saved at the end with both playlists, every track and every note; nothing left to repair.
    MVError error;
    const std::vector<MVPlaylistPtr> stored
        = MVPlaylistStore(MVURL::fileURLWithPath((data / "playlists.plist").string())).loadPlaylists(&error);
    EXPECT_TRUE(error.domain.empty()) << error.localizedDescription;
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]->name(), "Numbers");
    EXPECT_EQ(stored[0]->items().size(), 1u);
    EXPECT_EQ(stored[1]->name(), "Notes");
    EXPECT_NE(stored[1]->playlistID(), "temporary");
    ASSERT_EQ(stored[1]->items().size(), 36u);
    for (int i = 0; i < 36; ++i) {
        EXPECT_EQ(stored[1]->items()[i]->trackNote(), "note " + std::to_string(i));
    }
}

TEST(MVMorvaneProgram, WithoutADisplayItExitsWithAMessage)
{
    const MVTest::ProcessResult result
        = MVTest::runProcess({kProgram.string()}, {"QT_QPA_PLATFORM=xcb", "DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.standardError.find("no display"), std::string::npos) << result.standardError;
}

TEST(MVMorvaneProgramScreenshot, MeasuredUnderXvfb)
{
    if (!MVTest::haveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    MVTest::expectOneTestPassed(MVTest::runTestUnderXvfb("MVMorvaneProgramScreenshot.DISABLED_OnX11"));
}

TEST(MVMorvaneProgramScreenshot, DISABLED_OnX11)
{
    MVTest::appTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const char* screenshots = std::getenv("MORVANE_SCREENSHOT_DIR");
    const fs::path output
        = screenshots != nullptr ? fs::path(screenshots) : fs::path(MORVANE_BINARY_DIR) / "screenshots";
    fs::create_directories(output);

    for (int64_t language : {MVAppLanguageSimplifiedChinese, MVAppLanguageEnglish}) {
        SCOPED_TRACE(language);
        MVSetStoredAppLanguage(language);
        Scratch scratch;
        auto program = scratch.start({"a.wav", "b.wav"}, "xcb");
        ASSERT_TRUE(program->waitForStarted(10000));
        ASSERT_TRUE(scratch.waitForProfile(*program).has_value());
        // The window is drawn some time after the profile is written; a loaded machine takes longer.
        // The sidebar's selection fades in over a second after that.
        const MVThemeColor& accentColor = MVThemeManager::sharedManager().accentColor();
        const QColor accent
            = QColor::fromRgbF(float(accentColor.red), float(accentColor.green), float(accentColor.blue));
        // The playing track's row fades in with the selection colour when its playback starts; the
        // grab waits for the whole row (about 16,000 pixels), since near the end of the fade its
        // lower half is still a shade too light and the row would be measured half as tall.
        QImage screen;
        (void)QTest::qWaitFor(
            [&] {
                screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                return screen.pixelColor(160, 400) != QColor(0, 0, 0) && screen.pixelColor(640, 674) != QColor(0, 0, 0)
                    && pixelsNear(screen, QRect(165, 150, 250, 130), accent, 40) > 2000
                    && pixelsNear(screen, QRect(432, 150, 600, 300), accent, 40) > 14000;
            },
            30000);
        screen.save(QString::fromStdString(
            (output / (language == MVAppLanguageEnglish ? "morvane-en.png" : "morvane-zh.png")).string()));
        EXPECT_EQ(terminateAndWait(*program, 8000), 0);
        ASSERT_EQ(screen.size(), QSize(1280, 800));

        // Centred on the 1280 × 800 screen: (150, 120), 980 × 560; the root window around it is black.
        const QColor black(0, 0, 0);
        for (QPoint outside : {QPoint(145, 400), QPoint(1135, 400), QPoint(640, 115), QPoint(640, 685)}) {
            EXPECT_LT(distance(screen.pixelColor(outside), black), 20) << outside.x() << "," << outside.y();
        }
        for (QPoint inside : {QPoint(160, 400), QPoint(1120, 400), QPoint(640, 126), QPoint(640, 674)}) {
            EXPECT_GT(distance(screen.pixelColor(inside), black), 200) << inside.x() << "," << inside.y();
        }

        // The sidebar's first row (the Temporary playlist), under the search row, carries the
        // selection colour.
        EXPECT_GT(pixelsNear(screen, QRect(165, 150, 250, 130), accent, 40), 2000);

        // The track list: the playing row is selected, a second row below it, nothing after.
        const QRect library(432, 150, 600, 300);
        int firstRowTop = -1;
        int firstRowBottom = -1;
        for (int y = library.top(); y <= library.bottom(); ++y) {
            if (pixelsNear(screen, QRect(library.left(), y, library.width(), 1), accent, 40) > 300) {
                firstRowTop = firstRowTop < 0 ? y : firstRowTop;
                firstRowBottom = y;
            }
        }
        ASSERT_GE(firstRowTop, 0) << "no selected track row";
        const QColor paper = screen.pixelColor(700, 400);
        const int rowHeight = firstRowBottom - firstRowTop + 1;
        EXPECT_GT(pixelsFarFrom(screen, QRect(library.left(), firstRowTop, 200, rowHeight), accent, 100), 10);
        EXPECT_GT(pixelsFarFrom(screen, QRect(library.left(), firstRowBottom + 1, 200, rowHeight), paper, 100), 10);
        EXPECT_EQ(
            pixelsFarFrom(screen, QRect(library.left(), firstRowBottom + 1 + rowHeight, 200, rowHeight), paper, 100),
            0);

        // The title area holds the first file's name in dark ink.
        EXPECT_GT(pixelsFarFrom(screen, QRect(170, 480, 200, 30), screen.pixelColor(700, 600), 150), 30);
    }
}

TEST(MVMorvaneProgramScreenshot, PlaybackMeasuredUnderXvfb)
{
    if (!MVTest::haveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    MVTest::expectOneTestPassed(MVTest::runTestUnderXvfb("MVMorvaneProgramScreenshot.DISABLED_PlaybackOnX11"));
}

// A 5-s tone on the null device: while it plays the time label changes between two grabs a second
// apart and its row carries the selection colour; after the end the window stands still.
TEST(MVMorvaneProgramScreenshot, DISABLED_PlaybackOnX11)
{
    MVTest::appTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const char* screenshots = std::getenv("MORVANE_SCREENSHOT_DIR");
    const fs::path output
        = screenshots != nullptr ? fs::path(screenshots) : fs::path(MORVANE_BINARY_DIR) / "screenshots";
    fs::create_directories(output);
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    Scratch scratch;
    std::vector<float> tone(size_t(5 * 44100));
    for (size_t index = 0; index < tone.size(); ++index) {
        tone[index] = float(0.2 * std::sin(2 * M_PI * 440.0 * double(index) / 44100.0));
    }
    MVTest::writeWavFile(scratch.folder / "tone.wav", tone, 1, 44100, false);
    auto program = scratch.start({"tone.wav"}, "xcb");
    ASSERT_TRUE(program->waitForStarted(10000));
    ASSERT_TRUE(scratch.waitForProfile(*program).has_value());
    auto grab = [] { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); };
    // The playing row is the selected one; a loaded machine takes a while to get there.
    const MVThemeColor& accentColor = MVThemeManager::sharedManager().accentColor();
    const QColor accent = QColor::fromRgbF(float(accentColor.red), float(accentColor.green), float(accentColor.blue));
    QImage first;
    (void)QTest::qWaitFor(
        [&] {
            first = grab();
            return pixelsNear(first, QRect(436, 180, 600, 26), accent, 40) > 6000;
        },
        30000);
    // The elapsed time, at the left of the timeline row, moves on while the tone plays. The band
    // reaches 20 pixels above and below the label and stops short of the waveform, so a move of
    // the panel's rows by a few pixels does not lose it.
    const QRect timeLabel(165, 608, 78, 56);
    auto changedPixels = [&](const QImage& a, const QImage& b) {
        int changed = 0;
        for (int y = timeLabel.top(); y <= timeLabel.bottom(); ++y) {
            for (int x = timeLabel.left(); x <= timeLabel.right(); ++x) {
                changed += distance(a.pixelColor(x, y), b.pixelColor(x, y)) > 60 ? 1 : 0;
            }
        }
        return changed;
    };
    // Until the label has moved on (a second of the tone at most, a loaded machine's delay more).
    QImage second;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            second = grab();
            return changedPixels(first, second) > 5;
        },
        20000));
    second.save(QString::fromStdString((output / "morvane-playing.png").string()));
    EXPECT_GT(pixelsNear(second, QRect(436, 180, 600, 26), accent, 40), 6000);
    EXPECT_GT(changedPixels(first, second), 5);

    // After the end (the Temporary playlist plays once) nothing changes any more: the label
    // stands still from some second on, within the tone's length and a loaded machine's delay.
    // The label moves once a second, so a picture counts as still once it has not changed for
    // a second of the wall clock (the pace of a real process, which this test runs).
    QImage ended = grab();
    QImage later;
    QElapsedTimer unchangedFor;
    unchangedFor.start();
    const bool stood = QTest::qWaitFor(
        [&] {
            later = grab();
            if (changedPixels(ended, later) != 0) {
                ended = later;
                unchangedFor.restart();
            }
            return unchangedFor.elapsed() >= 1200;
        },
        30000);
    later.save(QString::fromStdString((output / "morvane-ended.png").string()));
    EXPECT_TRUE(stood);
    EXPECT_EQ(terminateAndWait(*program, 8000), 0);
}
