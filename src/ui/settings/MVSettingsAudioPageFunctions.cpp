// The Audio page's pure functions and its state object: ordering standard names, the device,
// context and namespace resolutions, the virtual downmix device, the viewport sizes and the
// version texts.

#include <QComboBox>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "foundation/MVLocalization.h"
#include "media/MVDolbyStereoDownmix.h"
#include "media/MVMultichannelLayoutPreset.h"
#include "media/MVMultichannelOrderingStandard.h"
#include "media/MVStoredMultichannelPreferences.h"
#include "ui/settings/MVSettingsAudioPage.h"

extern "C" {
#include <libavutil/avutil.h>
#include <pulse/version.h>
}

MVSettingsAudioPageState::MVSettingsAudioPageState() = default;

// Goes through the same path as an explicit invalidate, so a running meter timer is stopped before
// it is deleted.
MVSettingsAudioPageState::~MVSettingsAudioPageState()
{
    invalidateMultichannelMeterTimer();
}

// Merges refresh requests until the next consume. The first call returns true, telling the caller
// that a refresh has become due; later calls return false and only add their flags. For example,
// (false, true) returns true, a following (true, false) returns false, and the consume then
// reports true for both flags.
bool MVSettingsAudioPageState::enqueueMultichannelOutputControlsRefresh(
    bool preserveScrollPosition, bool relayoutVisiblePage)
{
    // The flags are merged before the queued check, so a request that joins a refresh already
    // queued still has its needs met. With the check first, the wishes of every later caller would
    // be lost.
    m_refreshPreservesScrollPosition = m_refreshPreservesScrollPosition || preserveScrollPosition;
    m_refreshNeedsVisiblePageRelayout = m_refreshNeedsVisiblePageRelayout || relayoutVisiblePage;
    if (m_refreshQueued) {
        return false;
    }
    m_refreshQueued = true;
    return true;
}

// Hands out the merged flags and makes the state ready for a new round. Either pointer may be
// null; that flag is then dropped unread, because all three fields are reset in every case.
void MVSettingsAudioPageState::consumeMultichannelOutputControlsRefresh(
    bool* preserveScrollPosition, bool* relayoutVisiblePage)
{
    if (preserveScrollPosition != nullptr) {
        *preserveScrollPosition = m_refreshPreservesScrollPosition;
    }
    if (relayoutVisiblePage != nullptr) {
        *relayoutVisiblePage = m_refreshNeedsVisiblePageRelayout;
    }
    // From here on the next enqueue returns true again, so a request made while the consumed
    // refresh is being carried out is queued as a new one and not swallowed.
    m_refreshQueued = false;
    m_refreshPreservesScrollPosition = false;
    m_refreshNeedsVisiblePageRelayout = false;
}

// Takes ownership of the timer. The former one is stopped and deleted first, so two meter timers
// never run side by side; a null argument just leaves the page without one.
void MVSettingsAudioPageState::installMultichannelMeterTimer(std::unique_ptr<QTimer> timer)
{
    invalidateMultichannelMeterTimer();
    m_meterTimer = std::move(timer);
}

// May be called at any time and repeatedly, since without a timer it does nothing. The reset
// deletes the QTimer, so a raw pointer to it must not be used after this call.
void MVSettingsAudioPageState::invalidateMultichannelMeterTimer()
{
    if (m_meterTimer) {
        m_meterTimer->stop();
        m_meterTimer.reset();
    }
}

// Queues like the refresh above, but here the latest snapshot replaces the pending one and nothing
// is merged. Three calls in a row return true, false, false, and the consume yields only the third
// snapshot.
bool MVSettingsAudioPageState::enqueueMultichannelRoutingWritebackSnapshot(
    MVSettingsMultichannelRoutingWritebackSnapshot snapshot)
{
    m_pending = std::move(snapshot);
    if (m_writebackQueued) {
        return false;
    }
    m_writebackQueued = true;
    return true;
}

std::optional<MVSettingsMultichannelRoutingWritebackSnapshot>
MVSettingsAudioPageState::consumePendingMultichannelRoutingWritebackSnapshot()
{
    // Cleared even when nothing is pending, so a consume always lets the next enqueue return true.
    m_writebackQueued = false;
    std::optional<MVSettingsMultichannelRoutingWritebackSnapshot> snapshot = std::move(m_pending);
    // Moving from an optional leaves it engaged with a moved-from value. Without this reset a
    // second consume would return a hollow snapshot instead of nullopt.
    m_pending.reset();
    return snapshot;
}

