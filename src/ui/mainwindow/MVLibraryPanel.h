#pragma once

// The library panel, the main window's track list: the custom column header over the track
// table of the playlist shown, a glass strip behind the header and a picture overlay for the
// cross-fade when the shown playlist changes. Built in two halves inside the panel's content
// view: the shell (only the 31-point glass strip) before the window is first shown, the
// deferred content (table, the fourteen column records, scroll view, overlay, header, menu) at
// the first presentation; each half builds once. What the table shows and which columns it has
// are the owner's (its model); the builder reaches the owner only through callbacks. GUI
// thread only.

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class MVContextMenuTableView;
class MVFloatingGlassContainerView;
class MVInternalDragSourceGuard;
class MVListSelectionCoordinator;
class MVPassthroughImageView;
class MVTrackColumnHeaderView;
class MVWheelSmoothScrollView;

inline constexpr double MVLibraryHeaderHeight = 31;

// One column of the track table as the panel creates it; the table shows the columns the
// stored visibility picks.
struct MVTrackTableColumn {
    std::string identifier;
    std::string title;
    double width = 0;
    double minWidth = 0;
    double maxWidth = 0;
    int64_t resizingMask = 2; // resizable by the user
};
MVTrackTableColumn MVCreateTrackTableColumn(std::string_view identifier);

struct MVLibraryPanelActions {
    // How far a dragged column divider moves (the header's sort and resize begin and end are
    // its signals).
    std::function<double(int64_t divider, double totalDeltaX)> resizeUpdate;
    std::function<std::shared_ptr<MVListSelectionCoordinator>()> selectionCoordinator;
    std::function<bool()> hidesDeferredContentForReveal;
    // Gives the table its click or double-click action.
    std::function<void(MVContextMenuTableView*)> updateActivationBehavior;
    // Puts the stored set and order of visible columns into the table.
    std::function<void()> applyStoredTrackColumnVisibility;
    // Makes the (parentless) track table; none makes a plain context-menu table.
    std::function<MVContextMenuTableView*()> makeTableView;
    // The table's context menu asked for when the list is built (its title is
    // set here); none or a null answer makes one owned by the table.
    std::function<QMenu*()> contextMenu;
};

struct MVLibraryPanelViews {
    QPointer<MVFloatingGlassContainerView> trackHeaderGlassOverlayView;
    QPointer<MVContextMenuTableView> trackTableView;
    std::vector<MVTrackTableColumn> trackTableColumns;
    QPointer<MVWheelSmoothScrollView> trackScrollView;
    QPointer<MVPassthroughImageView> trackListTransitionOverlayView;
    QPointer<MVTrackColumnHeaderView> trackColumnHeaderView;
    QPointer<QMenu> trackContextMenu;
    QPointer<MVInternalDragSourceGuard> dropGuard;
};

struct MVLibraryPanelFrames {
    QRectF glassStrip;
    QRectF header;
    QRectF list;
    QRectF transitionOverlay;
};
MVLibraryPanelFrames MVComputeLibraryPanelFrames(QSizeF content);

class MVLibraryPanel : public QObject {
    Q_OBJECT

public:
    // Owned by the content view.
    MVLibraryPanel(QWidget* contentView, MVLibraryPanelActions actions);
    ~MVLibraryPanel() override;

    bool configureShellIfNeeded();
    bool configureDeferredContentIfNeeded();
    void configure();

    const MVLibraryPanelViews& views() const { return m_views; }
    // The column record of an identifier, none when unknown.
    const MVTrackTableColumn* columnForIdentifier(std::string_view identifier) const;
    // Titles again in the current interface language (a language change).
    void applyLocalizedColumnTitles();
    void layoutNow();

private:
    QPointer<QWidget> m_content;
    MVLibraryPanelActions m_actions;
    MVLibraryPanelViews m_views;
};
