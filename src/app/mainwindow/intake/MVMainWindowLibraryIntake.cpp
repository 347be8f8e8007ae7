/*
 * Turns the reports of the file intake, the managed-library commands and the channel split into
 * changes of the working set, window refreshes and playback starts. New items go in through
 * intakeAppendItems, and intakeDidAppend then refreshes, starts playback and queues metadata;
 * files for managed playlists are passed to the commands, which report back through the managed
 * methods. Handlers that change tracks or start playback refresh the window first, since the later
 * steps read it. Several entry points do nothing once termination is being prepared. An object is
 * usable only after create() has filled in its parts.
 */
#include "app/mainwindow/intake/MVMainWindowLibraryIntake.h"

#include <filesystem>

#include "app/core/MVApplicationCore.h"
#include "app/mainwindow/intake/MVMainWindowAudioIntakePresenter.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/playback/MVMainWindowPlaybackPresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowSelectionPresenter.h"
#include "platform/MVNotFound.h"
#include "playback/MVAudioPlayer.h"
#include "tracklist/MVMetadataResolver.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/controls/MVListSelectionCoordinator.h"

namespace fs = std::filesystem;

std::shared_ptr<MVMainWindowLibraryIntake> MVMainWindowLibraryIntake::create(MVMainWindowAudioIntakeHost& host,
    const MVWindowTermination& termination, MVMainWindowAudioIntakePresenter& presenter, MVApplicationCore& core,
    MVMainWindowSelectionPresenter& selection, MVMainWindowPlaybackPresenter& playback, MVAudioFileProber prober)
{
    // The constructor is private, so std::make_shared cannot reach it and the object is made with
    // new. The parts below need a shared pointer to it, which does not exist while the constructor
    // runs; that is why they are made here and not there.
    std::shared_ptr<MVMainWindowLibraryIntake> self(
        new MVMainWindowLibraryIntake(host, termination, presenter, core, selection, playback, std::move(prober)));
    // The order counts from here on: the folder sync is built on the library, and the commands
    // take both. A part made earlier would be handed a null pointer.
    self->m_intake = MVAudioFileIntake::create(self, self->m_prober);
    self->m_library = core.managedLibraryController();
    self->m_folderSync = MVPlaylistFolderSyncService::create(self->m_library);
    self->m_commands = MVManagedLibraryCommands::create(self, self->m_library, self->m_folderSync, self->m_prober);
    return self;
}

// Leaves the intake, the library, the folder sync and the commands null; create() sets them
// straight afterwards.
MVMainWindowLibraryIntake::MVMainWindowLibraryIntake(MVMainWindowAudioIntakeHost& host,
    const MVWindowTermination& termination, MVMainWindowAudioIntakePresenter& presenter, MVApplicationCore& core,
    MVMainWindowSelectionPresenter& selection, MVMainWindowPlaybackPresenter& playback, MVAudioFileProber prober)
    : m_host(host)
    , m_termination(termination)
    , m_presenter(presenter)
    , m_core(core)
    , m_selection(selection)
    , m_playback(playback)
    , m_prober(std::move(prober))
{
}

void MVMainWindowLibraryIntake::mv_refreshAfterItemsChanged()
{
    // What follows (an automatic start, a selection) reads the refreshed window on this turn.
    m_host.audioIntakeRefreshForPlaylistChangesNow();
}

std::string MVMainWindowLibraryIntake::ruvuVARContextMenuTitle(int64_t trackIndex, int64_t playlistIndex)
{
    const MVPlaylistPtr playlist = m_core.workingSet().playlistAtIndex(playlistIndex);
    const MVPlaylistItemPtr item = MVPlaylistWorkingSet::trackAtIndex(trackIndex, playlist.get());
    if (!playlist || !item) {
        return {};
    }
    // No title from the split code becomes an empty string, the same answer as for an index
    // without a playlist or track, so the caller has one test for leaving the entry out.
    return MVRuvuVARContextMenuTitle(item, trackIndex, *playlist, m_prober).value_or(std::string());
}

