#pragma once

// Regular expressions in ICU syntax, the syntax the program's patterns are written in:
// Unicode-aware \b, \d, \w and \s, case-insensitive and dot-matches-line-break options,
// first match, all matches, match counts, capture groups and "$1" replacement templates.
//
// A compiled pattern is an immutable object shared through a process-wide cache keyed by
// pattern and options; every call uses a matcher of its own (kept by the pattern for reuse),
// so one pattern serves any number of threads at once. All members, and the cache, are thread-safe.
// Offsets are byte offsets into the UTF-8 text that was searched.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MVError.h"

class MVRegex {
public:
    enum Option : uint32_t {
        None = 0,
        CaseInsensitive = 1u << 0,
        // "." also matches line breaks.
        DotMatchesLineSeparators = 1u << 1,
        // "^" and "$" match at line starts and ends.
        AnchorsMatchLines = 1u << 2,
        // \b follows the Unicode word-break rules (UAX #29) instead of \w / \W changes.
        UnicodeWordBoundaries = 1u << 3,
        // Whitespace and #-comments in the pattern are ignored.
        AllowCommentsAndWhitespace = 1u << 4,
    };

    // One capture group of a match; `matched` is false for a group that took no part.
    struct Group {
        bool matched = false;
        size_t start = 0;
        size_t end = 0;
        std::string text;
    };
    struct Match {
        // Group 0 is the whole match.
        std::vector<Group> groups;
        const std::string& text() const { return groups.front().text; }
        // The text of group `index`, or "" when it did not take part or does not exist.
        std::string group(size_t index) const;
        bool hasGroup(size_t index) const { return index < groups.size() && groups[index].matched; }
    };

    // The compiled pattern from the shared cache, compiling it on first use. A pattern that
    // does not compile gives an error with ICU's reason (it is not cached).
    static MVResult<std::shared_ptr<const MVRegex>> compile(std::string_view pattern, uint32_t options = None);
    // The same, without the reason: nullptr for a pattern that does not compile.
    static std::shared_ptr<const MVRegex> cached(std::string_view pattern, uint32_t options = None);

    // A pattern that matches `literal` exactly.
    static std::string escapedPattern(std::string_view literal);
    // A replacement template that inserts `literal` exactly ("$" and "\" escaped).
    static std::string escapedTemplate(std::string_view literal);

    const std::string& pattern() const { return m_pattern; }
    uint32_t options() const { return m_options; }
    size_t captureGroupCount() const;

    std::optional<Match> firstMatch(std::string_view text) const;
    // Every non-overlapping match, in order. `limit` of 0 means no limit.
    std::vector<Match> allMatches(std::string_view text, size_t limit = 0) const;
    size_t matchCount(std::string_view text) const;
    bool isFoundIn(std::string_view text) const;
    // Whether the whole text matches.
    bool matchesEntirely(std::string_view text) const;
    // Every match replaced by the template, where "$n" inserts group n and "\" escapes.
    std::string replacingMatches(std::string_view text, std::string_view replacementTemplate) const;
    // The first match rendered through the template ("$n" inserts group n, a group that took
    // no part inserts nothing, "\" escapes); none when nothing matches.
    std::optional<std::string> firstMatchRenderedWithTemplate(
        std::string_view text, std::string_view replacementTemplate) const;

    // Number of compiled patterns held by the cache (for tests).
    static size_t cacheSizeForTesting();

    ~MVRegex();
    MVRegex(const MVRegex&) = delete;
    MVRegex& operator=(const MVRegex&) = delete;

    struct Compiled;

private:
    MVRegex(std::string pattern, uint32_t options, std::unique_ptr<Compiled> compiled);

    std::string m_pattern;
    uint32_t m_options;
    std::unique_ptr<Compiled> m_compiled;
};

// The error domain of pattern compilation failures.
extern const std::string MVRegexErrorDomain; // "com.morvane.regex"
