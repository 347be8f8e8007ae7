#include "playback/MVVideoDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "foundation/MVFFmpegErrors.h"
#include "media/MVFFmpegEmbeddedArtwork.h"
#include "media/MVFFmpegLocalInput.h"
#include "platform/MVNotFound.h"
#include "playback/MVVideoDecoderSupport.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace {

// Pictures beyond this side are refused rather than allocated from an untrusted header.
constexpr int kMaximumPictureSide = 16384;
// Rows start on 64-byte boundaries so that swscale's vector code writes whole rows.
constexpr int kRowAlignment = 64;
// Frames are converted to at most the pixels of a 3840 x 2160 picture (33 MB in BGRA): no
// screen the video window opens on shows more, and a 16,000-pixel-square stream converted at
// full size took 1 GB a frame. The view scales the frame to the window at any size.
constexpr int64_t kMaximumFramePixels = int64_t(3840) * 2160;
// A stream whose decoder would still produce more pixels than this (8,192 square, 8K video is
// smaller) after its reduced-resolution decoding is refused: its decoded pictures alone would
// take hundreds of megabytes each.
constexpr int64_t kMaximumDecodedPixels = int64_t(8192) * 8192;

int64_t mv_pixelCount(int width, int height)
{
    return int64_t(std::max(width, 0)) * int64_t(std::max(height, 0));
}

// The side `lowres` steps of halving leave, as FFmpeg's decoders round it.
int mv_reducedSide(int side, int lowres)
{
    return -((-side) >> lowres);
}

// The fewest halvings, up to the decoder's own limit, that bring the picture within the frame
// bound (a JPEG decoder decodes an eighth of the size at no extra cost).
int mv_reducedResolutionSteps(const AVCodec* codec, int width, int height)
{
    int steps = 0;
    while (steps < codec->max_lowres
        && mv_pixelCount(mv_reducedSide(width, steps), mv_reducedSide(height, steps)) > kMaximumFramePixels) {
        ++steps;
    }
    return steps;
}

// The converted size: the frame's own, or scaled down with its shape kept to the frame bound.
std::pair<int, int> mv_convertedSize(int width, int height)
{
    const int64_t pixels = mv_pixelCount(width, height);
    if (pixels <= kMaximumFramePixels) {
        return {width, height};
    }
    const double scale = std::sqrt(double(kMaximumFramePixels) / double(pixels));
    return {std::max(1, int(std::floor(width * scale))), std::max(1, int(std::floor(height * scale)))};
}

// The swscale coefficient table for the frame's own colour space; streams that do not say
// take BT.709 from HD upward and BT.601 below, as players commonly do.
int mv_scalerColorspace(const AVFrame& frame)
{
    switch (frame.colorspace) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_FCC:
        return SWS_CS_FCC;
    case AVCOL_SPC_BT470BG:
        return SWS_CS_ITU601;
    case AVCOL_SPC_SMPTE170M:
        return SWS_CS_SMPTE170M;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    default:
        return frame.height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

bool mv_frameIsFullRange(const AVFrame& frame)
{
    if (frame.color_range == AVCOL_RANGE_JPEG) {
        return true;
    }
    switch (frame.format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        return false;
    }
}

// swscale warns about the deprecated full-range "J" formats; the range is set explicitly.
AVPixelFormat mv_scalerSourceFormat(int format)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        return AV_PIX_FMT_YUV411P;
    default:
        return static_cast<AVPixelFormat>(format);
    }
}

} // namespace

MVVideoDecoder::MVVideoDecoder()
    : m_streamIndex(MVNotFound)
{
}

MVVideoDecoder::~MVVideoDecoder()
{
    m_scaler.reset();
    m_frame.reset();
    m_packet.reset();
    m_codecContext.reset();
    m_formatContext.reset();
}

MVResult<std::shared_ptr<MVVideoDecoder>> MVVideoDecoder::createWithURL(const MVURL& url)
{
    static const bool configured = [] {
        MVFFmpegConfigureLogging();
        return true;
    }();
    (void)configured;
    std::shared_ptr<MVVideoDecoder> decoder(new MVVideoDecoder());
    if (auto error = decoder->mv_openFFmpeg(url)) {
        return *error;
    }
    return decoder;
}

