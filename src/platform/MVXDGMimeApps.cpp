/*
 * Answers which applications open a MIME type by reading layered key files on each query, and
 * changes the user's choice by rewriting one of them. The environment yields an ordered list of
 * folders, the files found there are parsed into groups, and an id counts only if desktopEntryPath
 * finds it on disk. Earlier folders win, so the order in which paths are built is the precedence
 * rule. The default lookup falls back on the full application list. The writer edits text lines
 * instead of the parsed form, which keeps comments and unknown groups intact.
 */
#include "platform/MVXDGMimeApps.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/MVFileDescriptor.h"
#include "platform/MVRegularFile.h"

namespace MVXDG {

namespace {

constexpr const char* kDefaultGroup = "Default Applications";
constexpr const char* kAddedGroup = "Added Associations";
constexpr const char* kRemovedGroup = "Removed Associations";
// Far beyond any association list; a larger file is not read.
constexpr uint64_t kMaximumKeyFileBytes = 4 * 1024 * 1024;

std::string mv_environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string mv_home()
{
    return mv_environment("HOME");
}

// Empty fields between separators are kept, but a separator at the very end adds none: "a;;b;"
// gives "a", "" and "b", and an empty text gives no parts. Callers drop the empty fields
// themselves.
std::vector<std::string> mv_split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator)) {
        parts.push_back(part);
    }
    return parts;
}

// Strips "\r" too, so files with CRLF line ends parse the same. Text of nothing but blanks becomes
// empty.
std::string mv_trim(const std::string& text)
{
    const size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos) {
        return {};
    }
    const size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

// Relative and empty entries are dropped. The fallback replaces the list only when nothing is left
// and is not merged in: "etc:/opt/xdg" gives just "/opt/xdg", while "etc" gives the fallback.
std::vector<std::string> mv_absolutePaths(const std::string& list, const std::vector<std::string>& fallback)
{
    std::vector<std::string> paths;
    for (const std::string& entry : mv_split(list, ':')) {
        if (!entry.empty() && entry.front() == '/') {
            paths.push_back(entry);
        }
    }
    return paths.empty() ? fallback : paths;
}

// Turns every read failure into an empty optional, so callers cannot tell a missing file from an
// unreadable or oversized one.
std::optional<std::string> mv_readFile(const std::string& path)
{
    MVResult<std::string> text = MVReadRegularFileText(path, kMaximumKeyFileBytes);
    if (!text) {
        return std::nullopt;
    }
    return std::move(*text);
}

// A desktop-entry style key file: group → key → the values of a ";" list, in file order.
using MVKeyFileGroups = std::map<std::string, std::map<std::string, std::vector<std::string>>>;

// Malformed lines are skipped, not reported. A group that appears twice is merged, with the
// earlier of two equal keys winning; mimeAppsListBySettingDefault relies on that when it edits
// only the first matching group.
MVKeyFileGroups mv_parseKeyFile(const std::string& contents)
{
    MVKeyFileGroups groups;
    std::string group;
    for (const std::string& rawLine : mv_split(contents, '\n')) {
        const std::string line = mv_trim(rawLine);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[' && line.back() == ']') {
            group = line.substr(1, line.size() - 2);
            continue;
        }
        const size_t equals = line.find('=');
        // Keys ahead of the first group header belong to no group and are ignored.
        if (equals == std::string::npos || group.empty()) {
            continue;
        }
        const std::string key = mv_trim(line.substr(0, equals));
        // The key is recorded even when its value list turns out empty, so an empty first line
        // still hides a later one with the same key.
        if (groups[group].count(key) > 0) {
            continue; // the first occurrence of a key counts
        }
        std::vector<std::string> values;
        // Empty items vanish here, so the usual closing ";" is harmless: "a.desktop; b.desktop;"
        // gives two ids.
        for (const std::string& value : mv_split(line.substr(equals + 1), ';')) {
            const std::string trimmed = mv_trim(value);
            if (!trimmed.empty()) {
                values.push_back(trimmed);
            }
        }
        groups[group][key] = std::move(values);
    }
    return groups;
}

