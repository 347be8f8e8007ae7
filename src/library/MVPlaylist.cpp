#include "library/MVPlaylist.h"

#include "foundation/MVFileLocation.h"

const std::string MVPlaylistTemporaryPlaylistID = "temporary";

MVPlaylist::MVPlaylist(std::string playlistID, std::string name, bool temporary, bool managed,
    const std::optional<MVURL>& managedFolderURL, MVPlaylistPlaybackMode playbackMode,
    std::vector<MVPlaylistItemPtr> items)
    : m_playlistID(std::move(playlistID))
    , m_name(std::move(name))
    , m_temporary(temporary)
    , m_managed(managed)
    , m_managedFolderURL(MVNormalizedFileURL(managedFolderURL))
    , m_items(std::move(items))
    , m_playbackMode(playbackMode)
{
}

MVPlaylist::MVPlaylist(std::string playlistID, std::string name, bool temporary, MVPlaylistPlaybackMode playbackMode,
    std::vector<MVPlaylistItemPtr> items)
    : MVPlaylist(std::move(playlistID), std::move(name), temporary, false, std::nullopt, playbackMode, std::move(items))
{
}

void MVPlaylist::setManagedFolderURL(const std::optional<MVURL>& url)
{
    m_managedFolderURL = MVNormalizedFileURL(url);
}

MVValue MVPlaylist::persistentRepresentation() const
{
    MVValue::Dictionary dictionary;
    dictionary["id"] = MVValue(m_playlistID);
    dictionary["name"] = MVValue(m_name);
    dictionary["playbackMode"] = MVValue(m_playbackMode);
    MVValue::Array items;
    items.reserve(m_items.size());
    for (const MVPlaylistItemPtr& item : m_items) {
        if (item) {
            items.push_back(item->persistentRepresentation());
        }
    }
    dictionary["items"] = MVValue(std::move(items));
    if (m_managed) {
        dictionary["managed"] = MVValue(true);
        if (m_managedFolderURL.has_value() && m_managedFolderURL->isFileURL() && !m_managedFolderURL->path().empty()) {
            dictionary["managedFolderPath"] = MVValue(m_managedFolderURL->path());
        }
    }
    return MVValue(std::move(dictionary));
}
