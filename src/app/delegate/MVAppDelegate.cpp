/*
 * Takes the program through launch and termination on the GUI thread. Launch sets the language,
 * builds the menu, makes the core and then the main window, shows it, and passes on the files
 * collected so far. Termination is a handshake: a request starts the window's preparation, and
 * either its completion or the guard timer confirms the end. Confirming picks the exit status, 0
 * when everything was saved and 1 when the window reports flush errors. The flags for preparation,
 * termination and exit move only forward once termination is confirmed, so late callbacks and
 * repeated requests do not run the ending twice.
 */
#include "app/delegate/MVAppDelegate.h"

#include "app/MVInterfaceLanguageApplication.h"
#include "app/core/MVMainQueue.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/mainwindow/chrome/MVMainWindowChrome.h"
#include "app/mainwindow/intake/MVMainWindowAudioIntakePresenter.h"
#include "app/mainwindow/subtitles/MVMainWindowSubtitlePresenter.h"
#include "foundation/MVAppDirectories.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStartupProfiler.h"
#include "library/MVManagedLibraryLeftovers.h"
#include "platform/MVInterruptedSaveLeftovers.h"
#include "services/MVShortcutManager.h"
#include "ui/controls/MVAlertOkButton.h"
#include "ui/controls/MVNotificationSignal.h"

MVAppDelegate::MVAppDelegate(MVAppDelegateOptions options)
    : m_options(std::move(options))
{
    m_terminationGuard.setSingleShot(true);
    m_terminationGuard.setInterval(MVTerminationGuardMilliseconds);
    // The guard and the window's completion can both be due; whichever comes first sets the
    // completed flag, and the other then changes nothing.
    connect(&m_terminationGuard, &QTimer::timeout, this, [this] {
        if (!m_terminationPreparationCompleted) {
            std::fputs("morvane: the audio player did not shut down in time; quitting anyway\n", stderr);
            mv_confirmTermination();
        }
    });
    // The menu's key filter goes in before any window's own, so that it sees only what they pass on.
    mv_menuState();
}

MVAppDelegate::~MVAppDelegate()
{
    // The notice has no parent, so nothing else deletes one that is still up when the event loop
    // ends. The QPointer is null if the notice is already gone, and deleting null does nothing.
    delete m_unsavedChangesNotice.data();
    // QObject would cut these connections only in its own destructor, after this class's members
    // are gone. Cutting them here keeps a late notification from rebuilding the menu during
    // teardown.
    disconnect(m_languageConnection);
    disconnect(m_shortcutConnection);
    // The program ends: the services stop (the main window's termination work, when there was
    // one, has run), then the windows go.
    if (m_core) {
        m_core->stop();
    }
}

// Can be called repeatedly: only the first call builds anything. Besides the launch, a preset that
// fails to import calls it, possibly before the launch has finished.
void MVAppDelegate::ensureMainWindowController()
{
    if (m_mainWindowController) {
        return;
    }
    m_core = std::make_shared<MVApplicationCore>(m_options.controllerOptions.coreOptions());
    m_mainWindowController = std::make_unique<MVMainWindowController>(m_core, m_options.controllerOptions);
    // An opener made before the core existed has had no player service from here, so it receives
    // the core now.
    if (m_settingsWindowOpener) {
        m_settingsWindowOpener->setPlayerService(m_core);
    }
    connect(m_mainWindowController.get(), &MVMainWindowController::terminationRequested, this,
        &MVAppDelegate::requestTermination);
    // The transport goes to the core's update service, so this has to follow the making of the
    // core.
    mv_installUpdateTransport();
    mv_connectMainWindowCommands();
}

