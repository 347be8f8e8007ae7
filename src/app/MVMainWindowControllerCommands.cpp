// Key commands: which windows may drive shortcuts, matching a key event to a command (the jump
// keys held and tapped), keeping typing in text fields intact, and dispatching a command
// identifier to its action. Also the small commands of the menus that act on the player and the
// selected playlist directly.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "app/MVMainWindowControllerCommandState.h"
#include "foundation/MVStoredPreferences.h"
#include "services/MVShortcutCommandDescriptor.h"
#include "services/MVShortcutManager.h"
#include "ui/controls/MVTuningFork.h"
#include "ui/video/MVVideoWindow.h"
#include "ui/video/MVVideoWindowController.h"

namespace {

// Turns key presses and releases into commands and runs them. An event passes the window check, is
// matched against the shortcut table to give an identifier, and goes through
// performShortcutCommandWithIdentifier to performMenuAction, which calls a controller method or a
// hook. The two jump commands take a detour through the shuttle, because only the release or the
// hold timer tells a tap from a hold. Hooks, window providers and other command state live in one
// CommandState object, created on first use.
bool isKeyEvent(const MVKeyEvent& event)
{
    return event.type == MVKeyEvent::KeyDown || event.type == MVKeyEvent::KeyUp;
}

bool currentShortcutMatches(const std::string& identifier, const MVKeyEvent& event)
{
    // The shuttle's active and pending identifiers are passed in here, and an empty one must match
    // no key at all.
    if (identifier.empty()) {
        return false;
    }
    const auto shortcut = MVShortcutManager::sharedManager().shortcutForCommandIdentifier(identifier);
    return shortcut && shortcut->matchesKeyEvent(event);
}

// Whether keys typed into this widget are text.
bool widgetTakesTyping(QWidget* widget)
{
    if (widget == nullptr) {
        return false;
    }
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        // A read-only field takes no text, so plain key shortcuts keep working while it has the
        // focus. The same holds for the other text widgets and for a combo box that is not
        // editable.
        return !line->isReadOnly();
    }
    if (auto* text = qobject_cast<QTextEdit*>(widget)) {
        return !text->isReadOnly();
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        return !plain->isReadOnly();
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        return combo->isEditable();
    }
    return false;
}

} // namespace

// Returns the first matching identifier in table order, except that a matching jump command wins
// wherever it stands. If the table holds an ordinary command first and the rewind jump third, and
// both match the key, the ordinary one is remembered in first but the rewind jump is returned. The
// result is empty when nothing matches, when the event is no key event or when there is no lookup
// function.
std::string MVShortcutCommandIdentifierMatchingKeyEvent(const std::vector<std::string>& identifiersInTableOrder,
    const std::function<std::optional<MVKeyboardShortcut>(const std::string&)>& shortcutForIdentifier,
    const MVKeyEvent& event)
{
    if (!isKeyEvent(event) || !shortcutForIdentifier) {
        return {};
    }
    std::string first;
    for (const std::string& identifier : identifiersInTableOrder) {
        const auto shortcut = shortcutForIdentifier(identifier);
        if (!shortcut || !shortcut->matchesKeyEvent(event)) {
            continue;
        }
        if (MVMainWindowController::shortcutCommandRequiresKeyUpHandling(identifier)) {
            return identifier;
        }
        if (first.empty()) {
            first = identifier;
        }
    }
    return first;
}

// The defaults are filled in only when the state is created, so a hook that its owner replaces
// later stays replaced. Every accessor in the class comes through here, which means hooks can be
// set in any order without a separate setup call.
std::shared_ptr<MVMainWindowController::CommandState> MVMainWindowController::mv_commandState() const
{
    if (!m_commandState) {
        m_commandState = std::make_shared<CommandState>();
        // Commands the controller can carry out already; their owners may replace them.
        auto* self = const_cast<MVMainWindowController*>(this);
        MVMainWindowCommandHooks& hooks = m_commandState->hooks;
        hooks.cycleAppearanceMode = [self] {
            // The check sits inside the hook because performMenuAction does not test for
            // termination itself, and the hook can also be called directly.
            if (!self->m_preparingForTermination) {
                self->cycleAppearanceMode();
            }
        };
        hooks.toggleTuningForkPlayback = [self] { self->toggleTuningForkPlayback(); };
        hooks.tuningForkResourceAvailable = [] { return MVTuningForkAudioURL().has_value(); };
        hooks.isTuningForkPlaybackActive = [self] { return self->isTuningForkPlaybackActive(); };
        hooks.canToggleVideoWindowVisibility = [self] { return self->m_video->canToggleVideoWindowVisibility(); };
        hooks.isVideoWindowVisible = [self] { return self->m_video->isVideoWindowVisible(); };
        hooks.toggleVideoWindowVisibility = [self] { self->m_video->toggleVideoWindowVisibility(); };
    }
    return m_commandState;
}

