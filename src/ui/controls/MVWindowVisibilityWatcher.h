#pragma once

// Tells when any of the application's windows is shown, hidden, minimized or restored, so that
// work drawn only for the eye (a playback tick, an animation) can sleep while nothing of it can be
// seen and wake as soon as it can again. `visibilityChanged` is emitted synchronously inside the
// window's own show, hide or state-change event, before a restored window paints its first frame.
// GUI thread only; the watcher listens to the whole application while it lives.

#include <QObject>

class MVWindowVisibilityWatcher final : public QObject {
    Q_OBJECT

public:
    explicit MVWindowVisibilityWatcher(QObject* parent = nullptr);
    ~MVWindowVisibilityWatcher() override;

    // Whether `window` can be seen: shown and not minimized (null: no).
    static bool isWindowSeen(const QWidget* window);

signals:
    void visibilityChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
