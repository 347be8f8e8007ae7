/*
 * Builds the playlist sidebar inside a content view and places its parts. Pure functions turn
 * sizes into the title's point size, its shown text, the button spacing and the frames; layoutNow
 * applies them in that order, because each later step measures what the earlier ones left. The
 * shell has to exist before the list, which is stacked under the shell's shadow, so the list's
 * builder calls the shell's itself. Both builders store their widgets in m_views, whose guarded
 * pointers double as the marks that a half is built, and then run layoutNow.
 */
#include "ui/mainwindow/MVSidebarPanel.h"

#include <QFontMetricsF>
#include <QLabel>

#include <QGraphicsOpacityEffect>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "foundation/MVLocalization.h"
#include "tracklist/MVTrackDisplayTexts.h"
#include "ui/controls/MVContextMenuTableView.h"
#include "ui/controls/MVListSelectionCoordinator.h"
#include "ui/controls/MVWheelSmoothScrollView.h"
#include "ui/mainwindow/MVMainWindowTrackSearchState.h"
#include "ui/mainwindow/MVTrackSearchInterface.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/panels/MVFloatingGlassContainerView.h"
#include "ui/panels/MVInternalDragSourceGuard.h"
#include "ui/panels/MVPanelFrameLayout.h"
#include "ui/panels/MVPanelListTable.h"
#include "ui/panels/MVSidebarChromeViews.h"

namespace {

// Measured from the content view's left, top and right edges; the title's height then fixes where
// everything below it starts.
constexpr double kTitleLeading = 16;
constexpr double kTitleTop = 13;
constexpr double kStackTrailing = 16;
// The least room between the title's text and the first button.
constexpr double kTitleButtonGap = 4;
// Added to a text's measured advance before it is compared with the room, so a text 86 wide needs
// 88.
constexpr double kTitleHintSlack = 2;
constexpr double kTitleSmallestPointSize = 11;
constexpr double kSearchRowInset = 9;
constexpr double kSearchRowGap = 4;
constexpr double kSidebarColumnWidth = 220;
// The first presentation's fade starts from this.
constexpr int64_t kProgrammaticFadeStyle = 2;

// The action picks the symbol and is also set on the button before the sidebar styling, which
// receives the button but not the action.
QToolButton* makeActionButton(
    MVSidebarAction action, const std::string& label, const MVHoverHelpSetter& hoverHelp, QWidget* parent)
{
    QToolButton* button = MVPanelSymbolButton(MVSidebarActionSymbolName(action), {}, label, hoverHelp, parent);
    MVSetSidebarActionOfButton(button, action);
    MVConfigureSidebarActionButton(button, MVThemeManager::sharedManager().accentColor());
    return button;
}

} // namespace

// Works down from the title: its bottom edge sets the search row, whose own bottom edge ends the
// header and starts both the shadow and the list. A title 22 high spans 13 to 35, so the row
// starts at 39, and buttons 24 high start at 12 to share the title's centre line at 24.
MVSidebarPanelFrames MVComputeSidebarPanelFrames(QSizeF content, QSizeF titleSize, QSizeF buttonStackSize)
{
    MVSidebarPanelFrames frames;
    const double width = content.width();
    frames.title = QRectF(QPointF(kTitleLeading, kTitleTop), titleSize);
    const double titleCentre = frames.title.center().y();
    // Anchored to the right edge, so a wider stack grows towards the title; keeping the two apart
    // is left to the spacing and title functions below.
    frames.buttonStack = QRectF(width - kStackTrailing - buttonStackSize.width(),
        titleCentre - buttonStackSize.height() / 2, buttonStackSize.width(), buttonStackSize.height());
    // The row never gets narrower than its minimum, even if that overflows a narrow panel.
    frames.searchRow = QRectF(kSearchRowInset, frames.title.bottom() + kSearchRowGap,
        std::max(MVTrackSearchRowMinimumWidth, width - 2 * kSearchRowInset), MVTrackSearchRowHeight);
    const double headerBottom = frames.searchRow.bottom();
    frames.headerOverlay = QRectF(0, 0, width, headerBottom);
    // Starts where the list starts and so lies over the list's first 36 points; the stacking order
    // set by the builders keeps it in front.
    frames.boundaryShadow = QRectF(0, headerBottom, width, MVSidebarBoundaryShadowHeight);
    // A content view shorter than the header gives the list no height rather than a negative one.
    frames.list = QRectF(0, headerBottom, width, std::max(0.0, content.height() - headerBottom));
    return frames;
}

