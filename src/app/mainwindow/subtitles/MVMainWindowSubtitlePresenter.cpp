/*
 * Binds subtitle files to tracks and keeps the subtitle window in step with the playing track. A
 * session starts when a sync sees another track or is forced; it looks the file up on the subtitle
 * queue, comes back to the main thread, loads the document the same way and then shows the cue for
 * the playback time. Each session takes a new request number, and an answer carrying an older
 * number is dropped. Importing or removing a file writes to the association store first and then
 * forces a sync, because the session takes its file from the store alone.
 */
#include "app/mainwindow/subtitles/MVMainWindowSubtitlePresenter.h"

#include <QApplication>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/playback/MVPlaybackPositionMemory.h"
#include "app/mainwindow/subtitles/MVSubtitleTrackKeys.h"
#include "foundation/MVFileLocation.h"
#include "foundation/MVLibraryErrorDetail.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVSecurityScopedAccess.h"
#include "foundation/MVSupportedMediaTypes.h"
#include "library/MVSubtitleAssociationStore.h"
#include "library/MVSubtitleDocument.h"
#include "playback/MVAudioPlayer.h"
#include "ui/video/MVSubtitleWindowController.h"

namespace {

// Reported in the subtitle document's error domain when a load gets no usable file URL, so callers
// handle it like a parse failure.
constexpr int64_t kSubtitlePathInvalidCode = 5;

// The track's explicit file, else (unless the user removed the association) its sidecar. Reads
// the store and lists the track's folder: any thread but the interface's.
std::optional<MVURL> resolvedSubtitleFileURLInStore(MVSubtitleAssociationStore& store, const MVPlaylistItemPtr& item)
{
    if (!item) {
        return std::nullopt;
    }
    const std::vector<std::string> keys = MVSubtitleAssociationKeysForTrackItem(item);
    if (std::optional<MVURL> explicitURL = store.subtitleFileURLForTrackAssociationKeys(keys)) {
        return explicitURL;
    }
    // Asked before the folder is searched: otherwise a sidecar the user removed would be found
    // again at the next lookup.
    if (store.subtitleAssociationIsExplicitlyDisabledForTrackAssociationKeys(keys)) {
        return std::nullopt;
    }
    return MVAutoDetectedSubtitleURLForCandidateAudioURLs(MVSubtitleCandidateAudioURLsForTrackItem(item));
}

} // namespace

