// How media files enter the window's playlists: the open panel, drops and files opened from
// the desktop go through the audio intake (normalised, type-tested and WAV-family files probed
// on the intake queue; questions and the one append here); files opened from the desktop land
// in the Temporary playlist, which is selected with a fade and plays or selects the first of
// them. Files opened at launch stand as placeholders in the Temporary playlist before the window
// is first shown and play on the first turn after the full interface is assembled.

#include <QItemSelectionModel>
#include <unordered_map>

#include "app/mainwindow/MVMainWindowController.h"
#include "app/mainwindow/MVMainWindowLibraryIntake.h"
#include "foundation/MVLocalization.h"
#include "tracklist/MVAudioFileTypes.h"
#include "tracklist/MVPlaylistMetadataRules.h"

namespace {

constexpr double kInitialTrackSelectionLeadInSeconds = 0.08;

std::string noImportableFilesMessage()
{
    return MVLocalizedPair("没有检测到可导入的音频文件。", "No importable audio files were detected.");
}

} // namespace

void MVMainWindowController::performAfterFullInterfaceAssembly(std::function<void()> block)
{
    if (m_preparingForTermination || !block) {
        return;
    }
    if (m_hasCompletedFullInterfaceAssembly) {
        block();
        return;
    }
    m_blocksAfterFullInterfaceAssembly.push_back(std::move(block));
    scheduleDeferredInterfaceAssemblyIfNeeded();
}

void MVMainWindowController::mv_runBlocksAfterFullInterfaceAssembly()
{
    if (!m_hasCompletedFullInterfaceAssembly || m_preparingForTermination) {
        return;
    }
    std::vector<std::function<void()>> blocks = std::move(m_blocksAfterFullInterfaceAssembly);
    m_blocksAfterFullInterfaceAssembly.clear();
    if (blocks.empty()) {
        return;
    }
    // On the next turn, so that the assembly's own refresh is done first.
    QPointer<MVMainWindowController> weak(this);
    MVDispatchQueue::main()->async([weak, blocks = std::move(blocks)] {
        for (const auto& block : blocks) {
            if (!weak || weak->m_preparingForTermination) {
                return;
            }
            block();
        }
    });
}

void MVMainWindowController::addAudioURLs(const std::vector<MVURL>& urls, int64_t playlistIndex, bool autoPlayFirst)
{
    if (m_preparingForTermination || !m_libraryIntake) {
        return;
    }
    // Managed playlists take the files through their import (the intake hands them over).
    m_libraryIntake->intake().addAudioURLs(urls, playlistIndex, autoPlayFirst);
}

void MVMainWindowController::importAudioURLsIntoManagedPlaylist(
    const std::vector<MVURL>& urls, int64_t playlistIndex, bool autoPlayFirst)
{
    if (m_preparingForTermination || !m_libraryIntake) {
        return;
    }
    m_libraryIntake->managedCommands().importAudioURLsIntoManagedPlaylist(urls, playlistIndex, autoPlayFirst);
}

bool MVMainWindowController::mv_audioIntakeIsRunning() const
{
    return m_libraryIntake && m_libraryIntake->intake().runningBatchCount() > 0;
}

void MVMainWindowController::mv_performAfterAudioIntake(std::function<void()> block)
{
    if (m_libraryIntake) {
        m_libraryIntake->intake().performAfterRunningBatches(std::move(block));
    } else if (block) {
        block();
    }
}

void MVMainWindowController::setPrimedColdLaunchNowPlayingTitle(const std::optional<std::string>& title)
{
    m_primedTitle = title;
    if (!title) {
        m_suppressColdLaunchPlaybackStatusPlaceholder = false;
    }
}

double MVMainWindowController::initialProgrammaticTrackSelectionAnimationLeadInDelay() const
{
    return m_sidebar->pendingInitialTemporaryPlaylistSelectionAnimation() ? kInitialTrackSelectionLeadInSeconds : 0;
}

uint64_t MVMainWindowController::mv_takeExternalAudioOpenTicket()
{
    return ++m_externalAudioOpenTicket;
}

bool MVMainWindowController::mv_isNewestExternalAudioOpen(uint64_t ticket) const
{
    return ticket != 0 && m_externalAudioOpenTicket == ticket;
}

void MVMainWindowController::appendExternalAudioURLsToTemporaryPlaylist(
    const std::vector<MVURL>& urls, bool autoPlayFirst, int64_t playlistSelectionAnimationMode)
{
    const uint64_t ticket = autoPlayFirst ? mv_takeExternalAudioOpenTicket() : 0;
    mv_appendExternalAudioURLsToTemporaryPlaylist(urls, autoPlayFirst, playlistSelectionAnimationMode, ticket);
}

