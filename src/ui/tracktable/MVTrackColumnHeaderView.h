#pragma once

// The track table's own column header, 31 pixels high, above the list: the column titles, a
// thin divider between neighbouring columns and a thin accent bar on the sorted column (at the
// top for ascending, at the bottom for descending, fading in and out over 0.18 s on the
// interface clock). A press on a divider (7 pixels either side) starts a live width drag; a
// press on a title asks for a sort at once; any other press is passed on. The header knows
// nothing of playlists or widths: it is given descriptors and reports gestures through four
// callbacks. Every stage compares before it writes, so a layout pass with the same columns
// costs no repaint. From the keyboard (Tab reaches it, a click does not give it the focus) one
// column is current and ringed in the accent colour: Left and Right move it as the columns are
// drawn (mirrored right to left), Home and End go to the first and last, and Space or Return asks
// for a sort of it exactly as a click on its title does. GUI thread.

#include <QRectF>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/controls/MVInterfaceAnimation.h"
#include "ui/controls/MVInterfaceClock.h"

inline constexpr double MVTrackHeaderSortIndicatorFadeDuration = 0.18;
inline constexpr int MVTrackColumnHeaderHeight = 31;

struct MVTrackHeaderEdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
};

// One column of the header. Only the frame's x and width are used.
struct MVTrackColumnHeaderDescriptor {
    std::string title;
    std::string columnIdentifier;
    QRectF frame;
    MVTrackHeaderEdgeInsets insets;
    int64_t alignment = 0; // 0 left, 2 centred
    int64_t sortIndicatorState = 0; // 0 none, 1 ascending, 2 descending
};

// Within 0.01 in each of x, y, width and height.
bool MVTrackHeaderRectEqual(const QRectF& a, const QRectF& b);
bool MVTrackHeaderEdgeInsetsEqual(const MVTrackHeaderEdgeInsets& a, const MVTrackHeaderEdgeInsets& b);
bool MVTrackHeaderDescriptorArraysEqual(
    const std::vector<MVTrackColumnHeaderDescriptor>& a, const std::vector<MVTrackColumnHeaderDescriptor>& b);

// The clamped column rectangles of the descriptors in a header of the given size: empty when
// the size is not positive; a non-finite x or width collapses to zero width at the left edge.
std::vector<QRectF> MVTrackColumnHeaderColumnRects(
    const std::vector<MVTrackColumnHeaderDescriptor>& descriptors, double width, double height);

class MVTrackColumnHeaderView;

// What a press means: a divider drag, a sort, or nothing for the header. Holds the drag's
// state from the press to the release, across the separate press, move and release
// events.
class MVTrackColumnHeaderInteractionCoordinator {
public:
    // Answers whether the header took the press.
    bool handleMousePress(MVTrackColumnHeaderView& view, int64_t dividerIndex, int64_t columnIndex, double x);
    void handleMouseMove(MVTrackColumnHeaderView& view, double x);
    void handleMouseRelease(MVTrackColumnHeaderView& view);
    bool dragging() const { return m_dragging; }

private:
    bool m_dragging = false;
    int64_t m_divider = -1;
    double m_startX = 0;
    double m_previousResult = 0;
    bool m_didResize = false;
};

class MVTrackColumnHeaderView : public QWidget {
    Q_OBJECT

public:
    explicit MVTrackColumnHeaderView(QWidget* parent = nullptr);
    ~MVTrackColumnHeaderView() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // How far a divider dragged by `totalDeltaX` really moved (the columns' limits decide).
    std::function<double(int64_t divider, double totalDeltaX)> resizeUpdateHandler;

    void setInterfaceClock(std::shared_ptr<MVInterfaceClock> clock);
    const std::vector<MVTrackColumnHeaderDescriptor>& columnDescriptors() const { return m_descriptors; }
    void setColumnDescriptors(std::vector<MVTrackColumnHeaderDescriptor> descriptors);
    void syncColumnLayout();
    // Colours again (appearance or accent changed), without animation.
    void refreshAppearance();

    // What is drawn, for tests: the column rectangles, the divider and indicator rectangles and
    // the indicators' opacities as shown now. The rectangles run from the leading edge (the left
    // one in a left-to-right header); `visualRect` gives a rectangle's place in the widget, which
    // a right-to-left header mirrors, as the table mirrors its columns. Points given to the
    // hit tests are the widget's own.
    const std::vector<QRectF>& columnRects() const { return m_columnRects; }
    QRectF visualRect(const QRectF& rect) const;
    const std::vector<QRectF>& dividerRects() const { return m_dividerRects; }
    const std::vector<QRectF>& sortIndicatorRects() const { return m_indicatorRects; }
    std::vector<double> sortIndicatorOpacities() const;
    bool dividerDragActive() const { return m_coordinator.dragging(); }
    uint64_t repaintRequestCount() const { return m_repaintRequests; }

    // The titles' font; a title cut to its column shows whole as the column's tooltip, which is
    // empty while the title fits.
    static QFont titleFont();
    QString toolTipForColumnIndex(int64_t index) const;

    static QRectF hitRectForDividerAtX(double x, double height);
    int64_t dividerIndexForPoint(const QPointF& point) const;
    int64_t columnIndexForPoint(const QPointF& point) const;

    // The column the keyboard is on (its index in the descriptors), -1 with no columns.
    int64_t keyboardColumnIndex() const;
    // The keys the header takes while it has the focus (the window's own keys yield to them).
    static bool takesKey(int key);

    void dispatchSortInteractionForColumnIdentifier(const std::string& identifier);
    void dispatchResizeBeganForDividerIndex(int64_t divider);
    double dispatchResizeUpdateForDividerIndex(int64_t divider, double totalDeltaX);
    void dispatchResizeEndedWithDidResize(bool didResize);

signals:
    // A click on a column's title asks to sort by that column.
    void sortRequested(const std::string& columnIdentifier);
    // A divider's drag began, and ended (having resized the columns or not).
    void resizeBegan(int64_t divider);
    void resizeEnded(bool didResize);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Indicator {
        double opacity = 0; // on screen
        double target = 0;
        std::unique_ptr<MVInterfaceAnimation> fade;
    };
    bool mv_rebuildColumnRectsIfNeeded();
    bool mv_updateDividerFramesIfNeeded();
    bool mv_updateSortIndicatorFramesIfNeeded();
    void mv_invalidate(bool rectsChanged, bool layersChanged);
    void mv_ensureIndicatorCount(size_t count);
    void mv_animateIndicator(size_t index, double target);
    void mv_updateCursor(const QPointF& point);
    // A point of the widget in the leading-edge coordinates of the rectangles.
    QPointF mv_leadingPoint(const QPointF& point) const;

    std::vector<MVTrackColumnHeaderDescriptor> m_descriptors;
    std::vector<QRectF> m_columnRects;
    std::vector<QRectF> m_dividerRects;
    std::vector<QRectF> m_indicatorRects;
    std::vector<Indicator> m_indicators;
    MVTrackColumnHeaderInteractionCoordinator m_coordinator;
    std::shared_ptr<MVInterfaceClock> m_clock;
    QColor m_dividerColor;
    QColor m_indicatorColor;
    QColor m_titleColor;
    uint64_t m_repaintRequests = 0;
    // The keyboard's column, by identifier so that it stays on its column when columns change.
    std::string m_keyboardColumn;
};
