// The lists' viewports announce their size changes: the sidebar's re-fits its name column, the
// track table's its columns, both through the chrome's coalesced layout refresh, so a burst of
// changes in one turn costs one re-fit and a column drag is not fought over.

#include <QAbstractItemView>
#include <QEvent>
#include <QTableView>

#include "app/mainwindow/MVMainWindowChrome.h"
#include "app/mainwindow/MVMainWindowControllerParts.h"

namespace {

// Calls its handler after each resize of the widget it is installed on; owned by that widget.
class MVViewportResizeObserver final : public QObject {
public:
    MVViewportResizeObserver(QWidget* viewport, std::function<void()> handler)
        : QObject(viewport)
        , m_handler(std::move(handler))
    {
        viewport->installEventFilter(this);
    }

    // The viewport's observer, none when it has none (the class has no meta-object of its own,
    // so findChild would take any child for one).
    static MVViewportResizeObserver* of(const QWidget* viewport)
    {
        for (QObject* child : viewport->children()) {
            if (auto* observer = dynamic_cast<MVViewportResizeObserver*>(child)) {
                return observer;
            }
        }
        return nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == parent() && m_handler) {
            m_handler();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_handler;
};

} // namespace

void MVMainWindowController::observeListViewportFrameChanges()
{
    QTableView* sidebar = playlistSidebarTable();
    if (sidebar != nullptr && MVViewportResizeObserver::of(sidebar->viewport()) == nullptr) {
        QWidget* viewport = sidebar->viewport();
        new MVViewportResizeObserver(viewport, [this, viewport] { playlistSidebarViewportFrameDidChange(viewport); });
    }
    QTableView* tracks = trackTable();
    if (tracks != nullptr && MVViewportResizeObserver::of(tracks->viewport()) == nullptr) {
        QWidget* viewport = tracks->viewport();
        new MVViewportResizeObserver(viewport, [this, viewport] { trackViewportFrameDidChange(viewport); });
    }
}

void MVMainWindowController::playlistSidebarViewportFrameDidChange(QObject* viewport)
{
    QTableView* sidebar = playlistSidebarTable();
    if (m_chrome && sidebar != nullptr && viewport == sidebar->viewport()) {
        m_chrome->scheduleResponsiveLayoutRefresh(true, false, false);
    }
}

void MVMainWindowController::trackViewportFrameDidChange(QObject* viewport)
{
    QTableView* tracks = trackTable();
    if (m_chrome && tracks != nullptr && viewport == tracks->viewport()) {
        m_chrome->scheduleResponsiveLayoutRefresh(false, true, false);
    }
}
