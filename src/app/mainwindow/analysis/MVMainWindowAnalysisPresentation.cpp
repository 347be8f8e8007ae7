// The analysis row: the tempo's button, the buttons of the kinds stored beside the item (each
// from its descriptor), the tempo status capsule and meter link, their reset menus, the meter
// toggle, the status texts and the context label. Every refresh recomputes the row from the
// selection, the running analyses and the stores.

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QMenu>
#include <algorithm>
#include <cmath>

#include "analysis/display/MVAnalysisDisplayTexts.h"
#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/panels/MVMainWindowHoverHelpPresenter.h"
#include "app/mainwindow/playback/MVMainWindowTimelinePresenter.h"
#include "foundation/MVLocalization.h"
#include "library/MVTrackDisplayTitles.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/controls/MVInterfaceAnimation.h"

namespace {

// Caps the measured text width before the padding is added, so the label can reach 225 in all: a
// hint of 180 gives 185, and one of 300 gives 220 + 5.
constexpr double kContextLabelMaximumWidth = 220;
constexpr double kContextLabelPadding = 5;
constexpr double kContextLabelAnimationDuration = 0.22;

// A missing view is accepted, so callers need no check of their own, and a view already in the
// wanted state is not touched.
void setHidden(QWidget* view, bool hidden)
{
    if (view != nullptr && view->isHidden() != hidden) {
        view->setHidden(hidden);
    }
}

void setEnabled(QWidget* view, bool enabled)
{
    if (view != nullptr && view->isEnabled() != enabled) {
        view->setEnabled(enabled);
    }
}

void setAccessibleLabel(QWidget* view, const std::string& label)
{
    if (view != nullptr) {
        view->setAccessibleName(QString::fromStdString(label));
    }
}

// Walks the hidden flags from the view up through its parents, because a view that is not hidden
// itself still cannot be seen inside a hidden panel. A view that belongs to another window, or a
// null argument, gives false.
bool viewIsVisibleInHierarchy(QWidget* view, QWidget* window)
{
    if (view == nullptr || window == nullptr || view->window() != window) {
        return false;
    }
    for (QWidget* ancestor = view; ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        if (ancestor->isHidden()) {
            return false;
        }
    }
    return true;
}

} // namespace

QEasingCurve MVSelectedTempoTrackContextTimingFunction()
{
    // Built once and copied out on each call. The curve rises quickly and settles slowly, and its
    // control values stay between 0 and 1, so a width or opacity driven by it does not overshoot
    // its target.
    static const QEasingCurve curve = MVInterfaceAnimation::cubicBezier(0.18, 0.84, 0.18, 1.0);
    return curve;
}

bool MVMainWindowViewIsVisibleInHierarchy(QWidget* view, QWidget* window)
{
    return viewIsVisibleInHierarchy(view, window);
}

// Asks about one track, where bpmAnalysisRunning() asks about any. The row needs both: this one
// decides whether the track shows its status, the other whether a new run may start.
bool MVMainWindowAnalysisPresenter::tempoAnalysisOfTrackRunning(const MVPlaylistItemPtr& item) const
{
    // The null check also matters for the comparison at the end, where a run without an item would
    // otherwise match a missing selection.
    if (!item || !bpmAnalysisRunning()) {
        return false;
    }
    if (mv_runningFor<MVTempoAnalysisKind>(item, fileURLForItem(item))) {
        return true;
    }
    // A meter change runs under the new meter's key: the analysed item itself, or what took its
    // place since (an edit of another field), is still this track.
    const MVPlaylistItemPtr& analysed = m_state.run<MVTempoAnalysisKind>().extras.item;
    return analysed == item || (analysed && m_workingSet.currentSuccessorOfTrackItem(analysed) == item);
}