void MVAppDelegate::applicationDidFinishLaunching()
{
    // Set before anything else, so that files arriving from here on take the queued path in
    // openFiles instead of the launch's list.
    m_launchFinished = true;
    MVStartupProfilerMeasure("MVAppDelegate.applicationDidFinishLaunching", [&] {
        // Before the first window: Qt's own texts and the layout direction of the language.
        MVApplyInterfaceLanguageToApplication(MVStoredAppLanguage());
        m_languageConnection = connect(&MVNotificationSignal::named(MVAppLanguageDidChangeNotification),
            &MVNotificationSignal::posted, this, [this] {
                MVApplyInterfaceLanguageToApplication(MVStoredAppLanguage());
                installMainMenu();
            });
        m_shortcutConnection = connect(&MVNotificationSignal::named(MVShortcutAssignmentsDidChangeNotification),
            &MVNotificationSignal::posted, this, [this] { installMainMenu(); });
        // Launch goes on without the shortcut library; the defaults apply.
        MVShortcutManager::sharedManager().ensureShortcutLibraryReady();
        // The menu is built twice: once before the main window exists, and again after it, when
        // the commands have a window to act on.
        MVStartupProfilerMeasure("MVAppDelegate.installMainMenu", [&] { installMainMenu(); });
        MVStartupProfilerMeasure("MVAppDelegate.ensureMainWindowController", [&] { ensureMainWindowController(); });
        MVStartupProfilerMeasure("MVAppDelegate.installMainMenuWithCommandTargets", [&] { installMainMenu(); });
        // Subtitle files among the launch's files are bound once their audio has started.
        std::vector<MVURL> pendingSubtitleURLs;
        // Splits the list in one pass and keeps the order within each part: a.mp3, a.srt, b.mp3
        // leaves a.mp3 and b.mp3 pending and moves a.srt to the subtitles.
        std::erase_if(m_pendingOpenURLs, [&pendingSubtitleURLs](const MVURL& url) {
            const bool subtitle = MVAppDelegateIsSubtitleFileURL(url);
            if (subtitle) {
                pendingSubtitleURLs.push_back(url);
            }
            return subtitle;
        });
        // A copy, because the pending list is moved away below while the subtitles still need to
        // know which audio they came with.
        const std::vector<MVURL> launchAudioURLs = m_pendingOpenURLs;
        // Both calls come before the window is shown, so that its first presentation can already
        // reflect the files being opened.
        if (!m_pendingOpenURLs.empty()) {
            m_mainWindowController->presenters().audioIntake.primeColdLaunchNowPlayingTitleWithAudioURLs(
                m_pendingOpenURLs);
            m_mainWindowController->presenters().audioIntake.preloadColdLaunchExternalAudioURLsForFirstPresentation(
                m_pendingOpenURLs);
        }
        MVStartupProfilerMeasure(
            "MVAppDelegate.showWindowAndActivate", [&] { m_mainWindowController->showWindowAndActivate(); });
        if (!m_pendingOpenURLs.empty()) {
            std::vector<MVURL> urls = std::move(m_pendingOpenURLs);
            // A moved-from vector has an unspecified value; clearing it makes the list certainly
            // empty.
            m_pendingOpenURLs.clear();
            QPointer<MVAppDelegate> weak(this);
            // Posted to the main queue so that it runs after this function has returned to the
            // event loop. The delegate or its window may be gone by then, hence the weak pointer
            // and the check.
            MVDispatchQueue::main()->async([weak, urls] {
                if (!weak || !weak->m_mainWindowController) {
                    return;
                }
                MVStartupProfilerMeasure("MVAppDelegate.preparePendingOpenURLsForImmediatePlayback", [&] {
                    weak->m_mainWindowController->presenters()
                        .audioIntake.prepareColdLaunchExternalAudioURLsForImmediatePlayback(urls);
                });
            });
        }
        if (!pendingSubtitleURLs.empty()) {
            m_mainWindowController->presenters().subtitles.openExternallyProvidedSubtitleURLs(
                pendingSubtitleURLs, launchAudioURLs);
        }
        mv_removeInterruptedSaveLeftovers();
    });
}

void MVAppDelegate::mv_removeInterruptedSaveLeftovers()
{
    // A save killed between its write and its rename leaves its temporary file; nothing else
    // ever removes it. File work: off the interface thread.
    MVDispatchQueue::global()->async([] {
        for (const MVURL& folder : {MVAppApplicationSupportDirectoryURL(), MVAppCachesDirectoryURL()}) {
            MVRemoveInterruptedSaveLeftovers(std::filesystem::path(folder.path()));
        }
        // A managed copy or manifest save killed half-way leaves its temporary in the folder.
        MVRemoveInterruptedManagedLibraryLeftovers(std::filesystem::path(MVManagedPlaylistsDirectoryURL().path()));
    });
}

