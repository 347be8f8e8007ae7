#pragma once

// Owning handles for FFmpeg's C objects, so that every exit path releases what was made.
// Each handle belongs to one owner on one thread.

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

// Also frees the reader of a container opened through one of ours (MVFFmpegLocalInput.h).
void MVFFmpegCloseInput(AVFormatContext* context);
struct MVAVFormatContextDeleter {
    void operator()(AVFormatContext* context) const { MVFFmpegCloseInput(context); }
};
struct MVAVCodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct MVSwrContextDeleter {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct MVAVPacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct MVAVFrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

using MVAVFormatContextHandle = std::unique_ptr<AVFormatContext, MVAVFormatContextDeleter>;
using MVAVCodecContextHandle = std::unique_ptr<AVCodecContext, MVAVCodecContextDeleter>;
using MVSwrContextHandle = std::unique_ptr<SwrContext, MVSwrContextDeleter>;
using MVAVPacketHandle = std::unique_ptr<AVPacket, MVAVPacketDeleter>;
using MVAVFrameHandle = std::unique_ptr<AVFrame, MVAVFrameDeleter>;

// An AVChannelLayout value that releases its custom channel map when it goes away.
class MVChannelLayout {
public:
    MVChannelLayout() = default;
    MVChannelLayout(const MVChannelLayout&) = delete;
    MVChannelLayout& operator=(const MVChannelLayout&) = delete;
    ~MVChannelLayout() { av_channel_layout_uninit(&m_layout); }

    // Replaces the held layout by a copy of `source`; returns FFmpeg's result code.
    int copyFrom(const AVChannelLayout& source)
    {
        av_channel_layout_uninit(&m_layout);
        return av_channel_layout_copy(&m_layout, &source);
    }
    void setDefault(int channelCount)
    {
        av_channel_layout_uninit(&m_layout);
        av_channel_layout_default(&m_layout, channelCount);
    }
    void setMask(uint64_t mask)
    {
        av_channel_layout_uninit(&m_layout);
        av_channel_layout_from_mask(&m_layout, mask);
    }

    AVChannelLayout* get() { return &m_layout; }
    const AVChannelLayout* get() const { return &m_layout; }
    const AVChannelLayout& operator*() const { return m_layout; }
    int channelCount() const { return m_layout.nb_channels; }

private:
    AVChannelLayout m_layout = {};
};
