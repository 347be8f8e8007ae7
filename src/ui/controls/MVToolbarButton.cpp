/*
 * Works out how a toolbar slot presents itself and draws the button for it.
 * MVToolbarSlotPresentationForIdentifier combines an identifier, the presence of an action and the
 * feature state into text, symbol name and flags, taking its texts from the small helpers before
 * it. MVToolbarButton knows nothing of identifiers or features: it keeps an image and a tint, asks
 * for a repaint when they are set, and tints, centres and dims the image while painting.
 */
#include "ui/controls/MVToolbarButton.h"

#include <QPainter>
#include <cmath>

#include "foundation/MVLocalization.h"
#include "foundation/MVToolbarSlotCatalog.h"

bool MVToolbarIdentifierIsActionable(const std::string& identifier)
{
    return identifier != MVToolbarItemIdentifierNone;
}

std::string MVAppearanceModeTooltip(int64_t mode)
{
    // Each text names the current mode and the next, in the cycle 1, 2, 3, follow system, 1. The
    // code that switches modes on a click has to keep this order, or the tooltip misleads. Any
    // other number counts as follow system.
    switch (mode) {
    case 1:
        return MVLocalizedPair(
            "当前：正常模式，点击切换到黑夜模式", "Current: Light mode. Click to switch to Dark mode.");
    case 2:
        return MVLocalizedPair(
            "当前：黑夜模式，点击切换到自定义模式", "Current: Dark mode. Click to switch to Custom mode.");
    case 3:
        return MVLocalizedPair(
            "当前：自定义模式，点击切换到跟随系统", "Current: Custom mode. Click to switch to Follow System.");
    default:
        return MVLocalizedPair(
            "当前：跟随系统，点击切换到正常模式", "Current: Follow System. Click to switch to Light mode.");
    }
}

std::string MVAppearanceModeSymbolName(int64_t mode)
{
    // The mode numbers, and the default for unknown ones, have to agree with
    // MVAppearanceModeTooltip.
    switch (mode) {
    case 1:
        return "sun.max.fill";
    case 2:
        return "moon.fill";
    case 3:
        return "paintpalette.fill";
    default:
        return "circle.lefthalf.filled";
    }
}

std::string MVTuningForkButtonHelpText(bool tuningForkActive)
{
    return tuningForkActive ? MVLocalizedPair("停止音叉参考音", "Stop tuning fork reference tone")
                            : MVLocalizedPair("播放音叉参考音", "Play tuning fork reference tone");
}

std::string MVZUNOModeButtonHelpText(bool zunoModeEnabled)
{
    return zunoModeEnabled ? MVLocalizedPair("关闭 ZUNO 模式粒子特效", "Disable ZUNO Mode particle effects")
                           : MVLocalizedPair("开启 ZUNO 模式粒子特效", "Enable ZUNO Mode particle effects");
}

std::string MVVideoWindowToggleButtonHelpText(bool canToggle, bool videoWindowVisible)
{
    // Tested first, so the visibility flag has no effect on the text when there is nothing to
    // toggle.
    if (!canToggle) {
        return MVLocalizedPair("当前音频没有可显示的视频", "No video window is available for the current media");
    }
    return videoWindowVisible ? MVLocalizedPair("隐藏视频窗口", "Hide video window")
                              : MVLocalizedPair("显示视频窗口", "Show video window");
}

