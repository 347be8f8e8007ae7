#include "search/MVTrackSearchText.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include "platform/MVText.h"

namespace {

bool mv_isASCII(std::u16string_view text)
{
    for (char16_t unit : text) {
        if (unit >= 0x80) {
            return false;
        }
    }
    return true;
}

bool mv_isASCIIAlphanumeric(char16_t unit)
{
    return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
}

char16_t mv_asciiLower(char16_t unit)
{
    return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit + 32) : unit;
}

// Decodes the code point at `offset` and moves past it; a lone surrogate stands for itself.
char32_t mv_nextCodePoint(std::u16string_view text, size_t& offset)
{
    char16_t unit = text[offset++];
    if (U16_IS_LEAD(unit) && offset < text.size() && U16_IS_TRAIL(text[offset])) {
        return U16_GET_SUPPLEMENTARY(unit, text[offset++]);
    }
    return unit;
}

template <typename Predicate> bool mv_anyCodePoint(std::u16string_view text, Predicate predicate)
{
    size_t offset = 0;
    while (offset < text.size()) {
        if (predicate(mv_nextCodePoint(text, offset))) {
            return true;
        }
    }
    return false;
}

icu::UnicodeString mv_unicode(std::u16string_view text)
{
    return icu::UnicodeString(text.data(), static_cast<int32_t>(text.size()));
}

std::u16string mv_u16(const icu::UnicodeString& text)
{
    return std::u16string(text.getBuffer(), static_cast<size_t>(text.length()));
}

// True when no code point takes part in a cluster rule (every one has the cluster-break property
// Other), so that each code point is a cluster of its own: most titles in any script.
bool mv_eachCodePointIsCluster(std::u16string_view text)
{
    size_t offset = 0;
    while (offset < text.size()) {
        const auto c = static_cast<UChar32>(mv_nextCodePoint(text, offset));
        if (u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK) != U_GCB_OTHER) {
            return false;
        }
    }
    return true;
}

// Walks clusters; ASCII text is walked unit by unit (its only multi-unit cluster, CR LF, is white
// space either way), and so is text whose code points all stand alone.
template <typename Body> void mv_forEachCluster(std::u16string_view text, bool ascii, Body body)
{
    if (ascii) {
        for (size_t i = 0; i < text.size(); ++i) {
            body(text.substr(i, 1));
        }
        return;
    }
    if (mv_eachCodePointIsCluster(text)) {
        size_t offset = 0;
        while (offset < text.size()) {
            const size_t start = offset;
            mv_nextCodePoint(text, offset);
            body(text.substr(start, offset - start));
        }
        return;
    }
    MVTextForEachGraphemeCluster(text, [&](size_t offset, size_t length) {
        body(text.substr(offset, length));
        return true;
    });
}

bool mv_dropsMarksAfter(UScriptCode script)
{
    return script == USCRIPT_LATIN || script == USCRIPT_GREEK || script == USCRIPT_CYRILLIC;
}

std::u16string mv_lowercasedCluster(std::u16string_view cluster)
{
    if (cluster.size() == 1 && cluster[0] < 0x80) {
        return std::u16string(1, mv_asciiLower(cluster[0]));
    }
    // One code point: its full lower case is its simple one, but for U+0130, which folding has
    // already replaced.
    size_t offset = 0;
    const char32_t first = mv_nextCodePoint(cluster, offset);
    if (offset == cluster.size() && first != 0x130) {
        const auto lower = static_cast<UChar32>(u_tolower(static_cast<UChar32>(first)));
        std::u16string single;
        if (U_IS_BMP(lower)) {
            single.push_back(static_cast<char16_t>(lower));
        } else {
            single.push_back(U16_LEAD(lower));
            single.push_back(U16_TRAIL(lower));
        }
        return single;
    }
    icu::UnicodeString unicode = mv_unicode(cluster);
    unicode.toLower(icu::Locale::getRoot());
    return mv_u16(unicode);
}

