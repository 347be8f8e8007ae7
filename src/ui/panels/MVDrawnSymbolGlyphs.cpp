/*
 * Supplies vector drawings for a fixed set of symbol names, for use when the symbol resolver finds
 * no image of its own. A name is turned into a Glyph, and MVDrawnSymbolGlyphImage scales a painter
 * so that a unit square fills the centre of the image before it calls the drawing function for
 * that shape. The drawing functions therefore work in fractions of the square, pen widths
 * included, and take their colour from the painter's brush. MVResolveControlPanelSymbolImage joins
 * the two sources: it asks the resolver first and swaps in a drawing only if that reports no
 * symbol name.
 */
#include "ui/panels/MVDrawnSymbolGlyphs.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// One entry for each picture, not each name: filled and outline names often share one. A new shape
// needs a row in kShapes and a case in MVDrawnSymbolGlyphImage.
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
    Grid,
    Plus,
    PlusCircle,
    Pencil,
    Trash,
    Gear,
    Sun,
    Moon,
    HalfCircle,
    Palette,
    TuningFork,
    Play,
    Pause,
    Backward,
    Forward,
    JumpBackward,
    JumpForward,
    NoSign,
    RepeatAll,
    RepeatOne,
    Shuffle,
    Magnifier
};

struct Glyph {
    Shape shape = Shape::None;
    int seconds = 0; // the number inside a jump arrow
};

// The seconds of "gobackward.N" / "goforward.N": 1 to 999, else 0 (no shape; the glyph
// fallback decides).
int jumpSeconds(const std::string& symbolName, const std::string& prefix)
{
    // Between one and three characters have to follow the prefix, which also keeps the sum below
    // far from overflowing an int.
    if (symbolName.size() <= prefix.size() || symbolName.size() > prefix.size() + 3
        || symbolName.compare(0, prefix.size(), prefix) != 0) {
        return 0;
    }
    int seconds = 0;
    for (size_t i = prefix.size(); i < symbolName.size(); ++i) {
        if (symbolName[i] < '0' || symbolName[i] > '9') {
            return 0;
        }
        // "goforward.15" gives 1 and then 15. "goforward.0" ends at 0, which the caller takes as
        // no match.
        seconds = seconds * 10 + (symbolName[i] - '0');
    }
    return seconds;
}

// Looks for the whole name in the table first and then tries the two numbered patterns. The match
// is exact, so an unlisted variant of a listed name gives Shape::None.
Glyph glyphForSymbol(const std::string& symbolName)
{
    static const std::pair<const char*, Shape> kShapes[] = {
        {"lock.fill", Shape::Lock},
        {"lock", Shape::Lock},
        {"lock.open.fill", Shape::OpenLock},
        {"lock.open", Shape::OpenLock},
        {"speaker.fill", Shape::Speaker},
        {"speaker", Shape::Speaker},
        {"speaker.wave.1.fill", Shape::SpeakerOneWave},
        {"speaker.wave.1", Shape::SpeakerOneWave},
        {"speaker.wave.2.fill", Shape::SpeakerTwoWaves},
        {"speaker.wave.2", Shape::SpeakerTwoWaves},
        {"speaker.slash.fill", Shape::SpeakerSlash},
        {"speaker.slash", Shape::SpeakerSlash},
        {"sparkles", Shape::Sparkles},
        {"play.rectangle.fill", Shape::PlayRectangle},
        {"play.rectangle.on.rectangle.fill", Shape::PlayRectangles},
        {"square.grid.3x3.fill", Shape::Grid},
        {"plus", Shape::Plus},
        {"plus.circle", Shape::PlusCircle},
        {"plus.circle.fill", Shape::PlusCircle},
        {"pencil", Shape::Pencil},
        {"trash", Shape::Trash},
        {"trash.fill", Shape::Trash},
        {"gearshape.fill", Shape::Gear},
        {"gearshape", Shape::Gear},
        {"gear", Shape::Gear},
        {"sun.max.fill", Shape::Sun},
        {"sun.max", Shape::Sun},
        {"moon.fill", Shape::Moon},
        {"moon", Shape::Moon},
        {"circle.lefthalf.filled", Shape::HalfCircle},
        {"paintpalette.fill", Shape::Palette},
        {"paintpalette", Shape::Palette},
        {"tuningfork", Shape::TuningFork},
        {"play.fill", Shape::Play},
        {"play", Shape::Play},
        {"pause.fill", Shape::Pause},
        {"pause", Shape::Pause},
        {"backward.fill", Shape::Backward},
        {"backward", Shape::Backward},
        {"forward.fill", Shape::Forward},
        {"forward", Shape::Forward},
        {"nosign", Shape::NoSign},
        {"arrow.trianglehead.2.clockwise", Shape::RepeatAll},
        {"repeat", Shape::RepeatAll},
        {"repeat.1", Shape::RepeatOne},
        {"shuffle", Shape::Shuffle},
        {"magnifyingglass", Shape::Magnifier},
    };
    for (const auto& [name, shape] : kShapes) {
        if (symbolName == name) {
            return {shape, 0};
        }
    }
    if (const int seconds = jumpSeconds(symbolName, "gobackward."); seconds > 0) {
        return {Shape::JumpBackward, seconds};
    }
    if (const int seconds = jumpSeconds(symbolName, "goforward."); seconds > 0) {
        return {Shape::JumpForward, seconds};
    }
    // A default Glyph, whose shape is None.
    return {};
}

