/*
 * Installs itself as event filter on the viewports given to observe and turns their Resize events
 * into refresh requests that tell the chrome which list changed.
 */
#include "app/mainwindow/chrome/MVMainWindowViewportObserver.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QWidget>

#include "app/mainwindow/chrome/MVMainWindowChrome.h"

MVMainWindowViewportObserver::MVMainWindowViewportObserver(MVMainWindowChrome& chrome, QObject* parent)
    : QObject(parent)
    , m_chrome(&chrome)
{
}

void MVMainWindowViewportObserver::observe(QAbstractScrollArea* playlistSidebar, QAbstractScrollArea* tracks)
{
    // Installing twice keeps one filter: Qt moves an installed filter to the front.
    if (playlistSidebar != nullptr) {
        // The viewport is watched rather than the scroll area because it also changes size when a
        // scroll bar appears or goes.
        m_sidebarViewport = playlistSidebar->viewport();
        m_sidebarViewport->installEventFilter(this);
    }
    if (tracks != nullptr) {
        m_trackViewport = tracks->viewport();
        m_trackViewport->installEventFilter(this);
    }
}

bool MVMainWindowViewportObserver::eventFilter(QObject* watched, QEvent* event)
{
    // The null test on watched matters: a cleared viewport pointer would otherwise equal it and
    // pass for a match.
    if (event->type() == QEvent::Resize && m_chrome != nullptr && watched != nullptr) {
        const bool sidebar = watched == m_sidebarViewport.data();
        const bool tracks = watched == m_trackViewport.data();
        if (sidebar || tracks) {
            m_chrome->scheduleResponsiveLayoutRefresh(sidebar, tracks, false);
        }
    }
    return QObject::eventFilter(watched, event);
}
