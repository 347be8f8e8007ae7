#pragma once

// The main window's side of the video window: it opens when a newly loaded file has a picture,
// follows the player's state reports, offers the window the main window's shortcuts and the
// jump keys' shuttle, and closes when the media has no picture or the program ends. A file shows
// its window by itself once: closed by hand, it stays closed for that file.
// GUI thread only; the host, the termination, the shuttle and the shortcut handler outlive it.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MVURL.h"
#include "playback/MVAudioPlayerStatus.h"
#include "services/MVKeyboardShortcut.h"

class MVAudioPlayer;
class MVMainWindowShortcutKeyHandler;
class MVMainWindowTransportShuttle;
class MVVideoWindowController;
class MVVideoWindowShortcutHandler;
class MVWindowTermination;

class MVMainWindowVideoPresenterHost {
public:
    virtual ~MVMainWindowVideoPresenterHost() = default;
    // The subtitle cue shown at the moment, which a new video window starts with.
    virtual std::string videoPresenterSubtitleText() const = 0;
    // The parts of the main window a video window should leave in view (the list and the
    // transport), in screen coordinates.
    virtual std::vector<QRect> videoPresenterKeepVisibleRects() const { return {}; }
};

class MVMainWindowVideoPresenter : public QObject {
    Q_OBJECT

public:
    // `mainWindow` is where the video window first opens beside, not over; the keys the video
    // window passes on go to `shortcutKeys`, the main window's commands.
    MVMainWindowVideoPresenter(MVMainWindowVideoPresenterHost& host, const MVWindowTermination& termination,
        std::shared_ptr<MVAudioPlayer> player, MVMainWindowTransportShuttle& shuttle,
        MVMainWindowShortcutKeyHandler& shortcutKeys, QWidget* mainWindow, QObject* parent = nullptr);
    ~MVMainWindowVideoPresenter() override;

    // Brings the video window in line with the player: dropped without a picture; with one,
    // created and shown only when `autoShow` and the file is not the one last presented, else
    // an open window follows a change of file. `activate`: a window it shows takes the focus
    // (the user opened the file), else it shows without taking it (the next track started).
    void syncVideoWindowPresentationAllowAutoShow(bool autoShow, bool activate = true);
    // The player reported a new state: the window's own transport follows.
    void audioPlayerDidReportState();
    // The same, and then, unless the track finished (what follows it decides), a window with no
    // picture left closes and an open one follows a change of file.
    void playerDidChangeState(MVAudioPlayerState state);
    // Closes the window (through its own path, which ends a shuttle) and drops it.
    void dropVideoWindowController();
    MVVideoWindowController* videoWindowController() const { return m_videoWindowController.get(); }
    // The subtitle cue shown: a full-screen video covers the subtitle window, so the video
    // window draws the cue itself (nothing without a video window).
    void showSubtitleText(const std::string& text);
    // The video window, null when there is none.
    QWidget* videoWindow() const;
    // On the screen as the user sees it: a minimized window is not (the command brings it back).
    bool isVideoWindowVisible() const;

    // The command that shows or hides the video window: only while something with a picture is
    // loaded and the program is not ending.
    bool canToggleVideoWindowVisibility() const;
    void toggleVideoWindowVisibility();
    // The toolbar slot's hover help for the command.
    std::string videoWindowToggleButtonHelpText() const;

signals:
    // The window came on the screen or left it: shown or hidden by the command, closed or
    // minimized by the user, restored.
    void videoWindowVisibilityDidChange();

private:
    void mv_makeVideoWindowControllerIfNeeded();
    // Shown, minimized or not: it follows the player.
    bool mv_isVideoWindowOpen() const;

    MVMainWindowVideoPresenterHost& m_host;
    // Once termination began the video window neither opens nor follows the player.
    const MVWindowTermination& m_termination;
    std::shared_ptr<MVAudioPlayer> m_player;
    MVMainWindowTransportShuttle& m_shuttle;
    QPointer<QWidget> m_mainWindow;
    // The window's handler goes after the window that holds it.
    std::unique_ptr<MVVideoWindowShortcutHandler> m_shortcuts;
    std::unique_ptr<MVVideoWindowController> m_videoWindowController;
    std::optional<MVURL> m_lastShownVideoURL;
};
