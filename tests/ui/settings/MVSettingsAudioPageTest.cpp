// The settings window's Audio page under a fake main window: the pure functions (viewport
// sizes, standard names, namespace names, the virtual downmix device), the defaults and the
// lock, the loudness metrics, the device situations, the coalesced write-back and its
// notifications, the reset alert, a dropped edit coming back, and the meters.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <cmath>
#include <limits>

#include "foundation/MVStoredPreferences.h"
#include "media/MVDolbyStereoDownmix.h"
#include "media/MVStoredMultichannelPreferences.h"
#include "platform/MVDispatch.h"
#include "ui/controls/MVCommitOnClickWindow.h"
#include "ui/controls/MVOutputMatrixView.h"
#include "ui/settings/MVSettingsAudioPage.h"
#include "ui/settings/MVSettingsAudioPageController.h"
#include "ui/settings/MVSettingsPageTestSupport.h"
#include "ui/settings/MVSettingsViews.h"

namespace {

using MVTest::NotificationCounter;
namespace P = MVAudioChannelPosition;

// The uid "null" is half of the key under which the routing tests look up stored matrices, and the
// constructor of AudioPageTest clears it. Six positions make six matrix columns, so routes to
// channels as high as 5 still fit this device.
MVPlaybackOutputDevicePtr sixChannelNullDevice()
{
    MVOutputDeviceInfo info;
    info.uid = "null";
    info.name = "Null Output";
    info.channels = {P::FrontLeft, P::FrontRight, P::FrontCenter, P::LFE, P::SideLeft, P::SideRight};
    return MVPlaybackOutputDeviceFromInfo(info);
}

// The six role keys give the matrix six rows, whatever layout is stored as preferred. The third
// argument becomes the routing namespace, so edits made under this context are stored and looked
// up as "5.1".
MVMultichannelMatrixContextPtr fivePointOneContext()
{
    return MVMultichannelMatrixContextForSourceRoleKeys({"L", "R", "C", "LFE", "LS", "RS"}, 6, "5.1", "itu");
}

// The player as the page sees it, set by each test.
struct FakeMainWindow final : MVSettingsPlayerService {
    // Assigning one of these fields notifies nobody. A test that changes one while the page is
    // alive has to refresh the page itself, or wait for the meter timer, before it checks the
    // result.
    MVPlaybackOutputDevicePtr device;
    MVMultichannelMatrixContextPtr context;
    MVAudioPlayerState state = MVAudioPlayerStateNoMedia;
    std::map<std::string, float> levels;

    MVPlaybackOutputDevicePtr currentPlaybackOutputDeviceSnapshot() const override { return device; }
    MVMultichannelMatrixContextPtr currentMultichannelMatrixContext() const override { return context; }
    MVAudioPlayerState currentAudioPlayerState() const override { return state; }
    std::map<std::string, float> currentMultichannelSourceMeterLevelsByRoleKey() const override { return levels; }
    MVAudioBackend outputBackend() const override { return MVAudioBackend::Null; }

    // The page reads the fields as the test sets them; the fixture outlives it.
    std::shared_ptr<const MVSettingsPlayerService> interface()
    {
        // The aliasing constructor takes an empty owner and a raw pointer: the result points at
        // this object but has no reference count, so dropping the last copy deletes nothing. An
        // ordinary shared_ptr made from this would try to delete a member of the test.
        return std::shared_ptr<const MVSettingsPlayerService>(std::shared_ptr<void>(), this);
    }
};

// Goes round four times because work run in one turn may queue more for the next: a write-back,
// for instance, posts a notification, and that can ask for a synchronisation. Tests call it before
// they read anything the page defers.
void drain()
{
    for (int turn = 0; turn < 4; ++turn) {
        MVDrainMainQueue();
    }
}

// The settings fixture is the first base, so its controller already exists when the constructor
// body below runs. The preferences are shared by all tests of the process, which is why each test
// starts by writing the values it counts on instead of trusting what the previous one left.
struct AudioPageTest : MVTest::SettingsPageFixture, ::testing::Test {
    FakeMainWindow main;

