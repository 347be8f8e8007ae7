/*
 * Holds the built-in message table and carries state changes from the thread that decides them to
 * the main thread, where the delegate hears of them. All mutable data sits in one heap block,
 * `Shared`, which queued blocks capture in place of the status object. Two separate counters guard
 * against stale news: the publish sequence orders ordinary publishes among themselves, and the
 * generation lets a caller cancel guarded blocks that are still queued. Re-localising works
 * backwards from the text: a message found in the table is replaced by the one that fits the
 * current state.
 */
#include "playback/MVAudioPlayerStatus.h"

#include <array>
#include <utility>

#include "foundation/MVLocalization.h"
#include "foundation/MVTranslationCatalog.h"
#include "platform/MVDispatch.h"

namespace {

// Both views point at string literals, so the views handed out by the accessors below stay valid
// for the whole run.
struct MessagePair {
    std::string_view chinese;
    std::string_view english;
};

// Indexed by the enum's numeric value, so the rows must keep the order of
// `MVAudioPlayerStatusMessage`: Seeked is 5 and finds the sixth row. A new enumerator needs its
// row at the same position and a larger array size.
constexpr std::array<MessagePair, 11> kMessages = {{
    {"已载入，准备播放。", "Loaded and ready to play."},
    {"正在播放。", "Playing."},
    {"已暂停。", "Paused."},
    {"已停止。", "Stopped."},
    {"播放完成。", "Playback finished."},
    {"已定位。", "Seeked."},
    {"已定位并继续播放。", "Seeked and resumed playback."},
    {"音频播放失败。", "Audio playback failed."},
    {"音频解码失败。", "Audio decoding failed."},
    {"音频输出已断开。", "The audio output was lost."},
    {"音频输出已断开，恢复后将继续播放。", "The audio output was lost; playback resumes when it returns."},
}};

// The messages that follow the state and so may be re-localised.
constexpr std::array<MVAudioPlayerStatusMessage, 7> kRelocalizable = {
    MVAudioPlayerStatusMessage::Loaded,
    MVAudioPlayerStatusMessage::Playing,
    MVAudioPlayerStatusMessage::Paused,
    MVAudioPlayerStatusMessage::Stopped,
    MVAudioPlayerStatusMessage::Finished,
    MVAudioPlayerStatusMessage::Seeked,
    MVAudioPlayerStatusMessage::SeekedAndResumed,
};

// The index is not checked: `message` must be one of the declared enumerators.
const MessagePair& pairFor(MVAudioPlayerStatusMessage message)
{
    return kMessages[static_cast<size_t>(message)];
}

} // namespace

std::string_view MVAudioPlayerStatusMessageChinese(MVAudioPlayerStatusMessage message)
{
    return pairFor(message).chinese;
}

std::string_view MVAudioPlayerStatusMessageEnglish(MVAudioPlayerStatusMessage message)
{
    return pairFor(message).english;
}

// The language is chosen at the time of the call and the result is a plain string, so a stored
// message keeps its old language until `reloadLocalizedStatusMessage` runs.
std::string MVAudioPlayerLocalizedStatusMessage(MVAudioPlayerStatusMessage message)
{
    const MessagePair& pair = pairFor(message);
    return MVLocalizedPair(pair.chinese, pair.english);
}

// Compares whole texts, cheapest first: the two table texts and the current language, then the
// Traditional Chinese form, then each supported language's catalog entry, which is looked up by
// the English text. A message with anything added to it does not match.
bool MVAudioPlayerStatusMatchesBuiltInMessage(std::string_view message)
{
    if (message.empty()) {
        return true;
    }
    for (MVAudioPlayerStatusMessage candidate : kRelocalizable) {
        const MessagePair& pair = pairFor(candidate);
        if (message == pair.chinese || message == pair.english
            || message == MVLocalizedPair(pair.chinese, pair.english)) {
            return true;
        }
        // Shown in the language before the one before: a second switch re-localises it too.
        if (message == MVTraditionalChineseStringFromSimplifiedString(pair.chinese)) {
            return true;
        }
        for (const MVAppLanguage language : MVSupportedAppLanguages()) {
            const std::optional<std::string_view> translated = MVCatalogTranslationForLanguage(language, pair.english);
            if (translated && !translated->empty() && message == *translated) {
                return true;
            }
        }
    }
    return false;
}

std::string MVAudioPlayerFailureMessage(std::string_view text)
{
    if (!text.empty()) {
        return std::string(text);
    }
    return MVAudioPlayerLocalizedStatusMessage(MVAudioPlayerStatusMessage::PlaybackFailed);
}

