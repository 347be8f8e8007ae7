/*
 * Keeps computed waveforms on disk, one binary file per request, named by the SHA-256 of a
 * signature that joins the source file's path, size and modification time with the request's
 * arguments. Lookup and store both go from arguments to signature to entry path, so they meet only
 * when given the same arguments. Bytes read back must match the request in header and exact
 * length; otherwise the entry is deleted and the caller gets null. Access times record the last
 * use: a hit refreshes an old one, and the prune deletes by them. Prunes run on a serial queue,
 * spaced by an interval unless forced, from a schedule shared between threads under its own lock.
 */
#include "analysis/waveform/MVWaveformCache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <mutex>

#include "foundation/MVAppDirectories.h"
#include "platform/MVDigest.h"

namespace {

// Seconds from 1970-01-01 to 2001-01-01 UTC.
constexpr int64_t kReferenceDateOffset = 978307200;
// A SHA-256 digest is 32 bytes, hence 64 hexadecimal digits. This must match the names built in
// MVWaveformAnalyzerCacheURLForFileURL, or the prune would pass over real entries.
constexpr size_t kKeyLength = 64;
// What the entry writer appends to ".<name>." for its temporary file.
constexpr size_t kTemporarySuffixLength = 6;

double mv_seconds(const timespec& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

// Wall-clock time since 1970, the scale file times use, so the two can be subtracted to give an
// age.
double mv_nowSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// For integers: a 64-bit value takes at most 20 characters, so the buffer cannot run out and the
// result needs no check. std::to_chars ignores the locale, which keeps signatures the same on
// every run.
template <typename T> void mv_appendNumber(std::string& text, T value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, result.ptr);
}

// 1.5 becomes "1.500000". A value too long for the buffer becomes zero, but a file time in seconds
// stays far below 64 characters.
void mv_appendFixed6(std::string& text, double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (result.ec == std::errc()) {
        text.append(buffer, result.ptr);
    } else {
        text.append("0.000000");
    }
}

// Works by shifts, so the bytes come out the same on any host: 0x0102 as uint32_t is stored as 02
// 01 00 00. T has to be an unsigned type.
template <typename T> void mv_putLittleEndian(uint8_t* to, T value)
{
    for (size_t i = 0; i < sizeof(T); ++i) {
        to[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

template <typename T> T mv_getLittleEndian(const uint8_t* from)
{
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
        // The byte is widened to T before the shift; as a plain int it could not be shifted by up
        // to 56 bits.
        value |= static_cast<T>(from[i]) << (8 * i);
    }
    return value;
}

bool mv_isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool mv_equalsIgnoringASCIICase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal takes no end for b and would read past a
    // shorter one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
    });
}

// 64 hexadecimal digits followed by ".bin", in any letter case.
bool mv_isEntryName(std::string_view name)
{
    // The length test must stay first: it makes the iterator at 64 and the substr valid for short
    // names.
    return name.size() == kKeyLength + 4 && std::all_of(name.begin(), name.begin() + kKeyLength, mv_isHexDigit)
        && mv_equalsIgnoringASCIICase(name.substr(kKeyLength), ".bin");
}

// "." + an entry name + "." + six characters: the atomic writer's temporary file.
bool mv_isTemporaryName(std::string_view name)
{
    // The whole name is 1 + 68 + 1 + 6 = 76 characters. The last six are not examined, since
    // mkostemp picks them.
    const size_t entryLength = kKeyLength + 4;
    return name.size() == 1 + entryLength + 1 + kTemporarySuffixLength && name.front() == '.'
        && mv_isEntryName(name.substr(1, entryLength)) && name[1 + entryLength] == '.';
}