// Divides the width left by the margins, the title and the buttons among the gaps, one fewer than
// the buttons. For a width of 220, a title of 80 and four buttons totalling 96, the room is 220 -
// 16 - 100 - 96 = 8, which over 3 gaps floors to 2. Rounding down keeps the gaps within the room,
// and a negative room clamps to 0.
double MVSidebarButtonStackSpacing(double contentWidth, double titleWidth, int buttonCount, double buttonsWidth)
{
    // With one button the divisor below would be 0.
    if (buttonCount < 2) {
        return MVSidebarButtonSpacing;
    }
    const double room = contentWidth - kStackTrailing - (kTitleLeading + titleWidth + kTitleButtonGap) - buttonsWidth;
    return std::clamp(std::floor(room / (buttonCount - 1)), 0.0, MVSidebarButtonSpacing);
}

// Steps down a point at a time and stops at the first size that fits. The room counts the buttons
// without any spacing, since MVSidebarButtonStackSpacing can close them up completely: a width of
// 220 with 96 of buttons leaves 220 - 36 - 96 = 88. Pass the whole title; measuring a cut one
// would give too large a size.
double MVSidebarTitlePointSize(const QFont& font, const QString& title, double contentWidth, double buttonsWidth)
{
    const double room = contentWidth - kStackTrailing - buttonsWidth - kTitleLeading - kTitleButtonGap;
    QFont sized = font;
    double size = 18;
    // Measures 18 down to 12; if none fits, the loop ends at 11, which is returned unmeasured and
    // may still need MVSidebarShownTitle to cut the text.
    for (; size > kTitleSmallestPointSize; size -= 1) {
        sized.setPointSizeF(size);
        if (QFontMetricsF(sized).horizontalAdvance(title) + kTitleHintSlack <= room) {
            break;
        }
    }
    return size;
}

// Works with the same room as MVSidebarTitlePointSize, but expects a font already at the chosen
// size.
QString MVSidebarShownTitle(const QFont& font, const QString& title, double contentWidth, double buttonsWidth)
{
    const double room = contentWidth - kStackTrailing - buttonsWidth - kTitleLeading - kTitleButtonGap;
    const QFontMetricsF metrics(font);
    // The label's own hint runs a pixel or two past the text's advance.
    if (metrics.horizontalAdvance(title) + kTitleHintSlack <= room) {
        return title;
    }
    // Shaped text (Arabic) can measure wider whole than the cut's own measure allowed for.
    QString shown;
    // Narrows the cut a point at a time until the result, measured as a whole, fits. An answer
    // equal to the title is passed over, because the title was just found too wide. With a room of
    // 2 or less the loop does not run and the text is empty.
    for (double width = room - kTitleHintSlack; width > 0; width -= 1) {
        shown = metrics.elidedText(title, Qt::ElideRight, width);
        if (shown != title && metrics.horizontalAdvance(shown) + kTitleHintSlack <= room) {
            break;
        }
    }
    return shown;
}

// The content view becomes the parent, so the panel is deleted with it. No widgets are made here;
// that waits for the configure methods.
MVSidebarPanel::MVSidebarPanel(
    QWidget* contentView, std::shared_ptr<MVMainWindowTrackSearchState> searchState, MVSidebarPanelActions actions)
    : QObject(contentView)
    , m_content(contentView)
    , m_searchState(std::move(searchState))
    , m_actions(std::move(actions))
{
}

MVSidebarPanel::~MVSidebarPanel() = default;