// Latin transliteration without combining marks ("zhōu" becomes "zhou"). One instance per
// thread: transliterators keep state while they run.
icu::Transliterator* mv_latinTransliterator()
{
    static const std::unique_ptr<icu::Transliterator> prototype = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(
            icu::UnicodeString(u"Any-Latin; NFD; [:Nonspacing Mark:] Remove; NFC"), UTRANS_FORWARD, status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    thread_local std::unique_ptr<icu::Transliterator> transliterator;
    if (!transliterator && prototype) {
        transliterator.reset(prototype->clone());
    }
    return transliterator.get();
}

// The text in Latin letters without marks; empty when the transform is not available.
std::u16string mv_latin(std::u16string_view text)
{
    icu::Transliterator* transliterator = mv_latinTransliterator();
    if (transliterator == nullptr || text.empty()) {
        return std::u16string();
    }
    icu::UnicodeString unicode = mv_unicode(text);
    transliterator->transliterate(unicode);
    return mv_u16(unicode);
}

// Romanised runs, kept for the life of the process: the index is rebuilt after every playlist
// change, and transliterating Han text costs microseconds per character. Whole runs are the
// unit for text whose transform reads characters in context (see mv_hanContext). Bounded: the
// memo starts over when full.
struct RomanisationMemo {
    std::shared_mutex mutex;
    std::unordered_map<std::u16string, std::u16string> runs;
};

RomanisationMemo& mv_romanisationMemo()
{
    static RomanisationMemo memo;
    return memo;
}

std::u16string mv_memoizedLatinRun(std::u16string_view run)
{
    auto& [mutex, memo] = mv_romanisationMemo();
    constexpr size_t kMaximumEntries = 200000;
    std::u16string key(run);
    {
        std::shared_lock lock(mutex);
        auto found = memo.find(key);
        if (found != memo.end()) {
            return found->second;
        }
    }
    std::u16string latin = mv_latin(run);
    std::unique_lock lock(mutex);
    if (memo.size() >= kMaximumEntries) {
        memo.clear();
    }
    memo.emplace(std::move(key), latin);
    return latin;
}

// What the Han transform does beyond mapping each character alone, read once from its own
// rules: a few characters read differently before certain others (重 is "zhong", but "chong" in
// 重庆 and even in "重 庆"). Every other rule maps one character, or only inserts spaces, which
// the compact form drops. When the rules cannot be read or hold anything else, `known` is false
// and only whole texts are transliterated.
struct HanContext {
    bool known = false;
    std::vector<char32_t> characters; // sorted
};

bool mv_ruleOutputIsSpaces(std::u16string_view output)
{
    return std::all_of(
        output.begin(), output.end(), [](char16_t unit) { return unit == u' ' || unit == u'\'' || unit == u';'; });
}

HanContext mv_readHanContext()
{
    HanContext context;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> han(
        icu::Transliterator::createInstance(icu::UnicodeString(u"Han-Latin"), UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !han) {
        return context;
    }
    icu::UnicodeString rules;
    han->toRules(rules, false);
    const std::u16string text = mv_u16(rules);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) {
            end = text.size();
        }
        const std::u16string_view line(text.data() + start, end - start);
        start = end + 1;
        if (line.empty() || line.substr(0, 2) == u"::") {
            continue; // whole-text passes: normalisation and width, character by character
        }
        const size_t arrow = line.find(u" > ");
        if (arrow == std::u16string_view::npos) {
            return context; // not a rule this reading understands
        }
        const std::u16string_view pattern = line.substr(0, arrow);
        const bool oneCharacterSet = pattern.size() >= 2 && pattern.front() == u'[' && pattern.back() == u']'
            && pattern.find_first_of(u"[]{}:$\\", 1) == pattern.size() - 1;
        size_t probe = 0;
        if (!pattern.empty()) {
            mv_nextCodePoint(pattern, probe);
        }
        const bool oneCharacter = !pattern.empty() && probe == pattern.size()
            && pattern.find_first_of(u"[]{}$\\'") == std::u16string_view::npos;
        if (oneCharacterSet || oneCharacter) {
            continue;
        }
        bool named = false;
        size_t offset = 0;
        while (offset < pattern.size()) {
            const char32_t c = mv_nextCodePoint(pattern, offset);
            if (MVTrackSearchCodePointIsHan(c)) {
                context.characters.push_back(c);
                named = true;
            }
        }
        if (!named && !mv_ruleOutputIsSpaces(line.substr(arrow + 3))) {
            return context; // a rule over whole classes that writes letters
        }
    }
    std::sort(context.characters.begin(), context.characters.end());
    context.characters.erase(
        std::unique(context.characters.begin(), context.characters.end()), context.characters.end());
    context.known = true;
    return context;
}