// Returns a reference into the given groups, so they must outlive its use. Callers either keep the
// groups in a named local while looping or copy the result in their return statement.
const std::vector<std::string>& mv_values(const MVKeyFileGroups& groups, const char* group, const std::string& key)
{
    // Static because a missing group or key also has to return a reference that stays valid.
    static const std::vector<std::string> none;
    const auto found = groups.find(group);
    if (found == groups.end()) {
        return none;
    }
    const auto value = found->second.find(key);
    return value == found->second.end() ? none : value->second;
}

bool mv_contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The applications one applications folder declares for the type.
std::vector<std::string> mv_declaredApplications(const std::string& folder, const std::string& mimeType)
{
    // A readable cache is final: if it does not list the type, the result is empty and the
    // folder's desktop files are not scanned.
    if (std::optional<std::string> cache = mv_readFile(folder + "/mimeinfo.cache")) {
        return mv_values(mv_parseKeyFile(*cache), "MIME Cache", mimeType);
    }
    std::vector<std::string> ids;
    std::error_code error;
    // With the error code overload, a folder that cannot be opened gives an empty iteration
    // instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::filesystem::path& path = entry.path();
        if (path.extension() == ".desktop" && mv_contains(desktopEntryMIMETypes(path.string()), mimeType)) {
            ids.push_back(path.filename().string());
        }
    }
    // Directory order is unspecified; sorting keeps the preference among these ids the same from
    // one call to the next.
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

std::string configHome()
{
    const std::string value = mv_environment("XDG_CONFIG_HOME");
    // A relative value is treated as if the variable were unset.
    return !value.empty() && value.front() == '/' ? value : mv_home() + "/.config";
}

std::string dataHome()
{
    const std::string value = mv_environment("XDG_DATA_HOME");
    return !value.empty() && value.front() == '/' ? value : mv_home() + "/.local/share";
}

std::vector<std::string> configDirs()
{
    return mv_absolutePaths(mv_environment("XDG_CONFIG_DIRS"), {"/etc/xdg"});
}

std::vector<std::string> dataDirs()
{
    return mv_absolutePaths(mv_environment("XDG_DATA_DIRS"), {"/usr/local/share", "/usr/share"});
}

std::vector<std::string> currentDesktops()
{
    std::vector<std::string> desktops;
    for (std::string desktop : mv_split(mv_environment("XDG_CURRENT_DESKTOP"), ':')) {
        if (desktop.empty()) {
            continue;
        }
        // The lambda takes unsigned char because std::tolower is undefined for negative values,
        // which a plain char can hold for bytes above 127.
        std::transform(desktop.begin(), desktop.end(), desktop.begin(),
            [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        desktops.push_back(desktop);
    }
    return desktops;
}

// Builds names without checking that they exist; readers skip those they cannot read. With
// XDG_CURRENT_DESKTOP set to "ubuntu:GNOME", each folder yields ubuntu-mimeapps.list,
// gnome-mimeapps.list and mimeapps.list, in that order, before the next folder starts.
std::vector<std::string> mimeAppsListPaths()
{
    std::vector<std::string> folders = {configHome()};
    for (const std::string& folder : configDirs()) {
        folders.push_back(folder);
    }
    folders.push_back(dataHome() + "/applications");
    for (const std::string& folder : dataDirs()) {
        folders.push_back(folder + "/applications");
    }
    const std::vector<std::string> desktops = currentDesktops();
    std::vector<std::string> paths;
    for (const std::string& folder : folders) {
        for (const std::string& desktop : desktops) {
            paths.push_back(folder + "/" + desktop + "-mimeapps.list");
        }
        paths.push_back(folder + "/mimeapps.list");
    }
    return paths;
}

std::optional<std::string> desktopEntryPath(const std::string& desktopId)
{
    // The id is joined to a folder path below, so it must be a single file name that cannot lead
    // out of "applications".
    if (desktopId.empty() || desktopId.find('/') != std::string::npos || desktopId == "." || desktopId == "..") {
        return std::nullopt;
    }
    std::vector<std::string> folders = {dataHome()};
    for (const std::string& folder : dataDirs()) {
        folders.push_back(folder);
    }
    for (const std::string& folder : folders) {
        const std::string path = folder + "/applications/" + desktopId;
        struct stat info { };
        // A candidate that is a directory or unreadable does not end the search; a lower folder
        // may still supply the entry. stat follows links, so a link to a regular file counts.
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), R_OK) == 0) {
            return path;
        }
    }
    return std::nullopt;
}