// Does nothing until the shell exists. Font, text, tooltip and spacing are written only when they
// differ, so a repeated layout at the same width leaves them alone.
void MVSidebarPanel::layoutNow()
{
    if (!m_content || !m_views.sidebarTitleLabel || !m_searchState) {
        return;
    }
    // A title as wide as "Playlists" in a narrow panel brings the buttons closer rather than
    // run under the first of them.
    if (QLayout* buttons = m_views.buttonStack->layout()) {
        // Only items holding a widget count, so a spacer adds neither width nor a gap.
        double buttonsWidth = 0;
        int count = 0;
        for (int index = 0; index < buttons->count(); ++index) {
            // The item's hint keeps to the button's fixed size.
            if (QLayoutItem* item = buttons->itemAt(index); item->widget() != nullptr) {
                buttonsWidth += item->sizeHint().width();
                ++count;
            }
        }
        QLabel* title = m_views.sidebarTitleLabel;
        // A text other than the one shown last is a new whole title (a language switch).
        if (title->text() != m_shownTitle) {
            // On the first layout m_shownTitle is still empty, so the label's initial text is
            // taken here. A cut text set further down equals m_shownTitle at the next layout and
            // is not mistaken for the whole title.
            m_wholeTitle = title->text();
        }
        // Worked out from the whole title each time, so a panel made wider gets the larger size
        // and the full text back.
        const double pointSize = MVSidebarTitlePointSize(title->font(), m_wholeTitle, m_content->width(), buttonsWidth);
        if (title->font().pointSizeF() != pointSize) {
            QFont font = title->font();
            font.setPointSizeF(pointSize);
            title->setFont(font);
        }
        // Even at its smallest a title may need more than the room beside the buttons: it is
        // cut there, whole in its tooltip, rather than run under the first button.
        const QString shown = MVSidebarShownTitle(title->font(), m_wholeTitle, m_content->width(), buttonsWidth);
        m_shownTitle = shown;
        if (title->text() != shown) {
            title->setText(shown);
        }
        // An empty tip clears the tooltip left over from a narrower layout.
        const QString tip = shown == m_wholeTitle ? QString() : m_wholeTitle;
        if (title->toolTip() != tip) {
            title->setToolTip(tip);
        }
        // Assistive tools get the full title even while the label shows a cut one.
        title->setAccessibleName(m_wholeTitle);
        // Comes after the font and text are final, because the label's hint depends on both. The
        // spacing in turn changes the stack's hint, which the frames below are computed from.
        const int spacing = int(MVSidebarButtonStackSpacing(
            m_content->width(), m_views.sidebarTitleLabel->sizeHint().width(), count, buttonsWidth));
        if (buttons->spacing() != spacing) {
            buttons->setSpacing(spacing);
        }
    }
    const MVSidebarPanelFrames frames = MVComputeSidebarPanelFrames(QSizeF(m_content->size()),
        QSizeF(m_views.sidebarTitleLabel->sizeHint()), QSizeF(m_views.buttonStack->sizeHint()));
    m_views.sidebarTitleLabel->setGeometry(MVPanelVisualRect(m_content, frames.title));
    m_views.buttonStack->setGeometry(MVPanelVisualRect(m_content, frames.buttonStack));
    if (m_searchState->trackSearchContainerView) {
        m_searchState->trackSearchContainerView->setGeometry(MVPanelVisualRect(m_content, frames.searchRow));
    }
    m_views.headerOverlay->setGeometry(MVPanelVisualRect(m_content, frames.headerOverlay));
    m_views.playlistBoundaryShadowView->setGeometry(MVPanelVisualRect(m_content, frames.boundaryShadow));
    // Missing until the deferred half is built, so the shell can be laid out alone.
    if (m_views.playlistSidebarScrollView) {
        m_views.playlistSidebarScrollView->setGeometry(MVPanelVisualRect(m_content, frames.list));
    }
}

// The title label marks the shell as built. m_views has to be filled before the first layout,
// since layoutNow returns while that label is missing.
bool MVSidebarPanel::configureShellIfNeeded()
{
    if (!m_content || m_views.sidebarTitleLabel || !m_searchState) {
        return false;
    }
    QWidget* content = m_content;
    // Has to come first: the row and the well used below are read from the search state, which
    // this call fills if it is still empty.
    MVEnsureTrackSearchInterfaceConfigured(*m_searchState);
    QWidget* searchRow = m_searchState->trackSearchContainerView;

    // The glass is cut open where the search well sits.
    MVFloatingGlassContainerView* overlay = MVPanelHeaderGlassOverlayView(content);
    overlay->setObjectName(QStringLiteral("sidebarHeaderGlassOverlay"));
    overlay->setCutoutSourceView(m_searchState->trackSearchBackgroundView);
    overlay->setCutoutCornerRadius(MVSidebarSearchFieldCornerRadius);
    overlay->applyThemeColors();

    QFont titleFont = content->font();
    titleFont.setPointSizeF(18);
    titleFont.setBold(true);
    QLabel* title = MVPanelLabel(titleFont, MVLocalizedPair("歌单", "Playlists"),
        MVQColor(MVSystemDynamicColor(MVSystemColor::Label).forDark(MVInterfacePanelsAppearanceIsDark(content))),
        content);
    title->setObjectName(QStringLiteral("sidebarTitleLabel"));
    MVFollowEffectiveAppearance(title, [title](bool dark) {
        const QColor colour = MVQColor(MVSystemDynamicColor(MVSystemColor::Label).forDark(dark));
        // Setting a palette sends the label a change event, so an unchanged colour is left alone.
        if (title->palette().color(QPalette::WindowText) != colour) {
            QPalette palette = title->palette();
            palette.setColor(QPalette::WindowText, colour);
            title->setPalette(palette);
        }
    });

    const MVHoverHelpSetter& help = m_actions.hoverHelp;
    m_views.createPlaylistButton
        = makeActionButton(MVSidebarAction::CreatePlaylist, MVLocalizedPair("新建歌单", "New Playlist"), help, content);
    m_views.renamePlaylistButton = makeActionButton(
        MVSidebarAction::RenamePlaylist, MVLocalizedPair("重命名歌单", "Rename Playlist"), help, content);
    m_views.deletePlaylistButton = makeActionButton(
        MVSidebarAction::DeletePlaylist, MVLocalizedPair("删除歌单", "Delete Playlist"), help, content);
    m_views.addTracksButton = makeActionButton(
        MVSidebarAction::AddTracks, MVLocalizedPair("向歌单加入音频", "Add Audio to Playlist"), help, content);
    QWidget* stack = MVPanelStackView({m_views.createPlaylistButton, m_views.renamePlaylistButton,
                                          m_views.deletePlaylistButton, m_views.addTracksButton},
        MVSidebarButtonSpacing, content);
    stack->setObjectName(QStringLiteral("sidebarButtonStack"));

    auto* shadow = new MVSidebarBoundaryShadowView(content);
    shadow->setObjectName(QStringLiteral("playlistBoundaryShadowView"));
    // The row is made without a parent. Qt hides a widget when it is reparented, so the row also
    // depends on the show call below.
    searchRow->setParent(content);

    // Back to front: (the list,) the shadow, the overlay, then title, buttons and search row.
    shadow->raise();
    overlay->raise();
    title->raise();
    stack->raise();
    searchRow->raise();
    for (QWidget* view : std::initializer_list<QWidget*>{shadow, overlay, title, stack, searchRow}) {
        view->show();
    }

    m_views.sidebarTitleLabel = title;
    m_views.buttonStack = stack;
    m_views.headerOverlay = overlay;
    m_views.playlistBoundaryShadowView = shadow;
    // Serves later size changes of the content view; the direct call after it gives the first
    // placement.
    m_layout = new MVPanelFrameLayout(content, [this](QSizeF) { layoutNow(); });
    layoutNow();
    return true;
}