void MVMainWindowController::mv_appendExternalAudioURLsToTemporaryPlaylist(
    const std::vector<MVURL>& urls, bool autoPlayFirst, int64_t playlistSelectionAnimationMode, uint64_t ticket)
{
    if (m_preparingForTermination || !m_libraryIntake || !mv_temporaryPlaylist()) {
        return;
    }
    QPointer<MVMainWindowController> weak(this);
    auto normalized = std::make_shared<bool>(false);
    MVAudioFileIntake::Request request;
    request.urls = urls;
    request.playlistIndex = temporaryPlaylistIndex();
    request.autoPlayFirst = false;
    request.skipFilesAlreadyInPlaylist = true;
    // Once the list is known to hold files, before any question: the Temporary playlist is
    // selected (with a fade unless it shows already) and forgets its remembered track.
    request.didNormalize = [weak, normalized, playlistSelectionAnimationMode](const std::vector<MVURL>&) {
        *normalized = true;
        if (!weak || weak->m_preparingForTermination) {
            return;
        }
        MVMainWindowController& self = *weak;
        const int64_t temporary = self.temporaryPlaylistIndex();
        const bool animate
            = self.m_sidebar->shouldAnimateTemporaryPlaylistSelectionAtIndex(temporary, playlistSelectionAnimationMode);
        self.m_workingSet.storeSelectedTrackIndex(MVNotFound, temporary);
        if (animate) {
            self.m_trackList->performProgrammaticSelectionFade(
                self.playlistSidebarTable(), temporary, [weak, temporary] {
                    if (weak) {
                        weak->m_sidebar->selectPlaylistAtIndex(temporary);
                    }
                });
        } else {
            self.m_sidebar->selectPlaylistAtIndex(temporary);
        }
    };
    using Outcome = std::optional<MVAudioFileIntakeOutcome>;
    request.completion = [weak, normalized, autoPlayFirst, ticket](const Outcome& outcome) {
        if (!weak || weak->m_preparingForTermination) {
            return;
        }
        MVMainWindowController& self = *weak;
        if (!outcome) {
            if (!*normalized) {
                // Nothing to open: the title primed for it goes (the error has been shown).
                self.setPrimedColdLaunchNowPlayingTitle(std::nullopt);
                self.refreshInterfaceAllowExpensivePresentationUpdates(false);
            }
            return;
        }
        // The first file names the track: its new item, or the track that held it already.
        const int64_t temporary = outcome->playlistIndex;
        const MVPlaylistPtr playlist = self.m_workingSet.playlistAtIndex(temporary);
        const int64_t target = outcome->indexesOfURLs.empty() ? MVNotFound : outcome->indexesOfURLs.front();
        const MVPlaylistItemPtr item = MVPlaylistWorkingSet::trackAtIndex(target, playlist.get());
        if (!item) {
            return;
        }
        if (autoPlayFirst && !self.mv_isNewestExternalAudioOpen(ticket)) {
            // A later open has the selection and the playback.
            return;
        }
        const int64_t row = self.m_workingSet.visibleRowForTrackItem(item.get(), playlist.get());
        if (autoPlayFirst) {
            self.m_trackList->performProgrammaticSelectionFade(
                self.trackTable(), row, [weak, target, temporary, ticket] {
                    if (weak && weak->mv_isNewestExternalAudioOpen(ticket)) {
                        weak->m_playback->playTrackAtIndex(target, temporary, true);
                    }
                });
        } else if (self.m_selection->selectedPlaylistIndex() == temporary) {
            self.m_trackList->performProgrammaticSelectionFade(self.trackTable(), row, [weak, row, target, temporary] {
                if (!weak) {
                    return;
                }
                weak->m_selection->applyProgrammaticTrackSelectionRow(row, target, temporary, true);
                weak->m_selection->refreshSelections();
                weak->refreshInterface();
            });
        }
    };
    m_libraryIntake->intake().addAudioURLs(std::move(request));
}

bool MVMainWindowController::removeLightweightPlaceholdersForFileURLs(
    const std::vector<MVURL>& urls, int64_t playlistIndex)
{
    const MVPlaylistPtr playlist = m_workingSet.playlistAtIndex(playlistIndex);
    if (!playlist || urls.empty()) {
        return false;
    }
    std::vector<MVPlaylistItemPtr> items = playlist->items();
    if (!MVRemoveLightweightPlaceholdersForFileURLs(urls, items)) {
        return false;
    }
    // A batch: the window refreshes when it ends, on this turn.
    MVPlaylistChangeBatch batch(m_workingSet);
    m_workingSet.setItems(*playlist, std::move(items));
    return true;
}