// Takes the track itself and not its row: rows can shift between the menu opening and the choice,
// so the row is looked up now, and a track that has left the playlist ends the call without a
// message.
void MVMainWindowLibraryIntake::toggleRuvuVARExpansionForTrack(const MVPlaylistItemPtr& item, int64_t playlistIndex)
{
    if (m_termination.isPreparing()) {
        return;
    }
    const MVPlaylistPtr playlist = m_core.workingSet().playlistAtIndex(playlistIndex);
    if (!item || !playlist) {
        return;
    }
    const int64_t index = MVPlaylistWorkingSet::indexOfTrackItem(item.get(), playlist.get());
    if (index == MVNotFound) {
        return;
    }
    MVPlaylistWorkingSet& workingSet = m_core.workingSet();
    // Declared outside the batch's scope so that the error is shown only after the batch has
    // closed and the observers have been told.
    std::optional<std::string> message;
    {
        // The observers hear of the new items with the selection on them.
        MVPlaylistChangeBatch batch(workingSet);
        // The selection is captured as a snapshot before the toggle replaces tracks, because row
        // numbers alone would point at other tracks afterwards. The toggle answers with the rows
        // to select in the changed list.
        const MVRuvuVARToggle toggle
            = m_core.playlistCommands().toggleChannelSplit(playlistIndex, index, *this, m_prober,
                workingSet.trackSelectionSnapshotForVisibleRows(
                    m_selection.trackSelectionCoordinator().selectionIndexes(), m_selection.currentTrackIndex()));
        message = toggle.message;
        if (const std::optional<MVTrackSelectionRows>& rows = toggle.replacement.selection) {
            m_selection.applyProgrammaticTrackSelectionIndexes(
                rows->rows, rows->activeRow, m_selection.selectedPlaylistIndex());
        }
        // A toggle that replaced nothing, for instance one that only brought back a message,
        // leaves the window as it is.
        if (toggle.replacement.replaced) {
            mv_refreshAfterItemsChanged();
        }
    }
    if (message && !message->empty()) {
        m_host.audioIntakeShowError(*message);
    }
}

MVPlaylistPtr MVMainWindowLibraryIntake::intakePlaylistAtIndex(int64_t index) const
{
    return m_core.workingSet().playlistAtIndex(index);
}

int64_t MVMainWindowLibraryIntake::intakeIndexOfPlaylistWithIdentifier(const std::string& identifier) const
{
    return m_core.workingSet().indexOfPlaylistWithIdentifier(identifier);
}

void MVMainWindowLibraryIntake::intakeAskToSplit(
    const MVFFmpegAudioFileInfo& info, const MVURL& url, std::function<void(bool)> answer)
{
    // The answer callback is moved into exactly one of the two branches, so the question is put
    // once, by the replacement or by the default.
    if (m_splitQuestion) {
        m_splitQuestion(info, url, std::move(answer));
    } else {
        MVAudioFileIntakeHost::intakeAskToSplit(info, url, std::move(answer));
    }
}

void MVMainWindowLibraryIntake::intakeSetProgressText(const std::optional<std::string>& text)
{
    m_presenter.setIntakeProgressText(text);
}

void MVMainWindowLibraryIntake::intakeShowError(const std::string& message)
{
    m_host.audioIntakeShowError(message);
}

void MVMainWindowLibraryIntake::intakeImportIntoManagedPlaylist(
    const std::vector<MVURL>& urls, int64_t playlistIndex, bool autoPlay)
{
    m_commands->importAudioURLsIntoManagedPlaylist(urls, playlistIndex, autoPlay);
}

// Appends by inserting at the current item count: with 12 items the new ones start at index 12.
// Going through the working set rather than the playlist lets a change batch and its observers see
// the insertion.
void MVMainWindowLibraryIntake::intakeAppendItems(MVPlaylist& playlist, std::vector<MVPlaylistItemPtr> items)
{
    const int64_t end = int64_t(playlist.items().size());
    m_core.workingSet().insertItems(playlist, end, std::move(items));
}

