#pragma once

// The views of the main window's panels that the interface refresh writes, one record per
// panel. The panel builders fill them; every entry is null until its view exists, and every
// reader does nothing with a null view. The title, elapsed-time and status labels and the
// waveform view are the controller's own members. GUI thread only.

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>

#include "ui/controls/MVAccentSlider.h"
#include "ui/panels/MVAccentOutlineCapsuleView.h"
#include "ui/panels/MVArtworkCoverView.h"
#include "ui/panels/MVControlPanelBlocks.h"
#include "ui/panels/MVControlPanelLayout.h"
#include "ui/panels/MVTempoActionButton.h"
#include "ui/panels/MVTempoInlineLinkButton.h"
#include "ui/panels/MVVerticallyCenteredLabel.h"

struct MVMainWindowControlPanelViews {
    QPointer<QLabel> durationLabel;
    QPointer<QLabel> tempoStatusLabel;
    QPointer<QAbstractButton> previousButton;
    QPointer<QAbstractButton> rewindSeekButton;
    QPointer<QAbstractButton> playPauseButton;
    QPointer<QAbstractButton> forwardSeekButton;
    QPointer<QAbstractButton> nextButton;
    QPointer<QAbstractButton> playbackModeButton;
    QPointer<QAbstractButton> volumeMuteButton;
    QPointer<MVAccentSlider> volumeSlider;
    QPointer<QLabel> volumePercentageLabel;
    QPointer<QLabel> volumeDecibelLabel;
    QPointer<QAbstractButton> gainLockButton;
    QPointer<MVAccentSlider> gainSlider;
    QPointer<QLabel> gainValueLabel;
    QPointer<QWidget> coverArtworkContainerView;
    QPointer<QWidget> transportBlock;
    QPointer<QWidget> playbackModeHost;
    QPointer<MVArtworkCoverView> coverArtworkView;
    // The rest of the control panel (MVMainWindowControlPanelPresenter builds it). The context
    // label's width "constraint" is its maximum width, 0 until the analysis presentation
    // widens it.
    QPointer<MVVerticallyCenteredLabel> selectedTempoTrackContextLabel;
    QPointer<MVTempoInlineLinkButton> bpmMeterButton;
    QPointer<MVTempoActionButton> tempoAnalyzeButton;
    QPointer<MVTempoActionButton> tempoKeyButton;
    QPointer<MVTempoActionButton> tempoLoudnessButton;
    QPointer<MVAccentOutlineCapsuleView> tempoStatusCapsuleView;
    QPointer<QWidget> analysisRow;
    QPointer<MVControlPanelUtilityGridView> utilityButtonsGridView;
    QPointer<QWidget> bottomRow;
    QPointer<QWidget> volumeBlock;
    QPointer<QWidget> timelineRow;
    QPointer<QLabel> volumeDecibelUnitLabel;
    QPointer<QLabel> volumeDecibelEditPrefixLabel;
    QPointer<MVControlPanelLayout> layout;
};

struct MVMainWindowSidebarPanelViews {
    QPointer<QAbstractButton> createPlaylistButton;
    QPointer<QAbstractButton> renamePlaylistButton;
    QPointer<QAbstractButton> deletePlaylistButton;
    QPointer<QAbstractButton> addTracksButton;
};
