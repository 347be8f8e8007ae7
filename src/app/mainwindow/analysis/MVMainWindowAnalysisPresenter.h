#pragma once

// The main window's analyses of a track (the kinds of MVMainWindowAnalysisKinds: tempo with its
// meter, key, loudness) and the analysis row of the control panel: starting and cancelling the tasks, carrying their
// progress to the row, storing results and writing a tempo result onto its playlist item; the row's buttons, status
// texts, meter toggle and context label; discarding stored results. Split over files:
//   MVMainWindowAnalysisPresenter.cpp     tasks, results, the context's track resolution
//   MVMainWindowAnalysisPresentation.cpp  the analysis row, the status texts, the context label
//   MVMainWindowAnalysisReset.cpp         discarding stored results, the reset menus
//
// It reads the selected playlist and track from the track list's selection and the shown rows from
// the working set, asks its host only what belongs to the window, and refreshes its
// own views (the row, the tempo status text, the context label) when a result, a progress report or
// a reset lands, and when the loudness display preferences change; what other presenters show of
// the analyses follows its signals. Everything here runs on the GUI thread; the tasks run on their
// kinds' queues given at construction, and their reports come back through the main queue
// and are dropped unless their task is still the active one of its kind. Results land on their item
// by identity (else by file, signature and channel in the playlist the analysis started from),
// never on whatever now stands at a row. Once termination began every command does nothing. A
// "sender" is the menu item or control that asked; a track action context is a QVariantMap in a
// QAction's data(). The host, the termination, the working set, the selection, the playback session, the file
// cache and the error sheet and hover help presenters outlive the presenter.

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/MVMainWindowControllerQueues.h"
#include "app/mainwindow/analysis/MVMainWindowAnalysisRowViews.h"
#include "app/mainwindow/analysis/MVMainWindowAnalysisSupport.h"
#include "app/mainwindow/commands/MVMainWindowCommands.h"
#include "library/MVPlaylist.h"
#include "platform/MVNotFound.h"

class MVInterfaceAnimation;
class MVInterfaceClock;
class MVMainWindowErrorSheetPresenter;
class MVMainWindowHoverHelpPresenter;
class MVPlaybackSession;
class MVPlaylistWorkingSet;
class MVTrackListSelection;
class MVTrackResolvedFileCache;
class MVWindowTermination;
class QAction;
class QMenu;

// What the analyses need of the window itself; the playlists, their shown rows and the selections
// they read from the working set and the track list's selection. GUI thread.
class MVMainWindowAnalysisPresenterHost {
public:
    virtual ~MVMainWindowAnalysisPresenterHost() = default;
    // The row of the track table its menu last opened on.
    virtual int64_t analysisPresenterLastContextMenuTrackRow() const = 0;
    // The window has been shown once: the context label animates from then on.
    virtual bool analysisPresenterWindowPresented() const = 0;
};

// It provides the analysis commands of the main menu and the shortcuts itself.
class MVMainWindowAnalysisPresenter : public QObject, public MVMainWindowAnalysisCommands {
    Q_OBJECT

public:
    MVMainWindowAnalysisPresenter(MVMainWindowAnalysisPresenterHost& host, const MVWindowTermination& termination,
        MVPlaylistWorkingSet& workingSet, MVTrackListSelection& selection, const MVPlaybackSession& playback,
        MVTrackResolvedFileCache& trackFiles, MVMainWindowControllerQueues queues,
        MVMainWindowErrorSheetPresenter& errors, MVMainWindowHoverHelpPresenter& hoverHelp,
        std::shared_ptr<MVInterfaceClock> clock, QWidget* window, QObject* parent = nullptr);
    ~MVMainWindowAnalysisPresenter() override;

    // Replaceable for tests; set before the first analysis.
    void setTaskFactory(MVMainWindowAnalysisTaskFactory factory) { m_factory = std::move(factory); }
    void setStores(MVMainWindowAnalysisStores stores) { m_stores = stores; }
    const MVMainWindowAnalysisStores& stores() const { return m_stores; }
    MVMainWindowAnalysisRowViews& rowViews() { return m_views; }

    // The running tasks, their progress and the tempo status override.
    const MVMainWindowAnalysisTaskState& taskState() const { return m_state; }

