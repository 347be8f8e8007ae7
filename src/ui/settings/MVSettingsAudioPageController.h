#pragma once

// The Audio page: RuvuVAR import splitting, the loudness metrics, what decodes and plays, the
// multichannel routing lock and the routing matrix with its meters. Owns its controls, its
// state (the device it shows, the meter timer, the pending matrix write-back, the coalesced
// refresh) and the matrix view's delegate; reaches the player through the service the
// application hands over. GUI thread only, except where a method says otherwise.

#include <QSizeF>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ui/controls/MVNotificationSignal.h"
#include "ui/settings/MVSettingsAudioPage.h"
#include "ui/settings/MVSettingsPageController.h"

class MVOutputMatrixView;
class MVOutputMatrixViewDelegate;
class QCheckBox;
class QComboBox;

class MVSettingsAudioPageController : public MVSettingsPageController {
    Q_OBJECT

public:
    explicit MVSettingsAudioPageController(MVSettingsPageHost& host);
    ~MVSettingsAudioPageController() override;

    QWidget* buildView() override;
    void pageWillAppear() override;
    // The meters run while the window shows and stop when it closes.
    void windowDidShow() override;
    void windowWillClose() override;
    void viewportWillLayOutPage(QSizeF viewportSize) override;

    const MVSettingsAudioPageControls& controls() const { return m_audio; }
    MVSettingsAudioPageState& state() { return m_audioPageState; }
    bool isMeterTimerRunning() const { return m_audioPageState.hasMultichannelMeterTimer(); }
    // The application hands the player over once its core exists.
    void setPlayerService(std::shared_ptr<const MVSettingsPlayerService> player);

    QCheckBox* loudnessDisplayMetricCheckboxWithTitle(const std::optional<std::string>& title, uint64_t metric);
    void updateResponsiveAudioMatrixWidthForViewportSize(QSizeF size);
    void updateAudioMatrixViewportHeightForContentSize(QSizeF size);
    void syncRuvuVARImportPreferenceControls();
    void syncLoudnessDisplayPreferenceControls();
    void syncMultichannelOutputControls();
    // Any thread; requests within one main-queue turn make one synchronisation.
    void scheduleMultichannelOutputControlsRefreshPreservingScrollPosition(bool preserve, bool relayoutVisiblePage);
    void flushScheduledMultichannelOutputControlsRefresh();
    void refreshVisibleSelectedPageLayoutPreservingScrollPosition(bool preserve);
    void automaticallySplitRuvuVARCheckboxChanged(QCheckBox* checkbox);
    void loudnessDisplayMetricCheckboxChanged(QCheckBox* checkbox);
    void toggleMultichannelOutputLock();
    void refreshCurrentOutputDeviceAndMatrix();
    void multichannelLayoutSelectionChanged(QComboBox* popup);
    void multichannelOrderingStandardSelectionChanged(QComboBox* popup);
    void resetStoredMultichannelRoutingConfirmed();
    void multichannelOutputRoutingPreferencesDidChange(const MVNotification& notification);
    void audioPlayerOutputTopologyDidChange();
    void outputMatrixViewDidChangeRouting(MVOutputMatrixView* view);
    void handleMultichannelMatrixRoutingChangeFromView(MVOutputMatrixView* view);
    void flushPendingMultichannelRoutingMatrixWriteback();
    void ensureMultichannelMeterTimerRunning();
    void stopMultichannelMeterTimer();
    void refreshMultichannelMeterDisplay();
    // How many times the multichannel block was synchronised.
    uint64_t multichannelOutputSyncCount() const { return m_multichannelSyncCount; }

protected:
    void observePreferenceNotifications() override;

private:
    MVSettingsAudioPageControls m_audio;
    MVSettingsAudioPageState m_audioPageState;
    std::shared_ptr<const MVSettingsPlayerService> m_playerService;
    std::shared_ptr<MVOutputMatrixViewDelegate> m_audioMatrixDelegate;
    uint64_t m_multichannelSyncCount = 0;
};
