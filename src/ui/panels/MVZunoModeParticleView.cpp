/*
 * Computes a set of drifting, glowing discs from audio levels and paints them as an overlay. The
 * free functions are pure: one derives a particle's state from index, phase, levels, size and
 * colours, another blends two such states. The view feeds them: each hand-over of levels advances
 * the phase, recomputes the targets and starts a glide from what is on screen. Bounds, region and
 * painting read the same presented state, so what is invalidated matches what is drawn. A second
 * animation fades the whole overlay, and its value decides whether the widget is shown at all.
 */
#include "ui/panels/MVZunoModeParticleView.h"

#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

#include "ui/controls/MVCachedBackdrop.h"
#include "ui/controls/MVInterfaceAnimation.h"
#include "ui/panels/MVChromeHelpers.h"

namespace {

// Ease-in-ease-out is the cubic Bézier (0.42, 0) (0.58, 1), the curve CSS calls ease-in-out.
// The three multipliers are single-precision constants widened to double.
constexpr double kRandomX = double(1.31f);
// The multipliers differ so that one seed gives three unrelated draws; with equal ones, a disc's
// x, y and size would rise and fall together.
constexpr double kRandomY = double(2.17f);
constexpr double kRandomSize = double(3.77f);
constexpr double kGlideDuration = 0.18;
constexpr double kFadeDuration = 0.28;

double mix(double a, double b, double t)
{
    return a + (b - a) * t;
}

MVThemeColor mixColor(const MVThemeColor& a, const MVThemeColor& b, double t)
{
    return {mix(a.red, b.red, t), mix(a.green, b.green, t), mix(a.blue, b.blue, t), mix(a.alpha, b.alpha, t)};
}

const QEasingCurve& glideCurve()
{
    static const QEasingCurve curve = MVInterfaceAnimation::cubicBezier(0.2, 0.9, 0.2, 1.0);
    return curve;
}

// Where a particle draws in the view (y flipped: the rules place particles with y up): the
// disc, and its glow (the disc's shadow, moved by the shadow offset and blurred).
struct ParticlePlacement {
    QPointF centre;
    double radius = 0;
    QPointF glowCentre;
    double blur = 0;
    double outer = 0;
};

// Scaling is about the disc's centre, so only the radius, offset and blur grow with it. In a view
// 400 high, a centre at y 100 draws at 300, and an upward offset of 4 at scale 1 puts the glow at
// 296.
ParticlePlacement placeParticle(const MVZunoParticleState& p, double viewHeight)
{
    ParticlePlacement placed;
    placed.centre = QPointF(p.frame.center().x(), viewHeight - p.frame.center().y());
    placed.radius = p.frame.width() * 0.5 * p.scale;
    placed.glowCentre
        = QPointF(placed.centre.x() + p.shadowOffset.x() * p.scale, placed.centre.y() - p.shadowOffset.y() * p.scale);
    // The floor of 1 keeps the blur usable as a divisor in paintEvent and keeps the outer radius
    // above zero.
    placed.blur = std::max(p.shadowRadius * p.scale, 1.0);
    placed.outer = placed.radius + placed.blur;
    return placed;
}

} // namespace

double MVZunoClampUnit(double value)
{
    // std::clamp would hand a NaN straight back, since its comparisons are false, and it would
    // then spread into every derived value. Positive infinity gives 0 here, not 1.
    if (!std::isfinite(value)) {
        return 0;
    }
    return std::clamp(value, 0.0, 1.0);
}

double MVZunoRandomUnit(double x)
{
    const double value = std::sin(12.9898 * x + 78.233) * 43758.5453;
    // Subtracting the floor, rather than truncating, keeps negative products in range: -3.25 gives
    // -3.25 + 4 = 0.75.
    return value - std::floor(value);
}

