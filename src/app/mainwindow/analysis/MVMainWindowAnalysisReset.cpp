// Discarding stored analysis results: the one-item reset menus of the analysis row, the
// selected track's resets of each kind and "Clear All Measurement Results" of the track table's menu.

#include <QAction>
#include <QLabel>
#include <QMenu>

#include "analysis/common/MVAnalysisCacheKeys.h"
#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylistItemEditor.h"
#include "tracklist/MVPlaylistWorkingSet.h"

namespace {

// Each way of discarding results here resolves the item's file first, then removes what the kind's
// store holds for that file, metadata signature and channel, and refreshes last. A tempo result is
// also written onto the playlist item, so its reset additionally puts a blanked copy of the item
// in the playlist. The menus are tracked in two lists: m_resetMenus holds those to delete,
// m_viewMenus says which view carries which. Both are emptied together when the menus are cleared.
const char* const kResetMenuConnectedProperty = "mvResetMenuConnected";

} // namespace

// Returns null without an action. The menu is recorded in m_resetMenus, because
// clearTempoResultContextMenus deletes only what stands in that list. The action receives the
// presenter as an argument and runs only while the guarded pointer still finds it.
QMenu* MVMainWindowAnalysisPresenter::compactTempoResultResetMenuWithAction(
    std::function<void(MVMainWindowAnalysisPresenter&, QObject*)> action)
{
    if (!action) {
        return nullptr;
    }
    QPointer<MVMainWindowAnalysisPresenter> self(this);
    QMenu* menu = MVMainWindowCompactTempoResultResetMenu(MVLocalizedPair("清除测量结果", "Clear Measurement Result"),
        this, [self, action = std::move(action)](QObject* sender) {
            if (self) {
                action(*self, sender);
            }
        });
    if (menu != nullptr) {
        m_resetMenus.emplace_back(menu);
    }
    return menu;
}

// Hands a view its menu, or takes it away when `menu` is null. The three control types hold the
// menu themselves; any other view is connected once, with a property as the marker, since a second
// connection would open the menu twice per click.
void MVMainWindowAnalysisPresenter::mv_setResetMenu(QWidget* view, QMenu* menu)
{
    if (view == nullptr) {
        return;
    }
    if (auto* button = qobject_cast<MVTempoActionButton*>(view)) {
        button->setMenu(menu);
    } else if (auto* capsule = qobject_cast<MVAccentOutlineCapsuleView*>(view)) {
        capsule->setMenu(menu);
    } else if (auto* link = qobject_cast<MVTempoInlineLinkButton*>(view)) {
        link->setMenu(menu);
    } else if (menu != nullptr && !view->property(kResetMenuConnectedProperty).toBool()) {
        // A plain view (the status label) opens its menu through the custom context-menu signal.
        view->setProperty(kResetMenuConnectedProperty, true);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        // The menu is looked up at the moment of the click, so replacing or removing it later
        // needs no reconnecting; without an entry the click shows nothing.
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& position) {
            if (QMenu* shown = resetMenuForView(view)) {
                shown->popup(view->mapToGlobal(position));
            }
        });
    }
    // Dropping the old entry before adding keeps at most one per view. Entries whose view has been
    // destroyed go in the same pass.
    std::erase_if(m_viewMenus, [view](const auto& entry) { return entry.first == view || !entry.first; });
    if (menu != nullptr) {
        m_viewMenus.emplace_back(view, menu);
    }
}

QMenu* MVMainWindowAnalysisPresenter::resetMenuForView(QWidget* view) const
{
    for (const auto& [owner, menu] : m_viewMenus) {
        if (owner == view) {
            return menu;
        }
    }
    return nullptr;
}