// Outlives the status object for as long as a queued block holds it. `player` is a bare pointer
// that keeps nothing alive, which is why `alive` is tested before it is passed to a delegate.
struct MVAudioPlayerStatus::Shared {
    MVAudioPlayer* player = nullptr;
    std::function<bool()> hasCurrentURL;
    std::atomic<uint32_t> stateSnapshot{MVAudioPlayerStateNoMedia};
    std::function<void(MVAudioPlayerState)> snapshotObserver;
    // Starts at 1 and is only ever raised, so a guarded block carrying 0 does not run.
    std::atomic<uint64_t> generation{1};
    // Every publish takes the next number when it is decided. A publish decided off the main
    // thread reaches the main thread later: when one decided after it has been applied there
    // by then (a play on the main thread after a pause on a background queue), its state is
    // out of date and is not applied; its metadata news still is.
    std::atomic<uint64_t> publishSequence{0};
    // Cleared by the owner's destructor so that queued blocks no longer name it to a delegate.
    std::atomic<bool> alive{true};

    // Main thread only.
    uint64_t appliedPublishSequence = 0;
    MVAudioPlayerState state = MVAudioPlayerStateNoMedia;
    std::string message;
    std::weak_ptr<MVAudioPlayerDelegate> delegate;

    // `fetch_add` returns the old value, hence the + 1: the first publish gets 1, above the
    // initial `appliedPublishSequence` of 0.
    uint64_t nextPublishSequence() { return publishSequence.fetch_add(1, std::memory_order_acq_rel) + 1; }

    // Example: a background pause takes number 5, then a play on the main thread takes 6 and is
    // applied at once. When 5 arrives, 5 < 6, so state and message stay as play left them and
    // `notify` is turned off, but a metadata change is still passed on.
    void applyOnMain(uint64_t sequence, MVAudioPlayerState newState, const std::string& newMessage, bool notify,
        bool metadataChanged)
    {
        const bool current = sequence >= appliedPublishSequence;
        if (current) {
            appliedPublishSequence = sequence;
            state = newState;
            message = newMessage;
        } else {
            notify = false;
        }
        if (!alive.load(std::memory_order_acquire)) {
            return;
        }
        // Locked once for both calls, so the delegate cannot be destroyed between the metadata
        // news and the state news.
        std::shared_ptr<MVAudioPlayerDelegate> target = delegate.lock();
        if (!target) {
            return;
        }
        if (metadataChanged) {
            target->audioPlayerDidUpdateMetadata(player);
        }
        if (notify) {
            target->audioPlayerDidChangeState(player, newState, newMessage);
        }
    }

    void relocalizeOnMain()
    {
        // Queued from another thread, this may run after the owner is gone: `hasCurrentURL`
        // asks the owner, so nothing happens then.
        if (!alive.load(std::memory_order_acquire)) {
            return;
        }
        // A failure text of its own is not in the list and stays as it was, with no call to the
        // delegate.
        if (!MVAudioPlayerStatusMatchesBuiltInMessage(message)) {
            return;
        }
        // The new text follows the state, not the old wording: "Seeked." while paused becomes the
        // Paused message, and "Stopped." in state 1 becomes the Loaded one if a file is loaded.
        // States without a case here end with an empty message.
        const MVAudioPlayerState current = stateSnapshot.load(std::memory_order_acquire);
        std::string relocalized;
        switch (current) {
        case MVAudioPlayerStateLoaded:
            if (hasCurrentURL && hasCurrentURL()) {
                relocalized = MVAudioPlayerLocalizedStatusMessage(MVAudioPlayerStatusMessage::Loaded);
            }
            break;
        case MVAudioPlayerStatePlaying:
            relocalized = MVAudioPlayerLocalizedStatusMessage(MVAudioPlayerStatusMessage::Playing);
            break;
        case MVAudioPlayerStatePaused:
            relocalized = MVAudioPlayerLocalizedStatusMessage(MVAudioPlayerStatusMessage::Paused);
            break;
        case MVAudioPlayerStateFinished:
            relocalized = MVAudioPlayerLocalizedStatusMessage(MVAudioPlayerStatusMessage::Finished);
            break;
        default:
            break;
        }
        message = relocalized;
        // Tested again because the owner may have gone since the first test, which would leave
        // `player` dangling.
        if (!alive.load(std::memory_order_acquire)) {
            return;
        }
        if (std::shared_ptr<MVAudioPlayerDelegate> target = delegate.lock()) {
            target->audioPlayerDidChangeState(player, current, relocalized);
        }
    }
};

