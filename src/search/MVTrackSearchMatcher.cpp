/*
 * Scores the tracks of an index against one prepared query, first directly and then, if the query
 * allows it, by edit distance. The direct pass takes the posting lists of the query's grams,
 * intersects them and scores only the tracks left; with no list to narrow by, it scores every
 * document. Each track's fields are tried against the whole query and against each word, and the
 * outcomes are merged into one score. The fuzzy pass then ranks the tracks that did not match
 * directly by shared bigrams and measures the best of them. Matches come back in the order found,
 * not sorted by score.
 */
#include "search/MVTrackSearchMatcher.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include "platform/MVText.h"
#include "search/MVTrackSearchText.h"

namespace {

// Signed, so that the difference of two lengths can go below zero instead of wrapping round.
int64_t mv_length(std::u16string_view text)
{
    return static_cast<int64_t>(text.size());
}

// An empty prefix begins every text, so callers must rule out an empty query text first; the same
// goes for mv_find, which finds an empty part at 0.
bool mv_beginsWith(std::u16string_view text, std::u16string_view prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The position of the first occurrence, or -1.
int64_t mv_find(std::u16string_view text, std::u16string_view part)
{
    size_t found = text.find(part);
    return found == std::u16string_view::npos ? -1 : static_cast<int64_t>(found);
}

int64_t mv_clamp(int64_t value, int64_t low, int64_t high)
{
    return std::min(high, std::max(low, value));
}

// Keeps the better of two outcomes for one query text: the first match, or a strictly higher
// score, so an earlier field wins a tie.
struct BestField {
    MVTrackSearchFieldScore score = MVTrackSearchNoFieldScore;
    int64_t kind = 0;

    void offer(const MVTrackSearchFieldScore& candidate, int64_t fieldKind)
    {
        if (!candidate.matched) {
            return;
        }
        if (!score.matched || candidate.score > score.score) {
            score = candidate;
            kind = fieldKind;
        }
    }
};

// `forms(f)` gives field f's compared forms, from a document or from the index's packed buffer.
template <typename Forms>
BestField mv_bestField(const Forms& forms, std::u16string_view normalizedText, std::u16string_view compactText)
{
    BestField best;
    for (size_t field = 0; field < MVTrackSearchFieldCount; ++field) {
        // The position of a field is taken as its kind, so a document's fields must stay in the
        // order of the field kind constants (title 0 to recording device 3), or scores get another
        // field's weight.
        const auto kind = static_cast<int64_t>(field);
        best.offer(MVTrackSearchEvaluateField(kind, forms(field), normalizedText, compactText), kind);
    }
    return best;
}

// What scoring one track yields, without the track itself: the callers pair it with the document.
struct DirectOutcome {
    int64_t fieldKind = 0;
    int64_t matchKind = 0;
    int64_t score = 0;
};

// The normalized form of a compact token: prepared once per query, derived here for a query
// made by hand.
std::u16string mv_normalizedToken(const MVTrackSearchQuery& query, size_t i)
{
    // Equal sizes mean the prepared forms line up with the tokens; otherwise index i could lie
    // past their end.
    if (query.normalizedCompactTokens.size() == query.compactTokens.size()) {
        return query.normalizedCompactTokens[i];
    }
    return MVTrackSearchNormalizedStringInternal(query.compactTokens[i]);
}

// The lists a track must be in to match directly. A direct match puts each compact token (the
// whole compact query for one word) inside a key of the track, so every bigram of it, or its one
// unit, is in the index under that track.
std::vector<const MVTrackSearchIndex::OrdinalList*> mv_requiredLists(
    const MVTrackSearchQuery& query, const MVTrackSearchIndex& index, bool& possible)
{
    std::vector<const MVTrackSearchIndex::OrdinalList*> lists;
    possible = true;
    // A gram without a list is held by no track, so nothing can match directly. The lists gathered
    // by then no longer matter, and the caller must look at `possible` before using them. A gram
    // that occurs twice adds its list once.
    auto require = [&](const MVTrackSearchIndex::OrdinalList* list) {
        if (list == nullptr) {
            possible = false;
        } else if (std::find(lists.begin(), lists.end(), list) == lists.end()) {
            lists.push_back(list);
        }
    };
    auto requireText = [&](std::u16string_view text) {
        if (text.size() == 1) {
            require(index.documentOrdinalsForUnit(text[0]));
        }
        for (uint32_t key : MVTrackSearchBigramsForString(text)) {
            require(index.documentOrdinalsForBigramKey(key));
        }
    };
    // With several words, even a match of the whole query counts only when every word matches too,
    // so the words' own grams are enough. Bigrams of the joined query would ask too much: "ab cd"
    // compacts to "abcd", whose "bc" is missing from a track that holds "ab" in its title and "cd"
    // in its playlist name.
    if (query.compactTokens.size() >= 2) {
        for (size_t i = 0; i < query.compactTokens.size(); ++i) {
            const std::u16string& token = query.compactTokens[i];
            // A token whose normalized form compacts to something else could match through that
            // form: it narrows nothing.
            if (MVTrackSearchCompactStringInternal(mv_normalizedToken(query, i)) == token) {
                requireText(token);
            }
        }
    } else {
        requireText(query.compactQuery);
    }
    return lists;
}

// Ordinals present in every list (lists sorted ascending); the shortest list leads.
std::vector<uint32_t> mv_intersection(std::vector<const MVTrackSearchIndex::OrdinalList*> lists)
{
    // The result can be no longer than the shortest list, so leading with it keeps the searches
    // few. `lists` must hold at least one list, as the next loop reads the first without a check;
    // the caller scans all documents instead when there is none.
    std::sort(lists.begin(), lists.end(), [](auto* a, auto* b) { return a->size() < b->size(); });
    std::vector<uint32_t> result;
    std::vector<size_t> cursors(lists.size(), 0);
    for (uint32_t ordinal : *lists[0]) {
        bool everywhere = true;
        for (size_t i = 1; i < lists.size() && everywhere; ++i) {
            const auto& list = *lists[i];
            // The leading ordinals ascend, so each search can start where the last one in that
            // list stopped. This relies on every list being sorted; the result is ascending for
            // the same reason.
            auto at = std::lower_bound(list.begin() + static_cast<std::ptrdiff_t>(cursors[i]), list.end(), ordinal);
            cursors[i] = static_cast<size_t>(at - list.begin());
            everywhere = at != list.end() && *at == ordinal;
        }
        if (everywhere) {
            result.push_back(ordinal);
        }
    }
    return result;
}

} // namespace

// Fuzzy matching is for a single word of at least three UTF-16 units, made of letters and digits
// only, that folds to ASCII without changing length. With one or two units, a single allowed edit
// would make almost any short word a match.
bool MVTrackSearchAllowsFuzzyForCompactQuery(
    const std::u16string& compactQuery, const std::vector<std::u16string>& tokens)
{
    if (compactQuery.size() < 3 || tokens.size() != 1) {
        return false;
    }
    size_t offset = 0;
    while (offset < compactQuery.size()) {
        char32_t codePoint = compactQuery[offset];
        size_t step = 1;
        // A high surrogate followed by a low one is a single character and is tested as a whole,
        // then both units are skipped. An unpaired surrogate is tested as it stands.
        if (offset + 1 < compactQuery.size() && (codePoint & 0xFC00) == 0xD800
            && (compactQuery[offset + 1] & 0xFC00) == 0xDC00) {
            codePoint = MVTextFirstCodePoint(std::u16string_view(compactQuery).substr(offset, 2));
            step = 2;
        }
        if (!MVTextIsAlphanumeric(codePoint)) {
            return false;
        }
        offset += step;
    }
    std::u16string folded = MVTrackSearchFoldedString(compactQuery);
    if (folded.size() != compactQuery.size()) {
        return false;
    }
    return std::all_of(folded.begin(), folded.end(), [](char16_t unit) { return unit < 0x80; });
}

int64_t MVTrackSearchFieldWeight(int64_t fieldKind)
{
    // The weights order fields within one kind of match. They differ by at most 180, while an
    // exact match starts 1000 above a prefix, so an exact recording device still beats a title
    // that merely begins with the query.
    switch (fieldKind) {
    case MVTrackSearchFieldKindTitle:
        return 300;
    case MVTrackSearchFieldKindFileName:
        return 260;
    case MVTrackSearchFieldKindPlaylistName:
        return 180;
    default:
        return 120;
    }
}

int64_t MVTrackSearchLengthBonus(std::u16string_view text, std::u16string_view compactQuery, int64_t maximum)
{
    // Each unit of difference costs 6, down to zero and never below. With a maximum of 96, a text
    // five units longer than the query gets 96 - 30 = 66, and from 16 units on it gets nothing.
    int64_t difference = std::llabs(mv_length(text) - mv_length(compactQuery));
    return maximum - std::min(maximum, 6 * difference);
}

MVTrackSearchFieldScore MVTrackSearchEvaluateField(
    const MVTrackSearchFieldIndex* field, std::u16string_view q, std::u16string_view c)
{
    if (field == nullptr) {
        return MVTrackSearchNoFieldScore;
    }
    return MVTrackSearchEvaluateField(field->kind,
        MVTrackSearchIndex::FieldForms{field->normalized, field->compact, field->pinyinFull, field->pinyinInitials}, q,
        c);
}

// Tries the kinds of match from the highest base score to the lowest and returns the first that
// holds, which is also the best this field can give. `q` is the normalized query text and `c` the
// compact one; the romanised forms are compared with `c` alone. Reordering the checks would change
// scores, not just speed.
MVTrackSearchFieldScore MVTrackSearchEvaluateField(
    int64_t kind, const MVTrackSearchIndex::FieldForms& forms, std::u16string_view q, std::u16string_view c)
{
    if (c.empty()) {
        return MVTrackSearchNoFieldScore;
    }
    const int64_t w = MVTrackSearchFieldWeight(kind);
    const int64_t l = mv_length(c);
    const std::u16string_view n = forms.normalized;
    const std::u16string_view compact = forms.compact;
    const std::u16string_view p = forms.pinyinFull;
    const std::u16string_view i = forms.pinyinInitials;

    if ((!n.empty() && n == q) || (!compact.empty() && compact == c)) {
        return MVTrackSearchFieldScoreMake(
            true, MVTrackSearchMatchKindExact, w + 9000 + MVTrackSearchLengthBonus(compact, c, 96));
    }
    // The check on `q` is needed because it can be empty while `c` is not, and an empty text would
    // count as a prefix of every field.
    if ((!n.empty() && !q.empty() && mv_beginsWith(n, q)) || (!compact.empty() && mv_beginsWith(compact, c))) {
        return MVTrackSearchFieldScoreMake(true, MVTrackSearchMatchKindPrefix, w + 8000 + std::min<int64_t>(88, 8 * l));
    }
    if (!p.empty()) {
        if (p == c) {
            return MVTrackSearchFieldScoreMake(
                true, MVTrackSearchMatchKindPinyin, w + 7250 + MVTrackSearchLengthBonus(p, c, 64));
        }
        if (mv_beginsWith(p, c)) {
            return MVTrackSearchFieldScoreMake(
                true, MVTrackSearchMatchKindPinyin, w + 7000 + std::min<int64_t>(72, 6 * l));
        }
        // A single unit must begin the romanised text to count; found further in, it would match
        // far too much. An earlier position scores higher: a four-unit query at position 3 of a
        // ten-unit text adds 20 + 49 + 0, and from position 13 on the position adds nothing. A
        // title found this way can outscore a recording device whose romanised form begins with
        // the query.
        if (int64_t position = l >= 2 ? mv_find(p, c) : -1; position >= 0) {
            return MVTrackSearchFieldScoreMake(true, MVTrackSearchMatchKindPinyin,
                w + 6825 + std::min<int64_t>(54, 5 * l) + std::max<int64_t>(0, 64 - 5 * position)
                    + MVTrackSearchLengthBonus(p, c, 36));
        }
    }
    if (!i.empty()) {
        if (i == c) {
            return MVTrackSearchFieldScoreMake(
                true, MVTrackSearchMatchKindInitials, w + 6650 + MVTrackSearchLengthBonus(i, c, 48));
        }
        // One unit counts here only when it is the whole of the initials, which the check above
        // has handled.
        if (l >= 2 && mv_beginsWith(i, c)) {
            return MVTrackSearchFieldScoreMake(
                true, MVTrackSearchMatchKindInitials, w + 6400 + std::min<int64_t>(48, 5 * l));
        }
        if (int64_t position = l >= 2 ? mv_find(i, c) : -1; position >= 0) {
            return MVTrackSearchFieldScoreMake(true, MVTrackSearchMatchKindInitials,
                w + 6150 + std::min<int64_t>(36, 4 * l) + std::max<int64_t>(0, 48 - 6 * position)
                    + MVTrackSearchLengthBonus(i, c, 28));
        }
    }
    // Tested last because its base of 5000 lies below every romanised match. Here one unit is
    // enough, so a one-letter query still finds the tracks that contain it.
    if ((!n.empty() && !q.empty() && mv_find(n, q) >= 0) || (!compact.empty() && mv_find(compact, c) >= 0)) {
        return MVTrackSearchFieldScoreMake(
            true, MVTrackSearchMatchKindContains, w + 5000 + std::min<int64_t>(54, 4 * l));
    }
    return MVTrackSearchNoFieldScore;
}

// Edits allowed by query length: one up to 4 units, two from 5 to 8, three beyond that.
int64_t MVTrackSearchMaximumFuzzyDistanceForQuery(std::u16string_view compactQuery)
{
    if (compactQuery.size() <= 4) {
        return 1;
    }
    return compactQuery.size() <= 8 ? 2 : 3;
}

// Counts insertions, deletions, substitutions and swaps of neighbouring units, each as one edit;
// "nihoa" is one swap away from "nihao". A swapped pair is not edited again, so "ca" to "abc"
// costs 3. A result above `bound` only means too far and need not be the true distance.
size_t MVTrackSearchBoundedDamerauLevenshteinDistance(std::u16string_view a, std::u16string_view b, size_t bound)
{
    const size_t n = a.size();
    const size_t m = b.size();
    if (n == 0) {
        return m;
    }
    if (m == 0) {
        return n;
    }
    // Each edit changes the length by at most one, so a gap wider than the bound already settles
    // it.
    if ((n > m ? n - m : m - n) > bound) {
        return bound + 1;
    }
    // Three rows per thread, reused: candidates are short and many.
    thread_local std::vector<size_t> storage;
    // Old contents may remain in the rows, but each row is written before it is read. If memory
    // runs out, the pair counts as too far apart and the search goes on.
    try {
        storage.resize(3 * (m + 1));
    } catch (const std::bad_alloc&) {
        return bound + 1;
    }
    size_t* beforePrevious = storage.data();
    size_t* previous = beforePrevious + (m + 1);
    size_t* current = previous + (m + 1);
    for (size_t k = 0; k <= m; ++k) {
        previous[k] = k;
    }
    for (size_t i = 1; i <= n; ++i) {
        current[0] = i;
        size_t rowMinimum = i;
        for (size_t k = 1; k <= m; ++k) {
            const size_t cost = a[i - 1] == b[k - 1] ? 0 : 1;
            size_t entry = std::min({previous[k] + 1, current[k - 1] + 1, previous[k - 1] + cost});
            // The last two units of both prefixes are each other's reverse, so the swap continues
            // from two rows up and two columns back. `beforePrevious` holds a filled row only from
            // the second row on, hence i > 1.
            if (i > 1 && k > 1 && a[i - 1] == b[k - 2] && a[i - 2] == b[k - 1]) {
                entry = std::min(entry, beforePrevious[k - 2] + 1);
            }
            current[k] = entry;
            rowMinimum = std::min(rowMinimum, entry);
        }
        // No later row can come back under the bound. A swap skips a row, but row minimums rise by
        // at most one per row, so the row before this one is already at the bound or above, and
        // the swap adds one more.
        if (rowMinimum > bound) {
            return bound + 1;
        }
        // The three rows change places instead of being copied. After the last turn `previous` is
        // the finished row, which is why the result is read from there.
        size_t* recycled = beforePrevious;
        beforePrevious = previous;
        previous = current;
        current = recycled;
    }
    return previous[m];
}

size_t MVTrackSearchCommonPrefixLength(std::u16string_view a, std::u16string_view b)
{
    size_t length = 0;
    while (length < a.size() && length < b.size() && a[length] == b[length]) {
        ++length;
    }
    return length;
}

namespace {

// Scores one track from its field forms. The whole query must match a field, or, with several
// words, each word must match some field, not necessarily the same one. A one-word query gains its
// word bonus as well: a playable track whose title equals it gets 9396 + 156 + 20 = 9572.
template <typename Forms>
std::optional<DirectOutcome> mv_bestDirectMatch(const Forms& forms, bool playable, const MVTrackSearchQuery& query)
{
    const BestField whole = mv_bestField(forms, query.normalizedQuery, query.compactQuery);

    int64_t bonus = 0;
    bool allWordsMatched = !query.compactTokens.empty();
    int64_t wordField = 0;
    int64_t bestWordScore = std::numeric_limits<int64_t>::min();
    for (size_t t = 0; t < query.compactTokens.size(); ++t) {
        std::u16string derived;
        const bool prepared = query.normalizedCompactTokens.size() == query.compactTokens.size();
        if (!prepared) {
            derived = mv_normalizedToken(query, t);
        }
        const std::u16string& normalizedToken = prepared ? query.normalizedCompactTokens[t] : derived;
        // A one-word query's word is usually the query itself: its outcome is already known.
        const bool sameAsWhole = query.compactTokens.size() == 1 && query.compactTokens[t] == query.compactQuery
            && normalizedToken == query.normalizedQuery;
        const BestField word = sameAsWhole ? whole : mv_bestField(forms, normalizedToken, query.compactTokens[t]);
        // One missing word settles it for a query of several words. For a single word the
        // whole-query outcome can still stand, just without a bonus.
        if (!word.score.matched) {
            allWordsMatched = false;
            break;
        }
        // A better word match adds more: an exact title gives 9396 / 60 = 156, a one-unit find
        // inside a recording device 5124 / 60 = 85.
        bonus += mv_clamp(word.score.score / 60, 20, 160);
        if (word.score.score > bestWordScore) {
            bestWordScore = word.score.score;
            wordField = word.kind;
        }
    }

    const bool severalWords = query.compactTokens.size() >= 2;
    const int64_t playableBonus = playable ? 20 : 0;
    if (whole.score.matched) {
        // The joined text was found, but some word matches nowhere on its own, so the track is
        // refused.
        if (severalWords && !allWordsMatched) {
            return std::nullopt;
        }
        return DirectOutcome{whole.kind, whole.score.matchKind, whole.score.score + bonus + playableBonus};
    }
    // The words are spread over the fields, so the base of 4700 stays under that of a whole match.
    // The field of the best single word gives the weight: a four-letter word beginning the title
    // (8332, bonus 138) and one equal to the playlist name (9276, bonus 154) make 180 + 4700 + 292
    // = 5172 before the playable bonus.
    if (severalWords && allWordsMatched) {
        return DirectOutcome{wordField, MVTrackSearchMatchKindContains,
            MVTrackSearchFieldWeight(wordField) + 4700 + bonus + playableBonus};
    }
    return std::nullopt;
}

} // namespace

// Scores a single document from its own fields, with no index involved. matchesForQuery applies
// the same scoring to the index's packed forms, so both agree as long as those hold the same text.
std::optional<MVTrackSearchScoredDocument> MVTrackSearchMatcher::bestDirectMatchForDocument(
    const MVTrackSearchDocumentPtr& document, const MVTrackSearchQuery& query)
{
    if (!document || query.compactQuery.empty()) {
        return std::nullopt;
    }
    auto forms = [&](size_t field) {
        const MVTrackSearchFieldIndex& index = document->fields[field];
        return MVTrackSearchIndex::FieldForms{index.normalized, index.compact, index.pinyinFull, index.pinyinInitials};
    };
    auto outcome = mv_bestDirectMatch(forms, document->playable, query);
    if (!outcome) {
        return std::nullopt;
    }
    return MVTrackSearchScoredDocument{document, outcome->fieldKind, outcome->matchKind, outcome->score};
}

// Picks the tracks worth measuring by counting how many of the query's bigrams each one holds.
// Ordinals marked in `excluded` are left out. A track that shares no bigram with the query is not
// considered, however close its text.
std::vector<int64_t> MVTrackSearchMatcher::fuzzyCandidateDocumentOrdinalsForQuery(
    const MVTrackSearchQuery& query, const MVTrackSearchIndex& index, const std::vector<bool>& excluded)
{
    const std::vector<uint32_t> bigrams = MVTrackSearchBigramsForString(query.compactQuery);
    if (bigrams.empty()) {
        return {};
    }
    std::vector<uint32_t> counts(index.ordinalLimit(), 0);
    std::vector<uint32_t> counted;
    for (uint32_t bigram : bigrams) {
        const MVTrackSearchIndex::OrdinalList* ordinals = index.documentOrdinalsForBigramKey(bigram);
        if (ordinals == nullptr) {
            continue;
        }
        for (uint32_t ordinal : *ordinals) {
            if (ordinal < excluded.size() && excluded[ordinal]) {
                continue;
            }
            if (ordinal >= counts.size()) {
                continue;
            }
            // A list holds an ordinal once, so the count is the number of query bigrams found in
            // the track. `counted` notes each ordinal at its first hit, which saves a pass over
            // the whole table later.
            if (counts[ordinal]++ == 0) {
                counted.push_back(ordinal);
            }
        }
    }
    if (counted.empty()) {
        return {};
    }
    // A third of the bigrams, rounded down but at least one: six bigrams ask for two, two bigrams
    // for one.
    const uint32_t threshold = std::max<uint32_t>(1, static_cast<uint32_t>(bigrams.size() / 3));
    std::vector<uint32_t> reaching;
    for (uint32_t ordinal : counted) {
        if (counts[ordinal] >= threshold) {
            reaching.push_back(ordinal);
        }
    }
    // Most shared bigrams first, then the lower ordinal. The second rule fixes the order of ties,
    // so the cut below keeps the same tracks each time.
    std::sort(reaching.begin(), reaching.end(),
        [&](uint32_t a, uint32_t b) { return counts[a] != counts[b] ? counts[a] > counts[b] : a < b; });
    if (reaching.size() > kMaximumFuzzyCandidates) {
        reaching.resize(kMaximumFuzzyCandidates);
    }
    return std::vector<int64_t>(reaching.begin(), reaching.end());
}

// Finds the closest text among the compact fields and their compact words; the romanised forms
// take no part. Returns nothing when every text is further away than the query's length allows.
std::optional<MVTrackSearchScoredDocument> MVTrackSearchMatcher::bestFuzzyMatchForDocument(
    const MVTrackSearchDocumentPtr& document, const MVTrackSearchQuery& query)
{
    if (!document || !query.allowsFuzzy || query.compactQuery.empty()) {
        return std::nullopt;
    }
    const std::u16string& c = query.compactQuery;
    const int64_t l = mv_length(c);
    const int64_t d = MVTrackSearchMaximumFuzzyDistanceForQuery(c);
    int64_t bestDistance = d + 1;
    int64_t bestKind = 0;
    int64_t bestWeight = 0;
    int64_t bestPrefix = 0;
    std::vector<const std::u16string*> candidates;
    for (const MVTrackSearchFieldIndex& field : document->fields) {
        const int64_t weight = MVTrackSearchFieldWeight(field.kind);
        candidates.clear();
        // Drops empty and repeated texts within one field, as a one-word field equals its only
        // token. The pointers refer to the document's strings, so the document must stay alive and
        // unchanged meanwhile.
        auto add = [&](const std::u16string& text) {
            if (text.empty()) {
                return;
            }
            for (const std::u16string* existing : candidates) {
                if (*existing == text) {
                    return;
                }
            }
            candidates.push_back(&text);
        };
        add(field.compact);
        for (const std::u16string& token : field.compactTokens) {
            add(token);
        }
        for (const std::u16string* candidate : candidates) {
            if (std::llabs(mv_length(*candidate) - l) > d + 3) {
                continue;
            }
            const auto distance = static_cast<int64_t>(
                MVTrackSearchBoundedDamerauLevenshteinDistance(c, *candidate, static_cast<size_t>(d)));
            if (distance > d) {
                continue;
            }
            const auto prefix = static_cast<int64_t>(MVTrackSearchCommonPrefixLength(c, *candidate));
            // Fewer edits win, then the heavier field, then the longer common prefix. A full tie
            // keeps the earlier candidate.
            if (distance < bestDistance || (distance == bestDistance && weight > bestWeight)
                || (distance == bestDistance && weight == bestWeight && prefix > bestPrefix)) {
                bestDistance = distance;
                bestKind = field.kind;
                bestWeight = weight;
                bestPrefix = prefix;
            }
        }
    }
    if (bestDistance > d) {
        return std::nullopt;
    }
    const double closeness
        = 260.0 * (1.0 - static_cast<double>(bestDistance) / static_cast<double>(std::max<int64_t>(1, l)));
    // "nihoa" against a title "nihao" is one edit in five units with three in common at the start:
    // 300 + 3200 + 208 + 30 = 3738, or 3758 when playable. The sum cannot exceed 3840, so a fuzzy
    // match always ranks below a direct one.
    const int64_t score = bestWeight + 3200 + std::llround(closeness) + std::min<int64_t>(60, 10 * bestPrefix)
        + (document->playable ? 20 : 0);
    return MVTrackSearchScoredDocument{document, bestKind, MVTrackSearchMatchKindFuzzy, score};
}

std::vector<MVTrackSearchScoredDocument> MVTrackSearchMatcher::matchesForQuery(
    const MVTrackSearchQuery& query, const MVTrackSearchIndex& index)
{
    std::vector<MVTrackSearchScoredDocument> matches;
    if (query.compactQuery.empty() || index.documents().empty()) {
        return matches;
    }
    std::vector<bool> excluded(index.ordinalLimit(), false);
    const auto& documents = index.documents();
    // Scores from the index's packed forms; the document itself is read only for a match.
    auto considerPosition = [&](size_t position) {
        auto forms = [&](size_t field) { return index.fieldForms(position, field); };
        const MVTrackSearchDocumentPtr& document = documents[position];
        if (auto outcome = mv_bestDirectMatch(forms, document->playable, query)) {
            // Keeps the fuzzy pass from adding the same track again. The table is indexed by
            // stable ordinal, not by position, as the two can differ.
            excluded[static_cast<size_t>(document->stableOrdinal)] = true;
            matches.push_back({document, outcome->fieldKind, outcome->matchKind, outcome->score});
        }
    };

    // Only tracks in every required list can match directly; the rest are never scored.
    bool possible = true;
    std::vector<const MVTrackSearchIndex::OrdinalList*> lists = mv_requiredLists(query, index, possible);
    // Possible but without lists means that no word could narrow the search, so every document is
    // scored. When a gram is missing from the index, both branches are skipped and only the fuzzy
    // pass remains.
    if (possible && lists.empty()) {
        for (size_t position = 0; position < documents.size(); ++position) {
            considerPosition(position);
        }
    } else if (possible) {
        for (uint32_t ordinal : mv_intersection(std::move(lists))) {
            const int64_t position = index.positionForOrdinal(ordinal);
            if (position >= 0) {
                considerPosition(static_cast<size_t>(position));
            }
        }
    }

    // Must follow the direct pass, which fills `excluded`.
    if (query.allowsFuzzy) {
        for (int64_t ordinal : fuzzyCandidateDocumentOrdinalsForQuery(query, index, excluded)) {
            if (auto match = bestFuzzyMatchForDocument(index.documentWithStableOrdinal(ordinal), query)) {
                matches.push_back(std::move(*match));
            }
        }
    }
    return matches;
}
