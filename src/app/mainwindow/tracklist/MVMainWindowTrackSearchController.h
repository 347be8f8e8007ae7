#pragma once

// The main window's track search at work: typed text (input-method composition included)
// becomes queries on the search state, answers become the results overlay, and the keys and
// clicks of the search become actions: Return plays a result where it is, a click or double
// click (by the stored activation preference) plays one, the jump button reveals one in its
// playlist, Escape clears the search. Results find their playlist and track again after the
// playlists changed, by identifier and file. It reaches the main window only through its host
// interface, so tests drive it with a plain window. Every deferred step checks that the
// controller still exists and the program is not ending. GUI thread only.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/mainwindow/commands/MVMainWindowCommands.h"
#include "library/MVPlaylist.h"
#include "platform/MVURL.h"
#include "ui/mainwindow/MVMainWindowTrackSearchState.h"

class QKeyEvent;
class MVTrackSearchResultsTableModel;
class MVWindowTermination;

inline constexpr size_t MVTrackSearchMaximumResults = 32;

// What the search asks of the main window. Every answer has a neutral default (no window, no
// playlists, nothing done), so a host answers only what it has. The host and the termination
// outlive the search.
class MVMainWindowTrackSearchHost {
public:
    virtual ~MVMainWindowTrackSearchHost() = default;
    virtual QWidget* trackSearchWindow() const { return nullptr; }
    virtual const std::vector<MVPlaylistPtr>& trackSearchPlaylists() const;
    virtual bool trackSearchHasCompletedFullInterfaceAssembly() const { return false; }
    virtual bool trackSearchHasPresentedMainWindow() const { return false; }
    // Where the overlay goes and the view it is ordered above.
    virtual QWidget* trackSearchOverlayHostView() const { return nullptr; }
    virtual QWidget* trackSearchOverlayRelativeView() const { return nullptr; }
    virtual int64_t trackSearchIndexOfPlaylistWithIdentifier(const std::string&) const { return MVTrackSearchNotFound; }
    virtual MVPlaylistPtr trackSearchPlaylistAtIndex(int64_t) const { return nullptr; }
    // The file an item resolves to now (none when unknown).
    virtual std::optional<MVURL> trackSearchResolvedFileURL(const MVPlaylistItemPtr&) { return std::nullopt; }
    // Loads and plays without touching the lists' selections; the completion tells how it went
    // (a host that cannot load never calls it).
    virtual void trackSearchLoadTrack(
        int64_t track, int64_t playlist, std::function<void(bool ok, const std::string& error)> completion)
    {
    }
    virtual void trackSearchRevealTrack(int64_t track, int64_t playlist) { }
    virtual void trackSearchPlayTrack(int64_t track, int64_t playlist) { }
    virtual void trackSearchShowError(const std::string& message) { }
    // Where the focus goes instead of an empty search field at start-up, in order of preference.
    virtual std::vector<QWidget*> trackSearchInitialFocusCandidates() const { return {}; }
};

// Provides the search field's command (focus it) to the main window's commands.
class MVMainWindowTrackSearchController : public QObject, public MVMainWindowTrackSearchCommands {
    Q_OBJECT

public:
    MVMainWindowTrackSearchController(
        MVMainWindowTrackSearchHost& host, const MVWindowTermination& termination, QObject* parent = nullptr);
    ~MVMainWindowTrackSearchController() override;

    const std::shared_ptr<MVMainWindowTrackSearchState>& state() const { return m_state; }
    MVTrackSearchResultsTableModel* resultsModel() const { return m_model; }

    // Builds the search row and results list once and connects them.
    void ensureTrackSearchInterfaceConfigured();
    // The results table's click or double-click action from the stored preference.
    void updateTrackPlaybackActivationBehavior();
    // The results list's rows drawn again (texts in the interface language, the accent).
    void reloadResultsTable() { mv_reloadResultsTable(); }

    // ---- Query texts ----
    std::string stableTrackSearchQueryString() const;
    std::string normalizedStableTrackSearchQueryString() const;
    std::string resolvedTrackSearchQuery(bool* hasMarkedText) const;
    void refreshTrackSearchInteractionGate(const std::string& resolvedQuery, bool hasMarkedText);

    // ---- Input ----
    void handleTrackSearchLiveEditorMutation();
    void trackSearchQueryDidChange();
    void controlTextDidBeginEditing();
    void controlTextDidEndEditing();
    void handleTrackSearchFieldFocus();
    // Return and Escape in the field; answers whether the key was used.
    bool handleTrackSearchKey(QKeyEvent* event);

    // Moves and resizes of the window place an open results overlay again.
    void followWindowGeometry(QWidget* window);
    void windowGeometryDidChange();

    // ---- Commands ----
    void updateTrackSearchForCurrentQuery();
    void updateTrackSearchResultsPresentation();
    void hideTrackSearchResultsPreservingQuery(bool preserveQuery);
    void updateTrackSearchResultsOverlayPresentationWithPlan(const std::optional<MVTrackSearchPresentationPlan>& plan);
    void updateTrackSearchResultsOverlayFrameForHeight(double height);
    void dismissTrackSearchResultsOverlayPresentation();
    void removeTrackSearchEventMonitor();
    void invalidateTrackSearchIndex();
    void scheduleTrackSearchIndexBuildIfNeeded();
    void primaryActivateTrackSearchResultRow(bool secondClickOfDoubleClick);
    void doubleClickTrackSearchResultRow();
    void handleTrackSearchResultPrimaryActivationRequestForRow(int64_t row);
    void handleTrackSearchResultSecondaryActivationRequestForRow(int64_t row);
    void handleTrackSearchResultJumpRequestForRow(int64_t row);
    void playTrackSearchResultInPlaceAtRow(int64_t row);
    void jumpToTrackSearchResultAtRow(int64_t row);
    // Fills the indexes or the message (none for a row out of range).
    bool resolveTrackSearchResultAtRow(
        int64_t row, int64_t* playlistIndex, int64_t* trackIndex, std::optional<std::string>* errorMessage) const;
    int64_t resolvedTrackIndexForTrackSearchResult(
        const MVTrackSearchResult& result, const MVPlaylistPtr& playlist) const;
    void performTrackSearchNavigation(int64_t playlistIndex, int64_t trackIndex, bool autoPlay, bool preserveResults);
    void focusTrackSearchFieldFromShortcut() override;
    bool canFocusTrackSearchField() const override;
    void establishInitialMainWindowFirstResponderIfNeeded();
    // Shutdown: monitors removed, overlay dismissed.
    void tearDown();

private:
    QWidget* mv_window() const;
    bool mv_focusIsInSearch() const;
    void mv_reloadResultsTable();
    void mv_onMainQueue(std::function<void(MVMainWindowTrackSearchController&)> work);

    MVMainWindowTrackSearchHost& m_host;
    const MVWindowTermination& m_termination;
    std::shared_ptr<MVMainWindowTrackSearchState> m_state;
    MVTrackSearchResultsTableModel* m_model = nullptr;
    std::vector<QMetaObject::Connection> m_tableActivation;
    bool m_fieldEditing = false;
};