    AudioPageTest()
    {
        MVSetStoredAutomaticallySplitRuvuVAR(false);
        // The value is a bit mask: 9 is 1 + 8, so the boxes keyed 1 and 8 start checked and the
        // one keyed 2 does not.
        MVSetStoredLoudnessDisplayMetrics(9);
        MVSetStoredMultichannelOutputUnlocked(false);
        MVSetStoredPreferredMultichannelLayoutIdentifier("stereo");
        MVSetStoredPreferredMultichannelOrderingStandardIdentifier("itu");
        // Clears the four combinations of device and namespace that the tests write to. A matrix
        // left by an earlier test would otherwise show up as a stored edit and enable the Reset
        // button from the start.
        for (const char* uid : {"null", MVDolbyStereoDownmixVirtualDeviceUID.c_str()}) {
            for (const char* space : {"stereo", "5.1"}) {
                MVResetStoredMultichannelRoutingMatrixForDeviceUID(uid, space);
            }
        }
        // The player comes after the preferences, and the drain after both, so that work queued by
        // these setters has run before a test begins to count synchronisations or notifications.
        controller->setPlayerService(main.interface());
        drain();
    }

    const MVSettingsAudioPageControls& c() const { return controller->audioPage().controls(); }
    MVOutputMatrixView* matrix() const { return c().multichannelMatrixView; }

    void showAudio()
    {
        controller->showWindowAndActivateSelectingAudioPage();
        drain();
    }

    // What a click does: the view holds the new matrix, then tells its delegate.
    void edit(const MVMultichannelRoutingMatrix& next)
    {
        matrix()->setRoutingMatrix(next);
        // Calls the page's delegate method directly, so its immediate part has run when edit()
        // returns. The write to the preferences is deferred and needs a drain() before it can be
        // checked.
        controller->audioPage().outputMatrixViewDidChangeRouting(matrix());
    }
};

} // namespace

TEST(MVSettingsAudioPageFunctions, ViewportSizes)
{
    // The width is the page's width less 44, but at least 520: 1000 gives 956, 564 gives exactly
    // 520, and 565 is the first to rise above the minimum with 521. A width that is not a number
    // falls back to the minimum too.
    const struct {
        double in;
        double width;
    } widths[] = {{300, 520}, {1000, 956}, {564, 520}, {565, 521}, {std::nan(""), 520}};
    for (const auto& row : widths) {
        EXPECT_EQ(MVSettingsAudioMatrixViewportWidthForViewportWidth(row.in), row.width) << row.in;
    }
    // A usable content height gets 4 added and is rounded up to a whole number: 200 gives 204, and
    // 200.2 gives 204.2, hence 205. Zero, negative, infinite and not-a-number heights cannot size
    // a view and give 324 instead.
    const struct {
        double in;
        double height;
    } heights[] = {{0, 324}, {-1, 324}, {std::nan(""), 324}, {std::numeric_limits<double>::infinity(), 324},
        {200.2, 205}, {200, 204}};
    for (const auto& row : heights) {
        EXPECT_EQ(MVSettingsAudioMatrixViewportHeightForContentHeight(row.in), row.height) << row.in;
    }
}

