#include "ui/panels/MVDrawnSymbolGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

enum class Shape {
    None,
    Lock,
    OpenLock,
    Speaker,
    SpeakerOneWave,
    SpeakerTwoWaves,
    SpeakerSlash,
    Sparkles,
    PlayRectangle,
    PlayRectangles,
    Grid
};

Shape shapeForSymbol(const std::string& symbolName)
{
    if (symbolName == "lock.fill" || symbolName == "lock") {
        return Shape::Lock;
    }
    if (symbolName == "lock.open.fill" || symbolName == "lock.open") {
        return Shape::OpenLock;
    }
    if (symbolName == "speaker.fill" || symbolName == "speaker") {
        return Shape::Speaker;
    }
    if (symbolName == "speaker.wave.1.fill" || symbolName == "speaker.wave.1") {
        return Shape::SpeakerOneWave;
    }
    if (symbolName == "speaker.wave.2.fill" || symbolName == "speaker.wave.2") {
        return Shape::SpeakerTwoWaves;
    }
    if (symbolName == "speaker.slash.fill" || symbolName == "speaker.slash") {
        return Shape::SpeakerSlash;
    }
    if (symbolName == "sparkles") {
        return Shape::Sparkles;
    }
    if (symbolName == "play.rectangle.fill") {
        return Shape::PlayRectangle;
    }
    if (symbolName == "play.rectangle.on.rectangle.fill") {
        return Shape::PlayRectangles;
    }
    if (symbolName == "square.grid.3x3.fill") {
        return Shape::Grid;
    }
    return Shape::None;
}

// A four-pointed star with concave sides.
void addStar(QPainterPath& path, QPointF centre, double radius)
{
    path.moveTo(centre.x(), centre.y() - radius);
    path.quadTo(centre, QPointF(centre.x() + radius, centre.y()));
    path.quadTo(centre, QPointF(centre.x(), centre.y() + radius));
    path.quadTo(centre, QPointF(centre.x() - radius, centre.y()));
    path.quadTo(centre, QPointF(centre.x(), centre.y() - radius));
    path.closeSubpath();
}

void drawSparkles(QPainter& painter)
{
    QPainterPath stars;
    addStar(stars, QPointF(0.40, 0.58), 0.36);
    addStar(stars, QPointF(0.78, 0.22), 0.17);
    painter.fillPath(stars, painter.brush());
}

// A filled rounded screen with the play triangle cut out of it.
void fillPlayRectangle(QPainter& painter, const QRectF& screen)
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRoundedRect(screen, 0.12, 0.12);
    const QPointF centre = screen.center() + QPointF(0.02, 0);
    const double half = screen.height() * 0.24;
    QPolygonF triangle;
    triangle << QPointF(centre.x() - half * 0.8, centre.y() - half)
             << QPointF(centre.x() - half * 0.8, centre.y() + half) << QPointF(centre.x() + half, centre.y());
    path.addPolygon(triangle);
    path.closeSubpath();
    painter.fillPath(path, painter.brush());
}

void drawPlayRectangles(QPainter& painter)
{
    // The window behind, then a clear gap, then the one in front.
    QPainterPath back;
    back.addRoundedRect(QRectF(0.26, 0.12, 0.68, 0.50), 0.10, 0.10);
    painter.strokePath(back, QPen(painter.brush().color(), 0.08));
    const QRectF front(0.06, 0.34, 0.68, 0.52);
    QPainterPath gap;
    gap.addRoundedRect(front.adjusted(-0.07, -0.07, 0.07, 0.07), 0.16, 0.16);
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(gap, Qt::black);
    painter.restore();
    fillPlayRectangle(painter, front);
}

void drawGrid(QPainter& painter)
{
    const double side = 0.26;
    const double step = side + 0.07;
    QPainterPath cells;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            cells.addRoundedRect(QRectF(0.055 + column * step, 0.055 + row * step, side, side), 0.05, 0.05);
        }
    }
    painter.fillPath(cells, painter.brush());
}

