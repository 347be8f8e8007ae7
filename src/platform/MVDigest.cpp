/*
 * Wraps an OpenSSL digest context that is kept ready for input: the constructor and finish both go
 * through reset, so update may follow either directly. The one-shot helpers run a local digest
 * through update and finish, the file one in pieces of up to 64 KiB. The templates are defined
 * here and instantiated for 32 and 20 bytes.
 */
#include "platform/MVDigest.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include "platform/MVFileDescriptor.h"

namespace mv_detail {
void MVEVPContextDeleter::operator()(void* context) const
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context));
}
} // namespace mv_detail

namespace {

template <size_t N> const EVP_MD* mv_algorithm()
{
    static_assert(N == 32 || N == 20, "SHA-256 or SHA-1");
    if constexpr (N == 32) {
        return EVP_sha256();
    } else {
        return EVP_sha1();
    }
}

} // namespace

template <size_t N>
MVDigest<N>::MVDigest()
    : m_context(EVP_MD_CTX_new())
{
    reset();
}

template <size_t N> void MVDigest<N>::reset()
{
    // Only allocation can fail here, and then OpenSSL cannot digest at all.
    if (!m_context || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(m_context.get()), mv_algorithm<N>(), nullptr) != 1) {
        std::abort();
    }
}

template <size_t N> void MVDigest<N>::update(const void* data, size_t length)
{
    // An empty update changes nothing, so a null pointer with length 0 never reaches OpenSSL.
    if (length > 0) {
        EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(m_context.get()), data, length);
    }
}

template <size_t N> typename MVDigest<N>::Bytes MVDigest<N>::finish()
{
    Bytes bytes{};
    unsigned int written = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(m_context.get()), bytes.data(), &written);
    // A finalised context takes no more updates until it is initialised again.
    reset();
    return bytes;
}

template <size_t N> typename MVDigest<N>::Bytes MVDigest<N>::digest(const void* data, size_t length)
{
    MVDigest<N> running;
    running.update(data, length);
    return running.finish();
}

template <size_t N> std::string MVDigest<N>::hexDigest(std::string_view data)
{
    return MVHexString(digest(data.data(), data.size()));
}

template <size_t N> MVResult<typename MVDigest<N>::Bytes> MVDigest<N>::digestOfFile(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the fstat check
    // then turns it away.
    MVFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.valid()) {
        // Saved first, since later calls may change errno.
        int code = errno;
        return MVError::posix(code, std::strerror(code));
    }
    struct stat info { };
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return MVError::posix(EINVAL, "Not a regular file.");
    }
    MVDigest<N> running;
    std::array<uint8_t, 1 << 16> buffer{};
    for (;;) {
        ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
        if (count == 0) {
            break;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            int code = errno;
            return MVError::posix(code, std::strerror(code));
        }
        running.update(buffer.data(), static_cast<size_t>(count));
    }
    return running.finish();
}

// The member definitions are visible only here, so another digest length needs an instantiation as
// well as a case in mv_algorithm.
template class MVDigest<32>;
template class MVDigest<20>;

std::string MVHexString(const uint8_t* bytes, size_t length)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(length * 2, '0');
    for (size_t i = 0; i < length; ++i) {
        // High nibble first: 0xA7 becomes "a", then "7".
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    return text;
}
