#include "media/MVChannelRoleTable.h"

#include <algorithm>
#include <array>
#include <charconv>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace {

constexpr double kSqrtHalf = 0.70710678118654757;
constexpr double kSurroundWeight = 1.41;

// FFmpeg channel → role key.
struct FFmpegRow {
    int channel;
    std::string_view key;
};

constexpr std::array kFFmpegRows = {
    FFmpegRow{AV_CHAN_FRONT_LEFT, "L"},
    FFmpegRow{AV_CHAN_FRONT_RIGHT, "R"},
    FFmpegRow{AV_CHAN_FRONT_CENTER, "C"},
    FFmpegRow{AV_CHAN_LOW_FREQUENCY, "LFE"},
    // FFmpeg's "5.1" (the 5.1 of WAV and FLAC) and "5.0" call their surround pair "back"; the
    // key stays the back pair's, since stored routing matrices and playlist items hold it.
    // Canonicalisation turns it into the side pair where a preset asks for that, and the
    // loudness weight treats it as the surround pair where a layout has no side pair.
    FFmpegRow{AV_CHAN_BACK_LEFT, "LRS"},
    FFmpegRow{AV_CHAN_BACK_RIGHT, "RRS"},
    FFmpegRow{AV_CHAN_FRONT_LEFT_OF_CENTER, "LC"},
    FFmpegRow{AV_CHAN_FRONT_RIGHT_OF_CENTER, "RC"},
    FFmpegRow{AV_CHAN_BACK_CENTER, "BC"},
    FFmpegRow{AV_CHAN_SIDE_LEFT, "LS"},
    FFmpegRow{AV_CHAN_SIDE_RIGHT, "RS"},
    FFmpegRow{AV_CHAN_TOP_CENTER, "TMC"},
    FFmpegRow{AV_CHAN_TOP_FRONT_LEFT, "LTF"},
    FFmpegRow{AV_CHAN_TOP_FRONT_CENTER, "TFC"},
    FFmpegRow{AV_CHAN_TOP_FRONT_RIGHT, "RTF"},
    FFmpegRow{AV_CHAN_TOP_BACK_LEFT, "LTR"},
    FFmpegRow{AV_CHAN_TOP_BACK_CENTER, "TRC"},
    FFmpegRow{AV_CHAN_TOP_BACK_RIGHT, "RTR"},
    FFmpegRow{AV_CHAN_STEREO_LEFT, "DL"},
    FFmpegRow{AV_CHAN_STEREO_RIGHT, "DR"},
    FFmpegRow{AV_CHAN_WIDE_LEFT, "LW"},
    FFmpegRow{AV_CHAN_WIDE_RIGHT, "RW"},
    FFmpegRow{AV_CHAN_SURROUND_DIRECT_LEFT, "LSD"},
    FFmpegRow{AV_CHAN_SURROUND_DIRECT_RIGHT, "RSD"},
    FFmpegRow{AV_CHAN_LOW_FREQUENCY_2, "LFE2"},
    FFmpegRow{AV_CHAN_TOP_SIDE_LEFT, "LTM"},
    FFmpegRow{AV_CHAN_TOP_SIDE_RIGHT, "RTM"},
    FFmpegRow{AV_CHAN_BOTTOM_FRONT_CENTER, "CBF"},
    FFmpegRow{AV_CHAN_BOTTOM_FRONT_LEFT, "LBF"},
    FFmpegRow{AV_CHAN_BOTTOM_FRONT_RIGHT, "RBF"},
    // Identifiers that later FFmpeg releases name, by number: side surround, top surround and
    // binaural pairs.
    FFmpegRow{41, "LS"},
    FFmpegRow{42, "RS"},
    FFmpegRow{43, "LTM"},
    FFmpegRow{44, "RTM"},
    FFmpegRow{61, "BL"},
    FFmpegRow{62, "BR"},
};

// Speaker position of an output device → role key, twice.
struct PositionRow {
    MVAudioChannel position;
    std::string_view device; // what the device snapshot reports and the settings window shows
    std::string_view engine; // what the output engine routes by (merged over the snapshot's)
};

