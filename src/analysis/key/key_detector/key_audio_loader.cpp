// Whole-file reading for the key detector: FFmpeg (local files only) or the MIDI synthesizer,
// resampled and mixed to mono 22,050 Hz float by libswresample, in 65,536-frame blocks.

#include "analysis/key/key_detector/key_audio_loader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include "media/MVFFmpegEmbeddedArtwork.h"
#include "media/MVFFmpegHandles.h"
#include "media/MVFFmpegLocalInput.h"
#include "media/MVFFmpegSampleRateBounds.h"
#include "media/MVMIDIRenderer.h"
#include "media/MVMIDISequence.h"
#include "platform/MVCancellation.h"

namespace {

constexpr int kReaderFailure = 4;
// Damaged frames skipped in one file before the read gives up, as the player's decoder does.
constexpr int kDamagedFrameTolerance = 64;

// What decoders answer for one packet they cannot decode (Vorbis says EINVAL for some).
bool isDamagedData(int code)
{
    return code == AVERROR_INVALIDDATA || code == AVERROR(EINVAL);
}

bool pathIsMissing(const char* path)
{
    return path == nullptr || path[0] == '\0';
}

// The growing output buffer. Doubles when fewer than one block of room is left; never holds more
// than kKeyAudioMaximumFrames frames, and reports itself full once it does.
class SampleSink {
public:
    void reserve(uint64_t capacity)
    {
        m_samples.reserve(capacity);
        m_initialCapacity = capacity;
    }

    // Makes room for at least `frames` more frames (and one block), doubling as needed, but
    // never for frames past the length that is read.
    void makeRoom(uint64_t frames)
    {
        const uint64_t needed
            = std::min(std::max(frames, kKeyAudioBlockFrames), kKeyAudioMaximumFrames - this->frames());
        uint64_t capacity = m_samples.capacity();
        while (this->frames() + needed > capacity) {
            capacity = std::min(capacity * 2, kKeyAudioMaximumFrames + kKeyAudioBlockFrames);
            m_growthCount += 1;
        }
        m_samples.reserve(capacity);
    }

    bool full() const { return frames() >= kKeyAudioMaximumFrames; }
    uint64_t room() const { return std::min<uint64_t>(m_samples.capacity(), kKeyAudioMaximumFrames) - frames(); }
    // Space for up to `frames` frames after those kept (within the room made), then how many were written.
    float* extend(uint64_t frames)
    {
        const uint64_t kept = this->frames();
        m_samples.resize(kept + frames);
        return m_samples.data() + kept;
    }
    void commit(uint64_t written, uint64_t offered) { m_samples.resize(m_samples.size() - (offered - written)); }

    std::vector<float> handOver(key_audio_load_statistics* statistics)
    {
        if (statistics != nullptr) {
            statistics->initial_capacity_frames = m_initialCapacity;
            statistics->final_capacity_frames = m_samples.capacity();
            statistics->growth_count = m_growthCount;
        }
        return std::move(m_samples);
    }

private:
    uint64_t frames() const { return m_samples.size(); }

    std::vector<float> m_samples;
    uint64_t m_initialCapacity = 0;
    int m_growthCount = 0;
};

// libswresample from the source format to mono 22,050 Hz float; every source channel weighs the same.
class MonoConverter {
public:
    int configure(const AVChannelLayout& sourceLayout, AVSampleFormat format, int rate)
    {
        const int channels = sourceLayout.nb_channels;
        if (channels <= 0 || !MVFFmpegSourceSampleRateIsSupported(rate)) {
            return kReaderFailure;
        }
        MVChannelLayout source;
        if (sourceLayout.order == AV_CHANNEL_ORDER_UNSPEC) {
            source.setDefault(channels);
        } else if (source.copyFrom(sourceLayout) < 0) {
            return KEY_DETECTOR_OUT_OF_MEMORY;
        }
        MVChannelLayout mono;
        mono.setDefault(1);
        SwrContext* allocated = nullptr;
        if (swr_alloc_set_opts2(
                &allocated, mono.get(), AV_SAMPLE_FMT_FLT, kKeyAudioSampleRate, source.get(), format, rate, 0, nullptr)
            < 0) {
            swr_free(&allocated);
            return kReaderFailure;
        }
        m_context.reset(allocated);
        std::vector<double> matrix(size_t(channels), 1.0 / double(channels));
        if (swr_set_matrix(m_context.get(), matrix.data(), channels) < 0 || swr_init(m_context.get()) < 0) {
            return kReaderFailure;
        }
        m_channels = channels;
        m_format = format;
        m_rate = rate;
        return KEY_DETECTOR_OK;
    }