bool MVMainWindowController::preloadColdLaunchExternalAudioURLsForFirstPresentation(const std::vector<MVURL>& urls)
{
    if (m_preparingForTermination || m_hasCompletedFullInterfaceAssembly) {
        return false;
    }
    const int64_t temporary = temporaryPlaylistIndex();
    const MVPlaylistPtr playlist = m_workingSet.playlistAtIndex(temporary);
    if (!playlist) {
        return false;
    }
    // A launch's few files, tested by their names and file entries only: nothing is read.
    const std::vector<MVURL> normalized = MVNormalizedAudioFileURLsFromURLs(urls);
    if (normalized.empty()) {
        return false;
    }
    std::vector<MVPlaylistItemPtr> items = playlist->items();
    // One table of the tracks' locations for the batch, not a scan of the playlist per file.
    std::unordered_map<std::string, int64_t> presentIndexes;
    for (size_t index = 0; index < items.size(); ++index) {
        if (items[index]) {
            if (auto key = MVMetadataResolutionRequestKeyForFileURL(items[index]->resolvedFileURL())) {
                presentIndexes.emplace(std::move(*key), int64_t(index));
            }
        }
    }
    int64_t first = MVNotFound;
    bool added = false;
    for (const MVURL& url : normalized) {
        const auto key = MVMetadataResolutionRequestKeyForFileURL(url);
        const auto found = key ? presentIndexes.find(*key) : presentIndexes.end();
        const int64_t present = found != presentIndexes.end() ? found->second : MVNotFound;
        if (present != MVNotFound) {
            first = first == MVNotFound ? present : first;
            continue;
        }
        if (MVPlaylistItemPtr placeholder = MVLightweightPlaceholderItemForFileURL(url)) {
            items.push_back(std::move(placeholder));
            added = true;
            first = first == MVNotFound ? int64_t(items.size()) - 1 : first;
        }
    }
    if (!added || first == MVNotFound) {
        return false;
    }
    // The model only: the tables, the save and the metadata wait for the first turn after the
    // window is shown.
    m_workingSet.setItemsBeforePresentation(*playlist, std::move(items));
    m_selection->applyProgrammaticPlaylistSelectionIndexes({temporary}, temporary, false);
    m_workingSet.rebuildVisibleTrackItemsForSelectedPlaylist();
    m_selection->clearProgrammaticTrackSelectionForPlaylistAtIndex(temporary, false);
    return true;
}

void MVMainWindowController::prepareColdLaunchExternalAudioURLsForImmediatePlayback(const std::vector<MVURL>& urls)
{
    if (m_preparingForTermination || !m_libraryIntake) {
        return;
    }
    // The ticket is taken on arrival: files opened while these wait for the window come later.
    mv_prepareColdLaunchExternalAudioURLs(urls, mv_takeExternalAudioOpenTicket());
}

void MVMainWindowController::mv_prepareColdLaunchExternalAudioURLs(const std::vector<MVURL>& urls, uint64_t ticket)
{
    if (m_preparingForTermination || !m_libraryIntake) {
        return;
    }
    QPointer<MVMainWindowController> weak(this);
    if (!m_hasCompletedFullInterfaceAssembly) {
        // Runs once, on the turn after the assembly (which this asks for).
        performAfterFullInterfaceAssembly([weak, urls, ticket] {
            if (weak) {
                weak->mv_prepareColdLaunchExternalAudioURLs(urls, ticket);
            }
        });
        return;
    }
    if (!mv_temporaryPlaylist()) {
        return;
    }
    // The batch is tested (its WAV-family files probed, its files looked up among the tracks)
    // on the intake queue.
    m_libraryIntake->intake().classifyColdLaunchURLs(urls, mv_temporaryPlaylist()->items(),
        [weak, ticket](MVAudioFileIntake::ColdLaunchClassification classification) {
            if (weak && !weak->m_preparingForTermination) {
                weak->mv_prepareColdLaunchWithNormalizedURLs(classification.normalized, classification.presentItems,
                    classification.presentItemNeedsRefresh, classification.requiresRuvuVARAwareRouting, ticket);
            }
        });
}

