/*
 * Works out where the seven blocks of the control panel go and applies the result to their
 * widgets. A placement starts in setGeometry, which has currentInputs turn the widgets' size hints
 * into plain numbers, passes them to MVSolveControlPanelLayout, then rounds, mirrors and assigns
 * the frames it gets back. The solver keeps no state; the layout holds one item slot per role, and
 * the Qt item functions present the filled slots as a list without gaps. Changing a block or its
 * preferred size invalidates the layout, so Qt places everything anew.
 */
#include "ui/panels/MVControlPanelLayout.h"

#include <QGuiApplication>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <cmath>

// The order follows what each frame depends on: the artwork, the bottom row, the grid, then the
// lines between them. In a host 700 wide the artwork starts at 568 and the bottom row runs from 16
// to 556.
MVControlPanelLayoutFrames MVSolveControlPanelLayout(const MVControlPanelLayoutInputs& inputs)
{
    MVControlPanelLayoutFrames out;
    const auto preferred = [&](MVControlPanelBlock block) { return inputs.preferred[size_t(block)]; };
    auto& frames = out.frames;
    const double width = inputs.host.width();
    const double height = inputs.host.height();

    const double artworkX = width - MVControlPanelEdgeInset - MVControlPanelArtworkBlockSize;
    const QRectF artwork(
        artworkX, MVControlPanelEdgeInset, MVControlPanelArtworkBlockSize, MVControlPanelArtworkBlockSize);
    frames[size_t(MVControlPanelBlock::ArtworkBlock)] = artwork;

    // The bottom row ends level with the artwork and stops 12 before it.
    const double rowHeight = preferred(MVControlPanelBlock::BottomRow).height();
    const double rowRight = artworkX - MVControlPanelBlockGap;
    const QRectF bottomRow(MVControlPanelEdgeInset, artwork.bottom() - rowHeight,
        std::max(0.0, rowRight - MVControlPanelEdgeInset), rowHeight);
    frames[size_t(MVControlPanelBlock::BottomRow)] = bottomRow;

    // The grid stands 8 above the bottom row, 12 before the artwork; its top follows.
    const QSizeF grid = preferred(MVControlPanelBlock::UtilityGrid);
    const QRectF gridFrame(rowRight - grid.width(), bottomRow.top() - MVControlPanelGridToBottomRowGap - grid.height(),
        grid.width(), grid.height());
    frames[size_t(MVControlPanelBlock::UtilityGrid)] = gridFrame;
    // This only reports; the frame stays as it is. With a 56.4 high grid, a bottom row 50 high
    // puts the grid's top at 82 - 8 - 56.4 = 17.6 and sets the flag, while a row 40 high gives
    // 27.6 and does not.
    out.gridTopYielded = gridFrame.top() < MVControlPanelMinimumGridTop;

    // The timeline row across the panel, 10 above its bottom.
    const double timelineHeight = preferred(MVControlPanelBlock::TimelineRow).height();
    frames[size_t(MVControlPanelBlock::TimelineRow)]
        = QRectF(MVControlPanelEdgeInset, height - MVControlPanelTimelineBottomInset - timelineHeight,
            std::max(0.0, width - 2 * MVControlPanelEdgeInset), timelineHeight);

    // The three left lines end at least 12 before the grid.
    const double linesRight = gridFrame.left() - MVControlPanelBlockGap;
    const auto line = [&](MVControlPanelBlock block, double x, double y) {
        const QSizeF size = preferred(block);
        // The inner maximum keeps the upper bound from falling below 0, which std::clamp requires.
        // With linesRight at 386, a title at x 16 that asks for 500 gets 370.
        return QRectF(x, y, std::clamp(size.width(), 0.0, std::max(0.0, linesRight - x)), size.height());
    };
    const QRectF title = line(MVControlPanelBlock::Title, MVControlPanelEdgeInset, MVControlPanelTitleTopInset);
    const double analysisHeight = preferred(MVControlPanelBlock::AnalysisRow).height();
    const double statusHeight = preferred(MVControlPanelBlock::StatusLine).height();
    // The 7 subtracted below is 1 + 2 + 4, the unequal parts of the three gaps. A title bottom at
    // 44, rows of 20 and 14 and a transport top at 97 leave 12, so g is 4: the analysis row starts
    // at 49, the status line at 75, and 8 remain above the transport. g is not clamped and turns
    // negative when the lines need more height than there is.
    const double transportTop = bottomRow.top() + inputs.transportTopInBottomRow;
    // title | g + 1 | row | g + 2 | status | g + 4 | transport
    const double guide = (transportTop - title.bottom() - analysisHeight - statusHeight - 7.0) / 3.0;
    const QRectF analysis
        = line(MVControlPanelBlock::AnalysisRow, MVControlPanelAnalysisRowLeadingInset, title.bottom() + guide + 1.0);
    const QRectF status
        = line(MVControlPanelBlock::StatusLine, MVControlPanelStatusLeadingInset, analysis.bottom() + guide + 2.0);
    // A line that comes down beside the volume block ends 12 before it, so a long hover-help
    // text is cut there instead of running under the block.
    const QSizeF volume = inputs.volumeBlockSize;
    const double volumeLeft = bottomRow.right() - volume.width();
    const double volumeTop = bottomRow.bottom() - volume.height();
    const auto clearOfVolume = [&](QRectF frame) {
        if (!volume.isEmpty() && frame.bottom() > volumeTop && frame.right() > volumeLeft - MVControlPanelBlockGap) {
            // Only the width changes, so the guide heights worked out above still hold. With the
            // volume block's left edge at 318, a status line that starts at 17 is cut to 289.
            frame.setWidth(std::max(0.0, volumeLeft - MVControlPanelBlockGap - frame.left()));
        }
        return frame;
    };
    frames[size_t(MVControlPanelBlock::Title)] = clearOfVolume(title);
    frames[size_t(MVControlPanelBlock::AnalysisRow)] = clearOfVolume(analysis);
    frames[size_t(MVControlPanelBlock::StatusLine)] = clearOfVolume(status);
    // The first guide is recorded as g although the gap is g + 1: the analysis row stands 1 below
    // that guide.
    out.firstGuideHeight = guide;
    out.secondGuideHeight = guide + 2.0;
    out.thirdGuideHeight = guide + 4.0;
    return out;
}

