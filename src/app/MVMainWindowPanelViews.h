#pragma once

// The views of the main window's panels that the interface refresh writes, one record per
// panel. The panel builders fill them; every entry is null until its view exists, and every
// reader does nothing with a null view. The title, elapsed-time and status labels and the
// waveform view are the controller's own members. GUI thread only.

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>

#include "ui/controls/MVAccentSlider.h"
#include "ui/panels/MVArtworkCoverView.h"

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
};

struct MVMainWindowSidebarPanelViews {
    QPointer<QAbstractButton> createPlaylistButton;
    QPointer<QAbstractButton> renamePlaylistButton;
    QPointer<QAbstractButton> deletePlaylistButton;
    QPointer<QAbstractButton> addTracksButton;
};
