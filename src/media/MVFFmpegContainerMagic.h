#pragma once

// What a file's own first bytes say about its container, for the file probe: FFmpeg is handed
// the input format where its detection could not have chosen another, so it does not run every
// demuxer's probe over the data. Pure functions of the bytes given; any thread.

#include <cstddef>
#include <cstdint>
#include <string_view>

// How many leading bytes MVFFmpegContainerFormatNameFromMagic looks at (FFmpeg's detection
// starts with 2048).
inline constexpr size_t MVFFmpegContainerMagicLength = 2048;

// FFmpeg's input-format name for the container the leading bytes prove, or null when they prove
// none (the caller lets FFmpeg detect it). `head` holds the first bytes of the file, up to
// MVFFmpegContainerMagicLength. Proven are: a RIFF, RF64 or BW64 WAVE header ("wav"; not the
// header shape FFmpeg's ACT reader also claims), "fLaC" with a sound STREAMINFO block ("flac"),
// an Ogg page header ("ogg") and an ISO media "ftyp" box other than a JPEG 2000 one ("mov").
// An ID3 tag or an MPEG audio frame sync proves nothing: FLAC and AAC streams may also start
// with an ID3 tag, and the frame sync also occurs in other formats.
const char* MVFFmpegContainerFormatNameFromMagic(std::string_view head);

// FFmpeg reads a 16-bit PCM WAV's first 32 packets and runs its detections over them to find
// compressed audio stored as PCM (a DTS or AC-3 track written to a WAV, as on DTS music CDs);
// that search costs far more than the rest of a probe. This answers, in one quick pass over
// the same bytes, whether they could hold such a stream: a DTS, DTS-HD, TrueHD, MLP or
// IEC 61937 sync word anywhere, or two AC-3 / E-AC-3, MPEG audio, ADTS or LOAS frame headers one frame
// apart, which each of those detections needs before it can name its codec. False means the
// search would find nothing, and the stream stays PCM.
bool MVFFmpegPCMDataMayCarryCompressedAudio(std::string_view data);
