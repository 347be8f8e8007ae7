#pragma once

// Watches the main window's list viewports: a size change of the sidebar's asks the chrome for a
// re-fit of its name column, one of the track table's for a re-fit of the columns, both through
// the chrome's coalesced layout refresh, so a burst of changes in one turn costs one re-fit and a
// column divider drag is not fought over. Events of any other object it filters pass untouched.
// GUI thread only; the chrome may go first (nothing is asked of it then).

#include <QObject>
#include <QPointer>

class QAbstractScrollArea;
class QEvent;
class QWidget;
class MVMainWindowChrome;

class MVMainWindowViewportObserver final : public QObject {
    Q_OBJECT

public:
    explicit MVMainWindowViewportObserver(MVMainWindowChrome& chrome, QObject* parent = nullptr);

    // Starts watching the lists' viewports (either may be null); the same lists again change nothing.
    void observe(QAbstractScrollArea* playlistSidebar, QAbstractScrollArea* tracks);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<MVMainWindowChrome> m_chrome;
    QPointer<QWidget> m_sidebarViewport;
    QPointer<QWidget> m_trackViewport;
};
