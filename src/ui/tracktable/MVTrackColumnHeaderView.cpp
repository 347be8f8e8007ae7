/*
 * Draws a row of column titles and turns mouse and keyboard input into sort and resize requests.
 * Descriptors give the column rectangles, and the divider and sort-bar rectangles are then derived
 * from those. All are kept in leading coordinates, which grow from the right edge in a
 * right-to-left header: painting mirrors them with visualRect, and mv_leadingPoint converts
 * pointer positions before they are tested. The interaction coordinator asks for a sort on a press
 * or holds a divider drag until release. A drag only reports its total offset; changed column
 * frames have to arrive as new descriptors.
 */
#include "ui/tracktable/MVTrackColumnHeaderView.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <limits>

#include "services/MVThemeManager.h"
#include "ui/panels/MVChromeHelpers.h"

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
constexpr double kDividerHitHalfWidth = 7;
constexpr double kDividerVerticalInset = 14;
constexpr double kIndicatorInset = 8;
constexpr double kIndicatorHeight = 2;
constexpr double kKeyboardRingWidth = 2;

// QRectF's own equality allows for floating-point rounding. The frame updates below store new
// rectangles and report a change only when this returns false, so it also decides whether a layout
// pass repaints.
bool rectArraysEqual(const std::vector<QRectF>& a, const std::vector<QRectF>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t index = 0; index < a.size(); ++index) {
        if (a[index] != b[index]) {
            return false;
        }
    }
    return true;
}

// Half-open: the minimum edges inside, the maximum edges outside, so a point on an edge two
// rectangles share belongs to one of them (QRectF::contains counts both edges in).
bool containsHalfOpen(const QRectF& rect, const QPointF& point)
{
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() && point.y() < rect.bottom();
}

// An index past the end gives an empty rectangle at the origin. This happens when the header has
// no width or height: there are descriptors then, but no column rectangles.
QRectF rectAt(const std::vector<QRectF>& rects, size_t index)
{
    return index < rects.size() ? rects[index] : QRectF();
}

} // namespace

// Shared by painting and by toolTipForColumnIndex, so a tip is decided with the same font the
// title is elided in.
QFont MVTrackColumnHeaderView::titleFont()
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    return font;
}

QRectF MVTrackColumnHeaderView::visualRect(const QRectF& rect) const
{
    if (!isRightToLeft()) {
        return rect;
    }
    // Mirrors around the header's width: in a header 400 wide, a rectangle at x 50 of width 100 is
    // drawn at 400 - 50 - 100 = 250.
    return QRectF(width() - rect.x() - rect.width(), rect.y(), rect.width(), rect.height());
}

QString MVTrackColumnHeaderView::toolTipForColumnIndex(int64_t index) const
{
    if (index < 0 || size_t(index) >= std::min(m_descriptors.size(), m_columnRects.size())) {
        return {};
    }
    const MVTrackColumnHeaderDescriptor& descriptor = m_descriptors[size_t(index)];
    // The room is the width the title is painted in. A column 80 wide with insets of 8 on both
    // sides leaves 64, so a title 70 wide is cut and gets a tip, while one 60 wide gets none.
    const double room = m_columnRects[size_t(index)].width() - descriptor.insets.left - descriptor.insets.right;
    const QString title = QString::fromStdString(descriptor.title);
    return QFontMetricsF(titleFont()).horizontalAdvance(title) > room ? title : QString();
}

bool MVTrackColumnHeaderView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = toolTipForColumnIndex(columnIndexForPoint(QPointF(help->pos())));
        if (tip.isEmpty()) {
            QToolTip::hideText();
            // An ignored tooltip event is offered to the parent widget by Qt, so a parent can
            // still show its own tip where no title is cut.
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, this);
        }
        return true;
    }
    return QWidget::event(event);
}

// The tolerance keeps tiny layout drift from counting as a new layout: an x of 100.004 equals 100,
// one of 100.02 does not. A NaN in either rectangle makes them unequal.
bool MVTrackHeaderRectEqual(const QRectF& a, const QRectF& b)
{
    return std::abs(a.x() - b.x()) < 0.01 && std::abs(a.y() - b.y()) < 0.01 && std::abs(a.width() - b.width()) < 0.01
        && std::abs(a.height() - b.height()) < 0.01;
}

