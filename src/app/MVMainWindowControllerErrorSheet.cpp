// Errors for the user: a warning sheet titled "Action Failed" on the main window with the
// error's text. Any thread may report one; it shows at once when the window is up and carries
// no other sheet, else it waits. At most one text waits (a newer one replaces it), sheets never
// stack, and termination drops what waits.

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>

#include "app/MVMainWindowController.h"
#include "foundation/MVLocalization.h"

namespace {

constexpr int kErrorTextMinimumWidth = 320;

} // namespace

void MVMainWindowController::showError(const std::string& message)
{
    if (!MVIsMainThread()) {
        QPointer<MVMainWindowController> weak(this);
        MVDispatchQueue::main()->async([weak, copy = std::string(message)] {
            if (weak) {
                weak->showError(copy);
            }
        });
        return;
    }
    mv_showErrorOnMainThread(message);
}

void MVMainWindowController::mv_showErrorOnMainThread(const std::string& message)
{
    if (m_preparingForTermination || message.empty()) {
        return;
    }
    QWidget* mainWindow = window();
    // Until the window is on screen there is nothing to attach a sheet to.
    if (mainWindow == nullptr || !mainWindow->isVisible() || attachedSheet() != nullptr) {
        m_pendingErrorMessage = message;
        return;
    }
    const std::string title = MVLocalizedPair("操作失败", "Action Failed");
    QPointer<MVMainWindowController> weak(this);
    auto didEnd = [weak] {
        if (weak) {
            weak->mv_errorSheetDidEnd();
        }
    };
    if (m_options.errorSheetPresenter) {
        m_options.errorSheetPresenter(mainWindow, title, message, std::move(didEnd));
        return;
    }
    if (m_options.alertPresenter) {
        m_options.alertPresenter(message, "");
        didEnd();
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromStdString(title), QString::fromStdString(title),
        QMessageBox::Ok, mainWindow);
    box->setObjectName(QStringLiteral("MVErrorSheet"));
    box->setInformativeText(QString::fromStdString(message));
    box->setWindowModality(Qt::WindowModal);
    // The title reads as a heading; the text gets a line long enough for a file name.
    if (auto* heading = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont font = heading->font();
        font.setBold(true);
        heading->setFont(font);
    }
    if (auto* details = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        details->setMinimumWidth(kErrorTextMinimumWidth);
    }
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_errorSheet = box;
    connect(box, &QDialog::finished, this, [this, box] {
        if (m_errorSheet == box) {
            m_errorSheet = nullptr;
        }
        box->deleteLater();
        mv_errorSheetDidEnd();
    });
    box->open();
}

void MVMainWindowController::mv_errorSheetDidEnd()
{
    presentPendingErrorMessageIfPossible();
}

QWidget* MVMainWindowController::attachedSheet() const
{
    if (m_errorSheet && m_errorSheet->isVisible()) {
        return m_errorSheet;
    }
    QWidget* mainWindow = window();
    if (mainWindow == nullptr) {
        return nullptr;
    }
    for (QDialog* dialog : mainWindow->findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
        if (dialog->isVisible() && dialog->windowModality() != Qt::NonModal) {
            return dialog;
        }
    }
    return nullptr;
}

void MVMainWindowController::presentPendingErrorMessageIfPossible()
{
    if (!MVIsMainThread()) {
        QPointer<MVMainWindowController> weak(this);
        MVDispatchQueue::main()->async([weak] {
            if (weak) {
                weak->presentPendingErrorMessageIfPossible();
            }
        });
        return;
    }
    QWidget* mainWindow = window();
    if (m_preparingForTermination || mainWindow == nullptr || !mainWindow->isVisible() || attachedSheet() != nullptr
        || !m_pendingErrorMessage || m_pendingErrorMessage->empty()) {
        return;
    }
    const std::string message = *m_pendingErrorMessage;
    m_pendingErrorMessage.reset();
    mv_showErrorOnMainThread(message);
}
