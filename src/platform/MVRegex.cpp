#include "platform/MVRegex.h"

#include <mutex>
#include <unordered_map>

#include <unicode/parseerr.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utypes.h>

const std::string MVRegexErrorDomain = "com.morvane.regex";

namespace {

// Patterns built from data (tag names and the like) could grow the cache without bound; past
// this many entries it starts over, which costs only recompilation.
constexpr size_t kMaximumCachedPatterns = 512;

struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};
using UTextHandle = std::unique_ptr<UText, UTextCloser>;

UTextHandle mv_openUTF8(std::string_view text, UErrorCode& status)
{
    return UTextHandle(utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
}

uint32_t mv_icuFlags(uint32_t options)
{
    uint32_t flags = 0;
    if (options & MVRegex::CaseInsensitive) {
        flags |= UREGEX_CASE_INSENSITIVE;
    }
    if (options & MVRegex::DotMatchesLineSeparators) {
        flags |= UREGEX_DOTALL;
    }
    if (options & MVRegex::AnchorsMatchLines) {
        flags |= UREGEX_MULTILINE;
    }
    if (options & MVRegex::UnicodeWordBoundaries) {
        flags |= UREGEX_UWORD;
    }
    if (options & MVRegex::AllowCommentsAndWhitespace) {
        flags |= UREGEX_COMMENTS;
    }
    return flags;
}

struct Cache {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<const MVRegex>> patterns;
};

Cache& mv_cache()
{
    // never destroyed: other static destructors may still match
    static Cache* cache = [] {
        // ICU builds its shared regular-expression tables (character sets, an empty input
        // text) on first use and publishes them with synchronisation of its own, which the
        // thread sanitizer cannot see. Building them here, under this static's guard, makes
        // the hand-over visible to every thread that reaches a pattern through the cache.
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString pattern(u"\\ba\\s\\w");
        const icu::UnicodeString input(u"a b");
        icu::RegexMatcher warmUp(pattern, input, UREGEX_CASE_INSENSITIVE, status);
        if (U_SUCCESS(status)) {
            (void)warmUp.find(status);
        }
        return new Cache();
    }();
    return *cache;
}

std::string mv_cacheKey(std::string_view pattern, uint32_t options)
{
    std::string key = std::to_string(options);
    key.push_back('\x1f');
    key.append(pattern);
    return key;
}

} // namespace

struct MVRegex::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
    // Matchers of this pattern that no call is using. Making one allocates its tables, which
    // costs more than a search of a short text; a call borrows one and gives it back, so one
    // pattern still serves any number of threads at once.
    std::mutex idleMutex;
    std::vector<std::unique_ptr<icu::RegexMatcher>> idle;
};

namespace {

// Idle matchers kept per pattern: one per thread that searches with it at the same moment.
constexpr size_t kMaximumIdleMatchers = 4;

// A matcher of `compiled` for the length of one call (null when ICU cannot make one).
class BorrowedMatcher {
public:
    explicit BorrowedMatcher(MVRegex::Compiled& compiled)
        : m_compiled(compiled)
    {
        {
            std::lock_guard lock(compiled.idleMutex);
            if (!compiled.idle.empty()) {
                m_matcher = std::move(compiled.idle.back());
                compiled.idle.pop_back();
                return;
            }
        }
        UErrorCode status = U_ZERO_ERROR;
        m_matcher.reset(compiled.pattern->matcher(status));
        if (U_FAILURE(status)) {
            m_matcher.reset();
        }
    }
    BorrowedMatcher(const BorrowedMatcher&) = delete;
    BorrowedMatcher& operator=(const BorrowedMatcher&) = delete;
    ~BorrowedMatcher()
    {
        if (!m_matcher) {
            return;
        }
        // Let go of the caller's text, which ends with the call.
        static const icu::UnicodeString kEmpty;
        m_matcher->reset(kEmpty);
        std::lock_guard lock(m_compiled.idleMutex);
        if (m_compiled.idle.size() < kMaximumIdleMatchers) {
            m_compiled.idle.push_back(std::move(m_matcher));
        }
    }
    icu::RegexMatcher* get() const { return m_matcher.get(); }

private:
    MVRegex::Compiled& m_compiled;
    std::unique_ptr<icu::RegexMatcher> m_matcher;
};

} // namespace

