#pragma once

// The video window's position slider: an accent slider that says when a mouse drag begins
// (before the press moves the knob) and when it ends (after the release), so that every value
// the drag sets lies between the two signals. GUI thread only.

#include "ui/controls/MVAccentSlider.h"

class MVVideoSeekSlider : public MVAccentSlider {
    Q_OBJECT

public:
    explicit MVVideoSeekSlider(QWidget* parent = nullptr);

    bool isTrackingMouse() const { return m_tracking; }

signals:
    // A left-button press on the enabled slider, before the press moves the knob.
    void interactionDidBegin();
    // The drag is over: the release, or the slider hidden or disabled mid-drag. Once per begin.
    void interactionDidEnd();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // A slider hidden or disabled mid-drag gets no release: the drag ends there.
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void mv_endTracking();

    bool m_tracking = false;
};