std::optional<MVError> MVVideoDecoder::mv_openFFmpeg(const MVURL& url)
{
    if (!url.isFileURL() || url.path().empty()) {
        return MVVideoDecoderError("无效的视频文件路径。");
    }
    // Covers never show in the video: FFmpeg does not even read them.
    MVAVFormatContextHandle formatContext;
    int result = MVFFmpegOpenLocalFileInput(std::filesystem::path(url.path()), formatContext, 0);
    if (result < 0) {
        return MVVideoDecoderFFmpegError(result, "FFmpeg 无法打开这个视频文件。");
    }
    // A cover is never the video, so it is not decoded to learn its format.
    result = MVFFmpegFindStreamInfoSkippingAttachedPictures(formatContext.get());
    if (result < 0) {
        return MVVideoDecoderFFmpegError(result, "无法读取视频流信息。");
    }
    const int streamIndex = MVVideoDecoderFindDisplayableVideoStreamIndex(formatContext.get());
    if (streamIndex < 0) {
        return MVVideoDecoderFFmpegError(streamIndex, "没有找到可显示的视频流。");
    }
    AVStream* stream = formatContext->streams[streamIndex];
    // Covers never show in the video; their bytes are not held while it plays.
    MVFFmpegReturnFreedPictureMemory(MVFFmpegReleaseAttachedPictures(formatContext.get()));
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) {
        return MVVideoDecoderError("当前 FFmpeg 构建未包含该视频解码器。");
    }
    MVAVCodecContextHandle codecContext(avcodec_alloc_context3(codec));
    if (!codecContext) {
        return MVVideoDecoderError("视频解码器上下文分配失败。");
    }
    result = avcodec_parameters_to_context(codecContext.get(), stream->codecpar);
    if (result < 0) {
        return MVVideoDecoderFFmpegError(result, "无法加载视频编解码参数。");
    }
    codecContext->pkt_timebase = stream->time_base;
    const int streamWidth = stream->codecpar->width;
    const int streamHeight = stream->codecpar->height;
    codecContext->lowres = mv_reducedResolutionSteps(codec, streamWidth, streamHeight);
    if (mv_pixelCount(
            mv_reducedSide(streamWidth, codecContext->lowres), mv_reducedSide(streamHeight, codecContext->lowres))
        > kMaximumDecodedPixels) {
        return MVVideoDecoderError("FFmpeg 视频帧无法分配像素缓冲。");
    }
    result = avcodec_open2(codecContext.get(), codec, nullptr);
    if (result < 0) {
        return MVVideoDecoderFFmpegError(result, "打开视频解码器失败。");
    }
    MVAVPacketHandle packet(av_packet_alloc());
    MVAVFrameHandle frame(av_frame_alloc());
    if (!packet || !frame) {
        return MVVideoDecoderError("视频解码缓存分配失败。");
    }

    m_backendKind = MVVideoDecoderBackendKind::FFmpeg;
    m_decoderBackendIdentifier = "ffmpeg";
    m_streamIndex = streamIndex;

    double duration = 0;
    if (stream->duration > 0 && MVVideoDecoderTimeBaseIsValid(stream->time_base)) {
        duration = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    } else {
        duration = static_cast<double>(formatContext->duration) / 1000000.0;
    }
    m_duration = MVVideoDecoderFiniteNonNegativeTime(duration);

    AVRational rate = stream->avg_frame_rate;
    if (!(rate.num >= 1 && rate.den >= 1)) {
        rate = stream->r_frame_rate;
    }
    m_nominalFrameRate = (rate.num > 0 && rate.den > 0) ? av_q2d(rate) : 30.0;

    m_displayRotationQuarterTurns = MVVideoDecoderQuarterTurnsForFFmpegStream(stream);
    // The stream's own size (a reduced-resolution decoder reports a smaller one of its own).
    const int width = std::max(codecContext->width, stream->codecpar->width);
    const int height = std::max(codecContext->height, stream->codecpar->height);
    m_naturalSize = MVVideoDecoderOrientedDisplaySize(width, height, m_displayRotationQuarterTurns);
    m_codecName = MVVideoDecoderSafeString(avcodec_get_name(stream->codecpar->codec_id));

    m_formatContext = std::move(formatContext);
    m_codecContext = std::move(codecContext);
    m_packet = std::move(packet);
    m_frame = std::move(frame);
    m_videoStreamIndex = streamIndex;
    m_timeBase = stream->time_base;
    m_sentFlushPacket = false;
    m_hasReturnedFrame = false;
    m_lastReturnedTime = 0;
    m_fallbackFrameDuration = m_nominalFrameRate > 0 ? 1.0 / m_nominalFrameRate : 1.0 / 30.0;
    m_atEndOfStream = false;
    return std::nullopt;
}

