/*
 * Builds the small widgets the panels are made of and brings their texts and accent colour up to
 * date on request. A sidebar button carries its action as a dynamic property; symbol, size and
 * drawing all follow from that tag, so it must be set before the button is configured or themed.
 * Language and accent changes each have one pass over a struct of view references, in which absent
 * views and empty callbacks are skipped. Symbols take their colour by having the accent painted
 * through their alpha, so a new accent means drawing the icon again.
 */
#include "ui/panels/MVPanelPresentation.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVariant>
#include <cmath>

#include "foundation/MVLocalization.h"
#include "ui/controls/MVSafeSymbolButton.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/panels/MVDrawnSymbolGlyphs.h"
#include "ui/panels/MVFloatingGlassContainerView.h"

namespace {

// Key of the dynamic property that holds the action as an int; the setter and the getter below
// must use the same one.
constexpr char kSidebarActionProperty[] = "mvSidebarAction";
constexpr double kSidebarButtonSide = 30;
// Image side per point of symbol size: 10.3 × 1.25 = 12.875, which rounds to a side of 13.
constexpr double kSymbolImagePerPoint = 1.25;
// Top-left and top-right, named with y up.
constexpr uint64_t kTopCorners = 12;

// The symbol's pixels in one colour, keeping its shape (a hierarchical colour of one level).
QImage tinted(const QImage& image, const MVThemeColor& color)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    // SourceIn replaces each pixel's colour and scales the fill by the alpha already there: a
    // half-transparent edge pixel becomes the accent at half strength and an empty one stays
    // empty. The fill is made opaque first, so the accent's own alpha does not thin the symbol.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), MVQColor(color.withAlpha(1)));
    return result;
}

void setSymbol(QAbstractButton* button, const MVSymbolImage& symbol, const QImage& image)
{
    button->setIcon(QIcon(QPixmap::fromImage(image)));
    // The icon size comes from the symbol's own size, not from the image's pixel count, which
    // grows with the device pixel ratio.
    button->setIconSize(symbol.size.toSize());
}

// Does nothing for a null view or an empty setter, so callers can pass optional views without
// checking them.
void setHelp(const MVHoverHelpSetter& hoverHelp, QWidget* view, const std::string& text)
{
    if (view != nullptr && hoverHelp) {
        hoverHelp(view, text);
    }
}

// A symbol button's label is both what a screen reader says and its help text.
void setLabel(const MVHoverHelpSetter& hoverHelp, QAbstractButton* button, const std::string& text)
{
    if (button == nullptr) {
        return;
    }
    button->setAccessibleName(QString::fromStdString(text));
    button->setProperty("accessibilityTitle", QString::fromStdString(text));
    setHelp(hoverHelp, button, text);
}

} // namespace

