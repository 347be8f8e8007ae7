#pragma once

// The inline edit field's keystroke check: each text the user is about to produce is shown to
// the field's partial-text validator, and a refusal (Invalid) makes the line edit drop the
// keystroke, so the field keeps its previous text. Holds its field weakly; the field owns it.
// GUI thread only.

#include <QPointer>
#include <QValidator>

class MVInlineEditableTextField;

class MVInlineEditableTextFieldFormatter : public QValidator {
    Q_OBJECT

public:
    explicit MVInlineEditableTextFieldFormatter(MVInlineEditableTextField* owner);

    MVInlineEditableTextField* owner() const { return m_owner; }
    // Acceptable when the field is gone, has no validator, or its validator accepts the text.
    State validate(QString& input, int& position) const override;

private:
    QPointer<MVInlineEditableTextField> m_owner;
};
