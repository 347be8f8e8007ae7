/*
 * Builds a routing spec in three stages: it resolves the role keys, picks a matrix that maps each
 * role key to 1-based output channels, and flattens that into a gain table with one row per source
 * channel and one column per device channel. The preferences come from the snapshot alone, which
 * must match the plan. The downmix differs at the end: its matrix addresses virtual speakers,
 * which are then folded onto the device's real channels.
 */
#include "playback/MVAudioPlayerRouting.h"

#include <new>

#include "media/MVDolbyStereoDownmix.h"
#include "media/MVMultichannelRoutingMatrix.h"
#include "playback/MVAudioPlayerRoleKeys.h"

const std::string MVAudioRoutingMissingChannelsText = "音频路由规格缺少有效的输入或输出通道。";
const std::string MVAudioRoutingMissingFrozenConfigurationText = "音频路由缺少已冻结的运行时配置。";
const std::string MVAudioRoutingMatrixAllocationFailedText = "音频路由矩阵分配失败。";
const std::string MVAudioRoutingDolbyStereoDownmixUnroutedText = "Dolby 立体声 Downmix 路由没有可用的矩阵映射。";
const std::string MVAudioRoutingSpecCreationFailedText = "音频路由规格创建失败。";

namespace {

constexpr int64_t kInvalidArgument = 22;
constexpr int64_t kOutOfMemory = 12;

} // namespace

