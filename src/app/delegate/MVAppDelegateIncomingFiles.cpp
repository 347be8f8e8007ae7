/*
 * Turns the names the program is asked to open into local file URLs, sorts them by kind and hands
 * each kind to its handler. Names lose their tilde and become absolute, standardized and unique
 * before they are classified. Until the launch has finished this happens at once on the calling
 * thread; afterwards it runs on a serial queue, and only the result returns to the main queue.
 * Audio and subtitles wait in the pending list while there is no main window, and go to its
 * presenters once there is one. Once termination has begun, both are dropped.
 */
#include <QPointer>
#include <algorithm>
#include <cstdlib>
#include <unordered_set>

#include "app/delegate/MVAppDelegate.h"
#include "app/mainwindow/chrome/MVMainWindowChrome.h"
#include "app/mainwindow/intake/MVMainWindowAudioIntakePresenter.h"
#include "app/mainwindow/subtitles/MVMainWindowSubtitlePresenter.h"
#include "foundation/MVLibraryErrorDetail.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVSupportedMediaTypes.h"
#include "platform/MVDispatch.h"
#include "services/MVAppearancePreset.h"
#include "services/MVShortcutManager.h"

namespace {

// "~" and "~/…" name the home folder.
std::string expandedTilde(const std::string& name)
{
    const char* home = std::getenv("HOME");
    if (home == nullptr || name.empty() || name[0] != '~') {
        return name;
    }
    if (name.size() == 1) {
        return home;
    }
    // With HOME set to /home/u, "~/a.mp3" becomes "/home/u/a.mp3". A name such as "~other/a.mp3"
    // is returned unchanged and is later treated as a relative path.
    return name[1] == '/' ? std::string(home) + name.substr(1) : name;
}

// Only local files: "file:" URLs are taken by their path, other URLs are left out.
std::optional<std::string> localPathForName(const std::string& name)
{
    const size_t colon = name.find(':');
    const size_t slash = name.find('/');
    if (colon != std::string::npos && colon > 0 && (slash == std::string::npos || colon < slash)
        && name.compare(colon, 3, "://") == 0) {
        const auto url = MVURL::URLWithString(name);
        if (!url || !url->isFileURL() || url->path().empty()) {
            return std::nullopt;
        }
        return url->path();
    }
    return name;
}

} // namespace

bool MVAppDelegateIsSubtitleFileURL(const MVURL& url)
{
    return url.isFileURL() && MVSubtitleFileURLHasSupportedExtension(url);
}

// Each URL lands in exactly one list, the first whose test matches. Audio is simply what remains,
// so an unknown extension ends up there too.
MVIncomingFileURLs MVClassifiedIncomingFileURLs(const std::vector<MVURL>& urls)
{
    MVIncomingFileURLs classified;
    for (const MVURL& url : urls) {
        if (MVShortcutManager::isShortcutPresetFileURL(url)) {
            classified.shortcutPresets.push_back(url);
        } else if (MVAppearancePreset::isAppearancePresetFileURL(url)) {
            classified.appearancePresets.push_back(url);
        } else if (MVAppDelegateIsSubtitleFileURL(url)) {
            classified.subtitles.push_back(url);
        } else {
            classified.audio.push_back(url);
        }
    }
    return classified;
}

// Applies the same filters as fileURLsFromFilenames: empty name, foreign URL, empty path after the
// tilde. The two must stay in step, or openFiles would give different answers before and after the
// launch. It stops at the first name that qualifies.
bool MVIncomingNamesIncludeLocalFile(const std::vector<std::string>& names)
{
    return std::any_of(names.begin(), names.end(), [](const std::string& name) {
        const std::optional<std::string> path = name.empty() ? std::nullopt : localPathForName(name);
        return path && !expandedTilde(*path).empty();
    });
}

