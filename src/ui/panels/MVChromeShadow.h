#pragma once

// Drop shadows for the drawn chrome. A layer's shadow is its shadow path filled in the shadow
// colour, moved by the offset and blurred with a Gaussian of σ = blur radius ÷ 2. The blurred
// image depends only on the path's shape, the radius, the colour and the pixel ratio, so it is
// made once and cached; drawing it again is one image blit. GUI thread only.

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <cstddef>

#include "services/MVThemeManager.h"

class QPainter;

// How far a shadow of this blur radius reaches beyond its path: 3σ, whole points, plus one.
double MVShadowBlurExtent(double blurRadius);

struct MVShadowImage {
    QImage image; // premultiplied; its device pixel ratio is set
    QRectF rect; // where it lies, in the coordinates of the path it was made from (no offset)
};

// The blurred shadow of `path` in `color` (alpha already multiplied by the shadow opacity).
// An empty path or a colour with alpha 0 gives a null image.
MVShadowImage MVBlurredShadowImage(
    const QPainterPath& path, double blurRadius, const MVThemeColor& color, double devicePixelRatio);

// Draws the shadow of `path` moved by `offset` (Qt coordinates: x right, y down).
void MVDrawShadow(QPainter& painter, const QPainterPath& path, double blurRadius, QPointF offset,
    const MVThemeColor& color, double devicePixelRatio);
