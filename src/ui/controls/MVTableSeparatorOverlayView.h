#pragma once

// The one-device-pixel lines between the visible rows of a table, drawn in a transparent view
// laid over the table's viewport rather than inside the table, so that the rubber band's shift
// of the viewport does not move it: the host passes the shift on as `documentVisibleTranslation`
// and the lines follow. No line between two selected rows, none below the last visible row, and
// none next to a row the table draws (nearly) transparent (`MVContextMenuTableView::rowOpacity`).
// Lines are snapped to device pixels and drawn without antialiasing. Clicks pass through.
// GUI thread only.

#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class QTableView;

// The boundaries to draw for visible rows [first, end): for each boundary i | i + 1 the y (in
// viewport coordinates before snapping) of row i's bottom. Pure, for tests and the drawing.
struct MVSeparatorLine {
    int upperRow = -1;
    double y = 0; // top of the one-pixel line, snapped
};
// `rowBottom(i)` is row i's bottom in viewport coordinates; `selected(i)` and `opacity(i)` as named.
std::vector<MVSeparatorLine> MVComputeSeparatorLines(int first, int end, double shift, double scale,
    const std::function<double(int)>& rowBottom, const std::function<bool(int)>& selected,
    const std::function<double(int)>& opacity);

class MVTableSeparatorOverlayView : public QWidget {
    Q_OBJECT

public:
    explicit MVTableSeparatorOverlayView(QWidget* parent = nullptr);
    ~MVTableSeparatorOverlayView() override;

    // Draws only for a table with more than one row.
    void bindToTable(QTableView* table);
    QTableView* boundTable() const { return m_table; }
    double documentVisibleTranslation() const { return m_translation; }
    void setDocumentVisibleTranslation(double translation);
    // The lines drawn now, in this view's coordinates.
    std::vector<MVSeparatorLine> currentLines() const;
    void refreshMetrics();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPointer<QTableView> m_table;
    std::vector<QMetaObject::Connection> m_connections;
    double m_translation = 0;
};