void MVMainWindowAnalysisPresenter::clearTempoResultContextMenus()
{
    // Every view that carries a menu lets it go.
    const auto carriers = m_viewMenus;
    // The loop walks a copy because mv_setResetMenu erases from m_viewMenus as it goes.
    for (const auto& [view, menu] : carriers) {
        mv_setResetMenu(view, nullptr);
    }
    // Entries of destroyed views are still here, as mv_setResetMenu returns early on a null view.
    m_viewMenus.clear();
    // A menu may be the one whose item is being handled now: it goes once control returns.
    for (const QPointer<QMenu>& menu : m_resetMenus) {
        if (menu) {
            menu->deleteLater();
        }
    }
    m_resetMenus.clear();
}

// A tempo analysis of whichever track blocks this reset, not just one of the selected track. The
// track index is required because the item itself is replaced in its playlist.
void MVMainWindowAnalysisPresenter::resetSelectedTrackBPMResultFromContextMenu(QObject*)
{
    if (m_termination.isPreparing() || bpmAnalysisRunning()) {
        return;
    }
    const auto track = mv_selectedTrack();
    if (!track || !track->item->isPlayable() || track->trackIndex == MVNotFound) {
        return;
    }
    const std::optional<MVURL> url = fileURLForItem(track->item);
    if (MVBPMCacheStore* store = MVAnalysisStoreOf<MVTempoAnalysisKind>(m_stores)) {
        MVTempoAnalysisKind::removeResults(
            *store, url, track->item->metadataSignature(), track->item->playbackChannelIndex());
    }
    MVMainWindowAnalysisTaskState& state = m_state;
    // The status override is dropped only when it belongs to this track; an empty key matches
    // nothing, so another track's text stays.
    const std::string key = MVTempoAnalysisKind::identityKey(track->item, url);
    if (!key.empty() && key == state.bpmStatusOverrideItemKey) {
        state.bpmStatusOverrideItemKey.reset();
        state.bpmStatusOverrideText.reset();
    }
    clearBPMAnalysisPresentationForTrackAtIndex(track->trackIndex, track->playlistIndex, true);
}

// Acts only on kinds stored beside the item; for the others the lambda is empty. The returns
// inside leave the lambda, and the row is refreshed even when the kind has no store.
void MVMainWindowAnalysisPresenter::resetSelectedTrackResultOfKind(size_t kind)
{
    MVMainWindowAnalysisKinds::forKind(kind, [&]<typename Kind>() {
        if constexpr (Kind::kStoredBesideItem) {
            if (m_termination.isPreparing() || mv_running<Kind>()) {
                return;
            }
            const auto track = mv_selectedTrack();
            if (!track || !track->item->isPlayable()) {
                return;
            }
            if (typename Kind::Store* store = MVAnalysisStoreOf<Kind>(m_stores)) {
                Kind::removeResults(*store, fileURLForItem(track->item), track->item->metadataSignature(),
                    track->item->playbackChannelIndex());
            }
            mv_analysisDidChange(Kind::kChangesKeyResults ? KeyResults::Changed : KeyResults::Unchanged);
        }
    });
}

// `trackIndex` counts the playlist's items, not the shown rows.
void MVMainWindowAnalysisPresenter::clearBPMAnalysisPresentationForTrackAtIndex(
    int64_t trackIndex, int64_t playlistIndex, bool preserveSelection)
{
    const MVPlaylistPtr playlist = mv_playlistAtIndex(playlistIndex);
    const MVPlaylistItemPtr item = MVPlaylistWorkingSet::trackAtIndex(trackIndex, playlist.get());
    if (!playlist || !item) {
        return;
    }
    // The edit yields a new item and leaves the old one as it was. The preferred meter and the
    // override flag are cleared with the detected meter, so no earlier meter choice survives.
    const MVPlaylistItemPtr cleared = item->itemByApplyingEditor([](MVPlaylistItemEditor& editor) {
        editor.bpm = 0;
        editor.bpmConfidence = 0;
        editor.bpmAlgorithmVersion.reset();
        editor.detectedMeterNumerator = 0;
        editor.detectedMeterDenominator = 0;
        editor.preferredMeterNumerator = 0;
        editor.preferredMeterDenominator = 0;
        editor.meterConfidence = 0;
        editor.meterWasOverridden = false;
    });
    mv_replaceItemAndPresent(trackIndex, playlistIndex, cleared, preserveSelection);
}

