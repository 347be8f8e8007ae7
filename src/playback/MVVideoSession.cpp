/*
 * Turns a requested clock time into a displayed frame. A request is clamped, then mv_prepareLane
 * either seeks or decodes forward until the lane's queue reaches the time, and
 * mv_finalizePreparedLane selects the frame, hands it to the renderer if it differs from the last
 * one, and decodes a few frames ahead. Playback and preview requests share these steps and the
 * presentation state, but each lane keeps its own decoder position and queue. Which rules apply to
 * a lane depends on which of the two owning pointers holds it, so moving a lane to the playback
 * pointer also changes its rules.
 */
#include "playback/MVVideoSession.h"

#include <algorithm>
#include <cmath>

#include "playback/MVVideoDecoder.h"

namespace {
constexpr double kMinimumDisplayTolerance = 0.001;
constexpr double kPlaybackRebuildFrames = 48;
constexpr double kPlaybackRebuildMinimumSeconds = 1.0;
constexpr double kPreviewRebuildFrames = 72;
constexpr double kPreviewRebuildMinimumSeconds = 2.5;
constexpr int kPlaybackTopOffLimit = 2;
constexpr int kPreviewTopOffLimit = 4;

MVResult<std::shared_ptr<MVVideoFrameSource>> mv_openDecoder(const MVURL& url)
{
    auto decoder = MVVideoDecoder::createWithURL(url);
    if (!decoder) {
        return decoder.error();
    }
    return std::shared_ptr<MVVideoFrameSource>(std::move(decoder.value()));
}
} // namespace

MVVideoSessionDecoderLane::MVVideoSessionDecoderLane(std::shared_ptr<MVVideoFrameSource> source)
    : decoder(std::move(source))
{
    // A null source or a rate of 0 falls back to 1/30 s. The display tolerance and the rebuild
    // span both scale with this estimate.
    const double rate = decoder ? decoder->nominalFrameRate() : 0;
    frameDurationEstimate = rate > 0 ? 1.0 / rate : 1.0 / 30.0;
}

MVVideoSession::MVVideoSession(
    MVURL mediaURL, std::shared_ptr<MVVideoFrameSource> decoder, double alignedDuration, SourceOpener previewOpener)
    : m_mediaURL(std::move(mediaURL))
    , m_previewOpener(previewOpener ? std::move(previewOpener) : SourceOpener(mv_openDecoder))
{
    // The source must not be null here. Its facts are copied out first because the last statement
    // moves it into the playback lane.
    m_videoStreamIndex = decoder->streamIndex();
    m_duration = alignedDuration > 0 ? alignedDuration : decoder->duration();
    m_naturalSize = decoder->naturalSize();
    m_displayRotationQuarterTurns = decoder->displayRotationQuarterTurns();
    m_nominalFrameRate = decoder->nominalFrameRate();
    m_codecName = decoder->codecName();
    m_playbackLane = std::make_unique<MVVideoSessionDecoderLane>(std::move(decoder));
}

double MVVideoSession::displayTolerance(double frameDurationEstimate)
{
    // Half a frame, about 0.0167 s at 30 fps; the 1 ms floor takes over only above 500 fps.
    return std::max(frameDurationEstimate * 0.5, kMinimumDisplayTolerance);
}

double MVVideoSession::maximumForwardRebuildSpan(double frameDurationEstimate, bool previewLane)
{
    if (previewLane) {
        // At 30 fps 72 frames last 2.4 s, so the 2.5 s floor applies, while the playback lane gets
        // 48 frames, or 1.6 s. Beyond the span a seek replaces decoding every frame in between.
        return std::max(kPreviewRebuildFrames * frameDurationEstimate, kPreviewRebuildMinimumSeconds);
    }
    return std::max(kPlaybackRebuildFrames * frameDurationEstimate, kPlaybackRebuildMinimumSeconds);
}

std::optional<size_t> MVVideoSession::selectedFrameIndex(const std::deque<MVVideoFramePtr>& frames, double seconds)
{
    if (frames.empty()) {
        return std::nullopt;
    }
    size_t selected = 0;
    for (size_t index = 0; index < frames.size(); ++index) {
        // The scan stops at the first later frame, so it counts on the queue's times not going
        // backwards. With times 0, 0.033 and 0.067, a request for 0.05 selects index 1.
        if (frames[index]->presentationTime() > seconds) {
            break;
        }
        selected = index;
    }
    return selected;
}

