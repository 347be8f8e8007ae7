#include "platform/MVNestingDepth.h"

#include <cstring>

namespace {

bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':'
        || c == '.' || c == '-';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isContainerName(std::string_view name)
{
    return name == "array" || name == "dict";
}

} // namespace

bool MVJSONTextNestsWithin(std::string_view text, size_t maximumDepth)
{
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > maximumDepth) {
                return false;
            }
            break;
        case ']':
        case '}':
            // Past a bracket that closes nothing the text is no JSON: the parser stops before it.
            if (depth > 0) {
                --depth;
            }
            break;
        default:
            break;
        }
    }
    return true;
}

MVXMLNesting MVXMLPropertyListNesting(std::string_view text, size_t maximumDepth)
{
    size_t depth = 0;
    size_t at = 0;
    const auto skipPast = [&](std::string_view end) {
        const size_t found = text.find(end, at);
        at = found == std::string_view::npos ? text.size() : found + end.size();
    };
    while (at < text.size()) {
        const size_t open = text.find('<', at);
        if (open == std::string_view::npos) {
            break;
        }
        at = open;
        const std::string_view rest = text.substr(open);
        if (rest.starts_with("<!--")) {
            at += 4;
            skipPast("-->");
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            at += 9;
            skipPast("]]>");
            continue;
        }
        if (rest.starts_with("<?")) {
            at += 2;
            skipPast("?>");
            continue;
        }
        if (rest.starts_with("<!")) {
            // A document type: ours name the public one and nothing more. An internal subset
            // could hide markup from this scan that a parser skips differently.
            const size_t end = text.find('>', open);
            const std::string_view declaration
                = text.substr(open + 2, end == std::string_view::npos ? text.npos : end - open - 2);
            if (declaration.find_first_of("[<") != std::string_view::npos) {
                return MVXMLNesting::Unclear;
            }
            at = end == std::string_view::npos ? text.size() : end + 1;
            continue;
        }
        const bool closing = rest.starts_with("</");
        size_t nameEnd = open + (closing ? 2 : 1);
        while (nameEnd < text.size() && isNameCharacter(text[nameEnd])) {
            ++nameEnd;
        }
        const std::string_view name = text.substr(open + (closing ? 2 : 1), nameEnd - open - (closing ? 2 : 1));
        // The rest of the tag, up to its ">": quoted values may hold ">", no "<" may appear.
        size_t end = nameEnd;
        char quote = 0;
        bool quoted = false;
        for (; end < text.size(); ++end) {
            const char c = text[end];
            if (c == '<') {
                return MVXMLNesting::Unclear;
            }
            if (quote != 0) {
                quote = c == quote ? 0 : quote;
            } else if (c == '"' || c == '\'') {
                quote = c;
                quoted = true;
            } else if (c == '>') {
                break;
            }
        }
        if (end >= text.size()) {
            break; // an unfinished tag: the parser stops there
        }
        at = end + 1;
        if (!isContainerName(name)) {
            continue;
        }
        if (closing) {
            for (size_t i = nameEnd; i < end; ++i) {
                if (!isBlank(text[i])) {
                    return MVXMLNesting::Unclear;
                }
            }
            if (depth == 0) {
                return MVXMLNesting::Unclear;
            }
            --depth;
            continue;
        }
        // "<array/>" is empty; anything else that opens a container counts as one, also where
        // a parser might read it as empty.
        const bool empty = !quoted && end > nameEnd && text[end - 1] == '/';
        if (!empty && ++depth > maximumDepth) {
            return MVXMLNesting::TooDeep;
        }
    }
    return MVXMLNesting::Within;
}