    bool matches(int channels, int format, int rate) const
    {
        return channels == m_channels && format == m_format && rate == m_rate;
    }

    // Converts `frames` source frames (null to drain what the resampler still holds) into the sink.
    // Nothing is fed once the sink is full, so the resampler never hoards what cannot be kept.
    int convert(const uint8_t* const* data, int frames, SampleSink& sink)
    {
        while (!sink.full()) {
            const int bound = swr_get_out_samples(m_context.get(), frames);
            if (bound < 0) {
                return kReaderFailure;
            }
            sink.makeRoom(uint64_t(bound));
            // Asked for no more than this call can give: libswresample sizes its work buffers by
            // the output count and refuses counts beyond about 2^25 frames, which the whole sink of
            // a 26-minute file exceeds.
            const int room = int(std::min<uint64_t>(sink.room(), uint64_t(bound)));
            uint8_t* out = reinterpret_cast<uint8_t*>(sink.extend(uint64_t(room)));
            const int converted = swr_convert(m_context.get(), &out, room, const_cast<const uint8_t**>(data), frames);
            sink.commit(uint64_t(std::max(converted, 0)), uint64_t(room));
            if (converted < 0) {
                return kReaderFailure;
            }
            if (data != nullptr || converted == 0) {
                return KEY_DETECTOR_OK;
            }
        }
        return KEY_DETECTOR_OK;
    }

private:
    MVSwrContextHandle m_context;
    int m_channels = 0;
    int m_format = -1;
    int m_rate = 0;
};

// An opened audio file: the container, its best audio stream and that stream's decoder.
struct OpenedAudioFile {
    MVAVFormatContextHandle container;
    MVAVCodecContextHandle decoder;
    int streamIndex = -1;
    double sampleRate = 0;
    int64_t frameCount = 0;
    int channelCount = 0;
};

int openAudioFile(const char* path, bool openDecoder, OpenedAudioFile& file)
{
    if (MVFFmpegOpenLocalFileInput(std::filesystem::path(path), file.container) < 0
        || MVFFmpegFindAudioStreamInfo(file.container.get()) < 0) {
        return kReaderFailure;
    }
    const int streamIndex = av_find_best_stream(file.container.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (streamIndex < 0) {
        return kReaderFailure;
    }
    file.streamIndex = streamIndex;
    // Covers read with the container are not held while the sound is read.
    MVFFmpegReturnFreedPictureMemory(MVFFmpegReleaseAttachedPictures(file.container.get()));
    const AVStream* stream = file.container->streams[streamIndex];
    file.sampleRate = stream->codecpar->sample_rate;
    // The decoder's bounds: a header's rate of 1 Hz or of hundreds of megahertz would make the
    // resampler run for minutes and take gigabytes for a file of a few bytes.
    if (file.sampleRate > 0 && !MVFFmpegSourceSampleRateIsSupported(int64_t(file.sampleRate))) {
        return kReaderFailure;
    }
    file.channelCount = stream->codecpar->ch_layout.nb_channels;
    if (file.sampleRate > 0) {
        double seconds = 0;
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
            seconds = double(stream->duration) * av_q2d(stream->time_base);
        } else if (file.container->duration != AV_NOPTS_VALUE && file.container->duration > 0) {
            seconds = double(file.container->duration) / double(AV_TIME_BASE);
        }
        const double frames = std::round(seconds * file.sampleRate);
        file.frameCount = std::isfinite(frames) && frames > 0 && frames < 9.0e18 ? int64_t(frames) : 0;
    }
    if (!openDecoder) {
        return KEY_DETECTOR_OK;
    }
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) {
        return kReaderFailure;
    }
    file.decoder.reset(avcodec_alloc_context3(codec));
    if (!file.decoder) {
        return KEY_DETECTOR_OUT_OF_MEMORY;
    }
    if (avcodec_parameters_to_context(file.decoder.get(), stream->codecpar) < 0
        || avcodec_open2(file.decoder.get(), codec, nullptr) < 0) {
        return kReaderFailure;
    }
    return KEY_DETECTOR_OK;
}

// Feeds every decoded frame waiting in the decoder to the converter.
int drainDecoder(
    AVCodecContext* decoder, AVFrame* frame, MonoConverter& converter, bool& configured, int& damaged, SampleSink& sink)
{
    while (true) {
        const int received = avcodec_receive_frame(decoder, frame);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return KEY_DETECTOR_OK;
        }
        if (received < 0) {
            // A damaged packet is skipped as players do (some decoders report it here, not when
            // it is sent); a decoder that keeps failing ends the read.
            if (isDamagedData(received) && ++damaged <= kDamagedFrameTolerance) {
                continue;
            }
            return kReaderFailure;
        }
        const int channels = frame->ch_layout.nb_channels;
        if (!configured) {
            const int status
                = converter.configure(frame->ch_layout, static_cast<AVSampleFormat>(frame->format), frame->sample_rate);
            if (status != KEY_DETECTOR_OK) {
                return status;
            }
            configured = true;
        } else if (!converter.matches(channels, frame->format, frame->sample_rate)) {
            return kReaderFailure; // a stream that changes its format midway is not read half-converted
        }
        const int status = converter.convert(frame->extended_data, frame->nb_samples, sink);
        av_frame_unref(frame);
        if (status != KEY_DETECTOR_OK || sink.full()) {
            return status;
        }
    }
}

