// The inline editors' presenter on its own: a fake window that records the volume changes and the
// known playback time it is handed, the editor cells made bare in a plain window, and a player on
// the null sound device. What a commit hands the window, what a refused text leaves alone, what
// the time editor prefills and seeks to, and that a click elsewhere in the window commits the open
// editor and still reaches what was clicked.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/panels/MVMainWindowInlineEditorPresenter.h"
#include "app/mainwindow/playback/MVPlaybackPositionMemory.h"
#include "foundation/MVLocalization.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVTestSupport.h"

namespace {

// The window's side: the known playback time, and the one entry for a volume change.
struct FakeEditorWindow final : MVPlaybackPositionMemory {
    double lastKnownPlaybackTime() const override { return lastKnownTime; }
    void setLastKnownPlaybackTime(double seconds) override { lastKnownTime = seconds; }
    void applyVolumeGain(double gain)
    {
        gains.push_back(gain);
        // As the window does: the player takes it.
        player->setVolumeLevel(float(gain));
    }

    std::shared_ptr<MVAudioPlayer> player;
    MVWindowTermination termination;
    double lastKnownTime = 0;
    std::vector<double> gains;
};

class SilentField final : public MVInlineEditableTextField {
public:
    using MVInlineEditableTextField::MVInlineEditableTextField;
    int beeps = 0;
    void beep() override { ++beeps; }
};

std::shared_ptr<MVAudioPlayer> makeSilentPlayer()
{
    MVTest::appTestApplication();
    ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    return MVAudioPlayer::create();
}

struct EditorScene {
    EditorScene()
        : player(makeSilentPlayer())
        , editors(host.termination, player, host, &window)
    {
        host.player = player;
        QObject::connect(&editors, &MVMainWindowInlineEditorPresenter::volumeGainCommitted,
            [this](double gain) { host.applyVolumeGain(gain); });
        window.resize(400, 300);
        auto cell = [&](int x) {
            auto* container = new QWidget(&window);
            container->setGeometry(x, 10, 90, 24);
            return container;
        };
        MVMainWindowInlineEditorViews& v = editors.inlineEditorViews();
        v.currentTimeValueContainer = cell(10);
        v.currentTimeLabel = new QLabel(v.currentTimeValueContainer);
        timeField = new SilentField(v.currentTimeValueContainer);
        v.currentTimeEditorField = timeField;
        v.currentTimeActivationView = new QWidget(v.currentTimeValueContainer);
        v.volumePercentageValueContainer = cell(110);
        v.volumePercentageLabel = new QLabel(v.volumePercentageValueContainer);
        percentField = new SilentField(v.volumePercentageValueContainer);
        v.volumePercentageEditorField = percentField;
        v.volumePercentageActivationView = new QWidget(v.volumePercentageValueContainer);
        v.volumeDecibelValueContainer = cell(210);
        v.volumeDecibelDisplayContainer = new QWidget(v.volumeDecibelValueContainer);
        v.volumeDecibelLabel = new QLabel(v.volumeDecibelDisplayContainer);
        v.volumeDecibelEditContainer = new QWidget(v.volumeDecibelValueContainer);
        v.volumeDecibelEditContainer->setGeometry(0, 0, 90, 24);
        decibelField = new SilentField(v.volumeDecibelEditContainer);
        v.volumeDecibelEditorField = decibelField;
        v.volumeDecibelActivationView = new QWidget(v.volumeDecibelValueContainer);
        for (MVInlineEditableTextField* field : {timeField, percentField, decibelField}) {
            field->setGeometry(0, 0, 90, 24);
            field->hide();
        }
        elsewhere = new QPushButton("elsewhere", &window);
        elsewhere->setGeometry(10, 200, 100, 30);
        editors.configureInlineEditors();
    }
    ~EditorScene()
    {
        editors.cancelAllInlineEditing();
        bool done = false;
        player->shutdownWithCompletion([&done] { done = true; });
        MVWaitForDrainingMainQueue([&done] { return done; }, 5000);
        MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    }
    void show()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Lets the field take the focus and select its text (it does so on the next turn).
    static void settle()
    {
        QCoreApplication::processEvents();
        MVDrainMainQueue();
        QCoreApplication::processEvents();
    }
    bool open(double seconds)
    {
        folder = MVTest::makeTemporaryDirectory("morvane-inline-editor-fakes");
        const std::filesystem::path path = folder / "track.wav";
        MVTest::writeWavFile(path, std::vector<float>(size_t(seconds * 8000), 0.2f), 1, 8000, false);
        MVError error;
        return player->openURL(MVURL::fileURLWithPath(path.string()), &error);
    }

