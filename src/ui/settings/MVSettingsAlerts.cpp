/*
 * Turns a described alert or file panel into an application-modal Qt dialog, waits for the answer
 * in exec(), and hands it back as a plain value. An alert answers with a button's position in its
 * description, a file panel with a file URL or nothing.
 */
#include "ui/settings/MVSettingsAlerts.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

int MVRunSettingsAlertModally(const MVSettingsAlert& alert, QWidget* parent)
{
    const QString message = QString::fromStdString(alert.message);
    QMessageBox box(alert.style == MVSettingsAlert::Style::Warning ? QMessageBox::Warning : QMessageBox::Information,
        message, message, QMessageBox::NoButton, parent);
    box.setInformativeText(QString::fromStdString(alert.informativeText));
    box.setWindowModality(Qt::ApplicationModal);
    std::vector<QPushButton*> buttons;
    for (size_t i = 0; i < alert.buttons.size(); ++i) {
        // The first button answers Return, a later "Cancel"-like one is still only a button:
        // the answer is read by position.
        QPushButton* button = box.addButton(
            QString::fromStdString(alert.buttons[i]), i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        buttons.push_back(button);
    }
    if (!buttons.empty()) {
        box.setDefaultButton(buttons.front());
        // With several buttons the last one answers Escape, with a single one that button does.
        // For "Restore Defaults" and "Cancel", Return gives 0 and Escape gives 1.
        box.setEscapeButton(buttons.size() > 1 ? buttons.back() : buttons.front());
    }
    box.exec();
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i]) {
            return static_cast<int>(i);
        }
    }
    // Reached when the clicked button is none of those added here, for example with an empty
    // button list, where QMessageBox supplies its own OK.
    return -1;
}

std::optional<MVURL> MVRunSettingsFilePanelModally(const MVSettingsFilePanel& panel, QWidget* parent)
{
    QFileDialog dialog(parent, QString::fromStdString(panel.title));
    dialog.setWindowModality(Qt::ApplicationModal);
    if (panel.directory) {
        dialog.setDirectory(QString::fromStdString(panel.directory->path()));
    }
    if (panel.kind == MVSettingsFilePanel::Kind::Open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.selectFile(QString::fromStdString(panel.proposedName));
        if (!panel.allowedExtension.empty()) {
            const QString extension = QString::fromStdString(panel.allowedExtension);
            dialog.setNameFilter(QStringLiteral("*.") + extension);
            // Appended when the typed name has no suffix, so with "txt" the name "matrix" comes
            // back as "matrix.txt".
            dialog.setDefaultSuffix(extension);
        }
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return MVURL::fileURLWithPath(dialog.selectedFiles().front().toStdString());
}
