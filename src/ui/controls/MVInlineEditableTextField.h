#pragma once

// A borderless one-line edit field for editing a displayed value in place. Hidden while idle;
// `beginEditing` shows it with the text and, one turn of the event loop later, gives it the
// focus with all the text selected (ending any other edit in the window first, which commits
// it). Return or Enter commits, Escape cancels, and focus leaving the field (Tab, a click
// elsewhere) commits. The commit handler applies the text and may refuse it (a beep);
// `editingDidEnd` fires once per edit, after the field is hidden, with whether the text was
// applied. Each keystroke is shown to the partial-text validator first; a refusal drops it.
// GUI thread only.

#include <QLineEdit>
#include <functional>
#include <optional>
#include <string>

class MVInlineEditableTextFieldFormatter;

class MVInlineEditableTextField : public QLineEdit {
    Q_OBJECT

public:
    enum class PendingEndAction { None = 0, Commit = 1, Cancel = 2 };

    using PartialTextValidator = std::function<bool(const std::string& partialText)>;
    using CommitHandler = std::function<bool(const std::string& text)>;

    explicit MVInlineEditableTextField(QWidget* parent = nullptr);

    bool isEditingValue() const { return m_editingValue; }
    PendingEndAction pendingEndAction() const { return m_pendingEndAction; }
    MVInlineEditableTextFieldFormatter* validationFormatter() const { return m_formatter; }

    const PartialTextValidator& partialTextValidator() const { return m_partialTextValidator; }
    void setPartialTextValidator(PartialTextValidator validator) { m_partialTextValidator = std::move(validator); }
    void setCommitHandler(CommitHandler handler) { m_commitHandler = std::move(handler); }

    // Nothing is the empty text.
    void beginEditing(const std::optional<std::string>& text);
    // Cancels a running edit (`editingDidEnd(false)`); an idle field is only hidden.
    void cancelInlineEditing();
    // On the next turn of the event loop, if the field still exists and is not hidden: takes
    // the focus from whatever holds it in the window, then selects all of the field's text.
    void activateFieldEditorSelection();

signals:
    // The user first changed the text of an edit (once per edit).
    void editingDidBegin();
    // An edit ended, once per edit, after the field is hidden; `committed` tells whether the
    // commit handler applied the text.
    void editingDidEnd(bool committed);

protected:
    // The refusal sound of a commit handler's "no".
    virtual void beep();

    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void mv_endEditing();

    MVInlineEditableTextFieldFormatter* m_formatter;
    PartialTextValidator m_partialTextValidator;
    CommitHandler m_commitHandler;
    PendingEndAction m_pendingEndAction = PendingEndAction::None;
    bool m_editingValue = false;
    bool m_userChangedText = false;
};
