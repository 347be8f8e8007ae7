#pragma once

// Tells when any of the application's windows is shown, hidden, minimized or restored, so that
// work drawn only for the eye (a playback tick, an animation) can sleep while nothing of it can be
// seen and wake as soon as it can again. The handler runs synchronously inside the window's own
// show, hide or state-change event, before a restored window paints its first frame. GUI thread
// only; the watcher listens to the whole application while it lives.

#include <QObject>
#include <functional>

class MVWindowVisibilityWatcher final : public QObject {
public:
    explicit MVWindowVisibilityWatcher(std::function<void()> handler, QObject* parent = nullptr);
    ~MVWindowVisibilityWatcher() override;

    // Whether `window` can be seen: shown and not minimized (null: no).
    static bool isWindowSeen(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_handler;
};
