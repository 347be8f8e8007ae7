/*
 * Runs the long operations on managed playlists, whose tracks play from copies in a folder of
 * their own: converting, reverting, importing files or tracks, and synchronising with the disk. A
 * copying or deleting run takes a token from beginOperation, hands its work to the controller, and
 * in the callback looks up the host, the playlist (by identifier) and the items (by successor)
 * again, since they may have changed meanwhile. Results reach the playlists through the host's
 * working set, and the host then brings the view up to date. Disk syncs run one at a time on the
 * controller's queue, over copies of the playlists; requests made meanwhile merge into one pending
 * request.
 */
#include "ui/tracktable/MVManagedLibraryCommands.h"

#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "foundation/MVBidiIsolation.h"
#include "foundation/MVFileLocation.h"
#include "foundation/MVLibraryErrorDetail.h"
#include "foundation/MVLocalization.h"
#include "library/MVManagedLibraryReverting.h"
#include "library/MVPlaylistItemEditor.h"
#include "media/MVStoredMultichannelPreferences.h"
#include "tracklist/MVAudioFileTypes.h"
#include "ui/tracktable/MVAudioFileIntake.h"

namespace {

// The question that ends managed mode names at most this many files; the rest are given as a
// number.
constexpr size_t kListedKeptFiles = 10;

std::string alreadyRunning()
{
    return MVLocalizedPair(
        "当前已有本地托管任务正在执行，请稍候。", "A managed-library task is already running. Please wait.");
}

// Our sentence `fallback` stands for a failure of the system, whose English text only follows it as
// a detail; the managed library's own errors say what went wrong themselves.
std::string describe(const std::optional<MVError>& error, const std::string& fallback)
{
    // A missing error still needs a sentence: the copy callbacks also come here when there is no
    // result or its count of files does not match.
    return error ? MVSystemErrorForUser(*error, fallback).localizedDescription : fallback;
}

// The item whose successor (or itself) stands in `items`, mapped to its position in `taken`.
std::unordered_map<const MVPlaylistItem*, size_t> successorPositions(
    const MVPlaylistWorkingSet& workingSet, const std::vector<MVPlaylistItemPtr>& taken)
{
    // Keyed by bare address, so the map is good only while the working set keeps these items
    // alive. Both callers finish with it before they replace the playlist's items.
    std::unordered_map<const MVPlaylistItem*, size_t> positions;
    for (size_t index = 0; index < taken.size(); ++index) {
        if (const MVPlaylistItemPtr current = workingSet.currentSuccessorOfTrackItem(taken[index])) {
            // If two taken items lead to the same current item, emplace keeps the position of the
            // first.
            positions.emplace(current.get(), index);
        }
    }
    return positions;
}

// The files to copy for tracks: where each plays from now, else where it came from.
std::vector<MVURL> copySources(const std::vector<MVPlaylistItemPtr>& items)
{
    // One entry for each item, in the same order: the callers compare the counts and then pair
    // copy i with item i.
    std::vector<MVURL> sources;
    for (const MVPlaylistItemPtr& item : items) {
        auto url = item->resolvedFileURL();
        // An item with neither URL still takes its place, as "/", because leaving it out would
        // shift the copies of the items after it.
        sources.push_back(url ? *url : item->originalURL().value_or(MVURL::fileURLWithPath("/")));
    }
    return sources;
}

// Compares device and inode, so a symbolic link, a hard link or another spelling of the path
// counts as the same file. False when either path cannot be examined.
bool sameFile(const std::string& first, const std::string& second)
{
    struct stat a { };
    struct stat b { };
    return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev
        && a.st_ino == b.st_ino;
}

} // namespace

// Host defaults

