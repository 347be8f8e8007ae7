#include "app/MVApplicationMain.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSessionManager>
#include <QSocketNotifier>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "app/MVInterfaceFont.h"
#include "app/MVInterfaceLanguageApplication.h"
#include "app/MVLaunchArguments.h"
#include "app/delegate/MVAppDelegate.h"
#include "app/delegate/MVDataFolderLock.h"
#include "app/delegate/MVDebugInspectionService.h"
#include "app/delegate/MVSingleInstance.h"
#include "foundation/MVAppDirectories.h"
#include "foundation/MVBidiIsolation.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStartupProfiler.h"
#include "platform/MVDispatch.h"
#include "platform/MVHeapArenaLimit.h"
#include "ui/controls/MVAlertOkButton.h"

#ifndef MORVANE_MARKETING_VERSION
#define MORVANE_MARKETING_VERSION "0"
#endif

namespace {

int gSignalPipe[2] = {-1, -1};

void forwardSignal(int)
{
    const char byte = 1;
    const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
    (void)written;
}

bool hasDisplay()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && platform[0] != '\0') {
        const std::string name(platform);
        if (name.rfind("xcb", 0) != 0 && name.rfind("wayland", 0) != 0) {
            return true; // offscreen, vnc, …: the platform needs no display server
        }
    }
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') {
            return true;
        }
    }
    return false;
}

// The main queue runs as one queued call per wake of the event loop; wakes in between coalesce.
void installMainQueueDriver(QCoreApplication* application)
{
    static std::atomic<bool> scheduled{false};
    QPointer<QCoreApplication> target(application);
    MVSetMainQueueDriver([target] {
        if (scheduled.exchange(true)) {
            return;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                scheduled = false;
                MVDrainMainQueue();
            },
            Qt::QueuedConnection);
    });
}

// Told in a window, not only on stderr: a launch from the desktop has no terminal.
void mv_refuseSecondWindow(const std::string& dataFolder, qint64 holder)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Morvane"),
        QString::fromStdString(MVLocalizedPair("Morvane 已在运行。", "Morvane is already running.")));
    box.setObjectName(QStringLiteral("secondWindowRefusal"));
    box.setInformativeText(QString::fromStdString(
        MVLocalizedFormat("另一个 Morvane 窗口（进程 "
                          "%lld）正在使用数据文件夹“%@”，同一文件夹只能由一个窗口使用。请切换到那个窗口，或先退出它。",
            "Another Morvane window (process %lld) is using the data folder \"%@\", and only one window may use it. "
            "Switch to that window, or quit it first.",
            static_cast<long long>(holder), MVLeftToRightIsolated(dataFolder))));
    box.setStandardButtons(QMessageBox::Ok);
    MVLocalizeAlertOkButton(box);
    box.exec();
}

} // namespace

