#include "foundation/MVFFmpegErrors.h"

#include <mutex>

#include "platform/MVText.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace {

constexpr size_t kErrorTextBufferSize = 64;

} // namespace

void MVFFmpegConfigureLogging()
{
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_FATAL);
        av_max_alloc(MVFFmpegMaximumAllocation);
    });
}

MVError MVFFmpegCreateError(const std::string& domain, int32_t code, const std::string& message)
{
    char buffer[kErrorTextBufferSize] = {};
    av_strerror(code, buffer, sizeof(buffer));
    buffer[kErrorTextBufferSize - 1] = '\0';
    std::string description = message;
    if (buffer[0] != '\0' && MVTextIsValidUTF8(buffer)) {
        description = message + "（" + buffer + "）";
    }
    return MVError(domain, code, std::move(description));
}