MVMainWindowCommandHooks& MVMainWindowController::commandHooks()
{
    return mv_commandState()->hooks;
}

void MVMainWindowController::setCommandSheetPresenter(MVCommandSheetPresenter presenter)
{
    mv_commandState()->sheetPresenter = std::move(presenter);
}

void MVMainWindowController::setFileRevealer(std::function<void(const MVURL&)> revealer)
{
    mv_commandState()->fileRevealer = std::move(revealer);
}

bool MVMainWindowController::handleApplicationShortcutKeyEvent(const MVKeyEvent& event)
{
    // Without an explicit source the event counts as coming from the main window. It is still
    // refused if another window is the key window.
    return handleApplicationShortcutKeyEvent(event, window());
}

bool MVMainWindowController::handleMainWindowKeyEquivalentEvent(const MVKeyEvent& event)
{
    return handleApplicationShortcutKeyEvent(event, window());
}

// Accepts an event only if the program is active, the source is the key window, and that window is
// either the main window or the video window. With a dialog in front, for example, the key window
// is the dialog, so neither the dialog nor the main window behind it can trigger a command.
bool MVMainWindowController::sourceWindowCanDriveApplicationShortcuts(QWidget* sourceWindow) const
{
    const auto& state = *mv_commandState();
    const bool active = state.applicationIsActive ? state.applicationIsActive()
                                                  : QGuiApplication::applicationState() == Qt::ApplicationActive;
    // The provider, when set, replaces Qt's answer completely, even if it returns null. A null key
    // window refuses every source, since a null source is refused as well.
    QWidget* keyWindow = state.keyWindow ? state.keyWindow() : QApplication::activeWindow();
    if (!active || window() == nullptr || sourceWindow == nullptr || sourceWindow != keyWindow) {
        return false;
    }
    if (sourceWindow == window()) {
        return true;
    }
    return sourceWindow == m_video->videoWindow();
}

// Commands named here do not run on the press. handleApplicationShortcutKeyEvent starts a hold
// timer for them and decides at the release, and the matching above prefers them over other
// commands on the same key.
bool MVMainWindowController::shortcutCommandRequiresKeyUpHandling(const std::string& identifier)
{
    return identifier == MVShortcutCommandRewindJump || identifier == MVShortcutCommandForwardJump;
}

std::string MVMainWindowController::shortcutCommandIdentifierMatchingKeyEvent(const MVKeyEvent& event) const
{
    const MVShortcutManager& manager = MVShortcutManager::sharedManager();
    std::vector<std::string> identifiers;
    identifiers.reserve(manager.commandDescriptors().size());
    // The descriptors' order is kept because it settles which command wins when two shortcuts
    // match the same event.
    for (const MVShortcutCommandDescriptor& descriptor : manager.commandDescriptors()) {
        identifiers.push_back(descriptor.identifier());
    }
    return MVShortcutCommandIdentifierMatchingKeyEvent(
        identifiers,
        [&manager](const std::string& identifier) { return manager.shortcutForCommandIdentifier(identifier); }, event);
}

