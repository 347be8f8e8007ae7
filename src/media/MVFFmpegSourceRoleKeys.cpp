/*
 * Turns a channel layout or the text of iXML tracks into role keys, one per source channel. A
 * layout is mapped channel by channel; iXML goes through word splitting, synonym lookup, sorting
 * by interleave index and a second pass that settles ambiguous surround names. Both paths end in
 * the same check, which empties the result when the count is wrong or a key is generic. The layout
 * is tried first, then each iXML segment in turn, and partial results are not merged between them.
 * Apart from the synonym table, which is not changed after it is built, no state is kept between
 * calls.
 */
#include "media/MVFFmpegSourceRoleKeys.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "media/MVChannelRoleTable.h"
#include "media/MVFFmpegMetadataLookup.h"
#include "media/MVXMLElementScanner.h"
#include "platform/MVText.h"

namespace {

// Longest run of adjacent words joined into one token ("TOP FRONT CENTRE" has three); longer
// runs can match nothing, and the bound keeps hostile names linear.
constexpr size_t kMaximumJoinedWords = 4;

// Synonym to role key. Lookups are exact and use upper-cased words joined without separators, so a
// new synonym has to be spelled that way: "Top Front Left" is found as TOPFRONTLEFT. The bare
// tokens LS and RS are absent because their meaning depends on the caller, and
// MVFFmpegCanonicalRoleKeyForIXMLToken deals with them before it looks here.
const std::unordered_map<std::string, std::string>& mv_unambiguousRoles()
{
    static const std::unordered_map<std::string, std::string> table = [] {
        const std::pair<const char*, std::vector<const char*>> rows[] = {
            {"L", {"FL", "FRONTLEFT", "L", "LEFT"}},
            {"R", {"FR", "FRONTRIGHT", "R", "RIGHT"}},
            {"C", {"C", "CENTER", "CENTRE", "FC", "FRONTCENTER", "FRONTCENTRE"}},
            {"LFE", {"LF", "LFE", "SUB", "SUBWOOFER"}},
            {"LS", {"LEFTSIDE", "LEFTSURROUND", "LSIDE", "LSS", "SL", "SURROUNDLEFT"}},
            {"RS", {"RIGHTSIDE", "RIGHTSURROUND", "RSIDE", "RSS", "SR", "SURROUNDRIGHT"}},
            {"LRS", {"BACKLEFT", "BL", "LB", "LEFTBACK", "LEFTREAR", "LRS", "LSR", "REARLEFT"}},
            {"RRS", {"BACKRIGHT", "BR", "RB", "REARRIGHT", "RIGHTBACK", "RIGHTREAR", "RRS", "RSR"}},
            {"BC", {"BACKCENTER", "BACKCENTRE", "BC"}},
            {"LW", {"LEFTWIDE", "LW", "WIDELEFT", "WL"}},
            {"RW", {"RIGHTWIDE", "RW", "WIDERIGHT", "WR"}},
            {"LTF", {"LTF", "LTFS", "TFL", "TL", "TOPFRONTLEFT"}},
            {"RTF", {"RTF", "RTFS", "TFR", "TOPFRONTRIGHT", "TR"}},
            {"TFC", {"TC", "TFC", "TOPFRONTCENTER", "TOPFRONTCENTRE"}},
            {"LTM", {"LTM", "LTMS", "TML", "TOPMIDDLELEFT", "TOPSIDELEFT", "TSL"}},
            {"RTM", {"RTM", "RTMS", "TMR", "TOPMIDDLERIGHT", "TOPSIDERIGHT", "TSR"}},
            {"LTR", {"LTB", "LTR", "LTRS", "TBL", "TOPBACKLEFT", "TOPREARLEFT", "TRL"}},
            {"RTR", {"RTB", "RTR", "RTRS", "TBR", "TOPBACKRIGHT", "TOPREARRIGHT", "TRR"}},
            {"M", {"M", "MONO"}},
        };
        std::unordered_map<std::string, std::string> result;
        for (const auto& [key, tokens] : rows) {
            for (const char* token : tokens) {
                // emplace keeps the entry already present, so a spelling listed under two roles
                // would go to the earlier row.
                result.emplace(token, key);
            }
        }
        return result;
    }();
    return table;
}

// What one iXML track says about its channel. The two roles and the ambiguous token are gathered
// while reading; `key` is decided later, once all the tracks are known.
struct TrackRecord {
    int64_t index = 0;
    std::optional<std::string> nameRole;
    std::optional<std::string> functionRole;
    // "LS" or "RS" when FUNCTION held one of them, otherwise empty. It counts only if neither NAME
    // nor FUNCTION gave a definite role.
    std::string ambiguousFunctionToken;
    std::optional<std::string> key;
};

} // namespace

