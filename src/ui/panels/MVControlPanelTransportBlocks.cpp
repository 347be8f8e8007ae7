/*
 * Builds two groups of borderless icon buttons and hands them back as plain structs of pointers,
 * whose widgets belong to the parent passed in. Each button is made bare by makeSymbolButton,
 * which stores the accent colour in a tint property, and then gets its icon from
 * MVApplyControlPanelSymbol, which reads that property back. The tint therefore has to be set
 * before the symbol. The seek pair takes its symbols from MVUpdateTransportSeekButtonPresentation,
 * which rereads the stored steps at each call and so also serves to refresh the pair after a step
 * has changed.
 */
#include "ui/panels/MVControlPanelTransportBlocks.h"

#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

#include "foundation/MVLocalization.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "services/MVThemeManager.h"
#include "ui/panels/MVDrawnSymbolGlyphs.h"
#include "ui/panels/MVFloatingGlassContainerView.h"
#include "ui/panels/MVPanelPresentation.h"

namespace {

constexpr double kTransportBlockCornerRadius = 10;
constexpr int kTransportRowSideInset = 10;
constexpr int kTransportRowVerticalInset = 8;
constexpr double kModeGlassSize = 28.8;
constexpr double kModeGlassCornerRadius = 6.4;
constexpr double kModeHostWidth = 28.8;
constexpr double kSeekSymbolSide = 25.84;

// Read from the theme at the time of the call. A button keeps the colour it was made with until
// its tint property is set again and its symbol reapplied.
QColor accentQColor()
{
    const MVThemeColor& accent = MVThemeManager::sharedManager().accentColor();
    return QColor::fromRgbF(float(accent.red), float(accent.green), float(accent.blue), float(accent.alpha));
}

// Keeps the shape and replaces the colour: SourceIn scales the fill by the alpha already in the
// image, so an edge pixel at alpha 128 becomes the opaque accent at alpha 128. It works on a
// converted copy and leaves the source as it was, ready for another tint.
QImage tinted(const QImage& source, const QColor& color)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    // Without the ratio a 52-pixel image made for a ratio of 2 would count as 52 points instead of
    // 26.
    image.setDevicePixelRatio(source.devicePixelRatio());
    return image;
}

// Borderless, accent-tinted, its label as accessible name and hover help.
QToolButton* makeSymbolButton(QWidget* parent, const char* objectName, const std::string& label, int side,
    const MVControlPanelHoverHelpSetter& hoverHelp)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Tab reaches it (a click leaves the keyboard where it was); Space presses it.
    button->setFocusPolicy(Qt::TabFocus);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    button->setProperty("bordered", false);
    // Only recorded here; the colour reaches the screen when MVApplyControlPanelSymbol paints the
    // icon with it.
    button->setProperty(MVButtonContentTintColorProperty, accentQColor());
    button->setFixedSize(side, side);
    button->setAccessibleName(QString::fromStdString(label));
    button->setProperty("accessibilityTitle", QString::fromStdString(label));
    // Calling an empty std::function throws, so a caller that wants no hover help is served by
    // this test.
    if (hoverHelp) {
        hoverHelp(button, label);
    }
    return button;
}

} // namespace

std::string MVTransportSeekSymbolName(bool forward, int64_t seconds)
{
    return (forward ? "goforward." : "gobackward.") + std::to_string(seconds);
}

std::string MVTransportSeekAccessibilityLabel(bool forward, int64_t seconds)
{
    return forward ? MVLocalizedFormat("前进 %ld 秒", "Forward %ld Seconds", seconds)
                   : MVLocalizedFormat("后退 %ld 秒", "Back %ld Seconds", seconds);
}

