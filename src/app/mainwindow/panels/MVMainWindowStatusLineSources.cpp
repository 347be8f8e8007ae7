/*
 * Answers the control panel's status questions by asking its sources afresh on each call and
 * keeping no copy of their texts, so an answer follows the operation state, the intake and the
 * timeline as they stand at that moment.
 */
#include "app/mainwindow/panels/MVMainWindowStatusLineSources.h"

#include "app/mainwindow/controller/MVMainWindowControllerState.h"
#include "app/mainwindow/intake/MVMainWindowAudioIntakePresenter.h"
#include "app/mainwindow/playback/MVMainWindowTimelinePresenter.h"

MVMainWindowStatusLineSources::MVMainWindowStatusLineSources(
    const MVMainWindowManagedLibraryOperationState& managedOperation, const MVMainWindowTimelinePresenter& timeline)
    : m_managedOperation(managedOperation)
    , m_timeline(timeline)
{
}

std::optional<std::string> MVMainWindowStatusLineSources::controlPanelOperationStatusText() const
{
    // A running managed operation's text, then a long intake batch's progress.
    const std::optional<std::string>& managed = m_managedOperation.managedLibraryStatusText;
    // An empty text counts as no text, so an operation that left one does not hide the intake's
    // progress.
    if (managed && !managed->empty()) {
        return managed;
    }
    return m_intake ? m_intake->intakeProgressText() : std::nullopt;
}

bool MVMainWindowStatusLineSources::controlPanelHoldsStatusPlaceholder() const
{
    // Without an intake the answer is false and no placeholder is held.
    return m_intake && m_intake->holdsColdLaunchPlaybackStatusPlaceholder();
}

std::string MVMainWindowStatusLineSources::controlPanelStatusWithWaveformLoading(const std::string& status) const
{
    return m_timeline.waveformLoadingStatusSuffix(status);
}