double MVZunoPhaseAdvance(double transient)
{
    // Silence still moves the phase by 0.043, so the discs keep drifting; a full transient moves
    // it by 0.065.
    return 0.043 + 0.022 * MVZunoClampUnit(transient);
}

// Deterministic: the same arguments give the same state, so laying out again at an unchanged phase
// and size keeps every disc in place and changes only what the levels, mode or colours affect.
MVZunoParticleState MVZunoParticleStateFor(int index, double phase, const MVZunoReactiveLevels& levels, bool enabled,
    QSizeF bounds, const MVThemeColor& accent, const MVThemeColor& glow)
{
    const double E = MVZunoClampUnit(levels.energy);
    const double X = MVZunoClampUnit(levels.transient);
    const double B = MVZunoClampUnit(levels.bass);
    const double M = MVZunoClampUnit(levels.mids);
    const double T = MVZunoClampUnit(levels.treble);
    // With the mode on, this runs from 0.36 in silence to 0.98 at full energy and transient. With
    // it off, it is 0, which makes the particle's opacity 0 while its geometry is still computed.
    const double intensity = enabled ? 0.36 + 0.4 * E + 0.22 * X : 0.0;
    const double i = index;

    // Index and phase share one seed, and the draws are so sensitive to it that even a small phase
    // step picks an unrelated spot. The glide between states is what turns these jumps into
    // motion.
    const double s = i + phase;
    const double r1 = MVZunoRandomUnit(s * kRandomX);
    const double r2 = MVZunoRandomUnit(s * kRandomY);
    const double r3 = MVZunoRandomUnit(s * kRandomSize);

    const double dx = std::sin(0.43 * i + phase) * (18 + 42 * T);
    const double dy = std::cos(0.84 * phase + 0.31 * i) * (18 + 44 * B);
    // The diameter starts at 28 and stays below 163: at full bass the factor is 1.25, and 108 ×
    // 1.25 = 135 is added at most.
    const double size = 28 + 108 * r3 * (0.55 + 0.7 * B);
    // The draw places the centre at least 16 inside each edge, but the drift then adds up to 60
    // sideways and 62 vertically. Discs can therefore leave the overlay, which is why the region
    // is clipped to it.
    const double cx = (bounds.width() - 32) * r1 + 16 + dx;
    const double cy = (bounds.height() - 32) * r2 + 16 + dy;

    MVZunoParticleState state;
    state.frame = QRectF(cx - size * 0.5, cy - size * 0.5, size, size);
    state.cornerRadius = size * 0.5;
    state.fill
        = MVInterfacePanelsBlendColor(accent, MVWhite(1, 1), 0.24 + 0.28 * M + 0.16 * X).withAlpha(0.16 + 0.12 * T);
    state.opacity = double(float(intensity * (0.44 + 0.56 * r3)));
    state.shadowColor = MVInterfacePanelsBlendColor(glow, accent, 0.12 + 0.18 * B).withAlpha(0.52 + 0.28 * E);
    state.shadowOpacity = 0.62 + 0.3 * T;
    state.shadowRadius = size * (0.58 + 0.16 * E);
    state.shadowOffset = QPointF(-4 - 6 * M, 4 + 7 * B);
    state.scale = 1 + 0.14 * E + 0.18 * X;
    return state;
}

MVZunoParticleState MVZunoInterpolatedParticleState(
    const MVZunoParticleState& from, const MVZunoParticleState& to, double t)
{
    // Clamping keeps a value outside 0 to 1 from extrapolating sizes or alphas beyond the two end
    // states.
    const double f = MVZunoClampUnit(t);
    MVZunoParticleState state;
    state.frame = QRectF(mix(from.frame.x(), to.frame.x(), f), mix(from.frame.y(), to.frame.y(), f),
        mix(from.frame.width(), to.frame.width(), f), mix(from.frame.height(), to.frame.height(), f));
    state.cornerRadius = mix(from.cornerRadius, to.cornerRadius, f);
    state.fill = mixColor(from.fill, to.fill, f);
    state.opacity = mix(from.opacity, to.opacity, f);
    state.shadowColor = mixColor(from.shadowColor, to.shadowColor, f);
    state.shadowOpacity = mix(from.shadowOpacity, to.shadowOpacity, f);
    state.shadowRadius = mix(from.shadowRadius, to.shadowRadius, f);
    state.shadowOffset = QPointF(
        mix(from.shadowOffset.x(), to.shadowOffset.x(), f), mix(from.shadowOffset.y(), to.shadowOffset.y(), f));
    state.scale = mix(from.scale, to.scale, f);
    return state;
}