// Runs after the items are in the playlist. The refresh comes before the automatic start, which
// depends on it, and metadata is queued last. The start gets the range of the new items, so with
// startIndex 12 and insertedCount 3 it is offered rows 12 to 14 and not the tracks before them.
void MVMainWindowLibraryIntake::intakeDidAppend(const MVAudioFileIntakeOutcome& outcome, bool autoPlayFirst)
{
    if (m_termination.isPreparing()) {
        return;
    }
    if (outcome.insertedCount > 0) {
        mv_refreshAfterItemsChanged();
    }
    if (autoPlayFirst) {
        m_playback.autoPlayFirstPlayableTrackInPlaylistAtIndex(
            outcome.playlistIndex, outcome.startIndex, outcome.insertedCount);
    }
    // One request per new item; the resolver probes each file once and puts the complete items
    // where the tracks stand by then.
    if (const MVMetadataResolverPtr& resolver = m_core.metadataResolver()) {
        // The playlist's identifier goes along instead of its index, because the results come
        // later and the index may belong to another playlist by then.
        resolver->enqueueMetadataResolutions(outcome.requests, outcome.playlistIdentifier);
    }
}

MVPlaylistWorkingSet& MVMainWindowLibraryIntake::managedWorkingSet()
{
    return m_core.workingSet();
}

bool MVMainWindowLibraryIntake::managedPreparingForTermination() const
{
    return m_termination.isPreparing();
}

void MVMainWindowLibraryIntake::managedConfirm(const MVManagedLibraryAlert& alert, std::function<void(bool)> answer)
{
    if (m_alert) {
        m_alert(alert, std::move(answer));
    } else {
        MVManagedLibraryHost::managedConfirm(alert, std::move(answer));
    }
}

// Shares the intake's question, so one presenter set with setSplitQuestionPresenter answers for
// both ways in.
void MVMainWindowLibraryIntake::managedAskToSplit(
    const MVFFmpegAudioFileInfo& info, const MVURL& url, std::function<void(bool)> answer)
{
    intakeAskToSplit(info, url, std::move(answer));
}

void MVMainWindowLibraryIntake::managedShowError(const std::string& message)
{
    m_host.audioIntakeShowError(message);
}

// Reads m_commands, which create() assigns last, so this must not be called before create() has
// finished. An empty status text is passed on as no text, which the host takes as idle.
void MVMainWindowLibraryIntake::managedStatusTextDidChange()
{
    m_host.audioIntakeManagedOperationDidChange(m_commands->operationInProgress(),
        m_commands->statusText().empty() ? std::nullopt : std::optional<std::string>(m_commands->statusText()));
}

void MVMainWindowLibraryIntake::managedReloadAfterMutation()
{
    if (m_termination.isPreparing()) {
        return;
    }
    // The lists follow the playlists' changes themselves (the sync's batch ends with their one
    // refresh); what the sync did to playback shows in the panels.
    m_host.audioIntakeRefreshInterface(true);
}

// The counterpart of intakeDidAppend for managed playlists. It queues no metadata itself; the
// commands ask for that separately through managedScheduleMetadataRefresh.
void MVMainWindowLibraryIntake::managedDidAppendItems(
    int64_t playlistIndex, int64_t startIndex, int64_t count, bool autoPlay)
{
    if (m_termination.isPreparing()) {
        return;
    }
    mv_refreshAfterItemsChanged();
    if (autoPlay) {
        m_playback.autoPlayFirstPlayableTrackInPlaylistAtIndex(playlistIndex, startIndex, count);
    }
}

void MVMainWindowLibraryIntake::managedScheduleMetadataRefresh()
{
    m_host.audioIntakeScheduleStoredMetadataRefresh();
}

