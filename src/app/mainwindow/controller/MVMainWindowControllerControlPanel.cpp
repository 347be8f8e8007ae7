// The controller's side of the control panel: its wiring makes the panel's presenter, connects
// the transport's requests to playback and navigation and the status line's sources to the panel,
// answers what the status line reads of the window, and hands the parts of the panel that other
// presenters show (the analysis row, the timeline, the cover) to them as the panel is built.

#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/artwork/MVMainWindowArtworkPresenter.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/panels/MVMainWindowControlPanelPresenter.h"
#include "app/mainwindow/panels/MVMainWindowPanelViews.h"
#include "app/mainwindow/panels/MVMainWindowStatusLineSources.h"
#include "app/mainwindow/playback/MVMainWindowPlaybackPresenter.h"
#include "app/mainwindow/playback/MVMainWindowTimelinePresenter.h"
#include "library/MVPlaylist.h"
#include "ui/panels/MVControlPanelBlocks.h"

struct MVMainWindowController::Parts::ControlPanelWiring final : Wiring, MVMainWindowControlPanelPresenterHost {
    explicit ControlPanelWiring(MVMainWindowController& controller)
        : m_controller(controller)
    {
    }

    bool controlPanelWindowWasPresented() const override { return m_controller.m_hasPresentedMainWindow; }
    void controlPanelRefreshInterface() override { m_controller.refreshInterface(); }
    void controlPanelApplyGainUnlocked(bool unlocked, float gainDB) override
    {
        m_controller.applyGainUnlocked(unlocked, gainDB);
    }

    void controlPanelDidBuildTitleBlock(const MVControlPanelTitleBlock& title, QWidget* host) override
    {
        m_controller.m_titleLabel = title.titleLabel;
        // The analysis presentation writes this row: its buttons, capsule, meter link and context
        // label, laid out around the panel's host.
        MVMainWindowAnalysisPresenter* analysis = &m_controller.analysisPresenter();
        MVMainWindowAnalysisRowViews& analysisRow = analysis->rowViews();
        analysisRow.tempoAnalyzeButton = title.tempoAnalyzeButton;
        analysisRow.tempoKeyButton = title.tempoKeyButton;
        analysisRow.tempoLoudnessButton = title.tempoLoudnessButton;
        analysisRow.tempoStatusCapsuleView = title.tempoStatusCapsuleView;
        analysisRow.tempoStatusLabel = title.tempoStatusLabel;
        analysisRow.bpmMeterButton = title.bpmMeterButton;
        analysisRow.selectedTempoTrackContextLabel = title.selectedTempoTrackContextLabel;
        analysisRow.controlPanelContentHostView = host;
        // The row's buttons run the analysis presenter's commands, never once termination began.
        MVMainWindowController* controller = &m_controller;
        const auto command = [controller, analysis](void (MVMainWindowAnalysisPresenter::*run)(QObject*)) {
            return [controller, analysis, run] {
                if (!controller->m_termination.isPreparing()) {
                    (analysis->*run)(nullptr);
                }
            };
        };
        QObject::connect(title.tempoAnalyzeButton, &QAbstractButton::clicked, analysis,
            command(&MVMainWindowAnalysisPresenter::analyzeTempoForSelectedTrack));
        QObject::connect(title.tempoKeyButton, &QAbstractButton::clicked, analysis,
            command(&MVMainWindowAnalysisPresenter::analyzeKeyForSelectedTrack));
        QObject::connect(title.tempoLoudnessButton, &QAbstractButton::clicked, analysis,
            command(&MVMainWindowAnalysisPresenter::analyzeLoudnessForSelectedTrack));
        QObject::connect(title.bpmMeterButton, &QAbstractButton::clicked, analysis,
            command(&MVMainWindowAnalysisPresenter::toggleSelectedTrackMeter));
    }

