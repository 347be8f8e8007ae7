/*
 * Builds the video window and its controls, places them by hand, and keeps them in step with an
 * audio player that is held weakly. Player reports and window events lead to the refresh methods,
 * which apply the player's session snapshot to the picture, the window's shape and the controls.
 * The shared m_state remembers the presented media, the seek interaction and the timers between
 * those calls. Construction goes from the window to its saved frame, the controls and then the
 * renderer, which needs the picture's sink. Showing the window attaches the renderer to the
 * player, and closing it detaches the renderer again.
 */
#include "ui/video/MVVideoWindowController.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVLocalization.h"
#include "platform/MVUserDefaults.h"
#include "playback/MVAudioPlayer.h"
#include "playback/MVVideoRenderer.h"
#include "services/MVAppearancePreset.h"
#include "ui/controls/MVAccentSlider.h"
#include "ui/controls/MVAppearancePresetDrop.h"
#include "ui/controls/MVDropHostingView.h"
#include "ui/controls/MVInterfaceAnimation.h"
#include "ui/controls/MVMinimizedWindowRestoration.h"
#include "ui/controls/MVModalDialogStacking.h"
#include "ui/controls/MVNotificationSignal.h"
#include "ui/controls/MVSafeSymbolButton.h"
#include "ui/controls/MVSymbolImages.h"
#include "ui/controls/MVWindowFrameAutosave.h"
#include "ui/controls/MVWindowPlacement.h"
#include "ui/video/MVVideoCaptionView.h"
#include "ui/video/MVVideoOverlayBand.h"
#include "ui/video/MVVideoSeekSlider.h"
#include "ui/video/MVVideoView.h"
#include "ui/video/MVVideoWindow.h"
#include "ui/video/MVVideoWindowGeometry.h"

