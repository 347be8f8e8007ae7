#include "app/mainwindow/commands/MVMainWindowErrorSheetPresenter.h"

#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "foundation/MVLocalization.h"
#include "platform/MVDispatch.h"
#include "ui/controls/MVAlertOkButton.h"

namespace {

constexpr int kErrorSheetTextMinimumWidth = 320;

} // namespace

MVMainWindowErrorSheetPresenter::MVMainWindowErrorSheetPresenter(const MVWindowTermination& termination,
    QWidget* window, MVErrorSheetBeginner sheetBeginner,
    std::function<void(const std::string&, const std::string&)> alertPresenter, QObject* parent)
    : QObject(parent)
    , m_termination(termination)
    , m_window(window)
    , m_sheetBeginner(std::move(sheetBeginner))
    , m_alertPresenter(std::move(alertPresenter))
{
    if (window != nullptr) {
        window->installEventFilter(this);
    }
}

bool MVMainWindowErrorSheetPresenter::eventFilter(QObject* watched, QEvent* event)
{
    // The window manager may activate the window itself while its sheet is up (in place of a
    // dialog that just closed, or on a click): keys would then reach the blocked window and the
    // sheet could not be answered from the keyboard. The sheet takes the activation.
    if (event->type() == QEvent::WindowActivate && watched == m_window) {
        if (QWidget* sheet = attachedSheet()) {
            QPointer<QWidget> weak(sheet);
            QTimer::singleShot(0, this, [weak] {
                if (weak && weak->isVisible()) {
                    weak->activateWindow();
                }
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

MVMainWindowErrorSheetPresenter::~MVMainWindowErrorSheetPresenter() = default;

void MVMainWindowErrorSheetPresenter::showError(const std::string& message)
{
    if (!MVIsMainThread()) {
        QPointer<MVMainWindowErrorSheetPresenter> weak(this);
        MVDispatchQueue::main()->async([weak, copy = std::string(message)] {
            if (weak) {
                weak->showError(copy);
            }
        });
        return;
    }
    mv_showErrorOnMainThread(message);
}

void MVMainWindowErrorSheetPresenter::mv_showErrorOnMainThread(const std::string& message)
{
    if (m_termination.isPreparing() || message.empty()) {
        return;
    }
    QWidget* window = m_window;
    // Until the window is on screen there is nothing to attach a sheet to.
    if (window == nullptr || !window->isVisible() || attachedSheet() != nullptr) {
        m_pendingErrorMessage = message;
        return;
    }
    const std::string title = MVLocalizedPair("操作失败", "Action Failed");
    QPointer<MVMainWindowErrorSheetPresenter> weak(this);
    auto didEnd = [weak] {
        if (weak) {
            weak->presentPendingErrorMessageIfPossible();
        }
    };
    if (m_sheetBeginner) {
        m_sheetBeginner(window, title, message, std::move(didEnd));
        return;
    }
    if (m_alertPresenter) {
        m_alertPresenter(message, "");
        didEnd();
        return;
    }
    auto* box = new QMessageBox(
        QMessageBox::Warning, QString::fromStdString(title), QString::fromStdString(title), QMessageBox::Ok, window);
    box->setObjectName(QStringLiteral("MVErrorSheet"));
    MVLocalizeAlertOkButton(*box);
    box->setInformativeText(QString::fromStdString(message));
    box->setWindowModality(Qt::WindowModal);
    // The title reads as a heading; the text gets a line long enough for a file name.
    if (auto* heading = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont font = heading->font();
        font.setBold(true);
        heading->setFont(font);
    }
    if (auto* details = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        details->setMinimumWidth(kErrorSheetTextMinimumWidth);
    }
    // Sized before it is shown, so its window is made at the size it shows at. Made small and
    // resized while the window manager maps it, the window could keep the size it was made at and
    // draw into that: the sheet stayed black.
    box->adjustSize();
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_errorSheet = box;
    connect(box, &QDialog::finished, this, [this, box] {
        if (m_errorSheet == box) {
            m_errorSheet = nullptr;
        }
        box->deleteLater();
        presentPendingErrorMessageIfPossible();
    });
    box->open();
    box->activateWindow();
}

QWidget* MVMainWindowErrorSheetPresenter::attachedSheet() const
{
    if (m_errorSheet && m_errorSheet->isVisible()) {
        return m_errorSheet;
    }
    if (!m_window) {
        return nullptr;
    }
    for (QDialog* dialog : m_window->findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
        if (dialog->isVisible() && dialog->windowModality() != Qt::NonModal) {
            return dialog;
        }
    }
    return nullptr;
}

void MVMainWindowErrorSheetPresenter::presentPendingErrorMessageIfPossible()
{
    if (!MVIsMainThread()) {
        QPointer<MVMainWindowErrorSheetPresenter> weak(this);
        MVDispatchQueue::main()->async([weak] {
            if (weak) {
                weak->presentPendingErrorMessageIfPossible();
            }
        });
        return;
    }
    QWidget* window = m_window;
    if (m_termination.isPreparing() || window == nullptr || !window->isVisible() || attachedSheet() != nullptr
        || !m_pendingErrorMessage || m_pendingErrorMessage->empty()) {
        return;
    }
    const std::string message = *m_pendingErrorMessage;
    m_pendingErrorMessage.reset();
    mv_showErrorOnMainThread(message);
}