QLabel* MVPanelLabel(const QFont& font, const std::string& text, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(QString::fromStdString(text), parent);
    // Replaces Qt's default initial size, so the label covers nothing until its owner or a layout
    // places it.
    label->setGeometry(0, 0, 0, 0);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setFont(font);
    QPalette palette = label->palette();
    // WindowText is the palette role a QLabel draws its text with; the other roles keep their
    // inherited colours.
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Lays the views out in a row in the order given. Null entries are skipped and leave no gap, so an
// optional view can be passed as it is.
QWidget* MVPanelStackView(const std::vector<QWidget*>& views, double spacing, QWidget* parent)
{
    auto* stack = new QWidget(parent);
    stack->setGeometry(0, 0, 0, 0);
    auto* layout = new QHBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    // A box layout takes whole pixels only, so a spacing of 7.5 becomes 8.
    layout->setSpacing(int(std::lround(spacing)));
    for (QWidget* view : views) {
        if (view != nullptr) {
            // Adding a view to the layout makes it a child of the stack, which from then on
            // deletes it.
            layout->addWidget(view);
        }
    }
    return stack;
}

QToolButton* MVPanelSymbolButton(const std::string& symbolName, const std::function<void()>& action,
    const std::string& accessibilityLabel, const MVHoverHelpSetter& hoverHelp, QWidget* parent)
{
    QToolButton* button = MVCreateSafeSymbolButton(symbolName, accessibilityLabel, action, parent);
    // The same text serves as accessibility label and as hover help, so the two agree from the
    // start.
    setHelp(hoverHelp, button, accessibilityLabel);
    return button;
}

MVFloatingGlassContainerView* MVPanelHeaderGlassOverlayView(QWidget* parent)
{
    auto* overlay = new MVFloatingGlassContainerView(10, parent);
    overlay->setMaskedCorners(kTopCorners);
    overlay->setAllowsHitTesting(false);
    return overlay;
}

MVSymbolImage MVConfiguredSystemSymbolImage(const std::string& symbolName, const std::string& accessibilityDescription,
    const MVSymbolConfiguration& configuration, bool isTemplate, double width, double height, double devicePixelRatio)
{
    // A drawn shape where the system has no symbol and a text glyph would stand in.
    return MVResolveControlPanelSymbolImage(
        symbolName, accessibilityDescription, &configuration, isTemplate, width, height, devicePixelRatio);
}

std::string MVSidebarActionSymbolName(MVSidebarAction action)
{
    switch (action) {
    case MVSidebarAction::CreatePlaylist:
        return "plus";
    case MVSidebarAction::RenamePlaylist:
        return "pencil";
    case MVSidebarAction::DeletePlaylist:
        return "trash";
    case MVSidebarAction::AddTracks:
        return "plus.circle";
    }
    // Reached for a value that has no case above; an action added to the enumeration needs its own
    // case to get a symbol.
    return "";
}

double MVSidebarActionSymbolPointSize(MVSidebarAction action)
{
    return action == MVSidebarAction::DeletePlaylist ? 9.2 : 10.3;
}

void MVSetSidebarActionOfButton(QAbstractButton* button, MVSidebarAction action)
{
    if (button != nullptr) {
        button->setProperty(kSidebarActionProperty, int(action));
    }
}

// Reads the tag back and yields nothing for a null button, a button without the tag, or a number
// outside the known actions, so callers can pass any button.
std::optional<MVSidebarAction> MVSidebarActionOfButton(const QAbstractButton* button)
{
    if (button == nullptr) {
        return std::nullopt;
    }
    bool ok = false;
    const int value = button->property(kSidebarActionProperty).toInt(&ok);
    // A missing property gives an invalid variant, for which toInt() clears ok. The range check
    // relies on CreatePlaylist being the lowest action and AddTracks the highest; an action added
    // beyond either end would be rejected until these bounds change.
    if (!ok || value < int(MVSidebarAction::CreatePlaylist) || value > int(MVSidebarAction::AddTracks)) {
        return std::nullopt;
    }
    return MVSidebarAction(value);
}

void MVConfigureSidebarActionButton(QToolButton* button, const MVThemeColor& accent)
{
    if (button == nullptr) {
        return;
    }
    if (button->objectName().isNull()) {
        button->setObjectName(QStringLiteral(""));
    }
    button->setAutoRaise(true);
    // Draws no icon unless MVSetSidebarActionOfButton has already tagged the button; the other
    // settings here apply either way.
    MVApplyThemeImageToSidebarActionButton(button, accent);
    button->setFixedSize(int(kSidebarButtonSide), int(kSidebarButtonSide));
}

// Redraws the icon from the symbol name on each call, not from the current icon, so repeated
// accent changes do not build up losses. A null or untagged button is left untouched.
void MVApplyThemeImageToSidebarActionButton(QAbstractButton* button, const MVThemeColor& accent)
{
    const std::optional<MVSidebarAction> action = MVSidebarActionOfButton(button);
    if (!action) {
        return;
    }
    const double size = MVSidebarActionSymbolPointSize(*action);
    // The description is built from the name and tool tip the button has at this moment, so labels
    // should be set before the image is drawn.
    MVControlAccessibilityTexts texts{button->accessibleName().toStdString(), {}, button->toolTip().toStdString()};
    const std::string description = MVControlAccessibilityDescription(&texts, std::nullopt);
    // The point size is the size of the font a symbol is set in; its image is about a quarter
    // larger (a circled plus of 10.3 points is some 13 pixels across), and drawn smaller it is a blot.
    const double side = std::round(size * kSymbolImagePerPoint);
    // Asks for a non-template image, because the accent is painted into its pixels below, and for
    // the button's own device pixel ratio, so that it is sharp on the screen the button is on.
    const MVSymbolImage symbol = MVConfiguredSystemSymbolImage(MVSidebarActionSymbolName(*action), description,
        {size, MVSymbolWeight::Heavy}, false, side, side, button->devicePixelRatioF());
    setSymbol(button, symbol, tinted(symbol.image, accent));
}

// Rewrites the panels' texts in place. Each text is looked up during the call, so the pass has to
// run again after a language change; running it twice does no harm to the texts set here. Texts
// that depend on a view's current state are left to the callbacks in the struct.
void MVApplyLocalizedStringsToInterfacePanels(
    const MVInterfacePanelTextViews& views, const MVHoverHelpSetter& hoverHelp)
{
    if (views.sidebarTitleLabel) {
        views.sidebarTitleLabel->setText(QString::fromStdString(MVLocalizedPair("歌单", "Playlists")));
    }
    if (views.applyTrackColumnTitles) {
        views.applyTrackColumnTitles();
    }
    setHelp(hoverHelp, views.waveformView,
        MVLocalizedPair("点击波形跳转播放进度；左键按住拖拽可预览定位并在松开时跳转",
            "Click the waveform to seek; drag with the left mouse button to preview the target time and seek on "
            "release."));
    if (views.playlistContextMenu) {
        views.playlistContextMenu->setTitle(QString::fromStdString(MVLocalizedPair("歌单操作", "Playlist Actions")));
    }
    if (views.trackContextMenu) {
        views.trackContextMenu->setTitle(QString::fromStdString(MVLocalizedPair("歌曲操作", "Track Actions")));
    }
    setLabel(hoverHelp, views.createPlaylistButton, MVLocalizedPair("新建歌单", "New Playlist"));
    setLabel(hoverHelp, views.renamePlaylistButton, MVLocalizedPair("重命名歌单", "Rename Playlist"));
    setLabel(hoverHelp, views.deletePlaylistButton, MVLocalizedPair("删除歌单", "Delete Playlist"));
    setLabel(hoverHelp, views.addTracksButton, MVLocalizedPair("向歌单加入音频", "Add Audio to Playlist"));
    if (views.trackSearchField) {
        views.trackSearchField->setPlaceholderText(
            QString::fromStdString(MVLocalizedPair("搜索全部歌单", "Search all playlists")));
    }
    if (views.trackSearchEmptyLabel) {
        views.trackSearchEmptyLabel->setText(
            QString::fromStdString(MVLocalizedPair("未找到匹配音频", "No matching tracks")));
    }
    if (views.trackSearchIcon) {
        views.trackSearchIcon->setAccessibleName(QString::fromStdString(MVLocalizedPair("搜索", "Search")));
    }
    setLabel(hoverHelp, views.previousButton, MVLocalizedPair("上一首", "Previous"));
    if (views.updateTransportSeekButtons) {
        views.updateTransportSeekButtons();
    }
    setLabel(hoverHelp, views.playPauseButton, MVLocalizedPair("播放或暂停", "Play or Pause"));
    setLabel(hoverHelp, views.nextButton, MVLocalizedPair("下一首", "Next"));
    // The three analysis buttons get hover help here and a differently worded accessible name
    // further down, which is why they do not go through setLabel, where one text fills both roles.
    setHelp(hoverHelp, views.tempoAnalyzeButton,
        MVLocalizedPair("对当前选中的歌曲进行 BPM 测速", "Analyze BPM for the selected track"));
    setHelp(hoverHelp, views.tempoKeyButton,
        MVLocalizedPair("对当前选中的歌曲进行 KEY 测调", "Analyze key for the selected track"));
    // An empty text means the caller has no loudness help to offer, and the button keeps the help
    // it has.
    if (!views.loudnessHelpText.empty()) {
        setHelp(hoverHelp, views.tempoLoudnessButton, views.loudnessHelpText);
    }
    setLabel(hoverHelp, views.playbackModeButton, MVLocalizedPair("切换歌单播放模式", "Switch playlist playback mode"));
    setLabel(hoverHelp, views.volumeMuteButton, MVLocalizedPair("切换静音", "Toggle Mute"));
    setHelp(hoverHelp, views.coverArtworkView, MVLocalizedPair("当前歌曲封面", "Current track artwork"));
    if (views.tempoAnalyzeButton) {
        views.tempoAnalyzeButton->setAccessibleName(
            QString::fromStdString(MVLocalizedPair("分析选中歌曲的 BPM", "Analyze BPM for selected track")));
    }
    if (views.tempoKeyButton) {
        views.tempoKeyButton->setAccessibleName(
            QString::fromStdString(MVLocalizedPair("分析选中歌曲的 KEY", "Analyze key for selected track")));
    }
    if (views.tempoLoudnessButton) {
        views.tempoLoudnessButton->setAccessibleName(
            QString::fromStdString(MVLocalizedPair("测量选中歌曲的响度", "Analyze loudness for selected track")));
    }
    // The two help texts a plain pass leaves in the old language.
    if (views.refreshGainLockHelp) {
        views.refreshGainLockHelp();
    }
    if (views.refreshCurrentTimeHelp) {
        views.refreshCurrentTimeHelp();
    }
    if (views.refreshToolbarButtons) {
        views.refreshToolbarButtons();
    }
}

// Recolours the panels with the accent read once at the start, so both groups of buttons get the
// same colour. Sidebar buttons are redrawn from their action's symbol, transport buttons from the
// template image stored on them.
void MVApplyAccentThemeToInterfacePanels(const MVInterfacePanelAccentViews& views)
{
    const MVThemeColor accent = MVThemeManager::sharedManager().accentColor();
    // A QPointer becomes null when its button is destroyed, so a list that outlives some of its
    // buttons can still be walked.
    for (const QPointer<QAbstractButton>& button : views.sidebarActionButtons) {
        if (button) {
            MVApplyThemeImageToSidebarActionButton(button, accent);
            button->update();
        }
    }
    for (const QPointer<QAbstractButton>& button : views.transportButtons) {
        if (!button) {
            continue;
        }
        // The tint colours the button's template image through its palette; an image drawn
        // already in the old tint is drawn again from the template it was made from.
        QPalette palette = button->palette();
        // Both text roles are set on a copy of the button's palette, so its remaining colours
        // survive the change.
        palette.setColor(QPalette::ButtonText, MVQColor(accent));
        palette.setColor(QPalette::WindowText, MVQColor(accent));
        button->setPalette(palette);
        button->setProperty(MVButtonContentTintColorProperty, MVQColor(accent));
        // A button without the property yields a null image; it then keeps its icon and takes the
        // accent through the palette and the tint property alone.
        const QImage symbolTemplate = button->property(MVButtonSymbolTemplateImageProperty).value<QImage>();
        if (!symbolTemplate.isNull()) {
            QImage image = tinted(symbolTemplate, accent);
            // The ratio must match the template's: at ratio 2 a 26-pixel image covers 13 points,
            // while at ratio 1 it would count as 26 points wide.
            image.setDevicePixelRatio(symbolTemplate.devicePixelRatio());
            button->setIcon(QIcon(QPixmap::fromImage(image)));
        }
        button->update();
    }
    if (views.refreshToolbarButtons) {
        views.refreshToolbarButtons();
    }
}
