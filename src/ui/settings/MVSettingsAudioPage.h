#pragma once

// The Audio page's free functions, its small state object (the device it shows, the meter
// timer, the pending matrix write-back and the flags of the coalesced refresh), the write-back
// value. The page reaches the player through MVSettingsPlayerService, which the application
// hands over once its core exists; without it the page acts as with no player: no output
// device, the matrix context from the stored preferences, no meter levels.
// GUI thread only, except the pure functions.

#include <QPointer>
#include <QSizeF>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/MVMultichannelMatrixContext.h"
#include "media/MVMultichannelRoutingMatrix.h"
#include "media/MVPlaybackOutputDevice.h"
#include "platform/MVAudioTypes.h"
#include "playback/MVAudioPlayerStatus.h"
#include "ui/settings/MVSettingsPlayerService.h"

class MVOutputMatrixView;
class MVSettingsHorizontalOnlyScrollView;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class QWidget;

// The matrix edit waiting to be written.
class MVSettingsMultichannelRoutingWritebackSnapshot {
public:
    MVSettingsMultichannelRoutingWritebackSnapshot(std::optional<std::string> deviceUID,
        std::optional<std::string> layoutIdentifier, std::optional<MVMultichannelRoutingMatrix> routingMatrix)
        : m_deviceUID(deviceUID.value_or(""))
        , m_layoutIdentifier(layoutIdentifier.value_or(""))
        , m_routingMatrix(routingMatrix.value_or(MVMultichannelRoutingMatrix{}))
    {
    }
    const std::string& deviceUID() const { return m_deviceUID; }
    const std::string& layoutIdentifier() const { return m_layoutIdentifier; }
    const MVMultichannelRoutingMatrix& routingMatrix() const { return m_routingMatrix; }

private:
    std::string m_deviceUID;
    std::string m_layoutIdentifier;
    MVMultichannelRoutingMatrix m_routingMatrix;
};

// One per settings window. Its flags only keep a second flush from being queued while one
// waits; everything runs on the main thread.
class MVSettingsAudioPageState {
public:
    MVSettingsAudioPageState();
    ~MVSettingsAudioPageState();
    MVSettingsAudioPageState(const MVSettingsAudioPageState&) = delete;
    MVSettingsAudioPageState& operator=(const MVSettingsAudioPageState&) = delete;

    const MVPlaybackOutputDevicePtr& currentMultichannelOutputDevice() const { return m_device; }
    void updateCurrentMultichannelOutputDevice(MVPlaybackOutputDevicePtr device) { m_device = std::move(device); }

    // ORs the flags into the pending refresh; true only when no refresh was queued yet (the
    // caller then queues the flush).
    bool enqueueMultichannelOutputControlsRefresh(bool preserveScrollPosition, bool relayoutVisiblePage);
    // Hands out both flags and clears them and the queued mark.
    void consumeMultichannelOutputControlsRefresh(bool* preserveScrollPosition, bool* relayoutVisiblePage);
    bool multichannelOutputControlsRefreshQueued() const { return m_refreshQueued; }

    bool hasMultichannelMeterTimer() const { return m_meterTimer != nullptr; }
    QTimer* multichannelMeterTimer() const { return m_meterTimer.get(); }
    void installMultichannelMeterTimer(std::unique_ptr<QTimer> timer);
    void invalidateMultichannelMeterTimer();

    // Replaces the pending snapshot; true only when no write-back was queued yet.
    bool enqueueMultichannelRoutingWritebackSnapshot(MVSettingsMultichannelRoutingWritebackSnapshot snapshot);
    std::optional<MVSettingsMultichannelRoutingWritebackSnapshot> consumePendingMultichannelRoutingWritebackSnapshot();
    const std::optional<MVSettingsMultichannelRoutingWritebackSnapshot>& pendingSnapshot() const { return m_pending; }
    bool multichannelOutputRoutingWritebackQueued() const { return m_writebackQueued; }
    bool multichannelOutputRoutingWritebackInProgress() const { return m_writebackInProgress; }
    void markMultichannelRoutingWritebackInProgress(bool inProgress) { m_writebackInProgress = inProgress; }

private:
    MVPlaybackOutputDevicePtr m_device;
    std::unique_ptr<QTimer> m_meterTimer;
    std::optional<MVSettingsMultichannelRoutingWritebackSnapshot> m_pending;
    bool m_writebackInProgress = false;
    bool m_writebackQueued = false;
    bool m_refreshQueued = false;
    bool m_refreshPreservesScrollPosition = false;
    bool m_refreshNeedsVisiblePageRelayout = false;
};

