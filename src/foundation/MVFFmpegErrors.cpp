#include "foundation/MVFFmpegErrors.h"

#include <mutex>

#include <unicode/ustring.h>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace {

constexpr size_t kErrorTextBufferSize = 64;

bool isValidUTF8(const char* text)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, text, -1, &status);
    return status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING || U_SUCCESS(status);
}

} // namespace

void MVFFmpegConfigureLogging()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

MVError MVFFmpegCreateError(const std::string& domain, int32_t code, const std::string& message)
{
    char buffer[kErrorTextBufferSize] = {};
    av_strerror(code, buffer, sizeof(buffer));
    buffer[kErrorTextBufferSize - 1] = '\0';
    std::string description = message;
    if (buffer[0] != '\0' && isValidUTF8(buffer)) {
        description = message + "（" + buffer + "）";
    }
    return MVError(domain, code, std::move(description));
}