// Stricter than the comparison of frames: an inset that differs by 0.001 already counts as a
// change.
bool MVTrackHeaderEdgeInsetsEqual(const MVTrackHeaderEdgeInsets& a, const MVTrackHeaderEdgeInsets& b)
{
    return std::abs(a.top - b.top) < kEpsilon && std::abs(a.left - b.left) < kEpsilon
        && std::abs(a.bottom - b.bottom) < kEpsilon && std::abs(a.right - b.right) < kEpsilon;
}

bool MVTrackHeaderDescriptorArraysEqual(
    const std::vector<MVTrackColumnHeaderDescriptor>& a, const std::vector<MVTrackColumnHeaderDescriptor>& b)
{
    if (&a == &b) {
        return true;
    }
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t index = 0; index < a.size(); ++index) {
        const auto& left = a[index];
        const auto& right = b[index];
        if (left.title != right.title || left.columnIdentifier != right.columnIdentifier
            || !MVTrackHeaderRectEqual(left.frame, right.frame) || left.alignment != right.alignment
            || left.sortIndicatorState != right.sortIndicatorState
            || !MVTrackHeaderEdgeInsetsEqual(left.insets, right.insets)) {
            return false;
        }
    }
    return true;
}

// Clips each column to the header: at a width of 300, a frame at x 250 of width 100 becomes 250 to
// 300, and one at x -20 of width 50 becomes 0 to 30. The result has one rectangle per descriptor
// in the same order, or none at all when the header has no area; callers pair the two lists by
// index and must allow for the empty case.
std::vector<QRectF> MVTrackColumnHeaderColumnRects(
    const std::vector<MVTrackColumnHeaderDescriptor>& descriptors, double width, double height)
{
    std::vector<QRectF> rects;
    if (!(width > 0) || !(height > 0) || descriptors.empty()) {
        return rects;
    }
    const double minX = 0;
    const double maxX = width;
    for (const MVTrackColumnHeaderDescriptor& descriptor : descriptors) {
        double x = descriptor.frame.x();
        const double columnWidth = std::max(0.0, descriptor.frame.width());
        double right = x + columnWidth;
        // A frame with an infinite or NaN position becomes an empty column at 0 instead of being
        // skipped, which would shift the index of the columns after it. It also keeps NaN away
        // from std::clamp.
        if (!std::isfinite(x) || !std::isfinite(right)) {
            x = minX;
            right = minX;
        }
        const double left = std::clamp(x, minX, maxX);
        right = std::clamp(right, minX, maxX);
        if (left > right) {
            right = left;
        }
        rects.emplace_back(left, 0, right - left, height);
    }
    return rects;
}

// Interaction

bool MVTrackColumnHeaderInteractionCoordinator::handleMousePress(
    MVTrackColumnHeaderView& view, int64_t dividerIndex, int64_t columnIndex, double x)
{
    // A negative divider index means that the press missed the dividers. The sort is then
    // requested at once, on the press and not on the release. A column without an identifier
    // cannot be sorted, and the false returned for it makes the view ignore the event.
    if (dividerIndex < 0) {
        const auto& descriptors = view.columnDescriptors();
        if (columnIndex >= 0 && size_t(columnIndex) < descriptors.size()
            && !descriptors[size_t(columnIndex)].columnIdentifier.empty()) {
            view.dispatchSortInteractionForColumnIdentifier(descriptors[size_t(columnIndex)].columnIdentifier);
            return true;
        }
        return false;
    }
    m_dragging = true;
    m_divider = dividerIndex;
    // The start stays fixed for the whole drag, so each move reports the total offset since the
    // press and not the step since the last move. A right-to-left drag from 300 to 290 in a header
    // 400 wide goes from 100 to 110 in leading coordinates, an offset of +10.
    m_startX = x;
    m_previousResult = 0;
    m_didResize = false;
    view.dispatchResizeBeganForDividerIndex(dividerIndex);
    return true;
}

