/*
 * Hands each candidate text to the predicate that the field holds at that moment and turns the
 * answer into a validator state.
 */
#include "ui/controls/MVInlineEditableTextFieldFormatter.h"

#include "ui/controls/MVInlineEditableTextField.h"

MVInlineEditableTextFieldFormatter::MVInlineEditableTextFieldFormatter(MVInlineEditableTextField* owner)
    : QValidator(owner)
    , m_owner(owner)
{
}

QValidator::State MVInlineEditableTextFieldFormatter::validate(QString& input, int& position) const
{
    if (m_owner == nullptr || !m_owner->partialTextValidator()) {
        return Acceptable;
    }
    // Intermediate is not used, so the predicate must also accept unfinished texts that lead to a
    // valid one, or they could not be typed.
    return m_owner->partialTextValidator()(input.toStdString()) ? Acceptable : Invalid;
}