std::string MVFFmpegRoleKeyForChannel(int channel)
{
    return MVRoleKeyForFFmpegChannel(channel);
}

MVRoleKeyList MVFFmpegRoleKeysForChannelLayout(const AVChannelLayout* layout)
{
    MVRoleKeyList keys;
    if (layout == nullptr || layout->nb_channels <= 0) {
        return keys;
    }
    for (int index = 0; index < layout->nb_channels; ++index) {
        const int channel
            = static_cast<int>(av_channel_layout_channel_from_index(layout, static_cast<unsigned>(index)));
        std::string key = MVFFmpegRoleKeyForChannel(channel);
        // Generic numbers start at 1, so an unplaced channel at index 0 is numbered 1. The
        // placeholder keeps the list aligned with the channels, and it later makes the semantic
        // check refuse the whole layout.
        keys.push_back(key.empty() ? MVGenericRoleKeyForChannelNumber(static_cast<size_t>(index) + 1) : key);
    }
    return keys;
}

bool MVFFmpegRoleKeyLooksGeneric(std::string_view key)
{
    return MVRoleKeyLooksGenericChannelLabel(key);
}

MVRoleKeyList MVFFmpegSemanticRoleKeysOrEmpty(const MVRoleKeyList& keys, int64_t expectedCount)
{
    // An expected count of zero or less gives an empty list even when `keys` is empty too, so a
    // non-empty result always has exactly `expectedCount` entries.
    if (expectedCount <= 0 || static_cast<int64_t>(keys.size()) != expectedCount) {
        return {};
    }
    MVRoleKeyList normalized;
    normalized.reserve(keys.size());
    for (const std::string& key : keys) {
        std::string value = MVNormalizedRoleKey(key);
        // One blank or generic key discards the set, since a partly known layout would leave some
        // channel without a position.
        if (value.empty() || MVFFmpegRoleKeyLooksGeneric(value)) {
            return {};
        }
        normalized.push_back(std::move(value));
    }
    MVRoleKeyList canonical
        = MVCanonicalSourceRoleKeysForSemanticLayout(normalized, static_cast<size_t>(expectedCount));
    // Canonicalisation can return a list of another length; the count is checked again so that
    // index i still stands for channel i.
    if (static_cast<int64_t>(canonical.size()) != expectedCount) {
        return {};
    }
    return canonical;
}

MVRoleKeyList MVFFmpegSemanticRoleKeysOrEmpty(const MVValue& keys, int64_t expectedCount)
{
    const MVValue::Array* array = keys.arrayIf();
    if (array == nullptr) {
        return {};
    }
    MVRoleKeyList strings;
    strings.reserve(array->size());
    for (const MVValue& element : *array) {
        const std::string* text = element.stringIf();
        if (text == nullptr) {
            // An element that is not a string rejects the array instead of being skipped, because
            // skipping it would shift the later keys to the wrong channels.
            return {};
        }
        strings.push_back(*text);
    }
    return MVFFmpegSemanticRoleKeysOrEmpty(strings, expectedCount);
}

