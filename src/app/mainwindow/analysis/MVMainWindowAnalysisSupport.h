#pragma once

// What the main window's analysis orchestration and its presentation share: the per-track
// identity keys under which results are stored and running analyses are registered, the
// cached-result lookups, the track action context that context-menu items carry, the meter
// model of a track. (The kinds themselves, their stores, runs and task factory:
// MVMainWindowAnalysisKinds.h.)
// Pure functions except the lookups, which ask the stores (answered from the stores' memory).
// The item's file URL is passed in: the caller resolves it off the GUI thread beforehand
// (MVTrackResolvedFileCache), so nothing here touches the file system. GUI thread.

#include <QEasingCurve>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "analysis/common/MVAnalysisTask.h"
#include "analysis/common/MVBPMCacheStore.h"
#include "analysis/display/MVAnalysisDisplayTexts.h"
#include "analysis/key/MVKeyAnalysisResult.h"
#include "analysis/key/MVKeyCacheStore.h"
#include "analysis/loudness/MVLoudnessAnalysisResult.h"
#include "analysis/loudness/MVLoudnessCacheStore.h"
#include "analysis/tempo/MVBPMAnalysisResult.h"
#include "analysis/tempo/MVBPMAnalysisTask.h"
#include "app/mainwindow/analysis/MVMainWindowAnalysisKinds.h"
#include "library/MVPlaylistItem.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"

class QMenu;
class QObject;
class QWidget;

using MVKeyAnalysisTaskPtr = std::shared_ptr<MVAnalysisTask<MVKeyAnalysisResult>>;
using MVLoudnessAnalysisTaskPtr = std::shared_ptr<MVAnalysisTask<MVLoudnessAnalysisResult>>;
using MVBPMAnalysisTaskPtr = std::shared_ptr<MVBPMAnalysisTask>;

// Identity keys: "" without an item; the loudness key also "" for an item that is not playable.
// The tempo key carries the item's preferred meter ("auto", "3/4" or "4/4").
std::string MVBPMItemIdentityKey(const MVPlaylistItemPtr& item, const std::optional<MVURL>& url);
std::string MVKeyItemIdentityKey(const MVPlaylistItemPtr& item, const std::optional<MVURL>& url);
std::string MVLoudnessItemIdentityKey(const MVPlaylistItemPtr& item, const std::optional<MVURL>& url);

// The stored result of the current algorithm version; none without an item, for an item that
// is not playable, or without a store. The tempo lookup finds the entry of the item's meter.
MVBPMAnalysisResultPtr MVCachedTempoAnalysisResultForTrack(
    const MVPlaylistItemPtr& item, const std::optional<MVURL>& url, MVBPMCacheStore* store);
MVKeyAnalysisResultPtr MVCachedKeyAnalysisResultForTrack(
    const MVPlaylistItemPtr& item, const std::optional<MVURL>& url, MVKeyCacheStore* store);
MVLoudnessAnalysisResultPtr MVCachedLoudnessAnalysisResultForTrack(
    const MVPlaylistItemPtr& item, const std::optional<MVURL>& url, MVLoudnessCacheStore* store);

// The path a track action context names: a file URL's standardised path, another URL's path,
// "" without one.
std::string MVTrackContextFilePathForURL(const std::optional<MVURL>& url);
// The context of a context-menu item ("playlistIndex", "trackIndex", "filePath",
// "metadataSignature", "playbackChannelIndex", "preferredMeterNumerator",
// "preferredMeterDenominator", "displayName"); empty without an item.
QVariantMap MVTrackContextAnalysisActionContext(int64_t playlistIndex, int64_t row, const MVPlaylistItemPtr& item,
    const std::optional<MVURL>& url, const std::optional<std::string>& displayName);

// The meter model: only 3/4 and 4/4 count. Item fields of 0 or less fall back to the cached
// result's, and the override flag to the result's when the item's is false. A track without a
// tempo has no detected meter. Tempo details are presentable with a tempo, with any stored result
// (one without a tempo says so) or with a meter to show.
int64_t MVNormalizedSupportedMeterNumerator(int64_t numerator, int64_t denominator);
int64_t MVAlternateMeterNumerator(int64_t numerator);
int64_t MVResolvedAutomaticMeterNumeratorForTrack(const MVPlaylistItemPtr& item, const MVBPMAnalysisResultPtr& cached);
bool MVTrackUsesResolvedManualMeterOverride(const MVPlaylistItemPtr& item, const MVBPMAnalysisResultPtr& cached);
int64_t MVDisplayedMeterNumeratorForTrack(const MVPlaylistItemPtr& item, const MVBPMAnalysisResultPtr& cached);
bool MVTrackHasPresentableTempoDetails(const MVPlaylistItemPtr& item, const MVBPMAnalysisResultPtr& cached);
std::string MVFormattedMeterToggleTitle(const MVPlaylistItemPtr& item, const MVBPMAnalysisResultPtr& cached);
// What the meter link shows while a tempo analysis with the requested meter runs.
std::string MVPlannedMeterDisplayTitleForTrack(const MVPlaylistItemPtr& item, int64_t requestedNumerator,
    int64_t requestedDenominator, const MVBPMAnalysisResultPtr& cached);
std::string MVPlannedMeterDisplayToolTipForTrack(const MVPlaylistItemPtr& item, int64_t requestedNumerator,
    int64_t requestedDenominator, const MVBPMAnalysisResultPtr& cached);

// 0 for not-a-number, infinities and values at most 0; 1 from 1 up; else the value.
double MVMainWindowClampedUnit(double value);

// A one-item menu "Clear Measurement Result" whose item calls `action` with the item as its
// sender; none for an empty title or without a target or an action. The caller owns the menu.
QMenu* MVMainWindowCompactTempoResultResetMenu(
    const std::string& title, QObject* target, const std::function<void(QObject* sender)>& action);

// True when both exist, the view is in that window and neither it nor an ancestor is hidden.
bool MVMainWindowViewIsVisibleInHierarchy(QWidget* view, QWidget* window);
// The context label's curve: cubic Bézier (0.18, 0.84) (0.18, 1.0), made once.
QEasingCurve MVSelectedTempoTrackContextTimingFunction();
