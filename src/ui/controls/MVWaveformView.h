#pragma once

// The waveform strip of the control panel: the overview waveform of the playing file, the part
// already played (in the theme's waveform accent), how far the analysis has got, and where the
// key changes. It is also the seek control: a click seeks, a press-and-drag scrubs; every step
// is reported as the synchronous `waveformViewChanged` signal, during which the receiver reads
// `interactionPhase()`, `interactionTime()` and `interactionVelocity()`.
//
// Without samples it shows a grey bar (and the accent-muted loading bar growing with the loading
// progress); with samples, the waveform revealed from the left up to the loading progress. The
// filled path is cached per content size, samples, layout and backing scale; a progress change
// repaints only the strip between the old and the new played width, opaque over a cached copy of
// what lies behind the view, so that nothing beneath it repaints on a tick. A burst of resizes shows the
// cached path scaled and rebuilds it 100 ms after the last. The seek transition and the key
// overlay's fade run on an interface clock. Starts disabled. GUI thread only.

#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "analysis/waveform/MVWaveformTypes.h"
#include "ui/controls/MVInterfaceClock.h"
#include "ui/controls/MVWaveformGeometry.h"
#include "ui/controls/MVWaveformInteraction.h"
#include "ui/controls/MVWaveformKeyMarkers.h"

class MVCachedBackdrop;
class MVInterfaceAnimation;
class QTimer;

inline constexpr int kMVWaveformResizeSettleMilliseconds = 100;

class MVWaveformView : public QWidget, private MVWaveformInteractionHost {
    Q_OBJECT

public:
    explicit MVWaveformView(QWidget* parent = nullptr);
    ~MVWaveformView() override;

    // The time of the seek transition and the overlay's fade; none: the system's. What runs on
    // the old clock ends where it was going.
    void setInterfaceClock(std::shared_ptr<MVInterfaceClock> clock);

    const MVWaveformSamples& waveformSamples() const { return m_samples; }
    // Equal samples (the same object or the same bytes) change nothing; empty samples also stop
    // a seek transition.
    void setWaveformSamples(MVWaveformSamples samples);
    int64_t waveformChannelLayout() const { return m_channelLayout; }
    // 0 mono, 1 stereo; 2 (automatic) is drawn as mono; anything else becomes 0.
    void setWaveformChannelLayout(int64_t layout);
    double progress() const { return m_progress; }
    // Clamped to 0...1 (NaN is 0); moves the played region without animation.
    void setProgress(double progress);
    double loadingProgress() const { return m_loadingProgress; }
    void setLoadingProgress(double progress);
    double mediaDuration() const { return m_mediaDuration; }
    // Negative or not finite: 0.
    void setMediaDuration(double seconds);
    const MVWaveformKeyModulationMarkers& keyModulationMarkers() const { return m_markers; }
    void setKeyModulationMarkers(MVWaveformKeyModulationMarkers markers);

    // From press to the end of the gesture; the timeline refresh leaves `progress` alone then.
    bool isScrubbing() const { return m_interaction.isTracking(); }
    bool isLiveAudioScrubbing() const { return m_interaction.isLiveScrubbing(); }
    int64_t interactionPhase() const { return m_interaction.phase(); }
    double interactionTime() const { return m_interaction.time(); }
    double interactionVelocity() const { return m_interaction.velocity(); }
    // Ends a gesture from outside (lost focus, shutdown) without a report.
    void cancelInteraction();

    // Sets the progress to `to` and animates the played region there from the width on screen
    // (bezier 0.18, 0.88, 0.24, 1.0; √|to − from| × 0.15 + 0.11 s). Widths under half a point
    // apart jump.
    void animateSeekTransition(double fromProgress, double toProgress);
    void removeSeekTransitionAnimations();
    bool isSeekTransitionRunning() const;
    // Seconds of the running (or last) transition, and the played widths it runs between.
    double seekTransitionDuration() const;
    double seekTransitionStartWidth() const { return m_seekStartWidth; }
    double seekTransitionEndWidth() const { return m_seekEndWidth; }

