#pragma once

// The decoded-audio cache: the analysis audio of a file kept on disk under a key made of its
// path, size and modification time, so that analysing an unchanged file again reads three
// files instead of decoding. Off unless BEATWRIGHT_ENABLE_DECODE_CACHE is "1", "true", "yes" or
// "on" (any case, no blanks). The folder is <caches folder>/Beatwright/decoded (mode 0700);
// per key three files (mode 0600), each written atomically:
//   <key>.json        {"duration": seconds, "stereoChannelCount": 1 or 2,
//                      "truncated": bool, "sourceDuration": seconds}
//   <key>.mono.f32    the mono samples, 32-bit little-endian floats, no header
//   <key>.stereo.f32  the interleaved frames likewise
// The folder is kept under a size cap (1 GiB) by evicting the least recently used entries; a
// hit counts as a use. A file that fails any check is a miss, never trusted.
//
// Any thread; concurrent writers of one key each replace whole files.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/tempo/BeatwrightDecodedPCM.h"
#include "platform/MVURL.h"

inline constexpr uint64_t BeatwrightDecodedCacheCapacityBytes = uint64_t{1} << 30;

// The switch, read once per process; and the rule that reads it from a text.
bool BeatwrightDecodedCacheEnabled();
bool BeatwrightDecodedCacheSwitchValue(std::string_view text);

// MVAppCachesDirectoryURL() + "Beatwright/decoded" (MORVANE_CACHE_DIR moves it).
MVURL BeatwrightDecodedCacheRootURL();

// SHA-1 of the UTF-8 bytes as 40 lower-case hexadecimal digits.
std::string BeatwrightSHA1HexString(std::string_view text);
// "<path>|<size>|<modification time, 3 decimals>|22050|pcm-cache-v2", formatted without the
// process locale; size and time read 0 when the file cannot be examined.
std::string BeatwrightDecodedCacheKeyText(const MVURL& url);
std::string BeatwrightDecodedCacheKeyForURL(const MVURL& url);

// The cached record for the file, or none: cache off, files missing, empty, too large,
// unreadable, or inconsistent (JSON not an object; "stereoChannelCount" not 1 or 2; a length
// not a multiple of 4; stereo frames not equal to mono samples; duration not a finite number
// >= 0). `maximumSeconds` bounds the sizes accepted. A hit marks the entry as recently used.
std::shared_ptr<BeatwrightDecodedPCM> BeatwrightLoadDecodedCache(const MVURL& url);
std::shared_ptr<BeatwrightDecodedPCM> BeatwrightLoadDecodedCacheInFolder(
    const MVURL& url, const MVURL& folder, double maximumSeconds);

// Writes the record's three files when the cache is on, then evicts old entries; failures are
// ignored. A record without samples is not written (it could never be served).
void BeatwrightStoreDecodedCache(const MVURL& url, const BeatwrightDecodedPCM& record);
void BeatwrightStoreDecodedCacheInFolder(
    const MVURL& url, const BeatwrightDecodedPCM& record, const MVURL& folder, uint64_t capacityBytes);

// Deletes whole entries, least recently used first, until the folder's entries take at most
// `capacityBytes`; the entry `keepKey` stays. Temporary files left by interrupted writes for
// more than an hour are deleted too.
void BeatwrightPruneDecodedCache(const MVURL& folder, uint64_t capacityBytes, const std::string& keepKey);
