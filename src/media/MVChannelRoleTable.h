#pragma once

// What the program knows about each channel role, kept in one place: the role key of every
// FFmpeg channel, the role keys of every speaker position of an output device (as the device
// snapshot reports it and as the output engine names it), the fixed stereo fold gains of a
// role, and its BS.1770 loudness weight. Every other table of role keys reads these.
// Pure functions over constant tables; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MVAudioTypes.h"

// The key of an FFmpeg channel identifier (an AVChannel value): "ACN<n>" for ambisonic
// component n; "" for an identifier that names no position.
std::string MVRoleKeyForFFmpegChannel(int channel);

// The key of a speaker position as the output device snapshot reports it; "" for none and the
// auxiliary positions.
std::string MVDeviceRoleKeyForAudioChannel(MVAudioChannel position);
// The key the output engine gives the same position. It differs from the snapshot's key for
// three positions, on purpose: see the table.
std::string MVEngineRoleKeyForAudioChannel(MVAudioChannel position);

// Left and right gain of one channel in the fixed-gain stereo fold.
struct MVStereoFoldGains {
    double left = 0.0;
    double right = 0.0;
};
// The fold gains of a normalised key; nothing for a key without fixed gains (empty and
// generic keys among them). Ambisonic components fold as a pair of virtual cardioids facing
// left and right.
std::optional<MVStereoFoldGains> MVStereoFoldGainsForRoleKey(std::string_view normalizedKey);

// The BS.1770 weight of a normalised key on its own: 0 for "LFE", 1.41 for the side and wide
// pairs, 1.0 for every other key.
double MVBS1770ChannelWeightForRoleKey(std::string_view normalizedKey);
// The weight of a key within the normalised keys of its layout: as above, except that the
// back pair ("LRS", "RRS") of a layout without a side pair is that layout's surround pair and
// weighs 1.41 (FFmpeg's "5.0" and "quad" name their surrounds as back channels).
double MVBS1770ChannelWeightForRoleKeyInLayout(
    std::string_view normalizedKey, const std::vector<std::string>& layoutKeys);