MVAudioPlayerStatus::MVAudioPlayerStatus(MVAudioPlayer* player, std::function<bool()> hasCurrentURL)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->player = player;
    m_shared->hasCurrentURL = std::move(hasCurrentURL);
}

// Pending blocks are not removed from the queue; they find the flag cleared when they run and
// return before reaching the delegate.
MVAudioPlayerStatus::~MVAudioPlayerStatus()
{
    m_shared->alive.store(false, std::memory_order_release);
}

MVAudioPlayerState MVAudioPlayerStatus::state() const
{
    return m_shared->state;
}

std::string MVAudioPlayerStatus::statusMessage() const
{
    return m_shared->message;
}

void MVAudioPlayerStatus::setDelegate(std::weak_ptr<MVAudioPlayerDelegate> delegate)
{
    m_shared->delegate = std::move(delegate);
}

std::shared_ptr<MVAudioPlayerDelegate> MVAudioPlayerStatus::delegate() const
{
    return m_shared->delegate.lock();
}

MVAudioPlayerState MVAudioPlayerStatus::stateSnapshot() const
{
    return m_shared->stateSnapshot.load();
}

// The observer runs after the store, so it already reads the new value through `stateSnapshot`,
// and it runs before this call returns.
void MVAudioPlayerStatus::setStateSnapshot(MVAudioPlayerState state)
{
    m_shared->stateSnapshot.store(state);
    if (m_shared->snapshotObserver) {
        m_shared->snapshotObserver(state);
    }
}

void MVAudioPlayerStatus::setStateSnapshotObserver(std::function<void(MVAudioPlayerState)> observer)
{
    m_shared->snapshotObserver = std::move(observer);
}

void MVAudioPlayerStatus::publish(
    MVAudioPlayerState state, std::optional<std::string> message, bool notify, bool metadataChanged)
{
    // The number is taken on the deciding thread, before any queueing, so it records the order of
    // decisions and not the order of arrival on the main thread.
    const uint64_t sequence = m_shared->nextPublishSequence();
    setStateSnapshot(state);
    std::string text = message ? std::move(*message) : std::string();
    // On the main thread the delegate has been called by the time `publish` returns; callers
    // elsewhere return before that.
    if (MVIsMainThread()) {
        m_shared->applyOnMain(sequence, state, text, notify, metadataChanged);
        return;
    }
    MVDispatchQueue::main()->async(
        [shared = m_shared, sequence, state, text = std::move(text), notify, metadataChanged] {
            shared->applyOnMain(sequence, state, text, notify, metadataChanged);
        });
}

void MVAudioPlayerStatus::updateState(MVAudioPlayerState state, std::optional<std::string> message, bool notify)
{
    publish(state, std::move(message), notify, false);
}

// Guarded blocks compare for equality when they run: one queued with generation 4 is dropped once
// this has made it 5.
void MVAudioPlayerStatus::invalidatePendingAsyncStateUpdates()
{
    m_shared->generation.fetch_add(1, std::memory_order_acq_rel);
}

uint64_t MVAudioPlayerStatus::currentAsyncStateGeneration() const
{
    return m_shared->generation.load(std::memory_order_acquire);
}

// Only the shared state is kept alive by the queued block. Whatever `block` itself refers to must
// still be valid when it runs, or be held weakly and tested there.
void MVAudioPlayerStatus::dispatchGuarded(uint64_t generation, std::function<void()> block)
{
    MVDispatchQueue::main()->async([shared = m_shared, generation, block = std::move(block)] {
        if (shared->generation.load(std::memory_order_acquire) != generation) {
            return;
        }
        block();
    });
}

void MVAudioPlayerStatus::dispatchAsyncStateUpdate(
    MVAudioPlayerState state, std::optional<std::string> message, uint64_t generation)
{
    std::string text = message ? std::move(*message) : std::string();
    MVDispatchQueue::main()->async([shared = m_shared, state, text = std::move(text), generation] {
        if (shared->generation.load(std::memory_order_acquire) != generation) {
            return;
        }
        // Runs on the main thread: the snapshot and the announced state change together.
        // Its own guard is the generation: it counts as decided now.
        shared->stateSnapshot.store(state, std::memory_order_release);
        // The number is taken on the main thread just before use, so it is higher than those
        // already applied and the update counts as current. A publish decided earlier but still
        // queued then arrives as out of date.
        shared->applyOnMain(shared->nextPublishSequence(), state, text, true, false);
    });
}

void MVAudioPlayerStatus::reloadLocalizedStatusMessage()
{
    if (!MVIsMainThread()) {
        MVDispatchQueue::main()->async([shared = m_shared] { shared->relocalizeOnMain(); });
        return;
    }
    m_shared->relocalizeOnMain();
}
