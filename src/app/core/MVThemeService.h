#pragma once

// The program's colours as the windows use them: the shared theme manager, and its changes as
// the `changed` signal, which ends when the application core stops this service. Painting code
// below the application (src/ui) goes on reading the shared manager directly and follows the
// manager's changes through their own signal, which ends with each widget.
// GUI thread only (the theme manager posts its changes there).

#include <QObject>

#include "services/MVThemeManager.h"

class MVThemeService : public QObject {
    Q_OBJECT

public:
    explicit MVThemeService(MVThemeManager& manager, QObject* parent = nullptr);
    // Stops.
    ~MVThemeService() override;
    MVThemeService(const MVThemeService&) = delete;
    MVThemeService& operator=(const MVThemeService&) = delete;

    MVThemeManager& manager() const { return m_manager; }

    // No `changed` from now on, whoever connected before or after. Idempotent.
    void stop();
    bool isStopped() const { return m_stopped; }

signals:
    // A stored accent or surface colour changed; at once, on the GUI thread.
    void changed();

private:
    MVThemeManager& m_manager;
    QMetaObject::Connection m_managerConnection;
    bool m_stopped = false;
};
