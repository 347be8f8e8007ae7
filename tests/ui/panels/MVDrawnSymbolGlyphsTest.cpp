// The drawn shapes that stand in for missing symbols on the main window's buttons: each is drawn
// at its size and pixel ratio, inside its box and about its middle, in the colour asked for, the
// shapes are told apart by where they put ink, and the resolver prefers a real symbol and keeps
// the glyph fallback for a symbol without a shape. The sheet of shapes is kept for a person to
// look at.

#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <iterator>
#include <limits>

#include "support/MVTestSupport.h"
#include "ui/MVUITestApplication.h"
#include "ui/panels/MVDrawnSymbolGlyphs.h"

namespace {

const char* const kSymbols[] = {"lock.fill", "lock.open.fill", "speaker.fill", "speaker.wave.1.fill",
    "speaker.wave.2.fill", "speaker.slash.fill", "sparkles", "play.rectangle.fill", "play.rectangle.on.rectangle.fill",
    "square.grid.3x3.fill", "plus", "pencil", "trash", "plus.circle", "tuningfork", "sun.max.fill", "moon.fill",
    "circle.lefthalf.filled", "paintpalette.fill", "gearshape.fill", "play.fill", "pause.fill", "backward.fill",
    "forward.fill", "gobackward.10", "goforward.30", "nosign", "arrow.trianglehead.2.clockwise", "repeat.1", "shuffle",
    "magnifyingglass"};
// The shapes of the sidebar, toolbar, transport, playback-mode and search buttons.
const char* const kButtonSymbols[] = {"plus", "pencil", "trash", "plus.circle", "tuningfork", "sun.max.fill",
    "moon.fill", "circle.lefthalf.filled", "paintpalette.fill", "gearshape.fill", "play.fill", "pause.fill",
    "backward.fill", "forward.fill", "gobackward.10", "goforward.30", "nosign", "arrow.trianglehead.2.clockwise",
    "repeat.1", "shuffle", "magnifyingglass"};
constexpr int kSymbolCount = int(std::size(kSymbols));

// Painted pixels of the image inside a rectangle given in fractions of its size.
int inkIn(const QImage& image, double left, double top, double right, double bottom)
{
    int count = 0;
    for (int y = int(top * image.height()); y < int(bottom * image.height()); ++y) {
        for (int x = int(left * image.width()); x < int(right * image.width()); ++x) {
            count += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        }
    }
    return count;
}

int firstInkedRow(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 128) {
                return y;
            }
        }
    }
    return -1;
}

QImage drawn(const char* symbol, double side = 20, double ratio = 2)
{
    return MVDrawnSymbolGlyphImage(symbol, QSizeF(side, side), ratio).value_or(QImage());
}

// The box around the pixels with more than a quarter of full alpha; empty without ink.
QRect inkBounds(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 64) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

} // namespace

TEST(MVDrawnSymbolGlyphs, EachShapeIsDrawnAtItsSizeAndRatio)
{
    MVTest::uiTestApplication();
    std::vector<QImage> images;
    for (const char* symbol : kSymbols) {
        SCOPED_TRACE(symbol);
        EXPECT_TRUE(MVHasDrawnSymbolGlyph(symbol));
        const std::optional<QImage> image = MVDrawnSymbolGlyphImage(symbol, QSizeF(19, 21), 2);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->size(), QSize(38, 42));
        EXPECT_EQ(image->devicePixelRatio(), 2);
        // Ink, opaque black (the control tints it), never reaching the edges.
        const int ink = inkIn(*image, 0, 0, 1, 1);
        EXPECT_GT(ink, 38 * 42 / 20);
        EXPECT_EQ(inkIn(*image, 0, 0, 1, 0.05) + inkIn(*image, 0, 0.95, 1, 1), 0);
        bool onlyBlack = true;
        for (int y = 0; y < image->height(); ++y) {
            for (int x = 0; x < image->width(); ++x) {
                const QRgb pixel = image->pixel(x, y);
                onlyBlack &= qRed(pixel) == 0 && qGreen(pixel) == 0 && qBlue(pixel) == 0;
            }
        }
        EXPECT_TRUE(onlyBlack);
        images.push_back(*image);
    }
    for (size_t a = 0; a < images.size(); ++a) {
        for (size_t b = a + 1; b < images.size(); ++b) {
            EXPECT_NE(images[a], images[b]) << kSymbols[a] << " and " << kSymbols[b];
        }
    }

    // Nothing for an unknown symbol, a jump without whole seconds or an empty size; a bad ratio
    // counts as 1.
    for (const char* symbol : {"", "lock.fill.x", "circle", "gobackward.", "gobackward.0", "goforward.1x",
             "goforward.1000", "forward.fill.x"}) {
        EXPECT_FALSE(MVHasDrawnSymbolGlyph(symbol)) << symbol;
        EXPECT_FALSE(MVDrawnSymbolGlyphImage(symbol, QSizeF(18, 18), 1).has_value()) << symbol;
    }
    EXPECT_FALSE(MVDrawnSymbolGlyphImage("lock.fill", QSizeF(0, 18), 1).has_value());
    EXPECT_FALSE(MVDrawnSymbolGlyphImage("lock.fill", QSizeF(18, std::nan("")), 1).has_value());
    for (const double ratio : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(MVDrawnSymbolGlyphImage("lock.fill", QSizeF(18, 18), ratio)->size(), QSize(18, 18)) << ratio;
    }
}

