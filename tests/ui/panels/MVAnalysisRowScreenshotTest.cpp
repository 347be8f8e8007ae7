// The analysis row, the artwork cover and the ZUNO Mode overlay in a real window on an X server
// (Xvfb), grabbed from the screen and measured, in light and dark: the capsule's accent bar at
// progress 0.4, an enabled and a disabled tempo button, the two-colour cover clipped to its
// corners beside the placeholder, and accent particles that come with the mode and are gone
// 0.3 s (stepped) after it is switched off. The test re-runs itself under Xvfb with the
// xcb platform.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "services/MVThemeManager.h"
#include "support/MVTestSupport.h"
#include "ui/MVScreenUpToDate.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/MVUITestApplication.h"
#include "ui/panels/MVAccentOutlineCapsuleView.h"
#include "ui/panels/MVArtworkCoverView.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/panels/MVTempoActionButton.h"
#include "ui/panels/MVTempoInlineLinkButton.h"
#include "ui/panels/MVVerticallyCenteredLabel.h"
#include "ui/panels/MVZunoModeParticleView.h"

namespace fs = std::filesystem;

namespace {

int distance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

std::string describe(const QColor& c)
{
    return std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue());
}

// The screen with every window painted as it is now.
QImage settledScreen()
{
    return MVTest::grabUpToDateScreen();
}

// A solid panel in the theme's background colour for the appearance.
class PanelBackground : public QWidget {
public:
    using QWidget::QWidget;
    bool dark = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(),
            MVQColor(MVThemeManager::sharedManager().panelSolidBackgroundColorForAppearance(
                dark ? MVThemeAppearance::Dark : MVThemeAppearance::Light)));
    }
};

QImage twoColourImage()
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(30, 190, 60));
    QPainter painter(&image);
    painter.fillRect(QRect(32, 0, 32, 64), QColor(40, 70, 230));
    return image;
}

struct Scene {
    std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    PanelBackground window;
    MVTempoActionButton* bpm = nullptr;
    MVAccentOutlineCapsuleView* capsule = nullptr;
    MVVerticallyCenteredLabel* status = nullptr;
    MVTempoInlineLinkButton* meter = nullptr;
    MVTempoActionButton* key = nullptr;
    MVTempoActionButton* loudness = nullptr;
    MVArtworkCoverView* cover = nullptr;
    MVArtworkCoverView* placeholder = nullptr;
    MVZunoModeParticleView* overlay = nullptr;

    Scene()
    {
        window.resize(760, 300);
        window.move(40, 40);
        const auto button = [&](const char* title, int x, int width) {
            auto* b = new MVTempoActionButton(&window);
            b->setInterfaceClock(clock);
            b->setTitle(QString::fromUtf8(title));
            b->setGeometry(x, 40, width, 24);
            return b;
        };
        bpm = button("BPM", 20, 60);
        capsule = new MVAccentOutlineCapsuleView(6, QMargins(9, 3, 9, 3), &window);
        capsule->setInterfaceClock(clock);
        capsule->setGeometry(90, 40, 220, 24);
        auto* row = new QHBoxLayout(capsule->contentView());
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        status = new MVVerticallyCenteredLabel(capsule->contentView());
        status->setStringValue(QString::fromUtf8("分析中 Analyzing 40%"));
        meter = new MVTempoInlineLinkButton(capsule->contentView());
        meter->setTitle("4/4");
        row->addWidget(status, 1);
        row->addWidget(meter);
        capsule->setAnalysisProgress(0.4);
        key = button("F# / D#m · 440Hz", 320, 130);
        key->setEnabled(false);
        loudness = button("I:-14.2 S:-13.0 LUFS", 460, 170);

        cover = new MVArtworkCoverView(&window);
        cover->setGeometry(20, 110, 160, 120);
        cover->setCornerRadius(14);
        cover->setArtworkImage(twoColourImage());
        placeholder = new MVArtworkCoverView(&window);
        placeholder->setGeometry(200, 110, 160, 120);

        overlay = new MVZunoModeParticleView(&window);
        overlay->setInterfaceClock(clock);
        overlay->setGeometry(0, 0, 760, 300);
        overlay->raise();
    }