// The page's controls, replaced at every page build.
struct MVSettingsAudioPageControls {
    QPointer<QCheckBox> automaticallySplitRuvuVARCheckbox;
    std::map<uint64_t, QPointer<QCheckBox>> loudnessDisplayMetricCheckboxesByMetric;
    QPointer<QLabel> decodingVersionLabel;
    QPointer<QLabel> outputVersionLabel;
    QPointer<QToolButton> multichannelOutputLockButton;
    QPointer<QLabel> multichannelOutputLockStatusLabel;
    QPointer<QLabel> multichannelOutputDeviceLabel;
    QPointer<QLabel> multichannelOutputDeviceDetailLabel;
    QPointer<QPushButton> refreshMultichannelOutputDeviceButton;
    QPointer<QComboBox> multichannelLayoutPopupButton;
    QPointer<QComboBox> multichannelOrderingStandardPopupButton;
    QPointer<QLabel> multichannelOrderingStandardDetailLabel;
    QPointer<QPushButton> resetMultichannelRoutingButton;
    QPointer<MVOutputMatrixView> multichannelMatrixView;
    QPointer<MVSettingsHorizontalOnlyScrollView> multichannelMatrixScrollView;
    QPointer<QWidget> multichannelOutputControlsContainer;
    // The viewport's size (the constraints' constants); none before the page is built.
    std::optional<double> multichannelMatrixScrollViewWidth;
    std::optional<double> multichannelMatrixScrollViewHeight;
    // What the lock button shows: its symbol and tint.
    std::string lockSymbolName;
    bool lockTintIsAccent = false;
    double matrixViewportAlpha = 1;
};

// The loudness metrics in checkbox order with their titles in the interface language (the unit,
// LUFS, stays as it is).
std::vector<std::pair<uint64_t, std::string>> MVSettingsLoudnessDisplayMetricTitles();

std::string MVSettingsDisplayNameForMultichannelOrderingStandard(const std::optional<std::string>& identifier);
std::string MVSettingsDetailTextForMultichannelOrderingStandard(const std::optional<std::string>& identifier);
MVPlaybackOutputDevicePtr MVSettingsResolvedCurrentPlaybackOutputDevice(const MVSettingsPlayerService* player);
MVMultichannelMatrixContextPtr MVSettingsResolvedCurrentMultichannelMatrixContext(
    const MVSettingsPlayerService* player);
MVMultichannelMatrixContextPtr MVSettingsFallbackMatrixContextFromStoredPreferences();
std::vector<std::string> MVSettingsOutputDeviceRoleKeys(const MVPlaybackOutputDevicePtr& device);
std::vector<std::string> MVSettingsOutputDeviceChannelLabels(const MVPlaybackOutputDevicePtr& device);
std::vector<std::string> MVSettingsVirtualDownmixColumnLabelsForRoleKeys(const std::vector<std::string>& roleKeys);
// The virtual stereo downmix device of a layout preset: its speakers in Dolby order.
MVPlaybackOutputDevicePtr MVSettingsVirtualDownmixOutputDevice(const std::string& layoutIdentifier);
std::string MVSettingsSelectedMultichannelLayoutIdentifier(const QComboBox* popup);
std::string MVSettingsSelectedMultichannelOrderingStandardIdentifier(const QComboBox* popup);
std::string MVSettingsRoutingNamespaceDisplayName(
    const MVMultichannelMatrixContextPtr& context, const std::optional<std::string>& orderingStandardIdentifier);
// The virtual downmix UID under that ordering standard, else the page's device UID, else "".
std::string MVSettingsActiveMatrixDeviceUID(const MVSettingsAudioPageState& state);
// The stored layout preset (else the default) and the routing namespace for a context.
std::string MVSettingsResolvedLayoutPresetIdentifier();
std::string MVSettingsRoutingNamespace(const MVMultichannelMatrixContextPtr& context);

// The matrix viewport: floor(viewport width − 44), at least 520; the content height rounded
// up (0 when not finite), 320 when not positive, plus 4.
double MVSettingsAudioMatrixViewportWidthForViewportWidth(double viewportWidth);
double MVSettingsAudioMatrixViewportHeightForContentHeight(double contentHeight);

// What this build decodes and plays through: "FFmpeg <version>", "PulseAudio <version>" or
// the null device's name.
std::string MVSettingsDecodingVersionText();
std::string MVSettingsOutputVersionText(MVAudioBackend backend);
