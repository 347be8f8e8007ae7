/*
 * Builds the window's control panel from block factories, wires its controls and keeps them in
 * step with the player. `configureControlPanel` runs the build once and leaves the widgets in
 * `m_views`, which the refresh methods then write to. Volume input passes through
 * `applyVolumeGain` to the player and comes back to the slider and labels by the host's refresh or
 * the player's notification; gain changes are handed to the host instead. Button symbols go
 * through `mv_applySymbolToButton` and `mv_transitionButton`, with `m_symbolCache` sparing
 * repeated work, and transport clicks leave as signals for others to act on.
 */
#include "app/mainwindow/panels/MVMainWindowControlPanelPresenter.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <cmath>
#include <limits>

#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/panels/MVMainWindowHoverHelpPresenter.h"
#include "app/mainwindow/panels/MVMainWindowInlineEditorPresenter.h"
#include "app/mainwindow/panels/MVMainWindowToolbarPresenter.h"
#include "app/mainwindow/playback/MVMainWindowTimelinePresenter.h"
#include "app/mainwindow/playback/MVPlaylistPlaybackModePresentation.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "foundation/MVPluralRules.h"
#include "foundation/MVStartupProfiler.h"
#include "foundation/MVVolumeFormatting.h"
#include "playback/MVAudioPlayer.h"
#include "services/MVThemeManager.h"
#include "tracklist/MVPlaylistDisplayName.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/controls/MVAccentSlider.h"
#include "ui/controls/MVContentFadeTransition.h"
#include "ui/controls/MVInlineActivationView.h"
#include "ui/controls/MVInterfaceAnimation.h"
#include "ui/controls/MVInterfaceClock.h"
#include "ui/panels/MVControlPanelBlocks.h"
#include "ui/panels/MVControlPanelLayout.h"
#include "ui/panels/MVControlPanelTransportBlocks.h"
#include "ui/panels/MVDrawnSymbolGlyphs.h"
#include "ui/panels/MVFloatingGlassContainerView.h"
#include "ui/panels/MVPanelPresentation.h"

namespace {

constexpr int kControlPanelBottomRowSpacing = 12;
// At or below this a volume counts as silent.
constexpr float kControlPanelSilentVolume = 0.0001f;
constexpr double kControlImageTransitionDuration = 0.12;
constexpr double kLockedGainSliderAlpha = 0.55;
// The compared sizes are fixed literals such as 12.4 and 15.0, so the smallest tolerance is enough
// to tell a changed size from an equal one.
constexpr double kSymbolSizeEpsilon = std::numeric_limits<double>::epsilon();
const MVSymbolConfiguration kPlaybackModeSymbolConfiguration{16.4, MVSymbolWeight::Regular};
// Dynamic property holding the image last put on a button; `mv_transitionButton` compares the next
// image with it.
const char* const kButtonImageProperty = "MVButtonImage";

// Takes the texts from the button as it stands, so a symbol applied later is described by whatever
// name, title and tooltip the button has at that moment.
MVControlAccessibilityTexts controlPanelButtonTexts(const QAbstractButton* button)
{
    MVControlAccessibilityTexts texts;
    texts.accessibilityLabel = button->accessibleName().toStdString();
    texts.accessibilityTitle = button->text().toStdString();
    texts.toolTip = button->toolTip().toStdString();
    return texts;
}

// A view's alpha: below 1 through an opacity effect of its own, 1 without one.
void setControlPanelAlpha(QWidget* view, double alpha)
{
    if (view == nullptr) {
        return;
    }
    // An effect of another kind casts to null: it is left alone at alpha 1 but replaced by the
    // opacity effect below 1. The widget owns its effect and deletes it when another one or null
    // is set, so `effect` must not be used after that.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (alpha >= 1) {
        if (effect != nullptr) {
            view->setGraphicsEffect(nullptr);
        }
        return;
    }
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

void setControlEnabled(QWidget* view, bool enabled)
{
    if (view != nullptr && view->isEnabled() != enabled) {
        view->setEnabled(enabled);
    }
}

void setControlPanelLabelText(QLabel* label, const std::string& text)
{
    if (label == nullptr) {
        return;
    }
    const QString value = QString::fromStdString(text);
    if (label->text() != value) {
        label->setText(value);
    }
}

// The system's secondary label colour: the text colour at half strength.
QColor controlPanelSecondaryLabelColor(const QWidget* view)
{
    QColor color = view->palette().color(QPalette::WindowText);
    // Replaces whatever alpha the palette colour had instead of multiplying it.
    color.setAlphaF(0.55f);
    return color;
}

QColor controlPanelAccentColor()
{
    const MVThemeColor& accent = MVThemeManager::sharedManager().accentColor();
    return QColor::fromRgbF(float(accent.red), float(accent.green), float(accent.blue), float(accent.alpha));
}

// Recolours a symbol by its shape. SourceIn keeps the coverage of the image and takes the colour
// from the fill: a pixel with alpha 0.5 under a tint of alpha 0.55 ends at about 0.275, and a
// transparent pixel stays transparent. The painter works on its own copy, so the caller's untinted
// image is unchanged.
QImage controlPanelTinted(const QImage& source, const QColor& color)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

} // namespace

