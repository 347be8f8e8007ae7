/*
 * Keeps decoded samples on disk so that a later load of an unchanged music file can take them from
 * there. Loading and storing both derive a key from the music file's path, size and modification
 * time, and build three file names from it. A load checks the JSON first, then the mono samples,
 * then the stereo samples against the mono count, and gives up at the first mismatch. A store
 * writes the three files and then prunes the folder. Eviction learns of hits through the JSON
 * file's modification time, which a successful load renews.
 */
#include "analysis/tempo/BeatwrightDecodedCache.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "analysis/rhythm/MVBPMProfiling.h"
#include "analysis/tempo/BeatwrightAnalysisDecoding.h"
#include "analysis/tempo/BeatwrightJSON.h"
#include "analysis/tempo/BeatwrightResampler.h"
#include "foundation/MVAppDirectories.h"
#include "platform/MVDigest.h"
#include "platform/MVFileDescriptor.h"
#include "platform/MVPlist.h"
#include "platform/MVRegularFile.h"

namespace fs = std::filesystem;

namespace {

const char* const kSwitchVariable = "BEATWRIGHT_ENABLE_DECODE_CACHE";
const char* const kJSONSuffix = ".json";
const char* const kMonoSuffix = ".mono.f32";
const char* const kStereoSuffix = ".stereo.f32";
// A SHA-1 digest is 20 bytes, written as two hexadecimal digits each. The file name checks below
// rely on this exact length.
constexpr size_t kKeyLength = 40;
constexpr off_t kMaximumJSONBytes = 64 * 1024;
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
// A temporary file younger than this is spared, because another writer may still be about to
// rename it.
constexpr int64_t kStaleTemporarySeconds = 3600;

struct EntryFiles {
    fs::path json;
    fs::path mono;
    fs::path stereo;
};

// Only joins names and touches no disk. The suffixes must stay those that keyOfFileName knows, or
// pruning would no longer count or evict the files.
EntryFiles entryFiles(const MVURL& folder, const std::string& key)
{
    const fs::path root(folder.path());
    return {root / (key + kJSONSuffix), root / (key + kMonoSuffix), root / (key + kStereoSuffix)};
}

// Reads a whole regular file of 1 to `maximumBytes` bytes; none otherwise.
std::optional<std::string> readSmallFile(const fs::path& path, off_t maximumBytes)
{
    MVResult<std::string> text = MVReadRegularFileText(path, static_cast<uint64_t>(maximumBytes));
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return std::move(*text);
}

// Reads a whole file of 32-bit floats: not empty, a multiple of 4 bytes, at most
// `maximumSamples` samples; none otherwise (also when the memory is not available).
std::optional<std::vector<float>> readFloatFile(const fs::path& path, uint64_t maximumSamples)
{
    MVResult<MVFileDescriptor> opened = MVOpenRegularFile(path);
    if (!opened) {
        return std::nullopt;
    }
    const MVFileDescriptor fd = std::move(*opened);
    struct stat info { };
    // The size is checked before any memory is taken, so an oversized file costs no allocation.
    // With 4-byte floats, 40 bytes pass as 10 samples, while 42 bytes are refused because the last
    // sample would be incomplete.
    if (::fstat(fd.get(), &info) != 0 || info.st_size <= 0 || info.st_size % static_cast<off_t>(sizeof(float)) != 0
        || static_cast<uint64_t>(info.st_size) / sizeof(float) > maximumSamples) {
        return std::nullopt;
    }
    std::vector<float> samples;
    try {
        samples.resize(static_cast<size_t>(info.st_size) / sizeof(float));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    char* bytes = reinterpret_cast<char*>(samples.data());
    const size_t length = samples.size() * sizeof(float);
    size_t done = 0;
    // One read may deliver fewer bytes than asked for, so the loop goes on from where the last one
    // stopped. An interrupted call is repeated; an early end of file or any other error makes the
    // whole file unusable.
    while (done < length) {
        const ssize_t n = ::read(fd.get(), bytes + done, length - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::nullopt; // shorter than it said
        }
        done += static_cast<size_t>(n);
    }
    // All the bytes announced by fstat have been read, so one more read must report the end of the
    // file.
    char extra = 0;
    if (::read(fd.get(), &extra, 1) != 0) {
        return std::nullopt; // grew while being read
    }
    return samples;
}

// A finite number >= 0 from a JSON value; none otherwise.
std::optional<double> nonNegativeSeconds(const BeatwrightJSON& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) {
        return std::nullopt;
    }
    const double value = found->get<double>();
    if (!std::isfinite(value) || value < 0.0) {
        return std::nullopt;
    }
    return value;
}

// Creates the folder and every missing parent with mode 0700; the folder itself is made 0700
// when it has looser rights. False when it is not a folder afterwards.
bool ensurePrivateFolder(const fs::path& folder)
{
    // Walks the path from its root, creating one level at a time. An existing level normally fails
    // with EEXIST; the stat also accepts a folder for which mkdir reports something else, such as
    // a read-only file system.
    fs::path partial;
    for (const fs::path& component : folder) {
        partial /= component;
        struct stat existing { };
        if (::mkdir(partial.c_str(), kFolderMode) != 0 && errno != EEXIST
            && !(::stat(partial.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode))) {
            return false;
        }
    }
    // EEXIST is also what mkdir reports when a plain file has the name, so the last component
    // still has to prove that it is a folder.
    struct stat info { };
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    // The mask 077 covers the group and other bits: mode 0755 leaves 055 and is tightened, 0700
    // leaves 0 and is not touched.
    if ((info.st_mode & 077) != 0) {
        ::chmod(folder.c_str(), kFolderMode);
    }
    return true;
}

// Accepts lower-case digits only, the form in which keys are written. Pruning deletes by this
// test, so unrelated files in the folder are left alone.
bool isKeyText(std::string_view text)
{
    return text.size() == kKeyLength && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

// The key of a cache file name, "" for any other name.
std::string keyOfFileName(const std::string& name)
{
    for (const char* suffix : {kJSONSuffix, kMonoSuffix, kStereoSuffix}) {
        const std::string_view s(suffix);
        // Length, suffix and key must all fit: a JSON name has 40 + 5 = 45 characters, a mono name
        // 49 and a stereo name 51. As the lengths differ, a name can match one suffix at most.
        if (name.size() == kKeyLength + s.size() && name.compare(kKeyLength, s.size(), s) == 0
            && isKeyText(std::string_view(name).substr(0, kKeyLength))) {
            return name.substr(0, kKeyLength);
        }
    }
    return std::string();
}

// Nanoseconds let entries used within the same second still be ordered: 12 s and 500 ns give
// 12000000500.
int64_t modificationNanoseconds(const struct stat& info)
{
    return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

} // namespace

// Lowers A to Z by hand, so the process locale has no say. "TRUE" becomes "true" and switches on;
// an empty text or " 1" does not.
bool BeatwrightDecodedCacheSwitchValue(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lowered == "1" || lowered == "true" || lowered == "yes" || lowered == "on";
}

// The static is initialised once, even when several threads arrive together, so changing the
// variable later in the process has no effect. An unset variable reads as an empty text, which
// means off.
bool BeatwrightDecodedCacheEnabled()
{
    static const bool enabled = [] {
        const char* value = std::getenv(kSwitchVariable);
        return BeatwrightDecodedCacheSwitchValue(value == nullptr ? "" : value);
    }();
    return enabled;
}

MVURL BeatwrightDecodedCacheRootURL()
{
    return MVAppCachesDirectoryURL()
        .URLByAppendingPathComponent("Beatwright", true)
        .URLByAppendingPathComponent("decoded", true);
}

std::string BeatwrightSHA1HexString(std::string_view text)
{
    return MVSHA1::hexDigest(text);
}

std::string BeatwrightDecodedCacheKeyText(const MVURL& url)
{
    const std::string path = url.path();
    uint64_t size = 0;
    double modified = 0.0;
    struct stat info { };
    // The file itself, through symbolic links: a link's own attributes would not change when
    // the music it points to does.
    if (!path.empty() && ::stat(path.c_str(), &info) == 0) {
        size = static_cast<uint64_t>(info.st_size);
        modified = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
    }
    // Both numbers fit with room to spare: a 64-bit size has at most 20 digits, and a time in
    // seconds at most 19 digits, a sign, the point and 3 decimals.
    char number[64];
    std::string text = path;
    text += '|';
    auto end = std::to_chars(number, number + sizeof(number), size).ptr;
    text.append(number, end);
    text += '|';
    end = std::to_chars(number, number + sizeof(number), modified, std::chars_format::fixed, 3).ptr;
    text.append(number, end);
    // A size of 4096 and a time of 12.5 s give "<path>|4096|12.500|22050|pcm-cache-v2". The ending
    // is part of the hashed text, so altering it turns every stored entry into a miss; do so when
    // the samples or the file layout change.
    text += "|22050|pcm-cache-v2";
    return text;
}

// Examines the file anew on each call, so a changed size or modification time leads to another key
// and the old entry is simply not found.
std::string BeatwrightDecodedCacheKeyForURL(const MVURL& url)
{
    return BeatwrightSHA1HexString(BeatwrightDecodedCacheKeyText(url));
}

std::shared_ptr<BeatwrightDecodedPCM> BeatwrightLoadDecodedCacheInFolder(
    const MVURL& url, const MVURL& folder, double maximumSeconds)
{
    const EntryFiles files = entryFiles(folder, BeatwrightDecodedCacheKeyForURL(url));
    const std::optional<std::string> jsonText = readSmallFile(files.json, kMaximumJSONBytes);
    if (!jsonText) {
        return nullptr;
    }
    // The last argument turns parse exceptions off; broken text comes back as a discarded value
    // instead, which the next test catches.
    const BeatwrightJSON json = BeatwrightJSON::parse(*jsonText, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return nullptr;
    }
    const auto channels = json.find("stereoChannelCount");
    // Only a JSON integer counts: 2.0 is a floating-point value and makes the load a miss.
    if (channels == json.end() || !channels->is_number_integer()) {
        return nullptr;
    }
    const int64_t channelCount = channels->get<int64_t>();
    const std::optional<double> duration = nonNegativeSeconds(json, "duration");
    if ((channelCount != 1 && channelCount != 2) || !duration) {
        return nullptr;
    }
    // Never more than the decoder itself would have produced (plus the samples a resampler may
    // add at the very end).
    const double seconds = std::isfinite(maximumSeconds) && maximumSeconds > 0.0 ? maximumSeconds : 0.0;
    // The limit of 1e12 seconds keeps the product within the range of uint64_t, since converting a
    // larger double would be undefined. A bound that is zero, negative or not finite leaves room
    // for 2 samples only.
    const uint64_t maximumSamples = static_cast<uint64_t>(std::min(seconds, 1e12) * BeatwrightAnalysisSampleRate) + 2;
    std::optional<std::vector<float>> mono = readFloatFile(files.mono, maximumSamples);
    if (!mono) {
        return nullptr;
    }
    std::optional<std::vector<float>> stereo
        = readFloatFile(files.stereo, maximumSamples * static_cast<uint64_t>(channelCount));
    // The stereo file holds one value per channel and frame, so 1000 mono samples with two
    // channels need exactly 2000 values here, and with one channel 1000.
    if (!stereo || stereo->size() != mono->size() * static_cast<size_t>(channelCount)) {
        return nullptr;
    }
    auto record = std::make_shared<BeatwrightDecodedPCM>();
    record->monoPCMData = std::move(*mono);
    record->stereoPCMData = std::move(*stereo);
    record->stereoChannelCount = static_cast<uint64_t>(channelCount);
    record->duration = *duration;
    // These two entries are optional: a missing or unsuitable "truncated" reads as false, and a
    // missing or unsuitable "sourceDuration" takes the value of "duration".
    const auto truncated = json.find("truncated");
    record->truncated = truncated != json.end() && truncated->is_boolean() && truncated->get<bool>();
    record->sourceDuration = nonNegativeSeconds(json, "sourceDuration").value_or(*duration);
    // A use: the entry moves to the back of the eviction order.
    ::utimensat(AT_FDCWD, files.json.c_str(), nullptr, 0);
    MVBPMProfileAddCount("decode_cache_hit", 1);
    return record;
}

std::shared_ptr<BeatwrightDecodedPCM> BeatwrightLoadDecodedCache(const MVURL& url)
{
    if (!BeatwrightDecodedCacheEnabled()) {
        return nullptr;
    }
    return BeatwrightLoadDecodedCacheInFolder(url, BeatwrightDecodedCacheRootURL(), BeatwrightMaximumAnalysisSeconds);
}

void BeatwrightStoreDecodedCacheInFolder(
    const MVURL& url, const BeatwrightDecodedPCM& record, const MVURL& folder, uint64_t capacityBytes)
{
    // Refuses what the loader would refuse anyway: no samples, another channel count, or a stereo
    // length that does not match the mono length.
    if (record.monoPCMData.empty() || (record.stereoChannelCount != 1 && record.stereoChannelCount != 2)
        || record.stereoPCMData.size() != record.monoPCMData.size() * record.stereoChannelCount) {
        return;
    }
    if (!ensurePrivateFolder(fs::path(folder.path()))) {
        return;
    }
    const std::string key = BeatwrightDecodedCacheKeyForURL(url);
    const EntryFiles files = entryFiles(folder, key);
    BeatwrightJSON json = BeatwrightJSON::object();
    // NaN or infinity would be written as null in JSON, and the loader would then reject the entry
    // for want of a number; such values and negative ones are stored as 0.
    json["duration"] = std::isfinite(record.duration) && record.duration > 0.0 ? record.duration : 0.0;
    json["stereoChannelCount"] = record.stereoChannelCount;
    json["truncated"] = record.truncated;
    json["sourceDuration"]
        = std::isfinite(record.sourceDuration) && record.sourceDuration > 0.0 ? record.sourceDuration : 0.0;
    const std::string jsonText = json.dump();
    // A true result counts as a failure here, and the first one skips the remaining writes and the
    // pruning.
    if (MVWriteFileAtomically(files.json, jsonText.data(), jsonText.size(), kFileMode)
        || MVWriteFileAtomically(
            files.mono, record.monoPCMData.data(), record.monoPCMData.size() * sizeof(float), kFileMode)
        || MVWriteFileAtomically(
            files.stereo, record.stereoPCMData.data(), record.stereoPCMData.size() * sizeof(float), kFileMode)) {
        return; // a partial entry is never served; eviction removes it in time
    }
    // Runs after the writes so that the new files are counted. Passing the key protects the new
    // entry, even when it alone exceeds the capacity.
    BeatwrightPruneDecodedCache(folder, capacityBytes, key);
}

void BeatwrightStoreDecodedCache(const MVURL& url, const BeatwrightDecodedPCM& record)
{
    if (!BeatwrightDecodedCacheEnabled()) {
        return;
    }
    BeatwrightStoreDecodedCacheInFolder(
        url, record, BeatwrightDecodedCacheRootURL(), BeatwrightDecodedCacheCapacityBytes);
}

// Works in two passes: the first groups the folder's files by key and sums their sizes, the second
// deletes whole groups by age. Files of one key go together because a load needs all three.
void BeatwrightPruneDecodedCache(const MVURL& folder, uint64_t capacityBytes, const std::string& keepKey)
{
    struct Entry {
        uint64_t bytes = 0;
        int64_t lastUse = 0; // the JSON file's modification time, else the newest file's
        bool hasJSON = false;
        std::vector<fs::path> files;
    };
    std::map<std::string, Entry> entries;
    const int64_t now = static_cast<int64_t>(::time(nullptr));
    std::error_code error;
    // The error code form does not throw. A missing folder yields no entries, and a failure midway
    // ends the listing, after which eviction works with what was gathered.
    for (fs::directory_iterator it(fs::path(folder.path()), error), end; !error && it != end; it.increment(error)) {
        const fs::path path = it->path();
        const std::string name = path.filename().string();
        struct stat info { };
        // lstat does not follow links, so symbolic links and subfolders are neither counted nor
        // deleted.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        const std::string key = keyOfFileName(name);
        // The temporary form adds one leading dot and seven trailing characters, 8 in all, so
        // taking size - 8 characters from position 1 gives back the final name. For shorter names
        // the subtraction wraps and substr stops at the end, leaving too little text to be a key.
        if (key.empty()) {
            // Temporary files of atomic writes (".<name>.XXXXXX") that were never renamed.
            if (name.size() > 1 && name.front() == '.' && !keyOfFileName(name.substr(1, name.size() - 8)).empty()
                && now - static_cast<int64_t>(info.st_mtim.tv_sec) > kStaleTemporarySeconds) {
                ::unlink(path.c_str());
            }
            continue;
        }
        Entry& entry = entries[key];
        entry.bytes += static_cast<uint64_t>(info.st_size);
        entry.files.push_back(path);
        const int64_t modified = modificationNanoseconds(info);
        const bool isJSON = name.size() == kKeyLength + std::string_view(kJSONSuffix).size();
        // The listing comes in no fixed order, so the JSON's time overwrites what was noted
        // before, and hasJSON stops later files from changing it. With mono at 500 and JSON at 400
        // the result is 400 either way.
        if (isJSON) {
            entry.lastUse = modified;
            entry.hasJSON = true;
        } else if (!entry.hasJSON) {
            entry.lastUse = std::max(entry.lastUse, modified);
        }
    }
    uint64_t total = 0;
    std::vector<std::pair<int64_t, std::string>> order;
    for (const auto& [key, entry] : entries) {
        total += entry.bytes;
        // The kept entry counts towards the total but is no candidate for deletion.
        if (key != keepKey) {
            order.emplace_back(entry.lastUse, key);
        }
    }
    std::sort(order.begin(), order.end());
    // With a capacity of 100, a kept entry of 60 and two others of 30 each, the total is 120. The
    // older of the two goes, leaving 90, and the loop stops. Equal times are settled by key order.
    for (const auto& [lastUse, key] : order) {
        if (total <= capacityBytes) {
            break;
        }
        const Entry& entry = entries[key];
        for (const fs::path& file : entry.files) {
            ::unlink(file.c_str());
        }
        total -= entry.bytes;
    }
}
