// The control panel, built once into the host the window's shell supplies: the title, the
// analysis row and the status line, the utility grid, the bottom row (transport, playback mode,
// volume and gain), the cover and the timeline row, placed by the panel's own layout. The
// blocks come from src/ui/panels; here they are wired to the controller's commands.

#include <QHBoxLayout>

#include "app/MVMainWindowController.h"
#include "app/mainwindow/MVMainWindowAnalysisPresenter.h"
#include "foundation/MVStartupProfiler.h"
#include "foundation/MVStoredPreferences.h"
#include "foundation/MVToolbarSlotCatalog.h"
#include "ui/controls/MVAccentSlider.h"
#include "ui/controls/MVInlineActivationView.h"
#include "ui/controls/MVToolbarButton.h"
#include "ui/panels/MVControlPanelBlocks.h"
#include "ui/panels/MVControlPanelLayout.h"
#include "ui/panels/MVFloatingGlassContainerView.h"
#include "ui/panels/MVVerticallyCenteredLabel.h"

namespace {

// Assembles the whole control panel in one pass and connects it. Each block is made by a factory
// or a helper, and its widgets are then entered in the tables of those who use them: the
// controller's views, the analysis row, the timeline and the inline editors. Clicks go back to
// controller methods or command hooks. The order matters, since later steps such as the bottom
// row, the layout and the editor setup use widgets that earlier steps have stored.
constexpr int kBottomRowSpacing = 12;

} // namespace

void MVMainWindowController::configureControlPanel(QWidget* host)
{
    MVStartupProfilerMeasure("MVMainWindowController.buildInterface.configureControlPanel",
        [&] { configureControlPanelShellIfNeeded(host); });
}