int loadWithFFmpeg(const char* path, SampleSink& sink)
{
    OpenedAudioFile file;
    int status = openAudioFile(path, true, file);
    if (status != KEY_DETECTOR_OK) {
        return status;
    }
    sink.reserve(key_audio_initial_capacity_frames(file.frameCount, file.sampleRate));
    MVAVPacketHandle packet(av_packet_alloc());
    MVAVFrameHandle frame(av_frame_alloc());
    if (!packet || !frame) {
        return KEY_DETECTOR_OUT_OF_MEMORY;
    }
    MonoConverter converter;
    bool configured = false;
    int damaged = 0;
    while (!sink.full()) {
        MVThrowIfCancellationRequested();
        const int read = av_read_frame(file.container.get(), packet.get());
        // The read guard's stop (megabytes with no frame, e.g. zero padding) ends the audio too.
        if (MVFFmpegReadReachedEnd(file.container.get(), read)) {
            break;
        }
        if (read < 0) {
            return kReaderFailure;
        }
        if (packet->stream_index != file.streamIndex) {
            av_packet_unref(packet.get());
            continue;
        }
        const int sent = avcodec_send_packet(file.decoder.get(), packet.get());
        av_packet_unref(packet.get());
        // A damaged packet is skipped as players do; anything else ends the read.
        if (sent < 0 && !isDamagedData(sent) && sent != AVERROR(EAGAIN)) {
            return kReaderFailure;
        }
        status = drainDecoder(file.decoder.get(), frame.get(), converter, configured, damaged, sink);
        if (status != KEY_DETECTOR_OK) {
            return status;
        }
    }
    if (sink.full()) {
        return KEY_DETECTOR_OK;
    }
    avcodec_send_packet(file.decoder.get(), nullptr);
    status = drainDecoder(file.decoder.get(), frame.get(), converter, configured, damaged, sink);
    if (status != KEY_DETECTOR_OK) {
        return status;
    }
    return configured ? converter.convert(nullptr, 0, sink) : KEY_DETECTOR_OK;
}

int loadWithMIDIRenderer(const char* path, SampleSink& sink)
{
    auto renderer = MVMIDIRenderer::open(std::filesystem::path(path));
    if (!renderer) {
        return kReaderFailure;
    }
    const double rate = MVMIDIRenderer::outputSampleRate();
    const double frames = std::round(renderer.value()->duration() * rate);
    sink.reserve(key_audio_initial_capacity_frames(
        std::isfinite(frames) && frames > 0 && frames < 9.0e18 ? int64_t(frames) : 0, rate));
    MVChannelLayout stereo;
    stereo.setDefault(int(MVMIDIRenderer::outputChannelCount()));
    MonoConverter converter;
    int status = converter.configure(*stereo, AV_SAMPLE_FMT_FLT, int(rate));
    if (status != KEY_DETECTOR_OK) {
        return status;
    }
    while (!renderer.value()->isAtEndOfStream() && !sink.full()) {
        MVThrowIfCancellationRequested();
        auto chunk = renderer.value()->nextChunk(MVMIDIRenderer::kDefaultChunkFrames);
        if (!chunk) {
            return KEY_DETECTOR_OUT_OF_MEMORY;
        }
        if (chunk.value().frameCount > 0) {
            const uint8_t* data = reinterpret_cast<const uint8_t*>(chunk.value().samples.data());
            status = converter.convert(&data, int(chunk.value().frameCount), sink);
            if (status != KEY_DETECTOR_OK) {
                return status;
            }
        }
        if (chunk.value().reachedEndOfStream) {
            break;
        }
    }
    return converter.convert(nullptr, 0, sink);
}

int probeFile(const char* path, key_audio_file_info* out);

} // namespace

int map_osstatus(int status)
{
    return status == 0 ? 0 : kReaderFailure;
}

