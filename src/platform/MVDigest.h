#pragma once

// SHA-256 and SHA-1 digests on OpenSSL's EVP interface. Each object is a running digest for one
// thread; the static helpers digest a whole buffer or a file. Cache file names and update
// verification use the lower-case hexadecimal form.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/MVError.h"

namespace mv_detail {
struct MVEVPContextDeleter {
    void operator()(void* context) const;
};
} // namespace mv_detail

// A running digest of one algorithm. Not thread-safe: one object per thread.
template <size_t DigestLength> class MVDigest {
public:
    using Bytes = std::array<uint8_t, DigestLength>;

    MVDigest();
    void update(const void* data, size_t length);
    void update(std::string_view text) { update(text.data(), text.size()); }
    // Ends the digest; the object starts over afterwards.
    Bytes finish();

    static Bytes digest(const void* data, size_t length);
    static std::string hexDigest(std::string_view data);
    // Reads the whole file; an error when it cannot be opened or read (a partial file is never
    // digested as if whole).
    static MVResult<Bytes> digestOfFile(const std::string& path);

private:
    void reset();
    std::unique_ptr<void, mv_detail::MVEVPContextDeleter> m_context;
};

using MVSHA256 = MVDigest<32>;
using MVSHA1 = MVDigest<20>;

// Lower-case hexadecimal text of bytes.
std::string MVHexString(const uint8_t* bytes, size_t length);
template <size_t N> std::string MVHexString(const std::array<uint8_t, N>& bytes)
{
    return MVHexString(bytes.data(), N);
}