MVRegex::MVRegex(std::string pattern, uint32_t options, std::unique_ptr<Compiled> compiled)
    : m_pattern(std::move(pattern))
    , m_options(options)
    , m_compiled(std::move(compiled))
{
}

MVRegex::~MVRegex() = default;

std::string MVRegex::Match::group(size_t index) const
{
    return hasGroup(index) ? groups[index].text : std::string();
}

MVResult<std::shared_ptr<const MVRegex>> MVRegex::compile(std::string_view pattern, uint32_t options)
{
    const std::string key = mv_cacheKey(pattern, options);
    Cache& cache = mv_cache();
    {
        std::lock_guard lock(cache.mutex);
        auto found = cache.patterns.find(key);
        if (found != cache.patterns.end()) {
            return found->second;
        }
    }

    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    UTextHandle patternText = mv_openUTF8(pattern, status);
    if (U_FAILURE(status)) {
        return MVError(MVRegexErrorDomain, status, "The regular expression could not be read.");
    }
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(patternText.get(), mv_icuFlags(options), parseError, status));
    if (U_FAILURE(status) || !compiled) {
        std::string description = "Invalid regular expression (";
        description += u_errorName(status);
        description += ") at offset ";
        description += std::to_string(parseError.offset);
        description += ".";
        return MVError(MVRegexErrorDomain, status, description);
    }
    auto holder = std::make_unique<Compiled>();
    holder->pattern = std::move(compiled);
    std::shared_ptr<const MVRegex> regex(new MVRegex(std::string(pattern), options, std::move(holder)));

    std::lock_guard lock(cache.mutex);
    if (cache.patterns.size() >= kMaximumCachedPatterns) {
        cache.patterns.clear();
    }
    // A racing thread may have compiled the same pattern: keep the first one.
    auto [position, inserted] = cache.patterns.emplace(key, regex);
    return position->second;
}

std::shared_ptr<const MVRegex> MVRegex::cached(std::string_view pattern, uint32_t options)
{
    auto result = compile(pattern, options);
    return result.ok() ? result.value() : nullptr;
}

size_t MVRegex::cacheSizeForTesting()
{
    Cache& cache = mv_cache();
    std::lock_guard lock(cache.mutex);
    return cache.patterns.size();
}

std::string MVRegex::escapedPattern(std::string_view literal)
{
    // Quote every character that has a meaning in a pattern; the rest stand as they are.
    static constexpr std::string_view kSpecial = "\\^$.|?*+()[]{}-/#&~ \t\n\r\f";
    std::string result;
    result.reserve(literal.size() * 2);
    for (char c : literal) {
        if (kSpecial.find(c) != std::string_view::npos) {
            result.push_back('\\');
            if (c == '\t') {
                result.push_back('t');
                continue;
            }
            if (c == '\n') {
                result.push_back('n');
                continue;
            }
            if (c == '\r') {
                result.push_back('r');
                continue;
            }
            if (c == '\f') {
                result.push_back('f');
                continue;
            }
        }
        result.push_back(c);
    }
    return result;
}

std::string MVRegex::escapedTemplate(std::string_view literal)
{
    std::string result;
    result.reserve(literal.size());
    for (char c : literal) {
        if (c == '$' || c == '\\') {
            result.push_back('\\');
        }
        result.push_back(c);
    }
    return result;
}

size_t MVRegex::captureGroupCount() const
{
    const BorrowedMatcher matcher(*m_compiled);
    return matcher.get() != nullptr ? static_cast<size_t>(matcher.get()->groupCount()) : 0;
}

