/*
 * Runs an edit as a small state machine: beginEditing arms it, a key or a cancel call records how
 * it should end, and the focus-out that follows lets mv_endEditing carry that out. Return and
 * Escape do not finish the edit themselves; they set the pending action and drop the focus. The
 * editing flag guards the end, because hiding the field can bring another focus-out.
 */
#include "ui/controls/MVInlineEditableTextField.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include "ui/controls/MVInlineEditableTextFieldFormatter.h"

MVInlineEditableTextField::MVInlineEditableTextField(QWidget* parent)
    : QLineEdit(parent)
    , m_formatter(new MVInlineEditableTextFieldFormatter(this))
{
    setReadOnly(false);
    setEnabled(true);
    setFrame(false);
    setAutoFillBackground(false);
    QPalette colors = palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    setPalette(colors);
    setFocusPolicy(Qt::StrongFocus);
    // The formatter asks the field for its partial-text validator at each check, so that validator
    // may be set or replaced later.
    setValidator(m_formatter);
    hide();
    // textEdited comes from the user's changes and not from setText, so filling the field in
    // beginEditing does not count as a change.
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (!m_editingValue || m_userChangedText) {
            return;
        }
        m_userChangedText = true;
        emit editingDidBegin();
    });
}

void MVInlineEditableTextField::beginEditing(const std::optional<std::string>& text)
{
    m_editingValue = true;
    m_pendingEndAction = PendingEndAction::None;
    m_userChangedText = false;
    show();
    setText(QString::fromStdString(text.value_or(std::string())));
    activateFieldEditorSelection();
}

void MVInlineEditableTextField::activateFieldEditorSelection()
{
    QTimer::singleShot(0, this, [this] {
        if (isHidden()) {
            return;
        }
        // Taking the focus away ends another field's edit in this window, which commits it.
        QWidget* focused = window()->focusWidget();
        if (focused != nullptr && focused != this) {
            focused->clearFocus();
        }
        setFocus(Qt::OtherFocusReason);
        selectAll();
    });
}

void MVInlineEditableTextField::cancelInlineEditing()
{
    if (!m_editingValue) {
        hide();
        return;
    }
    // Recorded before the focus goes: clearFocus runs focusOutEvent before it returns, and with no
    // action recorded the edit would be committed.
    m_pendingEndAction = PendingEndAction::Cancel;
    if (hasFocus()) {
        clearFocus(); // the focus-out ends the edit
    } else {
        mv_endEditing(); // the field never got the focus: nothing else would end it
    }
}

void MVInlineEditableTextField::keyPressEvent(QKeyEvent* event)
{
    if (m_editingValue) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // As in cancelInlineEditing, the action must be set before clearFocus.
            m_pendingEndAction = PendingEndAction::Commit;
            event->accept();
            clearFocus();
            return;
        case Qt::Key_Escape:
            m_pendingEndAction = PendingEndAction::Cancel;
            event->accept();
            clearFocus();
            return;
        default:
            break;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void MVInlineEditableTextField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Another application or a menu taking the keyboard leaves the field the window's focus:
    // the edit goes on.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) {
        return;
    }
    mv_endEditing();
}

void MVInlineEditableTextField::mv_endEditing()
{
    if (!m_editingValue) {
        return;
    }
    // No recorded action means that the focus simply left, by Tab or a click elsewhere, and that
    // counts as a commit.
    const PendingEndAction action
        = m_pendingEndAction == PendingEndAction::None ? PendingEndAction::Commit : m_pendingEndAction;
    bool committed = false;
    if (action == PendingEndAction::Commit && m_commitHandler) {
        // The copy keeps the function alive if the handler sets another commit handler while it
        // runs.
        const CommitHandler handler = m_commitHandler;
        committed = handler(text().toStdString());
        // Without a handler the edit also ends as not committed, but silently.
        if (!committed) {
            beep();
        }
    }
    m_editingValue = false;
    m_pendingEndAction = PendingEndAction::None;
    // Hiding a focused widget moves the focus, which comes back here and finds the edit over.
    QPointer<MVInlineEditableTextField> self(this);
    hide();
    // Code reached through hide may delete the field; the signal is then skipped.
    if (self != nullptr) {
        emit editingDidEnd(committed);
    }
}

void MVInlineEditableTextField::beep()
{
    QApplication::beep();
}