// Resolves the symbol as a template at the button's current pixel ratio, so a button that moves to
// a screen with another ratio needs a new call to stay sharp. The icon gets the tinted copy, while
// the untinted image is kept in a property beside it.
void MVApplyControlPanelSymbol(QAbstractButton* button, const std::string& symbolName,
    const MVSymbolConfiguration& configuration, const std::string& description, double width, double height)
{
    if (button == nullptr) {
        return;
    }
    const MVSymbolImage symbol = MVResolveControlPanelSymbolImage(
        symbolName, description, &configuration, true, width, height, button->devicePixelRatioF());
    QImage image = symbol.image;
    if (symbol.isTemplate && !image.isNull()) {
        const QVariant tint = button->property(MVButtonContentTintColorProperty);
        // A button without a tint property yields an invalid variant, which does not convert, and
        // gets the current accent colour.
        image = tinted(image, tint.canConvert<QColor>() ? tint.value<QColor>() : accentQColor());
        button->setProperty(MVButtonSymbolTemplateImageProperty, symbol.image);
    } else {
        // An invalid variant removes the dynamic property, so no template of an earlier symbol
        // stays behind.
        button->setProperty(MVButtonSymbolTemplateImageProperty, QVariant());
    }
    button->setProperty("symbolName", QString::fromStdString(symbolName));
    button->setProperty("symbolPointSize", configuration.pointSize);
    const double ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    button->setIcon(QIcon(QPixmap::fromImage(image)));
    // The symbol's box, not its image: a system symbol may come drawn smaller than the box it fills.
    const QSizeF box = symbol.size.isValid() && !symbol.size.isEmpty() ? symbol.size : QSizeF(image.size()) / ratio;
    // Rounds to whole points: a box of 25.84 gives an icon size of 26.
    button->setIconSize(box.toSize());
}

