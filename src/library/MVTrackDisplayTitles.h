#pragma once

// The text under which a track is shown. A file named "Artist - Title.ext" is shown as "Title"
// when the track's title is only its file name (equal to it, beginning with it, or equal to it
// without the extension); a real metadata title is never shortened. Comparisons are literal
// (the same code units). Pure functions; any thread. The item form reads the file system
// through `resolvedFileURL`.

#include <optional>
#include <string>

#include "library/MVPlaylistItem.h"
#include "platform/MVURL.h"

// The text after the right-most acceptable " - ", " – " or " — " (only the last occurrence of
// each separator is tried): acceptable when a letter is on the left and a letter or digit on
// the right. Otherwise the text itself; "" for none.
std::string MVTrackDisplayFormatterCollapsedFilenameArtistPrefix(const std::optional<std::string>& text);
// A title; without a URL the title is taken as a file name.
std::string MVTrackDisplayTitleForRawTitle(
    const std::optional<std::string>& rawTitle, const std::optional<MVURL>& fileURL);
// The collapsed base name; "" without a URL or a file name.
std::string MVTrackDisplayTitleForFileURL(const std::optional<MVURL>& fileURL);
// The item's title, or its file's name when the title is empty or garbled; "" for no item.
std::string MVTrackDisplayTitleForPlaylistItem(const MVPlaylistItem* item);
inline std::string MVTrackDisplayTitleForPlaylistItem(const MVPlaylistItemPtr& item)
{
    return MVTrackDisplayTitleForPlaylistItem(item.get());
}
// True when the title is the file name of the URL or its base name.
bool MVTrackTitleLooksLikeFilenamePlaceholder(
    const std::optional<std::string>& title, const std::optional<MVURL>& fileURL);
// The title of a file not probed yet: the file-URL title, collapsed once more.
std::string MVTrackColdLaunchDisplayTitleForFileURL(const std::optional<MVURL>& fileURL);
// True when the text holds a character of the Unicode letter or mark categories.
bool MVTrackDisplayFormatterStringContainsLetter(const std::optional<std::string>& text);