    // ---- Orchestration ----
    void analyzeTempoForSelectedTrack(QObject* sender = nullptr);
    void analyzeKeyForSelectedTrack(QObject* sender = nullptr);
    void analyzeLoudnessForSelectedTrack(QObject* sender = nullptr);
    void analyzeTempoForContextTrack(QObject* sender);
    void analyzeKeyForContextTrack(QObject* sender);
    void analyzeLoudnessForContextTrack(QObject* sender);
    // The run belongs to the item and to the playlist now at `playlistIndex`, by identity.
    void beginTempoAnalysisForTrackItem(const MVPlaylistItemPtr& item, const std::string& displayName,
        int64_t playlistIndex, int64_t meterNumerator, int64_t meterDenominator);
    void cancelActiveBPMAnalysisTask();
    void cancelActiveKeyAnalysisTask();
    void cancelActiveAnalysisTasks();
    void applyBPMAnalysisResult(
        const MVBPMAnalysisResultPtr& result, int64_t trackIndex, int64_t playlistIndex, bool preserveSelection);
    static std::optional<QVariantMap> trackActionContextFromSender(QObject* sender);
    MVPlaylistItemPtr resolvedTrackItemForAnalysisContext(
        const std::optional<QVariantMap>& context, int64_t* playlistIndex, int64_t* row);
    // Whether an analysis of the kind runs ("" item key: none).
    bool bpmAnalysisRunning() const;
    bool keyAnalysisRunning() const;
    bool loudnessAnalysisRunning() const;
    // Whether the tempo analysis runs for a track of this playlist (by identity, wherever the
    // playlist stands now).
    bool bpmAnalysisRunningInPlaylist(const MVPlaylist& playlist) const;
    // Whether an analysis of the kind runs for this track (the tempo one also found by the
    // item it started from, or by what replaced that item).
    bool tempoAnalysisOfTrackRunning(const MVPlaylistItemPtr& item) const;
    bool keyAnalysisOfTrackRunning(const MVPlaylistItemPtr& item, const std::optional<MVURL>& url) const;
    bool loudnessAnalysisOfTrackRunning(const MVPlaylistItemPtr& item, const std::optional<MVURL>& url) const;
    // Each kind by its index in MVMainWindowAnalysisKinds: whether its analysis runs (for this
    // track), whether the track has a result of it, and starting it on the selected track or
    // the track a context names.
    bool analysisOfKindRunning(size_t kind) const override;
    bool analysisOfKindRunningForTrack(
        size_t kind, const MVPlaylistItemPtr& item, const std::optional<MVURL>& url) const;
    bool trackHasResultOfKind(size_t kind, const MVPlaylistItemPtr& item, const std::optional<MVURL>& url) const;
    void analyzeSelectedTrackOfKind(size_t kind);
    void analyzeContextTrackOfKind(size_t kind, QObject* sender);
    // Runs the analysis command of a menu action (MVAnalysisKindCommandTable); nothing for another.
    void performAnalysisCommand(MVMenuAction action) override;
    // The file the item's analyses use, resolved off the GUI thread (the stored one meanwhile).
    std::optional<MVURL> fileURLForItem(const MVPlaylistItemPtr& item) const;

    // ---- Presentation ----
    // Everything this presenter shows: the tempo status text, the row and the context label.
    // Emits nothing: a caller that refreshes the status line as well does that itself.
    void refreshStatusPresentation();
    void toggleSelectedTrackMeter(QObject* sender = nullptr);
    std::string resolvedTempoStatusTextForSelectedPlaylist(const MVPlaylistPtr& playlist);
    std::optional<std::string> resolvedSelectedTempoTrackContextTitle() const;
    void refreshSelectedTempoTrackContextPresentation();
    // The width the context label's constraint holds now.
    double selectedTempoTrackContextWidth() const { return m_contextLabelWidth; }
    bool selectedTempoTrackContextAnimating() const;

    // ---- Reset ----
    void clearAllAnalysisResultsForContextTrack(QObject* sender);
    bool clearAllAnalysisResultsForTrackItem(
        const MVPlaylistItemPtr& item, int64_t playlistIndex, int64_t trackIndex, bool preserveSelection);
    // The reset menu a view carries now (none when it carries none).
    QMenu* resetMenuForView(QWidget* view) const;

signals:
    // A result, a progress report or a reset refreshed the row: its controls may have been
    // shown, hidden or retitled, so a status line showing a control's hover help reads it again.
    void analysisRowDidChange();
    // A key result was stored or discarded: the waveform's key markers follow.
    void keyResultsDidChange();
    // The loudness display preferences changed and the row shows the loudness their way: the
    // status line, which may show the loudness button's hover help, reads it again.
    void loudnessDisplayDidChange();

private:
    // The runs, menus and views this presenter drives itself.
    std::string resolvedDisplayNameForAnalysisContext(
        const std::optional<QVariantMap>& context, const MVPlaylistItemPtr& item) const;
    void refreshBPMMeterButton();
    QMenu* compactTempoResultResetMenuWithAction(std::function<void(MVMainWindowAnalysisPresenter&, QObject*)> action);
    void clearTempoResultContextMenus();
    void resetSelectedTrackBPMResultFromContextMenu(QObject* sender = nullptr);
    // Discards the selected track's result of a kind stored beside the item.
    void resetSelectedTrackResultOfKind(size_t kind);
    void clearBPMAnalysisPresentationForTrackAtIndex(int64_t trackIndex, int64_t playlistIndex, bool preserveSelection);

