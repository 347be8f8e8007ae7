/*
 * Gathers typing, key presses and input method composition into one deferred change report, and
 * tells a click in a field already being edited from the click that focuses it. The three input
 * paths meet in notifyTrackSearchLiveInputMutationIfNeeded, whose flag merges them until the
 * queued block runs. The focus handlers and mousePressEvent share a second flag, which relies on
 * focus arriving before the press.
 */
#include "ui/panels/MVTrackSearchTextField.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "platform/MVDispatch.h"

MVTrackSearchTextField::MVTrackSearchTextField(QWidget* parent)
    : QLineEdit(parent)
{
    // textEdited is emitted for user edits but not for setText, so text set by code sends no
    // report from here.
    connect(this, &QLineEdit::textEdited, this, [this] { notifyTrackSearchLiveInputMutationIfNeeded(); });
}

QString MVTrackSearchTextField::resolvedQueryText() const
{
    if (m_preedit.isEmpty()) {
        return text();
    }
    QString resolved = text();
    // With "ab", the cursor at 1 and a composition of "x", the result is "axb". The stored text
    // stays unchanged.
    resolved.insert(std::clamp(cursorPosition(), 0, int(resolved.size())), m_preedit);
    return resolved;
}

void MVTrackSearchTextField::notifyTrackSearchLiveInputMutationIfNeeded()
{
    if (m_mutationScheduled) {
        return;
    }
    m_mutationScheduled = true;
    QPointer<MVTrackSearchTextField> field(this);
    MVDispatchQueue::main()->async([field] {
        if (!field) {
            return;
        }
        // Cleared before the signal, so that a change made by a receiver can schedule a further
        // report.
        field->m_mutationScheduled = false;
        emit field->liveInputMutated();
    });
}

void MVTrackSearchTextField::inputMethodEvent(QInputMethodEvent* event)
{
    // The base class commits finished text first, so the text and the stored composition agree
    // when the report goes out.
    QLineEdit::inputMethodEvent(event);
    m_preedit = event->preeditString();
    notifyTrackSearchLiveInputMutationIfNeeded();
}

void MVTrackSearchTextField::keyPressEvent(QKeyEvent* event)
{
    if (m_keyHandler && m_keyHandler(event)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
    // The query is read again after the key did its work.
    notifyTrackSearchLiveInputMutationIfNeeded();
}

MVTrackSearchTextField::~MVTrackSearchTextField() = default;

void MVTrackSearchTextField::focusInEvent(QFocusEvent* event)
{
    m_focusedByThisPress = event->reason() == Qt::MouseFocusReason;
    QLineEdit::focusInEvent(event);
    emit focusChanged(true);
}

void MVTrackSearchTextField::focusOutEvent(QFocusEvent* event)
{
    m_focusedByThisPress = false;
    QLineEdit::focusOutEvent(event);
    emit focusChanged(false);
}

void MVTrackSearchTextField::mousePressEvent(QMouseEvent* event)
{
    // Decided before the field's own handling: a click counts when the field was already being
    // edited, not when this very press gave it the focus.
    const bool primary = window() != nullptr && window()->focusWidget() == this && hasFocus() && !m_focusedByThisPress;
    // Spent by this press, so the next click counts if the focus stays.
    m_focusedByThisPress = false;
    QLineEdit::mousePressEvent(event);
    if (primary) {
        QTimer::singleShot(0, this, [this] { emit primaryClicked(); });
    }
}
