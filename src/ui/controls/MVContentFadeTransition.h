#pragma once

// A cross-dissolve of a widget from how it looks now to how it looks after the caller changes
// it: a picture of the old look, laid over the widget as a sibling, fades out while the widget
// fades in, on the interface clock. Transitions are kept per widget under a key; beginning one
// under a key removes the running one of that key first. A hidden widget or one without a
// parent changes at once. GUI thread only.

#include <QEasingCurve>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "ui/controls/MVInterfaceClock.h"

class QWidget;
class QGraphicsOpacityEffect;
class MVInterfaceAnimation;

class MVContentFadeTransition : public QObject {
    Q_OBJECT

public:
    // Call before changing the widget. Answers the transition, or null when it changes at once.
    static MVContentFadeTransition* begin(QWidget* target, const QString& key, double duration, QEasingCurve curve,
        std::shared_ptr<MVInterfaceClock> clock);
    // The running transition of the widget under the key, or null.
    static MVContentFadeTransition* running(const QWidget* target, const QString& key);
    // Ends the running transition under the key at once (the widget shows its new look).
    static void remove(QWidget* target, const QString& key);

    double duration() const { return m_duration; }
    const QEasingCurve& curve() const { return m_curve; }
    // The picture of the old look, null once the transition ended.
    QLabel* outgoingSnapshotView() const { return m_overlay; }
    ~MVContentFadeTransition() override;

private:
    MVContentFadeTransition(QWidget* target, const QString& key, double duration, QEasingCurve curve,
        std::shared_ptr<MVInterfaceClock> clock);
    void mv_apply(double fraction);
    void mv_finish();

    QPointer<QWidget> m_target;
    QPointer<QLabel> m_overlay;
    QPointer<QGraphicsOpacityEffect> m_overlayEffect;
    QPointer<QGraphicsOpacityEffect> m_targetEffect;
    double m_duration = 0;
    QEasingCurve m_curve;
    std::unique_ptr<MVInterfaceAnimation> m_animation;
};
