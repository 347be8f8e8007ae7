#pragma once

// The main window's analyses of a track (tempo with its meter, key, loudness): starting and
// cancelling their tasks, carrying progress to the interface, storing results and writing a
// tempo result onto its playlist item; the analysis row's presentation and the meter toggle;
// discarding stored results; and the sidebar's and the track table's context menus. One object
// per main window controller, split over files by concern:
//   MVMainWindowAnalysisController.cpp    tasks, results, the context's track resolution
//   MVMainWindowAnalysisPresentation.cpp  the analysis row, the status texts, the context label
//   MVMainWindowAnalysisReset.cpp         discarding stored results, the reset menus
//   MVMainWindowContextMenus.cpp          the playlist and track context menus
//
// Everything runs on the GUI thread. Tasks run on the controller's three analysis queues; their
// reports come back through the main queue and are dropped unless their task is still the
// active one of its kind. Results land on their item by identity (else by file, signature and
// channel in the playlist the analysis started from), never on whatever now stands at a row.
// From the start of termination every command does nothing. A "sender" is the menu item or
// control that asked; a track action context is a QVariantMap in a QAction's data().

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/MVMainWindowAnalysisRowViews.h"
#include "app/MVMainWindowAnalysisSupport.h"
#include "library/MVPlaylist.h"
#include "platform/MVNotFound.h"

class MVMainWindowController;
class MVInterfaceAnimation;
class QAction;
class QMenu;

class MVMainWindowAnalysisController : public QObject {
    Q_OBJECT

public:
    explicit MVMainWindowAnalysisController(MVMainWindowController& controller);
    ~MVMainWindowAnalysisController() override;

    // Replaceable for tests; set before the first analysis.
    void setTaskFactory(MVMainWindowAnalysisTaskFactory factory) { m_factory = std::move(factory); }
    void setStores(MVMainWindowAnalysisStores stores) { m_stores = stores; }
    const MVMainWindowAnalysisStores& stores() const { return m_stores; }
    MVMainWindowAnalysisRowViews& rowViews() { return m_views; }

    // The channel-split commands the track menu offers, provided by the part that splits
    // polyphonic files: no title, no entry. (The managed-library entries go through the
    // controller's command hooks.)
    struct ContextMenuHooks {
        std::function<std::string(int64_t trackIndex, int64_t playlistIndex)> ruvuVARContextMenuTitle;
        std::function<void(QObject* sender)> toggleRuvuVARExpansionForContextTrack;
    };
    ContextMenuHooks& contextMenuHooks() { return m_hooks; }

    // ---- Orchestration ----
    void analyzeTempoForSelectedTrack(QObject* sender = nullptr);
    void analyzeKeyForSelectedTrack(QObject* sender = nullptr);
    void analyzeLoudnessForSelectedTrack(QObject* sender = nullptr);
    void analyzeTempoForContextTrack(QObject* sender);
    void analyzeKeyForContextTrack(QObject* sender);
    void analyzeLoudnessForContextTrack(QObject* sender);
    void beginTempoAnalysisForTrackItem(const MVPlaylistItemPtr& item, const std::string& displayName,
        int64_t playlistIndex, int64_t trackIndex, int64_t meterNumerator, int64_t meterDenominator);
    void beginKeyAnalysisForTrackItem(const MVPlaylistItemPtr& item, const std::string& displayName);
    void beginLoudnessAnalysisForTrackItem(const MVPlaylistItemPtr& item, const std::string& displayName);
    void cancelActiveBPMAnalysisTask();
    void cancelActiveKeyAnalysisTask();
    void cancelActiveLoudnessAnalysisTask();
    void cancelActiveAnalysisTasks();
    void applyBPMAnalysisResult(
        const MVBPMAnalysisResultPtr& result, int64_t trackIndex, int64_t playlistIndex, bool preserveSelection);
    static std::optional<QVariantMap> trackActionContextFromSender(QObject* sender);
    MVPlaylistItemPtr resolvedTrackItemForAnalysisContext(
        const std::optional<QVariantMap>& context, int64_t* playlistIndex, int64_t* row);
    std::string resolvedDisplayNameForAnalysisContext(
        const std::optional<QVariantMap>& context, const MVPlaylistItemPtr& item) const;
    // Whether an analysis of the kind runs ("" item key: none).
    bool bpmAnalysisRunning() const;
    bool keyAnalysisRunning() const;
    bool loudnessAnalysisRunning() const;
    // The file the item's analyses use, resolved off the GUI thread (the stored one meanwhile).
    std::optional<MVURL> fileURLForItem(const MVPlaylistItemPtr& item) const;

    // ---- Presentation ----
    void refreshBPMMeterButton();
    void toggleSelectedTrackMeter(QObject* sender = nullptr);
    std::string resolvedTempoStatusTextForSelectedPlaylist(const MVPlaylistPtr& playlist);
    std::optional<std::string> resolvedPlaybackStatusTextForSelectedPlaylist(const MVPlaylistPtr& playlist);
    std::optional<std::string> resolvedSelectedTempoTrackContextTitle() const;
    void refreshSelectedTempoTrackContextPresentation();
    // The width the context label's constraint holds now.
    double selectedTempoTrackContextWidth() const { return m_contextLabelWidth; }
    double selectedTempoTrackContextOpacity() const { return m_contextLabelOpacity; }
    bool selectedTempoTrackContextAnimating() const;

