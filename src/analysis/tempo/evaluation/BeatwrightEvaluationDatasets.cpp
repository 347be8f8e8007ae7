/*
 * Builds the entry list of an offline tempo evaluation from a folder listing or a JSON manifest.
 * Both routes keep files by extension, make each entry through entryForPath, which reads tempo and
 * meter out of the file name, and end in the same stable sort. The manifest route first resolves a
 * base folder, then each item's path against it, and lets the item's own values replace those of
 * the name. Failures go to the caller's error slot with an empty list, so a caller must look at
 * the slot to tell a failure from a list that is simply empty.
 */
#include "analysis/tempo/evaluation/BeatwrightEvaluationDatasets.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "analysis/tempo/BeatwrightConfiguration.h"
#include "platform/MVFileDescriptor.h"
#include "platform/MVRegex.h"
#include "platform/MVRegularFile.h"
#include "platform/MVText.h"

namespace {

// 64 shifted left by 20 bits is 67,108,864 bytes. The reader gets this as its limit, so one
// oversized file cannot fill the memory.
constexpr size_t kMaximumReadBytes = size_t(64) << 20;
// The system's code for data that is not in the expected format (JSON that does not parse).
constexpr int64_t kPropertyListReadCorruptCode = 3840;

// The slot may be null; the error is then dropped and the caller sees just the empty result.
void setDatasetError(MVError* slot, MVError error)
{
    if (slot) {
        *slot = std::move(error);
    }
}

MVError engineError(int64_t code, const char* description)
{
    return MVError(BeatwrightErrorDomain, code, description);
}

// Digits of any script as ASCII digits; other characters kept. Used on texts the pattern
// matched with \d, which accepts every decimal digit.
std::string asciiDigits(std::string_view text)
{
    std::string ascii;
    MVTextForEachCodePoint(text, [&](char32_t c) {
        // A result of 0 or more is the digit's value in whatever script, so a full-width ５ gives 5
        // and is written as ASCII '5'. A negative result marks any other character, such as the
        // decimal point, which is copied unchanged.
        const int digit = MVTextDecimalDigitValue(c);
        if (digit >= 0) {
            ascii.push_back(static_cast<char>('0' + digit));
        } else {
            MVTextAppendUTF8(ascii, c);
        }
        return true;
    });
    return ascii;
}

// The value of a run of ASCII digits, saturating at the 64-bit limit.
int64_t saturatedInteger(std::string_view digits)
{
    int64_t value = 0;
    for (char c : digits) {
        const int64_t digit = c - '0';
        // The test runs before the multiplication, because signed overflow is undefined. At
        // 922337203685477580 a next digit 7 still fits and gives exactly the maximum; with 8 the
        // limit drops to 922337203685477579 and the function saturates.
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) {
            return std::numeric_limits<int64_t>::max();
        }
        value = value * 10 + digit;
    }
    return value;
}