// Gives the file's bytes, or none if it cannot be opened, is not a regular file or fails while
// being read. An empty file gives an empty vector. At most largestLength + 1 bytes are read, so an
// oversized file ends up one byte too long for the caller's exact length check, without its full
// size being allocated.
std::optional<std::vector<uint8_t>> mv_readEntry(const std::filesystem::path& path, uint64_t largestLength)
{
    // O_NOATIME keeps our own read from moving the access time that the cache manages itself;
    // O_NONBLOCK keeps a FIFO put where an entry belongs from blocking the open (the type is
    // checked below, on the descriptor).
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOATIME);
    // Linux refuses O_NOATIME with EPERM when the process does not own the file, so the open is
    // tried again without it.
    if (fd < 0 && errno == EPERM) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    }
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<std::vector<uint8_t>> result;
    struct stat info { };
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const uint64_t size = static_cast<uint64_t>(info.st_size);
        // A file larger than any valid entry is not read at all (its size comes from outside).
        std::vector<uint8_t> bytes(std::min(size, largestLength + 1));
        size_t done = 0;
        bool failed = false;
        while (done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            // Zero means the file became shorter after fstat. That is not a failure here: the
            // vector is cut to what arrived and the length check in the decoder rejects it.
            if (got <= 0) {
                failed = got < 0;
                break;
            }
            done += static_cast<size_t>(got);
        }
        if (!failed) {
            bytes.resize(done);
            result = std::move(bytes);
        }
    }
    ::close(fd);
    return result;
}

// Writes the entry through a temporary file beside it and a rename, so that a reader sees the
// old entry or the whole new one. It is not flushed to disk: an entry is disposable and checked
// on every read (header and exact length), so after a crash a damaged one is deleted and
// recomputed, while no request waits for the disk. The temporary file is named as
// MVWriteFileAtomically names its own (".<entry>.XXXXXX"), which the prune recognises.
bool mv_writeEntry(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::string name = ".";
    name += path.filename().string();
    name += ".XXXXXX";
    // mkostemp needs the six X at the very end and overwrites them in place, so from then on this
    // string holds the real temporary name. Staying in the entry's own folder keeps the rename
    // within one file system.
    std::string pattern = (path.parent_path() / name).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(written);
    }
    // mkostemp creates the file with mode 0600, so wider read access has to be set explicitly.
    // `ok` stands last in both lines so that fchmod and, above all, close still run after a failed
    // write; otherwise the descriptor would leak.
    ok = ::fchmod(fd, 0644) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(pattern.c_str(), path.c_str()) != 0) {
        ::unlink(pattern.c_str());
        return false;
    }
    return true;
}

// The lock guards both other fields. No lastScheduledTime means the next request is accepted at
// once; an empty clock means the steady clock.
struct PruneSchedule {
    std::mutex lock;
    std::optional<double> lastScheduledTime;
    std::function<double()> clock;
};

PruneSchedule& mv_pruneSchedule()
{
    static PruneSchedule schedule;
    return schedule;
}

// An entry that passed the age test of a prune, with its size in bytes and its last access in
// seconds since 1970.
struct Survivor {
    std::filesystem::path path;
    uint64_t size;
    double date;
};

} // namespace