TEST(MVSettingsAudioPageFunctions, StandardsNamespacesAndTheVirtualDevice)
{
    // This is a plain TEST without the settings fixture, so it asks for the application itself,
    // and it switches to language 1, English, for the texts below.
    MVTest::uiTestApplication();
    MVSetStoredAppLanguage(1);
    EXPECT_EQ(MVSettingsDisplayNameForMultichannelOrderingStandard("smpte"), "SMPTE | IMF / MXF / Film Delivery");
    // Anything unknown, and nothing, reads as ITU.
    EXPECT_EQ(MVSettingsDisplayNameForMultichannelOrderingStandard("bogus"), "ITU-R | Broadcast / TV / Music");
    EXPECT_EQ(MVSettingsDisplayNameForMultichannelOrderingStandard(std::nullopt), "ITU-R | Broadcast / TV / Music");
    // Compares two results of the same function, so this holds whatever the ITU text says; what
    // matters is that an unknown identifier gets the same one.
    EXPECT_EQ(MVSettingsDetailTextForMultichannelOrderingStandard("bogus"),
        MVSettingsDetailTextForMultichannelOrderingStandard("itu"));
    EXPECT_EQ(MVSettingsDisplayNameForMultichannelOrderingStandard("dolby-stereo-downmix"),
        "Dolby Downmix | Virtual Layout to Stereo");

    EXPECT_EQ(MVSettingsRoutingNamespaceDisplayName(nullptr, "itu"), "");
    EXPECT_EQ(MVSettingsRoutingNamespaceDisplayName(fivePointOneContext(), "itu"), "5.1");
    // A context whose namespace is no known layout gets a general description instead of its raw
    // identifier, so "roles-x" must not reach the user.
    const auto generic = std::make_shared<MVMultichannelMatrixContext>(
        std::vector<std::string>{}, std::vector<std::string>{}, "roles-x");
    EXPECT_EQ(MVSettingsRoutingNamespaceDisplayName(generic, "itu"), "Current playback channels");

    const MVPlaybackOutputDevicePtr virtualDevice = MVSettingsVirtualDownmixOutputDevice("5.1");
    EXPECT_EQ(virtualDevice->uid(), MVDolbyStereoDownmixVirtualDeviceUID);
    EXPECT_EQ(virtualDevice->displayName(), "Virtual Dolby Stereo Downmix");
    // The device's roles must agree with the downmix's own list for the layout, since the columns
    // of the page are built from the device while stored routes are read by the downmix.
    EXPECT_EQ(
        MVSettingsOutputDeviceRoleKeys(virtualDevice), MVDolbyStereoDownmixVirtualRoleKeysForLayoutIdentifier("5.1"));
    EXPECT_EQ(MVSettingsOutputDeviceChannelLabels(virtualDevice).size(), 6u);
    EXPECT_TRUE(MVSettingsOutputDeviceRoleKeys(nullptr).empty());
    // The stored language outlives the test; the tests that expect Chinese texts depend on it
    // being back at 0.
    MVSetStoredAppLanguage(0);
}

TEST_F(AudioPageTest, DefaultsAndUnlocking)
{
    showAudio();
    // There is neither a device nor a player context here, so the two rows come from the stored
    // layout, "stereo".
    EXPECT_EQ(matrix()->rowRoleKeys(), (std::vector<std::string>{"L", "R"}));
    // Locked, the matrix is drawn at 0.7 as well as being disabled; unlocking below brings it to
    // 1.0.
    EXPECT_DOUBLE_EQ(c().matrixViewportAlpha, 0.7);
    EXPECT_FALSE(c().multichannelLayoutPopupButton->isEnabled());
    EXPECT_FALSE(c().multichannelOrderingStandardPopupButton->isEnabled());
    EXPECT_FALSE(c().refreshMultichannelOutputDeviceButton->isEnabled());
    EXPECT_FALSE(c().resetMultichannelRoutingButton->isEnabled());
    EXPECT_FALSE(matrix()->isEnabled());
    EXPECT_EQ(c().lockSymbolName, "lock.fill");
    EXPECT_FALSE(c().lockTintIsAccent);
    EXPECT_EQ(
        c().multichannelOutputLockStatusLabel->text().toStdString(), "已锁定，当前播放链路保持旧的安全输出路径。");
    EXPECT_EQ(c().multichannelLayoutPopupButton->currentData().toString(), "stereo");
    EXPECT_EQ(c().multichannelOrderingStandardPopupButton->currentText().toStdString(),
        MVSettingsDisplayNameForMultichannelOrderingStandard("itu"));
    // Only the beginning is compared, because the rest of the text depends on the FFmpeg library
    // the test runs with.
    EXPECT_TRUE(c().decodingVersionLabel->text().startsWith("解码：FFmpeg "))
        << c().decodingVersionLabel->text().toStdString();
    // The fake player answers with the Null backend, and this label names the backend even though
    // no device is set.
    EXPECT_EQ(c().outputVersionLabel->text(), QString("输出：空设备"));

    // Scroll down a little, unlock by the button: one synchronisation, the offset kept.
    controller->window()->resize(760, 420);
    drain();
    QScrollBar* bar = controller->contentScrollArea()->verticalScrollBar();
    // Without this much room to scroll, the bar would clamp 60 to a smaller value and the check of
    // the kept offset further down would prove nothing about the page.
    ASSERT_GT(bar->maximum(), 60);
    bar->setValue(60);
    const uint64_t syncs = controller->audioPage().multichannelOutputSyncCount();
    // The flag is stored during the click, which is why it is checked before the drain. The
    // refresh of the page comes in a later turn, and a second refresh for the same click would
    // make the count go up by two.
    c().multichannelOutputLockButton->click();
    EXPECT_TRUE(MVStoredMultichannelOutputUnlocked());
    drain();
    EXPECT_EQ(controller->audioPage().multichannelOutputSyncCount(), syncs + 1);
    EXPECT_EQ(bar->value(), 60);
    EXPECT_EQ(c().lockSymbolName, "lock.open.fill");
    EXPECT_TRUE(c().lockTintIsAccent);
    EXPECT_DOUBLE_EQ(c().matrixViewportAlpha, 1.0);
    EXPECT_TRUE(c().multichannelLayoutPopupButton->isEnabled());
    EXPECT_TRUE(matrix()->isEnabled());
    // No device: nothing to reset.
    EXPECT_FALSE(c().resetMultichannelRoutingButton->isEnabled());
}