    void controlPanelDidBuildTimelineRow(const MVControlPanelTimelineRow& timeline) override
    {
        // The timeline presentation writes the title, the elapsed and total time and the waveform.
        m_controller.m_parts->timeline->setTimelineViews(
            m_controller.m_titleLabel, timeline.currentTimeLabel, timeline.durationLabel, timeline.waveformView);
        m_controller.m_parts->timeline->setCurrentTimeEditorField(timeline.currentTime.editor);
    }

    QWidget* controlPanelBuildCoverArtworkBlock(QWidget* host) override
    {
        // The artwork presentation builds and writes the cover; the panel's record keeps its views.
        MVMainWindowArtworkPresenter& artwork = *m_controller.m_parts->artwork;
        QWidget* block = artwork.buildCoverArtworkBlock(host);
        MVMainWindowControlPanelViews& views = m_controller.m_parts->controlPanel->controlPanelViews();
        views.coverArtworkContainerView = artwork.coverArtworkContainerView();
        views.coverArtworkView = artwork.coverArtworkView();
        return block;
    }

    void controlPanelEnsureTrackSearchInterface() override { m_controller.ensureTrackSearchInterfaceConfigured(); }

    MVMainWindowController& m_controller;
};

void MVMainWindowController::mv_configureControlPanelPresenter()
{
    Parts::ControlPanelWiring& wiring = m_parts->addWiring(std::make_unique<Parts::ControlPanelWiring>(*this));
    // The status line reads its sources itself: the managed operation, the intake (handed in once
    // it is made) and the timeline's waveform loading.
    m_parts->statusLineSources
        = std::make_unique<MVMainWindowStatusLineSources>(m_managedLibraryOperation, *m_parts->timeline);
    m_parts->controlPanel
        = std::make_unique<MVMainWindowControlPanelPresenter>(wiring, *m_parts->statusLineSources, m_termination,
            m_workingSet, m_player, m_interfaceClock, *m_parts->hoverHelp, *m_parts->toolbar, *m_parts->inlineEditors);
    using Presenter = MVMainWindowControlPanelPresenter;
    Presenter* panel = m_parts->controlPanel.get();
    MVMainWindowPlaybackPresenter* playback = m_parts->playback.get();
    using Playback = MVMainWindowPlaybackPresenter;
    connect(panel, &Presenter::previousTrackRequested, playback, &Playback::previousTrack);
    connect(panel, &Presenter::rewindJumpRequested, playback, &Playback::rewindTransportJump);
    connect(panel, &Presenter::playPauseRequested, this, [this] { m_parts->playback->togglePlayback(); });
    connect(panel, &Presenter::forwardJumpRequested, playback, &Playback::forwardTransportJump);
    connect(panel, &Presenter::nextTrackRequested, playback, &Playback::nextTrack);
    connect(panel, &Presenter::playbackModeCycleRequested, this, [this] { cycleSelectedPlaylistPlaybackMode(); });
    // The status line's sources, each read by the panel itself once it changed: the hovered
    // control, the waveform's loading percentage, and the hover help of an analysis control that
    // a result moved or the loudness display retitled. (The intake's progress text connects when
    // the intake is made; the player's reports with the others, in mv_connectPlayerReports.)
    connect(m_parts->hoverHelp.get(), &MVMainWindowHoverHelpPresenter::activeHoverHelpDidChange, panel,
        &Presenter::refreshPlaybackStatusLabel);
    connect(m_parts->timeline.get(), &MVMainWindowTimelinePresenter::waveformLoadingStatusDidChange, panel,
        &Presenter::refreshPlaybackStatusLabel);
    connect(&analysisPresenter(), &MVMainWindowAnalysisPresenter::analysisRowDidChange, panel,
        &Presenter::refreshPlaybackStatusLabel);
    connect(&analysisPresenter(), &MVMainWindowAnalysisPresenter::loudnessDisplayDidChange, panel,
        &Presenter::refreshPlaybackStatusLabel);
}

void MVMainWindowController::applyGainUnlocked(bool unlocked, float gainDB)
{
    m_player->setGainUnlocked(unlocked, gainDB);
    m_parts->timeline->updateDisplayedWaveformSamplesFromRawWaveformIfNeeded();
    refreshInterface();
}
