#pragma once

// A file's tempo hint: the BPM the file itself suggests before any analysis, from tags, XML
// segments, the bext Description, an acid chunk, a loop length that fills the duration, or a
// tempo in the file name. 0 means no hint. Free functions; any thread (the shared patterns
// are built once, safely under concurrent first use).

#include <filesystem>
#include <vector>

#include "media/MVFFmpegMetadataLookup.h"

// The tempo of the first source that gives one (tags, XML, bext, acid, one loop candidate,
// a file-name tempo confirmed by a loop candidate), else 0.
double MVFFmpegResolvedMetadataTempo(const AVDictionary* stream, const AVDictionary* container,
    const std::vector<std::string>& xmlSegments, const MVOptionalText& bextDescription,
    const std::filesystem::path& file, double acidTempo, double durationSeconds);

// The first number of the text ("," read as "."), when it lies in (0, 1000]; else 0.
double MVFFmpegParsedMetadataTempoValue(const MVOptionalText& text);
// The whole-number tempos from 70 to 220 at which 1, 2, 4, 8 or 16 bars of 4 beats fill the
// duration (up to 32 s) within 0.02 BPM, in bar-count order without repeats.
std::vector<int> MVFFmpegLoopTempoCandidatesFromDuration(double durationSeconds);
int MVFFmpegRoundedLoopTempoCandidate(double rawBPM);
// A number from 70 to 220 followed by "bpm" in the file name (extension removed), else 0.
int MVFFmpegFilenameTempoHint(const std::filesystem::path& file);