MVToolbarSlotPresentation MVToolbarSlotPresentationForIdentifier(
    const std::string& identifier, bool hasAction, const MVToolbarFeatureState& state)
{
    MVToolbarSlotPresentation slot;
    slot.actionable = MVToolbarIdentifierIsActionable(identifier) && hasAction;
    // `actionable` tells whether the slot has something to run, `available` whether it can run
    // now. The second starts equal to the first and is replaced by the feature state for the video
    // window and the tuning fork.
    bool available = slot.actionable;
    slot.text = MVToolbarDisplayName(identifier);
    if (identifier == MVToolbarItemIdentifierZUNOMode) {
        slot.active = state.zunoModeEnabled;
        slot.text = MVZUNOModeButtonHelpText(state.zunoModeEnabled);
    } else if (identifier == MVToolbarItemIdentifierVideoWindow) {
        slot.active = state.videoWindowVisible;
        available = state.canToggleVideoWindowVisibility;
        slot.text = MVVideoWindowToggleButtonHelpText(state.canToggleVideoWindowVisibility, state.videoWindowVisible);
    } else if (identifier == MVToolbarItemIdentifierTuningFork) {
        slot.active = state.tuningForkActive;
        available = state.tuningForkAvailable;
        slot.text = MVTuningForkButtonHelpText(state.tuningForkActive);
    } else if (identifier == MVToolbarItemIdentifierMatrixRouting) {
        slot.text = MVLocalizedPair("打开矩阵路由", "Open Matrix Routing");
    } else if (identifier == MVToolbarItemIdentifierAppearanceMode) {
        slot.text = MVAppearanceModeTooltip(state.interfaceThemeMode);
    } else if (identifier == MVToolbarItemIdentifierSettings) {
        slot.text = MVLocalizedPair("打开设置", "Open Settings");
    }
    slot.hidden = !slot.actionable;
    // Both are needed, since a feature may be available while its slot has no action. A tuning
    // fork slot with an action but no available tuning fork stays visible and is disabled; without
    // an action it is hidden as well.
    slot.enabled = slot.actionable && available;
    if (slot.actionable) {
        // The appearance symbol depends on the theme mode, which MVToolbarSymbolName is not given,
        // so it is chosen separately.
        slot.symbolName = identifier == MVToolbarItemIdentifierAppearanceMode
            ? MVAppearanceModeSymbolName(state.interfaceThemeMode)
            : MVToolbarSymbolName(identifier, slot.active, available);
    }
    return slot;
}

MVToolbarButton::MVToolbarButton(QWidget* parent)
    : QAbstractButton(parent)
{
    // Tab reaches it (a click leaves the keyboard where it was); Space presses it.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
}

void MVToolbarButton::setSymbolImage(const MVSymbolImage& image)
{
    m_image = image;
    update();
}

void MVToolbarButton::setContentTintColor(const QColor& color)
{
    // Setting the same tint again costs no repaint.
    if (m_tint == color) {
        return;
    }
    m_tint = color;
    update();
}

void MVToolbarButton::setAccessibilityTexts(const std::string& text)
{
    const QString value = QString::fromStdString(text);
    setAccessibleName(value);
    setAccessibleDescription(value);
}

QSize MVToolbarButton::sizeHint() const
{
    return QSize(20, 20);
}

void MVToolbarButton::paintEvent(QPaintEvent*)
{
    if (m_image.image.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Without a usable size in points, the pixel size divided by the image's ratio is used: 40
    // pixels at a ratio of 2 are drawn 20 points wide.
    const QSizeF size = m_image.size.isValid() && !m_image.size.isEmpty()
        ? m_image.size
        : QSizeF(m_image.image.size()) / m_image.image.devicePixelRatio();
    // Centred on whole device pixels: a half-pixel place would blur every edge of the symbol.
    const double ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    // For a 20 point wide button and a 14.6 point symbol the exact left edge is 2.7; at a ratio of
    // 2 it is rounded to 2.5, at 1 to 3. Just the position is rounded, so the symbol keeps its
    // size.
    const QRectF target(std::round((width() - size.width()) / 2.0 * ratio) / ratio,
        std::round((height() - size.height()) / 2.0 * ratio) / ratio, size.width(), size.height());
    QImage drawn = m_image.image;
    if (m_image.isTemplate && m_tint.isValid()) {
        // The template's alpha takes the tint.
        drawn = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Painting into `drawn` detaches it from the stored image, which keeps its original pixels
        // for the next tint.
        QPainter tint(&drawn);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // SourceIn replaces the colour and multiplies the tint's alpha by the pixel's own, so
        // clear areas stay clear. A drawn glyph has an alpha of 217 where it is solid, so an
        // opaque tint shows there at about 85 percent. The rectangle is given in pixels while the
        // painter counts in points; at a ratio of 2 it reaches past the image and is clipped.
        tint.fillRect(drawn.rect(), m_tint);
    }
    // The disabled state comes first, so the dimming for a pressed button applies only while it is
    // enabled.
    painter.setOpacity(isEnabled() ? (isDown() ? 0.7 : 1.0) : kDisabledOpacity);
    painter.drawImage(target, drawn);
}