void MVTrackColumnHeaderInteractionCoordinator::handleMouseMove(MVTrackColumnHeaderView& view, double x)
{
    if (!m_dragging) {
        return;
    }
    const double result = view.dispatchResizeUpdateForDividerIndex(m_divider, x - m_startX);
    // The flag is set by the first result that differs from the one before it, starting from 0,
    // and stays set even if the divider is dragged back to where it began. A drag whose results
    // all stay 0 ends as no resize.
    if (std::abs(result - m_previousResult) > std::numeric_limits<double>::epsilon()) {
        m_didResize = true;
        m_previousResult = result;
    }
}

void MVTrackColumnHeaderInteractionCoordinator::handleMouseRelease(MVTrackColumnHeaderView& view)
{
    if (!m_dragging) {
        return;
    }
    // The drag state is cleared before the signal goes out, so a slot that calls back into the
    // header finds the drag already over.
    m_dragging = false;
    m_divider = -1;
    view.dispatchResizeEndedWithDidResize(m_didResize);
}

// View

MVTrackColumnHeaderView::MVTrackColumnHeaderView(QWidget* parent)
    : QWidget(parent)
    , m_clock(MVMakeSystemInterfaceClock())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    // Without tracking, Qt sends move events only while a button is held, and the split cursor
    // would not appear when the pointer merely passes over a divider.
    setMouseTracking(true);
    // Reached by Tab as the window's buttons are; a click sorts without taking the keyboard.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(MVTrackColumnHeaderHeight);
    refreshAppearance();
}

MVTrackColumnHeaderView::~MVTrackColumnHeaderView() = default;

QSize MVTrackColumnHeaderView::sizeHint() const
{
    // A width of 0 lets a layout make the header as narrow as it likes; the columns are clipped to
    // whatever width results.
    return {0, MVTrackColumnHeaderHeight};
}

QSize MVTrackColumnHeaderView::minimumSizeHint() const
{
    return {0, MVTrackColumnHeaderHeight};
}

void MVTrackColumnHeaderView::setInterfaceClock(std::shared_ptr<MVInterfaceClock> clock)
{
    // A null clock selects the system clock. The member must be replaced before the loop, because
    // the new fades are built on it, as are those of indicators added later.
    m_clock = clock ? std::move(clock) : MVMakeSystemInterfaceClock();
    for (Indicator& indicator : m_indicators) {
        indicator.fade = std::make_unique<MVInterfaceAnimation>(m_clock);
    }
}

void MVTrackColumnHeaderView::setColumnDescriptors(std::vector<MVTrackColumnHeaderDescriptor> descriptors)
{
    if (MVTrackHeaderDescriptorArraysEqual(descriptors, m_descriptors)) {
        return;
    }
    m_descriptors = std::move(descriptors);
    // The order matters: the indicator frames are computed for as many indicators as exist, and
    // both dividers and indicators read the column rectangles, so the count and the rectangles
    // have to be up to date first.
    mv_ensureIndicatorCount(m_descriptors.size());
    const bool rectsChanged = mv_rebuildColumnRectsIfNeeded();
    mv_updateDividerFramesIfNeeded();
    mv_updateSortIndicatorFramesIfNeeded();
    // Titles and sort states are drawn too: new ones in the same frames (a language change) repaint.
    mv_invalidate(rectsChanged, true);
}

void MVTrackColumnHeaderView::syncColumnLayout()
{
    // The three results are stored one by one so that every step runs. Joined directly with ||, a
    // changed divider would skip the indicator update.
    const bool rectsChanged = mv_rebuildColumnRectsIfNeeded();
    const bool dividersChanged = mv_updateDividerFramesIfNeeded();
    const bool indicatorsChanged = mv_updateSortIndicatorFramesIfNeeded();
    mv_invalidate(rectsChanged, dividersChanged || indicatorsChanged);
}

