#pragma once

// How media files enter the main window's playlists. The open panel, drops and files opened from
// the desktop go through the audio intake (normalised, type-tested and WAV-family files probed
// on the intake queue; questions and the one append on this thread); files opened from the
// desktop land in the Temporary playlist, which is selected with a fade and plays or selects the
// first of them. Files opened at launch stand as placeholders in the Temporary playlist before
// the window is first shown, with their title primed, and play on the first turn after the full
// interface is assembled. It owns the window's side of the intake, the channel split and the
// managed library (MVMainWindowLibraryIntake).
// GUI thread only; the host, the termination, the core and the presenters it is given outlive it.

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/MVPlaylist.h"
#include "library/MVPlaylistItem.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayerStatus.h"

class QWidget;
class MVApplicationCore;
class MVMainWindowLibraryIntake;
class MVMainWindowPlaybackPresenter;
class MVMainWindowSelectionPresenter;
class MVMainWindowSidebarPresenter;
class MVMainWindowTrackListPresenter;
class MVWindowTermination;

// What the intake and its managed-library and channel-split parts ask of the window.
class MVMainWindowAudioIntakeHost {
public:
    virtual ~MVMainWindowAudioIntakeHost() = default;
    // The open panel's parent.
    virtual QWidget* audioIntakeWindow() const = 0;
    virtual bool audioIntakeHasCompletedFullInterfaceAssembly() const = 0;
    // Runs the block once the full interface is assembled (at once when it is).
    virtual void audioIntakePerformAfterFullInterfaceAssembly(std::function<void()> block) = 0;
    // The window's refresh; without the costly presentation unless `allowExpensive`.
    virtual void audioIntakeRefreshInterface(bool allowExpensive) = 0;
    // The window's refresh for the playlist changes told so far, now: what follows reads it.
    virtual void audioIntakeRefreshForPlaylistChangesNow() = 0;
    virtual void audioIntakeShowError(const std::string& message) = 0;
    // An error kept until the window can show it (the first folder sync's).
    virtual void audioIntakeSetPendingErrorMessage(const std::string& message) = 0;
    // The title primed for files opened at launch is the now-playing title until one resolves.
    virtual void audioIntakeDidPrimeNowPlayingTitle(const std::string& title) = 0;
    // A managed-library operation started, moved on or ended (its status text, none when idle).
    virtual void audioIntakeManagedOperationDidChange(bool inProgress, const std::optional<std::string>& statusText)
        = 0;
    virtual void audioIntakeScheduleStoredMetadataRefresh() = 0;
    virtual void audioIntakeRevealInFileManager(const MVURL& url) = 0;
    // A channel split replaces tracks of the playlist: its tempo analysis stops first.
    virtual void audioIntakeCancelTempoAnalysisForPlaylist(const MVPlaylist& playlist) = 0;
};

class MVMainWindowAudioIntakePresenter : public QObject {
    Q_OBJECT

public:
    // Shows the open panel on the window; the callback gets the result (1 for OK) and the files.
    using OpenPanelPresenter = std::function<void(QWidget* window, std::function<void(int, std::vector<MVURL>)>)>;

    // Makes the library intake with its parts. An empty `openPanel` runs a window-modal file dialog.
    MVMainWindowAudioIntakePresenter(MVMainWindowAudioIntakeHost& host, const MVWindowTermination& termination,
        MVApplicationCore& core, MVMainWindowSelectionPresenter& selection, MVMainWindowPlaybackPresenter& playback,
        MVMainWindowTrackListPresenter& trackList, MVMainWindowSidebarPresenter& sidebar,
        OpenPanelPresenter openPanel = {}, QObject* parent = nullptr);
    ~MVMainWindowAudioIntakePresenter() override;

    // The intake, the channel split and the managed library's parts; never null.
    MVMainWindowLibraryIntake* libraryIntake() const { return m_libraryIntake.get(); }

    // ---- Adding files ----
    // The open panel; its chosen files go to the preferred playlist without playing.
    void openAudioDocument();
    void openPanelDidEnd(int result, const std::vector<MVURL>& urls);
    // Managed playlists take the files through their import.
    void addAudioURLs(const std::vector<MVURL>& urls, int64_t playlistIndex, bool autoPlayFirst);
    // Whether files handed to the intake are still on their way in; runs the block once they
    // are (at once when none are).
    bool isRunning() const;
    void performAfterRunningIntake(std::function<void()> block);
    // The managed playlists read from their folders again (errors shown when asked).
    void synchronizeManagedLibraryFromDisk(bool reportErrors);
    // The text "Adding audio files... n/m" of a batch that runs long; none otherwise. Set by the
    // intake; a change is told by intakeProgressTextDidChange.
    const std::optional<std::string>& intakeProgressText() const { return m_progressText; }
    void setIntakeProgressText(const std::optional<std::string>& text);

