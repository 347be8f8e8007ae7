#pragma once

// Keeps FFmpeg from reading the pictures of an Ogg file's header packets into memory. Vorbis
// and Opus carry pictures inside their comment packet (METADATA_BLOCK_PICTURE, in base64) and
// FLAC in Ogg as PICTURE packets; FFmpeg gathers each header packet whole, keeps a copy and
// decodes every picture at the open (twelve 16 MB pictures cost 740 MB in the probe, one
// 300 MB picture 1.25 GB). Ogg pages carry checksums and a packet's length is given by its
// pages, so a picture cannot be renamed in place as in other containers: instead the packet
// that holds the first picture over the budget is ended at the end of the page where that
// picture begins (its last segment emptied, the page's checksum written anew), and the pages
// from there to the one where the pictures end are left out of what FFmpeg is shown. FFmpeg
// drops the rest of a packet it finds continued on a page it had not begun, so it reads on
// at the next packet as before. What comes before that picture in the packet stays (the
// vendor, the tags before it, the pictures that fit); tags after it are lost with it.
// Pure functions of the file's bytes; any thread.

#include "media/MVFFmpegPictureHiding.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Bytes of the file FFmpeg is not shown: what it reads at `offset` and after comes from
// `length` bytes further on, and the file looks that much shorter.
struct MVFFmpegHiddenByteRange {
    int64_t offset = 0;
    int64_t length = 0;
};

struct MVFFmpegOggPictureHiding {
    std::vector<MVFFmpegBytePatch> patches; // at offsets of the file itself
    MVFFmpegHiddenByteRange hidden;
};

// How to show FFmpeg the Ogg Vorbis, Opus or FLAC file read through `descriptor` without the
// pictures of its header packets past the first ones that fit in `pictureByteBudget` (at least
// 4 MB of them for every reader), or nothing to change: another file, one whose header pages do not add up, one of
// several interleaved streams, or one whose pictures all fit. Reads only page headers, the
// starts of the comments and the page it rewrites.
std::optional<MVFFmpegOggPictureHiding> MVFFmpegOggHidingPictures(int descriptor, size_t pictureByteBudget);

// The Ogg page checksum of `size` bytes (the page with its checksum field zeroed).
uint32_t MVFFmpegOggChecksum(const uint8_t* bytes, size_t size);
