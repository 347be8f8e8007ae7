#pragma once

// The dialog a command asks with: an icon, the message in bold, the informative text, an
// optional single-line field (260 × 24) under the texts and the buttons under everything, the
// first of them the default. The field, when there is one, holds the keyboard from the moment
// the dialog shows, so what the user types goes into it; Return confirms, Escape picks the
// second button. GUI thread only.

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "app/mainwindow/commands/MVMainWindowCommands.h"

class QAbstractButton;
class QLineEdit;

class MVCommandSheetDialog : public QDialog {
    Q_OBJECT

public:
    MVCommandSheetDialog(const MVCommandSheet& sheet, QWidget* parent);

    QLineEdit* field() const { return m_field; }
    const std::vector<QAbstractButton*>& buttons() const { return m_buttons; }
    // The return code of the button that ended the dialog (1000 for the first); one past the
    // last button while none did.
    int64_t returnCode() const { return m_returnCode; }
    std::string fieldText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void mv_finishWithButton(size_t index);

    QLineEdit* m_field = nullptr;
    std::vector<QAbstractButton*> m_buttons;
    int64_t m_returnCode = 0;
    bool m_finished = false;
};
