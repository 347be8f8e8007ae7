#pragma once

// The application delegate: the launch sequence, the files the program is asked to open (at
// launch, from later launches, from the Open command), the presets among them, and the
// termination handshake that lets the main window controller finish before the process ends.
// Split over MVAppDelegate.cpp (launch and termination) and MVAppDelegateIncomingFiles.cpp.
// GUI thread only.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/MVApplicationCore.h"
#include "app/delegate/MVSettingsWindowOpener.h"
#include "app/mainwindow/commands/MVMainWindowCommands.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "platform/MVDispatch.h"
#include "platform/MVError.h"
#include "platform/MVURL.h"
#include "services/MVUpdateManager.h"

class MVSettingsWindowController;
class QMenuBar;

enum class MVTerminateReply { Now, Later };

// Without an answer from the player this long after the stores were flushed, the program ends
// anyway: a hung audio server must not keep it alive. A notice that something could not be
// saved stays no longer either: the process ends with status 1 when the notice is dismissed,
// when this time since the termination request is up, or at a second request, whichever comes
// first, so a logout never waits for a click. What is left after the event loop (the services
// stopping, the process ending) fits in the time after it: a quit takes less than 5 s.
inline constexpr int MVTerminationGuardMilliseconds = 3000;
// A quit that needs no notice ends this long after it began at the latest (work that did not
// notice its cancellation by then is abandoned), so the program is gone within 3 s of a signal.
inline constexpr int MVTerminationQuietMilliseconds = 2000;

// A subtitle or lyrics file by its extension (".srt", ".lrc", …), any case.
bool MVAppDelegateIsSubtitleFileURL(const MVURL& url);

// Files handed to the program, by kind: presets, subtitles, the rest as audio, each in the order given.
struct MVIncomingFileURLs {
    std::vector<MVURL> shortcutPresets;
    std::vector<MVURL> appearancePresets;
    std::vector<MVURL> subtitles;
    std::vector<MVURL> audio;
};
MVIncomingFileURLs MVClassifiedIncomingFileURLs(const std::vector<MVURL>& urls);
// Whether any name can give a local file URL (a path, or a "file:" URL): what `openFiles`
// answers, decided without making the URLs.
bool MVIncomingNamesIncludeLocalFile(const std::vector<std::string>& names);

struct MVAppDelegateOptions {
    MVMainWindowControllerOptions controllerOptions;
    // Ends the event loop with the code; the default is QCoreApplication::exit.
    std::function<void(int)> exitProcess;
};

// Provides the main window's settings and update commands.
class MVAppDelegate : public QObject, public MVMainWindowApplicationCommands {
    Q_OBJECT

public:
    explicit MVAppDelegate(MVAppDelegateOptions options = {});
    ~MVAppDelegate() override;

    MVMainWindowController* mainWindowController() const { return m_mainWindowController.get(); }
    // The services, made with the main window (before it) and stopped once the program ends,
    // after the main window's termination work; null before.
    MVApplicationCore* applicationCore() const { return m_core.get(); }
    void ensureMainWindowController();
    const std::vector<MVURL>& pendingOpenURLs() const { return m_pendingOpenURLs; }

    void applicationDidFinishLaunching();

    // Quit, window close, signals and session end all come here; "now" ends the event loop.
    void requestTermination();
    // Milliseconds since the first termination request; -1 before one.
    qint64 millisecondsSinceTerminationBegan() const
    {
        return m_terminationClock.isValid() ? m_terminationClock.elapsed() : -1;
    }
    MVTerminateReply applicationShouldTerminate();
    bool terminationPreparationInProgress() const { return m_terminationPreparationInProgress; }
    bool terminationPreparationCompleted() const { return m_terminationPreparationCompleted; }
    bool hasTerminated() const { return m_terminated; }

    // Files by name; relative names are taken against `baseDirectory`. False when no name gave
    // a file URL. Before the launch has finished they are taken at once, for the launch to list;
    // afterwards the names become URLs and are sorted by kind on a queue of their own (a peer
    // may hand over tens of thousands), then handled here in the order they came.
    bool openFiles(const std::vector<std::string>& names, const std::string& baseDirectory);
    static std::vector<MVURL> fileURLsFromFilenames(
        const std::vector<std::string>& names, const std::string& baseDirectory);
    static std::vector<MVURL> deduplicatedFileURLs(const std::vector<MVURL>& urls);
    void handleIncomingFileURLs(const std::vector<MVURL>& urls);
    void handleIncomingFileURLs(const MVIncomingFileURLs& classified);
    void handleIncomingAudioURLs(const std::vector<MVURL>& urls);
    // Subtitle files are bound to the first of the audio files opened with them, else to the
    // playing (else selected) track, as a dropped one is.
    void handleIncomingSubtitleURLs(const std::vector<MVURL>& urls, const std::vector<MVURL>& companionAudioURLs = {});
    void appendPendingOpenURLs(const std::vector<MVURL>& urls);
    void forwardIncomingAudioURLsToMainWindowController(const std::vector<MVURL>& urls, int64_t selectionAnimationMode);
    void applyShortcutPresetFromFileURL(const MVURL& url);
    void applyAppearancePresetFromFileURL(const MVURL& url);
    // A later launch without files only brings the window forward.
    void activateFromAnotherLaunch();
    // The settings window, made on first use and linked to the main window's layout
    // (MVAppDelegateSettingsWindow.cpp).
    MVSettingsWindowOpener& settingsWindowOpener();
    void showSettingsWindow();

