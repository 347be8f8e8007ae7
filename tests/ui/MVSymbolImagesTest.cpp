/*
 * Checks how a symbol name turns into an image: a provider is asked for the name, then for its
 * fallback names in order, and if none is found a text glyph is drawn with a font instead. The
 * name and glyph lookups are tested as plain string functions, while the tests that draw call
 * ensureGuiApplication first. The provider is state shared between tests: the glyph tests expect
 * none to be installed, so the test that sets one clears it again on leaving. The accessibility
 * test stands apart and checks which of several texts is chosen.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

#include "ui/MVUITestApplication.h"
#include "ui/controls/MVSymbolImages.h"

namespace {

// Fonts need an application object; the tests run on the offscreen platform.
void ensureGuiApplication()
{
    MVTest::uiTestApplication();
}

// Counts pixels whose alpha is above zero, so faint antialiased edges weigh as much as solid ink
// and the colour plays no part. Each comparison adds 0 or 1.
int paintedPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qAlpha(image.pixel(x, y)) > 0;
        }
    }
    return count;
}

// Clears the provider when the scope ends, however the test leaves it. The installed lambda holds
// a reference to a local vector, so it must not be called after the test body has returned.
class SymbolProviderReset {
public:
    ~SymbolProviderReset() { MVSetSystemSymbolImageProvider(nullptr); }
};

} // namespace

TEST(MVSymbolImages, FallbackNamesAndGlyphs)
{
    // The requested name is not part of its own list here: the suffix is dropped first, then a
    // more general arrow follows. A suffix that is no number, as in "goforward.x", is dropped in
    // the same way.
    EXPECT_EQ(MVFallbackSymbolNamesForSymbolName("gobackward.15"),
        (std::vector<std::string>{"gobackward", "arrow.counterclockwise"}));
    EXPECT_EQ(
        MVFallbackSymbolNamesForSymbolName("goforward.x"), (std::vector<std::string>{"goforward", "arrow.clockwise"}));
    EXPECT_EQ(MVFallbackSymbolNamesForSymbolName("speaker.wave.2.fill"),
        (std::vector<std::string>{"speaker.wave.2", "speaker"}));
    EXPECT_TRUE(MVFallbackSymbolNamesForSymbolName("pencil").empty());
    EXPECT_TRUE(MVFallbackSymbolNamesForSymbolName("").empty());

    // Seconds appear behind the arrow when the suffix reads as a positive number: " 7" gives 7,
    // while 0, -5, "x" and an empty suffix give the bullet, as unknown names do.
    const struct {
        const char* name;
        const char* glyph;
    } cases[] = {
        {"gobackward.15",
            "\u21BA"
            "15"},
        {"goforward.30",
            "\u21BB"
            "30"},
        {"gobackward. 7",
            "\u21BA"
            "7"},
        {"gobackward.0", "\u2022"},
        {"goforward.x", "\u2022"},
        {"gobackward.-5", "\u2022"},
        {"gobackward.", "\u2022"},
        {"pause.fill", "\u275A\u275A"},
        {"repeat.1", "1\u21BB"},
        {"speaker.slash.fill", "\U0001F507"},
        {"tuningfork", "A"},
        {"plus", "+"},
        {"", "\u2022"},
        {"no.such.symbol", "\u2022"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MVFallbackGlyphForSymbolName(c.name), c.glyph) << c.name;
    }
    // Zero means unset: the first argument wins over the second, and 14 applies when both are
    // zero.
    EXPECT_EQ(MVResolvedFallbackImagePointSize(0, 0), 14);
    EXPECT_EQ(MVResolvedFallbackImagePointSize(17, 12), 17);
    EXPECT_EQ(MVResolvedFallbackImagePointSize(0, 9), 9);
    EXPECT_EQ(MVUtilityControlPanelSemiboldSymbolConfiguration().pointSize, 14.6);
    // Comparing addresses shows that both calls return the same object, so a caller may pass its
    // address as a configuration pointer.
    EXPECT_EQ(&MVUtilityControlPanelSemiboldSymbolConfiguration(), &MVUtilityControlPanelSemiboldSymbolConfiguration());
}

TEST(MVSymbolImages, GoBackwardDrawsItsGlyphWithTheSeconds)
{
    ensureGuiApplication();
    // With no provider installed no symbol is found, so the result carries a glyph and an empty
    // symbolName.
    const MVSymbolImage image = MVResolveCompatibleSymbolImage("gobackward.15", "Back 15 seconds", nullptr, true, 0, 0);
    EXPECT_EQ(image.glyph,
        "\u21BA"
        "15");
    EXPECT_TRUE(image.symbolName.empty());
    EXPECT_EQ(image.accessibilityDescription, "Back 15 seconds");
    EXPECT_TRUE(image.isTemplate);
    // A 0 × 0 request gives the default 20 × 20 points.
    EXPECT_EQ(image.size, QSizeF(20, 20));
    EXPECT_EQ(image.image.size(), QSize(20, 20));
    EXPECT_GT(paintedPixels(image.image), 10);

    // Drawing the glyph directly must give the same pixels as going through the name lookup.
    const MVSymbolImage same = MVCreateFallbackGlyphImage("\u21BA"
                                                          "15",
        nullptr, true, 0, 0);
    EXPECT_EQ(image.image, same.image);
    const MVSymbolImage bullet = MVCreateFallbackGlyphImage("\u2022", nullptr, true, 0, 0);
    EXPECT_NE(image.image, bullet.image);
    EXPECT_GT(paintedPixels(image.image), paintedPixels(bullet.image));

    // The three characters do not fit at 13 points in 18 points of width: the font shrinks.
    EXPECT_LT(image.glyphFontSize, 13);
    EXPECT_GE(image.glyphFontSize, 7);
}

TEST(MVSymbolImages, GlyphFontStartsBelowThePointSizeAndFits)
{
    ensureGuiApplication();
    const MVSymbolImage small = MVCreateFallbackGlyphImage("\u2022", nullptr, false, 0, 0);
    // The default of 14 points less one gives 13, and a bullet is narrow enough to need no
    // shrinking.
    EXPECT_EQ(small.glyphFontSize, 13);
    EXPECT_EQ(small.size, QSizeF(20, 20));
    // Not a template: drawn in the accent colour.
    bool sawAccent = false;
    for (int y = 0; y < small.image.height(); ++y) {
        for (int x = 0; x < small.image.width(); ++x) {
            const QColor pixel = QColor::fromRgba(small.image.pixel(x, y));
            // Full alpha leaves out blended edge pixels; one strongly blue pixel with little red
            // is enough.
            sawAccent |= pixel.alpha() == 255 && pixel.blue() > 200 && pixel.red() < 40;
        }
    }
    EXPECT_TRUE(sawAccent);

    const MVSymbolImage utility = MVResolveCompatibleSymbolImage(
        "nosign", "Off", &MVUtilityControlPanelSemiboldSymbolConfiguration(), true, 17, 17);
    EXPECT_EQ(utility.size, QSizeF(17, 17));
    EXPECT_TRUE(utility.isTemplate);
    EXPECT_EQ(utility.glyph, "\u2205");
    EXPECT_LE(utility.glyphFontSize, 16);
    // Measures the glyph again in the same weight and reported size. Passing the image makes the
    // metrics use its resolution. The limit of 15 is the width of 17 less 2, as 18 is for 20.
    QFont font = QGuiApplication::font();
    font.setWeight(QFont::DemiBold);
    font.setPointSizeF(utility.glyphFontSize);
    EXPECT_LE(QFontMetricsF(font, &utility.image).horizontalAdvance(QString::fromUtf8("\u2205")), 15);

    // Text that can never fit: drawn at 8 points, placed as for 7.
    const MVSymbolImage tooWide = MVCreateFallbackGlyphImage("a very long glyph text", nullptr, true, 10, 10);
    EXPECT_EQ(tooWide.glyphFontSize, 7);
    EXPECT_EQ(tooWide.image.size(), QSize(10, 10));

    // Twice the pixels at a device pixel ratio of 2.
    const MVSymbolImage retina = MVCreateFallbackGlyphImage("\u2022", nullptr, true, 0, 0, 2);
    // The image size counts pixels, 20 × 2 = 40, while the size field stays in points.
    EXPECT_EQ(retina.image.size(), QSize(40, 40));
    EXPECT_EQ(retina.size, QSizeF(20, 20));
}

TEST(MVSymbolImages, SymbolsAreTriedInOrderOnce)
{
    ensureGuiApplication();
    SymbolProviderReset reset;
    std::vector<std::string> asked;
    MVSetSystemSymbolImageProvider([&](const std::string& name) -> std::optional<QImage> {
        asked.push_back(name);
        if (name == "arrow.counterclockwise" || name == "speaker") {
            // Twice as wide as high, so that the checks below can tell whether scaling keeps the
            // proportions.
            QImage image(32, 16, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            return image;
        }
        return std::nullopt;
    });
    MVSymbolImage image = MVResolveCompatibleSymbolImage("gobackward.15", "Back", nullptr, false, 0, 0);
    // The search stops at the first name the provider answers. Without a configuration or
    // requested size, the symbol keeps its own 32 × 16.
    EXPECT_EQ(asked, (std::vector<std::string>{"gobackward.15", "gobackward", "arrow.counterclockwise"}));
    EXPECT_EQ(image.symbolName, "arrow.counterclockwise");
    EXPECT_EQ(image.size, QSizeF(32, 16));
    EXPECT_FALSE(image.isTemplate);

    // A configuration scales the symbol to its point size; a requested size wins.
    const MVSymbolConfiguration configuration{8, MVSymbolWeight::Bold};
    // Height 16 scaled to 8 points is a factor of 0.5, so width 32 becomes 16. The 17 × 17 request
    // below replaces both sides, without keeping the proportions.
    EXPECT_EQ(MVResolveCompatibleSymbolImage("speaker", "", &configuration, true, 0, 0).size, QSizeF(16, 8));
    EXPECT_EQ(MVResolveCompatibleSymbolImage("speaker", "", &configuration, true, 17, 17).size, QSizeF(17, 17));

    // A name that is one of its own fallbacks is asked once; an empty name asks nothing.
    asked.clear();
    MVResolveCompatibleSymbolImage("music.note", "", nullptr, true, 0, 0);
    EXPECT_EQ(asked, (std::vector<std::string>{"music.note", "music.note.list", "music.quarternote.3"}));
    asked.clear();
    image = MVResolveCompatibleSymbolImage("", "", nullptr, true, 0, 0);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(image.glyph, "\u2022");
}

TEST(MVSymbolImages, AccessibilityDescriptions)
{
    MVControlAccessibilityTexts control;
    control.accessibilityTitle = "Play";
    EXPECT_EQ(MVControlAccessibilityDescription(&control, "fallback"), "Play");
    control.toolTip = "Tip";
    // With the title cleared, the tool tip is the one text left to find. The label set next wins
    // although the tool tip is still there.
    control.accessibilityTitle.clear();
    EXPECT_EQ(MVControlAccessibilityDescription(&control, std::nullopt), "Tip");
    control.accessibilityLabel = "Label";
    EXPECT_EQ(MVControlAccessibilityDescription(&control, std::nullopt), "Label");
    const MVControlAccessibilityTexts empty;
    EXPECT_EQ(MVControlAccessibilityDescription(&empty, "fallback"), "fallback");
    // A null control is accepted: the result is the fallback, or an empty string when there is
    // none.
    EXPECT_EQ(MVControlAccessibilityDescription(nullptr, std::nullopt), "");
    EXPECT_EQ(MVControlAccessibilityDescription(nullptr, "x"), "x");
}
