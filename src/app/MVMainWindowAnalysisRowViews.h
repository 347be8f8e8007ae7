#pragma once

// The analysis row of the control panel as the analysis presentation writes it: the BPM, KEY
// and Loudness buttons, the tempo status capsule and the meter link, and the label naming the
// selected track when it is not the one that plays. The tempo status label itself is the
// control panel's (`MVMainWindowControlPanelViews::tempoStatusLabel`). The control panel's
// builder fills these; every entry is null until its view exists and a null view is skipped.
// The width the context label's constraint holds is `contextLabelWidth`. GUI thread only.

#include <QPointer>
#include <QWidget>

#include "ui/panels/MVAccentOutlineCapsuleView.h"
#include "ui/panels/MVTempoActionButton.h"
#include "ui/panels/MVTempoInlineLinkButton.h"
#include "ui/panels/MVVerticallyCenteredLabel.h"

struct MVMainWindowAnalysisRowViews {
    QPointer<MVTempoActionButton> tempoAnalyzeButton;
    QPointer<MVTempoActionButton> tempoKeyButton;
    QPointer<MVTempoActionButton> tempoLoudnessButton;
    QPointer<MVAccentOutlineCapsuleView> tempoStatusCapsuleView;
    QPointer<MVTempoInlineLinkButton> bpmMeterButton;
    QPointer<MVVerticallyCenteredLabel> selectedTempoTrackContextLabel;
    // The host laid out around the context label's change; the window's content view without one.
    QPointer<QWidget> controlPanelContentHostView;
};
