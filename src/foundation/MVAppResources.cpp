/*
 * Locates data files that ship beside the program. The path of the running executable yields two
 * candidate folders, the first that exists becomes the resource folder, and file lookups then
 * probe inside it. The folder is worked out once per process, while files are looked for on disk
 * at each call.
 */
#include "foundation/MVAppResources.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool isDirectory(const fs::path& path)
{
    // The error_code overload turns a failed lookup into false where the other one would throw.
    std::error_code error;
    return fs::is_directory(path, error);
}

bool isRegularFile(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

} // namespace

std::string MVCurrentExecutablePath()
{
    std::vector<char> buffer(4096);
    for (;;) {
        // readlink neither adds a terminator nor reports a cut result, so a length that fills the
        // buffer may be incomplete. The buffer then doubles (4096, 8192, ...) until the path fits
        // with room to spare, or 1 MiB was not enough.
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return std::string();
        }
        if (static_cast<size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<size_t>(length));
        }
        if (buffer.size() >= (1u << 20)) {
            return std::string();
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<MVURL> MVAppResourcesDirectoryURLForExecutablePath(const std::string& executablePath)
{
    // A relative path would tie the answer to the current folder.
    if (executablePath.empty() || executablePath.front() != '/') {
        return std::nullopt;
    }
    const fs::path folder = fs::path(executablePath).parent_path();
    // For "/opt/m/bin/player" these are "/opt/m/share/morvane" and "/opt/m/bin/resources", tried
    // in that order.
    const fs::path candidates[] = {folder.parent_path() / "share" / "morvane", folder / "resources"};
    for (const fs::path& candidate : candidates) {
        if (isDirectory(candidate)) {
            return MVURL::fileURLWithPath(MVStandardizedPath(candidate.string()), true);
        }
    }
    return std::nullopt;
}

std::optional<MVURL> MVAppResourcesDirectoryURL()
{
    // Never destroyed: queued work may still ask for it while the process exits.
    static const std::optional<MVURL>& folder
        = *new std::optional<MVURL>(MVAppResourcesDirectoryURLForExecutablePath(MVCurrentExecutablePath()));
    return folder;
}

std::optional<MVURL> MVAppResourceFileURLInDirectory(
    const std::optional<MVURL>& resourcesDirectory, const std::string& name, const std::string& subfolder)
{
    if (!resourcesDirectory || !resourcesDirectory->isFileURL() || name.empty()) {
        return std::nullopt;
    }
    const fs::path root(resourcesDirectory->path());
    std::vector<fs::path> candidates;
    if (!subfolder.empty()) {
        candidates.push_back(root / subfolder / name);
    }
    candidates.push_back(root / name);
    for (const fs::path& candidate : candidates) {
        if (isRegularFile(candidate)) {
            return MVURL::fileURLWithPath(candidate.string(), false);
        }
    }
    return std::nullopt;
}

std::optional<MVURL> MVAppResourceFileURL(const std::string& name, const std::string& subfolder)
{
    return MVAppResourceFileURLInDirectory(MVAppResourcesDirectoryURL(), name, subfolder);
}