    std::shared_ptr<MVAudioPlayer> player;
    FakeEditorWindow host;
    QWidget window;
    MVMainWindowInlineEditorPresenter editors;
    SilentField* timeField = nullptr;
    SilentField* percentField = nullptr;
    SilentField* decibelField = nullptr;
    QPushButton* elsewhere = nullptr;
    std::filesystem::path folder;
};

} // namespace

// Every volume the user types reaches the window's one entry for a volume change, once; a text
// that is no volume reaches nothing.
TEST(MVMainWindowInlineEditorPresenterFakes, TypedVolumesGoToTheWindowsOneEntry)
{
    struct Case {
        const char* name;
        bool decibels;
        const char* text;
        bool accepted;
        double gain;
    };
    const Case cases[] = {
        {"a percentage", false, "25", true, 0.25},
        {"a percentage above 100", false, "250", true, 1.0},
        {"a percentage with a decimal", false, "33.3", true, 0.333},
        {"no percentage", false, "abc", false, 0},
        {"an attenuation", true, "6", true, 0.501187},
        {"no attenuation", true, "0.0", true, 1.0},
        {"silence", true, "\u221E", true, 0.0},
        {"a gain is no attenuation", true, "-3", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorScene scene;
        const bool accepted = c.decibels ? scene.editors.commitEditedVolumeDecibelString(c.text)
                                         : scene.editors.commitEditedVolumePercentageString(c.text);
        EXPECT_EQ(accepted, c.accepted);
        if (!c.accepted) {
            EXPECT_TRUE(scene.host.gains.empty());
            continue;
        }
        ASSERT_EQ(scene.host.gains.size(), 1u);
        EXPECT_NEAR(scene.host.gains[0], c.gain, 1e-6);
    }
}

// The elapsed-time editor works on the window's known time: it prefills it while paused, and a
// commit, limited to the file, becomes the known time and the player's position.
TEST(MVMainWindowInlineEditorPresenterFakes, TheTimeEditorPrefillsAndSeeksThroughTheKnownTime)
{
    EditorScene scene;
    QSignalSpy committed(&scene.editors, &MVMainWindowInlineEditorPresenter::currentTimeCommitted);
    QSignalSpy finished(&scene.editors, &MVMainWindowInlineEditorPresenter::currentTimeEditingDidFinish);
    scene.show();

    // Nothing loaded: no editor and no seek.
    scene.editors.beginEditingCurrentTime();
    EXPECT_FALSE(scene.editors.hasActiveCurrentTimeEditor());
    EXPECT_FALSE(scene.editors.commitEditedCurrentTimeString("30"));
    EXPECT_DOUBLE_EQ(scene.host.lastKnownTime, 0);

    ASSERT_TRUE(scene.open(180));

    scene.host.lastKnownTime = 61;
    scene.editors.beginEditingCurrentTime();
    EditorScene::settle();
    ASSERT_TRUE(scene.editors.hasActiveCurrentTimeEditor());
    EXPECT_EQ(scene.timeField->text().toStdString(), "00:01:01");
    EXPECT_TRUE(scene.editors.inlineEditorViews().currentTimeLabel->isHidden());

    scene.timeField->setText("2:30");
    scene.editors.endCurrentTimeEditingWithCommit(true);
    EXPECT_FALSE(scene.editors.hasActiveCurrentTimeEditor());
    EXPECT_DOUBLE_EQ(scene.host.lastKnownTime, 150);
    EXPECT_EQ(committed.count(), 1);
    EXPECT_GE(finished.count(), 1);
    EXPECT_FALSE(scene.editors.inlineEditorViews().currentTimeLabel->isHidden());
    EXPECT_TRUE(MVWaitForDrainingMainQueue([&] { return std::abs(scene.player->currentTime() - 150) < 0.01; }, 5000));

    // Past the end: the end.
    EXPECT_TRUE(scene.editors.commitEditedCurrentTimeString("1:00:00"));
    EXPECT_DOUBLE_EQ(scene.host.lastKnownTime, scene.player->duration());
    EXPECT_EQ(committed.count(), 2);

    // Termination began: the editor stays closed.
    scene.host.termination.beginPreparing();
    scene.editors.beginEditingCurrentTime();
    EXPECT_FALSE(scene.editors.hasActiveCurrentTimeEditor());
}

// Typed as a person types them, decimals keep their point: "33.3" is 33.3 %, not 333 (so
// 100 %), and "0:00:05.5" seeks to 5.5 s, not 55 s.
TEST(MVMainWindowInlineEditorPresenterFakes, TypedDecimalsKeepTheirPoint)
{
    EditorScene scene;
    scene.player->setVolumeLevel(0.5f);
    scene.show();
    scene.editors.beginEditingVolumePercentage();
    EditorScene::settle();
    ASSERT_TRUE(scene.percentField->hasFocus());
    scene.percentField->selectAll();
    QTest::keyClicks(scene.percentField, "33.3");
    EXPECT_EQ(scene.percentField->text().toStdString(), "33.3");
    QTest::keyClick(scene.percentField, Qt::Key_Return);
    EditorScene::settle();
    ASSERT_EQ(scene.host.gains.size(), 1u);
    EXPECT_NEAR(scene.host.gains[0], 0.333, 1e-9);

    ASSERT_TRUE(scene.open(180));
    scene.editors.beginEditingCurrentTime();
    EditorScene::settle();
    ASSERT_TRUE(scene.timeField->hasFocus());
    scene.timeField->selectAll();
    QTest::keyClicks(scene.timeField, "0:00:05.5");
    EXPECT_EQ(scene.timeField->text().toStdString(), "0:00:05.5");
    QTest::keyClick(scene.timeField, Qt::Key_Return);
    EditorScene::settle();
    EXPECT_DOUBLE_EQ(scene.host.lastKnownTime, 5.5);
}

// Opening the dB editor commits the open percentage first; a click elsewhere in the window then
// commits the dB editor and still reaches the button clicked.
TEST(MVMainWindowInlineEditorPresenterFakes, AnotherEditorOrAClickElsewhereCommitsTheOpenOne)
{
    EditorScene scene;
    scene.player->setVolumeLevel(0.5f);
    scene.show();
    int clicks = 0;
    QObject::connect(scene.elsewhere, &QPushButton::clicked, [&] { ++clicks; });

    scene.editors.beginEditingVolumePercentage();
    EditorScene::settle();
    ASSERT_EQ(scene.editors.activeVolumeInlineEditorKind(), 1);
    EXPECT_EQ(scene.percentField->text().toStdString(), "50");
    scene.percentField->setText("40");
    scene.editors.beginEditingVolumeDecibels();
    EditorScene::settle();
    EXPECT_EQ(scene.host.gains, std::vector<double>{0.4});
    EXPECT_EQ(scene.editors.inlineEditorViews().volumePercentageLabel->text().toStdString(), "40%");
    EXPECT_FALSE(scene.editors.inlineEditorViews().volumePercentageLabel->isHidden());
    ASSERT_EQ(scene.editors.activeVolumeInlineEditorKind(), 2);
    EXPECT_EQ(scene.decibelField->text().toStdString(), "8.0");
    EXPECT_TRUE(scene.editors.inlineEditorViews().volumeDecibelDisplayContainer->isHidden());

    ASSERT_TRUE(scene.decibelField->hasFocus());
    scene.decibelField->selectAll();
    QTest::keyClicks(scene.decibelField, "20");
    // A click inside the editor's own cell leaves it open.
    QTest::mouseClick(scene.decibelField, Qt::LeftButton, {}, QPoint(80, 12));
    EXPECT_TRUE(scene.editors.hasActiveInlineVolumeEditor());
    QTest::mouseClick(scene.elsewhere, Qt::LeftButton);
    EXPECT_FALSE(scene.editors.hasActiveInlineVolumeEditor());
    ASSERT_EQ(scene.host.gains.size(), 2u);
    EXPECT_NEAR(scene.host.gains[1], 0.1, 1e-6);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(scene.editors.inlineEditorViews().volumeDecibelDisplayContainer->isHidden());
    EXPECT_EQ(scene.editors.inlineEditorViews().volumeDecibelLabel->text().toStdString(), "-20.0");
}
