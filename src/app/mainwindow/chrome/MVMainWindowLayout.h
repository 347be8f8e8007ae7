#pragma once

// How large the main window's content is and how wide the playlist sidebar is: at start-up
// from the stored layouts, whenever a size must fit the screen, while the divider is dragged
// and when the window is zoomed. The last used layout is written 0.18 s after the last move or
// resize (at once when a live resize ends or the program ends); the current layout can be
// kept as the start-up default, or the built-in default restored.
//
// The size rules are pure functions; `MVMainWindowLayout` applies them to one window and the
// splitter of its sidebar and library panels. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QSplitter>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScreen;

inline constexpr double MVMainWindowMinimumContentWidth = 720;
inline constexpr double MVMainWindowMinimumContentHeight = 430;
inline constexpr double MVDefaultSidebarWidth = 240;
inline constexpr double MVSidebarMinimumWidth = 250;
inline constexpr double MVLibraryMinimumWidth = 240;
inline constexpr double MVSidebarDividerThickness = 13;
inline constexpr double MVChromeHorizontalContentMargins = 30;
inline constexpr double MVWindowLayoutPersistenceDelay = 0.18;
// The largest window dimension the toolkit takes (its sizes are 16-bit on X11).
inline constexpr double MVMaximumWindowDimension = 32767;

// 980 × 560.
QSizeF MVDefaultMainWindowContentSize();

// At least 250, and small enough to leave the divider and a 240-point library beside it.
double MVClampedSidebarWidthForAvailableWidth(double availableWidth, double proposedWidth);
// The same for a content size (its width less the 30 points of margins).
double MVClampedSidebarWidthForContentSize(QSizeF contentSize, double proposedWidth);

// A content size that the window can take: a dimension that is not finite, not above 0 or
// above 32,767 takes the default's; each is raised to the minimum, lowered to what the screen's
// visible frame leaves after the window frame (never below the minimum), and rounded.
QSizeF MVClampedMainWindowContentSize(
    QSizeF proposed, QSizeF minimumSize, const std::optional<QRectF>& visibleFrame, QSizeF frameAllowance);

// The stored size and width to start with (last used when the switch says so, else the custom
// default, else the built-in one), before any screen clamp.
QSizeF MVStoredStartupMainWindowContentSize();
double MVStoredStartupSidebarWidthProposal();

// Of the screens' frames, the index of the one that shares most area with `frame` (the
// earlier one on a tie), or `mainIndex` when none does.
size_t MVBestScreenIndexForWindowFrame(const QRectF& frame, const std::vector<QRectF>& screenFrames, size_t mainIndex);

// Runs one piece of work after a delay, replacing any earlier request; tests drive it by hand.
class MVDelayedPerformer {
public:
    virtual ~MVDelayedPerformer() = default;
    virtual void perform(double seconds, std::function<void()> work) = 0;
    virtual void cancel() = 0;
};

// A Qt single-shot timer on the GUI thread.
std::unique_ptr<MVDelayedPerformer> MVMakeTimerDelayedPerformer();

class MVMainWindowLayout : public QObject {
    Q_OBJECT

public:
    // The window's minimum size is set here (720 × 430).
    explicit MVMainWindowLayout(QWidget* window, std::unique_ptr<MVDelayedPerformer> performer = nullptr);
    ~MVMainWindowLayout() override;

    // The splitter whose first widget is the sidebar panel and second the library panel; its
    // panels get their minimum widths and cannot be collapsed.
    void setTopSplitter(QSplitter* splitter);
    QSplitter* topSplitter() const { return m_splitter; }

    QScreen* preferredWindowSizingScreen() const;
    QSizeF clampedMainWindowContentSize(QScreen* screen, QSizeF proposed) const;
    double clampedSidebarWidthForSplitter(double proposed) const;

    QSizeF currentMainWindowContentSize() const;
    double currentSidebarWidthForWindowLayout() const;
    QSizeF resolvedStartupMainWindowContentSize() const;
    double resolvedStartupSidebarWidthForContentSize(QSizeF contentSize) const;

    void applyStoredStartupWindowLayout();
    double initialSidebarWidth() const;
    void applyInitialSidebarLayoutIfNeeded();
    bool hasAppliedInitialSidebarLayout() const { return m_hasAppliedInitialSidebarLayout; }
    void applySidebarWidthToSplitter(double width);

    // Every move or resize: the write follows 0.18 s after the last one.
    void scheduleWindowLayoutPersistence();
    bool pendingWindowLayoutPersistence() const { return m_pendingPersistence; }
    void persistCurrentWindowLayoutAsLastUsedPreference();
    void storeCurrentWindowLayoutAsCustomDefault();
    void restoreWindowLayoutToSystemDefault();

    // The frame a zoom gives: the whole visible frame of the window's screen.
    QRect zoomedFrame() const;

signals:
    // The default layout was restored: what is drawn for it is refreshed.
    void presentationNeedsRefresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSizeF mv_frameAllowance() const;

    QPointer<QWidget> m_window;
    QPointer<QSplitter> m_splitter;
    std::unique_ptr<MVDelayedPerformer> m_performer;
    bool m_pendingPersistence = false;
    bool m_hasAppliedInitialSidebarLayout = false;
};