double MVVideoSession::mv_clampedPlaybackTime(double seconds) const
{
    // NaN has to be replaced first, since comparisons with it are false and the limits below would
    // not reliably remove it.
    double time = std::isnan(seconds) ? 0 : seconds;
    if (m_duration > 0) {
        time = std::min(time, m_duration);
    }
    return std::max(time, 0.0);
}

double MVVideoSession::mv_displayTolerance(const MVVideoSessionDecoderLane& lane) const
{
    return displayTolerance(lane.frameDurationEstimate);
}

double MVVideoSession::mv_maximumForwardRebuildSpan(const MVVideoSessionDecoderLane& lane) const
{
    return maximumForwardRebuildSpan(lane.frameDurationEstimate, mv_isPreviewLane(lane));
}

MVVideoFramePtr MVVideoSession::mv_selectFrame(MVVideoSessionDecoderLane& lane, double seconds, bool trimConsumed)
{
    const std::optional<size_t> index = selectedFrameIndex(lane.frameQueue, seconds);
    if (!index) {
        return nullptr;
    }
    MVVideoFramePtr frame = lane.frameQueue[*index];
    // Drops only the frames before the chosen one, which moves to the front and can be selected
    // again by the next request. If index 2 of five frames is chosen, two are erased and three
    // remain.
    if (trimConsumed && *index > 0 && lane.frameQueue.size() > 1) {
        lane.frameQueue.erase(lane.frameQueue.begin(), lane.frameQueue.begin() + static_cast<ptrdiff_t>(*index));
    }
    return frame;
}

bool MVVideoSession::mv_laneNeedsSeekRebuild(const MVVideoSessionDecoderLane& lane, double seconds) const
{
    if (lane.frameQueue.empty()) {
        return true;
    }
    const double tolerance = mv_displayTolerance(lane);
    // The playback lane has trimmed the frames it passed, so going back by more than the tolerance
    // needs a seek. The preview lane is not trimmed and may step back within its queue.
    if (!mv_isPreviewLane(lane) && lane.lastRequestedPlaybackTime >= 0
        && lane.lastRequestedPlaybackTime > seconds + tolerance) {
        return true;
    }
    // Even the oldest queued frame is too late, and decoding forward cannot produce an earlier
    // one.
    if (lane.frameQueue.front()->presentationTime() > seconds + tolerance) {
        return true;
    }
    // A forward decode that ran out of budget keeps going forward rather than seeking back to
    // the same key frame again.
    if (lane.forwardDecodeIncomplete) {
        return false;
    }
    return seconds > lane.frameQueue.back()->presentationTime() + mv_maximumForwardRebuildSpan(lane);
}

void MVVideoSession::mv_appendFrame(MVVideoSessionDecoderLane& lane, MVVideoFramePtr frame)
{
    lane.frameQueue.push_back(std::move(frame));
    // Evicting from the front keeps the newest frames, so a long forward decode ends with those
    // closest to the requested time.
    while (lane.frameQueue.size() > kFrameQueueCapacity) {
        lane.frameQueue.pop_front();
    }
}

std::optional<MVError> MVVideoSession::mv_decodeLaneForward(MVVideoSessionDecoderLane& lane, double seconds)
{
    const double tolerance = mv_displayTolerance(lane);
    for (int decoded = 0;; ++decoded) {
        // Tested before each decode, so a lane that already reaches the time decodes nothing. At
        // 30 fps a last frame at 1.0 s satisfies a request for 1.01 s.
        if (!lane.frameQueue.empty() && lane.frameQueue.back()->presentationTime() + tolerance >= seconds) {
            lane.forwardDecodeIncomplete = false;
            return std::nullopt;
        }
        // Stopping here is not an error: the frames decoded so far stay queued and one of them can
        // be shown. The target test comes first, so the 240th frame can still complete the
        // request.
        if (decoded >= kForwardDecodeFrameBudget) {
            lane.forwardDecodeIncomplete = true;
            return std::nullopt;
        }
        MVResult<MVVideoFramePtr> next = lane.decoder->decodeNextFrame();
        if (!next) {
            return next.error();
        }
        // A null frame without an error is the end of the stream. The queue keeps the last frames,
        // so a time past the end still selects a picture.
        if (!next.value()) {
            lane.forwardDecodeIncomplete = false;
            return std::nullopt;
        }
        mv_appendFrame(lane, std::move(next.value()));
    }
}

