#pragma once

// Keeps the picture of one media file in step with a clock it is given. Two lanes, each with
// its own frame source: the playback lane follows normal playback; the preview lane, opened
// on the first preview request, serves live scrubbing and slider previews and can take the
// playback lane's place when the preview ends. Confined to the player's video queue; the
// snapshots it makes may be read anywhere.

#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "platform/MVURL.h"
#include "playback/MVVideoFrameSource.h"
#include "playback/MVVideoRenderer.h"
#include "playback/MVVideoSessionSnapshot.h"

struct MVVideoSessionDecoderLane {
    explicit MVVideoSessionDecoderLane(std::shared_ptr<MVVideoFrameSource> source);

    std::shared_ptr<MVVideoFrameSource> decoder;
    // Decoded frames in decoding order; at most `MVVideoSession::kFrameQueueCapacity`.
    std::deque<MVVideoFramePtr> frameQueue;
    double lastRequestedPlaybackTime = -1;
    double frameDurationEstimate = 1.0 / 30.0;
    // The last forward decode stopped at its frame budget before reaching its time: the next
    // request continues forward instead of seeking again.
    bool forwardDecodeIncomplete = false;
};

class MVVideoSession {
public:
    static constexpr size_t kFrameQueueCapacity = 12;
    // At most this many frames are decoded by one forward decode, so that a stream whose
    // timestamps never reach the requested time cannot make one refresh decode the whole file.
    static constexpr int kForwardDecodeFrameBudget = 240;

    using Cancellation = std::function<bool()>;
    using SourceOpener = std::function<MVResult<std::shared_ptr<MVVideoFrameSource>>(const MVURL&)>;

    // `alignedDuration` above 0 replaces the source's duration (the player passes the audio's).
    // `previewOpener` opens the preview lane's source; by default an `MVVideoDecoder`.
    MVVideoSession(MVURL mediaURL, std::shared_ptr<MVVideoFrameSource> decoder, double alignedDuration,
        SourceOpener previewOpener = {});

    // YES when the renderer changed (another object, null included).
    bool attachRenderer(std::shared_ptr<MVVideoRenderer> renderer);
    const std::shared_ptr<MVVideoRenderer>& attachedRenderer() const { return m_renderer; }

    std::optional<MVError> presentPlaybackFrameForPlaybackTime(double seconds, bool forceDisplay);
    std::optional<MVError> presentPreviewFrameForPlaybackTime(
        double seconds, bool forceDisplay, const Cancellation& cancelled);
    std::optional<MVError> preparePlaybackForSeekTime(double seconds);
    void promotePreviewLaneToPlaybackLane();
    void clearPresentedFrame();
    MVVideoSessionSnapshotPtr snapshot() const;

    const MVURL& mediaURL() const { return m_mediaURL; }
    double duration() const { return m_duration; }
    double currentFrameTimestamp() const { return m_currentFrameTimestamp; }
    bool hasPresentedFrame() const { return m_hasPresentedFrame; }
    bool hasPreviewLane() const { return m_previewLane != nullptr; }
    const MVVideoSessionDecoderLane& playbackLane() const { return *m_playbackLane; }
    const MVVideoSessionDecoderLane* previewLane() const { return m_previewLane.get(); }

    // The lane rules, as functions of the lane's frame duration.
    static double displayTolerance(double frameDurationEstimate);
    static double maximumForwardRebuildSpan(double frameDurationEstimate, bool previewLane);
    // Index of the latest frame not later than `seconds` (the first frame when all are later);
    // none for an empty queue.
    static std::optional<size_t> selectedFrameIndex(const std::deque<MVVideoFramePtr>& frames, double seconds);

private:
    double mv_clampedPlaybackTime(double seconds) const;
    bool mv_isPreviewLane(const MVVideoSessionDecoderLane& lane) const { return &lane == m_previewLane.get(); }
    double mv_displayTolerance(const MVVideoSessionDecoderLane& lane) const;
    double mv_maximumForwardRebuildSpan(const MVVideoSessionDecoderLane& lane) const;
    MVVideoFramePtr mv_selectFrame(MVVideoSessionDecoderLane& lane, double seconds, bool trimConsumed);
    bool mv_laneNeedsSeekRebuild(const MVVideoSessionDecoderLane& lane, double seconds) const;
    std::optional<MVError> mv_rebuildLane(MVVideoSessionDecoderLane& lane, double seconds);
    std::optional<MVError> mv_decodeLaneForward(MVVideoSessionDecoderLane& lane, double seconds);
    std::optional<MVError> mv_prepareLane(MVVideoSessionDecoderLane& lane, double seconds);
    std::optional<MVError> mv_topOffLane(
        MVVideoSessionDecoderLane& lane, int decodeLimit, const Cancellation& cancelled);
    std::optional<MVError> mv_finalizePreparedLane(MVVideoSessionDecoderLane& lane, double seconds, bool forceDisplay,
        int topOffLimit, const Cancellation& cancelled);
    std::optional<MVError> mv_ensurePreviewLane();
    static void mv_resetLaneState(MVVideoSessionDecoderLane& lane);
    static void mv_appendFrame(MVVideoSessionDecoderLane& lane, MVVideoFramePtr frame);

    MVURL m_mediaURL;
    int64_t m_videoStreamIndex = 0;
    double m_duration = 0;
    double m_currentFrameTimestamp = 0;
    MVVideoSize m_naturalSize;
    int m_displayRotationQuarterTurns = 0;
    double m_nominalFrameRate = 0;
    std::string m_codecName;
    std::unique_ptr<MVVideoSessionDecoderLane> m_playbackLane;
    std::unique_ptr<MVVideoSessionDecoderLane> m_previewLane;
    std::shared_ptr<MVVideoRenderer> m_renderer;
    bool m_hasPresentedFrame = false;
    double m_lastPresentedPlaybackTime = -1;
    SourceOpener m_previewOpener;
};