std::vector<std::string> desktopEntryMIMETypes(const std::string& path)
{
    std::optional<std::string> contents = mv_readFile(path);
    if (!contents) {
        return {};
    }
    return mv_values(mv_parseKeyFile(*contents), "Desktop Entry", "MimeType");
}

std::optional<std::string> defaultApplicationForMIMEType(const std::string& mimeType)
{
    if (mimeType.empty()) {
        return std::nullopt;
    }
    for (const std::string& path : mimeAppsListPaths()) {
        std::optional<std::string> contents = mv_readFile(path);
        if (!contents) {
            continue;
        }
        const MVKeyFileGroups groups = mv_parseKeyFile(*contents);
        for (const std::string& id : mv_values(groups, kDefaultGroup, mimeType)) {
            // Ids whose entry is no longer installed are passed over, so the next id in the list,
            // or the next file, gets its chance.
            if (desktopEntryPath(id)) {
                return id;
            }
        }
    }
    // Removed associations matter only on this fallback path; an explicit default above is
    // returned without consulting them.
    std::vector<std::string> candidates = applicationsForMIMEType(mimeType);
    if (candidates.empty()) {
        return std::nullopt;
    }
    return candidates.front();
}

std::vector<std::string> applicationsForMIMEType(const std::string& mimeType)
{
    std::vector<std::string> applications;
    if (mimeType.empty()) {
        return applications;
    }
    std::vector<std::string> removed;
    // Tests against the removals gathered so far, so the order of calls decides the outcome. An id
    // accepted from config home stays even if a file read later, such as one in /etc/xdg, removes
    // it.
    auto consider = [&](const std::string& id) {
        if (!mv_contains(removed, id) && !mv_contains(applications, id) && desktopEntryPath(id)) {
            applications.push_back(id);
        }
    };
    for (const std::string& path : mimeAppsListPaths()) {
        std::optional<std::string> contents = mv_readFile(path);
        if (!contents) {
            continue;
        }
        const MVKeyFileGroups groups = mv_parseKeyFile(*contents);
        // A file's removals apply to its own additions and to everything of lower precedence.
        for (const std::string& id : mv_values(groups, kRemovedGroup, mimeType)) {
            removed.push_back(id);
        }
        for (const std::string& id : mv_values(groups, kAddedGroup, mimeType)) {
            consider(id);
        }
    }
    std::vector<std::string> folders = {dataHome() + "/applications"};
    for (const std::string& folder : dataDirs()) {
        folders.push_back(folder + "/applications");
    }
    // Runs after all the lists are read, so declared applications rank below added ones and are
    // subject to every removal.
    for (const std::string& folder : folders) {
        for (const std::string& id : mv_declaredApplications(folder, mimeType)) {
            consider(id);
        }
    }
    return applications;
}