// A changed source file gets a different signature, so its old entry is simply no longer found and
// stays until a prune takes it. For a 1000-byte /a/b.wav modified 1.5 s after the start of 2001,
// with 200 samples, layout 1 and channel 0, the text after the version is
// "|/a/b.wav|1000|1.500000|200|1|0". Any change to this format makes all existing entries
// unreachable.
std::optional<std::string> MVWaveformAnalyzerCacheSignatureForFileURL(
    const std::optional<MVURL>& url, uint64_t sampleCount, int64_t layout, int64_t selectedChannelIndex)
{
    if (!url || !url->isFileURL()) {
        return std::nullopt;
    }
    std::string path = url->URLByStandardizingPath().path();
    if (path.empty()) {
        path = url->path();
    }
    if (path.empty()) {
        return std::nullopt;
    }
    // If stat fails, both stay zero and a signature is still returned, so a key does not prove
    // that the file exists.
    uint64_t size = 0;
    double modified = 0.0;
    struct stat info { };
    if (::stat(path.c_str(), &info) == 0) {
        size = static_cast<uint64_t>(info.st_size);
        // The offset is subtracted in whole seconds before the conversion to double, so it costs
        // no precision. Files older than 2001 give negative values.
        modified = static_cast<double>(info.st_mtim.tv_sec - kReferenceDateOffset)
            + static_cast<double>(info.st_mtim.tv_nsec) * 1e-9;
    }
    std::string signature = MVWaveformCacheVersion;
    signature += '|';
    signature += path;
    signature += '|';
    mv_appendNumber(signature, size);
    signature += '|';
    mv_appendFixed6(signature, modified);
    signature += '|';
    mv_appendNumber(signature, sampleCount);
    // The separators keep neighbouring numbers apart: without them, count 20, layout 1, channel 1
    // and count 2, layout 0, channel 11 would both read "2011".
    signature += '|';
    mv_appendNumber(signature, layout);
    signature += '|';
    mv_appendNumber(signature, selectedChannelIndex);
    return signature;
}

std::string MVWaveformAnalyzerSHA256String(const std::string& text)
{
    return MVSHA256::hexDigest(text);
}

// The merge runs once, on the first call, and other threads arriving meanwhile wait for it. Its
// answer, even an empty one, then holds for the life of the process.
std::optional<MVURL> MVWaveformAnalyzerResolvedCacheDirectoryURL()
{
    // Never destroyed: a cache prune still running on its queue may read it while the process exits.
    static const std::optional<MVURL>& resolved
        = *new std::optional<MVURL>(MVWaveformAnalyzerCacheDirectoryURLMergingLegacy(
            MVAppCachesDirectoryURL(), MVAppApplicationSupportDirectoryURL()));
    return resolved;
}

std::optional<MVURL> MVWaveformAnalyzerCacheDirectoryURLMergingLegacy(
    const MVURL& cachesFolder, const MVURL& supportFolder)
{
    const MVURL preferred = cachesFolder.URLByAppendingPathComponent("WaveformCache", true);
    const MVURL legacy = supportFolder.URLByAppendingPathComponent("WaveformCache", true);
    return MVResolveDirectoryURLByMergingLegacyDirectory(preferred, legacy, true);
}

// Called before each lookup, store and prune, because the folder can be deleted while the process
// runs even though its resolved URL stays fixed.
bool MVWaveformAnalyzerEnsureCacheDirectoryExists()
{
    return MVEnsureDirectoryExistsAtURL(MVWaveformAnalyzerResolvedCacheDirectoryURL(), true);
}

// Hashing gives a name of fixed length without slashes, however long the path is. The layout goes
// in as requested, so an automatic request and an explicit one for the same file have separate
// entries.
std::optional<MVURL> MVWaveformAnalyzerCacheURLForFileURL(
    const std::optional<MVURL>& url, uint64_t sampleCount, int64_t layout, int64_t selectedChannelIndex)
{
    const std::optional<std::string> signature
        = MVWaveformAnalyzerCacheSignatureForFileURL(url, sampleCount, layout, selectedChannelIndex);
    const std::optional<MVURL> folder = MVWaveformAnalyzerResolvedCacheDirectoryURL();
    if (!signature || signature->empty() || !folder) {
        return std::nullopt;
    }
    return folder->URLByAppendingPathComponent(MVWaveformAnalyzerSHA256String(*signature) + ".bin", false);
}

