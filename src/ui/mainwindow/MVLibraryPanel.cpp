/*
 * Builds the track list's widgets in two steps inside the content view and keeps them in
 * `m_views`, whose pointers also tell which step is done. The glass strip comes first; the
 * deferred step makes sure of it, then adds the table, scroll view, overlay and header and stacks
 * them against it. Frames come from one function of the content size, which `layoutNow` applies to
 * whichever views exist. Decisions about table behaviour, column visibility and divider movement
 * go out through `m_actions`, whose callbacks may be empty.
 */
#include "ui/mainwindow/MVLibraryPanel.h"

#include <QGraphicsOpacityEffect>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>

#include "foundation/MVLocalization.h"
#include "tracklist/MVTrackColumnCatalog.h"
#include "ui/controls/MVContextMenuTableView.h"
#include "ui/controls/MVListSelectionCoordinator.h"
#include "ui/controls/MVWheelSmoothScrollView.h"
#include "ui/mainwindow/MVTrackSearchInterface.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/panels/MVFloatingGlassContainerView.h"
#include "ui/panels/MVInternalDragSourceGuard.h"
#include "ui/panels/MVPanelFrameLayout.h"
#include "ui/panels/MVPanelListTable.h"
#include "ui/panels/MVPanelPresentation.h"
#include "ui/panels/MVVerticallyCenteredLabel.h"
#include "ui/tracktable/MVTrackColumnHeaderView.h"

namespace {

// Hides by opacity and not with `hide()`, so the view stays shown and laid out and a reveal only
// has to raise the opacity. The effect is installed at 1.0 too, and the view owns it.
void prepareForReveal(QWidget* view, bool hidden)
{
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(hidden ? 0.0 : 1.0);
    view->setGraphicsEffect(effect);
}

} // namespace

// The title is taken in the language current at this moment; `applyLocalizedColumnTitles` renews
// it later.
MVTrackTableColumn MVCreateTrackTableColumn(std::string_view identifier)
{
    MVTrackTableColumn column;
    column.identifier = std::string(identifier);
    column.title = MVLocalizedTrackColumnTitle(identifier);
    column.width = MVDefaultTrackTableColumnWidth(identifier);
    column.minWidth = MVMinimumTrackTableColumnWidth(identifier);
    column.maxWidth = MVMaximumTrackTableColumnWidth(identifier);
    column.resizingMask = 2;
    return column;
}

// The strip and the header share one frame, the list takes the rest. Content of 600 by 400 gives a
// header of 600 by 31 and a list of 600 by 369 starting at y 31; content only 20 high gives a list
// of height 0, not a negative one.
MVLibraryPanelFrames MVComputeLibraryPanelFrames(QSizeF content)
{
    MVLibraryPanelFrames frames;
    const double width = content.width();
    frames.glassStrip = QRectF(0, 0, width, MVLibraryHeaderHeight);
    frames.header = QRectF(0, 0, width, MVLibraryHeaderHeight);
    frames.list = QRectF(0, MVLibraryHeaderHeight, width, std::max(0.0, content.height() - MVLibraryHeaderHeight));
    frames.transitionOverlay = frames.list;
    return frames;
}

MVLibraryPanel::MVLibraryPanel(QWidget* contentView, MVLibraryPanelActions actions)
    : QObject(contentView)
    , m_content(contentView)
    , m_actions(std::move(actions))
{
}

MVLibraryPanel::~MVLibraryPanel() = default;

// Each view is tested on its own because this also runs when the strip is the only one built, and
// because the pointers turn null when a view is destroyed.
void MVLibraryPanel::layoutNow()
{
    if (!m_content) {
        return;
    }
    const MVLibraryPanelFrames frames = MVComputeLibraryPanelFrames(QSizeF(m_content->size()));
    if (m_views.trackHeaderGlassOverlayView) {
        m_views.trackHeaderGlassOverlayView->setGeometry(MVPanelVisualRect(m_content, frames.glassStrip));
    }
    if (m_views.trackColumnHeaderView) {
        m_views.trackColumnHeaderView->setGeometry(MVPanelVisualRect(m_content, frames.header));
    }
    if (m_views.trackScrollView) {
        m_views.trackScrollView->setGeometry(MVPanelVisualRect(m_content, frames.list));
    }
    if (m_views.trackListTransitionOverlayView) {
        m_views.trackListTransitionOverlayView->setGeometry(MVPanelVisualRect(m_content, frames.transitionOverlay));
    }
}

// True only when this call built the strip; a strip that is still alive makes further calls do
// nothing.
bool MVLibraryPanel::configureShellIfNeeded()
{
    if (!m_content || m_views.trackHeaderGlassOverlayView) {
        return false;
    }
    MVFloatingGlassContainerView* strip = MVPanelHeaderGlassOverlayView(m_content);
    strip->setObjectName(QStringLiteral("trackHeaderGlassOverlayView"));
    strip->show();
    m_views.trackHeaderGlassOverlayView = strip;
    // Later size changes reach `layoutNow` through this callback; the direct call below gives the
    // strip its frame without waiting for one.
    new MVPanelFrameLayout(m_content, [this](QSizeF) { layoutNow(); });
    layoutNow();
    return true;
}