// Returns false when the item is not playable or has no result of any kind. It checks neither
// termination nor running analyses, so the caller must. `trackIndex` has to be this item's own
// position, because the tempo is blanked on whatever stands there.
bool MVMainWindowAnalysisPresenter::clearAllAnalysisResultsForTrackItem(
    const MVPlaylistItemPtr& item, int64_t playlistIndex, int64_t trackIndex, bool preserveSelection)
{
    if (!item || !item->isPlayable()) {
        return false;
    }
    const std::optional<MVURL> url = fileURLForItem(item);
    const bool hasAny = MVMainWindowAnalysisKinds::any(
        [&]<typename Kind>() { return Kind::hasResult(item, url, MVAnalysisStoreOf<Kind>(m_stores)); });
    if (!hasAny) {
        return false;
    }
    const auto& signature = item->metadataSignature();
    const int64_t channel = item->playbackChannelIndex();
    MVMainWindowAnalysisKinds::forEach([&]<typename Kind>() {
        if (typename Kind::Store* store = MVAnalysisStoreOf<Kind>(m_stores)) {
            Kind::removeResults(*store, url, signature, channel);
        }
        if constexpr (!Kind::kStoredBesideItem) {
            // The tempo is written onto the item too, and its status may still show it.
            MVMainWindowAnalysisTaskState& state = m_state;
            // The override's key depends on the meter numerator it was made with, so each
            // candidate is tried. For a key made with 3, the candidate for 0 misses, the one for 3
            // matches and clears the override, and 4 is not tried.
            for (const int64_t numerator : {0, 3, 4}) {
                const std::string candidate = MVBPMCacheKeyForFileURL(url, signature, channel, numerator, 4);
                if (!candidate.empty() && candidate == state.bpmStatusOverrideItemKey) {
                    state.bpmStatusOverrideItemKey.reset();
                    state.bpmStatusOverrideText.reset();
                    break;
                }
            }
            clearBPMAnalysisPresentationForTrackAtIndex(trackIndex, playlistIndex, preserveSelection);
        }
    });
    // Announced once, after every kind is removed, and as a key change even if only another kind
    // had a result.
    mv_analysisDidChange(KeyResults::Changed);
    return true;
}

void MVMainWindowAnalysisPresenter::clearAllAnalysisResultsForContextTrack(QObject* sender)
{
    if (m_termination.isPreparing()) {
        return;
    }
    const std::optional<QVariantMap> context = trackActionContextFromSender(sender);
    int64_t playlistIndex = MVNotFound;
    int64_t row = MVNotFound;
    const MVPlaylistItemPtr item = resolvedTrackItemForAnalysisContext(context, &playlistIndex, &row);
    if (!item || !item->isPlayable() || row == MVNotFound) {
        return;
    }
    const MVPlaylistPtr playlist = mv_playlistAtIndex(playlistIndex);
    // In the selected playlist the row is a shown one and must be mapped: shown row 2 may be item
    // 7. In another playlist the row already is the item index.
    const int64_t trackIndex = playlistIndex == mv_selectedPlaylistIndex()
        ? m_workingSet.manualTrackIndexForVisibleRow(row, playlist.get())
        : row;
    const std::optional<MVURL> url = fileURLForItem(item);
    // One running kind on this track stops the whole command, since that run could store its
    // result again after the clearing. Runs on other tracks do not matter here.
    for (size_t kind = 0; kind < MVMainWindowAnalysisKinds::count; ++kind) {
        if (analysisOfKindRunningForTrack(kind, item, url)) {
            return;
        }
    }
    clearAllAnalysisResultsForTrackItem(item, playlistIndex, trackIndex, true);
}