TEST(MVDrawnSymbolGlyphs, ShapesPutTheirInkWhereTheSymbolHasIt)
{
    MVTest::uiTestApplication();
    // The open lock's shackle stands higher than the closed one's; both bodies fill the lower half.
    EXPECT_LT(firstInkedRow(drawn("lock.open.fill")), firstInkedRow(drawn("lock.fill")));
    for (const char* lock : {"lock.fill", "lock.open.fill"}) {
        EXPECT_GT(inkIn(drawn(lock), 0.25, 0.55, 0.75, 0.85), int(0.9 * 0.5 * 0.3 * 40 * 40)) << lock;
    }
    // The speaker's cone on the left; waves, one, two or a cross, to its right.
    const int bare = inkIn(drawn("speaker.fill"), 0.55, 0, 1, 1);
    const int one = inkIn(drawn("speaker.wave.1.fill"), 0.55, 0, 1, 1);
    const int two = inkIn(drawn("speaker.wave.2.fill"), 0.55, 0, 1, 1);
    const int cross = inkIn(drawn("speaker.slash.fill"), 0.55, 0, 1, 1);
    EXPECT_EQ(bare, 0);
    EXPECT_GT(one, 0);
    EXPECT_GT(two, one);
    EXPECT_GT(cross, 0);
    EXPECT_EQ(inkIn(drawn("speaker.wave.1.fill"), 0.72, 0, 1, 1), 0); // the outer wave only with two
    EXPECT_GT(inkIn(drawn("speaker.wave.2.fill"), 0.72, 0, 1, 1), 0);
    EXPECT_GT(inkIn(drawn("speaker.fill"), 0.05, 0.4, 0.4, 0.6), 0);

    // The grid's nine cells leave gaps in both directions; the front screen of the two windows
    // has its triangle cut out.
    const QImage grid = drawn("square.grid.3x3.fill");
    EXPECT_EQ(inkIn(grid, 0.355, 0, 0.395, 1), 0);
    EXPECT_EQ(inkIn(grid, 0, 0.355, 1, 0.395), 0);
    const QImage screen = drawn("play.rectangle.fill");
    EXPECT_EQ(inkIn(screen, 0.48, 0.47, 0.52, 0.53), 0);
    EXPECT_GT(inkIn(screen, 0.15, 0.3, 0.3, 0.7), 0);

    // A sheet for a person: each at 18 points, four pixels a point.
    QImage sheet(QSize(kSymbolCount * 80, 80), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int index = 0; index < kSymbolCount; ++index) {
        QImage image = drawn(kSymbols[index], 18, 4);
        image.setDevicePixelRatio(1);
        painter.drawImage(index * 80 + 4, 4, image);
    }
    painter.end();
    sheet.save(QString::fromStdString((MVTest::screenshotFolder() / "drawn-symbol-glyphs.png").string()));
}