// A stored kind's button: its progress while the selected track's run goes on, its result, or
// what it offers; its reset menu with a result and no run of its kind.
template <typename Kind>
void MVMainWindowAnalysisPresenter::mv_refreshStoredKindButton(
    const MVPlaylistItemPtr& item, const std::optional<MVURL>& url)
{
    // The descriptor names the member that holds the button, so this one body serves each stored
    // kind. Without the button there is nothing to refresh.
    MVTempoActionButton* button = m_views.*Kind::kButton;
    if (button == nullptr) {
        return;
    }
    setHidden(button, false);
    button->setAnalysisProgress(-1);
    // Looked up even while a run goes on, but the order of the cases below lets the run win: a
    // track analysed again shows its progress, not its old result.
    const typename Kind::ResultPtr result = Kind::cachedResult(item, url, MVAnalysisStoreOf<Kind>(m_stores));
    const MVAnalysisRun<Kind>& run = m_state.run<Kind>();
    const MVAnalysisKindButtonTexts<typename Kind::ResultPtr> texts = Kind::buttonTexts();
    const bool playable = item && item->isPlayable();
    bool enabled = true;
    std::string title = texts.idleTitle;
    double progress = -1;
    std::string help;
    std::string label;
    // Only this track's own run disables the button and shows progress. While another track of the
    // same kind is analysed, this button keeps its result or its offer.
    if (playable && mv_runningFor<Kind>(item, url)) {
        enabled = false;
        title = texts.progressTitle(run.progress);
        progress = run.progress;
        help = texts.progressHelp(run.phaseText, progress);
        label = help;
    } else if (playable && Kind::resultIsPresentable(result)) {
        title = texts.resultTitle(result);
        help = texts.resultHelp(result);
        label = help;
    } else if (playable) {
        // The title stays the idle one here and in the last case; only the label and the help tell
        // a playable track from none.
        label = texts.playableLabel();
        help = texts.playableHelp();
    } else {
        enabled = false;
        label = texts.unplayableLabel();
        help = texts.unplayableHelp();
    }
    setEnabled(button, enabled);
    button->setTitle(QString::fromStdString(title));
    button->setAnalysisProgress(progress);
    setAccessibleLabel(button, label);
    m_hoverHelp.setHoverHelpText(button, help);
    // Stricter than the cases above: a run of this kind on whichever track withholds the menu.
    // Nothing here takes an earlier menu away, so the caller must have cleared them first, as
    // refreshBPMMeterButton does.
    if (playable && !mv_running<Kind>() && Kind::resultIsPresentable(result)) {
        const size_t kind = MVAnalysisKindIndex<Kind>;
        // The action carries the kind's index and not this item, so the reset is asked for the
        // selected track rather than for the one captured when the menu was made.
        mv_setResetMenu(
            button, compactTempoResultResetMenuWithAction([kind](MVMainWindowAnalysisPresenter& presenter, QObject*) {
                presenter.resetSelectedTrackResultOfKind(kind);
            }));
    }
}