// The keys are separate bits (1, 2, 4, 8, 16), so several metrics fit into one integer: integrated
// loudness and true peak together are 1 + 8 = 9. A new entry needs the next free bit, 32.
std::vector<std::pair<uint64_t, std::string>> MVSettingsLoudnessDisplayMetricTitles()
{
    return {{1, MVLocalizedPair("综合响度 LUFS", "Integrated LUFS")},
        {2, MVLocalizedPair("短期最大值", "Short-term max")}, {4, MVLocalizedPair("瞬时最大值", "Momentary max")},
        {8, MVLocalizedPair("真峰值", "True Peak")}, {16, MVLocalizedPair("响度范围", "Loudness Range")}};
}

// Compares the normalized identifier, with a missing one normalized as an empty string. Whatever
// matches no branch gets the ITU-R title, so a new standard needs a branch here and in the detail
// text function below, or it will be shown as ITU-R without any error.
std::string MVSettingsDisplayNameForMultichannelOrderingStandard(const std::optional<std::string>& identifier)
{
    const std::string standard = MVNormalizedMultichannelOrderingStandardIdentifier(identifier.value_or(""));
    if (standard == "smpte") {
        return MVLocalizedPair("SMPTE | IMF / MXF / 影视交付", "SMPTE | IMF / MXF / Film Delivery");
    }
    if (standard == "smpte2110") {
        return MVLocalizedPair("SMPTE ST 2110-30 | IP / 直播", "SMPTE ST 2110-30 | IP / Live");
    }
    if (standard == "dolby") {
        return MVLocalizedPair("Dolby | Atmos / 影视 / 流媒体", "Dolby | Atmos / Film / Streaming");
    }
    if (standard == "audiovivid") {
        return MVLocalizedPair("Audio Vivid | 菁彩声 / UHD 广播", "Audio Vivid | UHD Broadcast / Devices");
    }
    if (MVMultichannelOrderingStandardIsDolbyStereoDownmix(standard)) {
        return MVLocalizedPair("Dolby Downmix | 虚拟布局到立体声", "Dolby Downmix | Virtual Layout to Stereo");
    }
    return MVLocalizedPair("ITU-R | 广播 / 电视 / 音乐", "ITU-R | Broadcast / TV / Music");
}