// Returns true when the event is used up and false when it should go on to the focused widget. A
// tap on a jump key is a press that starts the hold timer and a release that runs the command
// once. If the timer has marked a hold before the release, the release ends the shuttle instead
// and no jump follows. Other commands run on the press, and their releases are left alone.
bool MVMainWindowController::handleApplicationShortcutKeyEvent(const MVKeyEvent& event, QWidget* sourceWindow)
{
    if (!isKeyEvent(event)) {
        return false;
    }
    MVMainWindowTransportShuttle& shuttle = *m_shuttle;
    // Repeats of a held jump key are swallowed whichever window delivers them. X11 repeats a
    // held key as release and press pairs: a repeated release must not end the hold, or a held
    // arrow would tap again and again instead of reaching the shuttle.
    if (event.isARepeat) {
        // Both checks come before the window test, so a repeat still belongs to the held key after
        // the focus has moved to another window.
        if (shuttle.isVideoShuttleActive()
            && currentShortcutMatches(shuttle.activeVideoShuttleCommandIdentifier(), event)) {
            return true;
        }
        if (currentShortcutMatches(shuttle.pendingDirectionalTransportCommandIdentifier(), event)) {
            return true;
        }
        // A repeated release that belongs to no held jump key ends here. A repeated press goes on,
        // so an ordinary command runs again for as long as its key is held.
        if (event.type == MVKeyEvent::KeyUp) {
            return false;
        }
    }
    if (!sourceWindowCanDriveApplicationShortcuts(sourceWindow)) {
        return false;
    }
    const std::string identifier = shortcutCommandIdentifierMatchingKeyEvent(event);
    if (identifier.empty()) {
        // A release that matches no shortcut still stops a running video shuttle, so the shuttle
        // does not go on after its key was let go in a form that no longer matches.
        if (event.type == MVKeyEvent::KeyUp && shuttle.isVideoShuttleActive()) {
            stopVideoShuttleIfNeeded();
            return true;
        }
        return false;
    }
    const bool holdable = shortcutCommandRequiresKeyUpHandling(identifier);
    if (event.type == MVKeyEvent::KeyUp) {
        if (!holdable) {
            return false;
        }
        // Both values are read before the timer is cancelled, so the choice below rests on the
        // state at the moment of release, whatever the cancelling resets.
        const bool wasPending = shuttle.pendingDirectionalTransportCommandIdentifier() == identifier;
        const bool triggeredHold = shuttle.pendingDirectionalTransportTriggeredHold();
        shuttle.cancelPendingDirectionalTransportHoldTimer();
        // A marked hold or an active shuttle means the key was held, so the shuttle ends and the
        // flag is cleared for the next tap. Otherwise the jump runs only if this same command was
        // pending. A release with neither does nothing but is still used up.
        if (triggeredHold || shuttle.isVideoShuttleActive()) {
            shuttle.endVideoShuttleWithCommandIdentifier(identifier, true);
            shuttle.setPendingDirectionalTransportTriggeredHold(false);
        } else if (wasPending) {
            performShortcutCommandWithIdentifier(identifier);
        }
        return true;
    }
    // Plain keys typed into an editable field are text, not commands.
    const auto shortcut = MVShortcutManager::sharedManager().shortcutForCommandIdentifier(identifier);
    // Shortcuts with further modifiers skip this test and work even while a text field has the
    // focus.
    if (sourceWindow != nullptr && shortcut && shortcut->usesOnlyTextInputModifiers()) {
        QWidget* focus = sourceWindow->focusWidget();
        // The window may not know its focus widget, so the application's is used instead, but only
        // if it lies in the same window.
        if (focus == nullptr && QApplication::focusWidget() != nullptr
            && QApplication::focusWidget()->window() == sourceWindow) {
            focus = QApplication::focusWidget();
        }
        // The key is left to the field. For a jump key this also means that no timer starts, so
        // its release does not find the command pending through this press.
        if (widgetTakesTyping(focus)) {
            return false;
        }
    }
    if (holdable) {
        shuttle.startDirectionalTransportHoldTimerForCommandIdentifier(identifier);
        return true;
    }
    // Any other command first ends a running shuttle, so that the two do not act on playback at
    // once.
    stopVideoShuttleIfNeeded();
    return performShortcutCommandWithIdentifier(identifier);
}

// The result tells whether the identifier stands for an action, not whether the action had an
// effect. An action whose hook is unset still gives true, and the key counts as used.
bool MVMainWindowController::performShortcutCommandWithIdentifier(const std::string& identifier)
{
    if (identifier.empty() || m_preparingForTermination) {
        return false;
    }
    const MVMenuAction action = MVMenuActionForShortcutCommandIdentifier(identifier);
    if (action == MVMenuAction::None) {
        return false;
    }
    performMenuAction(action);
    return true;
}