MVResult<MVAudioRoutingSpecPtr> MVAudioPlayerBuildRoutingSpec(const MVAudioOutputPlan& plan,
    const MVAudioPlayerRoutingPreferencesSnapshot* snapshot, const std::vector<std::string>* sourceRoleKeys,
    uint32_t sourceChannelCount, const std::vector<std::string>* deviceRoleKeys, uint32_t deviceChannelCount,
    MVMultichannelMatrixContextPtr* matrixContextOut)
{
    // Cleared before the first check, so that every early return leaves the caller with null and
    // not an older context.
    if (matrixContextOut != nullptr) {
        *matrixContextOut = nullptr;
    }
    const uint32_t Sc = sourceChannelCount;
    const uint32_t Dc = deviceChannelCount;
    if (Sc == 0 || Dc == 0) {
        return MVError::posix(kInvalidArgument, MVAudioRoutingMissingChannelsText);
    }
    // Preferences frozen for another plan could name a layout or matrix that does not fit this
    // one, so a mismatch is refused just like a missing snapshot.
    if (snapshot == nullptr || !snapshot->matchesOutputPlan(plan)) {
        return MVError::posix(kInvalidArgument, MVAudioRoutingMissingFrozenConfigurationText);
    }

    const std::vector<std::string> sourceKeys = MVAudioPlayerResolvedSourceRoleKeys(sourceRoleKeys, Sc);
    const std::vector<std::string> deviceKeys = MVAudioPlayerResolvedDeviceRoleKeys(deviceRoleKeys, Dc);
    const bool downmix = MVMultichannelOrderingStandardIsDolbyStereoDownmix(snapshot->orderingStandardIdentifier());
    std::vector<std::string> rowKeys = sourceKeys;
    MVMultichannelRoutingMatrix matrix;
    MVMultichannelMatrixContextPtr context;
    bool defaultMatrix = true;
    std::vector<std::string> virtualKeys;

    if (plan.routingMode != MVAudioRoutingModeMultichannel) {
        matrix = MVDefaultMultichannelRoutingMatrix(sourceKeys, deviceKeys, Dc);
    } else {
        const std::string& layout = snapshot->preferredLayoutIdentifier();
        const std::string& standard = snapshot->orderingStandardIdentifier();
        const uint32_t virtualCount = MVAudioPlayerVirtualRoutingDeviceChannelCount(*snapshot, Dc);
        virtualKeys = MVAudioPlayerVirtualRoutingDeviceRoleKeys(*snapshot, &deviceKeys, Dc);
        std::vector<std::string> lookup
            = MVRoutingMatrixLookupRoleKeysForSourceRoleKeys(sourceKeys, Sc, layout, standard);
        // Row i of the gain table belongs to source channel i, so lookup keys replace the source
        // keys only when there is one for each channel.
        if (lookup.size() == Sc) {
            rowKeys = std::move(lookup);
        }
        std::string namespaceIdentifier;
        std::vector<std::string> namespaceKeys
            = MVRoutingMatrixNamespaceRoleKeysForSourceRoleKeys(sourceKeys, layout, standard, &namespaceIdentifier);
        if (namespaceKeys.empty()) {
            namespaceKeys = sourceKeys;
        }
        context = MVMultichannelMatrixContextForSourceRoleKeys(sourceKeys, Sc, layout, standard);
        // The target keys must describe the same channels that virtualCount counts: the virtual
        // speakers under the downmix, the device's own channels otherwise.
        const std::vector<std::string> targetKeys = downmix
            ? virtualKeys
            : MVAudioPlayerVisibleDeviceRoleKeysForAdvancedMatrix(
                snapshot->outputDeviceSnapshot().get(), &deviceKeys, Dc);
        std::optional<MVMultichannelRoutingMatrix> stored;
        // The snapshot fetched the stored matrix for its resolved layout. If the source now falls
        // into another namespace, the rows would carry the wrong roles, so the default matrix is
        // used.
        if (namespaceIdentifier == snapshot->resolvedLayoutIdentifier() && snapshot->storedRoutingMatrix()) {
            stored = MVNormalizedMultichannelRoutingMatrix(
                MVValueFromMultichannelRoutingMatrix(*snapshot->storedRoutingMatrix()), namespaceKeys, virtualCount);
        }
        if (stored) {
            matrix = std::move(*stored);
            // Marks the matrix as stored, which exempts it from the mono gain reduction below.
            defaultMatrix = false;
        } else {
            matrix = MVDefaultMultichannelRoutingMatrix(namespaceKeys, targetKeys, virtualCount);
        }
        // A source channel whose role has no row in the namespace (a 5.1 file under the stereo
        // layout: C, LFE, LS, RS) would otherwise play nowhere: route it by role and side.
        matrix = MVRoutingMatrixRoutingUnmatchedSourceRoles(matrix, rowKeys, targetKeys, virtualCount);
    }

    std::vector<float> gains;
    try {
        // The size is computed in size_t to avoid 32-bit overflow. All gains start at 0, so a pair
        // that no matrix entry names stays silent.
        gains.assign(size_t(Sc) * Dc, 0.0f);
    } catch (const std::bad_alloc&) {
        return MVError::posix(kOutOfMemory, MVAudioRoutingMatrixAllocationFailedText);
    }

    if (downmix) {
        const std::vector<std::string> layoutKeys
            = MVDolbyStereoDownmixVirtualRoleKeysForLayoutIdentifier(snapshot->preferredLayoutIdentifier());
        // Here the matrix channels are virtual speakers, so they cannot index device columns
        // directly; this call works out the gains for the real outputs.
        if (!MVBuildDolbyStereoDownmixMatrixValues(rowKeys, layoutKeys, matrix, deviceKeys, Dc, gains.data())) {
            return MVError::posix(kInvalidArgument, MVAudioRoutingDolbyStereoDownmixUnroutedText);
        }
    } else {
        // A default matrix can send every source to the single channel, so each gets an equal
        // share: six sources at 1/6 add up to at most full scale. Other cases use unity gain.
        const float gain = (defaultMatrix && Dc == 1) ? 1.0f / float(Sc) : 1.0f;
        for (uint32_t i = 0; i < Sc; ++i) {
            std::string key = i < rowKeys.size() ? MVAudioPlayerNormalizedRoleKey(rowKeys[i]) : std::string();
            if (key.empty()) {
                key = MVAudioPlayerGenericRoleKeyForChannelIndex(i);
            }
            const auto entry = matrix.find(key);
            // No entry means that this source's row stays at zero.
            if (entry == matrix.end()) {
                continue;
            }
            for (int64_t channel : entry->second) {
                // Channels are 1-based and a matrix may name more than the device has; those are
                // skipped, as they would write outside the row. With 6 device channels, source
                // index 2 on channel 4 sets element 2 * 6 + 3 = 15. A channel listed twice is set
                // once, not summed.
                if (channel >= 1 && uint64_t(channel) <= Dc) {
                    gains[size_t(i) * Dc + size_t(channel - 1)] = gain;
                }
            }
        }
    }

    const std::vector<std::string> specDeviceKeys
        = downmix ? MVDolbyStereoDownmixPhysicalOutputRoleKeys(deviceKeys, Dc) : deviceKeys;
    MVAudioRoutingSpecPtr spec = MVAudioRoutingSpecCreate(Sc, Dc, rowKeys, specDeviceKeys, gains.data());
    if (!spec) {
        return MVError::posix(kOutOfMemory, MVAudioRoutingSpecCreationFailedText);
    }
    // Handed over only after the spec exists, so a failed build never gives out a context.
    if (matrixContextOut != nullptr && plan.routingMode == MVAudioRoutingModeMultichannel) {
        *matrixContextOut = std::move(context);
    }
    return spec;
}
