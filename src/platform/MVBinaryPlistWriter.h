#pragma once

// A binary property-list writer ("bplist00", format version 1.0) that runs in linear time.
// libplist 2.2 (Debian 12) finds repeated objects through a hash table of fixed size, which
// makes its writer quadratic: a playlist file of 100,000 tracks took tens of seconds. This
// writer keeps one table per kind of object (texts, integers, reals, dates) and writes the
// same bytes for the same value every time. Any reader of binary property lists reads its
// output (libplist and Python's plistlib among them).
// Reentrant: any thread may call it. MVBinaryPlistSerializeArray flattens the elements of the
// array on several threads and merges them into the same bytes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MVError.h"
#include "platform/MVValue.h"

// The value as a binary property list; the errors of MVPlist::checkWritable for a value that a
// property list cannot hold.
MVResult<std::vector<uint8_t>> MVBinaryPlistSerialize(const MVValue& value);
// The same for an array, without wrapping it in an MVValue first (which would copy it).
MVResult<std::vector<uint8_t>> MVBinaryPlistSerializeArray(const MVValue::Array& array);

// The same bytes written object by object, for a value too large to hold as one MVValue: the
// caller adds the objects in the order the writer above numbers them (depth first: a container,
// then a dictionary's keys in their order, then its values or an array's elements, each with
// what it contains), and fills each container's references as its members are numbered. A
// container's bytes are written when it begins, with room for its references; texts and numbers
// are shared through tables that hold only a hash and an object number (texts are compared
// against the bytes already written), so the writer holds little beyond the file itself.
// The size of a reference depends on the number of objects, which is known only at the end: the
// caller guesses it (`referenceSizeFor` of an upper bound of the count), and when `finish` finds
// that the file needs another size, it writes everything again with that size.
// One thread at a time.
class MVBinaryPlistStreamWriter {
public:
    using Number = uint64_t;
    // Where a container's references go: dictionary keys at 0 ..< count, values at count ..< 2 count.
    struct Container {
        size_t referencesAt = 0;
    };

    // The hints reserve room (address space only, until it is written) for the bytes and the
    // objects expected, so that a large file is not copied as it grows.
    explicit MVBinaryPlistStreamWriter(uint8_t referenceSize, size_t expectedBytes = 0, size_t expectedObjects = 0);
    ~MVBinaryPlistStreamWriter();
    MVBinaryPlistStreamWriter(const MVBinaryPlistStreamWriter&) = delete;
    MVBinaryPlistStreamWriter& operator=(const MVBinaryPlistStreamWriter&) = delete;

    // 1, 2, 4 or 8: the size of a reference in a file of `objectCount` objects.
    static uint8_t referenceSizeFor(uint64_t objectCount);

    Number beginArray(size_t count, Container& container);
    Number beginDictionary(size_t count, Container& container);
    void setReference(const Container& container, size_t slot, Number number);
    // A dictionary key or a string value.
    Number addText(std::string_view text, const char* what = "string");
    // Any value with everything it contains, as the writer above adds it; `depth` is its nesting
    // below the top object.
    Number addValue(const MVValue& value, int depth);

    class PartWriter;
    struct PartObject;
    struct PartState;

    // Runs of sibling values (the elements of arrays, in order) flattened ahead on several
    // threads: `addRun` then numbers one run as `addValue` one value after another would, with
    // one look-up per distinct text or number of each small part instead of one per occurrence.
    // Made on any thread.
    class Runs {
    public:
        Runs();
        // `runSizes`: the values of each run, which follow one another in `values` (which must
        // outlive the runs).
        Runs(const MVValue* values, const std::vector<size_t>& runSizes, int depth);
        // The same for values that are not held as MVValue: `write` writes value `i` (counted
        // across the runs) with the calls that `addValue` would make for it, and returns its
        // number. Called on several threads at once, each with a writer of its own.
        Runs(const std::vector<size_t>& runSizes, const std::function<Number(size_t value, PartWriter& writer)>& write);
        ~Runs();
        Runs(Runs&&) noexcept;
        Runs& operator=(Runs&&) noexcept;
        struct Parts;

    private:
        friend class MVBinaryPlistStreamWriter;
        std::unique_ptr<Parts> m_parts;
    };
    // Adds the values of one run in order; `numbers` receives the number of each.
    void addRun(const Runs& runs, size_t run, Number* numbers);

