/*
 * Works out which meter a track shows, taking the playlist item's fields first and a cached tempo
 * result second, and turns it into link titles, tooltips and a visibility test. resolvedMeter
 * merges the two sources; the automatic, override and displayed queries reduce its output to a
 * numerator of 3 or 4, with 0 for no supported meter, and the text functions build on those
 * queries. Nothing is kept between calls, so each query merges afresh. The action context, the
 * unit clamp and the reset menu stand apart from that chain.
 */
#include "app/mainwindow/analysis/MVMainWindowAnalysisSupport.h"

#include <QAction>
#include <QMenu>
#include <cmath>

#include "analysis/display/MVAnalysisDisplayTexts.h"
#include "foundation/MVLocalization.h"

std::string MVTrackContextFilePathForURL(const std::optional<MVURL>& url)
{
    if (!url) {
        return {};
    }
    // Standardising makes different spellings of one file, such as /a/./b and /a/b, give the same
    // path.
    return url->isFileURL() ? url->URLByStandardizingPath().path() : url->path();
}

QVariantMap MVTrackContextAnalysisActionContext(int64_t playlistIndex, int64_t row, const MVPlaylistItemPtr& item,
    const std::optional<MVURL>& url, const std::optional<std::string>& displayName)
{
    QVariantMap context;
    if (!item) {
        return context;
    }
    // The casts matter: int64_t is `long` on some platforms, a type QVariant has no constructor
    // for, while qlonglong is stored the same way everywhere.
    context.insert(QStringLiteral("playlistIndex"), qlonglong(playlistIndex));
    context.insert(QStringLiteral("trackIndex"), qlonglong(row));
    context.insert(QStringLiteral("filePath"), QString::fromStdString(MVTrackContextFilePathForURL(url)));
    // An absent signature or display name is stored as an empty string, so an item's context has
    // the same eight keys whatever is known about it.
    context.insert(
        QStringLiteral("metadataSignature"), QString::fromStdString(item->metadataSignature().value_or(std::string())));
    context.insert(QStringLiteral("playbackChannelIndex"), qlonglong(item->playbackChannelIndex()));
    context.insert(QStringLiteral("preferredMeterNumerator"), qlonglong(item->preferredMeterNumerator()));
    context.insert(QStringLiteral("preferredMeterDenominator"), qlonglong(item->preferredMeterDenominator()));
    context.insert(QStringLiteral("displayName"), QString::fromStdString(displayName.value_or(std::string())));
    return context;
}

int64_t MVNormalizedSupportedMeterNumerator(int64_t numerator, int64_t denominator)
{
    // Both parts must fit: 3/4 gives 3 and 4/4 gives 4, while 3/8, 6/8 and 0/0 give 0.
    return (numerator == 3 || numerator == 4) && denominator == 4 ? numerator : 0;
}

int64_t MVAlternateMeterNumerator(int64_t numerator)
{
    return numerator == 4 ? 3 : numerator == 3 ? 4 : 0;
}

namespace {

// The merged values are raw: they may still hold an unsupported meter or a number below 0, so
// readers pass each pair through MVNormalizedSupportedMeterNumerator before using it.
struct ResolvedMeter {
    int64_t detectedNumerator = 0;
    int64_t detectedDenominator = 0;
    int64_t preferredNumerator = 0;
    int64_t preferredDenominator = 0;
    bool overridden = false;
};

ResolvedMeter resolvedMeter(const MVPlaylistItem& item, const MVBPMAnalysisResultPtr& cached)
{
    // Each field falls back by itself, so an item with 3 and 0 beside a cached 4/4 resolves to
    // 3/4. Without a cached result the item's value is returned even when it is 0 or less.
    const auto pick = [&](int64_t own, int64_t (MVBPMAnalysisResult::*fallback)() const) {
        return own > 0 || !cached ? own : ((*cached).*fallback)();
    };
    ResolvedMeter meter;
    // A meter is detected with a tempo only; an item written from an earlier version's result
    // without a tempo may still carry one.
    if (item.hasBPM() || (cached && cached->hasBPM())) {
        meter.detectedNumerator = pick(item.detectedMeterNumerator(), &MVBPMAnalysisResult::detectedMeterNumerator);
        meter.detectedDenominator
            = pick(item.detectedMeterDenominator(), &MVBPMAnalysisResult::detectedMeterDenominator);
    }
    // The preferred pair is read outside the tempo condition, so a manual meter survives on a
    // track for which no tempo was found.
    meter.preferredNumerator = pick(item.preferredMeterNumerator(), &MVBPMAnalysisResult::preferredMeterNumerator);
    meter.preferredDenominator
        = pick(item.preferredMeterDenominator(), &MVBPMAnalysisResult::preferredMeterDenominator);
    meter.overridden = item.meterWasOverridden() || (cached && cached->meterWasOverridden());
    return meter;
}

std::string meterText(int64_t numerator)
{
    // The denominator can be fixed because normalised numerators belong to 3/4 or 4/4 only;
    // callers pass 0 when there is no meter to show.
    return MVAnalysisDisplayMeterString(numerator, 4);
}

} // namespace

int64_t MVResolvedAutomaticMeterNumeratorForTrack(const MVPlaylistItemPtr& item, const MVBPMAnalysisResultPtr& cached)
{
    if (!item) {
        return 0;
    }
    const ResolvedMeter meter = resolvedMeter(*item, cached);
    return MVNormalizedSupportedMeterNumerator(meter.detectedNumerator, meter.detectedDenominator);
}

