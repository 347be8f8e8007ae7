/*
 * Sweeps the managed playlists folder for temporaries of copies and metadata saves that never
 * finished. The walk looks at the entries of each real folder directly below the root and goes no
 * deeper. An entry must pass one of two name tests and then prove to be an old regular file before
 * it is unlinked; the name comes first because it costs no file access. Failures are not reported,
 * and only files really unlinked are counted.
 */
#include "library/MVManagedLibraryLeftovers.h"

#include <ctime>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "library/MVManagedLibraryController.h"

namespace {

constexpr std::string_view kCopySuffix = ".tmp";
constexpr size_t kUUIDLength = 36;

bool isCanonicalLowerCaseUUID(std::string_view text)
{
    if (text.size() != kUUIDLength) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Groups of 8, 4, 4, 4 and 12 digits put the hyphens at 8, 13, 18 and 23.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// The temporary of an interrupted atomic save of a folder's manifest or track origins:
// "." + that file's name + "." + six ASCII letters or digits (mkstemp's).
bool isInterruptedMetadataSaveName(std::string_view name)
{
    constexpr size_t kRandomLength = 6;
    for (const std::string& stored : {MVManagedLibraryManifestFileName, MVManagedLibraryTrackOriginsFileName}) {
        // The length is compared first, which keeps the later index and substring in range. A
        // stored name of 10 characters needs exactly 1 + 10 + 1 + 6 = 18.
        if (name.size() != 1 + stored.size() + 1 + kRandomLength || name.front() != '.'
            || name.substr(1, stored.size()) != stored || name[1 + stored.size()] != '.') {
            continue;
        }
        bool random = true;
        for (const char c : name.substr(name.size() - kRandomLength)) {
            random = random && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
        }
        if (random) {
            return true;
        }
    }
    return false;
}

// The age spares temporaries that are still being written. Using lstat means a link is never
// judged by its target.
bool isOldRegularFile(const std::filesystem::path& path, time_t now, std::chrono::seconds minimumAge)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)
        && now - info.st_mtim.tv_sec >= minimumAge.count();
}

bool isRealFolder(const std::filesystem::path& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

bool MVIsInterruptedManagedCopyLeftoverName(const std::string& fileName)
{
    const std::string_view name(fileName);
    // "." + at least one character + "." + UUID + ".tmp"
    if (name.size() < 1 + 1 + 1 + kUUIDLength + kCopySuffix.size() || name.front() != '.'
        || name.substr(name.size() - kCopySuffix.size()) != kCopySuffix) {
        return false;
    }
    // For ".a.mp3." followed by the UUID and ".tmp" the size is 47, so the UUID starts at 47 - 4 -
    // 36 = 7 and the name between the dots is "a.mp3". The minimum size checked above keeps this
    // at 3 or more, so the subtractions below cannot wrap.
    const size_t uuidAt = name.size() - kCopySuffix.size() - kUUIDLength;
    if (name[uuidAt - 1] != '.' || !isCanonicalLowerCaseUUID(name.substr(uuidAt, kUUIDLength))) {
        return false;
    }
    const std::string_view destination = name.substr(1, uuidAt - 2);
    return !destination.empty() && destination.find('/') == std::string_view::npos;
}

size_t MVRemoveInterruptedManagedLibraryLeftovers(const std::filesystem::path& root, std::chrono::seconds minimumAge)
{
    if (!isRealFolder(root)) {
        return 0;
    }
    size_t removed = 0;
    const time_t now = ::time(nullptr);
    std::error_code error;
    for (std::filesystem::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path folder = it->path();
        if (!isRealFolder(folder)) {
            continue;
        }
        // Has its own error code, so that a folder that cannot be listed does not end the walk
        // over the others.
        std::error_code listError;
        for (std::filesystem::directory_iterator entry(folder, listError), last; !listError && entry != last;
             entry.increment(listError)) {
            const std::filesystem::path path = entry->path();
            const std::string name = path.filename().string();
            if ((MVIsInterruptedManagedCopyLeftoverName(name) || isInterruptedMetadataSaveName(name))
                && isOldRegularFile(path, now, minimumAge) && ::unlink(path.c_str()) == 0) {
                ++removed;
            }
        }
    }
    return removed;
}