    // Writes the values of one part of a run, numbering objects within the part in the order the
    // file lists them: a container first, then a dictionary's keys in their order, then its values
    // (or an array's elements), each with what it contains. Texts and numbers met earlier in the
    // part take the earlier number. The bytes come out the same as `addValue` gives for the same
    // values. One thread.
    class PartWriter {
    public:
        ~PartWriter();
        PartWriter(const PartWriter&) = delete;
        PartWriter& operator=(const PartWriter&) = delete;

        Number beginArray(size_t count, Container& container);
        Number beginDictionary(size_t count, Container& container);
        void setReference(const Container& container, size_t slot, Number number);
        // `hash`: std::hash<std::string_view> of the text, for a caller that knows it already.
        Number addText(std::string_view text, size_t hash, const char* what = "string");
        Number addText(std::string_view text, const char* what = "string");
        // The same for a text the caller numbers itself (a key name): `index` (below kKnownTexts)
        // must stand for the same text on every call. Met again, the text is known by its index alone.
        static constexpr size_t kKnownTexts = 64;
        Number addKnownText(size_t index, std::string_view text, size_t hash, const char* what = "string");
        Number addBoolean(bool value);
        Number addInteger(int64_t value);
        Number addReal(double value);
        Number addData(const uint8_t* bytes, size_t size);
        Number addValue(const MVValue& value, int depth);

    private:
        friend class Runs;
        friend class MVBinaryPlistStreamWriter;
        struct Sharing;
        explicit PartWriter(PartState& part);
        Number append(uint8_t table, uint64_t key, size_t referenceCount);
        Number addNumber(uint8_t table, uint64_t key, const MVValue& value);
        void fail(MVError error);

        PartState& m_part;
        std::unique_ptr<Sharing> m_sharing;
    };

    // The first value that could not be written, if any (the rest is then meaningless).
    const std::optional<MVError>& error() const { return m_error; }
    uint64_t objectCount() const { return m_offsets.size(); }
    // True when the references were written with the size the file needs.
    bool referenceSizeFits() const { return referenceSizeFor(objectCount()) == m_referenceSize; }
    // The finished file (offset table and trailer appended; the writer is empty afterwards), or
    // the error. Only when `referenceSizeFits()`.
    MVResult<std::vector<uint8_t>> finish();

    // For a reader of the bytes on another thread while they are written (a file written as it
    // is made): with `lock` set, the bytes only move to a larger room with it held, so that what
    // `bytes()` gives under the lock stays valid until it is released. Bytes before `byteCount()`
    // change afterwards only in the references of containers still being filled.
    void setMoveLock(std::mutex* lock) { m_moveLock = lock; }
    const uint8_t* bytes() const { return m_bytes.data(); }
    size_t byteCount() const { return m_bytes.size(); }
    // What `finish` appends to the bytes: the offset table and the trailer, or the error. The
    // bytes stay as they are. Only when `referenceSizeFits()`.
    MVResult<std::vector<uint8_t>> finishTrailer() const;

    struct SharingTable;

private:
    Number begin();
    // Room for `more` bytes, taken under the move lock when the bytes must move.
    void makeRoom(size_t more);
    Number addShared(size_t table, uint64_t key, const MVValue& value);
    // What `addValueTo` asks of a writer besides its public calls, as `PartWriter` has them.
    Number addNumber(uint8_t table, uint64_t key, const MVValue& value);
    Number addData(const uint8_t* bytes, size_t size);
    // The walk through a value that `addValue` of both writers shares: the same objects in the
    // same order, numbered the way `writer` numbers them.
    template <typename Writer> static Number addValueTo(Writer& writer, const MVValue& value, int depth);
    void fail(MVError error);
    bool textEquals(Number number, std::string_view text, bool ascii) const;
    // The bytes of an object already written.
    std::string_view writtenObject(Number number) const;

    uint8_t m_referenceSize;
    std::vector<uint8_t> m_bytes;
    std::vector<uint64_t> m_offsets;
    std::optional<MVError> m_error;
    std::vector<SharingTable> m_tables; // booleans, integers, reals, dates, texts
    std::u16string m_units; // scratch for comparing UTF-16 texts
    std::vector<uint64_t> m_partNumbers; // scratch of addRun: a part's objects' numbers
    std::vector<uint32_t> m_newObjects; // scratch of addRun: the part's objects that are new
    std::vector<uint64_t> m_mapped; // scratch of addRun: one object's references
    std::mutex* m_moveLock = nullptr;
};
