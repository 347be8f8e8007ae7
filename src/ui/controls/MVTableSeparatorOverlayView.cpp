/*
 * Paints thin lines between the visible rows of a table from a widget of its own. For each paint,
 * currentLines finds the visible row range and hands row geometry, selection and opacity as
 * callbacks to MVComputeSeparatorLines, which picks and places the lines. No line is cached, so
 * scrolling, selection changes and a new translation just schedule a repaint. Model changes go
 * through refreshMetrics, which also decides whether the widget is shown.
 */
#include "ui/controls/MVTableSeparatorOverlayView.h"

#include <QEvent>
#include <QItemSelectionModel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <cmath>

#include "services/MVThemeManager.h"
#include "ui/controls/MVContextMenuTableView.h"

std::vector<MVSeparatorLine> MVComputeSeparatorLines(int first, int end, double shift, double scale,
    const std::function<double(int)>& rowBottom, const std::function<bool(int)>& selected,
    const std::function<double(int)>& opacity)
{
    std::vector<MVSeparatorLine> lines;
    // A scale below 1 would make lines thicker than one unit, and 0 would divide by zero.
    scale = std::max(scale, 1.0);
    const double pixel = 1.0 / scale;
    for (int row = first; row + 1 < end; ++row) {
        if (selected(row) && selected(row + 1)) {
            continue;
        }
        if (opacity(row) <= 0.01 || opacity(row + 1) <= 0.01) {
            continue;
        }
        // The row's bottom is rounded to a device pixel and the line takes the pixel just above
        // it. At a scale of 2, a shifted bottom of 30.3 snaps to 30.5, and the line starts at 30.0
        // and is 0.5 high.
        const double y = std::round((rowBottom(row) + shift) * scale) / scale;
        lines.push_back({row, y - pixel});
    }
    return lines;
}

MVTableSeparatorOverlayView::MVTableSeparatorOverlayView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // An explicit hide keeps the overlay from appearing together with its parent before
    // refreshMetrics finds something to draw.
    hide();
}

MVTableSeparatorOverlayView::~MVTableSeparatorOverlayView()
{
    // Cut here while the members still exist; QObject's own destructor would do it only after they
    // are gone.
    for (const QMetaObject::Connection& connection : m_connections) {
        disconnect(connection);
    }
}

void MVTableSeparatorOverlayView::bindToTable(QTableView* table)
{
    // The connections go to the model and selection model the table has when it is bound, so both
    // should be set beforehand. Binding the same table again keeps those connections and just
    // refreshes.
    if (table == m_table && table != nullptr) {
        refreshMetrics();
        return;
    }
    for (const QMetaObject::Connection& connection : m_connections) {
        disconnect(connection);
    }
    m_connections.clear();
    m_table = table;
    if (table != nullptr) {
        const auto redraw = [this] { update(); };
        m_connections.push_back(connect(table->verticalScrollBar(), &QScrollBar::valueChanged, this, redraw));
        if (table->selectionModel() != nullptr) {
            m_connections.push_back(
                connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, redraw));
        }
        if (table->model() != nullptr) {
            m_connections.push_back(
                connect(table->model(), &QAbstractItemModel::modelReset, this, [this] { refreshMetrics(); }));
            m_connections.push_back(
                connect(table->model(), &QAbstractItemModel::rowsInserted, this, [this] { refreshMetrics(); }));
            m_connections.push_back(
                connect(table->model(), &QAbstractItemModel::rowsRemoved, this, [this] { refreshMetrics(); }));
        }
    }
    refreshMetrics();
}

void MVTableSeparatorOverlayView::setDocumentVisibleTranslation(double translation)
{
    // Skips the repaint for a shift that is equal but for rounding; the limit is the machine
    // epsilon of a double.
    if (std::abs(translation - m_translation) <= 2.220446049250313e-16) {
        return;
    }
    m_translation = translation;
    update();
}

void MVTableSeparatorOverlayView::refreshMetrics()
{
    // An empty overlay is hidden too, and resizing does not bring it back by itself here, so this
    // has to be called once the overlay has a size.
    const bool shown
        = m_table != nullptr && m_table->model() != nullptr && m_table->model()->rowCount() > 1 && !size().isEmpty();
    setVisible(shown);
    update();
}

std::vector<MVSeparatorLine> MVTableSeparatorOverlayView::currentLines() const
{
    if (m_table == nullptr || m_table->model() == nullptr) {
        return {};
    }
    const int rows = m_table->model()->rowCount();
    if (rows <= 1) {
        return {};
    }
    const int viewportHeight = m_table->viewport()->height();
    int first = m_table->rowAt(0);
    if (first < 0) {
        return {};
    }
    // rowAt gives -1 when the rows end above the viewport's bottom, and then the model's last row
    // closes the range. With rows 3 to 7 visible, `first` is 3 and `end` is 8, which allows lines
    // below rows 3 to 6.
    int last = m_table->rowAt(viewportHeight - 1);
    if (last < 0) {
        last = rows - 1;
    }
    const int end = std::min(rows, last + 1);
    if (end <= first) {
        return {};
    }
    // Other kinds of table give null here, and their rows count as fully opaque.
    const auto* menuTable = qobject_cast<const MVContextMenuTableView*>(m_table.data());
    const QItemSelectionModel* selection = m_table->selectionModel();
    return MVComputeSeparatorLines(
        first, end, m_translation, devicePixelRatioF(),
        [this](int row) { return double(m_table->rowViewportPosition(row) + m_table->rowHeight(row)); },
        [selection](int row) { return selection != nullptr && selection->isRowSelected(row, QModelIndex()); },
        [menuTable](int row) { return menuTable != nullptr ? menuTable->rowOpacity(row) : 1.0; });
}

void MVTableSeparatorOverlayView::paintEvent(QPaintEvent* event)
{
    const std::vector<MVSeparatorLine> lines = currentLines();
    if (lines.empty()) {
        return;
    }
    const MVThemeColor colour
        = MVThemeManager::sharedManager().listSeparatorColorForAppearance(MVThemeAppearance::Current);
    // Uses the same lower bound on the scale as MVComputeSeparatorLines, so the thickness matches
    // the snapped positions.
    const double pixel = 1.0 / std::max(devicePixelRatioF(), 1.0);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor fill
        = QColor::fromRgbF(float(colour.red), float(colour.green), float(colour.blue), float(colour.alpha));
    const QRectF dirty(event->rect());
    for (const MVSeparatorLine& line : lines) {
        const QRectF rect(0, line.y, width(), pixel);
        if (rect.intersects(dirty)) {
            painter.fillRect(rect, fill);
        }
    }
}

void MVTableSeparatorOverlayView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The separator colour is fetched at each paint, so a repaint is enough to pick up a new
    // palette.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        update();
    }
}
