#pragma once

// The subtitles and lyrics of the main window: which file a track follows (an association the user
// made by a drop, else a sidecar file beside it, unless the user removed the association), binding
// dropped and desktop-opened files to a track, the session of the playing track (its file found and
// parsed on the subtitles queue, a stale answer dropped), and the cue for the playback time shown
// in the subtitle window, which it owns. It learns what plays and what is selected from its host and
// where playback stands from the player and the timeline's position memory, and tells what it shows
// and what went wrong by signals; the host, the termination and the position memory outlive it,
// and the association store outlives the work left on the subtitles queue. GUI thread only; the
// search for a file and the parse run on the subtitles queue and answer on the main queue.

#include <QObject>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/MVPlaylistItem.h"
#include "platform/MVDispatch.h"
#include "platform/MVError.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "ui/controls/MVAppearancePresetDrop.h"

class MVAudioPlayer;
class MVSubtitleAssociationStore;
class MVPlaybackPositionMemory;
class MVSubtitleDocument;
class MVSubtitleWindowController;
class MVWindowTermination;
using MVSubtitleDocumentPtr = std::shared_ptr<const MVSubtitleDocument>;

class MVMainWindowSubtitleHost {
public:
    virtual ~MVMainWindowSubtitleHost() = default;
    // The item that plays now; none when nothing does.
    virtual MVPlaylistItemPtr subtitlePlayingItem() const = 0;
    // The track the track list's selection points at; a file binds to it when nothing plays.
    virtual MVPlaylistItemPtr subtitleSelectedItem() const = 0;
    // The window the subtitle window first opens beside.
    virtual QWidget* subtitleAnchorWindow() const = 0;
    // True when the window is assembled and no opened audio is still on its way into the
    // Temporary playlist; otherwise arranges for `retry` to run once that may have changed.
    virtual bool subtitleOpenedAudioIsIn(std::function<void()> retry) = 0;
    // The Temporary playlist's track of the first of these files it holds; none without one.
    virtual MVPlaylistItemPtr subtitleOpenedAudioItem(const std::vector<MVURL>& audioURLs) const = 0;
};

class MVMainWindowSubtitlePresenter : public QObject {
    Q_OBJECT

public:
    // The player is asked where it stands while it plays, `position` while it does not; the
    // association store and the queue are the process's; the alert presenter is the subtitle
    // window's (its preset drops).
    MVMainWindowSubtitlePresenter(MVMainWindowSubtitleHost& host, const MVWindowTermination& termination,
        std::shared_ptr<const MVAudioPlayer> player, const MVPlaybackPositionMemory& position,
        MVDispatchQueuePtr subtitleQueue, MVSubtitleAssociationStore& store, MVAlertPresenter alertPresenter,
        QObject* parent = nullptr);
    ~MVMainWindowSubtitlePresenter() override;

    // A file URL with a subtitle or lyrics extension.
    static bool isSubtitleFileURL(const MVURL& url);

    // ---- Binding files to tracks ----
    // Binds a dropped subtitle file to the playing track, else the selected one, once it parses.
    void importSubtitleFileURLForCurrentContext(const MVURL& url);
    // Binds the file to that track once it parses (and shows it if the track plays).
    void importSubtitleFileURLForTrackItem(const MVURL& url, const MVPlaylistItemPtr& target);
    // Subtitle files opened from the desktop (the command line, a later launch), handled after
    // the audio opened with them: the first one is bound to the first of that audio found in
    // the Temporary playlist, else, alone, to the current track as a dropped one is.
    void openExternallyProvidedSubtitleURLs(
        const std::vector<MVURL>& urls, const std::vector<MVURL>& companionAudioURLs = {});
    // "Remove Subtitle Association" for the context menu's resolved track.
    void removeSubtitleAssociationForContextTrack(const MVPlaylistItemPtr& item);

    // ---- Resolution (reads the store and lists the track's folder) ----
    // The track's explicit file, else (unless the user removed the association) its sidecar.
    std::optional<MVURL> resolvedSubtitleFileURLForTrackItem(const MVPlaylistItemPtr& item);
    std::optional<MVURL> autoDetectedSubtitleURLForTrackItem(const MVPlaylistItemPtr& item);
    bool trackItemHasResolvedSubtitleFollow(const MVPlaylistItemPtr& item);

