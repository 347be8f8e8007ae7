// The mouse wheel over the settings pages scrolls the page: a drop-down, spin box or slider
// without the keyboard focus lets the wheel pass to the page's scroll view and keeps its value
// (nothing stored changes); once the user has given it the focus, the wheel moves it.

#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "foundation/MVStoredPreferences.h"
#include "ui/controls/MVAccentSlider.h"
#include "ui/controls/MVCommitOnClickWindow.h"
#include "ui/controls/MVFocusedWheelGuard.h"
#include "ui/controls/MVWheelSmoothScrollView.h"
#include "ui/settings/MVSettingsPageTestSupport.h"
#include "ui/settings/MVSettingsViewPage.h"
#include "ui/settings/MVSettingsViewPageController.h"

namespace {

using MVTest::SettingsPageFixture;

// What the store holds on disk, written out first.
std::string storedPreferencesBytes()
{
    MVUserDefaults& store = MVAppUserDefaults();
    store.synchronize();
    std::ifstream file(store.filePath(), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// A control's value as one number (index or value).
double controlValue(QWidget* control)
{
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        return combo->currentIndex();
    }
    if (auto* slider = qobject_cast<QAbstractSlider*>(control)) {
        return slider->value();
    }
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(control)) {
        return spin->text().toDouble();
    }
    return 0;
}

// One notch of a mouse wheel, towards the top (positive) or the bottom, over the control's
// middle. Delivered as the window system's own event: only those climb to the parents when
// the widget under the pointer does not take them.
void sendWheelNotch(QWidget* control, int direction)
{
    const QPointF local = QRectF(control->rect()).center();
    QWheelEvent wheel(local, control->mapToGlobal(local), QPoint(), QPoint(0, 120 * direction), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(control, &wheel);
}

std::vector<QWidget*> wheelSensitiveControlsOn(QWidget* page)
{
    std::vector<QWidget*> controls;
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        if (MVFocusedWheelGuard::isWheelSensitiveControl(widget) && widget->isVisibleTo(page) && widget->isEnabled()) {
            controls.push_back(widget);
        }
    }
    return controls;
}

struct WheelPageCase {
    MVSettingsSection section;
    const char* name;
    size_t minimumControls; // what the page shows at least
};

class MVSettingsWheel : public ::testing::TestWithParam<WheelPageCase> { };

TEST_P(MVSettingsWheel, UnfocusedControlsPassTheWheelToThePage)
{
    SettingsPageFixture f;
    MVSettingsWindowController& c = *f.controller;
    c.showWindowAndActivate();
    // Short, so every page scrolls.
    c.window()->resize(c.window()->minimumWidth(), c.window()->minimumHeight());
    c.displaySelectedSection(GetParam().section);
    QApplication::processEvents();
    QWidget* page = c.pageViewForSection(GetParam().section);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(c.displayedPage(), page);
    QScrollBar* bar = c.contentScrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << GetParam().name;
    // Nothing has the focus: the user only points and turns the wheel.
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }

    const std::vector<QWidget*> controls = wheelSensitiveControlsOn(page);
    EXPECT_GE(controls.size(), GetParam().minimumControls) << GetParam().name;
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->metaObject()->className() + std::string(" ") + control->objectName().toStdString());
        c.contentScrollView()->cancelScrollAnimationAndResetVisualState();
        c.contentScrollArea()->ensureWidgetVisible(control);
        QApplication::processEvents();
        ASSERT_FALSE(control->hasFocus());
        const double value = controlValue(control);
        const std::string stored = storedPreferencesBytes();
        const int offset = bar->value();
        // Towards the side the page can still go.
        const int direction = offset > 0 ? 1 : -1;
        sendWheelNotch(control, direction);
        EXPECT_EQ(controlValue(control), value);
        EXPECT_EQ(storedPreferencesBytes(), stored);
        EXPECT_FALSE(control->hasFocus());
        // The scroll view took the notch and moves the page.
        EXPECT_TRUE(c.contentScrollView()->wheelScrollAnimator()->hasActiveAnimation());
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() != offset, 5000);
    }
    c.contentScrollView()->cancelScrollAnimationAndResetVisualState();
}

INSTANTIATE_TEST_SUITE_P(EveryPage, MVSettingsWheel,
    ::testing::Values(WheelPageCase{MVSettingsSection::General, "General", 4},
        WheelPageCase{MVSettingsSection::View, "View", 2}, WheelPageCase{MVSettingsSection::Audio, "Audio", 0},
        WheelPageCase{MVSettingsSection::Shortcuts, "Shortcuts", 0}),
    [](const ::testing::TestParamInfo<WheelPageCase>& info) { return std::string(info.param.name); });

TEST(MVSettingsWheelFocus, AFocusedDropDownStillTakesTheWheel)
{
    SettingsPageFixture f;
    MVSettingsWindowController& c = *f.controller;
    c.showWindowAndActivate();
    c.displaySelectedSection(MVSettingsSection::General);
    QApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitForWindowActive(c.window()));
    QWidget* page = c.pageViewForSection(MVSettingsSection::General);
    QComboBox* rewind = nullptr;
    for (QComboBox* combo : page->findChildren<QComboBox*>()) {
        for (int i = 0; i < combo->count(); ++i) {
            if (combo->itemData(i).toLongLong() == 10 && combo->currentIndex() == i && combo->count() > i + 1) {
                rewind = combo;
            }
        }
    }
    ASSERT_NE(rewind, nullptr);
    EXPECT_EQ(rewind->focusPolicy(), Qt::StrongFocus);
    rewind->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(rewind->hasFocus());
    const int index = rewind->currentIndex();
    sendWheelNotch(rewind, -1);
    EXPECT_EQ(rewind->currentIndex(), index + 1);
}

// Each slider of the View page, focused, moves a step of 2 % of its range a notch and stores
// it; the shadow's detent at 50 catches only a dragged knob, so a step can leave it.
TEST(MVSettingsWheelFocus, AFocusedSliderStillTakesTheWheel)
{
    // The steps are stored: the tests after this one in the process get the values back.
    struct PutBack {
        double window = MVStoredWindowMaterialOpacity();
        double blocks = MVStoredFloatingBlockMaterialOpacity();
        double shadow = MVStoredFloatingBlockShadowDepth();
        ~PutBack()
        {
            MVSetStoredWindowMaterialOpacity(window);
            MVSetStoredFloatingBlockMaterialOpacity(blocks);
            MVSetStoredFloatingBlockShadowDepth(shadow);
        }
    } putBack;
    SettingsPageFixture f;
    MVSettingsWindowController& c = *f.controller;
    c.showWindowAndActivate();
    c.displaySelectedSection(MVSettingsSection::View);
    QApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitForWindowActive(c.window()));
    const MVSettingsViewPageControls& view = c.viewPage().controls();
    for (MVAccentSlider* slider : {view.windowMaterialOpacitySlider.data(),
             view.floatingBlockMaterialOpacitySlider.data(), view.floatingBlockShadowDepthSlider.data()}) {
        ASSERT_NE(slider, nullptr);
        c.contentScrollArea()->ensureWidgetVisible(slider);
        slider->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(slider->hasFocus());
        const double before = slider->doubleValue();
        const int direction = before > slider->minimumValue() ? -1 : 1;
        const std::string stored = storedPreferencesBytes();
        sendWheelNotch(slider, direction);
        const double step = 0.02 * (slider->maximumValue() - slider->minimumValue());
        EXPECT_NEAR(slider->doubleValue(), before + direction * step, 1e-9);
        EXPECT_NE(storedPreferencesBytes(), stored) << "the new value is stored";
    }
}

} // namespace
