/*
 * Builds a modal question from an MVCommandSheet and reports which button ended it. The
 * constructor lays out the widgets once; after that a button click and reject both go through
 * mv_finishWithButton, which fixes the return code and closes the dialog. The buttons keep the
 * order of the sheet, and their index is what the return code is made of.
 */
#include "app/mainwindow/commands/MVCommandSheetDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

namespace {

constexpr int kFieldWidth = 260;
constexpr int kFieldHeight = 24;
constexpr int kIconSize = 48;

} // namespace

MVCommandSheetDialog::MVCommandSheetDialog(const MVCommandSheet& sheet, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MVCommandSheet"));
    setWindowTitle(QString::fromStdString(sheet.message));
    // Until a button answers, the code is one no button has: with two buttons 1000 and 1001 are
    // taken and this is 1002.
    m_returnCode = MVAlertFirstButtonReturn + int64_t(sheet.buttons.size());

    auto* grid = new QGridLayout(this);
    // The dialog follows its size hint, so the user cannot resize it and it fits the texts whether
    // or not there is a field.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->setHorizontalSpacing(16);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("MVCommandSheetIcon"));
    const QIcon symbol
        = style()->standardIcon(sheet.warning ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation);
    icon->setPixmap(symbol.pixmap(kIconSize, kIconSize));
    // The icon spans the rows of the message, the informative text and the field; the buttons come
    // in row 3.
    grid->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);

    auto* message = new QLabel(QString::fromStdString(sheet.message), this);
    message->setObjectName(QStringLiteral("MVCommandSheetMessage"));
    // Texts can contain playlist and track names, so markup in them is shown as typed instead of
    // being rendered.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    grid->addWidget(message, 0, 1);

    auto* informative = new QLabel(QString::fromStdString(sheet.informativeText), this);
    informative->setObjectName(QStringLiteral("MVCommandSheetInformativeText"));
    informative->setTextFormat(Qt::PlainText);
    informative->setWordWrap(true);
    // A hidden label takes no room in the grid, so an empty text leaves no gap.
    informative->setVisible(!sheet.informativeText.empty());
    grid->addWidget(informative, 1, 1);

    if (sheet.hasTextField) {
        m_field = new QLineEdit(this);
        m_field->setObjectName(QStringLiteral("MVCommandSheetField"));
        m_field->setFixedSize(kFieldWidth, kFieldHeight);
        m_field->setText(QString::fromStdString(sheet.fieldText));
        m_field->setPlaceholderText(QString::fromStdString(sheet.fieldPlaceholder));
        grid->addWidget(m_field, 2, 1, Qt::AlignLeft);
    }

    auto* buttonBox = new QDialogButtonBox(this);
    buttonBox->setObjectName(QStringLiteral("MVCommandSheetButtons"));
    for (size_t index = 0; index < sheet.buttons.size(); ++index) {
        auto* button = new QPushButton(QString::fromStdString(sheet.buttons[index]), buttonBox);
        // Only the confirming button answers Return; the others never take it from the field.
        button->setAutoDefault(index == 0);
        button->setDefault(index == 0);
        buttonBox->addButton(button, index == 0 ? QDialogButtonBox::AcceptRole : QDialogButtonBox::RejectRole);
        connect(button, &QPushButton::clicked, this, [this, index] { mv_finishWithButton(index); });
        // The button box may arrange buttons by platform custom; this list keeps the sheet's
        // order, on which reject relies.
        m_buttons.push_back(button);
    }
    grid->addWidget(buttonBox, 3, 0, 1, 2);

    if (m_field != nullptr) {
        setFocusProxy(m_field);
        m_field->setFocus(Qt::OtherFocusReason);
    }
}

// Without a field the text is empty, the same as for a field left blank.
std::string MVCommandSheetDialog::fieldText() const
{
    return m_field != nullptr ? m_field->text().toStdString() : std::string();
}

void MVCommandSheetDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Showing hands the focus to the default button unless told otherwise: the field keeps it.
    if (m_field != nullptr) {
        m_field->setFocus(Qt::ActiveWindowFocusReason);
        // A name to edit is selected, so typing replaces it.
        m_field->selectAll();
    }
}

// Replaces the base version so that the return code is set here too. A sheet with a single button
// ends as that button, and so as accepted.
void MVCommandSheetDialog::reject()
{
    // Escape and the window's close button answer as the second button would.
    mv_finishWithButton(m_buttons.size() > 1 ? 1 : 0);
}

void MVCommandSheetDialog::mv_finishWithButton(size_t index)
{
    // The first answer stands: a second click or a reject that arrives during closing cannot
    // change the code.
    if (m_finished) {
        return;
    }
    m_finished = true;
    // Set before done, because done emits the finished signals and a receiver may read returnCode
    // at once.
    m_returnCode = MVAlertFirstButtonReturn + int64_t(index);
    done(index == 0 ? QDialog::Accepted : QDialog::Rejected);
}
