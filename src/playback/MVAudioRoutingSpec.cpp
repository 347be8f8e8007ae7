/*
 * Builds, copies and frees routing specs. Copying goes through the same creation path as a new
 * spec, and the smart pointer's deleter ends in the destroy call here.
 */
#include "playback/MVAudioRoutingSpec.h"

#include <cstring>
#include <new>

void MVAudioRoutingSpecDestroy(MVAudioRoutingSpec* spec)
{
    delete spec;
}

MVAudioRoutingSpecPtr MVAudioRoutingSpecCreate(uint32_t sourceChannelCount, uint32_t deviceChannelCount,
    const std::vector<std::string>* sourceRoleKeys, const std::vector<std::string>* deviceRoleKeys, const float* matrix)
{
    try {
        MVAudioRoutingSpecPtr spec(new MVAudioRoutingSpec());
        spec->sourceChannelCount = sourceChannelCount;
        spec->deviceChannelCount = deviceChannelCount;
        if (sourceRoleKeys != nullptr) {
            spec->sourceRoleKeys = *sourceRoleKeys;
        }
        if (deviceRoleKeys != nullptr) {
            spec->deviceRoleKeys = *deviceRoleKeys;
        }
        // Widened to size_t before multiplying, so large counts don't wrap at 32 bits. Two source
        // channels and six device channels give 12 cells.
        const size_t cells = size_t(sourceChannelCount) * deviceChannelCount;
        if (cells != 0) {
            spec->matrix.assign(cells, 0.0f);
            if (matrix != nullptr) {
                std::memcpy(spec->matrix.data(), matrix, cells * sizeof(float));
            }
        }
        return spec;
    } catch (const std::bad_alloc&) {
        // The half-filled spec has already been freed by its smart pointer, so the caller only has
        // to test for null.
        return nullptr;
    }
}

MVAudioRoutingSpecPtr MVAudioRoutingSpecCopy(const MVAudioRoutingSpec* spec)
{
    if (spec == nullptr) {
        return nullptr;
    }
    return MVAudioRoutingSpecCreate(spec->sourceChannelCount, spec->deviceChannelCount, &spec->sourceRoleKeys,
        &spec->deviceRoleKeys, spec->hasMatrix() ? spec->matrix.data() : nullptr);
}
