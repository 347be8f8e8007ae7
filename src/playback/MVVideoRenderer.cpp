/*
 * Each frame's time is compared with that of the frame shown before it, and a jump empties the
 * sink before the new frame is enqueued. displayVideoFrame applies the rule and then records the
 * new time, while resetPresentationTiming sets the time to -1, so the next frame counts as the
 * first and causes no second clear. The pixel size is separate state, kept in atomics because it
 * crosses threads.
 */
#include "playback/MVVideoRenderer.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kBackwardJumpSeconds = 0.001;
constexpr double kDefaultFrameDuration = 1.0 / 30.0;
constexpr double kForwardJumpFrames = 3.0;
constexpr double kForwardJumpMinimumSeconds = 0.25;
} // namespace

MVVideoRenderer::MVVideoRenderer(std::weak_ptr<MVVideoFrameSink> sink)
    : m_sink(std::move(sink))
{
}

void MVVideoRenderer::updatePresentationPixelSize(MVVideoSize size)
{
    m_presentationPixelWidth.store(size.width, std::memory_order_relaxed);
    m_presentationPixelHeight.store(size.height, std::memory_order_relaxed);
}

MVVideoSize MVVideoRenderer::presentationPixelSize() const
{
    return {m_presentationPixelWidth.load(std::memory_order_relaxed),
        m_presentationPixelHeight.load(std::memory_order_relaxed)};
}

bool MVVideoRenderer::shouldResetPresentationTimingForFrame(
    const MVVideoFrame* frame, bool presentationDiscontinuity) const
{
    if (presentationDiscontinuity || frame == nullptr) {
        return true;
    }
    if (m_lastDisplayedPresentationTime < 0) {
        return false;
    }
    const double delta = frame->presentationTime() - m_lastDisplayedPresentationTime;
    if (delta < -kBackwardJumpSeconds) {
        return true;
    }
    const double frameDuration
        = (std::isfinite(frame->duration()) && frame->duration() > 0) ? frame->duration() : kDefaultFrameDuration;
    // At 30 fps three frames last 0.1 s, so the 0.25 s floor decides; at 10 fps the limit is 0.3
    // s.
    return delta > std::max(kForwardJumpFrames * frameDuration, kForwardJumpMinimumSeconds);
}

void MVVideoRenderer::displayVideoFrame(const MVVideoFramePtr& frame, bool presentationDiscontinuity)
{
    if (!frame) {
        clearFrame();
        return;
    }
    const std::shared_ptr<MVVideoFrameSink> sink = m_sink.lock();
    if (!sink) {
        return;
    }
    const bool jumped = shouldResetPresentationTimingForFrame(frame.get(), presentationDiscontinuity);
    // The jump test above needs the previous time, so it has to run before this store. A vanished
    // sink returns earlier and leaves the time unchanged.
    m_lastDisplayedPresentationTime = frame->presentationTime();
    if (jumped) {
        sink->clear();
    }
    sink->enqueueFrame(frame);
}

void MVVideoRenderer::resetPresentationTiming()
{
    m_lastDisplayedPresentationTime = -1;
    if (const std::shared_ptr<MVVideoFrameSink> sink = m_sink.lock()) {
        sink->clear();
    }
}

void MVVideoRenderer::clearFrame()
{
    resetPresentationTiming();
}
