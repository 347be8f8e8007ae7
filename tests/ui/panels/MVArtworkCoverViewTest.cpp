// The artwork cover: its geometry rules, its stored values and what it draws.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "ui/MVUITestApplication.h"
#include "ui/panels/MVArtworkCoverView.h"
#include "ui/panels/MVChromeHelpers.h"

namespace {

// The right part takes width - width / 2 columns, so with an odd width the spare column goes to
// blue: 5 wide gives 2 red and 3 blue.
QImage twoColourImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(220, 30, 30));
    QPainter painter(&image);
    painter.fillRect(QRect(width / 2, 0, width - width / 2, height), QColor(30, 30, 220));
    return image;
}

} // namespace

TEST(MVArtworkCoverView, AspectRectanglesAndPlaceholderTarget)
{
    const QRectF wide(0, 0, 200, 100);
    // Fill takes the larger of the two scales, 200 / 50 = 4, and centres the 200-high result at y
    // = (100 - 200) / 2 = -50. Fit takes the smaller, 100 / 50 = 2, and centres across at x = 50.
    EXPECT_EQ(MVArtworkAspectFillRect(50, 50, wide), QRectF(0, -50, 200, 200));
    EXPECT_EQ(MVArtworkAspectFitRect(50, 50, wide), QRectF(50, 0, 100, 100));
    // An image side of zero or less gives no usable ratio, so the bounds come back unchanged.
    EXPECT_EQ(MVArtworkAspectFillRect(0, 50, wide), wide);
    EXPECT_EQ(MVArtworkAspectFitRect(50, -1, wide), wide);
    EXPECT_EQ(MVArtworkAspectFitRect(50, 50, QRectF()), QRectF());

    const QRectF target = MVArtworkPlaceholderTargetRect(QRectF(0, 0, 100, 60));
    // A fifth of each side is trimmed at both ends: 20 of 100 and 12 of 60. The square picture
    // then fits the 36-high target at x = 20 + (60 - 36) / 2 = 32.
    EXPECT_EQ(target, QRectF(20, 12, 60, 36));
    EXPECT_EQ(MVArtworkAspectFitRect(128, 128, target), QRectF(32, 12, 36, 36));
    // Insets drop to whole points: 1.4 becomes 1 and 0.8 becomes 0, so the height stays 4.
    EXPECT_EQ(MVArtworkPlaceholderTargetRect(QRectF(0, 0, 7, 4)), QRectF(1, 0, 5, 4));
}

TEST(MVArtworkCoverView, ColoursByAppearance)
{
    EXPECT_EQ(MVArtworkBackingFillColor(false), MVWhite(1, 0.08));
    EXPECT_EQ(MVArtworkBackingFillColor(true), MVWhite(1, 0.045));
    EXPECT_EQ(MVArtworkBorderColor(false), MVWhite(0, 0.11));
    EXPECT_EQ(MVArtworkBorderColor(true), MVWhite(1, 0.12));
}

TEST(MVArtworkCoverView, PlaceholderComesFromTheResource)
{
    MVTest::uiTestApplication();
    const QImage& placeholder = MVArtworkPlaceholderImage();
    ASSERT_FALSE(placeholder.isNull());
    EXPECT_EQ(MVArtworkImagePointSize(placeholder), QSizeF(128, 128));
    // Equal addresses show that repeated calls share one image object.
    EXPECT_EQ(&MVArtworkPlaceholderImage(), &placeholder);
}

TEST(MVArtworkCoverView, StoredValuesAndRedisplays)
{
    MVTest::uiTestApplication();
    MVArtworkCoverView cover;
    EXPECT_EQ(cover.cornerRadius(), 6);
    EXPECT_TRUE(cover.artworkImage().isNull());

    cover.setCornerRadius(-3);
    EXPECT_EQ(cover.cornerRadius(), 0);
    cover.setCornerRadius(8);
    const int afterRadius = cover.redisplayCount();
    // A change of 0.005 counts as none: the old radius stays and no redisplay is requested.
    cover.setCornerRadius(8.005);
    EXPECT_EQ(cover.cornerRadius(), 8);
    EXPECT_EQ(cover.redisplayCount(), afterRadius);

    const QImage image = twoColourImage(40, 20);
    cover.setArtworkImage(image);
    EXPECT_TRUE(cover.drawsBackingFill());
    const int afterImage = cover.redisplayCount();
    cover.setArtworkImage(image);
    // The copy has its own pixel buffer, so pictures must be compared by content for this call to
    // be ignored.
    cover.setArtworkImage(image.copy());
    EXPECT_EQ(cover.redisplayCount(), afterImage);
    cover.setArtworkImage(twoColourImage(20, 20));
    EXPECT_EQ(cover.redisplayCount(), afterImage + 1);

    // An empty image is no picture: the placeholder, no backing fill.
    cover.setArtworkImage(QImage(0, 0, QImage::Format_ARGB32));
    EXPECT_FALSE(cover.drawsBackingFill());
    const int afterClear = cover.redisplayCount();
    cover.setArtworkImage(QImage());
    EXPECT_EQ(cover.redisplayCount(), afterClear);

    MVSetWidgetAppearance(&cover, MVAppearanceName::DarkAqua);
    EXPECT_GT(cover.redisplayCount(), afterClear);
}

TEST(MVArtworkCoverView, DrawsFilledClippedPictureOrBarePlaceholder)
{
    MVTest::uiTestApplication();
    MVArtworkCoverView cover;
    cover.resize(100, 60);
    MVSetWidgetAppearance(&cover, MVAppearanceName::Aqua);
    cover.setCornerRadius(12);
    cover.setArtworkImage(twoColourImage(64, 64));
    QImage shot(100, 60, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    // Leaving out DrawWindowBackground keeps the widget's background from filling the corners,
    // which would hide the clipping.
    cover.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    // Aspect fill of a square into 100 × 60: the split falls in the middle; the corners are clipped.
    EXPECT_GT(shot.pixelColor(25, 30).red(), 180);
    EXPECT_GT(shot.pixelColor(75, 30).blue(), 180);
    // The pixel's centre is about 14.8 from the arc's centre at (12, 12), beyond the radius of 12.
    EXPECT_EQ(shot.pixelColor(1, 1).alpha(), 0);
    EXPECT_EQ(shot.pixelColor(98, 58).alpha(), 0);

    // No picture: nothing drawn outside the placeholder except the border.
    cover.setArtworkImage(QImage());
    // Rendering paints over what is there, so the earlier picture must be wiped first.
    shot.fill(Qt::transparent);
    cover.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(shot.pixelColor(10, 30).alpha(), 0);
    EXPECT_EQ(shot.pixelColor(50, 5).alpha(), 0);
    int notePixels = 0;
    for (int y = 12; y < 48; ++y) {
        // These ranges are the 36 × 36 square at (32, 12) that the placeholder gets in a 100 × 60
        // cover.
        for (int x = 32; x < 68; ++x) {
            notePixels += shot.pixelColor(x, y).alpha() > 0 ? 1 : 0;
        }
    }
    EXPECT_GT(notePixels, 100);
    EXPECT_GT(shot.pixelColor(50, 0).alpha(), 0); // the border
}