MVResult<MVVideoFramePtr> MVVideoDecoder::decodeNextFrame()
{
    if (!m_codecContext) {
        return MVVideoFramePtr();
    }
    for (;;) {
        int result = avcodec_receive_frame(m_codecContext.get(), m_frame.get());
        if (result >= 0) {
            return mv_convertFrame();
        }
        if (result == AVERROR_EOF) {
            m_atEndOfStream = true;
            return MVVideoFramePtr();
        }
        if (result != AVERROR(EAGAIN)) {
            return MVVideoDecoderFFmpegError(result, "视频解码时发生错误。");
        }
        if (m_sentFlushPacket) {
            m_atEndOfStream = true;
            return MVVideoFramePtr();
        }
        result = av_read_frame(m_formatContext.get(), m_packet.get());
        if (MVFFmpegReadReachedEnd(m_formatContext.get(), result)) {
            m_sentFlushPacket = true;
            result = avcodec_send_packet(m_codecContext.get(), nullptr);
            if (result < 0 && result != AVERROR_EOF) {
                return MVVideoDecoderFFmpegError(result, "刷新视频解码器失败。");
            }
            continue;
        }
        if (result < 0) {
            return MVVideoDecoderFFmpegError(result, "读取视频数据失败。");
        }
        if (m_packet->stream_index != m_videoStreamIndex) {
            av_packet_unref(m_packet.get());
            continue;
        }
        result = avcodec_send_packet(m_codecContext.get(), m_packet.get());
        av_packet_unref(m_packet.get());
        if (result < 0 && result != AVERROR(EAGAIN)) {
            return MVVideoDecoderFFmpegError(result, "视频数据送入解码器失败。");
        }
    }
}

