#pragma once

// The main window's status line sources for the control panel: a running managed operation's
// text (the window's state), else a long intake batch's progress and the launch's placeholder
// (the audio intake's, handed in once it is made), and the waveform's loading percentage (the
// timeline's). GUI thread only; the operation state and the timeline outlive it.

#include <QPointer>

#include "app/mainwindow/panels/MVMainWindowControlPanelPresenter.h"

class MVMainWindowAudioIntakePresenter;
class MVMainWindowTimelinePresenter;
struct MVMainWindowManagedLibraryOperationState;

class MVMainWindowStatusLineSources final : public MVMainWindowControlPanelStatusSources {
public:
    MVMainWindowStatusLineSources(const MVMainWindowManagedLibraryOperationState& managedOperation,
        const MVMainWindowTimelinePresenter& timeline);

    // Until it is set (and once it is gone) no intake has anything to say.
    void setAudioIntake(MVMainWindowAudioIntakePresenter* intake) { m_intake = intake; }

    std::optional<std::string> controlPanelOperationStatusText() const override;
    bool controlPanelHoldsStatusPlaceholder() const override;
    std::string controlPanelStatusWithWaveformLoading(const std::string& status) const override;

private:
    const MVMainWindowManagedLibraryOperationState& m_managedOperation;
    const MVMainWindowTimelinePresenter& m_timeline;
    QPointer<MVMainWindowAudioIntakePresenter> m_intake;
};