namespace {

// Fixed sizes that mv_layout places from both ends of the bottom band; the seek slider takes what
// they leave.
constexpr int kPlayPauseButtonSize = 32;
constexpr int kTimeLabelWidth = 72;
constexpr int kVolumeSliderWidth = 118;
constexpr int kVolumeIconSize = 18;
constexpr int kBandInset = 16;

QLabel* makeTimeLabel(QWidget* parent, Qt::Alignment alignment)
{
    auto* label = new QLabel(QStringLiteral("00:00:00"), parent);
    label->setAlignment(alignment | Qt::AlignVCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    return label;
}

} // namespace

MVVideoWindowController::MVVideoWindowController(const std::shared_ptr<MVAudioPlayer>& player)
    : MVVideoWindowController(player, Options{})
{
}

// A null player is allowed: the volume connection is skipped and the refresh at the end presents
// an empty session.
MVVideoWindowController::MVVideoWindowController(const std::shared_ptr<MVAudioPlayer>& player, Options options)
    : m_player(player)
    , m_clock(options.clock ? std::move(options.clock) : MVMakeSystemInterfaceClock())
    , m_visibleFrameProvider(std::move(options.visibleFrameProvider))
    , m_alertPresenter(std::move(options.alertPresenter))
{
    m_overlayFade = std::make_unique<MVInterfaceAnimation>(m_clock);
    mv_buildWindow();
    if (player) {
        // The signal is shared by the whole program, so the lambda holds the player weakly and the
        // connection does not keep it alive.
        std::weak_ptr<MVAudioPlayer> weakPlayer = player;
        connect(&MVNotificationSignal::named(MVAudioPlayerVolumeDidChangeNotification), &MVNotificationSignal::posted,
            this, [this, weakPlayer](const MVNotification& note) {
                // Only this window's player: another player's volume is not ours to show.
                const auto player = weakPlayer.lock();
                if (player && note.object == static_cast<const void*>(player.get())) {
                    refreshTransportUIFromAudioPlayer();
                }
            });
    }
    mv_restoreWindowFrame();
    mv_buildControls();
    installTrafficLightButtonsIfNeeded();
    m_renderer = std::make_shared<MVVideoRenderer>(m_videoView->frameSink());
    m_window->trackMouseInWholeWindow();
    refreshFromAudioPlayer();
}

MVVideoWindowController::~MVVideoWindowController()
{
    // The volume connection, both timers and the fade are ended first, so that none of them calls
    // back while the widgets are being deleted.
    disconnect(&MVNotificationSignal::named(MVAudioPlayerVolumeDidChangeNotification), nullptr, this, nullptr);
    m_state.invalidateControlsHideTimer();
    m_state.invalidateTransportRefreshTimer();
    m_overlayFade.reset();
    mv_showCursor();
    if (m_window != nullptr) {
        // The link is cut first, so nothing the window sends during its deletion reaches this
        // half-destroyed controller through it. Deleting the window also deletes the views and
        // controls below it, by Qt's parent ownership.
        m_window->setVideoWindowController(nullptr);
        delete m_window;
    }
}

void MVVideoWindowController::mv_buildWindow()
{
    // Created without a parent, so no other widget deletes it; the controller's destructor does.
    m_window = new MVVideoWindow;
    m_window->setVideoWindowController(this);
    m_window->setWindowTitle(QString::fromStdString(MVLocalizedPair("视频", "Video")));
    m_window->setMinimumSize(static_cast<int>(MVVideoWindowMinimumWidth), static_cast<int>(MVVideoWindowMinimumHeight));
    m_window->resize(
        static_cast<int>(MVVideoWindowInitialContentWidth), static_cast<int>(MVVideoWindowInitialContentHeight));

    m_contentView = new MVDropHostingView(m_window);
    m_contentView->setFileURLValidator(
        [](const MVURL& url) { return MVAppearancePreset::isAppearancePresetFileURL(url); });
    // Of several files dropped at once only the first is applied.
    connect(m_contentView, &MVDropHostingView::filesDropped, this, [this](const std::vector<MVURL>& urls) {
        if (!urls.empty()) {
            applyAppearancePresetFromURL(urls.front());
        }
    });
    // Both filters end in eventFilter: the content view's resizes run the layout, the window's
    // activations put a waiting dialog back in front.
    m_contentView->installEventFilter(this);
    m_window->installEventFilter(this);
}

void MVVideoWindowController::mv_buildControls()
{
    // Sibling widgets stack in the order they are created: the picture lies lowest, the two bands
    // above it, and the caption, made last, on top.
    m_videoView = new MVVideoView(m_contentView);

    m_topBand = new MVVideoOverlayBand(m_contentView);
    m_trafficLightHost = new QWidget(m_topBand);
    // This order becomes the order of m_titleButtons, and installTrafficLightButtonsIfNeeded hands
    // out the rectangles by index.
    for (auto kind :
        {MVVideoTitleButton::Kind::Close, MVVideoTitleButton::Kind::Minimize, MVVideoTitleButton::Kind::Zoom}) {
        auto* button = new MVVideoTitleButton(kind, m_trafficLightHost);
        m_titleButtons.push_back(button);
        connect(button, &MVVideoTitleButton::clicked, this, [this, kind] {
            if (kind == MVVideoTitleButton::Kind::Close) {
                m_window->close();
            } else if (kind == MVVideoTitleButton::Kind::Minimize) {
                m_window->showMinimized();
            } else {
                toggleFullScreen();
            }
        });
    }
    m_titleLabel = new QLabel(m_topBand);
    // Without this a title containing markup would be detected and drawn as rich text.
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont titleFont = m_titleLabel->font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    m_titleLabel->setFont(titleFont);
    QPalette titlePalette = m_titleLabel->palette();
    titlePalette.setColor(QPalette::WindowText, QColor::fromRgbF(1, 1, 1, 0.92f));
    m_titleLabel->setPalette(titlePalette);

    m_bottomBand = new MVVideoOverlayBand(m_contentView);
    // Unlike the connections, this callback has no receiver whose end would disconnect it, so it
    // carries a QPointer and does nothing once the controller is gone.
    m_playPauseButton = MVCreateSafeSymbolButton(
        "play.fill", MVLocalizedPair("播放", "Play"),
        [self = QPointer(this)] {
            if (self) {
                self->togglePlayback();
            }
        },
        m_bottomBand);
    m_seekSlider = new MVVideoSeekSlider(m_bottomBand);
    m_seekSlider->setDoubleRange(0, 1);
    // The begin signal comes before the press moves the knob, so the interaction is already open
    // when the drag's first value arrives.
    connect(m_seekSlider, &MVVideoSeekSlider::interactionDidBegin, this, [this] { beginSeekSliderInteraction(); });
    connect(m_seekSlider, &MVVideoSeekSlider::interactionDidEnd, this, [this] { endSeekSliderInteraction(); });
    connect(m_seekSlider, &MVAccentSlider::userChangedDoubleValue, this, [this] { seekSliderChanged(); });
    m_currentTimeLabel = makeTimeLabel(m_bottomBand, Qt::AlignLeft);
    m_durationLabel = makeTimeLabel(m_bottomBand, Qt::AlignRight);
    m_volumeIcon = new QLabel(m_bottomBand);
    const MVSymbolImage speaker
        = MVResolveCompatibleSymbolImage("speaker.wave.2.fill", MVLocalizedPair("音量", "Volume"), nullptr, true,
            kVolumeIconSize, kVolumeIconSize, m_window->devicePixelRatioF());
    QImage speakerImage = speaker.image;
    if (speaker.isTemplate && !speakerImage.isNull()) {
        // A template image takes the band's white.
        speakerImage = speakerImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter tint(&speakerImage);
        // SourceIn keeps the image's alpha and replaces its colour, hence the conversion to a
        // format with alpha above. The block's end also finishes the painter before the image is
        // turned into a pixmap.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(speakerImage.rect(), Qt::white);
    }
    m_volumeIcon->setPixmap(QPixmap::fromImage(speakerImage));
    m_volumeIcon->setAccessibleName(QString::fromStdString(MVLocalizedPair("音量", "Volume")));
    m_volumeSlider = new MVAccentSlider(m_bottomBand);
    m_volumeSlider->setDoubleRange(0, 1);
    connect(m_volumeSlider, &MVAccentSlider::userChangedDoubleValue, this, [this] { volumeSliderChanged(); });
    m_subtitleCaption = new MVVideoCaptionView(m_contentView);
    m_subtitleCaption->setObjectName(QStringLiteral("MVVideoSubtitleCaption"));
    m_subtitleCaption->hide();
    m_topBand->setOverlayAlpha(0);
    m_bottomBand->setOverlayAlpha(0);
    mv_layout();
}

void MVVideoWindowController::setSubtitleText(const std::string& text)
{
    // The layout runs again only when setCaptionText returns true. An empty cue takes the same
    // path and is hidden there.
    if (m_subtitleCaption == nullptr || !m_subtitleCaption->setCaptionText(text)) {
        return;
    }
    mv_layoutSubtitleCaption();
}

void MVVideoWindowController::mv_layoutSubtitleCaption()
{
    if (m_subtitleCaption == nullptr) {
        return;
    }
    // The cue is shown in full screen only. Since mv_layout ends by calling this method, entering
    // or leaving full screen updates it without a new cue.
    const bool shows = isFullScreen() && !m_subtitleCaption->text().isEmpty();
    if (!shows) {
        m_subtitleCaption->hide();
        return;
    }
    const int width = m_contentView->width();
    const int height = m_contentView->height();
    QFont font = m_subtitleCaption->font();
    // One twenty-second of the height, within limits: 1080 gives 49, 360 gives 16 and is raised to
    // 18, 1440 gives 65 and is held at 56.
    font.setPixelSize(std::clamp(height / 22, 18, 56));
    font.setWeight(QFont::DemiBold);
    // The cue on as few lines as the width allows, centred, at most four fifths of the picture
    // wide and a third high; the view lays it out only when the cue or the room changed.
    const QSize size = m_subtitleCaption->layOut(font, QSize(width * 4 / 5, height / 3));
    // Above the transport band, so that the controls never cover the cue.
    const int bottom = height - static_cast<int>(MVVideoWindowBottomBandHeight) - 24;
    // Placed by its bottom edge, so a cue with more lines grows upwards, away from the controls.
    m_subtitleCaption->setGeometry((width - size.width()) / 2, bottom - size.height(), size.width(), size.height());
    m_subtitleCaption->show();
    m_subtitleCaption->raise();
}

bool MVVideoWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_contentView && event->type() == QEvent::Resize) {
        mv_layout();
    } else if (watched == m_placementAnchor && event->type() == QEvent::WindowActivate && m_window->isVisible()
        && !m_window->isMinimized() && !m_window->isFullScreen()) {
        // A click on the main window (maximized, it covers the screen) raises it: the picture
        // comes back over it, without the keyboard, as a window belonging to it would. A full
        // screen picture stays behind, or the main window could never be reached.
        m_window->raise();
        MVRaiseModalDialogAbove(m_window);
    } else if (watched == m_window && event->type() == QEvent::WindowActivate) {
        // The window manager raises a window it activates when it gets to the request, which can
        // be after the raise of a waiting sheet that followed it: the sheet goes back in front.
        MVRaiseModalDialogAbove(m_window);
    }
    // The base returns false, so this filter only observes and the events still reach their
    // widgets.
    return QObject::eventFilter(watched, event);
}

