#pragma once

// Whether the window is shutting down. Once begun it never ends: from then on the parts show no
// sheet, start no load and take no file. The controller begins it; the parts only read it, so
// none of them needs the window to answer the question. Begun on the GUI thread; read from any.

#include <atomic>

class MVWindowTermination {
public:
    bool isPreparing() const { return m_preparing.load(std::memory_order_acquire); }
    // True the first time only: the caller then does the shutdown work.
    bool beginPreparing() { return !m_preparing.exchange(true, std::memory_order_acq_rel); }

private:
    std::atomic<bool> m_preparing{false};
};