MVControlPanelLayout::MVControlPanelLayout(QWidget* host)
    : QLayout(host)
{
    setContentsMargins(0, 0, 0, 0);
}

MVControlPanelLayout::~MVControlPanelLayout()
{
    // QLayout leaves its items to the subclass to delete. Deleting a QWidgetItem does not delete
    // its widget, which belongs to its parent widget.
    for (QLayoutItem*& item : m_items) {
        delete item;
        item = nullptr;
    }
}

void MVControlPanelLayout::setBlock(MVControlPanelBlock block, QWidget* widget)
{
    QLayoutItem*& item = m_items[size_t(block)];
    // The slot must be cleared before addChildWidget, which takes a widget out of the layout
    // already managing it and may walk these slots to do so. The replaced widget is neither
    // deleted nor hidden here.
    delete item;
    item = nullptr;
    if (widget != nullptr) {
        addChildWidget(widget);
        item = new QWidgetItem(widget);
    }
    invalidate();
}

void MVControlPanelLayout::setPreferredSize(MVControlPanelBlock block, const QSizeF& size)
{
    m_preferredSizes[size_t(block)] = size;
    invalidate();
}

QWidget* MVControlPanelLayout::block(MVControlPanelBlock block) const
{
    const QLayoutItem* item = m_items[size_t(block)];
    return item != nullptr ? item->widget() : nullptr;
}

MVControlPanelLayoutInputs MVControlPanelLayout::currentInputs(const QSizeF& host) const
{
    MVControlPanelLayoutInputs inputs;
    inputs.host = host;
    for (size_t index = 0; index < m_items.size(); ++index) {
        const QLayoutItem* item = m_items[index];
        // The item of an explicitly hidden widget is empty, so the block counts as 0 × 0 even when
        // a preferred size was set for it.
        if (item == nullptr || item->isEmpty()) {
            inputs.preferred[index] = QSizeF(0, 0);
        } else {
            inputs.preferred[index] = m_preferredSizes[index].value_or(QSizeF(item->sizeHint()));
        }
    }
    if (m_transport != nullptr) {
        // The bottom row aligns its blocks at the bottom.
        const double row = inputs.preferred[size_t(MVControlPanelBlock::BottomRow)].height();
        // A temporary item gives the size hint bounded by the widget's minimum and maximum sizes,
        // and leaves the widget alone when it goes. A row 64 high with a transport 50 high gives a
        // top of 14.
        const QWidgetItem transport(m_transport);
        inputs.transportTopInBottomRow = std::max(0.0, row - transport.sizeHint().height());
    }
    // For a hidden block the size keeps its default, which is empty and switches off the solver's
    // cut beside the volume block.
    if (m_volume != nullptr && !m_volume->isHidden()) {
        inputs.volumeBlockSize = QSizeF(QWidgetItem(m_volume).sizeHint());
    }
    return inputs;
}