void MVMainWindowController::performMenuAction(MVMenuAction action)
{
    using Action = MVMenuAction;
    const MVMainWindowCommandHooks& hooks = mv_commandState()->hooks;
    // A hook that nobody has installed is skipped, since calling an empty std::function would
    // throw.
    const auto call = [](const std::function<void()>& hook) {
        if (hook) {
            hook();
        }
    };
    switch (action) {
    case Action::OpenDocument:
        // The shortcut path has already stopped the shuttle, but a direct call to this method has
        // not.
        stopVideoShuttleIfNeeded();
        openAudioDocument();
        return;
    case Action::OpenSettingsWindow:
    case Action::OpenPreferencesWindow:
        openSettingsWindow();
        return;
    case Action::CheckForUpdates:
        call(hooks.checkForUpdates);
        return;
    case Action::Terminate:
        if (m_requestTermination) {
            m_requestTermination();
        }
        return;
    case Action::TogglePlayback:
        togglePlayback();
        return;
    case Action::PreviousTrack:
        previousTrack();
        return;
    case Action::NextTrack:
        nextTrack();
        return;
    case Action::RewindTransportJump:
        rewindTransportJump();
        return;
    case Action::ForwardTransportJump:
        forwardTransportJump();
        return;
    case Action::ToggleTuningForkPlayback:
        call(hooks.toggleTuningForkPlayback);
        return;
    case Action::CycleSelectedPlaylistPlaybackMode:
        cycleSelectedPlaylistPlaybackMode();
        return;
    case Action::ToggleMute:
        toggleMute();
        return;
    case Action::ToggleGainLock:
        toggleGainLock();
        return;
    case Action::CycleAppearanceMode:
        call(hooks.cycleAppearanceMode);
        return;
    case Action::OpenMultichannelMatrixSettings:
        openMultichannelMatrixSettings();
        return;
    case Action::ToggleVideoWindowVisibility:
        call(hooks.toggleVideoWindowVisibility);
        return;
    case Action::FocusTrackSearchField:
        call(hooks.focusTrackSearchField);
        return;
    case Action::ShowCreatePlaylistDialog:
        showCreatePlaylistDialog();
        return;
    case Action::ShowRenamePlaylistDialog:
        showRenamePlaylistDialog();
        return;
    case Action::ConfirmDeleteSelectedPlaylist:
        confirmDeleteSelectedPlaylist();
        return;
    case Action::AddTracksToSelectedPlaylist:
        addTracksToSelectedPlaylist();
        return;
    case Action::ToggleSelectedPlaylistManagedState:
        call(hooks.toggleSelectedPlaylistManagedState);
        return;
    case Action::OpenSelectedManagedPlaylistFolder:
        call(hooks.openSelectedManagedPlaylistFolder);
        return;
    case Action::OpenSelectedTrackInFinder:
        openSelectedTrackInFinder();
        return;
    case Action::ConfirmRemoveSelectedTrackFromPlaylist:
        confirmRemoveSelectedTrackFromPlaylist();
        return;
    case Action::QueueSelectedTrackAsNext:
        queueSelectedTrackAsNext();
        return;
    case Action::AnalyzeTempoForSelectedTrack:
        call(hooks.analyzeTempoForSelectedTrack);
        return;
    case Action::ToggleSelectedTrackMeter:
        call(hooks.toggleSelectedTrackMeter);
        return;
    case Action::AnalyzeKeyForSelectedTrack:
        call(hooks.analyzeKeyForSelectedTrack);
        return;
    case Action::AnalyzeLoudnessForSelectedTrack:
        call(hooks.analyzeLoudnessForSelectedTrack);
        return;
    default:
        return;
    }
}

// Tries three ways in a fixed order: the installed hook, then the window opener, then the
// controller's own settings window. Only the first one present is used. The flag is false here and
// true in openMultichannelMatrixSettings, whose matching hook selects the audio settings.
void MVMainWindowController::openSettingsWindow()
{
    if (m_preparingForTermination) {
        return;
    }
    if (mv_commandState()->hooks.openPreferencesWindow) {
        mv_commandState()->hooks.openPreferencesWindow();
    } else if (m_settingsWindowOpener) {
        m_settingsWindowOpener(false);
    } else {
        mv_presentSettingsWindow(false);
    }
}

void MVMainWindowController::openMultichannelMatrixSettings()
{
    if (m_preparingForTermination) {
        return;
    }
    if (mv_commandState()->hooks.openPreferencesWindowSelectingAudio) {
        mv_commandState()->hooks.openPreferencesWindowSelectingAudio();
    } else if (m_settingsWindowOpener) {
        m_settingsWindowOpener(true);
    } else {
        mv_presentSettingsWindow(true);
    }
}

// An empty function brings back Qt's own answer for that question, because
// sourceWindowCanDriveApplicationShortcuts tests each provider separately.
void MVMainWindowController::setShortcutWindowStateProviders(
    std::function<bool()> applicationIsActive, std::function<QWidget*()> keyWindow)
{
    mv_commandState()->applicationIsActive = std::move(applicationIsActive);
    mv_commandState()->keyWindow = std::move(keyWindow);
}
