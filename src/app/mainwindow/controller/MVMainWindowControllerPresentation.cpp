/*
 * Brings the main window on screen and spreads the start-up work around that moment. Before the
 * first show the window is centred and laid out; right after it the panels are assembled, the
 * lists begin their fade-in and a cheap refresh runs. The costly refresh, remote commands and
 * stored metadata follow on later turns of the main queue. One-time flags keep repeated calls from
 * doing first-time work again, and queued work holds the controller weakly and checks for
 * termination before acting.
 */
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHeaderView>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QTableView>

#include "app/mainwindow/chrome/MVMainWindowChrome.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/playback/MVMainWindowNowPlayingPresenter.h"
#include "foundation/MVStartupProfiler.h"
#include "platform/MVDispatch.h"
#include "ui/controls/MVInterfaceAnimation.h"
#include "ui/controls/MVMinimizedWindowRestoration.h"
#include "ui/controls/MVWheelSmoothScrollView.h"

namespace {

constexpr double kInitialSelectionAnimationLeadInSeconds = 0.18;
constexpr int kRevealMilliseconds = 160;
constexpr double kRevealThreshold = 0.999;
constexpr double kDeferredMetadataRefreshSeconds = 0.18;

// Both control points lie near the left edge and high up, so most of the opacity is gained early
// and the end eases out.
QEasingCurve revealCurve()
{
    return MVInterfaceAnimation::cubicBezier(0.2, 0.82, 0.22, 1.0);
}

// A delay of zero or less still goes through the queue, so the block never runs inside the
// caller's own turn.
void runOnMainQueueAfter(double seconds, std::function<void()> block)
{
    if (seconds > 0) {
        MVDispatchQueue::main()->after(seconds, std::move(block));
    } else {
        MVDispatchQueue::main()->async(std::move(block));
    }
}

} // namespace

// May be called again for a window already presented: it is then restored, raised, laid out and
// activated, while centring, prewarming and the completion step stay with the first call.
void MVMainWindowController::showWindowAndActivate()
{
    if (m_termination.isPreparing() || window() == nullptr) {
        return;
    }
    MVStartupProfilerMeasure("MVMainWindowController.showWindowAndActivate", [&] {
        // Read once up front, because the flag is set halfway through and the completion step
        // further down must still know that this was the first presentation.
        const bool first = !m_hasPresentedMainWindow;
        MVMainAppWindow* window = this->window();
        if (first) {
            MVStartupProfilerMeasure("MVMainWindowController.showWindowAndActivate.firstPresentationPreparation", [&] {
                if (QScreen* screen = m_chrome->layout().preferredWindowSizingScreen()) {
                    QRect frame = window->frameGeometry();
                    // Centres the frame, title bar included, in the screen area left free by
                    // system bars. A 1000 by 700 frame on an available area of 1920 by 1040 at the
                    // origin has its top left moved to (460, 170).
                    frame.moveCenter(screen->availableGeometry().center());
                    window->move(frame.topLeft());
                }
                prewarmTrackSearchTextInputSystemIfNeeded();
                window->layout()->activate();
                m_chrome->layout().applyInitialSidebarLayoutIfNeeded();
                m_parts->sidebar->updatePlaylistSidebarColumnWidth();
                m_parts->trackList->updateTrackTableColumnWidths();
                m_chrome->updateChromePanelShadowPaths();
            });
        }
        MVStartupProfilerMeasure("MVMainWindowController.showWindowAndActivate.makeKeyAndOrderFront", [&] {
            MVRestoreMinimizedWindow(window);
            window->show();
            window->raise();
        });
        if (first) {
            m_hasPresentedMainWindow = true;
        }
        MVStartupProfilerMark("MVMainWindowController.firstWindowVisible");
        // The layout pass is repeated now that the window is shown, since showing it can change
        // the sizes the column widths and shadow paths are computed from.
        MVStartupProfilerMeasure("MVMainWindowController.showWindowAndActivate.postPresentationLayout", [&] {
            window->layout()->activate();
            m_chrome->layout().applyInitialSidebarLayoutIfNeeded();
            m_parts->sidebar->updatePlaylistSidebarColumnWidth();
            m_parts->trackList->updateTrackTableColumnWidths();
            m_chrome->updateChromePanelShadowPaths();
        });
        if (first) {
            performImmediateFirstPresentationInterfaceCompletion();
        }
        m_chrome->layoutWindowTrafficLightButtonsIfNeeded();
        window->activateWindow();
        // An error recorded before the window was up, such as a playlist file that could not be
        // read, gets its chance to appear now.
        m_parts->errorSheets->presentPendingErrorMessageIfPossible();
    });
}

