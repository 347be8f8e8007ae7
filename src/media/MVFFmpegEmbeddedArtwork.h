#pragma once

// Embedded cover images: FFmpeg's attached-picture streams, and a reader of FLAC metadata
// blocks (PICTURE blocks, and METADATA_BLOCK_PICTURE / COVERART Vorbis comments) that reads
// only the metadata area at the head of the file, never the audio. Every length read from a
// file is checked against what is left before it is used; a block that does not fit ends the
// walk with what was found before it. Pure functions; any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
struct AVFormatContext;
}

using MVArtworkBytes = std::vector<uint8_t>;

// The largest picture read (16 MiB, what a FLAC PICTURE block can hold): a larger one is passed
// over as if absent, so a 300 MB "cover" is never copied; the window shows covers at most 512
// pixels a side, which no real cover needs more than a few megabytes for.
inline constexpr size_t MVFFmpegArtworkMaximumBytes = size_t(16) << 20;

// The picture type of a front cover.
inline constexpr int64_t MVFFmpegFLACFrontCoverPictureType = 3;

// The bytes of the first attached picture of the opened container that is no larger than
// MVFFmpegArtworkMaximumBytes, or none.
std::optional<MVArtworkBytes> MVFFmpegEmbeddedArtworkDataFromFormatContext(const AVFormatContext* context);
// The bytes of every attached picture the opened container holds.
size_t MVFFmpegAttachedPictureByteCount(const AVFormatContext* context);
// Frees the attached pictures of an opened container that will not be asked for them, and
// marks their streams discarded so that a seek does not queue them again; their byte count.
size_t MVFFmpegReleaseAttachedPictures(AVFormatContext* context);
// After a container that held `pictureBytes` of pictures is closed: from 8 MiB on, hands the
// freed pages back to the system (malloc_trim), which the allocator would otherwise keep for
// the life of the process.
void MVFFmpegReturnFreedPictureMemory(size_t pictureBytes);
// Whether the file's first four bytes are "fLaC".
bool MVFFmpegFileBeginsWithFLACMagic(const std::filesystem::path& file);
// The preferred image of a FLAC file's metadata blocks: the first one, unless a later one is
// the first front cover. None when the file is not FLAC or holds no picture. Reads one metadata
// block at a time; a picture over MVFFmpegArtworkMaximumBytes is passed over.
std::optional<MVArtworkBytes> MVFFmpegFLACFallbackArtworkDataForURL(const std::filesystem::path& file);
// The picture data of a PICTURE block body and its picture type; none when a length runs past the body.
std::optional<MVArtworkBytes> MVFFmpegFLACImageDataFromPicturePayload(std::string_view payload, int64_t* pictureType);
// The image a VORBIS_COMMENT block body carries (picture comments count as front covers).
std::optional<MVArtworkBytes> MVFFmpegFLACArtworkDataFromVorbisCommentBlock(std::string_view payload);
// A Base64 PICTURE block (the METADATA_BLOCK_PICTURE comment) read as a PICTURE body.
std::optional<MVArtworkBytes> MVFFmpegFLACImageDataFromBase64PictureString(
    const std::optional<std::string>& text, int64_t* pictureType);
// Base64 text decoded, characters outside the alphabet ignored.
MVArtworkBytes MVFFmpegBase64DecodedIgnoringUnknownCharacters(std::string_view text);
// The image to keep: the current one, unless there is none or the candidate is the first front cover.
std::optional<MVArtworkBytes> MVFFmpegFLACPreferredArtworkData(std::optional<MVArtworkBytes> current,
    int64_t currentType, std::optional<MVArtworkBytes> candidate, int64_t candidateType, int64_t* resultType);
uint32_t MVFFmpegBigEndianUInt32(const uint8_t* bytes);