constexpr std::array kPositionRows = {
    PositionRow{MVAudioChannelPosition::Mono, "M", "M"},
    PositionRow{MVAudioChannelPosition::FrontLeft, "L", "L"},
    PositionRow{MVAudioChannelPosition::FrontRight, "R", "R"},
    PositionRow{MVAudioChannelPosition::FrontCenter, "C", "C"},
    PositionRow{MVAudioChannelPosition::LFE, "LFE", "LFE"},
    PositionRow{MVAudioChannelPosition::BackLeft, "LRS", "LRS"},
    PositionRow{MVAudioChannelPosition::BackRight, "RRS", "RRS"},
    // The layout presets have no "LC"/"RC": the engine calls a left/right-of-centre speaker
    // pair the wides, so that routing by role sends a 9.1 source's "LW"/"RW" there. The
    // snapshot keeps the position's own name.
    PositionRow{MVAudioChannelPosition::FrontLeftCenter, "LC", "LW"},
    PositionRow{MVAudioChannelPosition::FrontRightCenter, "RC", "RW"},
    PositionRow{MVAudioChannelPosition::BackCenter, "BC", "BC"},
    PositionRow{MVAudioChannelPosition::SideLeft, "LS", "LS"},
    PositionRow{MVAudioChannelPosition::SideRight, "RS", "RS"},
    // A single top speaker takes the front top centre's channel in the engine; the snapshot
    // names it as the top (middle) centre it is.
    PositionRow{MVAudioChannelPosition::TopCenter, "TMC", "TFC"},
    PositionRow{MVAudioChannelPosition::TopFrontLeft, "LTF", "LTF"},
    PositionRow{MVAudioChannelPosition::TopFrontCenter, "TFC", "TFC"},
    PositionRow{MVAudioChannelPosition::TopFrontRight, "RTF", "RTF"},
    PositionRow{MVAudioChannelPosition::TopBackLeft, "LTR", "LTR"},
    // The engine names no top back centre and takes the snapshot's key for it when merging,
    // so both end with "TRC".
    PositionRow{MVAudioChannelPosition::TopBackCenter, "TRC", ""},
    PositionRow{MVAudioChannelPosition::TopBackRight, "RTR", "RTR"},
};

// Role key → stereo fold gains and BS.1770 weight. Every key the two tables above produce has
// a row (the binaural "BL"/"BR" become "LRS"/"RRS" through the alias table first).
struct RoleRow {
    std::string_view key;
    double left;
    double right;
    double weight;
};

constexpr std::array kRoleRows = {
    RoleRow{"M", 1.0, 1.0, 1.0},
    RoleRow{"L", 1.0, 0.0, 1.0},
    RoleRow{"R", 0.0, 1.0, 1.0},
    RoleRow{"C", kSqrtHalf, kSqrtHalf, 1.0},
    RoleRow{"BC", kSqrtHalf, kSqrtHalf, 1.0},
    RoleRow{"TFC", kSqrtHalf, kSqrtHalf, 1.0},
    // BS.1770 leaves the low-frequency channel out; the second one keeps weight 1 as its Part
    // gives it.
    RoleRow{"LFE", 0.5, 0.5, 0.0},
    RoleRow{"LFE2", 0.5, 0.5, 1.0},
    RoleRow{"LS", kSqrtHalf, 0.0, kSurroundWeight},
    RoleRow{"LRS", kSqrtHalf, 0.0, 1.0},
    RoleRow{"LW", kSqrtHalf, 0.0, kSurroundWeight},
    RoleRow{"LC", kSqrtHalf, 0.0, 1.0},
    RoleRow{"LSD", kSqrtHalf, 0.0, 1.0},
    RoleRow{"LTF", kSqrtHalf, 0.0, 1.0},
    RoleRow{"LTM", kSqrtHalf, 0.0, 1.0},
    RoleRow{"LTR", kSqrtHalf, 0.0, 1.0},
    RoleRow{"LBF", kSqrtHalf, 0.0, 1.0},
    RoleRow{"DL", kSqrtHalf, 0.0, 1.0},
    RoleRow{"RS", 0.0, kSqrtHalf, kSurroundWeight},
    RoleRow{"RRS", 0.0, kSqrtHalf, 1.0},
    RoleRow{"RW", 0.0, kSqrtHalf, kSurroundWeight},
    RoleRow{"RC", 0.0, kSqrtHalf, 1.0},
    RoleRow{"RSD", 0.0, kSqrtHalf, 1.0},
    RoleRow{"RTF", 0.0, kSqrtHalf, 1.0},
    RoleRow{"RTM", 0.0, kSqrtHalf, 1.0},
    RoleRow{"RTR", 0.0, kSqrtHalf, 1.0},
    RoleRow{"RBF", 0.0, kSqrtHalf, 1.0},
    RoleRow{"DR", 0.0, kSqrtHalf, 1.0},
    RoleRow{"TMC", kSqrtHalf, kSqrtHalf, 1.0},
    RoleRow{"TRC", kSqrtHalf, kSqrtHalf, 1.0},
    RoleRow{"CBF", kSqrtHalf, kSqrtHalf, 1.0},
};