void MVMainWindowLibraryIntake::managedPendingErrorMessageDidArrive()
{
    // Taking the message also removes it from the commands, so it is handed to the host once; a
    // call that finds none does nothing.
    if (const std::optional<std::string> message = m_commands->takePendingErrorMessage()) {
        m_host.audioIntakeSetPendingErrorMessage(*message);
    }
}

void MVMainWindowLibraryIntake::managedRevealFolder(const MVURL& folder)
{
    // The folder itself is shown selected in its parent (FileManager1 ShowItems); nothing runs.
    m_host.audioIntakeRevealInFileManager(folder);
}

// Finds the track that belongs to the loaded file, trying the session's item, then the other
// tracks of the playing playlist, then a match by file name alone. With a.wav loaded from folder
// Old and the item now in folder New, the names agree and the item is kept; if the item now shows
// b.wav, the answer is null. Although const, it can move the session to another track.
MVPlaylistItemPtr MVMainWindowLibraryIntake::managedCurrentPlaybackItem() const
{
    MVPlaylistItemPtr item = m_core.playbackSession().playingItem();
    const std::optional<MVURL> loaded = m_core.player()->currentURL();
    // With a detached item, no playing item, or nothing loaded from a file, there is no path to
    // compare, so the session's item is returned as it is, which may be null.
    if (m_core.playbackSession().detachedItem() || !item || !loaded || !loaded->isFileURL()) {
        return item;
    }
    // A sync may have removed or reordered tracks under the playback index: the track is the one
    // that shows the loaded file, not whatever now stands at the index.
    const auto pathOf = [](const std::optional<MVURL>& url) {
        // Anything that is not a file URL gives an empty path, which cannot equal the loaded
        // file's path.
        return url && url->isFileURL() ? fs::path(url->URLByStandardizingPath().path()) : fs::path();
    };
    const fs::path loadedPath = pathOf(loaded);
    if (pathOf(item->resolvedFileURL()) == loadedPath) {
        return item;
    }
    // The items are copied, so changing the session inside the loop cannot disturb the iteration.
    // A playlist that no longer exists gives an empty list and leaves only the file name test.
    const MVPlaylistPtr playlist = m_core.workingSet().playlistAtIndex(m_core.playbackSession().playingPlaylistIndex());
    const std::vector<MVPlaylistItemPtr> items = playlist ? playlist->items() : std::vector<MVPlaylistItemPtr>{};
    for (size_t index = 0; index < items.size(); ++index) {
        // Tracks split from one file share its path, so the channel has to match as well;
        // otherwise the first channel's track would be taken for any of them.
        if (items[index] && items[index]->playbackChannelIndex() == item->playbackChannelIndex()
            && pathOf(items[index]->resolvedFileURL()) == loadedPath) {
            // Points the session at the track found, so that its playing item and the loaded file
            // agree again for whoever reads the session next.
            m_core.playbackSession().play(items[index], playlist->playlistID());
            return items[index];
        }
    }
    // A renamed folder moves the file under the same name; anything else is gone.
    return pathOf(item->resolvedFileURL()).filename() == loadedPath.filename() ? item : nullptr;
}

MVPlaylistItemPtr MVMainWindowLibraryIntake::managedCurrentPlaybackDetachedItem() const
{
    return m_core.playbackSession().detachedItem();
}

MVPlaybackSession* MVMainWindowLibraryIntake::managedPlaybackSession()
{
    return &m_core.playbackSession();
}

// The session is cleared even when the player holds nothing, so no playing item stays behind; the
// player is unloaded first, while the session still names its track.
void MVMainWindowLibraryIntake::managedUnloadPlayer()
{
    if (m_core.player()->currentURL()) {
        m_core.player()->unload();
    }
    m_core.playbackSession().clearPlaying();
}

// Called by the channel split before it replaces tracks, so that no running tempo analysis works
// on items about to go.
void MVMainWindowLibraryIntake::splitCancelTempoAnalysisForPlaylist(const MVPlaylist& playlist)
{
    m_host.audioIntakeCancelTempoAnalysisForPlaylist(playlist);
}