void MVMainWindowAnalysisPresenter::refreshBPMMeterButton()
{
    // Must come first: the steps below only add menus, and only where there is something to reset,
    // so a menu of the previous selection would otherwise stay.
    clearTempoResultContextMenus();
    const MVMainWindowAnalysisTaskState& state = m_state;
    const auto track = mv_selectedTrack();
    const MVPlaylistItemPtr item = track ? track->item : nullptr;
    const std::optional<MVURL> url = fileURLForItem(item);
    const MVBPMAnalysisResultPtr tempo
        = MVTempoAnalysisKind::cachedResult(item, url, MVAnalysisStoreOf<MVTempoAnalysisKind>(m_stores));
    const MVAnalysisRun<MVTempoAnalysisKind>& tempoRun = m_state.run<MVTempoAnalysisKind>();

    const bool playable = item && item->isPlayable();
    // With track A being analysed and track B selected, anyTempo is true and tempoRunning false: B
    // cannot start a run, but does not claim A's status as its own.
    const bool anyTempo = bpmAnalysisRunning();
    const bool tempoRunning = playable && tempoAnalysisOfTrackRunning(item);
    const std::string tempoKey = MVTempoAnalysisKind::identityKey(item, url);
    // The status text left by an ended run counts only for the track it was recorded for. The
    // empty key is ruled out because it stands for no item and must not match a recorded key.
    const bool override = !tempoKey.empty() && tempoKey == state.bpmStatusOverrideItemKey
        && !state.bpmStatusOverrideText.value_or(std::string()).empty();
    const bool presentable = MVTrackHasPresentableTempoDetails(item, tempo);
    // The BPM button and the status capsule share this one condition with opposite signs, so one
    // of them is shown and the other hidden after each refresh.
    const bool statusShown = playable && (tempoRunning || override || presentable);
    const bool bpmEnabled = playable && !anyTempo;

    MVTempoActionButton* bpmButton = m_views.tempoAnalyzeButton;
    MVAccentOutlineCapsuleView* capsule = m_views.tempoStatusCapsuleView;
    QLabel* statusLabel = m_views.tempoStatusLabel;
    MVTempoInlineLinkButton* meterButton = m_views.bpmMeterButton;

    // 1. Visibility and progress.
    setHidden(bpmButton, statusShown);
    setEnabled(bpmButton, bpmEnabled);
    setHidden(capsule, !statusShown);
    setHidden(statusLabel, !statusShown);
    if (bpmButton != nullptr) {
        bpmButton->setAnalysisProgress(-1);
    }
    if (capsule != nullptr) {
        capsule->setAnalysisProgress(-1);
    }

    // 2. The BPM button's texts.
    std::string help;
    std::string label;
    // The order matters: with a run going on, the second case applies even when nothing playable
    // is selected, so the help speaks of the run before it asks for a selection.
    if (bpmEnabled) {
        help = MVLocalizedPair("对当前选中的歌曲进行 BPM 测速", "Analyze BPM for the selected track");
        label = MVLocalizedPair("分析选中歌曲的 BPM", "Analyze BPM for selected track");
    } else if (anyTempo) {
        help = MVLocalizedPair("正在分析 BPM，请等待当前任务完成。",
            "BPM analysis is already running. Wait for the current task to finish.");
        label = MVLocalizedPair("BPM 分析进行中", "BPM analysis in progress");
        // Both the button and the capsule get the progress, whichever of them is visible, even if
        // the run belongs to another track.
        if (bpmButton != nullptr) {
            bpmButton->setAnalysisProgress(tempoRun.progress);
        }
        if (capsule != nullptr) {
            capsule->setAnalysisProgress(tempoRun.progress);
        }
    } else {
        help = MVLocalizedPair(
            "先选中一首可播放的歌曲，再进行 BPM 测速。", "Select a playable track first, then analyze BPM.");
        label = MVLocalizedPair("先选中歌曲后再分析 BPM", "Select a track before analyzing BPM");
    }
    if (bpmButton != nullptr) {
        m_hoverHelp.setHoverHelpText(bpmButton, help);
        setAccessibleLabel(bpmButton, label);
    }

    // 3. The buttons of the kinds stored beside the item, each with its reset menu.
    MVMainWindowAnalysisKinds::forEach([&]<typename Kind>() {
        // The test has to be made at compile time: the tempo kind has no kButton or buttonTexts,
        // so the call would not compile for it.
        if constexpr (Kind::kStoredBesideItem) {
            mv_refreshStoredKindButton<Kind>(item, url);
        }
    });

    // 4. The tempo's reset menu.
    if (playable && !anyTempo && (override || presentable)) {
        // A leftover status text is enough for this menu, even without a presentable tempo. The
        // same menu is set on the capsule, its label and the meter link, so each offers the same
        // reset.
        QMenu* menu
            = compactTempoResultResetMenuWithAction([](MVMainWindowAnalysisPresenter& presenter, QObject* sender) {
                  presenter.resetSelectedTrackBPMResultFromContextMenu(sender);
              });
        mv_setResetMenu(capsule, menu);
        mv_setResetMenu(statusLabel, menu);
        mv_setResetMenu(meterButton, menu);
    }

    // 5. The meter link.
    if (meterButton != nullptr) {
        // The numerator comes from the item and the cached result, while the denominator is fixed
        // at 4. An empty string means there is no meter to show and hides the link.
        const std::string meter = MVAnalysisDisplayMeterString(MVDisplayedMeterNumeratorForTrack(item, tempo), 4);
        const bool shown = statusShown && playable && !meter.empty();
        setHidden(meterButton, !shown);
        std::string title;
        std::optional<std::string> meterHelp;
        // When the link is hidden, its title and help stay empty and are still written below, so
        // no text of the previous track remains on it.
        if (shown) {
            // A run on whichever track blocks the link, matching the guard in
            // toggleSelectedTrackMeter.
            setEnabled(meterButton, !anyTempo);
            // This track's own run shows the meter it will end with (the run is found by its
            // item too, so a row inserted above it meanwhile changes nothing).
            if (tempoRunning && !tempoRun.extras.meterButtonTitle.value_or(std::string()).empty()) {
                title = *tempoRun.extras.meterButtonTitle;
                meterHelp = tempoRun.extras.meterButtonToolTip;
            } else {
                title = MVFormattedMeterToggleTitle(item, tempo);
                // The help says what a click will do: an automatic meter switches to its
                // alternate, named if there is one, and a manual meter goes back to automatic.
                if (!MVTrackUsesResolvedManualMeterOverride(item, tempo)) {
                    const std::string alternate = MVAnalysisDisplayMeterString(
                        MVAlternateMeterNumerator(MVResolvedAutomaticMeterNumeratorForTrack(item, tempo)), 4);
                    meterHelp = alternate.empty()
                        ? MVLocalizedPair("当前是自动拍号，点击切换拍号并重新测速。",
                            "Auto meter is active. Click to switch meter and re-analyze.")
                        : MVLocalizedFormat("当前是自动拍号，点击切到 %@ 并重新测速。",
                            "Auto meter is active. Click to switch to %@ and re-analyze.", alternate);
                } else {
                    meterHelp = MVLocalizedPair("当前是手动拍号，点击恢复自动拍号并重新测速。",
                        "Manual meter is active. Click to restore auto meter and re-analyze.");
                }
            }
        }
        meterButton->setTitle(QString::fromStdString(title));
        m_hoverHelp.setHoverHelpText(meterButton, meterHelp);
    }
}