// Anything that is not alphanumeric ends a word: "Left-Surround 2" gives LEFT, SURROUND and 2.
// Empty words are not produced, however many separators follow each other.
std::vector<std::string> MVFFmpegIXMLRoleTokenCandidates(const std::optional<std::string>& value)
{
    std::vector<std::string> tokens;
    if (!value) {
        return tokens;
    }
    std::string current;
    MVTextForEachCodePoint(MVTextTrimmingWhitespaceAndNewlines(*value), [&](char32_t c) {
        if (MVTextIsAlphanumeric(c)) {
            MVTextAppendUTF8(current, c);
        } else if (!current.empty()) {
            tokens.push_back(MVTextUppercase(current));
            current.clear();
        }
        return true;
    });
    // The last word has no separator after it to flush it.
    if (!current.empty()) {
        tokens.push_back(MVTextUppercase(current));
    }
    return tokens;
}

bool MVFFmpegIXMLTokenIsAmbiguousSurroundPair(std::string_view token)
{
    return token == "LS" || token == "RS";
}

// Expects a token already upper-cased, as the word splitter delivers it. With
// `acceptsSurroundPair`, LS and RS stand for themselves; without it they give no key.
std::optional<std::string> MVFFmpegCanonicalRoleKeyForIXMLToken(std::string_view token, bool acceptsSurroundPair)
{
    if (MVFFmpegIXMLTokenIsAmbiguousSurroundPair(token)) {
        return acceptsSurroundPair ? std::optional<std::string>(std::string(token)) : std::nullopt;
    }
    auto found = mv_unambiguousRoles().find(std::string(token));
    if (found == mv_unambiguousRoles().end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<std::string> MVFFmpegFirstCanonicalRoleKeyInIXMLValue(
    const std::optional<std::string>& value, bool acceptsSurroundPair, std::string* ambiguousToken)
{
    const std::vector<std::string> tokens = MVFFmpegIXMLRoleTokenCandidates(value);
    // Adjacent words read together first: "Left Surround" is LS, "Rear Left" LRS.
    for (size_t length = std::min(tokens.size(), kMaximumJoinedWords); length >= 2; --length) {
        for (size_t start = 0; start + length <= tokens.size(); ++start) {
            std::string joined;
            for (size_t index = start; index < start + length; ++index) {
                joined += tokens[index];
            }
            if (MVFFmpegIXMLTokenIsAmbiguousSurroundPair(joined) && !acceptsSurroundPair) {
                continue;
            }
            if (auto key = MVFFmpegCanonicalRoleKeyForIXMLToken(joined, acceptsSurroundPair)) {
                return key;
            }
        }
    }
    // An ambiguous word does not stop the search: in "LS LRS" the LS is reported, yet LRS is still
    // returned as the key. A caller can therefore receive both and has to prefer the key.
    bool reported = false;
    for (const std::string& token : tokens) {
        if (!acceptsSurroundPair && MVFFmpegIXMLTokenIsAmbiguousSurroundPair(token)) {
            if (!reported && ambiguousToken != nullptr) {
                *ambiguousToken = token;
            }
            reported = true;
            continue;
        }
        if (auto key = MVFFmpegCanonicalRoleKeyForIXMLToken(token, acceptsSurroundPair)) {
            return key;
        }
    }
    return std::nullopt;
}

MVRoleKeyList MVFFmpegSemanticRoleKeysFromIXMLString(const std::optional<std::string>& xml, int64_t channelCount)
{
    if (!xml || xml->empty() || channelCount <= 0) {
        return {};
    }
    // Asking for one match more than there are channels is enough to expose surplus tracks as a
    // count mismatch, without collecting them all.
    const std::vector<MVXMLElementMatch> blocks
        = MVXMLElementMatches(*xml, "track", static_cast<size_t>(std::min<int64_t>(channelCount, INT32_MAX)) + 1);
    if (static_cast<int64_t>(blocks.size()) != channelCount) {
        return {};
    }

    std::vector<TrackRecord> records;
    records.reserve(blocks.size());
    int64_t ordinal = 0;
    for (const MVXMLElementMatch& block : blocks) {
        ++ordinal;
        const std::string text(block.contents);
        TrackRecord record;
        record.index = MVFFmpegMetadataIntegerValue(MVFFmpegFirstIXMLTagValueInBlock(text, "INTERLEAVE_INDEX"));
        // An index below 1 is replaced by the track's position in the document, counted from 1.
        if (record.index < 1) {
            record.index = ordinal;
        }
        // NAME may say LS or RS outright, while in FUNCTION the same tokens are held back, as they
        // can mean either the side or the rear pair.
        record.nameRole
            = MVFFmpegFirstCanonicalRoleKeyInIXMLValue(MVFFmpegFirstIXMLTagValueInBlock(text, "NAME"), true);
        record.functionRole = MVFFmpegFirstCanonicalRoleKeyInIXMLValue(
            MVFFmpegFirstIXMLTagValueInBlock(text, "FUNCTION"), false, &record.ambiguousFunctionToken);
        records.push_back(std::move(record));
    }
    // Tracks with equal indexes keep their document order.
    std::stable_sort(
        records.begin(), records.end(), [](const TrackRecord& a, const TrackRecord& b) { return a.index < b.index; });

    // Every definite role is entered before any ambiguous one is settled, so that a side channel
    // named by a later track is already known when an earlier track is decided.
    std::unordered_set<std::string> used;
    for (TrackRecord& record : records) {
        if (record.nameRole) {
            record.key = record.nameRole;
        } else if (record.functionRole) {
            record.key = record.functionRole;
        }
        if (record.key) {
            used.insert(*record.key);
        }
    }
    for (TrackRecord& record : records) {
        if (record.key || record.ambiguousFunctionToken.empty()) {
            continue;
        }
        const bool left = record.ambiguousFunctionToken == "LS";
        const std::string side = left ? "LS" : "RS";
        const std::string rear = left ? "LRS" : "RRS";
        // The side key is taken first and the rear key only when the side is occupied: two tracks
        // whose FUNCTION is LS become LS and then LRS, in interleave order. If both are occupied
        // the side key is repeated, and the duplicate check below rejects the set.
        record.key = (used.count(side) > 0 && used.count(rear) == 0) ? rear : side;
        used.insert(*record.key);
    }

    MVRoleKeyList keys;
    keys.reserve(records.size());
    for (const TrackRecord& record : records) {
        if (!record.key) {
            // A single track without a role makes the whole track list unusable.
            return {};
        }
        keys.push_back(*record.key);
    }
    MVRoleKeyList semantic = MVFFmpegSemanticRoleKeysOrEmpty(keys, channelCount);
    // Two tracks with one role cannot both be routed to it: such a set is not usable.
    if (MVNormalizedRoleKeyArray(semantic).size() != semantic.size()) {
        return {};
    }
    return semantic;
}

MVRoleKeyList MVFFmpegSemanticRoleKeysFromWaveMetadataProbe(
    const MVFFmpegWaveMetadataProbeResult* probe, int64_t channelCount)
{
    if (probe == nullptr || channelCount <= 0) {
        return {};
    }
    // The first segment that yields a complete set wins; tracks spread over several segments are
    // not combined.
    for (const std::string& segment : probe->xmlSegments) {
        MVRoleKeyList keys = MVFFmpegSemanticRoleKeysFromIXMLString(segment, channelCount);
        if (!keys.empty()) {
            return keys;
        }
    }
    return {};
}

MVRoleKeyList MVFFmpegProbeSourceRoleKeys(
    const AVChannelLayout* layout, const MVFFmpegWaveMetadataProbeResult* waveProbe)
{
    // A null or empty layout gives a count of 0, for which both sources return an empty list; the
    // iXML is thus used only when the layout supplies a channel count to compare with.
    const int64_t channelCount = (layout != nullptr && layout->nb_channels > 0) ? layout->nb_channels : 0;
    MVRoleKeyList keys = MVFFmpegSemanticRoleKeysOrEmpty(MVFFmpegRoleKeysForChannelLayout(layout), channelCount);
    if (!keys.empty()) {
        return keys;
    }
    return MVFFmpegSemanticRoleKeysFromWaveMetadataProbe(waveProbe, channelCount);
}
