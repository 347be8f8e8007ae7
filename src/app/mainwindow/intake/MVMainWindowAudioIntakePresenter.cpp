/*
 * Takes audio files from the open panel, the desktop and the launch, puts them into playlists, and
 * settles which track is then selected or played. Plain additions go straight to the library
 * intake, while outside opens go to the Temporary playlist and finish in callbacks that select and
 * play. A launch can first put placeholders in the list before the window is assembled, then has
 * the files classified on the intake queue and the placeholders resolved. A ticket drawn per
 * playing open lets a late callback see that a newer open has taken over. Callbacks hold the
 * presenter weakly, and work stops once termination is being prepared.
 */
#include "app/mainwindow/intake/MVMainWindowAudioIntakePresenter.h"

#include <QFileDialog>
#include <QPointer>
#include <algorithm>
#include <filesystem>
#include <unordered_map>

#include "app/core/MVApplicationCore.h"
#include "app/mainwindow/intake/MVMainWindowLibraryIntake.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/playback/MVMainWindowPlaybackPresenter.h"
#include "app/mainwindow/sidebar/MVMainWindowSidebarPresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowSelectionPresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackListPresenter.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVSupportedMediaTypes.h"
#include "library/MVTrackDisplayTitles.h"
#include "platform/MVNotFound.h"
#include "tracklist/MVAudioFileTypes.h"
#include "tracklist/MVMetadataResolver.h"
#include "tracklist/MVPlaylistMetadataRules.h"
#include "tracklist/MVPlaylistWorkingSet.h"
// The sidebar's and track list's presenters read their views inline.
#include "ui/mainwindow/MVLibraryPanel.h"
#include "ui/mainwindow/MVSidebarPanel.h"
#include "ui/tracktable/MVPlaylistSidebarModel.h"
#include "ui/tracktable/MVTrackColumnHeaderView.h"
#include "ui/tracktable/MVTrackColumnLayout.h"
#include "ui/tracktable/MVTrackListTransition.h"
#include "ui/tracktable/MVTrackTableModel.h"

namespace {

// Used only while the sidebar still has its initial Temporary playlist animation pending; the
// launch's track fade then gets this delay, and 0 in any other case.
constexpr double kInitialTrackSelectionLeadInSeconds = 0.08;

std::string noImportableFilesMessage()
{
    return MVLocalizedPair("没有检测到可导入的音频文件。", "No importable audio files were detected.");
}

// A placeholder item for a file not read yet: its name as title.
MVPlaylistItemPtr makeItemForFileURL(const MVURL& url)
{
    // The error_code form keeps a failed lookup from throwing. A missing file, a directory and a
    // path that cannot be examined all give false, so each still gets an item, marked as not
    // existing and carrying the message.
    std::error_code error;
    const bool exists = std::filesystem::is_regular_file(url.path(), error);
    return MVPlaylistItem::createWithFileURL(url, std::nullopt, 0, exists,
        exists ? std::nullopt
               : std::optional<std::string>(MVLocalizedPair("文件不存在。", "The file does not exist.")));
}

// A null item or one without an original URL matches nothing. The comparison is between the URLs
// as given, unlike the launch code below, which compares keys made from the items' resolved URLs.
bool sameFile(const MVPlaylistItemPtr& item, const MVURL& url)
{
    return item && item->originalURL() && *item->originalURL() == url;
}

// Restricts the dialog to the playable file types.
void configureAllowedMediaTypes(QFileDialog* panel)
{
    // Qt reads the patterns from the parentheses, separated by spaces: the extensions "mp3" and
    // "flac" would give "Audio Files (*.mp3 *.flac)". Only the text before the parentheses is
    // localized, so a translation cannot disturb the patterns.
    QStringList patterns;
    for (const std::string& extension : MVSupportedPlayableMediaLegacyOpenPanelFileTypes()) {
        patterns << QStringLiteral("*.") + QString::fromStdString(extension);
    }
    panel->setNameFilter(QString::fromStdString(MVLocalizedPair("音频文件", "Audio Files")) + QStringLiteral(" (")
        + patterns.join(QLatin1Char(' ')) + QStringLiteral(")"));
}

// A window-modal file dialog for several existing files of the playable types.
void presentOpenPanel(QWidget* window, std::function<void(int, std::vector<MVURL>)> done)
{
    auto* dialog = new QFileDialog(window);
    dialog->setObjectName("openPanel");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    configureAllowedMediaTypes(dialog);
    dialog->setWindowModality(window != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    // A cancelled dialog reports too, with 0 and an empty list, so the caller gets one answer
    // either way. The paths are read here because the dialog deletes itself once closed, and the
    // dialog as context object ends the connection with it.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        std::vector<MVURL> urls;
        if (result == QDialog::Accepted) {
            for (const QString& path : dialog->selectedFiles()) {
                urls.push_back(MVURL::fileURLWithPath(path.toStdString()));
            }
        }
        done(result == QDialog::Accepted ? 1 : 0, std::move(urls));
    });
    // Returns at once without a nested event loop; the answer arrives later through the finished
    // signal.
    dialog->open();
}

} // namespace

