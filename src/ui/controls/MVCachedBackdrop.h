#pragma once

// What lies behind a small widget that repaints many times a second (the waveform's played part,
// the elapsed time), kept as one pixmap so that the widget can paint opaque. An opaque widget's
// repaint stops at itself: the panels, glass, shadows and window fill beneath it are not asked
// to draw again on every tick. The pixmap is the window rendered in the widget's rectangle with
// the widget itself and what lies above it left out; it is made again when the widget moves or resizes within the
// window, the device pixel ratio or the appearance changes, or a widget beneath it repaints in
// or next to its rectangle (seen by watching the widget's ancestors' paint events).
//
// Widgets that float above the window's content and change on their own (the particle overlay)
// also paint nothing while a capture runs (`isCapturing`). GUI thread only.

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <vector>

class QPainter;
class QRegion;
class QWidget;

class MVCachedBackdrop : public QObject {
public:
    // Makes `owner` paint opaque (Qt::WA_OpaquePaintEvent); the owner keeps this object and calls
    // `paint` first thing in its paint event.
    explicit MVCachedBackdrop(QWidget* owner);
    ~MVCachedBackdrop() override;

    // Fills `region` (owner coordinates) from the cached backdrop, rendering it first when stale.
    // Returns false while the owner itself is being rendered into a backdrop: it must draw nothing.
    bool paint(QPainter& painter, const QRegion& region);

    // The next paint renders the backdrop again.
    void invalidate() { m_stale = true; }
    bool isStale() const { return m_stale; }
    // How often the backdrop was rendered, and the last one (for tests and the benchmark).
    int captureCount() const { return m_captureCount; }
    const QPixmap& pixmap() const { return m_pixmap; }

    // True while any backdrop is being rendered.
    static bool isCapturing();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mv_watchAncestors();
    void mv_capture();
    void mv_renderBeneath(QPixmap& pixmap) const;

    QWidget* m_owner;
    std::vector<QPointer<QWidget>> m_watched;
    QPixmap m_pixmap;
    QRect m_capturedRect; // in window coordinates
    double m_capturedRatio = 0;
    bool m_stale = true;
    bool m_capturing = false;
    int m_captureCount = 0;
};
