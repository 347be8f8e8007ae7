// The tuning fork, the commands of the toolbar's slots that the window does itself (the
// settings window), the window's hover help and its toolbar presenter's wiring.

#include <QPointer>

#include "app/mainwindow/MVMainWindowController.h"
#include "app/mainwindow/MVMainWindowPlaybackCommands.h"
#include "foundation/MVLibraryErrorDetail.h"
#include "foundation/MVLocalization.h"
#include "ui/controls/MVTuningFork.h"
#include "ui/settings/MVSettingsWindowController.h"

// The video, hover help, chrome and command presenters must exist before this runs: the first
// three are dereferenced for the constructor, and m_commands is the receiver of two of the
// connections. The other requests end in this controller's own slots.
void MVMainWindowController::mv_configureToolbarPresenter()
{
    m_toolbar = std::make_unique<MVMainWindowToolbarPresenter>(*this, *m_video, *m_hoverHelp, m_chrome->window());
    MVMainWindowToolbarPresenter* toolbar = m_toolbar.get();
    connect(
        toolbar, &MVMainWindowToolbarPresenter::zunoModeToggleRequested, this, &MVMainWindowController::toggleZUNOMode);
    connect(toolbar, &MVMainWindowToolbarPresenter::tuningForkToggleRequested, this,
        &MVMainWindowController::toggleTuningForkPlayback);
    connect(toolbar, &MVMainWindowToolbarPresenter::multichannelMatrixSettingsRequested, m_commands.get(),
        &MVMainWindowCommandPresenter::openMultichannelMatrixSettings);
    connect(toolbar, &MVMainWindowToolbarPresenter::appearanceModeCycleRequested, this,
        &MVMainWindowController::cycleAppearanceMode);
    connect(toolbar, &MVMainWindowToolbarPresenter::settingsWindowRequested, m_commands.get(),
        &MVMainWindowCommandPresenter::openSettingsWindow);
}

void MVMainWindowController::setHoverHelpText(QWidget* view, const std::optional<std::string>& text)
{
    // Without a hover help object the text is dropped; nothing keeps it for later.
    if (m_hoverHelp) {
        m_hoverHelp->setHoverHelpText(view, text);
    }
}

void MVMainWindowController::clearActiveHoverHelpAndRefreshStatus()
{
    if (m_hoverHelp) {
        m_hoverHelp->clearActiveHoverHelp();
    }
    // Comes after the clearing, and runs even when there is no hover help object.
    refreshPlaybackStatusLabel();
}

// ---- Tuning fork ----

bool MVMainWindowController::isTuningForkPlaybackURL(const std::optional<MVURL>& url) const
{
    // A resolver that is set replaces the bundled tone's test altogether: when it yields no URL
    // nothing matches, not even the bundled file.
    if (m_tuningForkAudioURLResolver) {
        const std::optional<MVURL> tone = m_tuningForkAudioURLResolver();
        return url && tone && *url == *tone;
    }
    return MVTuningForkURLMatchesURL(url);
}

bool MVMainWindowController::isTuningForkPlaybackLoaded() const
{
    // Looks only at the player's current URL, not at whether it is running;
    // isTuningForkPlaybackActive adds the state.
    return m_player && isTuningForkPlaybackURL(m_player->currentURL());
}

bool MVMainWindowController::isTuningForkPlaybackActive() const
{
    return isTuningForkPlaybackLoaded() && MVTuningForkPlayerStateCanStop(m_player->state());
}

void MVMainWindowController::toggleTuningForkPlayback()
{
    if (m_preparingForTermination || !m_player) {
        return;
    }
    // The player's completions may arrive after the controller is gone. They hold this QPointer,
    // which turns null on destruction, instead of a plain this that would dangle.
    QPointer<MVMainWindowController> weak(this);
    if (isTuningForkPlaybackActive()) {
        m_player->stopAsync([weak] {
            // The interface may be touched only on the main thread, so the completion hops there
            // first and tests the pointer after the hop.
            MVRunOnMainQueue([weak] {
                if (weak) {
                    weak->refreshInterface();
                }
            });
        });
        return;
    }
    const std::optional<MVURL> url
        = m_tuningForkAudioURLResolver ? m_tuningForkAudioURLResolver() : MVTuningForkAudioURL();
    // Leaves before anything below has touched the current playback, so a missing tone costs only
    // the message.
    if (!url || !url->isFileURL()) {
        showError(MVLocalizedPair("找不到内置音叉音频。", "The bundled tuning fork audio file could not be found."));
        return;
    }
    // Both steps run before the open is requested, not in its completion, so the former identity
    // stays cleared when the open fails.
    m_timeline->stopWaveformLiveScrubPreview();
    clearCurrentPlaybackIdentity();
    const MVURL location = *url;
    m_player->openURLAsync(location, MVAudioNoSelectedChannelIndex, std::nullopt,
        [weak, location](bool ok, const std::optional<MVError>& error) {
            MVRunOnMainQueue([weak, location, ok, error] {
                // Termination can begin while the file is opening; the tone must not start then.
                if (!weak || weak->m_preparingForTermination) {
                    return;
                }
                MVMainWindowController& controller = *weak;
                if (!ok) {
                    const std::string sentence
                        = MVLocalizedPair("无法播放内置音叉音频。", "Unable to play the bundled tuning fork audio.");
                    // An error from the player is turned into user wording with the sentence as
                    // its fallback text; without an error the sentence is shown alone.
                    controller.showError(
                        error ? MVSystemErrorForUser(*error, sentence).localizedDescription : sentence);
                    controller.refreshInterface();
                    return;
                }
                // The item can be made only now, because it takes its duration from the opened
                // player. The empty string and MVNotFound tie it to no playlist row. The session
                // holds the item before play() starts, and the refreshes follow so that they see
                // the new state.
                controller.m_playbackSession.playDetached(
                    MVTuningForkPlaybackItem(location, controller.m_player->duration()), std::string(), MVNotFound);
                controller.m_timeline->requestWaveformForURL(location, MVAudioNoSelectedChannelIndex);
                controller.m_player->play();
                controller.refreshSelections();
                controller.refreshInterface();
            });
        });
}

void MVMainWindowController::setSettingsWindowPresenter(std::function<void(bool)> presenter)
{
    m_settingsWindowPresenter = std::move(presenter);
}

void MVMainWindowController::mv_presentSettingsWindow(bool audioPage)
{
    if (m_preparingForTermination) {
        return;
    }
    // A presenter handed over by the application wins; setting an empty function brings back the
    // controller's own window.
    if (m_settingsWindowPresenter) {
        m_settingsWindowPresenter(audioPage);
        return;
    }
    // Until the application hands over its own settings window, the controller keeps one.
    if (!m_ownSettingsWindow) {
        m_ownSettingsWindow = std::make_unique<MVSettingsWindowController>();
    }
    if (audioPage) {
        m_ownSettingsWindow->showWindowAndActivateSelectingAudioPage();
    } else {
        m_ownSettingsWindow->showWindowAndActivate();
    }
}
