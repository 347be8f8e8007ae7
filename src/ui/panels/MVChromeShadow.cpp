/*
 * Turns a path into a blurred, tinted picture and keeps it in a process-wide map, so the same
 * shape drawn elsewhere needs no second blur. MVDrawShadow gets its picture from
 * MVBlurredShadowImage; on a miss the path is rasterised to a coverage mask, blurred along rows
 * and then columns, and coloured. Stored rectangles are relative to the path's top-left corner and
 * are moved into place on a hit. The map has no lock.
 */
#include "ui/panels/MVChromeShadow.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Counts images, not bytes.
constexpr std::size_t kCacheLimit = 96;

std::map<std::string, MVShadowImage>& cache()
{
    static std::map<std::string, MVShadowImage> images;
    return images;
}

// The raw bytes make the match exact: values differing in the last bit get separate entries. Keys
// may hold zero bytes, so they must not be treated as C strings.
void appendNumber(std::string& key, double value)
{
    char bytes[sizeof(double)];
    std::memcpy(bytes, &value, sizeof(double));
    key.append(bytes, sizeof(double));
}

// The path's shape (placed at its bounding box's origin), the radius, the colour and the ratio.
std::string cacheKey(
    const QPainterPath& path, QPointF origin, double blurRadius, const MVThemeColor& color, double ratio)
{
    std::string key;
    // An element takes 17 bytes (type plus two doubles) and the head 49, so this avoids regrowth.
    key.reserve(size_t(path.elementCount()) * 20 + 64);
    appendNumber(key, blurRadius);
    appendNumber(key, ratio);
    appendNumber(key, color.red);
    appendNumber(key, color.green);
    appendNumber(key, color.blue);
    appendNumber(key, color.alpha);
    // The same elements can fill differently where a path overlaps itself, so the fill rule
    // belongs to the key.
    key.push_back(path.fillRule() == Qt::OddEvenFill ? 'o' : 'w');
    for (int index = 0; index < path.elementCount(); ++index) {
        const QPainterPath::Element element = path.elementAt(index);
        key.push_back(char(element.type));
        appendNumber(key, element.x - origin.x());
        appendNumber(key, element.y - origin.y());
    }
    return key;
}

// Weights for 2 × halfWidth + 1 taps, divided by their sum so that fully covered areas stay at 1.
// With sigma 1 and halfWidth 3 there are seven taps, the middle one about 0.399. Sigma must not be
// 0.
std::vector<float> gaussianKernel(double sigma, int halfWidth)
{
    std::vector<float> kernel(size_t(2 * halfWidth + 1));
    double sum = 0;
    for (int i = -halfWidth; i <= halfWidth; ++i) {
        const double weight = std::exp(-(double(i) * i) / (2 * sigma * sigma));
        kernel[size_t(i + halfWidth)] = float(weight);
        sum += weight;
    }
    for (float& weight : kernel) {
        weight = float(weight / sum);
    }
    return kernel;
}

// One direction of a separable blur. Source and target must be different buffers, because later
// positions still read unblurred neighbours. Taps beyond the edge count as zero and the weights
// are not rescaled.
void blurRows(const std::vector<float>& source, std::vector<float>& target, int width, int height,
    const std::vector<float>& kernel, int halfWidth, bool horizontal)
{
    const int length = horizontal ? width : height;
    const int lines = horizontal ? height : width;
    for (int line = 0; line < lines; ++line) {
        for (int position = 0; position < length; ++position) {
            float sum = 0;
            const int from = std::max(0, position - halfWidth);
            const int to = std::min(length - 1, position + halfWidth);
            for (int tap = from; tap <= to; ++tap) {
                const size_t index = horizontal ? size_t(line) * size_t(width) + size_t(tap)
                                                : size_t(tap) * size_t(width) + size_t(line);
                sum += source[index] * kernel[size_t(tap - position + halfWidth)];
            }
            const size_t out = horizontal ? size_t(line) * size_t(width) + size_t(position)
                                          : size_t(position) * size_t(width) + size_t(line);
            target[out] = sum;
        }
    }
}

