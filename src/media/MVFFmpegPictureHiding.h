#pragma once

// Keeps FFmpeg from reading attached pictures into memory when it opens a container. FFmpeg's
// FLAC and MP4 readers copy every PICTURE block and every "covr" item into memory at the open
// (twelve 16 MB pictures cost 192 MB in each reader of the file, a 300 MB cover 300 MB), even
// for readers that never look at them. The functions below walk the file's own structure and
// name the bytes to show FFmpeg instead, so that the pictures read as free space it skips: a
// FLAC PICTURE block reads as a PADDING block, an MP4 "covr" item (or the rest of it, from its
// first picture too many on) as a "free" atom. Sizes are kept, so every offset, the file size
// and whatever FFmpeg derives from them (the bit rate) stay as they were. Pure functions of
// the file's bytes; any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Bytes of the file shown to FFmpeg in place of those at `offset`.
struct MVFFmpegBytePatch {
    int64_t offset = 0;
    std::string bytes;
};

// The patches that hide the attached pictures of a FLAC file (with or without an ID3v2 tag in
// front) or an MP4/QuickTime file read through `descriptor`, keeping visible, in file order,
// the pictures that fit in what is left of `pictureByteBudget` (0: hide every picture). Any
// other file, or a structure that does not add up, gets no patch: FFmpeg then reads it as it
// always did. Reads only the headers of the blocks and atoms, never the pictures.
std::vector<MVFFmpegBytePatch> MVFFmpegPatchesHidingAttachedPictures(int descriptor, size_t pictureByteBudget);

// Copies over `buffer` (`size` bytes read from the file at `offset`) the part of every patch
// that falls in it.
void MVFFmpegApplyBytePatches(
    const std::vector<MVFFmpegBytePatch>& patches, int64_t offset, uint8_t* buffer, size_t size);