TEST_F(AudioPageTest, ViewportFollowsThePageWidth)
{
    // The window is not shown in this test; the sizes go straight into the page's methods. 1000 -
    // 44 = 956, and 300 is below the minimum and gives 520.
    controller->audioPage().updateResponsiveAudioMatrixWidthForViewportSize(QSizeF(1000, 600));
    EXPECT_EQ(c().multichannelMatrixScrollView->width(), 956);
    // The page keeps the applied width in its controls as well, and the two must not drift apart.
    EXPECT_EQ(c().multichannelMatrixScrollViewWidth, 956);
    controller->audioPage().updateResponsiveAudioMatrixWidthForViewportSize(QSizeF(300, 600));
    EXPECT_EQ(c().multichannelMatrixScrollView->width(), 520);
    // Only the content's height counts: the width of 10 has no effect, and 200.2 + 4 is rounded up
    // to 205.
    controller->audioPage().updateAudioMatrixViewportHeightForContentSize(QSizeF(10, 200.2));
    EXPECT_EQ(c().multichannelMatrixScrollView->height(), 205);
}

TEST_F(AudioPageTest, LoudnessMetricsAndSplitting)
{
    // The boxes are keyed by the bit each one stands for in the stored mask, not by their
    // position.
    const auto& boxes = c().loudnessDisplayMetricCheckboxesByMetric;
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_TRUE(boxes.at(1)->isChecked());
    EXPECT_TRUE(boxes.at(8)->isChecked());
    EXPECT_FALSE(boxes.at(2)->isChecked());
    EXPECT_EQ(boxes.at(16)->text(), "响度范围"); // the interface starts in Simplified Chinese
    EXPECT_EQ(boxes.at(16)->objectName(), "16");

    NotificationCounter posts({MVLoudnessDisplayPreferencesDidChangeNotification});
    // Clearing bit 1 in the mask 9 leaves 8, and one notification goes out for it.
    boxes.at(1)->click();
    EXPECT_EQ(MVStoredLoudnessDisplayMetrics(), 8u);
    EXPECT_EQ(beeps, 0);
    // The last one stays on, with a beep, and nothing is stored.
    boxes.at(8)->click();
    // By the time the page hears of this click the box has already unchecked itself, so refusing
    // means checking it again. The mask stays at 8, and the notification count further down is
    // still 1.
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(boxes.at(8)->isChecked());
    EXPECT_EQ(MVStoredLoudnessDisplayMetrics(), 8u);
    EXPECT_EQ(posts[MVLoudnessDisplayPreferencesDidChangeNotification], 1);

    c().automaticallySplitRuvuVARCheckbox->click();
    EXPECT_TRUE(MVStoredAutomaticallySplitRuvuVAR());
    // A change from outside reaches the box without a drain: the page updates this control while
    // the notification is being posted.
    MVSetStoredAutomaticallySplitRuvuVAR(false);
    EXPECT_FALSE(c().automaticallySplitRuvuVARCheckbox->isChecked());

    // The titles speak the interface language, also after a live switch.
    const std::pair<MVAppLanguage, const char*> titles[]
        = {{MVAppLanguageEnglish, "Short-term max"}, {MVAppLanguageFrench, "Maximum à court terme"},
            {MVAppLanguageSimplifiedChinese, "短期最大值"}, {MVAppLanguageRussian, "Кратковременный максимум"}};
    for (const auto& [language, title] : titles) {
        MVSetStoredAppLanguage(language);
        drain();
        // The map is fetched again through c() for each language, because a language change builds
        // new pages and the earlier boxes may be gone by then.
        EXPECT_EQ(c().loudnessDisplayMetricCheckboxesByMetric.at(2)->text().toStdString(), title) << language;
    }
    MVSetStoredAppLanguage(0);
}