MVControlPanelTransportBlock MVMakeControlPanelTransportBlock(
    QWidget* parent, const MVControlPanelHoverHelpSetter& hoverHelp)
{
    MVControlPanelTransportBlock made;
    made.block = new MVFloatingGlassContainerView(kTransportBlockCornerRadius, parent);
    made.block->setObjectName("transportBlock");
    // The buttons follow the tape's direction, not the reading direction: they keep their
    // order in a right-to-left window.
    made.block->setLayoutDirection(Qt::LeftToRight);
    // The fixed size is the sum of the parts: 10 + 29 + 16 + 29 + 16 + 23 + 16 + 29 + 16 + 29 + 10
    // = 223 across and 8 + 29 + 8 = 45 down. A change to a button size, the spacing or an inset
    // has to be carried into these constants.
    made.block->setFixedSize(MVTransportBlockWidth, MVTransportBlockHeight);
    QWidget* content = made.block->contentView();
    const std::string previous = MVLocalizedPair("上一首", "Previous");
    const std::string play = MVLocalizedPair("播放或暂停", "Play or Pause");
    const std::string next = MVLocalizedPair("下一首", "Next");
    // Read here for the first labels; the update call below reads them again for the symbols and
    // sets the same labels once more.
    const int64_t rewindSeconds = MVStoredRewindSeekSeconds();
    const int64_t forwardSeconds = MVStoredForwardSeekSeconds();
    made.previousButton = makeSymbolButton(content, "previousButton", previous, MVTransportButtonSize, hoverHelp);
    made.rewindSeekButton = makeSymbolButton(content, "rewindSeekButton",
        MVTransportSeekAccessibilityLabel(false, rewindSeconds), MVTransportButtonSize, hoverHelp);
    made.playPauseButton = makeSymbolButton(content, "playPauseButton", play, MVTransportPlayButtonSize, hoverHelp);
    made.forwardSeekButton = makeSymbolButton(content, "forwardSeekButton",
        MVTransportSeekAccessibilityLabel(true, forwardSeconds), MVTransportButtonSize, hoverHelp);
    made.nextButton = makeSymbolButton(content, "nextButton", next, MVTransportButtonSize, hoverHelp);

    const MVSymbolConfiguration large{17, MVSymbolWeight::Bold};
    const MVSymbolConfiguration small{15, MVSymbolWeight::Bold};
    MVApplyControlPanelSymbol(made.previousButton, "backward.fill", large, previous);
    MVApplyControlPanelSymbol(made.playPauseButton, "play.fill", small, play);
    MVApplyControlPanelSymbol(made.nextButton, "forward.fill", large, next);
    // Gives the seek buttons their first icons, so that building and later refreshing share one
    // path.
    MVUpdateTransportSeekButtonPresentation(made.rewindSeekButton, made.forwardSeekButton, hoverHelp);

    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(
        kTransportRowSideInset, kTransportRowVerticalInset, kTransportRowSideInset, kTransportRowVerticalInset);
    row->setSpacing(int(MVTransportRowSpacing));
    for (QToolButton* button :
        {made.previousButton, made.rewindSeekButton, made.playPauseButton, made.forwardSeekButton, made.nextButton}) {
        // Centring matters for the play button: at 23 high in a 29-high row it sits 3 points below
        // the top of its neighbours.
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    return made;
}

// Symbol, accessible name and hover help are all derived from the same step in one pass, so a
// button cannot show one number and announce another.
void MVUpdateTransportSeekButtonPresentation(
    QAbstractButton* rewind, QAbstractButton* forward, const MVControlPanelHoverHelpSetter& hoverHelp)
{
    if (rewind == nullptr || forward == nullptr) {
        return;
    }
    const MVSymbolConfiguration configuration{24.6, MVSymbolWeight::Semibold};
    const std::pair<QAbstractButton*, int64_t> steps[]
        = {{rewind, MVStoredRewindSeekSeconds()}, {forward, MVStoredForwardSeekSeconds()}};
    for (const auto& [button, seconds] : steps) {
        // The direction is told by comparing pointers, so the two arguments have to be different
        // buttons.
        const bool isForward = button == forward;
        const std::string label = MVTransportSeekAccessibilityLabel(isForward, seconds);
        MVApplyControlPanelSymbol(button, MVTransportSeekSymbolName(isForward, seconds), configuration, label,
            kSeekSymbolSide, kSeekSymbolSide);
        button->setAccessibleName(QString::fromStdString(label));
        button->setProperty("accessibilityTitle", QString::fromStdString(label));
        if (hoverHelp) {
            hoverHelp(button, label);
        }
    }
}

// Nests three widgets: a host as high as the transport block, the glass inside it and the button
// inside the glass, each centred by a layout without margins. The glass is 29 high in a host of
// 45, which leaves 8 points above and below, the same as the transport row's inset.
MVControlPanelPlaybackModeBlock MVMakeControlPanelPlaybackModeBlock(
    QWidget* parent, const MVSymbolConfiguration& symbolConfiguration, const MVControlPanelHoverHelpSetter& hoverHelp)
{
    MVControlPanelPlaybackModeBlock made;
    // Widgets are whole points: 28.8 and 16.4 round to 29 and 16.
    made.host = new QWidget(parent);
    made.host->setObjectName("playbackModeHost");
    made.host->setFixedSize(int(std::lround(kModeHostWidth)), MVTransportBlockHeight);
    made.glass = new MVFloatingGlassContainerView(kModeGlassCornerRadius, made.host);
    made.glass->setObjectName("playbackModeBlock");
    const int glass = int(std::lround(kModeGlassSize));
    made.glass->setFixedSize(glass, glass);
    auto* hostLayout = new QHBoxLayout(made.host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    hostLayout->addWidget(made.glass, 0, Qt::AlignCenter);
    const std::string label = MVLocalizedPair("切换歌单播放模式", "Switch playlist playback mode");
    // A configuration without a positive point size falls back to 16.4, hence a 16-point button.
    // Only the button's side uses the fallback; the symbol below still receives the configuration
    // as passed.
    made.button = makeSymbolButton(made.glass->contentView(), "playbackModeButton", label,
        int(std::lround(symbolConfiguration.pointSize > 0 ? symbolConfiguration.pointSize : 16.4)), hoverHelp);
    MVApplyControlPanelSymbol(made.button, "arrow.trianglehead.2.clockwise", symbolConfiguration, label);
    auto* glassLayout = new QHBoxLayout(made.glass->contentView());
    glassLayout->setContentsMargins(0, 0, 0, 0);
    glassLayout->addWidget(made.button, 0, Qt::AlignCenter);
    return made;
}
