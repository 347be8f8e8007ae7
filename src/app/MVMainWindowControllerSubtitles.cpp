// Subtitles and lyrics for the main window: which file a track follows (an association the user
// made by a drop, else a sidecar file beside it, unless the user removed the association), the
// drop intake, parsing on the subtitles queue, and the cue for the playback time shown in the
// subtitle window. Main thread, except the search for the file and the parse.

#include <QPointer>
#include <algorithm>
#include <cmath>

#include "app/MVMainWindowController.h"
#include "app/MVSubtitleTrackKeys.h"
#include "foundation/MVFileLocation.h"
#include "foundation/MVLibraryErrorDetail.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVSecurityScopedAccess.h"
#include "foundation/MVSupportedMediaTypes.h"
#include "library/MVSubtitleAssociationStore.h"
#include "library/MVSubtitleDocument.h"
#include "ui/video/MVSubtitleWindowController.h"
#include "ui/video/MVVideoWindowController.h"

namespace {

constexpr int64_t kSubtitlePathInvalidCode = 5;

bool pathKeysAgree(const std::string& a, const std::string& b)
{
    return a == b; // both empty, or the same text
}

// A subtitle window left open from an earlier track says why it stands empty, rather than being
// an unexplained black box; it is neither created nor hidden for this.
void showNoCuesPlaceholder(MVSubtitleWindowController* subtitles, bool shows)
{
    if (subtitles != nullptr) {
        subtitles->setShowsNoCuesPlaceholder(shows);
    }
}

// A full-screen video covers every other window, the subtitle window too: the video window
// draws the cue itself while it fills the screen.
void showCueInFullScreenVideo(MVVideoWindowController* video, const std::string& text)
{
    if (video != nullptr) {
        video->setSubtitleText(text);
    }
}

// The track's explicit file, else (unless the user removed the association) its sidecar. Reads
// the store and lists the track's folder: any thread but the interface's.
std::optional<MVURL> resolvedSubtitleFileURL(MVSubtitleAssociationStore& store, const MVPlaylistItemPtr& item)
{
    if (!item) {
        return std::nullopt;
    }
    const std::vector<std::string> keys = MVSubtitleAssociationKeysForTrackItem(item);
    if (std::optional<MVURL> explicitURL = store.subtitleFileURLForTrackAssociationKeys(keys)) {
        return explicitURL;
    }
    if (store.subtitleAssociationIsExplicitlyDisabledForTrackAssociationKeys(keys)) {
        return std::nullopt;
    }
    return MVAutoDetectedSubtitleURLForCandidateAudioURLs(MVSubtitleCandidateAudioURLsForTrackItem(item));
}

} // namespace

bool MVMainWindowController::isSubtitleFileURL(const MVURL& url)
{
    return url.isFileURL() && MVSubtitleFileURLHasSupportedExtension(url);
}

MVSubtitleAssociationStore& MVMainWindowController::subtitleAssociationStore()
{
    return MVSubtitleAssociationStore::sharedStore();
}

const MVDispatchQueuePtr& MVMainWindowController::subtitleQueue()
{
    // The core's, so that its stop drains the lookups under way.
    return m_queues.subtitleQueue;
}

// ---- Drops and imports ----

void MVMainWindowController::handleDroppedFileURLs(const std::vector<MVURL>& urls)
{
    if (m_preparingForTermination || urls.empty()) {
        return;
    }
    std::vector<MVURL> subtitles;
    std::vector<MVURL> audio;
    for (const MVURL& url : urls) {
        if (isSubtitleFileURL(url)) {
            subtitles.push_back(url);
        } else if (isAudioFileURL(url)) {
            audio.push_back(url);
        }
    }
    if (!audio.empty()) {
        addAudioURLs(audio, preferredImportPlaylistIndex(), true);
    }
    if (!subtitles.empty()) {
        // Only the first subtitle of a drop; after the drop's own handling has finished.
        QPointer<MVMainWindowController> weak(this);
        const MVURL first = subtitles.front();
        MVDispatchQueue::main()->async([weak, first] {
            if (!weak || weak->m_preparingForTermination) {
                return;
            }
            // Once the dropped audio is in (the intake works in the background).
            weak->mv_performAfterAudioIntake([weak, first] {
                if (weak && !weak->m_preparingForTermination) {
                    weak->importSubtitleFileURLForCurrentContext(first);
                }
            });
        });
    }
}