TEST_F(AudioPageTest, DeviceSituations)
{
    // Unlocked from the start, since an edit under the lock is dropped and the stored matrix
    // checked below would never appear.
    MVSetStoredMultichannelOutputUnlocked(true);
    main.device = sixChannelNullDevice();
    // The page is never shown in this test, so the new device has to be announced by hand; setting
    // the field in the fake does not do it.
    controller->audioPage().refreshCurrentOutputDeviceAndMatrix();
    drain();
    EXPECT_EQ(c().multichannelOutputDeviceLabel->text().toStdString(), "Null Output");
    EXPECT_TRUE(c().multichannelOutputDeviceDetailLabel->text().startsWith("共检测到 6 个输出通道。"));
    EXPECT_EQ(matrix()->columnLabels(), MVSettingsOutputDeviceChannelLabels(main.device));

    // The stereo downmix with "5.1": virtual columns, the arrow label, the virtual UID.
    MVSetStoredPreferredMultichannelLayoutIdentifier("5.1");
    MVSetStoredPreferredMultichannelOrderingStandardIdentifier("dolby-stereo-downmix");
    drain();
    EXPECT_EQ(c().multichannelOutputDeviceLabel->text().toStdString(), "Null Output → 默认 L/R");
    EXPECT_EQ(
        matrix()->columnLabels(), MVSettingsOutputDeviceChannelLabels(MVSettingsVirtualDownmixOutputDevice("5.1")));
    // A real device with the uid "null" is present, yet the matrix belongs to the virtual one.
    // Edits of the downmix therefore do not overwrite the routing stored for the real device.
    EXPECT_EQ(MVSettingsActiveMatrixDeviceUID(controller->audioPage().state()), MVDolbyStereoDownmixVirtualDeviceUID);

    // Also without a device: edits are stored under the virtual UID.
    main.device = nullptr;
    controller->audioPage().refreshCurrentOutputDeviceAndMatrix();
    drain();
    EXPECT_EQ(c().multichannelOutputDeviceLabel->text().toStdString(), "未检测到");
    // The label reports that no device was found, but the six columns stay: they belong to the
    // virtual layout and do not need hardware.
    EXPECT_EQ(matrix()->columnLabels().size(), 6u);
    MVMultichannelRoutingMatrix next = matrix()->routingMatrix();
    next["L"] = {1, 2};
    edit(next);
    drain();
    // No player context is set, so the namespace of the stored matrix comes from the preferred
    // layout, "5.1".
    const auto stored = MVStoredMultichannelRoutingMatrixForDeviceUID(MVDolbyStereoDownmixVirtualDeviceUID, "5.1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->at("L"), (std::vector<int64_t>{1, 2}));

    // No device under an ordinary standard: no columns, nothing to reset.
    MVSetStoredPreferredMultichannelOrderingStandardIdentifier("itu");
    drain();
    EXPECT_EQ(c().multichannelOutputDeviceLabel->text().toStdString(), "未检测到");
    EXPECT_TRUE(matrix()->columnLabels().empty());
    EXPECT_FALSE(c().resetMultichannelRoutingButton->isEnabled());
}

TEST_F(AudioPageTest, WritebackIsCoalescedAndOwnNotificationsDoNotRefresh)
{
    MVSetStoredMultichannelOutputUnlocked(true);
    main.device = sixChannelNullDevice();
    main.context = fivePointOneContext();
    showAudio();
    // The stored layout is "stereo"; the six rows show that the player's context takes precedence
    // over it.
    ASSERT_EQ(matrix()->rowRoleKeys().size(), 6u);
    EXPECT_FALSE(c().resetMultichannelRoutingButton->isEnabled());

    // Starts counting after the page is shown and drained, so the work of setting it up is not
    // included.
    NotificationCounter posts({MVMultichannelOutputRoutingPreferencesDidChangeNotification});
    const uint64_t syncs = controller->audioPage().multichannelOutputSyncCount();
    MVMultichannelRoutingMatrix next = matrix()->routingMatrix();
    // Three edits in one turn, each replacing the route of C. They end in one write holding the
    // last value, {4}, and one notification; 2 and 3 never reach the preferences.
    for (int64_t channel : {2, 3, 4}) {
        next["C"] = {channel};
        edit(next);
    }
    // Enabled at once, before the write.
    EXPECT_TRUE(c().resetMultichannelRoutingButton->isEnabled());
    // The button is already enabled while the store is still empty, so its state must follow the
    // matrix on display and not the stored one.
    EXPECT_FALSE(MVStoredMultichannelRoutingMatrixForDeviceUID("null", "5.1"));
    drain();
    EXPECT_EQ(posts[MVMultichannelOutputRoutingPreferencesDidChangeNotification], 1);
    EXPECT_EQ(MVStoredMultichannelRoutingMatrixForDeviceUID("null", "5.1")->at("C"), (std::vector<int64_t>{4}));
    // The page's own write posts the same notification as anybody else's. Were it not recognised,
    // each edit would trigger a refresh of the matrix that the user is still working on.
    EXPECT_EQ(controller->audioPage().multichannelOutputSyncCount(), syncs);

    // Another device's or another namespace's matrix leaves the page alone.
    MVSetStoredMultichannelRoutingMatrixForDeviceUID(
        "other", "5.1", MVValueFromMultichannelRoutingMatrix({{"L", {2}}}));
    MVSetStoredMultichannelRoutingMatrixForDeviceUID("null", "7.1", MVValueFromMultichannelRoutingMatrix({{"L", {2}}}));
    drain();
    EXPECT_EQ(controller->audioPage().multichannelOutputSyncCount(), syncs);
    // The resets are changes too. They are drained here, while they still concern other keys, so
    // that the single refresh counted below can only come from the write that follows.
    MVResetStoredMultichannelRoutingMatrixForDeviceUID("other", "5.1");
    MVResetStoredMultichannelRoutingMatrixForDeviceUID("null", "7.1");
    drain();

    // A write from elsewhere refreshes once.
    MVMultichannelRoutingMatrix outside = next;
    // Differs from the {4} stored above, so the final check can tell a refreshed view from one
    // that simply kept its last edit.
    outside["C"] = {5};
    MVSetStoredMultichannelRoutingMatrixForDeviceUID("null", "5.1", MVValueFromMultichannelRoutingMatrix(outside));
    drain();
    EXPECT_EQ(controller->audioPage().multichannelOutputSyncCount(), syncs + 1);
    EXPECT_EQ(matrix()->routingMatrix().at("C"), (std::vector<int64_t>{5}));
}

TEST_F(AudioPageTest, ResetNamesThePresetAndRestoresTheDefault)
{
    MVSetStoredMultichannelOutputUnlocked(true);
    MVSetStoredPreferredMultichannelLayoutIdentifier("5.1");
    main.device = sixChannelNullDevice();
    showAudio();
    // Takes the default routing from the page instead of spelling it out, so the comparison after
    // the reset stays right if the defaults change.
    const MVMultichannelRoutingMatrix defaults = matrix()->routingMatrix();
    MVMultichannelRoutingMatrix next = defaults;
    next["L"] = {2};
    edit(next);
    drain();
    // Stops here if nothing was stored, since the check that Cancel keeps the matrix would then
    // have nothing to keep.
    ASSERT_TRUE(MVStoredMultichannelRoutingMatrixForDeviceUID("null", "5.1"));

    // An answer is the index of the pressed button: 0 is the one that resets, 1 is Cancel. The
    // list of titles below fixes that order.
    answers = {1}; // Cancel
    c().resetMultichannelRoutingButton->click();
    drain();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].informativeText.find("5.1"), std::string::npos) << alerts[0].informativeText;
    EXPECT_NE(alerts[0].informativeText.find("Null Output"), std::string::npos);
    EXPECT_EQ(alerts[0].buttons, (std::vector<std::string>{"恢复默认", "取消"}));
    EXPECT_TRUE(MVStoredMultichannelRoutingMatrixForDeviceUID("null", "5.1"));

    // No answer is left for this second alert, so it takes its first button and the reset runs.
    c().resetMultichannelRoutingButton->click();
    drain();
    // Resetting removes the stored entry and does not write the defaults into it; the view then
    // falls back to the defaults on its own.
    EXPECT_FALSE(MVStoredMultichannelRoutingMatrixForDeviceUID("null", "5.1"));
    EXPECT_EQ(matrix()->routingMatrix(), defaults);
    EXPECT_FALSE(c().resetMultichannelRoutingButton->isEnabled());
}

