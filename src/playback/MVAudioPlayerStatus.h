#pragma once

// The audio player's state values, its built-in status messages and its delegate protocol.
//
// `MVAudioPlayerStatus` keeps the two copies of the player's state: the atomic state snapshot,
// which changes at once on whatever thread decides a new state and which all player logic
// reads, and the `state` / `statusMessage` pair that the interface reads, which change only on
// the main thread in the same step that tells the delegate. Every state change goes through
// `publish`. Updates decided on the decode queue carry the state-update generation read when
// they were decided and are dropped when a user operation raised it in the meantime.
//
// Threads: `publish`, `updateState`, the guarded dispatches, the generation and the snapshot
// may be used from any thread. `state`, `statusMessage` and `setDelegate` belong to the main
// thread. Blocks already queued on the main queue keep the shared state alive, so the object
// may be destroyed while they are pending (they then no longer reach a delegate that is gone).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class MVAudioPlayer;

using MVAudioPlayerState = uint32_t;
inline constexpr MVAudioPlayerState MVAudioPlayerStateNoMedia = 0;
inline constexpr MVAudioPlayerState MVAudioPlayerStateLoaded = 1;
inline constexpr MVAudioPlayerState MVAudioPlayerStatePlaying = 2;
inline constexpr MVAudioPlayerState MVAudioPlayerStatePaused = 3;
inline constexpr MVAudioPlayerState MVAudioPlayerStateFinished = 4;
inline constexpr MVAudioPlayerState MVAudioPlayerStateFailed = 5;

// The built-in status messages, each a Chinese and English pair.
enum class MVAudioPlayerStatusMessage {
    Loaded, // state 1 after an open
    Playing, // state 2 after play
    Paused, // state 3 after pause
    Stopped, // state 1 after stop
    Finished, // state 4
    Seeked, // state 1 or 3 after a seek
    SeekedAndResumed, // state 2 after a seek
    PlaybackFailed, // state 5 when the failure has no text of its own
    DecodingFailed, // state 5 after a decoding failure without text
    OutputLost, // state 3 when the sound server went away and did not come back
    AwaitingOutput, // state 2 while the sound server is gone: playback resumes when it returns
};

// The message's text in the current interface language.
std::string MVAudioPlayerLocalizedStatusMessage(MVAudioPlayerStatusMessage message);
// The message's Chinese and English texts.
std::string_view MVAudioPlayerStatusMessageChinese(MVAudioPlayerStatusMessage message);
std::string_view MVAudioPlayerStatusMessageEnglish(MVAudioPlayerStatusMessage message);

// True when the message may be re-localised: the empty message, or one of the loaded, playing,
// paused, stopped, finished, seeked and seeked-and-resumed texts in any interface language (a
// switch from Japanese to English re-localises a Japanese text). Failure texts never are.
bool MVAudioPlayerStatusMatchesBuiltInMessage(std::string_view message);

// A failure's message: the text itself, or "Audio playback failed." when it is empty.
std::string MVAudioPlayerFailureMessage(std::string_view text);

// Called on the main thread only. `player` is the player that owns the publishing status (may
// be null for a status used on its own).
class MVAudioPlayerDelegate {
public:
    virtual ~MVAudioPlayerDelegate() = default;
    // The loaded media, its session or its metadata changed; always before the state change
    // of the same step.
    virtual void audioPlayerDidUpdateMetadata(MVAudioPlayer* player) = 0;
    // An announced state change, and every re-localisation of the message.
    virtual void audioPlayerDidChangeState(MVAudioPlayer* player, MVAudioPlayerState state, const std::string& message)
        = 0;
};

class MVAudioPlayerStatus {
public:
    // `hasCurrentURL` answers, on the main thread, whether a file is loaded (used when the
    // message of state 1 is re-localised); absent means no.
    explicit MVAudioPlayerStatus(MVAudioPlayer* player = nullptr, std::function<bool()> hasCurrentURL = {});
    ~MVAudioPlayerStatus();
    MVAudioPlayerStatus(const MVAudioPlayerStatus&) = delete;
    MVAudioPlayerStatus& operator=(const MVAudioPlayerStatus&) = delete;

    // Main thread.
    MVAudioPlayerState state() const;
    std::string statusMessage() const;
    void setDelegate(std::weak_ptr<MVAudioPlayerDelegate> delegate);
    std::shared_ptr<MVAudioPlayerDelegate> delegate() const;

    // Any thread.
    MVAudioPlayerState stateSnapshot() const;
    void setStateSnapshot(MVAudioPlayerState state);
    // Told every snapshot, on the thread that sets it. Set once, before the first state change.
    void setStateSnapshotObserver(std::function<void(MVAudioPlayerState)> observer);

    // Stores the snapshot at once, then on the main thread (inline when already there, else
    // queued) sets state and message and tells the delegate: metadata first when it changed,
    // then the state when `notify`. An absent message is the empty string. A queued publish
    // that reaches the main thread after one decided later has been applied there sets and
    // announces no state (the metadata news still goes out): the shown state never goes back.
    void publish(MVAudioPlayerState state, std::optional<std::string> message, bool notify, bool metadataChanged);
    // `publish` with no metadata change.
    void updateState(MVAudioPlayerState state, std::optional<std::string> message, bool notify);

    // Raises the state-update generation by one; reads it.
    void invalidatePendingAsyncStateUpdates();
    uint64_t currentAsyncStateGeneration() const;

    // Queues on the main queue an announced `updateState`, dropped when the generation moved on.
    void dispatchAsyncStateUpdate(MVAudioPlayerState state, std::optional<std::string> message, uint64_t generation);
    // Queues the block on the main queue; it runs only when the generation is still `generation`.
    void dispatchGuarded(uint64_t generation, std::function<void()> block);

    // Re-localises a built-in message after an interface-language change and tells the
    // delegate. Off the main thread it queues itself there.
    void reloadLocalizedStatusMessage();

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};