    // ---- The main menu, the settings window, the about panel and updates ----
    // (MVAppDelegateMenu.cpp, MVAppDelegateUpdates.cpp)
    // Builds the whole menu bar anew and installs it (the previous bar is dropped).
    virtual void installMainMenu();
    QMenuBar* mainMenuBar() const;
    uint64_t mainMenuBuildCount() const;
    void openAboutPanel();
    QWidget* aboutPanel() const;
    // The settings window, made on first use; nothing once termination has begun. `section`:
    // 0 General, 1 View, 2 Audio, 3 Shortcuts.
    void openPreferencesWindow() override;
    void openPreferencesWindowSelectingAudio() override;
    void openPreferencesWindowSelectingSection(int64_t section);
    MVSettingsWindowController* settingsWindowController() const;
    void ensureSettingsWindowController();
    // Updates: one check or one download at a time; results as application-modal alerts.
    void checkForUpdates() override;
    void presentUpdateCheckResult(const std::shared_ptr<const MVUpdateCheckResult>& result);
    void beginDownloadingUpdateRelease(const std::shared_ptr<const MVUpdateReleaseInfo>& release);
    void presentUpdateDownloadError(const std::optional<MVError>& error);
    void presentDownloadedUpdateAtURL(const MVURL& url, const std::shared_ptr<const MVUpdateReleaseInfo>& release);
    bool updateCheckInProgress() const;
    bool updateDownloadInProgress() const;
    // What the update presentation uses; tests replace the parts they need. Checks and
    // downloads go through the core's update service (`check` and `download` become its
    // transport), so there are none before the main window nor after the core stopped.
    struct UpdateServices {
        std::function<void(MVUpdateManager::CheckCompletion)> check;
        std::function<void(std::shared_ptr<const MVUpdateReleaseInfo>, MVUpdateManager::DownloadCompletion)> download;
        // Runs an application-modal alert; answers the button's return code (1000 the first).
        std::function<int64_t(const MVCommandSheet&)> runModalAlert;
        std::function<void(const MVURL&)> revealFile;
    };
    void setUpdateServices(UpdateServices services);

protected:
private:
    bool mv_terminationBegun() const { return m_terminationPreparationInProgress || m_terminationPreparationCompleted; }
    // Leftovers of saves that a crash or kill interrupted, removed from the data and caches folders.
    void mv_removeInterruptedSaveLeftovers();
    void mv_confirmTermination();
    void mv_installUpdateTransport();
    // Ends the event loop once (the first call wins).
    void mv_exit(int code);
    void mv_presentPresetFailure(
        const std::string& chineseTitle, const std::string& englishTitle, const MVError& error);

    MVAppDelegateOptions m_options;
    bool m_launchFinished = false;
    MVDispatchQueuePtr m_incomingFilesQueue; // made with the first files after the launch
    std::shared_ptr<MVApplicationCore> m_core; // before the window: it goes after it
    std::unique_ptr<MVMainWindowController> m_mainWindowController;
    std::vector<MVURL> m_pendingOpenURLs;
    bool m_terminationPreparationInProgress = false;
    bool m_terminationPreparationCompleted = false;
    bool m_terminated = false;
    QTimer m_terminationGuard;
    QElapsedTimer m_terminationClock; // since the first accepted termination request
    std::optional<int> m_pendingExitCode; // while the unsaved-changes notice is shown
    QPointer<class QMessageBox> m_unsavedChangesNotice;
    bool m_exited = false;
    QMetaObject::Connection m_languageConnection;
    QMetaObject::Connection m_shortcutConnection;
    // The menu, settings, about and update state (MVAppDelegateMenu.cpp), made on first use.
    struct MenuState;
    MenuState& mv_menuState() const;
    void mv_connectMainWindowCommands();
    mutable std::shared_ptr<MenuState> m_menuState;
    std::unique_ptr<MVSettingsWindowOpener> m_settingsWindowOpener;
};