namespace {

// Walks the matches of `pattern` in UTF-8 `text`, calling `body` with a matcher positioned
// on each; `body` returns false to stop.
template <typename Body> void mv_forEachMatch(MVRegex::Compiled& compiled, std::string_view text, Body&& body)
{
    UErrorCode status = U_ZERO_ERROR;
    UTextHandle input = mv_openUTF8(text, status);
    if (U_FAILURE(status)) {
        return;
    }
    const BorrowedMatcher borrowed(compiled);
    icu::RegexMatcher* matcher = borrowed.get();
    if (matcher == nullptr) {
        return;
    }
    matcher->reset(input.get());
    while (matcher->find(status) && U_SUCCESS(status)) {
        if (!body(*matcher)) {
            break;
        }
    }
}

MVRegex::Match mv_matchFrom(icu::RegexMatcher& matcher, std::string_view text)
{
    MVRegex::Match match;
    const int32_t count = matcher.groupCount();
    match.groups.resize(static_cast<size_t>(count) + 1);
    for (int32_t index = 0; index <= count; ++index) {
        UErrorCode status = U_ZERO_ERROR;
        int64_t start = matcher.start64(index, status);
        int64_t end = matcher.end64(index, status);
        if (U_FAILURE(status) || start < 0 || end < start || static_cast<uint64_t>(end) > text.size()) {
            continue;
        }
        MVRegex::Group& group = match.groups[static_cast<size_t>(index)];
        group.matched = true;
        group.start = static_cast<size_t>(start);
        group.end = static_cast<size_t>(end);
        group.text.assign(text.substr(group.start, group.end - group.start));
    }
    return match;
}

} // namespace

std::optional<MVRegex::Match> MVRegex::firstMatch(std::string_view text) const
{
    std::optional<Match> result;
    mv_forEachMatch(*m_compiled, text, [&](icu::RegexMatcher& matcher) {
        result = mv_matchFrom(matcher, text);
        return false;
    });
    return result;
}

std::vector<MVRegex::Match> MVRegex::allMatches(std::string_view text, size_t limit) const
{
    std::vector<Match> result;
    mv_forEachMatch(*m_compiled, text, [&](icu::RegexMatcher& matcher) {
        result.push_back(mv_matchFrom(matcher, text));
        return limit == 0 || result.size() < limit;
    });
    return result;
}

size_t MVRegex::matchCount(std::string_view text) const
{
    size_t count = 0;
    mv_forEachMatch(*m_compiled, text, [&](icu::RegexMatcher&) {
        ++count;
        return true;
    });
    return count;
}

bool MVRegex::isFoundIn(std::string_view text) const
{
    bool found = false;
    mv_forEachMatch(*m_compiled, text, [&](icu::RegexMatcher&) {
        found = true;
        return false;
    });
    return found;
}

bool MVRegex::matchesEntirely(std::string_view text) const
{
    UErrorCode status = U_ZERO_ERROR;
    UTextHandle input = mv_openUTF8(text, status);
    const BorrowedMatcher borrowed(*m_compiled);
    icu::RegexMatcher* matcher = borrowed.get();
    if (U_FAILURE(status) || matcher == nullptr) {
        return false;
    }
    matcher->reset(input.get());
    bool matches = matcher->matches(status);
    return U_SUCCESS(status) && matches;
}

std::string MVRegex::replacingMatches(std::string_view text, std::string_view replacementTemplate) const
{
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString input
        = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString replacement = icu::UnicodeString::fromUTF8(
        icu::StringPiece(replacementTemplate.data(), static_cast<int32_t>(replacementTemplate.size())));
    const BorrowedMatcher borrowed(*m_compiled);
    icu::RegexMatcher* matcher = borrowed.get();
    if (matcher == nullptr) {
        return std::string(text);
    }
    matcher->reset(input);
    icu::UnicodeString output = matcher->replaceAll(replacement, status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    std::string result;
    output.toUTF8String(result);
    return result;
}

std::optional<std::string> MVRegex::firstMatchRenderedWithTemplate(
    std::string_view text, std::string_view replacementTemplate) const
{
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString input
        = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString replacement = icu::UnicodeString::fromUTF8(
        icu::StringPiece(replacementTemplate.data(), static_cast<int32_t>(replacementTemplate.size())));
    const BorrowedMatcher borrowed(*m_compiled);
    icu::RegexMatcher* matcher = borrowed.get();
    if (matcher == nullptr || !matcher->reset(input).find(status) || U_FAILURE(status)) {
        return std::nullopt;
    }
    // appendReplacement copies the text before the match, then the rendered template: keep
    // only the latter.
    const int32_t prefixLength = matcher->start(status);
    icu::UnicodeString output;
    matcher->appendReplacement(output, replacement, status);
    if (U_FAILURE(status) || prefixLength < 0 || prefixLength > output.length()) {
        return std::nullopt;
    }
    std::string result;
    output.tempSubString(prefixLength).toUTF8String(result);
    return result;
}
