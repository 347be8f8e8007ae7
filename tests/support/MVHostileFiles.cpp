/*
 * Builds hostile property lists and JSON in memory, puts special files on disk, and runs a reader
 * against a deadline. Binary property lists start as a flat vector of objects that refer to each
 * other by index; one serializer lays them out in order and records their offsets, so deep chains
 * and cycles need no recursion here. No state outlasts a call, except that a guarded run shares a
 * mutex, a condition variable and a flag with its reader thread, which may outlive it.
 */
#include "support/MVHostileFiles.h"

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace MVTest {

namespace {

// Smallest byte count that holds the value, from 1 (also for zero) to 8: 255 gives 1, 256 gives 2.
// The bound of 8 also keeps the shift below the 64-bit width, where it would be undefined.
size_t bytesFor(uint64_t value)
{
    size_t bytes = 1;
    while (bytes < 8 && (value >> (8 * bytes)) != 0) {
        ++bytes;
    }
    return bytes;
}

void appendBigEndian(std::vector<uint8_t>& out, uint64_t value, size_t bytes)
{
    for (size_t i = bytes; i-- > 0;) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// Objects given as marker bytes with references still to be sized: each reference is the index of
// an object, written with the file's reference size.
struct BinaryObject {
    std::vector<uint8_t> head;
    std::vector<uint64_t> references;
    std::vector<uint8_t> tail;
};

std::vector<uint8_t> binaryPropertyList(const std::vector<BinaryObject>& objects, uint64_t top)
{
    // Sized from the count, which is above every valid index, so each reference fits.
    const size_t referenceSize = bytesFor(objects.size());
    std::vector<uint8_t> out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<uint64_t> offsets;
    offsets.reserve(objects.size());
    for (const BinaryObject& object : objects) {
        offsets.push_back(out.size());
        out.insert(out.end(), object.head.begin(), object.head.end());
        for (const uint64_t reference : object.references) {
            appendBigEndian(out, reference, referenceSize);
        }
        out.insert(out.end(), object.tail.begin(), object.tail.end());
    }
    const uint64_t tableOffset = out.size();
    // The table follows all objects, so its own offset is the largest and sets a width that fits
    // every entry.
    const size_t offsetSize = bytesFor(tableOffset);
    for (const uint64_t offset : offsets) {
        appendBigEndian(out, offset, offsetSize);
    }
    // The trailer must be exactly 32 bytes, as parsers find it from the end of the file: 6 zeros,
    // 2 width bytes and three 8-byte numbers.
    out.insert(out.end(), 6, 0);
    out.push_back(static_cast<uint8_t>(offsetSize));
    out.push_back(static_cast<uint8_t>(referenceSize));
    appendBigEndian(out, objects.size(), 8);
    appendBigEndian(out, top, 8);
    appendBigEndian(out, tableOffset, 8);
    return out;
}

} // namespace

std::string deeplyNestedXMLPropertyList(size_t depth)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST "
                       "1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n";
    // Each level takes 15 characters, 7 to open and 8 to close; the 16 covers the closing lines.
    text.reserve(text.size() + depth * 15 + 16);
    for (size_t i = 0; i < depth; ++i) {
        text += "<array>";
    }
    for (size_t i = 0; i < depth; ++i) {
        text += "</array>";
    }
    text += "\n</plist>\n";
    return text;
}

// The key is inserted without escaping, so it must hold no quotes or backslashes. Depth 2 under
// "id" gives {"id": [[]]}.
std::string deeplyNestedJSON(size_t depth, const std::string& key)
{
    std::string text = key.empty() ? "" : "{\"" + key + "\": ";
    text.append(depth, '[');
    text.append(depth, ']');
    if (!key.empty()) {
        text += "}";
    }
    return text;
}

// Depth must be at least 1, because the dictionary refers to object 3. With depth 2 there are five
// objects: 3 holds 4, and 4 is the empty array that ends the chain.
std::vector<uint8_t> deeplyNestedBinaryPropertyList(size_t depth)
{
    // [ { "id": [ [ [ ... ] ] ] } ]: objects 0 and 1 are the root and its dictionary, 2 the key,
    // 3 onwards the chain of arrays.
    std::vector<BinaryObject> objects(3 + depth);
    objects[0].head = {0xA1};
    objects[0].references = {1};
    objects[1].head = {0xD1};
    objects[1].references = {2, 3};
    objects[2].head = {0x52, 'i', 'd'};
    for (size_t i = 3; i < objects.size(); ++i) {
        if (i + 1 < objects.size()) {
            objects[i].head = {0xA1};
            objects[i].references = {i + 1};
        } else {
            objects[i].head = {0xA0};
        }
    }
    return binaryPropertyList(objects, 0);
}

std::vector<uint8_t> cyclicBinaryPropertyList()
{
    std::vector<BinaryObject> objects(3);
    objects[0].head = {0xA1}; // [ object 1 ]
    objects[0].references = {1};
    objects[1].head = {0xD1}; // { "id": object 0 }
    // Key references come before value references, so 2 is the key and 0 leads back to the root.
    objects[1].references = {2, 0};
    objects[2].head = {0x52, 'i', 'd'};
    return binaryPropertyList(objects, 0);
}

std::string hugeStringXMLPropertyList(size_t length)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<string>";
    text.append(length, 'x');
    text += "</string>\n</plist>\n";
    return text;
}

void makeSpecialFile(const std::filesystem::path& path, MVSpecialFileKind kind)
{
    switch (kind) {
    case MVSpecialFileKind::FIFO:
        // mkfifo reports failure only by its return value, while the filesystem calls below throw
        // by themselves.
        if (::mkfifo(path.c_str(), 0600) != 0) {
            throw std::runtime_error("mkfifo failed: " + path.string());
        }
        return;
    case MVSpecialFileKind::Folder:
        std::filesystem::create_directory(path);
        return;
    case MVSpecialFileKind::LinkToDevZero:
        std::filesystem::create_symlink("/dev/zero", path);
        return;
    }
}

bool runWithoutBlocking(const std::function<void()>& reader, const std::filesystem::path& fifo, double deadlineSeconds)
{
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    // Owned jointly with the thread, so the state stays valid if the thread is detached and
    // finishes later.
    auto shared = std::make_shared<Shared>();
    // The reader must not throw: an exception leaving the thread function ends the process.
    std::thread thread([shared, reader] {
        reader();
        std::lock_guard lock(shared->mutex);
        shared->done = true;
        shared->changed.notify_all();
    });
    std::unique_lock lock(shared->mutex);
    // Fixed before any unblocking, so a reader that finishes only with help still counts as
    // blocked.
    const bool returned
        = shared->changed.wait_for(lock, std::chrono::duration<double>(deadlineSeconds), [&] { return shared->done; });
    // A reader blocked on the FIFO (in its open or a read) gets a writer that closes at once:
    // the open returns and the read sees the end.
    while (!shared->done) {
        // The reader's thread needs the mutex to report that it is done.
        lock.unlock();
        // Without O_NONBLOCK this open would itself block when no reader has the FIFO open; with
        // it, the open fails and is tried again after the wait below.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
        }
        lock.lock();
        if (shared->changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return shared->done; })) {
            break;
        }
        if (fd < 0 && !std::filesystem::exists(fifo)) {
            // Nothing left to unblock it with: let the process end take it.
            lock.unlock();
            thread.detach();
            return false;
        }
    }
    lock.unlock();
    thread.join();
    return returned;
}

} // namespace MVTest