constexpr std::string_view kAmbisonicPrefix = "ACN";

const RoleRow* mv_roleRow(std::string_view key)
{
    for (const RoleRow& row : kRoleRows) {
        if (row.key == key) {
            return &row;
        }
    }
    return nullptr;
}

const PositionRow* mv_positionRow(MVAudioChannel position)
{
    for (const PositionRow& row : kPositionRows) {
        if (row.position == position) {
            return &row;
        }
    }
    return nullptr;
}

// Ambisonic components (ACN order) fold as a pair of virtual cardioids facing left and right:
// the omni W feeds both sides, Y (left minus right) feeds left and, inverted, right; the height
// and front-back components cancel in such a pair and get no gain.
MVStereoFoldGains mv_ambisonicGains(std::string_view key)
{
    const std::string_view digits = key.substr(kAmbisonicPrefix.size());
    int64_t component = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), component);
    const bool numeric = error == std::errc() && end == digits.data() + digits.size() && !digits.empty();
    if (numeric && component == 0) {
        return {kSqrtHalf, kSqrtHalf};
    }
    if (numeric && component == 1) {
        return {kSqrtHalf, -kSqrtHalf};
    }
    return {0.0, 0.0};
}

bool roleTableContains(const std::vector<std::string>& keys, std::string_view key)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

} // namespace

std::string MVRoleKeyForFFmpegChannel(int channel)
{
    for (const FFmpegRow& row : kFFmpegRows) {
        if (row.channel == channel) {
            return std::string(row.key);
        }
    }
    if (channel >= AV_CHAN_AMBISONIC_BASE && channel <= AV_CHAN_AMBISONIC_END) {
        return std::string(kAmbisonicPrefix) + std::to_string(channel - AV_CHAN_AMBISONIC_BASE);
    }
    return {};
}

std::string MVDeviceRoleKeyForAudioChannel(MVAudioChannel position)
{
    const PositionRow* row = mv_positionRow(position);
    return row == nullptr ? std::string() : std::string(row->device);
}

std::string MVEngineRoleKeyForAudioChannel(MVAudioChannel position)
{
    const PositionRow* row = mv_positionRow(position);
    return row == nullptr ? std::string() : std::string(row->engine);
}

std::optional<MVStereoFoldGains> MVStereoFoldGainsForRoleKey(std::string_view normalizedKey)
{
    if (const RoleRow* row = mv_roleRow(normalizedKey)) {
        return MVStereoFoldGains{row->left, row->right};
    }
    if (normalizedKey.starts_with(kAmbisonicPrefix)) {
        return mv_ambisonicGains(normalizedKey);
    }
    return std::nullopt;
}

double MVBS1770ChannelWeightForRoleKey(std::string_view normalizedKey)
{
    const RoleRow* row = mv_roleRow(normalizedKey);
    return row == nullptr ? 1.0 : row->weight;
}

double MVBS1770ChannelWeightForRoleKeyInLayout(
    std::string_view normalizedKey, const std::vector<std::string>& layoutKeys)
{
    const bool backPair = normalizedKey == "LRS" || normalizedKey == "RRS";
    if (backPair && !roleTableContains(layoutKeys, "LS") && !roleTableContains(layoutKeys, "RS")) {
        return kSurroundWeight;
    }
    return MVBS1770ChannelWeightForRoleKey(normalizedKey);
}
