#pragma once

// The waveform disk cache: one small file per audio file, sample count, layout and channel in
// the "WaveformCache" folder of the application's caches, keyed by the SHA-256 of a signature
// that includes the audio file's size and modification time (an edited file gets a new key; its
// old entry ages out). Entries unused for 30 days go first, then the least recently used until
// at most 240 files and 96 MiB remain.
//
// Entry file, integers little-endian:
//   0   4  magic 0x57415645 (bytes "EVAW")     8  8  sample count n
//   4   4  format version 1                    16 8  payload length in bytes
//   24  payload: 32-bit floats, little-endian (n for mono, 2n interleaved for stereo)
// Nothing follows the payload; any other file under an entry's name is deleted on reading.
//
// Reads and writes run on the requesting thread (several at once is fine: an entry is replaced
// in one rename, never flushed to disk since every read checks it);
// pruning runs on the serial queue "com.morvane.waveform.cache.prune". Every file-system failure
// is silent: a failed read is a miss, a failed write leaves no entry.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/waveform/MVWaveformTypes.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"

inline constexpr const char* MVWaveformCacheVersion = "12";
inline constexpr uint32_t MVWaveformCacheFileMagic = 0x57415645;
inline constexpr uint32_t MVWaveformCacheFileVersion = 1;
inline constexpr size_t MVWaveformCacheHeaderLength = 24;
inline constexpr size_t MVWaveformCacheMaximumEntryCount = 240;
inline constexpr uint64_t MVWaveformCacheMaximumTotalBytes = 100663296; // 96 MiB
inline constexpr double MVWaveformCacheMaximumEntryAge = 2592000.0; // 30 days
inline constexpr double MVWaveformCacheAccessRefreshInterval = 43200.0; // 12 hours
inline constexpr double MVWaveformCachePruneInterval = 900.0;
// A temporary file of an interrupted write older than this is removed by the prune.
inline constexpr double MVWaveformCacheStaleTemporaryAge = 3600.0;

// "12|path|size|mtime|n|layout|channel", the modification time in seconds since 2001-01-01 UTC
// with six decimals; none for a missing or non-file URL or an empty path.
std::optional<std::string> MVWaveformAnalyzerCacheSignatureForFileURL(
    const std::optional<MVURL>& url, uint64_t sampleCount, int64_t layout, int64_t selectedChannelIndex);
// 64 lower-case hexadecimal digits.
std::string MVWaveformAnalyzerSHA256String(const std::string& text);

// The folder, resolved once per process (a legacy folder in application support is merged in).
std::optional<MVURL> MVWaveformAnalyzerResolvedCacheDirectoryURL();
// How that folder is resolved: "WaveformCache" in `cachesFolder`, into which the one earlier
// versions kept in `supportFolder` is moved (or merged, item by item, when both exist).
std::optional<MVURL> MVWaveformAnalyzerCacheDirectoryURLMergingLegacy(
    const MVURL& cachesFolder, const MVURL& supportFolder);
bool MVWaveformAnalyzerEnsureCacheDirectoryExists();
std::optional<MVURL> MVWaveformAnalyzerCacheURLForFileURL(
    const std::optional<MVURL>& url, uint64_t sampleCount, int64_t layout, int64_t selectedChannelIndex);

// The cached samples, or null. An invalid entry is deleted.
MVWaveformSamples MVWaveformAnalyzerCachedDataForURL(
    const std::optional<MVURL>& url, uint64_t sampleCount, int64_t layout, int64_t selectedChannelIndex);
void MVWaveformAnalyzerPersistCachedData(const std::vector<float>& samples, const std::optional<MVURL>& url,
    uint64_t sampleCount, int64_t layout, int64_t selectedChannelIndex);

// The file format on its own.
std::vector<uint8_t> MVWaveformAnalyzerCachedFileDataWithWaveformData(
    const std::vector<float>& samples, uint64_t sampleCount);
// The samples when the bytes are a complete entry of `expectedFloatCount` floats for n.
std::optional<std::vector<float>> MVWaveformAnalyzerWaveformDataFromCachedFileData(
    const uint8_t* bytes, size_t length, uint64_t sampleCount, uint64_t expectedFloatCount);

// Sets the entry's access time to now unless it (or, lacking it, the modification time) is
// less than 12 hours old.
void MVWaveformAnalyzerMarkCacheURLAccessedIfNeeded(const std::filesystem::path& entry);

// Queues a prune when forced or when none was queued in the last 900 s.
void MVWaveformAnalyzerScheduleCachePruneIfNeeded(bool force);
// The monotonic clock, in seconds, that the 900 s throttle reads; null restores the steady
// clock. Either way the next request may prune at once. For tests.
void MVWaveformAnalyzerSetCachePruneClock(std::function<double()> clock);
MVDispatchQueuePtr MVWaveformAnalyzerCachePruneQueue();
// One prune of `folder` at `nowSeconds` (seconds since 1970). Only the cache's own files are
// touched: entries (64 hexadecimal digits + ".bin", any case) and stale temporary files of
// interrupted writes; everything else in the folder is left alone.
void MVWaveformAnalyzerPruneCacheDirectory(const std::filesystem::path& folder, double nowSeconds);
void MVWaveformAnalyzerRemoveCacheItemIfPresent(const std::optional<std::filesystem::path>& item);