// An empty openPanel is allowed and means the built-in file dialog. The library intake is given
// this presenter while it is still being constructed, along with the same host, termination state
// and presenters, so both sides act on one set of objects.
MVMainWindowAudioIntakePresenter::MVMainWindowAudioIntakePresenter(MVMainWindowAudioIntakeHost& host,
    const MVWindowTermination& termination, MVApplicationCore& core, MVMainWindowSelectionPresenter& selection,
    MVMainWindowPlaybackPresenter& playback, MVMainWindowTrackListPresenter& trackList,
    MVMainWindowSidebarPresenter& sidebar, OpenPanelPresenter openPanel, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_termination(termination)
    , m_core(core)
    , m_selection(selection)
    , m_playback(playback)
    , m_trackList(trackList)
    , m_sidebar(sidebar)
    , m_openPanel(std::move(openPanel))
    , m_libraryIntake(MVMainWindowLibraryIntake::create(host, termination, *this, core, selection, playback))
{
}

MVMainWindowAudioIntakePresenter::~MVMainWindowAudioIntakePresenter() = default;

// ---- Adding files ----

void MVMainWindowAudioIntakePresenter::openAudioDocument()
{
    if (m_termination.isPreparing()) {
        return;
    }
    // The panel answers on a later turn, when the presenter may already be gone; the answer is
    // then dropped. A panel supplied from outside gets the same callback and must report 1 for an
    // accepted choice, since any other result adds nothing.
    QPointer<MVMainWindowAudioIntakePresenter> weak(this);
    auto done = [weak](int result, std::vector<MVURL> urls) {
        if (weak) {
            weak->openPanelDidEnd(result, urls);
        }
    };
    if (m_openPanel) {
        m_openPanel(m_host.audioIntakeWindow(), std::move(done));
    } else {
        presentOpenPanel(m_host.audioIntakeWindow(), std::move(done));
    }
}

void MVMainWindowAudioIntakePresenter::openPanelDidEnd(int result, const std::vector<MVURL>& urls)
{
    // Termination is tested again because it may have begun while the panel was open. The target
    // playlist is likewise asked for now and not when the panel opened, so the files go where
    // imports are preferred at the time of the answer.
    if (m_termination.isPreparing() || result != 1 || urls.empty()) {
        return;
    }
    addAudioURLs(urls, m_core.workingSet().preferredImportPlaylistIndex(), false);
}

void MVMainWindowAudioIntakePresenter::addAudioURLs(
    const std::vector<MVURL>& urls, int64_t playlistIndex, bool autoPlayFirst)
{
    if (m_termination.isPreparing()) {
        return;
    }
    // Managed playlists take the files through their import (the intake hands them over).
    m_libraryIntake->intake().addAudioURLs(urls, playlistIndex, autoPlayFirst);
}

bool MVMainWindowAudioIntakePresenter::isRunning() const
{
    return m_libraryIntake->intake().runningBatchCount() > 0;
}

void MVMainWindowAudioIntakePresenter::performAfterRunningIntake(std::function<void()> block)
{
    m_libraryIntake->intake().performAfterRunningBatches(std::move(block));
}

void MVMainWindowAudioIntakePresenter::synchronizeManagedLibraryFromDisk(bool reportErrors)
{
    if (!m_termination.isPreparing()) {
        m_libraryIntake->managedCommands().synchronizeFromDiskReportingErrors(reportErrors);
    }
}

void MVMainWindowAudioIntakePresenter::setIntakeProgressText(const std::optional<std::string>& text)
{
    // An unchanged text emits nothing, so repeated progress reports cost the receivers no redraw.
    // The new value is stored before the signal, so a receiver that reads it back sees the current
    // text; nullopt stands for no progress to show.
    if (m_progressText == text) {
        return;
    }
    m_progressText = text;
    emit intakeProgressTextDidChange();
}

// ---- The Temporary playlist ----

MVPlaylistPtr MVMainWindowAudioIntakePresenter::mv_temporaryPlaylist() const
{
    // The index is looked up on each call and not kept, so a change in the order of the playlists
    // cannot leave it stale. The result can be null, and callers test for that.
    MVPlaylistWorkingSet& workingSet = m_core.workingSet();
    return workingSet.playlistAtIndex(workingSet.temporaryPlaylistIndex());
}

// Gives one index per file URL, in the order of the input; URLs that are not files are skipped, so
// the result can be shorter than the input. The search covers items appended earlier in the same
// call: with three tracks, the list new A, the track at 1, A again gives 3, 1, 3 and adds a single
// item.
std::vector<int64_t> MVMainWindowAudioIntakePresenter::appendURLsToTemporaryPlaylist(const std::vector<MVURL>& urls)
{
    std::vector<int64_t> indexes;
    MVPlaylistPtr temporary = mv_temporaryPlaylist();
    if (!temporary) {
        return indexes;
    }
    std::vector<MVPlaylistItemPtr> items = temporary->items();
    bool changed = false;
    for (const MVURL& url : urls) {
        if (!url.isFileURL()) {
            continue;
        }
        const auto found
            = std::find_if(items.begin(), items.end(), [&](const auto& item) { return sameFile(item, url); });
        if (found != items.end()) {
            indexes.push_back(int64_t(found - items.begin()));
            continue;
        }
        items.push_back(makeItemForFileURL(url));
        indexes.push_back(int64_t(items.size() - 1));
        changed = true;
    }
    // When every file was present the playlist is not written, so no change is reported. The
    // indexes found above stay right after the write because new items are only appended.
    if (changed) {
        // A batch: the window refreshes when it ends, on this turn.
        MVPlaylistChangeBatch batch(m_core.workingSet());
        m_core.workingSet().setItems(*temporary, std::move(items));
    }
    return indexes;
}

void MVMainWindowAudioIntakePresenter::openExternallyProvidedAudioURLs(
    const std::vector<MVURL>& urls, int64_t playlistSelectionAnimationMode)
{
    if (m_termination.isPreparing() || urls.empty()) {
        return;
    }
    // The panels come first; this runs once they are assembled (never polling for them).
    QPointer<MVMainWindowAudioIntakePresenter> weak(this);
    m_host.audioIntakePerformAfterFullInterfaceAssembly([weak, urls, playlistSelectionAnimationMode] {
        if (weak) {
            weak->appendExternalAudioURLsToTemporaryPlaylist(urls, true, playlistSelectionAnimationMode);
        }
    });
}

void MVMainWindowAudioIntakePresenter::appendExternalAudioURLsToTemporaryPlaylist(
    const std::vector<MVURL>& urls, bool autoPlayFirst, int64_t playlistSelectionAnimationMode)
{
    // A ticket is drawn only when playback is wanted, because drawing one makes this the newest
    // open and earlier ones then give up their playback. The 0 used otherwise is never compared:
    // the completion looks at the ticket only when autoPlayFirst is set.
    const uint64_t ticket = autoPlayFirst ? mv_takeExternalAudioOpenTicket() : 0;
    mv_appendExternalAudioURLsToTemporaryPlaylist(urls, autoPlayFirst, playlistSelectionAnimationMode, ticket);
}

void MVMainWindowAudioIntakePresenter::mv_appendExternalAudioURLsToTemporaryPlaylist(
    const std::vector<MVURL>& urls, bool autoPlayFirst, int64_t playlistSelectionAnimationMode, uint64_t ticket)
{
    if (m_termination.isPreparing() || !mv_temporaryPlaylist()) {
        return;
    }
    QPointer<MVMainWindowAudioIntakePresenter> weak(this);
    // Shared by the two callbacks below, so that the completion can tell a list that held no
    // usable files from an intake that ended without an outcome after files had been found.
    auto normalized = std::make_shared<bool>(false);
    MVAudioFileIntake::Request request;
    request.urls = urls;
    request.playlistIndex = m_core.workingSet().temporaryPlaylistIndex();
    // The intake's own autoplay stays off because the completion starts playback itself, after the
    // ticket test and the row's fade. Leaving it on would start a track without either.
    request.autoPlayFirst = false;
    request.skipFilesAlreadyInPlaylist = true;
    // Once the list is known to hold files, before any question: the Temporary playlist is
    // selected (with a fade unless it shows already) and forgets its remembered track.
    request.didNormalize = [weak, normalized, playlistSelectionAnimationMode](const std::vector<MVURL>&) {
        *normalized = true;
        if (!weak || weak->m_termination.isPreparing()) {
            return;
        }
        MVMainWindowAudioIntakePresenter& self = *weak;
        const int64_t temporary = self.m_core.workingSet().temporaryPlaylistIndex();
        const bool animate
            = self.m_sidebar.shouldAnimateTemporaryPlaylistSelectionAtIndex(temporary, playlistSelectionAnimationMode);
        // The remembered track is cleared before the playlist is selected, in both branches, so
        // that selecting it does not bring an old track back. With a fade the selection happens
        // inside the callback, hence the second test of the weak pointer there.
        self.m_core.workingSet().storeSelectedTrackIndex(MVNotFound, temporary);
        if (animate) {
            self.m_trackList.performProgrammaticSelectionFade(
                self.m_sidebar.playlistSidebarTable(), temporary, [weak, temporary] {
                    if (weak) {
                        weak->m_sidebar.selectPlaylistAtIndex(temporary);
                    }
                });
        } else {
            self.m_sidebar.selectPlaylistAtIndex(temporary);
        }
    };
    using Outcome = std::optional<MVAudioFileIntakeOutcome>;
    request.completion = [weak, normalized, autoPlayFirst, ticket](const Outcome& outcome) {
        if (!weak || weak->m_termination.isPreparing()) {
            return;
        }
        MVMainWindowAudioIntakePresenter& self = *weak;
        // Without an outcome there is no track to select. The primed title is dropped only if
        // normalization was never reached; once files were found, the title is left as it is.
        if (!outcome) {
            if (!*normalized) {
                // Nothing to open: the title primed for it goes (the error has been shown).
                self.mv_clearPrimedTitle();
                self.m_host.audioIntakeRefreshInterface(false);
            }
            return;
        }
        // The first file names the track: its new item, or the track that held it already.
        MVPlaylistWorkingSet& workingSet = self.m_core.workingSet();
        const int64_t temporary = outcome->playlistIndex;
        const MVPlaylistPtr playlist = workingSet.playlistAtIndex(temporary);
        const int64_t target = outcome->indexesOfURLs.empty() ? MVNotFound : outcome->indexesOfURLs.front();
        const MVPlaylistItemPtr item = MVPlaylistWorkingSet::trackAtIndex(target, playlist.get());
        if (!item) {
            return;
        }
        if (autoPlayFirst && !self.mv_isNewestExternalAudioOpen(ticket)) {
            // A later open has the selection and the playback.
            return;
        }
        // The table row and the playlist index are separate values, since the table can show
        // tracks in another order: the fade takes the row, and playback and the stored selection
        // take the index.
        const int64_t row = workingSet.visibleRowForTrackItem(item.get(), playlist.get());
        if (autoPlayFirst) {
            self.m_trackList.performProgrammaticSelectionFade(
                self.m_trackList.trackTable(), row, [weak, target, temporary, ticket] {
                    // The ticket is tested a second time because another open can arrive during
                    // the fade; without this, the older track would start over the newer one.
                    if (weak && weak->mv_isNewestExternalAudioOpen(ticket)) {
                        weak->m_playback.playTrackAtIndex(target, temporary, true);
                    }
                });
        } else if (self.m_selection.selectedPlaylistIndex() == temporary) {
            self.m_trackList.performProgrammaticSelectionFade(
                self.m_trackList.trackTable(), row, [weak, row, target, temporary] {
                    if (!weak) {
                        return;
                    }
                    weak->m_selection.applyProgrammaticTrackSelectionRow(row, target, temporary);
                    weak->m_host.audioIntakeRefreshInterface(true);
                });
        }
    };
    m_libraryIntake->intake().addAudioURLs(std::move(request));
}

// ---- Files opened at launch ----

void MVMainWindowAudioIntakePresenter::primeColdLaunchNowPlayingTitleWithAudioURLs(const std::vector<MVURL>& urls)
{
    // The first file URL with a usable title wins, and the rest are not looked at. If none has
    // one, the assignment below still clears an earlier title along with the status placeholder,
    // and the host is not told. A path that standardizes to nothing falls back to the URL as
    // given.
    std::optional<std::string> title;
    for (const MVURL& url : urls) {
        if (!url.isFileURL()) {
            continue;
        }
        const MVURL standardized = url.URLByStandardizingPath();
        std::string candidate
            = MVTrackColdLaunchDisplayTitleForFileURL(standardized.path().empty() ? url : standardized);
        if (!candidate.empty()) {
            title = std::move(candidate);
            break;
        }
    }
    m_primedTitle = title;
    m_holdsStatusPlaceholder = title.has_value();
    if (title) {
        m_host.audioIntakeDidPrimeNowPlayingTitle(*title);
    }
}

void MVMainWindowAudioIntakePresenter::mv_clearPrimedTitle()
{
    m_primedTitle.reset();
    m_holdsStatusPlaceholder = false;
}

double MVMainWindowAudioIntakePresenter::mv_initialTrackSelectionLeadInDelay() const
{
    return m_sidebar.pendingInitialTemporaryPlaylistSelectionAnimation() ? kInitialTrackSelectionLeadInSeconds : 0;
}

bool MVMainWindowAudioIntakePresenter::mv_removeLightweightPlaceholdersForFileURLs(
    const std::vector<MVURL>& urls, int64_t playlistIndex)
{
    MVPlaylistWorkingSet& workingSet = m_core.workingSet();
    const MVPlaylistPtr playlist = workingSet.playlistAtIndex(playlistIndex);
    if (!playlist || urls.empty()) {
        return false;
    }
    // The removal works on a copy, so when no placeholder matches the playlist is left untouched
    // and no refresh is caused. True means that items were removed and the indexes after them have
    // moved.
    std::vector<MVPlaylistItemPtr> items = playlist->items();
    if (!MVRemoveLightweightPlaceholdersForFileURLs(urls, items)) {
        return false;
    }
    // A batch: the window refreshes when it ends, on this turn.
    MVPlaylistChangeBatch batch(workingSet);
    workingSet.setItems(*playlist, std::move(items));
    return true;
}

bool MVMainWindowAudioIntakePresenter::preloadColdLaunchExternalAudioURLsForFirstPresentation(
    const std::vector<MVURL>& urls)
{
    // Preloading only makes sense before the panels are assembled; later opens take the ordinary
    // path with its fades. False means that nothing was changed.
    if (m_termination.isPreparing() || m_host.audioIntakeHasCompletedFullInterfaceAssembly()) {
        return false;
    }
    MVPlaylistWorkingSet& workingSet = m_core.workingSet();
    const int64_t temporary = workingSet.temporaryPlaylistIndex();
    const MVPlaylistPtr playlist = workingSet.playlistAtIndex(temporary);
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
                // emplace keeps the first entry, so when a file is listed twice its earliest index
                // counts. Null items and those without a key are left out and cannot match.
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
    // When all the files are in the list already, nothing is written and the selection stays as it
    // was. True therefore tells the caller that placeholders were added and the Temporary playlist
    // selected.
    if (!added || first == MVNotFound) {
        return false;
    }
    // The model only: the save and the metadata wait for the first turn after the window is
    // shown; the shown rows follow the items, or the selection.
    workingSet.setItemsBeforePresentation(*playlist, std::move(items));
    m_selection.applyProgrammaticPlaylistSelectionIndexes({temporary}, temporary);
    m_selection.clearProgrammaticTrackSelectionForPlaylistAtIndex(temporary);
    return true;
}

void MVMainWindowAudioIntakePresenter::prepareColdLaunchExternalAudioURLsForImmediatePlayback(
    const std::vector<MVURL>& urls)
{
    if (m_termination.isPreparing()) {
        return;
    }
    // The ticket is taken on arrival: files opened while these wait for the window come later.
    mv_prepareColdLaunchExternalAudioURLs(urls, mv_takeExternalAudioOpenTicket());
}

void MVMainWindowAudioIntakePresenter::mv_prepareColdLaunchExternalAudioURLs(
    const std::vector<MVURL>& urls, uint64_t ticket)
{
    // For one launch this can run twice: before the assembly, when it only queues itself with the
    // same ticket, and again after it, when it goes on to the classification. Termination can
    // begin in between, so each entry tests for it.
    if (m_termination.isPreparing()) {
        return;
    }
    QPointer<MVMainWindowAudioIntakePresenter> weak(this);
    if (!m_host.audioIntakeHasCompletedFullInterfaceAssembly()) {
        // Runs once, on the turn after the assembly (which this asks for).
        m_host.audioIntakePerformAfterFullInterfaceAssembly([weak, urls, ticket] {
            if (weak) {
                weak->mv_prepareColdLaunchExternalAudioURLs(urls, ticket);
            }
        });
        return;
    }
    const MVPlaylistPtr temporary = mv_temporaryPlaylist();
    if (!temporary) {
        return;
    }
    // The batch is tested (its WAV-family files probed, its files looked up among the tracks)
    // on the intake queue.
    m_libraryIntake->intake().classifyColdLaunchURLs(
        urls, temporary->items(), [weak, ticket](MVAudioFileIntake::ColdLaunchClassification classification) {
            if (weak && !weak->m_termination.isPreparing()) {
                weak->mv_prepareColdLaunchWithNormalizedURLs(classification.normalized, classification.presentItems,
                    classification.presentItemNeedsRefresh, classification.requiresRuvuVARAwareRouting, ticket);
            }
        });
}

// presentItems and needsRefresh run parallel to urls; a position past their end reads as not
// present and not stale. They describe the playlist as it was when the queue looked, so places are
// worked out again here against the current items.
void MVMainWindowAudioIntakePresenter::mv_prepareColdLaunchWithNormalizedURLs(const std::vector<MVURL>& urls,
    const std::vector<MVPlaylistItemPtr>& presentItems, const std::vector<bool>& needsRefresh,
    bool requiresRuvuVARAwareRouting, uint64_t ticket)
{
    MVPlaylistWorkingSet& workingSet = m_core.workingSet();
    const int64_t temporary = workingSet.temporaryPlaylistIndex();
    const MVPlaylistPtr playlist = workingSet.playlistAtIndex(temporary);
    if (!playlist) {
        return;
    }
    if (urls.empty()) {
        // The title is cleared before the refresh, so the refresh does not show the name of a file
        // that will not open; the error comes last.
        mv_clearPrimedTitle();
        m_host.audioIntakeRefreshInterface(false);
        m_host.audioIntakeShowError(noImportableFilesMessage());
        return;
    }
    if (requiresRuvuVARAwareRouting) {
        // Files that may be split into channel tracks take the ordinary path, with its question.
        mv_removeLightweightPlaceholdersForFileURLs(urls, temporary);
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
    // Tracks that came in after the queue looked (another open's, or the preload's, landed
    // first), by file, built only when a file is not found by identity: such a file is present,
    // not new, or two opens close together would list it twice.
    std::unordered_map<std::string, int64_t> currentByFile;
    bool currentByFileBuilt = false;
    auto presentByFile = [&](const MVURL& url) {
        if (!currentByFileBuilt) {
            currentByFileBuilt = true;
            for (size_t index = 0; index < current.size(); ++index) {
                if (current[index]) {
                    if (auto key = MVMetadataResolutionRequestKeyForFileURL(current[index]->resolvedFileURL())) {
                        currentByFile.emplace(std::move(*key), int64_t(index));
                    }
                }
            }
        }
        const auto key = MVMetadataResolutionRequestKeyForFileURL(url);
        const auto found = key ? currentByFile.find(*key) : currentByFile.end();
        return found != currentByFile.end() ? found->second : MVNotFound;
    };
    std::vector<MVURL> newURLs;
    std::vector<MVPendingMetadataRequest> requests;
    // The first file in the list decides the target, whether present or new. With five tracks, a
    // list of the track at 2 and then a new file gives 2; the new file first gives 5, the place
    // where it will be appended.
    int64_t target = MVNotFound;
    for (size_t position = 0; position < urls.size(); ++position) {
        const MVURL& url = urls[position];
        const MVPlaylistItem* presentItem = position < presentItems.size() ? presentItems[position].get() : nullptr;
        const auto found = presentItem ? presentIndexes.find(presentItem) : presentIndexes.end();
        const int64_t present = found != presentIndexes.end() ? found->second : MVNotFound;
        if (present == MVNotFound) {
            if (const int64_t added = presentByFile(url); added != MVNotFound) {
                target = target == MVNotFound ? added : target;
                const MVPlaylistItemPtr& item = current[size_t(added)];
                // A track found by file was not examined for staleness on the queue, so its look
                // decides: one that is still a placeholder is resolved, a finished one is left
                // alone.
                if (MVPlaylistItemLooksLikeLightweightImportPlaceholder(item.get())) {
                    requests.push_back({url, item, added});
                }
                continue;
            }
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
    workingSet.storeSelectedTrackIndex(MVNotFound, temporary);
    m_sidebar.selectPlaylistAtIndex(temporary);

    const int64_t firstNewIndex = int64_t(playlist->items().size());
    if (!newURLs.empty()) {
        std::vector<MVPlaylistItemPtr> items = playlist->items();
        for (const MVURL& url : newURLs) {
            MVPlaylistItemPtr placeholder = MVLightweightPlaceholderItemForFileURL(url);
            // The index is read before the item is appended, so it is the place the item will
            // take: with five tracks, the first new file gets 5 and the second 6. The request
            // copies the pointer, which is why the move comes after it.
            requests.push_back({url, placeholder, int64_t(items.size())});
            items.push_back(std::move(placeholder));
        }
        // A batch: the window refreshes when it ends, before the selection below.
        MVPlaylistChangeBatch batch(workingSet);
        workingSet.setItems(*playlist, std::move(items));
    }

    // A new target gives playback the whole inserted range, so it is not tied to the first new
    // file; a track that was already listed is played by its own index.
    const bool startsWithNew = !newURLs.empty() && target >= firstNewIndex;
    const int64_t selectIndex = startsWithNew ? firstNewIndex : target;
    const int64_t insertedCount = int64_t(newURLs.size());
    QPointer<MVMainWindowAudioIntakePresenter> weak(this);
    auto start = [weak, startsWithNew, temporary, firstNewIndex, insertedCount, target, ticket] {
        // This can run after the fade has ended, so what was true when it was made is tested
        // again: the presenter, the termination and the ticket.
        if (!weak || weak->m_termination.isPreparing() || !weak->mv_isNewestExternalAudioOpen(ticket)) {
            return;
        }
        if (startsWithNew) {
            weak->m_playback.autoPlayFirstPlayableTrackInPlaylistAtIndex(temporary, firstNewIndex, insertedCount);
        } else {
            weak->m_playback.playTrackAtIndex(target, temporary, true);
        }
    };
    // Files opened after these may have come in first: they keep the selection and the playback.
    const bool newest = mv_isNewestExternalAudioOpen(ticket);
    // With the playlist showing, the row is selected in the fade and start is handed over with it.
    // If another playlist is showing there is no row to fade, and playback begins directly. An
    // open that is no longer the newest does neither.
    if (newest && m_selection.selectedPlaylistIndex() == temporary) {
        const int64_t row = workingSet.visibleRowForTrackItem(
            MVPlaylistWorkingSet::trackAtIndex(selectIndex, playlist.get()).get(), playlist.get());
        m_trackList.performProgrammaticSelectionFade(
            m_trackList.trackTable(), row,
            [weak, row, selectIndex, temporary] {
                if (weak) {
                    weak->m_selection.applyProgrammaticTrackSelectionRow(row, selectIndex, temporary);
                }
            },
            mv_initialTrackSelectionLeadInDelay(), start);
    } else if (newest) {
        start();
    }

    // Runs for superseded opens too, since their files remain in the list and still need their
    // metadata. It comes after the items are in place, so the indexes in the requests match the
    // playlist, which is named by its ID and not by its position.
    if (const MVMetadataResolverPtr& resolver = m_core.metadataResolver()) {
        resolver->enqueueMetadataResolutions(std::move(requests), playlist->playlistID());
    }
}