std::vector<MVURL> MVAppDelegate::fileURLsFromFilenames(
    const std::vector<std::string>& names, const std::string& baseDirectory)
{
    std::vector<MVURL> urls;
    for (const std::string& name : names) {
        if (name.empty()) {
            continue;
        }
        auto path = localPathForName(name);
        if (!path) {
            continue;
        }
        std::string absolute = expandedTilde(*path);
        // An empty HOME turns "~" into an empty string, and front() below must not be called on
        // that.
        if (absolute.empty()) {
            continue;
        }
        if (absolute.front() != '/') {
            // With the base "/music", "a.mp3" becomes "/music/a.mp3"; without a base it becomes
            // "/a.mp3". The slash is added only when the base does not already end in one.
            std::string base = baseDirectory.empty() ? "/" : baseDirectory;
            absolute = base + (base.back() == '/' ? "" : "/") + absolute;
        }
        // Standardizing comes before the duplicate check, which compares the text of the URLs.
        urls.push_back(MVURL::fileURLWithPath(absolute, false).URLByStandardizingPath());
    }
    return deduplicatedFileURLs(urls);
}

// Keeps the first occurrence of each URL and the order given: A, B, A becomes A, B. Equality is
// that of the absolute strings, so two different paths to the same file both stay.
std::vector<MVURL> MVAppDelegate::deduplicatedFileURLs(const std::vector<MVURL>& urls)
{
    // A peer may hand over tens of thousands of paths: one hash look-up each, each text made once.
    std::vector<MVURL> unique;
    std::unordered_set<std::string> seen;
    seen.reserve(urls.size());
    for (const MVURL& url : urls) {
        if (seen.insert(url.absoluteString()).second) {
            unique.push_back(url);
        }
    }
    return unique;
}

// After the launch, true means only that some name can give a file URL; the files themselves are
// handled later.
bool MVAppDelegate::openFiles(const std::vector<std::string>& names, const std::string& baseDirectory)
{
    if (!m_launchFinished) {
        const std::vector<MVURL> urls = fileURLsFromFilenames(names, baseDirectory);
        if (urls.empty()) {
            return false;
        }
        handleIncomingFileURLs(urls);
        return true;
    }
    if (!MVIncomingNamesIncludeLocalFile(names)) {
        return false;
    }
    // The queue is serial, so a large batch is finished before a later small one starts, and the
    // results reach the main queue in the same order.
    if (!m_incomingFilesQueue) {
        m_incomingFilesQueue = MVDispatchQueue::createSerial("com.morvane.player.incoming-files");
    }
    QPointer<MVAppDelegate> weak(this);
    // Names and folder are captured by value because the caller's may be gone when the task runs.
    // The weak pointer is only carried through the background task and is tested on the main
    // queue.
    m_incomingFilesQueue->async([weak, names, baseDirectory] {
        auto classified = std::make_shared<const MVIncomingFileURLs>(
            MVClassifiedIncomingFileURLs(fileURLsFromFilenames(names, baseDirectory)));
        MVDispatchQueue::main()->async([weak, classified] {
            if (weak) {
                weak->handleIncomingFileURLs(*classified);
            }
        });
    });
    return true;
}

void MVAppDelegate::handleIncomingFileURLs(const std::vector<MVURL>& urls)
{
    handleIncomingFileURLs(MVClassifiedIncomingFileURLs(urls));
}

// Only the first preset of each kind is applied, so a second shortcut preset in the same batch is
// ignored. Presets come first: one that fails makes the main window, and the files after it then
// go to that window instead of the pending list. Audio goes before the subtitles that accompany
// it.
void MVAppDelegate::handleIncomingFileURLs(const MVIncomingFileURLs& classified)
{
    if (!classified.shortcutPresets.empty()) {
        applyShortcutPresetFromFileURL(classified.shortcutPresets.front());
    }
    if (!classified.appearancePresets.empty()) {
        applyAppearancePresetFromFileURL(classified.appearancePresets.front());
    }
    if (!classified.audio.empty()) {
        handleIncomingAudioURLs(classified.audio);
    }
    if (!classified.subtitles.empty()) {
        handleIncomingSubtitleURLs(classified.subtitles, classified.audio);
    }
}