// Follows the same normalization, branches and ITU-R fallback as the title function, so title and
// detail describe the same standard for any identifier. Keep the two chains in step.
std::string MVSettingsDetailTextForMultichannelOrderingStandard(const std::optional<std::string>& identifier)
{
    const std::string standard = MVNormalizedMultichannelOrderingStandardIdentifier(identifier.value_or(""));
    if (standard == "smpte") {
        return MVLocalizedPair("制定方：SMPTE（电影与电视工程师协会）。常见于 IMF / MXF、数字电影以及影视后期交付标签。"
                               "这个顺序是“屏幕声道优先”，会把 L / C / R 放在前面，再排环绕与顶部声道。",
            "Authority: SMPTE. Common in IMF / MXF, digital cinema, and post-production delivery labeling. This is the "
            "screen-first order that keeps L / C / R ahead of surrounds and height channels.");
    }
    if (standard == "smpte2110") {
        return MVLocalizedPair(
            "制定方：SMPTE（电影与电视工程师协会），对应 ST 2110-30 的多声道分组顺序。常见于广播级 Audio-over-IP "
            "和直播基础设施。对当前这些布局，它和 ITU / Dolby 的顺序一致，但我单独列出来，避免把“影视交付用的 "
            "SMPTE”与“IP 直播用的 SMPTE”混成一个概念。",
            "Authority: SMPTE, following the ST 2110-30 multichannel grouping order. Common in broadcast "
            "Audio-over-IP and live infrastructure. For the layouts currently exposed here it matches the ITU / Dolby "
            "order, but it remains separate so the IMF-style SMPTE profile does not get conflated with the "
            "IP-broadcast SMPTE profile.");
    }
    if (standard == "dolby") {
        return MVLocalizedPair("制定方：Dolby Laboratories。常见于 Dolby Atmos / immersive IMF "
                               "工作流，主要用于影视与流媒体后期。就当前这些布局而言，它和 ITU "
                               "的顺序一致，但我单独保留为独立标准入口，方便你按 Dolby 规范核对。",
            "Authority: Dolby Laboratories. Common in Dolby Atmos / immersive IMF workflows for film and streaming "
            "post. For the layouts currently exposed here it matches the ITU ordering, but it stays as a separate "
            "profile so you can validate against Dolby documentation directly.");
    }
    if (standard == "audiovivid") {
        return MVLocalizedPair(
            "制定方：UWA / Audio Vivid（菁彩声）公开技术规范。当前播放器把它收口为独立的显示顺序与通道别名配置："
            "顺序按 Audio Vivid 公开声道分配的 L / R / C / LFE / 环绕 / 顶部床层逻辑排列，侧环绕显示为 Lss / "
            "Rss，后顶声道显示为 Ltb / Rtb，用来避免与 Dolby / SMPTE 文档里的其它缩写混淆。",
            "Authority: UWA / Audio Vivid public specifications. The player treats it as a dedicated presentation "
            "profile: ordering follows the published Audio Vivid bed allocation logic, side surrounds render as Lss / "
            "Rss, and the back-height pair renders as Ltb / Rtb so it does not get conflated with Dolby / SMPTE "
            "abbreviations.");
    }
    if (MVMultichannelOrderingStandardIsDolbyStereoDownmix(standard)) {
        return MVLocalizedPair(
            "立体声 Downmix 模式会把矩阵列切换成当前布局的 Dolby 顺序虚拟通道。你可以先把源通道手动跳线到 L / R / "
            "C / LFE / 环绕 / 顶部等虚拟位置，播放器内部再按固定 Dolby 风格 fold-down 把它们输出到真实设备的默认 L "
            "/ R。LFE 默认不混入立体声，避免低频效果通道污染普通音箱或耳机。",
            "Stereo Downmix mode turns the matrix columns into Dolby-ordered virtual channels for the selected layout. "
            "You can manually patch source channels into L / R / C / LFE / surround / height virtual positions first; "
            "the player then applies a fixed Dolby-style fold-down to the real device's default L / R outputs. LFE is "
            "not folded down by default so effects-only low frequency content does not pollute ordinary speakers or "
            "headphones.");
    }
    return MVLocalizedPair("制定方：ITU-R（国际电联无线电通信部门）。常见于广播、电视、家用多声道和音乐监听。当前播放器"
                           "的 9.1.x / .2 简写会按 ITU 的床层优先级延伸排序。",
        "Authority: ITU-R. Common in broadcast, television, home multichannel monitoring, and music monitoring. The "
        "player's 9.1.x / .2 shorthand extends the ITU bed ordering for the extra roles.");
}

// Null without a player; otherwise whatever the player's snapshot holds, so callers have to expect
// a null device.
MVPlaybackOutputDevicePtr MVSettingsResolvedCurrentPlaybackOutputDevice(const MVSettingsPlayerService* player)
{
    return player != nullptr ? player->currentPlaybackOutputDeviceSnapshot() : nullptr;
}

// Prefers the context of the player and turns to the stored preferences both when there is no
// player and when the player has no context.
MVMultichannelMatrixContextPtr MVSettingsResolvedCurrentMultichannelMatrixContext(const MVSettingsPlayerService* player)
{
    if (player != nullptr) {
        if (MVMultichannelMatrixContextPtr context = player->currentMultichannelMatrixContext()) {
            return context;
        }
    }
    return MVSettingsFallbackMatrixContextFromStoredPreferences();
}

// Turns the stored layout identifier into one that belongs to a known preset: an unknown stored
// value yields the default preset's identifier. It relies on a default preset always being there.
std::string MVSettingsResolvedLayoutPresetIdentifier()
{
    MVMultichannelLayoutPresetPtr preset
        = MVMultichannelLayoutPresetWithIdentifier(MVStoredPreferredMultichannelLayoutIdentifier());
    return (preset ? preset : MVDefaultMultichannelLayoutPreset())->identifier();
}