const HanContext& mv_hanContext()
{
    static const HanContext context = mv_readHanContext();
    return context;
}

// One Han code point transliterated alone, and the first unit of its compact form (0 for none).
struct HanSyllable {
    std::u16string latin;
    char16_t initial = 0;
};

struct HanSyllableMemo {
    std::shared_mutex mutex;
    std::unordered_map<char32_t, HanSyllable> syllables;
    // Raised by each forgetting, so that the threads' own copies start over too.
    std::atomic<uint64_t> generation{0};
};

HanSyllableMemo& mv_hanSyllableMemo()
{
    static HanSyllableMemo memo;
    return memo;
}

std::u16string mv_codePointString(char32_t c)
{
    std::u16string text;
    if (U_IS_BMP(c)) {
        text.push_back(static_cast<char16_t>(c));
    } else {
        text.push_back(U16_LEAD(c));
        text.push_back(U16_TRAIL(c));
    }
    return text;
}

// Each thread reads its own copy first: threads indexing one library together would otherwise
// all contend for the shared memo's lock on every character.
const HanSyllable& mv_hanSyllable(char32_t c)
{
    struct ThreadCopy {
        uint64_t generation = 0;
        std::unordered_map<char32_t, HanSyllable> syllables;
    };
    thread_local ThreadCopy local;
    auto& memo = mv_hanSyllableMemo();
    const uint64_t generation = memo.generation.load(std::memory_order_acquire);
    if (local.generation != generation) {
        local.syllables.clear();
        local.generation = generation;
    }
    auto found = local.syllables.find(c);
    if (found != local.syllables.end()) {
        return found->second;
    }
    HanSyllable syllable;
    bool known = false;
    {
        std::shared_lock lock(memo.mutex);
        auto shared = memo.syllables.find(c);
        if (shared != memo.syllables.end()) {
            syllable = shared->second;
            known = true;
        }
    }
    if (!known) {
        syllable.latin = mv_latin(mv_codePointString(c));
        const std::u16string compact = MVTrackSearchCompactStringInternal(syllable.latin);
        syllable.initial = compact.empty() ? char16_t(0) : compact[0];
        std::unique_lock lock(memo.mutex);
        memo.syllables.emplace(c, syllable);
    }
    return local.syllables.emplace(c, std::move(syllable)).first->second;
}

// Appends the transliteration of a run of Han characters, one memoised character at a time,
// each followed by a space (the transform separates the syllables of a run the same way).
void mv_appendHanRunLatin(std::u16string_view run, std::u16string& latin)
{
    size_t offset = 0;
    while (offset < run.size()) {
        latin += mv_hanSyllable(mv_nextCodePoint(run, offset)).latin;
        latin.push_back(u' ');
    }
}

// True when some character of the text reads differently beside others.
bool mv_hasContextualHan(std::u16string_view text, const HanContext& context)
{
    return mv_anyCodePoint(text, [&](char32_t c) {
        return MVTrackSearchCodePointIsHan(c)
            && std::binary_search(context.characters.begin(), context.characters.end(), c);
    });
}

// The first unit of the compact romanisation of one cluster holding a Han character; 0 for none.
char16_t mv_memoizedHanInitial(std::u16string_view cluster)
{
    size_t offset = 0;
    const char32_t first = mv_nextCodePoint(cluster, offset);
    if (offset == cluster.size() && MVTrackSearchCodePointIsHan(first)) {
        return mv_hanSyllable(first).initial;
    }
    thread_local std::unordered_map<std::u16string, char16_t> memo;
    std::u16string key(cluster);
    auto found = memo.find(key);
    if (found != memo.end()) {
        return found->second;
    }
    std::u16string compact = MVTrackSearchCompactStringInternal(mv_latin(cluster));
    char16_t initial = compact.empty() ? char16_t(0) : compact[0];
    memo.emplace(std::move(key), initial);
    return initial;
}