std::optional<MVError> MVVideoSession::mv_rebuildLane(MVVideoSessionDecoderLane& lane, double seconds)
{
    // The queue is emptied before the seek, so if seeking fails the next request finds it empty
    // and seeks again.
    lane.frameQueue.clear();
    lane.forwardDecodeIncomplete = false;
    if (auto error = lane.decoder->seekToTime(seconds)) {
        return error;
    }
    return mv_decodeLaneForward(lane, seconds);
}

std::optional<MVError> MVVideoSession::mv_prepareLane(MVVideoSessionDecoderLane& lane, double seconds)
{
    if (mv_laneNeedsSeekRebuild(lane, seconds)) {
        return mv_rebuildLane(lane, seconds);
    }
    return mv_decodeLaneForward(lane, seconds);
}

std::optional<MVError> MVVideoSession::mv_topOffLane(
    MVVideoSessionDecoderLane& lane, int decodeLimit, const Cancellation& cancelled)
{
    int added = 0;
    // The capacity test keeps this loop from evicting frames: with 11 of 12 places filled, one
    // frame is added even if the limit is 4.
    while (lane.frameQueue.size() < kFrameQueueCapacity && added < decodeLimit) {
        // Playback passes an empty function, which must not be called. Cancelling ends the
        // read-ahead without an error and keeps the frames already added.
        if (cancelled && cancelled()) {
            return std::nullopt;
        }
        MVResult<MVVideoFramePtr> next = lane.decoder->decodeNextFrame();
        if (!next) {
            return next.error();
        }
        if (!next.value()) {
            return std::nullopt;
        }
        mv_appendFrame(lane, std::move(next.value()));
        ++added;
    }
    return std::nullopt;
}

std::optional<MVError> MVVideoSession::mv_finalizePreparedLane(
    MVVideoSessionDecoderLane& lane, double seconds, bool forceDisplay, int topOffLimit, const Cancellation& cancelled)
{
    // Trimming depends on the lane's present role, so a preview lane just moved to playback is
    // trimmed from here on.
    const MVVideoFramePtr frame = mv_selectFrame(lane, seconds, !mv_isPreviewLane(lane));
    lane.lastRequestedPlaybackTime = seconds;
    if (!frame) {
        return std::nullopt;
    }
    const double previousTimestamp = m_currentFrameTimestamp;
    m_currentFrameTimestamp = frame->presentationTime();
    if (m_renderer) {
        const double tolerance = mv_displayTolerance(lane);
        const bool wentBack = m_lastPresentedPlaybackTime >= 0 && m_lastPresentedPlaybackTime > seconds + tolerance;
        // Requests often come faster than frames change. When the same frame is selected twice the
        // difference is 0, and it is not enqueued again unless forced.
        const bool show = forceDisplay || !m_hasPresentedFrame
            || std::fabs(frame->presentationTime() - previousTimestamp) >= tolerance;
        if (show) {
            // Resetting first sets the renderer's last time to -1, so displayVideoFrame does not
            // clear the sink a second time for the same jump.
            if (forceDisplay || wentBack) {
                m_renderer->resetPresentationTiming();
            }
            m_renderer->displayVideoFrame(frame);
            m_hasPresentedFrame = true;
        }
    }
    m_lastPresentedPlaybackTime = seconds;
    // Reading ahead comes after the display so that it does not delay the picture. A decoding
    // error here is returned although the frame was already handled.
    return mv_topOffLane(lane, topOffLimit, cancelled);
}

bool MVVideoSession::attachRenderer(std::shared_ptr<MVVideoRenderer> renderer)
{
    if (renderer == m_renderer) {
        return false;
    }
    m_renderer = std::move(renderer);
    return true;
}