// A manifest's numeric value: a number, or a text read by the number at its start (0 when it
// does not start with one). Booleans, lists, objects and null count as absent, as do readings
// that are not finite.
std::optional<double> manifestDouble(const BeatwrightJSON& item, std::string_view key)
{
    const auto found = item.find(key);
    if (found == item.end()) {
        return std::nullopt;
    }
    double value = 0;
    if (found->is_number()) {
        value = found->get<double>();
    } else if (found->is_string()) {
        value = BeatwrightTextDoubleValue(found->get_ref<const std::string&>());
    } else {
        return std::nullopt;
    }
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

std::optional<int64_t> manifestInteger(const BeatwrightJSON& item, std::string_view key)
{
    const auto found = item.find(key);
    if (found == item.end()) {
        return std::nullopt;
    }
    if (found->is_number_integer()) {
        // Unsigned values are limited before the cast; 9223372036854775808 would otherwise come
        // out negative.
        return found->is_number_unsigned()
            ? static_cast<int64_t>(std::min<uint64_t>(found->get<uint64_t>(), std::numeric_limits<int64_t>::max()))
            : found->get<int64_t>();
    }
    if (found->is_number_float()) {
        const double value = std::trunc(found->get<double>());
        if (!std::isfinite(value)) {
            return std::nullopt;
        }
        // The bound is 2^63, the first double past the signed range. Casting it or anything larger
        // is undefined, so both range tests must stay ahead of the cast.
        if (value >= 9.2233720368547758e18) {
            return std::numeric_limits<int64_t>::max();
        }
        if (value <= -9.2233720368547758e18) {
            return std::numeric_limits<int64_t>::min();
        }
        return static_cast<int64_t>(value);
    }
    if (found->is_string()) {
        return BeatwrightTextIntegerValue(found->get_ref<const std::string&>());
    }
    return std::nullopt;
}

// MVStandardizedPath, after a leading "~" is replaced by the home folder ($HOME).
std::string standardizedPath(const std::string& path)
{
    // substr(1) keeps the slash, so "~/a" with a home of "/h" becomes "/h/a". Without a usable
    // HOME the tilde stays in the path.
    if (path == "~" || path.starts_with("~/")) {
        const char* home = std::getenv("HOME");
        if (home && *home) {
            return MVStandardizedPath(std::string(home) + path.substr(1));
        }
    }
    return MVStandardizedPath(path);
}

// Joins as text and then standardises, so the relative part may climb: "/data/sets" with
// "../audio" becomes "/data/sets/../audio" and then "/data/audio". An empty base would place the
// result at the root, which is why the base folder lookup tests for an empty manifest folder
// first.
std::string joinedPath(const std::string& base, const std::string& relative)
{
    return standardizedPath(base + "/" + relative);
}

// The folder that holds the manifest; "" when the URL has no path.
std::string manifestFolderPath(const std::optional<MVURL>& manifestURL)
{
    if (!manifestURL || manifestURL->path().empty()) {
        return "";
    }
    return manifestURL->URLByDeletingLastPathComponent().path();
}

// Any valid JSON is accepted, a list or a plain number too, so the caller must still check for an
// object. A parse error is turned into an error value, with the parser's own message kept under
// NSDebugDescription.
std::optional<BeatwrightJSON> parsedObject(const std::string& text, MVError* error)
{
    try {
        return BeatwrightJSON::parse(text);
    } catch (const BeatwrightJSON::parse_error& failure) {
        MVError parseError(MVCocoaErrorDomain, kPropertyListReadCorruptCode,
            "The data couldn't be read because it isn't in the correct format.");
        parseError.userInfo["NSDebugDescription"] = MVValue(std::string(failure.what()));
        setDatasetError(error, std::move(parseError));
        return std::nullopt;
    }
}

// A name that does not match the pattern leaves the entry with just its path and name; the file is
// still listed, without a known truth.
BeatwrightJSON entryForPath(const std::string& path, const std::string& fileName)
{
    BeatwrightJSON entry = BeatwrightJSON::object();
    entry["filePath"] = path;
    entry["fileName"] = fileName;
    if (auto truth = BeatwrightParseGroundTruth(fileName)) {
        for (auto& [key, value] : truth->items()) {
            entry[key] = value;
        }
    }
    return entry;
}

} // namespace

MVResult<std::string> BeatwrightReadWholeFile(const std::string& path)
{
    // A FIFO or device named on the command line is refused instead of read forever.
    return MVReadRegularFileText(path, kMaximumReadBytes);
}

// Built at first use and alive until the program ends, so the reference stays valid. The names are
// lower case and have no dot, as the comparison in BeatwrightIsAudioURL needs.
const std::vector<std::string>& BeatwrightAudioExtensions()
{
    static const std::vector<std::string> extensions = {"mp3", "wav", "flac", "m4a", "aif", "aiff", "ogg", "aac"};
    return extensions;
}

