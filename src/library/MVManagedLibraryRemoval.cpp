// Switching managed mode off: reverting the items and clearing the playlist's folder without
// ever deleting a file whose only copy lies in it.

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "foundation/MVLocalization.h"
#include "library/MVManagedLibraryController.h"
#include "library/MVManagedLibraryReverting.h"
#include "library/MVPlaylistItemEditor.h"

namespace {

void setRemovalError(MVError* error, const MVError& value)
{
    if (error) {
        *error = value;
    }
}

// Gives the key under which a copy's origin and descriptor are looked up in the maps. An item
// without a managed URL is looked up by its file URL instead.
std::optional<std::string> relativePathOfCopy(const MVPlaylistItem& item, const std::optional<MVURL>& folderURL)
{
    auto copy = MVNormalizedFileURL(item.managedURL() ? item.managedURL() : item.fileURL());
    return MVRelativePathForFileURLInDirectory(copy, MVNormalizedFileURL(folderURL));
}

// A copy may go only when its origin is another regular file of the same size outside the folder.
bool originStillHoldsTheFile(const std::string& copyPath, const MVURL& origin, const MVURL& folder)
{
    struct stat copyInfo { };
    struct stat originInfo { };
    // With lstat, a link lying in the folder is not taken for a copy and so is never deleted as
    // one.
    if (::lstat(copyPath.c_str(), &copyInfo) != 0 || !S_ISREG(copyInfo.st_mode)) {
        return false;
    }
    // Here links are followed: an origin reached through a link still counts, provided it leads to
    // a regular file.
    if (::stat(origin.path().c_str(), &originInfo) != 0 || !S_ISREG(originInfo.st_mode)) {
        return false;
    }
    // Both paths lead to one and the same file, for example when the origin is a link to the copy.
    // Deleting the copy could then delete the only audio.
    if (copyInfo.st_dev == originInfo.st_dev && copyInfo.st_ino == originInfo.st_ino) {
        return false;
    }
    // Only the sizes are compared, not the contents. A difference means that one of the files was
    // changed, so the copy stays.
    if (copyInfo.st_size != originInfo.st_size) {
        return false;
    }
    std::error_code ec;
    auto resolvedFolder = std::filesystem::weakly_canonical(folder.path(), ec);
    auto resolvedOrigin = std::filesystem::weakly_canonical(origin.path(), ec);
    if (ec) {
        return false;
    }
    // The closing slash limits the match to whole folder names: with the folder "/m/Mix", the
    // origin "/m/Mix 2/a.mp3" counts as outside and "/m/Mix/a.mp3" as inside. Both paths are
    // resolved first, so that an origin reaching the folder through a link is recognized.
    auto folderText = resolvedFolder.string() + "/";
    return resolvedOrigin.string().compare(0, folderText.size(), folderText) != 0;
}

} // namespace