// The header holds the magic at byte 0, the version at 4, the sample count at 8 and the payload's
// byte length at 16. A stereo result for 100 samples has 200 floats, so it stores count 100 and
// length 800. The reader below checks the same offsets; changing one side requires changing the
// other.
std::vector<uint8_t> MVWaveformAnalyzerCachedFileDataWithWaveformData(
    const std::vector<float>& samples, uint64_t sampleCount)
{
    std::vector<uint8_t> bytes(MVWaveformCacheHeaderLength + samples.size() * sizeof(float));
    mv_putLittleEndian<uint32_t>(bytes.data(), MVWaveformCacheFileMagic);
    mv_putLittleEndian<uint32_t>(bytes.data() + 4, MVWaveformCacheFileVersion);
    mv_putLittleEndian<uint64_t>(bytes.data() + 8, sampleCount);
    mv_putLittleEndian<uint64_t>(bytes.data() + 16, samples.size() * sizeof(float));
    uint8_t* payload = bytes.data() + MVWaveformCacheHeaderLength;
    if constexpr (std::endian::native == std::endian::little) {
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!samples.empty()) {
            std::memcpy(payload, samples.data(), samples.size() * sizeof(float));
        }
    } else {
        for (size_t i = 0; i < samples.size(); ++i) {
            mv_putLittleEndian<uint32_t>(payload + 4 * i, std::bit_cast<uint32_t>(samples[i]));
        }
    }
    return bytes;
}

// Accepts the bytes only as an exact match. The first test comes before any header read, and its
// limit on expectedFloatCount keeps the later multiplication and addition from wrapping round to a
// small length.
std::optional<std::vector<float>> MVWaveformAnalyzerWaveformDataFromCachedFileData(
    const uint8_t* bytes, size_t length, uint64_t sampleCount, uint64_t expectedFloatCount)
{
    if (bytes == nullptr || length < MVWaveformCacheHeaderLength
        || expectedFloatCount > (UINT64_MAX - MVWaveformCacheHeaderLength) / sizeof(float)) {
        return std::nullopt;
    }
    const uint64_t payloadLength = mv_getLittleEndian<uint64_t>(bytes + 16);
    if (mv_getLittleEndian<uint32_t>(bytes) != MVWaveformCacheFileMagic
        || mv_getLittleEndian<uint32_t>(bytes + 4) != MVWaveformCacheFileVersion
        || mv_getLittleEndian<uint64_t>(bytes + 8) != sampleCount || payloadLength != expectedFloatCount * sizeof(float)
        || length != MVWaveformCacheHeaderLength + payloadLength) {
        return std::nullopt;
    }
    // Allocated only after the length has matched, so its size is bounded by the bytes actually
    // held.
    std::vector<float> samples(expectedFloatCount);
    const uint8_t* payload = bytes + MVWaveformCacheHeaderLength;
    if constexpr (std::endian::native == std::endian::little) {
        if (!samples.empty()) {
            std::memcpy(samples.data(), payload, payloadLength);
        }
    } else {
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = std::bit_cast<float>(mv_getLittleEndian<uint32_t>(payload + 4 * i));
        }
    }
    return samples;
}

