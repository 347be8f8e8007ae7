/*
 * Sets up and takes down the main window controller, and provides the alert and main-queue
 * helpers. Construction creates the chrome, the player with its delegate and the playlist store
 * before it configures the window and loads the playlists. Destruction cleans up and flushes
 * unless termination has already begun, then detaches and stops the player before the chrome goes.
 * Store flushers sit in a registry shared by the whole program and run before the playlists' own
 * flush.
 */
#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <mutex>

#include "app/MVMainWindowController.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "foundation/MVStartupProfiler.h"

namespace {

struct FlusherRegistry {
    std::mutex mutex;
    std::vector<std::pair<std::string, MVPersistentStoreFlusher>> flushers;
};

FlusherRegistry& flusherRegistry()
{
    // Created on first use, so a flusher can be registered even during static initialisation in
    // another file.
    static FlusherRegistry registry;
    return registry;
}

} // namespace

// The player reports on the main queue; the controller may be gone by then.
class MVMainWindowControllerPlayerDelegate : public MVAudioPlayerDelegate {
public:
    explicit MVMainWindowControllerPlayerDelegate(MVMainWindowController* controller)
        : m_controller(controller)
    {
    }
    void audioPlayerDidUpdateMetadata(MVAudioPlayer*) override
    {
        if (m_controller) {
            m_controller->mv_playerDidUpdateMetadata();
        }
    }
    void audioPlayerDidChangeState(MVAudioPlayer*, MVAudioPlayerState state, const std::string& message) override
    {
        if (m_controller) {
            m_controller->mv_playerDidChangeState(state, message);
        }
    }

private:
    QPointer<MVMainWindowController> m_controller;
};

void MVRunOnMainQueue(std::function<void()> block)
{
    if (!block) {
        return;
    }
    // On the main thread the block has finished when this returns; from another thread it may not
    // have started yet.
    if (MVIsMainThread()) {
        block();
        return;
    }
    MVDispatchQueue::main()->async(std::move(block));
}

void MVRegisterPersistentStoreFlusher(std::string name, MVPersistentStoreFlusher flusher)
{
    auto& registry = flusherRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Names are not compared: registering the same one twice keeps both flushers, and both run.
    registry.flushers.emplace_back(std::move(name), std::move(flusher));
}

void MVClearPersistentStoreFlushersForTesting()
{
    auto& registry = flusherRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.flushers.clear();
}

std::vector<MVError> MVMainWindowController::flushPersistentStoresForTermination()
{
    std::vector<MVError> errors;
    std::vector<std::pair<std::string, MVPersistentStoreFlusher>> flushers;
    {
        auto& registry = flusherRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        // Copied so that the flushers run without the lock. The mutex is not recursive, so a
        // flusher that registered another would otherwise deadlock.
        flushers = registry.flushers;
    }
    for (const auto& [name, flusher] : flushers) {
        // An empty flusher counts as success, and a failing one does not keep the rest from
        // running.
        if (auto error = flusher ? flusher() : std::nullopt) {
            errors.push_back(*error);
        }
    }
    if (auto error = flushPendingPlaylistPersistence()) {
        errors.push_back(*error);
    }
    return errors;
}

MVMainWindowController::MVMainWindowController(MVMainWindowControllerOptions options)
    : m_options(std::move(options))
{
    MVStartupProfilerMark("MVMainWindowController.init.enter");
    m_chrome = std::make_unique<MVMainWindowChrome>(*this);
    MVStartupProfilerMeasure("MVMainWindowController.init.audioPlayer",
        [&] { m_player = MVAudioPlayer::create(m_options.playerConfiguration); });
    m_playerDelegate = std::make_shared<MVMainWindowControllerPlayerDelegate>(this);
    m_player->setDelegate(m_playerDelegate);
    MVStartupProfilerMeasure("MVMainWindowController.init.playlistStore", [&] {
        m_playlistStore = m_options.playlistStoreURL ? std::make_unique<MVPlaylistStore>(*m_options.playlistStoreURL)
                                                     : std::make_unique<MVPlaylistStore>();
    });
    m_playlistPersistenceQueue = MVDispatchQueue::createSerial("com.morvane.player.playlists.persistence");
    m_playlistSaveTimer.setSingleShot(true);
    // Starting an active timer begins its 150 ms again, so changes that each restart it within
    // that time end in a single save.
    m_playlistSaveTimer.setInterval(150);
    connect(&m_playlistSaveTimer, &QTimer::timeout, this, [this] { mv_savePlaylistsNow(false, nullptr); });
    MVStartupProfilerMeasure("MVMainWindowController.init.configureWindow", [&] { mv_configureWindow(); });
    MVStartupProfilerMeasure("MVMainWindowController.init.loadPlaylists", [&] { loadPlaylists(); });
    // Managed folders and the interface shell's contents follow with their own parts; the shell
    // itself was built with the chrome.
    MVStartupProfilerMeasure("MVMainWindowController.init.configureManagedLibrary", [] {});
    MVStartupProfilerMeasure("MVMainWindowController.init.buildInterfaceShell", [] {});
    m_player->setVolumeLevel(MVResolvedLaunchVolumeGain());
    MVStartupProfilerMark("MVMainWindowController.init.exit");
}

MVMainWindowController::~MVMainWindowController()
{
    if (!m_preparingForTermination) {
        // Set before the cleanup, so that anything asking during it already learns that the
        // program is ending.
        m_preparingForTermination = true;
        mv_performSharedControllerShutdownCleanup();
        flushPersistentStoresForTermination();
    }
    if (m_player) {
        // The delegate goes first, so no report reaches a controller that is being destroyed.
        // Opens still running then get up to five seconds before the player shuts down.
        m_player->setDelegate({});
        mv_waitForOpensInFlight(5.0);
        m_player->shutdown();
    }
    if (m_mountInfoDescriptor >= 0) {
        // The notifier has to go before its descriptor is closed, or it would watch a number the
        // system may hand out again.
        m_mountNotifier.reset();
        ::close(m_mountInfoDescriptor);
    }
    // Left to member destruction, the chrome would outlive the player, the store and the
    // playlists, which are declared after it. It holds a reference to this controller, so it is
    // released while they still exist.
    m_chrome.reset();
}

void MVMainWindowController::mv_configureWindow()
{
    MVMainAppWindow* window = m_chrome->window();
    window->setWindowTitle(QStringLiteral("Morvane"));
    window->setMinimumSize(720, 430);
    // Capturing this is possible because the window belongs to the chrome, which the destructor
    // releases.
    window->setKeyCommandHandler([this](const MVKeyEvent& event) { return handleApplicationShortcutKeyEvent(event); });
    window->installEventFilter(this);
    m_chrome->layout().applyStoredStartupWindowLayout();
    mv_observeRuntimeNotifications();
    mv_watchMounts();
}

void MVMainWindowController::showAlert(const std::string& title, const std::string& details)
{
    // A presenter given in the options replaces the message box entirely.
    if (m_options.alertPresenter) {
        m_options.alertPresenter(title, details);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(title), QString::fromStdString(title), QMessageBox::Ok,
        window() != nullptr && window()->isVisible() ? window() : nullptr);
    box.setInformativeText(QString::fromStdString(details));
    box.setWindowModality(Qt::ApplicationModal);
    // Blocks in a nested event loop until the box is closed, which is why the box can live on the
    // stack.
    box.exec();
}

void MVMainWindowController::showError(const std::string& message)
{
    showAlert(message, "");
}