// One box blur of half-width `radius` along rows or columns, with running sums (zero outside).
void boxBlur(
    const std::vector<float>& source, std::vector<float>& target, int width, int height, int radius, bool horizontal)
{
    const int length = horizontal ? width : height;
    const int lines = horizontal ? height : width;
    const float scale = 1.0f / float(2 * radius + 1);
    const auto at = [&](int line, int position) {
        return horizontal ? size_t(line) * size_t(width) + size_t(position)
                          : size_t(position) * size_t(width) + size_t(line);
    };
    for (int line = 0; line < lines; ++line) {
        double sum = 0;
        // The window for position 0 holds only 0..radius. With radius 2 it starts as 0..2; after
        // position 0 is written, 3 enters, and the first cell to leave is 0, after position 2.
        for (int position = 0; position <= std::min(radius, length - 1); ++position) {
            sum += source[at(line, position)];
        }
        for (int position = 0; position < length; ++position) {
            target[at(line, position)] = float(sum) * scale;
            const int entering = position + radius + 1;
            const int leaving = position - radius;
            if (entering < length) {
                sum += source[at(line, entering)];
            }
            if (leaving >= 0) {
                sum -= source[at(line, leaving)];
            }
        }
    }
}

// Three box blurs whose widths make a Gaussian of `sigma` (within a few per cent), at a cost
// that does not grow with the radius.
void gaussianByBoxes(std::vector<float>& alpha, int width, int height, double sigma)
{
    constexpr int passes = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / passes + 1);
    // Widths must be odd for a box to centre on a pixel, so an even floor drops by one.
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0) {
        --lower;
    }
    const int upper = lower + 2;
    // How many passes use the narrower box so that the variances add up close to sigma². Sigma 4
    // gives ideal 8.06, lower 7, upper 9 and count 2: boxes of 7, 7 and 9, or radii 3, 3 and 4.
    const int lowerCount = int(std::lround(
        (12 * sigma * sigma - passes * lower * lower - 4 * passes * lower - 3 * passes) / (-4.0 * lower - 4)));
    std::vector<float> scratch(alpha.size());
    for (int pass = 0; pass < passes; ++pass) {
        const int radius = ((pass < lowerCount ? lower : upper) - 1) / 2;
        // Each pass goes out to scratch and back, so the result always ends in alpha.
        boxBlur(alpha, scratch, width, height, radius, true);
        boxBlur(scratch, alpha, width, height, radius, false);
    }
}

} // namespace

double MVShadowBlurExtent(double blurRadius)
{
    // Written as a negation so that NaN also lands here.
    if (!(blurRadius > 0) || !std::isfinite(blurRadius)) {
        return 1;
    }
    return std::ceil(3 * blurRadius * 0.5) + 1;
}

