/*
 * Turns a note event into a voice record that can begin at any moment of the note. Key, velocity
 * and channel fix frequency, amplitude and stereo gains; the time since the start then sets the
 * phases and, past the release point, the release fields. Nothing is kept between calls, so equal
 * input gives an equal voice.
 */
#include "media/MVMIDIRendererVoice.h"

namespace {

constexpr double kPanWidth = 0.22;
constexpr uint32_t kNoiseSeed = 0xA511E9B3u;

// The low 32 bits of round(seconds x 1000), halves away from zero.
uint32_t millisecondsLow32(double seconds)
{
    double rounded = std::round(seconds * 1000.0);
    // Tested before fmod, because fmod of an infinity is NaN and converting NaN to an integer is
    // undefined.
    if (!std::isfinite(rounded)) {
        return 0;
    }
    rounded = std::fmod(rounded, 4294967296.0);
    // fmod keeps the sign: -1 becomes 4294967295, the low 32 bits of -1.
    if (rounded < 0) {
        rounded += 4294967296.0;
    }
    return uint32_t(uint64_t(rounded));
}

} // namespace

double MVMIDINoteFrequency(uint8_t noteNumber)
{
    return 440.0 * std::pow(2.0, (double(noteNumber) - 69.0) / 12.0);
}

double MVMIDIVelocityAmplitude(uint8_t velocity, bool percussion)
{
    // Velocity 0 counts as 1, so the level stays above zero.
    const double level = double(std::max<uint8_t>(velocity, 1)) / 127.0;
    return percussion ? std::pow(level, 1.05) * 0.11 : std::pow(level, 1.2) * 0.13;
}

double MVMIDINotePan(uint8_t noteNumber, uint8_t channel)
{
    if (channel == MVMIDIPercussionChannel) {
        return 0;
    }
    // Key 24 gives -0.22, key 47 gives +0.22, and key 48 starts again at the left.
    return kPanWidth * (double(noteNumber % 24) / 23.0 * 2.0 - 1.0);
}

void MVMIDIPanGainsForNote(uint8_t noteNumber, uint8_t channel, double* leftGain, double* rightGain)
{
    const double pan = MVMIDINotePan(noteNumber, channel);
    if (leftGain) {
        *leftGain = std::sqrt(std::max((1.0 - pan) / 2.0, 0.0));
    }
    if (rightGain) {
        *rightGain = std::sqrt(std::max((1.0 + pan) / 2.0, 0.0));
    }
}

MVMIDIRendererVoice MVMIDIRendererMakeVoice(const MVMIDINoteEvent& note, double time)
{
    MVMIDIRendererVoice voice;
    MVMIDIPanGainsForNote(note.noteNumber(), note.channel(), &voice.leftGain, &voice.rightGain);
    voice.startTime = note.startTime();
    voice.endTime = note.endTime();
    voice.frequency = MVMIDINoteFrequency(note.noteNumber());
    voice.percussion = note.channel() == MVMIDIPercussionChannel;
    voice.amplitude = MVMIDIVelocityAmplitude(note.velocity(), voice.percussion);
    const double cycles = std::max(time - voice.startTime, 0.0) * voice.frequency;
    voice.pulsePhase = cycles - std::floor(cycles);
    // Taken from the unwrapped count, since the wrapped phase no longer tells odd cycles from
    // even: 3.5 cycles give 0.75, not 0.25.
    voice.subPhase = cycles / 2.0 - std::floor(cycles / 2.0);
    voice.noiseState = (uint32_t(note.noteNumber()) * 256u) ^ kNoiseSeed ^ uint32_t(note.velocity())
        ^ millisecondsLow32(voice.startTime);
    voice.noteNumber = note.noteNumber();
    voice.channel = note.channel();

    const double releasePoint = MVMIDIRendererReleasePoint(voice);
    // A melodic note held for 1 s and picked up 0.03 s after its end gets level 0.78, so its
    // envelope resumes at 0.52.
    if (time >= releasePoint) {
        const double releaseTime = MVMIDIRendererReleaseTime(voice.percussion);
        const double sinceRelease = time - releasePoint;
        voice.releasing = true;
        voice.releaseElapsed = std::min(std::max(sinceRelease, 0.0), releaseTime);
        voice.releaseLevel = sinceRelease < releaseTime
            ? std::max(MVMIDIRendererGateLevel(voice.percussion, std::max(releasePoint - voice.startTime, 0.0)), 0.0)
            : 0.0;
    }
    return voice;
}
