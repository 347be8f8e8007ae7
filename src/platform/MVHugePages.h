#pragma once

#include <cstddef>
#include <vector>

// Large analysis buffers are written once, front to back, right after they are allocated. With
// 4 KiB pages every one of those pages costs a fault on first touch, which on a virtual machine
// is a large share of an analysis; asking for transparent huge pages cuts the faults 512-fold.
// Advice only: where the kernel has them off, nothing changes.

// Advises the whole 2 MiB pages inside [data, data + bytes) not touched yet.
void MVAdviseHugePages(void* data, size_t bytes);

// reserve() plus the advice, for a buffer that is about to be filled. Small buffers are left
// alone: they come from the heap's reused pages anyway.
template <typename T> void MVReserveWithHugePages(std::vector<T>& buffer, size_t count)
{
    const size_t before = buffer.capacity();
    buffer.reserve(count);
    if (buffer.capacity() != before) {
        MVAdviseHugePages(buffer.data() + buffer.size(), (buffer.capacity() - buffer.size()) * sizeof(T));
    }
}