MVZunoModeParticleView::MVZunoModeParticleView(QWidget* parent, bool zunoModeEnabled)
    : QWidget(parent)
    , m_particleAnimation(std::make_unique<MVInterfaceAnimation>(nullptr))
    , m_fade(std::make_unique<MVInterfaceAnimation>(nullptr))
    , m_enabled(zunoModeEnabled)
    , m_opacityTarget(zunoModeEnabled ? 1 : 0)
    , m_presentedOpacity(zunoModeEnabled ? 1 : 0)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // The targets are laid out before visibility is settled. The m_drawn flag starts true, so a
    // view made with the mode off goes through the hiding branch of mv_syncVisibility, while one
    // made with it on returns early.
    refreshAppearance();
    mv_syncVisibility();
}

MVZunoModeParticleView::~MVZunoModeParticleView() = default;

void MVZunoModeParticleView::setInterfaceClock(std::shared_ptr<MVInterfaceClock> clock)
{
    m_clock = clock;
    m_particleAnimation = std::make_unique<MVInterfaceAnimation>(clock);
    m_fade = std::make_unique<MVInterfaceAnimation>(std::move(clock));
    // Replacing the animation objects drops any glide or fade in progress, so both are put at
    // their end values by hand and visibility is settled from them.
    m_particleProgress = 1;
    m_presentedOpacity = m_opacityTarget;
    mv_syncVisibility();
}

void MVZunoModeParticleView::setZunoModeEnabled(bool enabled)
{
    if (enabled == m_enabled) {
        return;
    }
    m_enabled = enabled;
    m_opacityTarget = enabled ? 1 : 0;
    // The fade starts from the opacity on screen, so switching back halfway through reverses from
    // there without a jump. The finishing callback settles visibility again, which lets a
    // completed fade-out hide the widget.
    m_fade->start(
        m_presentedOpacity, m_opacityTarget, kFadeDuration, MVInterfaceAnimation::cubicBezier(0.42, 0.0, 0.58, 1.0),
        [this](double value) {
            m_presentedOpacity = value;
            mv_updateParticleRegion();
        },
        [this] { mv_syncVisibility(); });
    // Needed right after the start: when fading in, the opacity is still 0, and it is the running
    // fade that gets the widget shown.
    mv_syncVisibility();
}

bool MVZunoModeParticleView::isFading() const
{
    return m_fade->isRunning();
}

void MVZunoModeParticleView::applyAudioReactiveSnapshot(const std::optional<MVAudioPlayerReactiveSnapshot>& snapshot)
{
    m_lastSnapshot = snapshot.value_or(MVAudioPlayerReactiveSnapshot());
    // The phase moves before the layout, so the new targets already use it. This happens for a
    // hidden overlay too.
    m_phase += MVZunoPhaseAdvance(m_lastSnapshot.transient());
    updateParticleLayoutAnimated(true);
}

void MVZunoModeParticleView::refreshAppearance()
{
    updateParticleLayoutAnimated(false);
}