void MVVideoWindowController::mv_layout()
{
    // The filter on the content view is installed before mv_buildControls makes the views, so a
    // resize can arrive here too early.
    if (m_videoView == nullptr) {
        return;
    }
    // If this changes the content view's size, its resize event comes back through eventFilter and
    // runs the layout again. The geometry matches by then, so it goes no deeper.
    m_contentView->setGeometry(m_window->rect());
    const int width = m_contentView->width();
    const int height = m_contentView->height();
    m_videoView->setGeometry(0, 0, width, height);

    const int top = static_cast<int>(MVVideoWindowTopBandHeight);
    m_topBand->setGeometry(0, 0, width, top);
    const QSize holder = m_trafficLightHost->size().isEmpty() ? QSize(54, 16) : m_trafficLightHost->size();
    m_trafficLightHost->setGeometry(kBandInset, (top - holder.height()) / 2, holder.width(), holder.height());
    // The right() of an integer rectangle is one less than its true edge. With the inset of 16 and
    // a holder 54 wide it is 69, so the edge is 70 and the title starts at 82.
    const int titleX = m_trafficLightHost->geometry().right() + 1 + 12;
    m_titleLabel->setGeometry(titleX, 0, std::max(width - kBandInset - titleX, 0), top);

    const int bottom = static_cast<int>(MVVideoWindowBottomBandHeight);
    m_bottomBand->setGeometry(0, height - bottom, width, bottom);
    const int centreY = bottom / 2;
    m_playPauseButton->setGeometry(
        kBandInset, centreY - kPlayPauseButtonSize / 2, kPlayPauseButtonSize, kPlayPauseButtonSize);
    const int labelHeight = 20;
    const int elapsedX = kBandInset + kPlayPauseButtonSize + 12;
    m_currentTimeLabel->setGeometry(elapsedX, centreY - labelHeight / 2, kTimeLabelWidth, labelHeight);
    // From here the controls are placed from the right edge inwards. At a width of 960 the volume
    // slider starts at 826, its icon at 800 and the duration label at 714.
    const int volumeX = width - kBandInset - kVolumeSliderWidth;
    const int sliderHeight = m_volumeSlider->sizeHint().height();
    m_volumeSlider->setGeometry(volumeX, centreY - sliderHeight / 2, kVolumeSliderWidth, sliderHeight);
    const int iconX = volumeX - 8 - kVolumeIconSize;
    m_volumeIcon->setGeometry(iconX, centreY - kVolumeIconSize / 2, kVolumeIconSize, kVolumeIconSize);
    const int durationX = iconX - 14 - kTimeLabelWidth;
    m_durationLabel->setGeometry(durationX, centreY - labelHeight / 2, kTimeLabelWidth, labelHeight);
    const int seekX = elapsedX + kTimeLabelWidth + 10;
    // Takes the room between the two time labels. At a width of 960 it runs from 142 to 704, which
    // is 562; at 398 or less nothing is left, and the clamp keeps the width from going negative.
    m_seekSlider->setGeometry(seekX, centreY - sliderHeight / 2, std::max(durationX - 10 - seekX, 0), sliderHeight);
    mv_layoutSubtitleCaption();
}