MVShadowImage MVBlurredShadowImage(
    const QPainterPath& path, double blurRadius, const MVThemeColor& color, double devicePixelRatio)
{
    const QRectF bounds = path.boundingRect();
    // A straight horizontal or vertical line has an empty bounding box and so gets no shadow.
    if (path.isEmpty() || bounds.isEmpty() || !(color.alpha > 0)) {
        return {};
    }
    const double ratio = devicePixelRatio > 0 && std::isfinite(devicePixelRatio) ? devicePixelRatio : 1.0;
    const double radius = std::isfinite(blurRadius) ? std::max(0.0, blurRadius) : 0.0;
    // Built from the corrected ratio and radius, so a negative radius shares the entry of radius
    // 0.
    const std::string key = cacheKey(path, bounds.topLeft(), radius, color, ratio);
    auto& images = cache();
    if (const auto found = images.find(key); found != images.end()) {
        MVShadowImage image = found->second;
        image.rect.moveTopLeft(image.rect.topLeft() + bounds.topLeft());
        return image;
    }

    // The image covers the path's bounds, whole device pixels, plus the blur's reach.
    const double margin = MVShadowBlurExtent(radius);
    const QRectF area = bounds.adjusted(-margin, -margin, margin, margin);
    // Starts on a whole point. A path from x 10.3 to 30.3 with radius 10 has margin 16, so the
    // area runs from -5.7 to 46.3, the origin is -6 and the width at ratio 2 is 105 pixels.
    const QPointF origin(std::floor(area.left()), std::floor(area.top()));
    const int width = int(std::ceil((area.right() - origin.x()) * ratio));
    const int height = int(std::ceil((area.bottom() - origin.y()) * ratio));
    // Multiplied as double because the product could overflow an int. Oversized shadows give a
    // null image and are not cached.
    if (width <= 0 || height <= 0 || double(width) * height > 64.0e6) {
        return {};
    }
    QImage mask(width, height, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.translate(-origin);
        // Black serves only for its alpha; the colour comes after the blur.
        painter.fillPath(path, Qt::black);
    }
    std::vector<float> alpha(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            alpha[size_t(y) * size_t(width) + size_t(x)] = float(qAlpha(line[x])) / 255.0f;
        }
    }
    // Sigma in device pixels: radius 10 at ratio 2 gives 10. From 2 up the box blur is used, below
    // that a direct kernel, and at 0.01 or less the mask stays sharp.
    const double sigma = radius * 0.5 * ratio;
    if (sigma >= 2) {
        gaussianByBoxes(alpha, width, height, sigma);
    } else if (sigma > 0.01) {
        const int halfWidth = std::max(1, int(std::ceil(3 * sigma)));
        const std::vector<float> kernel = gaussianKernel(sigma, halfWidth);
        std::vector<float> scratch(alpha.size());
        blurRows(alpha, scratch, width, height, kernel, halfWidth, true);
        blurRows(scratch, alpha, width, height, kernel, halfWidth, false);
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    const double red = std::clamp(color.red, 0.0, 1.0);
    const double green = std::clamp(color.green, 0.0, 1.0);
    const double blue = std::clamp(color.blue, 0.0, 1.0);
    const double opacity = std::clamp(color.alpha, 0.0, 1.0);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Running sums can stray slightly outside 0..1. The channels are multiplied by this
            // alpha as the premultiplied format requires: red 1 at coverage 0.5 and opacity 0.5
            // stores 64 for both red and alpha.
            const double a = std::clamp(double(alpha[size_t(y) * size_t(width) + size_t(x)]), 0.0, 1.0) * opacity;
            line[x] = qRgba(int(std::lround(red * a * 255)), int(std::lround(green * a * 255)),
                int(std::lround(blue * a * 255)), int(std::lround(a * 255)));
        }
    }
    image.setDevicePixelRatio(ratio);
    MVShadowImage result{image, QRectF(origin, QSizeF(width / ratio, height / ratio))};
    // A full map is emptied at once; images already handed out keep their shared pixels.
    if (images.size() >= kCacheLimit) {
        images.clear();
    }
    MVShadowImage stored = result;
    // In the example above this stores -16.3, which a later hit adds to its own path's left edge.
    stored.rect.moveTopLeft(origin - bounds.topLeft());
    images.emplace(key, stored);
    return result;
}

void MVDrawShadow(QPainter& painter, const QPainterPath& path, double blurRadius, QPointF offset,
    const MVThemeColor& color, double devicePixelRatio)
{
    const MVShadowImage shadow = MVBlurredShadowImage(path, blurRadius, color, devicePixelRatio);
    if (shadow.image.isNull()) {
        return;
    }
    // The offset is applied only here, so moving a shadow reuses its picture.
    painter.drawImage(shadow.rect.translated(offset), shadow.image);
}