bool MVTrackColumnHeaderView::mv_rebuildColumnRectsIfNeeded()
{
    std::vector<QRectF> rects = MVTrackColumnHeaderColumnRects(m_descriptors, width(), height());
    if (rectArraysEqual(rects, m_columnRects)) {
        return false;
    }
    m_columnRects = std::move(rects);
    return true;
}

bool MVTrackColumnHeaderView::mv_updateDividerFramesIfNeeded()
{
    // Dividers stand between columns, so there is one fewer than there are columns and none after
    // the last. The test for empty keeps 0 - 1 from wrapping to a huge unsigned count.
    const size_t count = m_descriptors.empty() ? 0 : m_descriptors.size() - 1;
    const double boundsHeight = height();
    // The line is centred and 14 pixels shorter than the header: a height of 28 gives a line of 14
    // starting at y 7. A header lower than 14 gets a line of no height.
    const double dividerHeight = std::max(boundsHeight - kDividerVerticalInset, 0.0);
    const double y = std::floor((boundsHeight - dividerHeight) * 0.5);
    std::vector<QRectF> dividers;
    for (size_t index = 0; index < count; ++index) {
        dividers.emplace_back(std::floor(rectAt(m_columnRects, index).right()), y, 1, dividerHeight);
    }
    if (rectArraysEqual(dividers, m_dividerRects)) {
        return false;
    }
    m_dividerRects = std::move(dividers);
    return true;
}

bool MVTrackColumnHeaderView::mv_updateSortIndicatorFramesIfNeeded()
{
    bool changed = false;
    std::vector<QRectF> indicators;
    for (size_t index = 0; index < m_indicators.size(); ++index) {
        const QRectF column = rectAt(m_columnRects, index);
        const int64_t state = index < m_descriptors.size() ? m_descriptors[index].sortIndicatorState : 0;
        // The bar keeps 8 pixels from both sides: a column at x 50 of width 100 gets a bar from 58
        // to 142. A column of 16 pixels or less leaves no width, so its target below becomes 0
        // whatever the sort state.
        const double indicatorWidth = std::max(column.width() - 2 * kIndicatorInset, 0.0);
        // Our y grows downwards: ascending is the bar along the top edge.
        const double y = state == 1 ? 0 : std::floor(height() - kIndicatorHeight);
        indicators.emplace_back(std::floor(column.left() + kIndicatorInset), y, indicatorWidth, kIndicatorHeight);
        const double target = state != 0 && indicatorWidth > 0 ? 1 : 0;
        // A fade starts only when the target changes. Otherwise each layout pass, such as those
        // during a window resize, would restart the fade already running.
        if (std::abs(m_indicators[index].target - target) > kEpsilon) {
            mv_animateIndicator(index, target);
            changed = true;
        }
    }
    if (!rectArraysEqual(indicators, m_indicatorRects)) {
        m_indicatorRects = std::move(indicators);
        changed = true;
    }
    return changed;
}

void MVTrackColumnHeaderView::mv_invalidate(bool rectsChanged, bool layersChanged)
{
    if (!rectsChanged && !layersChanged) {
        return;
    }
    ++m_repaintRequests;
    update();
}

// Indicators belong to positions, not to column identifiers: existing ones keep their opacity when
// the columns are reordered, and each fades to the state of the column now at its index.
void MVTrackColumnHeaderView::mv_ensureIndicatorCount(size_t count)
{
    while (m_indicators.size() > count) {
        m_indicators.pop_back();
    }
    while (m_indicators.size() < count) {
        Indicator indicator;
        indicator.fade = std::make_unique<MVInterfaceAnimation>(m_clock);
        m_indicators.push_back(std::move(indicator));
    }
}

void MVTrackColumnHeaderView::mv_animateIndicator(size_t index, double target)
{
    Indicator& indicator = m_indicators[index];
    indicator.target = target;
    const QPointer<MVTrackColumnHeaderView> view(this);
    // From the opacity on screen, so that a fade that reverses mid-way does not jump.
    indicator.fade->start(indicator.opacity, target, MVTrackHeaderSortIndicatorFadeDuration,
        MVInterfaceAnimation::cubicBezier(0.42, 0, 0.58, 1), [view, index](double opacity) {
            // A fade step may arrive after the view is gone or after the number of columns has
            // shrunk, so both are checked before the indicator is looked up again by its index.
            if (view && index < view->m_indicators.size()) {
                view->m_indicators[index].opacity = opacity;
                ++view->m_repaintRequests;
                view->update();
            }
        });
}

