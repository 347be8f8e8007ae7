#pragma once

// The waveform strip's geometry as pure functions: the content rect, the column count, the
// per-column peak heights, the filled outline of one or two bands, the played and loading
// widths, and the seek transition's duration and easing. Points are device-independent pixels;
// y grows downward, so the upper (left-channel) band has the smaller y. No widget needed: any
// thread.

#include <QEasingCurve>
#include <QPainterPath>
#include <QRectF>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

inline constexpr double kMVWaveformContentInset = 2.0;
inline constexpr double kMVWaveformMinimumInsetHeight = 8.0;
inline constexpr double kMVWaveformStereoBandGap = 2.0;
inline constexpr float kMVWaveformSilenceThreshold = 0.0012f;
inline constexpr double kMVWaveformBarHeight = 4.0;
inline constexpr double kMVWaveformProgressEpsilon = 2.220446049250313e-16;

// 0...1; anything not above 0 (NaN included) is 0.
double MVWaveformClampedProgress(double value);
// Seconds; anything not finite or negative is 0 (an infinite duration would make every
// position and time NaN).
double MVWaveformSanitizedDuration(double seconds);
// 1 stays 1, 2 stays 2, anything else is 0.
int64_t MVWaveformNormalizedChannelLayout(int64_t layout);

// The bounds inset by 2 on every side; the bounds unchanged when the inset rect is under 8 high.
QRectF MVWaveformContentRect(const QRectF& bounds);
// Frames in `floatCount` values: whole frames of 2 values for stereo (layout 1), else of 1.
size_t MVWaveformFrameCount(size_t floatCount, int64_t layout);
// One column per device pixel, never more than the frames; 0 without frames.
size_t MVWaveformColumnCount(size_t frameCount, double contentWidth, double scale);

// Column i's height: the largest value (clamped to 0...1, non-finite skipped) of its frames of
// one channel, times the largest half height; 0 for a peak at most 0.0012.
std::vector<double> MVWaveformFillHeights(const float* values, size_t valueCount, size_t channelIndex,
    size_t channelCount, size_t columnCount, double maxHalfHeight);

// A closed outline mirrored about the band's centre line; nothing for no heights or an empty
// rect.
void MVWaveformAppendBand(QPainterPath& path, const QRectF& band, const std::vector<double>& heights);

// The bands a layout draws in a content rect: one for mono (and the automatic code), two for
// stereo (left above right, 2 apart).
struct MVWaveformBandLayout {
    QRectF upperBand; // the mono band, or the left channel
    std::optional<QRectF> lowerBand; // the right channel
    double maxHalfHeight = 0;
};
MVWaveformBandLayout MVWaveformBandLayoutForRect(const QRectF& rect, int64_t layout);

// The filled outline of every band; none without frames or for an empty rect.
std::optional<QPainterPath> MVWaveformCreatePath(
    const float* values, size_t valueCount, int64_t layout, const QRectF& rect, double scale);

// floor(width × min(progress, loading)): the played colour never runs ahead of the loaded part.
double MVWaveformPlayedWidth(double contentWidth, double progress, double loadingProgress);
// floor(width × progress), at least 1 once progress is above 0, at most the width.
double MVWaveformLoadingWidth(double progress, double totalWidth);

// The thin bar shown while there is no waveform: the content's width, 4 high, centred.
QRectF MVWaveformBarRect(const QRectF& contentRect);

// √|to − from| × 0.15 + 0.11 seconds, both clamped first.
double MVWaveformSeekTransitionDuration(double fromProgress, double toProgress);
// The cubic bezier (0.18, 0.88) (0.24, 1.0).
QEasingCurve MVWaveformSeekTransitionEasing();
