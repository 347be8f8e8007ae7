// The command presenter's wiring: what its commands ask for goes to the parts of the window
// that do the work, and the window answers what the commands read.

#include "app/mainwindow/MVMainWindowController.h"

// Must run after m_core exists, because its player is dereferenced here, and before
// mv_configureAudioIntakePresenter, which hands the library commands to m_commands. Each
// connection has the presenter as sender and this controller as receiver, so it ends when either
// one is destroyed.
void MVMainWindowController::mv_configureCommandPresenter()
{
    MVMainWindowCommandPresenterHost& host = *this;
    // Before the window's shell, whose parts set their commands up as they are built.
    m_commands
        = std::make_unique<MVMainWindowCommandPresenter>(host, *m_core->player(), m_playbackSession, m_workingSet);
    // A borrowed pointer for the connections below; m_commands keeps ownership.
    MVMainWindowCommandPresenter* commands = m_commands.get();
    using Commands = MVMainWindowCommandPresenter;
    // The lambda reads m_audioIntake when the request arrives, not now, since the intake is made
    // only once the playlists are loaded. Capturing the presenter's pointer here would store null.
    // The request must therefore not be emitted before the intake exists.
    connect(commands, &Commands::openDocumentRequested, this, [this] { m_audioIntake->openAudioDocument(); });
    connect(commands, &Commands::terminationRequested, this, &MVMainWindowController::terminationRequested);
    connect(commands, &Commands::playbackToggleRequested, this, [this] { m_playback->togglePlayback(); });
    // The playback presenter is made after the command presenter.
    connect(commands, &Commands::previousTrackRequested, this, [this] { m_playback->previousTrack(); });
    connect(commands, &Commands::nextTrackRequested, this, [this] { m_playback->nextTrack(); });
    connect(commands, &Commands::rewindTransportJumpRequested, this, [this] { m_playback->rewindTransportJump(); });
    connect(commands, &Commands::forwardTransportJumpRequested, this, [this] { m_playback->forwardTransportJump(); });
    // The control panel's mode button calls the same method, so command and button step through
    // the modes alike.
    connect(
        commands, &Commands::playlistPlaybackModeCycleRequested, this, [this] { cycleSelectedPlaylistPlaybackMode(); });
    connect(commands, &Commands::muteToggleRequested, this, [this] { toggleMute(); });
    connect(commands, &Commands::gainLockToggleRequested, this, [this] { toggleGainLock(); });
    connect(commands, &Commands::tuningForkToggleRequested, this, [this] { m_playback->toggleTuningForkPlayback(); });
    connect(commands, &Commands::appearanceModeCycleRequested, this, [this] { cycleAppearanceMode(); });
    // An installed opener replaces the controller's own settings window entirely. It is looked up
    // on each request, so one set after this wiring still takes effect; audioPage reaches either
    // route unchanged.
    connect(commands, &Commands::settingsWindowRequested, this, [this](bool audioPage) {
        if (m_settingsWindowOpener) {
            m_settingsWindowOpener(audioPage);
        } else {
            mv_presentSettingsWindow(audioPage);
        }
    });
    // These playlist and track edits connect straight to controller methods, which receive the
    // signals' arguments as emitted. They need no lambda because the controller already exists.
    connect(commands, &Commands::playlistCreationRequested, this, &MVMainWindowController::mv_createPlaylistNamed);
    connect(commands, &Commands::playlistRenameRequested, this, &MVMainWindowController::mv_renamePlaylist);
    connect(commands, &Commands::playlistDeletionRequested, this, &MVMainWindowController::mv_deletePlaylistsAtIndexes);
    connect(commands, &Commands::trackRemovalRequested, this, &MVMainWindowController::mv_removeTrackItems);
    connect(commands, &Commands::trackQueueRequested, this, &MVMainWindowController::mv_queueTrackAsNext);
}

QWidget* MVMainWindowController::commandPresenterWindow() const
{
    return window();
}

// The row is not range-checked here, and an empty playlist pointer is passed on as null.
MVPlaylistItemPtr MVMainWindowController::commandPresenterVisibleTrackItemAtRow(
    int64_t row, const MVPlaylistPtr& playlist) const
{
    return m_workingSet.visibleTrackItemAtRow(row, playlist.get());
}

bool MVMainWindowController::commandPresenterPlaylistHasPlayableTracks(const MVPlaylistPtr& playlist) const
{
    // Asked of the class, not of m_workingSet, so the playlist passed in is the only input.
    return MVPlaylistWorkingSet::playlistHasPlayableTracks(playlist.get());
}

bool MVMainWindowController::handleApplicationShortcutKeyEvent(const MVKeyEvent& event)
{
    return m_commands->handleApplicationShortcutKeyEvent(event, window());
}

// title may carry three states, a null pointer, an empty optional or a text, and is forwarded
// untouched.
bool MVMainWindowController::validateUserInterfaceItem(
    MVMenuAction action, const std::string& representedIdentifier, std::optional<std::string>* title)
{
    return m_commands->validateUserInterfaceItem(action, representedIdentifier, title);
}

// Read from the selection coordinator at each call, so m_listCoordinator must exist before a
// command asks.
MVIndexSet MVMainWindowController::commandPresenterSelectedPlaylistIndexes() const
{
    return m_listCoordinator->playlistSelectionCoordinator().selectionIndexes();
}

// Rows come from the track list's own coordinator, separate from the playlist selection above.
MVIndexSet MVMainWindowController::commandPresenterSelectedTrackRows() const
{
    return m_listCoordinator->trackSelectionCoordinator().selectionIndexes();
}