void MVAppDelegate::handleIncomingSubtitleURLs(
    const std::vector<MVURL>& urls, const std::vector<MVURL>& companionAudioURLs)
{
    if (mv_terminationBegun() || urls.empty()) {
        return;
    }
    // The window decides here, not the launch flag. The companion audio need not be kept, since
    // the launch separates the pending list into subtitles and audio again.
    if (!m_mainWindowController) {
        // Kept with the launch's files; the launch binds it after their audio.
        appendPendingOpenURLs(urls);
        return;
    }
    activateFromAnotherLaunch();
    m_mainWindowController->presenters().subtitles.openExternallyProvidedSubtitleURLs(urls, companionAudioURLs);
}

void MVAppDelegate::handleIncomingAudioURLs(const std::vector<MVURL>& urls)
{
    if (mv_terminationBegun() || urls.empty()) {
        return;
    }
    if (m_mainWindowController) {
        forwardIncomingAudioURLsToMainWindowController(urls, 0);
    } else {
        appendPendingOpenURLs(urls);
    }
}

// Checks duplicates across calls as well: a pending list of A, given B and A, becomes A, B. Files
// already waiting keep their place.
void MVAppDelegate::appendPendingOpenURLs(const std::vector<MVURL>& urls)
{
    if (urls.empty()) {
        return;
    }
    std::vector<MVURL> combined = m_pendingOpenURLs;
    combined.insert(combined.end(), urls.begin(), urls.end());
    m_pendingOpenURLs = deduplicatedFileURLs(combined);
}

void MVAppDelegate::forwardIncomingAudioURLsToMainWindowController(const std::vector<MVURL>& urls, int64_t mode)
{
    if (urls.empty() || !m_mainWindowController) {
        return;
    }
    MVMainAppWindow* window = m_mainWindowController->window();
    // A window not yet on screen gets its title before it is shown; a visible one is only brought
    // forward. In both cases the files are opened last, when the window has been dealt with.
    if (window == nullptr || !window->isVisible()) {
        m_mainWindowController->presenters().audioIntake.primeColdLaunchNowPlayingTitleWithAudioURLs(urls);
        m_mainWindowController->showWindowAndActivate();
    } else {
        activateFromAnotherLaunch();
    }
    m_mainWindowController->presenters().audioIntake.openExternallyProvidedAudioURLs(urls, mode);
}

// Also used when files arrive for a running program. It does nothing once termination has begun,
// so a closing window is not brought back.
void MVAppDelegate::activateFromAnotherLaunch()
{
    if (mv_terminationBegun() || !m_mainWindowController) {
        return;
    }
    MVMainAppWindow* window = m_mainWindowController->window();
    if (window == nullptr || !window->isVisible()) {
        m_mainWindowController->showWindowAndActivate();
        return;
    }
    // Qt counts a minimized window as visible, so it gets past the check above and has to be
    // restored here before it is raised.
    if (window->isMinimized()) {
        window->showNormal();
    }
    window->raise();
    window->activateWindow();
}

// Success shows nothing from here; only a failure leads to an alert. The appearance preset below
// works the same way.
void MVAppDelegate::applyShortcutPresetFromFileURL(const MVURL& url)
{
    auto result = MVShortcutManager::sharedManager().importAndApplyPresetAtURL(url);
    if (!result.ok()) {
        mv_presentPresetFailure("导入快捷键预设失败", "Failed to import shortcut preset", result.error());
    }
}

void MVAppDelegate::applyAppearancePresetFromFileURL(const MVURL& url)
{
    auto result = MVAppearancePreset::importAndApplyPresetAtURL(url);
    if (!result.ok()) {
        mv_presentPresetFailure("导入外观预设失败", "Failed to import appearance preset", result.error());
    }
}

void MVAppDelegate::mv_presentPresetFailure(
    const std::string& chineseTitle, const std::string& englishTitle, const MVError& error)
{
    // A preset can fail before the launch has made the window, and the alert needs one. During
    // termination the window is not shown again, but the alert is still requested.
    ensureMainWindowController();
    if (!mv_terminationBegun()) {
        m_mainWindowController->showWindowAndActivate();
    }
    // A failure of the system reads as our sentence, its English text only as the detail.
    m_mainWindowController->showAlert(MVLocalizedPair(chineseTitle, englishTitle),
        MVSystemErrorForUser(error, MVLocalizedPair("预设文件无法读取。", "The preset file could not be read."))
            .localizedDescription);
}
