#pragma once

// Keeps FFmpeg from reading attached pictures into memory when it opens a container. FFmpeg
// copies every FLAC PICTURE block, MP4 "covr" picture, ID3v2 APIC frame and Matroska attached
// file into memory at the open (twelve 16 MB pictures cost 192 MB in each reader of the file,
// a 300 MB cover 300 MB), even for readers that never look at them. The functions below walk
// the file's own structure and name the bytes to show FFmpeg instead, so that the pictures
// read as something it skips: a FLAC PICTURE block reads as a PADDING block, an MP4 picture as
// a "free" atom (the "covr" item cut around it), an APIC frame as a frame of an unknown name,
// an attached file as a Void element. Sizes are kept, so every offset, the file size and
// whatever FFmpeg derives from them (the bit rate) stay as they were. Long ID3v2 text frames
// are cut the same way (only their start is shown, the rest reads as a frame FFmpeg skips):
// FFmpeg decodes a text frame whole at every open, 40 MB of title and artist took each reader
// a third of a second, and every reader keeps only the start of a tag's text anyway. Pure
// functions of the file's bytes; any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Bytes of the file shown to FFmpeg in place of those at `offset`.
struct MVFFmpegBytePatch {
    int64_t offset = 0;
    std::string bytes;
};

// The patches that hide the attached pictures of the ID3v2 tags at the head of a file, of a
// FLAC file, of an MP4/QuickTime file and of a Matroska file read through `descriptor`, keeping
// visible, in file order, the pictures that fit in what is left of `pictureByteBudget` (0: hide
// every picture), and those cutting the ID3v2 text frames longer than a reader keeps of them
// to their first 64 KB (for every reader: what each keeps of the text is unchanged). Any other
// file, or a structure that does not add up, gets no patch: FFmpeg then reads it as it always
// did. Reads only the headers of the blocks, frames, atoms and elements, never their contents.
std::vector<MVFFmpegBytePatch> MVFFmpegPatchesHidingAttachedPictures(int descriptor, size_t pictureByteBudget);

// Copies over `buffer` (`size` bytes read from the file at `offset`) the part of every patch
// that falls in it.
void MVFFmpegApplyBytePatches(
    const std::vector<MVFFmpegBytePatch>& patches, int64_t offset, uint8_t* buffer, size_t size);
