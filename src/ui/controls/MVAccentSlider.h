#pragma once

// The program's horizontal slider: a thin rounded track filled in the theme's accent progress
// colour up to the knob, and a white capsule knob that grows to 1.18 while held (0.14 s) and
// shrinks back when released (0.18 s), eased out (quint) on a 1/90 s timer of an interface
// clock that exists only while the knob changes size. The value is a double in [minimum, maximum]; a value that is not
// finite is taken as the minimum. Dragging runs in the ordinary event loop (no tracking loop of
// its own), so timers and repaints go on while the button is held. The accent colour is read
// at every paint, and a theme change repaints. GUI thread only.
//
// Steps a user notices: an arrow key or one wheel notch moves the value by 2 % of the range,
// Page Up / Page Down (and a notch with Ctrl or Shift) by 10 %, Home and End go to the ends.
// A fine-stepped wheel's partial notches add up to whole steps.
//
// Geometry: the knob centre runs along the bar, the bounds less half a knob at each end; the
// track is the bar less a point at each end, 6 high, centred vertically. So the knob never
// leaves the bounds, and at the minimum the knob centre lies left of the track: nothing filled.
// The rectangles run from the leading edge: a right-to-left slider is drawn and hit mirrored,
// its minimum at the right end (Left raises it there, as in Qt's own sliders).

#include <QRectF>
#include <QSlider>
#include <memory>
#include <vector>

#include "ui/controls/MVInterfaceClock.h"

class QWheelEvent;

// The share of the range one step (arrow key, wheel notch) and one page move.
inline constexpr double kMVAccentSliderStepFraction = 0.02;
inline constexpr double kMVAccentSliderPageFraction = 0.10;

inline constexpr double kMVAccentSliderKnobWidth = 18;
inline constexpr double kMVAccentSliderKnobHeight = 14;
inline constexpr double kMVAccentSliderTrackHeight = 6;
inline constexpr double kMVAccentSliderTrackCornerRadius = 3;

bool MVAccentSliderRectIsFinite(const QRectF& rect);
// 1 − (1 − t)^5 with t clamped to 0..1.
double MVEaseOutQuint(double t);
// The bar the knob centre travels along; the bounds themselves when that is not finite or empty.
QRectF MVAccentSliderBaseTrackRectForBounds(const QRectF& bounds);
// The drawn track: the bar less 1 at each end (never negative), 6 high, centred.
QRectF MVAccentSliderTrackRectForBounds(const QRectF& bounds);
// The knob (18 × 14) for a value fraction 0..1, centred on the track's middle line.
QRectF MVAccentSliderKnobRectForBounds(const QRectF& bounds, double fraction);
// The filled part's width: from the track start to the knob centre, within the track, whole points.
double MVAccentSliderFilledWidthForBounds(const QRectF& bounds, double fraction);
// Tick marks below the knob, evenly from the minimum to the maximum (one: the middle): each 1
// wide and 4 high, centred under where the knob centre stands at that value, 2 below the knob.
// None for a count below 1.
inline constexpr double kMVAccentSliderTickMarkHeight = 4;
std::vector<QRectF> MVAccentSliderTickMarkRectsForBounds(const QRectF& bounds, int count);

class MVAccentSlider : public QSlider {
    Q_OBJECT

public:
    explicit MVAccentSlider(QWidget* parent = nullptr);
    ~MVAccentSlider() override;

    double doubleValue() const { return m_doubleValue; }
    // Not finite: the minimum. Clamped to the range; repaints.
    void setDoubleValue(double value);
    double minimumValue() const { return m_minimumValue; }
    double maximumValue() const { return m_maximumValue; }
    // A range that is not finite or reversed is ignored.
    void setDoubleRange(double minimum, double maximum);
    // Where the value lies in the range, 0..1.
    double valueFraction() const;

    double knobVisualScale() const { return m_knobVisualScale; }
    bool isKnobAnimating() const { return m_knobTimer != nullptr; }
    void animateKnobToScale(double scale, double duration);
    // The knob's time and frames; none: the system's. A resize under way ends at its target.
    void setInterfaceClock(std::shared_ptr<MVInterfaceClock> clock);

    QRectF trackRect() const { return MVAccentSliderTrackRectForBounds(QRectF(rect())); }
    QRectF knobRect() const { return MVAccentSliderKnobRectForBounds(QRectF(rect()), valueFraction()); }

    // Marks drawn below the track (values between them stay allowed); 0, the default, for none.
    // With marks the slider asks for room below the knob.
    int numberOfTickMarks() const { return m_numberOfTickMarks; }
    void setNumberOfTickMarks(int count);
    std::vector<QRectF> tickMarkRects() const
    {
        return MVAccentSliderTickMarkRectsForBounds(QRectF(rect()), m_numberOfTickMarks);
    }

    QSize sizeHint() const override;

signals:
    void doubleValueChanged(double value);
    // Only the changes the user makes (pointer, keyboard, wheel), after doubleValueChanged.
    void userChangedDoubleValue(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void mv_setValueFromPosition(double x);
    // A point of the widget in the leading-edge coordinates of the bar and the knob.
    QPointF mv_leadingPoint(const QPointF& point) const;
    void mv_stopKnobTimer();
    void mv_knobAnimationTick();

    double m_minimumValue = 0;
    double m_maximumValue = 1;
    double m_doubleValue = 0;
    bool m_settingPosition = false;
    double m_dragOffset = 0; // pointer x less the knob centre, while dragging
    int m_wheelRemainder = 0; // angle delta short of a whole notch

    int m_numberOfTickMarks = 0;
    double m_knobVisualScale = 1.0;
    std::unique_ptr<MVInterfaceTimer> m_knobTimer;
    std::unique_ptr<MVInterfaceTimer> m_spentKnobTimer;
    double m_knobAnimationStartScale = 0;
    double m_knobAnimationTargetScale = 0;
    double m_knobAnimationStartTime = 0;
    double m_knobAnimationDuration = 0;
    std::shared_ptr<MVInterfaceClock> m_clock;
};