void MVMainWindowController::openExternallyProvidedSubtitleURLs(
    const std::vector<MVURL>& urls, const std::vector<MVURL>& companionAudioURLs)
{
    if (m_preparingForTermination || urls.empty()) {
        return;
    }
    // Queued behind the handling of the audio opened alongside (which may itself wait for the
    // panels): that audio is in the Temporary playlist by then, though not yet playing.
    QPointer<MVMainWindowController> weak(this);
    const MVURL first = urls.front();
    MVDispatchQueue::main()->async([weak, first, companionAudioURLs] {
        if (!weak || weak->m_preparingForTermination) {
            return;
        }
        MVMainWindowController& self = *weak;
        if (!self.m_hasCompletedFullInterfaceAssembly) {
            self.scheduleDeferredInterfaceAssemblyIfNeeded();
            self.openExternallyProvidedSubtitleURLs({first}, companionAudioURLs);
            return;
        }
        // The audio opened alongside may still be on its way into the Temporary playlist.
        if (self.mv_audioIntakeIsRunning()) {
            self.mv_performAfterAudioIntake([weak, first, companionAudioURLs] {
                if (weak) {
                    weak->openExternallyProvidedSubtitleURLs({first}, companionAudioURLs);
                }
            });
            return;
        }
        // With audio, the subtitle belongs to the first of those files; alone, to the current track.
        MVPlaylistItemPtr companion;
        if (const MVPlaylistPtr temporary = self.playlistAtIndex(self.temporaryPlaylistIndex())) {
            for (const MVURL& audio : companionAudioURLs) {
                const std::string key = MVNormalizedPathKeyForURL(audio);
                for (const MVPlaylistItemPtr& item : temporary->items()) {
                    if (!companion && !key.empty() && MVNormalizedPathKeyForURL(item->originalURL()) == key) {
                        companion = item;
                    }
                }
            }
        }
        if (companion) {
            self.importSubtitleFileURLForTrackItem(first, companion);
        } else {
            self.importSubtitleFileURLForCurrentContext(first);
        }
    });
}

MVPlaylistItemPtr MVMainWindowController::subtitleBindingTargetItem() const
{
    if (MVPlaylistItemPtr playing = currentPlaybackItem()) {
        return playing;
    }
    return visibleTrackItemAtRow(currentTrackIndex(), selectedPlaylist());
}

void MVMainWindowController::importSubtitleFileURLForCurrentContext(const MVURL& url)
{
    if (m_preparingForTermination || !isSubtitleFileURL(url)) {
        return;
    }
    const MVPlaylistItemPtr target = subtitleBindingTargetItem();
    if (!target) {
        showError(MVLocalizedPair(
            "请先选中或播放一首歌曲，再拖入字幕文件。", "Select or play a track before importing a subtitle file."));
        return;
    }
    importSubtitleFileURLForTrackItem(url, target);
}

void MVMainWindowController::importSubtitleFileURLForTrackItem(const MVURL& url, const MVPlaylistItemPtr& target)
{
    if (m_preparingForTermination || !isSubtitleFileURL(url) || !target) {
        return;
    }
    QPointer<MVMainWindowController> weak(this);
    loadSubtitleDocumentAtURL(
        url, [weak, target, url](const MVSubtitleDocumentPtr& document, const std::optional<MVError>& error) {
            if (!weak || weak->m_preparingForTermination) {
                return;
            }
            MVMainWindowController& self = *weak;
            if (!document) {
                // A file the system would not read: our sentence, the system's text as its detail.
                const std::string sentence = MVLocalizedPair("字幕文件导入失败。", "Failed to import subtitle file.");
                std::string text = sentence;
                if (error && error->underlying && error->underlying->domain == MVPOSIXErrorDomain) {
                    text = MVSystemErrorForUser(*error->underlying, sentence).localizedDescription;
                } else if (error) {
                    text = MVSystemErrorForUser(*error, sentence).localizedDescription;
                }
                self.showError(text);
                return;
            }
            self.subtitleAssociationStore().setSubtitleFileURL(url, MVSubtitleAssociationKeysForTrackItem(target));
            self.ensureSubtitleWindowController().showSubtitleWindow();
            self.clearActiveSubtitleStateAndPresentation();
            self.syncSubtitleSessionWithCurrentPlaybackItemForce(true);
        });
}

// ---- Resolution ----

std::optional<MVURL> MVMainWindowController::resolvedSubtitleFileURLForTrackItem(const MVPlaylistItemPtr& item)
{
    return resolvedSubtitleFileURL(subtitleAssociationStore(), item);
}

std::optional<MVURL> MVMainWindowController::autoDetectedSubtitleURLForTrackItem(const MVPlaylistItemPtr& item)
{
    return item ? MVAutoDetectedSubtitleURLForCandidateAudioURLs(MVSubtitleCandidateAudioURLsForTrackItem(item))
                : std::nullopt;
}

