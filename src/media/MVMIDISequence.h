#pragma once

// A Standard MIDI File read into what the player needs of it: timed notes, a duration, the
// tempo in force at the start and a display name. Created once by the reader and never changed
// afterwards, so one sequence is shared read-only (std::shared_ptr<const MVMIDISequence>) by
// the decoder, the renderer and the analyses, from any thread. Reading keeps no shared state:
// any thread may read files at the same time.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "media/MVMIDINoteEvent.h"
#include "platform/MVError.h"

class MVMIDISequence {
public:
    // A negative duration becomes 0; a tempo that is NaN, infinite or not above 0 becomes 120;
    // an empty name becomes "MIDI".
    MVMIDISequence(
        double duration, double initialTempoBPM, std::vector<MVMIDINoteEvent> notes, std::string displayName);

    // True for a path whose extension is "mid" or "midi" in any case (the file is not opened),
    // or for a file that starts with "MThd". False for an empty path.
    static bool fileURLLooksLikeMIDI(const std::filesystem::path& url);
    // The name alone: a .mid or .midi extension (any letter case).
    static bool fileURLHasMIDIExtension(const std::filesystem::path& url);
    // The first bytes of a file: the Standard MIDI File header "MThd".
    static bool headerLooksLikeMIDI(std::string_view firstBytes);

    // Reads a format 0, 1 or 2 file whole. On failure, an error of domain
    // "com.morvane.midi.sequence" (or the system's read error); nothing partial is returned.
    static MVResult<std::shared_ptr<const MVMIDISequence>> sequenceWithContentsOfURL(const std::filesystem::path& url);

    // Seconds to play; includes the 0.12 s audible tail when there are notes.
    double duration() const { return m_duration; }
    double initialTempoBPM() const { return m_initialTempoBPM; }
    // Ordered by start tick, then end tick, then the order of the note-on in the file.
    const std::vector<MVMIDINoteEvent>& notes() const { return m_notes; }
    const std::string& displayName() const { return m_displayName; }

private:
    double m_duration;
    double m_initialTempoBPM;
    std::vector<MVMIDINoteEvent> m_notes;
    std::string m_displayName;
};