    // Parses on the subtitles queue; the answer on the main queue (an unusable URL: at once).
    using SubtitleLoadCompletion = std::function<void(const MVSubtitleDocumentPtr&, const std::optional<MVError>&)>;
    void loadSubtitleDocumentAtURL(const std::optional<MVURL>& url, SubtitleLoadCompletion completion);

    // ---- The session of the playing track ----
    // The track's file is found on the subtitles queue (the sidecar search lists a folder); a new
    // session (forced, or another track) starts at once and takes its file when it is found.
    void syncSubtitleSessionWithCurrentPlaybackItemForce(bool force);
    // The playback time limited to the media; 0 without media.
    double resolvedPlaybackTimeForSubtitlePresentation() const;
    void refreshSubtitlePresentationForPlaybackTime(double time);
    void clearActiveSubtitleStateAndPresentation();
    const std::string& activeSubtitleTrackIdentityKey() const { return m_activeTrackIdentityKey; }
    const std::optional<MVURL>& activeSubtitleFileURL() const { return m_activeFileURL; }
    const MVSubtitleDocumentPtr& activeSubtitleDocument() const { return m_activeDocument; }
    int64_t activeSubtitleDisplayedCueIndex() const { return m_displayedCueIndex; }
    const std::string& activeSubtitleDisplayedText() const { return m_displayedText; }
    // Raised by each new session; a lookup or parse answered under an older value is dropped.
    uint64_t subtitleRequestIdentifier() const { return m_requestIdentifier; }
    // The newest session has its answer: its file looked for and, when found, parsed.
    bool subtitleSessionSettled() const { return m_settledRequestIdentifier == m_requestIdentifier; }

    // ---- The subtitle window and what it reads ----
    MVSubtitleWindowController* subtitleWindowController() const { return m_window.get(); }
    MVSubtitleWindowController& ensureSubtitleWindowController();
    void closeSubtitleWindowController();
    MVSubtitleAssociationStore& subtitleAssociationStore() const { return m_store; }
    const MVDispatchQueuePtr& subtitleQueue() const { return m_queue; }

signals:
    // The text set on the subtitle window now (empty: none), each time it is set; a full-screen
    // video covers the subtitle window, so the video window draws this itself.
    void presentedSubtitleText(const std::string& text);
    // A file could not be bound; the message is for the user.
    void errorOccurred(const std::string& message);

private:
    MVPlaylistItemPtr mv_bindingTargetItem() const;
    void mv_resolveSubtitleFileForSession(const MVPlaylistItemPtr& item, uint64_t request, bool recheck);
    void mv_takeResolvedSubtitleFile(const std::optional<MVURL>& resolved, uint64_t request, bool recheck);
    void mv_loadSubtitleSessionFile(uint64_t request);
    void mv_blankSubtitleWindowText();
    // The panel's line for a track without cues (seen only while such a window is shown).
    void mv_showNoCuesPlaceholder(bool shows);
    // The window opens by itself for a track whose subtitles or lyrics loaded, unless the user
    // closed it (then it waits until the user binds a file again), and hides itself (not a
    // user's close) for a track with nothing to show.
    void mv_showWindowForLoadedDocument();
    void mv_hideWindowWithNothingToShow();

    MVMainWindowSubtitleHost& m_host;
    const MVWindowTermination& m_termination;
    std::shared_ptr<const MVAudioPlayer> m_player;
    const MVPlaybackPositionMemory& m_position;
    MVDispatchQueuePtr m_queue;
    MVSubtitleAssociationStore& m_store;
    MVAlertPresenter m_alertPresenter;
    std::unique_ptr<MVSubtitleWindowController> m_window;
    std::string m_activeTrackIdentityKey;
    std::optional<MVURL> m_activeFileURL;
    MVSubtitleDocumentPtr m_activeDocument;
    int64_t m_displayedCueIndex = MVNotFound;
    std::string m_displayedText;
    uint64_t m_requestIdentifier = 0;
    // A check of the active track's file (which may have appeared or gone) on its way.
    bool m_recheckInFlight = false;
    // The user closed the subtitle window; it opens by itself no more until a file is bound.
    bool m_userClosedWindow = false;
    uint64_t m_settledRequestIdentifier = 0;
};