std::vector<double> MVTrackColumnHeaderView::sortIndicatorOpacities() const
{
    std::vector<double> opacities;
    for (const Indicator& indicator : m_indicators) {
        opacities.push_back(indicator.opacity);
    }
    return opacities;
}

// The divider, title and indicator colours are stored here and paintEvent only uses them, so this
// must be called again whenever the appearance or the accent colour changes; a palette or style
// change does so through changeEvent.
void MVTrackColumnHeaderView::refreshAppearance()
{
    const bool dark = MVInterfacePanelsAppearanceIsDark(this);
    m_dividerColor = MVQColor(dark ? MVWhite(1, 0.28) : MVWhite(0, 0.28));
    const MVThemeManager& theme = MVThemeManager::sharedManager();
    m_indicatorColor = MVQColor(theme.accentColor());
    m_titleColor = MVQColor(MVSystemDynamicColor(MVSystemColor::SecondaryLabel).forDark(dark).withAlpha(0.92));
    update();
}

// The zone is 14 pixels wide around the column's edge, far more than the one-pixel line drawn
// there: for an edge at 100 it starts at 93, which counts as inside, and ends at 107, which does
// not.
QRectF MVTrackColumnHeaderView::hitRectForDividerAtX(double x, double height)
{
    return QRectF(std::floor(x - kDividerHitHalfWidth), 0, 2 * kDividerHitHalfWidth, height);
}

int64_t MVTrackColumnHeaderView::dividerIndexForPoint(const QPointF& widgetPoint) const
{
    const QPointF point = mv_leadingPoint(widgetPoint);
    const size_t count = m_descriptors.empty() ? 0 : m_descriptors.size() - 1;
    // Zones overlap when a column is narrower than 14 pixels, and the lower index wins: with edges
    // at 100 and 110, a press at 105 takes the first divider.
    for (size_t index = 0; index < count; ++index) {
        if (containsHalfOpen(hitRectForDividerAtX(rectAt(m_columnRects, index).right(), height()), point)) {
            return int64_t(index);
        }
    }
    return -1;
}

int64_t MVTrackColumnHeaderView::columnIndexForPoint(const QPointF& widgetPoint) const
{
    const QPointF point = mv_leadingPoint(widgetPoint);
    for (size_t index = 0; index < m_columnRects.size(); ++index) {
        if (containsHalfOpen(m_columnRects[index], point)) {
            return int64_t(index);
        }
    }
    return -1;
}

QPointF MVTrackColumnHeaderView::mv_leadingPoint(const QPointF& point) const
{
    return isRightToLeft() ? QPointF(width() - point.x(), point.y()) : point;
}

// The keyboard's column is remembered by identifier, so it follows its column through a reorder.
// If that column is gone or none was chosen yet, the first column with an identifier is used; -1
// means that no column can be sorted.
int64_t MVTrackColumnHeaderView::keyboardColumnIndex() const
{
    int64_t first = -1;
    for (size_t index = 0; index < m_descriptors.size(); ++index) {
        if (m_descriptors[index].columnIdentifier.empty()) {
            continue;
        }
        if (m_descriptors[index].columnIdentifier == m_keyboardColumn) {
            return int64_t(index);
        }
        if (first < 0) {
            first = int64_t(index);
        }
    }
    return first;
}

