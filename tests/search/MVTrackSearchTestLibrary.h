/*
 * Builds a random but repeatable music library, then derives search queries from it. The word
 * lists feed makeTitle, whose results name playlists, tracks and files in makeLibrary; makeQueries
 * gathers the names and titles of those playlists and passes them through the search text
 * functions to get pinyin, initials, prefixes and typos. Each builder seeds one generator and
 * hands it down by reference, so adding, removing or moving a draw changes what is drawn after it.
 */
#pragma once

// Generated libraries and queries for the track search tests and its benchmark: Chinese,
// Japanese, Korean and accented Latin titles, full-width forms, file names, playlists and
// recording devices, and queries of every kind (titles, pinyin, initials, prefixes, typos,
// misses). Deterministic for a seed.

#include <random>
#include <string>
#include <vector>

#include "library/MVPlaylist.h"
#include "library/MVPlaylistItem.h"
#include "platform/MVText.h"
#include "search/MVTrackSearchText.h"

namespace MVTrackSearchTestLibrary {

inline const std::vector<std::string>& chineseWords()
{
    static const std::vector<std::string> words = {"周末", "夜雨", "晴天", "稻香", "东风破", "青花瓷", "七里香", "告白",
        "气球", "月亮", "代表", "我的心", "后来", "童话", "小幸运", "南山南", "成都", "平凡之路", "光年", "之外",
        "演员", "丑八怪", "说散就散", "红豆", "传奇", "匆匆", "那年", "海阔天空", "光辉岁月", "夜曲", "发如雪",
        "听妈妈的话", "晴", "行走", "长安", "西安", "重庆", "音乐", "现场", "录音"};
    return words;
}

inline const std::vector<std::string>& otherWords()
{
    static const std::vector<std::string> words = {"Crème", "Brûlée", "Déjà", "Vu", "Harbor", "Marlquin", "Beatles",
        "Help", "Song", "Live", "Night", "Café", "Über", "Straße", "Señor", "Niño", "Garçon", "Ｓｏｎｇ", "Ｌｉｖｅ",
        "さくら", "東京", "ガッコウ", "ｶﾞｯｺｳ", "ありがとう", "夢", "사랑", "하루", "Blue", "Moon", "River", "Take",
        "Five", "01", "02", "2024", "Mix", "Remaster", "Demo", "Intro", "Outro", "Kofe", "Кофе", "Ночь", "Ελπίδα"};
    return words;
}

inline const std::vector<std::string>& devices()
{
    // Three of the eight entries are empty, and makeLibrary skips the field for those, so about
    // three tracks in eight have no recording device.
    static const std::vector<std::string> names
        = {"", "", "", "Field Kit", "Sound Devices MixPre-6 II", "ZOOM F6", "TASCAM DR-40X", "Sony PCM-D10"};
    return names;
}

inline std::string pick(std::mt19937& random, const std::vector<std::string>& list)
{
    // The list must not be empty: with size 0 the upper bound size() - 1 wraps to a huge index.
    // The result is a copy, so callers may pass a temporary list.
    return list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(random)];
}

inline std::string makeTitle(std::mt19937& random)
{
    std::string title;
    int words = std::uniform_int_distribution<int>(1, 4)(random);
    bool chinese = std::uniform_int_distribution<int>(0, 2)(random) == 0;
    for (int i = 0; i < words; ++i) {
        std::string word = chinese && i < 2 ? pick(random, chineseWords()) : pick(random, otherWords());
        // The first two words of a Chinese title are joined without a gap; later words come from
        // the mixed list after a space or, one time in five, a dash. Four words can thus give 夜雨晴天
        // Moon - Live.
        if (!title.empty() && !(chinese && i < 2)) {
            title += std::uniform_int_distribution<int>(0, 4)(random) == 0 ? " - " : " ";
        }
        title += word;
    }
    if (std::uniform_int_distribution<int>(0, 9)(random) == 0) {
        title += " (Live)";
    }
    return title;
}

