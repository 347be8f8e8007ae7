/*
 * Decides whether a track's title is merely its file name and, if so, drops the extension and the
 * artist part in front. The URL, item and cold-launch forms all lead to
 * MVTrackDisplayTitleForRawTitle, which compares the title with the file name and hands a match to
 * MVTrackDisplayFormatterCollapsedFilenameArtistPrefix. A title that matches neither the name nor
 * its base name passes through untouched. Nothing is remembered between calls; the separators are
 * the one shared constant.
 */
#include "library/MVTrackDisplayTitles.h"

#include <array>
#include <string_view>
#include <unicode/uchar.h>

#include "foundation/MVMetadataTextDecoding.h"
#include "platform/MVText.h"

namespace {

// Space, separator, space: hyphen-minus, en dash, em dash. Other dashes never split.
const std::array<std::string_view, 3> kArtistSeparators = {" - ", " \u2013 ", " \u2014 "};

bool isLetterOrMark(char32_t c)
{
    // The macro yields one bit for the character's general category, so a single AND tests all
    // letter and mark categories together.
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

bool containsLetterOrDigit(std::string_view text)
{
    bool found = false;
    MVTextForEachCodePoint(text, [&](char32_t c) {
        // Each code point overwrites `found`, so the walk has to end at the first hit: returning
        // false asks for that.
        found = isLetterOrMark(c) || MVTextIsDecimalDigit(c);
        return !found;
    });
    return found;
}

// The last path component of the URL; "" for none.
std::string fileNameOfURL(const std::optional<MVURL>& url)
{
    if (!url.has_value()) {
        return std::string();
    }
    return url->lastPathComponent();
}

// The name without its extension (the last dot and what follows it). A leading or trailing dot
// starts no extension, and neither does a dot followed by blanks: "Mr. Smith - Song" is a name
// without an extension whose artist ends in an abbreviation.
std::string baseNameOfFileName(const std::string& name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) {
        return name;
    }
    // Just the text after the last dot is examined: "Vol. 1.flac" becomes "Vol. 1", while "Mr.
    // Smith - Song" fails on the blank after its dot and stays whole.
    bool plainExtension = true;
    MVTextForEachCodePoint(std::string_view(name).substr(dot + 1), [&](char32_t c) {
        plainExtension = c != U'/' && !MVTextIsWhitespaceOrNewline(c);
        return plainExtension;
    });
    return plainExtension ? name.substr(0, dot) : name;
}

} // namespace

bool MVTrackDisplayFormatterStringContainsLetter(const std::optional<std::string>& text)
{
    if (!text.has_value() || text->empty()) {
        return false;
    }
    bool found = false;
    MVTextForEachCodePoint(*text, [&](char32_t c) {
        found = isLetterOrMark(c);
        return !found;
    });
    return found;
}

std::string MVTrackDisplayFormatterCollapsedFilenameArtistPrefix(const std::optional<std::string>& text)
{
    if (!text.has_value() || text->empty()) {
        return std::string();
    }
    const std::string& s = *text;
    size_t bestPosition = std::string::npos;
    std::string candidate;
    for (const std::string_view separator : kArtistSeparators) {
        const size_t position = s.rfind(separator);
        if (position == std::string::npos) {
            continue;
        }
        const std::string left = MVTextTrimmingWhitespaceAndNewlines(std::string_view(s).substr(0, position));
        const std::string right
            = MVTextTrimmingWhitespaceAndNewlines(std::string_view(s).substr(position + separator.size()));
        // "01 - Song" stays whole because its left side has no letter, so a track number is not
        // taken for an artist.
        const bool acceptable = !left.empty() && !right.empty() && MVTrackDisplayFormatterStringContainsLetter(left)
            && containsLetterOrDigit(right);
        // Separators are tried in array order, not text order, so positions must be compared. In
        // "A - B – C" the hyphen at 1 first gives "B – C", then the en dash at 5 replaces it with
        // "C".
        if (acceptable && (bestPosition == std::string::npos || position > bestPosition)) {
            bestPosition = position;
            candidate = right;
        }
    }
    // An accepted right side is not empty, so an empty candidate means that no separator
    // qualified; the text then returns untrimmed.
    return candidate.empty() ? s : candidate;
}

std::string MVTrackDisplayTitleForRawTitle(
    const std::optional<std::string>& rawTitle, const std::optional<MVURL>& fileURL)
{
    std::string title = rawTitle.value_or(std::string());
    std::string name = fileNameOfURL(fileURL);
    // With the title standing in for the missing name, the equality test below succeeds and the
    // title is shortened like a file name.
    if (!fileURL.has_value() || name.empty()) {
        name = title;
    }
    if (name.empty()) {
        return title;
    }
    const std::string base = baseNameOfFileName(name);
    if (title == name) {
        return MVTrackDisplayFormatterCollapsedFilenameArtistPrefix(base);
    }
    // Text added after the file name survives: for the file "Artist - Song.flac", the title
    // "Artist - Song.flac [2]" becomes "Artist - Song [2]" and then "Song [2]".
    if (title.starts_with(name)) {
        return MVTrackDisplayFormatterCollapsedFilenameArtistPrefix(base + title.substr(name.size()));
    }
    if (title == base) {
        return MVTrackDisplayFormatterCollapsedFilenameArtistPrefix(title);
    }
    return title;
}

std::string MVTrackDisplayTitleForFileURL(const std::optional<MVURL>& fileURL)
{
    const std::string name = fileNameOfURL(fileURL);
    if (name.empty()) {
        return std::string();
    }
    return MVTrackDisplayTitleForRawTitle(name, fileURL);
}

std::string MVTrackDisplayTitleForPlaylistItem(const MVPlaylistItem* item)
{
    if (item == nullptr) {
        return std::string();
    }
    const std::optional<MVURL> file = item->resolvedFileURL();
    std::optional<std::string> title = item->title();
    // The file name put in here equals the name derived from the same URL later, so it loses its
    // extension and artist. Without a file the result is "".
    if (!title.has_value() || title->empty() || MVMetadataStringLooksCorrupted(title)) {
        title = fileNameOfURL(file);
    }
    return MVTrackDisplayTitleForRawTitle(title, file);
}

bool MVTrackTitleLooksLikeFilenamePlaceholder(
    const std::optional<std::string>& title, const std::optional<MVURL>& fileURL)
{
    if (!title.has_value() || title->empty() || !fileURL.has_value()) {
        return false;
    }
    const std::string name = fileNameOfURL(fileURL);
    return *title == name || *title == baseNameOfFileName(name);
}

std::string MVTrackColdLaunchDisplayTitleForFileURL(const std::optional<MVURL>& fileURL)
{
    const std::string title = MVTrackDisplayTitleForFileURL(fileURL);
    if (title.empty()) {
        return std::string();
    }
    return MVTrackDisplayFormatterCollapsedFilenameArtistPrefix(title);
}
