/*
 * Chooses the channel names the decoder works with and tells whether they are facts or guesses.
 * The resolver starts from the layout's keys and tries its sources in turn, so the WAV chunk walk,
 * the one file read here, is reached only when the layout does not settle the names. The stereo
 * fold helpers then read the resulting struct and expect the same layoutDefaulted and count that
 * produced it.
 */
#include "media/MVFFmpegDecoderSourceRoles.h"

#include "media/MVFFmpegDecoderSupport.h"
#include "media/MVFFmpegSourceRoleKeys.h"
#include "media/MVFFmpegWaveMetadataProbe.h"

MVFFmpegDecoderSourceRoles MVFFmpegDecoderResolveSourceRoleKeys(const AVChannelLayout& layout, bool layoutDefaulted,
    const AVFormatContext* container, const std::filesystem::path& path, const std::vector<std::string>& preferredKeys)
{
    const int64_t count = MVFFmpegResolvedChannelCount(&layout);
    const MVRoleKeyList layoutKeys = MVFFmpegRoleKeysForChannelLayout(&layout);
    const MVRoleKeyList semanticKeys = MVFFmpegSemanticRoleKeysOrEmpty(layoutKeys, count);

    MVFFmpegDecoderSourceRoles roles;
    // Without count > 0, a missing layout would pass as complete, because zero keys equal zero
    // channels.
    roles.layoutIsSemantic = count > 0 && static_cast<int64_t>(semanticKeys.size()) == count;
    roles.layoutIsRemixable = layout.order == AV_CHANNEL_ORDER_NATIVE;
    roles.keys = layoutKeys;
    roles.keysAreLayoutGuess = layoutDefaulted;

    // Keys and guess flag change together here, so accepted names never stay marked as a guess.
    const auto choose = [&](MVRoleKeyList keys) {
        roles.keys = std::move(keys);
        roles.keysAreLayoutGuess = false;
    };
    // An assumed layout may be fully named too, but it only reflects the channel count, so the WAV
    // chunks and the caller's keys get their turn first.
    if (!layoutDefaulted && roles.layoutIsSemantic) {
        choose(semanticKeys);
        return roles;
    }
    const AVInputFormat* format = container != nullptr ? container->iformat : nullptr;
    if (count > 1 && format != nullptr && MVFFmpegContainerLooksLikeWAVFamily(format->name, format->long_name)) {
        const MVFFmpegWaveMetadataProbeResult probe = MVFFmpegProbeWaveMetadataChunks(path);
        MVRoleKeyList keys = MVFFmpegSemanticRoleKeysFromWaveMetadataProbe(&probe, count);
        if (static_cast<int64_t>(keys.size()) == count) {
            choose(std::move(keys));
            return roles;
        }
    }
    MVRoleKeyList preferred = MVFFmpegSemanticRoleKeysOrEmpty(preferredKeys, count);
    if (static_cast<int64_t>(preferred.size()) == count && count > 0) {
        choose(std::move(preferred));
        return roles;
    }
    // Incomplete or guessed layout keys are kept as they are; numbered names step in only when the
    // layout gave none.
    if (roles.keys.empty() && count > 0) {
        choose(MVFFmpegGenericRoleKeysForChannelCount(count));
    }
    return roles;
}

bool MVFFmpegDecoderUsesLegacyStereoMix(const MVFFmpegDecoderSourceRoles& roles, bool layoutDefaulted, int64_t count)
{
    return count > 2 && (layoutDefaulted || !roles.layoutIsSemantic || !roles.layoutIsRemixable);
}

std::vector<std::string> MVFFmpegDecoderLegacyStereoMixKeys(const MVFFmpegDecoderSourceRoles& roles, int64_t count)
{
    return roles.keysAreLayoutGuess ? MVFFmpegGenericRoleKeysForChannelCount(count) : roles.keys;
}