MVResult<MVVideoFramePtr> MVVideoDecoder::mv_convertFrame()
{
    AVFrame& frame = *m_frame;
    struct FrameRelease {
        AVFrame* frame;
        ~FrameRelease() { av_frame_unref(frame); }
    } release{&frame};

    const int64_t timestamp = frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
    double time = 0;
    if (timestamp != AV_NOPTS_VALUE && MVVideoDecoderTimeBaseIsValid(m_timeBase)) {
        time = MVVideoDecoderFiniteNonNegativeTime(static_cast<double>(timestamp) * av_q2d(m_timeBase));
    } else {
        time = m_hasReturnedFrame ? m_lastReturnedTime + m_fallbackFrameDuration : m_lastReturnedTime;
    }
    m_lastReturnedTime = time;
    m_hasReturnedFrame = true;
    const int quarterTurns = MVVideoDecoderQuarterTurnsForFFmpegFrame(&frame, m_displayRotationQuarterTurns);

    const int width = frame.width;
    const int height = frame.height;
    if (width <= 0 || height <= 0 || width > kMaximumPictureSide || height > kMaximumPictureSide) {
        return MVVideoDecoderError("FFmpeg 视频帧无法分配像素缓冲。");
    }
    if (mv_pixelCount(width, height) > kMaximumDecodedPixels) {
        return MVVideoDecoderError("FFmpeg 视频帧无法分配像素缓冲。");
    }
    const auto [outputWidth, outputHeight] = mv_convertedSize(width, height);
    const int bytesPerRow = FFALIGN(outputWidth * 4, kRowAlignment);
    std::vector<uint8_t> pixels;
    try {
        pixels.resize(static_cast<size_t>(bytesPerRow) * static_cast<size_t>(outputHeight));
    } catch (const std::bad_alloc&) {
        return MVVideoDecoderError("FFmpeg 视频帧无法分配像素缓冲。");
    }

    // One scaler, reused while the frames keep their size and format.
    const AVPixelFormat sourceFormat = mv_scalerSourceFormat(frame.format);
    SwsContext* scaler = sws_getCachedContext(m_scaler.release(), width, height, sourceFormat, outputWidth,
        outputHeight, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    m_scaler.reset(scaler); // the cached call freed the old context when it made a new one
    if (scaler == nullptr) {
        return MVVideoDecoderError("FFmpeg 视频颜色转换上下文创建失败。");
    }
    const int colorspace = mv_scalerColorspace(frame);
    const int sourceRange = mv_frameIsFullRange(frame) ? 1 : 0;
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(sourceFormat);
    const bool sourceIsYUV = descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_RGB) == 0;
    if (sourceIsYUV) {
        int* inverseTable = nullptr;
        int* table = nullptr;
        int currentSourceRange = 0;
        int currentDestinationRange = 0;
        int brightness = 0;
        int contrast = 0;
        int saturation = 0;
        sws_getColorspaceDetails(scaler, &inverseTable, &currentSourceRange, &table, &currentDestinationRange,
            &brightness, &contrast, &saturation);
        // A reused context keeps its details and a new one starts from the defaults: set them
        // only when they differ from the frame's, which rebuilds the tables once.
        if (currentSourceRange != sourceRange || currentDestinationRange != 1 || inverseTable == nullptr
            || std::memcmp(inverseTable, sws_getCoefficients(colorspace), 4 * sizeof(int)) != 0) {
            sws_setColorspaceDetails(scaler, sws_getCoefficients(colorspace), sourceRange,
                sws_getCoefficients(SWS_CS_DEFAULT), 1, brightness, contrast, saturation);
        }
    }
    uint8_t* destination[4] = {pixels.data(), nullptr, nullptr, nullptr};
    const int destinationStrides[4] = {bytesPerRow, 0, 0, 0};
    const int scaledRows = sws_scale(scaler, frame.data, frame.linesize, 0, height, destination, destinationStrides);
    if (scaledRows <= 0) {
        return MVVideoDecoderError("FFmpeg 视频颜色转换上下文创建失败。");
    }
    return MVVideoFramePtr(std::make_shared<const MVVideoFrame>(std::move(pixels), outputWidth, outputHeight,
        bytesPerRow, time, m_fallbackFrameDuration, m_naturalSize, quarterTurns));
}

std::optional<MVError> MVVideoDecoder::seekToTime(double seconds)
{
    if (!m_formatContext || !m_codecContext || m_videoStreamIndex < 0) {
        return MVVideoDecoderError("");
    }
    double time = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    if (m_duration > 0) {
        time = std::min(time, m_duration);
    }
    int result = 0;
    if (MVVideoDecoderTimeBaseIsValid(m_timeBase)) {
        const int64_t target = std::llround(time / av_q2d(m_timeBase));
        result = avformat_seek_file(
            m_formatContext.get(), m_videoStreamIndex, INT64_MIN, target, INT64_MAX, AVSEEK_FLAG_BACKWARD);
    } else {
        const int64_t target = std::llround(time * 1000000.0);
        result = av_seek_frame(m_formatContext.get(), -1, target, AVSEEK_FLAG_BACKWARD);
    }
    if (result < 0) {
        return MVVideoDecoderFFmpegError(result, "定位到新视频进度失败。");
    }
    avcodec_flush_buffers(m_codecContext.get());
    av_frame_unref(m_frame.get());
    av_packet_unref(m_packet.get());
    m_sentFlushPacket = false;
    m_hasReturnedFrame = false;
    m_lastReturnedTime = time;
    m_atEndOfStream = false;
    return std::nullopt;
}
