#pragma once

// The ZUNO Mode overlay: 24 soft, glowing accent discs that drift, swell and brighten with the
// music. It keeps no timer: each hand-over of the player's audio-reactive levels (or of
// nothing) advances the phase and glides every particle to its new place over 0.18 s. Turning
// the mode on or off fades the whole overlay in or out over 0.28 s (ease in-out); a view made
// with the mode on starts visible. Particle geometry is in the overlay's own coordinates with
// y pointing up (as the particle rules are written); the view flips it when it draws. Mouse
// events pass through. Animations run on an injectable interface clock. GUI thread only.
//
// The overlay lies over the whole window, so anything it invalidates makes the window beneath
// repaint: it invalidates only where particles were and are, and while fully faded out it is
// hidden (the phase still advances, the particles jump without a glide).

#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

#include "playback/MVAudioPlayerMeters.h"
#include "services/MVThemeManager.h"

class MVInterfaceAnimation;
class MVInterfaceClock;

inline constexpr int MVZunoParticleCount = 24;

// The value clamped to 0 … 1; NaN and infinities give 0.
double MVZunoClampUnit(double value);
// The fractional part of sin(12.9898 x + 78.233) × 43758.5453: a pseudo-random number in [0, 1).
double MVZunoRandomUnit(double x);
// The phase step of one hand-over: 0.043 + 0.022 × the clamped transient.
double MVZunoPhaseAdvance(double transient);

struct MVZunoReactiveLevels {
    double energy = 0;
    double transient = 0;
    double bass = 0;
    double mids = 0;
    double treble = 0;
};

struct MVZunoParticleState {
    QRectF frame; // y up
    double cornerRadius = 0;
    MVThemeColor fill;
    double opacity = 0; // single precision
    MVThemeColor shadowColor;
    double shadowOpacity = 0;
    double shadowRadius = 0;
    QPointF shadowOffset; // y up
    double scale = 1;

    bool operator==(const MVZunoParticleState&) const = default;
};

// Particle `index` for a phase, the levels (clamped here), the mode, the overlay size and the
// two theme colours.
MVZunoParticleState MVZunoParticleStateFor(int index, double phase, const MVZunoReactiveLevels& levels, bool enabled,
    QSizeF bounds, const MVThemeColor& accent, const MVThemeColor& glow);
// Every channel of the two states blended by t (0 … 1).
MVZunoParticleState MVZunoInterpolatedParticleState(
    const MVZunoParticleState& from, const MVZunoParticleState& to, double t);

class MVZunoModeParticleView : public QWidget {
    Q_OBJECT

public:
    explicit MVZunoModeParticleView(QWidget* parent = nullptr, bool zunoModeEnabled = false);
    ~MVZunoModeParticleView() override;

    bool isZUNOModeEnabled() const { return m_enabled; }
    // Fades the overlay to 1 (on) or 0 (off) over 0.28 s when the flag changes; the particles
    // follow at the next update.
    void setZunoModeEnabled(bool enabled);
    void setZUNOModeEnabled(bool enabled) { setZunoModeEnabled(enabled); }

    // Stores the levels (none: all zero), advances the phase and glides the particles.
    void applyAudioReactiveSnapshot(const std::optional<MVAudioPlayerReactiveSnapshot>& snapshot);
    // Re-lays the particles out at once (after an appearance or accent change).
    void refreshAppearance();
    void updateParticleLayoutAnimated(bool animated);

    double phase() const { return m_phase; }
    const MVAudioPlayerReactiveSnapshot& lastSnapshot() const { return m_lastSnapshot; }
    // Where each particle is going, and where it is now.
    const std::array<MVZunoParticleState, MVZunoParticleCount>& particleStates() const { return m_targets; }
    MVZunoParticleState presentedParticleState(int index) const;
    bool isParticleAnimationRunning() const;
    // The overlay's own opacity: the target and the value on screen now.
    double overlayOpacity() const { return m_opacityTarget; }
    double presentedOverlayOpacity() const { return m_presentedOpacity; }
    bool isFading() const;
    // Where particle `index` draws now (disc and glow, Qt coordinates); empty when invisible.
    QRectF presentedParticleBounds(int index) const;
    // What the overlay covers now: the union of the particles' bounds, empty while hidden.
    QRegion presentedParticleRegion() const;

    void setInterfaceClock(std::shared_ptr<MVInterfaceClock> clock);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void mv_updateParticleRegion();
    void mv_syncVisibility();

    std::shared_ptr<MVInterfaceClock> m_clock;
    std::unique_ptr<MVInterfaceAnimation> m_particleAnimation;
    std::unique_ptr<MVInterfaceAnimation> m_fade;
    bool m_enabled = false;
    double m_phase = 0;
    MVAudioPlayerReactiveSnapshot m_lastSnapshot;
    std::array<MVZunoParticleState, MVZunoParticleCount> m_from{};
    std::array<MVZunoParticleState, MVZunoParticleCount> m_targets{};
    double m_particleProgress = 1;
    double m_opacityTarget = 0;
    double m_presentedOpacity = 0;
    QRegion m_paintedRegion;
    // Whether anything is on screen: opacity above 0 or a fade running.
    bool m_drawn = true;
};