void MVControlPanelLayout::addItem(QLayoutItem* item)
{
    // Blocks come by role only; a stray item takes the first free role so nothing leaks.
    for (QLayoutItem*& slot : m_items) {
        if (slot == nullptr) {
            slot = item;
            return;
        }
    }
    // All roles are taken, and the layout owns whatever it is handed here.
    delete item;
}

QLayoutItem* MVControlPanelLayout::itemAt(int index) const
{
    int seen = 0;
    for (QLayoutItem* item : m_items) {
        // The index counts filled slots, not roles: with just a title and a bottom row set, index
        // 1 is the bottom row. This has to agree with count(), since Qt walks the layout with
        // both.
        if (item != nullptr && seen++ == index) {
            return item;
        }
    }
    return nullptr;
}

QLayoutItem* MVControlPanelLayout::takeAt(int index)
{
    int seen = 0;
    for (QLayoutItem*& item : m_items) {
        if (item != nullptr && seen++ == index) {
            // Emptying the slot hands the item to the caller and moves later items down one index,
            // so repeated takeAt(0) calls empty the layout.
            QLayoutItem* taken = item;
            item = nullptr;
            return taken;
        }
    }
    return nullptr;
}

int MVControlPanelLayout::count() const
{
    return int(std::count_if(m_items.begin(), m_items.end(), [](QLayoutItem* item) { return item != nullptr; }));
}

QSize MVControlPanelLayout::sizeHint() const
{
    return minimumSize();
}

QSize MVControlPanelLayout::minimumSize() const
{
    // Wide enough for the bottom row beside the artwork, tall enough for the artwork and the timeline.
    const MVControlPanelLayoutInputs inputs = currentInputs(QSizeF());
    const QSizeF row = inputs.preferred[size_t(MVControlPanelBlock::BottomRow)];
    const QSizeF timeline = inputs.preferred[size_t(MVControlPanelBlock::TimelineRow)];
    // These are the solver's own distances: 160 plus the row's width, and 152 plus the timeline's
    // height, so a timeline 38 high needs 190.
    const double width = 2 * MVControlPanelEdgeInset + MVControlPanelBlockGap + MVControlPanelArtworkBlockSize
        + std::max(0.0, row.width());
    const double height = MVControlPanelEdgeInset + MVControlPanelArtworkBlockSize + 10.0 + timeline.height()
        + MVControlPanelTimelineBottomInset;
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void MVControlPanelLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    // The stored frames stay unrounded, left-to-right and relative to the rectangle's top-left
    // corner; the steps below change only what the items receive.
    m_lastFrames = MVSolveControlPanelLayout(currentInputs(QSizeF(rect.size())));
    const Qt::LayoutDirection direction
        = parentWidget() != nullptr ? parentWidget()->layoutDirection() : QGuiApplication::layoutDirection();
    for (size_t index = 0; index < m_items.size(); ++index) {
        if (QLayoutItem* item = m_items[index]) {
            // Whole pixels, edges rounded so neighbours keep their gaps.
            const QRectF frame = m_lastFrames.frames[index].translated(rect.topLeft());
            // Edges from 10.4 to 20.6 become 10 and 21, so 11 wide, where rounding the width
            // itself would give 10 and could open or close a gap.
            const int left = int(std::lround(frame.left()));
            const int top = int(std::lround(frame.top()));
            const int right = int(std::lround(frame.right()));
            const int bottom = int(std::lround(frame.bottom()));
            const QRect placed(left, top, std::max(0, right - left), std::max(0, bottom - top));
            // The solver places from the leading edge; a right-to-left panel mirrors it, as
            // Qt's own layouts do.
            item->setGeometry(QStyle::visualRect(direction, rect, placed));
        }
    }
}
