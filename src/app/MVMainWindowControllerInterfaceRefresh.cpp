// The one refresh that brings the main window in line with the player, the playlists and the
// controller's state: the now-playing title, the timeline, volume and gain, the transport and
// playlist buttons, the status lines and, once the window has been shown, the costlier
// presentation (symbols, help texts, toolbar, ZUNO Mode, artwork, now playing). It only reads
// state and writes views; a label is written only when its text changes and a button image
// only when it differs.

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <cmath>
#include <limits>

#include "app/MVMainWindowController.h"
#include "app/MVPlaylistPlaybackModePresentation.h"
#include "app/mainwindow/MVMainWindowAnalysisPresenter.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVMetadataTextDecoding.h"
#include "library/MVTrackDisplayTitles.h"
#include "services/MVThemeManager.h"
#include "tracklist/MVPlaylistDisplayName.h"
#include "ui/controls/MVContentFadeTransition.h"
#include "ui/controls/MVInterfaceAnimation.h"
#include "ui/panels/MVDrawnSymbolGlyphs.h"
#include "ui/panels/MVPanelPresentation.h"

namespace {

constexpr double kControlImageTransitionDuration = 0.12;
constexpr double kSilentVolume = 0.0001;
constexpr double kLockedGainSliderAlpha = 0.55;
constexpr double kSymbolSizeEpsilon = std::numeric_limits<double>::epsilon();
constexpr double kRefreshedPlaybackModeSymbolPointSize = 16.4;
const char* const kButtonImageProperty = "MVButtonImage";

std::string text(const std::function<std::string()>& source)
{
    return source ? source() : std::string();
}

MVControlAccessibilityTexts accessibilityTexts(const QAbstractButton* button)
{
    MVControlAccessibilityTexts texts;
    texts.accessibilityLabel = button->accessibleName().toStdString();
    texts.accessibilityTitle = button->text().toStdString();
    texts.toolTip = button->toolTip().toStdString();
    return texts;
}

// A view's alpha: below 1 through an opacity effect of its own, 1 without one.
void setAlphaValue(QWidget* view, double alpha)
{
    if (view == nullptr) {
        return;
    }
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

void setEnabled(QWidget* view, bool enabled)
{
    if (view != nullptr && view->isEnabled() != enabled) {
        view->setEnabled(enabled);
    }
}

// The system's secondary label colour: the text colour at half strength.
QColor secondaryLabelColor(const QWidget* view)
{
    QColor color = view->palette().color(QPalette::WindowText);
    color.setAlphaF(0.55f);
    return color;
}

QColor accentColor()
{
    const MVThemeColor& accent = MVThemeManager::sharedManager().accentColor();
    return QColor::fromRgbF(float(accent.red), float(accent.green), float(accent.blue), float(accent.alpha));
}

QImage tinted(const QImage& source, const QColor& color)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

} // namespace

void MVMainWindowController::refreshInterface()
{
    refreshInterfaceAllowExpensivePresentationUpdates(m_hasPresentedMainWindow);
}

void MVMainWindowController::refreshInterfaceAllowExpensivePresentationUpdates(bool expensive)
{
    if (m_preparingForTermination) {
        return;
    }
    ++m_interfaceRefreshCount;
    MVMainWindowControlPanelViews& views = m_controlPanelViews;
    const int64_t selectedIndex = selectedPlaylistIndex();
    const MVPlaylistPtr selected = playlistAtIndex(selectedIndex);
    const MVPlaylistItemPtr item = currentPlaybackItem();
    const std::optional<MVURL> url = m_player->currentURL();

    // The now-playing title: the item's, else what the player calls the file, else the title
    // primed at launch, else the playlist's name.
    std::string title = item ? MVTrackDisplayTitleForPlaylistItem(item) : std::string();
    if (title.empty() && url) {
        const bool tuningFork
            = m_refreshHooks.currentPlaybackIsTuningFork && m_refreshHooks.currentPlaybackIsTuningFork();
        std::string raw = tuningFork ? MVTuningForkDisplayName() : m_player->displayName();
        if (raw.empty() || MVMetadataStringLooksCorrupted(raw)) {
            raw = url->lastPathComponent();
        }
        title = MVTrackDisplayTitleForRawTitle(raw, url);
    }
    if (!title.empty()) {
        m_primedTitle.reset();
    } else if (m_primedTitle && !m_primedTitle->empty()) {
        title = *m_primedTitle;
    }
    if (title.empty()) {
        title = selected ? selected->name() : MVLocalizedPair("临时歌单", "Temporary Playlist");
    }
    m_resolvedNowPlayingTitle = title;
    m_timeline->updateNowPlayingTitlePresentation(m_resolvedNowPlayingTitle);

    emit nowPlayingTitleDidRefresh();
    m_timeline->refreshPlaybackTimelineAllowPositionQuery(expensive, expensive);
    refreshVolumePresentationAllowExpensivePresentationUpdates(expensive);

    const bool gainUnlocked = m_player->isGainUnlocked();
    if (views.gainSlider) {
        views.gainSlider->setDoubleValue(m_player->gainDB());
        setEnabled(views.gainSlider, gainUnlocked);
        setAlphaValue(views.gainSlider, gainUnlocked ? 1.0 : kLockedGainSliderAlpha);
    }
    MVUpdateLabelTextIfNeeded(views.gainValueLabel, text(m_refreshHooks.formattedGainDecibelValueString));

    const int64_t mode = selected ? int64_t(selected->playbackMode()) : 0;
    const bool hasMedia = url.has_value();
    const bool selectedPlayable = playlistHasPlayableTracks(selected);
    int64_t navigationIndex = playlistIndexForCurrentPlayback();
    if (navigationIndex == MVNotFound) {
        navigationIndex = selectedIndex;
    }
    const bool navigationPlayable = playlistHasPlayableTracks(playlistAtIndex(navigationIndex));

    setEnabled(views.playPauseButton, hasMedia || selectedPlayable);
    const bool hasDuration = m_player->duration() > 0;
    setEnabled(views.rewindSeekButton, hasDuration);
    setEnabled(views.forwardSeekButton, hasDuration);
    setEnabled(views.previousButton, navigationPlayable);
    setEnabled(views.nextButton, navigationPlayable);
    setEnabled(views.playbackModeButton, selected != nullptr);

    const bool single = playlistSelectionCoordinator().selectionIndexes().size() == 1;
    const bool idle = !m_managedLibraryOperation.managedLibraryOperationInProgress;
    const bool editable = selected != nullptr && !selected->isTemporary() && single && idle;
    m_sidebar->updateActionButtonsEnabled(idle, editable, selected != nullptr && single);

    refreshNowPlayingStatusPresentation();

    if (QAbstractButton* playPause = views.playPauseButton) {
        const MVControlAccessibilityTexts texts = accessibilityTexts(playPause);
        mv_applySymbolToButton(playPause, m_player->state() == MVAudioPlayerStatePlaying ? "pause.fill" : "play.fill",
            15, MVSymbolWeight::Bold, MVControlAccessibilityDescription(&texts, std::nullopt), std::nullopt);
    }

    if (!expensive) {
        return;
    }
    if (m_refreshHooks.refreshToolbarButtons) {
        m_refreshHooks.refreshToolbarButtons();
    }
    m_artwork->setZunoModeEnabled(m_appearance.zunoModeEnabled);
    if (QAbstractButton* lock = views.gainLockButton) {
        const std::string symbol = gainUnlocked ? "lock.open.fill" : "lock.fill";
        const double size = gainUnlocked ? 12.4 : 15.0;
        if (m_symbolCache.lastGainLockSymbolName != symbol
            || std::abs(size - m_symbolCache.lastGainLockSymbolPointSize) > kSymbolSizeEpsilon
            || m_symbolCache.lastGainLockSymbolUsesAccentTint != gainUnlocked) {
            const std::string help = gainUnlocked
                ? MVLocalizedPair("锁定增益并恢复 0 dB", "Lock gain and restore 0 dB.")
                : MVLocalizedPair("解锁增益调节", "Unlock gain adjustment.");
            if (m_refreshHooks.setHoverHelpText) {
                m_refreshHooks.setHoverHelpText(lock, help);
            }
            lock->setAccessibleName(QString::fromStdString(help));
            mv_applySymbolToButton(lock, symbol, size, MVSymbolWeight::Semibold, help,
                gainUnlocked ? accentColor() : secondaryLabelColor(lock));
            m_symbolCache.lastGainLockSymbolName = symbol;
            m_symbolCache.lastGainLockSymbolPointSize = size;
            m_symbolCache.lastGainLockSymbolUsesAccentTint = gainUnlocked;
        }
    }
    if (QAbstractButton* modeButton = views.playbackModeButton) {
        const std::string help = MVPlaylistPlaybackModeTooltip(mode);
        if (m_refreshHooks.setHoverHelpText) {
            m_refreshHooks.setHoverHelpText(modeButton, help);
        }
        modeButton->setAccessibleName(QString::fromStdString(help));
        const std::string symbol = MVPlaylistPlaybackModeSymbolName(mode);
        if (m_symbolCache.lastPlaybackModeSymbolName != symbol) {
            const MVSymbolConfiguration configuration = m_refreshHooks.playbackModeButtonSymbolConfiguration
                ? m_refreshHooks.playbackModeButtonSymbolConfiguration()
                : MVSymbolConfiguration{kRefreshedPlaybackModeSymbolPointSize, MVSymbolWeight::Regular};
            mv_applySymbolToButton(
                modeButton, symbol, configuration.pointSize, configuration.weight, help, std::nullopt);
            m_symbolCache.lastPlaybackModeSymbolName = symbol;
        }
    }
    m_artwork->refreshDisplayedArtwork();
    refreshNowPlayingInfo();
}

void MVMainWindowController::refreshVolumePresentationAllowExpensivePresentationUpdates(bool expensive)
{
    MVMainWindowControlPanelViews& views = m_controlPanelViews;
    const double volume = m_player->volume();
    if (views.volumeSlider) {
        views.volumeSlider->setDoubleValue(volume);
    }
    MVUpdateLabelTextIfNeeded(views.volumePercentageLabel, text(m_refreshHooks.formattedVolumePercentageString));
    MVUpdateLabelTextIfNeeded(views.volumeDecibelLabel, text(m_refreshHooks.formattedVolumeDecibelDisplayString));
    if (!expensive || !views.volumeMuteButton) {
        return;
    }
    const bool silent = volume <= kSilentVolume;
    const std::string symbol
        = silent ? "speaker.slash.fill" : (volume < 0.5 ? "speaker.wave.1.fill" : "speaker.wave.2.fill");
    const double size = silent ? 13.5 : 13.0;
    if (m_symbolCache.lastVolumeSymbolName == symbol
        && std::abs(size - m_symbolCache.lastVolumeSymbolPointSize) <= kSymbolSizeEpsilon) {
        return;
    }
    const MVControlAccessibilityTexts texts = accessibilityTexts(views.volumeMuteButton);
    mv_applySymbolToButton(views.volumeMuteButton, symbol, size, MVSymbolWeight::Semibold,
        MVControlAccessibilityDescription(&texts, std::nullopt), std::nullopt);
    m_symbolCache.lastVolumeSymbolName = symbol;
    m_symbolCache.lastVolumeSymbolPointSize = size;
}

void MVMainWindowController::refreshNowPlayingStatusPresentation()
{
    if (m_refreshHooks.resolvedTempoStatusTextForSelectedPlaylist) {
        MVUpdateLabelTextIfNeeded(m_controlPanelViews.tempoStatusLabel,
            m_refreshHooks.resolvedTempoStatusTextForSelectedPlaylist(selectedPlaylist()));
    } else {
        MVUpdateLabelTextIfNeeded(m_controlPanelViews.tempoStatusLabel, std::string());
    }
    m_timeline->refreshWaveformKeyModulationMarkers();
    refreshPlaybackStatusLabel();
    if (m_analysis) {
        analysisPresenter().refreshBPMMeterButton();
        analysisPresenter().refreshSelectedTempoTrackContextPresentation();
    }
}

void MVMainWindowController::refreshPlaybackStatusLabel()
{
    ++m_statusRefreshCount;
    if (!m_statusLabel) {
        return;
    }
    const std::string hover = text(m_refreshHooks.activeHoverHelpText);
    if (!hover.empty()) {
        MVUpdateLabelTextIfNeeded(m_statusLabel, hover);
        return;
    }
    std::optional<std::string> status;
    if (m_refreshHooks.resolvedPlaybackStatusTextForSelectedPlaylist) {
        status = m_refreshHooks.resolvedPlaybackStatusTextForSelectedPlaylist(selectedPlaylist());
    }
    if (!status) {
        // A running managed operation's text first, then the player's own status; without one,
        // the selected playlist's size.
        const auto& managed = m_managedLibraryOperation.managedLibraryStatusText;
        const std::string message = m_player->statusMessage();
        const MVPlaylistPtr playlist = selectedPlaylist();
        if (managed && !managed->empty()) {
            status = *managed;
        } else if (!message.empty()) {
            status = message;
        } else if (m_suppressColdLaunchPlaybackStatusPlaceholder) {
            // The title primed at launch stands alone until the player says something.
            status = std::string();
        } else if (playlist) {
            status = MVLocalizedFormat("当前歌单“%@”共 %lu 首。", "Playlist \"%@\" has %lu tracks.",
                MVPlaylistDisplayName(*playlist), static_cast<unsigned long>(playlist->items().size()));
        } else {
            status = MVLocalizedPair("就绪。", "Ready.");
        }
    }
    MVUpdateLabelTextIfNeeded(m_statusLabel, m_timeline->waveformLoadingStatusSuffix(*status));
}

void MVMainWindowController::mv_applySymbolToButton(QAbstractButton* button, const std::string& symbolName,
    double pointSize, MVSymbolWeight weight, const std::string& description, const std::optional<QColor>& tint)
{
    if (button == nullptr) {
        return;
    }
    if (tint) {
        button->setProperty(MVButtonContentTintColorProperty, *tint);
    }
    const MVSymbolConfiguration configuration{pointSize, weight};
    const MVSymbolImage symbol = MVResolveControlPanelSymbolImage(
        symbolName, description, &configuration, true, 0, 0, button->devicePixelRatioF());
    QImage image = symbol.image;
    if (symbol.isTemplate && !image.isNull()) {
        const QVariant configured = button->property(MVButtonContentTintColorProperty);
        image = tinted(image,
            configured.canConvert<QColor>() ? configured.value<QColor>()
                                            : button->palette().color(QPalette::ButtonText));
        button->setProperty(MVButtonSymbolTemplateImageProperty, symbol.image);
    } else {
        button->setProperty(MVButtonSymbolTemplateImageProperty, QVariant());
    }
    button->setProperty("symbolName", QString::fromStdString(symbolName));
    button->setProperty("symbolPointSize", pointSize);
    transitionButton(button, image);
}

void MVMainWindowController::transitionButton(QAbstractButton* button, const QImage& image)
{
    if (button == nullptr) {
        return;
    }
    const QVariant current = button->property(kButtonImageProperty);
    if (current.isValid() && current.value<QImage>() == image) {
        return;
    }
    ++m_buttonImageTransitionCount;
    MVContentFadeTransition::begin(button, QStringLiteral("contentFade"), kControlImageTransitionDuration,
        MVInterfaceAnimation::cubicBezier(0.42, 0, 0.58, 1), m_interfaceClock);
    button->setProperty(kButtonImageProperty, image);
    const double ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    button->setIcon(QIcon(QPixmap::fromImage(image)));
    button->setIconSize((QSizeF(image.size()) / ratio).toSize());
}
