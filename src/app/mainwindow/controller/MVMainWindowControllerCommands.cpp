// The command presenter's wiring: what its commands ask for goes to the parts of the window
// that do the work, and the wiring answers what the commands read
// (MVMainWindowControllerCommandWiring.h).

#include "app/mainwindow/commands/MVMainWindowCommandPresenter.h"
#include "app/mainwindow/controller/MVMainWindowControllerCommandWiring.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "library/MVPlaylist.h"

void MVMainWindowController::mv_configureCommandPresenter()
{
    Parts::CommandWiring& wiring = m_parts->addWiring(std::make_unique<Parts::CommandWiring>(*this));
    // Before the window's shell, whose parts set their commands up as they are built.
    m_parts->commands = std::make_unique<MVMainWindowCommandPresenter>(
        wiring, m_termination, *m_core->player(), m_playbackSession, m_workingSet);
    MVMainWindowCommandPresenter* commands = m_parts->commands.get();
    using Commands = MVMainWindowCommandPresenter;
    connect(commands, &Commands::openDocumentRequested, this, [this] { m_parts->audioIntake->openAudioDocument(); });
    connect(commands, &Commands::terminationRequested, this, &MVMainWindowController::terminationRequested);
    connect(commands, &Commands::playbackToggleRequested, this, [this] { m_parts->playback->togglePlayback(); });
    // The playback presenter is made after the command presenter.
    connect(commands, &Commands::previousTrackRequested, this, [this] { m_parts->playback->previousTrack(); });
    connect(commands, &Commands::nextTrackRequested, this, [this] { m_parts->playback->nextTrack(); });
    connect(
        commands, &Commands::rewindTransportJumpRequested, this, [this] { m_parts->playback->rewindTransportJump(); });
    connect(commands, &Commands::forwardTransportJumpRequested, this,
        [this] { m_parts->playback->forwardTransportJump(); });
    connect(
        commands, &Commands::playlistPlaybackModeCycleRequested, this, [this] { cycleSelectedPlaylistPlaybackMode(); });
    connect(commands, &Commands::muteToggleRequested, this, [this] { toggleMute(); });
    connect(commands, &Commands::gainLockToggleRequested, this, [this] { toggleGainLock(); });
    connect(commands, &Commands::tuningForkToggleRequested, this,
        [this] { m_parts->playback->toggleTuningForkPlayback(); });
    connect(commands, &Commands::appearanceModeCycleRequested, this, [this] { cycleAppearanceMode(); });
    // The confirmed sheets' work is the wiring's; it outlives the presenter, so it is held by
    // reference.
    connect(commands, &Commands::playlistCreationRequested, this,
        [&wiring](const std::string& name) { wiring.createPlaylistNamed(name); });
    connect(commands, &Commands::playlistRenameRequested, this,
        [&wiring](const MVPlaylistPtr& playlist, const std::string& name) { wiring.renamePlaylist(playlist, name); });
    connect(commands, &Commands::playlistDeletionRequested, this,
        [&wiring](const MVIndexSet& indexes) { wiring.deletePlaylistsAtIndexes(indexes); });
    connect(commands, &Commands::trackRemovalRequested, this,
        [&wiring](const MVPlaylistItemPtr& anchorItem, int64_t anchorIndex, const std::vector<int64_t>& itemIndexes) {
            wiring.removeTrackItems(anchorItem, anchorIndex, itemIndexes);
        });
    connect(commands, &Commands::trackQueueRequested, this,
        [&wiring](const MVPlaylistItemPtr& item, const std::string& playlistIdentifier) {
            wiring.queueTrackAsNext(item, playlistIdentifier);
        });
}

bool MVMainWindowController::handleApplicationShortcutKeyEvent(const MVKeyEvent& event)
{
    return m_parts->commands->handleApplicationShortcutKeyEvent(event, window());
}

bool MVMainWindowController::validateUserInterfaceItem(
    MVMenuAction action, const std::string& representedIdentifier, std::optional<std::string>* title)
{
    return m_parts->commands->validateUserInterfaceItem(action, representedIdentifier, title);
}
