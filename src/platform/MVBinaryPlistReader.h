#pragma once

// A binary property-list reader ("bplist00") that decodes straight into MVValue in time linear
// in the file. Every offset, length, count and reference is checked against the file before it
// is used; a container that contains itself, nesting deeper than 512 levels and values shared
// so often that the result would outgrow the file are refused. Malformed bytes give an MVError
// of domain "com.morvane.plist" (never a crash): code 2 for a damaged file, 3 for a kind of
// value this program does not keep (null, UID, set), 4 for nesting too deep.
// Reentrant. A large file whose root is an array has the elements of that array decoded on
// several threads; the result is the same as decoding them one after another.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/MVError.h"
#include "platform/MVValue.h"

// True when the bytes begin with the binary property-list header "bplist00".
bool MVBinaryPlistHasHeader(const uint8_t* bytes, size_t size);

MVResult<MVValue> MVBinaryPlistParse(const uint8_t* bytes, size_t size);

// A binary property list opened for reading piece by piece: a caller that needs only some
// containers walks them by reference and decodes the rest into MVValue where it needs it,
// without a tree of the whole file. Every check of MVBinaryPlistParse applies to what is
// walked and decoded; the file is sound as a whole only when every object has been walked or
// decoded without an error. `ancestors` are the containers opened on the way from the top
// object, outermost first: they bound the nesting and catch a container inside itself.
// The bytes must outlive the document. Its const members may be called from several threads.
class MVBinaryPlistDocument {
public:
    using Reference = uint64_t;
    enum class Kind { Array, Dictionary, Other };

    static MVResult<MVBinaryPlistDocument> open(const uint8_t* bytes, size_t size);

    Reference topObject() const;
    // Other as well for a reference the file does not hold (decoding it tells why).
    Kind kind(Reference reference) const;
    MVResult<std::vector<Reference>> arrayElements(Reference array, const std::vector<Reference>& ancestors) const;
    // Keys and values in file order; a key may repeat (the last one counts, as in a full decode).
    MVResult<std::vector<std::pair<std::string, Reference>>> dictionaryEntries(
        Reference dictionary, const std::vector<Reference>& ancestors) const;
    MVResult<MVValue> decode(Reference reference, const std::vector<Reference>& ancestors) const;
    // Decodes a dictionary's values, each into the value `slotFor` gives for its key (nullptr:
    // decoded and dropped), without building the dictionary: for a caller that reads a known set of
    // keys from many dictionaries. Every check of `decode` applies, in the same order; a repeated
    // key is decoded again into its slot (the last one counts). The key's text is valid during the
    // call. The error, or none.
    std::optional<MVError> decodeDictionary(Reference dictionary, const std::vector<Reference>& ancestors,
        const std::function<MVValue*(std::string_view key)>& slotFor) const;

    struct State;

private:
    explicit MVBinaryPlistDocument(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};