// Answers Now when nothing is left to prepare: either the preparation has completed or there never
// was a window. Later means that mv_confirmTermination will be called, or has just been called, by
// the completion or the guard. A repeated request during the preparation neither restarts the work
// nor extends the guard.
MVTerminateReply MVAppDelegate::applicationShouldTerminate()
{
    if (m_terminationPreparationCompleted || !m_mainWindowController) {
        return MVTerminateReply::Now;
    }
    if (m_terminationPreparationInProgress) {
        return MVTerminateReply::Later;
    }
    // Set before the preparation starts, because its completion may run inside the call below. In
    // that case mv_confirmTermination has already finished, the completed flag is set, and the
    // guard is not started.
    m_terminationPreparationInProgress = true;
    m_terminationClock.start();
    QPointer<MVAppDelegate> weak(this);
    m_mainWindowController->prepareForTerminationWithCompletion([weak] {
        if (weak) {
            weak->mv_confirmTermination();
        }
    });
    // The stores are on disk now; only the player's answer is awaited.
    if (!m_terminationPreparationCompleted) {
        m_terminationGuard.start();
    }
    return MVTerminateReply::Later;
}

// After a Later answer there is nothing to do here, since the confirmation arrives by itself. Once
// terminated, a request matters only while the notice is up; mv_exit clears the pending code, so
// further requests do nothing.
void MVAppDelegate::requestTermination()
{
    if (m_terminated) {
        // A second request while the unsaved-changes notice is up ends the program now.
        if (m_pendingExitCode) {
            mv_exit(*m_pendingExitCode);
        }
        return;
    }
    if (applicationShouldTerminate() == MVTerminateReply::Now) {
        mv_confirmTermination();
    }
}

// Reached from the completion, from the guard, or directly when the answer was Now. The first call
// decides the outcome and the rest return at once.
void MVAppDelegate::mv_confirmTermination()
{
    if (m_terminated) {
        return;
    }
    m_terminationGuard.stop();
    m_terminationPreparationInProgress = false;
    m_terminationPreparationCompleted = true;
    m_terminated = true;
    if (!m_mainWindowController || m_mainWindowController->terminationFlushErrors().empty()) {
        mv_exit(0);
        return;
    }
    // Whatever could not be written is named before the program ends.
    std::string details;
    for (const MVError& error : m_mainWindowController->terminationFlushErrors()) {
        std::fprintf(stderr, "morvane: could not save before quitting: %s\n", error.localizedDescription.c_str());
        // The descriptions are joined one per line: errors A and B become A, a line break, then B,
        // without a leading break.
        details += (details.empty() ? "" : "\n") + error.localizedDescription;
    }
    const std::string title
        = MVLocalizedPair("退出前未能保存所有更改", "Some changes could not be saved before quitting");
    // With an alert presenter installed, the message goes through it and the program ends straight
    // away, without the timed notice.
    if (m_options.controllerOptions.alertPresenter) {
        m_mainWindowController->showAlert(title, details);
        mv_exit(1);
        return;
    }
    // A notice that blocks nothing: the window is gone and a session manager waits for no click.
    m_pendingExitCode = 1;
    auto* notice = new QMessageBox(
        QMessageBox::Warning, QString::fromStdString(title), QString::fromStdString(title), QMessageBox::Ok, nullptr);
    notice->setInformativeText(QString::fromStdString(details));
    MVLocalizeAlertOkButton(*notice);
    notice->setWindowModality(Qt::NonModal);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    // Closing the notice, the timer below and a second termination request all lead to mv_exit,
    // which acts on the first of them.
    connect(notice, &QMessageBox::finished, this, [this] { mv_exit(1); });
    notice->show();
    m_unsavedChangesNotice = notice;
    const qint64 elapsed = m_terminationClock.isValid() ? m_terminationClock.elapsed() : 0;
    // The time already spent since the request is taken off: if the preparation took 1200 ms, the
    // notice stays at most 1800 ms. When the guard's wait has used up the whole 3000 ms the
    // difference may be negative, and max turns it into 0.
    QTimer::singleShot(std::max<qint64>(0, MVTerminationGuardMilliseconds - elapsed), this, [this] { mv_exit(1); });
}

void MVAppDelegate::mv_exit(int code)
{
    if (m_exited) {
        return;
    }
    // Set before the notice is touched and the exit function is called, so that a nested call
    // returns immediately.
    m_exited = true;
    m_pendingExitCode.reset();
    if (m_unsavedChangesNotice) {
        m_unsavedChangesNotice->hide();
        // Deleted later rather than here, because this may be running inside the notice's own
        // finished signal.
        m_unsavedChangesNotice->deleteLater();
    }
    if (m_options.exitProcess) {
        m_options.exitProcess(code);
    } else {
        // This only tells the event loop to return; the services are stopped afterwards, in the
        // destructor.
        QCoreApplication::exit(code);
    }
}
