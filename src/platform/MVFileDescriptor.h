/*
 * Passes ownership on through release(), which leaves -1 behind, so the emptied source closes
 * nothing when it is destroyed.
 */
#pragma once

// Owns a POSIX file descriptor and closes it when destroyed. Move-only; -1 means none.

#include <unistd.h>

class MVFileDescriptor {
public:
    explicit MVFileDescriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~MVFileDescriptor() { reset(); }
    MVFileDescriptor(const MVFileDescriptor&) = delete;
    MVFileDescriptor& operator=(const MVFileDescriptor&) = delete;
    MVFileDescriptor(MVFileDescriptor&& other) noexcept
        : m_fd(other.release())
    {
    }
    MVFileDescriptor& operator=(MVFileDescriptor&& other) noexcept
    {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Gives up ownership without closing: from here on the caller must close the returned
    // descriptor.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1)
    {
        // The result of close is dropped; a caller that needs it closes the released number
        // itself.
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd;
};
