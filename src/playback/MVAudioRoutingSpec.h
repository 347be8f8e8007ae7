#pragma once

// The routing spec: how the channels of decoded frames reach the channels of the output
// device. Two channel counts, one role key per source row and per device column, and a
// source-by-device gain matrix (row s, column d at s × deviceChannelCount + d; 0 = not routed).
//
// Ownership: whoever receives a spec from MVAudioRoutingSpecCreate / MVAudioRoutingSpecCopy or
// from the routing builder owns it (MVAudioRoutingSpecPtr frees it) or hands it on to an owner
// that adopts it. A spec is never changed after creation and may be read from any thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct MVAudioRoutingSpec {
    uint32_t sourceChannelCount = 0;
    uint32_t deviceChannelCount = 0;
    std::vector<std::string> sourceRoleKeys;
    std::vector<std::string> deviceRoleKeys;
    // sourceChannelCount × deviceChannelCount gains; empty ("no matrix") when either count is 0.
    std::vector<float> matrix;

    bool hasMatrix() const { return !matrix.empty(); }
    float gain(uint32_t source, uint32_t device) const { return matrix[size_t(source) * deviceChannelCount + device]; }
};

void MVAudioRoutingSpecDestroy(MVAudioRoutingSpec* spec);

struct MVAudioRoutingSpecDeleter {
    void operator()(MVAudioRoutingSpec* spec) const { MVAudioRoutingSpecDestroy(spec); }
};
using MVAudioRoutingSpecPtr = std::unique_ptr<MVAudioRoutingSpec, MVAudioRoutingSpecDeleter>;

// A new spec, or null when memory runs out. Missing key arrays are stored empty. When both
// counts are non-zero the matrix holds count × count gains, zero unless `matrix` is given (it
// must then hold at least that many floats).
MVAudioRoutingSpecPtr MVAudioRoutingSpecCreate(uint32_t sourceChannelCount, uint32_t deviceChannelCount,
    const std::vector<std::string>* sourceRoleKeys, const std::vector<std::string>* deviceRoleKeys,
    const float* matrix);
inline MVAudioRoutingSpecPtr MVAudioRoutingSpecCreate(uint32_t sourceChannelCount, uint32_t deviceChannelCount,
    const std::vector<std::string>& sourceRoleKeys, const std::vector<std::string>& deviceRoleKeys, const float* matrix)
{
    return MVAudioRoutingSpecCreate(sourceChannelCount, deviceChannelCount, &sourceRoleKeys, &deviceRoleKeys, matrix);
}

// Null for null; otherwise a spec with its own copy of every field.
MVAudioRoutingSpecPtr MVAudioRoutingSpecCopy(const MVAudioRoutingSpec* spec);
