/*
 * Relabels only the standard OK button; one added by text and role is not found and stays
 * unchanged.
 */
#include "ui/controls/MVAlertOkButton.h"

#include <QAbstractButton>
#include <QMessageBox>

#include "foundation/MVLocalization.h"

void MVLocalizeAlertOkButton(QMessageBox& box)
{
    if (QAbstractButton* ok = box.button(QMessageBox::Ok)) {
        ok->setText(QString::fromStdString(MVLocalizedPair("好", "OK")));
    }
}
