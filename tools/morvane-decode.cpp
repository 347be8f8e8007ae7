// morvane-decode FILE [--mode stereo|source|channel] [--channel N] [--start SECONDS]
//                     [--preferred-keys K1,K2,...] [--policy legacy|layout]
// Decodes FILE as the player would and writes raw interleaved float32 little-endian samples at
// 48,000 Hz to standard output. One JSON line on standard error gives the output channel count
// and role keys; on failure the error's domain, code and text go to standard error, exit status 1.

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "media/MVFFmpegDecoder.h"

#include "MVToolUsage.h"

namespace {

// Decodes one audio file to raw samples on standard output, keeping all text on standard error so
// the two never mix. The options are first gathered, then turned into a decode contract that says
// which channels to produce and how to mix them, and the decoder is opened with it. An optional
// seek comes next, then one line describing the stream, then chunks until the end. Samples are
// written straight from memory, which is why the build demands a little-endian machine.
static_assert(std::endian::native == std::endian::little, "raw output is written in native byte order");

int usage(bool asked = false)
{
    return MVToolPrintUsage(
        "usage: morvane-decode FILE [--mode stereo|source|channel] [--channel N] [--start SECONDS]\n"
        "                      [--preferred-keys K1,K2,...] [--policy legacy|layout]\n",
        asked);
}

// Returns the exit status, so main can report an error and leave in one statement.
int fail(const MVError& error)
{
    const nlohmann::ordered_json line
        = {{"domain", error.domain}, {"code", error.code}, {"error", error.localizedDescription}};
    std::fprintf(stderr, "%s\n", line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return 1;
}

// Keeps empty entries, because a key's position is its channel index: "L,,R" gives "L", "" and
// "R", so "R" stays at index 2. A trailing comma adds an empty last key, and empty text gives one
// empty key.
std::vector<std::string> splitKeys(const std::string& text)
{
    std::vector<std::string> keys;
    size_t begin = 0;
    while (begin <= text.size()) {
        const size_t comma = text.find(',', begin);
        const size_t end = comma == std::string::npos ? text.size() : comma;
        keys.push_back(text.substr(begin, end - begin));
        if (comma == std::string::npos) {
            break;
        }
        begin = comma + 1;
    }
    return keys;
}

// Accepts the text only if all of it is the number. With an integer type "1.5" stops at the point
// and is refused; with a double it is taken. The decimal point is a dot in any locale.
template <typename T> bool parseNumber(const char* text, T& value)
{
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    return error == std::errc() && stop == end;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return usage();
    }
    if (MVToolArgumentAsksForHelp(argv[1])) {
        return usage(true);
    }
    const std::string path = argv[1];
    std::string mode = "stereo";
    int64_t channel = MVAudioNoSelectedChannelIndex;
    double start = 0.0;
    // Separate from the start value so that an explicit --start 0 still seeks, while leaving the
    // option out makes no seek call.
    bool seek = false;
    std::vector<std::string> preferredKeys;
    std::string policy;
    for (int index = 2; index < argc; ++index) {
        const std::string option = argv[index];
        // Tested before a value is looked for, since help is the one option here that takes none.
        if (MVToolArgumentAsksForHelp(option)) {
            return usage(true);
        }
        if (index + 1 >= argc) {
            return usage();
        }
        // From here the option and its value are both consumed, so each loop pass takes two
        // arguments. A repeated option overrides the earlier one.
        const char* value = argv[++index];
        if (option == "--mode") {
            mode = value;
        } else if (option == "--channel") {
            if (!parseNumber(value, channel)) {
                return usage();
            }
        } else if (option == "--start") {
            if (!parseNumber(value, start)) {
                return usage();
            }
            seek = true;
        } else if (option == "--preferred-keys") {
            preferredKeys = splitKeys(value);
        } else if (option == "--policy") {
            policy = value;
        } else {
            return usage();
        }
    }

    // The contracts the player builds for each of its outputs.
    std::shared_ptr<const MVAudioDecodeContract> contract;
    // The mode text is judged only now, so an unknown mode ends in the usage text before the file
    // is opened.
    if (mode == "stereo") {
        // Only this mode looks at the policy: "layout" picks the resampler's mix, and any other
        // text or none picks the legacy mix.
        contract = MVAudioDecodeContract::create(MVAudioOutputModeStereo, channel, {"L", "R"}, preferredKeys,
            policy == "layout" ? MVAudioDownmixPolicyResamplerLayout : MVAudioDownmixPolicyLegacyStereoMix, false);
    } else if (mode == "source") {
        contract = MVAudioDecodeContract::create(
            MVAudioOutputModeSourceLayout, channel, {}, preferredKeys, MVAudioDownmixPolicyResamplerLayout, true);
    } else if (mode == "channel") {
        // The lower bound is tested before the channel is used as an index. With keys "L,R",
        // channel 1 is labelled "R"; channel 5, or a channel whose key is empty, gets "M".
        const bool storedKey = channel >= 0 && channel < static_cast<int64_t>(preferredKeys.size())
            && !preferredKeys[static_cast<size_t>(channel)].empty();
        const std::string key = storedKey ? preferredKeys[static_cast<size_t>(channel)] : "M";
        contract = MVAudioDecodeContract::create(MVAudioOutputModeSelectedChannel, channel, {key}, preferredKeys,
            MVAudioDownmixPolicyResamplerLayout, false);
    } else {
        return usage();
    }

    auto opened = MVFFmpegDecoder::create(path, contract);
    if (!opened) {
        return fail(opened.error());
    }
    // Refers into the opened result, which must therefore outlive the loop below.
    MVFFmpegDecoder& decoder = **opened;
    // Done before the description and the first chunk, so a failed seek produces no samples and
    // only the error line.
    if (seek) {
        const MVResult<bool> moved = decoder.seekToTime(start);
        if (!moved) {
            return fail(moved.error());
        }
    }
    const nlohmann::ordered_json info = {
        {"channels", decoder.outputChannels()},
        {"sampleRate", decoder.outputSampleRate()},
        {"roleKeys", decoder.outputChannelRoleKeys()},
        {"sourceRoleKeys", decoder.sourceChannelRoleKeys()},
        {"duration", decoder.duration()},
        {"displayName", decoder.displayName()},
    };
    // Written ahead of the samples because raw floats carry no header: the reader needs the
    // channel count to split them into frames.
    std::fprintf(stderr, "%s\n", info.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());

    while (!decoder.isAtEndOfStream()) {
        auto chunk = decoder.decodeNextChunk();
        if (!chunk) {
            return fail(chunk.error());
        }
        const std::vector<float>& samples = chunk.value()->pcmData();
        // An empty chunk isn't the end of the stream and is skipped. A short count means the write
        // failed, for example on a full disk; samples already written stay in the output, and the
        // exit status marks it as incomplete.
        if (!samples.empty() && std::fwrite(samples.data(), sizeof(float), samples.size(), stdout) != samples.size()) {
            return fail(MVError::posix(5, "Could not write the samples to standard output."));
        }
    }
    // The last samples may still sit in the stdio buffer, so a write error can first show here and
    // must reach the exit status.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
