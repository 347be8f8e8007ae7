// Blurred shadow images: the edge of a shadow follows a Gaussian of σ = radius ÷ 2, and images
// are cached by shape, radius, colour and pixel ratio (not by position).

#include <gtest/gtest.h>

#include <QPainterPath>
#include <cmath>

#include "ui/MVUITestApplication.h"
#include "ui/panels/MVChromeShadow.h"

namespace {

double alphaAt(const MVShadowImage& shadow, QPointF point)
{
    const double ratio = shadow.image.devicePixelRatio();
    const QPointF local = (point - shadow.rect.topLeft()) * ratio;
    return qAlpha(shadow.image.pixel(int(std::floor(local.x())), int(std::floor(local.y())))) / 255.0;
}

QPainterPath square(double x, double y, double size)
{
    QPainterPath path;
    path.addRect(x, y, size, size);
    return path;
}

// 1 − Φ(d / σ): the share of a Gaussian beyond distance d.
double tail(double distance, double sigma)
{
    return 0.5 * std::erfc(distance / (sigma * std::sqrt(2.0)));
}

} // namespace

TEST(MVChromeShadow, EdgeFollowsAGaussianOfHalfTheRadius)
{
    MVTest::uiTestApplication();
    for (const double radius : {3.0, 11.0, 24.0, 48.0}) {
        const double sigma = radius / 2;
        const MVShadowImage shadow = MVBlurredShadowImage(square(0, 0, 400), radius, {0, 0, 0, 1}, 1);
        ASSERT_FALSE(shadow.image.isNull());
        EXPECT_LE(shadow.rect.left(), -3 * sigma) << radius;
        // Along the left edge (at x 0), half way down, at the pixel centre nearest each distance.
        for (const double distance : {-sigma, 0.0, sigma, 2 * sigma}) {
            const double centre = std::floor(-distance) + 0.5;
            EXPECT_NEAR(alphaAt(shadow, QPointF(centre, 200)), tail(-centre, sigma), 0.03)
                << "radius " << radius << " at " << distance;
        }
        EXPECT_NEAR(alphaAt(shadow, QPointF(200, 200)), 1, 0.01) << radius;
    }
}

TEST(MVChromeShadow, ImagesAreCachedByShapeRadiusColourAndRatio)
{
    MVTest::uiTestApplication();
    const MVThemeColor black{0, 0, 0, 0.22};
    const MVShadowImage first = MVBlurredShadowImage(square(0, 0, 50), 11, black, 1);
    // The same shape elsewhere: the cached image itself (not drawn again), placed there.
    const MVShadowImage moved = MVBlurredShadowImage(square(100, 40, 50), 11, black, 1);
    EXPECT_EQ(moved.image.cacheKey(), first.image.cacheKey());
    EXPECT_EQ(moved.rect.topLeft() - first.rect.topLeft(), QPointF(100, 40));
    // Another radius, colour or ratio: an image of its own.
    for (const MVShadowImage& other : {MVBlurredShadowImage(square(0, 0, 50), 12, black, 1),
             MVBlurredShadowImage(square(0, 0, 50), 11, {0, 0, 0, 0.3}, 1),
             MVBlurredShadowImage(square(0, 0, 50), 11, black, 2)}) {
        EXPECT_NE(other.image.cacheKey(), first.image.cacheKey());
    }
    // Nothing to cast.
    EXPECT_TRUE(MVBlurredShadowImage(square(0, 0, 50), 11, {0, 0, 0, 0}, 1).image.isNull());
    EXPECT_TRUE(MVBlurredShadowImage(QPainterPath(), 11, black, 1).image.isNull());
    // Radius 0: the path itself.
    const MVShadowImage sharp = MVBlurredShadowImage(square(0, 0, 50), 0, black, 1);
    EXPECT_NEAR(alphaAt(sharp, QPointF(25, 25)), 0.22, 0.01);
    EXPECT_NEAR(alphaAt(sharp, QPointF(-0.5, 25)), 0, 0.01);
}