// Whether transliterating the runs of Han characters and the runs between them apart gives the
// same compact text as transliterating the whole text: true when the other runs hold only
// punctuation, spaces, symbols, digits and letters of scripts whose transliteration stays within
// a word (Latin, Greek, Cyrillic, kana, Hangul). Combining marks and half-width kana change with
// their neighbours (a lone half-width voicing mark, say), so such text takes the whole-text path.
bool mv_piecewiseRomanisationIsExact(std::u16string_view text)
{
    size_t offset = 0;
    while (offset < text.size()) {
        char32_t c = mv_nextCodePoint(text, offset);
        if (c < 0x80 || MVTrackSearchCodePointIsHan(c)) {
            continue;
        }
        if (c >= 0xFF61 && c <= 0xFF9F) {
            return false;
        }
        const int8_t type = u_charType(static_cast<UChar32>(c));
        const uint32_t mask = U_MASK(type);
        if (mask & (U_GC_P_MASK | U_GC_Z_MASK | U_GC_S_MASK | U_GC_ND_MASK)) {
            continue;
        }
        if (!(mask & U_GC_L_MASK)) {
            return false;
        }
        UErrorCode status = U_ZERO_ERROR;
        switch (uscript_getScript(static_cast<UChar32>(c), &status)) {
        case USCRIPT_LATIN:
        case USCRIPT_GREEK:
        case USCRIPT_CYRILLIC:
        case USCRIPT_HIRAGANA:
        case USCRIPT_KATAKANA:
        case USCRIPT_HANGUL:
            continue;
        default:
            return false;
        }
    }
    return true;
}

// True when transliterating to Latin could change nothing the compact form keeps: no letter of
// another script (the piecewise path has already excluded combining marks, which the transform
// would strip and the folding strips after Latin letters anyway).
bool mv_isAlreadyLatin(std::u16string_view run)
{
    size_t offset = 0;
    while (offset < run.size()) {
        const auto c = static_cast<UChar32>(mv_nextCodePoint(run, offset));
        if (c < 0x80) {
            continue;
        }
        UErrorCode status = U_ZERO_ERROR;
        if ((U_MASK(u_charType(c)) & U_GC_L_MASK) && uscript_getScript(c, &status) != USCRIPT_LATIN) {
            return false;
        }
    }
    return true;
}