bool MVTrackUsesResolvedManualMeterOverride(const MVPlaylistItemPtr& item, const MVBPMAnalysisResultPtr& cached)
{
    if (!item) {
        return false;
    }
    const ResolvedMeter meter = resolvedMeter(*item, cached);
    // The flag alone is not enough: with a preferred 6/8 it counts as no override, and the
    // displayed meter falls back to the detected one.
    return meter.overridden
        && MVNormalizedSupportedMeterNumerator(meter.preferredNumerator, meter.preferredDenominator) > 0;
}

int64_t MVDisplayedMeterNumeratorForTrack(const MVPlaylistItemPtr& item, const MVBPMAnalysisResultPtr& cached)
{
    if (!item) {
        return 0;
    }
    // A manual override wins over detection: detected 4/4 with an overriding 3/4 shows 3. The test
    // has already proved the preferred pair supported, so this branch cannot return 0.
    if (MVTrackUsesResolvedManualMeterOverride(item, cached)) {
        const ResolvedMeter meter = resolvedMeter(*item, cached);
        return MVNormalizedSupportedMeterNumerator(meter.preferredNumerator, meter.preferredDenominator);
    }
    return MVResolvedAutomaticMeterNumeratorForTrack(item, cached);
}

bool MVTrackHasPresentableTempoDetails(const MVPlaylistItemPtr& item, const MVBPMAnalysisResultPtr& cached)
{
    if (!item || !item->isPlayable()) {
        return false;
    }
    // A stored result without a tempo is presented too ("No reliable BPM found"): it has no
    // meter to show it by.
    if (item->hasBPM() || cached) {
        return true;
    }
    // Reached only when the item has no tempo and there is no cached result. resolvedMeter then
    // leaves the detected pair at 0, so only a manual override on the item itself can make this
    // true.
    return MVDisplayedMeterNumeratorForTrack(item, cached) > 0;
}

std::string MVFormattedMeterToggleTitle(const MVPlaylistItemPtr& item, const MVBPMAnalysisResultPtr& cached)
{
    return meterText(MVDisplayedMeterNumeratorForTrack(item, cached));
}

std::string MVPlannedMeterDisplayTitleForTrack(const MVPlaylistItemPtr& item, int64_t requestedNumerator,
    int64_t requestedDenominator, const MVBPMAnalysisResultPtr& cached)
{
    // A request that normalises to 0, such as 0/0, stands for going back to the automatic meter.
    const int64_t requested = MVNormalizedSupportedMeterNumerator(requestedNumerator, requestedDenominator);
    if (requested > 0) {
        return meterText(requested);
    }
    const int64_t displayed = MVDisplayedMeterNumeratorForTrack(item, cached);
    // Leaving an override shows the other supported meter, so an overriding 3/4 gives the title
    // for 4/4; the detected meter is not consulted. Without an override the title stays as
    // displayed.
    if (MVTrackUsesResolvedManualMeterOverride(item, cached)) {
        const std::string alternate = meterText(MVAlternateMeterNumerator(displayed));
        if (!alternate.empty()) {
            return alternate;
        }
    }
    return meterText(displayed);
}

std::string MVPlannedMeterDisplayToolTipForTrack(const MVPlaylistItemPtr& item, int64_t requestedNumerator,
    int64_t requestedDenominator, const MVBPMAnalysisResultPtr& cached)
{
    if (MVNormalizedSupportedMeterNumerator(requestedNumerator, requestedDenominator) > 0) {
        return MVLocalizedPair("正在按手动拍号重新测速。", "Re-analyzing with a manual meter override.");
    }
    // The request is known to be unsupported here, so the title is the alternate of an override or
    // the displayed meter, never the requested one.
    const std::string title
        = MVPlannedMeterDisplayTitleForTrack(item, requestedNumerator, requestedDenominator, cached);
    if (!title.empty()) {
        return MVLocalizedFormat(
            "正在恢复自动拍号并重新测速（%@）。", "Restoring auto meter and re-analyzing (%@).", title);
    }
    return MVLocalizedPair("正在恢复自动拍号并重新测速。", "Restoring auto meter and re-analyzing.");
}

double MVMainWindowClampedUnit(double value)
{
    // The finite test has to come first: not-a-number fails both comparisons and would be returned
    // unchanged, and positive infinity would become 1 instead of 0.
    if (!std::isfinite(value) || value <= 0) {
        return 0;
    }
    return value >= 1 ? 1 : value;
}

QMenu* MVMainWindowCompactTempoResultResetMenu(
    const std::string& title, QObject* target, const std::function<void(QObject* sender)>& action)
{
    if (title.empty() || target == nullptr || !action) {
        return nullptr;
    }
    auto* menu = new QMenu(QString::fromStdString(title));
    QAction* item = menu->addAction(QString::fromStdString(title));
    item->setEnabled(true);
    // Passing `target` as the context drops the connection when the target is destroyed. The
    // lambda holds its own copy of `action`, so the caller's may go away; the raw `item` stays
    // valid because the connection ends with the item that emits the signal.
    QObject::connect(item, &QAction::triggered, target, [item, action] { action(item); });
    return menu;
}
