/*
 * Draws the routing matrix and turns clicks on its cells into routing changes. A click builds a
 * new matrix, animates the cells that differ and then tells the delegate; a matrix set by code
 * replaces the old one at once and tells nobody. Hover, animations and meter changes ask for small
 * redraw areas, while structural changes drop the hover and the animations and redraw everything.
 * Painting reads the current routing, animation progress, meter levels and palette each time; only
 * the column label metrics are cached, and they must be dropped when labels or font change.
 */
#include "ui/controls/MVOutputMatrixView.h"
#include "ui/controls/MVQColor.h"

#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "media/MVChannelRoleKeys.h"
#include "platform/MVNotFound.h"
#include "ui/controls/MVNotificationSignal.h"

namespace {

constexpr double kViewEpsilon = std::numeric_limits<double>::epsilon();
constexpr double kViewCell = kMVOutputMatrixCellSize;
constexpr double kAnimationFrameInterval = 1.0 / 60;
const MVThemeColor kClear{0, 0, 0, 0};
// The desktop's green, fixed so that meters read alike under every theme.
const MVThemeColor kMeterGreen{52.0 / 255.0, 199.0 / 255.0, 89.0 / 255.0, 1};

MVThemeColor themeColor(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

// Row "L" and channel 2 give "L:2". Animations are stored and found under this text, so both sides
// must pass the normalised key.
std::string cellKey(const std::string& normalizedRoleKey, int64_t channelNumber)
{
    return normalizedRoleKey + ":" + std::to_string(channelNumber);
}

// Points into the matrix itself, so the result holds only until that matrix changes; null means
// the row has no entry.
const std::vector<int64_t>* entryFor(const MVMultichannelRoutingMatrix& matrix, const std::string& key)
{
    const auto it = matrix.find(key);
    return it != matrix.end() ? &it->second : nullptr;
}

// A missing row counts as a row without channels, so callers can pass entryFor's result straight
// in.
bool contains(const std::vector<int64_t>* channels, int64_t channel)
{
    return channels != nullptr && std::find(channels->begin(), channels->end(), channel) != channels->end();
}

QFont systemFont(const QFont& base, int pixelSize, QFont::Weight weight)
{
    QFont font = base;
    // Pixel sizes keep the text in step with the fixed cell size, whatever point size the base
    // font has.
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Replaces the pixels of a rectangle (the layer starts transparent, so this is a copy fill).
void copyFill(QPainter& painter, const QRectF& rect, const MVThemeColor& color)
{
    if (rect.isEmpty()) {
        return;
    }
    // Source mode overwrites colour and alpha instead of blending. The mode is set back afterwards
    // because the later fills, text and lines rely on blending.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect, MVQColor(color));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void blendFill(QPainter& painter, const QRectF& rect, const MVThemeColor& color)
{
    if (!rect.isEmpty()) {
        painter.fillRect(rect, MVQColor(color));
    }
}

void appendSegment(QPainterPath& path, const QPointF& from, const QPointF& to)
{
    path.moveTo(from);
    path.lineTo(to);
}

} // namespace

MVOutputMatrixView::MVOutputMatrixView(QWidget* parent)
    : QWidget(parent)
    , m_clock(MVMakeSystemInterfaceClock())
    , m_hoveredRow(MVNotFound)
    , m_hoveredColumn(MVNotFound)
{
    // Without tracking, move events would arrive only while a button is held and hovering would
    // not work.
    setMouseTracking(true);
    // The view stays at its size hint, so whatever changes the hint has to call updateGeometry.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A redraw is enough for a theme change, since the palette is worked out anew at each paint.
    connect(&MVNotificationSignal::named(MVAccentThemeDidChangeNotification), &MVNotificationSignal::posted, this,
        [this] { requestRedisplay(std::nullopt); });
}

MVOutputMatrixView::~MVOutputMatrixView() = default;

void MVOutputMatrixView::setInterfaceClock(std::shared_ptr<MVInterfaceClock> clock)
{
    // Cells under way show where they were going: their start is a time of the old clock.
    if (!m_animations.empty()) {
        // Also invalidates the timer that came from the old clock. No timer runs while there are
        // no animations, so the empty case needs no such step.
        mv_clearSelectionAnimations();
        requestRedisplay(std::nullopt);
    }
    // A null clock brings back the system clock, so m_clock can be used without a test elsewhere.
    m_clock = clock ? std::move(clock) : MVMakeSystemInterfaceClock();
}

double MVOutputMatrixView::currentMediaTime() const
{
    return m_clock->now();
}

// Model

void MVOutputMatrixView::setRowRoleKeys(const std::vector<std::string>& keys)
{
    // Setting equal keys keeps the hover and any running animation.
    if (keys == m_rowRoleKeys) {
        return;
    }
    m_rowRoleKeys = keys;
    mv_refreshAfterRowStructureChange();
}

void MVOutputMatrixView::setRowLabels(const std::vector<std::string>& labels)
{
    if (labels == m_rowLabels) {
        return;
    }
    m_rowLabels = labels;
    // The label band has a fixed width, so new texts change neither the size nor the layout.
    requestRedisplay(std::nullopt);
}

void MVOutputMatrixView::setColumnLabels(const std::vector<std::string>& labels)
{
    if (labels == m_columnLabels) {
        return;
    }
    m_columnLabels = labels;
    mv_refreshAfterColumnStructureChange();
}

void MVOutputMatrixView::setRoutingMatrix(const MVMultichannelRoutingMatrix& matrix)
{
    mv_applyRoutingMatrix(matrix, false);
}

void MVOutputMatrixView::setRowMeterLevelsByRoleKey(const MVValue::Dictionary& levels)
{
    // Normalised before the comparison, so inputs that show alike cost no redraw: 1.5 and 2 both
    // become 1.
    MVOutputMatrixMeterLevels normalized = MVOutputMatrixNormalizedMeterLevelsDictionary(levels);
    if (normalized == m_meterLevels) {
        return;
    }
    // The new levels are in place before the areas are marked, and the old ones are kept to find
    // the rows that changed.
    MVOutputMatrixMeterLevels old = std::exchange(m_meterLevels, std::move(normalized));
    mv_setNeedsDisplayForChangedMeterLevels(old, m_meterLevels);
}

void MVOutputMatrixView::setRowMeterLevelsByRoleKey(const std::map<std::string, float>& levels)
{
    MVValue::Dictionary values;
    for (const auto& [key, level] : levels) {
        values[key] = MVValue(static_cast<double>(level));
    }
    setRowMeterLevelsByRoleKey(values);
}

void MVOutputMatrixView::mv_refreshAfterRowStructureChange()
{
    // The keys are already replaced here. An old hover cell that no longer exists marks no area,
    // which the full redraw below makes up for.
    mv_clearHoveredMatrixCell();
    mv_clearSelectionAnimations();
    // The cached header height depends on column labels alone and is kept; only the row count
    // changes the size.
    updateGeometry();
    requestRedisplay(std::nullopt);
}

void MVOutputMatrixView::mv_refreshAfterColumnStructureChange()
{
    mv_clearHoveredMatrixCell();
    mv_clearSelectionAnimations();
    // Comes after the hover is cleared, because that step may still read or fill the metrics;
    // dropping them here keeps stale bounds from outliving the change.
    mv_invalidateLayoutMetrics();
    updateGeometry();
    requestRedisplay(std::nullopt);
}

void MVOutputMatrixView::requestRedisplay(const std::optional<QRectF>& area)
{
    if (area) {
        // Rounded outward to whole pixels so that no partly covered edge is left undrawn.
        update(area->toAlignedRect());
    } else {
        update();
    }
}

// Layout

QSizeF MVOutputMatrixView::measureColumnLabel(const std::string& label) const
{
    // An empty label has no size at all, so a matrix with only empty labels gets no header band.
    if (label.empty()) {
        return {};
    }
    // Must be the same font as the column label font in mv_drawMatrix, or the reserved band would
    // not fit the drawn text.
    const QFontMetricsF metrics(systemFont(font(), 11, QFont::DemiBold));
    return {metrics.horizontalAdvance(QString::fromStdString(label)), metrics.height()};
}

void MVOutputMatrixView::mv_ensureLayoutMetrics() const
{
    // Measured on first need, then reused until mv_invalidateLayoutMetrics; this lets const
    // readers such as sizeHint ask freely.
    if (m_hasCachedLayoutMetrics) {
        return;
    }
    std::map<std::string, QRectF> bounds;
    std::vector<QRectF> all;
    for (const std::string& label : m_columnLabels) {
        if (bounds.count(label) != 0) {
            continue; // each distinct text is measured once
        }
        const QRectF rotated = MVOutputMatrixRotatedColumnLabelBounds(measureColumnLabel(label));
        bounds.emplace(label, rotated);
        all.push_back(rotated);
    }
    m_cachedLabelBounds = std::move(bounds);
    // Leaving repeated labels out does not matter here, as only the tallest bounds count.
    m_cachedHeaderHeight = MVOutputMatrixHeaderHeightForLabelBounds(all);
    m_hasCachedLayoutMetrics = true;
}

void MVOutputMatrixView::mv_invalidateLayoutMetrics()
{
    m_cachedLabelBounds.clear();
    m_cachedHeaderHeight = 0;
    m_hasCachedLayoutMetrics = false;
}

double MVOutputMatrixView::resolvedHeaderHeight() const
{
    mv_ensureLayoutMetrics();
    return m_cachedHeaderHeight;
}

QRectF MVOutputMatrixView::rotatedColumnLabelBoundsForLabel(const std::string& label) const
{
    mv_ensureLayoutMetrics();
    const auto it = m_cachedLabelBounds.find(label);
    return it != m_cachedLabelBounds.end() ? it->second : QRectF();
}

MVOutputMatrixLayout MVOutputMatrixView::matrixLayout() const
{
    MVOutputMatrixLayout layout{m_rowRoleKeys.size(), m_columnLabels.size(), 0};
    // With no rows or no columns the layout is empty whatever the header height, so nothing is
    // measured.
    if (layout.rowCount > 0 && layout.columnCount > 0) {
        layout.headerHeight = resolvedHeaderHeight();
    }
    return layout;
}

QRectF MVOutputMatrixView::columnHeaderDirtyRectAtColumn(size_t column) const
{
    const std::string label = column < m_columnLabels.size() ? m_columnLabels[column] : std::string();
    return matrixLayout().columnHeaderDirtyRect(column, rotatedColumnLabelBoundsForLabel(label));
}

QSize MVOutputMatrixView::sizeHint() const
{
    const QSizeF size = matrixLayout().intrinsicContentSize();
    // Rounded up so that a fractional header height does not cut off the last points.
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

QSize MVOutputMatrixView::minimumSizeHint() const
{
    return sizeHint();
}

// Hover

bool MVOutputMatrixView::mv_isValidHoverCell(int64_t row, int64_t column) const
{
    return row >= 0 && column >= 0 && row != MVNotFound && column != MVNotFound
        && static_cast<uint64_t>(row) < m_rowRoleKeys.size() && static_cast<uint64_t>(column) < m_columnLabels.size();
}

bool MVOutputMatrixView::hasValidHoveredMatrixCell() const
{
    return mv_isValidHoverCell(m_hoveredRow, m_hoveredColumn);
}

void MVOutputMatrixView::mv_setHoveredMatrixCell(int64_t row, int64_t column)
{
    // Anything outside the matrix becomes the same "no cell" pair, so the comparison below sees
    // two outside positions as equal.
    if (!mv_isValidHoverCell(row, column)) {
        row = MVNotFound;
        column = MVNotFound;
    }
    // Moves within one cell end here and cause no redraw.
    if (row == m_hoveredRow && column == m_hoveredColumn) {
        return;
    }
    const int64_t oldRow = std::exchange(m_hoveredRow, row);
    const int64_t oldColumn = std::exchange(m_hoveredColumn, column);
    // Both crosses are marked: the old one has to be erased and the new one drawn. The call for
    // "no cell" does nothing.
    mv_invalidateHoverPresentation(oldRow, oldColumn);
    mv_invalidateHoverPresentation(row, column);
}

void MVOutputMatrixView::mv_clearHoveredMatrixCell()
{
    mv_setHoveredMatrixCell(MVNotFound, MVNotFound);
}

void MVOutputMatrixView::mv_invalidateHoverPresentation(int64_t row, int64_t column)
{
    if (!mv_isValidHoverCell(row, column)) {
        return;
    }
    const MVOutputMatrixLayout layout = matrixLayout();
    const QRectF grid = layout.bodyGridRect();
    if (grid.isEmpty()) {
        requestRedisplay(std::nullopt);
        return;
    }
    const auto r = static_cast<size_t>(row);
    const auto c = static_cast<size_t>(column);
    // The hover marks use a pen 1.5 wide centred on cell edges, so 0.75 lies outside the cells;
    // the margin covers that and the smoothed edges.
    const auto grown = [](const QRectF& rect) { return rect.adjusted(-3, -3, 3, 3); };
    // The five areas match what mv_drawMatrix draws for a hover: row band, column band, row label,
    // row number and column header. A new hover mark needs its area added here.
    requestRedisplay(grown(QRectF(grid.x(), grid.y() + kViewCell * double(r), grid.width(), kViewCell)));
    requestRedisplay(grown(QRectF(grid.x() + kViewCell * double(c), grid.y(), kViewCell, grid.height())));
    requestRedisplay(grown(layout.rowLabelRect(r)));
    requestRedisplay(grown(layout.visualCellRect(r + 1, 0)));
    requestRedisplay(columnHeaderDirtyRectAtColumn(c));
}

// Events

bool MVOutputMatrixView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // A disabled matrix swallows clicks: they must not reach what lies behind it either.
        if (!isEnabled()) {
            event->accept();
            return true;
        }
        break;
    case QEvent::ParentChange:
        // The pointer need not be over the view in its new place, so the old hover cell is not
        // carried along.
        mv_clearHoveredMatrixCell();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void MVOutputMatrixView::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::EnabledChange:
        // Cleared on disabling only; after enabling, the next mouse move finds the cell again.
        if (!isEnabled()) {
            mv_clearHoveredMatrixCell();
        }
        requestRedisplay(std::nullopt);
        break;
    case QEvent::FontChange:
        // Label widths and the header height come from the font, so the size hint may change with
        // it.
        mv_invalidateLayoutMetrics();
        updateGeometry();
        requestRedisplay(std::nullopt);
        break;
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        // Colours are read while painting and no size depends on them, so the layout stays as it
        // is.
        requestRedisplay(std::nullopt);
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

void MVOutputMatrixView::mouseMoveEvent(QMouseEvent* event)
{
    size_t row = 0;
    size_t column = 0;
    // A point on a label or number strip is no body cell and clears the hover, as does a disabled
    // view.
    if (isEnabled() && matrixLayout().resolveCellAtPoint(event->position(), &row, &column)) {
        mv_setHoveredMatrixCell(static_cast<int64_t>(row), static_cast<int64_t>(column));
        event->accept();
        return;
    }
    mv_clearHoveredMatrixCell();
    QWidget::mouseMoveEvent(event);
}

void MVOutputMatrixView::leaveEvent(QEvent* event)
{
    mv_clearHoveredMatrixCell();
    QWidget::leaveEvent(event);
}

void MVOutputMatrixView::mousePressEvent(QMouseEvent* event)
{
    if (!isEnabled()) {
        event->accept();
        return;
    }
    size_t row = 0;
    size_t column = 0;
    // Other buttons and points outside the cells go to the base class; `row` and `column` are set
    // only once this test has passed.
    if (event->button() != Qt::LeftButton || !matrixLayout().resolveCellAtPoint(event->position(), &row, &column)) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    const std::string& key = m_rowRoleKeys[row];
    // Channels are numbered from 1 and columns from 0: the first column is channel 1.
    const int64_t channel = static_cast<int64_t>(column) + 1;

    // The row's channels in the order they were added, without repeats.
    std::vector<int64_t> channels;
    if (const std::vector<int64_t>* entry = entryFor(m_routingMatrix, key)) {
        for (int64_t value : *entry) {
            if (std::find(channels.begin(), channels.end(), value) == channels.end()) {
                channels.push_back(value);
            }
        }
    }
    // With channels {1, 2}, a plain click on 3 leaves {3} and a click with Shift, Alt or Ctrl
    // leaves {1, 2, 3}. A click on 2 leaves {1} with or without a modifier.
    const bool additive = (event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier)) != 0;
    if (const auto it = std::find(channels.begin(), channels.end(), channel); it != channels.end()) {
        channels.erase(it);
    } else {
        if (!additive) {
            channels.clear();
        }
        channels.push_back(channel);
    }
    // Edited as a copy because mv_applyRoutingMatrix compares it with the current matrix and
    // animates from one to the other.
    MVMultichannelRoutingMatrix matrix = m_routingMatrix;
    matrix[key] = std::move(channels); // an emptied row stays, routed nowhere
    mv_applyRoutingMatrix(matrix, true);
    // Told last, so that the delegate finds the new routing in the view. Holding the shared
    // pointer keeps it alive for the call; a delegate already gone is skipped.
    if (const std::shared_ptr<MVOutputMatrixViewDelegate> delegate = m_delegate.lock()) {
        delegate->outputMatrixViewDidChangeRouting(this);
    }
}

// Cell animation

void MVOutputMatrixView::mv_applyRoutingMatrix(const MVMultichannelRoutingMatrix& matrix, bool animating)
{
    // An equal matrix leaves running animations alone.
    if (matrix == m_routingMatrix) {
        return;
    }
    if (animating) {
        // Must run before m_routingMatrix is replaced: a cell with no animation takes its starting
        // value from the current matrix, and after the swap it would start at its goal and not
        // move.
        mv_enqueueSelectionAnimations(m_routingMatrix, matrix);
        m_routingMatrix = matrix;
        mv_stopSelectionAnimationTimerIfIdle();
        if (!m_animations.empty()) {
            mv_ensureSelectionAnimationTimerRunning();
        }
    } else {
        // A running animation takes precedence over the matrix when a cell is drawn, so it has to
        // go for the new routing to show at once.
        mv_clearSelectionAnimations();
        m_routingMatrix = matrix;
    }
    requestRedisplay(std::nullopt);
}

void MVOutputMatrixView::mv_enqueueSelectionAnimations(
    const MVMultichannelRoutingMatrix& from, const MVMultichannelRoutingMatrix& to)
{
    // Keys of both matrices are gathered so that a row found in only one of them still fades in or
    // out.
    std::set<std::string> keys;
    for (const auto& entry : from) {
        keys.insert(entry.first);
    }
    for (const auto& entry : to) {
        keys.insert(entry.first);
    }
    if (keys.empty()) {
        return;
    }
    // One time for the whole change, so its cells move together.
    const double now = currentMediaTime();
    for (const std::string& key : keys) {
        const std::string normalized = MVOutputMatrixNormalizedRoleKey(key);
        if (normalized.empty()) {
            continue;
        }
        // Both entries are looked up under the normalised key, the form in which the progress and
        // row lookups search too.
        const std::vector<int64_t>* oldChannels = entryFor(from, normalized);
        const std::vector<int64_t>* newChannels = entryFor(to, normalized);
        std::set<int64_t> all;
        for (const std::vector<int64_t>* list : {oldChannels, newChannels}) {
            if (list != nullptr) {
                all.insert(list->begin(), list->end());
            }
        }
        for (int64_t value : all) {
            // Channels count from 1, so zero and negative numbers have no cell and are passed
            // over.
            const int64_t channel = std::max<int64_t>(value, 0);
            if (channel == 0) {
                continue;
            }
            const double fromState = contains(oldChannels, value) ? 1 : 0;
            const double toState = contains(newChannels, value) ? 1 : 0;
            // Both states are 0 or 1, so this skips channels whose routing stays the same; one of
            // those already moving keeps its animation.
            if (std::abs(fromState - toState) < 0.0005) {
                continue;
            }
            SelectionAnimation animation;
            animation.roleKey = normalized;
            animation.channelNumber = channel;
            // Starts from what is on screen: a cell that has faded in to 0.6 and is switched off
            // runs from 0.6 to 0 without a jump.
            animation.fromProgress = selectionPresentationProgress(normalized, channel, now);
            animation.toProgress = toState;
            animation.startTime = now;
            // Replaces an animation still running for the same cell, so a cell has one at most.
            m_animations[cellKey(normalized, channel)] = animation;
            mv_invalidateAnimatedCell(normalized, channel);
        }
    }
}

double MVOutputMatrixView::selectionPresentationProgress(
    std::string_view roleKey, int64_t channelNumber, double time) const
{
    const std::string normalized = MVOutputMatrixNormalizedRoleKey(roleKey);
    if (normalized.empty() || channelNumber <= 0) {
        return 0;
    }
    // The animation is asked first and the matrix only when there is none. Halfway from 0.6 to 0
    // the easing gives 0.5, so the cell shows 0.3.
    if (const auto it = m_animations.find(cellKey(normalized, channelNumber)); it != m_animations.end()) {
        const SelectionAnimation& animation = it->second;
        // The lower bound keeps a zero duration from dividing by zero. A time before the start
        // gives a negative progress, which the easing clamps to the starting value.
        const double progress = (time - animation.startTime) / std::max(animation.duration, kViewEpsilon);
        // An animation that has run out but is not yet removed by a tick shows its end value.
        if (progress >= 1) {
            return animation.toProgress;
        }
        const double value = animation.fromProgress
            + (animation.toProgress - animation.fromProgress) * MVOutputMatrixEaseInOutCubic(progress);
        return std::clamp(value, 0.0, 1.0);
    }
    return contains(entryFor(m_routingMatrix, normalized), channelNumber) ? 1 : 0;
}

void MVOutputMatrixView::mv_invalidateAnimatedCell(const std::string& roleKey, int64_t channelNumber)
{
    const std::string normalized = MVOutputMatrixNormalizedRoleKey(roleKey);
    if (normalized.empty() || channelNumber <= 0) {
        return;
    }
    const auto row = std::find(m_rowRoleKeys.begin(), m_rowRoleKeys.end(), normalized);
    // The matrix may name roles or channels that have no row or column here; they animate without
    // a redraw area.
    if (row == m_rowRoleKeys.end() || static_cast<uint64_t>(channelNumber) > m_columnLabels.size()) {
        return;
    }
    const QRectF cell = matrixLayout().cellRect(
        static_cast<size_t>(row - m_rowRoleKeys.begin()), static_cast<size_t>(channelNumber - 1));
    // One point more on each side takes in the grid lines on the cell's edges.
    requestRedisplay(cell.adjusted(-1, -1, 1, 1));
}

void MVOutputMatrixView::mv_stopSelectionAnimationTimer()
{
    if (m_animationTimer) {
        // Invalidated before it is moved away. The empty m_animationTimer then means that no timer
        // runs, which the start below relies on.
        m_animationTimer->invalidate();
        // The tick may be running from this very timer: freed at the next start or with the view.
        m_spentAnimationTimer = std::move(m_animationTimer);
    }
}

void MVOutputMatrixView::mv_clearSelectionAnimations()
{
    mv_stopSelectionAnimationTimer();
    m_animations.clear();
}

void MVOutputMatrixView::mv_ensureSelectionAnimationTimerRunning()
{
    // One timer serves all moving cells, so a second change joins the one already running.
    if (m_animationTimer) {
        return;
    }
    // tickSelectionAnimations only ever stops timers and does not come here, so a tick does not
    // free the timer it was called from.
    m_spentAnimationTimer.reset();
    m_animationTimer = m_clock->scheduleTimer(kAnimationFrameInterval, true, [this] { tickSelectionAnimations(); });
}

void MVOutputMatrixView::mv_stopSelectionAnimationTimerIfIdle()
{
    if (!m_animations.empty()) {
        return;
    }
    mv_stopSelectionAnimationTimer();
}

void MVOutputMatrixView::tickSelectionAnimations()
{
    if (m_animations.empty()) {
        mv_stopSelectionAnimationTimerIfIdle();
        return;
    }
    // Read once, so that each cell is judged at the same moment.
    const double now = currentMediaTime();
    // Collected first and erased after the loop, because erasing the current entry would break the
    // iteration.
    std::vector<std::string> finished;
    for (const auto& [key, animation] : m_animations) {
        // Marked before the animation may be removed, so the last frame is painted too; by then
        // the cell takes its state from the matrix.
        mv_invalidateAnimatedCell(animation.roleKey, animation.channelNumber);
        if (now - animation.startTime >= animation.duration) {
            finished.push_back(key);
        }
    }
    for (const std::string& key : finished) {
        m_animations.erase(key);
    }
    // The timer stops with the last animation, and an idle view gets no more ticks.
    mv_stopSelectionAnimationTimerIfIdle();
}

// Meters

void MVOutputMatrixView::mv_setNeedsDisplayForChangedMeterLevels(
    const MVOutputMatrixMeterLevels& from, const MVOutputMatrixMeterLevels& to)
{
    const auto level = [](const MVOutputMatrixMeterLevels& levels, const std::string& key) {
        const auto it = levels.find(key);
        // A missing key counts as silence, so a row that drops out of the levels is redrawn if its
        // bar was showing.
        return it != levels.end() ? MVOutputMatrixSanitizedLinearMeterLevel(MVValue(it->second)) : 0.0;
    };
    const MVOutputMatrixLayout layout = matrixLayout();
    bool marked = false;
    for (size_t row = 0; row < m_rowRoleKeys.size(); ++row) {
        const std::string key = MVOutputMatrixNormalizedRoleKey(m_rowRoleKeys[row]);
        // Smaller changes do not mark their row: 0.5 to 0.5003 differs by 0.0003 and is passed
        // over.
        if (std::abs(level(from, key) - level(to, key)) >= 0.0005) {
            // The meter lies inside the row label, so the body and the numbers need no redraw.
            requestRedisplay(layout.rowLabelRect(row).adjusted(-1, -1, 1, 1));
            marked = true;
        }
    }
    // The levels differ but no row reached the threshold, as when only a role without a row
    // changed; the whole view is then redrawn.
    if (!marked) {
        requestRedisplay(std::nullopt);
    }
}

// Drawing

MVOutputMatrixPalette MVOutputMatrixView::drawingPalette() const
{
    // The Active group is named outright, so the colours stay the same when the window loses
    // focus.
    const QPalette& colors = palette();
    const MVThemeColor label = themeColor(colors.color(QPalette::Active, QPalette::WindowText));
    const MVThemeColor secondary = label.withAlpha(0.55);
    const MVThemeColor quaternary = label.withAlpha(0.10);
    const MVThemeColor disabledText = themeColor(colors.color(QPalette::Disabled, QPalette::WindowText));
    const MVThemeColor accent = themeColor(colors.color(QPalette::Active, QPalette::Highlight));

    MVOutputMatrixPalette p;
    if (isEnabled()) {
        p.rowLabelText = label;
        p.columnLabelText = secondary;
        p.routedFill = accent.withAlpha(0.85);
        p.gridLine = secondary.withAlpha(0.38);
        p.bodyBackground = quaternary.withAlpha(0.08);
        p.numberBackground = secondary.withAlpha(0.19);
        p.labelBackground = secondary.withAlpha(0.12);
        p.meter = kMeterGreen.withAlpha(0.88);
    } else {
        p.rowLabelText = disabledText.withAlpha(0.95);
        p.columnLabelText = disabledText.withAlpha(0.85);
        p.routedFill = disabledText.withAlpha(0.34);
        p.gridLine = disabledText.withAlpha(0.30);
        p.bodyBackground = quaternary.withAlpha(0.04);
        p.numberBackground = disabledText.withAlpha(0.14);
        p.labelBackground = disabledText.withAlpha(0.10);
        p.meter = kMeterGreen.withAlpha(0.62);
    }
    // Set in both states, though the hover is drawn only while the view is enabled.
    p.hoverBand = accent.withAlpha(0.11);
    p.hoverMark = accent.withAlpha(0.18);
    p.hoverCell = accent.withAlpha(0.22);
    p.hoverOutline = accent.withAlpha(0.72);
    p.panelBackground
        = MVThemeManager::sharedManager().panelSolidBackgroundColorForAppearance(MVThemeAppearance::Current);
    // Cells are copy-filled over the body, so their colours must already contain what would lie
    // beneath: first the body over the panel, then the routed colour over that. The order matters,
    // as the second line reads the first one's result.
    p.baseFill = MVOutputMatrixCompositeColorOverColor(p.bodyBackground, p.panelBackground);
    p.routedOpaqueFill = MVOutputMatrixCompositeColorOverColor(p.routedFill, p.baseFill);
    return p;
}

void MVOutputMatrixView::paintEvent(QPaintEvent* event)
{
    // The pass copy-fills translucent colours; it draws into a layer of its own, which is then
    // laid over whatever lies behind the view, so that nothing behind is erased.
    const QRect area = event->rect().intersected(rect());
    if (area.isEmpty()) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels to stay sharp: an area of 100 by 50 at a ratio of 2 needs a layer of
    // 200 by 100.
    QImage layer((QSizeF(area.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, which would show wherever nothing is drawn.
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the layer is drawn onto the view.
        QPainter painter(&layer);
        // Lets mv_drawMatrix work in view coordinates although the layer starts at the area's
        // corner.
        painter.translate(-area.topLeft());
        mv_drawMatrix(painter, QRectF(area));
    }
    QPainter painter(this);
    painter.drawImage(area.topLeft(), layer);
}

void MVOutputMatrixView::mv_drawMatrix(QPainter& painter, const QRectF& area) const
{
    const MVOutputMatrixPalette colors = drawingPalette();
    const size_t rows = m_rowRoleKeys.size();
    const size_t columns = m_columnLabels.size();
    if (rows == 0 || columns == 0) {
        return;
    }
    const MVOutputMatrixLayout layout = matrixLayout();
    const QRectF body = layout.bodyGridRect();
    const QRectF labels = layout.rowLabelGridRect();
    const QRectF rowNumbers = layout.rowIndexGridRect();
    const QRectF columnNumbers = layout.columnIndexGridRect();
    // Reaches from the top of the view through the slanted label band and the column numbers, so a
    // redraw in either part selects its columns.
    const QRectF header(columnNumbers.x(), 0, columnNumbers.width(), layout.headerHeight + kViewCell);

    // An area that misses the body gives an empty intersection and with it MVNotFound, which skips
    // the cell loop.
    const MVOutputMatrixRange bodyRows = layout.visibleRowRange(area.intersected(body), body);
    const MVOutputMatrixRange bodyColumns = layout.visibleColumnRange(area.intersected(body), body);
    // Labels and row numbers are drawn in one loop, so touching either strip has to select the
    // row.
    const MVOutputMatrixRange labelRows = layout.visibleRowRange(area.intersected(labels.united(rowNumbers)), labels);
    const MVOutputMatrixRange headerColumns = layout.visibleColumnRange(area.intersected(header), columnNumbers);

    // The backgrounds go first and replace the transparent layer; everything after them lies on
    // top.
    copyFill(painter, labels, colors.labelBackground);
    copyFill(painter, body, colors.bodyBackground);
    copyFill(painter, rowNumbers, colors.numberBackground);
    copyFill(painter, columnNumbers, colors.numberBackground);

    const bool showsHover = isEnabled() && hasValidHoveredMatrixCell();
    // Zero is only a filler when no hover shows; later uses are guarded by showsHover.
    const auto hoverRow = static_cast<size_t>(showsHover ? m_hoveredRow : 0);
    const auto hoverColumn = static_cast<size_t>(showsHover ? m_hoveredColumn : 0);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (showsHover) {
        // The bands go under the routed cells, whose copy fill covers them; unrouted cells let
        // them show.
        blendFill(painter, QRectF(body.x(), body.y() + kViewCell * double(hoverRow), body.width(), kViewCell),
            colors.hoverBand);
        blendFill(painter, QRectF(body.x() + kViewCell * double(hoverColumn), body.y(), kViewCell, body.height()),
            colors.hoverBand);
        const QRectF rowNumberCell = layout.visualCellRect(hoverRow + 1, 0);
        const QRectF columnNumberCell = layout.columnHeaderHighlightRect(hoverColumn);
        blendFill(painter, layout.rowLabelRect(hoverRow), colors.hoverMark);
        blendFill(painter, rowNumberCell, colors.hoverMark);
        blendFill(painter, columnNumberCell, colors.hoverMark);
        QPainterPath marks;
        appendSegment(marks, rowNumberCell.topLeft(), rowNumberCell.topRight());
        appendSegment(marks, rowNumberCell.bottomLeft(), rowNumberCell.bottomRight());
        appendSegment(marks, columnNumberCell.topLeft(), columnNumberCell.bottomLeft());
        appendSegment(marks, columnNumberCell.topRight(), columnNumberCell.bottomRight());
        painter.strokePath(marks, QPen(MVQColor(colors.hoverOutline), 1.5));
    }

    if (bodyRows.location != MVNotFound && bodyColumns.location != MVNotFound) {
        const double now = currentMediaTime();
        for (int64_t i = bodyRows.location; i < bodyRows.location + bodyRows.length; ++i) {
            for (int64_t j = bodyColumns.location; j < bodyColumns.location + bodyColumns.length; ++j) {
                const double progress = selectionPresentationProgress(m_rowRoleKeys[size_t(i)], j + 1, now);
                // An unrouted cell at rest is not filled, so the body background and a hover band
                // stay visible there.
                if (progress > kViewEpsilon) {
                    // Fades between two colours already laid over the panel, since a copy fill
                    // keeps nothing of what was below.
                    copyFill(painter, layout.cellRect(size_t(i), size_t(j)),
                        MVOutputMatrixInterpolatedColor(colors.baseFill, colors.routedOpaqueFill, progress));
                }
            }
        }
    }

    if (showsHover) {
        const QRectF cell = layout.cellRect(hoverRow, hoverColumn);
        // Drawn after the routed fills so that the hovered cell is tinted whether it is routed or
        // not.
        blendFill(painter, cell, colors.hoverCell);
        painter.setPen(QPen(MVQColor(colors.hoverOutline), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Moved in by half the pen width, so the outline lies wholly inside the cell.
        painter.drawRect(cell.adjusted(0.75, 0.75, -0.75, -0.75));
    }

    const QFont rowLabelFont = systemFont(font(), 12, QFont::Medium);
    const QFont numberFont = systemFont(font(), 10, QFont::DemiBold);
    const QFont columnLabelFont = systemFont(font(), 11, QFont::DemiBold);

    if (labelRows.location != MVNotFound) {
        for (int64_t i = labelRows.location; i < labelRows.location + labelRows.length; ++i) {
            const auto row = size_t(i);
            // Rows past the end of m_rowLabels get a name made from their role key, so there may
            // be fewer labels than rows.
            const std::string label
                = row < m_rowLabels.size() ? m_rowLabels[row] : MVDisplayNameForMultichannelRoleKey(m_rowRoleKeys[row]);
            const QRectF rect = layout.rowLabelRect(row);
            // Kept one point inside the label cell, clear of the grid lines: 46 points leave a
            // full bar of 44.
            const QRectF meter = rect.adjusted(1, 1, -1, -1);
            const auto level = m_meterLevels.find(MVOutputMatrixNormalizedRoleKey(m_rowRoleKeys[row]));
            const double barWidth
                = MVOutputMatrixMeterBarWidth(meter.width(), level != m_meterLevels.end() ? level->second : 0.0);
            if (barWidth > 0) {
                copyFill(painter, QRectF(meter.x(), meter.y(), barWidth, meter.height()), colors.meter);
            }
            if (showsHover && row == hoverRow) {
                // The bar has just replaced the mark laid down earlier, so the mark is blended on
                // again above it.
                blendFill(painter, rect, colors.hoverMark);
            }
            // Eight points are kept free on each side, which leaves 30 of the 46 for the text;
            // longer labels are elided to that width.
            const QRectF textRect(
                rect.x() + 8, rect.y() + 1, std::max(rect.width() - 16, 0.0), std::min(rect.height(), 14.0));
            painter.setFont(rowLabelFont);
            painter.setPen(MVQColor(colors.rowLabelText));
            const QString text = QFontMetricsF(rowLabelFont)
                                     .elidedText(QString::fromStdString(label), Qt::ElideRight, textRect.width());
            painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);

            painter.setFont(numberFont);
            painter.setPen(MVQColor(colors.columnLabelText));
            painter.drawText(layout.visualCellRect(row + 1, 0).adjusted(0, 3, 0, -3),
                Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, QString::number(qulonglong(row + 1)));
        }
    }

    if (headerColumns.location != MVNotFound) {
        for (int64_t j = headerColumns.location; j < headerColumns.location + headerColumns.length; ++j) {
            const auto column = size_t(j);
            const QRectF cell = layout.visualCellRect(0, column + 1);
            painter.setFont(numberFont);
            painter.setPen(MVQColor(colors.columnLabelText));
            painter.drawText(cell.adjusted(0, 2, 0, -2), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                QString::number(qulonglong(column + 1)));

            const std::string& label = m_columnLabels[column];
            // The same bounds that set the header height place the label, so it stays within its
            // band.
            const QRectF bounds = rotatedColumnLabelBoundsForLabel(label);
            // Saved and restored for each label; otherwise the shifts and turns would add up from
            // column to column.
            painter.save();
            // Moved first, then turned, so the label pivots about its own anchor.
            painter.translate(layout.columnLabelAnchor(column, bounds));
            painter.rotate(kMVOutputMatrixColumnLabelAngle);
            painter.setFont(columnLabelFont);
            // Starts at (-4, -4) like the rectangle the bounds were computed from, which is what
            // makes the anchor right. The size is merely roomy, so labels are neither wrapped nor
            // shortened.
            painter.drawText(QRectF(-4, -4, 1000, 100),
                Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, QString::fromStdString(label));
            painter.restore();
        }
    }

    // The lines are gathered in one path and stroked last, above fills and text, with a single
    // pen.
    QPainterPath lines;
    MVOutputMatrixAppendGridLines(&lines, rows, columns, body);
    // A line at every row boundary across the labels and across the row numbers.
    const auto appendRowBoundaries = [&](const QRectF& strip) {
        for (size_t i = 0; i <= rows; ++i) {
            const double y = strip.y() + kViewCell * double(i);
            appendSegment(lines, QPointF(strip.left(), y), QPointF(strip.right(), y));
        }
    };
    appendRowBoundaries(labels);
    appendSegment(lines, labels.topLeft(), labels.bottomLeft());
    appendSegment(lines, labels.topRight(), labels.bottomRight());
    appendRowBoundaries(rowNumbers);
    // Only the left edge is needed: the right edge of the row numbers is the body's first vertical
    // line.
    appendSegment(lines, rowNumbers.topLeft(), rowNumbers.bottomLeft());
    for (size_t j = 0; j <= columns; ++j) {
        const double x = columnNumbers.x() + kViewCell * double(j);
        appendSegment(lines, QPointF(x, columnNumbers.top()), QPointF(x, columnNumbers.bottom()));
    }
    // Likewise the bottom edge of the column numbers is the body's first horizontal line, already
    // in the path.
    appendSegment(lines, columnNumbers.topLeft(), columnNumbers.topRight());
    painter.strokePath(lines, QPen(MVQColor(colors.gridLine), kMVOutputMatrixGridLineWidth));
}