uint64_t key_audio_initial_capacity_frames(int64_t file_frames, double file_sample_rate)
{
    uint64_t capacity = kKeyAudioBlockFrames;
    if (file_frames > 0 && file_sample_rate > 0 && std::isfinite(file_sample_rate)) {
        const double converted = std::ceil(double(file_frames) * (double(kKeyAudioSampleRate) / file_sample_rate));
        const double limited = std::min(converted, double(kKeyAudioMaximumInitialFrames));
        capacity = uint64_t(limited) + kKeyAudioBlockFrames;
    }
    return capacity;
}

int key_audio_load_file_samples(const char* path, std::vector<float>* out, key_audio_load_statistics* statistics)
{
    if (pathIsMissing(path) || out == nullptr) {
        return KEY_DETECTOR_INVALID_ARGUMENT;
    }
    out->clear();
    // The engine's interface reports running out of memory as a status, never as an exception.
    try {
        SampleSink sink;
        const bool midi = MVMIDISequence::fileURLLooksLikeMIDI(std::filesystem::path(path));
        const int status = midi ? loadWithMIDIRenderer(path, sink) : loadWithFFmpeg(path, sink);
        if (status != KEY_DETECTOR_OK) {
            return status;
        }
        *out = sink.handOver(statistics);
        return KEY_DETECTOR_OK;
    } catch (const std::bad_alloc&) {
        return KEY_DETECTOR_OUT_OF_MEMORY;
    } catch (const MVCancelledOperation&) {
        return KEY_DETECTOR_CANCELLED;
    }
}

int key_audio_load_file_with_statistics(const char* path, key_audio_buffer* out, key_audio_load_statistics* statistics)
{
    if (pathIsMissing(path) || out == nullptr) {
        return KEY_DETECTOR_INVALID_ARGUMENT;
    }
    std::memset(out, 0, sizeof(*out));
    std::vector<float> samples;
    const int status = key_audio_load_file_samples(path, &samples, statistics);
    if (status != KEY_DETECTOR_OK) {
        return status;
    }
    // The record owns a plain array that key_audio_free releases.
    float* owned = new (std::nothrow) float[std::max<size_t>(samples.size(), 1)];
    if (owned == nullptr) {
        return KEY_DETECTOR_OUT_OF_MEMORY;
    }
    std::copy(samples.begin(), samples.end(), owned);
    out->samples = owned;
    out->frame_count = samples.size();
    out->channel_count = 1;
    out->sample_rate = kKeyAudioSampleRate;
    return KEY_DETECTOR_OK;
}

int key_audio_load_file_macos(const char* path, key_audio_buffer* out)
{
    return key_audio_load_file_with_statistics(path, out, nullptr);
}

void key_audio_free(key_audio_buffer* buffer)
{
    if (buffer == nullptr) {
        return;
    }
    delete[] buffer->samples;
    std::memset(buffer, 0, sizeof(*buffer));
}

int key_audio_probe_file_macos(const char* path, key_audio_file_info* out)
{
    if (pathIsMissing(path) || out == nullptr) {
        return KEY_DETECTOR_INVALID_ARGUMENT;
    }
    std::memset(out, 0, sizeof(*out));
    try {
        return probeFile(path, out);
    } catch (const std::bad_alloc&) {
        std::memset(out, 0, sizeof(*out));
        return KEY_DETECTOR_OUT_OF_MEMORY;
    }
}

namespace {

int probeFile(const char* path, key_audio_file_info* out)
{
    double rate = 0;
    int64_t frames = 0;
    int channels = 0;
    if (MVMIDISequence::fileURLLooksLikeMIDI(std::filesystem::path(path))) {
        auto sequence = MVMIDISequence::sequenceWithContentsOfURL(std::filesystem::path(path));
        if (!sequence) {
            return kReaderFailure;
        }
        rate = MVMIDIRenderer::outputSampleRate();
        frames = int64_t(std::llround(sequence.value()->duration() * rate));
        channels = int(MVMIDIRenderer::outputChannelCount());
    } else {
        OpenedAudioFile file;
        const int status = openAudioFile(path, false, file);
        if (status != KEY_DETECTOR_OK) {
            return status;
        }
        rate = file.sampleRate;
        frames = file.frameCount;
        channels = file.channelCount;
    }
    out->sample_rate = rate;
    out->frame_count = frames;
    out->channel_count = channels > 0 ? channels : 1;
    out->duration_seconds = rate > 0 && frames > 0 ? double(frames) / rate : 0.0;
    return KEY_DETECTOR_OK;
}

} // namespace

int key_audio_detect_file_macos(const char* path, key_detector_result* out)
{
    std::vector<float> samples;
    const int status = key_audio_load_file_samples(path, &samples, nullptr);
    if (status != KEY_DETECTOR_OK) {
        return status;
    }
    return key_detector_detect_interleaved_f32(samples.data(), samples.size(), 1, kKeyAudioSampleRate, out);
}
