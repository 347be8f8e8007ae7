#pragma once

// Reading the main window's lists in tests: the text a cell shows, by catalog column.

#include <QAbstractItemModel>
#include <QApplication>
#include <QMouseEvent>
#include <QTableView>
#include <string>

#include "ui/tracktable/MVTrackTableModel.h"

// The text the track table shows at the row in the catalog column ("" when there is none).
inline QString MVTrackTableCellText(const QTableView* table, int row, const std::string& column)
{
    if (table == nullptr || table->model() == nullptr) {
        return {};
    }
    const int section = MVTrackTableModel::sectionForColumnIdentifier(column);
    return table->model()->index(row, section).data(Qt::DisplayRole).toString();
}

// The text of a single-column list (the playlist sidebar) at the row.
inline QString MVListCellText(const QTableView* table, int row)
{
    if (table == nullptr || table->model() == nullptr) {
        return {};
    }
    return table->model()->index(row, 0).data(Qt::DisplayRole).toString();
}

// A double click as the window system delivers it: press, release, double-click press,
// release (QTest's own double click sends no first release to item views).
inline void MVSendDoubleClick(QWidget* widget, QPoint point, Qt::KeyboardModifiers modifiers = {})
{
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
             QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(point), widget->mapToGlobal(QPointF(point)), Qt::LeftButton,
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, modifiers);
        QApplication::sendEvent(widget, &event);
    }
}