std::vector<std::u16string> mv_splitAtSpaces(const std::u16string& normalized)
{
    std::vector<std::u16string> parts;
    size_t start = 0;
    while (start <= normalized.size()) {
        size_t end = normalized.find(u' ', start);
        if (end == std::u16string::npos) {
            end = normalized.size();
        }
        if (end > start) {
            parts.emplace_back(normalized.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

} // namespace

std::u16string MVTrackSearchTrimmedString(std::u16string_view text)
{
    size_t begin = 0;
    while (begin < text.size()) {
        size_t next = begin;
        if (!MVTextIsWhitespaceOrNewline(mv_nextCodePoint(text, next))) {
            break;
        }
        begin = next;
    }
    size_t end = text.size();
    while (end > begin) {
        size_t start = end - 1;
        if (U16_IS_TRAIL(text[start]) && start > begin && U16_IS_LEAD(text[start - 1])) {
            --start;
        }
        size_t probe = start;
        if (!MVTextIsWhitespaceOrNewline(mv_nextCodePoint(text, probe))) {
            break;
        }
        end = start;
    }
    return std::u16string(text.substr(begin, end - begin));
}

std::u16string MVTrackSearchFoldedString(std::u16string_view text)
{
    if (mv_isASCII(text)) {
        std::u16string folded(text);
        for (char16_t& unit : folded) {
            unit = mv_asciiLower(unit);
        }
        return folded;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return std::u16string(text);
    }
    icu::UnicodeString unicode = mv_unicode(text);
    unicode.foldCase(U_FOLD_CASE_DEFAULT);
    icu::UnicodeString decomposed = nfd->normalize(unicode, status);
    icu::UnicodeString kept;
    UScriptCode base = USCRIPT_INVALID_CODE;
    for (int32_t i = 0; i < decomposed.length();) {
        UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        UErrorCode scriptStatus = U_ZERO_ERROR;
        if (u_charType(c) == U_NON_SPACING_MARK) {
            // Accents go; kana voicing, Indic and Arabic marks are letters' parts and stay.
            if (!mv_dropsMarksAfter(base)) {
                kept.append(c);
            }
            continue;
        }
        if (c >= 0xFF00 && c <= 0xFFEF) {
            icu::UnicodeString narrow = nfkd->normalize(icu::UnicodeString(c), status);
            kept.append(narrow);
            UChar32 first = narrow.isEmpty() ? c : narrow.char32At(0);
            if (u_charType(first) != U_NON_SPACING_MARK) {
                base = uscript_getScript(first, &scriptStatus);
            }
            continue;
        }
        base = uscript_getScript(c, &scriptStatus);
        kept.append(c);
    }
    icu::UnicodeString composed = nfc->normalize(kept, status);
    if (U_FAILURE(status)) {
        return std::u16string(text);
    }
    return mv_u16(composed);
}

std::u16string MVTrackSearchNormalizedStringInternal(std::u16string_view text)
{
    std::u16string trimmed = MVTrackSearchTrimmedString(text);
    if (trimmed.empty()) {
        return std::u16string();
    }
    std::u16string folded = MVTrackSearchFoldedString(trimmed);
    if (folded.empty()) {
        return std::u16string();
    }
    std::u16string buffer;
    buffer.reserve(folded.size());
    bool lastWasSeparator = true;
    auto separate = [&] {
        if (!lastWasSeparator && !buffer.empty()) {
            buffer.push_back(u' ');
        }
        lastWasSeparator = true;
    };
    const bool ascii = mv_isASCII(folded);
    mv_forEachCluster(folded, ascii, [&](std::u16string_view cluster) {
        if (cluster.empty()) {
            return;
        }
        if (ascii) {
            if (mv_isASCIIAlphanumeric(cluster[0])) {
                buffer.push_back(mv_asciiLower(cluster[0]));
                lastWasSeparator = false;
            } else {
                separate();
            }
            return;
        }
        if (mv_anyCodePoint(cluster, MVTextIsWhitespaceOrNewline) || !mv_anyCodePoint(cluster, MVTextIsAlphanumeric)) {
            separate();
            return;
        }
        buffer += mv_lowercasedCluster(cluster);
        lastWasSeparator = false;
    });
    return MVTrackSearchTrimmedString(buffer);
}

std::u16string MVTrackSearchCompactStringInternal(std::u16string_view text)
{
    std::u16string normalized = MVTrackSearchNormalizedStringInternal(text);
    std::u16string compact;
    compact.reserve(normalized.size());
    for (char16_t unit : normalized) {
        if (unit != u' ') {
            compact.push_back(unit);
        }
    }
    return compact;
}

std::vector<std::u16string> MVTrackSearchTokensInternal(std::u16string_view text)
{
    return mv_splitAtSpaces(MVTrackSearchNormalizedStringInternal(text));
}

std::vector<std::u16string> MVTrackSearchCompactTokensFromTokens(const std::vector<std::u16string>& tokens)
{
    std::vector<std::u16string> compactTokens;
    compactTokens.reserve(tokens.size());
    for (const std::u16string& token : tokens) {
        // A token of ASCII letters and digits in lower case is its own compact form.
        const bool plain = !token.empty() && std::all_of(token.begin(), token.end(), [](char16_t unit) {
            return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'z');
        });
        std::u16string compact = plain ? token : MVTrackSearchCompactStringInternal(token);
        if (!compact.empty()) {
            compactTokens.push_back(std::move(compact));
        }
    }
    return compactTokens;
}

std::u16string MVTrackSearchPinyinNormalizedString(std::u16string_view text)
{
    std::u16string trimmed = MVTrackSearchTrimmedString(text);
    if (trimmed.empty() || !MVTrackSearchStringContainsHanCharacters(trimmed)) {
        return std::u16string();
    }
    const std::u16string latin = mv_memoizedLatinRun(trimmed);
    if (latin.empty()) {
        return std::u16string();
    }
    return MVTrackSearchNormalizedStringInternal(latin);
}

std::u16string MVTrackSearchPinyinFullString(std::u16string_view text)
{
    std::u16string trimmed = MVTrackSearchTrimmedString(text);
    if (trimmed.empty() || !MVTrackSearchStringContainsHanCharacters(trimmed)) {
        return std::u16string();
    }
    const HanContext& context = mv_hanContext();
    if (!context.known || mv_hasContextualHan(trimmed, context) || !mv_piecewiseRomanisationIsExact(trimmed)) {
        // Normalized, then compacted (normalized again): not always the same as one pass, for a
        // half-width voicing mark after a Latin letter.
        const std::u16string normalized = MVTrackSearchPinyinNormalizedString(trimmed);
        return normalized.empty() ? std::u16string() : MVTrackSearchCompactStringInternal(normalized);
    }
    // Runs of Han characters and the runs between them are transliterated apart, through the
    // memo; the separators put between the pieces vanish in the compact form.
    std::u16string latin;
    size_t offset = 0;
    while (offset < trimmed.size()) {
        const size_t start = offset;
        size_t probe = offset;
        const bool han = MVTrackSearchCodePointIsHan(mv_nextCodePoint(trimmed, probe));
        size_t end = probe;
        while (end < trimmed.size()) {
            probe = end;
            if (MVTrackSearchCodePointIsHan(mv_nextCodePoint(trimmed, probe)) != han) {
                break;
            }
            end = probe;
        }
        std::u16string_view run(trimmed.data() + start, end - start);
        if (han) {
            mv_appendHanRunLatin(run, latin);
        } else {
            latin += mv_isAlreadyLatin(run) ? std::u16string(run) : mv_memoizedLatinRun(run);
            latin.push_back(u' ');
        }
        offset = end;
    }
    return MVTrackSearchCompactStringInternal(latin);
}

void MVTrackSearchForgetRomanisationMemo()
{
    {
        auto& [mutex, memo] = mv_romanisationMemo();
        std::unique_lock lock(mutex);
        memo.clear();
    }
    auto& memo = mv_hanSyllableMemo();
    std::unique_lock lock(memo.mutex);
    memo.syllables.clear();
    memo.generation.fetch_add(1, std::memory_order_acq_rel);
}

std::u16string MVTrackSearchPinyinInitialsString(std::u16string_view text)
{
    std::u16string trimmed = MVTrackSearchTrimmedString(text);
    if (trimmed.empty()) {
        return std::u16string();
    }
    std::u16string initials;
    std::u16string pending;
    auto flush = [&] {
        if (!pending.empty()) {
            // A run of ASCII letters and digits compacts to itself in lower case.
            if (pending[0] < 0x80 && mv_isASCII(pending)) {
                initials.push_back(mv_asciiLower(pending[0]));
            } else {
                std::u16string compact = MVTrackSearchCompactStringInternal(pending);
                if (!compact.empty()) {
                    initials.push_back(compact[0]);
                }
            }
            pending.clear();
        }
    };
    const bool ascii = mv_isASCII(trimmed);
    mv_forEachCluster(trimmed, ascii, [&](std::u16string_view cluster) {
        if (cluster.empty()) {
            return;
        }
        if (!ascii && mv_anyCodePoint(cluster, MVTrackSearchCodePointIsHan)) {
            flush();
            if (char16_t initial = mv_memoizedHanInitial(cluster)) {
                initials.push_back(initial);
            }
        } else if (ascii ? mv_isASCIIAlphanumeric(cluster[0]) : mv_anyCodePoint(cluster, MVTextIsAlphanumeric)) {
            pending += cluster;
        } else {
            flush();
        }
    });
    flush();
    return initials;
}

bool MVTrackSearchStringContainsHanCharacters(std::u16string_view text)
{
    if (mv_isASCII(text) || !mv_anyCodePoint(text, MVTrackSearchCodePointIsHan)) {
        return false;
    }
    bool found = false;
    MVTextForEachGraphemeCluster(text, [&](size_t offset, size_t length) {
        found = MVTrackSearchCodePointIsHan(MVTrackSearchFirstCodePoint(text.substr(offset, length)));
        return !found;
    });
    return found;
}

char32_t MVTrackSearchFirstCodePoint(std::u16string_view text)
{
    return MVTextFirstCodePoint(text);
}

bool MVTrackSearchCodePointIsHan(char32_t c)
{
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF)
        || (c >= 0x20000 && c <= 0x2A6DF) || (c >= 0x2A700 && c <= 0x2B73F) || (c >= 0x2B740 && c <= 0x2B81F)
        || (c >= 0x2B820 && c <= 0x2CEAF);
}

std::vector<uint32_t> MVTrackSearchBigramsForString(std::u16string_view text)
{
    std::vector<uint32_t> keys;
    if (text.size() < 2) {
        return keys;
    }
    keys.reserve(text.size() - 1);
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        uint32_t key = MVTrackSearchBigramKey(text[i], text[i + 1]);
        bool seen = false;
        for (uint32_t existing : keys) {
            if (existing == key) {
                seen = true;
                break;
            }
        }
        if (!seen) {
            keys.push_back(key);
        }
    }
    return keys;
}
