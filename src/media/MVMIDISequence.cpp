/*
 * Builds the sequence object and tells whether a path looks like MIDI. That check goes by the
 * extension first and reads the file's first bytes only when the extension does not match. Loading
 * does not run the check: it reads the whole file and hands the bytes to the parser, whose result
 * it returns.
 */
#include "media/MVMIDISequence.h"

#include <cmath>

#include "media/MVMIDIFileReader.h"

namespace {

constexpr double kDefaultTempoBPM = 120;

// Works on bytes A to Z alone, so the result does not depend on the locale and other bytes pass
// unchanged.
std::string lowercasedASCII(std::string text)
{
    for (char& character : text) {
        if (character >= 'A' && character <= 'Z') {
            character = char(character - 'A' + 'a');
        }
    }
    return text;
}

} // namespace

MVMIDISequence::MVMIDISequence(
    double duration, double initialTempoBPM, std::vector<MVMIDINoteEvent> notes, std::string displayName)
    : m_duration(duration < 0 ? 0 : duration)
    , m_initialTempoBPM(std::isfinite(initialTempoBPM) && initialTempoBPM > 0 ? initialTempoBPM : kDefaultTempoBPM)
    , m_notes(std::move(notes))
    , m_displayName(displayName.empty() ? std::string("MIDI") : std::move(displayName))
{
}

bool MVMIDISequence::fileURLLooksLikeMIDI(const std::filesystem::path& url)
{
    if (url.empty()) {
        return false;
    }
    if (fileURLHasMIDIExtension(url)) {
        return true;
    }
    std::array<uint8_t, 4> magic{};
    // A failed read ends the test here as false, so the zero-filled buffer is not judged.
    return MVMIDISequenceReadHeaderMagic(url, magic)
        && headerLooksLikeMIDI(std::string_view(reinterpret_cast<const char*>(magic.data()), magic.size()));
}

bool MVMIDISequence::fileURLHasMIDIExtension(const std::filesystem::path& url)
{
    // extension() keeps the dot, hence the dots below; a file named just ".mid" has no extension
    // and does not match.
    const std::string extension = lowercasedASCII(url.extension().string());
    return extension == ".mid" || extension == ".midi";
}

bool MVMIDISequence::headerLooksLikeMIDI(std::string_view firstBytes)
{
    return firstBytes.size() >= 4 && firstBytes.substr(0, 4) == "MThd";
}

MVResult<std::shared_ptr<const MVMIDISequence>> MVMIDISequence::sequenceWithContentsOfURL(
    const std::filesystem::path& url)
{
    if (url.empty()) {
        return MVMIDISequenceError(4, std::string("无效的 MIDI 文件路径。"));
    }
    auto bytes = MVMIDIReadWholeFile(url);
    if (!bytes) {
        return bytes.error();
    }
    return MVMIDISequenceFromData(bytes->data(), bytes->size(), MVMIDISequenceDisplayNameForURL(url));
}