void MVMainWindowAnalysisPresenter::toggleSelectedTrackMeter(QObject*)
{
    // Once termination has begun the analysis queues are being cancelled: nothing may start.
    if (m_termination.isPreparing() || bpmAnalysisRunning()) {
        return;
    }
    const auto track = mv_selectedTrack();
    // A new run needs a playable item and a known row; a selection without a track index is left
    // alone.
    if (!track || !track->item->isPlayable() || track->trackIndex == MVNotFound) {
        return;
    }
    const MVBPMAnalysisResultPtr cached = MVTempoAnalysisKind::cachedResult(
        track->item, fileURLForItem(track->item), MVAnalysisStoreOf<MVTempoAnalysisKind>(m_stores));
    // Zero for both asks for the automatic meter. They stay zero when a manual meter is in force,
    // so the same click that sets a manual meter also takes it back.
    int64_t numerator = 0;
    int64_t denominator = 0;
    if (!MVTrackUsesResolvedManualMeterOverride(track->item, cached)) {
        numerator = MVAlternateMeterNumerator(MVResolvedAutomaticMeterNumeratorForTrack(track->item, cached));
        // Without an alternate there is nothing to switch to. Going on would pass 0 and be taken
        // as a request for the automatic meter.
        if (numerator == 0) {
            return;
        }
        denominator = 4;
    }
    beginTempoAnalysisForTrackItem(
        track->item, MVTrackDisplayTitleForPlaylistItem(track->item), track->playlistIndex, numerator, denominator);
}

void MVMainWindowAnalysisPresenter::refreshStatusPresentation()
{
    // The text is set before the next call may unhide the label, so the label does not appear with
    // the previous track's status.
    MVUpdateLabelTextIfNeeded(m_views.tempoStatusLabel,
        resolvedTempoStatusTextForSelectedPlaylist(mv_playlistAtIndex(mv_selectedPlaylistIndex())));
    refreshBPMMeterButton();
    refreshSelectedTempoTrackContextPresentation();
}

void MVMainWindowAnalysisPresenter::mv_analysisDidChange(KeyResults keys)
{
    refreshStatusPresentation();
    // Sent after the row is refreshed, and only on request, so tempo or loudness changes need not
    // make listeners redo their key display.
    if (keys == KeyResults::Changed) {
        emit keyResultsDidChange();
    }
    // Last: the row's controls are where this change put them when the status line reads them.
    emit analysisRowDidChange();
}

