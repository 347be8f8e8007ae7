/*
 * Turns key events and menu actions into the main window's commands. A key event is matched to a
 * shortcut identifier, the identifier to an MVMenuAction, and performMenuAction carries that out;
 * menu items join at that last step. An action emits a signal, calls a helper object, or asks
 * through a sheet whose confirmation emits the signal. The two transport jumps need both press and
 * release, since the time between decides whether it was a tap or a hold. For menus,
 * itemValidationState collects the state from host, player and session anew at each call.
 */
#include "app/mainwindow/commands/MVMainWindowCommandPresenter.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUuid>
#include <algorithm>

#include "app/mainwindow/analysis/MVMainWindowAnalysisKinds.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/playback/MVMainWindowTransportShuttle.h"
#include "app/mainwindow/video/MVMainWindowVideoPresenter.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVMetadataTextDecoding.h"
#include "platform/MVNotFound.h"
#include "platform/MVText.h"
#include "playback/MVAudioPlayer.h"
#include "services/MVShortcutCommandDescriptor.h"
#include "services/MVShortcutManager.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/controls/MVTuningFork.h"
#include "ui/tracktable/MVTrackColumnHeaderView.h"

namespace {

bool isKeyEvent(const MVKeyEvent& event)
{
    return event.type == MVKeyEvent::KeyDown || event.type == MVKeyEvent::KeyUp;
}

// Looks the shortcut up at the time of the event, so a changed assignment applies at once. An
// empty identifier, as when no jump is held, matches nothing.
bool currentShortcutMatches(const std::string& identifier, const MVKeyEvent& event)
{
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
        // A read-only field takes no text, so plain keys pressed in it still work as commands.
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

// Whether a focused control moves itself with the key: a slider its arrows, Home, End and the
// page keys; a spin box or a drop-down its up, down and page keys. Key codes as the window's
// key events carry them.
bool widgetMovesWithKey(QWidget* widget, uint16_t keyCode)
{
    constexpr uint16_t kLeft = 123, kRight = 124, kDown = 125, kUp = 126;
    constexpr uint16_t kHome = 115, kPageUp = 116, kEnd = 119, kPageDown = 121;
    const bool vertical = keyCode == kUp || keyCode == kDown || keyCode == kPageUp || keyCode == kPageDown;
    // A disabled control does not react to keys, so it has no claim to them either.
    if (widget == nullptr || !widget->isEnabled()) {
        return false;
    }
    if (qobject_cast<QAbstractSlider*>(widget) != nullptr) {
        return vertical || keyCode == kLeft || keyCode == kRight || keyCode == kHome || keyCode == kEnd;
    }
    if (qobject_cast<QAbstractSpinBox*>(widget) != nullptr || qobject_cast<QComboBox*>(widget) != nullptr) {
        return vertical;
    }
    // The column header walks its columns.
    if (qobject_cast<MVTrackColumnHeaderView*>(widget) != nullptr) {
        return keyCode == kLeft || keyCode == kRight || keyCode == kHome || keyCode == kEnd;
    }
    return false;
}

// Checks the range itself, so callers can pass what indexOfItem returned without testing it first.
MVPlaylistItemPtr trackAtIndex(int64_t trackIndex, const MVPlaylistPtr& playlist)
{
    if (!playlist || trackIndex < 0 || trackIndex >= int64_t(playlist->items().size())) {
        return nullptr;
    }
    return playlist->items()[size_t(trackIndex)];
}

std::string managedTaskRunningMessage()
{
    return MVLocalizedPair(
        "当前已有本地托管任务正在执行，请稍候。", "A managed-library task is already running. Please wait.");
}

std::string emptyNameMessage()
{
    return MVLocalizedPair("歌单名称不能为空。", "Playlist name cannot be empty.");
}

std::string selectTrackFirstMessage()
{
    return MVLocalizedPair("请先选择一首歌曲。", "Please select a track first.");
}

// Prefers the title, but not one that is empty or looks wrongly decoded; then the file name stands
// in. Without a URL the name is empty. The item must not be null.
std::string displayNameForItem(const MVPlaylistItemPtr& item)
{
    if (item->title() && !item->title()->empty() && !MVMetadataStringLooksCorrupted(item->title())) {
        return *item->title();
    }
    const auto url = item->resolvedFileURL();
    return url ? url->lastPathComponent() : std::string();
}

} // namespace

// When several commands share a key, a jump wins wherever it stands in the table; otherwise the
// first match does. For matches A, B and the rewind jump, in that order, the answer is the rewind
// jump; for A and B alone it is A. An empty string means no match.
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
        if (MVMainWindowCommandPresenter::shortcutCommandRequiresKeyUpHandling(identifier)) {
            return identifier;
        }
        // The loop goes on after the first match, since a jump may still follow.
        if (first.empty()) {
            first = identifier;
        }
    }
    return first;
}

