// Reconciling managed playlists with their folders on disk.

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include <QUuid>

#include "foundation/MVFinderTags.h"
#include "foundation/MVLibraryErrorDetail.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVSupportedMediaTypes.h"
#include "library/MVManagedLibraryReverting.h"
#include "library/MVPlaylistFolderSyncService.h"
#include "library/MVPlaylistItemEditor.h"
#include "library/MVRuvuVARChannelTitle.h"
#include "library/MVTrackDisplayTitles.h"
#include "media/MVFFmpegDecoder.h"
#include "media/MVStoredMultichannelPreferences.h"
#include "platform/MVText.h"

namespace {

bool isCancelled(const std::atomic<bool>* cancelled)
{
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

// The folder's own identity and times: they change whenever an entry is added, removed or
// renamed in it. Edits of a file in place leave them alone; the folder's watcher reports those.
std::string listingFingerprint(const MVURL& folder)
{
    struct stat info { };
    if (::stat(folder.path().c_str(), &info) != 0) {
        return {};
    }
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_mtim.tv_sec)
        + "." + std::to_string(info.st_mtim.tv_nsec) + ":" + std::to_string(info.st_ctim.tv_sec) + "."
        + std::to_string(info.st_ctim.tv_nsec);
}

bool sameItemObjects(const std::vector<MVPlaylistItemPtr>& a, const std::vector<MVPlaylistItemPtr>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// (device, inode) stands in for the file resource identifier.
std::optional<std::string> identityOf(const std::optional<MVURL>& url)
{
    struct stat info { };
    if (!url || ::stat(url->path().c_str(), &info) != 0) {
        return std::nullopt;
    }
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

bool supportsAudioExtension(const std::string& extension)
{
    auto text = MVTextLowercase(MVTextTrimmingWhitespaceAndNewlines(extension));
    if (!text.empty() && text.front() == '.') {
        text.erase(0, 1);
    }
    const auto& all = MVSupportedAudioFilenameExtensions();
    return std::find(all.begin(), all.end(), text) != all.end();
}

// The folder's audio files in natural order; none when the folder cannot be listed.
std::optional<std::vector<MVURL>> audioFilesInFolder(const MVURL& folder, const std::atomic<bool>* cancelled = nullptr)
{
    std::vector<MVURL> files;
    // A listing taken while files are renamed may name one entry twice; one file is one file.
    std::set<std::string> seen;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder.path(), ec);
    if (ec) {
        return std::nullopt;
    }
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (isCancelled(cancelled)) {
            return std::nullopt;
        }
        auto name = it->path().filename().string();
        std::error_code typeError;
        if (name.empty() || name.front() == '.' || !it->is_regular_file(typeError) || !seen.insert(name).second) {
            continue;
        }
        auto url = MVNormalizedFileURL(folder.URLByAppendingPathComponent(name, false));
        if (url && supportsAudioExtension(url->pathExtension())) {
            files.push_back(*url);
        }
    }
    if (ec) {
        return std::nullopt;
    }
    std::stable_sort(files.begin(), files.end(),
        [](const MVURL& a, const MVURL& b) { return MVTextNaturalLess(a.lastPathComponent(), b.lastPathComponent()); });
    return files;
}

// A regular file whose name does not begin with a dot (the listing's other rules).
bool isVisibleRegularFile(const MVURL& url)
{
    struct stat info { };
    const std::string name = url.lastPathComponent();
    return !name.empty() && name.front() != '.' && ::stat(url.path().c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Whether the folder's entries can be read at all. A folder that cannot (permissions, removed
// since the root was listed) tells nothing about its playlist, which then stays as it is.
bool folderCanBeListed(const MVURL& folder)
{
    DIR* directory = ::opendir(folder.path().c_str());
    if (!directory) {
        return false;
    }
    ::closedir(directory);
    return true;
}

struct Origins {
    std::map<std::string, MVURL> urls;
    std::map<std::string, MVFileLocationDescriptor> descriptors;
};

std::pair<std::optional<MVURL>, std::optional<MVFileLocationDescriptor>> trackedOrigin(
    const MVURL& file, const MVURL& folder, const Origins& origins)
{
    auto relative = MVRelativePathForFileURLInDirectory(file, folder);
    if (!relative || relative->empty()) {
        return {};
    }
    std::optional<MVURL> url;
    std::optional<MVFileLocationDescriptor> descriptor;
    if (auto found = origins.urls.find(*relative); found != origins.urls.end()) {
        url = MVNormalizedFileURL(found->second);
    }
    if (auto found = origins.descriptors.find(*relative); found != origins.descriptors.end()) {
        descriptor = found->second;
    }
    return {url, descriptor};
}

std::vector<MVPlaylistItemPtr> newItemsForFile(const MVURL& file, const MVURL& folder, const Origins& origins)
{
    auto probe = MVFFmpegDecoder::audioFileInfoForURL(file);
    std::shared_ptr<const MVFFmpegAudioFileInfo> info = probe ? probe.value() : nullptr;
    auto labels = MVFinderLabelNumbersForFileURL(file);
    auto fileTitle = MVTrackDisplayTitleForFileURL(file);
    if (fileTitle.empty()) {
        fileTitle = MVLocalizedPair("未知音频", "Unknown Audio");
    }
    auto rawTitle = info && !info->displayName().empty() ? info->displayName() : fileTitle;
    auto title = MVTrackDisplayTitleForRawTitle(rawTitle, file);
    auto [trackedURL, trackedDescriptor] = trackedOrigin(file, folder, origins);
    auto resolved = MVResolvedFileURLForStoredURL(trackedURL, trackedDescriptor, std::nullopt);
    std::optional<MVURL> original = resolved ? resolved : (trackedURL ? trackedURL : std::optional<MVURL>(file));
    auto descriptor = MVMergedFileLocationDescriptor(trackedDescriptor, original);

    MVPlaylistItemArguments arguments;
    arguments.originalURL = original;
    arguments.managedURL = file;
    arguments.managed = true;
    arguments.originalLocationDescriptor = descriptor;
    arguments.title = title;
    arguments.metadataSignature = MVPlaylistItem::metadataSignatureForFileURL(file);
    arguments.finderLabelNumbers.assign(labels.begin(), labels.end());
    if (info) {
        arguments.duration = info->duration();
        arguments.playable = true;
        arguments.sampleRate = info->sampleRate();
        arguments.bitDepth = info->bitDepth();
        arguments.bitDepthKind = info->bitDepthKind();
        arguments.bitRate = info->bitRate();
        arguments.channelCount = info->channelCount();
        arguments.formatDisplayName = info->formatDisplayName();
        arguments.artist = info->artist();
        arguments.metadataTempo = info->metadataTempo();
        arguments.codecName = info->codecName();
        arguments.timecodeRange = info->timecodeRange();
        arguments.timecodeFrameRate = info->timecodeFrameRate();
        arguments.recordingDevice = info->recordingDevice();
    } else {
        auto message = probe.error().localizedDescription;
        arguments.errorMessage = message.empty() ? MVLocalizedPair("文件丢失/损坏", "File Missing/Damaged") : message;
    }
    auto roleKeys = info ? info->sourceChannelRoleKeys() : std::vector<std::string>{};
    auto withKeys = [&](const MVPlaylistItemArguments& a) {
        return MVPlaylistItem::create(a)->itemByApplyingEditor(
            [&](MVPlaylistItemEditor& editor) { editor.sourceChannelRoleKeys = roleKeys; });
    };
    bool split = info && info->isRuvuVARCandidate() && info->channelCount() >= 2
        && static_cast<int64_t>(roleKeys.size()) != info->channelCount() && MVStoredAutomaticallySplitRuvuVAR();
    if (!split) {
        return {withKeys(arguments)};
    }
    std::vector<MVPlaylistItemPtr> items;
    for (int64_t i = 0; i < info->channelCount(); ++i) {
        auto channel = arguments;
        channel.title = MVPlaylistFolderSyncDisplayTitleForRuvuVARChannel(title, i, info->channelCount());
        channel.playbackChannelIndex = i;
        channel.sourceChannelCount = info->channelCount();
        items.push_back(withKeys(channel));
    }
    return items;
}

std::vector<MVPlaylistItemPtr> updatedItems(
    std::vector<MVPlaylistItemPtr> candidates, const MVURL& file, const MVURL& folder, const Origins& origins)
{
    std::stable_sort(candidates.begin(), candidates.end(), [](const MVPlaylistItemPtr& a, const MVPlaylistItemPtr& b) {
        auto rank = [](int64_t index) { return index == MVNotFound ? -1 : index; };
        return rank(a->playbackChannelIndex()) < rank(b->playbackChannelIndex());
    });
    auto signature = MVPlaylistItem::metadataSignatureForFileURL(file);
    std::vector<MVPlaylistItemPtr> result;
    for (const auto& candidate : candidates) {
        auto [trackedURL, trackedDescriptor] = trackedOrigin(file, folder, origins);
        auto resolved = MVResolvedFileURLForStoredURL(trackedURL, trackedDescriptor, std::nullopt);
        auto location = MVNormalizedFileURL(candidate->managedURL() ? candidate->managedURL() : candidate->fileURL());
        std::optional<MVURL> original = resolved;
        if (!original) {
            original = candidate->originalURL() == location ? std::optional<MVURL>(file) : candidate->originalURL();
        }
        auto descriptor = MVMergedFileLocationDescriptor(
            trackedDescriptor ? trackedDescriptor : candidate->originalLocationDescriptor(), original);
        result.push_back(candidate->itemByApplyingEditor([&](MVPlaylistItemEditor& editor) {
            editor.originalURL = original;
            editor.managedURL = file;
            editor.managed = true;
            editor.originalLocationDescriptor = descriptor;
            editor.metadataSignature = signature;
        }));
    }
    return result;
}

bool itemsMatch(const std::vector<MVPlaylistItemPtr>& a, const std::vector<MVPlaylistItemPtr>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (!a[i]->isSemanticallyEqualToPlaylistItem(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string MVPlaylistFolderSyncDisplayTitleForRuvuVARChannel(const std::string& title, int64_t index, int64_t count)
{
    return MVDisplayTitleForRuvuVARChannel(title, index, count);
}

std::optional<std::vector<MVPlaylistItemPtr>> MVPlaylistFolderSyncService::reconciledItems(const MVPlaylist& playlist,
    const MVURL& folder, const std::atomic<bool>* cancelled, bool* wasCancelled, bool* wroteOrigins)
{
    const auto stopHere = [&] {
        if (!isCancelled(cancelled)) {
            return false;
        }
        *wasCancelled = true;
        return true;
    };
    if (m_folderObserver) {
        m_folderObserver(folder);
    }
    auto files = audioFilesInFolder(folder, cancelled);
    if (stopHere() || !files) {
        return std::nullopt; // unreadable: the playlist stays as it is
    }
    Origins origins{m_controller->trackOriginalURLsByRelativeManagedPathAtManagedFolderURL(folder, nullptr, cancelled),
        m_controller->trackOriginalLocationDescriptorsByRelativeManagedPathAtManagedFolderURL(folder)};
    std::map<std::string, std::vector<MVPlaylistItemPtr>> byIdentity, byPath, bySignature;
    std::map<const MVPlaylistItem*, std::string> ownPathKeys;
    for (const auto& item : playlist.items()) {
        if (stopHere()) {
            return std::nullopt;
        }
        auto location = MVNormalizedFileURL(item->managedURL() ? item->managedURL() : item->fileURL());
        if (!location) {
            continue;
        }
        if (auto identity = identityOf(location)) {
            byIdentity[*identity].push_back(item);
        }
        const std::string pathKey = MVNormalizedPathKeyForURL(location);
        byPath[pathKey].push_back(item);
        ownPathKeys[item.get()] = pathKey;
        if (item->metadataSignature() && !item->metadataSignature()->empty()) {
            bySignature[*item->metadataSignature()].push_back(item);
        }
    }
    // A file the playlist already plays from the folder stays one of its tracks whatever its
    // type: a video copied in when the playlist was converted is the user's track. Only audio
    // files are taken in as new tracks.
    std::vector<MVURL> known = *files;
    std::set<std::string> folderPathKeys;
    for (const auto& file : *files) {
        folderPathKeys.insert(MVNormalizedPathKeyForURL(file));
    }
    for (const auto& item : playlist.items()) {
        auto location = MVNormalizedFileURL(item->managedURL() ? item->managedURL() : item->fileURL());
        if (location && !folderPathKeys.count(MVNormalizedPathKeyForURL(location))
            && MVRelativePathForFileURLInDirectory(location, folder) == location->lastPathComponent()
            && isVisibleRegularFile(*location)) {
            folderPathKeys.insert(MVNormalizedPathKeyForURL(location));
            known.push_back(*location);
        }
    }
    // Each item goes to one file. An item whose own file is still in the folder belongs to that
    // file alone: hard links share an identity (and a copy its signature), and handing every
    // link the items of all of them made the playlist grow at each sync.
    std::set<const MVPlaylistItem*> taken;
    const auto available = [&](const std::vector<MVPlaylistItemPtr>& items, const std::string& filePathKey) {
        std::vector<MVPlaylistItemPtr> kept;
        for (const auto& item : items) {
            const auto own = ownPathKeys.find(item.get());
            const bool ownFileElsewhere
                = own != ownPathKeys.end() && own->second != filePathKey && folderPathKeys.count(own->second) > 0;
            if (!taken.count(item.get()) && !ownFileElsewhere) {
                kept.push_back(item);
            }
        }
        return kept;
    };
    std::map<const MVPlaylistItem*, MVPlaylistItemPtr> updatedOf;
    std::vector<MVPlaylistItemPtr> fresh;
    for (const auto& file : known) {
        if (stopHere()) {
            return std::nullopt;
        }
        auto identity = identityOf(file);
        if (struct stat info{}; !identity && ::lstat(file.path().c_str(), &info) != 0 && errno == ENOENT) {
            continue; // renamed or removed since the listing: the next one finds it where it is
        }
        auto pathKey = MVNormalizedPathKeyForURL(file);
        auto signature = MVPlaylistItem::metadataSignatureForFileURL(file);
        std::vector<MVPlaylistItemPtr> candidates;
        if (identity && byIdentity.count(*identity)) {
            candidates = available(byIdentity[*identity], pathKey);
        }
        if (candidates.empty() && byPath.count(pathKey)) {
            candidates = available(byPath[pathKey], pathKey);
        }
        if (candidates.empty() && signature && !signature->empty() && bySignature.count(*signature)) {
            candidates = available(bySignature[*signature], pathKey);
        }
        if (!candidates.empty()) {
            for (const auto& candidate : candidates) {
                taken.insert(candidate.get());
                updatedOf[candidate.get()] = updatedItems({candidate}, file, folder, origins).front();
            }
        } else if (supportsAudioExtension(file.pathExtension())) {
            auto items = newItemsForFile(file, folder, origins);
            fresh.insert(fresh.end(), items.begin(), items.end());
        }
    }
    // The playlist keeps its own order (the user's, or the one a conversion kept); files new to
    // it follow in folder order.
    std::vector<MVPlaylistItemPtr> result;
    for (const auto& item : playlist.items()) {
        if (auto found = updatedOf.find(item.get()); found != updatedOf.end()) {
            result.push_back(found->second);
        }
    }
    result.insert(result.end(), fresh.begin(), fresh.end());
    // The window may have renamed the folder meanwhile (on its own thread): the record is not
    // written into a folder made anew under the old name, and the playlist stays as it is.
    if (!folderCanBeListed(folder)) {
        return std::nullopt;
    }
    if (!m_controller->writeTrackOriginsForPlaylistItems(
            result, folder, nullptr, wroteOrigins, cancelled, MVManagedFolderCreation::Never)
        && (stopHere() || !folderCanBeListed(folder))) {
        return std::nullopt;
    }
    return result;
}

std::optional<std::vector<MVPlaylistItemPtr>> MVPlaylistFolderSyncService::newManagedItemsForFolder(
    const MVURL& folder, const std::atomic<bool>* cancelled)
{
    if (m_folderObserver) {
        m_folderObserver(folder);
    }
    Origins origins{m_controller->trackOriginalURLsByRelativeManagedPathAtManagedFolderURL(folder, nullptr, cancelled),
        m_controller->trackOriginalLocationDescriptorsByRelativeManagedPathAtManagedFolderURL(folder)};
    const std::optional<std::vector<MVURL>> files = audioFilesInFolder(folder, cancelled);
    if (!files) {
        return isCancelled(cancelled) || !folderCanBeListed(folder) ? std::nullopt
                                                                    : std::optional(std::vector<MVPlaylistItemPtr>{});
    }
    std::vector<MVPlaylistItemPtr> result;
    for (const auto& file : *files) {
        if (isCancelled(cancelled)) {
            return {};
        }
        auto fresh = newItemsForFile(file, folder, origins);
        result.insert(result.end(), fresh.begin(), fresh.end());
    }
    if (!m_controller->writeTrackOriginsForPlaylistItems(
            result, folder, nullptr, nullptr, cancelled, MVManagedFolderCreation::Never)
        && !folderCanBeListed(folder)) {
        return std::nullopt;
    }
    return result;
}

void MVPlaylistFolderSyncService::SyncScope::merge(const SyncScope& other)
{
    everything = everything || other.everything;
    changedPlaylistIDs.insert(other.changedPlaylistIDs.begin(), other.changedPlaylistIDs.end());
}

MVPlaylistFolderSyncService::MutationResult MVPlaylistFolderSyncService::synchronizePlaylists(
    std::vector<std::shared_ptr<MVPlaylist>>& playlists, MVError* error, const SyncScope& scope,
    const std::atomic<bool>* cancelled)
{
    MutationResult result;
    const auto stopHere = [&] {
        result.cancelled = result.cancelled || isCancelled(cancelled);
        return result.cancelled;
    };
    bool rootWasCreated = false;
    MVError listError;
    auto listed = m_controller->managedPlaylistDirectoryURLs(&listError, &rootWasCreated);
    if (!listError.domain.empty()) {
        if (error) {
            *error = listError;
        }
        return result;
    }
    bool anyClaims = std::any_of(playlists.begin(), playlists.end(), [](const auto& p) { return p && p->isManaged(); });
    if (anyClaims && (rootWasCreated || listed.empty())) {
        // A missing or empty root (an unmounted disk) must not demote every managed playlist.
        if (error) {
            *error = MVError::posix(ENOENT,
                MVLocalizedPair("托管歌单根目录不可用，已跳过同步。",
                    "The managed playlists folder is unavailable, so synchronization was skipped."));
            error->userInfo[MVErrorDescriptionIsOursKey] = MVValue(true);
        }
        return result;
    }
    auto root = m_controller->managedPlaylistsRootURL();
    std::vector<MVURL> folders;
    for (const auto& folder : listed) {
        if (MVManagedLibraryFolderLiesStrictlyInsideRoot(folder, root)) {
            folders.push_back(folder);
        }
    }
    std::set<std::string> unreadable;
    std::set<std::string> listedPaths;
    for (const auto& folder : folders) {
        listedPaths.insert(folder.path());
        if (!folderCanBeListed(folder)) {
            unreadable.insert(folder.path());
        }
    }
    if (m_rootListedObserver) {
        m_rootListedObserver();
    }
    std::map<std::string, std::shared_ptr<MVPlaylist>> byID;
    for (const auto& playlist : playlists) {
        if (playlist && !playlist->playlistID().empty()) {
            byID[playlist->playlistID()] = playlist;
        }
    }
    // A manifest that cannot be written is reported; the sync goes on.
    auto keepFirstError = [error](const MVError& failure) {
        if (error && error->domain.empty() && error->localizedDescription.empty()) {
            *error = failure;
        }
    };
    std::map<MVPlaylist*, MVURL> folderOf;
    std::set<std::string> claimed;
    for (const auto& folder : folders) {
        auto owner = m_controller->playlistIdentifierFromManagedFolderURL(folder);
        if (owner && byID.count(*owner) && byID[*owner]->isManaged()) {
            folderOf.insert_or_assign(byID[*owner].get(), folder);
            claimed.insert(folder.path());
        }
    }
    for (const auto& playlist : playlists) {
        if (!playlist || !playlist->isManaged() || folderOf.count(playlist.get())) {
            continue;
        }
        auto wanted
            = playlist->managedFolderURL() ? playlist->managedFolderURL()->lastPathComponent() : playlist->name();
        for (const auto& folder : folders) {
            // Only a folder that names no playlist is adopted: one whose manifest names another
            // playlist belongs to that playlist, and an unreadable one cannot be vouched for.
            if (claimed.count(folder.path()) || folder.lastPathComponent() != wanted || unreadable.count(folder.path())
                || m_controller->playlistIdentifierFromManagedFolderURL(folder)) {
                continue;
            }
            // The folder stays this playlist's even when its manifest cannot be written now (a
            // full disk): dropping the claim would demote the playlist and make the folder a
            // second one. The next sync writes the manifest again.
            MVError manifestError;
            if (!m_controller->writeManifestForPlaylistID(playlist->playlistID(), playlist->name(), folder,
                    &manifestError, nullptr, MVManagedFolderCreation::Never)) {
                if (!folderCanBeListed(folder)) {
                    continue; // moved or removed since the root was listed: not made again here
                }
                keepFirstError(manifestError);
            }
            folderOf.insert_or_assign(playlist.get(), folder);
            claimed.insert(folder.path());
            break;
        }
    }
    auto markChanged = [&](const std::string& id) {
        if (std::find(result.changedPlaylistIDs.begin(), result.changedPlaylistIDs.end(), id)
            == result.changedPlaylistIDs.end()) {
            result.changedPlaylistIDs.push_back(id);
        }
    };
    for (const auto& playlist : playlists) {
        if (stopHere()) {
            return result;
        }
        if (!playlist || !playlist->isManaged()) {
            continue;
        }
        auto found = folderOf.find(playlist.get());
        if (found != folderOf.end()) {
            const auto& folder = found->second;
            bool moved = false;
            if (MVNormalizedFileURL(playlist->managedFolderURL()) != std::optional<MVURL>(folder)) {
                playlist->setManagedFolderURL(folder);
                moved = true;
            }
            if (playlist->name() != folder.lastPathComponent()) {
                playlist->setName(folder.lastPathComponent());
                moved = true;
            }
            if (moved) {
                // Not into a folder made anew, should the window have renamed it meanwhile.
                m_controller->writeManifestForPlaylistID(
                    playlist->playlistID(), playlist->name(), folder, nullptr, nullptr, MVManagedFolderCreation::Never);
                markChanged(playlist->playlistID());
            }
            // A folder whose listing and playlist stand as the last reconciliation left them
            // would give the same items again.
            const auto last = m_fingerprints.find(playlist->playlistID());
            const std::string listing = listingFingerprint(folder);
            const bool unchanged = !scope.everything && !moved
                && !scope.changedPlaylistIDs.count(playlist->playlistID()) && last != m_fingerprints.end()
                && last->second.folderPath == folder.path() && !listing.empty() && last->second.listing == listing
                && sameItemObjects(last->second.items, playlist->items());
            if (unchanged) {
                continue;
            }
            result.reconciledPlaylistIDs.push_back(playlist->playlistID());
            bool wasCancelled = false;
            bool wroteOrigins = false;
            auto items = reconciledItems(*playlist, folder, cancelled, &wasCancelled, &wroteOrigins);
            if (wasCancelled) {
                result.cancelled = true;
                return result;
            }
            if (items && !itemsMatch(*items, playlist->items())) {
                playlist->setItems(*items);
                markChanged(playlist->playlistID());
            }
            // Taken before the listing, so that a change made while it ran shows next time; only
            // a folder reconciled here before is watched for sure (the window watches the folders
            // after each sync), so there a change made during our own write of the origin record
            // is reported by its watcher, and the listing after that write is the one to keep.
            if (items) {
                const bool watched = !moved && last != m_fingerprints.end() && last->second.folderPath == folder.path();
                const std::string kept = wroteOrigins && watched ? listingFingerprint(folder) : listing;
                m_fingerprints[playlist->playlistID()] = FolderFingerprint{folder.path(), kept, playlist->items()};
            } else {
                m_fingerprints.erase(playlist->playlistID());
            }
            continue;
        }
        if (auto recorded = MVNormalizedFileURL(playlist->managedFolderURL());
            recorded && unreadable.count(recorded->path())) {
            continue; // its folder is there but cannot be read: nothing is known, nothing changes
        } else if (recorded && listedPaths.count(recorded->path()) && !folderCanBeListed(*recorded)) {
            // Listed, then moved or removed while this sync ran: the root's watcher asks for the
            // sync that finds where it went.
            continue;
        }
        m_fingerprints.erase(playlist->playlistID());
        playlist->setManaged(false);
        playlist->setManagedFolderURL(std::nullopt);
        auto items = MVManagedLibraryItemsByDisablingManagedMode(playlist->items());
        if (!itemsMatch(items, playlist->items())) {
            playlist->setItems(items);
        }
        markChanged(playlist->playlistID());
    }
    for (const auto& folder : folders) {
        if (stopHere()) {
            return result;
        }
        if (claimed.count(folder.path()) || unreadable.count(folder.path())
            || m_controller->playlistIdentifierFromManagedFolderURL(folder)) {
            continue;
        }
        auto items = newManagedItemsForFolder(folder, cancelled);
        if (stopHere()) {
            return result;
        }
        if (!items) {
            continue; // moved or removed since the root was listed: the next sync meets it where it is
        }
        auto name = folder.lastPathComponent();
        if (name.empty()) {
            name = MVLocalizedPair("未命名歌单", "Untitled Playlist");
        }
        auto id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
        MVError manifestError;
        if (!m_controller->writeManifestForPlaylistID(
                id, name, folder, &manifestError, nullptr, MVManagedFolderCreation::Never)) {
            if (!folderCanBeListed(folder)) {
                continue;
            }
            keepFirstError(manifestError);
        }
        auto created = std::make_shared<MVPlaylist>(id, name, false, true, folder, MVPlaylistPlaybackMode(0), *items);
        playlists.push_back(created);
        result.createdPlaylists.push_back(created);
        markChanged(id);
    }
    return result;
}