void MVMainWindowController::performImmediateFirstPresentationInterfaceCompletion()
{
    if (m_termination.isPreparing()) {
        return;
    }
    // The order matters: the panels must exist before they are laid out and revealed, and the
    // selection animation is prepared before the lead-in below asks whether one is pending.
    MVStartupProfilerMeasure("MVMainWindowController.showWindowAndActivate.immediateFirstPresentationCompletion", [&] {
        completeDeferredInterfaceAssemblyIfNeeded();
        refreshWindowPresentationLayoutAfterInterfaceMutation();
        startInitialDeferredContentRevealAnimationIfNeeded();
        m_parts->sidebar->prepareInitialTemporaryPlaylistSelectionAnimationIfNeeded();
        refreshInterfaceAllowExpensivePresentationUpdates(false);
        // An empty search field that took the focus at start-up gives it to the lists.
        trackSearchController().establishInitialMainWindowFirstResponderIfNeeded();
        MVStartupProfilerComplete("MVMainWindowController.firstInteractionReady");
    });
    QPointer<MVMainWindowController> weak(this);
    // The costly refresh waits until this turn is over, and start-up work is scheduled only after
    // it. Termination may begin in between, hence the second check.
    performAfterInitialSelectionAnimationLeadIn([weak] {
        if (!weak || weak->m_termination.isPreparing()) {
            return;
        }
        MVStartupProfilerMeasure("MVMainWindowController.showWindowAndActivate.deferredExpensiveRefresh",
            [&] { weak->refreshInterfaceAllowExpensivePresentationUpdates(true); });
        weak->scheduleDeferredStartupWorkIfNeeded();
    });
}

void MVMainWindowController::performAfterInitialSelectionAnimationLeadIn(std::function<void()> block)
{
    if (!block) {
        return;
    }
    // With a selection animation pending the block waits 0.18 seconds, which keeps heavy work out
    // of the animation's start; otherwise it runs on the next queue turn.
    runOnMainQueueAfter(m_parts->sidebar->pendingInitialTemporaryPlaylistSelectionAnimation()
            ? kInitialSelectionAnimationLeadInSeconds
            : 0,
        std::move(block));
}

void MVMainWindowController::scheduleDeferredInterfaceAssemblyIfNeeded()
{
    if (m_termination.isPreparing() || m_hasCompletedFullInterfaceAssembly || m_hasScheduledDeferredInterfaceAssembly) {
        return;
    }
    // Marks a request as queued, so that several callers in one turn lead to a single assembly.
    m_hasScheduledDeferredInterfaceAssembly = true;
    QPointer<MVMainWindowController> weak(this);
    MVDispatchQueue::main()->async([weak] {
        if (!weak) {
            return;
        }
        // Cleared before the termination check and the assembly, so the flag only ever stands for
        // a block still waiting in the queue.
        weak->m_hasScheduledDeferredInterfaceAssembly = false;
        if (!weak->m_termination.isPreparing()) {
            weak->completeDeferredInterfaceAssemblyIfNeeded();
        }
    });
}

void MVMainWindowController::refreshWindowPresentationLayoutAfterInterfaceMutation()
{
    if (window() != nullptr && window()->layout() != nullptr) {
        window()->layout()->activate();
    }
    m_parts->sidebar->updatePlaylistSidebarColumnWidth();
    m_parts->trackList->updateTrackTableColumnWidths();
    m_chrome->updateChromePanelShadowPaths();
}