TEST(MVDrawnSymbolGlyphs, ARealSymbolWinsAndOtherSymbolsKeepTheirGlyphs)
{
    MVTest::uiTestApplication();
    const MVSymbolConfiguration configuration{13, MVSymbolWeight::Semibold};
    MVSymbolImage lock = MVResolveControlPanelSymbolImage("lock.fill", "Lock", &configuration, true, 18, 18, 2);
    EXPECT_TRUE(lock.symbolName.empty());
    EXPECT_TRUE(lock.glyph.empty());
    EXPECT_EQ(lock.size, QSizeF(18, 18));
    EXPECT_EQ(lock.image, *MVDrawnSymbolGlyphImage("lock.fill", QSizeF(18, 18), 2));
    EXPECT_EQ(lock.accessibilityDescription, "Lock");
    // Unsized: the glyph fallback's size.
    const MVSymbolImage speaker
        = MVResolveControlPanelSymbolImage("speaker.wave.2.fill", "", &configuration, true, 0, 0, 1);
    EXPECT_EQ(speaker.image, *MVDrawnSymbolGlyphImage("speaker.wave.2.fill", speaker.size, 1));
    // Not a template: the shape in the glyph fallback's colour, for the control to recolour.
    const MVSymbolImage plus = MVResolveControlPanelSymbolImage("plus", "", &configuration, false, 18, 18, 1);
    EXPECT_TRUE(plus.glyph.empty());
    EXPECT_FALSE(plus.isTemplate);
    EXPECT_EQ(plus.image, *MVDrawnSymbolGlyphImage("plus", QSizeF(18, 18), 1, QColor(0, 122, 255)));
    // A size between points is drawn on whole points, which its button shows unscaled.
    const MVSymbolImage small = MVResolveControlPanelSymbolImage("trash", "", &configuration, false, 9.2, 9.2, 2);
    EXPECT_EQ(small.size, QSizeF(9, 9));
    EXPECT_EQ(small.image.size(), QSize(18, 18));
    // A symbol without a shape keeps its glyph.
    EXPECT_EQ(MVResolveControlPanelSymbolImage("circle", "", &configuration, true, 18, 18, 1).glyph, "\u2022");
    // The toolbar's utility symbol: the shared configuration's shape, a 17-point template.
    const MVSymbolImage utility = MVConfiguredUtilityControlPanelSymbolImage("lock.fill", "Lock");
    EXPECT_TRUE(utility.isTemplate);
    EXPECT_EQ(utility.size, QSizeF(17, 17));
    EXPECT_EQ(utility.image, *MVDrawnSymbolGlyphImage("lock.fill", QSizeF(17, 17), 1));

    // A symbol the system has is used as it is.
    QImage system(QSize(9, 9), QImage::Format_ARGB32_Premultiplied);
    system.fill(Qt::red);
    MVSetSystemSymbolImageProvider([system](const std::string& name) -> std::optional<QImage> {
        return name == "lock.fill" ? std::optional<QImage>(system) : std::nullopt;
    });
    lock = MVResolveControlPanelSymbolImage("lock.fill", "", &configuration, true, 18, 18, 1);
    MVSetSystemSymbolImageProvider({});
    EXPECT_EQ(lock.symbolName, "lock.fill");
    EXPECT_EQ(lock.image, system);
}

