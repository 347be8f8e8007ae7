#pragma once

// An error value: a reverse-DNS domain, an integer code and a localized description,
// optionally with user info and the error it wraps. Errors travel as values, never as
// exceptions across a layer.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/MVValue.h"

// Domains that the platform itself uses.
extern const std::string MVPOSIXErrorDomain; // "NSPOSIXErrorDomain"
extern const std::string MVCocoaErrorDomain; // "NSCocoaErrorDomain"

// The system's "user cancelled" code in the Cocoa domain.
inline constexpr int64_t MVUserCancelledErrorCode = 3072;

struct MVError {
    std::string domain;
    int64_t code = 0;
    std::string localizedDescription;
    MVValue::Dictionary userInfo;
    std::shared_ptr<const MVError> underlying;

    MVError() = default;
    MVError(std::string domain, int64_t code, std::string localizedDescription)
        : domain(std::move(domain))
        , code(code)
        , localizedDescription(std::move(localizedDescription))
    {
    }

    static MVError posix(int64_t code, std::string description)
    {
        return MVError(MVPOSIXErrorDomain, code, std::move(description));
    }
    static MVError userCancelled();

    bool isUserCancelled() const { return domain == MVCocoaErrorDomain && code == MVUserCancelledErrorCode; }

    // "domain code: description", for diagnostics.
    std::string debugDescription() const;

    bool operator==(const MVError& other) const
    {
        return domain == other.domain && code == other.code && localizedDescription == other.localizedDescription;
    }
};

// A value or an error; the result of every operation that can fail.
template <typename T> class MVResult {
public:
    MVResult(T value)
        : m_value(std::move(value))
    {
    }
    MVResult(MVError error)
        : m_error(std::move(error))
    {
    }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    T& value() { return *m_value; }
    const T& value() const { return *m_value; }
    T* operator->() { return &*m_value; }
    const T* operator->() const { return &*m_value; }
    T& operator*() { return *m_value; }
    const T& operator*() const { return *m_value; }
    const MVError& error() const { return m_error; }

private:
    std::optional<T> m_value;
    MVError m_error;
};