MVZunoParticleState MVZunoModeParticleView::presentedParticleState(int index) const
{
    // The default state has an empty frame, so presentedParticleBounds reports nothing for an
    // index out of range.
    if (index < 0 || index >= MVZunoParticleCount) {
        return {};
    }
    // At rest the target is returned as it is. The start states in m_from mean something only
    // during a glide, and blending at 1 could differ from the target by rounding.
    if (!isParticleAnimationRunning()) {
        return m_targets[size_t(index)];
    }
    return MVZunoInterpolatedParticleState(m_from[size_t(index)], m_targets[size_t(index)], m_particleProgress);
}

bool MVZunoModeParticleView::isParticleAnimationRunning() const
{
    return m_particleAnimation->isRunning();
}

void MVZunoModeParticleView::updateParticleLayoutAnimated(bool animated)
{
    const QSizeF bounds(size());
    // Without an area there is nothing to place, so the earlier targets and any glide stay as they
    // are.
    if (bounds.isEmpty()) {
        return;
    }
    const MVThemeManager& theme = MVThemeManager::sharedManager();
    const MVThemeColor accent = theme.accentColor();
    const MVThemeColor glow = theme.accentGlassGlowColor();
    const MVZunoReactiveLevels levels{m_lastSnapshot.energy(), m_lastSnapshot.transient(), m_lastSnapshot.bass(),
        m_lastSnapshot.mids(), m_lastSnapshot.treble()};

    // Captured before the targets are overwritten, because presentedParticleState reads them. A
    // hand-over in mid-glide thus starts the next glide from the places on screen, not from the
    // old destinations.
    std::array<MVZunoParticleState, MVZunoParticleCount> from;
    for (int i = 0; i < MVZunoParticleCount; ++i) {
        from[size_t(i)] = presentedParticleState(i);
    }
    for (int i = 0; i < MVZunoParticleCount; ++i) {
        m_targets[size_t(i)] = MVZunoParticleStateFor(i, m_phase, levels, m_enabled, bounds, accent, glow);
    }
    // A hidden overlay has nothing on screen to glide: its particles jump, and nothing repaints.
    if (animated && m_drawn) {
        m_from = from;
        m_particleProgress = 0;
        m_particleAnimation->start(0, 1, kGlideDuration, glideCurve(), [this](double value) {
            m_particleProgress = value;
            mv_updateParticleRegion();
        });
    } else {
        // Cancelling makes presentedParticleState return the new targets, so the region update
        // below invalidates the old places and the final ones at once.
        m_particleAnimation->cancel();
        m_particleProgress = 1;
    }
    mv_updateParticleRegion();
}

QRectF MVZunoModeParticleView::presentedParticleBounds(int index) const
{
    const MVZunoParticleState p = presentedParticleState(index);
    if (m_presentedOpacity * p.opacity <= 0 || p.frame.isEmpty()) {
        return {};
    }
    // With the disc at (200, 100), radius 50, blur 60 and the glow centred at (196, 96), the disc
    // spans x 150 to 250 and the glow 86 to 306; the union must cover both, as the glow is off
    // centre.
    const ParticlePlacement placed = placeParticle(p, height());
    const double r = placed.radius;
    const double o = placed.outer;
    const QRectF disc(placed.centre.x() - r, placed.centre.y() - r, 2 * r, 2 * r);
    const QRectF glow(placed.glowCentre.x() - o, placed.glowCentre.y() - o, 2 * o, 2 * o);
    return disc.united(glow);
}

QRegion MVZunoModeParticleView::presentedParticleRegion() const
{
    QRegion region;
    if (!m_drawn) {
        return region;
    }
    for (int i = 0; i < MVZunoParticleCount; ++i) {
        const QRectF bounds = presentedParticleBounds(i);
        if (!bounds.isEmpty()) {
            // Antialiased edges reach into the next pixel.
            region += bounds.toAlignedRect().adjusted(-1, -1, 1, 1);
        }
    }
    return region & rect();
}