MVMainWindowControlPanelPresenter::MVMainWindowControlPanelPresenter(MVMainWindowControlPanelPresenterHost& host,
    const MVMainWindowControlPanelStatusSources& statusSources, const MVWindowTermination& termination,
    const MVPlaylistWorkingSet& workingSet, std::shared_ptr<MVAudioPlayer> player,
    std::shared_ptr<MVInterfaceClock> clock, MVMainWindowHoverHelpPresenter& hoverHelp,
    MVMainWindowToolbarPresenter& toolbar, MVMainWindowInlineEditorPresenter& inlineEditors, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_statusSources(statusSources)
    , m_termination(termination)
    , m_workingSet(workingSet)
    , m_player(std::move(player))
    , m_clock(std::move(clock))
    , m_hoverHelp(hoverHelp)
    , m_toolbar(toolbar)
    , m_inlineEditors(inlineEditors)
{
    // Gives unmuting a level to return to before any volume has been set through this presenter;
    // `toggleMute` still checks that it is audible.
    m_volumeState.lastNonZeroVolumeBeforeMute = MVResolvedLaunchVolumeGain();
    // A volume typed into an inline editor is a volume change like the slider's.
    connect(&m_inlineEditors, &MVMainWindowInlineEditorPresenter::volumeGainCommitted, this,
        &MVMainWindowControlPanelPresenter::applyVolumeGain);
    // The volume follows the player, whoever changed it; the notification may come from any thread.
    connect(&MVNotificationSignal::named(MVAudioPlayerVolumeDidChangeNotification), &MVNotificationSignal::posted, this,
        &MVMainWindowControlPanelPresenter::audioPlayerVolumeDidChange);
    // The seek buttons name the stored steps, whoever stores them; nothing once termination began.
    connect(&MVNotificationSignal::named(MVTransportSeekPreferencesDidChangeNotification),
        &MVNotificationSignal::posted, this, [this] {
            // Tested when the signal is delivered, not when it is posted: a post from another
            // thread is queued to this object's thread, and termination may begin in between.
            if (!m_termination.isPreparing()) {
                updateTransportSeekButtonPresentation();
            }
        });
}

MVMainWindowControlPanelPresenter::~MVMainWindowControlPanelPresenter() = default;

void MVMainWindowControlPanelPresenter::mv_setHoverHelpText(QWidget* view, const std::string& text)
{
    m_hoverHelp.setHoverHelpText(view, text);
}

// ---- Building ----

void MVMainWindowControlPanelPresenter::configureControlPanel(QWidget* host)
{
    MVStartupProfilerMeasure("MVMainWindowController.buildInterface.configureControlPanel",
        [&] { configureControlPanelShellIfNeeded(host); });
}

void MVMainWindowControlPanelPresenter::configureControlPanelShellIfNeeded(QWidget* host)
{
    // The layout doubles as the mark of a finished build, and it is stored only near the end. A
    // null host leaves the mark unset, so a later call with a real host still builds the panel.
    if (host == nullptr || m_views.layout) {
        return;
    }
    QPointer<MVMainWindowControlPanelPresenter> weak(this);
    // The factories receive a copy of this setter and may call it later, so it goes through a weak
    // pointer and does nothing once the presenter is gone.
    const MVControlPanelHoverHelpSetter hoverHelp = [weak](QWidget* view, const std::string& text) {
        if (weak) {
            weak->mv_setHoverHelpText(view, text);
        }
    };
    MVMainWindowControlPanelViews& views = m_views;

    // Title, analysis row, status line: the analysis presentation and the timeline write them.
    const MVControlPanelTitleBlock title = MVMakeControlPanelTitleBlock(host);
    views.tempoStatusLabel = title.tempoStatusLabel;
    views.selectedTempoTrackContextLabel = title.selectedTempoTrackContextLabel;
    views.bpmMeterButton = title.bpmMeterButton;
    views.tempoAnalyzeButton = title.tempoAnalyzeButton;
    views.tempoKeyButton = title.tempoKeyButton;
    views.tempoLoudnessButton = title.tempoLoudnessButton;
    views.tempoStatusCapsuleView = title.tempoStatusCapsuleView;
    views.analysisRow = title.analysisRow;
    if (const std::shared_ptr<MVInterfaceClock> clock = m_clock) {
        title.selectedTempoTrackContextLabel->setClock(clock);
    }
    m_statusLabel = title.statusLabel;
    m_host.controlPanelDidBuildTitleBlock(title, host);

    // The toolbar slot buttons (the grid comes later and takes them).
    m_toolbar.rebuildToolbarButtonsIfNeeded();

    // Transport.
    mv_buildTransportBlocks(host);

    // Timeline row.
    const MVControlPanelTimelineRow timeline = MVMakeControlPanelTimelineRow(host, hoverHelp);
    views.durationLabel = timeline.durationLabel;
    views.timelineRow = timeline.row;
    m_host.controlPanelDidBuildTimelineRow(timeline);
    // A reference into the inline editor presenter's own table. The timeline part is filled here
    // and the volume part further down; both must be in place before `configureInlineEditors` runs
    // at the end of the build.
    MVMainWindowInlineEditorViews& editors = m_inlineEditors.inlineEditorViews();
    editors.currentTimeLabel = timeline.currentTimeLabel;
    editors.currentTimeValueContainer = timeline.currentTime.container;
    editors.currentTimeEditorField = timeline.currentTime.editor;
    editors.currentTimeActivationView = timeline.currentTime.activation;
    connect(timeline.currentTime.activation, &MVInlineActivationView::doubleClicked, &m_inlineEditors,
        &MVMainWindowInlineEditorPresenter::beginEditingCurrentTime);

    // Cover.
    QWidget* artwork = m_host.controlPanelBuildCoverArtworkBlock(host);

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
    // These two labels are registered in both tables: `m_views` for the text that a volume refresh
    // writes, and here for the presenter that edits the values in place.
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
    connect(volume.percentage.activation, &MVInlineActivationView::doubleClicked, &m_inlineEditors,
        &MVMainWindowInlineEditorPresenter::beginEditingVolumePercentage);
    connect(volume.decibels.activation, &MVInlineActivationView::doubleClicked, &m_inlineEditors,
        &MVMainWindowInlineEditorPresenter::beginEditingVolumeDecibels);
    // The mute and lock clicks and the slider changes below carry no value into the slots; each
    // slot reads the current state from the player or the slider itself.
    connect(volume.volumeMuteButton, &QAbstractButton::clicked, this, [this] { toggleMute(); });
    connect(volume.gainLockButton, &QAbstractButton::clicked, this, [this] { toggleGainLock(); });
    connect(volume.volumeSlider, &MVAccentSlider::userChangedDoubleValue, this, [this] { volumeChanged(); });
    connect(volume.gainSlider, &MVAccentSlider::userChangedDoubleValue, this, [this] { gainChanged(); });
    volume.volumeSlider->setInterfaceClock(m_clock);
    volume.gainSlider->setInterfaceClock(m_clock);

    // The search row may not exist yet when the panel comes first.
    m_host.controlPanelEnsureTrackSearchInterface();

    // Bottom row: transport, playback mode, a spacer, the volume block, aligned at the bottom.
    auto* bottomRow = new QWidget(host);
    bottomRow->setObjectName("controlPanelBottomRow");
    auto* row = new QHBoxLayout(bottomRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kControlPanelBottomRowSpacing);
    // Adding a block to this layout also moves it from the host to `bottomRow`, so the transport,
    // mode and volume parts are then placed by the row and not by the panel layout directly.
    row->addWidget(views.transportBlock, 0, Qt::AlignBottom);
    row->addWidget(views.playbackModeHost, 0, Qt::AlignBottom);
    row->addStretch(1);
    row->addWidget(volume.block, 0, Qt::AlignBottom);
    views.bottomRow = bottomRow;

    // Utility grid.
    auto* grid = new MVControlPanelUtilityGridView(host);
    // The toolbar made its slot buttons earlier in the build; from here it also has the view that
    // holds them, so the refresh at the end has both.
    m_toolbar.setToolbarButtonsView(grid);
    views.utilityButtonsGridView = grid;

    // The seven blocks, in this order at the end of the host's children, placed by the layout.
    auto* layout = new MVControlPanelLayout();
    const std::pair<MVControlPanelBlock, QWidget*> blocks[] = {
        {MVControlPanelBlock::Title, title.titleLabel},
        {MVControlPanelBlock::AnalysisRow, title.analysisRow},
        {MVControlPanelBlock::StatusLine, title.statusLabel},
        {MVControlPanelBlock::UtilityGrid, grid},
        {MVControlPanelBlock::BottomRow, bottomRow},
        {MVControlPanelBlock::ArtworkBlock, artwork},
        {MVControlPanelBlock::TimelineRow, timeline.row},
    };
    for (const auto& [role, view] : blocks) {
        layout->setBlock(role, view);
    }
    // Both are already inside the bottom row, which is why they are registered apart from the
    // seven blocks that the layout places.
    layout->setTransportBlock(views.transportBlock);
    layout->setVolumeBlock(volume.block);
    layout->setPreferredSize(MVControlPanelBlock::UtilityGrid, MVControlPanelUtilityGridView::preferredSize());
    // A widget refuses a new layout while it still has one, so the old one has to go first.
    // Deleting it leaves the widgets it managed alive, and deleting null is harmless when there
    // was none.
    delete host->layout();
    host->setLayout(layout);
    // Each raise moves a block behind its siblings in the child list and on top in the stacking.
    // After the loop the title is the lowest of the seven and the timeline row the highest, so the
    // order of the array matters here too.
    for (const auto& block : blocks) {
        block.second->raise();
    }
    views.layout = layout;

    m_inlineEditors.configureInlineEditors();
    m_toolbar.refreshToolbarButtons();
}

void MVMainWindowControlPanelPresenter::mv_buildTransportBlocks(QWidget* host)
{
    // Has its own guard, the play button, besides the one in the shell: a second call must not
    // create another set of buttons and connect their signals again.
    if (host == nullptr || m_views.playPauseButton) {
        return;
    }
    QPointer<MVMainWindowControlPanelPresenter> weak(this);
    const MVControlPanelHoverHelpSetter hoverHelp = [weak](QWidget* view, const std::string& text) {
        if (weak) {
            weak->mv_setHoverHelpText(view, text);
        }
    };
    const MVControlPanelTransportBlock transport = MVMakeControlPanelTransportBlock(host, hoverHelp);
    const MVControlPanelPlaybackModeBlock mode
        = MVMakeControlPanelPlaybackModeBlock(host, kPlaybackModeSymbolConfiguration, hoverHelp);
    MVMainWindowControlPanelViews& views = m_views;
    views.transportBlock = transport.block;
    views.playbackModeHost = mode.host;
    views.previousButton = transport.previousButton;
    views.rewindSeekButton = transport.rewindSeekButton;
    views.playPauseButton = transport.playPauseButton;
    views.forwardSeekButton = transport.forwardSeekButton;
    views.nextButton = transport.nextButton;
    views.playbackModeButton = mode.button;
    // The clicks are only passed on. Nothing is changed on the buttons here; a new play symbol or
    // playback mode shows up with the next panel refresh.
    connect(transport.previousButton, &QToolButton::clicked, this,
        &MVMainWindowControlPanelPresenter::previousTrackRequested);
    connect(transport.rewindSeekButton, &QToolButton::clicked, this,
        &MVMainWindowControlPanelPresenter::rewindJumpRequested);
    connect(
        transport.playPauseButton, &QToolButton::clicked, this, &MVMainWindowControlPanelPresenter::playPauseRequested);
    connect(transport.forwardSeekButton, &QToolButton::clicked, this,
        &MVMainWindowControlPanelPresenter::forwardJumpRequested);
    connect(transport.nextButton, &QToolButton::clicked, this, &MVMainWindowControlPanelPresenter::nextTrackRequested);
    connect(mode.button, &QToolButton::clicked, this, &MVMainWindowControlPanelPresenter::playbackModeCycleRequested);
}

// ---- Presentation ----

void MVMainWindowControlPanelPresenter::refreshControlPanelAllowExpensivePresentationUpdates(
    const MVMainWindowControlPanelPlaylistState& playlists, bool expensive)
{
    MVMainWindowControlPanelViews& views = m_views;
    // Values, enabled states and the play symbol are brought up to date on every call. The mute,
    // lock and mode symbols, and the help texts of the last two, wait for a call with `expensive`
    // set.
    refreshVolumePresentationAllowExpensivePresentationUpdates(expensive);

    const bool gainUnlocked = m_player->isGainUnlocked();
    if (views.gainSlider) {
        views.gainSlider->setDoubleValue(m_player->gainDB());
        setControlEnabled(views.gainSlider, gainUnlocked);
        // An unlocked gain passes 1, which takes the opacity effect off the slider altogether
        // instead of keeping one at full opacity.
        setControlPanelAlpha(views.gainSlider, gainUnlocked ? 1.0 : kLockedGainSliderAlpha);
    }
    setControlPanelLabelText(views.gainValueLabel, m_inlineEditors.formattedGainDecibelValueString());

    // Play needs either something loaded or a selected playlist that can be played, so it can
    // start a playlist from nothing. Seeking needs a known length, and previous and next follow
    // the navigation playlist, whose state arrives separately from that of the selected one.
    const bool hasMedia = m_player->currentURL().has_value();
    setControlEnabled(views.playPauseButton, hasMedia || playlists.selectedPlaylistPlayable);
    const bool hasDuration = m_player->duration() > 0;
    setControlEnabled(views.rewindSeekButton, hasDuration);
    setControlEnabled(views.forwardSeekButton, hasDuration);
    setControlEnabled(views.previousButton, playlists.navigationPlaylistPlayable);
    setControlEnabled(views.nextButton, playlists.navigationPlaylistPlayable);
    setControlEnabled(views.playbackModeButton, playlists.hasSelectedPlaylist);

    // Resolved on every refresh without an entry in the symbol cache; an unchanged image is
    // dropped later by `mv_transitionButton`, so repeated refreshes do not start a fade.
    if (QAbstractButton* playPause = views.playPauseButton) {
        const MVControlAccessibilityTexts texts = controlPanelButtonTexts(playPause);
        // While the output is gone the button offers play, as the sound menu does.
        mv_applySymbolToButton(playPause, m_player->isPresentedAsPlaying() ? "pause.fill" : "play.fill", 15,
            MVSymbolWeight::Bold, MVControlAccessibilityDescription(&texts, std::nullopt), std::nullopt);
    }

    if (!expensive) {
        return;
    }
    if (QAbstractButton* lock = views.gainLockButton) {
        const std::string symbol = gainUnlocked ? "lock.open.fill" : "lock.fill";
        const double size = gainUnlocked ? 12.4 : 15.0;
        // Unlocking goes from `lock.fill` at 15 to `lock.open.fill` at 12.4 with the accent tint,
        // so all three conditions change together. Neither the language nor the accent colour
        // itself is part of the test; text that must follow a new language needs the cached symbol
        // invalidated first.
        if (m_symbolCache.lastGainLockSymbolName != symbol
            || std::abs(size - m_symbolCache.lastGainLockSymbolPointSize) > kSymbolSizeEpsilon
            || m_symbolCache.lastGainLockSymbolUsesAccentTint != gainUnlocked) {
            const std::string help = gainUnlocked
                ? MVLocalizedPair("锁定增益并恢复 0 dB", "Lock gain and restore 0 dB.")
                : MVLocalizedPair("解锁增益调节", "Unlock gain adjustment.");
            mv_setHoverHelpText(lock, help);
            lock->setAccessibleName(QString::fromStdString(help));
            mv_applySymbolToButton(lock, symbol, size, MVSymbolWeight::Semibold, help,
                gainUnlocked ? controlPanelAccentColor() : controlPanelSecondaryLabelColor(lock));
            m_symbolCache.lastGainLockSymbolName = symbol;
            m_symbolCache.lastGainLockSymbolPointSize = size;
            m_symbolCache.lastGainLockSymbolUsesAccentTint = gainUnlocked;
        }
    }
    if (QAbstractButton* modeButton = views.playbackModeButton) {
        // With no playlist selected the button shows mode 0, whatever `selectedPlaybackMode`
        // holds.
        const int64_t mode = playlists.hasSelectedPlaylist ? playlists.selectedPlaybackMode : 0;
        const std::string help = MVPlaylistPlaybackModeTooltip(mode);
        mv_setHoverHelpText(modeButton, help);
        modeButton->setAccessibleName(QString::fromStdString(help));
        const std::string symbol = MVPlaylistPlaybackModeSymbolName(mode);
        // Only the symbol is cached. The help text and accessible name above are written on each
        // expensive refresh and so need no invalidation after a language change.
        if (m_symbolCache.lastPlaybackModeSymbolName != symbol) {
            mv_applySymbolToButton(modeButton, symbol, kPlaybackModeSymbolConfiguration.pointSize,
                kPlaybackModeSymbolConfiguration.weight, help, std::nullopt);
            m_symbolCache.lastPlaybackModeSymbolName = symbol;
        }
    }
}

void MVMainWindowControlPanelPresenter::refreshVolumePresentationAllowExpensivePresentationUpdates(bool expensive)
{
    MVMainWindowControlPanelViews& views = m_views;
    const double volume = m_player->volume();
    if (views.volumeSlider) {
        views.volumeSlider->setDoubleValue(volume);
    }
    setControlPanelLabelText(views.volumePercentageLabel, m_inlineEditors.formattedVolumePercentageString());
    setControlPanelLabelText(views.volumeDecibelLabel, m_inlineEditors.formattedVolumeDecibelDisplayString());
    // The slider and the labels are current by now; only the mute button's symbol is left for
    // expensive refreshes.
    if (!expensive || !views.volumeMuteButton) {
        return;
    }
    // Volume 0 gives the slashed speaker at 13.5, 0.3 gives one wave and 0.5 already gives two,
    // since the comparison is strict. Moving from 0.6 to 0.9 keeps both symbol and size and ends
    // at the cache test below.
    const bool silent = volume <= kControlPanelSilentVolume;
    const std::string symbol
        = silent ? "speaker.slash.fill" : (volume < 0.5 ? "speaker.wave.1.fill" : "speaker.wave.2.fill");
    const double size = silent ? 13.5 : 13.0;
    if (m_symbolCache.lastVolumeSymbolName == symbol
        && std::abs(size - m_symbolCache.lastVolumeSymbolPointSize) <= kSymbolSizeEpsilon) {
        return;
    }
    const MVControlAccessibilityTexts texts = controlPanelButtonTexts(views.volumeMuteButton);
    mv_applySymbolToButton(views.volumeMuteButton, symbol, size, MVSymbolWeight::Semibold,
        MVControlAccessibilityDescription(&texts, std::nullopt), std::nullopt);
    m_symbolCache.lastVolumeSymbolName = symbol;
    m_symbolCache.lastVolumeSymbolPointSize = size;
}

void MVMainWindowControlPanelPresenter::updateTransportSeekButtonPresentation()
{
    QPointer<MVMainWindowControlPanelPresenter> weak(this);
    MVUpdateTransportSeekButtonPresentation(
        m_views.rewindSeekButton, m_views.forwardSeekButton, [weak](QWidget* view, const std::string& text) {
            if (weak) {
                weak->mv_setHoverHelpText(view, text);
            }
        });
}

void MVMainWindowControlPanelPresenter::addLocalizedTextViews(MVInterfacePanelTextViews& views)
{
    views.previousButton = m_views.previousButton;
    views.playPauseButton = m_views.playPauseButton;
    views.nextButton = m_views.nextButton;
    views.playbackModeButton = m_views.playbackModeButton;
    views.volumeMuteButton = m_views.volumeMuteButton;
    QPointer<MVMainWindowControlPanelPresenter> weak(this);
    // The gain lock rewrites its help only with a new symbol: forget the last one, then refresh.
    views.refreshGainLockHelp = [weak] {
        // The refresh goes round through the host because this presenter's own refresh needs the
        // playlist state, which it does not keep.
        if (weak) {
            weak->invalidateGainLockSymbol();
            weak->m_host.controlPanelRefreshInterface();
        }
    };
    views.updateTransportSeekButtons = [weak] {
        if (weak) {
            weak->updateTransportSeekButtonPresentation();
        }
    };
}

void MVMainWindowControlPanelPresenter::mv_applySymbolToButton(QAbstractButton* button, const std::string& symbolName,
    double pointSize, MVSymbolWeight weight, const std::string& description, const std::optional<QColor>& tint)
{
    if (button == nullptr) {
        return;
    }
    // The tint stays on the button as a property, so a later call without one reuses the earlier
    // colour; passing no tint does not clear it.
    if (tint) {
        button->setProperty(MVButtonContentTintColorProperty, *tint);
    }
    const MVSymbolConfiguration configuration{pointSize, weight};
    const MVSymbolImage symbol = MVResolveControlPanelSymbolImage(
        symbolName, description, &configuration, true, 0, 0, button->devicePixelRatioF());
    QImage image = symbol.image;
    // Only template symbols are coloured, with the stored tint or else the button's text colour.
    // The property keeps the uncoloured image, since tinting an already tinted one would apply a
    // translucent colour's alpha twice.
    if (symbol.isTemplate && !image.isNull()) {
        const QVariant configured = button->property(MVButtonContentTintColorProperty);
        image = controlPanelTinted(image,
            configured.canConvert<QColor>() ? configured.value<QColor>()
                                            : button->palette().color(QPalette::ButtonText));
        button->setProperty(MVButtonSymbolTemplateImageProperty, symbol.image);
    } else {
        // An invalid variant removes the dynamic property, so a template image from an earlier
        // symbol does not linger on a button that now shows a finished picture.
        button->setProperty(MVButtonSymbolTemplateImageProperty, QVariant());
    }
    button->setProperty("symbolName", QString::fromStdString(symbolName));
    button->setProperty("symbolPointSize", pointSize);
    mv_transitionButton(button, image);
}

void MVMainWindowControlPanelPresenter::mv_transitionButton(QAbstractButton* button, const QImage& image)
{
    if (button == nullptr) {
        return;
    }
    const QVariant current = button->property(kButtonImageProperty);
    // Images are compared by content, so a newly rendered but identical symbol ends here with no
    // fade and no signal. On the first call the property is not set yet, and the image is taken
    // whatever it is.
    if (current.isValid() && current.value<QImage>() == image) {
        return;
    }
    // Begun before the icon is replaced, while the button still shows the old image.
    MVContentFadeTransition::begin(button, QStringLiteral("contentFade"), kControlImageTransitionDuration,
        MVInterfaceAnimation::cubicBezier(0.42, 0, 0.58, 1), m_clock);
    button->setProperty(kButtonImageProperty, image);
    // The icon size is in logical units: an image 32 pixels wide with a ratio of 2 gives an icon
    // 16 wide. A ratio that is not positive counts as 1, which keeps the division below valid.
    const double ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    button->setIcon(QIcon(QPixmap::fromImage(image)));
    button->setIconSize((QSizeF(image.size()) / ratio).toSize());
    emit buttonImageDidChange(button);
}

// ---- Volume and gain ----

void MVMainWindowControlPanelPresenter::applyVolumeGain(double gain)
{
    // Slider moves, typed values and muting all arrive here. The volume is read back from the
    // player after it is set, so the remembered and stored values are the one the player holds and
    // not the one requested.
    m_player->setVolumeLevel(static_cast<float>(MVClampVolumeGain(gain)));
    const float applied = m_player->volume();
    // A silent result leaves the remembered level alone. Dragging the slider from 0.4 to 0
    // therefore still lets the mute button return to the last audible value that passed through
    // here.
    if (applied > kControlPanelSilentVolume) {
        m_volumeState.lastNonZeroVolumeBeforeMute = applied;
    }
    MVStoreLastUsedVolumeGain(applied);
    m_host.controlPanelRefreshInterface();
}

void MVMainWindowControlPanelPresenter::audioPlayerVolumeDidChange(const MVNotification& notification)
{
    // The notification is shared by name, so a post about another player is ignored. It may also
    // be delivered after termination has begun, when nothing should be updated any more.
    if (m_termination.isPreparing() || notification.object != m_player.get()) {
        return;
    }
    // Until the window has been presented this moves only the slider and labels; the mute symbol
    // is left to a later refresh.
    refreshVolumePresentationAllowExpensivePresentationUpdates(m_host.controlPanelWindowWasPresented());
}

void MVMainWindowControlPanelPresenter::volumeChanged()
{
    if (MVAccentSlider* slider = m_views.volumeSlider) {
        applyVolumeGain(slider->doubleValue());
    }
}

void MVMainWindowControlPanelPresenter::toggleMute()
{
    const float volume = m_player->volume();
    float target = 0.0f;
    // Unmuting tries three levels in turn: the remembered one, the launch volume resolved afresh,
    // then full volume. From 0.8 the first click remembers 0.8 and applies 0, and the second
    // brings 0.8 back. If both the remembered and the launch value are silent, the result is 1.
    if (volume <= kControlPanelSilentVolume) {
        target = m_volumeState.lastNonZeroVolumeBeforeMute > kControlPanelSilentVolume
            ? m_volumeState.lastNonZeroVolumeBeforeMute
            : MVResolvedLaunchVolumeGain();
        // Written as a negated comparison so that a value that is not a number also falls back to
        // full volume.
        if (!(target > kControlPanelSilentVolume)) {
            target = 1.0f;
        }
    } else {
        // Must be noted before the 0 is applied: `applyVolumeGain` does not remember silent
        // levels, and the player no longer has the old one afterwards.
        m_volumeState.lastNonZeroVolumeBeforeMute = volume;
    }
    applyVolumeGain(target);
}

void MVMainWindowControlPanelPresenter::toggleGainLock()
{
    const bool unlock = !m_player->isGainUnlocked();
    // Unlocking hands over the gain the player already has, so the sound does not jump; locking
    // passes 0 dB.
    m_host.controlPanelApplyGainUnlocked(unlock, unlock ? m_player->gainDB() : 0.0f);
}

void MVMainWindowControlPanelPresenter::gainChanged()
{
    MVAccentSlider* slider = m_views.gainSlider;
    if (slider == nullptr) {
        return;
    }
    if (!m_player->isGainUnlocked()) {
        // A locked stage holds 0 dB: the knob goes back.
        slider->setDoubleValue(0);
        return;
    }
    // The lock state is passed along with each gain value, so a slider move repeats `true` to keep
    // the gain unlocked.
    m_host.controlPanelApplyGainUnlocked(true, static_cast<float>(slider->doubleValue()));
}

void MVMainWindowControlPanelPresenter::refreshPlaybackStatusLabel()
{
    // Counts calls, including those made before the label exists and those that leave its text
    // unchanged.
    ++m_statusRefreshCount;
    if (!m_statusLabel) {
        return;
    }
    // Hover help takes precedence over everything else and is shown as it is, without the waveform
    // loading text. An empty help text counts as none.
    const std::string hover = m_hoverHelp.activeHoverHelpText().value_or(std::string());
    if (!hover.empty()) {
        MVUpdateLabelTextIfNeeded(m_statusLabel, hover);
        return;
    }
    // A running operation's text first, then the player's own status; without one, the
    // selected playlist's size.
    std::optional<std::string> status = m_statusSources.controlPanelOperationStatusText();
    // The test is for a missing status, not an empty one: an operation that reports an empty text
    // still keeps the player's message and the playlist size off the label.
    if (!status) {
        const std::string message = m_player->statusMessage();
        const MVPlaylistPtr playlist = m_workingSet.selectedPlaylist();
        if (!message.empty()) {
            status = message;
        } else if (m_statusSources.controlPanelHoldsStatusPlaceholder()) {
            // The title primed at launch stands alone until the player says something.
            status = std::string();
        } else if (playlist) {
            // The cast matches the `%lu` in the formats. In English a count of 1 gives "1 track"
            // and 2 gives "2 tracks", while the Chinese text is the same in both calls; the stored
            // language decides which form is taken.
            const auto count = static_cast<unsigned long>(playlist->items().size());
            status = MVCountTakesSingularForm(MVStoredAppLanguage(), count)
                ? MVLocalizedFormat("当前歌单“%@”共 %lu 首。", "Playlist \"%@\" has %lu track.",
                    MVPlaylistDisplayName(*playlist), count)
                : MVLocalizedFormat("当前歌单“%@”共 %lu 首。", "Playlist \"%@\" has %lu tracks.",
                    MVPlaylistDisplayName(*playlist), count);
        } else {
            status = MVLocalizedPair("就绪。", "Ready.");
        }
    }
    // Each branch above has filled `status`, so it can be read without a check. An empty text
    // takes this path too, so waveform loading can still be reported beside the launch
    // placeholder.
    MVUpdateLabelTextIfNeeded(m_statusLabel, m_statusSources.controlPanelStatusWithWaveformLoading(*status));
}