int MVApplicationMain(int argc, char** argv)
{
    MVStartupProfilerMark("process.main.enter");
    MVLimitHeapArenas();
    if (!hasDisplay()) {
        std::fputs("morvane: no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n", stderr);
        return 1;
    }
    QCoreApplication::setApplicationName(QStringLiteral("morvane"));
    QCoreApplication::setOrganizationName(QStringLiteral("Morvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MORVANE_MARKETING_VERSION));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Morvane"));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.morvane.Morvane"));
    // Qt never sees the files handed over: "-style fusion.wav" is two files, not a style.
    MVLaunchArguments launch = MVLaunchArgumentsFromCommandLine(argc, argv);
    std::vector<char*> qtArgumentVector = launch.qtArgumentVector();
    int qtArgumentCount = int(launch.qtArguments.size());
    QApplication application(qtArgumentCount, qtArgumentVector.data());
    if (QGuiApplication::platformName().isEmpty()) {
        std::fputs("morvane: cannot open the display\n", stderr);
        return 1;
    }
    QApplication::setQuitOnLastWindowClosed(false);
    MVApplyInterfaceCJKFontPreference();
    MVApplyInterfaceLanguageToApplication(MVStoredAppLanguage());
    MVStartupProfilerMark("process.nsapplication.ready");

    // File names are taken against the folder the program was started in.
    std::error_code error;
    const std::string workingDirectory = std::filesystem::current_path(error).string();
    const std::vector<std::string>& names = launch.fileNames;
    std::vector<std::string> absolutePaths;
    for (const MVURL& url : MVAppDelegate::fileURLsFromFilenames(names, workingDirectory)) {
        absolutePaths.push_back(url.path());
    }

    MVSingleInstance instance;
    switch (instance.start(absolutePaths)) {
    case MVSingleInstance::Role::HandedOver:
        return 0;
    case MVSingleInstance::Role::Unanswered:
        std::fputs("morvane: another instance is running but did not answer\n", stderr);
        return 1;
    case MVSingleInstance::Role::Standalone:
        std::fprintf(
            stderr, "morvane: running without a single-instance socket (%s)\n", instance.standaloneReason().c_str());
        break;
    case MVSingleInstance::Role::Primary:
        break;
    }
    if (!instance.repairNote().empty()) {
        std::fprintf(stderr, "morvane: %s\n", instance.repairNote().c_str());
    }
    // Whatever the socket could do, two windows never share one data folder.
    const std::string dataFolder = MVAppApplicationSupportDirectoryURL().path();
    std::optional<qint64> holder;
    std::string lockError;
    const std::unique_ptr<MVDataFolderLock> dataLock = MVDataFolderLock::acquire(dataFolder, &holder, &lockError);
    if (!dataLock && holder) {
        std::fprintf(stderr, "morvane: another window (process %lld) uses the data folder %s\n",
            static_cast<long long>(*holder), dataFolder.c_str());
        mv_refuseSecondWindow(dataFolder, *holder);
        return 1;
    }
    if (!dataLock) {
        std::fprintf(stderr, "morvane: %s\n", lockError.c_str());
    } else if (dataLock->setAsidePath()) {
        std::fprintf(stderr, "morvane: %s was not a lock file; it was moved to %s\n", dataLock->lockFilePath().c_str(),
            dataLock->setAsidePath()->c_str());
    }

    installMainQueueDriver(&application);
    auto delegate = std::make_unique<MVAppDelegate>();
    MVStartupProfilerMark("process.delegate.ready");
    // Checks that drive the running program read what it shows (MORVANE_DEBUG_BUS=1 only).
    MVDebugInspectionService::installIfRequested(delegate.get(), delegate.get());
    QObject::connect(&instance, &MVSingleInstance::filesReceived, delegate.get(),
        [&delegate](const std::vector<std::string>& paths) {
            if (!delegate->openFiles(paths, "/")) {
                delegate->activateFromAnotherLaunch();
            }
        });

    if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        struct sigaction action { };
        action.sa_handler = forwardSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGHUP, &action, nullptr);
        auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &application);
        QObject::connect(notifier, &QSocketNotifier::activated, &application, [&delegate] {
            char buffer[64];
            while (::read(gSignalPipe[0], buffer, sizeof(buffer)) > 0) { }
            delegate->requestTermination();
        });
    }
    // Logging out ends the program through the same handshake.
    QObject::connect(
        &application, &QGuiApplication::commitDataRequest, &application,
        [&delegate](QSessionManager&) { delegate->requestTermination(); }, Qt::DirectConnection);

    delegate->openFiles(names, workingDirectory);
    delegate->applicationDidFinishLaunching();
    const int code = QApplication::exec();
    // The quit's deadline: counted from the termination request, and a little later when a
    // notice of unsaved changes was shown (it ends the event loop later itself).
    const qint64 began = delegate->millisecondsSinceTerminationBegan();
    const auto quitStarted = std::chrono::steady_clock::now() - std::chrono::milliseconds(std::max<qint64>(began, 0));
    const auto deadline = quitStarted
        + std::chrono::milliseconds(code == 0 ? MVTerminationQuietMilliseconds : MVTerminationGuardMilliseconds + 500);
    MVStartupProfilerWaitUntilIdle();
    delegate.reset();
    MVSetMainQueueDriver(nullptr);
    // Late background work (a cache prune, a sidecar lookup) ends before the statics it reads
    // are destroyed. Work that has not ended by the deadline (an analysis that cannot be
    // interrupted; its task was cancelled and reports nothing) is abandoned: everything the user
    // had is on disk by now, so the process ends at once, without the static destructors that
    // such a thread could still be using.
    const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    if (!MVWaitForBackgroundWork(std::max(left, 0.1))) {
        std::fputs("morvane: ending without the background work still running (cancelled)\n", stderr);
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(code);
    }
    return code;
}