// Geometry

void MVVideoWindowController::installTrafficLightButtonsIfNeeded()
{
    // Runs in full whenever both widgets exist, at construction and again on each window resize,
    // so repeating it must stay harmless.
    if (m_window == nullptr || m_trafficLightHost == nullptr) {
        return;
    }
    std::vector<QSizeF> sizes;
    for (MVVideoTitleButton* button : m_titleButtons) {
        button->show();
        sizes.emplace_back(button->size());
    }
    QSizeF holder;
    const std::vector<QRectF> rects = MVVideoTrafficLightButtonRects(sizes, &holder);
    // The loop is bounded by the rectangles, so the helper must not return more of them than it
    // was given sizes.
    for (size_t index = 0; index < rects.size(); ++index) {
        m_titleButtons[index]->setGeometry(rects[index].toRect());
    }
    // The title starts where the holder ends, so the layout has to follow this resize.
    m_trafficLightHost->resize(holder.toSize());
    mv_layout();
}

QRectF MVVideoWindowController::mv_visibleFrame() const
{
    // A provider given in the options takes the place of the real screen. With neither provider
    // nor screen the result is empty, and callers have to expect that.
    if (m_visibleFrameProvider) {
        return m_visibleFrameProvider();
    }
    QScreen* screen = m_window->screen() != nullptr ? m_window->screen() : QGuiApplication::primaryScreen();
    return screen != nullptr ? QRectF(screen->availableGeometry()) : QRectF();
}

