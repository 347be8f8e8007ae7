#pragma once

// The one word shown for a file's container (M4A, MKA, "E-AC-3", …), worked out from FFmpeg's
// short input-format name (often a comma list such as "mov,mp4,m4a,3gp,3g2,mj2") and the
// file's extension. Pure functions; any thread (the label table is built once).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The format name lower-cased and split at ",", pieces trimmed, empty pieces and repeats
// dropped, order kept. Empty for an empty name.
std::vector<std::string> MVFFmpegContainerTokens(std::string_view formatShortName);
// Some non-empty candidate is among the tokens; false when either list is empty.
bool MVFFmpegContainerTokensContainAny(
    const std::vector<std::string>& tokens, const std::vector<std::string>& candidates);
// Trimmed and upper-cased; "" when nothing is left.
std::string MVFFmpegUppercaseTechnicalLabel(std::string_view text);
// "AC-3", "DTS", "TrueHD", "AIFF", … for a known token, else the token upper-cased.
std::string MVFFmpegContainerDisplayLabelForToken(std::string_view token);
// The container name shown to users; "—" when neither the format name nor the file name says anything.
std::string MVFFmpegResolvedContainerDisplayName(std::string_view formatShortName, const std::filesystem::path& file);
// The same function under the name the file probe uses.
std::string MVFFmpegResolvedFormatDisplayName(std::string_view formatShortName, const std::filesystem::path& file);
