/*
 * Recognises abandoned temporaries by name alone, then deletes those that are regular files and
 * old enough. The name test is pure text work; the removal applies it first, so other files are
 * not even examined.
 */
#include "platform/MVInterruptedSaveLeftovers.h"

#include <ctime>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kRandomLength = 6; // mkstemp's "XXXXXX"

bool isLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

bool MVIsInterruptedSaveLeftoverName(const std::string& fileName)
{
    const std::string_view name(fileName);
    // At least 8 characters, so the subtractions below cannot wrap around.
    if (name.size() < 1 + 1 + kRandomLength || name.front() != '.') {
        return false;
    }
    const std::string_view random = name.substr(name.size() - kRandomLength);
    for (char c : random) {
        if (!isLetterOrDigit(c)) {
            return false;
        }
    }
    if (name[name.size() - kRandomLength - 1] != '.') {
        return false;
    }
    // Drops the leading dot and the last seven characters: ".queue.json.a1B2c3" has 18, which
    // leaves the 10 of "queue.json".
    const std::string_view stored = name.substr(1, name.size() - kRandomLength - 2);
    // The stored file's own name: not hidden itself, and one of the kinds kept in our folders.
    if (stored.empty() || stored.front() == '.' || stored.find('/') != std::string_view::npos) {
        return false;
    }
    for (std::string_view extension : {std::string_view(".plist"), std::string_view(".json")}) {
        if (stored.size() > extension.size() && endsWith(stored, extension)) {
            return true;
        }
    }
    return false;
}

size_t MVRemoveInterruptedSaveLeftovers(const std::filesystem::path& folder, std::chrono::seconds minimumAge)
{
    size_t removed = 0;
    const time_t now = ::time(nullptr);
    std::error_code error;
    // A folder that cannot be opened, or an error midway, ends the loop without throwing; the
    // count so far is returned.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path path = it->path();
        if (!MVIsInterruptedSaveLeftoverName(path.filename().string())) {
            continue;
        }
        struct stat info { };
        // lstat looks at a link itself, so a link is skipped whatever it points to.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        // A modification time in the future gives a negative age, so that file stays.
        if (now - info.st_mtim.tv_sec < minimumAge.count()) {
            continue; // a save may be writing it right now
        }
        if (::unlink(path.c_str()) == 0) {
            ++removed;
        }
    }
    return removed;
}