void MVVideoWindowController::updateWindowFrameForVideoContentSize(MVVideoSize size)
{
    // Written as a negated comparison so that NaN is refused too. In full screen the window keeps
    // the screen's size whatever the video's shape.
    if (!(size.width > 0) || !(size.height > 0) || m_window == nullptr || isFullScreen()) {
        return;
    }
    const QRectF current(m_window->geometry());
    const std::optional<QRectF> frame
        = MVVideoWindowFrameForVideoContentSize(size, QSizeF(m_contentView->size()), current, mv_visibleFrame());
    if (!frame) {
        return;
    }
    // Below the minimum a tall video asks for, the window still takes the computed frame.
    m_window->setMinimumSize(std::min(static_cast<int>(MVVideoWindowMinimumWidth), static_cast<int>(frame->width())),
        std::min(static_cast<int>(MVVideoWindowMinimumHeight), static_cast<int>(frame->height())));
    // Qt holds a geometry to the window's minimum size, so the minimum has to be lowered before
    // this call.
    m_window->setGeometry(frame->toRect());
    mv_layout();
}

void MVVideoWindowController::updateVideoPresentationGeometry()
{
    if (m_videoView == nullptr) {
        return;
    }
    // The layout goes first because the pixel size is worked out from the picture view's current
    // rectangle. The renderer is made last in construction, hence the check below.
    mv_layout();
    if (m_renderer) {
        m_renderer->updatePresentationPixelSize(m_videoView->presentationPixelSize());
    }
}

bool MVVideoWindowController::isFullScreen() const
{
    return m_window != nullptr && m_window->isFullScreen();
}

void MVVideoWindowController::toggleFullScreen()
{
    if (m_window == nullptr) {
        return;
    }
    // Only requests the change. The layout and the cursor follow when the window reports its new
    // state and windowDidChangeFullScreen runs.
    if (m_window->isFullScreen()) {
        m_window->showNormal();
    } else {
        m_window->showFullScreen();
    }
}

// Presentation

void MVVideoWindowController::refreshFromAudioPlayer()
{
    refreshVideoSessionPresentationFromAudioPlayer();
    refreshTransportUIFromAudioPlayer();
    updateTransportRefreshTimerState();
}

void MVVideoWindowController::audioPlayerDidReportState()
{
    // The player runs a seek's completion only when nothing overtook it; any state report after
    // a commit means the commit is settled one way or the other.
    m_state.finishSeekCommit();
    // A number taken before this report no longer matches, which tells an earlier commit from a
    // later one.
    ++m_seekCommitGeneration;
    refreshFromAudioPlayer();
}

void MVVideoWindowController::refreshVideoSessionPresentationFromAudioPlayer()
{
    const auto player = m_player.lock();
    // A player that no longer exists is treated like one without video.
    applyVideoSessionSnapshot(player ? player->currentVideoSessionSnapshot() : nullptr);
}