TEST(MVDrawnSymbolGlyphs, ButtonShapesSitInTheirBoxAboutTheMiddleInTheColourGiven)
{
    MVTest::uiTestApplication();
    struct Case {
        QColor colour;
        double side;
        double ratio;
        MVSymbolWeight weight;
    };
    const Case cases[] = {
        {QColor(0, 0, 0), 17, 1, MVSymbolWeight::Semibold}, // the toolbar at 1x
        {QColor(230, 26, 51), 10, 2, MVSymbolWeight::Heavy}, // the sidebar in an accent at 2x
        {QColor(235, 235, 245, 153), 21, 2, MVSymbolWeight::Bold}, // a translucent label colour
    };
    for (const char* symbol : kButtonSymbols) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(symbol) + " at " + std::to_string(c.side) + " x" + std::to_string(c.ratio));
            const std::optional<QImage> image
                = MVDrawnSymbolGlyphImage(symbol, QSizeF(c.side, c.side), c.ratio, c.colour, c.weight);
            ASSERT_TRUE(image.has_value());
            const int pixels = int(c.side * c.ratio);
            ASSERT_EQ(image->size(), QSize(pixels, pixels));
            // Ink, clear of the box's edges, its bounds centred within 8 % of the side.
            const QRect ink = inkBounds(*image);
            ASSERT_FALSE(ink.isEmpty());
            EXPECT_GT(ink.width() * ink.height(), pixels * pixels / 6);
            EXPECT_GE(ink.left(), 0);
            EXPECT_GE(ink.top(), 0);
            EXPECT_LT(ink.right(), pixels);
            EXPECT_LT(ink.bottom(), pixels);
            EXPECT_EQ(inkIn(*image, 0, 0, 1, 0.03) + inkIn(*image, 0, 0.97, 1, 1), 0);
            EXPECT_LE(std::abs((ink.left() + ink.right() + 1) / 2.0 - pixels / 2.0), 0.08 * pixels);
            EXPECT_LE(std::abs((ink.top() + ink.bottom() + 1) / 2.0 - pixels / 2.0), 0.08 * pixels);
            // Every painted pixel is the colour asked for; the solid parts reach its alpha.
            int strongest = 0;
            bool colourKept = true;
            for (int y = 0; y < image->height(); ++y) {
                for (int x = 0; x < image->width(); ++x) {
                    const QColor pixel = image->pixelColor(x, y);
                    strongest = std::max(strongest, pixel.alpha());
                    if (pixel.alpha() >= 48) {
                        colourKept &= std::abs(pixel.red() - c.colour.red()) <= 6
                            && std::abs(pixel.green() - c.colour.green()) <= 6
                            && std::abs(pixel.blue() - c.colour.blue()) <= 6;
                    }
                }
            }
            EXPECT_TRUE(colourKept);
            EXPECT_NEAR(strongest, c.colour.alpha(), 2);
        }
    }
}

