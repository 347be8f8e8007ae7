/*
 * One filter over the dragged MIME data serves the enter, move and drop events, so the feedback
 * during a drag and the drop itself follow the same rule. Nothing is kept between events, so the
 * validator runs again for the local files on every move and should be quick.
 */
#include "ui/controls/MVDropHostingView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMetaMethod>
#include <QMimeData>
#include <QUrl>

MVDropHostingView::MVDropHostingView(QWidget* parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
}

std::vector<MVURL> MVDropHostingView::supportedURLsFromMimeData(const QMimeData* data) const
{
    std::vector<MVURL> accepted;
    if (data == nullptr || !data->hasUrls()) {
        return accepted;
    }
    for (const QUrl& url : data->urls()) {
        // Web links are passed over singly, so a mixed drag still yields its files.
        if (!url.isLocalFile()) {
            continue;
        }
        const QString path = url.toLocalFile();
        const MVURL file = MVURL::fileURLWithPath(path.toStdString(), QFileInfo(path).isDir());
        if (!m_validator || m_validator(file)) {
            accepted.push_back(file);
        }
    }
    return accepted;
}

Qt::DropAction MVDropHostingView::draggingOperationForMimeData(const QMimeData* data) const
{
    return supportedURLsFromMimeData(data).empty() ? Qt::IgnoreAction : Qt::CopyAction;
}

void MVDropHostingView::dragEnterEvent(QDragEnterEvent* event)
{
    // QDragEnterEvent derives from QDragMoveEvent, so one handler answers both.
    dragMoveEvent(event);
}

void MVDropHostingView::dragMoveEvent(QDragMoveEvent* event)
{
    if (draggingOperationForMimeData(event->mimeData()) == Qt::CopyAction) {
        // Forces a copy even when the source proposes a move, so the source is not told its files
        // were moved.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    }
}

void MVDropHostingView::dropEvent(QDropEvent* event)
{
    const std::vector<MVURL> accepted = supportedURLsFromMimeData(event->mimeData());
    if (accepted.empty() || !isSignalConnected(QMetaMethod::fromSignal(&MVDropHostingView::filesDropped))) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    emit filesDropped(accepted);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