void MVManagedLibraryHost::managedConfirm(const MVManagedLibraryAlert& alert, std::function<void(bool)> answer)
{
    // Has no parent and outlives this call: open() returns at once, the answer comes later through
    // finished, and WA_DeleteOnClose frees the box.
    auto* box = new QMessageBox(
        QMessageBox::Warning, QString::fromStdString(alert.message), QString::fromStdString(alert.message));
    box->setInformativeText(QString::fromStdString(alert.informativeText));
    QPushButton* confirm = box->addButton(QString::fromStdString(alert.confirmButton), QMessageBox::AcceptRole);
    box->addButton(QString::fromStdString(alert.cancelButton), QMessageBox::RejectRole);
    box->setWindowModality(Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // finished also comes when the box is closed without a click on a button, so the caller gets
    // an answer then too; anything but the confirm button counts as no.
    QObject::connect(box, &QMessageBox::finished, box,
        [box, confirm, answer = std::move(answer)](int) { answer(box->clickedButton() == confirm); });
    box->open();
}

void MVManagedLibraryHost::managedAskToSplit(
    const MVFFmpegAudioFileInfo& info, const MVURL& url, std::function<void(bool)> answer)
{
    MVPresentRuvuVARSplitQuestion(info, url, std::move(answer));
}

bool MVManagedLibraryHost::managedAutomaticallySplits() const
{
    return MVStoredAutomaticallySplitRuvuVAR();
}

// Operations

std::shared_ptr<MVManagedLibraryCommands> MVManagedLibraryCommands::create(std::weak_ptr<MVManagedLibraryHost> host,
    std::shared_ptr<MVManagedLibraryController> controller, std::shared_ptr<MVPlaylistFolderSyncService> folderSync,
    MVAudioFileProber prober)
{
    // The callbacks below hold weak_from_this(), which is empty unless a shared_ptr owns the
    // object; hence the object is handed out in one from the start.
    return std::shared_ptr<MVManagedLibraryCommands>(
        new MVManagedLibraryCommands(std::move(host), std::move(controller), std::move(folderSync), std::move(prober)));
}

MVManagedLibraryCommands::MVManagedLibraryCommands(std::weak_ptr<MVManagedLibraryHost> host,
    std::shared_ptr<MVManagedLibraryController> controller, std::shared_ptr<MVPlaylistFolderSyncService> folderSync,
    MVAudioFileProber prober)
    : m_host(std::move(host))
    , m_controller(std::move(controller))
    , m_folderSync(std::move(folderSync))
    , m_prober(std::move(prober))
{
}

// Does not refuse a second run: callers check m_inProgress first, directly or through mv_idleHost.
// The returned token marks the run, and its callbacks show it again before they change anything.
// The identifier passed in is not used.
uint64_t MVManagedLibraryCommands::beginOperation(const std::string&, const std::string& statusText)
{
    ++m_token;
    m_inProgress = true;
    m_statusText = statusText;
    if (auto host = m_host.lock()) {
        host->managedStatusTextDidChange();
    }
    return m_token;
}

// Late progress of a run that is no longer current is dropped, and so is a text equal to the one
// shown, which saves the host a needless update. The progress number is not used.
void MVManagedLibraryCommands::updateOperationStatusText(const std::string& text, double, uint64_t token)
{
    if (!isOperationTokenCurrent(token) || text == m_statusText) {
        return;
    }
    m_statusText = text;
    if (auto host = m_host.lock()) {
        host->managedStatusTextDidChange();
    }
}

// Ends the run only if the token is still the current one, so a late callback cannot clear the
// state of a newer run. Operations that start another run from their callback must call this
// first.
void MVManagedLibraryCommands::finishOperation(uint64_t token)
{
    if (!isOperationTokenCurrent(token)) {
        return;
    }
    m_inProgress = false;
    m_statusText.clear();
    if (auto host = m_host.lock()) {
        host->managedStatusTextDidChange();
    }
}

// Null means the caller just returns: either the host is gone, or a run is under way and the user
// has already been told here.
std::shared_ptr<MVManagedLibraryHost> MVManagedLibraryCommands::mv_idleHost() const
{
    const auto host = m_host.lock();
    if (host && m_inProgress) {
        host->managedShowError(alreadyRunning());
        return nullptr;
    }
    return host;
}

// Holds the commands weakly, so a handler kept by the controller does not keep them alive;
// progress that arrives after they are gone does nothing.
MVManagedLibraryController::ProgressHandler MVManagedLibraryCommands::mv_statusUpdater(
    std::weak_ptr<MVManagedLibraryCommands> weak, uint64_t token)
{
    return [weak = std::move(weak), token](const std::string& text, double progress) {
        if (auto self = weak.lock()) {
            self->updateOperationStatusText(text, progress, token);
        }
    };
}

// The gate that the copying operations pass again after each asynchronous step. When it returns
// null, the copies of the run have already been dealt with by mv_removeCopiesOfDroppedRun, so the
// caller must only return. Conversion alone passes true for removeEmptyFolder.
std::shared_ptr<MVManagedLibraryHost> MVManagedLibraryCommands::mv_hostOfCurrentRun(uint64_t token,
    const std::vector<MVURL>& sources, const std::shared_ptr<const MVManagedLibraryCopyResult>& result,
    bool removeEmptyFolder, const std::string& playlistID)
{
    auto host = m_host.lock();
    if (!host || !isOperationTokenCurrent(token)) {
        mv_removeCopiesOfDroppedRun(sources, result, removeEmptyFolder, playlistID);
        return nullptr;
    }
    return host;
}

// Converting and switching off

void MVManagedLibraryCommands::toggleSelectedPlaylistManagedState()
{
    // No idle check here: both methods it hands over to make one and show the message themselves.
    const auto host = m_host.lock();
    const MVPlaylistPtr playlist = host ? host->managedWorkingSet().selectedPlaylist() : nullptr;
    if (!playlist || playlist->isTemporary()) {
        return;
    }
    if (playlist->isManaged()) {
        cancelSelectedPlaylistManaged();
    } else {
        convertSelectedPlaylistToManaged();
    }
}

// Works in two asynchronous stages, the confirmation and the copying. The playlist is switched to
// managed here only after there is one copy for each item taken, so a failed run leaves its state
// and items alone.
void MVManagedLibraryCommands::convertSelectedPlaylistToManaged()
{
    const auto host = mv_idleHost();
    if (!host) {
        return;
    }
    const MVPlaylistPtr playlist = host->managedWorkingSet().selectedPlaylist();
    if (!playlist || playlist->isTemporary()) {
        host->managedShowError(MVLocalizedPair("请先选择一个保存的歌单。", "Please select a saved playlist first."));
        return;
    }
    if (playlist->isManaged()) {
        return;
    }
    MVManagedLibraryAlert alert{MVLocalizedPair("将此歌单转为本地托管", "Convert Playlist to Managed Library"),
        MVLocalizedPair(
            "播放器会先把当前歌单内的所有歌曲复制到内部托管目录。之后无论是拖入、导入，还是复制进这个歌单的音频，也都"
            "会自动复制到托管目录；这个歌单会优先播放内部副本，并持续与对应文件夹同步。",
            "The player will first copy every track already in this playlist into the managed library folder. After "
            "that, any audio you drag into, import into, or copy into this playlist will also be copied there "
            "automatically. This playlist will play the internal copies first and stay synchronized with its folder."),
        MVLocalizedPair("开始托管", "Start Managing"), MVLocalizedPair("取消", "Cancel")};
    std::weak_ptr<MVManagedLibraryCommands> weak = weak_from_this();
    host->managedConfirm(alert, [weak, playlist](bool confirmed) {
        auto self = weak.lock();
        auto host = self ? self->m_host.lock() : nullptr;
        // The conditions are checked again because the question may stand open for a while:
        // another run may have begun, or the playlist may have become managed by then.
        if (!confirmed || !host || self->m_inProgress || playlist->isManaged()) {
            return;
        }
        // Fixes which items this run copies. Their positions here are also the positions in
        // `files` and in the result's destination URLs.
        const std::vector<MVPlaylistItemPtr> taken = playlist->items();
        const std::vector<MVURL> files = copySources(taken);
        const std::string identifier = playlist->playlistID();
        const uint64_t token = self->beginOperation(
            identifier, MVLocalizedPair("正在复制到本地托管目录…", "Copying into the managed library..."));
        self->m_controller->prepareManagedCopiesForPlaylist(playlist, files, mv_statusUpdater(weak, token),
            [weak, token, taken, files, identifier](
                std::shared_ptr<const MVManagedLibraryCopyResult> result, std::optional<MVError> error) {
                auto self = weak.lock();
                auto host = self ? self->mv_hostOfCurrentRun(token, files, result, true, identifier) : nullptr;
                if (!host) {
                    return;
                }
                MVPlaylistWorkingSet& workingSet = host->managedWorkingSet();
                const MVPlaylistPtr playlist
                    = workingSet.playlistAtIndex(workingSet.indexOfPlaylistWithIdentifier(identifier));
                // Items and copies are paired by position alone, so a differing count makes the
                // whole result unusable, even without an error.
                if (error || !result || result->destinationURLs().size() != files.size() || !playlist) {
                    self->mv_removeCopiesOfDroppedRun(files, result, true, identifier);
                    self->finishOperation(token);
                    host->managedShowError(describe(error,
                        MVLocalizedPair("歌单本地托管失败。", "Failed to convert the playlist into managed mode.")));
                    return;
                }
                // The result goes onto the items as they are now: each copied item found by
                // identity or successor keeps its present note, tempo and meter.
                const auto positions = successorPositions(workingSet, taken);
                // Built in the playlist's present order. Example: A and B were taken, and the
                // playlist now holds B2 (successor of B), X and A. B2 gets copy 1, X stays as it
                // is and is also noted in addedMeanwhile, and A gets copy 0.
                std::vector<MVPlaylistItemPtr> bound;
                std::vector<MVPlaylistItemPtr> addedMeanwhile;
                for (const MVPlaylistItemPtr& item : playlist->items()) {
                    const auto found = positions.find(item.get());
                    if (found == positions.end()) {
                        addedMeanwhile.push_back(item);
                        bound.push_back(item);
                        continue;
                    }
                    bound.push_back(MVPlaylistItemsByBindingManagedCopiesFromItems(
                        {item}, {result->destinationURLs()[found->second]})
                                        .front());
                }
                {
                    // The braces end the batch here, so the managed state and the items are told
                    // together, before the origins are written and the view reloads.
                    MVPlaylistChangeBatch batch(workingSet);
                    workingSet.setManagedState(*playlist, true, result->managedFolderURL());
                    workingSet.setItems(*playlist, std::move(bound));
                }
                // Has to follow setManagedState: writeTrackOrigins does nothing for a playlist
                // that is not managed or has no folder.
                self->writeTrackOrigins(playlist);
                // Must come before the import of the tracks added meanwhile; while this run counts
                // as in progress, mv_idleHost would turn that import away with an error.
                self->finishOperation(token);
                self->applyMutationAndReload();
                host->managedScheduleMetadataRefresh();
                if (!addedMeanwhile.empty()) {
                    // Tracks added while copying are not in the folder yet: they are copied next,
                    // where they stand.
                    self->importCopiedTrackItems(
                        addedMeanwhile, workingSet.indexOfPlaylistWithIdentifier(identifier), true);
                }
            });
    });
}

// Reads what it needs from the managed folder before asking, has the folder removed, and then
// points the items back at their originals. Items whose copies had to stay keep playing those.
void MVManagedLibraryCommands::cancelSelectedPlaylistManaged()
{
    const auto host = mv_idleHost();
    if (!host) {
        return;
    }
    const MVPlaylistPtr playlist = host->managedWorkingSet().selectedPlaylist();
    if (!playlist || playlist->isTemporary() || !playlist->isManaged()) {
        return;
    }
    const auto folder = playlist->managedFolderURL();
    // Read while the folder still stands. The removal deletes copies in it, and these records,
    // keyed by path within the folder, lead the items back to where they came from.
    const auto origins = m_controller->trackOriginalURLsByRelativeManagedPathAtManagedFolderURL(folder);
    const auto descriptors
        = m_controller->trackOriginalLocationDescriptorsByRelativeManagedPathAtManagedFolderURL(folder);
    // The files that will stay, named before anything is deleted.
    const std::vector<std::string> keptBeforehand = MVManagedLibraryFilesKeptByRemovingManagedFolder(folder, origins);
    std::string text = MVLocalizedPair("播放器会删除这个歌单当前托管目录中的本地副本，然后回退到原始路径播放；如果原始"
                                       "文件已经不存在，对应条目会立即显示为文件丢失。",
        "The player will delete the managed folder copies for this playlist and then fall back to the original file "
        "paths. If an original file is missing, the affected row will immediately show as missing.");
    if (!keptBeforehand.empty()) {
        text += "\n\n"
            + MVLocalizedPair("以下文件只存在于托管目录中，将被保留：",
                "These files exist only in the managed folder and will be kept:");
        for (size_t index = 0; index < keptBeforehand.size() && index < kListedKeptFiles; ++index) {
            text += "\n" + keptBeforehand[index];
        }
        // With 13 kept files, the loop above lists ten and this line adds "and 3 more"; with
        // exactly ten nothing is added.
        if (keptBeforehand.size() > kListedKeptFiles) {
            text += "\n"
                + MVLocalizedFormat(
                    "以及另外 %ld 个", "and %ld more", static_cast<long>(keptBeforehand.size() - kListedKeptFiles));
        }
    }
    MVManagedLibraryAlert alert{MVLocalizedPair("取消本地托管", "Disable Managed Library"), text,
        MVLocalizedPair("取消托管并删除副本", "Disable and Delete Copies"),
        MVLocalizedPair("保留现状", "Keep Current State")};
    std::weak_ptr<MVManagedLibraryCommands> weak = weak_from_this();
    host->managedConfirm(alert, [weak, playlist, folder, origins, descriptors](bool confirmed) {
        auto self = weak.lock();
        auto host = self ? self->m_host.lock() : nullptr;
        if (!confirmed || !host || self->m_inProgress || !playlist->isManaged()) {
            return;
        }
        const std::vector<MVPlaylistItemPtr> taken = playlist->items();
        // Has to yield one item for each taken item, in the same order: a position in `taken`
        // later picks the entry from the list built on this one.
        const std::vector<MVPlaylistItemPtr> reverted
            = MVManagedLibraryItemsByDisablingManagedModeWithTrackOrigins(taken, folder, origins, descriptors);
        const std::string identifier = playlist->playlistID();
        const uint64_t token = self->beginOperation(
            identifier, MVLocalizedPair("正在删除本地托管文件…", "Deleting managed audio files..."));
        self->m_controller->removeManagedFolderForPlaylist(*playlist,
            [weak, token, taken, reverted, folder, identifier](
                std::optional<MVError> error, std::vector<std::string> kept) {
                auto self = weak.lock();
                auto host = self ? self->m_host.lock() : nullptr;
                // A plain check instead of mv_hostOfCurrentRun, as a removal has made no copies
                // that would need cleaning up.
                if (!host || !self->isOperationTokenCurrent(token)) {
                    return;
                }
                // Done before the outcome is looked at, so the failure path below leaves the run
                // ended as well.
                self->finishOperation(token);
                MVPlaylistWorkingSet& workingSet = host->managedWorkingSet();
                const MVPlaylistPtr playlist
                    = workingSet.playlistAtIndex(workingSet.indexOfPlaylistWithIdentifier(identifier));
                // A playlist deleted while its folder was being removed leaves nothing to update,
                // so without an error this ends silently.
                if (error || !playlist) {
                    if (error) {
                        host->managedShowError(
                            describe(error, MVLocalizedPair("取消本地托管失败。", "Failed to disable managed mode.")));
                    }
                    return;
                }
                // Copies that stayed in the folder keep playing there instead of showing as missing.
                const std::vector<MVPlaylistItemPtr> result
                    = MVManagedLibraryItemsPlayingKeptCopies(taken, reverted, folder, kept);
                const auto positions = successorPositions(workingSet, taken);
                std::vector<MVPlaylistItemPtr> items;
                // Goes over the playlist as it is now, not over `taken`: tracks added during the
                // removal pass through unchanged, and removed ones do not come back.
                for (const MVPlaylistItemPtr& item : playlist->items()) {
                    const auto found = positions.find(item.get());
                    if (found == positions.end()) {
                        items.push_back(item);
                        continue;
                    }
                    const MVPlaylistItemPtr& target = result[found->second];
                    // Only where the track plays from and what follows from that is taken from the
                    // target; the rest, such as a note given during the removal, stays that of the
                    // present item. managedURL is cleared for kept copies as well, so their
                    // location has to come from the target's other fields.
                    items.push_back(item->itemByApplyingEditor([&](MVPlaylistItemEditor& editor) {
                        editor.originalURL = target->originalURL();
                        editor.managedURL.reset();
                        editor.managed = false;
                        editor.originalLocationDescriptor = target->originalLocationDescriptor();
                        editor.playable = target->isPlayable();
                        editor.errorMessage = target->errorMessage();
                        editor.metadataSignature = target->metadataSignature();
                    }));
                }
                {
                    MVPlaylistChangeBatch batch(workingSet);
                    workingSet.setManagedState(*playlist, false, std::nullopt);
                    workingSet.setItems(*playlist, std::move(items));
                }
                // The playlist has no origin record to keep up any more, so a failed write still
                // waiting for a retry is dropped.
                self->m_pendingOriginWrites.erase(identifier);
                self->applyMutationAndReload();
                host->managedScheduleMetadataRefresh();
                if (!kept.empty() && folder) {
                    host->managedShowMessage(MVLocalizedFormat("托管目录 %@ 已保留，其中有只存在于该目录中的文件。",
                        "The managed folder %@ was kept because it holds files that exist only there.",
                        MVLeftToRightIsolated(folder->path())));
                }
            });
    });
}

void MVManagedLibraryCommands::openSelectedManagedPlaylistFolder()
{
    // No idle check: showing the folder changes nothing, so it is allowed while a run is under
    // way.
    const auto host = m_host.lock();
    if (!host) {
        return;
    }
    const MVPlaylistPtr playlist = host->managedWorkingSet().selectedPlaylist();
    const auto folder
        = playlist && playlist->isManaged() ? MVNormalizedFileURL(playlist->managedFolderURL()) : std::nullopt;
    if (!folder || !folder->isFileURL() || folder->path().empty()) {
        host->managedShowError(MVLocalizedPair(
            "当前歌单没有可打开的托管文件夹。", "The selected playlist does not have a managed folder to open."));
        return;
    }
    // The folder lies on disk, where it can be removed or renamed outside the player, so the
    // stored URL alone does not prove that it is there.
    if (!MVFileURLExists(folder)) {
        host->managedShowError(MVLocalizedPair(
            "这个托管歌单的文件夹当前不存在。", "The managed folder for this playlist does not currently exist."));
        return;
    }
    host->managedRevealFolder(*folder);
}

// Imports

void MVManagedLibraryCommands::importAudioURLsIntoManagedPlaylist(
    const std::vector<MVURL>& urls, int64_t playlistIndex, bool autoPlayFirst)
{
    // Three stages under one token: the controller copies, a global queue probes the copies, and
    // the main queue makes the items, perhaps with questions in between. After each stage
    // mv_hostOfCurrentRun decides whether the run still counts.
    const auto host = mv_idleHost();
    if (!host) {
        return;
    }
    const MVPlaylistPtr playlist = host->managedWorkingSet().playlistAtIndex(playlistIndex);
    if (!playlist) {
        return;
    }
    const std::vector<MVURL> normalized = MVNormalizedAudioFileURLsFromURLs(urls);
    if (normalized.empty()) {
        host->managedShowError(
            MVLocalizedPair("没有检测到可导入的音频文件。", "No importable audio files were detected."));
        return;
    }
    // The identifier is kept instead of the index, because playlists may be moved or removed while
    // the files are copied; the index is looked up anew at the end.
    const std::string identifier = playlist->playlistID();
    const uint64_t token
        = beginOperation(identifier, MVLocalizedPair("正在复制到本地托管目录…", "Copying into the managed library..."));
    std::weak_ptr<MVManagedLibraryCommands> weak = weak_from_this();
    // Copied out so that the background block can probe without touching this object, which may be
    // gone by then.
    MVAudioFileProber prober = m_prober;
    m_controller->prepareManagedCopiesForPlaylist(playlist, normalized, mv_statusUpdater(weak, token),
        [weak, token, normalized, identifier, autoPlayFirst, prober](
            std::shared_ptr<const MVManagedLibraryCopyResult> result, std::optional<MVError> error) {
            auto self = weak.lock();
            auto host = self ? self->mv_hostOfCurrentRun(token, normalized, result, false, identifier) : nullptr;
            if (!host) {
                return;
            }
            if (error || !result) {
                self->mv_removeCopiesOfDroppedRun(normalized, result, false, identifier);
                self->finishOperation(token);
                host->managedShowError(describe(
                    error, MVLocalizedPair("导入本地托管失败。", "Failed to import into the managed library.")));
                return;
            }
            // Only the text changes. The run stays in progress until the items are ready, so no
            // other copying run can start between the stages.
            self->updateOperationStatusText(
                MVLocalizedPair("正在读取音频信息…", "Reading audio metadata..."), 1.0, token);
            // Probing reads the files, which would hold up the main queue; the block therefore
            // works on its own captures and returns to the main queue with the probes.
            MVDispatchQueue::global()->async([weak, token, result, normalized, identifier, autoPlayFirst, prober] {
                auto probes
                    = MVManagedImportProbeResultsForDestinationURLs(result->destinationURLs(), normalized, prober);
                MVDispatchQueue::main()->async([weak, token, result, normalized, identifier, autoPlayFirst,
                                                   probes = std::move(probes)]() mutable {
                    auto self = weak.lock();
                    auto host
                        = self ? self->mv_hostOfCurrentRun(token, normalized, result, false, identifier) : nullptr;
                    if (!host) {
                        return;
                    }
                    // Shared, because mv_makeItems may return with a question still open: later
                    // answers go on filling this list, and the final step reads it.
                    auto items = std::make_shared<std::vector<MVPlaylistItemPtr>>();
                    self->mv_makeItems(std::move(probes), 0, items,
                        [weak, token, result, normalized, identifier, autoPlayFirst, items] {
                            auto self = weak.lock();
                            auto host = self ? self->mv_hostOfCurrentRun(token, normalized, result, false, identifier)
                                             : nullptr;
                            if (!host) {
                                return;
                            }
                            MVPlaylistWorkingSet& workingSet = host->managedWorkingSet();
                            // The playlist where it stands now; a deleted one takes nothing.
                            const int64_t index = workingSet.indexOfPlaylistWithIdentifier(identifier);
                            const MVPlaylistPtr playlist = workingSet.playlistAtIndex(index);
                            self->finishOperation(token);
                            if (!playlist) {
                                self->mv_removeCopiesOfDroppedRun(normalized, result, false, identifier);
                                return;
                            }
                            // Keeps the managed flag and takes only the folder from the result. It
                            // has to come before the append, which writes the track origins only
                            // when the playlist has a folder.
                            workingSet.setManagedState(*playlist, playlist->isManaged(), result->managedFolderURL());
                            self->appendPreparedPlaylistItems(*items, index, autoPlayFirst);
                        });
                });
            });
        });
}

// A loop that can pause. Files that need no question become items at once; one that does ends this
// call, and its answer calls the method again at the next index with the same list, so file order
// is kept. Example: three files, the second a candidate with 6 channels. File 0 is added and the
// question shown; a yes adds 6 items and goes on at index 2, giving 8 items in all before `done`
// runs.
void MVManagedLibraryCommands::mv_makeItems(std::vector<MVManagedImportedTrackProbeResultPtr> results, size_t next,
    std::shared_ptr<std::vector<MVPlaylistItemPtr>> items, std::function<void()> done)
{
    const auto host = m_host.lock();
    for (size_t index = next; host && index < results.size(); ++index) {
        const MVManagedImportedTrackProbeResult& result = *results[index];
        const MVFFmpegAudioFileInfo* info = result.audioInfo().get();
        auto split = [this, results, index, items, done](bool yes) {
            const MVManagedImportedTrackProbeResult& result = *results[index];
            const int64_t count = result.audioInfo() ? result.audioInfo()->channelCount() : 0;
            // Without audio info or with no channels there is nothing to split, so the file goes
            // in whole even after a yes.
            if (yes && count > 0) {
                for (int64_t channel = 0; channel < count; ++channel) {
                    items->push_back(MVManagedImportChannelItem(result, channel));
                }
            } else {
                items->push_back(MVManagedImportWholeFileItem(result));
            }
            (void)this;
        };
        // The info pointer is tested first, as the later tests read through it. A file that fails
        // one of them goes in whole, without a question.
        if (!info || !info->isRuvuVARCandidate() || !MVAudioInfoShouldAutomaticallySplit(info)) {
            split(false);
            continue;
        }
        if (host->managedAutomaticallySplits()) {
            split(true);
            continue;
        }
        // Asked with the source's URL; the answer is never remembered for the next file.
        std::weak_ptr<MVManagedLibraryCommands> weak = weak_from_this();
        // Shared by the copies that std::function may make of the callback, so a second call is
        // recognised in each of them. Without it, a repeated answer would add this file twice,
        // walk through the remaining ones again and call `done` twice.
        auto answered = std::make_shared<bool>(false);
        host->managedAskToSplit(
            *info, result.originalURL(), [weak, results, index, items, done, split, answered](bool yes) {
                auto self = weak.lock();
                if (!self || *answered) {
                    return;
                }
                *answered = true;
                split(yes);
                // `results` is passed as a copy, since the probes are also held by `split` and
                // stay needed until the last question is answered.
                self->mv_makeItems(results, index + 1, items, done);
            });
        return;
    }
    done();
}

// Copies tracks into the playlist's folder. With inPlace the tracks already stand in the playlist
// and are replaced by their clones; otherwise the clones are appended. True means only that the
// run has begun; its success is known later. An empty list, a run under way, or an unknown index
// gives false.
bool MVManagedLibraryCommands::importCopiedTrackItems(
    const std::vector<MVPlaylistItemPtr>& items, int64_t playlistIndex, bool inPlace)
{
    const auto host = items.empty() ? nullptr : mv_idleHost();
    if (!host) {
        return false;
    }
    const MVPlaylistPtr playlist = host->managedWorkingSet().playlistAtIndex(playlistIndex);
    if (!playlist) {
        return false;
    }
    const std::vector<MVURL> sources = copySources(items);
    const std::string identifier = playlist->playlistID();
    const uint64_t token
        = beginOperation(identifier, MVLocalizedPair("正在复制到本地托管目录…", "Copying into the managed library..."));
    std::weak_ptr<MVManagedLibraryCommands> weak = weak_from_this();
    m_controller->prepareManagedCopiesForPlaylist(playlist, sources, mv_statusUpdater(weak, token),
        [weak, token, items, sources, identifier, inPlace](
            std::shared_ptr<const MVManagedLibraryCopyResult> result, std::optional<MVError> error) {
            auto self = weak.lock();
            auto host = self ? self->mv_hostOfCurrentRun(token, sources, result, false, identifier) : nullptr;
            if (!host) {
                return;
            }
            self->finishOperation(token);
            MVPlaylistWorkingSet& workingSet = host->managedWorkingSet();
            const int64_t index = workingSet.indexOfPlaylistWithIdentifier(identifier);
            const MVPlaylistPtr playlist = workingSet.playlistAtIndex(index);
            if (error || !result || result->destinationURLs().size() != items.size() || !playlist) {
                self->mv_removeCopiesOfDroppedRun(sources, result, false, identifier);
                // With the playlist deleted there is nothing left to report on: the copies are
                // removed without a message.
                if (playlist) {
                    host->managedShowError(describe(error,
                        MVLocalizedPair(
                            "复制到本地托管歌单失败。", "Failed to copy the tracks into the managed playlist.")));
                }
                return;
            }
            workingSet.setManagedState(*playlist, playlist->isManaged(), result->managedFolderURL());
            // The clones follow the tracks as they are now (a note given meanwhile is kept).
            std::vector<MVPlaylistItemPtr> current;
            // A track without a successor goes in as it was taken. The list thus keeps the length
            // of `items`, and clone i is made from copy i.
            for (const MVPlaylistItemPtr& item : items) {
                const MVPlaylistItemPtr successor = workingSet.currentSuccessorOfTrackItem(item);
                current.push_back(successor ? successor : item);
            }
            const std::vector<MVPlaylistItemPtr> clones
                = MVManagedCopiedItemsFromSourceItems(current, result->destinationURLs());
            // The append writes the origins and tells the host about the new rows itself, so this
            // way out needs no reload.
            if (!inPlace) {
                self->appendPreparedPlaylistItems(clones, index, false);
                return;
            }
            // Replaces track by track instead of setting the whole list, so the other rows of the
            // playlist are left alone.
            for (size_t position = 0; position < current.size() && position < clones.size(); ++position) {
                workingSet.replaceTrackItem(current[position], clones[position], *playlist);
            }
            self->writeTrackOrigins(playlist);
            self->applyMutationAndReload();
        });
    return true;
}

void MVManagedLibraryCommands::appendPreparedPlaylistItems(
    const std::vector<MVPlaylistItemPtr>& items, int64_t playlistIndex, bool autoPlayFirst)
{
    const auto host = m_host.lock();
    const MVPlaylistPtr playlist = host ? host->managedWorkingSet().playlistAtIndex(playlistIndex) : nullptr;
    if (!playlist || items.empty()) {
        return;
    }
    // The count before inserting is the index of the first new row. With 12 tracks and 3 new ones,
    // start is 12 and the host is told of rows 12 to 14.
    const int64_t start = int64_t(playlist->items().size());
    host->managedWorkingSet().insertItems(*playlist, start, items);
    // Comes after the insertion, because the record is written from the playlist's items and has
    // to include the new ones.
    if (playlist->isManaged() && playlist->managedFolderURL()) {
        writeTrackOrigins(playlist);
    }
    host->managedDidAppendItems(playlistIndex, start, int64_t(items.size()), autoPlayFirst);
}

// Undoes the copying of a run whose result will not be used. It deletes files for good, so a
// destination is passed over unless it lies in the managed folder and is none of the sources.
// Without a result no copies are named, and nothing is touched.
void MVManagedLibraryCommands::mv_removeCopiesOfDroppedRun(const std::vector<MVURL>& sources,
    const std::shared_ptr<const MVManagedLibraryCopyResult>& result, bool removeEmptyFolder,
    const std::string& playlistID)
{
    if (!result) {
        return;
    }
    const auto folder = MVNormalizedFileURL(result->managedFolderURL());
    const std::vector<MVURL>& destinations = result->destinationURLs();
    for (size_t index = 0; index < destinations.size(); ++index) {
        const MVURL& destination = destinations[index];
        // Only this run's copies inside the folder, never a file that is itself a source.
        if (!MVFileURLIsEqualOrDescendantOfDirectory(destination, folder)
            || std::any_of(sources.begin(), sources.end(), [&](const MVURL& source) {
                   // Two tests, as each covers what the other misses: the path key still works
                   // when a file cannot be examined, and sameFile sees through links and other
                   // spellings of the path.
                   return MVNormalizedPathKeyForURL(source) == MVNormalizedPathKeyForURL(destination)
                       || sameFile(source.path(), destination.path());
               })) {
            continue;
        }
        // Paired with its source when the counts agree: kept when that source is gone.
        if (destinations.size() == sources.size() && !MVFileURLExists(sources[index])) {
            continue;
        }
        ::unlink(destination.path().c_str());
    }
    // The folder's turn comes last, when the copies of this run have been taken out of it.
    if (removeEmptyFolder && folder) {
        m_controller->removeManagedFolderWithPlaylistID(playlistID, folder);
    }
}

// Origins, tracking, synchronisation

void MVManagedLibraryCommands::writeTrackOrigins(const MVPlaylistPtr& playlist)
{
    // Writes the origins of all the playlist's items. A failure is remembered in
    // m_pendingOriginWrites and tried again by mv_retryPendingOriginWrites after the next change.
    if (!playlist || !playlist->isManaged() || !playlist->managedFolderURL()) {
        return;
    }
    MVError error;
    if (m_controller->writeTrackOriginsForPlaylistItems(playlist->items(), playlist->managedFolderURL(), &error)) {
        m_pendingOriginWrites.erase(playlist->playlistID());
        return;
    }
    // insert reports true only for an identifier not yet waiting, so repeated failures of one
    // playlist show a single message. A successful write erases the identifier, and a later
    // failure is told again.
    const bool firstFailure = m_pendingOriginWrites.insert(playlist->playlistID()).second;
    if (firstFailure) {
        if (auto host = m_host.lock()) {
            // The system's text names the reason; our own errors are sentences already.
            const std::string systemText
                = error.domain == MVPOSIXErrorDomain ? MVSystemErrorText(error.code) : std::string();
            // An error from another domain, or a code without a system text, falls back on the
            // error's own description.
            const std::string reason = systemText.empty() ? error.localizedDescription : systemText;
            host->managedShowError(MVLocalizedFormat("无法写入托管目录的来源记录：%@",
                "The managed folder's record of track origins could not be written: %@", reason));
        }
    }
}

void MVManagedLibraryCommands::mv_retryPendingOriginWrites()
{
    const auto host = m_host.lock();
    if (!host || m_pendingOriginWrites.empty()) {
        return;
    }
    // A copy, because the loop erases from m_pendingOriginWrites, which would invalidate an
    // iterator standing on the erased entry.
    const std::set<std::string> pending = m_pendingOriginWrites;
    MVPlaylistWorkingSet& workingSet = host->managedWorkingSet();
    for (const std::string& identifier : pending) {
        const MVPlaylistPtr playlist = workingSet.playlistAtIndex(workingSet.indexOfPlaylistWithIdentifier(identifier));
        // A playlist that is gone or no longer managed needs no record, so its retry is given up.
        if (!playlist || !playlist->isManaged()) {
            m_pendingOriginWrites.erase(identifier);
            continue;
        }
        MVError error;
        // A further failure stays silent, as the first one was shown by writeTrackOrigins; the
        // identifier remains for the next try.
        if (m_controller->writeTrackOriginsForPlaylistItems(playlist->items(), playlist->managedFolderURL(), &error)) {
            m_pendingOriginWrites.erase(identifier);
        }
    }
}

void MVManagedLibraryCommands::reloadTracking()
{
    const auto host = m_host.lock();
    if (!host || !m_folderSync) {
        return;
    }
    // A new vector is needed because a vector of pointers to playlists does not convert to one of
    // pointers to const playlists.
    std::vector<std::shared_ptr<const MVPlaylist>> playlists(
        host->managedWorkingSet().playlists().begin(), host->managedWorkingSet().playlists().end());
    m_folderSync->reloadTrackedPlaylists(playlists);
}

// Connects the two sources of change, the working set and the folder service, and then runs a
// first sync. The playlists have to be loaded by then, as the sync works on what the working set
// holds.
void MVManagedLibraryCommands::configureAfterPlaylistLoad()
{
    if (const auto host = m_host.lock()) {
        std::weak_ptr<MVManagedLibraryCommands> weak = weak_from_this();
        // Only changes that can alter which folders are to be watched lead to a reload; edits to
        // tracks pass by. The subscription lasts as long as m_playlistChanges holds it, and stop()
        // lets it go.
        m_playlistChanges = host->managedWorkingSet().subscribe([weak](const MVPlaylistChange& change) {
            using Kind = MVPlaylistChangeKind;
            if (change.kind != Kind::ManagedStateChanged && change.kind != Kind::PlaylistsRemoved
                && change.kind != Kind::PlaylistInserted && change.kind != Kind::PlaylistsLoaded) {
                return;
            }
            const auto self = weak.lock();
            const auto host = self ? self->m_host.lock() : nullptr;
            if (host && !host->managedPreparingForTermination()) {
                self->reloadTracking();
            }
        });
    }
    if (m_folderSync) {
        std::weak_ptr<MVManagedLibraryCommands> weak = weak_from_this();
        m_folderSync->setChangeHandler([weak](const MVPlaylistFolderSyncChange& change) {
            auto self = weak.lock();
            auto host = self ? self->m_host.lock() : nullptr;
            if (!host || host->managedPreparingForTermination()) {
                return;
            }
            // A root change lists the root (new, renamed, removed folders); a folder's change
            // that playlist's folder.
            const auto scope = change.reason == MVPlaylistFolderSyncChangeReasonPlaylistFolder && change.playlistID
                ? MVPlaylistFolderSyncService::SyncScope::playlist(*change.playlistID)
                : MVPlaylistFolderSyncService::SyncScope::root();
            // A run copies into or deletes from a managed folder, so a sync started now could find
            // it half done. The request is kept in m_pendingSync instead.
            if (self->m_inProgress) {
                // Not started now; the next sync looks at this folder too.
                if (self->m_pendingSync) {
                    self->m_pendingSync->scope.merge(scope);
                } else {
                    self->m_pendingSync = SyncRequest{true, scope};
                }
                return;
            }
            self->synchronizeFromDiskReportingErrors(true, scope);
        });
    }
    // With false, an error is stored for takePendingErrorMessage and the host is notified, instead
    // of a message being shown at once.
    synchronizeFromDiskReportingErrors(false);
}

// Sets m_stopped first, since the later steps of a sync check it: a result already on its way to
// the main queue is then discarded. The method does not wait for the work on the queue.
void MVManagedLibraryCommands::stop()
{
    m_stopped = true;
    m_pendingSync.reset();
    // The work on the queue reads this same flag, which is why it is atomic and shared.
    if (m_syncCancelled) {
        m_syncCancelled->store(true);
    }
    m_playlistChanges.reset();
    if (m_folderSync) {
        m_folderSync->setChangeHandler(nullptr);
        m_folderSync->stop();
    }
}

// A sync's work: the copies it changes on the managed library queue, and what each playlist was
// when it started (the object and its state), so that a result meets only what it was made from.
struct MVManagedLibraryCommands::SyncJob {
    SyncRequest request;
    // Changed by the service on the queue and read on the main queue only after that work has
    // ended, so the two do not meet and no lock is needed.
    std::vector<MVPlaylistPtr> copies;
    struct Origin {
        // Tells a playlist from another object that has come to bear the same identifier. Weak, so
        // the job does not keep a deleted playlist alive.
        std::weak_ptr<MVPlaylist> playlist;
        MVPlaylist state;
    };
    std::map<std::string, Origin> origins;
    MVPlaylistFolderSyncService::MutationResult result;
    // Stays without domain and description when the sync went well; mv_finishSynchronization tests
    // just that.
    MVError error;
};

namespace {

// Items are compared by pointer. They are immutable and an edit puts a new object in place, so
// equal pointers mean unchanged tracks. The sizes must be compared first, because std::equal with
// three iterators would otherwise read past the end of the shorter list.
bool standsAsTaken(const MVPlaylist& live, const MVPlaylist& taken)
{
    return live.name() == taken.name() && live.isManaged() == taken.isManaged()
        && live.managedFolderURL() == taken.managedFolderURL() && live.items().size() == taken.items().size()
        && std::equal(live.items().begin(), live.items().end(), taken.items().begin());
}

} // namespace

// Does not start a second sync beside a running one. The request joins the one waiting in
// m_pendingSync, or becomes it, and starts at once only when none is running; otherwise
// mv_finishSynchronization takes it up.
void MVManagedLibraryCommands::synchronizeFromDiskReportingErrors(
    bool reportErrors, const MVPlaylistFolderSyncService::SyncScope& scope)
{
    if (m_stopped || !m_folderSync || !m_host.lock()) {
        return;
    }
    if (m_pendingSync) {
        m_pendingSync->scope.merge(scope);
        // The start-up sync's error waits for the window however it was joined.
        m_pendingSync->reportErrors = m_pendingSync->reportErrors && reportErrors;
    } else {
        m_pendingSync = SyncRequest{reportErrors, scope};
    }
    if (!m_syncRunning) {
        mv_startPendingSynchronization();
    }
}

void MVManagedLibraryCommands::mv_startPendingSynchronization()
{
    const auto host = m_host.lock();
    // Does nothing when no request waits or a sync is running, so callers need not check that
    // themselves.
    if (m_stopped || m_syncRunning || !m_pendingSync || !host || !m_folderSync) {
        return;
    }
    auto job = std::make_shared<SyncJob>();
    // Emptied before the work starts: a request that arrives during this sync then opens a new
    // pending one, and what it asks for is looked at again afterwards.
    job->request = std::move(*m_pendingSync);
    m_pendingSync.reset();
    // The service works on copies of the records (their items are shared, immutable); what it
    // changed reaches the playlists through the working set, so that the tables, the search and
    // the save follow.
    const MVPlaylistWorkingSet& workingSet = host->managedWorkingSet();
    job->copies.reserve(workingSet.playlists().size());
    for (const MVPlaylistPtr& playlist : workingSet.playlists()) {
        job->copies.push_back(playlist ? std::make_shared<MVPlaylist>(*playlist) : nullptr);
        if (playlist) {
            // A second copy besides the one in `copies`: the service changes that one, while this
            // one keeps the state at the start for standsAsTaken to compare with.
            job->origins.insert_or_assign(playlist->playlistID(), SyncJob::Origin{playlist, *playlist});
        }
    }
    // A new flag for each sync, held both here and by the queued block, so it stays valid for the
    // block even after the commands are gone.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_syncCancelled = cancelled;
    m_syncRunning = true;
    std::weak_ptr<MVManagedLibraryCommands> weak = weak_from_this();
    // Holds the service and the job strongly, so both last until the work is done, and the
    // commands weakly, so a long sync does not keep them alive.
    m_controller->queue()->async([weak, service = m_folderSync, job, cancelled] {
        if (cancelled->load()) {
            return;
        }
        job->result = service->synchronizePlaylists(job->copies, &job->error, job->request.scope, cancelled.get());
        if (job->result.cancelled || cancelled->load()) {
            return; // stopped: nobody waits for it
        }
        MVDispatchQueue::main()->async([weak, job] {
            if (const auto self = weak.lock()) {
                self->mv_finishSynchronization(job);
            }
        });
    });
}

void MVManagedLibraryCommands::mv_finishSynchronization(const std::shared_ptr<SyncJob>& job)
{
    // Cleared before the early return and before the call at the end, since
    // mv_startPendingSynchronization refuses to start while this is set.
    m_syncRunning = false;
    m_syncCancelled.reset();
    const auto host = m_host.lock();
    if (m_stopped || !host) {
        return;
    }
    const auto& result = job->result;
    MVPlaylistWorkingSet& workingSet = host->managedWorkingSet();
    std::set<std::string> stale;
    bool applied = !result.createdPlaylists.empty();
    // The changes are told once, after the playback and the window have followed them.
    MVPlaylistChangeBatch batch(workingSet);
    for (const std::string& identifier : result.changedPlaylistIDs) {
        const MVPlaylistPtr playlist = workingSet.playlistAtIndex(workingSet.indexOfPlaylistWithIdentifier(identifier));
        const auto copy = std::find_if(job->copies.begin(), job->copies.end(),
            [&identifier](const MVPlaylistPtr& entry) { return entry && entry->playlistID() == identifier; });
        const auto origin = job->origins.find(identifier);
        if (!playlist || copy == job->copies.end() || origin == job->origins.end()) {
            continue; // created by this sync, or gone since
        }
        // Changed by the user while the sync ran: what it found is no longer about this
        // playlist. The next sync looks again.
        if (origin->second.playlist.lock() != playlist || !standsAsTaken(*playlist, origin->second.state)) {
            stale.insert(identifier);
            continue;
        }
        // Takes over name, managed state, folder and items together, whichever of them the sync
        // changed. The check above makes sure that nothing newer is overwritten.
        workingSet.renamePlaylist(*playlist, (*copy)->name());
        workingSet.setManagedState(*playlist, (*copy)->isManaged(), (*copy)->managedFolderURL());
        workingSet.setItems(*playlist, (*copy)->items());
        applied = true;
    }
    for (const MVPlaylistPtr& created : result.createdPlaylists) {
        // Inserted only while the identifier is unknown, so the same playlist does not appear
        // twice.
        if (workingSet.indexOfPlaylistWithIdentifier(created->playlistID()) == MVNotFound) {
            workingSet.insertPlaylist(created, MVNotFound);
        }
    }
    const MVError& error = job->error;
    // The error is a plain object here, not an optional: no domain and no description means
    // success.
    if (!error.domain.empty() || !error.localizedDescription.empty()) {
        const std::string text = describe(error, MVLocalizedPair("本地托管同步失败。", "Managed library sync failed."));
        if (job->request.reportErrors) {
            host->managedShowError(text);
        } else {
            // Held until takePendingErrorMessage collects it; a later error replaces one not yet
            // collected.
            m_pendingErrorMessage = text;
            host->managedPendingErrorMessageDidArrive();
        }
    } else if (applied) {
        applyMutationAndReload();
        host->managedScheduleMetadataRefresh();
    } else {
        // applyMutationAndReload includes this step. When no playlist was changed, its other steps
        // for playback and view are not needed.
        reloadTracking();
    }
    // Asks again for just the playlists whose result was dropped, joining a request that may
    // already be waiting.
    if (!stale.empty()) {
        const MVPlaylistFolderSyncService::SyncScope again{false, stale};
        if (m_pendingSync) {
            m_pendingSync->scope.merge(again);
        } else {
            m_pendingSync = SyncRequest{true, again};
        }
    }
    // During a copying or deleting run the request stays in m_pendingSync, for the same reason
    // that the change handler puts it off.
    if (!m_inProgress) {
        mv_startPendingSynchronization();
    }
}

std::optional<std::string> MVManagedLibraryCommands::takePendingErrorMessage()
{
    // Moving from an optional leaves it holding an emptied string, so the reset is needed for the
    // next call to return nothing. Each message is thus handed out once.
    auto message = std::move(m_pendingErrorMessage);
    m_pendingErrorMessage.reset();
    return message;
}

void MVManagedLibraryCommands::applyMutationAndReload()
{
    const auto host = m_host.lock();
    if (!host) {
        return;
    }
    // The view comes last, so that it is redrawn after the player has been unloaded or the queue
    // cleared. Track origins that could not be written earlier get another try on the way.
    reloadTracking();
    reconcilePlaybackState();
    mv_retryPendingOriginWrites();
    host->managedReloadAfterMutation();
}

void MVManagedLibraryCommands::reconcilePlaybackState()
{
    const auto host = m_host.lock();
    if (!host) {
        return;
    }
    // A track whose row a sync removed plays on detached: it stops too when its file is gone.
    const MVPlaylistItemPtr detached = host->managedCurrentPlaybackDetachedItem();
    // A detached item takes precedence: while there is one, it is what plays, and the host's
    // current item is not looked at.
    if (detached ? !MVManagedLibraryItemIsUsable(detached)
                 : !MVManagedLibraryItemIsUsable(host->managedCurrentPlaybackItem())) {
        host->managedUnloadPlayer();
    }
    // The queued track is checked on its own, since its file may be gone while the playing one is
    // still there. There may be no session at all.
    MVPlaybackSession* session = host->managedPlaybackSession();
    if (session && session->queuedItem() && !MVManagedLibraryItemIsUsable(session->queuedItem())) {
        session->clearQueue();
    }
}
