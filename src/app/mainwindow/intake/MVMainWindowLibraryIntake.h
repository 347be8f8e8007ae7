#pragma once

// How files and tracks enter the main window's playlists and how managed playlists are kept: the
// window's side of the audio file intake (MVAudioFileIntake), of the channel split of polyphonic
// WAV files (MVRuvuVARChannelSplit) and of the managed-library commands (MVManagedLibraryCommands).
// One object per main window, owned by its audio intake presenter; it answers the three parts' host
// questions from the core's working set and playback session, the window's selections and playback,
// and the intake's host for the few window things left, and owns the parts themselves and the
// folder sync service. The intake's progress text goes to its presenter, which shows it. GUI thread
// only; the host, the termination, the core and the presenters outlive it. The parts hold this
// object weakly, so a late report after the window is gone changes nothing.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/mainwindow/commands/MVMainWindowCommands.h"
#include "tracklist/MVRuvuVARChannelSplit.h"
#include "ui/tracktable/MVAudioFileIntake.h"
#include "ui/tracktable/MVManagedLibraryCommands.h"

class MVApplicationCore;
class MVMainWindowAudioIntakeHost;
class MVMainWindowAudioIntakePresenter;
class MVMainWindowPlaybackPresenter;
class MVMainWindowSelectionPresenter;
class MVWindowTermination;

class MVMainWindowLibraryIntake : public MVAudioFileIntakeHost,
                                  public MVManagedLibraryHost,
                                  public MVRuvuVARSplitHost,
                                  public MVMainWindowManagedLibraryCommands,
                                  public std::enable_shared_from_this<MVMainWindowLibraryIntake> {
public:
    using SplitQuestionPresenter
        = std::function<void(const MVFFmpegAudioFileInfo& info, const MVURL& url, std::function<void(bool)> answer)>;
    using AlertPresenter = std::function<void(const MVManagedLibraryAlert& alert, std::function<void(bool)> answer)>;

    // Makes the intake, the managed library controller, the folder sync and the commands.
    static std::shared_ptr<MVMainWindowLibraryIntake> create(MVMainWindowAudioIntakeHost& host,
        const MVWindowTermination& termination, MVMainWindowAudioIntakePresenter& presenter, MVApplicationCore& core,
        MVMainWindowSelectionPresenter& selection, MVMainWindowPlaybackPresenter& playback,
        MVAudioFileProber prober = MVDefaultAudioFileProber());

    MVAudioFileIntake& intake() { return *m_intake; }
    MVManagedLibraryCommands& managedCommands() { return *m_commands; }
    const std::shared_ptr<MVManagedLibraryController>& managedLibraryController() const { return m_library; }
    const std::shared_ptr<MVPlaylistFolderSyncService>& folderSyncService() const { return m_folderSync; }
    const MVAudioFileProber& prober() const { return m_prober; }

    // The managed library's commands for the main window's menus.
    void toggleSelectedPlaylistManagedState() override { m_commands->toggleSelectedPlaylistManagedState(); }
    void openSelectedManagedPlaylistFolder() override { m_commands->openSelectedManagedPlaylistFolder(); }
    bool managedLibraryOperationInProgress() const override { return m_commands->operationInProgress(); }

    // The questions, replaceable (tests answer them without a message box). None: the defaults,
    // application-modal message boxes.
    void setSplitQuestionPresenter(SplitQuestionPresenter presenter) { m_splitQuestion = std::move(presenter); }
    void setManagedAlertPresenter(AlertPresenter presenter) { m_alert = std::move(presenter); }

    // The track menu's channel-split entry for the item at a manual index ("" for none), and
    // its action on the item of that playlist (an error sheet when it cannot be done).
    std::string ruvuVARContextMenuTitle(int64_t trackIndex, int64_t playlistIndex);
    void toggleRuvuVARExpansionForTrack(const MVPlaylistItemPtr& item, int64_t playlistIndex);

    // Audio intake host.
    MVPlaylistPtr intakePlaylistAtIndex(int64_t index) const override;
    int64_t intakeIndexOfPlaylistWithIdentifier(const std::string& identifier) const override;
    void intakeAskToSplit(
        const MVFFmpegAudioFileInfo& info, const MVURL& url, std::function<void(bool split)> answer) override;
    void intakeSetProgressText(const std::optional<std::string>& text) override;
    void intakeShowError(const std::string& message) override;
    void intakeImportIntoManagedPlaylist(const std::vector<MVURL>& urls, int64_t playlistIndex, bool autoPlay) override;
    void intakeAppendItems(MVPlaylist& playlist, std::vector<MVPlaylistItemPtr> items) override;
    void intakeDidAppend(const MVAudioFileIntakeOutcome& outcome, bool autoPlayFirst) override;

    // Managed library host.
    MVPlaylistWorkingSet& managedWorkingSet() override;
    bool managedPreparingForTermination() const override;
    void managedConfirm(const MVManagedLibraryAlert& alert, std::function<void(bool confirmed)> answer) override;
    void managedAskToSplit(
        const MVFFmpegAudioFileInfo& info, const MVURL& url, std::function<void(bool split)> answer) override;
    void managedShowError(const std::string& message) override;
    void managedStatusTextDidChange() override;
    void managedReloadAfterMutation() override;
    void managedDidAppendItems(int64_t playlistIndex, int64_t startIndex, int64_t count, bool autoPlay) override;
    void managedScheduleMetadataRefresh() override;
    void managedPendingErrorMessageDidArrive() override;
    void managedRevealFolder(const MVURL& folder) override;
    MVPlaylistItemPtr managedCurrentPlaybackItem() const override;
    MVPlaylistItemPtr managedCurrentPlaybackDetachedItem() const override;
    MVPlaybackSession* managedPlaybackSession() override;
    void managedUnloadPlayer() override;

    // Channel split host.
    void splitCancelTempoAnalysisForPlaylist(const MVPlaylist& playlist) override;

private:
    MVMainWindowLibraryIntake(MVMainWindowAudioIntakeHost& host, const MVWindowTermination& termination,
        MVMainWindowAudioIntakePresenter& presenter, MVApplicationCore& core, MVMainWindowSelectionPresenter& selection,
        MVMainWindowPlaybackPresenter& playback, MVAudioFileProber prober);
    // The window's refresh for the items just changed, on this turn (the save follows the change).
    void mv_refreshAfterItemsChanged();

    MVMainWindowAudioIntakeHost& m_host;
    // Once termination began nothing more changes.
    const MVWindowTermination& m_termination;
    MVMainWindowAudioIntakePresenter& m_presenter;
    MVApplicationCore& m_core;
    MVMainWindowSelectionPresenter& m_selection;
    MVMainWindowPlaybackPresenter& m_playback;
    MVAudioFileProber m_prober;
    std::shared_ptr<MVAudioFileIntake> m_intake;
    std::shared_ptr<MVManagedLibraryController> m_library;
    std::shared_ptr<MVPlaylistFolderSyncService> m_folderSync;
    std::shared_ptr<MVManagedLibraryCommands> m_commands;
    SplitQuestionPresenter m_splitQuestion;
    AlertPresenter m_alert;
};
