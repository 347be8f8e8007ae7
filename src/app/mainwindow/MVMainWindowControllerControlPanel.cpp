// The controller's side of the control panel: it makes the panel's presenter, connects the
// transport's requests to playback and navigation, and hands the parts of the panel that other
// presenters show (the analysis row, the timeline, the cover) to them as the panel is built.

#include "app/mainwindow/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/MVMainWindowArtworkPresenter.h"
#include "app/mainwindow/MVMainWindowController.h"
#include "app/mainwindow/MVMainWindowTimelinePresenter.h"
#include "ui/panels/MVControlPanelBlocks.h"

void MVMainWindowController::mv_configureControlPanelPresenter()
{
    m_controlPanel = std::make_unique<MVMainWindowControlPanelPresenter>(
        static_cast<MVMainWindowControlPanelPresenterHost&>(*this), m_player, m_interfaceClock, *m_hoverHelp,
        *m_toolbar, *m_inlineEditors);
    using Presenter = MVMainWindowControlPanelPresenter;
    Presenter* panel = m_controlPanel.get();
    MVMainWindowPlaybackPresenter* playback = m_playback.get();
    using Playback = MVMainWindowPlaybackPresenter;
    connect(panel, &Presenter::previousTrackRequested, playback, &Playback::previousTrack);
    connect(panel, &Presenter::rewindJumpRequested, playback, &Playback::rewindTransportJump);
    connect(panel, &Presenter::playPauseRequested, this, [this] { m_playback->togglePlayback(); });
    connect(panel, &Presenter::forwardJumpRequested, playback, &Playback::forwardTransportJump);
    connect(panel, &Presenter::nextTrackRequested, playback, &Playback::nextTrack);
    connect(panel, &Presenter::playbackModeCycleRequested, this, [this] { cycleSelectedPlaylistPlaybackMode(); });
}

void MVMainWindowController::controlPanelDidBuildTitleBlock(const MVControlPanelTitleBlock& title, QWidget* host)
{
    m_titleLabel = title.titleLabel;
    // The analysis presentation writes this row: its buttons, capsule, meter link and context
    // label, laid out around the panel's host.
    MVMainWindowAnalysisRowViews& analysisRow = analysisPresenter().rowViews();
    analysisRow.tempoAnalyzeButton = title.tempoAnalyzeButton;
    analysisRow.tempoKeyButton = title.tempoKeyButton;
    analysisRow.tempoLoudnessButton = title.tempoLoudnessButton;
    analysisRow.tempoStatusCapsuleView = title.tempoStatusCapsuleView;
    analysisRow.tempoStatusLabel = title.tempoStatusLabel;
    analysisRow.bpmMeterButton = title.bpmMeterButton;
    analysisRow.selectedTempoTrackContextLabel = title.selectedTempoTrackContextLabel;
    analysisRow.controlPanelContentHostView = host;
    // The row's buttons run the analysis presenter's commands, never once termination began.
    MVMainWindowAnalysisPresenter* analysis = &analysisPresenter();
    const auto command = [this, analysis](void (MVMainWindowAnalysisPresenter::*run)(QObject*)) {
        return [this, analysis, run] {
            if (!m_preparingForTermination) {
                (analysis->*run)(nullptr);
            }
        };
    };
    connect(title.tempoAnalyzeButton, &QAbstractButton::clicked, analysis,
        command(&MVMainWindowAnalysisPresenter::analyzeTempoForSelectedTrack));
    connect(title.tempoKeyButton, &QAbstractButton::clicked, analysis,
        command(&MVMainWindowAnalysisPresenter::analyzeKeyForSelectedTrack));
    connect(title.tempoLoudnessButton, &QAbstractButton::clicked, analysis,
        command(&MVMainWindowAnalysisPresenter::analyzeLoudnessForSelectedTrack));
    connect(title.bpmMeterButton, &QAbstractButton::clicked, analysis,
        command(&MVMainWindowAnalysisPresenter::toggleSelectedTrackMeter));
}

void MVMainWindowController::controlPanelDidBuildTimelineRow(const MVControlPanelTimelineRow& timeline)
{
    m_timeLabel = timeline.currentTimeLabel;
    // The timeline presentation writes the title, the elapsed and total time and the waveform.
    m_timeline->setTimelineViews(m_titleLabel, m_timeLabel, timeline.durationLabel, timeline.waveformView);
}

void MVMainWindowController::applyGainUnlocked(bool unlocked, float gainDB)
{
    m_player->setGainUnlocked(unlocked, gainDB);
    m_timeline->updateDisplayedWaveformSamplesFromRawWaveformIfNeeded();
    refreshInterface();
}

QWidget* MVMainWindowController::controlPanelBuildCoverArtworkBlock(QWidget* host)
{
    // The artwork presentation builds and writes the cover; the panel's record keeps its views.
    QWidget* artwork = m_artwork->buildCoverArtworkBlock(host);
    MVMainWindowControlPanelViews& views = m_controlPanel->controlPanelViews();
    views.coverArtworkContainerView = m_artwork->coverArtworkContainerView();
    views.coverArtworkView = m_artwork->coverArtworkView();
    return artwork;
}