// How much thicker than semibold the strokes of a weight are.
double strokeScale(MVSymbolWeight weight)
{
    // The factor multiplies pen widths, so a stroke of 0.09 becomes 0.099 in bold. Shapes made
    // only of fills are drawn without it and look the same in every weight.
    switch (weight) {
    case MVSymbolWeight::UltraLight:
    case MVSymbolWeight::Thin:
    case MVSymbolWeight::Light:
        return 0.8;
    case MVSymbolWeight::Regular:
    case MVSymbolWeight::Medium:
        return 0.9;
    case MVSymbolWeight::Semibold:
        return 1.0;
    case MVSymbolWeight::Bold:
        return 1.1;
    case MVSymbolWeight::Heavy:
    case MVSymbolWeight::Black:
        return 1.25;
    }
    // Reached only by a value outside the enumeration, which is then drawn like semibold.
    return 1.0;
}

// A four-pointed star with concave sides.
void addStar(QPainterPath& path, QPointF centre, double radius)
{
    path.moveTo(centre.x(), centre.y() - radius);
    // The centre is the control point of each of the four curves, which pulls the sides inward
    // between the tips.
    path.quadTo(centre, QPointF(centre.x() + radius, centre.y()));
    path.quadTo(centre, QPointF(centre.x(), centre.y() + radius));
    path.quadTo(centre, QPointF(centre.x() - radius, centre.y()));
    path.quadTo(centre, QPointF(centre.x(), centre.y() - radius));
    path.closeSubpath();
}

void drawSparkles(QPainter& painter)
{
    QPainterPath stars;
    // The large star's right tip ends at x 0.76 and y 0.58, below the small star, whose lowest tip
    // is at y 0.39, so the two stay apart.
    addStar(stars, QPointF(0.40, 0.58), 0.36);
    addStar(stars, QPointF(0.78, 0.22), 0.17);
    painter.fillPath(stars, painter.brush());
}

// A filled rounded screen with the play triangle cut out of it.
void fillPlayRectangle(QPainter& painter, const QRectF& screen)
{
    QPainterPath path;
    // Odd-even filling counts the triangle, which lies inside the screen, as outside, and so
    // leaves it transparent. With winding fill the hole could close.
    path.setFillRule(Qt::OddEvenFill);
    path.addRoundedRect(screen, 0.12, 0.12);
    const QPointF centre = screen.center() + QPointF(0.02, 0);
    // Half the triangle's height, in proportion to the screen: a height of 0.64 gives 0.154, so
    // the triangle stands about 0.31 tall.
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
    // Only an outline, while the window in front is filled, which tells the two apart.
    painter.strokePath(back, QPen(painter.brush().color(), 0.08));
    const QRectF front(0.06, 0.34, 0.68, 0.52);
    QPainterPath gap;
    // The front window grown by 0.07 on each side; this rim becomes the visible gap.
    gap.addRoundedRect(front.adjusted(-0.07, -0.07, 0.07, 0.07), 0.16, 0.16);
    painter.save();
    // Clear sets the covered pixels to transparent whatever colour is passed, so the black below
    // never shows. It has to happen after the back window and before the front one, and the
    // restore brings back normal painting for the latter.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(gap, Qt::black);
    painter.restore();
    fillPlayRectangle(painter, front);
}

