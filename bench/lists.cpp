// The lists in software rendering (offscreen raster):
//   bench_lists [benchmark options]
// A table of 100,000 rows × 6 columns (fixed 24-pixel rows) inside the smooth scroll view at
// 1200 × 800, with the row separators, its cells painted by the list delegate as the program's
// lists paint them (BM_PaintTableViewportOnlyStyledCells: Qt's own item delegate, for comparison). Measured: painting
// one visible page (the scroll view with its table and overlays, into an image), a model reset of the 100,000 items,
// and one frame of the wheel animator (scroll, rubber band, repaint of the page) on a manual frame driver. Targets: a
// page under 4 ms, a reset under 100 ms, a frame under 4 ms.

#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <cstdlib>
#include <memory>

#include "ui/controls/MVContextMenuTableView.h"
#include "ui/controls/MVWheelSmoothScrollView.h"
#include "ui/tracktable/MVListCellDelegate.h"

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 6;

// Texts made on demand: the model holds nothing per row.
class RowsModel : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kColumns; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid()) {
            return {};
        }
        return QStringLiteral("Track %1 - column %2").arg(index.row()).arg(index.column());
    }
    void reset(int rows)
    {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }

private:
    int m_rows = kRows;
};

struct Fixture {
    MVManualFrameDriver* driver = new MVManualFrameDriver;
    std::unique_ptr<MVWheelSmoothScrollView> view;
    MVContextMenuTableView* table = new MVContextMenuTableView;
    RowsModel model;
    QImage target{1200, 800, QImage::Format_ARGB32_Premultiplied};

    Fixture()
    {
        view = std::make_unique<MVWheelSmoothScrollView>(nullptr, std::unique_ptr<MVFrameDriver>(driver));
        table->setModel(&model);
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table->verticalHeader()->setDefaultSectionSize(24);
        table->verticalHeader()->hide();
        table->setShowGrid(false);
        table->setWordWrap(false);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::ExtendedSelection);
        table->setItemDelegate(new MVListCellDelegate(table, 0, 0));
        view->setDocumentArea(table);
        view->resize(1200, 800);
        view->show();
        QCoreApplication::processEvents();
        table->selectRowIndexes({3, 4});
    }

    void paintPage()
    {
        QPainter painter(&target);
        view->render(&painter);
    }
};

Fixture& fixture()
{
    static Fixture* made = new Fixture;
    return *made;
}

void BM_PaintVisiblePage(benchmark::State& state)
{
    Fixture& f = fixture();
    f.table->verticalScrollBar()->setValue(1200000);
    for (auto _ : state) {
        f.paintPage();
    }
}
BENCHMARK(BM_PaintVisiblePage)->Unit(benchmark::kMillisecond);

// For comparison: the table's own viewport alone, without the overlays.
void BM_PaintTableViewportOnly(benchmark::State& state)
{
    Fixture& f = fixture();
    f.table->verticalScrollBar()->setValue(1200000);
    for (auto _ : state) {
        QPainter painter(&f.target);
        f.table->viewport()->render(&painter);
    }
}
BENCHMARK(BM_PaintTableViewportOnly)->Unit(benchmark::kMillisecond);

// For comparison: the same viewport with Qt's styled item delegate.
void BM_PaintTableViewportOnlyStyledCells(benchmark::State& state)
{
    Fixture& f = fixture();
    f.table->verticalScrollBar()->setValue(1200000);
    QAbstractItemDelegate* cells = f.table->itemDelegate();
    QStyledItemDelegate styled;
    f.table->setItemDelegate(&styled);
    for (auto _ : state) {
        QPainter painter(&f.target);
        f.table->viewport()->render(&painter);
    }
    f.table->setItemDelegate(cells);
}
BENCHMARK(BM_PaintTableViewportOnlyStyledCells)->Unit(benchmark::kMillisecond);

void BM_ModelReset(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        f.model.reset(kRows);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ModelReset)->Unit(benchmark::kMillisecond);

void BM_AnimatorFrame(benchmark::State& state)
{
    Fixture& f = fixture();
    MVWheelScrollAnimator& animator = *f.view->wheelScrollAnimator();
    double now = 1000;
    double wheelTime = 1;
    f.table->verticalScrollBar()->setValue(600000);
    for (auto _ : state) {
        if (!animator.hasActiveAnimation()) {
            state.PauseTiming();
            MVWheelInput input;
            input.deltaY = -1;
            input.timestamp = wheelTime += 0.03;
            animator.handleWheelEvent(input);
            state.ResumeTiming();
        }
        f.driver->step(now += 1.0 / 60);
        f.paintPage();
    }
}
BENCHMARK(BM_AnimatorFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
