/*
 * Leads a search from playlists to ranked results. Playlists are first flattened into plain
 * records, from which the builder makes the index; a query text is then brought into its
 * normalized, compact and token forms, matched against the index and ranked. No state is kept
 * between calls: the index and the query carry everything from one step to the next.
 */
#include "search/MVTrackSearchEngine.h"

#include "foundation/MVLocalization.h"
#include "library/MVTrackDisplayTitles.h"
#include "platform/MVText.h"
#include "search/MVTrackSearchIndexBuilder.h"
#include "search/MVTrackSearchMatcher.h"
#include "search/MVTrackSearchRanker.h"
#include "search/MVTrackSearchSnapshot.h"
#include "search/MVTrackSearchText.h"

std::vector<MVTrackSearchSourceSnapshot> MVTrackSearchEngine::snapshotRecordsWithPlaylists(
    const std::vector<MVPlaylistPtr>& playlists)
{
    std::vector<MVTrackSearchSourceSnapshot> records;
    int64_t ordinal = 0;
    // The index counts null playlists too, so playlistIndex remains the position in the caller's
    // vector.
    for (size_t playlistIndex = 0; playlistIndex < playlists.size(); ++playlistIndex) {
        const MVPlaylistPtr& playlist = playlists[playlistIndex];
        if (!playlist) {
            continue;
        }
        // The Temporary playlist is named in the interface language of the moment, as the
        // sidebar names it; the index is built again when the language changes.
        const std::string name = playlist->isTemporary() ? MVLocalizedPair("临时", "Temporary") : playlist->name();
        const std::string& identifier = playlist->playlistID();
        const auto& items = playlist->items();
        for (size_t trackIndex = 0; trackIndex < items.size(); ++trackIndex) {
            // A null item still gets a record, without a file URL and not playable, so that
            // trackIndex matches the position in the playlist.
            const MVPlaylistItem* item = items[trackIndex].get();
            MVTrackSearchSourceSnapshot record;
            record.title = MVTrackDisplayTitleForPlaylistItem(item);
            record.playlistName = name;
            record.subtitle = MVTrackSearchSubtitleForItem(item, name);
            record.playlistIdentifier = identifier;
            record.fileURL = item ? item->resolvedFileURL() : std::nullopt;
            record.playlistIndex = static_cast<int64_t>(playlistIndex);
            record.trackIndex = static_cast<int64_t>(trackIndex);
            // Ordinals run on across playlists without gaps: with three tracks in the first and
            // two in the second, the second gets 3 and 4. The index later finds documents by this
            // number.
            record.stableOrdinal = ordinal++;
            record.playable = item && item->isPlayable();
            record.recordingDevice = MVTrackSearchRecordingDeviceText(item);
            records.push_back(std::move(record));
        }
    }
    return records;
}

MVTrackSearchIndexPtr MVTrackSearchEngine::buildIndexWithSnapshotRecords(
    const std::vector<MVTrackSearchSourceSnapshot>& records)
{
    return MVTrackSearchIndexBuilder::buildIndexWithSnapshotRecords(records);
}

MVTrackSearchIndexPtr MVTrackSearchEngine::buildIndexWithPlaylists(const std::vector<MVPlaylistPtr>& playlists)
{
    // Does both steps on the calling thread, so the playlists must not change during the call;
    // callers that build elsewhere take the records first.
    return buildIndexWithSnapshotRecords(snapshotRecordsWithPlaylists(playlists));
}

MVTrackSearchQuery MVTrackSearchEngine::preparedQueryForString(std::string_view text)
{
    MVTrackSearchQuery query;
    query.originalQuery = std::string(text);
    const std::u16string original = MVTextUTF16FromUTF8(text);
    query.normalizedQuery = MVTrackSearchNormalizedStringInternal(original);
    // Removes only spaces, as normalization has already run: a normalized "abc 12" becomes
    // "abc12".
    for (char16_t unit : query.normalizedQuery) {
        if (unit != u' ') {
            query.compactQuery.push_back(unit);
        }
    }
    // Tokens are taken from the original text, not from the normalized form, so each compact token
    // is normalized separately below.
    query.tokens = MVTrackSearchTokensInternal(original);
    query.compactTokens = MVTrackSearchCompactTokensFromTokens(query.tokens);
    for (const std::u16string& token : query.compactTokens) {
        query.normalizedCompactTokens.push_back(MVTrackSearchNormalizedStringInternal(token));
    }
    // Has to come last, because the decision reads both the compact query and the tokens filled in
    // above.
    query.allowsFuzzy = MVTrackSearchAllowsFuzzyForCompactQuery(query.compactQuery, query.tokens);
    return query;
}

std::vector<MVTrackSearchResult> MVTrackSearchEngine::searchIndex(
    const MVTrackSearchIndexPtr& index, std::string_view text, size_t maximumResults)
{
    const MVTrackSearchQuery query = preparedQueryForString(text);
    // An empty compact query has nothing to match, and the index is dereferenced below, so both
    // cases end here with no results.
    if (query.compactQuery.empty() || !index) {
        return {};
    }
    return MVTrackSearchRanker::rankedResultsFromMatches(
        MVTrackSearchMatcher::matchesForQuery(query, *index), maximumResults);
}

std::string MVTrackSearchEngine::normalizedSearchString(std::string_view text)
{
    // Uses the same normalizer as preparedQueryForString, so the result is the UTF-8 form of that
    // query's normalizedQuery.
    return MVTextUTF8FromUTF16(MVTrackSearchNormalizedStringInternal(MVTextUTF16FromUTF8(text)));
}

std::string MVTrackSearchEngine::compactSearchString(std::string_view text)
{
    return MVTextUTF8FromUTF16(MVTrackSearchCompactStringInternal(MVTextUTF16FromUTF8(text)));
}
