#pragma once

// The Standard MIDI File reader behind MVMIDISequence::sequenceWithContentsOfURL: byte
// helpers, the working records of one read, the tempo map, note pairing and tick-to-second
// conversion. Every function is pure or works only on what it is given; call from any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/MVMIDISequence.h"
#include "media/MVMIDITempoEvent.h"
#include "platform/MVError.h"

extern const std::string MVMIDISequenceErrorDomain; // "com.morvane.midi.sequence"

struct MVMIDITempoRecord {
    uint64_t tick = 0; // absolute within its track
    uint32_t microsecondsPerQuarter = 0; // 0 stored as 1
    uint64_t order = 0;
};

enum : uint8_t {
    MVMIDIChannelEventNoteOn = 0,
    MVMIDIChannelEventNoteOff = 1,
    MVMIDIChannelEventSustainPedal = 2,
};

struct MVMIDIChannelEventRecord {
    uint64_t tick = 0;
    uint64_t order = 0;
    uint8_t kind = 0; // MVMIDIChannelEvent...
    uint8_t channel = 0;
    uint8_t data1 = 0; // key or controller number
    uint8_t data2 = 0; // velocity or controller value
};

struct MVMIDIOpenNoteRecord {
    uint64_t tick = 0; // the note's start
    uint8_t velocity = 0;
    uint64_t order = 0; // the note-on's order
};

struct MVMIDINoteTickRecord {
    uint64_t startTick = 0;
    uint64_t endTick = 0;
    uint64_t order = 0;
    uint8_t channel = 0;
    uint8_t noteNumber = 0;
    uint8_t velocity = 0;
};

// Notes by key channel x 128 + noteNumber.
using MVMIDIHeldNoteMap = std::map<uint32_t, std::vector<MVMIDIOpenNoteRecord>>;

enum MVMIDITimeBaseKind : uint8_t {
    MVMIDITimeBaseTicksPerQuarter = 0,
    MVMIDITimeBaseSMPTE = 1,
};

// Reads a whole file into memory; a failure with fewer than 14 bytes read hands on the
// system's own error (domain NSPOSIXErrorDomain).
MVResult<std::vector<uint8_t>> MVMIDIReadWholeFile(const std::filesystem::path& url);

// Reads the first 4 bytes of a file; false when the path is empty, the file cannot be read or
// is shorter than 4 bytes.
bool MVMIDISequenceReadHeaderMagic(const std::filesystem::path& url, std::array<uint8_t, 4>& magic);

// An error of domain "com.morvane.midi.sequence"; no text gives "MIDI 文件解析失败。".
MVError MVMIDISequenceError(int64_t code, std::optional<std::string> text);

uint32_t MVMIDIReadBigEndianUInt32(const uint8_t* bytes);
uint16_t MVMIDIReadBigEndianUInt16(const uint8_t* bytes);

// A variable-length quantity of 1 to 4 bytes at `position`; advances `position` past every
// byte read. False when `bytes` is null, `position` >= `length`, the data ends first or the
// fourth byte still has bit 7 set.
bool MVMIDIReadVariableLengthQuantity(const uint8_t* bytes, size_t length, size_t& position, uint32_t& value);

// The tempo map: a default entry {0, 500000, 0}, then the records by tick and order, a record
// at the tick of the last entry replacing that entry.
std::vector<MVMIDITempoEvent> MVMIDISortedTempoEvents(std::vector<MVMIDITempoRecord> records);
std::vector<MVMIDIChannelEventRecord> MVMIDISortedChannelEvents(std::vector<MVMIDIChannelEventRecord> records);
std::vector<MVMIDINoteTickRecord> MVMIDISortedNoteTickRecords(std::vector<MVMIDINoteTickRecord> records);

// Appends a record that ends at max(endTick, record.tick); does nothing without a list.
void MVMIDIAppendNoteTickRecord(std::vector<MVMIDINoteTickRecord>* records, uint8_t channel, uint8_t noteNumber,
    uint64_t endTick, const MVMIDIOpenNoteRecord& record);

// Ends every note of `channel` held by the pedal at `tick` and removes those keys.
void MVMIDIReleaseSustainedNotesForChannel(
    MVMIDIHeldNoteMap& pedalHeld, uint8_t channel, uint64_t tick, std::vector<MVMIDINoteTickRecord>* records);

// Seconds of a tick in SMPTE time; 0 for a time base that cannot be (no ticks per frame, a
// frame rate that is not positive and finite). Ticks per quarter are converted by the reader
// itself, with sums kept per tempo entry, so that a long tempo map is walked once.
double MVMIDITicksToSecondsSMPTE(uint64_t tick, uint8_t ticksPerFrame, double framesPerSecond);

// The last path component without its extension, the whole component when that leaves
// nothing, "MIDI" when there is no component.
std::string MVMIDISequenceDisplayNameForURL(const std::filesystem::path& url);

// The silence after the last note in which releases fade out: 0.12 s. Shared with the renderer.
double MVMIDISequenceAudibleTailDuration();

// The longest stretch in which no note sounds (from a note's end plus the tail to the next
// note's start, or to the end of the file) that a file plays: 5 s. A longer rest is shortened to
// it and the notes after it move earlier, so that a small file whose delta times span hours
// plays, renders and is analysed for what it plays, not for hours of silence.
double MVMIDISequenceLongestSilence();

// Reads a whole Standard MIDI File held in memory.
MVResult<std::shared_ptr<const MVMIDISequence>> MVMIDISequenceFromData(
    const uint8_t* bytes, size_t length, const std::string& displayName);