    struct SelectedTrack {
        MVPlaylistPtr playlist;
        int64_t playlistIndex = MVNotFound;
        int64_t trackIndex = MVNotFound;
        MVPlaylistItemPtr item;
    };
    // The selected track with its index among its playlist's items; none without one.
    std::optional<SelectedTrack> mv_selectedTrack() const;
    MVPlaylistItemPtr mv_selectedItem() const;
    int64_t mv_selectedPlaylistIndex() const;

    // The runner, one for every kind (MVMainWindowAnalysisPresenter.cpp): makes a kind's task,
    // brings its reports to the main queue, drops those of a run that is no longer its kind's
    // active one, cancels, and asks about the runs. A kind stored beside the item starts and
    // ends in the same way (mv_beginStoredAnalysis, mv_storedResultCompletion); the tempo's own
    // start and end write onto its item.
    template <typename Kind, typename Make>
    std::shared_ptr<typename Kind::Task> mv_startRun(const std::string& itemKey, Make&& make);
    template <typename Kind> void mv_launchRun(const std::shared_ptr<typename Kind::Task>& task);
    template <typename Kind> void mv_cancelRun();
    template <typename Kind> bool mv_runIsActive(const std::shared_ptr<typename Kind::Task>& task) const
    {
        return task && m_state.run<Kind>().task == task;
    }
    template <typename Kind> bool mv_running() const
    {
        return !m_state.run<Kind>().itemKey.value_or(std::string()).empty();
    }
    template <typename Kind> bool mv_runningFor(const MVPlaylistItemPtr& item, const std::optional<MVURL>& url) const
    {
        const std::string key = Kind::identityKey(item, url);
        return !key.empty() && key == m_state.run<Kind>().itemKey;
    }
    template <typename Kind> void mv_didProgress();
    template <typename Kind>
    void mv_completion(const std::shared_ptr<typename Kind::Task>& task, const typename Kind::ResultPtr& result,
        const std::optional<MVError>& error);
    template <typename Kind> void mv_beginStoredAnalysis(const MVPlaylistItemPtr& item, const std::string& displayName);
    template <typename Kind>
    void mv_storedResultCompletion(const std::shared_ptr<typename Kind::Task>& task,
        const typename Kind::ResultPtr& result, const std::optional<MVError>& error);
    template <typename Kind>
    void mv_refreshStoredKindButton(const MVPlaylistItemPtr& item, const std::optional<MVURL>& url);
    MVPlaylistPtr mv_playlistAtIndex(int64_t index) const;
    // Where the analysed item stands now: by identity, else by file, signature and channel.
    int64_t mv_currentIndexOfAnalysedItem(const MVPlaylistPtr& playlist, const MVPlaylistItemPtr& item,
        const std::optional<MVURL>& url, const std::optional<std::string>& signature, int64_t channel) const;
    void mv_replaceItemAndPresent(
        int64_t trackIndex, int64_t playlistIndex, const MVPlaylistItemPtr& replacement, bool preserveSelection);
    void mv_tempoCompletion(
        const MVBPMAnalysisTaskPtr& task, const MVBPMAnalysisResultPtr& result, const std::optional<MVError>& error);
    void mv_setResetMenu(QWidget* view, QMenu* menu);
    // After a result, a progress report or a reset: this presenter's own views, then the signals.
    enum class KeyResults { Unchanged, Changed };
    void mv_analysisDidChange(KeyResults keys = KeyResults::Unchanged);
    void mv_loudnessDisplayPreferencesDidChange();

    MVMainWindowAnalysisPresenterHost& m_host;
    const MVWindowTermination& m_termination;
    MVPlaylistWorkingSet& m_workingSet;
    MVTrackListSelection& m_selection;
    const MVPlaybackSession& m_playback;
    MVTrackResolvedFileCache& m_trackFiles;
    MVMainWindowControllerQueues m_queues;
    MVMainWindowErrorSheetPresenter& m_errors;
    MVMainWindowHoverHelpPresenter& m_hoverHelp;
    std::shared_ptr<MVInterfaceClock> m_clock;
    QPointer<QWidget> m_window;
    MVMainWindowAnalysisTaskState m_state;
    MVMainWindowAnalysisTaskFactory m_factory;
    MVMainWindowAnalysisStores m_stores;
    MVMainWindowAnalysisRowViews m_views;
    // The menus the six result views carry, owned here.
    std::vector<QPointer<QMenu>> m_resetMenus;
    std::vector<std::pair<QPointer<QWidget>, QPointer<QMenu>>> m_viewMenus;
    double m_contextLabelWidth = 0;
    double m_contextLabelOpacity = 0;
    // The label's width and opacity were set once (it starts collapsed and transparent).
    bool m_contextLabelApplied = false;
    std::unique_ptr<MVInterfaceAnimation> m_contextLabelAnimation;
};
