/*
 * Reads, parses, writes, names and copies preset files. MVPresetReadFile limits the size of the
 * text and MVPresetParseJSON its nesting, so a parsed tree is bounded both ways. For a file
 * entering the library, a name is derived first, then MVPresetUniqueLibraryURLForFilename finds a
 * free place in the folder. File and JSON failures come back as errors or empty optionals that the
 * caller must check.
 */
#include "services/MVPresetFileSupport.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/MVNestingDepth.h"
#include "platform/MVPlist.h"
#include "platform/MVRegularFile.h"
#include "platform/MVText.h"

#ifndef MORVANE_MARKETING_VERSION
// Used only when the build does not define the version itself.
#define MORVANE_MARKETING_VERSION "0.1.0"
#endif

namespace {

// 16 MiB, the limit handed to the file reader.
constexpr size_t kMaximumPresetFileSize = 16 * 1024 * 1024;
// A preset nests four levels; every reader of presets recurses over what it is given.
constexpr size_t kMaximumPresetNesting = 64;

// Splits a file name at its last "." unless that is its first character (".json" has no extension).
std::pair<std::string, std::string> splitExtension(const std::string& name)
{
    // "a.b.json" splits into "a.b" and "json"; "a." gives an empty extension.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return {name, {}};
    }
    return {name.substr(0, dot), name.substr(dot + 1)};
}

} // namespace

std::string MVApplicationMarketingVersion()
{
    return MORVANE_MARKETING_VERSION;
}

nlohmann::json MVPresetCreatedByObject()
{
    return nlohmann::json{{"app", "Morvane"}, {"version", MVApplicationMarketingVersion()}};
}

// Gives the current time in UTC to the second, or an empty string when it cannot be converted or
// formatted.
std::string MVPresetCreatedAtTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    if (::gmtime_r(&now, &parts) == nullptr) {
        return {};
    }
    // The text takes 20 characters for a four-digit year, plus the terminator.
    char text[32];
    if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts) == 0) {
        return {};
    }
    return text;
}

MVError MVPresetPOSIXError(int code, const std::string& path)
{
    MVError error = MVError::posix(code, std::strerror(code));
    // Keeps the path with the error, as the system's message does not name the file.
    error.userInfo["NSFilePath"] = MVValue(path);
    return error;
}

MVResult<std::string> MVPresetReadFile(const std::filesystem::path& path)
{
    return MVReadRegularFileText(path, kMaximumPresetFileSize);
}

std::optional<nlohmann::json> MVPresetParseJSON(const std::string& text)
{
    // The parsed value is copied and compared recursively: a text nested deeper than any preset
    // is refused before a tree of it is built.
    if (!MVJSONTextNestsWithin(text, kMaximumPresetNesting)) {
        return std::nullopt;
    }
    // The false argument turns exceptions off; malformed text yields a discarded value instead,
    // tested next.
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

std::optional<MVError> MVPresetWriteJSONFile(const std::filesystem::path& path, const nlohmann::json& root)
{
    std::string text;
    try {
        // Throws when a string is not valid UTF-8. The whole text is built before the file is
        // touched, so such a failure leaves an existing file as it was.
        text = root.dump(2);
    } catch (const nlohmann::json::exception& exception) {
        return MVError(MVCocoaErrorDomain, 2048, exception.what());
    }
    text += '\n';
    return MVWriteFileAtomically(path, std::vector<uint8_t>(text.begin(), text.end()));
}

bool MVPresetURLLiesInsideFolder(const MVURL& url, const MVURL& folder)
{
    const std::string path = url.URLByStandardizingPath().path();
    const std::string folderPath = folder.URLByStandardizingPath().path();
    if (path.empty() || folderPath.empty()) {
        return false;
    }
    // The closing slash keeps "/a/presets2/x" from counting as inside "/a/presets"; the root
    // already ends in one.
    const std::string prefix = folderPath == "/" ? folderPath : folderPath + "/";
    // The path must be longer than the prefix, so the folder itself is not inside itself.
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

std::string MVPresetFilenameFromURL(const MVURL& url, const std::string& fallbackBase, const std::string& extension)
{
    std::string name = url.lastPathComponent();
    if (name.empty() || name == "/") {
        return fallbackBase + "." + extension;
    }
    // Only a missing extension is added: "mix" becomes "mix.json" when the extension is "json",
    // while "mix.txt" stays as it is.
    if (splitExtension(name).second.empty()) {
        name += "." + extension;
    }
    return name;
}

// Tries the plain name, then numbers from 2 upwards: with "Rock.json" and "Rock 2.json" present
// the result is "Rock 3.json". Nothing is created here, so the name is free only at the moment of
// the check.
MVURL MVPresetUniqueLibraryURLForFilename(const MVURL& folder, const std::string& filename,
    const std::string& fallbackBase, const std::string& defaultExtension)
{
    auto [base, extension] = splitExtension(filename);
    base = MVTextTrimmingWhitespaceAndNewlines(base);
    if (base.empty()) {
        base = fallbackBase;
    }
    if (extension.empty()) {
        extension = defaultExtension;
    }
    const auto taken = [](const MVURL& url) {
        struct stat info { };
        // Looks at the entry itself without following links, so a link whose target is gone still
        // counts as taken.
        return ::lstat(url.path().c_str(), &info) == 0;
    };
    MVURL candidate = folder.URLByAppendingPathComponent(base + "." + extension, false);
    for (unsigned long number = 2; taken(candidate); ++number) {
        candidate = folder.URLByAppendingPathComponent(base + " " + std::to_string(number) + "." + extension, false);
    }
    return candidate;
}

std::optional<MVError> MVPresetCopyFile(const std::filesystem::path& source, const std::filesystem::path& destination)
{
    std::error_code code;
    // With no copy options an existing destination is an error and is not overwritten, which also
    // covers a name taken after it was chosen.
    std::filesystem::copy_file(source, destination, std::filesystem::copy_options::none, code);
    if (code) {
        return MVPresetPOSIXError(code.value(), destination.string());
    }
    return std::nullopt;
}