bool BeatwrightIsAudioURL(const std::optional<MVURL>& url)
{
    if (!url) {
        return false;
    }
    const std::string extension = MVTextLowercase(url->pathExtension());
    const auto& extensions = BeatwrightAudioExtensions();
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

// For example, "三96.5(2).mp3" gives meter 3, tempo 96.5, variant 2 and hasVariant 1, while
// "四128.wav" gives meter 4, tempo 128, variant 1 and hasVariant 0.
std::optional<BeatwrightJSON> BeatwrightParseGroundTruth(std::string_view fileName)
{
    // Compiled once per process (a thread-safe static), then shared read-only.
    static const std::shared_ptr<const MVRegex> pattern = MVRegex::cached(BeatwrightGroundTruthPattern);
    if (!pattern) {
        return std::nullopt;
    }
    const auto match = pattern->firstMatch(fileName);
    if (!match) {
        return std::nullopt;
    }
    // The pattern lets just two characters through here, so whatever is not 三 is 四. A further
    // meter needs a change in both places.
    const int64_t meter = match->group(1) == "三" ? 3 : 4;

    const std::string tempoText = asciiDigits(match->group(2));
    double tempo = 0;
    // from_chars ignores the locale but reads ASCII digits only, hence the conversion above. A
    // tempo too large for a double comes back with an error status, and the name then gives no
    // truth at all, not even its meter.
    const auto [stop, status] = std::from_chars(tempoText.data(), tempoText.data() + tempoText.size(), tempo);
    if (status != std::errc() || stop != tempoText.data() + tempoText.size() || !std::isfinite(tempo)) {
        return std::nullopt;
    }

    const bool hasVariant = match->hasGroup(3);
    int64_t variant = hasVariant ? saturatedInteger(asciiDigits(match->group(3))) : 1;
    // A name with "(0)" is raised to variant 1, but hasVariant stays 1 because the brackets were
    // there.
    if (variant < 1) {
        variant = 1;
    }

    BeatwrightJSON truth = BeatwrightJSON::object();
    truth["targetMeter"] = meter;
    truth["targetMeterDisplay"] = BeatwrightMeterString(meter);
    truth["targetBPM"] = tempo;
    truth["variantIndex"] = variant;
    truth["hasVariant"] = int64_t(hasVariant ? 1 : 0);
    return truth;
}

// Works on a copy, so the caller's list is unchanged. Input that is not a list gives an empty
// list.
BeatwrightJSON BeatwrightSortedDatasetEntries(const BeatwrightJSON& entries)
{
    std::vector<BeatwrightJSON> list;
    if (entries.is_array()) {
        list.assign(entries.begin(), entries.end());
    }
    // A missing or wrongly typed key becomes a default here and in nameOf, so the comparison also
    // works for items that are not objects.
    const auto tempoOf = [](const BeatwrightJSON& entry) {
        if (entry.is_object()) {
            const auto found = entry.find("targetBPM");
            if (found != entry.end() && found->is_number()) {
                return found->get<double>();
            }
        }
        return 0.0;
    };
    const auto nameOf = [](const BeatwrightJSON& entry) {
        if (entry.is_object()) {
            const auto found = entry.find("fileName");
            if (found != entry.end() && found->is_string()) {
                return found->get<std::string>();
            }
        }
        return std::string();
    };
    // Names decide just between equal tempi. Digit runs compare by value, so "三96(2).mp3" comes
    // before "三96(10).mp3", which plain text order would reverse.
    std::stable_sort(list.begin(), list.end(), [&](const BeatwrightJSON& a, const BeatwrightJSON& b) {
        const double tempoA = tempoOf(a);
        const double tempoB = tempoOf(b);
        if (tempoA != tempoB) {
            return tempoA < tempoB;
        }
        return MVTextNaturalLess(nameOf(a), nameOf(b));
    });
    BeatwrightJSON sorted = BeatwrightJSON::array();
    for (auto& entry : list) {
        sorted.push_back(std::move(entry));
    }
    return sorted;
}

std::optional<std::string> BeatwrightManifestStringValue(const BeatwrightJSON& object, std::string_view key)
{
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

std::optional<std::string> BeatwrightManifestBasePath(
    const BeatwrightJSON& manifest, const std::optional<MVURL>& manifestURL)
{
    const std::string manifestFolder = manifestFolderPath(manifestURL);

    if (const auto variable = BeatwrightManifestStringValue(manifest, "folderEnvironmentVariable");
        variable && !variable->empty()) {
        // An unset variable and an empty one are treated alike. The search ends here in both
        // cases, so a forgotten variable cannot silently lead to files from another folder.
        const char* value = std::getenv(variable->c_str());
        if (value && *value) {
            return standardizedPath(value);
        }
        return std::nullopt;
    }

    if (const auto folder = BeatwrightManifestStringValue(manifest, "folder"); folder && !folder->empty()) {
        std::string path;
        if (folder->starts_with("/") || folder->starts_with("~")) {
            path = standardizedPath(*folder);
        } else if (!manifestFolder.empty()) {
            path = joinedPath(manifestFolder, *folder);
        }
        // The path is still empty when the folder is relative and the manifest URL has no path.
        // The search then moves on to relativeFolder, which needs the manifest's folder too and so
        // gives none.
        if (!path.empty()) {
            return path;
        }
    }

    if (const auto relative = BeatwrightManifestStringValue(manifest, "relativeFolder");
        relative && !relative->empty() && !manifestFolder.empty()) {
        return joinedPath(manifestFolder, *relative);
    }
    return std::nullopt;
}

std::optional<std::string> BeatwrightManifestResolvedFilePath(
    const BeatwrightJSON& item, const BeatwrightJSON& manifest, const std::optional<MVURL>& manifestURL)
{
    const auto base = BeatwrightManifestBasePath(manifest, manifestURL);
    const auto variable = BeatwrightManifestStringValue(manifest, "folderEnvironmentVariable");
    // This test comes before the look at filePath, so a named variable without a value rejects
    // even an item with an absolute path.
    if (variable && !variable->empty() && !base) {
        return std::nullopt;
    }
    if (const auto filePath = BeatwrightManifestStringValue(item, "filePath"); filePath && !filePath->empty()) {
        if (filePath->starts_with("/") || filePath->starts_with("~")) {
            return standardizedPath(*filePath);
        }
        // A relative filePath wins over relativePath when there is a base. Without a base neither
        // can be placed, and the result is none.
        if (base) {
            return joinedPath(*base, *filePath);
        }
    }
    if (const auto relative = BeatwrightManifestStringValue(item, "relativePath"); relative && !relative->empty()) {
        if (base) {
            return joinedPath(*base, *relative);
        }
    }
    return std::nullopt;
}

BeatwrightJSON BeatwrightDatasetEntriesForFolderURL(const std::optional<MVURL>& folderURL, MVError* error)
{
    if (!folderURL || !folderURL->isFileURL()) {
        setDatasetError(error, engineError(22, "无效的数据集目录。"));
        return BeatwrightJSON::array();
    }
    std::error_code failure;
    // The error_code forms are used here and in the loop, so a missing or unreadable folder is
    // reported through the slot and not thrown.
    std::filesystem::directory_iterator listing(folderURL->path(), failure);
    if (failure) {
        setDatasetError(
            error, MVError::posix(failure.value(), "Cannot list \"" + folderURL->path() + "\": " + failure.message()));
        return BeatwrightJSON::array();
    }
    BeatwrightJSON entries = BeatwrightJSON::array();
    // An iterator whose increment fails becomes the end iterator, so the loop can end through its
    // own condition with the failure set. That is why the failure is tested again after the loop.
    for (auto it = std::filesystem::begin(listing); it != std::filesystem::end(listing); it.increment(failure)) {
        if (failure) {
            break;
        }
        const std::string name = it->path().filename().string();
        std::error_code kindFailure;
        // A link to a folder counts as a folder. When the kind cannot be found out, is_directory
        // gives false and the extension alone decides.
        if (name.starts_with(".") || it->is_directory(kindFailure)) {
            continue;
        }
        const std::string path = it->path().string();
        if (!BeatwrightIsAudioURL(MVURL::fileURLWithPath(path))) {
            continue;
        }
        entries.push_back(entryForPath(path, name));
    }
    // A listing that breaks off part-way is discarded whole, since a shortened dataset would give
    // figures that look valid but cover fewer files.
    if (failure) {
        setDatasetError(
            error, MVError::posix(failure.value(), "Cannot list \"" + folderURL->path() + "\": " + failure.message()));
        return BeatwrightJSON::array();
    }
    return BeatwrightSortedDatasetEntries(entries);
}

BeatwrightJSON BeatwrightDatasetEntriesForManifestURL(const std::optional<MVURL>& manifestURL, MVError* error)
{
    if (!manifestURL || !manifestURL->isFileURL()) {
        setDatasetError(error, engineError(22, "无效的数据集 manifest 路径。"));
        return BeatwrightJSON::array();
    }
    auto text = BeatwrightReadWholeFile(manifestURL->path());
    if (!text) {
        setDatasetError(error, text.error());
        return BeatwrightJSON::array();
    }
    if (text->empty()) {
        return BeatwrightJSON::array();
    }
    const auto manifest = parsedObject(*text, error);
    // For text that is not JSON the slot has already been filled by parsedObject.
    if (!manifest || !manifest->is_object()) {
        return BeatwrightJSON::array();
    }

    BeatwrightJSON entries = BeatwrightJSON::array();
    const auto files = manifest->find("files");
    if (files == manifest->end() || !files->is_array()) {
        return entries;
    }
    // Items that cannot be used are passed over without an error, so the result can be shorter
    // than the manifest's list.
    for (const auto& item : *files) {
        if (!item.is_object()) {
            continue;
        }
        const auto path = BeatwrightManifestResolvedFilePath(item, *manifest, manifestURL);
        if (!path || !BeatwrightIsAudioURL(MVURL::fileURLWithPath(*path))) {
            continue;
        }
        // A name given as empty text would key nothing in a baseline: the file's own name serves.
        auto fileName = BeatwrightManifestStringValue(item, "fileName");
        if (!fileName || fileName->empty()) {
            fileName = MVURL::fileURLWithPath(*path).lastPathComponent();
        }
        // The truth is read from the chosen name, not from the path, so a fileName in the item can
        // supply a tempo that the file on disk does not show. The overrides below replace just
        // their own keys: an item with targetBPM alone keeps the meter from the name.
        BeatwrightJSON entry = entryForPath(*path, *fileName);
        if (const auto meter = manifestInteger(item, "targetMeter")) {
            // The number and its display text are set together so that they cannot disagree.
            entry["targetMeter"] = *meter;
            entry["targetMeterDisplay"] = BeatwrightMeterString(*meter);
        }
        if (const auto tempo = manifestDouble(item, "targetBPM")) {
            entry["targetBPM"] = *tempo;
        }
        if (const auto variant = manifestInteger(item, "variantIndex")) {
            // Here hasVariant follows from the index: 1 or less gives 0, and 2 gives 1. It also
            // replaces the value a name with brackets has set.
            const int64_t index = std::max<int64_t>(*variant, 1);
            entry["variantIndex"] = index;
            entry["hasVariant"] = int64_t(index > 1 ? 1 : 0);
        }
        entries.push_back(std::move(entry));
    }
    return BeatwrightSortedDatasetEntries(entries);
}
