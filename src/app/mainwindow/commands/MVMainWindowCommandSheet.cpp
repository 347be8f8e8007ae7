// The command dialogs, window-modal on the main window, and revealing a file in the file manager.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QUrl>

#include "app/mainwindow/commands/MVCommandSheetDialog.h"
#include "app/mainwindow/commands/MVMainWindowCommands.h"

namespace {

} // namespace

void MVPresentCommandSheet(QWidget* window, const MVCommandSheet& sheet, MVCommandSheetCompletion completion)
{
    QWidget* parent = window != nullptr && window->isVisible() ? window : nullptr;
    auto* dialog = new MVCommandSheetDialog(sheet, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, completion] {
        if (completion) {
            completion(dialog->returnCode(), dialog->fieldText());
        }
    });
    dialog->open();
}

void MVRevealFileInFileManager(const MVURL& fileURL, std::function<void(bool)> completion)
{
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(fileURL.path()));
    const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(fileURL.URLByDeletingLastPathComponent().path()));
    const auto openFolder = [folder, completion] {
        // The folder opens in whatever the desktop uses for folders; nothing is run from it.
        QDesktopServices::openUrl(folder);
        if (completion) {
            completion(false);
        }
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList{url.toString(QUrl::FullyEncoded)} << QString();
    // Never blocks the interface: a file manager that is slow to start answers later.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, openFolder, completion] {
        watcher->deleteLater();
        if (watcher->isError()) {
            openFolder();
        } else if (completion) {
            completion(true);
        }
    });
}