void drawGrid(QPainter& painter)
{
    const double side = 0.26;
    // One cell plus its gap, so cells start at 0.055, 0.385 and 0.715 and the last ends at 0.975.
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
    // Closed, both legs run down to 0.50, past the body's top edge at 0.45, so that the body
    // covers their flat ends.
    shackle.moveTo(0.31, 0.50 - (open ? lift : 0));
    shackle.lineTo(0.31, 0.32 - lift);
    // Qt counts angles anticlockwise from the right, so -180 from the left end passes over the
    // top. When open, the outer edge of the stroke reaches -0.065, beyond the unit box but still
    // inside the margin that MVDrawnSymbolGlyphImage leaves, about 0.095 in these units.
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
        // With the cross there are no waves, whatever number was passed.
        return;
    }
    for (int wave = 1; wave <= waves; ++wave) {
        // The waves share a centre at (0.40, 0.5), at the mouth of the cone, with radii of 0.2 and
        // 0.4; the second reaches x 0.80.
        const double radius = 0.2 * wave;
        const QRectF box(0.40 - radius, 0.5 - radius, 2 * radius, 2 * radius);
        QPainterPath arc;
        // Moves to the start of the arc first; without it arcTo would draw a line from the path's
        // origin. The sweep runs from 50 degrees above the axis to 50 below.
        arc.arcMoveTo(box, 50);
        arc.arcTo(box, 50, -100);
        painter.strokePath(arc, pen);
    }
}