// Brings the window in line with one snapshot, where null means no video. It compares with the
// media and size already presented, so a repeated snapshot leaves the window's frame alone and a
// size chosen by the user survives further state reports.
void MVVideoWindowController::applyVideoSessionSnapshot(const MVVideoSessionSnapshotPtr& snapshot)
{
    if (!snapshot) {
        // Disabling ends a drag in progress, because the slider emits interactionDidEnd from its
        // changeEvent. That happens before the session state is reset below.
        m_seekSlider->setEnabled(false);
        m_playPauseButton->setEnabled(false);
        // A new media (or none) ends a commit that can no longer land.
        if (m_state.presentedVideoMediaURL) {
            m_state.finishSeekCommit();
        }
        m_state.resetVideoSessionPresentation();
        m_videoView->setVideoContentSize({});
        updateVideoPresentationGeometry();
        return;
    }
    m_playPauseButton->setEnabled(true);
    const MVVideoSize natural = snapshot->naturalSize;
    // The first media counts as a change too, since no address has been recorded yet.
    const bool mediaChanged
        = !m_state.presentedVideoMediaURL || !(*m_state.presentedVideoMediaURL == snapshot->mediaURL);
    // Compared apart from the media: if the size is still zero in the first snapshot and known in
    // a later one, the window is fitted then.
    const bool sizeChanged = !(m_videoView->videoContentSize() == natural);
    if (sizeChanged) {
        m_videoView->setVideoContentSize(natural);
    }
    if (natural.width > 0 && natural.height > 0 && !(natural == m_state.appliedAspectRatio)) {
        // No toolkit hint keeps the window's shape while resizing; the ratio is recorded and
        // a free resize letterboxes the picture.
        m_state.appliedAspectRatio = natural;
    }
    // Another media was presented before this one, so a seek committed on it can no longer land.
    if (mediaChanged && m_state.presentedVideoMediaURL) {
        m_state.finishSeekCommit();
    }
    if (mediaChanged || sizeChanged) {
        updateWindowFrameForVideoContentSize(natural);
        // Called separately because the frame update returns early in full screen or without a
        // usable size, while the renderer still needs the new picture size.
        updateVideoPresentationGeometry();
    }
    // Recorded last, since the checks above compare the snapshot with the media presented before
    // it.
    m_state.presentedVideoMediaURL = snapshot->mediaURL;
}

void MVVideoWindowController::ensureVideoRendererAttached()
{
    if (m_state.videoRendererAttached) {
        return;
    }
    // The flag is set only when a player was there to take the renderer, so a call without one is
    // tried again at the next show.
    if (const auto player = m_player.lock()) {
        player->attachVideoRenderer(m_renderer);
        m_state.videoRendererAttached = true;
    }
}

void MVVideoWindowController::showVideoWindow(bool activate)
{
    ensureVideoRendererAttached();
    refreshVideoSessionPresentationFromAudioPlayer();
    refreshTransportUIFromAudioPlayer();
    // Placement is chosen once, at the first show, and only when no saved frame was restored.
    // Later shows leave the window where it was.
    if (!m_hasShownWindow) {
        m_hasShownWindow = true;
        if (!m_restoredFrame) {
            mv_placeBesideAnchor();
        }
    }
    // A window shown without activation keeps the keyboard where the user is working.
    m_window->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    MVRestoreMinimizedWindow(m_window);
    m_window->show();
    m_window->raise();
    if (activate) {
        m_window->activateWindow();
    }
    // The raise above may have put the picture over an open modal dialog, so the dialog is brought
    // forward again.
    MVRaiseModalDialogAbove(m_window);
    // When the window is not activated, this only settles which child receives the keys once it
    // is.
    m_contentView->setFocus(Qt::OtherFocusReason);
    updateVideoPresentationGeometry();
    showControlsOverlayAndScheduleHide();
    updateTransportRefreshTimerState();
}

void MVVideoWindowController::mv_placeBesideAnchor()
{
    const QRectF visible = mv_visibleFrame();
    // Without a usable screen area the window keeps its present geometry.
    if (visible.isEmpty()) {
        return;
    }
    // With no visible anchor to stand beside, the window keeps its size and is centred in the
    // visible frame.
    if (!m_placementAnchor || !m_placementAnchor->isVisible()) {
        QRect frame = m_window->geometry();
        frame.moveCenter(visible.center().toPoint());
        m_window->setGeometry(frame);
        return;
    }
    // Beside the main window where there is room, shrunk as far as the smallest window if need
    // be; else small, where it hides the least of the list and the transport.
    MVWindowPlacementRequest request;
    request.preferredSize = m_window->size();
    request.minimumSize = QSize(int(MVVideoWindowMinimumWidth), int(MVVideoWindowMinimumHeight));
    // Unlike geometry(), frameGeometry() includes the title bar and borders, so these count as
    // part of the anchor too.
    request.anchor = m_placementAnchor->frameGeometry();
    if (m_placementKeepVisible) {
        request.keepVisible = m_placementKeepVisible();
    }
    request.available = visible.toAlignedRect();
    m_window->setGeometry(MVWindowFrameBesideAnchorCoveringLeast(request));
}