// Builds a context without any playing source: the roles of the preferred preset stand in for the
// source channels, and their number is passed as the channel count, so a preset with six roles is
// treated as a source with 6 channels.
MVMultichannelMatrixContextPtr MVSettingsFallbackMatrixContextFromStoredPreferences()
{
    MVMultichannelLayoutPresetPtr preset
        = MVMultichannelLayoutPresetWithIdentifier(MVStoredPreferredMultichannelLayoutIdentifier());
    if (!preset) {
        preset = MVDefaultMultichannelLayoutPreset();
    }
    // The preset's own identifier is passed, not the stored one, so after a fall back to the
    // default preset the roles and the identifier still belong together.
    return MVMultichannelMatrixContextForSourceRoleKeys(preset->roleKeys(), preset->roleKeys().size(),
        preset->identifier(), MVStoredPreferredMultichannelOrderingStandardIdentifier());
}

// The layout identifier of the context serves as the namespace. With a null context, or one
// without a layout, the namespace follows the stored layout preference and so changes when that
// preference does.
std::string MVSettingsRoutingNamespace(const MVMultichannelMatrixContextPtr& context)
{
    if (context && !context->layoutIdentifier().empty()) {
        return context->layoutIdentifier();
    }
    return MVSettingsResolvedLayoutPresetIdentifier();
}

// One key per channel in device order, and empty for a null device. The label function below walks
// the same channels, so equal indices in both results mean the same channel.
std::vector<std::string> MVSettingsOutputDeviceRoleKeys(const MVPlaybackOutputDevicePtr& device)
{
    std::vector<std::string> keys;
    if (device) {
        for (const MVPlaybackOutputChannel& channel : device->channels()) {
            keys.push_back(channel.roleKey());
        }
    }
    return keys;
}

std::vector<std::string> MVSettingsOutputDeviceChannelLabels(const MVPlaybackOutputDevicePtr& device)
{
    std::vector<std::string> labels;
    if (device) {
        for (const MVPlaybackOutputChannel& channel : device->channels()) {
            labels.push_back(channel.displayName());
        }
    }
    return labels;
}

// Names the roles in Dolby terms and guarantees one label per role key, so that labels can be
// matched to keys by index.
std::vector<std::string> MVSettingsVirtualDownmixColumnLabelsForRoleKeys(const std::vector<std::string>& roleKeys)
{
    std::vector<std::string> labels = MVDisplayNamesForMultichannelRoleKeysInContext(roleKeys, "dolby");
    // The batch result is used only when its length matches. Otherwise a label could sit under the
    // wrong column, so the list is rebuilt key by key, which gives the right length by
    // construction.
    if (labels.size() == roleKeys.size()) {
        return labels;
    }
    labels.clear();
    for (const std::string& key : roleKeys) {
        labels.push_back(MVDisplayNameForMultichannelRoleKeyInContext(key, roleKeys, "dolby"));
    }
    return labels;
}

// Presents the virtual positions of a layout as an ordinary output device, so that code written
// for real devices can read its channels, role keys and labels in the same way.
MVPlaybackOutputDevicePtr MVSettingsVirtualDownmixOutputDevice(const std::string& layoutIdentifier)
{
    const std::vector<std::string> keys = MVDolbyStereoDownmixVirtualRoleKeysForLayoutIdentifier(layoutIdentifier);
    const std::vector<std::string> labels = MVSettingsVirtualDownmixColumnLabelsForRoleKeys(keys);
    std::vector<MVPlaybackOutputChannel> channels;
    for (size_t index = 0; index < keys.size(); ++index) {
        // The label is sought in three steps: the batch list, a lookup of the single key, and at
        // last the role key itself. A channel is therefore left without a title only if its key is
        // empty too.
        std::string label = index < labels.size() ? labels[index] : std::string();
        if (label.empty()) {
            label = MVDisplayNameForMultichannelRoleKeyInContext(keys[index], keys, "dolby");
        }
        // Channel numbers start at 1 while the index starts at 0, so the first key becomes channel
        // 1.
        channels.emplace_back(index + 1, label.empty() ? keys[index] : label, keys[index]);
    }
    // MVSettingsActiveMatrixDeviceUID returns this same constant while the downmix standard is
    // stored; the two have to agree for the virtual device to be found by its UID.
    return std::make_shared<const MVPlaybackOutputDevice>(MVDolbyStereoDownmixVirtualDeviceUID,
        MVLocalizedPair("虚拟 Dolby 立体声 Downmix", "Virtual Dolby Stereo Downmix"), std::move(channels));
}