bool MVTrackColumnHeaderView::takesKey(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End
        || key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

void MVTrackColumnHeaderView::keyPressEvent(QKeyEvent* event)
{
    const int64_t current = keyboardColumnIndex();
    // The keypad modifier is masked out because Qt sets it for the keypad's Enter key and, on some
    // platforms, for the arrow keys. Any other modifier leaves the key to the base class, so
    // shortcuts such as Ctrl+Left are not taken.
    if (current < 0 || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !takesKey(event->key())) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A held key sends repeats, which are accepted but do not sort; otherwise the sort would
        // be requested again and again until the key is released.
        if (!event->isAutoRepeat()) {
            dispatchSortInteractionForColumnIdentifier(m_descriptors[size_t(current)].columnIdentifier);
        }
        return;
    }
    // The columns with a title, in their order (the descriptors' order is the drawn one).
    std::vector<size_t> columns;
    for (size_t index = 0; index < m_descriptors.size(); ++index) {
        if (!m_descriptors[index].columnIdentifier.empty()) {
            columns.push_back(index);
        }
    }
    // The search cannot fail: the current index is that of a column with an identifier, so it is
    // in the list. The list is therefore not empty either, and size() - 1 below cannot wrap.
    const auto at = std::find(columns.begin(), columns.end(), size_t(current));
    size_t position = size_t(at - columns.begin());
    // Right moves towards the end in a left-to-right header, Left does in a right-to-left one.
    // Home and End must be tested before this value is used, since it is also true for them when
    // the header runs right to left. Movement stops at both ends and does not wrap.
    const bool towardsEnd = (event->key() == Qt::Key_Right) != isRightToLeft();
    if (event->key() == Qt::Key_Home) {
        position = 0;
    } else if (event->key() == Qt::Key_End) {
        position = columns.size() - 1;
    } else if (towardsEnd) {
        position = std::min(position + 1, columns.size() - 1);
    } else if (position > 0) {
        --position;
    }
    const std::string& identifier = m_descriptors[columns[position]].columnIdentifier;
    if (identifier != m_keyboardColumn) {
        m_keyboardColumn = identifier;
        update();
    }
}

void MVTrackColumnHeaderView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void MVTrackColumnHeaderView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void MVTrackColumnHeaderView::dispatchSortInteractionForColumnIdentifier(const std::string& identifier)
{
    if (!identifier.empty()) {
        emit sortRequested(identifier);
    }
}

void MVTrackColumnHeaderView::dispatchResizeBeganForDividerIndex(int64_t divider)
{
    emit resizeBegan(divider);
}

double MVTrackColumnHeaderView::dispatchResizeUpdateForDividerIndex(int64_t divider, double totalDeltaX)
{
    // The coordinator needs a result back from each move, so this goes through a handler. Without
    // one the result is 0, and the drag ends as no resize.
    return resizeUpdateHandler ? resizeUpdateHandler(divider, totalDeltaX) : 0;
}

void MVTrackColumnHeaderView::dispatchResizeEndedWithDidResize(bool didResize)
{
    emit resizeEnded(didResize);
}

