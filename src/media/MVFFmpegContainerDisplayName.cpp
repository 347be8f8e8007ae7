/*
 * Turns FFmpeg's short format name and a file's extension into one display word. The format name
 * is split into tokens, and the extension is believed first only where a rule or an equal token
 * backs it, so a misnamed file is labelled by its tokens. Failing that, a preference list picks
 * among the tokens, then the first token serves, and last the extension on its own.
 */
#include "media/MVFFmpegContainerDisplayName.h"

#include <algorithm>
#include <map>

#include "platform/MVText.h"

namespace {

// Keys must be lower case, because the lookup lower-cases its token first.
const std::map<std::string, std::string, std::less<>>& technicalLabels()
{
    static const std::map<std::string, std::string, std::less<>> labels = {
        {"ac3", "AC-3"},
        {"ac4", "AC-4"},
        {"dca", "DTS"},
        {"dts", "DTS"},
        {"dtshd", "DTS-HD"},
        {"eac3", "E-AC-3"},
        {"ec3", "E-AC-3"},
        {"matroska", "Matroska"},
        {"mka", "MKA"},
        {"mlp", "MLP"},
        {"thd", "TrueHD"},
        {"truehd", "TrueHD"},
    };
    return labels;
}

// Order matters: the first entry found among the tokens wins. For "mov,mp4,m4a,3gp,3g2,mj2"
// without a backed extension the answer is M4A, since "m4a" stands before "mp4".
const std::vector<std::string> kPreferredTokens
    = {"aiff", "aif", "aifc", "m4a", "mp4", "webm", "ogg", "ac4", "eac3", "ac3", "dtshd", "dts", "truehd", "mlp"};

// A rule applies when the file's extension is in `extensions` and at least one format token is in
// `tokens`.
struct ExtensionRule {
    std::vector<std::string> extensions;
    std::vector<std::string> tokens;
    std::string result; // empty: the extension upper-cased
};

// These rules cover extensions that may not be tokens themselves: "m4b" is backed by the "mov"
// token and shows as M4B. Entries must be lower case. No extension stands in two rules, so the
// order of the rules has no effect.
const std::vector<ExtensionRule>& extensionRules()
{
    static const std::vector<ExtensionRule> rules = {
        {{"aif", "aiff", "aifc"}, {"aif", "aiff", "aifc"}, "AIFF"},
        {{"mov", "mp4", "m4a", "m4b", "m4p", "3gp", "3g2", "mj2"}, {"mov", "mp4", "m4a", "3gp", "3g2", "mj2"}, ""},
        {{"ogg", "oga", "opus"}, {"ogg"}, ""},
        {{"webm", "mka", "mkv"}, {"matroska", "webm"}, ""},
        {{"ec3", "eac3"}, {"eac3", "ec3"}, "E-AC-3"},
        {{"truehd", "thd"}, {"truehd"}, "TrueHD"},
        {{"dtshd"}, {"dtshd", "dts"}, "DTS-HD"},
    };
    return rules;
}

std::string trimmedLowercase(std::string_view text)
{
    return MVTextLowercase(MVTextTrimmingWhitespaceAndNewlines(text));
}

// The path's extension without the dot: "" for none and for a dot file such as ".flac".
std::string pathExtension(const std::filesystem::path& file)
{
    // A name ending in a dot has "." as its extension, which the size test also turns into "".
    const std::string extension = file.extension().string();
    return extension.size() > 1 ? extension.substr(1) : std::string();
}

} // namespace

std::vector<std::string> MVFFmpegContainerTokens(std::string_view formatShortName)
{
    std::vector<std::string> tokens;
    const std::string lowered = MVTextLowercase(formatShortName);
    size_t begin = 0;
    // The bound includes the size itself: after a trailing comma `begin` equals it, and substr
    // there is valid and gives an empty piece, which is dropped. "mov, mp4,,mov" yields "mov" and
    // "mp4".
    while (begin <= lowered.size()) {
        const size_t comma = lowered.find(',', begin);
        const size_t end = comma == std::string::npos ? lowered.size() : comma;
        std::string token = MVTextTrimmingWhitespaceAndNewlines(std::string_view(lowered).substr(begin, end - begin));
        if (!token.empty() && std::find(tokens.begin(), tokens.end(), token) == tokens.end()) {
            tokens.push_back(std::move(token));
        }
        if (comma == std::string::npos) {
            break;
        }
        begin = comma + 1;
    }
    return tokens;
}

bool MVFFmpegContainerTokensContainAny(
    const std::vector<std::string>& tokens, const std::vector<std::string>& candidates)
{
    return std::any_of(candidates.begin(), candidates.end(), [&](const std::string& candidate) {
        return !candidate.empty() && std::find(tokens.begin(), tokens.end(), candidate) != tokens.end();
    });
}

std::string MVFFmpegUppercaseTechnicalLabel(std::string_view text)
{
    return MVTextUppercase(MVTextTrimmingWhitespaceAndNewlines(text));
}

std::string MVFFmpegContainerDisplayLabelForToken(std::string_view token)
{
    const std::string key = trimmedLowercase(token);
    if (key.empty()) {
        return {};
    }
    const auto& labels = technicalLabels();
    if (const auto found = labels.find(key); found != labels.end()) {
        return found->second;
    }
    // The AIFF spellings share one label; plain upper-casing would show AIF or AIFC for two of
    // them.
    if (key == "aif" || key == "aiff" || key == "aifc") {
        return "AIFF";
    }
    return MVFFmpegUppercaseTechnicalLabel(key);
}

std::string MVFFmpegResolvedContainerDisplayName(std::string_view formatShortName, const std::filesystem::path& file)
{
    const std::vector<std::string> tokens = MVFFmpegContainerTokens(formatShortName);
    const std::string rawExtension = pathExtension(file);
    const std::string extension = trimmedLowercase(rawExtension);

    if (!extension.empty()) {
        for (const ExtensionRule& rule : extensionRules()) {
            const bool extensionMatches
                = std::find(rule.extensions.begin(), rule.extensions.end(), extension) != rule.extensions.end();
            // Both halves must agree. A file named song.m4a whose format is "mp3" matches no rule
            // and ends up as MP3 through its first token.
            if (extensionMatches && MVFFmpegContainerTokensContainAny(tokens, rule.tokens)) {
                return rule.result.empty() ? MVTextUppercase(extension) : rule.result;
            }
        }
        // Covers formats without a rule whose extension equals a token, such as "flac" with
        // "flac".
        if (std::find(tokens.begin(), tokens.end(), extension) != tokens.end()) {
            return MVFFmpegContainerDisplayLabelForToken(extension);
        }
    }
    for (const std::string& preferred : kPreferredTokens) {
        if (std::find(tokens.begin(), tokens.end(), preferred) != tokens.end()) {
            return MVFFmpegContainerDisplayLabelForToken(preferred);
        }
    }
    // With no tokens an empty string goes in and an empty label comes out, which leads on to the
    // extension.
    if (std::string label = MVFFmpegContainerDisplayLabelForToken(tokens.empty() ? std::string() : tokens.front());
        !label.empty()) {
        return label;
    }
    // Reached when the format name gave no tokens, so here the extension is shown without backing.
    std::string fromExtension = MVFFmpegUppercaseTechnicalLabel(rawExtension);
    return fromExtension.empty() ? "—" : fromExtension;
}

std::string MVFFmpegResolvedFormatDisplayName(std::string_view formatShortName, const std::filesystem::path& file)
{
    return MVFFmpegResolvedContainerDisplayName(formatShortName, file);
}