    void applyAppearance(MVAppearanceName name)
    {
        window.dark = MVInterfacePanelsAppearanceIsDark(name);
        MVSetWidgetAppearance(&window, name);
        window.update();
    }

    QPoint onScreen(QWidget* widget, QPoint point) const
    {
        return widget->mapTo(const_cast<PanelBackground*>(&window), point) + window.geometry().topLeft();
    }

    // Ink of a button's title: pixels far from the panel colour inside its title frame.
    std::vector<QColor> titleInk(const QImage& screen, MVTempoActionButton* button, const QColor& panel) const
    {
        std::vector<QColor> ink;
        const QRect frame = button->titleLayerFrame().toRect();
        for (int y = frame.top(); y <= frame.bottom(); ++y) {
            for (int x = frame.left(); x <= frame.right(); ++x) {
                const QColor c = screen.pixelColor(onScreen(button, QPoint(x, y)));
                if (distance(c, panel) > 120) {
                    ink.push_back(c);
                }
            }
        }
        return ink;
    }
};

} // namespace

TEST(MVAnalysisRowScreenshot, MeasuredUnderXvfb)
{
    if (!MVTest::haveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    MVTest::expectOneTestPassed(MVTest::runTestUnderXvfb("MVAnalysisRowScreenshot.DISABLED_OnX11"));
}

TEST(MVAnalysisRowScreenshot, DISABLED_OnX11)
{
    MVTest::uiTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Scene scene;
    scene.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
    const fs::path folder = MVTest::screenshotFolder();
    const MVThemeColor accent = MVThemeManager::sharedManager().accentColor();

    for (const MVAppearanceName name : {MVAppearanceName::Aqua, MVAppearanceName::DarkAqua}) {
        const std::string mode = name == MVAppearanceName::DarkAqua ? "dark" : "light";
        scene.applyAppearance(name);
        const QImage screen = settledScreen();
        screen.copy(scene.window.geometry())
            .save(QString::fromStdString((folder / ("analysis-row-" + mode + ".png")).string()));
        const QColor panel = screen.pixelColor(scene.onScreen(&scene.window, QPoint(740, 20)));

        // The bar: along the capsule's middle row, pixels tinted towards the accent (red gaining
        // on green; the text's ink is grey) run from the leading edge to 40 % of the inner width.
        const int width = scene.capsule->width();
        const int panelHue = panel.red() - panel.green();
        int lastTinted = -1;
        for (int x = 2; x < width - 40; ++x) {
            const QColor c = screen.pixelColor(scene.onScreen(scene.capsule, QPoint(x, 12)));
            if (c.red() - c.green() - panelHue > 8) {
                lastTinted = x;
            }
        }
        const double expected = 0.5 + 0.4 * (width - 1);
        EXPECT_NEAR(lastTinted + 1, expected, 1.0) << mode << ": bar ends at " << lastTinted;
        // Beyond the bar the capsule shows the panel; its outline shows at the far end.
        EXPECT_LE(distance(screen.pixelColor(scene.onScreen(scene.capsule, QPoint(width - 20, 2))), panel), 6) << mode;
        const QColor outline = screen.pixelColor(scene.onScreen(scene.capsule, QPoint(width - 1, 12)));
        EXPECT_GT(outline.red() - outline.green(), 30) << mode << ": " << describe(outline);

        // Enabled titles are drawn in the accent, the disabled one in grey.
        const std::vector<QColor> enabledInk = scene.titleInk(screen, scene.bpm, panel);
        const std::vector<QColor> disabledInk = scene.titleInk(screen, scene.key, panel);
        ASSERT_GT(enabledInk.size(), 10u) << mode;
        int accentInk = 0;
        for (const QColor& c : enabledInk) {
            accentInk += c.red() - c.green() > 60 ? 1 : 0;
        }
        EXPECT_GT(accentInk * 2, int(enabledInk.size())) << mode;
        // The disabled title is faint: count ink closer to the panel too.
        int disabledPixels = 0;
        int tinted = 0;
        const QRect frame = scene.key->titleLayerFrame().toRect();
        for (int y = frame.top(); y <= frame.bottom(); ++y) {
            for (int x = frame.left(); x <= frame.right(); ++x) {
                const QColor c = screen.pixelColor(scene.onScreen(scene.key, QPoint(x, y)));
                if (distance(c, panel) > 40) {
                    ++disabledPixels;
                    tinted += std::abs(c.red() - c.green()) > 20 || std::abs(c.green() - c.blue()) > 20 ? 1 : 0;
                }
            }
        }
        EXPECT_GT(disabledPixels, 10) << mode;
        EXPECT_EQ(tinted, 0) << mode;
        (void)disabledInk;

        // The cover fills its rounded rectangle with the picture: green left, blue right, and
        // the corners clipped to the panel.
        const QColor left = screen.pixelColor(scene.onScreen(scene.cover, QPoint(30, 60)));
        const QColor right = screen.pixelColor(scene.onScreen(scene.cover, QPoint(130, 60)));
        EXPECT_GT(left.green(), 150) << mode << ": " << describe(left);
        EXPECT_GT(right.blue(), 180) << mode << ": " << describe(right);
        EXPECT_LE(distance(screen.pixelColor(scene.onScreen(scene.cover, QPoint(1, 1))), panel), 6) << mode;
        EXPECT_LE(distance(screen.pixelColor(scene.onScreen(scene.cover, QPoint(158, 118))), panel), 6) << mode;
        // The placeholder: bare around the note, the note in its middle.
        EXPECT_LE(distance(screen.pixelColor(scene.onScreen(scene.placeholder, QPoint(12, 60))), panel), 3) << mode;
        int note = 0;
        for (int y = 24; y < 96; ++y) {
            for (int x = 44; x < 116; ++x) {
                note += distance(screen.pixelColor(scene.onScreen(scene.placeholder, QPoint(x, y))), panel) > 30;
            }
        }
        EXPECT_GT(note, 300) << mode;

        // ZUNO Mode on: accent-hued particles appear over the row.
        scene.overlay->setZunoModeEnabled(true);
        for (int step = 0; step < 12; ++step) {
            scene.overlay->applyAudioReactiveSnapshot(MVAudioPlayerReactiveSnapshot(0.8, 0.4, 0.6, 0.5, 0.5, 1));
            scene.clock->advance(1.0 / 30);
        }
        scene.clock->advance(0.3);
        const QImage on = settledScreen();
        on.copy(scene.window.geometry())
            .save(QString::fromStdString((folder / ("analysis-row-zuno-" + mode + ".png")).string()));
        int changed = 0;
        int accentward = 0;
        for (int y = 0; y < 300; y += 3) {
            for (int x = 0; x < 760; x += 3) {
                const QPoint p = scene.onScreen(&scene.window, QPoint(x, y));
                const QColor before = screen.pixelColor(p);
                const QColor after = on.pixelColor(p);
                if (distance(before, after) > 15) {
                    ++changed;
                    // Towards the accent's hue: red gains on green.
                    accentward += (after.red() - after.green()) > (before.red() - before.green()) ? 1 : 0;
                }
            }
        }
        EXPECT_GT(changed, 500) << mode;
        EXPECT_GT(accentward * 10, changed * 8) << mode << ": " << accentward << " of " << changed;

        // Off: 0.3 s later nothing of them is left.
        scene.overlay->setZunoModeEnabled(false);
        scene.overlay->applyAudioReactiveSnapshot(std::nullopt);
        scene.clock->advance(0.3);
        const QImage off = settledScreen();
        int left_over = 0;
        for (int y = 0; y < 300; y += 3) {
            for (int x = 0; x < 760; x += 3) {
                const QPoint p = scene.onScreen(&scene.window, QPoint(x, y));
                left_over += distance(screen.pixelColor(p), off.pixelColor(p)) > 6 ? 1 : 0;
            }
        }
        EXPECT_EQ(left_over, 0) << mode;
        (void)accent;
    }
}