std::string mimeAppsListBySettingDefault(
    const std::string& contents, const std::string& mimeType, const std::string& desktopId)
{
    std::vector<std::string> lines = mv_split(contents, '\n');
    const std::string entry = mimeType + "=" + desktopId;
    auto isGroupLine = [](const std::string& line) {
        const std::string trimmed = mv_trim(line);
        return !trimmed.empty() && trimmed.front() == '[';
    };
    auto keyOf = [](const std::string& line) {
        const size_t equals = line.find('=');
        return equals == std::string::npos ? std::string() : mv_trim(line.substr(0, equals));
    };

    // The line count serves as the "not found" value, since no valid index can equal it.
    size_t groupStart = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (mv_trim(lines[i]) == std::string("[") + kDefaultGroup + "]") {
            groupStart = i;
            break;
        }
    }
    if (groupStart == lines.size()) {
        // Trailing blank lines go first so that exactly one blank line separates the new group
        // from the text before it.
        while (!lines.empty() && mv_trim(lines.back()).empty()) {
            lines.pop_back();
        }
        if (!lines.empty()) {
            lines.push_back("");
        }
        lines.push_back(std::string("[") + kDefaultGroup + "]");
        lines.push_back(entry);
    } else {
        size_t groupEnd = groupStart + 1;
        while (groupEnd < lines.size() && !isGroupLine(lines[groupEnd])) {
            ++groupEnd;
        }
        bool replaced = false;
        // Tracks the last non-blank line of the group, starting at its header, so a new entry
        // lands before the blank lines that precede the next group. With the header at 0, an entry
        // at 1, a blank at 2 and the next header at 3, the insertion index is 2.
        size_t lastContent = groupStart;
        for (size_t i = groupStart + 1; i < groupEnd;) {
            if (keyOf(lines[i]) == mimeType) {
                if (!replaced) {
                    lines[i] = entry;
                    replaced = true;
                } else {
                    // A second line for the same type would only confuse readers.
                    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
                    --groupEnd;
                    // The next line has moved into index i, so i must not advance; groupEnd shrank
                    // with the erased line.
                    continue;
                }
            }
            if (!mv_trim(lines[i]).empty()) {
                lastContent = i;
            }
            ++i;
        }
        if (!replaced) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastContent + 1), entry);
        }
    }
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    std::string result;
    for (const std::string& line : lines) {
        result += line;
        result += '\n';
    }
    return result;
}

int setDefaultApplicationForMIMEType(const std::string& mimeType, const std::string& desktopId)
{
    // These characters would change how the line is parsed back: "=" would cut the type short, a
    // newline would start another line, brackets could form a group header, and ";" would split
    // the id in two.
    if (mimeType.empty() || desktopId.empty() || mimeType.find_first_of("=\n[]") != std::string::npos
        || desktopId.find_first_of(";\n") != std::string::npos) {
        return -EINVAL;
    }
    const std::string folder = configHome();
    std::error_code error;
    // A failure is not returned here; without the folder, a later system call reports it.
    std::filesystem::create_directories(folder, error);
    std::string path = folder + "/mimeapps.list";
    // Dotfile managers keep the list as a link into their repository: write through it.
    if (std::filesystem::is_symlink(path, error)) {
        // A dangling link makes canonical fail, and the call ends before anything is written.
        const std::filesystem::path target = std::filesystem::canonical(path, error);
        if (error) {
            return -(error.value() != 0 ? error.value() : ENOENT);
        }
        path = target.string();
    }
    std::string contents;
    mode_t mode = 0644;
    struct stat info { };
    if (::stat(path.c_str(), &info) == 0) {
        std::optional<std::string> existing = mv_readFile(path);
        // Stops instead of treating the file as empty, which would replace all the user's entries
        // with the single new one.
        if (!existing) {
            return -EACCES;
        }
        contents = std::move(*existing);
        mode = info.st_mode & 07777;
    } else if (errno != ENOENT) {
        return -errno;
    }
    const std::string updated = mimeAppsListBySettingDefault(contents, mimeType, desktopId);

    const std::string directory = std::filesystem::path(path).parent_path().string();
    // Kept in the target's own directory because rename is atomic only within one file system.
    // mkostemp fills in the X characters in place, and the later unlink and rename use that name.
    std::string temporary = directory + "/.mimeapps.list-XXXXXX";
    MVFileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.valid()) {
        return -errno;
    }
    size_t written = 0;
    // write may take fewer bytes than asked, so the loop continues from the count reached.
    while (written < updated.size()) {
        const ssize_t result = ::write(file.get(), updated.data() + written, updated.size() - written);
        if (result < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Saved first because unlink can overwrite errno.
            const int code = errno;
            ::unlink(temporary.c_str());
            return -code;
        }
        written += static_cast<size_t>(result);
    }
    // mkostemp creates the file with mode 0600, so the old file's mode, or 0644 for a new one, is
    // set explicitly. The sync comes before the rename so that the final name does not point at
    // data not yet flushed.
    if (::fchmod(file.get(), mode) != 0 || ::fsync(file.get()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return -code;
    }
    file.reset();
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return -code;
    }
    return 0;
}

} // namespace MVXDG
