#include "media/MVFFmpegDecoderSourceRoles.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "media/MVFFmpegDecoderSupport.h"
#include "media/MVFFmpegLegacyStereoMix.h"

// Interim: the channel role vocabulary is not in this tree yet. Until it is, a native-order
// layout counts as naming its channels and every key is generic.

namespace {

std::vector<std::string> semanticOrEmpty(const std::vector<std::string>& keys, size_t count)
{
    if (count == 0 || keys.size() != count) {
        return {};
    }
    std::vector<std::string> result;
    for (const std::string& key : keys) {
        const std::string normalized = MVFFmpegNormalizedRoleKey(key);
        if (normalized.empty() || MVFFmpegDecoderRoleKeyLooksGeneric(normalized)) {
            return {};
        }
        result.push_back(normalized);
    }
    return result;
}

} // namespace

bool MVFFmpegDecoderRoleKeyLooksGeneric(const std::string& key)
{
    const icu::UnicodeString normalized = icu::UnicodeString::fromUTF8(MVFFmpegNormalizedRoleKey(key));
    if (normalized.length() <= 2 || !normalized.startsWith(icu::UnicodeString(u"CH"))) {
        return false;
    }
    for (int32_t index = 2; index < normalized.length(); index = normalized.moveIndex32(index, 1)) {
        if (!u_isdigit(normalized.char32At(index))) {
            return false;
        }
    }
    return true;
}

MVFFmpegDecoderSourceRoles MVFFmpegDecoderResolveSourceRoleKeys(const AVChannelLayout& layout, bool layoutDefaulted,
                                                                const AVFormatContext* container,
                                                                const std::filesystem::path& path,
                                                                const std::vector<std::string>& preferredKeys)
{
    const int64_t count = MVFFmpegResolvedChannelCount(&layout);
    MVFFmpegDecoderSourceRoles roles;
    roles.keys = MVFFmpegGenericRoleKeysForChannelCount(count);
    roles.keysAreLayoutGuess = layoutDefaulted;
    roles.layoutIsSemantic = layout.order == AV_CHANNEL_ORDER_NATIVE;
    if (roles.layoutIsSemantic && !layoutDefaulted) {
        return roles;
    }
    std::vector<std::string> preferred = semanticOrEmpty(preferredKeys, static_cast<size_t>(count));
    if (!preferred.empty()) {
        roles.keys = std::move(preferred);
        roles.keysAreLayoutGuess = false;
    }
    return roles;
}
