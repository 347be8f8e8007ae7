#pragma once

// Element extraction from the XML texts of audio files (iXML, axml) in one linear pass.
//
// These texts come from outside: a file may hold hundreds of thousands of unclosed tags. The
// obvious regular expressions for "an element and its contents" retry their lazy scan from
// every opening tag and so take time quadratic in the text; these scanners find exactly what
// those expressions find, in time linear in the text:
//
//   MVXMLElementMatches       <\s*NAME\b[^>]*>(.*?)<\s*/\s*NAME\s*>    (case-insensitive, "." any)
//   MVXMLLeafElementMatches   <\s*([A-Za-z0-9_:\-]+)\b[^>]*>([^<>]+?)<\s*/\s*\1\s*>
//   MVXMLOpeningTagCount      <NAME(?:\s[^>]*)?>
//
// "\s" and "\b" follow the Unicode definitions the regular expressions used; names compare
// case-insensitively in ASCII. Matches do not overlap and come in text order. Offsets are byte
// offsets into the searched text. Any thread.

#include <cstddef>
#include <string_view>
#include <vector>

struct MVXMLElementMatch {
    size_t start = 0; // the opening '<'
    size_t end = 0; // one past the closing '>'
    std::string_view name; // the element name as written in the opening tag
    std::string_view contents; // between the opening and the closing tag
};

// Elements named `name`, at most `limit` of them (0: no limit).
std::vector<MVXMLElementMatch> MVXMLElementMatches(std::string_view text, std::string_view name, size_t limit = 0);
// Elements whose contents hold no '<' or '>' and are not empty, whatever their name.
std::vector<MVXMLElementMatch> MVXMLLeafElementMatches(std::string_view text, size_t limit = 0);
// How many opening tags named `name` (without attributes, or with attributes after white space).
size_t MVXMLOpeningTagCount(std::string_view text, std::string_view name);
