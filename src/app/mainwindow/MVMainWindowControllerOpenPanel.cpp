/*
 * Asks the user for audio files and adds the chosen ones to a playlist. openAudioDocument hands
 * one completion either to the presenter from the options or to the dialog made here; both answer
 * with a result, 1 for accepted, and a list of URLs, which openPanelDidEnd passes on to
 * addAudioURLs. The answer can come long after the request, so termination is checked at both
 * ends.
 */
#include <QFileDialog>

#include "app/mainwindow/MVMainWindowController.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVSupportedMediaTypes.h"

namespace {

// A window-modal file dialog for several existing files of the playable types.
void presentOpenPanel(QWidget* window, std::function<void(int, std::vector<MVURL>)> done)
{
    auto* dialog = new QFileDialog(window);
    dialog->setObjectName("openPanel");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    MVConfigureOpenPanelAllowedMediaTypes(dialog);
    // Window modality needs a parent window to block; without one the dialog blocks the whole
    // application.
    dialog->setWindowModality(window != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    // Connected before open(), which returns at once, so the answer comes only through this
    // signal. A cancelled dialog answers too, with 0 and no URLs.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        std::vector<MVURL> urls;
        if (result == QDialog::Accepted) {
            for (const QString& path : dialog->selectedFiles()) {
                urls.push_back(MVURL::fileURLWithPath(path.toStdString()));
            }
        }
        done(result == QDialog::Accepted ? 1 : 0, std::move(urls));
    });
    dialog->open();
}

} // namespace

void MVConfigureOpenPanelAllowedMediaTypes(QFileDialog* panel)
{
    if (panel == nullptr) {
        return;
    }
    QStringList patterns;
    for (const std::string& extension : MVSupportedPlayableMediaLegacyOpenPanelFileTypes()) {
        patterns << QStringLiteral("*.") + QString::fromStdString(extension);
    }
    // Extensions a and b give one filter that ends in (*.a *.b).
    panel->setNameFilter(QString::fromStdString(MVLocalizedPair("音频文件", "Audio Files")) + QStringLiteral(" (")
        + patterns.join(QLatin1Char(' ')) + QStringLiteral(")"));
}

void MVMainWindowController::openAudioDocument()
{
    if (m_preparingForTermination) {
        return;
    }
    // The answer may outlive the controller; the pointer is then null and the answer is dropped.
    QPointer<MVMainWindowController> weak(this);
    auto done = [weak](int result, std::vector<MVURL> urls) {
        if (weak) {
            weak->openPanelDidEnd(result, urls);
        }
    };
    if (m_options.openPanelPresenter) {
        m_options.openPanelPresenter(window(), std::move(done));
    } else {
        presentOpenPanel(window(), std::move(done));
    }
}

void MVMainWindowController::openPanelDidEnd(int result, const std::vector<MVURL>& urls)
{
    if (m_preparingForTermination || result != 1 || urls.empty()) {
        return;
    }
    // The target playlist is looked up now, not when the dialog opened, as the playlists may have
    // changed in between.
    addAudioURLs(urls, m_workingSet.preferredImportPlaylistIndex(), false);
}