    // ---- The Temporary playlist ----
    // Appends the files not yet in the Temporary playlist as placeholders, at once; answers the
    // indexes of the given files in it (existing entries included), in request order.
    std::vector<int64_t> appendURLsToTemporaryPlaylist(const std::vector<MVURL>& urls);
    // Through the intake: selects the Temporary playlist (with a fade by the mode) and plays or
    // selects the first of the files.
    void appendExternalAudioURLsToTemporaryPlaylist(
        const std::vector<MVURL>& urls, bool autoPlayFirst, int64_t playlistSelectionAnimationMode);
    // Files opened from the desktop: appended and played once the full interface is assembled.
    void openExternallyProvidedAudioURLs(const std::vector<MVURL>& urls, int64_t playlistSelectionAnimationMode);

    // ---- Files opened at launch ----
    // The first file's title stands as the now-playing title (and the status line stays empty)
    // until what plays names itself.
    void primeColdLaunchNowPlayingTitleWithAudioURLs(const std::vector<MVURL>& urls);
    const std::optional<std::string>& primedColdLaunchNowPlayingTitle() const { return m_primedTitle; }
    bool holdsColdLaunchPlaybackStatusPlaceholder() const { return m_holdsStatusPlaceholder; }
    // A title resolved from the player or the playing item: the primed one goes.
    void nowPlayingTitleDidResolve() { m_primedTitle.reset(); }
    // The player reported a state; with a status message the status line shows it again.
    void playerDidChangeState(MVAudioPlayerState, const std::string& message)
    {
        if (!message.empty()) {
            m_holdsStatusPlaceholder = false;
        }
    }
    // Before the first presentation: placeholders in the Temporary playlist, selected; whether
    // any was added (nothing is read, names and file entries only).
    bool preloadColdLaunchExternalAudioURLsForFirstPresentation(const std::vector<MVURL>& urls);
    // Tests the files on the intake queue after the full interface is assembled, then selects
    // and plays the first.
    void prepareColdLaunchExternalAudioURLsForImmediatePlayback(const std::vector<MVURL>& urls);

signals:
    // The intake's progress text changed: the status line shows it (or its status again).
    void intakeProgressTextDidChange();

private:
    // Files opened from the desktop reach the intake queue and come back out of order (a
    // launch's files wait for the window and a lead-in): each open takes a ticket, and only the
    // newest open's first file starts playing.
    uint64_t mv_takeExternalAudioOpenTicket() { return ++m_externalAudioOpenTicket; }
    bool mv_isNewestExternalAudioOpen(uint64_t ticket) const
    {
        return ticket != 0 && m_externalAudioOpenTicket == ticket;
    }
    MVPlaylistPtr mv_temporaryPlaylist() const;
    void mv_appendExternalAudioURLsToTemporaryPlaylist(
        const std::vector<MVURL>& urls, bool autoPlayFirst, int64_t playlistSelectionAnimationMode, uint64_t ticket);
    void mv_prepareColdLaunchExternalAudioURLs(const std::vector<MVURL>& urls, uint64_t ticket);
    // `presentItems`: one per URL, the Temporary playlist's track of that file when the batch was
    // classified, or none; `needsRefresh`: one per URL, whether that track is stale.
    void mv_prepareColdLaunchWithNormalizedURLs(const std::vector<MVURL>& urls,
        const std::vector<MVPlaylistItemPtr>& presentItems, const std::vector<bool>& needsRefresh,
        bool requiresRuvuVARAwareRouting, uint64_t ticket);
    // Takes the launch placeholders of these files out of the playlist again (tracks of them
    // that carry metadata stay); whether any went.
    bool mv_removeLightweightPlaceholdersForFileURLs(const std::vector<MVURL>& urls, int64_t playlistIndex);
    void mv_clearPrimedTitle();
    // 0.08 s while the start-up fade of the Temporary playlist is pending, else 0.
    double mv_initialTrackSelectionLeadInDelay() const;

    MVMainWindowAudioIntakeHost& m_host;
    // Once termination began nothing enters and no report changes anything.
    const MVWindowTermination& m_termination;
    MVApplicationCore& m_core;
    MVMainWindowSelectionPresenter& m_selection;
    MVMainWindowPlaybackPresenter& m_playback;
    MVMainWindowTrackListPresenter& m_trackList;
    MVMainWindowSidebarPresenter& m_sidebar;
    OpenPanelPresenter m_openPanel;
    uint64_t m_externalAudioOpenTicket = 0;
    std::optional<std::string> m_primedTitle;
    bool m_holdsStatusPlaceholder = false;
    std::optional<std::string> m_progressText;
    // Last so it goes first: late reports of its parts find it gone.
    std::shared_ptr<MVMainWindowLibraryIntake> m_libraryIntake;
};
