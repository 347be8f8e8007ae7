#pragma once

// Timecode of a media file: the start and end of the file in timecode ("01:00:00.000 →
// 01:00:10.000" or "01:00:00;00 → 01:00:10;00") and the timecode frame rate ("29.97 fps DF"),
// from a broadcast-WAV sample reference, a timecode text, a rate and a drop-frame flag found in
// tags, in "key=value" lines of comment and description tags, in the WAV's XML chunks and in
// its bext description. Plain functions without state; any thread. Tag lists are only read.

#include <cstdint>
#include <optional>
#include <string>

#include "media/MVFFmpegMetadataLookup.h"
#include "media/MVFFmpegWaveMetadataProbe.h"

struct MVFFmpegParsedTimecodeRate {
    double rate = 0; // frames per second; 0 unless hasRate
    bool hasRate = false;
    bool hasDropFrameHint = false;
    bool dropFrame = false;
};

// The range text, or none. `waveProbe` may be null (not a WAV-family file).
MVOptionalText MVFFmpegDetectedTimecodeRange(const AVDictionary* stream, const AVDictionary* container,
    const MVFFmpegWaveMetadataProbeResult* waveProbe, int64_t sampleRate, double durationSeconds);
// "<rate> fps" or "<rate> fps DF", or none when the file states no rate. `timecodeText` is the
// start timecode found in the tags (a ";" in it hints at drop frame).
MVOptionalText MVFFmpegDetectedTimecodeFrameRateDisplayString(const AVDictionary* stream, const AVDictionary* container,
    const MVFFmpegWaveMetadataProbeResult* waveProbe, const MVOptionalText& timecodeText);
// The start timecode text of the tags (stream before container).
MVOptionalText MVFFmpegDetectedTimecodeText(const AVDictionary* stream, const AVDictionary* container);

MVOptionalText MVFFmpegTimecodeRangeFromSampleReference(
    const MVOptionalText& text, int64_t sampleRate, double durationSeconds);
// "hh:mm:ss(.fff)" as seconds.
bool MVFFmpegParseWallClockTimecodeString(const MVOptionalText& text, double* seconds);
// "hh:mm:ss:ff" or "hh:mm:ss;ff" at `nominalFramesPerSecond` as a frame count and its last separator.
bool MVFFmpegParseFrameTimecodeString(
    const MVOptionalText& text, int64_t nominalFramesPerSecond, int64_t* frameCount, std::string* separator);
std::string MVFFmpegFormattedClockTimecodeFromSeconds(double seconds);
std::string MVFFmpegFormattedFrameTimecodeFromFrames(
    int64_t frameCount, int64_t nominalFramesPerSecond, const MVOptionalText& separator);

MVOptionalText MVFFmpegDetectedTimecodeRateValue(
    const AVDictionary* stream, const AVDictionary* container, const MVFFmpegWaveMetadataProbeResult* waveProbe);
MVOptionalText MVFFmpegDetectedTimecodeFlagValue(
    const AVDictionary* stream, const AVDictionary* container, const MVFFmpegWaveMetadataProbeResult* waveProbe);
MVFFmpegParsedTimecodeRate MVFFmpegParseTimecodeRateMetadataValue(const MVOptionalText& text);
// 24 for 23.976, 30 for 29.97, the rounded rate for other whole rates, 0 when there is none.
int64_t MVFFmpegNominalFramesPerSecondFromMetadataValue(const MVOptionalText& text);
// Whether the text says drop frame or non-drop frame; `dropFrame` receives which.
bool MVFFmpegResolveDropFrameHintFromString(const MVOptionalText& text, bool* dropFrame);
// A finite decimal number, or a quotient "a/b" of two of them.
bool MVFFmpegScanDouble(const MVOptionalText& text, double* value);
// "%.3f" without trailing zeros and without a trailing ".".
std::string MVFFmpegFormattedTrimmedDecimalString(double value);