MVWaveformSamples MVWaveformAnalyzerCachedDataForURL(
    const std::optional<MVURL>& url, uint64_t sampleCount, int64_t layout, int64_t selectedChannelIndex)
{
    MVWaveformAnalyzerEnsureCacheDirectoryExists();
    const std::optional<MVURL> entry
        = MVWaveformAnalyzerCacheURLForFileURL(url, sampleCount, layout, selectedChannelIndex);
    if (!entry) {
        return nullptr;
    }
    // An automatic request may need 2 floats of 4 bytes per sample, 8 bytes in all. This limit
    // keeps that product below 2^63, leaving room for the header and the extra byte in
    // mv_readEntry.
    if (sampleCount > UINT64_MAX / 16) {
        return nullptr;
    }
    const std::filesystem::path path = entry->path();
    const bool automatic = layout == MVWaveformChannelLayoutAutomatic;
    // An automatic request does not say whether the stored result is stereo or mono, so the larger
    // form sets the read limit and is tried first.
    const uint64_t expected = automatic ? 2 * sampleCount : MVWaveformAnalyzerExpectedFloatCount(sampleCount, layout);
    const std::optional<std::vector<uint8_t>> bytes
        = mv_readEntry(path, MVWaveformCacheHeaderLength + expected * sizeof(float));
    // An ordinary miss, or a file that could not be read; nothing is deleted here.
    if (!bytes) {
        return nullptr;
    }
    std::optional<std::vector<float>> samples
        = MVWaveformAnalyzerWaveformDataFromCachedFileData(bytes->data(), bytes->size(), sampleCount, expected);
    // The second try is mono: for 100 samples the first decode wanted 200 floats, this one wants
    // 100. The exact length check means that at most one of them fits a non-zero count.
    if (automatic && (!samples || samples->empty())) {
        samples
            = MVWaveformAnalyzerWaveformDataFromCachedFileData(bytes->data(), bytes->size(), sampleCount, sampleCount);
    }
    const bool valid = samples && (automatic ? !samples->empty() : samples->size() == expected);
    if (!valid) {
        // Left in place, a damaged entry would fail again on each request; deleting it makes room
        // for a new one.
        MVWaveformAnalyzerRemoveCacheItemIfPresent(path);
        return nullptr;
    }
    MVWaveformAnalyzerMarkCacheURLAccessedIfNeeded(path);
    return std::make_shared<const std::vector<float>>(std::move(*samples));
}

// Failures are dropped silently: the caller already holds the samples, and a missing entry merely
// means computing them again.
void MVWaveformAnalyzerPersistCachedData(const std::vector<float>& samples, const std::optional<MVURL>& url,
    uint64_t sampleCount, int64_t layout, int64_t selectedChannelIndex)
{
    if (!MVWaveformAnalyzerEnsureCacheDirectoryExists()) {
        return;
    }
    const std::optional<MVURL> entry
        = MVWaveformAnalyzerCacheURLForFileURL(url, sampleCount, layout, selectedChannelIndex);
    if (!entry) {
        return;
    }
    const std::filesystem::path path = entry->path();
    if (mv_writeEntry(path, MVWaveformAnalyzerCachedFileDataWithWaveformData(samples, sampleCount))) {
        MVWaveformAnalyzerMarkCacheURLAccessedIfNeeded(path);
    }
}

// Updates the access time only once it is older than the refresh interval, so repeated hits do not
// each cause a metadata write. The recorded last use may therefore lag by up to that interval,
// which the prune's age limit has to exceed by a good margin.
void MVWaveformAnalyzerMarkCacheURLAccessedIfNeeded(const std::filesystem::path& entry)
{
    struct stat info { };
    if (::stat(entry.c_str(), &info) != 0) {
        return;
    }
    // Linux always keeps an access time, so the modification time is never the fallback here.
    const double reference = mv_seconds(info.st_atim);
    if (mv_nowSeconds() - reference < MVWaveformCacheAccessRefreshInterval) {
        return;
    }
    // Sets the access time to now and leaves the modification time as it is.
    const timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
    ::utimensat(AT_FDCWD, entry.c_str(), times, 0);
}

MVDispatchQueuePtr MVWaveformAnalyzerCachePruneQueue()
{
    // Serial, so two prunes never work on the folder at once.
    static const MVDispatchQueuePtr queue = MVDispatchQueue::createSerial("com.morvane.waveform.cache.prune");
    return queue;
}

