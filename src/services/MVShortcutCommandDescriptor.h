#pragma once

// The commands a keyboard shortcut can be bound to: their identifiers, categories, interface
// texts and default shortcuts. The table itself is built by MVShortcutManager::buildCommandDescriptors.
// Descriptors are immutable values.

#include <optional>
#include <string>

#include "services/MVKeyboardShortcut.h"

extern const std::string MVShortcutCategoryFileWindow; // "fileWindow"
extern const std::string MVShortcutCategoryTransport; // "transport"
extern const std::string MVShortcutCategoryVolume; // "volume"
extern const std::string MVShortcutCategoryTools; // "tools"
extern const std::string MVShortcutCategoryPlaylist; // "playlist"
extern const std::string MVShortcutCategoryTrackAnalysis; // "trackAnalysis"

extern const std::string MVShortcutCommandOpenFile; // "file.open"
extern const std::string MVShortcutCommandOpenSettings; // "window.settings"
extern const std::string MVShortcutCommandCheckForUpdates; // "window.checkForUpdates"
extern const std::string MVShortcutCommandQuitApplication; // "app.quit"
extern const std::string MVShortcutCommandTogglePlayback; // "transport.playPause"
extern const std::string MVShortcutCommandPreviousTrack; // "transport.previous"
extern const std::string MVShortcutCommandNextTrack; // "transport.next"
extern const std::string MVShortcutCommandRewindJump; // "transport.rewindJump"
extern const std::string MVShortcutCommandForwardJump; // "transport.forwardJump"
extern const std::string MVShortcutCommandToggleTuningFork; // "transport.tuningFork"
extern const std::string MVShortcutCommandCyclePlaylistPlaybackMode; // "transport.cyclePlaylistMode"
extern const std::string MVShortcutCommandToggleMute; // "volume.mute"
extern const std::string MVShortcutCommandToggleGainLock; // "volume.gainLock"
extern const std::string MVShortcutCommandCycleAppearanceMode; // "tools.cycleAppearance"
extern const std::string MVShortcutCommandOpenMatrixRouting; // "tools.matrixRouting"
extern const std::string MVShortcutCommandToggleVideoWindow; // "tools.toggleVideoWindow"
extern const std::string MVShortcutCommandFocusSearch; // "tools.focusSearch"
extern const std::string MVShortcutCommandCreatePlaylist; // "playlist.create"
extern const std::string MVShortcutCommandRenamePlaylist; // "playlist.rename"
extern const std::string MVShortcutCommandDeletePlaylist; // "playlist.delete"
extern const std::string MVShortcutCommandAddTracksToPlaylist; // "playlist.addTracks"
extern const std::string MVShortcutCommandRevealSelectedTrack; // "track.reveal"
extern const std::string MVShortcutCommandRemoveSelectedTrack; // "track.remove"
extern const std::string MVShortcutCommandQueueSelectedTrackNext; // "track.queueNext"
extern const std::string MVShortcutCommandAnalyzeBPM; // "analysis.bpm"
extern const std::string MVShortcutCommandToggleMeter; // "analysis.meter"
extern const std::string MVShortcutCommandAnalyzeKey; // "analysis.key"
extern const std::string MVShortcutCommandAnalyzeLoudness; // "analysis.loudness"

// Identifiers older preset files use for the two jump commands; no command of the table.
extern const std::string MVShortcutCommandVideoShuttleBackward; // "transport.videoShuttleBackward"
extern const std::string MVShortcutCommandVideoShuttleForward; // "transport.videoShuttleForward"

class MVShortcutCommandDescriptor {
public:
    MVShortcutCommandDescriptor(std::string identifier, std::string categoryIdentifier, std::string categoryTitle,
        std::string title, std::string detail, std::optional<MVKeyboardShortcut> defaultShortcut)
        : m_identifier(std::move(identifier))
        , m_categoryIdentifier(std::move(categoryIdentifier))
        , m_categoryTitle(std::move(categoryTitle))
        , m_title(std::move(title))
        , m_detail(std::move(detail))
        , m_defaultShortcut(std::move(defaultShortcut))
    {
    }

    const std::string& identifier() const { return m_identifier; }
    const std::string& categoryIdentifier() const { return m_categoryIdentifier; }
    const std::string& categoryTitle() const { return m_categoryTitle; }
    const std::string& title() const { return m_title; }
    const std::string& detail() const { return m_detail; }
    // None for a command that starts without a shortcut.
    const std::optional<MVKeyboardShortcut>& defaultShortcut() const { return m_defaultShortcut; }

private:
    std::string m_identifier;
    std::string m_categoryIdentifier;
    std::string m_categoryTitle;
    std::string m_title;
    std::string m_detail;
    std::optional<MVKeyboardShortcut> m_defaultShortcut;
};

// The jump identifier for a legacy one, "" for none, any other text unchanged.
std::string MVShortcutCanonicalCommandIdentifierForPresetIdentifier(const std::optional<std::string>& identifier);
bool MVShortcutCommandIdentifierIsLegacyDirectionalShuttle(const std::string& identifier);