// Predicts what would be left in the folder, without changing anything, by applying the same
// origin test as the removal itself. An empty list is also the answer when there is no usable
// folder URL.
std::vector<std::string> MVManagedLibraryFilesKeptByRemovingManagedFolder(
    const std::optional<MVURL>& folderURL, const std::map<std::string, MVURL>& originURLsByRelativePath)
{
    std::vector<std::string> kept;
    const auto folder = MVNormalizedFileURL(folderURL);
    if (!folder || !folder->isFileURL() || folder->path().empty()) {
        return kept;
    }
    // Both bookkeeping files belong to the program and are not named as kept files, even though
    // the manifest does stay when other files hold the folder back.
    std::set<std::string> removed{MVManagedLibraryTrackOriginsFileName, MVManagedLibraryManifestFileName};
    for (const auto& [relative, origin] : originURLsByRelativePath) {
        const auto copy = MVNormalizedFileURL(folder->URLByAppendingPathComponent(relative, false));
        if (copy && originStillHoldsTheFile(copy->path(), origin, *folder)) {
            removed.insert(relative);
        }
    }
    std::error_code ec;
    // Only direct entries are listed. A recorded "CD1/a.mp3" does not match the entry "CD1", so
    // that subfolder is named as kept; the removal does not delete subfolders either.
    for (std::filesystem::directory_iterator it(folder->path(), ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (removed.count(name) == 0) {
            kept.push_back(std::move(name));
        }
    }
    // Directory order is not defined, so sorting gives the same list each time.
    std::sort(kept.begin(), kept.end());
    return kept;
}

bool MVManagedLibraryOriginalFileExists(const std::optional<MVURL>& url)
{
    return MVFileURLExists(url);
}

// Looks for the origin in order of preference: the one recorded for this copy in the folder,
// located with the help of its descriptor; then whatever the item itself can resolve; last the
// stored URL as it is. That last answer may point to a file that no longer exists, so callers must
// check.
std::optional<MVURL> MVManagedLibraryResolvedOriginalURL(const MVPlaylistItem& item,
    const std::optional<MVURL>& folderURL, const std::map<std::string, MVURL>& originURLsByRelativePath,
    const std::map<std::string, MVFileLocationDescriptor>& descriptorsByRelativePath)
{
    auto relative = relativePathOfCopy(item, folderURL);
    if (relative && !relative->empty()) {
        if (auto found = originURLsByRelativePath.find(*relative); found != originURLsByRelativePath.end()) {
            std::optional<MVFileLocationDescriptor> descriptor;
            if (auto d = descriptorsByRelativePath.find(*relative); d != descriptorsByRelativePath.end()) {
                descriptor = d->second;
            }
            if (auto resolved = MVResolvedFileURLForStoredURL(found->second, descriptor, std::nullopt)) {
                return resolved;
            }
        }
    }
    if (auto resolved = item.resolvedOriginalURL()) {
        return resolved;
    }
    return MVNormalizedFileURL(item.originalURL() ? item.originalURL() : item.fileURL());
}

// A descriptor recorded for the copy takes precedence over the item's own, and is then merged with
// the origin found. Pass the result of MVManagedLibraryResolvedOriginalURL, so that both describe
// the same file.
std::optional<MVFileLocationDescriptor> MVManagedLibraryResolvedOriginalLocationDescriptor(const MVPlaylistItem& item,
    const std::optional<MVURL>& folderURL,
    const std::map<std::string, MVFileLocationDescriptor>& descriptorsByRelativePath,
    const std::optional<MVURL>& resolvedOriginURL)
{
    std::optional<MVFileLocationDescriptor> stored = item.originalLocationDescriptor();
    auto relative = relativePathOfCopy(item, folderURL);
    if (relative && !relative->empty()) {
        if (auto found = descriptorsByRelativePath.find(*relative); found != descriptorsByRelativePath.end()) {
            stored = found->second;
        }
    }
    return MVMergedFileLocationDescriptor(stored, resolvedOriginURL);
}

// Builds the items that point back at their originals. Order is kept, but null items are dropped,
// so the result may be shorter than the input and must not be matched to it by index.
std::vector<MVPlaylistItemPtr> MVManagedLibraryItemsByDisablingManagedModeWithTrackOrigins(
    const std::vector<MVPlaylistItemPtr>& items, const std::optional<MVURL>& folderURL,
    const std::map<std::string, MVURL>& originURLsByRelativePath,
    const std::map<std::string, MVFileLocationDescriptor>& descriptorsByRelativePath)
{
    std::vector<MVPlaylistItemPtr> result;
    for (const auto& item : items) {
        if (!item) {
            continue;
        }
        auto origin = MVManagedLibraryResolvedOriginalURL(
            *item, folderURL, originURLsByRelativePath, descriptorsByRelativePath);
        auto descriptor
            = MVManagedLibraryResolvedOriginalLocationDescriptor(*item, folderURL, descriptorsByRelativePath, origin);
        bool exists = MVManagedLibraryOriginalFileExists(origin);
        // Describes the original, which is now the file to play. When no signature can be had from
        // it, the item keeps its earlier one.
        auto signature = MVPlaylistItem::metadataSignatureForFileURL(origin);
        if (!signature) {
            signature = item->metadataSignature();
        }
        result.push_back(item->itemByApplyingEditor([&](MVPlaylistItemEditor& editor) {
            editor.originalURL = origin;
            editor.managedURL = std::nullopt;
            editor.managed = false;
            editor.originalLocationDescriptor = descriptor;
            // A missing original makes the item unplayable with a message. An existing one does
            // not make it playable: the item keeps the state and message it had.
            editor.playable = exists ? item->isPlayable() : false;
            editor.errorMessage = exists
                ? item->errorMessage()
                : std::optional<std::string>(MVLocalizedPair("文件丢失/损坏", "File Missing/Damaged"));
            editor.metadataSignature = signature;
        }));
    }
    return result;
}

// With empty maps no recorded origin can be found, so each original comes from the item alone.
std::vector<MVPlaylistItemPtr> MVManagedLibraryItemsByDisablingManagedMode(const std::vector<MVPlaylistItemPtr>& items)
{
    return MVManagedLibraryItemsByDisablingManagedModeWithTrackOrigins(items, std::nullopt, {}, {});
}

// Copies the identifier and folder before queueing, so the playlist may go away while the removal
// waits. The completion is optional; without it the removal still runs. Otherwise it is called on
// the main queue, with no error on success and with the names of the files that stayed.
void MVManagedLibraryController::removeManagedFolderForPlaylist(
    const MVPlaylist& playlist, RemoveCompletion completion) const
{
    auto identifier = playlist.playlistID();
    auto folder = MVNormalizedFileURL(playlist.managedFolderURL());
    m_queue->async([this, identifier, folder, completion = std::move(completion)] {
        MVError error;
        std::vector<std::string> kept;
        bool ok = removeManagedFolderWithPlaylistID(identifier, folder, &error, &kept);
        if (!completion) {
            return;
        }
        std::optional<MVError> reported;
        if (!ok) {
            reported = error;
        }
        MVDispatchQueue::main()->async([completion, reported, kept] { completion(reported, kept); });
    });
}

// Checks everything that could make the folder the wrong one before deleting anything. Then the
// replaceable copies go, next the track origins file, and last the manifest and the folder itself,
// if nothing else is left. True also covers a folder that was already gone and one that was kept
// because of its files; `keptFiles` tells the last case apart.
bool MVManagedLibraryController::removeManagedFolderWithPlaylistID(const std::string& playlistID,
    const std::optional<MVURL>& folderURL, MVError* error, std::vector<std::string>* keptFiles) const
{
    if (keptFiles) {
        keptFiles->clear();
    }
    auto folder = MVNormalizedFileURL(folderURL);
    if (!folder || !folder->isFileURL() || folder->path().empty()) {
        return true;
    }
    auto root = MVNormalizedFileURL(managedPlaylistsRootURL());
    auto folderKey = MVNormalizedPathKeyForURL(folder);
    auto rootKey = MVNormalizedPathKeyForURL(root);
    // The root holds the folders of all managed playlists and must never be removed itself. An
    // empty key allows no comparison, so it is refused too.
    if (folderKey.empty() || rootKey.empty() || folderKey == rootKey
        || !MVFileURLIsEqualOrDescendantOfDirectory(folder, root)
        || !MVManagedLibraryFolderLiesStrictlyInsideRoot(folder, *root)) {
        setRemovalError(error, MVManagedLibraryError(10));
        return false;
    }
    // lstat shows a link that stands in the folder's place as a link, and the type check below
    // then refuses it instead of clearing the folder it leads to.
    struct stat folderInfo { };
    if (::lstat(folder->path().c_str(), &folderInfo) != 0) {
        return true;
    }
    if (!S_ISDIR(folderInfo.st_mode)) {
        setRemovalError(error, MVManagedLibraryError(10));
        return false;
    }
    // Only a manifest that names another playlist stops the removal. A folder without an owner, or
    // a call without an identifier, goes on.
    auto owner = playlistIdentifierFromManagedFolderURL(folder);
    if (owner && !playlistID.empty() && *owner != playlistID) {
        setRemovalError(error, MVManagedLibraryError(11));
        return false;
    }
    // Only copies this program made, whose origin still holds the audio outside the folder, are
    // deleted; a file dropped into the folder, or a copy whose original is gone, stays.
    for (const auto& [relative, origin] : trackOriginalURLsByRelativeManagedPathAtManagedFolderURL(folder)) {
        auto copy = MVNormalizedFileURL(folder->URLByAppendingPathComponent(relative, false));
        // The paths are stored data: one such as "../x.mp3" could lead out of the folder, so each
        // is checked again before anything is deleted.
        if (!copy || !MVManagedLibraryFolderLiesStrictlyInsideRoot(copy, *folder)) {
            continue;
        }
        if (originStillHoldsTheFile(copy->path(), origin, *folder)) {
            ::unlink(copy->path().c_str());
        }
    }
    ::unlink(folder->URLByAppendingPathComponent(MVManagedLibraryTrackOriginsFileName, false).path().c_str());
    std::error_code ec;
    std::vector<std::string> remaining;
    for (std::filesystem::directory_iterator it(folder->path(), ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // The manifest is left out of the list because it alone must not hold the folder back.
        if (name != MVManagedLibraryManifestFileName) {
            remaining.push_back(std::move(name));
        }
    }
    // Must come before the test for an empty list: a listing that broke off early could look empty
    // and cost the folder its manifest.
    if (ec) {
        setRemovalError(error, MVError::posix(ec.value(), ec.message()));
        return false;
    }
    std::sort(remaining.begin(), remaining.end());
    // A folder that is kept keeps its manifest: it still names the playlist, so the folder sync
    // leaves it alone instead of taking it in as a new playlist of the same name, and converting
    // the playlist again finds it as its own.
    if (remaining.empty()) {
        ::unlink(folder->URLByAppendingPathComponent(MVManagedLibraryManifestFileName, false).path().c_str());
        // rmdir removes only an empty folder, so a file that arrived after the listing survives
        // and the call reports an error.
        if (::rmdir(folder->path().c_str()) != 0) {
            int code = errno;
            setRemovalError(error, MVError::posix(code, std::generic_category().message(code)));
            return false;
        }
        return true;
    }
    if (keptFiles) {
        *keptFiles = std::move(remaining);
    }
    return true;
}
