#pragma once

// The analysis row of the control panel as the analysis presentation writes it: the BPM, KEY
// and Loudness buttons, the tempo status capsule and the meter link, and the label naming the
// selected track when it is not the one that plays. The tempo status label is the control
// panel's (`MVMainWindowControlPanelViews::tempoStatusLabel`): the row only hangs its reset
// menu on it and shows or hides it. The control panel's builder fills these; every entry is
// null until its view exists and a null view is skipped. GUI thread only.

#include <QLabel>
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
    QPointer<QLabel> tempoStatusLabel;
    QPointer<MVTempoInlineLinkButton> bpmMeterButton;
    QPointer<MVVerticallyCenteredLabel> selectedTempoTrackContextLabel;
    // The host laid out around the context label's change; the window's content view without one.
    QPointer<QWidget> controlPanelContentHostView;
};
