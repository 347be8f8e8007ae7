#pragma once

// What the main window's analysis orchestration and its presentation share besides the kinds
// (MVMainWindowAnalysisKinds.h: each kind's identity key, cached lookup, store, run and task
// maker): the track action context that context-menu items carry and the meter model of a
// track. Pure functions. The item's file URL is passed in: the caller resolves it off the GUI
// thread beforehand (MVTrackResolvedFileCache), so nothing here touches the file system. GUI
// thread.

#include <QEasingCurve>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "analysis/common/MVBPMCacheStore.h"
#include "analysis/display/MVAnalysisDisplayTexts.h"
#include "analysis/tempo/MVBPMAnalysisResult.h"
#include "analysis/tempo/MVBPMAnalysisTask.h"
#include "app/mainwindow/analysis/MVMainWindowAnalysisKinds.h"
#include "library/MVPlaylistItem.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"

class QMenu;
class QObject;
class QWidget;

using MVBPMAnalysisTaskPtr = std::shared_ptr<MVBPMAnalysisTask>;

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
