#pragma once

// Hands the frames a video session chooses to a frame sink, at once, and empties the sink's
// picture when the presentation jumps (back by more than a millisecond, or forward by more
// than three frames and a quarter second). Timing state belongs to the player's video queue;
// `updatePresentationPixelSize` is for the GUI thread. The sink is held weakly: the view owns it.

#include <atomic>
#include <memory>

#include "playback/MVVideoFrameSink.h"

class MVVideoRenderer {
public:
    explicit MVVideoRenderer(std::weak_ptr<MVVideoFrameSink> sink);

    // The view's pixel size after its layout; kept for the presenter, read by nothing here.
    void updatePresentationPixelSize(MVVideoSize size);
    MVVideoSize presentationPixelSize() const;

    // Video queue. A null frame clears the picture.
    void displayVideoFrame(const MVVideoFramePtr& frame, bool presentationDiscontinuity = false);
    // Video queue: forgets the last displayed time and empties the picture.
    void resetPresentationTiming();
    void clearFrame();

    // The jump rule: whether the picture is emptied before `frame` is shown.
    bool shouldResetPresentationTimingForFrame(const MVVideoFrame* frame, bool presentationDiscontinuity) const;

    // Seconds of the last frame handed to the sink; -1 for none since creation or a reset.
    double lastDisplayedPresentationTime() const { return m_lastDisplayedPresentationTime; }

private:
    std::weak_ptr<MVVideoFrameSink> m_sink;
    double m_lastDisplayedPresentationTime = -1;
    std::atomic<double> m_presentationPixelWidth{0};
    std::atomic<double> m_presentationPixelHeight{0};
};