void MVMainWindowController::mv_prepareColdLaunchWithNormalizedURLs(const std::vector<MVURL>& urls,
    const std::vector<MVPlaylistItemPtr>& presentItems, const std::vector<bool>& needsRefresh,
    bool requiresRuvuVARAwareRouting, uint64_t ticket)
{
    const int64_t temporary = temporaryPlaylistIndex();
    const MVPlaylistPtr playlist = m_workingSet.playlistAtIndex(temporary);
    if (!playlist) {
        return;
    }
    if (urls.empty()) {
        setPrimedColdLaunchNowPlayingTitle(std::nullopt);
        refreshInterfaceAllowExpensivePresentationUpdates(false);
        showError(noImportableFilesMessage());
        return;
    }
    if (requiresRuvuVARAwareRouting) {
        // Files that may be split into channel tracks take the ordinary path, with its question.
        removeLightweightPlaceholdersForFileURLs(urls, temporary);
        mv_appendExternalAudioURLsToTemporaryPlaylist(urls, true, 0, ticket);
        return;
    }
    // The tracks found on the queue, by identity: where each stands now. One removed meanwhile
    // makes its file new again.
    std::unordered_map<const MVPlaylistItem*, int64_t> presentIndexes;
    const std::vector<MVPlaylistItemPtr>& current = playlist->items();
    for (size_t index = 0; index < current.size(); ++index) {
        presentIndexes.emplace(current[index].get(), int64_t(index));
    }
    std::vector<MVURL> newURLs;
    std::vector<MVPendingMetadataRequest> requests;
    int64_t target = MVNotFound;
    for (size_t position = 0; position < urls.size(); ++position) {
        const MVURL& url = urls[position];
        const MVPlaylistItem* presentItem = position < presentItems.size() ? presentItems[position].get() : nullptr;
        const auto found = presentItem ? presentIndexes.find(presentItem) : presentIndexes.end();
        const int64_t present = found != presentIndexes.end() ? found->second : MVNotFound;
        if (present == MVNotFound) {
            newURLs.push_back(url);
            target = target == MVNotFound ? int64_t(playlist->items().size()) : target;
            continue;
        }
        target = target == MVNotFound ? present : target;
        // The placeholders of the preload stand here already, stale: each is resolved (found
        // stale on the intake queue, which looked at its file).
        const bool stale = position < needsRefresh.size() && needsRefresh[position];
        if (stale) {
            requests.push_back({url, presentItems[position], present});
        }
    }
    m_workingSet.storeSelectedTrackIndex(MVNotFound, temporary);
    m_sidebar->selectPlaylistAtIndex(temporary);

    const int64_t firstNewIndex = int64_t(playlist->items().size());
    if (!newURLs.empty()) {
        std::vector<MVPlaylistItemPtr> items = playlist->items();
        for (const MVURL& url : newURLs) {
            MVPlaylistItemPtr placeholder = MVLightweightPlaceholderItemForFileURL(url);
            requests.push_back({url, placeholder, int64_t(items.size())});
            items.push_back(std::move(placeholder));
        }
        // A batch: the window refreshes when it ends, before the selection below.
        MVPlaylistChangeBatch batch(m_workingSet);
        m_workingSet.setItems(*playlist, std::move(items));
    }

    const bool startsWithNew = !newURLs.empty() && target >= firstNewIndex;
    const int64_t selectIndex = startsWithNew ? firstNewIndex : target;
    const int64_t insertedCount = int64_t(newURLs.size());
    QPointer<MVMainWindowController> weak(this);
    auto start = [weak, startsWithNew, temporary, firstNewIndex, insertedCount, target, ticket] {
        if (!weak || weak->m_preparingForTermination || !weak->mv_isNewestExternalAudioOpen(ticket)) {
            return;
        }
        if (startsWithNew) {
            weak->m_playback->autoPlayFirstPlayableTrackInPlaylistAtIndex(temporary, firstNewIndex, insertedCount);
        } else {
            weak->m_playback->playTrackAtIndex(target, temporary, true);
        }
    };
    // Files opened after these may have come in first: they keep the selection and the playback.
    const bool newest = mv_isNewestExternalAudioOpen(ticket);
    if (newest && m_selection->selectedPlaylistIndex() == temporary) {
        const int64_t row = m_workingSet.visibleRowForTrackItem(
            MVPlaylistWorkingSet::trackAtIndex(selectIndex, playlist.get()).get(), playlist.get());
        m_trackList->performProgrammaticSelectionFade(
            trackTable(), row,
            [weak, row, selectIndex, temporary] {
                if (weak) {
                    weak->m_selection->applyProgrammaticTrackSelectionRow(row, selectIndex, temporary, true);
                    weak->m_selection->refreshSelections();
                }
            },
            initialProgrammaticTrackSelectionAnimationLeadInDelay(), start);
    } else if (newest) {
        start();
    }

    if (MVMetadataResolver* resolver = metadataResolver()) {
        resolver->enqueueMetadataResolutions(std::move(requests), playlist->playlistID());
    }
}