// The scroll view marks this half as built. The shell is completed first if need be, because its
// boundary shadow is the reference for the list's place in the stacking order.
bool MVSidebarPanel::configureDeferredContentIfNeeded()
{
    if (!m_content || m_views.playlistSidebarScrollView || !m_searchState) {
        return false;
    }
    configureShellIfNeeded();
    QWidget* content = m_content;

    MVContextMenuTableView* table
        = MVMakePanelListTable(m_actions.makeTableView, QStringLiteral("playlistSidebarTable"));
    // One fixed column of 220 points, named for the owner's model.
    table->setProperty("mvColumnIdentifier", QString::fromStdString(MVPlaylistSidebarColumnIdentifier));
    table->horizontalHeader()->setDefaultSectionSize(int(kSidebarColumnWidth));
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    // Rows move inside the program only; row drags from elsewhere are refused.
    table->setDragEnabled(true);
    table->setAcceptDrops(true);
    table->viewport()->setAcceptDrops(true);
    table->setDragDropMode(QAbstractItemView::DragDrop);
    table->setDropIndicatorShown(true);
    table->setDefaultDropAction(Qt::MoveAction);
    table->setManualDragLocalOperationMask(Qt::MoveAction);
    table->setManualDragNonlocalOperationMask(Qt::IgnoreAction);
    m_views.dropGuard = new MVInternalDragSourceGuard(table);

    QMenu* menu = MVInstallPanelListContextMenu(table, m_actions.contextMenu, m_actions.selectionCoordinator,
        MVLocalizedPair("歌单操作", "Playlist Actions"), QStringLiteral("playlistContextMenu"));
    // Comes after the menu call, which is handed the owner's coordinator callback, so the style
    // goes to the coordinator the table has from then on. Without a callback no animation is
    // pending.
    if (m_actions.pendingInitialSelectionAnimation && m_actions.pendingInitialSelectionAnimation()) {
        table->selectionCoordinator().setPendingSelectionAnimationStyle(kProgrammaticFadeStyle);
    }

    auto* scroll = new MVWheelSmoothScrollView(content);
    scroll->setObjectName(QStringLiteral("playlistSidebarScrollView"));
    scroll->setDocumentArea(table);
    MVConfigureScrollViewForHiddenSystemScroller(scroll);
    auto* reveal = new QGraphicsOpacityEffect(scroll);
    // A missing callback counts as not hidden and gives opacity 1. The effect is installed either
    // way, and the scroll view owns it from then on.
    const bool hidden = m_actions.hidesDeferredContentForReveal && m_actions.hidesDeferredContentForReveal();
    reveal->setOpacity(hidden ? 0.0 : 1.0);
    scroll->setGraphicsEffect(reveal);

    // Directly behind the boundary shadow.
    scroll->stackUnder(m_views.playlistBoundaryShadowView);
    // A child added to a parent already on screen stays hidden until it is shown itself; with
    // opacity 0 it is shown yet still invisible.
    scroll->show();

    // Stored before the layout, which places the list only if it finds it in m_views.
    m_views.playlistSidebarTableView = table;
    m_views.playlistSidebarScrollView = scroll;
    m_views.playlistContextMenu = menu;
    layoutNow();
    return true;
}

// Each half checks its own mark, so another call builds nothing while the views exist.
void MVSidebarPanel::configure()
{
    configureShellIfNeeded();
    configureDeferredContentIfNeeded();
}
