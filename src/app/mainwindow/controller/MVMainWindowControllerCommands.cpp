// The command presenter's wiring: what its commands ask for goes to the parts of the window
// that do the work (the intake, the playback presenter, the track removal, and for the rest the
// window itself and MVMainWindowControllerCommandWiring.h), and once every part exists the
// commands' sources are attached to them.

#include "app/mainwindow/commands/MVMainWindowCommandPresenter.h"
#include "app/mainwindow/controller/MVMainWindowControllerCommandWiring.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/intake/MVMainWindowAudioIntakePresenter.h"
#include "library/MVPlaylist.h"

void MVMainWindowController::mv_configureCommandPresenter()
{
    Parts::CommandWiring& wiring = m_parts->addWiring(std::make_unique<Parts::CommandWiring>(*this));
    // Before the window's shell, whose parts set their commands up as they are built; what the
    // commands read is attached once those parts exist (mv_attachCommandsToTheirParts).
    m_parts->commandSources = std::make_unique<MVMainWindowCommandSources>(m_workingSet);
    m_parts->commands = std::make_unique<MVMainWindowCommandPresenter>(
        *m_parts->commandSources, m_termination, *m_core->player(), m_playbackSession, m_workingSet);
    MVMainWindowCommandPresenter* commands = m_parts->commands.get();
    using Commands = MVMainWindowCommandPresenter;
    connect(commands, &Commands::terminationRequested, this, &MVMainWindowController::terminationRequested);
    // The intake's and the playback presenter's commands are connected once they are made
    // (mv_attachCommandsToTheirParts).
    connect(
        commands, &Commands::playlistPlaybackModeCycleRequested, this, [this] { cycleSelectedPlaylistPlaybackMode(); });
    connect(commands, &Commands::muteToggleRequested, this, [this] { toggleMute(); });
    connect(commands, &Commands::gainLockToggleRequested, this, [this] { toggleGainLock(); });
    connect(commands, &Commands::appearanceModeCycleRequested, this, [this] { cycleAppearanceMode(); });
    // The confirmed sheets' work is the wiring's; it outlives the presenter, so it is held by
    // reference.
    connect(commands, &Commands::playlistCreationRequested, this,
        [&wiring](const std::string& name) { wiring.createPlaylistNamed(name); });
    connect(commands, &Commands::playlistRenameRequested, this,
        [&wiring](const MVPlaylistPtr& playlist, const std::string& name) { wiring.renamePlaylist(playlist, name); });
    connect(commands, &Commands::playlistDeletionRequested, this,
        [&wiring](const MVIndexSet& indexes) { wiring.deletePlaylistsAtIndexes(indexes); });
    connect(commands, &Commands::trackQueueRequested, this,
        [&wiring](const MVPlaylistItemPtr& item, const std::string& playlistIdentifier) {
            wiring.queueTrackAsNext(item, playlistIdentifier);
        });
}

void MVMainWindowController::mv_attachCommandsToTheirParts()
{
    MVMainWindowCommandSources::Parts parts;
    parts.window = window();
    parts.selection = m_parts->selection.get();
    parts.playback = m_parts->playback.get();
    parts.shuttle = m_parts->shuttle.get();
    parts.video = m_parts->video.get();
    parts.errorSheets = m_parts->errorSheets.get();
    m_parts->commandSources->attach(parts);
    // The commands that are the intake's and the playback presenter's own go straight to them.
    using Commands = MVMainWindowCommandPresenter;
    using Playback = MVMainWindowPlaybackPresenter;
    Commands* commands = m_parts->commands.get();
    Playback* playback = m_parts->playback.get();
    connect(commands, &Commands::openDocumentRequested, m_parts->audioIntake.get(),
        &MVMainWindowAudioIntakePresenter::openAudioDocument);
    connect(commands, &Commands::playbackToggleRequested, playback, &Playback::togglePlayback);
    connect(commands, &Commands::previousTrackRequested, playback, &Playback::previousTrack);
    connect(commands, &Commands::nextTrackRequested, playback, &Playback::nextTrack);
    connect(commands, &Commands::rewindTransportJumpRequested, playback, &Playback::rewindTransportJump);
    connect(commands, &Commands::forwardTransportJumpRequested, playback, &Playback::forwardTransportJump);
    connect(commands, &Commands::tuningForkToggleRequested, playback, &Playback::toggleTuningForkPlayback);
    // A confirmed removal is the track removal's alone: the working set, the session and the
    // models follow its batch.
    m_parts->trackRemoval = std::make_unique<MVMainWindowTrackRemoval>(
        m_core->playlistCommands(), m_workingSet, *m_parts->selection, *m_parts->listCoordinator);
    connect(commands, &Commands::trackRemovalRequested, m_parts->trackRemoval.get(),
        &MVMainWindowTrackRemoval::removeTrackItems);
}

bool MVMainWindowController::validateUserInterfaceItem(
    MVMenuAction action, const std::string& representedIdentifier, std::optional<std::string>* title)
{
    return m_parts->commands->validateUserInterfaceItem(action, representedIdentifier, title);
}
