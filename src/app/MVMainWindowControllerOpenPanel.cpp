/*
 * Turns chosen or externally supplied URLs into playlist entries. The open command shows a file
 * dialog, or the presenter from the options, and the answer comes back through a callback to
 * openPanelDidEnd, which hands accepted URLs to addAudioURLs. That route appends placeholder items
 * and asks for a save, while the external route first selects the temporary playlist and appends
 * there. Both routes test each URL themselves before changing a playlist, so they don't depend on
 * the dialog's filter.
 */
#include <QFileDialog>

#include "app/MVMainWindowController.h"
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
    // Window modality needs a parent to block; without one the dialog blocks the whole
    // application.
    dialog->setWindowModality(window != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    // The signal comes for a cancel as well, so the callback runs either way: 1 with the chosen
    // files, or 0 with an empty list.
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

// A missing file or a directory still becomes an item, marked unavailable and carrying the
// message. The error_code overload keeps a failed lookup from throwing.
MVPlaylistItemPtr placeholderItem(const MVURL& url)
{
    std::error_code error;
    const bool exists = std::filesystem::is_regular_file(url.path(), error);
    return MVPlaylistItem::createWithFileURL(url, std::nullopt, 0, exists,
        exists ? std::nullopt
               : std::optional<std::string>(MVLocalizedPair("文件不存在。", "The file does not exist.")));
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
    // Qt reads the space-separated patterns between the parentheses: the extensions mp3 and flac
    // would give "Audio Files (*.mp3 *.flac)".
    panel->setNameFilter(QString::fromStdString(MVLocalizedPair("音频文件", "Audio Files")) + QStringLiteral(" (")
        + patterns.join(QLatin1Char(' ')) + QStringLiteral(")"));
}

void MVMainWindowController::openAudioDocument()
{
    if (m_preparingForTermination) {
        return;
    }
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
    // Termination is tested again because it may have begun while the dialog was open.
    if (m_preparingForTermination || result != 1 || urls.empty()) {
        return;
    }
    addAudioURLs(urls, preferredImportPlaylistIndex(), false);
}

void MVMainWindowController::addAudioURLs(const std::vector<MVURL>& urls, int64_t playlistIndex, bool autoPlayFirst)
{
    const MVPlaylistPtr playlist = playlistAtIndex(playlistIndex);
    if (m_preparingForTermination || !playlist) {
        return;
    }
    // The new items gather in a copy that is handed over in one call. With 5 items present and 3
    // of 4 URLs accepted, start is 5 and inserted is 3, so autoplay looks at indexes 5 to 7.
    std::vector<MVPlaylistItemPtr> items = playlist->items();
    const int64_t start = int64_t(items.size());
    for (const MVURL& url : urls) {
        if (url.isFileURL() && isAudioFileURL(url)) {
            items.push_back(placeholderItem(url.URLByStandardizingPath()));
        }
    }
    const int64_t inserted = int64_t(items.size()) - start;
    if (inserted == 0) {
        showError(MVLocalizedPair("没有检测到可导入的音频文件。", "No importable audio files were detected."));
        return;
    }
    playlist->setItems(std::move(items));
    if (playlistIndex == selectedPlaylistIndex()) {
        refreshSelections();
    }
    requestPersistPlaylistsSave();
    if (autoPlayFirst) {
        autoPlayFirstPlayableTrackInPlaylistAtIndex(playlistIndex, start, inserted);
    }
}

void MVMainWindowController::appendExternalAudioURLsToTemporaryPlaylist(
    const std::vector<MVURL>& urls, bool autoPlayFirst, int64_t)
{
    std::vector<MVURL> audio;
    for (const MVURL& url : urls) {
        if (url.isFileURL() && isAudioFileURL(url)) {
            audio.push_back(url);
        }
    }
    if (audio.empty()) {
        showError(MVLocalizedPair("没有检测到可导入的音频文件。", "No importable audio files were detected."));
        return;
    }
    const int64_t temporaryIndex = temporaryPlaylistIndex();
    if (temporaryIndex == MVNotFound) {
        return;
    }
    // The temporary playlist is selected before the append, so the refresh below already works on
    // it.
    if (selectedPlaylistIndex() != temporaryIndex) {
        applyProgrammaticPlaylistSelectionIndexes({temporaryIndex}, temporaryIndex, true);
    }
    const std::vector<int64_t> indexes = appendURLsToTemporaryPlaylist(audio);
    refreshSelections();
    if (autoPlayFirst && !indexes.empty()) {
        playTrackAtIndex(indexes.front(), temporaryIndex, true);
    }
}
