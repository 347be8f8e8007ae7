#pragma once

#include <QFont>
#include <QString>

// The playlist sidebar, the main window's left panel: a header with the title "Playlists",
// four action buttons (new, rename, delete, add audio) and the track search row, over the list
// of playlists. It is built in two halves inside the panel's content view: the shell (header
// glass, title, buttons, search row, boundary shadow) before the window is first shown, the
// deferred content (the playlist table, its scroll view and context menu) at the first
// presentation. Each half builds once. The list's rows, selection and drops are the owner's
// (its model and coordinator); the builder reaches the owner only through the callbacks it is
// given. GUI thread only.

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <memory>

#include "ui/panels/MVPanelPresentation.h"

class QLabel;
class QToolButton;
class MVContextMenuTableView;
class MVFloatingGlassContainerView;
class MVInternalDragSourceGuard;
class MVListSelectionCoordinator;
class MVMainWindowTrackSearchState;
class MVSidebarBoundaryShadowView;
class MVWheelSmoothScrollView;

inline constexpr double MVSidebarSearchFieldCornerRadius = 8;
inline constexpr double MVSidebarButtonSpacing = 6;
inline constexpr double MVSidebarBoundaryShadowHeight = 36;

// What the panel asks of its owner; its buttons' clicks the owner connects to (views()).
struct MVSidebarPanelActions {
    MVHoverHelpSetter hoverHelp;
    // The list's selection coordinator, asked for when the list is built; none keeps the table's own.
    std::function<std::shared_ptr<MVListSelectionCoordinator>()> selectionCoordinator;
    // Whether the first selection of the Temporary playlist should fade in.
    std::function<bool()> pendingInitialSelectionAnimation;
    // Whether the list starts invisible for the first presentation's fade.
    std::function<bool()> hidesDeferredContentForReveal;
    // Makes the (parentless) list table; none makes a plain context-menu table.
    std::function<MVContextMenuTableView*()> makeTableView;
    // The list's context menu asked for when the list is built (its title is
    // set here); none or a null answer makes one owned by the table.
    std::function<QMenu*()> contextMenu;
};

struct MVSidebarPanelViews {
    QPointer<QLabel> sidebarTitleLabel;
    QPointer<QToolButton> createPlaylistButton;
    QPointer<QToolButton> renamePlaylistButton;
    QPointer<QToolButton> deletePlaylistButton;
    QPointer<QToolButton> addTracksButton;
    QPointer<QWidget> buttonStack;
    QPointer<MVFloatingGlassContainerView> headerOverlay;
    QPointer<MVSidebarBoundaryShadowView> playlistBoundaryShadowView;
    QPointer<MVContextMenuTableView> playlistSidebarTableView;
    QPointer<MVWheelSmoothScrollView> playlistSidebarScrollView;
    QPointer<QMenu> playlistContextMenu;
    QPointer<MVInternalDragSourceGuard> dropGuard;
};

// Where the sidebar's views go in a content view of `content` size, for the title's and the
// button row's own sizes.
struct MVSidebarPanelFrames {
    QRectF headerOverlay;
    QRectF title;
    QRectF buttonStack;
    QRectF searchRow;
    QRectF boundaryShadow;
    QRectF list;
};
MVSidebarPanelFrames MVComputeSidebarPanelFrames(QSizeF content, QSizeF titleSize, QSizeF buttonStackSize);
// The spacing of the header's buttons: MVSidebarButtonSpacing, or less (down to none) where a
// long title would otherwise run under the first button; whole points.
double MVSidebarButtonStackSpacing(double contentWidth, double titleWidth, int buttonCount, double buttonsWidth);
// The title's point size: 18, or smaller (down to 11) where the title in `font` at 18 would run
// under the buttons even at their closest ("プレイリスト", "Listes de lecture").
double MVSidebarTitlePointSize(const QFont& font, const QString& title, double contentWidth, double buttonsWidth);
// The title as shown in `font`: whole, or cut with an ellipsis where even at its smallest it
// would come closer to the buttons than their gap.
QString MVSidebarShownTitle(const QFont& font, const QString& title, double contentWidth, double buttonsWidth);

class MVSidebarPanel : public QObject {
    Q_OBJECT

public:
    // Owned by the content view. The search state provides (or gets) the search row.
    MVSidebarPanel(
        QWidget* contentView, std::shared_ptr<MVMainWindowTrackSearchState> searchState, MVSidebarPanelActions actions);
    ~MVSidebarPanel() override;

    // Each answers whether it built anything.
    bool configureShellIfNeeded();
    bool configureDeferredContentIfNeeded();
    void configure();

    const MVSidebarPanelViews& views() const { return m_views; }
    QWidget* contentView() const { return m_content; }
    // Places the views now (the content view does it on every resize).
    void layoutNow();

private:
    QPointer<QWidget> m_content;
    std::shared_ptr<MVMainWindowTrackSearchState> m_searchState;
    MVSidebarPanelActions m_actions;
    MVSidebarPanelViews m_views;
    class MVPanelFrameLayout* m_layout = nullptr;
    // The title as given and as last shown (cut where it cannot fit).
    QString m_wholeTitle;
    QString m_shownTitle;
};