// `trackCount` tracks over playlists of 20 to 400 items.
inline std::vector<MVPlaylistPtr> makeLibrary(size_t trackCount, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<MVPlaylistPtr> playlists;
    size_t made = 0;
    while (made < trackCount) {
        // The last playlist takes what is left and may hold fewer than 20 tracks: for 50 tracks
        // and a first draw of 45 it gets 5. A trackCount of 0 gives no playlists.
        size_t size = std::min(trackCount - made, std::uniform_int_distribution<size_t>(20, 400)(random));
        std::vector<MVPlaylistItemPtr> items;
        for (size_t i = 0; i < size; ++i) {
            MVPlaylistItemArguments arguments;
            std::string title = makeTitle(random);
            if (std::uniform_int_distribution<int>(0, 5)(random) > 0) {
                arguments.title = title;
            }
            arguments.duration = std::uniform_real_distribution<double>(-10, 900)(random);
            arguments.playable = std::uniform_int_distribution<int>(0, 9)(random) > 0;
            std::string device = pick(random, devices());
            if (!device.empty()) {
                arguments.recordingDevice = device;
            }
            // made counts the tracks of finished playlists, so made + i is unique across the
            // library and no two file names are equal, even when titles repeat.
            std::string fileName = std::to_string(made + i) + " " + makeTitle(random) + ".flac";
            items.push_back(
                MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath("/nonexistent/music/" + fileName), arguments));
        }
        std::string name = makeTitle(random);
        playlists.push_back(std::make_shared<MVPlaylist>("playlist-" + std::to_string(playlists.size()), name, false,
            MVPlaylistPlaybackModeSequential, std::move(items)));
        made += size;
    }
    return playlists;
}

// Queries drawn from the library's own titles and names, changed in every way a user might.
inline std::vector<std::string> makeQueries(const std::vector<MVPlaylistPtr>& playlists, size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<std::string> titles;
    for (const auto& playlist : playlists) {
        titles.push_back(playlist->name());
        for (const auto& item : playlist->items()) {
            titles.push_back(item->title().value_or("untitled"));
        }
    }
    std::vector<std::string> queries;
    while (queries.size() < count) {
        const std::string title = pick(random, titles);
        const std::u16string wide = MVTextUTF16FromUTF8(title);
        const std::u16string compact = MVTrackSearchCompactStringInternal(wide);
        // Each case adds exactly one query, so the loop ends with count entries. Some may be
        // empty: a title without Han characters has no pinyin form.
        switch (std::uniform_int_distribution<int>(0, 8)(random)) {
        case 0:
            queries.push_back(title);
            break;
        case 1:
            queries.push_back(MVTextUTF8FromUTF16(MVTrackSearchPinyinFullString(wide)));
            break;
        case 2:
            queries.push_back(MVTextUTF8FromUTF16(MVTrackSearchPinyinInitialsString(wide)));
            break;
        case 3:
            // Lengths run from 1 to compact.size(), in UTF-16 units. The max keeps the modulo from
            // dividing by zero when compact is empty; substr then yields an empty query.
            queries.push_back(
                MVTextUTF8FromUTF16(compact.substr(0, 1 + random() % std::max<size_t>(1, compact.size()))));
            break;
        case 4: { // one typo in a word
            std::vector<std::u16string> tokens = MVTrackSearchTokensInternal(wide);
            std::u16string word = tokens.empty() ? u"zzz" : tokens[random() % tokens.size()];
            // A one-unit word would make the modulo divide by zero. Otherwise at stays below the
            // last index, so at + 1 is valid: harbor with at 2 becomes habror.
            if (word.size() >= 2) {
                size_t at = random() % (word.size() - 1);
                std::swap(word[at], word[at + 1]);
            }
            queries.push_back(MVTextUTF8FromUTF16(word));
            break;
        }
        case 5:
            queries.push_back(pick(random, otherWords()) + " " + pick(random, otherWords()));
            break;
        case 6: { // a middle part
            // from stays below the size, since substr throws past the end; near the end the part
            // is shorter than the 2 to 6 units asked for.
            size_t from = compact.empty() ? 0 : random() % compact.size();
            queries.push_back(MVTextUTF8FromUTF16(compact.substr(from, 2 + random() % 5)));
            break;
        }
        case 7:
            queries.push_back(pick(random, {"qqqq", "xylophonic", "zz", "a", "!!", " ", "mojian", "abc"}));
            break;
        default:
            queries.push_back(pick(random, chineseWords()));
            break;
        }
    }
    return queries;
}

} // namespace MVTrackSearchTestLibrary
