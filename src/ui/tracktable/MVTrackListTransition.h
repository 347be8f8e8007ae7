#pragma once

// The cross-fade that hides a switch of the track list: a picture of the old list is laid over
// it, the list's content is replaced underneath while the list is invisible, the picture fades
// out (0.16 s) and the new list fades in (0.29 s, 0.05 s after the switch); 0.34 s after the
// switch both are back at rest (overlay hidden without a picture, list fully opaque, no opacity
// effect on it). A newer switch raises the generation, so the delayed steps of an older one do
// nothing. Times run on the injected interface clock. GUI thread only.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ui/controls/MVInterfaceAnimation.h"
#include "ui/controls/MVInterfaceClock.h"

class QGraphicsOpacityEffect;

inline constexpr double MVTrackListPlaylistTransitionOverlayFadeDuration = 0.16;
inline constexpr double MVTrackListPlaylistTransitionIncomingFadeDelay = 0.05;
inline constexpr double MVTrackListPlaylistTransitionIncomingFadeDuration = 0.29;
inline constexpr double MVTrackListPlaylistTransitionCleanupDelay = 0.34;

// An image stretched over its bounds that every mouse event passes through. It stands in for
// the panels' passthrough image view until that one is shared.
class MVTrackListTransitionOverlayView : public QWidget {
public:
    explicit MVTrackListTransitionOverlayView(QWidget* parent = nullptr);
    const QImage& image() const { return m_image; }
    void setImage(QImage image);
    double alphaValue() const { return m_alpha; }
    void setAlphaValue(double alpha);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    double m_alpha = 1;
};

class MVTrackListTransition : public QObject {
    Q_OBJECT

public:
    explicit MVTrackListTransition(std::shared_ptr<MVInterfaceClock> clock, QObject* parent = nullptr);
    ~MVTrackListTransition() override;

    // The scroll area of the track list; the overlay is made over it, in its parent.
    void attachScrollArea(QWidget* scrollArea);
    QWidget* scrollArea() const { return m_scrollArea; }
    MVTrackListTransitionOverlayView* overlayView() const { return m_overlay; }

    // Runs `block` inside a cross-fade when `animate` holds and the scroll area is shown with
    // a non-empty size in a visible window; else at once.
    void performWithBlock(const std::function<void()>& block, bool animate);
    // What the scroll area shows now; null when it is not in a window or empty.
    QImage snapshotImage() const;

    uint64_t generation() const { return m_generation; }
    // The list's opacity as drawn now (1 without an effect).
    double listAlphaValue() const;
    bool listHasOpacityEffect() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QGraphicsOpacityEffect* mv_listEffect(bool create);
    void mv_schedule(double delay, std::function<void()> step);
    void mv_syncOverlayGeometry();

    std::shared_ptr<MVInterfaceClock> m_clock;
    QPointer<QWidget> m_scrollArea;
    QPointer<MVTrackListTransitionOverlayView> m_overlay;
    QPointer<QGraphicsOpacityEffect> m_effect;
    uint64_t m_generation = 0;
    std::unique_ptr<MVInterfaceAnimation> m_overlayFade;
    std::unique_ptr<MVInterfaceAnimation> m_listFade;
    std::vector<std::unique_ptr<MVInterfaceTimer>> m_timers;
};
