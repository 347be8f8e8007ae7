#pragma once

// Opens a local file with FFmpeg for reading its container: the file protocol only (paths come
// from stored playlists), through an explicit "file:" so that a colon in a file name is not read
// as a protocol. Any thread; the handle belongs to the caller.

#include <filesystem>

#include "media/MVFFmpegHandles.h"
#include "platform/MVError.h"

// The most bytes a stream's parser may take in without finding a frame (16 MB): past it FFmpeg's
// reads of the container fail with AVERROR_EXIT. A parser that searches a file of zeros for
// frames would otherwise read it to the end and hold all of it (a 1 GB ".mp3" took 2 GB in
// FFmpeg's own probe); no real stream has more than a few kilobytes between two frames.
inline constexpr int64_t MVFFmpegUnframedByteLimit = int64_t(16) << 20;

// FFmpeg's interrupt callback for a container (`opaque` is the AVFormatContext): 1 once one of
// its streams' parsers has taken in more than MVFFmpegUnframedByteLimit bytes since its last
// frame. Installed by every open below; install it on a context made elsewhere with
// MVFFmpegInstallReadGuard before avformat_open_input.
int MVFFmpegReadGuard(void* opaque);
void MVFFmpegInstallReadGuard(AVFormatContext* context);
// Whether the guard has stopped the reading of `context`: a read that failed with AVERROR_EXIT
// then means that what follows is not audio, and the stream ends there.
bool MVFFmpegReadGuardTripped(const AVFormatContext* context);
// Whether av_read_frame's `result` ends the stream: the end of the file, or the guard's stop.
bool MVFFmpegReadReachedEnd(const AVFormatContext* context, int result);

// FFmpeg's result code; on success `context` holds the opened container, with the read guard.
int MVFFmpegOpenLocalFileInput(const std::filesystem::path& file, MVAVFormatContextHandle& context);

// Keeps avformat_find_stream_info from decoding pictures: it would decode an attached cover (or
// a video frame) in full only to learn its pixel format, which the probe and the artwork reader
// never use (an 11,000-pixel-square PNG cover took 480 MB). Sets the container's decoder
// whitelist to every FFmpeg decoder that is not a video decoder; call after the open, before
// the stream-information read.
void MVFFmpegKeepStreamInfoFromDecodingPictures(AVFormatContext* context);

// Cuts every tag value (and key) of the container and its streams that is longer than the
// bound of tag text (MVFFmpegMetadataTextMaximumBytes) to it, between two characters, so that an
// open container never holds a 20 MB title; hands freed memory back when it was large. Both
// stream-information reads below call it first.
void MVFFmpegBoundTagText(AVFormatContext* context);

// avformat_find_stream_info for a reader of sound only (the probe, the artwork reader, the audio
// decoder, the analysers): no picture is decoded (MVFFmpegKeepStreamInfoFromDecodingPictures).
int MVFFmpegFindAudioStreamInfo(AVFormatContext* context);
// avformat_find_stream_info for a reader of video: every stream is read as usual but for
// attached pictures (covers), whose decoders are not opened (unless a video stream of the file
// has the cover's codec).
int MVFFmpegFindStreamInfoSkippingAttachedPictures(AVFormatContext* context);

// Opens the file and reads its stream information, as the probe and the artwork reader do; no
// picture is decoded (MVFFmpegFindAudioStreamInfo).
// Errors (FFmpeg domain, FFmpeg's code): "FFmpeg 无法打开这个文件。" when the file cannot be
// opened, "无法读取媒体流信息。" when its streams cannot be read.
MVResult<MVAVFormatContextHandle> MVFFmpegOpenLocalFileWithStreamInfo(const std::filesystem::path& file);

// A container read through a descriptor the caller already holds, so that one open of the file
// serves FFmpeg and the caller's own reads (the file probe). FFmpeg reads with pread at its own
// position and never moves or closes the descriptor, which must outlive the input. The file
// name only names the input (FFmpeg's probing also weighs its extension). Members are
// released in reverse order: the container before the reader it reads through.
struct MVFFmpegDescriptorInput {
    struct Reader;
    struct ReaderDeleter {
        void operator()(Reader* reader) const;
    };
    std::unique_ptr<Reader, ReaderDeleter> reader;
    MVAVFormatContextHandle context;
};

// FFmpeg's result code. `format` names the input format to use without probing (null: probe as
// usual); `options` as for avformat_open_input (entries used are removed).
int MVFFmpegOpenDescriptorInput(int descriptor, const std::filesystem::path& file, const AVInputFormat* format,
    AVDictionary** options, MVFFmpegDescriptorInput& input);
