#pragma once

// At start-up the Temporary playlist's sidebar row fades into its selected look once, shortly
// after the main window first shows. This object prepares the row while the window is built,
// retries every 0.08 s until the row is on screen, then starts the fade; it drops the animation
// when the Temporary playlist is not the selected one, and also after 25 attempts (2 s): a row
// that never shows (sidebar collapsed, window minimised) would otherwise force a layout pass
// every 0.08 s for ever and leave the playlist looking unselected.
//
// What it needs of the main window controller is the hooks interface, held weakly: the
// scheduled attempt does nothing once the controller is gone. GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>

class MVInitialPlaylistSelectionAnimationHooks {
public:
    virtual ~MVInitialPlaylistSelectionAnimationHooks() = default;
    // MVNotFound (INT64_MAX) when there is none.
    virtual int64_t temporaryPlaylistIndex() const = 0;
    virtual int64_t selectedPlaylistIndex() const = 0;
    virtual std::set<int64_t> playlistCoordinatorSelection() const = 0;
    virtual std::set<int64_t> sidebarSelectedRows() const = 0;
    // 2 fade, 0 none.
    virtual void setSidebarPendingSelectionAnimationStyle(int64_t style) = 0;
    // The row is drawn by a row of the sidebar table, in the main window, now (nothing created).
    virtual bool sidebarRowIsOnScreen(int64_t row) const = 0;
    virtual bool preparingForTermination() const = 0;
    virtual bool hasContentView() const = 0;
    // Lays the content out at once and refits the sidebar column and the track table's columns.
    virtual void layoutContentForSelectionAnimation() = 0;
    virtual void prepareSelectionFade(int64_t row) = 0;
    virtual void animateSelectionFade(int64_t row) = 0;
    virtual void refreshVisibleSelectionAppearance() = 0;
};

inline constexpr double MVInitialTemporaryPlaylistSelectionAnimationStartDelay = 0.08;
inline constexpr int MVInitialTemporaryPlaylistSelectionAnimationMaximumAttempts = 25;

class MVInitialPlaylistSelectionAnimation {
public:
    // Runs `block` after `seconds` on the GUI thread; the default is a single-shot Qt timer.
    using Scheduler = std::function<void(double seconds, std::function<void()> block)>;

    explicit MVInitialPlaylistSelectionAnimation(
        std::weak_ptr<MVInitialPlaylistSelectionAnimationHooks> hooks, Scheduler scheduler = nullptr);
    ~MVInitialPlaylistSelectionAnimation();

    bool pending() const { return m_state->pending; }
    bool startScheduled() const { return m_state->scheduled; }
    int attempts() const { return m_state->attempts; }

    void prepareIfNeeded();
    void startIfNeeded();
    void scheduleRetry();
    bool shouldHoldInPreparedStateForRow(int64_t row) const;
    // 0.08 while pending or an attempt is queued, else 0.
    double programmaticTrackSelectionLeadInDelay() const;

private:
    struct State {
        bool pending = true;
        bool scheduled = false;
        int attempts = 0;
    };
    bool mv_firstSelectionIsValid() const;
    void mv_drop();

    std::weak_ptr<MVInitialPlaylistSelectionAnimationHooks> m_hooks;
    Scheduler m_scheduler;
    // Shared with the queued attempt, which finds it gone when this object is.
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