    QRectF waveformContentRect() const { return MVWaveformContentRect(QRectF(rect())); }
    // floor(content width × min(progress, loading)).
    double playedWidth() const;
    // The played width drawn now (mid-transition: the animated one).
    double displayedPlayedWidth() const;
    double keyOverlayOpacity() const { return m_overlayOpacity; }
    // While the overlay fades (enabled 1, disabled 0.55 over 0.18 s), and where it fades from and to.
    bool isKeyOverlayFading() const;
    double keyOverlayFadeStartOpacity() const { return m_overlayStart; }
    double keyOverlayFadeTargetOpacity() const { return m_overlayTarget; }
    bool isWaveformPresent() const;

    // For tests and the benchmark: how often the path was built, and the last one.
    int pathBuildCount() const { return m_pathBuildCount; }
    const std::optional<QPainterPath>& cachedPath() const { return m_cachedPath; }
    QSizeF cachedPathSize() const { return m_cachedSize; }
    size_t cachedColumnCount() const { return m_cachedColumnCount; }
    // The markers placed for the current size, duration and markers.
    const std::vector<MVWaveformPlacedKeyMarker>& placedKeyMarkers() const { return m_placedMarkers; }
    const MVCachedBackdrop& cachedBackdrop() const { return *m_backdrop; }
    // Builds the path now if needed (as a paint would).
    void rebuildWaveformPathIfNeeded();
    // Runs the deferred rebuild that follows a burst of resizes.
    void finishResizeBurst();
    bool isInResizeBurst() const { return m_resizeBurst; }
    // Scripted gestures: the hold timer's timeout.
    void handleHoldTimeout();

signals:
    // The action: sent synchronously for every gesture step.
    void waveformViewChanged(MVWaveformView* view);

protected:
    // The device pixels per point; the window's ratio.
    virtual double resolvedContentsScale() const;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool interactionEnabled() const override { return isEnabled(); }
    double interactionMediaDuration() const override { return m_mediaDuration; }
    double interactionProgress() const override { return m_progress; }
    QRectF interactionContentRect() const override { return waveformContentRect(); }
    void interactionSetProgress(double progress) override { setProgress(progress); }
    void interactionAnimateSeekTransition(double fromProgress, double toProgress) override
    {
        animateSeekTransition(fromProgress, toProgress);
    }
    void interactionSendAction() override { emit waveformViewChanged(this); }

    void invalidateWaveformGeometryCache();
    void rebuildKeyMarkerOverlay();
    void updateOverlayOpacity();
    void repaintPlayedStrip(double oldWidth, double newWidth);

    MVWaveformSamples m_samples;
    int64_t m_channelLayout = 0;
    double m_progress = 0;
    double m_loadingProgress = 0;
    double m_mediaDuration = 0;
    MVWaveformKeyModulationMarkers m_markers;
    std::vector<MVWaveformPlacedKeyMarker> m_placedMarkers;

    std::optional<QPainterPath> m_cachedPath;
    QSizeF m_cachedSize;
    size_t m_cachedColumnCount = 0;
    double m_cachedScale = 0;
    int m_pathBuildCount = 0;
    bool m_resizeBurst = false;
    QTimer* m_resizeTimer = nullptr;
    QTimer* m_holdTimer = nullptr;

    // The path filled once in each colour at device resolution, so that a frame only copies
    // pixels; rebuilt when the path, its size, the scale or a colour changes.
    struct FilledWaveform {
        QImage unplayed;
        QImage played;
        int pathGeneration = -1;
        QSizeF size;
        double scale = 0;
        QColor unplayedColor;
        QColor playedColor;
    };
    const FilledWaveform& filledWaveform(
        const QPainterPath& path, const QSizeF& size, const QColor& unplayed, const QColor& played);
    FilledWaveform m_filled;

    MVCachedBackdrop* m_backdrop = nullptr;
    MVWaveformInteraction m_interaction{*this};
    std::shared_ptr<MVInterfaceClock> m_clock = MVMakeSystemInterfaceClock();
    std::unique_ptr<MVInterfaceAnimation> m_seekAnimation;
    double m_seekStartWidth = 0;
    double m_seekEndWidth = 0;
    double m_seekDisplayedWidth = 0;
    double m_seekDuration = 0;
    std::unique_ptr<MVInterfaceAnimation> m_fadeAnimation;
    double m_overlayOpacity = 1.0;
    double m_overlayStart = 1.0;
    double m_overlayTarget = 1.0;
};
