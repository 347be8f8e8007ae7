#!/usr/bin/python3
"""Draws resources/ArtworkPlaceholderMusic.png: the neutral picture the cover shows when a
track has no artwork. Two beamed notes in a mid grey at half opacity, so that the same picture
reads on a light and a dark panel. 256 x 256 pixels (128 points at twice the density),
anti-aliased by 4 x 4 supersampling. Needs python3-numpy; run from the repository root."""

import struct
import zlib

import numpy as np

SIZE = 256
SS = 4
N = SIZE * SS

y, x = np.mgrid[0:N, 0:N].astype(np.float64) / SS  # pixel coordinates, y down
mask = np.zeros((N, N), dtype=bool)


def note_head(cx, cy):
    # A tilted ellipse.
    angle = np.deg2rad(-22)
    dx, dy = x - cx, y - cy
    u = dx * np.cos(angle) - dy * np.sin(angle)
    v = dx * np.sin(angle) + dy * np.cos(angle)
    return (u / 30.0) ** 2 + (v / 21.0) ** 2 <= 1.0


def rect(left, top, right, bottom):
    return (x >= left) & (x <= right) & (y >= top) & (y <= bottom)


# Heads, stems and a slanted double beam.
mask |= note_head(82, 186)
mask |= note_head(182, 166)
mask |= rect(103, 62, 113, 184)
mask |= rect(203, 42, 213, 164)
for offset in (0, 30):
    beam_top = 62 + offset + (x - 103) * (42 - 62) / (213 - 103)
    mask |= (x >= 103) & (x <= 213) & (y >= beam_top) & (y <= beam_top + 18)

coverage = mask.reshape(SIZE, SS, SIZE, SS).mean(axis=(1, 3))
rgba = np.zeros((SIZE, SIZE, 4), dtype=np.uint8)
rgba[..., 0:3] = 128
rgba[..., 3] = np.round(coverage * 0.5 * 255).astype(np.uint8)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


raw = b"".join(b"\x00" + rgba[row].tobytes() for row in range(SIZE))
png = b"\x89PNG\r\n\x1a\n"
png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(raw, 9))
png += chunk(b"IEND", b"")
with open("resources/ArtworkPlaceholderMusic.png", "wb") as handle:
    handle.write(png)