// The shapes are laid out in a unit box (0 … 1, y down) that the painter scales.
void drawLock(QPainter& painter, bool open)
{
    const double stroke = 0.11;
    // The shackle: a U over the body; raised and short on the right when open.
    const double lift = open ? 0.14 : 0;
    QPainterPath shackle;
    shackle.moveTo(0.31, 0.50 - (open ? lift : 0));
    shackle.lineTo(0.31, 0.32 - lift);
    shackle.arcTo(QRectF(0.31, 0.13 - lift, 0.38, 0.38), 180, -180);
    shackle.lineTo(0.69, open ? 0.36 - lift : 0.50);
    QPen pen(painter.brush().color(), stroke, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    painter.strokePath(shackle, pen);
    QPainterPath body;
    body.addRoundedRect(QRectF(0.18, 0.45, 0.64, 0.45), 0.09, 0.09);
    painter.fillPath(body, painter.brush());
}

void drawSpeaker(QPainter& painter, int waves, bool slash)
{
    QPainterPath body;
    body.moveTo(0.04, 0.38);
    body.lineTo(0.20, 0.38);
    body.lineTo(0.42, 0.17);
    body.lineTo(0.42, 0.83);
    body.lineTo(0.20, 0.62);
    body.lineTo(0.04, 0.62);
    body.closeSubpath();
    painter.fillPath(body, painter.brush());
    QPen pen(painter.brush().color(), 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (slash) {
        // A cross to the right of the cone.
        QPainterPath cross;
        cross.moveTo(0.60, 0.37);
        cross.lineTo(0.86, 0.63);
        cross.moveTo(0.60, 0.63);
        cross.lineTo(0.86, 0.37);
        painter.strokePath(cross, pen);
        return;
    }
    for (int wave = 1; wave <= waves; ++wave) {
        const double radius = 0.2 * wave;
        const QRectF box(0.40 - radius, 0.5 - radius, 2 * radius, 2 * radius);
        QPainterPath arc;
        arc.arcMoveTo(box, 50);
        arc.arcTo(box, 50, -100);
        painter.strokePath(arc, pen);
    }
}

} // namespace

bool MVHasDrawnSymbolGlyph(const std::string& symbolName)
{
    return shapeForSymbol(symbolName) != Shape::None;
}

std::optional<QImage> MVDrawnSymbolGlyphImage(const std::string& symbolName, QSizeF size, double devicePixelRatio)
{
    const Shape shape = shapeForSymbol(symbolName);
    if (shape == Shape::None || !(size.width() > 0) || !(size.height() > 0)) {
        return std::nullopt;
    }
    if (!(devicePixelRatio > 0) || !std::isfinite(devicePixelRatio)) {
        devicePixelRatio = 1;
    }
    const QSize pixels(std::max(1, int(std::ceil(size.width() * devicePixelRatio))),
        std::max(1, int(std::ceil(size.height() * devicePixelRatio))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(devicePixelRatio);

    // A square a little inside the smaller side, centred.
    const double side = std::min(size.width(), size.height());
    const double inset = side * 0.08;
    const double drawn = side - 2 * inset;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate((size.width() - drawn) / 2, (size.height() - drawn) / 2);
    painter.scale(drawn, drawn);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0));
    switch (shape) {
    case Shape::Lock:
        drawLock(painter, false);
        break;
    case Shape::OpenLock:
        drawLock(painter, true);
        break;
    case Shape::Speaker:
        drawSpeaker(painter, 0, false);
        break;
    case Shape::SpeakerOneWave:
        drawSpeaker(painter, 1, false);
        break;
    case Shape::SpeakerTwoWaves:
        drawSpeaker(painter, 2, false);
        break;
    case Shape::SpeakerSlash:
        drawSpeaker(painter, 0, true);
        break;
    case Shape::Sparkles:
        drawSparkles(painter);
        break;
    case Shape::PlayRectangle:
        fillPlayRectangle(painter, QRectF(0.04, 0.18, 0.92, 0.64));
        break;
    case Shape::PlayRectangles:
        drawPlayRectangles(painter);
        break;
    case Shape::Grid:
        drawGrid(painter);
        break;
    case Shape::None:
        break;
    }
    return image;
}

MVSymbolImage MVResolveControlPanelSymbolImage(const std::string& symbolName,
    const std::string& accessibilityDescription, const MVSymbolConfiguration* configuration, bool isTemplate,
    double width, double height, double devicePixelRatio)
{
    MVSymbolImage symbol = MVResolveCompatibleSymbolImage(
        symbolName, accessibilityDescription, configuration, isTemplate, width, height, devicePixelRatio);
    // Only a template (tinted by its control) takes the drawn shape.
    if (!symbol.symbolName.empty() || !isTemplate || !MVHasDrawnSymbolGlyph(symbolName)) {
        return symbol;
    }
    if (std::optional<QImage> drawn = MVDrawnSymbolGlyphImage(symbolName, symbol.size, devicePixelRatio)) {
        symbol.image = *drawn;
        symbol.glyph.clear();
        symbol.glyphFontSize = 0;
    }
    return symbol;
}
