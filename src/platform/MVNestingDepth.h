#pragma once

// How deeply a text nests its containers, found by one pass over the text with a counter and
// no recursion, before a parser builds a tree of it. Parsers and the trees they build recurse
// per level (libplist frees its tree recursively, nlohmann::json copies recursively), so a
// file nested a hundred thousand levels deep would overflow the stack. Reentrant.

#include <cstddef>
#include <string_view>

// True when the JSON text holds no array or object nested deeper than `maximumDepth` (the
// outermost container is level 1). Brackets inside strings do not count. Text that is not JSON
// may pass: the parser refuses it.
bool MVJSONTextNestsWithin(std::string_view text, size_t maximumDepth);

enum class MVXMLNesting {
    Within,
    TooDeep,
    // Markup a parser might read in more than one way (a "<" inside a tag, a document type with
    // an internal subset, a container closed more often than opened): nothing that a parser could
    // take for a deeper nesting passes, so such a file is refused as damaged.
    Unclear,
};

// Whether the XML property list holds no <array> or <dict> nested deeper than `maximumDepth`.
// Comments, CDATA sections, processing instructions and the document type are skipped as an
// XML parser skips them.
MVXMLNesting MVXMLPropertyListNesting(std::string_view text, size_t maximumDepth);
