#pragma once

// Hostile stored files, made inside the test: texts and property lists nested far deeper than
// any parser should recurse, binary property lists whose containers hold themselves, and the
// special files (FIFO, folder, a link to /dev/zero) a user or a peer can put where a store or
// preset belongs. And a way to call a reader on such a file that fails instead of hanging when
// the reader blocks on it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace MVTest {

// An XML property list of `depth` arrays, each inside the one before.
std::string deeplyNestedXMLPropertyList(size_t depth);
// A JSON text of `depth` arrays, each inside the one before, under the given key of an object
// ("" for a bare array).
std::string deeplyNestedJSON(size_t depth, const std::string& key = "");
// A binary property list whose root array holds a dictionary whose "id" is `depth` one-element
// arrays, each inside the one before.
std::vector<uint8_t> deeplyNestedBinaryPropertyList(size_t depth);
// A binary property list whose root array holds a dictionary whose "id" is the root again.
std::vector<uint8_t> cyclicBinaryPropertyList();
// An XML property list whose root is one string of `length` characters.
std::string hugeStringXMLPropertyList(size_t length);

enum class MVSpecialFileKind { FIFO, Folder, LinkToDevZero };
// Makes the special file at `path` (which must not exist).
void makeSpecialFile(const std::filesystem::path& path, MVSpecialFileKind kind);

// Runs `reader` on a thread of its own and waits for it. When it has not returned within
// `deadlineSeconds` (it blocks on the FIFO at `fifo`, say), the FIFO is opened for writing and
// closed, which ends a blocked open or read, and the result is false: the test fails instead of
// hanging. True when the reader returned by itself.
bool runWithoutBlocking(
    const std::function<void()>& reader, const std::filesystem::path& fifo, double deadlineSeconds = 20.0);

} // namespace MVTest
