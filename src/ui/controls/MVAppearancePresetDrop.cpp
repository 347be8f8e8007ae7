/*
 * Imports and applies a dropped preset, and turns a failure into one warning, handed either to the
 * caller's presenter or to a message box. The result tells only whether the import worked,
 * whichever way the warning was shown.
 */
#include "ui/controls/MVAppearancePresetDrop.h"

#include <QMessageBox>

#include "foundation/MVLibraryErrorDetail.h"
#include "foundation/MVLocalization.h"
#include "services/MVAppearancePreset.h"

bool MVApplyDroppedAppearancePreset(const MVURL& url, QWidget* parent, const MVAlertPresenter& presenter)
{
    const MVResult<MVURL> result = MVAppearancePreset::importAndApplyPresetAtURL(url);
    if (result.ok()) {
        return true;
    }
    // A failure of the system reads as our sentence, its English text only as the detail.
    const std::string details = MVSystemErrorForUser(
        result.error(), MVLocalizedPair("预设文件无法读取。", "The preset file could not be read."))
                                    .localizedDescription;
    const std::string message = MVLocalizedPair("导入外观预设失败", "Failed to import appearance preset");
    if (presenter) {
        presenter(message, details);
        return false;
    }
    // NoButton keeps the box from starting with a standard button beside the one added below.
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(message), QString::fromStdString(message),
        QMessageBox::NoButton, parent);
    box.addButton(QString::fromStdString(MVLocalizedPair("好", "OK")), QMessageBox::AcceptRole);
    box.setInformativeText(QString::fromStdString(details));
    box.setWindowModality(Qt::ApplicationModal);
    // Runs a nested event loop, so this path returns only once the box is closed.
    box.exec();
    return false;
}
