// The command dialogs as window-modal message boxes, and revealing a file in the file manager.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <memory>

#include "app/MVMainWindowCommands.h"

namespace {

constexpr int kFieldWidth = 260;
constexpr int kFieldHeight = 24;

QString qString(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

// Returns while the box is still open. The answer arrives later through the finished signal, so
// the completion must not rely on anything local to the caller.
void MVPresentCommandSheet(QWidget* window, const MVCommandSheet& sheet, MVCommandSheetCompletion completion)
{
    // A hidden window counts as none: the box then has no parent, and the modality set further
    // down follows from the same pointer.
    QWidget* parent = window != nullptr && window->isVisible() ? window : nullptr;
    auto* box = new QMessageBox(parent);
    // Nothing else deletes the box, so closing it has to free it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("MVCommandSheet"));
    box->setIcon(sheet.warning ? QMessageBox::Warning : QMessageBox::Information);
    box->setWindowTitle(qString(sheet.message));
    box->setText(qString(sheet.message));
    box->setInformativeText(qString(sheet.informativeText));
    // Kept in sheet order, because a button's position here becomes its offset in the return code.
    std::vector<QAbstractButton*> buttons;
    for (size_t index = 0; index < sheet.buttons.size(); ++index) {
        const QMessageBox::ButtonRole role = index == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        buttons.push_back(box->addButton(qString(sheet.buttons[index]), role));
    }
    if (!buttons.empty()) {
        box->setDefaultButton(static_cast<QPushButton*>(buttons.front()));
        // With two or more buttons, Escape acts as the second one and reports 1001; a lone button
        // also takes Escape and reports 1000.
        box->setEscapeButton(buttons.size() > 1 ? buttons[1] : buttons.front());
    }
    QLineEdit* field = nullptr;
    if (sheet.hasTextField) {
        field = new QLineEdit(box);
        field->setObjectName(QStringLiteral("MVCommandSheetField"));
        field->setFixedSize(kFieldWidth, kFieldHeight);
        field->setText(qString(sheet.fieldText));
        field->setPlaceholderText(qString(sheet.fieldPlaceholder));
        // Below the informative text, in the texts' column.
        if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
            // rowCount() is the first row below the existing ones. In a grid of three columns the
            // field starts at column 1 and spans two, leaving column 0 free.
            grid->addWidget(field, grid->rowCount(), 1, 1, grid->columnCount() - 1);
        }
        field->setFocus();
    }
    box->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    QPointer<QLineEdit> fieldPointer(field);
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, fieldPointer, completion] {
        // This start value is kept when none of the listed buttons was clicked. With two buttons
        // it is 1000 + 2 = 1002, which no button can return.
        int64_t code = MVAlertFirstButtonReturn + int64_t(buttons.size());
        for (size_t index = 0; index < buttons.size(); ++index) {
            if (box->clickedButton() == buttons[index]) {
                code = MVAlertFirstButtonReturn + int64_t(index);
            }
        }
        // Read while the signal is being handled, when the box and its child field still exist. A
        // sheet without a field gives an empty text.
        const std::string text = fieldPointer ? fieldPointer->text().toStdString() : std::string();
        if (completion) {
            completion(code, text);
        }
    });
    box->open();
}

void MVRevealFileInFileManager(const MVURL& fileURL, std::function<void(bool)> completion)
{
    const QUrl url = QUrl::fromLocalFile(qString(fileURL.path()));
    const QUrl folder = QUrl::fromLocalFile(qString(fileURL.URLByDeletingLastPathComponent().path()));
    const auto openFolder = [folder, completion] {
        // The folder opens in whatever the desktop uses for folders; nothing is run from it.
        QDesktopServices::openUrl(folder);
        if (completion) {
            completion(false);
        }
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    // On this path the completion runs before the function returns; with a bus it runs later, from
    // the event loop.
    if (!bus.isConnected()) {
        openFolder();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    // The request takes URLs, not paths, so a space in a file name travels as %20.
    call << QStringList{url.toString(QUrl::FullyEncoded)} << QString();
    // Never blocks the interface: a file manager that is slow to start answers later.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, openFolder, completion] {
        // The watcher is the sender of the running signal, so its deletion waits for the event
        // loop.
        watcher->deleteLater();
        if (watcher->isError()) {
            openFolder();
        } else if (completion) {
            completion(true);
        }
    });
}