// The host, the termination, the position memory and the store are held by reference and must
// outlive the presenter. The player may be null: the playback time then counts as 0. No window is
// made here; the first need for one makes it.
MVMainWindowSubtitlePresenter::MVMainWindowSubtitlePresenter(MVMainWindowSubtitleHost& host,
    const MVWindowTermination& termination, std::shared_ptr<const MVAudioPlayer> player,
    const MVPlaybackPositionMemory& position, MVDispatchQueuePtr subtitleQueue, MVSubtitleAssociationStore& store,
    MVAlertPresenter alertPresenter, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_termination(termination)
    , m_player(std::move(player))
    , m_position(position)
    , m_queue(std::move(subtitleQueue))
    , m_store(store)
    , m_alertPresenter(std::move(alertPresenter))
{
}

MVMainWindowSubtitlePresenter::~MVMainWindowSubtitlePresenter() = default;

bool MVMainWindowSubtitlePresenter::isSubtitleFileURL(const MVURL& url)
{
    return url.isFileURL() && MVSubtitleFileURLHasSupportedExtension(url);
}

// ---- Binding files to tracks ----

void MVMainWindowSubtitlePresenter::openExternallyProvidedSubtitleURLs(
    const std::vector<MVURL>& urls, const std::vector<MVURL>& companionAudioURLs)
{
    // Only the first of several subtitle files is bound; the others are ignored.
    if (m_termination.isPreparing() || urls.empty()) {
        return;
    }
    // Queued behind the handling of the audio opened alongside (which may itself wait for the
    // panels): that audio is in the Temporary playlist by then, though not yet playing.
    QPointer<MVMainWindowSubtitlePresenter> weak(this);
    const MVURL first = urls.front();
    MVDispatchQueue::main()->async([weak, first, companionAudioURLs] {
        if (!weak || weak->m_termination.isPreparing()) {
            return;
        }
        // The host gets a block that starts this whole step over with the same files, for when the
        // audio is not in yet. On false this pass ends without binding anything, so the file
        // cannot land on whichever track happens to be current.
        const bool audioIsIn = weak->m_host.subtitleOpenedAudioIsIn([weak, first, companionAudioURLs] {
            if (weak) {
                weak->openExternallyProvidedSubtitleURLs({first}, companionAudioURLs);
            }
        });
        if (!audioIsIn) {
            return;
        }
        // With audio, the subtitle belongs to the first of those files; alone, to the current track.
        if (const MVPlaylistItemPtr companion = weak->m_host.subtitleOpenedAudioItem(companionAudioURLs)) {
            weak->importSubtitleFileURLForTrackItem(first, companion);
        } else {
            weak->importSubtitleFileURLForCurrentContext(first);
        }
    });
}

// The playing track wins over the selected one: with A playing and B selected, a dropped file goes
// to A. Null when there is neither.
MVPlaylistItemPtr MVMainWindowSubtitlePresenter::mv_bindingTargetItem() const
{
    if (MVPlaylistItemPtr playing = m_host.subtitlePlayingItem()) {
        return playing;
    }
    return m_host.subtitleSelectedItem();
}

void MVMainWindowSubtitlePresenter::importSubtitleFileURLForCurrentContext(const MVURL& url)
{
    if (m_termination.isPreparing() || !isSubtitleFileURL(url)) {
        return;
    }
    const MVPlaylistItemPtr target = mv_bindingTargetItem();
    if (!target) {
        emit errorOccurred(MVLocalizedPair(
            "请先选中或播放一首歌曲，再拖入字幕文件。", "Select or play a track before importing a subtitle file."));
        return;
    }
    importSubtitleFileURLForTrackItem(url, target);
}

// The file is parsed before anything is stored, so one that cannot be read leaves the track's
// present association as it was. The parsed document itself is not kept: the forced sync finds the
// file through the store and loads it again.
void MVMainWindowSubtitlePresenter::importSubtitleFileURLForTrackItem(const MVURL& url, const MVPlaylistItemPtr& target)
{
    if (m_termination.isPreparing() || !isSubtitleFileURL(url) || !target) {
        return;
    }
    QPointer<MVMainWindowSubtitlePresenter> weak(this);
    loadSubtitleDocumentAtURL(
        url, [weak, target, url](const MVSubtitleDocumentPtr& document, const std::optional<MVError>& error) {
            if (!weak || weak->m_termination.isPreparing()) {
                return;
            }
            MVMainWindowSubtitlePresenter& self = *weak;
            if (!document) {
                // A file the system would not read: our sentence, the system's text as its detail.
                const std::string sentence = MVLocalizedPair("字幕文件导入失败。", "Failed to import subtitle file.");
                std::string text = sentence;
                // An underlying POSIX error is preferred to the error wrapped around it, since it
                // carries the system's own reason. With no error at all the plain sentence stands.
                if (error && error->underlying && error->underlying->domain == MVPOSIXErrorDomain) {
                    text = MVSystemErrorForUser(*error->underlying, sentence).localizedDescription;
                } else if (error) {
                    text = MVSystemErrorForUser(*error, sentence).localizedDescription;
                }
                emit self.errorOccurred(text);
                return;
            }
            self.m_store.setSubtitleFileURL(url, MVSubtitleAssociationKeysForTrackItem(target));
            // Binding a file is asking to see it: a window the user closed opens again.
            self.m_userClosedWindow = false;
            self.ensureSubtitleWindowController().showSubtitleWindow();
            // The target need not be the playing track. The sync that follows serves the playing
            // one, so a file bound to another track is stored now and shown once that track plays.
            self.clearActiveSubtitleStateAndPresentation();
            self.syncSubtitleSessionWithCurrentPlaybackItemForce(true);
        });
}

void MVMainWindowSubtitlePresenter::removeSubtitleAssociationForContextTrack(const MVPlaylistItemPtr& item)
{
    if (m_termination.isPreparing() || !item) {
        return;
    }
    const std::vector<std::string> keys = MVSubtitleAssociationKeysForTrackItem(item);
    if (keys.empty()) {
        return;
    }
    // Stored before the sync below, which reads the store again and would otherwise find the same
    // file.
    m_store.disableSubtitleAssociationForTrackAssociationKeys(keys);
    const std::string identity = MVSubtitlePrimaryTrackIdentityKey(item);
    // Two separate questions: whether the session on screen belongs to this track, and whether the
    // track is playing now. An empty identity is excluded from both, because it would equal the
    // empty key of a cleared session or of no playing track.
    if (!identity.empty() && identity == m_activeTrackIdentityKey) {
        clearActiveSubtitleStateAndPresentation();
    }
    if (!identity.empty() && identity == MVSubtitlePrimaryTrackIdentityKey(m_host.subtitlePlayingItem())) {
        syncSubtitleSessionWithCurrentPlaybackItemForce(true);
    }
}

// ---- Resolution ----

std::optional<MVURL> MVMainWindowSubtitlePresenter::resolvedSubtitleFileURLForTrackItem(const MVPlaylistItemPtr& item)
{
    // Runs on the calling thread, store and folder reads included; the session does the same
    // lookup on the subtitle queue instead.
    return resolvedSubtitleFileURLInStore(m_store, item);
}

std::optional<MVURL> MVMainWindowSubtitlePresenter::autoDetectedSubtitleURLForTrackItem(const MVPlaylistItemPtr& item)
{
    // Looks for a sidecar only: an explicitly bound file and a removed association are both
    // disregarded.
    return item ? MVAutoDetectedSubtitleURLForCandidateAudioURLs(MVSubtitleCandidateAudioURLsForTrackItem(item))
                : std::nullopt;
}

bool MVMainWindowSubtitlePresenter::trackItemHasResolvedSubtitleFollow(const MVPlaylistItemPtr& item)
{
    return resolvedSubtitleFileURLForTrackItem(item).has_value();
}

// The completion runs on the main thread after a parse, but before this call returns when the URL
// is unusable. Callers must be ready for both. Success passes a document and no error, failure a
// null document with the error.
void MVMainWindowSubtitlePresenter::loadSubtitleDocumentAtURL(
    const std::optional<MVURL>& url, SubtitleLoadCompletion completion)
{
    const std::optional<MVURL> prepared = MVPrepareFileURLForPersistentReadAccess(url);
    if (!prepared || !prepared->isFileURL()) {
        if (completion) {
            completion(nullptr,
                MVError(MVSubtitleDocumentErrorDomain, kSubtitlePathInvalidCode,
                    MVLocalizedPair("字幕文件路径无效。", "Subtitle file path is invalid.")));
        }
        return;
    }
    m_queue->async([prepared, completion = std::move(completion)] {
        MVResult<std::shared_ptr<const MVSubtitleDocument>> parsed = MVSubtitleDocument::documentWithFileURL(prepared);
        MVSubtitleDocumentPtr document = parsed ? *parsed : nullptr;
        std::optional<MVError> error = parsed ? std::nullopt : std::optional<MVError>(parsed.error());
        MVDispatchQueue::main()->async([completion, document, error] {
            if (completion) {
                completion(document, error);
            }
        });
    });
}

// ---- The session ----

void MVMainWindowSubtitlePresenter::syncSubtitleSessionWithCurrentPlaybackItemForce(bool force)
{
    if (m_termination.isPreparing()) {
        return;
    }
    const MVPlaylistItemPtr item = m_host.subtitlePlayingItem();
    const std::string identity = MVSubtitlePrimaryTrackIdentityKey(item);
    // With nothing playing the identity matches a cleared key and the item is null, so repeated
    // calls cost nothing.
    if (!force && m_activeTrackIdentityKey == identity) {
        // The same track: its file may have appeared, gone or been rebound since; one check at a
        // time, however often the window refreshes.
        if (!m_recheckInFlight && item) {
            m_recheckInFlight = true;
            // The recheck borrows the current request number instead of taking a new one, so a
            // load already under way stays valid.
            mv_resolveSubtitleFileForSession(item, m_requestIdentifier, true);
        }
        return;
    }
    // Raising the number drops whatever is still on its way: if lookup 7 is running when the track
    // changes, the session becomes 8 and the answer for 7 is ignored on arrival.
    const uint64_t request = ++m_requestIdentifier;
    m_activeTrackIdentityKey = identity;
    m_activeFileURL.reset();
    m_activeDocument.reset();
    m_displayedCueIndex = MVNotFound;
    m_displayedText.clear();
    // No cue of the previous session stays up while the file is looked for.
    mv_blankSubtitleWindowText();
    // Also done for a null item: the lookup then yields no file, and that path hides the window.
    mv_resolveSubtitleFileForSession(item, request, false);
}

void MVMainWindowSubtitlePresenter::mv_resolveSubtitleFileForSession(
    const MVPlaylistItemPtr& item, uint64_t request, bool recheck)
{
    QPointer<MVMainWindowSubtitlePresenter> weak(this);
    // The queued block holds the store by address, so the store must stay alive until the block
    // has run, even if the presenter is gone by then. The presenter itself is checked and touched
    // only back on the main thread.
    MVSubtitleAssociationStore* store = &m_store;
    m_queue->async([weak, store, item, request, recheck] {
        const std::optional<MVURL> resolved = resolvedSubtitleFileURLInStore(*store, item);
        MVDispatchQueue::main()->async([weak, resolved, request, recheck] {
            if (weak) {
                weak->mv_takeResolvedSubtitleFile(resolved, request, recheck);
            }
        });
    });
}

void MVMainWindowSubtitlePresenter::mv_takeResolvedSubtitleFile(
    const std::optional<MVURL>& resolved, uint64_t request, bool recheck)
{
    // Cleared before the stale check: a recheck overtaken by a new session would otherwise leave
    // the flag set and stop all later rechecks.
    if (recheck) {
        m_recheckInFlight = false;
    }
    if (m_termination.isPreparing() || request != m_requestIdentifier) {
        return; // a later session asked again
    }
    if (recheck) {
        // Both none, or the same file: nothing changed.
        if (MVNormalizedPathKeyForURL(resolved) == MVNormalizedPathKeyForURL(m_activeFileURL)) {
            return;
        }
        // Another file now: a new session on the same track.
        request = ++m_requestIdentifier;
        // The new number also discards a load of the former file that has not finished. The
        // track's identity key stays, as the track is the same.
        m_activeDocument.reset();
        m_displayedCueIndex = MVNotFound;
        m_displayedText.clear();
    }
    // Set before loading, which reads the file from this field.
    m_activeFileURL = resolved;
    if (!resolved) {
        m_settledRequestIdentifier = request;
        mv_blankSubtitleWindowText();
        mv_showNoCuesPlaceholder(true);
        mv_hideWindowWithNothingToShow();
        return;
    }
    mv_loadSubtitleSessionFile(request);
}

void MVMainWindowSubtitlePresenter::mv_loadSubtitleSessionFile(uint64_t request)
{
    QPointer<MVMainWindowSubtitlePresenter> weak(this);
    loadSubtitleDocumentAtURL(
        m_activeFileURL, [weak, request](const MVSubtitleDocumentPtr& document, const std::optional<MVError>&) {
            if (!weak || weak->m_termination.isPreparing() || weak->m_requestIdentifier != request) {
                return;
            }
            MVMainWindowSubtitlePresenter& self = *weak;
            self.m_settledRequestIdentifier = request;
            if (!document) {
                // A file that cannot be parsed shows nothing; the session keeps its file until a
                // forced sync or a change of track or file tries again.
                self.mv_blankSubtitleWindowText();
                self.mv_showNoCuesPlaceholder(true);
                self.mv_hideWindowWithNothingToShow();
                return;
            }
            // Set before the refresh below, which blanks the window when there is no document.
            self.m_activeDocument = document;
            self.m_displayedCueIndex = MVNotFound;
            self.m_displayedText.clear();
            self.ensureSubtitleWindowController().setShowsNoCuesPlaceholder(false);
            self.mv_showWindowForLoadedDocument();
            // Shows the cue for the present position at once, so a paused track has its text
            // without waiting for playback to move.
            self.refreshSubtitlePresentationForPlaybackTime(self.resolvedPlaybackTimeForSubtitlePresentation());
        });
}

double MVMainWindowSubtitlePresenter::resolvedPlaybackTimeForSubtitlePresentation() const
{
    const double duration = m_player ? m_player->duration() : 0;
    // Written as a negation so that a NaN duration also gives 0.
    if (!m_player || !m_player->currentURL() || !(duration > 0)) {
        return 0;
    }
    // Only while playing is the player's clock used; paused or stopped, the remembered position
    // stands in.
    double time
        = m_player->state() == MVAudioPlayerStatePlaying ? m_player->currentTime() : m_position.lastKnownPlaybackTime();
    // A NaN would pass through the min and max below unchanged, so it becomes 0 first. Finite
    // times are then clamped: with a duration of 200, 203.5 gives 200 and -0.2 gives 0.
    if (!std::isfinite(time)) {
        time = 0;
    }
    return std::max(std::min(time, duration), 0.0);
}

void MVMainWindowSubtitlePresenter::refreshSubtitlePresentationForPlaybackTime(double time)
{
    if (!m_activeDocument) {
        mv_blankSubtitleWindowText();
        return;
    }
    int64_t index = MVNotFound;
    const MVSubtitleCue* cue = m_activeDocument->cueForTime(time, &index);
    const std::string text = cue != nullptr ? cue->text() : std::string();
    if (cue == nullptr) {
        index = MVNotFound;
    }
    // Playback calls this far more often than cues change. While cue 3 stays up, index and text
    // both match and nothing is sent; in the gap after it the index becomes MVNotFound and the
    // text empty, which clears the window once.
    if (index == m_displayedCueIndex && text == m_displayedText) {
        return;
    }
    m_displayedCueIndex = index;
    m_displayedText = text;
    // Never ordered front here: a window the user closed stays closed until a file is bound.
    ensureSubtitleWindowController().setDisplayedSubtitleText(text);
    emit presentedSubtitleText(text);
}

void MVMainWindowSubtitlePresenter::clearActiveSubtitleStateAndPresentation()
{
    // With the key empty, the next sync for a playing track that has an identity starts a new
    // session even when not forced.
    m_activeTrackIdentityKey.clear();
    m_displayedText.clear();
    m_activeFileURL.reset();
    m_activeDocument.reset();
    m_displayedCueIndex = MVNotFound;
    mv_blankSubtitleWindowText();
}

void MVMainWindowSubtitlePresenter::mv_blankSubtitleWindowText()
{
    // Does not make a window just to blank it, so tracks without subtitles never create one. The
    // signal goes out either way, for listeners that show the text elsewhere.
    if (m_window) {
        m_window->setDisplayedSubtitleText(std::string());
    }
    emit presentedSubtitleText(std::string());
}

void MVMainWindowSubtitlePresenter::mv_showWindowForLoadedDocument()
{
    MVSubtitleWindowController& window = ensureSubtitleWindowController();
    // A window already up is left where it is in the stacking order: raising it at each track
    // would put it over whatever the user opened since (the settings window, an open drop-down).
    if (m_userClosedWindow || window.window()->isVisible()) {
        return;
    }
    window.showSubtitleWindow();
    // Opened by itself, it stays under what the user works in now: the window with the keyboard
    // when that is not the main window (the settings window), and an open drop-down.
    QWidget* active = QApplication::activeWindow();
    // The main window is left out on purpose: raising it would put it over the subtitles just
    // shown.
    if (active != nullptr && active != m_host.subtitleAnchorWindow() && active != window.window()) {
        active->raise();
    }
    // Raised last, so an open drop-down ends up above the window it belongs to.
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->raise();
    }
}

void MVMainWindowSubtitlePresenter::mv_hideWindowWithNothingToShow()
{
    if (m_window) {
        m_window->hideSubtitleWindow();
    }
}

void MVMainWindowSubtitlePresenter::mv_showNoCuesPlaceholder(bool shows)
{
    if (m_window) {
        m_window->setShowsNoCuesPlaceholder(shows);
    }
}

// ---- The window ----

MVSubtitleWindowController& MVMainWindowSubtitlePresenter::ensureSubtitleWindowController()
{
    if (!m_window) {
        m_window = std::make_unique<MVSubtitleWindowController>(m_alertPresenter);
        // The anchor is set before anyone can show the window, as the controller is handed out
        // only after this.
        m_window->setPlacementAnchor(m_host.subtitleAnchorWindow());
        connect(m_window.get(), &MVSubtitleWindowController::closedByUser, this, [this] { m_userClosedWindow = true; });
    }
    return *m_window;
}

void MVMainWindowSubtitlePresenter::closeSubtitleWindowController()
{
    if (!m_window) {
        return;
    }
    if (QWidget* subtitleWindow = m_window->window()) {
        subtitleWindow->close();
    }
    // The next call that needs a window builds a new controller; the session's file and document
    // are not touched here.
    m_window.reset();
}