    // ---- Reset ----
    QMenu* compactTempoResultResetMenuWithAction(void (MVMainWindowAnalysisController::*action)(QObject*));
    void clearTempoResultContextMenus();
    void resetSelectedTrackBPMResultFromContextMenu(QObject* sender = nullptr);
    void resetSelectedTrackKeyResultFromContextMenu(QObject* sender = nullptr);
    void resetSelectedTrackLoudnessResultFromContextMenu(QObject* sender = nullptr);
    void clearAllAnalysisResultsForContextTrack(QObject* sender);
    bool clearAllAnalysisResultsForTrackItem(
        const MVPlaylistItemPtr& item, int64_t playlistIndex, int64_t trackIndex, bool preserveSelection);
    void clearBPMAnalysisPresentationForTrackAtIndex(int64_t trackIndex, int64_t playlistIndex, bool preserveSelection);
    // The reset menu a view carries now (none when it carries none).
    QMenu* resetMenuForView(QWidget* view) const;

    // ---- Context menus ----
    // Empty menus, rebuilt each time they are about to show; the tables open them.
    QMenu* playlistContextMenu() const { return m_playlistContextMenu; }
    QMenu* trackContextMenu() const { return m_trackContextMenu; }
    void menuNeedsUpdate(QMenu* menu);
    void removeSubtitleAssociationForContextTrack(QObject* sender);

private:
    struct SelectedTrack {
        MVPlaylistPtr playlist;
        int64_t playlistIndex = MVNotFound;
        int64_t trackIndex = MVNotFound;
        MVPlaylistItemPtr item;
    };
    // The selected track with its index among its playlist's items; none without one.
    std::optional<SelectedTrack> mv_selectedTrack() const;
    // The selected track, or the track a context names, handed to a key or a loudness start.
    using TonalBegin = void (MVMainWindowAnalysisController::*)(const MVPlaylistItemPtr&, const std::string&);
    void mv_analyzeSelectedTrack(TonalBegin begin);
    void mv_analyzeContextTrack(QObject* sender, TonalBegin begin);
    // What tells a key task from a loudness task to the code both share
    // (MVMainWindowAnalysisController.cpp).
    template <typename Result> struct TonalTask;
    static const TonalTask<MVKeyAnalysisResult>& mv_keyTask();
    static const TonalTask<MVLoudnessAnalysisResult>& mv_loudnessTask();
    template <typename Result>
    void mv_beginTonalAnalysis(
        const TonalTask<Result>& kind, const MVPlaylistItemPtr& item, const std::string& displayName);
    template <typename Result> void mv_cancelTonalAnalysis(const TonalTask<Result>& kind);
    bool mv_terminating() const;
    bool mv_tempoOfTrackRunning(const MVPlaylistItemPtr& item, int64_t playlistIndex, int64_t trackIndex) const;
    // Where the analysed item stands now: by identity, else by file, signature and channel.
    int64_t mv_currentIndexOfAnalysedItem(const MVPlaylistPtr& playlist, const MVPlaylistItemPtr& item,
        const std::optional<MVURL>& url, const std::optional<std::string>& signature, int64_t channel) const;
    void mv_replaceItemAndPresent(
        int64_t trackIndex, int64_t playlistIndex, const MVPlaylistItemPtr& replacement, bool preserveSelection);
    void mv_tempoProgress(const MVBPMAnalysisTaskPtr& task, double progress, const std::string& phase);
    void mv_tempoCompletion(
        const MVBPMAnalysisTaskPtr& task, const MVBPMAnalysisResultPtr& result, const std::optional<MVError>& error);
    void mv_keyCompletion(
        const MVKeyAnalysisTaskPtr& task, const MVKeyAnalysisResultPtr& result, const std::optional<MVError>& error);
    void mv_loudnessCompletion(const MVLoudnessAnalysisTaskPtr& task, const MVLoudnessAnalysisResultPtr& result,
        const std::optional<MVError>& error);
    void mv_setResetMenu(QWidget* view, QMenu* menu);
    void mv_rebuildPlaylistContextMenu();
    void mv_rebuildTrackContextMenu();
    QAction* mv_addMenuItem(QMenu* menu, const std::string& title, std::function<void(QObject*)> action, bool enabled,
        const QVariantMap& context = {});

    MVMainWindowController& m_controller;
    MVMainWindowAnalysisTaskFactory m_factory;
    MVMainWindowAnalysisStores m_stores;
    MVMainWindowAnalysisRowViews m_views;
    ContextMenuHooks m_hooks;
    // The tempo analysis's own track: the item and playlist it started from.
    MVPlaylistItemPtr m_activeBPMAnalysisItem;
    std::string m_activeBPMAnalysisPlaylistID;
    // The menus the six result views carry, owned here.
    std::vector<QPointer<QMenu>> m_resetMenus;
    std::vector<std::pair<QPointer<QWidget>, QPointer<QMenu>>> m_viewMenus;
    QPointer<QMenu> m_playlistContextMenu;
    QPointer<QMenu> m_trackContextMenu;
    double m_contextLabelWidth = 0;
    double m_contextLabelOpacity = 0;
    // The label's width and opacity were set once (it starts collapsed and transparent).
    bool m_contextLabelApplied = false;
    std::unique_ptr<MVInterfaceAnimation> m_contextLabelAnimation;
};
