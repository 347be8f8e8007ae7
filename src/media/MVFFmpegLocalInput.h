#pragma once

// Opens a local file with FFmpeg for reading its container: FFmpeg reads it through a descriptor
// of ours (opened without blocking, regular files only), may open no other file or address that
// the container names (paths come from stored playlists and what users hand over), and names it
// with an explicit "file:" so that a colon in a file name is not read as a protocol. Any thread;
// the handle belongs to the caller.

#include <filesystem>

#include "media/MVFFmpegEmbeddedArtwork.h"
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
// FFmpeg reads the file through a descriptor the context owns, and the attached pictures (FLAC
// PICTURE blocks, MP4 covers, ID3v2 APIC frames, Matroska attachments) that do not fit in
// `pictureByteBudget` (all of them by default) read as something it skips
// (MVFFmpegPatchesHidingAttachedPictures): FFmpeg would otherwise copy every one of them into
// memory at the open. `options` as for avformat_open_input (entries used are removed).
int MVFFmpegOpenLocalFileInput(const std::filesystem::path& file, MVAVFormatContextHandle& context,
    size_t pictureByteBudget = 0, AVDictionary** options = nullptr);

// The pictures a reader that describes a file keeps in view (the probe, which gathers every
// stream's tags, and the artwork reader): the first ones, in file order, up to the size of one
// largest cover (MVFFmpegArtworkMaximumBytes), so that a file with ordinary covers reads exactly
// as FFmpeg would read it.
inline constexpr size_t MVFFmpegDescribedPictureByteBudget = MVFFmpegArtworkMaximumBytes;

// Bytes FFmpeg has read through the inputs opened here, in the whole process (a diagnostic:
// tests see through it what an open read).
uint64_t MVFFmpegInputBytesRead();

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

// Opens the file (with the pictures that fit in `pictureByteBudget`) and reads its stream
// information, as the probe and the artwork reader do; no picture is decoded
// (MVFFmpegFindAudioStreamInfo).
// Errors (FFmpeg domain, FFmpeg's code): "FFmpeg 无法打开这个文件。" when the file cannot be
// opened, "无法读取媒体流信息。" when its streams cannot be read.
MVResult<MVAVFormatContextHandle> MVFFmpegOpenLocalFileWithStreamInfo(
    const std::filesystem::path& file, size_t pictureByteBudget = MVFFmpegDescribedPictureByteBudget);

// A container read through a descriptor the caller already holds, so that one open of the file
// serves FFmpeg and the caller's own reads (the file probe). FFmpeg reads with pread at its own
// position and never moves or closes the descriptor, which must outlive the context. The file
// name only names the input (FFmpeg's probing also weighs its extension). `format` names the
// input format to use without probing (null: probe as usual); `options` as for
// avformat_open_input (entries used are removed); pictures as for MVFFmpegOpenLocalFileInput.
// FFmpeg's result code.
int MVFFmpegOpenDescriptorInput(int descriptor, const std::filesystem::path& file, const AVInputFormat* format,
    AVDictionary** options, size_t pictureByteBudget, MVAVFormatContextHandle& context);

// Closes a container opened here or by FFmpeg alone, and the reader it reads through when it
// is one of the above (MVAVFormatContextHandle's deleter).
void MVFFmpegCloseInput(AVFormatContext* context);