namespace {

// Reads the identifier from the selected item's data. The stored value is the answer when there is
// no pop-up, no selection (index -1), or data that is not a string.
std::string selectedIdentifier(const QComboBox* popup, const std::string& stored)
{
    if (popup == nullptr || popup->currentIndex() < 0) {
        return stored;
    }
    const QVariant data = popup->currentData();
    // The type is checked because toString would turn missing data into an empty string and a
    // number into digits, and either would then pass for an identifier. An item that really
    // carries an empty string is returned as it is.
    if (data.typeId() != QMetaType::QString) {
        return stored;
    }
    return data.toString().toStdString();
}

} // namespace

std::string MVSettingsSelectedMultichannelLayoutIdentifier(const QComboBox* popup)
{
    return selectedIdentifier(popup, MVStoredPreferredMultichannelLayoutIdentifier());
}

std::string MVSettingsSelectedMultichannelOrderingStandardIdentifier(const QComboBox* popup)
{
    return selectedIdentifier(popup, MVStoredPreferredMultichannelOrderingStandardIdentifier());
}

// Looks for a name in this order: the preset's display name, the row role names joined together,
// then a general text when there are no role names. A null context gives an empty string.
std::string MVSettingsRoutingNamespaceDisplayName(
    const MVMultichannelMatrixContextPtr& context, const std::optional<std::string>& orderingStandardIdentifier)
{
    if (!context) {
        return "";
    }
    // The identifiers are compared after the lookup so that a preset answering for a different
    // identifier cannot lend its name to this layout.
    if (MVMultichannelLayoutPresetPtr preset = MVMultichannelLayoutPresetWithIdentifier(context->layoutIdentifier());
        preset && !preset->displayName().empty() && preset->identifier() == context->layoutIdentifier()) {
        return preset->displayName();
    }
    const std::vector<std::string> names = MVDisplayNamesForMultichannelRoleKeysInContext(
        context->matrixRowRoleKeys(), orderingStandardIdentifier.value_or(""));
    if (names.empty()) {
        return MVLocalizedPair("当前播放源通道", "Current playback channels");
    }
    std::string joined;
    for (const std::string& name : names) {
        // The separator depends on what has been joined so far, so "L", "R" and "C" become "L / R
        // / C" with nothing in front.
        joined += (joined.empty() ? "" : " / ") + name;
    }
    return joined;
}

// With the downmix standard stored, the virtual UID wins even if the state holds a real device.
// Otherwise it is the UID of the current device, or an empty string when there is none.
std::string MVSettingsActiveMatrixDeviceUID(const MVSettingsAudioPageState& state)
{
    if (MVMultichannelOrderingStandardIsDolbyStereoDownmix(MVStoredPreferredMultichannelOrderingStandardIdentifier())) {
        return MVDolbyStereoDownmixVirtualDeviceUID;
    }
    // Bound by reference and used only within this call, so the state must not change its device
    // meanwhile.
    const MVPlaybackOutputDevicePtr& device = state.currentMultichannelOutputDevice();
    return device ? device->uid() : std::string();
}

// Takes 44 off for the surroundings, rounds down and never goes below 520. A width of 800.5 gives
// 756; a width of 500 gives 456 and so 520; NaN or infinity counts as 0 and also ends at 520.
double MVSettingsAudioMatrixViewportWidthForViewportWidth(double viewportWidth)
{
    const double width = std::isfinite(viewportWidth) ? std::floor(viewportWidth - 44) : 0;
    return std::max(width, 520.0);
}

// Rounds up so that no part of the last row is cut off, then adds 4. A height of 300.2 gives 301
// and so 305; zero, negative and non-finite heights are taken as 320 and give 324.
double MVSettingsAudioMatrixViewportHeightForContentHeight(double contentHeight)
{
    double height = std::isfinite(contentHeight) ? std::ceil(contentHeight) : 0;
    if (height <= 0) {
        height = 320;
    }
    return height + 4;
}

// Asks the FFmpeg library in use at run time, so the text follows the installed library and not
// the headers the program was built with.
std::string MVSettingsDecodingVersionText()
{
    return std::string("FFmpeg ") + av_version_info();
}

// Only the Null backend has its own text. Every other value is reported as PulseAudio with the
// version of the library loaded at run time, so a further backend needs a branch here.
std::string MVSettingsOutputVersionText(MVAudioBackend backend)
{
    if (backend == MVAudioBackend::Null) {
        return MVLocalizedPair("空设备", "Null device");
    }
    return std::string("PulseAudio ") + pa_get_library_version();
}
