#pragma once

// The main window's commands: which windows may drive the key commands, which command a key
// event or a menu item runs (the jump keys held and tapped, typing in text fields left alone),
// whether a menu item is enabled and what it is titled, and the confirmation sheets of the
// playlist and track commands. What a command does belongs to the part that does the work: the
// presenter asks for it through its signals once the command's own preconditions hold (the
// keyboard never consults the menu's validation), and commands other parts provide come in
// through the provider interfaces they implement (MVMainWindowCommands.h). GUI thread only; the
// host, the termination, the player, the playback session and the working set outlive it.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/mainwindow/commands/MVMainWindowCommands.h"
#include "app/mainwindow/commands/MVMainWindowShortcutKeyHandler.h"
#include "library/MVPlaylist.h"
#include "platform/MVIndexSet.h"
#include "platform/MVURL.h"

class MVAudioPlayer;
class MVMainWindowTransportShuttle;
class MVMainWindowVideoPresenter;
class MVPlaybackSession;
class MVPlaylistWorkingSet;
class MVWindowTermination;

// What the commands read of the window they serve.
class MVMainWindowCommandPresenterHost {
public:
    virtual ~MVMainWindowCommandPresenterHost() = default;
    // The main window (null before it is made): the sheets' parent and a window that may drive
    // the key commands.
    virtual QWidget* commandPresenterWindow() const = 0;
    virtual int64_t commandPresenterSelectedPlaylistIndex() const = 0;
    // The focused row of the track table.
    virtual int64_t commandPresenterCurrentTrackRow() const = 0;
    // The item the track table shows in that row for the playlist (its own order when it is not
    // the one shown); none outside it.
    virtual MVPlaylistItemPtr commandPresenterVisibleTrackItemAtRow(
        int64_t row, const MVPlaylistPtr& playlist) const = 0;
    virtual bool commandPresenterPlaylistHasPlayableTracks(const MVPlaylistPtr& playlist) const = 0;
    virtual bool commandPresenterTuningForkActive() const = 0;
    // The rows selected in the sidebar and in the track table.
    virtual MVIndexSet commandPresenterSelectedPlaylistIndexes() const = 0;
    virtual MVIndexSet commandPresenterSelectedTrackRows() const = 0;
    // The jump keys' shuttle and the video window, made after the presenter (the window's shell
    // sets commands up before they exist).
    virtual MVMainWindowTransportShuttle& commandPresenterShuttle() = 0;
    virtual MVMainWindowVideoPresenter& commandPresenterVideo() const = 0;
    // A command's precondition failed: the text for the user.
    virtual void commandPresenterShowError(const std::string& message) = 0;
};

class MVMainWindowCommandPresenter : public QObject, public MVMainWindowShortcutKeyHandler {
    Q_OBJECT

public:
    MVMainWindowCommandPresenter(MVMainWindowCommandPresenterHost& host, const MVWindowTermination& termination,
        const MVAudioPlayer& player, const MVPlaybackSession& playbackSession, const MVPlaylistWorkingSet& workingSet,
        QObject* parent = nullptr);
    ~MVMainWindowCommandPresenter() override;

    // ---- Key commands ----
    // Every key-down and key-up of the main window and the video window (`sourceWindow`, the
    // window the event arrived in), offered by the windows themselves; whether it was taken by a
    // command.
    bool handleApplicationShortcutKeyEvent(const MVKeyEvent& event, QWidget* sourceWindow) override;
    // Runs the command with the identifier; whether there is one (never once termination began).
    bool performShortcutCommandWithIdentifier(const std::string& identifier);
    // The jump commands: a tap jumps on release, a hold shuttles.
    static bool shortcutCommandRequiresKeyUpHandling(const std::string& identifier);
    // Whether the program is active and which window is its key window (tests replace Qt's answers).
    void setShortcutWindowStateProviders(
        std::function<bool()> applicationIsActive, std::function<QWidget*()> keyWindow);

    // ---- Menu items ----
    // Menu items and shortcuts alike; each command checks its own preconditions.
    void performMenuAction(MVMenuAction action);
    // One snapshot of what the validation reads.
    MVMainWindowItemValidationState itemValidationState() const;
    // Whether the item is enabled; for a menu item (`title` given) also its title in the state.
    bool validateUserInterfaceItem(
        MVMenuAction action, const std::string& representedIdentifier, std::optional<std::string>* title);
    // The commands other parts of the program provide, given as each part is built (null takes
    // one back: its commands are shown disabled).
    void setApplicationCommands(MVMainWindowApplicationCommands* provider) { m_application = provider; }
    void setTrackSearchCommands(MVMainWindowTrackSearchCommands* provider) { m_trackSearch = provider; }
    void setAnalysisCommands(MVMainWindowAnalysisCommands* provider) { m_analysis = provider; }
    void setManagedLibraryCommands(MVMainWindowManagedLibraryCommands* provider) { m_managedLibrary = provider; }