void MVZunoModeParticleView::mv_updateParticleRegion()
{
    // The overlay covers the whole window and is transparent: only where particles were and are
    // now needs the window beneath repainted.
    const QRegion region = presentedParticleRegion();
    const QRegion dirty = region.united(m_paintedRegion);
    // Remembered for the next step, when these places must be erased. Without it, moving discs
    // would leave trails.
    m_paintedRegion = region;
    if (!dirty.isEmpty()) {
        update(dirty);
    }
}

void MVZunoModeParticleView::mv_syncVisibility()
{
    // Fully faded out, the overlay is hidden rather than drawn transparent, so that a tick or a
    // glide never makes the window beneath it repaint.
    const bool shown = m_presentedOpacity > 0 || m_fade->isRunning();
    if (shown == m_drawn) {
        return;
    }
    m_drawn = shown;
    if (!shown) {
        m_particleAnimation->cancel();
        m_particleProgress = 1;
        // Hiding the widget already uncovers what lay beneath, so the remembered region is dropped
        // and the next showing starts with nothing to erase.
        m_paintedRegion = QRegion();
    }
    // Only an overlay inside a window is hidden; a window of its own stays as its owner left it.
    if (parentWidget() != nullptr) {
        setVisible(shown);
    }
    if (shown) {
        mv_updateParticleRegion();
    }
}

void MVZunoModeParticleView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Both the placement and the y flip depend on the size. The discs jump, since gliding would
    // start from places worked out for the old height.
    updateParticleLayoutAnimated(false);
}

void MVZunoModeParticleView::paintEvent(QPaintEvent*)
{
    // Particles move on their own: they never belong in a widget's cached backdrop.
    if (m_presentedOpacity <= 0 || MVCachedBackdrop::isCapturing()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double height = this->height();
    for (int i = 0; i < MVZunoParticleCount; ++i) {
        const MVZunoParticleState p = presentedParticleState(i);
        const double opacity = m_presentedOpacity * p.opacity;
        if (opacity <= 0 || p.frame.isEmpty()) {
            continue;
        }
        const ParticlePlacement placed = placeParticle(p, height);
        const QPointF centre = placed.centre;
        const double radius = placed.radius;
        painter.setOpacity(opacity);

        // The glow: the disc's shadow. A shadow takes the shape and the alpha of what casts it (a
        // translucent disc), blurred by the shadow radius: a soft falloff across the rim.
        const QPointF glowCentre = placed.glowCentre;
        const double blur = placed.blur;
        const double outer = placed.outer;
        // A disc narrower than its blur never reaches full strength at its core. In silence the
        // blur is 0.58 of the size against a radius of 0.5, so the plateau is about 0.86; at full
        // energy it is about 0.68.
        const double plateau = std::min(1.0, radius / blur);
        // In silence this is 0.52 × 0.62 × 0.16 × 0.86, about 0.044. The painter's opacity then
        // scales it further, together with the disc.
        const double glowAlpha = std::clamp(p.shadowColor.alpha * p.shadowOpacity * p.fill.alpha, 0.0, 1.0) * plateau;
        QColor glowColor = MVQColor(p.shadowColor);
        const auto stop = [&](double at, double fraction) {
            QColor c = glowColor;
            c.setAlphaF(float(glowAlpha * fraction));
            return std::pair<double, QColor>(std::clamp(at / outer, 0.0, 1.0), c);
        };
        QRadialGradient gradient(glowCentre, outer);
        // The falloff passes half strength at the rim. With radius 50 and blur 58, the outer
        // radius is 108 and the stops lie at 0, 0, 0.46, 0.73 and 1; the second falls back to the
        // centre whenever the blur exceeds the radius.
        for (const auto& [at, colour] : {stop(0, 1), stop(std::max(0.0, radius - blur), 1), stop(radius, 0.5),
                 stop(radius + blur * 0.5, 0.12), stop(outer, 0)}) {
            gradient.setColorAt(at, colour);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(glowCentre, outer, outer);

        painter.setBrush(MVQColor(p.fill));
        painter.drawEllipse(centre, radius, radius);
    }
}
