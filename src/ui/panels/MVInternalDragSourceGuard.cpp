/*
 * Filters drag events on a list's viewport by where the drag began. Each enter, move and drop is
 * judged afresh from its data and source: events without an internal row type go on, and the
 * others need a source among the accepted lists.
 */
#include "ui/panels/MVInternalDragSourceGuard.h"

#include <QAbstractItemView>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

bool MVMimeDataHasInternalRowType(const QMimeData* data)
{
    return data != nullptr
        && (data->hasFormat(QLatin1String(MVPlaylistDragPasteboardType))
            || data->hasFormat(QLatin1String(MVTrackDragPasteboardType)));
}

MVInternalDragSourceGuard::MVInternalDragSourceGuard(QAbstractItemView* list)
    : QObject(list->viewport())
    , m_resolver([](const QDropEvent* event) { return event->source(); })
{
    addAcceptedSource(list);
    list->viewport()->installEventFilter(this);
}

MVInternalDragSourceGuard::~MVInternalDragSourceGuard() = default;

void MVInternalDragSourceGuard::addAcceptedSource(QAbstractItemView* list)
{
    if (list != nullptr) {
        m_accepted.emplace_back(list);
    }
}

bool MVInternalDragSourceGuard::acceptsEvent(const QDropEvent* event) const
{
    if (event == nullptr || !MVMimeDataHasInternalRowType(event->mimeData())) {
        return true;
    }
    QObject* source = m_resolver ? m_resolver(event) : nullptr;
    if (source == nullptr) {
        // Qt reports no source for a drag begun in another application, so internal rows from
        // there are refused.
        return false;
    }
    for (const QPointer<QAbstractItemView>& list : m_accepted) {
        // A drag reports the list or its viewport as its source.
        if (list && (source == list.data() || source == list->viewport())) {
            return true;
        }
    }
    return false;
}

bool MVInternalDragSourceGuard::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        // Qt derives the enter and move events from QDropEvent, so one cast serves all three.
        auto* drop = static_cast<QDropEvent*>(event);
        if (!acceptsEvent(drop)) {
            drop->setDropAction(Qt::IgnoreAction);
            drop->ignore();
            // Stops the event here, so the viewport never handles it.
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