void MVTrackColumnHeaderView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(titleFont());
    painter.setPen(m_titleColor);
    const QFontMetricsF metrics(painter.font());
    // A header without area has descriptors but no rectangles, so the smaller count bounds the
    // loop.
    const size_t count = std::min(m_descriptors.size(), m_columnRects.size());
    for (size_t index = 0; index < count; ++index) {
        const MVTrackColumnHeaderDescriptor& descriptor = m_descriptors[index];
        const QRectF& column = m_columnRects[index];
        if (descriptor.title.empty() || !(column.width() > 0) || !(column.height() > 0)) {
            continue;
        }
        const MVTrackHeaderEdgeInsets& insets = descriptor.insets;
        const QRectF text = visualRect(QRectF(column.x() + insets.left, column.y() + insets.top,
            std::max(column.width() - insets.left - insets.right, 0.0),
            std::max(column.height() - insets.top - insets.bottom, 0.0)));
        if (!(text.width() > 0) || !(text.height() > 0)) {
            continue;
        }
        const double lineHeight = metrics.height();
        // The line is centred in the inset area and its top is rounded down to a whole pixel: an
        // area from 0 to 28 and a line height of 13 give 14 - 6.5 = 7.5, drawn from 7.
        const QRectF line(text.x(), std::floor(text.y() + text.height() * 0.5 - lineHeight * 0.5), text.width(),
            std::ceil(lineHeight));
        const QString title
            = metrics.elidedText(QString::fromStdString(descriptor.title), Qt::ElideRight, text.width());
        // A leading title starts at the column's leading edge, the right one in a right-to-left header.
        const Qt::Alignment leading = Qt::AlignAbsolute | (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft);
        // An alignment of 2 centres the title and any other value sets it at the leading edge.
        // AlignAbsolute is needed because that side is already worked out for the direction;
        // without it Qt would swap left and right once more in a right-to-left header.
        painter.drawText(line, Qt::AlignVCenter | (descriptor.alignment == 2 ? Qt::AlignHCenter : leading), title);
    }
    for (const QRectF& divider : m_dividerRects) {
        painter.fillRect(visualRect(divider), m_dividerColor);
    }
    // The keyboard's column, ringed while the header has the focus.
    if (const int64_t current = keyboardColumnIndex();
        hasFocus() && current >= 0 && size_t(current) < m_columnRects.size()) {
        QColor ring = MVQColor(MVThemeManager::sharedManager().accentColor());
        ring.setAlphaF(0.85f);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(ring, kKeyboardRingWidth));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so half its width falls outside. An inset of 2 / 2 + 1 =
        // 2 keeps the whole ring one pixel inside the column's edge.
        const double inset = kKeyboardRingWidth / 2 + 1;
        painter.drawRoundedRect(
            visualRect(m_columnRects[size_t(current)]).adjusted(inset, inset, -inset, -inset), 4, 4);
    }
    for (size_t index = 0; index < m_indicatorRects.size() && index < m_indicators.size(); ++index) {
        const double opacity = m_indicators[index].opacity;
        if (opacity > 0 && m_indicatorRects[index].width() > 0) {
            QColor colour = m_indicatorColor;
            // The fade scales the accent's own alpha instead of replacing it: an alpha of 0.8 at
            // an opacity of 0.5 is drawn at 0.4. Opacity is capped at 1 so that it cannot raise
            // the alpha above the accent's.
            colour.setAlphaF(float(colour.alphaF() * std::min(1.0, opacity)));
            painter.fillRect(visualRect(m_indicatorRects[index]), colour);
        }
    }
}

void MVTrackColumnHeaderView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The column rectangles are clipped to the header's size, so a resize makes them stale even
    // though the descriptors are the same.
    syncColumnLayout();
}

void MVTrackColumnHeaderView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF point = event->position();
    const int64_t divider = dividerIndexForPoint(point);
    // Divider zones reach into the columns on both sides, so the divider is looked up first; a
    // press near an edge resizes and does not also sort.
    const int64_t column = divider < 0 ? columnIndexForPoint(point) : -1;
    if (m_coordinator.handleMousePress(*this, divider, column, mv_leadingPoint(point).x())) {
        event->accept();
        return;
    }
    // Not ours: the press goes on to the widgets below.
    event->ignore();
}

void MVTrackColumnHeaderView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_coordinator.dragging()) {
        m_coordinator.handleMouseMove(*this, mv_leadingPoint(event->position()).x());
        event->accept();
        return;
    }
    mv_updateCursor(event->position());
    QWidget::mouseMoveEvent(event);
}

void MVTrackColumnHeaderView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_coordinator.dragging()) {
        // The drag must end before the cursor is updated, because mv_updateCursor shows the split
        // cursor only when no drag is running.
        m_coordinator.handleMouseRelease(*this);
        mv_updateCursor(event->position());
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void MVTrackColumnHeaderView::mv_updateCursor(const QPointF& point)
{
    if (!m_coordinator.dragging() && dividerIndexForPoint(point) >= 0) {
        setCursor(Qt::SplitHCursor);
    } else {
        unsetCursor();
    }
}

void MVTrackColumnHeaderView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // Palette and style changes need new stored colours, while a change of direction below
        // needs only a repaint: the rectangles are in leading coordinates and stay valid.
        refreshAppearance();
    } else if (event->type() == QEvent::LayoutDirectionChange) {
        mv_invalidate(true, true);
    }
}