void MVVideoWindowController::applyAppearancePresetFromURL(const MVURL& url)
{
    MVApplyDroppedAppearancePreset(url, m_window, m_alertPresenter);
}

bool MVVideoWindowController::handleVideoWindowShortcutKeyEvent(const MVKeyEvent& event)
{
    // Without a handler the answer is false, which lets MVVideoWindow go on to its own Escape
    // handling and then to the focused widget.
    return m_shortcutHandler != nullptr && m_shortcutHandler->handleApplicationShortcutKeyEvent(event, m_window);
}

// Window events

void MVVideoWindowController::windowDidResize()
{
    installTrafficLightButtonsIfNeeded();
    updateVideoPresentationGeometry();
    refreshTransportUIFromAudioPlayer();
}

void MVVideoWindowController::windowDidChangeFullScreen()
{
    // Runs after every window state change, minimising included. The resize path redoes the
    // layout, which also shows or hides the subtitle.
    windowDidResize();
    if (!isFullScreen()) {
        mv_showCursor();
    }
}

bool MVVideoWindowController::isWindowOnScreen() const
{
    // Qt keeps isVisible() true for a minimized window, hence the separate test.
    return m_window != nullptr && m_window->isVisible() && !m_window->isMinimized();
}

void MVVideoWindowController::windowDidChangeBackingProperties()
{
    updateVideoPresentationGeometry();
}

void MVVideoWindowController::windowDidMoveOrResize()
{
    // Full-screen and minimized geometry is left out, or it would replace the normal frame to be
    // restored. The visibility test also keeps placement done before the first show from being
    // stored.
    if (m_window != nullptr && m_window->isVisible() && !m_window->isFullScreen() && !m_window->isMinimized()) {
        mv_saveWindowFrame();
    }
}

void MVVideoWindowController::windowWillClose()
{
    m_state.invalidateControlsHideTimer();
    m_state.invalidateTransportRefreshTimer();
    const auto player = m_player.lock();
    // The interaction is ended on the left of the test, so it closes even when the player is gone;
    // the preview is stopped only if one was open. The slider's own end signal can come later,
    // when the close hides it.
    if (m_state.endSeekSliderInteraction() && player) {
        player->stopVideoFramePreview();
    }
    if (m_shortcutHandler != nullptr) {
        m_shortcutHandler->stopVideoShuttleIfNeeded();
    }
    if (player) {
        player->attachVideoRenderer(nullptr);
    }
    // Cleared together with the detachment, so that the next showVideoWindow attaches the renderer
    // again.
    m_state.videoRendererAttached = false;
    m_state.resetVideoSessionPresentation();
    mv_showCursor();
}

void MVVideoWindowController::setPlacementAnchor(QWidget* anchor)
{
    if (m_placementAnchor == anchor) {
        return;
    }
    // The filter moves along with the anchor, so a former main window no longer raises the
    // picture. A null anchor just removes it.
    if (m_placementAnchor) {
        m_placementAnchor->removeEventFilter(this);
    }
    m_placementAnchor = anchor;
    if (anchor != nullptr) {
        anchor->installEventFilter(this);
    }
}

void MVVideoWindowController::mv_restoreWindowFrame()
{
    // With a provider, its rectangle is passed as the only screen, the same area mv_visibleFrame
    // reports. The result tells showVideoWindow whether a first placement is still needed.
    std::optional<std::vector<QRect>> screens;
    if (m_visibleFrameProvider) {
        screens = std::vector<QRect>{m_visibleFrameProvider().toRect()};
    }
    m_restoredFrame = MVRestoreWindowFrame(m_window, MVVideoWindowFrameAutosaveName, screens);
}

void MVVideoWindowController::mv_saveWindowFrame() const
{
    // Reached on moves and resizes through windowDidMoveOrResize, whose checks decide which frames
    // may be stored.
    MVStoreWindowFrame(MVVideoWindowFrameAutosaveName, m_window->geometry());
}
