#pragma once

// The video window's position slider: an accent slider that says when a mouse drag begins
// (before the press moves the knob) and when it ends (after the release), so that every value
// the drag sets lies between the two calls. GUI thread only.

#include <functional>

#include "ui/controls/MVAccentSlider.h"

class MVVideoSeekSlider : public MVAccentSlider {
    Q_OBJECT

public:
    explicit MVVideoSeekSlider(QWidget* parent = nullptr);

    void setInteractionDidBeginHandler(std::function<void()> handler) { m_begin = std::move(handler); }
    void setInteractionDidEndHandler(std::function<void()> handler) { m_end = std::move(handler); }
    bool isTrackingMouse() const { return m_tracking; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // A slider hidden or disabled mid-drag gets no release: the drag ends there.
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void mv_endTracking();

    std::function<void()> m_begin;
    std::function<void()> m_end;
    bool m_tracking = false;
};
