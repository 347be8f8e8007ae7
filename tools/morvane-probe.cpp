// morvane-probe FILE...
// Probes each file as the player does and prints one JSON object per line: the file's facts
// under the names of MVFFmpegAudioFileInfo's properties, plus "artworkByteCount" (the size of
// the embedded cover image, 0 for none). A file that cannot be probed prints
// {"path", "error": {"domain", "code", "message"}}; the exit status is then 1.

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "media/MVFFmpegDecoder.h"

#include "MVToolUsage.h"

namespace {

using Json = nlohmann::ordered_json;

// An absent value becomes an explicit JSON null, so its key still appears in the output; a present
// but empty string stays "" and can be told apart from it.
Json optionalText(const std::optional<std::string>& text)
{
    return text ? Json(*text) : Json(nullptr);
}

Json errorLine(const std::string& path, const MVError& error)
{
    // Each inner brace pair that starts with a string becomes one object member, and Json is an
    // ordered type, so the keys print in the order written here.
    return {{"path", path},
        {"error", {{"domain", error.domain}, {"code", error.code}, {"message", error.localizedDescription}}}};
}

// A null pointer yields JSON null in place of the nested object, which keeps the key in the line
// that infoLine builds.
Json detectionObject(const std::shared_ptr<const MVRecordingDeviceDetectionResult>& detection)
{
    if (!detection) {
        return nullptr;
    }
    return {{"displayName", optionalText(detection->displayName)}, {"confidence", detection->confidence},
        {"resolutionKind", detection->resolutionKind}, {"sourceKeys", detection->sourceKeys},
        {"matchedRuleIdentifier", optionalText(detection->matchedRuleIdentifier)},
        {"fallbackReason", optionalText(detection->fallbackReason)}};
}

Json infoLine(const std::string& path, const MVFFmpegAudioFileInfo& info, size_t artworkByteCount)
{
    return {{"path", path}, {"duration", info.duration()}, {"channelCount", info.channelCount()},
        {"sourceChannelRoleKeys", info.sourceChannelRoleKeys()}, {"sampleRate", info.sampleRate()},
        {"bitDepth", info.bitDepth()}, {"bitDepthKind", info.bitDepthKind()}, {"bitRate", info.bitRate()},
        {"displayName", info.displayName()}, {"artist", optionalText(info.artist())},
        {"metadataTempo", info.metadataTempo()}, {"codecName", info.codecName()}, {"formatName", info.formatName()},
        {"formatLongName", info.formatLongName()}, {"formatDisplayName", info.formatDisplayName()},
        {"timecodeRange", optionalText(info.timecodeRange())},
        {"timecodeFrameRate", optionalText(info.timecodeFrameRate())},
        {"recordingDevice", optionalText(info.recordingDevice())},
        {"recordingDeviceDetection", detectionObject(info.recordingDeviceDetection())},
        {"ruvuVARCandidate", info.isRuvuVARCandidate()}, {"artworkByteCount", artworkByteCount}};
}

} // namespace

int main(int argc, char** argv)
{
    constexpr const char* kUsage = "usage: morvane-probe FILE...\n";
    if (argc < 2) {
        return MVToolPrintUsage(kUsage, false);
    }
    // All arguments are checked before the first file is probed, so "a.wav" followed by a help
    // option prints only the usage text and no JSON.
    for (int index = 1; index < argc; ++index) {
        if (MVToolArgumentAsksForHelp(argv[index])) {
            return MVToolPrintUsage(kUsage, true);
        }
    }
    // Once set to 1 this is not reset: with three files of which the second fails, three lines are
    // printed and the exit status is 1.
    int status = 0;
    for (int index = 1; index < argc; ++index) {
        const std::string path = argv[index];
        // Starts as JSON null, which further down means that no error line has been stored for
        // this file.
        Json line;
        const auto info = MVFFmpegDecoder::audioFileInfoForURL(std::filesystem::path(path));
        if (!info) {
            line = errorLine(path, info.error());
            status = 1;
        } else {
            size_t artworkByteCount = 0;
            // There are three outcomes: an error, which replaces the whole info line even though
            // the probe succeeded; success without an image, which leaves the count at 0; and
            // success with data, whose size is counted.
            const auto artwork = MVFFmpegDecoder::embeddedArtworkDataForURL(std::filesystem::path(path));
            if (!artwork) {
                line = errorLine(path, artwork.error());
                status = 1;
            } else if (artwork.value()) {
                artworkByteCount = artwork.value()->size();
            }
            if (line.is_null()) {
                line = infoLine(path, *info.value(), artworkByteCount);
            }
        }
        // An indent of -1 keeps the object on one line. Paths and tags may hold bytes that are not
        // UTF-8; the replace handler substitutes them, where the default handler would throw and
        // end the run before the remaining files.
        std::printf("%s\n", line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    }
    return status;
}