std::optional<MVError> MVVideoSession::presentPlaybackFrameForPlaybackTime(double seconds, bool forceDisplay)
{
    const double time = mv_clampedPlaybackTime(seconds);
    if (!m_renderer) {
        // Nothing is decoded without a renderer, but the time is kept, so a later request well
        // before it is recognized as a step back.
        m_playbackLane->lastRequestedPlaybackTime = time;
        return std::nullopt;
    }
    if (auto error = mv_prepareLane(*m_playbackLane, time)) {
        return error;
    }
    return mv_finalizePreparedLane(*m_playbackLane, time, forceDisplay, kPlaybackTopOffLimit, {});
}

std::optional<MVError> MVVideoSession::mv_ensurePreviewLane()
{
    if (m_previewLane) {
        return std::nullopt;
    }
    auto source = m_previewOpener(m_mediaURL);
    if (!source) {
        return source.error();
    }
    m_previewLane = std::make_unique<MVVideoSessionDecoderLane>(std::move(source.value()));
    return std::nullopt;
}

std::optional<MVError> MVVideoSession::presentPreviewFrameForPlaybackTime(
    double seconds, bool forceDisplay, const Cancellation& cancelled)
{
    const double time = mv_clampedPlaybackTime(seconds);
    if (!m_renderer) {
        return std::nullopt;
    }
    if (auto error = mv_ensurePreviewLane()) {
        return error;
    }
    if (auto error = mv_prepareLane(*m_previewLane, time)) {
        return error;
    }
    return mv_finalizePreparedLane(*m_previewLane, time, forceDisplay, kPreviewTopOffLimit, cancelled);
}

std::optional<MVError> MVVideoSession::preparePlaybackForSeekTime(double seconds)
{
    const double time = mv_clampedPlaybackTime(seconds);
    if (m_previewLane) {
        // Prepared while it is still the preview lane, so the wider preview span applies and its
        // queued frames may serve the seek. On an error neither lane has been replaced.
        if (auto error = mv_prepareLane(*m_previewLane, time)) {
            return error;
        }
        // The old playback lane is destroyed here and the preview pointer becomes null, so the
        // next preview request opens a new source.
        m_playbackLane = std::move(m_previewLane);
    } else if (auto error = mv_prepareLane(*m_playbackLane, time)) {
        return error;
    }
    return mv_finalizePreparedLane(*m_playbackLane, time, true, kPlaybackTopOffLimit, {});
}

void MVVideoSession::promotePreviewLaneToPlaybackLane()
{
    if (!m_previewLane) {
        return;
    }
    m_playbackLane = std::move(m_previewLane);
    if (m_renderer) {
        m_renderer->resetPresentationTiming();
    }
    // Makes the next selected frame show even if its time equals the current timestamp, since the
    // reset above emptied the picture.
    m_hasPresentedFrame = false;
    m_lastPresentedPlaybackTime = -1;
}

void MVVideoSession::mv_resetLaneState(MVVideoSessionDecoderLane& lane)
{
    lane.frameQueue.clear();
    lane.lastRequestedPlaybackTime = -1;
    lane.forwardDecodeIncomplete = false;
}

void MVVideoSession::clearPresentedFrame()
{
    if (m_renderer) {
        m_renderer->clearFrame();
    }
    m_currentFrameTimestamp = 0;
    m_hasPresentedFrame = false;
    m_lastPresentedPlaybackTime = -1;
    // The playback lane keeps its decoder but loses its queue, so the next request has to seek.
    // The preview lane is destroyed altogether.
    mv_resetLaneState(*m_playbackLane);
    if (m_previewLane) {
        mv_resetLaneState(*m_previewLane);
        m_previewLane.reset();
    }
}

MVVideoSessionSnapshotPtr MVVideoSession::snapshot() const
{
    auto snapshot
        = std::make_shared<MVVideoSessionSnapshot>(MVVideoSessionSnapshot{m_mediaURL, m_videoStreamIndex, m_duration,
            m_currentFrameTimestamp, m_naturalSize, m_displayRotationQuarterTurns, m_nominalFrameRate, m_codecName});
    return snapshot;
}