void MVMainWindowController::configureControlPanelShellIfNeeded(QWidget* host)
{
    // The title label doubles as the mark that the panel is built. It is set right after the first
    // block is made, so a further call returns here and creates no second set of widgets.
    if (host == nullptr || m_titleLabel) {
        return;
    }
    QPointer<MVMainWindowController> weak(this);
    const MVControlPanelHoverHelpSetter hoverHelp = [weak](QWidget* view, const std::string& text) {
        // The hook is looked up at each call and not copied, so one installed or replaced later is
        // still used. Help text set while there is no hook is dropped.
        if (weak && weak->m_refreshHooks.setHoverHelpText) {
            weak->m_refreshHooks.setHoverHelpText(view, text);
        }
    };
    MVMainWindowControlPanelViews& views = m_controlPanelViews;

    // Title, analysis row, status line.
    const MVControlPanelTitleBlock title = MVMakeControlPanelTitleBlock(host);
    m_titleLabel = title.titleLabel;
    m_statusLabel = title.statusLabel;
    views.tempoStatusLabel = title.tempoStatusLabel;
    views.selectedTempoTrackContextLabel = title.selectedTempoTrackContextLabel;
    views.bpmMeterButton = title.bpmMeterButton;
    views.tempoAnalyzeButton = title.tempoAnalyzeButton;
    views.tempoKeyButton = title.tempoKeyButton;
    views.tempoLoudnessButton = title.tempoLoudnessButton;
    views.tempoStatusCapsuleView = title.tempoStatusCapsuleView;
    views.analysisRow = title.analysisRow;
    // The analysis presentation writes this row: its buttons, capsule, meter link and context
    // label, laid out around the panel's host.
    MVMainWindowAnalysisRowViews& analysisRow = analysisPresenter().rowViews();
    // The presenter gets the same widgets that were just stored in the controller's views. Both
    // tables must name the same objects, or the presenter would update widgets that the panel does
    // not show.
    analysisRow.tempoAnalyzeButton = title.tempoAnalyzeButton;
    analysisRow.tempoKeyButton = title.tempoKeyButton;
    analysisRow.tempoLoudnessButton = title.tempoLoudnessButton;
    analysisRow.tempoStatusCapsuleView = title.tempoStatusCapsuleView;
    analysisRow.tempoStatusLabel = title.tempoStatusLabel;
    analysisRow.bpmMeterButton = title.bpmMeterButton;
    analysisRow.selectedTempoTrackContextLabel = title.selectedTempoTrackContextLabel;
    analysisRow.controlPanelContentHostView = host;
    // The label's function holds a shared pointer of its own, so the clock lives at least as long
    // as the label may ask for the time. Without a clock the label is left as it was made.
    if (const std::shared_ptr<MVInterfaceClock> clock = m_interfaceClock) {
        title.selectedTempoTrackContextLabel->setClock([clock] { return clock->now(); });
    }
    // The analyses are reached through the command hooks, installed with them.
    const auto command = [weak](std::function<void()> MVMainWindowCommandHooks::*hook) {
        // The hook is passed as a pointer to a member and read at the click, so the buttons can be
        // connected before the analyses are installed. Until then a click does nothing.
        return [weak, hook] {
            if (weak && !weak->m_preparingForTermination) {
                // Calling a copy keeps the function alive even if the command replaces its own
                // hook while it runs.
                const std::function<void()> call = weak->commandHooks().*hook;
                if (call) {
                    call();
                }
            }
        };
    };
    connect(title.tempoAnalyzeButton, &QAbstractButton::clicked, this,
        command(&MVMainWindowCommandHooks::analyzeTempoForSelectedTrack));
    connect(title.tempoKeyButton, &QAbstractButton::clicked, this,
        command(&MVMainWindowCommandHooks::analyzeKeyForSelectedTrack));
    connect(title.tempoLoudnessButton, &QAbstractButton::clicked, this,
        command(&MVMainWindowCommandHooks::analyzeLoudnessForSelectedTrack));
    connect(title.bpmMeterButton, &QAbstractButton::clicked, this,
        command(&MVMainWindowCommandHooks::toggleSelectedTrackMeter));

    // The toolbar slot buttons (the grid comes later and takes them).
    m_toolbar->rebuildToolbarButtonsIfNeeded();

    // Transport.
    mv_buildControlPanelTransportBlocks(host);

    // Timeline row.
    const MVControlPanelTimelineRow timeline = MVMakeControlPanelTimelineRow(host, hoverHelp);
    m_timeLabel = timeline.currentTimeLabel;
    views.durationLabel = timeline.durationLabel;
    views.timelineRow = timeline.row;
    // The timeline works on these widgets directly, so the title and both time labels must exist
    // before this call.
    m_timeline->setTimelineViews(m_titleLabel, m_timeLabel, views.durationLabel, timeline.waveformView);
    MVMainWindowInlineEditorViews& editors = m_inlineEditors->inlineEditorViews();
    QPointer<MVMainWindowInlineEditorPresenter> editorPresenter(m_inlineEditors.get());
    editors.currentTimeLabel = timeline.currentTimeLabel;
    editors.currentTimeValueContainer = timeline.currentTime.container;
    editors.currentTimeEditorField = timeline.currentTime.editor;
    editors.currentTimeActivationView = timeline.currentTime.activation;
    // This handler is a stored function and not a Qt connection, so nothing removes it when the
    // presenter goes away. The QPointer turns a late double click into a no-op. The two volume
    // handlers below rely on the same check.
    timeline.currentTime.activation->setDoubleClickHandler([editorPresenter] {
        if (editorPresenter) {
            editorPresenter->beginEditingCurrentTime();
        }
    });

    // Cover.
    QWidget* artwork = m_artwork->buildCoverArtworkBlock(host);
    views.coverArtworkContainerView = m_artwork->coverArtworkContainerView();
    views.coverArtworkView = m_artwork->coverArtworkView();

    // Volume and gain.
    const MVControlPanelVolumeBlock volume = MVMakeControlPanelVolumeBlock(host, hoverHelp);
    views.volumeMuteButton = volume.volumeMuteButton;
    views.gainLockButton = volume.gainLockButton;
    views.volumeSlider = volume.volumeSlider;
    views.gainSlider = volume.gainSlider;
    views.gainValueLabel = volume.gainValueLabel;
    views.volumePercentageLabel = volume.volumePercentageLabel;
    views.volumeDecibelLabel = volume.volumeDecibelLabel;
    views.volumeDecibelUnitLabel = volume.volumeDecibelUnitLabel;
    views.volumeDecibelEditPrefixLabel = volume.volumeDecibelEditPrefixLabel;
    views.volumeBlock = volume.block;
    // The two value labels are listed in both tables, because the controller refers to them and
    // the inline editors work around them.
    editors.volumePercentageLabel = volume.volumePercentageLabel;
    editors.volumeDecibelLabel = volume.volumeDecibelLabel;
    editors.volumePercentageValueContainer = volume.percentage.container;
    editors.volumePercentageEditorField = volume.percentage.editor;
    editors.volumePercentageActivationView = volume.percentage.activation;
    editors.volumeDecibelValueContainer = volume.decibels.container;
    editors.volumeDecibelEditorField = volume.decibels.editor;
    editors.volumeDecibelActivationView = volume.decibels.activation;
    editors.volumeDecibelDisplayContainer = volume.volumeDecibelDisplayContainer;
    editors.volumeDecibelEditContainer = volume.volumeDecibelEditContainer;
    volume.percentage.activation->setDoubleClickHandler([editorPresenter] {
        if (editorPresenter) {
            editorPresenter->beginEditingVolumePercentage();
        }
    });
    volume.decibels.activation->setDoubleClickHandler([editorPresenter] {
        if (editorPresenter) {
            editorPresenter->beginEditingVolumeDecibels();
        }
    });
    // Capturing this is allowed here because the controller is also the context object of the
    // connection, and Qt drops the connection when that object is destroyed.
    connect(volume.volumeMuteButton, &QAbstractButton::clicked, this, [this] { toggleMute(); });
    connect(volume.gainLockButton, &QAbstractButton::clicked, this, [this] { toggleGainLock(); });
    // The value sent with the signal is not passed on. volumeChanged and gainChanged take no
    // argument and have to find the new setting themselves.
    connect(volume.volumeSlider, &MVAccentSlider::userChangedDoubleValue, this, [this] { volumeChanged(); });
    connect(volume.gainSlider, &MVAccentSlider::userChangedDoubleValue, this, [this] { gainChanged(); });

    // The search row may not exist yet when the panel comes first.
    ensureTrackSearchInterfaceConfigured();

    // Bottom row: transport, playback mode, a spacer, the volume block, aligned at the bottom.
    auto* bottomRow = new QWidget(host);
    bottomRow->setObjectName("controlPanelBottomRow");
    auto* row = new QHBoxLayout(bottomRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kBottomRowSpacing);
    // The transport block and the playback mode host must be filled in by now. This method does
    // not set them itself but leaves that to mv_buildControlPanelTransportBlocks.
    row->addWidget(views.transportBlock, 0, Qt::AlignBottom);
    row->addWidget(views.playbackModeHost, 0, Qt::AlignBottom);
    // The stretch takes up the spare width, which keeps the first two blocks on the leading side
    // and the volume block at the far end.
    row->addStretch(1);
    row->addWidget(volume.block, 0, Qt::AlignBottom);
    views.bottomRow = bottomRow;

    // Utility grid.
    auto* grid = new MVControlPanelUtilityGridView(host);
    // The toolbar buttons were made before this grid, so the toolbar learns only here where they
    // belong. The refresh at the end of the method then runs with the grid in place.
    m_toolbar->setToolbarButtonsView(grid);
    views.utilityButtonsGridView = grid;

    // The seven blocks, in this order at the end of the host's children, placed by the layout.
    auto* layout = new MVControlPanelLayout();
    // This one table serves both the layout and the stacking loop below, so a new block needs an
    // entry here to be placed and raised. Every widget in it must exist, as the loop calls raise()
    // on each without a check.
    const std::pair<MVControlPanelBlock, QWidget*> blocks[] = {
        {MVControlPanelBlock::Title, m_titleLabel},
        {MVControlPanelBlock::AnalysisRow, title.analysisRow},
        {MVControlPanelBlock::StatusLine, m_statusLabel},
        {MVControlPanelBlock::UtilityGrid, grid},
        {MVControlPanelBlock::BottomRow, bottomRow},
        {MVControlPanelBlock::ArtworkBlock, artwork},
        {MVControlPanelBlock::TimelineRow, timeline.row},
    };
    for (const auto& [role, view] : blocks) {
        layout->setBlock(role, view);
    }
    // The transport and volume blocks are children of the bottom row and not blocks of their own,
    // but the layout is told about them separately from the row.
    layout->setTransportBlock(views.transportBlock);
    layout->setVolumeBlock(volume.block);
    layout->setPreferredSize(MVControlPanelBlock::UtilityGrid, MVControlPanelUtilityGridView::preferredSize());
    // Qt does not accept a new layout on a widget that already has one, so the old one has to go
    // first. Deleting it leaves the host's child widgets alive, and deleting null is harmless. The
    // host owns the new layout from setLayout on.
    delete host->layout();
    host->setLayout(layout);
    for (const auto& block : blocks) {
        // raise() moves a widget to the end of its siblings. Doing so in table order leaves the
        // title lowest of the seven and the timeline row on top.
        block.second->raise();
    }
    views.layout = layout;

    // The editors are configured only now, when the table of their views has been filled from both
    // the timeline row and the volume block.
    m_inlineEditors->configureInlineEditors();
    m_toolbar->refreshToolbarButtons();
}
