// morvane-play FILE [--backend null|pulse] [--capture OUT.wav] [--seek SECONDS] [--volume V]
//                   [--gain-db G] [--channel N]
// Plays FILE to the end with the audio player and prints every state change as a line
// "state N message" on standard output. Exits 0 when playback finished (state 4), 1 when it
// failed (state 5) or when the sound server went away and did not come back within its grace
// time (state 3; the status goes to standard error too), 2 on a usage error. With --capture the null device writes
// everything it rendered to OUT.wav (float32); --capture implies the null backend.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "foundation/MVLocalization.h"
#include "platform/MVDispatch.h"
#include "playback/MVAudioPlayer.h"

#include "MVToolUsage.h"

namespace {

int usage(bool asked = false)
{
    return MVToolPrintUsage("usage: morvane-play FILE [--backend null|pulse] [--capture OUT.wav] [--seek SECONDS]\n"
                            "                        [--volume V] [--gain-db G] [--channel N]\n",
        asked);
}

template <typename T> bool parseNumber(const char* text, T& value)
{
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    return error == std::errc() && stop == end;
}

// Prints each announced state; the main thread's delegate.
struct PrintingDelegate : MVAudioPlayerDelegate {
    void audioPlayerDidUpdateMetadata(MVAudioPlayer*) override { }
    void audioPlayerDidChangeState(MVAudioPlayer*, MVAudioPlayerState state, const std::string& message) override
    {
        std::printf("state %u %s\n", unsigned(state), message.c_str());
        std::fflush(stdout);
    }
};

// Starts playback at `seconds`: a seek while stopped, which announces "Seeked." (or "Seek
// failed." when the file cannot be positioned there). A file of unknown length cannot be
// seeked; it is decoded forward instead, within the first 20 s.
bool positionBeforePlaying(MVAudioPlayer& player, double seconds)
{
    if (!(player.duration() > 0)) {
        const bool ok = player.startLoadedMediaByDecodingForwardToTime(seconds);
        if (!ok) {
            std::fprintf(
                stderr, "morvane-play: cannot start at %g s (the start must lie within the first 20 s)\n", seconds);
        }
        return ok;
    }
    bool seeked = false;
    const std::string before = player.statusMessage();
    player.seekToTime(seconds, [&] { seeked = true; });
    // The completion runs in the same main-queue step that announces the seek.
    MVRunMainQueueUntil([&] { return seeked || player.statusMessage() != before; }, 1e9);
    if (!seeked) {
        std::fprintf(stderr, "morvane-play: cannot start at %g s\n", seconds);
    }
    return seeked;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argv[1][0] == '-') {
        return usage(argc >= 2 && MVToolArgumentAsksForHelp(argv[1]));
    }
    const std::string path = argv[1];
    if (path.empty()) {
        std::fputs("morvane-play: the file name is empty\n", stderr);
        return 2;
    }
    std::optional<MVAudioBackend> backend;
    std::string capture;
    std::optional<double> seek;
    std::optional<float> volume;
    std::optional<float> gainDB;
    int64_t channel = MVAudioNoSelectedChannelIndex;
    for (int index = 2; index < argc; ++index) {
        const std::string option = argv[index];
        if (MVToolArgumentAsksForHelp(option)) {
            return usage(true);
        }
        if (index + 1 >= argc) {
            return usage();
        }
        const char* value = argv[++index];
        if (option == "--backend") {
            if (std::strcmp(value, "null") == 0) {
                backend = MVAudioBackend::Null;
            } else if (std::strcmp(value, "pulse") == 0) {
                backend = MVAudioBackend::PulseAudio;
            } else {
                return usage();
            }
        } else if (option == "--capture") {
            capture = value;
        } else if (option == "--seek") {
            double seconds = 0;
            if (!parseNumber(value, seconds) || !std::isfinite(seconds) || seconds < 0) {
                return usage();
            }
            seek = seconds;
        } else if (option == "--volume") {
            float level = 0;
            if (!parseNumber(value, level) || !std::isfinite(level)) {
                return usage();
            }
            volume = level;
        } else if (option == "--gain-db") {
            float decibels = 0;
            if (!parseNumber(value, decibels) || !std::isfinite(decibels)) {
                return usage();
            }
            gainDB = decibels;
        } else if (option == "--channel") {
            if (!parseNumber(value, channel) || channel < 0) {
                return usage();
            }
        } else {
            return usage();
        }
    }
    if (!capture.empty()) {
        if (backend == MVAudioBackend::PulseAudio) {
            std::fputs("morvane-play: --capture needs the null backend\n", stderr);
            return 2;
        }
        backend = MVAudioBackend::Null;
    }

    MVAudioPlayerConfiguration configuration;
    if (backend) {
        configuration.engineOptions.backend = *backend;
    }
    configuration.engineOptions.captureWavPath = capture;
    std::shared_ptr<MVAudioPlayer> player = MVAudioPlayer::create(std::move(configuration));
    auto delegate = std::make_shared<PrintingDelegate>();
    player->setDelegate(delegate);
    if (volume) {
        player->setVolumeLevel(*volume);
    }
    if (gainDB) {
        player->setGainUnlocked(true, *gainDB);
    }

    std::error_code absoluteError;
    const std::filesystem::path absolute = std::filesystem::absolute(path, absoluteError);
    if (absoluteError) {
        std::fprintf(stderr, "morvane-play: %s: %s\n", path.c_str(), absoluteError.message().c_str());
        return 1;
    }
    const MVURL url = MVURL::fileURLWithPath(absolute.string());
    MVError error;
    const bool opened = player->openURL(url, channel, nullptr, &error);
    if (opened && seek && !positionBeforePlaying(*player, *seek)) {
        player->shutdown();
        return 1;
    }
    if (opened) {
        player->play();
    }
    MVRunMainQueueUntil(
        [&] {
            const MVAudioPlayerState state = player->state();
            // A pause nobody asked for: the sound server went away and did not come back.
            return state == MVAudioPlayerStateFinished || state == MVAudioPlayerStateFailed
                || state == MVAudioPlayerStatePaused;
        },
        1e9);
    const bool finished = player->state() == MVAudioPlayerStateFinished;
    if (!finished) {
        std::fprintf(stderr, "%s\n", player->statusMessage().c_str());
    }
    // Shutting the engine down also completes the capture file.
    player->shutdown();
    player.reset();
    return finished ? 0 : 1;
}
