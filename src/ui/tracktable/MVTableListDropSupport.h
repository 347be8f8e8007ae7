#pragma once

// Connects the main window's two lists to their drag coordinator: a drag a list starts (its
// own or the manual drag of a multi-selection) carries the coordinator's data and picture, and
// drags over a list are validated and dropped through the coordinator, which decides alone
// where the drop indicator stands; an overlay on the list's viewport draws it (a line above a
// row for a reorder, the row outlined for tracks onto a playlist).
//
// Track drags offer other programs a copy only: a file manager given "move" for a text/uri-list
// could move the user's audio files away. Inside the program the action Qt reports is whatever
// the drag offers; the coordinator's answer decides what happens. GUI thread only.

#include <QObject>
#include <QPointer>
#include <functional>

#include "ui/controls/MVContextMenuTableView.h"
#include "ui/tracktable/MVTableListDragCoordinator.h"

class QDropEvent;

class MVTableListDropSupport : public QObject {
    Q_OBJECT

public:
    explicit MVTableListDropSupport(MVTableListDragCoordinator& coordinator, QObject* parent = nullptr);
    ~MVTableListDropSupport() override;

    // `isSidebar` picks the drag actions: the sidebar moves its rows; the track table moves and
    // copies within the program and offers copies to others.
    void attachTable(MVContextMenuTableView* table, bool isSidebar);
    // Repaints the table's drop indicator (the coordinator's host calls it when the indicator changes).
    void refreshDropIndicator(QTableView* table);

    // Who started the drag an event carries (QDropEvent::source() by default; tests replace it).
    using SourceResolver = std::function<const QObject*(const QDropEvent*)>;
    void setSourceResolver(SourceResolver resolver) { m_sourceResolver = std::move(resolver); }

    // The indicator overlay drawn over a table's viewport.
    QWidget* dropIndicatorOverlay(const QTableView* table) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Guarded as plain objects: a table being destroyed sends its viewport's last events here,
    // and a typed guard would cast an object that is no longer a table.
    struct Attached {
        QPointer<QObject> table;
        QPointer<QObject> viewport;
        QPointer<QWidget> overlay;
        MVContextMenuTableView* view() const { return static_cast<MVContextMenuTableView*>(table.data()); }
    };
    const Attached* mv_attachedForViewport(const QObject* viewport) const;

    MVTableListDragCoordinator& m_coordinator;
    std::vector<Attached> m_tables;
    SourceResolver m_sourceResolver;
};