// True only when this call built the content. The scroll view marks it as built.
bool MVLibraryPanel::configureDeferredContentIfNeeded()
{
    if (!m_content || m_views.trackScrollView) {
        return false;
    }
    // The strip must exist before the stacking below, which places the list and the overlay
    // relative to it.
    configureShellIfNeeded();
    QWidget* content = m_content;
    // Asked once for both the list and the header, so that they start with the same opacity;
    // without the callback they start visible.
    const bool hidden = m_actions.hidesDeferredContentForReveal && m_actions.hidesDeferredContentForReveal();

    MVContextMenuTableView* table = MVMakePanelListTable(m_actions.makeTableView, QStringLiteral("trackTable"));
    // The custom header replaces the table's own; widths change through its dividers.
    table->horizontalHeader()->setSectionsMovable(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    // Tracks copy or move inside the program and only copy to other programs; track rows
    // offered by another program are refused.
    table->setDragEnabled(true);
    table->setAcceptDrops(true);
    table->viewport()->setAcceptDrops(true);
    table->setDragDropMode(QAbstractItemView::DragDrop);
    table->setDefaultDropAction(Qt::MoveAction);
    table->setManualDragLocalOperationMask(Qt::CopyAction | Qt::MoveAction);
    table->setManualDragNonlocalOperationMask(Qt::CopyAction);
    m_views.dropGuard = new MVInternalDragSourceGuard(table);

    QMenu* menu = MVInstallPanelListContextMenu(table, m_actions.contextMenu, m_actions.selectionCoordinator,
        MVLocalizedPair("歌曲操作", "Track Actions"), QStringLiteral("trackContextMenu"));
    // The table is passed along because `m_views.trackTableView` is not set yet at this point.
    if (m_actions.updateActivationBehavior) {
        m_actions.updateActivationBehavior(table);
    }

    // One record for each known column, shown or not, in display order. The guard at the top keeps
    // a second call from appending them again.
    for (const std::string& identifier : MVAllTrackColumnIdentifiersInDisplayOrder()) {
        m_views.trackTableColumns.push_back(MVCreateTrackTableColumn(identifier));
    }

    auto* scroll = new MVWheelSmoothScrollView(content);
    scroll->setObjectName(QStringLiteral("trackScrollView"));
    scroll->setDocumentArea(table);
    MVConfigureScrollViewForHiddenSystemScroller(scroll);
    prepareForReveal(scroll, hidden);

    auto* overlay = new MVPassthroughImageView(content);
    overlay->setObjectName(QStringLiteral("trackListTransitionOverlayView"));
    overlay->setScaledContents(true);
    overlay->setAlignment(Qt::AlignCenter);
    overlay->hide();

    auto* header = new MVTrackColumnHeaderView(content);
    header->setObjectName(QStringLiteral("trackColumnHeaderView"));
    QPointer<MVLibraryPanel> self(this);
    prepareForReveal(header, hidden);
    // The guarded pointer lets the header outlive the panel: a drag then moves the divider by 0,
    // as it does when no callback is set.
    header->resizeUpdateHandler = [self](int64_t divider, double delta) {
        return self && self->m_actions.resizeUpdate ? self->m_actions.resizeUpdate(divider, delta) : 0.0;
    };

    // Back to front: list, transition overlay, glass strip, header.
    scroll->stackUnder(m_views.trackHeaderGlassOverlayView);
    // Each call puts its view directly under the strip, so the overlay, placed second, lands above
    // the list. Swapping the two calls would put the list over the overlay.
    overlay->stackUnder(m_views.trackHeaderGlassOverlayView);
    header->raise();
    scroll->show();
    header->show();

    m_views.trackTableView = table;
    m_views.trackScrollView = scroll;
    m_views.trackListTransitionOverlayView = overlay;
    m_views.trackColumnHeaderView = header;
    m_views.trackContextMenu = menu;
    // Needs the pointers stored just above, since `layoutNow` reads `m_views`. The visibility
    // callback comes after both, so an owner that looks at `views()` finds the finished table.
    layoutNow();
    if (m_actions.applyStoredTrackColumnVisibility) {
        m_actions.applyStoredTrackColumnVisibility();
    }
    return true;
}

void MVLibraryPanel::configure()
{
    configureShellIfNeeded();
    configureDeferredContentIfNeeded();
}

// The pointer leads into the column vector and holds as long as no column is added; that happens
// only while the deferred content is built.
const MVTrackTableColumn* MVLibraryPanel::columnForIdentifier(std::string_view identifier) const
{
    for (const MVTrackTableColumn& column : m_views.trackTableColumns) {
        if (column.identifier == identifier) {
            return &column;
        }
    }
    return nullptr;
}

void MVLibraryPanel::applyLocalizedColumnTitles()
{
    for (MVTrackTableColumn& column : m_views.trackTableColumns) {
        column.title = MVLocalizedTrackColumnTitle(column.identifier);
    }
}
