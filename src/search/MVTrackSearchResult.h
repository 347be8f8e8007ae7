/*
 * Carries a hit's texts, location and playable flag by value, so it stays usable after the
 * document it was built from is gone. The constructor takes its strings by value and moves them
 * into the members; after that only const accessors are offered, though a whole result can still
 * be assigned over.
 */
#pragma once

// One search hit as the interface sees it. An immutable value.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/MVURL.h"

class MVTrackSearchResult {
public:
    // A missing file URL stands as the root folder "/".
    MVTrackSearchResult(std::string title, std::string playlistName, std::string subtitle,
        std::string playlistIdentifier, const std::optional<MVURL>& fileURL, int64_t playlistIndex, int64_t trackIndex,
        bool playable)
        : m_title(std::move(title))
        , m_playlistName(std::move(playlistName))
        , m_subtitle(std::move(subtitle))
        , m_playlistIdentifier(std::move(playlistIdentifier))
        , m_fileURL(fileURL ? *fileURL : MVURL::fileURLWithPath("/", true))
        , m_playlistIndex(playlistIndex)
        , m_trackIndex(trackIndex)
        , m_playable(playable)
    {
    }

    // The text and URL accessors return references into this object, so a caller that outlives it
    // must copy.
    const std::string& title() const { return m_title; }
    const std::string& playlistName() const { return m_playlistName; }
    const std::string& subtitle() const { return m_subtitle; }
    const std::string& playlistIdentifier() const { return m_playlistIdentifier; }
    const MVURL& fileURL() const { return m_fileURL; }
    // Both indexes are returned just as given; no range is checked here.
    int64_t playlistIndex() const { return m_playlistIndex; }
    int64_t trackIndex() const { return m_trackIndex; }
    bool isPlayable() const { return m_playable; }

private:
    std::string m_title;
    std::string m_playlistName;
    std::string m_subtitle;
    std::string m_playlistIdentifier;
    // Never empty, so a missing file cannot be told apart from a real "/" by this value alone.
    MVURL m_fileURL;
    int64_t m_playlistIndex;
    int64_t m_trackIndex;
    bool m_playable;
};
