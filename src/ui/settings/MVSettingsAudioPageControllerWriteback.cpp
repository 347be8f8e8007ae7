// The routing matrix's edits going back to storage, and the meters of its rows. An edit is
// parked and written on a later main-queue turn, so a burst of clicks is written once; the
// store's notification during our own write only enables the reset button. An edit that is
// dropped, or that the store does not take, brings the stored matrix back on the next turn so
// the view never shows a routing that is not the one in use. The meters tick 30 times a second
// while the settings window shows the Audio page.

#include "ui/settings/MVSettingsAudioPageController.h"

#include <QPushButton>
#include <QTimer>
#include <chrono>

#include "media/MVStoredMultichannelPreferences.h"
#include "platform/MVDispatch.h"
#include "ui/controls/MVCommitOnClickWindow.h"
#include "ui/controls/MVOutputMatrixView.h"

namespace {

constexpr std::chrono::microseconds kMeterInterval{33'333}; // 1/30 s

} // namespace

void MVSettingsAudioPageController::outputMatrixViewDidChangeRouting(MVOutputMatrixView* view)
{
    handleMultichannelMatrixRoutingChangeFromView(view);
}

void MVSettingsAudioPageController::handleMultichannelMatrixRoutingChangeFromView(MVOutputMatrixView* view)
{
    const std::string deviceUID = MVSettingsActiveMatrixDeviceUID(m_audioPageState);
    if (!MVStoredMultichannelOutputUnlocked() || view == nullptr || view != m_audio.multichannelMatrixView
        || deviceUID.empty()) {
        // Not stored: the view goes back to what is.
        scheduleMultichannelOutputControlsRefreshPreservingScrollPosition(true, false);
        return;
    }
    const std::string routingNamespace
        = MVSettingsRoutingNamespace(MVSettingsResolvedCurrentMultichannelMatrixContext(m_playerService.get()));
    if (m_audio.resetMultichannelRoutingButton) {
        m_audio.resetMultichannelRoutingButton->setEnabled(true);
    }
    MVSettingsMultichannelRoutingWritebackSnapshot snapshot(deviceUID, routingNamespace, view->routingMatrix());
    if (m_audioPageState.enqueueMultichannelRoutingWritebackSnapshot(std::move(snapshot))) {
        QPointer<MVSettingsAudioPageController> self = this;
        MVDispatchQueue::main()->async([self] {
            if (self) {
                self->flushPendingMultichannelRoutingMatrixWriteback();
            }
        });
    }
}

void MVSettingsAudioPageController::flushPendingMultichannelRoutingMatrixWriteback()
{
    if (!MVIsMainThread()) {
        QPointer<MVSettingsAudioPageController> self = this;
        MVDispatchQueue::main()->async([self] {
            if (self) {
                self->flushPendingMultichannelRoutingMatrixWriteback();
            }
        });
        return;
    }
    const std::optional<MVSettingsMultichannelRoutingWritebackSnapshot> snapshot
        = m_audioPageState.consumePendingMultichannelRoutingWritebackSnapshot();
    if (!snapshot || snapshot->deviceUID().empty()) {
        return;
    }
    const MVValue matrix = MVValueFromMultichannelRoutingMatrix(snapshot->routingMatrix());
    m_audioPageState.markMultichannelRoutingWritebackInProgress(true);
    const bool written
        = MVSetStoredMultichannelRoutingMatrixForDeviceUID(snapshot->deviceUID(), snapshot->layoutIdentifier(), matrix);
    m_audioPageState.markMultichannelRoutingWritebackInProgress(false);
    if (written) {
        return;
    }
    // Nothing written: fine when the store already holds this matrix; otherwise (a namespace
    // that normalizes to nothing, a refused value) the view shows a routing that is not stored.
    const std::optional<MVMultichannelRoutingMatrix> stored
        = MVStoredMultichannelRoutingMatrixForDeviceUID(snapshot->deviceUID(), snapshot->layoutIdentifier());
    const std::optional<MVMultichannelRoutingMatrix> wanted = MVNormalizedMultichannelRoutingMatrixDictionary(matrix);
    if (stored != wanted) {
        scheduleMultichannelOutputControlsRefreshPreservingScrollPosition(true, false);
    }
}

void MVSettingsAudioPageController::ensureMultichannelMeterTimerRunning()
{
    if (m_audioPageState.hasMultichannelMeterTimer()) {
        return;
    }
    auto timer = std::make_unique<QTimer>();
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(kMeterInterval));
    QPointer<MVSettingsAudioPageController> self = this;
    QObject::connect(timer.get(), &QTimer::timeout, this, [self] {
        if (self) {
            self->refreshMultichannelMeterDisplay();
        }
    });
    timer->start();
    m_audioPageState.installMultichannelMeterTimer(std::move(timer));
}

void MVSettingsAudioPageController::stopMultichannelMeterTimer()
{
    m_audioPageState.invalidateMultichannelMeterTimer();
}

void MVSettingsAudioPageController::refreshMultichannelMeterDisplay()
{
    MVOutputMatrixView* matrix = m_audio.multichannelMatrixView;
    QWidget* window = this->window();
    if (matrix == nullptr || window == nullptr || !window->isVisible()
        || host().selectedSettingsSection() != MVSettingsSection::Audio) {
        return;
    }
    const MVMultichannelMatrixContextPtr context
        = MVSettingsResolvedCurrentMultichannelMatrixContext(m_playerService.get());
    if (context && !context->matrixRowRoleKeys().empty() && matrix->rowRoleKeys() != context->matrixRowRoleKeys()) {
        syncMultichannelOutputControls();
    }
    std::map<std::string, float> levels;
    if (m_playerService && m_playerService->currentAudioPlayerState() == MVAudioPlayerStatePlaying) {
        levels = m_playerService->currentMultichannelSourceMeterLevelsByRoleKey();
    }
    matrix->setRowMeterLevelsByRoleKey(levels);
}