TEST_F(AudioPageTest, DroppedEditsShowTheStoredMatrixAgain)
{
    main.device = sixChannelNullDevice();
    showAudio();
    const MVMultichannelRoutingMatrix shown = matrix()->routingMatrix();
    // Locked: not stored, and the view goes back next turn.
    MVMultichannelRoutingMatrix next = shown;
    next["L"] = {2};
    edit(next);
    // The view holds the refused edit until the queue runs. Checking it here shows that the return
    // to the old matrix below is the page's doing and not an edit that never arrived.
    EXPECT_EQ(matrix()->routingMatrix(), next);
    drain();
    // Without a player context the namespace is that of the stored layout, "stereo".
    EXPECT_FALSE(MVStoredMultichannelRoutingMatrixForDeviceUID("null", "stereo"));
    EXPECT_EQ(matrix()->routingMatrix(), shown);
    EXPECT_FALSE(c().resetMultichannelRoutingButton->isEnabled());

    // Unlocked but without a device: the same.
    MVSetStoredMultichannelOutputUnlocked(true);
    main.device = nullptr;
    controller->audioPage().refreshCurrentOutputDeviceAndMatrix();
    drain();
    // With the lock gone, the missing device is now the sole obstacle: under an ordinary standard
    // there is no uid to store the matrix under.
    edit({{"L", {1}}});
    drain();
    // A named variable, because the commas of a braced list inside EXPECT_NE would be taken as
    // separators between the macro's arguments.
    const MVMultichannelRoutingMatrix dropped{{"L", {1}}};
    EXPECT_NE(matrix()->routingMatrix(), dropped);
}