TEST(MVDrawnSymbolGlyphs, ButtonShapesReadAsTheirSymbols)
{
    MVTest::uiTestApplication();
    // Plus: ink along both middle lines, none in the corners; the circled plus has a ring too.
    const QImage plus = drawn("plus");
    EXPECT_GT(inkIn(plus, 0.45, 0.15, 0.55, 0.85), 0);
    EXPECT_GT(inkIn(plus, 0.15, 0.45, 0.85, 0.55), 0);
    EXPECT_EQ(inkIn(plus, 0, 0, 0.3, 0.3), 0);
    const QImage circled = drawn("plus.circle");
    EXPECT_GT(inkIn(circled, 0.45, 0.03, 0.55, 0.15), 0);
    EXPECT_EQ(inkIn(circled, 0.3, 0.3, 0.37, 0.37), 0);
    // The pencil lies from lower left to upper right.
    const QImage pencil = drawn("pencil");
    EXPECT_GT(inkIn(pencil, 0.65, 0.1, 0.9, 0.35), 0);
    EXPECT_EQ(inkIn(pencil, 0.65, 0.65, 1, 1), 0);
    EXPECT_EQ(inkIn(pencil, 0, 0, 0.35, 0.35), 0);
    // The bin is wider at its lid than at its foot.
    const QImage trash = drawn("trash");
    EXPECT_GT(inkIn(trash, 0.08, 0.22, 0.2, 0.3), 0);
    EXPECT_EQ(inkIn(trash, 0.05, 0.85, 0.2, 1), 0);
    // Play points right, the jumps turn opposite ways, backward and forward mirror each other.
    const QImage play = drawn("play.fill");
    EXPECT_GT(inkIn(play, 0.2, 0.15, 0.35, 0.3), 0);
    EXPECT_EQ(inkIn(play, 0.7, 0.1, 1, 0.3), 0);
    const QImage backward = drawn("backward.fill");
    const QImage forward = drawn("forward.fill");
    // Backward's triangles have their upright edges on the right and their tips on the left.
    EXPECT_EQ(inkIn(backward, 0.1, 0.3, 0.2, 0.36), 0);
    EXPECT_GT(inkIn(backward, 0.8, 0.3, 0.9, 0.36), 0);
    EXPECT_GT(inkIn(backward, 0.1, 0.45, 0.2, 0.55), 0);
    EXPECT_GT(inkIn(forward, 0.1, 0.3, 0.2, 0.36), 0);
    EXPECT_EQ(inkIn(forward, 0.8, 0.3, 0.9, 0.36), 0);
    EXPECT_GT(inkIn(forward, 0.8, 0.45, 0.9, 0.55), 0);
    EXPECT_NEAR(inkIn(backward, 0, 0, 1, 1), inkIn(forward, 0, 0, 1, 1), 0.05 * inkIn(backward, 0, 0, 1, 1));
    // A jump back leaves its gap at the upper left, one forward at the upper right; the number
    // inside is drawn.
    EXPECT_NE(drawn("gobackward.10"), drawn("gobackward.15"));
    EXPECT_EQ(inkIn(drawn("gobackward.10"), 0.28, 0.17, 0.36, 0.25), 0);
    EXPECT_GT(inkIn(drawn("gobackward.10"), 0.64, 0.17, 0.72, 0.25), 0);
    EXPECT_GT(inkIn(drawn("goforward.10"), 0.28, 0.17, 0.36, 0.25), 0);
    EXPECT_EQ(inkIn(drawn("goforward.10"), 0.64, 0.17, 0.72, 0.25), 0);
    // Pause: two bars with a gap.
    EXPECT_EQ(inkIn(drawn("pause.fill"), 0.45, 0, 0.55, 1), 0);
    // The half circle: the left half solid, the right one open inside its ring.
    const QImage half = drawn("circle.lefthalf.filled");
    EXPECT_GT(inkIn(half, 0.25, 0.4, 0.45, 0.6), int(0.9 * 0.2 * 0.2 * 40 * 40));
    EXPECT_EQ(inkIn(half, 0.6, 0.4, 0.8, 0.6), 0);
    // The gear and the sun have a clear middle and a solid one.
    EXPECT_EQ(inkIn(drawn("gearshape.fill"), 0.45, 0.45, 0.55, 0.55), 0);
    EXPECT_EQ(inkIn(drawn("sun.max.fill"), 0.45, 0.45, 0.55, 0.55), 4 * 4);
    // The moon is bitten from the upper right.
    EXPECT_EQ(inkIn(drawn("moon.fill"), 0.7, 0.2, 0.85, 0.35), 0);
    EXPECT_GT(inkIn(drawn("moon.fill"), 0.15, 0.6, 0.3, 0.75), 0);
    // The magnifier's handle runs to the lower right; the no sign's bar crosses its middle.
    EXPECT_GT(inkIn(drawn("magnifyingglass"), 0.8, 0.8, 0.95, 0.95), 0);
    EXPECT_EQ(inkIn(drawn("magnifyingglass"), 0.05, 0.8, 0.2, 0.95), 0);
    EXPECT_GT(inkIn(drawn("nosign"), 0.45, 0.45, 0.55, 0.55), 0);
    // Shuffle's lines cross in the middle; repeat-all leaves it clear.
    EXPECT_GT(inkIn(drawn("shuffle"), 0.45, 0.45, 0.55, 0.55), 0);
    EXPECT_EQ(inkIn(drawn("arrow.trianglehead.2.clockwise"), 0.35, 0.35, 0.65, 0.65), 0);
    EXPECT_GT(inkIn(drawn("repeat.1"), 0.45, 0.4, 0.55, 0.6), 0);

    // Heavier weights draw thicker strokes.
    const auto inkOf = [](const char* symbol, MVSymbolWeight weight) {
        const QImage image = *MVDrawnSymbolGlyphImage(symbol, QSizeF(20, 20), 2, QColor(0, 0, 0), weight);
        return inkIn(image, 0, 0, 1, 1);
    };
    for (const char* symbol : {"plus", "nosign", "tuningfork", "magnifyingglass"}) {
        EXPECT_LT(inkOf(symbol, MVSymbolWeight::Regular), inkOf(symbol, MVSymbolWeight::Heavy)) << symbol;
    }
}