// The time is recorded under the lock when the prune is queued, not when it finishes, so of
// several threads arriving together only one gets past the interval test. A forced call skips the
// test but still restarts the interval.
void MVWaveformAnalyzerScheduleCachePruneIfNeeded(bool force)
{
    const MVDispatchQueuePtr queue = MVWaveformAnalyzerCachePruneQueue();
    PruneSchedule& schedule = mv_pruneSchedule();
    {
        const std::lock_guard<std::mutex> guard(schedule.lock);
        // The steady clock measures the interval, so setting the system time cannot block or
        // hasten a prune. The prune itself takes wall-clock time, because it compares with file
        // times.
        const double now = schedule.clock
            ? schedule.clock()
            : std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        if (!force && schedule.lastScheduledTime && now - *schedule.lastScheduledTime < MVWaveformCachePruneInterval) {
            return;
        }
        schedule.lastScheduledTime = now;
    }
    queue->async([] {
        if (!MVWaveformAnalyzerEnsureCacheDirectoryExists()) {
            return;
        }
        if (const std::optional<MVURL> folder = MVWaveformAnalyzerResolvedCacheDirectoryURL()) {
            MVWaveformAnalyzerPruneCacheDirectory(folder->path(), mv_nowSeconds());
        }
    });
}

// An empty function brings back the steady clock. The clock is called with the schedule's lock
// held, so it must not call this function or the scheduling one, or it would deadlock.
void MVWaveformAnalyzerSetCachePruneClock(std::function<double()> clock)
{
    PruneSchedule& schedule = mv_pruneSchedule();
    const std::lock_guard<std::mutex> guard(schedule.lock);
    schedule.clock = std::move(clock);
    // A time read from the other clock means nothing on this one.
    schedule.lastScheduledTime.reset();
}

// Deletes stale temporary files and over-age entries while listing the folder, then the least
// recently used survivors until both the count and the byte limit hold. `nowSeconds` must count
// from 1970, like the file times.
void MVWaveformAnalyzerPruneCacheDirectory(const std::filesystem::path& folder, double nowSeconds)
{
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) {
        return;
    }
    std::vector<Survivor> survivors;
    uint64_t total = 0;
    while (const dirent* item = ::readdir(directory)) {
        // This view points into readdir's buffer, which the next call may overwrite, so the path
        // below is built from a copy.
        const std::string_view name = item->d_name;
        const bool temporary = mv_isTemporaryName(name);
        if (!temporary && !mv_isEntryName(name)) {
            continue; // not ours: "CACHEDIR.TAG", a user's note, hidden files
        }
        const std::filesystem::path path = folder / std::string(name);
        struct stat info { };
        // lstat does not follow links, so a symbolic link with an entry's name is skipped and
        // neither its target's size nor its age counts.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        if (temporary) {
            // A write in progress on another thread is young; an old one was interrupted.
            if (nowSeconds - mv_seconds(info.st_mtim) > MVWaveformCacheStaleTemporaryAge) {
                MVWaveformAnalyzerRemoveCacheItemIfPresent(path);
            }
            continue;
        }
        const double date = mv_seconds(info.st_atim);
        if (nowSeconds - date > MVWaveformCacheMaximumEntryAge) {
            MVWaveformAnalyzerRemoveCacheItemIfPresent(path);
            continue;
        }
        const uint64_t size = info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
        survivors.push_back({path, size, date});
        total += size;
    }
    ::closedir(directory);
    // Oldest access first, so the loop below deletes from the front; entries with equal times keep
    // the order of the listing.
    std::stable_sort(
        survivors.begin(), survivors.end(), [](const Survivor& a, const Survivor& b) { return a.date < b.date; });
    size_t remaining = survivors.size();
    for (const Survivor& oldest : survivors) {
        // Both limits must hold before it stops: a folder within the count limit still loses
        // entries while its total is too large.
        if (remaining <= MVWaveformCacheMaximumEntryCount && total <= MVWaveformCacheMaximumTotalBytes) {
            break;
        }
        MVWaveformAnalyzerRemoveCacheItemIfPresent(oldest.path);
        total -= oldest.size;
        --remaining;
    }
}

// The error_code form does not throw, and a file already gone is no error, so a lookup and a prune
// may both try to delete the same entry.
void MVWaveformAnalyzerRemoveCacheItemIfPresent(const std::optional<std::filesystem::path>& item)
{
    if (!item || item->empty()) {
        return;
    }
    std::error_code ignored;
    std::filesystem::remove(*item, ignored);
}