void MVMainWindowController::startInitialDeferredContentRevealAnimationIfNeeded()
{
    if (!m_pendingInitialDeferredContentRevealAnimation) {
        return;
    }
    std::vector<QWidget*> views;
    for (QWidget* view : {static_cast<QWidget*>(m_parts->sidebar->playlistSidebarScrollView()),
             static_cast<QWidget*>(m_parts->trackList->trackScrollView()),
             static_cast<QWidget*>(m_parts->trackList->trackColumnHeaderView())}) {
        // Lists that are missing or not placed in this window are left out of the fade.
        if (view != nullptr && view->window() == window()) {
            views.push_back(view);
        }
    }
    // Spent even if no list qualifies below, so the reveal is attempted once for each time the
    // flag is set.
    m_pendingInitialDeferredContentRevealAnimation = false;
    if (views.empty()) {
        return;
    }
    bool anyHidden = false;
    for (QWidget* view : views) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
        // A list without an opacity effect counts as shown, as does one at 0.999 or above. One
        // list below that is enough to animate them all.
        anyHidden = anyHidden || (effect != nullptr && effect->opacity() < kRevealThreshold);
    }
    if (!anyHidden) {
        for (QWidget* view : views) {
            view->setGraphicsEffect(nullptr);
        }
        return;
    }
    // Each list fades in from where its effect stands. On the window's interface clock, as its
    // other fades: on Qt's own animation timer the last frame (which drops the effects and
    // repaints the lists with all that lies over them) came whenever the wall clock said, in a
    // window whose clock a test held still.
    std::vector<std::pair<QPointer<QWidget>, double>> revealed;
    for (QWidget* view : views) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
        // The starting opacity is kept per list. From 0.4, half progress gives 0.4 + 0.6 * 0.5 =
        // 0.7; a list without an effect starts at 1.0 and has nothing to change.
        revealed.emplace_back(view, effect != nullptr ? effect->opacity() : 1.0);
    }
    // Held in a member because the animation must outlive this call.
    m_initialContentReveal = std::make_unique<MVInterfaceAnimation>(m_interfaceClock);
    m_initialContentReveal->start(
        0, 1, kRevealMilliseconds / 1000.0, revealCurve(),
        [revealed](double progress) {
            for (const auto& [view, from] : revealed) {
                // The effect is looked up again on each frame rather than captured: the view owns
                // it and deletes it when another is set, and the view itself may be gone.
                auto* effect = view ? qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect()) : nullptr;
                if (effect != nullptr) {
                    effect->setOpacity(from + (1.0 - from) * progress);
                }
            }
        },
        // Fully shown lists paint without the effect's off-screen pass.
        [revealed] {
            for (const auto& [view, from] : revealed) {
                if (view) {
                    view->setGraphicsEffect(nullptr);
                }
            }
        });
}

void MVMainWindowController::scheduleDeferredStartupWorkIfNeeded()
{
    if (m_termination.isPreparing() || m_hasScheduledDeferredStartupWork) {
        return;
    }
    // Not cleared when the block runs, unlike the assembly's flag, so this work is queued once
    // however often the window is shown.
    m_hasScheduledDeferredStartupWork = true;
    QPointer<MVMainWindowController> weak(this);
    MVDispatchQueue::main()->async([weak] {
        if (!weak || weak->m_termination.isPreparing()) {
            return;
        }
        MVStartupProfilerMeasure("MVMainWindowController.deferredStartup.configureRemoteCommands",
            [&] { weak->m_parts->nowPlaying->configureRemoteCommands(); });
        MVStartupProfilerMeasure("MVMainWindowController.deferredStartup.scheduleStoredMetadataRefresh",
            [&] { weak->m_parts->storedMetadata->scheduleRefresh(kDeferredMetadataRefreshSeconds); });
    });
}

// Runs the block at once if the panels are assembled, otherwise keeps it and makes sure an
// assembly is queued. Once termination has begun the block is dropped. A block handed in after the
// assembly can run ahead of earlier ones still waiting for their queued turn.
void MVMainWindowController::performAfterFullInterfaceAssembly(std::function<void()> block)
{
    if (m_termination.isPreparing() || !block) {
        return;
    }
    if (m_hasCompletedFullInterfaceAssembly) {
        block();
        return;
    }
    m_blocksAfterFullInterfaceAssembly.push_back(std::move(block));
    scheduleDeferredInterfaceAssemblyIfNeeded();
}

void MVMainWindowController::mv_runBlocksAfterFullInterfaceAssembly()
{
    if (!m_hasCompletedFullInterfaceAssembly || m_termination.isPreparing()) {
        return;
    }
    // The list is taken over whole and the member emptied, so each block is handed to the queue
    // once.
    std::vector<std::function<void()>> blocks = std::move(m_blocksAfterFullInterfaceAssembly);
    m_blocksAfterFullInterfaceAssembly.clear();
    if (blocks.empty()) {
        return;
    }
    // On the next turn, so that the assembly's own refresh is done first.
    QPointer<MVMainWindowController> weak(this);
    MVDispatchQueue::main()->async([weak, blocks = std::move(blocks)] {
        for (const auto& block : blocks) {
            // Checked before every block, not just the first, because a block may itself destroy
            // the controller or begin termination; the remaining blocks are then skipped.
            if (!weak || weak->m_termination.isPreparing()) {
                return;
            }
            block();
        }
    });
}