// The host, player, session, working set and termination state are kept as references and not
// owned, so they have to outlive this object.
MVMainWindowCommandPresenter::MVMainWindowCommandPresenter(MVMainWindowCommandPresenterHost& host,
    const MVWindowTermination& termination, const MVAudioPlayer& player, const MVPlaybackSession& playbackSession,
    const MVPlaylistWorkingSet& workingSet, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_termination(termination)
    , m_player(player)
    , m_playbackSession(playbackSession)
    , m_workingSet(workingSet)
{
}

MVMainWindowCommandPresenter::~MVMainWindowCommandPresenter() = default;

// ---- Key commands ----

void MVMainWindowCommandPresenter::setShortcutWindowStateProviders(
    std::function<bool()> applicationIsActive, std::function<QWidget*()> keyWindow)
{
    // An empty function brings back Qt's own answer for that question; the two can be replaced
    // independently.
    m_applicationIsActive = std::move(applicationIsActive);
    m_keyWindow = std::move(keyWindow);
}

// The source must be the active window, and must be either the main window or the video window.
// Keys from a settings window or a sheet are therefore left to that window.
bool MVMainWindowCommandPresenter::sourceWindowCanDriveApplicationShortcuts(QWidget* sourceWindow) const
{
    const bool active = m_applicationIsActive ? m_applicationIsActive()
                                              : QGuiApplication::applicationState() == Qt::ApplicationActive;
    QWidget* keyWindow = m_keyWindow ? m_keyWindow() : QApplication::activeWindow();
    QWidget* window = m_host.commandPresenterWindow();
    if (!active || window == nullptr || sourceWindow == nullptr || sourceWindow != keyWindow) {
        return false;
    }
    // An open menu (the bar's, a context menu, a drop-down's list) or the bar holding the
    // keyboard owns the keys: its arrows and letters, passed on to the bar inside the window,
    // are never jumps.
    if (QApplication::activePopupWidget() != nullptr
        || qobject_cast<QMenuBar*>(QApplication::focusWidget()) != nullptr) {
        return false;
    }
    if (sourceWindow == window) {
        return true;
    }
    // A video window that does not exist is no match, because sourceWindow is known to be non-null
    // here.
    return sourceWindow == m_host.commandPresenterVideo().videoWindow();
}

// These two commands mean one thing when tapped and another when held, so the press alone cannot
// decide; the others run on the press.
bool MVMainWindowCommandPresenter::shortcutCommandRequiresKeyUpHandling(const std::string& identifier)
{
    return identifier == MVShortcutCommandRewindJump || identifier == MVShortcutCommandForwardJump;
}

// The order of the manager's descriptors serves as the table order, so it decides which command
// wins a shared key.
std::string MVMainWindowCommandPresenter::shortcutCommandIdentifierMatchingKeyEvent(const MVKeyEvent& event) const
{
    const MVShortcutManager& manager = MVShortcutManager::sharedManager();
    std::vector<std::string> identifiers;
    identifiers.reserve(manager.commandDescriptors().size());
    for (const MVShortcutCommandDescriptor& descriptor : manager.commandDescriptors()) {
        identifiers.push_back(descriptor.identifier());
    }
    return MVShortcutCommandIdentifierMatchingKeyEvent(
        identifiers,
        [&manager](const std::string& identifier) { return manager.shortcutForCommandIdentifier(identifier); }, event);
}

// Returns true when the event is used up and must go no further. For a jump the press only starts
// the hold timer, and the release either ends the shuttle or performs the single jump. Other
// commands run on the press, and their release is passed on.
bool MVMainWindowCommandPresenter::handleApplicationShortcutKeyEvent(const MVKeyEvent& event, QWidget* sourceWindow)
{
    if (!isKeyEvent(event)) {
        return false;
    }
    MVMainWindowTransportShuttle& shuttle = m_host.commandPresenterShuttle();
    // Repeats of a held jump key are swallowed whichever window delivers them. X11 repeats a
    // held key as release and press pairs: a repeated release must not end the hold, or a held
    // arrow would tap again and again instead of reaching the shuttle.
    if (event.isARepeat) {
        if (shuttle.isVideoShuttleActive()
            && currentShortcutMatches(shuttle.activeVideoShuttleCommandIdentifier(), event)) {
            return true;
        }
        if (currentShortcutMatches(shuttle.pendingDirectionalTransportCommandIdentifier(), event)) {
            return true;
        }
        // Other repeated releases are passed on. A repeated press that belongs to no held jump
        // continues below as a first press would, so holding the key repeats its command.
        if (event.type == MVKeyEvent::KeyUp) {
            return false;
        }
    }
    if (!sourceWindowCanDriveApplicationShortcuts(sourceWindow)) {
        return false;
    }
    const std::string identifier = shortcutCommandIdentifierMatchingKeyEvent(event);
    if (identifier.empty()) {
        // The release may match no command although the press did, for instance when a modifier
        // was let go first. The shuttle is stopped here, or it would run on with no key held.
        if (event.type == MVKeyEvent::KeyUp && shuttle.isVideoShuttleActive()) {
            shuttle.stopVideoShuttleIfNeeded();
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
        // state at the moment of release.
        const bool wasPending = shuttle.pendingDirectionalTransportCommandIdentifier() == identifier;
        const bool triggeredHold = shuttle.pendingDirectionalTransportTriggeredHold();
        shuttle.cancelPendingDirectionalTransportHoldTimer();
        // After a hold the release ends the shuttle and makes no jump. Released before the timer
        // fired, the key was a tap and the jump is performed once. In either case the release is
        // used up, even if nothing was pending.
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
    // A shortcut with a modifier that typing does not use skips this block and works even while a
    // field has the keyboard.
    if (sourceWindow != nullptr && shortcut && shortcut->usesOnlyTextInputModifiers()) {
        QWidget* focus = sourceWindow->focusWidget();
        // The window may not know a focus widget of its own; then the application's is used,
        // provided it lies in the same window.
        if (focus == nullptr && QApplication::focusWidget() != nullptr
            && QApplication::focusWidget()->window() == sourceWindow) {
            focus = QApplication::focusWidget();
        }
        // Nor is Space on a button the keyboard reached: it presses that button (on the column
        // header it sorts by the current column).
        const bool pressesButton = (qobject_cast<QAbstractButton*>(focus) != nullptr
                                       || qobject_cast<MVTrackColumnHeaderView*>(focus) != nullptr)
            && event.charactersIgnoringModifiers == " " && event.modifierFlags == 0;
        // And a focused slider, spin box or drop-down moves itself with its own keys.
        if (widgetTakesTyping(focus) || pressesButton || widgetMovesWithKey(focus, event.keyCode)) {
            return false;
        }
    }
    // Nothing moves yet: the timer and the release decide between shuttle and jump.
    if (holdable) {
        shuttle.startDirectionalTransportHoldTimerForCommandIdentifier(identifier);
        return true;
    }
    // Any other command ends a running shuttle before it acts.
    shuttle.stopVideoShuttleIfNeeded();
    return performShortcutCommandWithIdentifier(identifier);
}

// True means that the identifier stands for an action, not that the action had an effect. False
// lets the key event travel on, which is also what happens while the application prepares to end.
bool MVMainWindowCommandPresenter::performShortcutCommandWithIdentifier(const std::string& identifier)
{
    if (identifier.empty() || m_termination.isPreparing()) {
        return false;
    }
    const MVMenuAction action = MVMenuActionForShortcutCommandIdentifier(identifier);
    if (action == MVMenuAction::None) {
        return false;
    }
    performMenuAction(action);
    return true;
}

// ---- Menu items ----

void MVMainWindowCommandPresenter::performMenuAction(MVMenuAction action)
{
    using Action = MVMenuAction;
    // Analysis actions are recognised by their table and handled first, so the switch needs no
    // case for them. Without an analysis object they do nothing.
    if (MVAnalysisKindCommandForAction(action) != nullptr) {
        if (m_analysis != nullptr) {
            m_analysis->performAnalysisCommand(action);
        }
        return;
    }
    switch (action) {
    case Action::OpenDocument:
        m_host.commandPresenterShuttle().stopVideoShuttleIfNeeded();
        emit openDocumentRequested();
        return;
    case Action::OpenSettingsWindow:
    case Action::OpenPreferencesWindow:
        openSettingsWindow();
        return;
    case Action::CheckForUpdates:
        if (m_application != nullptr) {
            m_application->checkForUpdates();
        }
        return;
    case Action::Terminate:
        emit terminationRequested();
        return;
    case Action::TogglePlayback:
        emit playbackToggleRequested();
        return;
    case Action::PreviousTrack:
        emit previousTrackRequested();
        return;
    case Action::NextTrack:
        emit nextTrackRequested();
        return;
    case Action::RewindTransportJump:
        emit rewindTransportJumpRequested();
        return;
    case Action::ForwardTransportJump:
        emit forwardTransportJumpRequested();
        return;
    case Action::ToggleTuningForkPlayback:
        emit tuningForkToggleRequested();
        return;
    case Action::CycleSelectedPlaylistPlaybackMode:
        emit playlistPlaybackModeCycleRequested();
        return;
    case Action::ToggleMute:
        emit muteToggleRequested();
        return;
    case Action::ToggleGainLock:
        emit gainLockToggleRequested();
        return;
    case Action::CycleAppearanceMode:
        // Checked here as well because a menu action does not pass the termination check in
        // performShortcutCommandWithIdentifier.
        if (!m_termination.isPreparing()) {
            emit appearanceModeCycleRequested();
        }
        return;
    case Action::OpenMultichannelMatrixSettings:
        openMultichannelMatrixSettings();
        return;
    case Action::ToggleVideoWindowVisibility:
        m_host.commandPresenterVideo().toggleVideoWindowVisibility();
        return;
    case Action::FocusTrackSearchField:
        if (m_trackSearch != nullptr) {
            m_trackSearch->focusTrackSearchFieldFromShortcut();
        }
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
        // Emits the same signal as OpenDocument; it carries no argument, so the receiver cannot
        // tell which of the two asked.
        emit openDocumentRequested();
        return;
    case Action::ToggleSelectedPlaylistManagedState:
        if (m_managedLibrary != nullptr) {
            m_managedLibrary->toggleSelectedPlaylistManagedState();
        }
        return;
    case Action::OpenSelectedManagedPlaylistFolder:
        if (m_managedLibrary != nullptr) {
            m_managedLibrary->openSelectedManagedPlaylistFolder();
        }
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
    default:
        return;
    }
}

// Any index outside the list, negative ones included, gives null, so a missing selection needs no
// separate test.
MVPlaylistPtr MVMainWindowCommandPresenter::mv_playlistAtIndex(int64_t index) const
{
    const auto& playlists = m_workingSet.playlists();
    if (index < 0 || index >= int64_t(playlists.size())) {
        return nullptr;
    }
    return playlists[size_t(index)];
}

MVPlaylistPtr MVMainWindowCommandPresenter::mv_selectedPlaylist() const
{
    return mv_playlistAtIndex(m_host.commandPresenterSelectedPlaylistIndex());
}

// Without a managed library object no task can be running, so the commands that wait for one are
// not held up.
bool MVMainWindowCommandPresenter::mv_managedLibraryTaskRunning() const
{
    return m_managedLibrary != nullptr && m_managedLibrary->managedLibraryOperationInProgress();
}

// Reports the selected playlist only if a track can be resolved in it, so a valid index here means
// that commandSelectedTrack is not null.
int64_t MVMainWindowCommandPresenter::commandSelectedTrackPlaylistIndex() const
{
    return commandSelectedTrack() ? m_host.commandPresenterSelectedPlaylistIndex() : MVNotFound;
}

// The current table row is not taken as the playlist index: the row gives the visible item, and
// the item is looked up in the playlist. If the rows show items 4 and 9, row 1 gives 9.
int64_t MVMainWindowCommandPresenter::commandSelectedTrackIndex() const
{
    const MVPlaylistPtr playlist = mv_selectedPlaylist();
    if (!playlist) {
        return MVNotFound;
    }
    const int64_t index = playlist->indexOfItem(
        m_host.commandPresenterVisibleTrackItemAtRow(m_host.commandPresenterCurrentTrackRow(), playlist).get());
    return trackAtIndex(index, playlist) ? index : MVNotFound;
}

// Resolves the row in the same way as commandSelectedTrackIndex, so the two agree as long as the
// selection does not change between the calls.
MVPlaylistItemPtr MVMainWindowCommandPresenter::commandSelectedTrack() const
{
    const MVPlaylistPtr playlist = mv_selectedPlaylist();
    if (!playlist) {
        return nullptr;
    }
    const int64_t index = playlist->indexOfItem(
        m_host.commandPresenterVisibleTrackItemAtRow(m_host.commandPresenterCurrentTrackRow(), playlist).get());
    return trackAtIndex(index, playlist);
}

MVMainWindowItemValidationState MVMainWindowCommandPresenter::itemValidationState() const
{
    const bool preparingForTermination = m_termination.isPreparing();

    MVMainWindowItemValidationState state;
    state.preparingForTermination = preparingForTermination;
    state.hasWindow = m_host.commandPresenterWindow() != nullptr;

    const int64_t selectedIndex = m_host.commandPresenterSelectedPlaylistIndex();
    const MVPlaylistPtr playlist = mv_playlistAtIndex(selectedIndex);
    state.hasSelectedPlaylist = playlist != nullptr;
    if (playlist) {
        state.selectedPlaylistIsTemporary = playlist->isTemporary();
        state.selectedPlaylistIsManaged = playlist->isManaged();
        const auto& folder = playlist->managedFolderURL();
        // A managed folder counts only if it is a file URL with a path; a playlist marked as
        // managed may lack one.
        state.selectedPlaylistHasManagedFolderPath = folder && folder->isFileURL() && !folder->path().empty();
        state.selectedPlaylistPlaybackMode = playlist->playbackMode();
        state.selectedPlaylistHasPlayableTracks = m_host.commandPresenterPlaylistHasPlayableTracks(playlist);
    }
    // Counts the selected indexes, which can be several even though one playlist index is treated
    // as the current one.
    state.singlePlaylistSelected = m_host.commandPresenterSelectedPlaylistIndexes().size() == 1;
    state.managedLibraryTaskRunning = mv_managedLibraryTaskRunning();

    state.hasLoadedMedia = m_player.currentURL().has_value();
    state.playerState = static_cast<int64_t>(m_player.state());
    state.duration = m_player.duration();
    state.volume = m_player.volume();
    state.gainUnlocked = m_player.isGainUnlocked();
    const int64_t playbackPlaylist = m_playbackSession.playingPlaylistIndex();
    // Previous and next follow the playlist that is playing; the selected one is used only when
    // none is. Browsing another playlist therefore does not change whether they are enabled.
    const MVPlaylistPtr navigation
        = mv_playlistAtIndex(playbackPlaylist != MVNotFound ? playbackPlaylist : selectedIndex);
    state.canNavigate = m_host.commandPresenterPlaylistHasPlayableTracks(navigation);

    const MVPlaylistItemPtr track = commandSelectedTrack();
    const int64_t trackPlaylistIndex = commandSelectedTrackPlaylistIndex();
    const int64_t trackIndex = commandSelectedTrackIndex();
    state.hasSelectedTrack = track != nullptr;
    state.selectedTrackIsPlayable = track && track->isPlayable();
    if (track) {
        const auto url = track->resolvedFileURL();
        state.selectedTrackHasFileURL = url && url->isFileURL();
    }
    state.hasTrackRowSelection = !m_host.commandPresenterSelectedTrackRows().empty();
    // The selected track is the playing one if both indexes agree and no detached item plays. With
    // playlist 2, track 5 playing, that same track cannot be queued, but it can once a detached
    // item is playing instead.
    const bool playingNow = trackPlaylistIndex == m_playbackSession.playingPlaylistIndex()
        && trackIndex == m_playbackSession.playingTrackIndex() && !m_playbackSession.detachedItem();
    // The same conditions are tested again in queueSelectedTrackAsNext, so a change to one belongs
    // in both.
    state.canQueueAsNext = state.selectedTrackIsPlayable && state.hasLoadedMedia && trackPlaylistIndex != MVNotFound
        && trackIndex != MVNotFound && !playingNow;

    state.tuningForkAvailable = MVTuningForkAudioURL().has_value();
    state.tuningForkActive = m_host.commandPresenterTuningForkActive();
    state.canToggleVideoWindow
        = !preparingForTermination && m_host.commandPresenterVideo().canToggleVideoWindowVisibility();
    state.videoWindowVisible = m_host.commandPresenterVideo().isVideoWindowVisible();
    state.hasTrackSearchField = m_trackSearch != nullptr && m_trackSearch->canFocusTrackSearchField();
    // One entry is added for each kind, in order, so the position in the list is the kind's
    // number. Without an analysis object all are false.
    for (size_t kind = 0; kind < MVMainWindowAnalysisKinds::count; ++kind) {
        state.analysisRunning.push_back(m_analysis != nullptr && m_analysis->analysisOfKindRunning(kind));
    }
    state.canCycleAppearance = true;
    state.canRunAnalysisCommands = m_analysis != nullptr;
    // What depends on a helper object is offered only while that object is set, matching the null
    // checks in performMenuAction.
    state.canToggleManagedState = state.canOpenManagedFolder = m_managedLibrary != nullptr;
    state.canOpenSettings = state.canOpenMatrixSettings = m_application != nullptr;
    return state;
}

// A caller that needs only the enabled state passes null for the title, and the validation is told
// that no title is wanted.
bool MVMainWindowCommandPresenter::validateUserInterfaceItem(
    MVMenuAction action, const std::string& representedIdentifier, std::optional<std::string>* title)
{
    const MVItemValidation validation
        = MVValidateMainWindowItem(itemValidationState(), action, representedIdentifier, title != nullptr);
    if (title != nullptr) {
        *title = validation.title;
    }
    return validation.enabled;
}

// ---- The settings window ----

void MVMainWindowCommandPresenter::openSettingsWindow()
{
    if (m_termination.isPreparing()) {
        return;
    }
    // The application object opens the window if there is one; otherwise the signal asks its
    // receiver to. The argument tells the plain request, false, from the one for the audio
    // settings, true.
    if (m_application != nullptr) {
        m_application->openPreferencesWindow();
    } else {
        emit settingsWindowRequested(false);
    }
}

void MVMainWindowCommandPresenter::openMultichannelMatrixSettings()
{
    if (m_termination.isPreparing()) {
        return;
    }
    if (m_application != nullptr) {
        m_application->openPreferencesWindowSelectingAudio();
    } else {
        emit settingsWindowRequested(true);
    }
}

// ---- Sheets and revealing ----

void MVMainWindowCommandPresenter::setCommandSheetPresenter(MVCommandSheetPresenter presenter)
{
    // An empty presenter restores the built-in dialog, since mv_presentSheet falls back to it.
    m_sheetPresenter = std::move(presenter);
}

void MVMainWindowCommandPresenter::setFileRevealer(std::function<void(const MVURL&)> revealer)
{
    m_fileRevealer = std::move(revealer);
}

void MVMainWindowCommandPresenter::revealFileInFileManager(const MVURL& url) const
{
    // Without a replacement the platform's file manager is used.
    if (m_fileRevealer) {
        m_fileRevealer(url);
    } else {
        MVRevealFileInFileManager(url);
    }
}

// The completion runs only for the first button, so callers need not look at the code and the
// first button must be the confirming one. Since the pointer is tested before the completion is
// called, completions may capture the presenter directly.
void MVMainWindowCommandPresenter::mv_presentSheet(const MVCommandSheet& sheet, MVCommandSheetCompletion completion)
{
    // The answer comes when the sheet ends: a confirmation after this presenter or termination
    // began does nothing.
    QPointer<MVMainWindowCommandPresenter> weak(this);
    // The completion is moved into the guard, which then owns what it captured until the sheet is
    // answered.
    auto guarded = [weak, completion = std::move(completion)](int64_t code, const std::string& text) {
        if (!weak || code != MVAlertFirstButtonReturn || weak->m_termination.isPreparing()) {
            return;
        }
        completion(code, text);
    };
    (m_sheetPresenter ? m_sheetPresenter : MVPresentCommandSheet)(m_host.commandPresenterWindow(), sheet, guarded);
}

// ---- Playlist commands: each asks through a sheet and checks its own preconditions ----

void MVMainWindowCommandPresenter::showCreatePlaylistDialog()
{
    if (m_termination.isPreparing()) {
        return;
    }
    MVCommandSheet sheet;
    sheet.message = MVLocalizedPair("新建歌单", "New Playlist");
    sheet.informativeText = MVLocalizedPair("输入歌单名称", "Enter a playlist name");
    sheet.buttons = {MVLocalizedPair("创建", "Create"), MVLocalizedPair("取消", "Cancel")};
    sheet.hasTextField = true;
    sheet.fieldPlaceholder = MVLocalizedPair("例如：收藏 / 跑步 / 夜间", "Example: Favorites / Running / Night");
    mv_presentSheet(sheet, [this](int64_t, const std::string& text) {
        // Spaces and line breaks around the name are dropped: "  Night " creates "Night", and a
        // name of spaces alone is refused with an error. The sheet has ended by then and is not
        // shown again.
        const std::string name = MVTextTrimmingWhitespaceAndNewlines(text);
        if (name.empty()) {
            m_host.commandPresenterShowError(emptyNameMessage());
            return;
        }
        emit playlistCreationRequested(name);
    });
}

void MVMainWindowCommandPresenter::showRenamePlaylistDialog()
{
    if (m_termination.isPreparing()) {
        return;
    }
    // Renaming waits for a running managed-library task; the check comes before the sheet, so the
    // user is not asked in vain.
    if (mv_managedLibraryTaskRunning()) {
        m_host.commandPresenterShowError(managedTaskRunningMessage());
        return;
    }
    const MVPlaylistPtr playlist = mv_selectedPlaylist();
    if (!playlist || playlist->isTemporary()) {
        m_host.commandPresenterShowError(MVLocalizedPair("“临时”歌单不能重命名，请先选择一个保存的歌单。",
            "The Temporary playlist cannot be renamed. Please select a saved playlist first."));
        return;
    }
    MVCommandSheet sheet;
    sheet.message = MVLocalizedPair("重命名歌单", "Rename Playlist");
    sheet.informativeText = MVLocalizedPair("输入新的歌单名称", "Enter a new playlist name");
    sheet.buttons = {MVLocalizedPair("保存", "Save"), MVLocalizedPair("取消", "Cancel")};
    sheet.hasTextField = true;
    sheet.fieldText = playlist->name();
    // The playlist itself is captured, not its index, so the answer reaches the one the question
    // was about even if the selection changes meanwhile.
    mv_presentSheet(sheet, [this, playlist](int64_t, const std::string& text) {
        const std::string name = MVTextTrimmingWhitespaceAndNewlines(text);
        if (name.empty()) {
            m_host.commandPresenterShowError(emptyNameMessage());
            return;
        }
        emit playlistRenameRequested(playlist, name);
    });
}

// Works on the whole playlist selection, not just the current one, and asks once for all of them.
void MVMainWindowCommandPresenter::confirmDeleteSelectedPlaylist()
{
    if (m_termination.isPreparing()) {
        return;
    }
    if (mv_managedLibraryTaskRunning()) {
        m_host.commandPresenterShowError(managedTaskRunningMessage());
        return;
    }
    // Temporary playlists and invalid indexes are left out silently as long as something remains.
    // From a selection of 0, 2 and 3 with 0 temporary, 2 and 3 are kept and the question speaks of
    // two.
    MVIndexSet kept;
    for (int64_t index : m_host.commandPresenterSelectedPlaylistIndexes()) {
        const MVPlaylistPtr playlist = mv_playlistAtIndex(index);
        if (playlist && !playlist->isTemporary()) {
            kept.insert(index);
        }
    }
    if (kept.empty()) {
        m_host.commandPresenterShowError(MVLocalizedPair("“临时”歌单不能删除，请先选择一个保存的歌单。",
            "The Temporary playlist cannot be deleted. Please select a saved playlist first."));
        return;
    }
    MVCommandSheet sheet;
    sheet.warning = true;
    sheet.message = MVLocalizedPair("删除歌单", "Delete Playlist");
    if (kept.size() == 1) {
        // The index can be used without a null test because the loop above kept only those that
        // led to a playlist.
        std::string name = mv_playlistAtIndex(*kept.begin())->name();
        if (name.empty()) {
            name = MVLocalizedPair("未命名歌单", "Untitled Playlist");
        }
        sheet.informativeText = MVLocalizedFormat("确定要删除“%@”吗？此操作无法撤销。",
            "Are you sure you want to delete \"%@\"? This action cannot be undone.", name);
    } else {
        sheet.informativeText = MVLocalizedFormat("确定要删除选中的 %lu 个歌单吗？此操作无法撤销。",
            "Are you sure you want to delete the selected %lu playlists? This action cannot be undone.",
            uint64_t(kept.size()));
    }
    sheet.buttons = {MVLocalizedPair("删除", "Delete"), MVLocalizedPair("取消", "Cancel")};
    // The indexes are copied as they were when the question was asked; the receiver gets exactly
    // the playlists it named, by position.
    mv_presentSheet(sheet, [this, kept](int64_t, const std::string&) { emit playlistDeletionRequested(kept); });
}

// ---- Track commands ----

void MVMainWindowCommandPresenter::openSelectedTrackInFinder()
{
    if (m_termination.isPreparing()) {
        return;
    }
    const MVPlaylistItemPtr track = commandSelectedTrack();
    const std::optional<MVURL> url = track ? track->resolvedFileURL() : std::nullopt;
    // The URL has to be a local file with a path; whether the file exists is not tested here.
    if (!url || !url->isFileURL() || url->path().empty()) {
        m_host.commandPresenterShowError(MVLocalizedPair("无法定位该音频文件。", "Unable to locate this audio file."));
        return;
    }
    revealFileInFileManager(*url);
}

// Takes the selected rows, chooses one as the anchor, and translates them all into playlist
// indexes before asking. The receiver gets the anchor item with its index and the full list of
// indexes.
void MVMainWindowCommandPresenter::confirmRemoveSelectedTrackFromPlaylist()
{
    if (m_termination.isPreparing()) {
        return;
    }
    const MVPlaylistPtr playlist = mv_selectedPlaylist();
    const MVIndexSet rows = m_host.commandPresenterSelectedTrackRows();
    if (!playlist || rows.empty()) {
        m_host.commandPresenterShowError(selectTrackFirstMessage());
        return;
    }
    const int64_t focused = m_host.commandPresenterCurrentTrackRow();
    // The focused row is the anchor only if it is part of the selection; otherwise the set's first
    // row is. With rows 3, 5 and 8 selected, focus on 5 gives 5.
    const int64_t anchorRow = focused != MVNotFound && rows.contains(focused) ? focused : *rows.begin();
    const MVPlaylistItemPtr anchorItem = m_host.commandPresenterVisibleTrackItemAtRow(anchorRow, playlist);
    const int64_t anchorIndex = playlist->indexOfItem(anchorItem.get());
    std::vector<int64_t> itemIndexes;
    for (int64_t row : rows) {
        const int64_t index = playlist->indexOfItem(m_host.commandPresenterVisibleTrackItemAtRow(row, playlist).get());
        // A row whose item is not found in the playlist is skipped, and the others can still be
        // removed.
        if (index != MVNotFound) {
            itemIndexes.push_back(index);
        }
    }
    // std::unique drops only neighbouring duplicates, so the list has to be sorted first: 7, 2, 7
    // becomes 2, 7. The receiver thus gets each index once, in ascending order.
    std::sort(itemIndexes.begin(), itemIndexes.end());
    itemIndexes.erase(std::unique(itemIndexes.begin(), itemIndexes.end()), itemIndexes.end());
    // The anchor has to resolve too, as the question for a single row names it and the signal
    // carries it.
    if (!anchorItem || anchorIndex == MVNotFound || itemIndexes.empty()) {
        m_host.commandPresenterShowError(selectTrackFirstMessage());
        return;
    }
    MVCommandSheet sheet;
    sheet.warning = true;
    sheet.message = MVLocalizedPair("从歌单中删除", "Remove from Playlist");
    if (rows.size() < 2) {
        sheet.informativeText = MVLocalizedFormat("确定要把“%@”从“%@”中移除吗？", "Remove \"%@\" from \"%@\"?",
            displayNameForItem(anchorItem), playlist->name());
    } else {
        sheet.informativeText = MVLocalizedFormat("确定要把选中的 %lu 首歌曲从“%@”中移除吗？",
            "Remove the selected %lu tracks from \"%@\"?", uint64_t(rows.size()), playlist->name());
    }
    sheet.buttons = {MVLocalizedPair("删除", "Delete"), MVLocalizedPair("取消", "Cancel")};
    // Item, index and list are copied, so the answer applies to the rows selected when the sheet
    // opened, not to a later selection.
    mv_presentSheet(sheet, [this, anchorItem, anchorIndex, itemIndexes](int64_t, const std::string&) {
        emit trackRemovalRequested(anchorItem, anchorIndex, itemIndexes);
    });
}

// An unplayable or missing track is reported to the user. The later checks, for nothing loaded and
// for the track that is already playing, return without a message.
void MVMainWindowCommandPresenter::queueSelectedTrackAsNext()
{
    if (m_termination.isPreparing()) {
        return;
    }
    const MVPlaylistItemPtr track = commandSelectedTrack();
    if (!track || !track->isPlayable()) {
        m_host.commandPresenterShowError(
            MVLocalizedPair("这首歌曲当前不可播放。", "This track is currently unavailable for playback."));
        return;
    }
    const int64_t playlistIndex = commandSelectedTrackPlaylistIndex();
    const int64_t trackIndex = commandSelectedTrackIndex();
    if (!m_player.currentURL() || playlistIndex == MVNotFound || trackIndex == MVNotFound) {
        return;
    }
    // The playing track is not queued behind itself. While a detached item plays, the indexes do
    // not describe what is heard, so the track may be queued.
    if (playlistIndex == m_playbackSession.playingPlaylistIndex() && trackIndex == m_playbackSession.playingTrackIndex()
        && !m_playbackSession.detachedItem()) {
        return;
    }
    const MVPlaylistPtr playlist = mv_playlistAtIndex(playlistIndex);
    // The signal names the item and the playlist's identifier, not positions, so later reordering
    // does not make it mean another track.
    emit trackQueueRequested(trackAtIndex(trackIndex, playlist), playlist ? playlist->playlistID() : std::string());
}
