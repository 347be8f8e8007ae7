// The drawn lock and speaker shapes that stand in for missing symbols in the control panel: each
// is drawn at its size and pixel ratio, the six are told apart by where they put ink, and the
// resolver prefers a real symbol and keeps the glyph fallback for everything else. The sheet of
// shapes is kept for a person to look at.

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
    "square.grid.3x3.fill"};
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

    // Nothing for an unknown symbol or an empty size; a bad ratio counts as 1.
    for (const char* symbol : {"", "lock.fill.x", "play.fill"}) {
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
    // Not a template, or a symbol without a shape: the glyph fallback as it was.
    EXPECT_FALSE(MVResolveControlPanelSymbolImage("lock.fill", "", &configuration, false, 18, 18, 1).glyph.empty());
    EXPECT_EQ(MVResolveControlPanelSymbolImage("play.fill", "", &configuration, true, 18, 18, 1).glyph, "\u25B6");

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