// The painter's own pen is switched off, so outlines need a pen of their own. Taking its colour
// from the brush makes strokes match fills, and the width is in unit-box terms and scales with the
// picture.
QPen roundPen(const QPainter& painter, double width)
{
    return QPen(painter.brush().color(), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A filled arrowhead whose tip is at `tip`, pointing along `degrees` (0 right, 90 down).
void fillArrowhead(QPainter& painter, QPointF tip, double degrees, double length, double halfWidth)
{
    const double radians = degrees * std::numbers::pi / 180;
    const QPointF along(std::cos(radians), std::sin(radians));
    // A quarter turn from the pointing direction; the two base corners lie on either side along
    // it.
    const QPointF across(-along.y(), along.x());
    const QPointF base = tip - along * length;
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(base + across * halfWidth);
    head.lineTo(base - across * halfWidth);
    head.closeSubpath();
    painter.fillPath(head, painter.brush());
    // The thin outline softens the corners and makes the head 0.015 larger all round.
    painter.strokePath(head, roundPen(painter, 0.03));
}

// A text's outline scaled so that its digits are `height` tall and centred on `centre`.
QPainterPath numberPath(const QString& text, QPointF centre, double height, double maximumWidth)
{
    QFont font;
    // Laid out large and scaled down as an outline, so the proportions do not depend on how the
    // font is fitted to a tiny size.
    font.setPixelSize(100);
    font.setWeight(QFont::Bold);
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF bounds = path.boundingRect();
    // No outline means no size to divide by; the caller then fills an empty path, which draws
    // nothing.
    if (bounds.isEmpty()) {
        return {};
    }
    // The tighter limit wins, so long numbers shrink instead of touching the ring. Bounds of 160
    // by 70 in a space of 0.46 by 0.30 give 0.46 / 160 = 0.002875, and the text ends up 0.46 wide
    // and 0.20 tall.
    const double scale = std::min(height / bounds.height(), maximumWidth / bounds.width());
    QTransform transform;
    // The steps apply to the points in reverse order: the text's middle goes to the origin, is
    // scaled there and is then moved to the target.
    transform.translate(centre.x(), centre.y());
    transform.scale(scale, scale);
    transform.translate(-bounds.center().x(), -bounds.center().y());
    return transform.map(path);
}

// Shared by the bare plus and the circled one, which pass their own arm length and stroke; the
// weight is multiplied in here, so callers give the semibold width.
void drawPlus(QPainter& painter, double weight, QPointF centre, double half, double stroke)
{
    QPainterPath cross;
    cross.moveTo(centre.x() - half, centre.y());
    cross.lineTo(centre.x() + half, centre.y());
    cross.moveTo(centre.x(), centre.y() - half);
    cross.lineTo(centre.x(), centre.y() + half);
    painter.strokePath(cross, roundPen(painter, stroke * weight));
}

void drawPlusCircle(QPainter& painter, double weight)
{
    QPainterPath ring;
    // At the heaviest scale of 1.25 the ring's outer edge lies at 0.44 + 0.056 = 0.496 from the
    // centre, just within the unit box.
    ring.addEllipse(QPointF(0.5, 0.5), 0.44, 0.44);
    painter.strokePath(ring, roundPen(painter, 0.09 * weight));
    drawPlus(painter, weight, QPointF(0.5, 0.5), 0.21, 0.10);
}

// A pencil lying from the lower left (its point) to the upper right (its end).
void drawPencil(QPainter& painter, double weight)
{
    // Weight thickens the barrel here, as there are no strokes. The limit of 1.15 affects only the
    // heaviest scale, 1.25.
    const double half = 0.12 * std::min(weight, 1.15);
    QPainterPath body;
    // Drawn lying flat around the origin, with the point at the left, and turned into place below.
    body.moveTo(-0.46, 0);
    body.lineTo(-0.24, -half);
    body.lineTo(0.26, -half);
    body.lineTo(0.26, half);
    body.lineTo(-0.24, half);
    body.closeSubpath();
    QPainterPath end;
    // Starts at 0.33 while the barrel stops at 0.26; the gap sets the end off from the barrel.
    end.addRoundedRect(QRectF(0.33, -half, 0.14, 2 * half), 0.04, 0.04);
    QTransform transform;
    transform.translate(0.46, 0.54);
    // With y pointing down, -45 turns anticlockwise on screen and takes the point from (-0.46, 0)
    // to about (0.135, 0.865) once moved.
    transform.rotate(-45);
    painter.fillPath(transform.map(body), painter.brush());
    painter.fillPath(transform.map(end), painter.brush());
}

void drawTrash(QPainter& painter, double weight)
{
    // The lid with its handle, then the bin with two slits.
    QPainterPath lid;
    lid.moveTo(0.12, 0.22);
    lid.lineTo(0.88, 0.22);
    painter.strokePath(lid, roundPen(painter, 0.09 * weight));
    QPainterPath handle;
    handle.addRoundedRect(QRectF(0.36, 0.06, 0.28, 0.14), 0.05, 0.05);
    painter.fillPath(handle, painter.brush());
    QPainterPath bin;
    // Makes the two rectangles added at the end into holes. They have to stay inside the bin and
    // apart from each other for that.
    bin.setFillRule(Qt::OddEvenFill);
    bin.moveTo(0.20, 0.31);
    bin.lineTo(0.80, 0.31);
    bin.lineTo(0.75, 0.90);
    bin.quadTo(0.74, 0.95, 0.68, 0.95);
    bin.lineTo(0.32, 0.95);
    bin.quadTo(0.26, 0.95, 0.25, 0.90);
    bin.closeSubpath();
    bin.addRect(QRectF(0.385, 0.42, 0.07, 0.42));
    bin.addRect(QRectF(0.545, 0.42, 0.07, 0.42));
    painter.fillPath(bin, painter.brush());
}

void drawGear(QPainter& painter)
{
    // Eight square-ish teeth around a disc with a hole.
    constexpr int kTeeth = 8;
    const QPointF centre(0.5, 0.5);
    const double outer = 0.48;
    const double inner = 0.37;
    QPainterPath gear;
    gear.setFillRule(Qt::OddEvenFill);
    for (int tooth = 0; tooth < kTeeth; ++tooth) {
        // Each tooth has 45 degrees to itself, centred on this angle.
        const double middle = tooth * 2 * std::numbers::pi / kTeeth;
        // 11.25 degrees at the tip. The base is 1.25 times as wide, about 14 degrees to each side,
        // so the teeth taper outward.
        const double halfTooth = std::numbers::pi / kTeeth * 0.5;
        const auto at
            = [&](double angle, double radius) { return centre + QPointF(std::cos(angle), std::sin(angle)) * radius; };
        // The midpoint of the valley between this tooth and the one before, 22.5 degrees back.
        // Starting each tooth there makes the outline one continuous line around the disc.
        const QPointF start = at(middle - std::numbers::pi / kTeeth, inner);
        if (tooth == 0) {
            gear.moveTo(start);
        } else {
            gear.lineTo(start);
        }
        gear.lineTo(at(middle - halfTooth * 1.25, inner));
        gear.lineTo(at(middle - halfTooth, outer));
        gear.lineTo(at(middle + halfTooth, outer));
        gear.lineTo(at(middle + halfTooth * 1.25, inner));
    }
    gear.closeSubpath();
    // A hole by the odd-even rule, not a second disc.
    gear.addEllipse(centre, 0.15, 0.15);
    painter.fillPath(gear, painter.brush());
    // Rounds the corners of the teeth; it also brings the outer radius to 0.495 and narrows the
    // hole to 0.135.
    painter.strokePath(gear, roundPen(painter, 0.03));
}

void drawSun(QPainter& painter, double weight)
{
    QPainterPath disc;
    disc.addEllipse(QPointF(0.5, 0.5), 0.20, 0.20);
    painter.fillPath(disc, painter.brush());
    QPainterPath rays;
    for (int ray = 0; ray < 8; ++ray) {
        const double angle = ray * std::numbers::pi / 4;
        const QPointF direction(std::cos(angle), std::sin(angle));
        // The round caps lengthen each ray by half its width: at semibold it runs from 0.275 to
        // 0.495, which leaves a gap to the disc's edge at 0.20.
        rays.moveTo(QPointF(0.5, 0.5) + direction * 0.32);
        rays.lineTo(QPointF(0.5, 0.5) + direction * 0.45);
    }
    painter.strokePath(rays, roundPen(painter, 0.09 * weight));
}

void drawMoon(QPainter& painter)
{
    // A disc with a smaller one taken out of its upper right (cleared, for smooth edges).
    QPainterPath disc;
    disc.addEllipse(QPointF(0.5, 0.5), 0.41, 0.41);
    painter.fillPath(disc, painter.brush());
    QPainterPath bite;
    bite.addEllipse(QPointF(0.77, 0.28), 0.33, 0.33);
    painter.save();
    // Erases down to transparent, so the crescent has to be the only thing painted there. Where
    // the bite reaches past the disc the image is already empty.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(bite, Qt::black);
    painter.restore();
}

void drawHalfCircle(QPainter& painter, double weight)
{
    const QRectF box(0.08, 0.08, 0.84, 0.84);
    QPainterPath ring;
    ring.addEllipse(box);
    painter.strokePath(ring, roundPen(painter, 0.09 * weight));
    QPainterPath half;
    half.moveTo(0.5, 0.08);
    // From the top anticlockwise by the left to the bottom, so the left half is the filled one;
    // closing the path draws the straight edge.
    half.arcTo(box, 90, 180);
    half.closeSubpath();
    painter.fillPath(half, painter.brush());
}

void drawPalette(QPainter& painter)
{
    // A rounded board with a thumb hole and four dabs of paint left clear.
    QPainterPath board;
    // The holes depend on this rule and on not overlapping: where two of them crossed, the paint
    // would come back.
    board.setFillRule(Qt::OddEvenFill);
    board.addEllipse(QRectF(0.05, 0.12, 0.90, 0.76));
    board.addEllipse(QPointF(0.64, 0.66), 0.09, 0.09);
    for (const QPointF dab : {QPointF(0.27, 0.48), QPointF(0.37, 0.29), QPointF(0.58, 0.26), QPointF(0.76, 0.40)}) {
        board.addEllipse(dab, 0.065, 0.065);
    }
    painter.fillPath(board, painter.brush());
}

void drawTuningFork(QPainter& painter, double weight)
{
    // Two tines joined by a U, on a stem.
    QPainterPath fork;
    fork.moveTo(0.33, 0.06);
    fork.lineTo(0.33, 0.44);
    // A positive sweep goes anticlockwise from the left through the bottom. The lowest point is at
    // y 0.61, where the stem starts.
    fork.arcTo(QRectF(0.33, 0.27, 0.34, 0.34), 180, 180);
    fork.lineTo(0.67, 0.06);
    fork.moveTo(0.5, 0.61);
    fork.lineTo(0.5, 0.94);
    painter.strokePath(fork, roundPen(painter, 0.11 * weight));
}

void drawPlay(QPainter& painter)
{
    QPainterPath triangle;
    // A little right of the middle, where the eye puts a triangle's centre.
    triangle.moveTo(0.20, 0.12);
    triangle.lineTo(0.83, 0.5);
    triangle.lineTo(0.20, 0.88);
    triangle.closeSubpath();
    painter.fillPath(triangle, painter.brush());
    // The outline rounds the corners and adds 0.04 on every side.
    painter.strokePath(triangle, roundPen(painter, 0.08));
}

void drawPause(QPainter& painter)
{
    QPainterPath bars;
    // Both bars are 0.20 wide and 0.20 apart, symmetric about the middle.
    bars.addRoundedRect(QRectF(0.20, 0.12, 0.20, 0.76), 0.05, 0.05);
    bars.addRoundedRect(QRectF(0.60, 0.12, 0.20, 0.76), 0.05, 0.05);
    painter.fillPath(bars, painter.brush());
}

// Two triangles pointing the same way, tip to base.
void drawDoubleTriangle(QPainter& painter, bool forward)
{
    QPainterPath pair;
    // The first tip reaches 0.50 and the second base stands at 0.48, so the triangles meet. The
    // default odd-even rule leaves out their tiny overlap, which the outline stroked below covers.
    for (const double base : {0.04, 0.48}) {
        pair.moveTo(base, 0.24);
        pair.lineTo(base + 0.46, 0.5);
        pair.lineTo(base, 0.76);
        pair.closeSubpath();
    }
    if (!forward) {
        // Maps x to 1 - x, so the backward symbol is the exact mirror image of the forward one.
        pair = QTransform(-1, 0, 0, 1, 1, 0).map(pair);
    }
    painter.fillPath(pair, painter.brush());
    painter.strokePath(pair, roundPen(painter, 0.05));
}

// A circular arrow around the number of seconds, turning back (anticlockwise) or forward.
void drawJump(QPainter& painter, double weight, bool forward, int seconds)
{
    const QRectF box(0.09, 0.11, 0.82, 0.82);
    // From the top round by the right to the upper left, leaving the gap the head points into.
    QPainterPath arc;
    arc.arcMoveTo(box, 90);
    arc.arcTo(box, 90, -300);
    // The arc is laid out for turning back; forward flips it left to right. The number is never
    // put through this transform, or it would read backwards.
    QTransform mirror = forward ? QTransform(-1, 0, 0, 1, 1, 0) : QTransform();
    painter.strokePath(mirror.map(arc), roundPen(painter, 0.075 * weight));
    // The head at the top, pointing the way the arrow turns.
    const QPointF tip = mirror.map(QPointF(0.37, box.top()));
    fillArrowhead(painter, tip, forward ? 0 : 180, 0.17, 0.12);
    // At most 0.46 wide, so that three digits still fit inside the ring, at a smaller height.
    painter.fillPath(
        numberPath(QString::number(seconds), box.center() + QPointF(0, 0.01), 0.30, 0.46), painter.brush());
}

void drawNoSign(QPainter& painter, double weight)
{
    QPainterPath sign;
    sign.addEllipse(QPointF(0.5, 0.5), 0.40, 0.40);
    // Sine is subtracted because y points down: 135 degrees is the upper left, about (0.217,
    // 0.217), and 315 the lower right, about (0.783, 0.783). Both lie on the ring, so the bar
    // joins it.
    sign.moveTo(0.5 + 0.40 * std::cos(std::numbers::pi * 0.75), 0.5 - 0.40 * std::sin(std::numbers::pi * 0.75));
    sign.lineTo(0.5 + 0.40 * std::cos(std::numbers::pi * 1.75), 0.5 - 0.40 * std::sin(std::numbers::pi * 1.75));
    painter.strokePath(sign, roundPen(painter, 0.10 * weight));
}

// Two half-circle arrows chasing each other clockwise.
void drawRepeatAll(QPainter& painter, double weight)
{
    const QRectF box(0.11, 0.11, 0.78, 0.78);
    QPainterPath arcs;
    arcs.arcMoveTo(box, 170);
    // Each arc covers 130 degrees clockwise, from 170 to 40 and from 350 to 220, and leaves 50
    // degrees free for the head of the arrow.
    arcs.arcTo(box, 170, -130);
    arcs.arcMoveTo(box, 350);
    arcs.arcTo(box, 350, -130);
    painter.strokePath(arcs, roundPen(painter, 0.085 * weight));
    // Heads at the ends, along the clockwise tangent.
    for (const double end : {40.0, 220.0}) {
        const double radians = end * std::numbers::pi / 180;
        const QPointF point(0.5 + 0.39 * std::cos(radians), 0.5 - 0.39 * std::sin(radians));
        // At angle a the clockwise direction on screen is (sin a, cos a), which fillArrowhead
        // knows as 90 - a degrees. For the end at 40 this is 50, to the right and down. The tip
        // goes 0.10 beyond the end of the arc, so that the head, 0.20 long, covers the end of the
        // line.
        fillArrowhead(painter, point + QPointF(std::sin(radians), std::cos(radians)) * 0.10, 90 - end, 0.20, 0.13);
    }
}

// A loop with a head on each long side, and a 1 inside.
void drawRepeatOne(QPainter& painter, double weight)
{
    QPainterPath loop;
    // The two halves are drawn apart, each a straight side and one rounded corner, with open
    // stretches at the upper right and lower left.
    loop.moveTo(0.70, 0.24);
    loop.lineTo(0.22, 0.24);
    loop.quadTo(0.08, 0.24, 0.08, 0.38);
    loop.lineTo(0.08, 0.52);
    loop.moveTo(0.30, 0.78);
    loop.lineTo(0.78, 0.78);
    loop.quadTo(0.92, 0.78, 0.92, 0.64);
    loop.lineTo(0.92, 0.50);
    painter.strokePath(loop, roundPen(painter, 0.085 * weight));
    // The head's base is at 0.86 - 0.18 = 0.68, just behind the line's start at 0.70, so no gap
    // shows. The lower head overlaps its line in the same way, from 0.32 to 0.30.
    fillArrowhead(painter, QPointF(0.86, 0.24), 0, 0.18, 0.13);
    fillArrowhead(painter, QPointF(0.14, 0.78), 180, 0.18, 0.13);
    // Centred at y 0.51, midway between the sides at 0.24 and 0.78.
    painter.fillPath(numberPath(QStringLiteral("1"), QPointF(0.5, 0.51), 0.30, 0.3), painter.brush());
}

void drawShuffle(QPainter& painter, double weight)
{
    QPainterPath lines;
    lines.moveTo(0.06, 0.28);
    lines.lineTo(0.26, 0.28);
    // An S-curve with level ends, so it meets the straight pieces without a kink; the second line
    // is its mirror image and crosses it in the middle.
    lines.cubicTo(0.50, 0.28, 0.48, 0.72, 0.72, 0.72);
    lines.lineTo(0.80, 0.72);
    lines.moveTo(0.06, 0.72);
    lines.lineTo(0.26, 0.72);
    lines.cubicTo(0.50, 0.72, 0.48, 0.28, 0.72, 0.28);
    lines.lineTo(0.80, 0.28);
    painter.strokePath(lines, roundPen(painter, 0.085 * weight));
    // The lines stop at 0.80 and the heads begin at 0.76, which hides the rounded line ends.
    fillArrowhead(painter, QPointF(0.96, 0.28), 0, 0.20, 0.14);
    fillArrowhead(painter, QPointF(0.96, 0.72), 0, 0.20, 0.14);
}

void drawMagnifier(QPainter& painter, double weight)
{
    QPainterPath lens;
    lens.addEllipse(QPointF(0.42, 0.42), 0.29, 0.29);
    painter.strokePath(lens, roundPen(painter, 0.10 * weight));
    QPainterPath handle;
    // About 0.31 from the lens's centre, within the ring's stroke around 0.29, so handle and ring
    // join.
    handle.moveTo(0.64, 0.64);
    handle.lineTo(0.88, 0.88);
    painter.strokePath(handle, roundPen(painter, 0.14 * weight));
}

} // namespace

// Uses the same lookup as the drawing itself, so the two cannot disagree about which names are
// known.
bool MVHasDrawnSymbolGlyph(const std::string& symbolName)
{
    return glyphForSymbol(symbolName).shape != Shape::None;
}

// Size is in points and the image holds size times ratio pixels. Nothing is returned for an
// unknown name or a size that is not positive; an unusable ratio is replaced by 1 instead.
std::optional<QImage> MVDrawnSymbolGlyphImage(
    const std::string& symbolName, QSizeF size, double devicePixelRatio, const QColor& colour, MVSymbolWeight weight)
{
    const Glyph glyph = glyphForSymbol(symbolName);
    // Written as "not greater than zero" so that NaN is refused as well.
    if (glyph.shape == Shape::None || !(size.width() > 0) || !(size.height() > 0)) {
        return std::nullopt;
    }
    if (!(devicePixelRatio > 0) || !std::isfinite(devicePixelRatio)) {
        devicePixelRatio = 1;
    }
    // Rounded up so that no edge is cut: 17 points at a ratio of 1.25 are 21.25 pixels and get 22.
    const QSize pixels(std::max(1, int(std::ceil(size.width() * devicePixelRatio))),
        std::max(1, int(std::ceil(size.height() * devicePixelRatio))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the shapes that clear parts of themselves rely on a
    // transparent ground.
    image.fill(Qt::transparent);
    // Set before the painter is opened, so that all painting below is in points.
    image.setDevicePixelRatio(devicePixelRatio);

    // A square a little inside the smaller side, centred.
    const double side = std::min(size.width(), size.height());
    // For a 17-point square the inset is 1.36 and the drawn side 14.28. The margin also takes up
    // the strokes that reach slightly outside the unit box.
    const double inset = side * 0.08;
    const double drawn = side - 2 * inset;
    const double stroke = strokeScale(weight);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The move comes before the scaling, so it is in points; after both, (0, 0) to (1, 1) is the
    // drawn square. Pen widths scale too: 0.09 becomes about 1.29 points at a side of 14.28.
    painter.translate((size.width() - drawn) / 2, (size.height() - drawn) / 2);
    painter.scale(drawn, drawn);
    painter.setPen(Qt::NoPen);
    // Opaque shapes; a translucent colour is applied once at the end, where strokes and fills
    // overlap.
    painter.setBrush(QColor(colour.red(), colour.green(), colour.blue()));
    switch (glyph.shape) {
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
    case Shape::Plus:
        // The bare plus has longer arms and a thicker stroke than the one inside a circle, which
        // passes 0.21 and 0.10.
        drawPlus(painter, stroke, QPointF(0.5, 0.5), 0.40, 0.15);
        break;
    case Shape::PlusCircle:
        drawPlusCircle(painter, stroke);
        break;
    case Shape::Pencil:
        drawPencil(painter, stroke);
        break;
    case Shape::Trash:
        drawTrash(painter, stroke);
        break;
    case Shape::Gear:
        drawGear(painter);
        break;
    case Shape::Sun:
        drawSun(painter, stroke);
        break;
    case Shape::Moon:
        drawMoon(painter);
        break;
    case Shape::HalfCircle:
        drawHalfCircle(painter, stroke);
        break;
    case Shape::Palette:
        drawPalette(painter);
        break;
    case Shape::TuningFork:
        drawTuningFork(painter, stroke);
        break;
    case Shape::Play:
        drawPlay(painter);
        break;
    case Shape::Pause:
        drawPause(painter);
        break;
    case Shape::Backward:
        drawDoubleTriangle(painter, false);
        break;
    case Shape::Forward:
        drawDoubleTriangle(painter, true);
        break;
    case Shape::JumpBackward:
        drawJump(painter, stroke, false, glyph.seconds);
        break;
    case Shape::JumpForward:
        drawJump(painter, stroke, true, glyph.seconds);
        break;
    case Shape::NoSign:
        drawNoSign(painter, stroke);
        break;
    case Shape::RepeatAll:
        drawRepeatAll(painter, stroke);
        break;
    case Shape::RepeatOne:
        drawRepeatOne(painter, stroke);
        break;
    case Shape::Shuffle:
        drawShuffle(painter, stroke);
        break;
    case Shape::Magnifier:
        drawMagnifier(painter, stroke);
        break;
    case Shape::None:
        break;
    }
    if (colour.alpha() < 255) {
        // Leaves the unit box, so that the rectangle below, given in points, covers the whole
        // image.
        painter.resetTransform();
        // Multiplies what is painted by the fill's alpha and ignores its colour. Painting with a
        // translucent brush from the start would make the places where a stroke lies over a fill
        // darker than the rest.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.fillRect(QRectF(QPointF(0, 0), size), QColor(0, 0, 0, colour.alpha()));
    }
    // The painter has to let go of the image before it is handed back.
    painter.end();
    return image;
}

// An empty symbolName in the result means that the resolver found no symbol; the name stays empty
// even when a drawing is put in, so callers cannot tell a drawing by it. If no drawing exists
// either, the resolver's own fallback is returned unchanged.
MVSymbolImage MVResolveControlPanelSymbolImage(const std::string& symbolName,
    const std::string& accessibilityDescription, const MVSymbolConfiguration* configuration, bool isTemplate,
    double width, double height, double devicePixelRatio)
{
    MVSymbolImage symbol = MVResolveCompatibleSymbolImage(
        symbolName, accessibilityDescription, configuration, isTemplate, width, height, devicePixelRatio);
    if (!symbol.symbolName.empty() || !MVHasDrawnSymbolGlyph(symbolName)) {
        return symbol;
    }
    // A template is opaque black for its control to tint; any other image takes the colour the
    // glyph fallback gives it.
    const QColor colour = isTemplate ? QColor(0, 0, 0) : QColor(0, 122, 255);
    const MVSymbolWeight weight = configuration != nullptr ? configuration->weight : MVSymbolWeight::Semibold;
    // On whole points, so that a button showing it at its rounded size does not scale (and blur) it.
    const QSizeF size(std::max(1.0, std::round(symbol.size.width())), std::max(1.0, std::round(symbol.size.height())));
    if (std::optional<QImage> drawn = MVDrawnSymbolGlyphImage(symbolName, size, devicePixelRatio, colour, weight)) {
        symbol.size = size;
        symbol.image = *drawn;
        // The picture now stands in the image, so the text glyph and its font size are emptied to
        // keep the result from describing two pictures.
        symbol.glyph.clear();
        symbol.glyphFontSize = 0;
    }
    return symbol;
}

// Fixes the choices for utility buttons: a template in a 17-point square, with the shared semibold
// configuration when the caller passes none.
MVSymbolImage MVConfiguredUtilityControlPanelSymbolImage(const std::string& symbolName,
    const std::string& accessibilityDescription, const MVSymbolConfiguration* configuration, double devicePixelRatio)
{
    return MVResolveControlPanelSymbolImage(symbolName, accessibilityDescription,
        configuration != nullptr ? configuration : &MVUtilityControlPanelSemiboldSymbolConfiguration(), true, 17, 17,
        devicePixelRatio);
}