bool MVMainWindowController::trackItemHasResolvedSubtitleFollow(const MVPlaylistItemPtr& item)
{
    return resolvedSubtitleFileURLForTrackItem(item).has_value();
}

void MVMainWindowController::removeSubtitleAssociationForContextTrack(const MVPlaylistItemPtr& item)
{
    if (m_preparingForTermination || !item) {
        return;
    }
    const std::vector<std::string> keys = MVSubtitleAssociationKeysForTrackItem(item);
    if (keys.empty()) {
        return;
    }
    subtitleAssociationStore().disableSubtitleAssociationForTrackAssociationKeys(keys);
    const std::string identity = MVSubtitlePrimaryTrackIdentityKey(item);
    if (!identity.empty() && identity == m_activeSubtitleTrackIdentityKey) {
        clearActiveSubtitleStateAndPresentation();
    }
    if (!identity.empty() && identity == MVSubtitlePrimaryTrackIdentityKey(currentPlaybackItem())) {
        syncSubtitleSessionWithCurrentPlaybackItemForce(true);
    }
}

// ---- Loading ----

void MVMainWindowController::loadSubtitleDocumentAtURL(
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
    subtitleQueue()->async([prepared, completion = std::move(completion)] {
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

void MVMainWindowController::syncSubtitleSessionWithCurrentPlaybackItemForce(bool force)
{
    if (m_preparingForTermination) {
        return;
    }
    const MVPlaylistItemPtr item = currentPlaybackItem();
    const std::string identity = MVSubtitlePrimaryTrackIdentityKey(item);
    if (!force && m_activeSubtitleTrackIdentityKey == identity) {
        // The same track: its file may have appeared, gone or been rebound since; one check at a
        // time, however often the window refreshes.
        if (!m_subtitleRecheckInFlight && item) {
            m_subtitleRecheckInFlight = true;
            mv_resolveSubtitleFileForSession(item, m_subtitleRequestIdentifier, true);
        }
        return;
    }
    const uint64_t request = ++m_subtitleRequestIdentifier;
    m_activeSubtitleTrackIdentityKey = identity;
    m_activeSubtitleFileURL.reset();
    m_activeSubtitleDocument.reset();
    m_activeSubtitleDisplayedCueIndex = MVNotFound;
    m_activeSubtitleDisplayedText.clear();
    // No cue of the previous session stays up while the file is looked for.
    mv_blankSubtitleWindowText();
    mv_resolveSubtitleFileForSession(item, request, false);
}

void MVMainWindowController::mv_resolveSubtitleFileForSession(
    const MVPlaylistItemPtr& item, uint64_t request, bool recheck)
{
    QPointer<MVMainWindowController> weak(this);
    MVSubtitleAssociationStore* store = &subtitleAssociationStore();
    subtitleQueue()->async([weak, store, item, request, recheck] {
        const std::optional<MVURL> resolved = resolvedSubtitleFileURL(*store, item);
        MVDispatchQueue::main()->async([weak, resolved, request, recheck] {
            if (weak) {
                weak->mv_takeResolvedSubtitleFile(resolved, request, recheck);
            }
        });
    });
}

void MVMainWindowController::mv_takeResolvedSubtitleFile(
    const std::optional<MVURL>& resolved, uint64_t request, bool recheck)
{
    if (recheck) {
        m_subtitleRecheckInFlight = false;
    }
    if (m_preparingForTermination || request != m_subtitleRequestIdentifier) {
        return; // a later session asked again
    }
    const std::string resolvedKey = resolved ? MVNormalizedPathKeyForURL(resolved) : std::string();
    const std::string activeKey
        = m_activeSubtitleFileURL ? MVNormalizedPathKeyForURL(m_activeSubtitleFileURL) : std::string();
    if (recheck) {
        if (pathKeysAgree(resolvedKey, activeKey)) {
            return;
        }
        // Another file now: a new session on the same track.
        request = ++m_subtitleRequestIdentifier;
        m_activeSubtitleDocument.reset();
        m_activeSubtitleDisplayedCueIndex = MVNotFound;
        m_activeSubtitleDisplayedText.clear();
    }
    m_activeSubtitleFileURL = resolved;
    if (!resolved) {
        mv_blankSubtitleWindowText();
        showNoCuesPlaceholder(m_subtitleWindowController.get(), true);
        return;
    }
    mv_loadSubtitleSessionFile(request);
}

void MVMainWindowController::mv_loadSubtitleSessionFile(uint64_t request)
{
    QPointer<MVMainWindowController> weak(this);
    loadSubtitleDocumentAtURL(
        m_activeSubtitleFileURL, [weak, request](const MVSubtitleDocumentPtr& document, const std::optional<MVError>&) {
            if (!weak || weak->m_preparingForTermination || weak->m_subtitleRequestIdentifier != request) {
                return;
            }
            MVMainWindowController& self = *weak;
            if (!document) {
                // A file that cannot be parsed shows nothing; the session keeps its file until a
                // forced sync or a change of track or file tries again.
                self.mv_blankSubtitleWindowText();
                showNoCuesPlaceholder(self.m_subtitleWindowController.get(), true);
                return;
            }
            self.m_activeSubtitleDocument = document;
            self.m_activeSubtitleDisplayedCueIndex = MVNotFound;
            self.m_activeSubtitleDisplayedText.clear();
            self.ensureSubtitleWindowController().setShowsNoCuesPlaceholder(false);
            self.ensureSubtitleWindowController().showSubtitleWindow();
            self.refreshSubtitlePresentationForPlaybackTime(self.resolvedPlaybackTimeForSubtitlePresentation());
        });
}

double MVMainWindowController::resolvedPlaybackTimeForSubtitlePresentation() const
{
    const double duration = m_player ? m_player->duration() : 0;
    if (!m_player || !m_player->currentURL() || !(duration > 0)) {
        return 0;
    }
    double time = m_player->state() == MVAudioPlayerStatePlaying ? m_player->currentTime() : m_lastKnownPlaybackTime;
    if (!std::isfinite(time)) {
        time = 0;
    }
    return std::max(std::min(time, duration), 0.0);
}

void MVMainWindowController::refreshSubtitlePresentationForPlaybackTime(double time)
{
    if (!m_activeSubtitleDocument) {
        mv_blankSubtitleWindowText();
        return;
    }
    int64_t index = MVNotFound;
    const MVSubtitleCue* cue = m_activeSubtitleDocument->cueForTime(time, &index);
    const std::string text = cue != nullptr ? cue->text() : std::string();
    if (cue == nullptr) {
        index = MVNotFound;
    }
    if (index == m_activeSubtitleDisplayedCueIndex && text == m_activeSubtitleDisplayedText) {
        return;
    }
    m_activeSubtitleDisplayedCueIndex = index;
    m_activeSubtitleDisplayedText = text;
    // Never ordered front here: a window the user closed stays closed until the next load.
    ensureSubtitleWindowController().setDisplayedSubtitleText(text);
    showCueInFullScreenVideo(m_video->videoWindowController(), text);
    ++m_subtitleWindowTextUpdateCount;
}

void MVMainWindowController::clearActiveSubtitleStateAndPresentation()
{
    m_activeSubtitleTrackIdentityKey.clear();
    m_activeSubtitleDisplayedText.clear();
    m_activeSubtitleFileURL.reset();
    m_activeSubtitleDocument.reset();
    m_activeSubtitleDisplayedCueIndex = MVNotFound;
    mv_blankSubtitleWindowText();
}

void MVMainWindowController::mv_blankSubtitleWindowText()
{
    if (m_subtitleWindowController) {
        m_subtitleWindowController->setDisplayedSubtitleText(std::string());
    }
    showCueInFullScreenVideo(m_video->videoWindowController(), std::string());
}

// ---- The window ----

MVSubtitleWindowController& MVMainWindowController::ensureSubtitleWindowController()
{
    if (!m_subtitleWindowController) {
        MVAlertPresenter presenter;
        if (m_options.alertPresenter) {
            presenter = m_options.alertPresenter;
        }
        m_subtitleWindowController = std::make_unique<MVSubtitleWindowController>(presenter);
        m_subtitleWindowController->setPlacementAnchor(window());
    }
    return *m_subtitleWindowController;
}

void MVMainWindowController::closeSubtitleWindowController()
{
    if (!m_subtitleWindowController) {
        return;
    }
    if (QWidget* subtitleWindow = m_subtitleWindowController->window()) {
        subtitleWindow->close();
    }
    m_subtitleWindowController.reset();
}

void MVMainWindowController::mv_installSubtitleRefreshHooks()
{
    QPointer<MVMainWindowController> weak(this);
    m_refreshHooks.syncSubtitleSessionWithCurrentPlaybackItem = [weak](bool force) {
        if (weak) {
            weak->syncSubtitleSessionWithCurrentPlaybackItemForce(force);
        }
    };
    m_refreshHooks.refreshSubtitlePresentationForPlaybackTime = [weak](double seconds) {
        if (weak) {
            weak->refreshSubtitlePresentationForPlaybackTime(seconds);
        }
    };
}
