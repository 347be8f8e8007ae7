#pragma once

// How one settings sidebar row shows its selection: the accent band, revealed by a soft disc
// growing from the click point (0.94 s) or faded in (1.12 s), and how far each point's text has
// turned to the selected colours. Qt's table has no row views, so this is the row's state and
// its animations; the sidebar's delegate paints from it. Animations run on an interface clock
// at 60 frames a second; a completion acts only while its generation is current.
// GUI thread only.

#include <QPointF>
#include <QSizeF>
#include <cstdint>
#include <functional>
#include <memory>

#include "ui/controls/MVInterfaceClock.h"
#include "ui/settings/MVSettingsSelectionDrawing.h"

class MVSettingsSidebarRowView {
public:
    enum Kind : unsigned { None = 0, Reveal = 1, Fade = 2 };

    MVSettingsSidebarRowView(std::shared_ptr<MVInterfaceClock> clock, std::function<void()> repaint);
    ~MVSettingsSidebarRowView();
    MVSettingsSidebarRowView(const MVSettingsSidebarRowView&) = delete;
    MVSettingsSidebarRowView& operator=(const MVSettingsSidebarRowView&) = delete;

    void setRowSize(QSizeF size) { m_size = size; }
    QSizeF rowSize() const { return m_size; }

    bool isSelected() const { return m_selected; }
    // A row selected while a style (1 reveal, 2 fade) is pending waits for its animation,
    // band hidden and text normal; otherwise the band shows (or goes) at once.
    void setSelected(bool selected, int64_t pendingStyle);
    void animateSelectionRevealFromPoint(QPointF point);
    void animateSelectionFadeIn();
    void cancelSelectionAnimations();

    // How far text at `point` shows the selected colours, 0…1.
    double selectionContentTextProgressForPoint(QPointF point) const;

    // ---- What the delegate paints ----
    double bandOpacity() const { return m_bandOpacity; }
    // During a reveal: the disc's centre and current radius (its opaque core is the inner
    // share of it); otherwise no mask.
    bool isRevealMasked() const { return m_revealMasked; }
    QPointF revealOrigin() const { return m_origin; }
    double currentRevealRadius() const;
    double revealTargetRadius() const { return m_targetRadius; }
    double revealStartRadius() const { return m_startRadius; }

    bool suppressSelectedContentAppearance() const { return m_suppress; }
    unsigned selectionContentAnimationKind() const { return m_kind; }
    bool awaitingPresentationFrame() const { return m_awaitingFrame; }
    uint64_t selectionAnimationGeneration() const { return m_generation; }
    bool hasContentTimer() const { return m_timer != nullptr; }

private:
    void mv_startContentAnimation(unsigned kind);
    void mv_stopContentAnimation();
    void mv_tick();
    void mv_complete(uint64_t generation);

    std::shared_ptr<MVInterfaceClock> m_clock;
    std::function<void()> m_repaint;
    QSizeF m_size;
    bool m_selected = false;
    bool m_suppress = false;
    double m_bandOpacity = 0;
    bool m_revealMasked = false;
    QPointF m_origin;
    double m_startRadius = 0;
    double m_targetRadius = 0;
    MVSettingsRevealGeometry m_geometry;
    double m_revealScale = 1;
    double m_animationStart = 0;
    uint64_t m_generation = 0;
    unsigned m_kind = None;
    bool m_awaitingFrame = false;
    std::unique_ptr<MVInterfaceTimer> m_timer;
    // Stopped inside their own tick; freed with the next start.
    std::unique_ptr<MVInterfaceTimer> m_spentTimer;
};