TEST_F(AudioPageTest, MetersFollowThePlayer)
{
    main.device = sixChannelNullDevice();
    main.context = fivePointOneContext();
    // Levels for two of the six roles are enough; they are keyed by role, so the order of the rows
    // does not matter.
    main.levels = {{"L", 0.5F}, {"R", 0.25F}};
    main.state = MVAudioPlayerStatePlaying;
    showAudio();
    EXPECT_TRUE(controller->audioPage().isMeterTimerRunning());
    EXPECT_NEAR(matrix()->rowMeterLevelsByRoleKey().at("L"), 0.5, 1e-6);

    main.state = MVAudioPlayerStatePaused;
    // Calls the refresh by hand to see its effect at once. A paused player clears the levels even
    // though the fake still offers the old ones.
    controller->audioPage().refreshMultichannelMeterDisplay();
    EXPECT_TRUE(matrix()->rowMeterLevelsByRoleKey().empty());

    // Resumed: the timer itself brings the levels back within a tick or two.
    main.state = MVAudioPlayerStatePlaying;
    // Nothing is refreshed by hand here. The condition lets Qt process its events on each pass and
    // gives the page's timer up to one second to fill the levels.
    EXPECT_TRUE(MVRunMainQueueUntil(
        [&] {
            QCoreApplication::processEvents();
            return !matrix()->rowMeterLevelsByRoleKey().empty();
        },
        1.0));

    // Closing stops the timer and empties the meters; showing again starts it at once.
    controller->window()->close();
    // The page's closing work is called explicitly after the close, so the checks below do not
    // depend on when the window reports it.
    controller->windowWillClose();
    EXPECT_FALSE(controller->audioPage().isMeterTimerRunning());
    EXPECT_TRUE(matrix()->rowMeterLevelsByRoleKey().empty());
    // The Audio page is still the selected one, so showing the window again is enough. The levels
    // are checked without a drain, which means they are filled during this call and not at the
    // first tick.
    controller->showWindowAndActivate();
    EXPECT_TRUE(controller->audioPage().isMeterTimerRunning());
    EXPECT_FALSE(matrix()->rowMeterLevelsByRoleKey().empty());

    // Other channel roles in the player: the next tick re-synchronises the rows.
    main.context = MVMultichannelMatrixContextForSourceRoleKeys({"L", "R"}, 2, "stereo", "itu");
    // The levels are unchanged and the stored layout was "stereo" all along; the change of context
    // alone must take the matrix from six rows to two.
    controller->audioPage().refreshMultichannelMeterDisplay();
    EXPECT_EQ(matrix()->rowRoleKeys(), (std::vector<std::string>{"L", "R"}));
}