    // ---- The commands with sheets and their own preconditions ----
    void showCreatePlaylistDialog();
    void showRenamePlaylistDialog();
    void confirmDeleteSelectedPlaylist();
    void openSelectedTrackInFinder();
    void confirmRemoveSelectedTrackFromPlaylist();
    void queueSelectedTrackAsNext();
    // The application delegate's settings window when it provides one, else `settingsWindowRequested`;
    // nothing once termination began.
    void openSettingsWindow();
    void openMultichannelMatrixSettings();
    // The sheets' presenter; MVPresentCommandSheet when none is set.
    void setCommandSheetPresenter(MVCommandSheetPresenter presenter);
    // Shows a file (or a folder) in the file manager; MVRevealFileInFileManager when none is set.
    void setFileRevealer(std::function<void(const MVURL&)> revealer);
    void revealFileInFileManager(const MVURL& url) const;

    // The focused track of the selected playlist: its playlist index, its index in the
    // playlist's own order and the item (not-found and none when there is none).
    int64_t commandSelectedTrackPlaylistIndex() const;
    int64_t commandSelectedTrackIndex() const;
    MVPlaylistItemPtr commandSelectedTrack() const;

signals:
    // What the commands ask of the parts that do the work.
    void openDocumentRequested();
    void terminationRequested();
    void playbackToggleRequested();
    void previousTrackRequested();
    void nextTrackRequested();
    void rewindTransportJumpRequested();
    void forwardTransportJumpRequested();
    void playlistPlaybackModeCycleRequested();
    void muteToggleRequested();
    void gainLockToggleRequested();
    void tuningForkToggleRequested();
    void appearanceModeCycleRequested();
    // No application delegate's window: the window opens a settings window of its own.
    void settingsWindowRequested(bool audioPage);
    // A confirmed sheet: a playlist with this (trimmed, non-empty) name.
    void playlistCreationRequested(const std::string& name);
    void playlistRenameRequested(const MVPlaylistPtr& playlist, const std::string& name);
    // The saved playlists at these indexes go (never the Temporary playlist).
    void playlistDeletionRequested(const MVIndexSet& indexes);
    // The tracks at these indexes (the playlist's own order, ascending) of the selected playlist
    // go, unless the anchor item no longer stands at its index.
    void trackRemovalRequested(
        const MVPlaylistItemPtr& anchorItem, int64_t anchorIndex, const std::vector<int64_t>& itemIndexes);
    // The item plays after the one playing.
    void trackQueueRequested(const MVPlaylistItemPtr& item, const std::string& playlistIdentifier);

private:
    // The program is active, the window is its key window (the main window or the video window)
    // and no menu or pop-up is open.
    bool sourceWindowCanDriveApplicationShortcuts(QWidget* window) const;
    // The command whose current shortcut matches: a jump command first, else the first in
    // table order; "" for none.
    std::string shortcutCommandIdentifierMatchingKeyEvent(const MVKeyEvent& event) const;

    void mv_presentSheet(const MVCommandSheet& sheet, MVCommandSheetCompletion completion);
    bool mv_managedLibraryTaskRunning() const;
    MVPlaylistPtr mv_playlistAtIndex(int64_t index) const;
    MVPlaylistPtr mv_selectedPlaylist() const;

    MVMainWindowCommandPresenterHost& m_host;
    const MVWindowTermination& m_termination;
    const MVAudioPlayer& m_player;
    const MVPlaybackSession& m_playbackSession;
    const MVPlaylistWorkingSet& m_workingSet;
    MVMainWindowApplicationCommands* m_application = nullptr;
    MVMainWindowTrackSearchCommands* m_trackSearch = nullptr;
    MVMainWindowAnalysisCommands* m_analysis = nullptr;
    MVMainWindowManagedLibraryCommands* m_managedLibrary = nullptr;
    MVCommandSheetPresenter m_sheetPresenter;
    std::function<void(const MVURL&)> m_fileRevealer;
    std::function<bool()> m_applicationIsActive;
    std::function<QWidget*()> m_keyWindow;
};