std::string MVMainWindowAnalysisPresenter::resolvedTempoStatusTextForSelectedPlaylist(const MVPlaylistPtr&)
{
    const MVMainWindowAnalysisTaskState& state = m_state;
    // The first match wins: a run on whichever track, then the text left by an ended run, then a
    // tempo, then a result without one, then "not analyzed".
    if (bpmAnalysisRunning()) {
        const MVAnalysisRun<MVTempoAnalysisKind>& run = state.run<MVTempoAnalysisKind>();
        const std::string phase = run.phaseText.value_or(std::string());
        // Rounded to the nearest whole percent: a progress of 0.456 gives 45.6 and shows as 46%.
        // Without a phase the text reads "BPM analysis 46%".
        const long percent = long(std::llround(MVMainWindowClampedUnit(run.progress) * 100));
        return MVLocalizedFormat(
            "%@ %ld%%", "%@ %ld%%", phase.empty() ? MVLocalizedPair("BPM 分析", "BPM analysis") : phase, percent);
    }
    MVPlaylistItemPtr track = mv_selectedItem();
    // Only this text falls back to the playing item; the row's buttons go by the selection alone.
    if (!track) {
        track = m_playback.playingItem();
    }
    const std::optional<MVURL> url = fileURLForItem(track);
    const MVBPMAnalysisResultPtr cached
        = MVTempoAnalysisKind::cachedResult(track, url, MVAnalysisStoreOf<MVTempoAnalysisKind>(m_stores));
    const std::string key = MVTempoAnalysisKind::identityKey(track, url);
    // The same test as the override in refreshBPMMeterButton. Change both together, or the capsule
    // could be hidden while there is a text to show, or be shown for a text that is not used.
    if (!key.empty() && key == state.bpmStatusOverrideItemKey && !state.bpmStatusOverrideText.value_or("").empty()) {
        return *state.bpmStatusOverrideText;
    }
    if ((track && track->hasBPM()) || (cached && cached->hasBPM())) {
        // The cached result is preferred to the item's own tempo because it also knows of
        // suspected drift. Past this branch the item must exist and have a tempo, so reading it
        // below needs no further check.
        if (cached && cached->hasBPM()) {
            return MVAnalysisDisplayTempoStatusString(
                true, cached->bpm(), cached->confidence(), cached->tempoDriftSuspected());
        }
        return MVAnalysisDisplayTempoStatusString(true, track->bpm(), track->bpmConfidence(), false);
    }
    // Analysed, but no tempo found; kept apart from the last case, where no analysis result is
    // known.
    if (cached) {
        return MVAnalysisDisplayTempoStatusString(false, 0, 0, false);
    }
    return MVLocalizedPair("未检测 BPM", "BPM not analyzed");
}

std::optional<std::string> MVMainWindowAnalysisPresenter::resolvedSelectedTempoTrackContextTitle() const
{
    const auto selectedTrack = mv_selectedTrack();
    const MVPlaylistItemPtr selected = selectedTrack ? selectedTrack->item : nullptr;
    const MVPlaylistItemPtr playing = m_playback.playingItem();
    // The label names the selected track only when it differs from the playing one, so both must
    // exist.
    if (!selected || !playing) {
        return std::nullopt;
    }
    const int64_t selectedPlaylist = selectedTrack->playlistIndex;
    const int64_t selectedIndex = selectedTrack->trackIndex;
    const int64_t playingPlaylist = m_playback.playingPlaylistIndex();
    // The same row counts as the playing track even if the item objects differ. Positions are
    // compared only while no detached item is set, and MVNotFound is excluded so that two unknown
    // positions do not match.
    if (!m_playback.detachedItem() && selectedPlaylist != MVNotFound && playingPlaylist != MVNotFound
        && selectedIndex != MVNotFound && selectedPlaylist == playingPlaylist
        && selectedIndex == m_playback.playingTrackIndex()) {
        return std::nullopt;
    }
    if (selected == playing) {
        return std::nullopt;
    }
    const int64_t pendingPlaylist = m_playback.pendingImmediatePlaylistIndex();
    const int64_t pendingTrack = m_playback.pendingImmediateTrackIndex();
    // A selected row that is already waiting to be played is treated as the playing one, so the
    // label does not appear for it in the meantime.
    if (pendingPlaylist != MVNotFound && pendingTrack != MVNotFound && pendingPlaylist == selectedPlaylist
        && pendingTrack == selectedIndex) {
        return std::nullopt;
    }
    std::string title = MVTrackDisplayTitleForPlaylistItem(selected);
    if (title.empty()) {
        return std::nullopt;
    }
    return title;
}

bool MVMainWindowAnalysisPresenter::selectedTempoTrackContextAnimating() const
{
    // The animation is created on first use, so it may still be null here.
    return m_contextLabelAnimation && m_contextLabelAnimation->isRunning();
}

void MVMainWindowAnalysisPresenter::refreshSelectedTempoTrackContextPresentation()
{
    MVVerticallyCenteredLabel* label = m_views.selectedTempoTrackContextLabel;
    if (label == nullptr) {
        return;
    }
    const std::string title = resolvedSelectedTempoTrackContextTitle().value_or(std::string());
    // An empty title does not clear the label: the old text stays in place while the label shrinks
    // and fades out. A new text must be set before the width is measured below.
    if (!title.empty() && label->stringValue() != QString::fromStdString(title)) {
        label->setStringValue(QString::fromStdString(title));
    }
    const double targetWidth = title.empty()
        ? 0
        : std::min(std::ceil(double(label->sizeHint().width())), kContextLabelMaximumWidth) + kContextLabelPadding;
    const double targetOpacity = title.empty() ? 0 : 1;
    // Compares with the last targets, not with what is on screen, so a repeated refresh during the
    // animation does not start it again. The flag lets the first refresh through whatever the
    // initial values are.
    if (m_contextLabelApplied && std::abs(m_contextLabelWidth - targetWidth) <= 0.5
        && std::abs(m_contextLabelOpacity - targetOpacity) <= 0.01) {
        return;
    }
    m_contextLabelApplied = true;
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(label->graphicsEffect());
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(label);
        // Starts from the previous target, since the effect's own default is partly transparent.
        // This must happen before m_contextLabelOpacity takes its new value, or the fade would
        // begin at its end.
        effect->setOpacity(m_contextLabelOpacity);
        label->setGraphicsEffect(effect);
    }
    QWidget* host = m_views.controlPanelContentHostView;
    QWidget* window = m_window;
    if (host == nullptr && window != nullptr) {
        host = window;
    }
    // The constraint's constant and the label's opacity are the targets from now on; what the
    // animation shows between them is presentation only.
    const double fromWidth = label->maximumWidth() < QWIDGETSIZE_MAX ? double(label->maximumWidth()) : 0;
    // Both start values are read from the widget, so a change in mid-animation continues from what
    // is shown. A width that was never fixed counts as 0 rather than as Qt's huge maximum.
    const double fromOpacity = effect->opacity();
    m_contextLabelWidth = targetWidth;
    m_contextLabelOpacity = targetOpacity;
    // Holds weak pointers because the animation keeps this function and may outlast the widgets.
    // Activating the host's layout at once moves the neighbours in the same step as the label.
    const auto apply
        = [label = QPointer<MVVerticallyCenteredLabel>(label), effect = QPointer<QGraphicsOpacityEffect>(effect),
              host = QPointer<QWidget>(host)](double width, double opacity) {
              if (label) {
                  label->setFixedWidth(int(std::lround(width)));
              }
              if (effect) {
                  effect->setOpacity(opacity);
              }
              if (host && host->layout() != nullptr) {
                  host->layout()->activate();
              }
          };
    const bool animate = host != nullptr && m_host.analysisPresenterWindowPresented() && window != nullptr
        && window->isVisible() && viewIsVisibleInHierarchy(label, window);
    // The running animation is cancelled before the final values are applied, so that a later step
    // of it cannot overwrite them.
    if (!animate) {
        if (m_contextLabelAnimation) {
            m_contextLabelAnimation->cancel();
        }
        apply(targetWidth, targetOpacity);
        return;
    }
    if (!m_contextLabelAnimation) {
        m_contextLabelAnimation = std::make_unique<MVInterfaceAnimation>(m_clock);
    }
    // Runs a fraction from 0 to 1 and blends both values with it: from width 0 to 185, a fraction
    // of 0.5 gives 92.5, which is applied as 93.
    m_contextLabelAnimation->start(0, 1, kContextLabelAnimationDuration, MVSelectedTempoTrackContextTimingFunction(),
        [apply, fromWidth, fromOpacity, targetWidth, targetOpacity](double t) {
            apply(fromWidth + (targetWidth - fromWidth) * t, fromOpacity + (targetOpacity - fromOpacity) * t);
        });
}
