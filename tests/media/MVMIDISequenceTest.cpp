/*
 * Checks the MIDI sequence reader end to end: most tests build Standard MIDI File bytes with the
 * shared helpers, parse them, and compare note times, durations, tempo or error text with values
 * worked out by hand. Unless a case sets its own tempo or division, 480 ticks per quarter at the
 * default 120 BPM make 960 ticks one second. The last test goes further: it writes pseudo-random
 * files, lets the Python library mido compute the note times, and then compares the note starts
 * exactly with a separate walk over the tempo map. Expected durations include a fixed audible tail
 * whenever a sequence has notes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>

#include "media/MVMIDIFileReader.h"
#include "media/MVMIDISequence.h"
#include "media/MVMIDITestFiles.h"
#include "support/MVTestSupport.h"

using namespace MVMIDITestFiles;

namespace {

// Records a test failure and returns null when the bytes do not parse, so callers stop with
// ASSERT_TRUE before they dereference the sequence.
std::shared_ptr<const MVMIDISequence> parse(const Bytes& bytes)
{
    auto result = MVMIDISequenceFromData(bytes.data(), bytes.size(), "test");
    EXPECT_TRUE(result.ok()) << result.error().debugDescription();
    return result.ok() ? result.value() : nullptr;
}

// Returns the localized error text for bytes that should be rejected, after checking that the
// error has the sequence domain and code 22. Accepted input yields "(no error)", which matches
// none of the expected texts, so the caller's comparison fails with a readable message.
std::string parseError(const Bytes& bytes)
{
    auto result = MVMIDISequenceFromData(bytes.data(), bytes.size(), "test");
    if (result.ok()) {
        return "(no error)";
    }
    EXPECT_EQ(result.error().domain, "com.morvane.midi.sequence");
    EXPECT_EQ(result.error().code, 22);
    return result.error().localizedDescription;
}

// Plain copy of one note's identity and its bounds in seconds. The reader's notes and mido's
// output are both brought into this form so that they can be sorted and compared alike.
struct NoteTimes {
    int channel;
    int key;
    double start;
    double end;
};

std::vector<NoteTimes> noteTimes(const MVMIDISequence& sequence)
{
    std::vector<NoteTimes> times;
    for (const MVMIDINoteEvent& note : sequence.notes()) {
        times.push_back({note.channel(), note.noteNumber(), note.startTime(), note.endTime()});
    }
    return times;
}

// The seconds of a tick by the definition: each stretch of ticks of the tempo map, in order,
// at its tempo (the default 500000 us before the first entry, 0 read as 1).
double walkedSeconds(uint64_t tick, const std::vector<MVMIDITempoEvent>& tempoMap, uint16_t ticksPerQuarter)
{
    // Ticks times microseconds per quarter, divided by ticks per quarter and by a million, gives
    // seconds. One division per stretch is part of the contract: the last test compares these
    // doubles for exact equality, so regrouping the arithmetic can break it.
    const double divisor = double(ticksPerQuarter) * 1000000.0;
    double seconds = 0;
    uint64_t previousTick = 0;
    uint32_t tempo = 500000;
    for (const MVMIDITempoEvent& entry : tempoMap) {
        // An entry exactly at the wanted tick still passes, but its tempo then adds nothing
        // because no ticks are left. For tick 960 at 480 ppq with {0, 600000} and {480, 1}, the
        // loop adds 480 ticks at 600000 us (0.6 s) and the code after it adds 480 ticks at 1 us
        // (0.000001 s).
        if (entry.tick() > tick) {
            break;
        }
        // The stretch before an entry is charged at the previous tempo, so the sum has to be
        // updated before tempo is replaced below.
        if (entry.tick() > previousTick) {
            seconds += double(entry.tick() - previousTick) * double(tempo) / divisor;
            previousTick = entry.tick();
        }
        tempo = std::max<uint32_t>(entry.microsecondsPerQuarter(), 1);
    }
    if (tick > previousTick) {
        seconds += double(tick - previousTick) * double(tempo) / divisor;
    }
    return seconds;
}

// Seconds added after the end of a sequence that has notes. It is written out here rather than
// taken from the reader, so a changed tail length shows up as failing durations.
constexpr double kTail = 0.12;
// Shortest length a note may have, in seconds. At 960 ticks per second this is 0.4 tick, so in the
// hand-written cases at that rate it matters only for notes whose on and off share a tick.
constexpr double kShortest = 1.0 / 2400.0;

} // namespace

// Each case plays one note from tick 0 to the given tick, so the note's end is the converted time
// itself and no shift to zero interferes.
TEST(MVMIDISequence, TimeBasesAndTempoMapConvertTicksToSeconds)
{
    struct Case {
        const char* name;
        uint16_t division;
        std::vector<Event> extra;
        uint64_t tick;
        double seconds;
        // Tempo in force at tick 0 in BPM, 60000000 divided by microseconds per quarter. A first
        // Set Tempo at a later tick leaves it at 120, and so does an SMPTE division.
        double initialTempo;
    };
    // A division with its top bit set is SMPTE: 0xE250 has the high byte -30 in two's complement
    // and the low byte 80, so 30 * 80 = 2400 ticks last one second. High byte 0xE3 is -29, which
    // stands for 29.97 frames: 29.97 * 40 = 1198.8 ticks per second, so 1199 ticks take slightly
    // more than a second.
    const Case cases[] = {
        {"480 ppq, no tempo", 480, {}, 480, 0.5, 120},
        {"tempo 600000 at tick 0", 480, {tempo(0, 600000)}, 480, 0.6, 100},
        {"first tempo at tick 960", 480, {tempo(960, 250000)}, 1440, 1.0 + 0.25, 120},
        {"last tempo of one tick wins", 480, {tempo(0, 1000000), tempo(0, 600000)}, 480, 0.6, 100},
        {"tempo 0 counts as 1 us", 480, {tempo(0, 0)}, 480000, 0.001, 60000000},
        {"three tempo stretches", 480, {tempo(0, 600000), tempo(480, 1), tempo(960, 400000)}, 1440,
            0.6 + 0.000001 + 0.4, 100},
        {"beyond the last tempo", 480, {tempo(0, 600000), tempo(480, 1)}, 960, 0.6 + 0.000001, 100},
        {"SMPTE 30 fps x 80", 0xE250, {}, 2400, 1.0, 120},
        {"SMPTE 29.97 fps x 40", 0xE328, {}, 1199, 1199.0 / 1198.8, 120},
        {"SMPTE ignores Set Tempo", 0xE250, {tempo(0, 100000), tempo(100, 100000)}, 2400, 1.0, 120},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<Event> events = test.extra;
        events.push_back(noteOn(0, 0, 60, 100));
        events.push_back(noteOff(test.tick, 0, 60));
        auto sequence = parse(file(0, test.division, {trackData(events)}));
        ASSERT_TRUE(sequence);
        ASSERT_EQ(sequence->notes().size(), 1u);
        EXPECT_DOUBLE_EQ(sequence->notes()[0].startTime(), 0.0);
        EXPECT_NEAR(sequence->notes()[0].endTime(), test.seconds, 1e-12);
        EXPECT_NEAR(sequence->duration(), test.seconds + kTail, 1e-12);
        EXPECT_NEAR(sequence->initialTempoBPM(), test.initialTempo, 1e-9);
    }
}

// The three values of an entry are tick, microseconds per quarter and order of appearance. The
// input is deliberately unsorted, and of the two entries at tick 960 the one with the higher
// order, 3, survives.
TEST(MVMIDISequence, TempoMapKeepsTheLastEventOfATickAndStartsAtTheDefault)
{
    EXPECT_EQ(MVMIDISortedTempoEvents({}), (std::vector<MVMIDITempoEvent>{{0, 500000, 0}}));
    const std::vector<MVMIDITempoEvent> map
        = MVMIDISortedTempoEvents({{960, 300000, 2}, {0, 600000, 0}, {960, 400000, 3}, {480, 1, 1}});
    EXPECT_EQ(map, (std::vector<MVMIDITempoEvent>{{0, 600000, 0}, {480, 1, 1}, {960, 400000, 3}}));
    // Zero ticks per frame, a NaN rate and a negative rate all convert to 0 seconds instead of a
    // division result. The valid call gives 2400 / (80 * 30) = 1.
    EXPECT_EQ(MVMIDITicksToSecondsSMPTE(2400, 0, 30), 0.0);
    EXPECT_EQ(MVMIDITicksToSecondsSMPTE(2400, 80, std::nan("")), 0.0);
    EXPECT_EQ(MVMIDITicksToSecondsSMPTE(2400, 80, -30.0), 0.0);
    EXPECT_EQ(MVMIDITicksToSecondsSMPTE(2400, 80, 30.0), 1.0);
}

// Each byte gives seven bits, most significant group first, and a set bit 7 means that another
// byte follows. 0x81 0x00 is therefore 1 * 128 + 0 = 0x80.
TEST(MVMIDISequence, ReadsVariableLengthQuantities)
{
    struct Case {
        Bytes bytes;
        bool ok;
        uint32_t value;
        // Where the position must stand afterwards, on failure too: it counts the bytes consumed,
        // so a fifth byte is left unread after four bytes with bit 7 set.
        size_t endPosition;
    };
    const Case cases[] = {
        {{0x00}, true, 0, 1},
        {{0x7F, 0x55}, true, 0x7F, 1},
        {{0x81, 0x00}, true, 0x80, 2},
        {{0xFF, 0xFF, 0xFF, 0x7F}, true, 0x0FFFFFFF, 4},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x00}, false, 0, 4},
        {{0x81}, false, 0, 1},
        {{}, false, 0, 0},
    };
    for (const Case& test : cases) {
        size_t position = 0;
        uint32_t value = 0;
        const bool ok = MVMIDIReadVariableLengthQuantity(test.bytes.data(), test.bytes.size(), position, value);
        EXPECT_EQ(ok, test.ok);
        EXPECT_EQ(position, test.endPosition);
        if (ok) {
            EXPECT_EQ(value, test.value);
        }
    }
    size_t position = 0;
    uint32_t value = 0;
    // A null buffer is refused even though the size claims four bytes.
    EXPECT_FALSE(MVMIDIReadVariableLengthQuantity(nullptr, 4, position, value));
}

// Every kind of damage has its own message, so each case must be broken in one way only, or in an
// order that shows which check comes first.
TEST(MVMIDISequence, MalformedFilesGiveTheirOwnErrorText)
{
    const Bytes okTrack = trackData({noteOn(0, 0, 60, 100), noteOff(10, 0, 60)});
    Bytes fourteenByteHeader = header(0, 1, 480);
    Bytes extraHeader = header(1, 1, 480);
    Bytes badHeaderLength = header(0, 1, 480);
    // Byte 7 is the low byte of the big-endian header length in bytes 4 to 7. Six bytes are needed
    // for format, track count and division, so 5 is too short.
    badHeaderLength[7] = 5;
    Bytes headerPastEnd = header(0, 1, 480);
    // 200 is a legal length in itself but runs past the 6 bytes that follow the length field.
    headerPastEnd[7] = 200;
    Bytes trackPastEnd = header(0, 1, 480);
    // The chunk announces 10 data bytes and only 3 follow.
    append(trackPastEnd, {'M', 'T', 'r', 'k', 0, 0, 0, 10, 0x00, 0x90, 0x3C});
    Bytes shortChunkHeader = header(0, 1, 480);
    // The chunk stops inside its length field: 6 of the 8 bytes of a chunk header are there.
    append(shortChunkHeader, {'M', 'T', 'r', 'k', 0, 0});
    // The header promises two tracks, so the reader has to go on past the good first chunk and
    // meet the one whose id consists of control bytes.
    Bytes garbageChunk = header(0, 2, 480);
    append(garbageChunk, chunk("MTrk", okTrack));
    append(garbageChunk, chunk(std::string("\x01\x02\x03\x04", 4), okTrack));
    Bytes thirteen = header(0, 1, 480);
    thirteen.resize(13);

    struct Case {
        const char* name;
        Bytes bytes;
        const char* text;
    };
    // Some rows pin the order of the checks: format 7 with no tracks reports the missing tracks,
    // not the format. The rows with raw bytes are track contents whose first 0x00 is a delta time;
    // they break off inside an event or use a data byte where no running status is in force, as
    // after the SysEx message.
    const Case cases[] = {
        {"13 bytes", thirteen, "MIDI 文件头不完整。"},
        {"empty", {}, "MIDI 文件头不完整。"},
        {"not MThd", Bytes(20, 'x'), "文件不是有效的 Standard MIDI File。"},
        {"header length 5", badHeaderLength, "MIDI 文件头长度无效。"},
        {"header past the end", headerPastEnd, "MIDI 文件头长度无效。"},
        {"track count 0 before format 7", header(7, 0, 480), "MIDI 文件没有任何音轨。"},
        {"format 3", file(3, 480, {okTrack}), "不支持的 MIDI 文件格式。"},
        {"SMPTE with 0 ticks per frame", file(0, 0xE300, {okTrack}), "MIDI 时间基无效。"},
        {"0 ticks per quarter", file(0, 0, {okTrack}), "MIDI 时间分辨率无效。"},
        {"missing track", fourteenByteHeader, "MIDI 音轨块不完整。"},
        {"short chunk header", shortChunkHeader, "MIDI 音轨块不完整。"},
        {"missing second track",
            [&] {
                Bytes b = file(1, 480, {okTrack});
                // Bytes 10 and 11 hold the track count, so the header now promises a second track
                // that the data does not have.
                b[11] = 2;
                return b;
            }(),
            "MIDI 音轨块不完整。"},
        {"chunk id that is no chunk id", garbageChunk, "MIDI 音轨块标记无效。"},
        {"chunk data past the end", trackPastEnd, "MIDI 音轨数据越界。"},
        {"four delta bytes with bit 7", file(0, 480, {{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x90, 0x3C, 0x40}}),
            "MIDI 事件 delta-time 无效。"},
        {"delta cut by the chunk end", file(0, 480, {{0x00, 0x90, 0x3C, 0x40, 0x81}}), "MIDI 事件 delta-time 无效。"},
        {"data byte first", file(0, 480, {{0x00, 0x3C, 0x40}}), "MIDI running status 无法恢复。"},
        {"running status after SysEx",
            file(0, 480, {{0x00, 0x90, 0x3C, 0x40, 0x00, 0xF0, 0x01, 0xF7, 0x00, 0x3C, 0x00}}),
            "MIDI running status 无法恢复。"},
        {"meta without type", file(0, 480, {{0x00, 0xFF}}), "MIDI meta 事件缺少类型。"},
        {"meta past the chunk", file(0, 480, {{0x00, 0xFF, 0x01, 0x05, 'a', 'b'}}), "MIDI meta 事件长度无效。"},
        {"meta length invalid", file(0, 480, {{0x00, 0xFF, 0x01, 0x85}}), "MIDI meta 事件长度无效。"},
        {"SysEx past the chunk", file(0, 480, {{0x00, 0xF0, 0x7F, 0x01}}), "MIDI SysEx 事件长度无效。"},
        {"SysEx length invalid", file(0, 480, {{0x00, 0xF7}}), "MIDI SysEx 事件长度无效。"},
        {"note cut by the chunk end", file(0, 480, {{0x00, 0x90, 0x3C}}), "MIDI 通道事件数据不完整。"},
        {"program change cut", file(0, 480, {{0x00, 0xC0}}), "MIDI 通道事件数据不完整。"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(parseError(test.bytes), test.text);
    }
}

// Unlike the chunk with an unprintable id, a chunk with a well-formed foreign id is stepped over
// by its length. The header's count of 2 refers to MTrk chunks, so the track behind XFIH must
// still be read.
TEST(MVMIDISequence, SkipsChunksOfOtherKindsWithoutCountingThem)
{
    Bytes bytes = header(1, 2, 480);
    append(bytes, chunk("MTrk", trackData({noteOn(0, 0, 60, 100), noteOff(480, 0, 60)})));
    append(bytes, chunk("XFIH", {1, 2, 3, 4, 5}));
    append(bytes, chunk("MTrk", trackData({noteOn(480, 1, 62, 90), noteOff(960, 1, 62)})));
    auto sequence = parse(bytes);
    ASSERT_TRUE(sequence);
    ASSERT_EQ(sequence->notes().size(), 2u);
    EXPECT_EQ(sequence->notes()[1].channel(), 1);
    EXPECT_NEAR(sequence->notes()[1].startTime(), 0.5, 1e-12);
    EXPECT_NEAR(sequence->duration(), 1.0 + kTail, 1e-12);
}

TEST(MVMIDISequence, HeaderAndChunkLayout)
{
    // A longer header: its extra bytes are skipped.
    Bytes longHeader = header(0, 1, 480, 10);
    append(longHeader, chunk("MTrk", trackData({noteOn(0, 0, 60, 100), noteOff(480, 0, 60)})));
    auto sequence = parse(longHeader);
    ASSERT_TRUE(sequence);
    EXPECT_EQ(sequence->notes().size(), 1u);

    // End of Track in the middle of a chunk: the rest of it is ignored, the next chunk is read
    // where the length says; bytes after the last counted chunk are ignored too.
    Bytes first = trackData({noteOn(0, 0, 60, 100), noteOff(480, 0, 60)});
    // If these bytes were read they would add note 64 and then fail on the cut delta time 0x81, so
    // a successful parse with two notes shows that they were not.
    append(first, {0x00, 0x90, 0x40, 0x40, 0x81});
    Bytes bytes = file(1, 480, {first, trackData({noteOn(0, 0, 62, 100), noteOff(960, 0, 62)})});
    append(bytes, {'j', 'u', 'n', 'k'});
    sequence = parse(bytes);
    ASSERT_TRUE(sequence);
    ASSERT_EQ(sequence->notes().size(), 2u);
    EXPECT_EQ(sequence->notes()[0].noteNumber(), 60);
    EXPECT_EQ(sequence->notes()[1].noteNumber(), 62);

    // Running status survives a meta event; other messages are read over.
    sequence = parse(file(0, 480,
        {{0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x01, 0x01, 'x', 0x00, 0x3E, 0x40, 0x00, 0xC0, 0x05, 0x00, 0xE0, 0x00,
            0x40, 0x83, 0x60, 0x3C, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0xF3, 0x01, 0x02}}));
    ASSERT_TRUE(sequence);
    ASSERT_EQ(sequence->notes().size(), 2u);
    EXPECT_NEAR(sequence->notes()[0].endTime(), 0.5, 1e-12);
    EXPECT_NEAR(sequence->notes()[1].endTime(), 0.5, 1e-12);

    // Format 2 is read like the others: every track from tick 0.
    sequence = parse(file(2, 480,
        {trackData({noteOn(0, 0, 60, 100), noteOff(480, 0, 60)}),
            trackData({noteOn(0, 0, 64, 100), noteOff(960, 0, 64)})}));
    ASSERT_TRUE(sequence);
    EXPECT_NEAR(sequence->duration(), 1.0 + kTail, 1e-12);
}

// A note-off ends the most recent open note on its channel and key. While that channel's pedal is
// down, the note sounds on until the pedal goes up or the file ends.
TEST(MVMIDISequence, PairsNotesLastInFirstOutUnderTheSustainPedal)
{
    struct Case {
        const char* name;
        std::vector<Event> events;
        // Start and end ticks in the order the sequence returns its notes, by start and not by
        // end.
        std::vector<std::pair<double, double>> notes; // in ticks
    };
    // Cases with two events on one tick rely on trackData keeping them in list order. Controller 7
    // appears only to move the last tick onwards, which is where notes without an end, or still
    // held by the pedal, stop. When a held key is struck again, its note-off at 300 belongs to the
    // new note, and the pedal release at 500 ends both.
    const Case cases[] = {
        {"overlapping notes on one key end in reverse order",
            {noteOn(0, 0, 60, 100), noteOn(100, 0, 60, 100), noteOff(200, 0, 60), noteOff(300, 0, 60)},
            {{0, 300}, {100, 200}}},
        {"pedal holds a note until it is released",
            {noteOn(0, 0, 60, 100), pedal(50, 0, 127), noteOff(100, 0, 60), pedal(400, 0, 0)}, {{0, 400}}},
        {"pedal 63 is up", {noteOn(0, 0, 60, 100), pedal(50, 0, 63), noteOff(100, 0, 60), pedal(400, 0, 0)},
            {{0, 100}}},
        {"pedal 64 is down", {noteOn(0, 0, 60, 100), pedal(50, 0, 64), noteOff(100, 0, 60), pedal(400, 0, 63)},
            {{0, 400}}},
        {"pedal of another channel changes nothing",
            {noteOn(0, 0, 60, 100), pedal(50, 1, 127), noteOff(100, 0, 60), pedal(400, 1, 0)}, {{0, 100}}},
        {"held key struck again starts a new note",
            {noteOn(0, 0, 60, 100), pedal(10, 0, 127), noteOff(100, 0, 60), noteOn(200, 0, 60, 100),
                noteOff(300, 0, 60), pedal(500, 0, 0)},
            {{0, 500}, {200, 500}}},
        {"pedal still down at the end",
            {noteOn(0, 0, 60, 100), pedal(10, 0, 127), noteOff(100, 0, 60), {700, {0xB0, 7, 1}}}, {{0, 700}}},
        {"note-off without a note is ignored", {noteOff(0, 0, 61), noteOn(0, 0, 60, 100), noteOff(100, 0, 60)},
            {{0, 100}}},
        {"velocity 0 ends a note", {noteOn(0, 0, 60, 100), {100, {0x90, 60, 0}}}, {{0, 100}}},
        {"note that never ends lasts to the last tick", {noteOn(0, 0, 60, 100), {900, {0xB0, 7, 1}}}, {{0, 900}}},
        {"on before off at one tick: the new note ends at once",
            {noteOn(0, 0, 60, 100), noteOn(100, 0, 60, 100), noteOff(100, 0, 60), noteOff(300, 0, 60)},
            {{0, 300}, {100, 100}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // 480 ticks per quarter at 120 BPM: one tick is 1/960 s.
        auto sequence = parse(file(0, 480, {trackData(test.events)}));
        ASSERT_TRUE(sequence);
        ASSERT_EQ(sequence->notes().size(), test.notes.size());
        for (size_t index = 0; index < test.notes.size(); ++index) {
            const MVMIDINoteEvent& note = sequence->notes()[index];
            // A note with equal start and end ticks is expected to last the minimum length: {100,
            // 100} ends at 100/960 + 1/2400 s. For all longer notes here the tick value is the
            // greater of the two.
            const double end = std::max(test.notes[index].second / 960.0, test.notes[index].first / 960.0 + kShortest);
            EXPECT_NEAR(note.startTime(), test.notes[index].first / 960.0, 1e-12) << index;
            EXPECT_NEAR(note.endTime(), end, 1e-12) << index;
        }
    }
}

TEST(MVMIDISequence, ShiftsTheFirstNoteToZeroAndAddsTheTail)
{
    // First note at 2.0 s: everything moves 2.0 s earlier.
    auto sequence = parse(file(0, 480,
        {trackData({noteOn(1920, 0, 60, 100), noteOff(2880, 0, 60), noteOn(2400, 0, 62, 100), noteOff(3840, 0, 62)})}));
    ASSERT_TRUE(sequence);
    ASSERT_EQ(sequence->notes().size(), 2u);
    EXPECT_NEAR(sequence->notes()[0].startTime(), 0.0, 1e-12);
    EXPECT_NEAR(sequence->notes()[0].endTime(), 1.0, 1e-12);
    EXPECT_NEAR(sequence->notes()[1].startTime(), 0.5, 1e-12);
    EXPECT_NEAR(sequence->duration(), 2.0 + kTail, 1e-12);

    // First note at 0.0005 s: nothing moves.
    sequence = parse(file(0, 1920, {trackData({tempo(0, 1000000), noteOn(1, 0, 60, 100), noteOff(1920, 0, 60)})}));
    ASSERT_TRUE(sequence);
    EXPECT_NEAR(sequence->notes()[0].startTime(), 1.0 / 1920.0, 1e-12);
    EXPECT_NEAR(sequence->duration(), 1.0 + kTail, 1e-12);

    // A note on and off at one tick lasts 1/2400 s.
    sequence = parse(singleNote(0, 0));
    ASSERT_TRUE(sequence);
    EXPECT_DOUBLE_EQ(sequence->notes()[0].endTime(), kShortest);
    EXPECT_NEAR(sequence->duration(), kShortest + kTail, 1e-12);

    // No notes: the time of the last tick, no tail.
    sequence = parse(file(1, 480, {trackData({{960, {0xC0, 1}}}), trackData({{1440, {0xB0, 7, 100}}})}));
    ASSERT_TRUE(sequence);
    EXPECT_TRUE(sequence->notes().empty());
    EXPECT_NEAR(sequence->duration(), 1.5, 1e-12);
    EXPECT_EQ(sequence->displayName(), "test");
}

// Silence is measured from the end of the last sounding note plus its tail, over all channels
// together. Whatever exceeds the longest rest is cut, and everything after it moves earlier by the
// same amount.
TEST(MVMIDISequence, StretchesWithoutASoundingNoteAreShortenedToTheLongestRest)
{
    // 480 ticks a quarter at 120 BPM: 960 ticks a second.
    const double rest = MVMIDISequenceLongestSilence();
    const double tick = 1.0 / 960.0;
    struct Case {
        const char* name;
        std::vector<Event> events;
        std::vector<double> starts;
        double duration;
    };
    // In the second case the first note and its tail end at 1.12 s, so the next note starts at
    // 1.12 s plus the rest instead of 100 s. In the fourth case each one-tick note moves the next
    // start by tick + tail + rest; two such steps plus the last note and its tail make 3 ticks, 3
    // tails and 2 rests. Program changes (0xC0) only place the last tick.
    const std::vector<Case> cases = {
        {"a rest within the limit stays",
            {noteOn(0, 0, 60, 100), noteOff(960, 0, 60), noteOn(5760, 0, 62, 100), noteOff(6720, 0, 62)}, {0.0, 6.0},
            7.0 + kTail},
        {"a long rest is shortened, counted from the end of the tail",
            {noteOn(0, 0, 60, 100), noteOff(960, 0, 60), noteOn(960 * 100, 0, 62, 100), noteOff(960 * 101, 0, 62)},
            {0.0, 1.0 + kTail + rest}, 2.0 + 2 * kTail + rest},
        {"a held note bridges the rest of another channel",
            {noteOn(0, 0, 60, 100), noteOff(960, 0, 60), noteOn(0, 1, 48, 100), noteOff(960 * 100, 1, 48),
                noteOn(960 * 100, 0, 62, 100), noteOff(960 * 101, 0, 62)},
            {0.0, 0.0, 100.0}, 101.0 + kTail},
        {"every long rest is shortened",
            {noteOn(0, 0, 60, 100), noteOff(1, 0, 60), noteOn(960 * 60, 0, 61, 100), noteOff(960 * 60 + 1, 0, 61),
                noteOn(960 * 3600, 0, 62, 100), noteOff(960 * 3600 + 1, 0, 62)},
            {0.0, tick + kTail + rest, 2 * (tick + kTail + rest)}, 3 * tick + 3 * kTail + 2 * rest},
        {"a long silence after the last note is shortened",
            {noteOn(0, 0, 60, 100), noteOff(960, 0, 60), {960 * 3600, {0xC0, 1}}}, {0.0}, 1.0 + kTail + rest},
        {"a short silence after the last note stays",
            {noteOn(0, 0, 60, 100), noteOff(960, 0, 60), {960 * 3, {0xC0, 1}}}, {0.0}, 3.0 + kTail},
        {"a file without notes plays the longest rest at most", {{960 * 3600, {0xC0, 1}}}, {}, rest},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto sequence = parse(file(0, 480, {trackData(test.events)}));
        ASSERT_TRUE(sequence);
        ASSERT_EQ(sequence->notes().size(), test.starts.size());
        for (size_t index = 0; index < test.starts.size(); ++index) {
            EXPECT_NEAR(sequence->notes()[index].startTime(), test.starts[index], 1e-9) << index;
        }
        EXPECT_NEAR(sequence->duration(), test.duration, 1e-9);
    }
    // Shortening moves a note whole: its length stays.
    auto sequence = parse(file(0, 480, {trackData(cases[1].events)}));
    ASSERT_TRUE(sequence);
    EXPECT_NEAR(sequence->notes()[1].endTime() - sequence->notes()[1].startTime(), 1.0, 1e-9);
}

// The constructors repair their arguments instead of failing: a negative duration becomes 0, and a
// tempo that is NaN, infinite or negative becomes 120 BPM.
TEST(MVMIDISequence, ValuesAreNormalisedOnCreation)
{
    const MVMIDISequence sequence(-1, std::nan(""), {}, "");
    EXPECT_EQ(sequence.duration(), 0.0);
    EXPECT_EQ(sequence.initialTempoBPM(), 120.0);
    EXPECT_EQ(sequence.displayName(), "MIDI");
    EXPECT_EQ(MVMIDISequence(1, -5, {}, "x").initialTempoBPM(), 120.0);
    EXPECT_EQ(MVMIDISequence(1, INFINITY, {}, "x").initialTempoBPM(), 120.0);
    // An end before the start is replaced by start plus the minimum length, so a note cannot have
    // a negative or zero length.
    const MVMIDINoteEvent note(9, 36, 100, 1.0, 0.5);
    EXPECT_EQ(note.endTime(), 1.0 + kShortest);
    EXPECT_EQ(MVMIDINoteEvent(0, 60, 1, 1.0, 2.0).endTime(), 2.0);
    EXPECT_EQ(MVMIDISequenceAudibleTailDuration(), 0.12);
    // Without a text of its own, an error falls back to the general message.
    EXPECT_EQ(MVMIDISequenceError(5, std::nullopt).localizedDescription, "MIDI 文件解析失败。");
}

// Recognition accepts a known extension in any letter case without needing the file to exist, and
// otherwise looks at the content. It is only a first guess: x.MID passes it and is still rejected
// when it is parsed.
TEST(MVMIDISequence, RecognisesMIDIFilesAndNamesThem)
{
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("midi-names");
    MVTest::writeFileText(folder / "x.MID", "this is plainly not a MIDI file");
    MVTest::writeFileBytes(folder / "noextension", singleNote(0, 480));
    // Three bytes, one short of the MThd marker, under an extension that does not count as MIDI.
    MVTest::writeFileText(folder / "notes.txt", "MTh");
    MVTest::writeFileBytes(folder / "song.midi", singleNote(0, 480));

    EXPECT_TRUE(MVMIDISequence::fileURLLooksLikeMIDI(folder / "x.MID"));
    EXPECT_TRUE(MVMIDISequence::fileURLLooksLikeMIDI(folder / "missing.Midi"));
    EXPECT_TRUE(MVMIDISequence::fileURLLooksLikeMIDI(folder / "noextension"));
    EXPECT_FALSE(MVMIDISequence::fileURLLooksLikeMIDI(folder / "notes.txt"));
    EXPECT_FALSE(MVMIDISequence::fileURLLooksLikeMIDI(folder / "missing"));
    EXPECT_FALSE(MVMIDISequence::fileURLLooksLikeMIDI({}));

    auto text = MVMIDISequence::sequenceWithContentsOfURL(folder / "x.MID");
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error(), MVError("com.morvane.midi.sequence", 22, "文件不是有效的 Standard MIDI File。"));

    auto song = MVMIDISequence::sequenceWithContentsOfURL(folder / "song.midi");
    ASSERT_TRUE(song.ok()) << song.error().debugDescription();
    EXPECT_EQ(song.value()->displayName(), "song");
    EXPECT_NEAR(song.value()->duration(), 0.5 + kTail, 1e-12);

    // Failures to read the file keep their POSIX domain and errno value, unlike parse failures,
    // which use the sequence domain with code 22.
    auto missing = MVMIDISequence::sequenceWithContentsOfURL(folder / "missing.mid");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().domain, MVPOSIXErrorDomain);
    EXPECT_EQ(missing.error().code, ENOENT);

    auto folderRead = MVMIDISequence::sequenceWithContentsOfURL(folder);
    ASSERT_FALSE(folderRead.ok());
    EXPECT_EQ(folderRead.error().code, EISDIR);

    auto noPath = MVMIDISequence::sequenceWithContentsOfURL({});
    ASSERT_FALSE(noPath.ok());
    EXPECT_EQ(noPath.error(), MVError("com.morvane.midi.sequence", 4, "无效的 MIDI 文件路径。"));

    // Only the last extension is removed. A name that is nothing but ".mid" counts as a name
    // without an extension, a trailing slash is ignored, and a path that leaves no name gives
    // "MIDI".
    EXPECT_EQ(MVMIDISequenceDisplayNameForURL("/music/My Song.mid"), "My Song");
    EXPECT_EQ(MVMIDISequenceDisplayNameForURL("/music/a.b.midi"), "a.b");
    EXPECT_EQ(MVMIDISequenceDisplayNameForURL("/music/.mid"), ".mid");
    EXPECT_EQ(MVMIDISequenceDisplayNameForURL("/music/folder/"), "folder");
    EXPECT_EQ(MVMIDISequenceDisplayNameForURL("/"), "MIDI");
    EXPECT_EQ(MVMIDISequenceDisplayNameForURL(""), "MIDI");
}

namespace {

// A random file of notes that do not overlap on one key, with tempo changes mid-file; every
// channel's first note starts at tick 0 so that nothing is shifted.
struct GeneratedFile {
    Bytes bytes;
    // The tempo changes as written, with their order of appearance, ready for
    // MVMIDISortedTempoEvents.
    std::vector<MVMIDITempoRecord> tempoRecords;
    uint16_t ticksPerQuarter;
    // Start ticks channel by channel, hence not sorted over the whole file.
    std::vector<uint64_t> noteOnTicks;
};

GeneratedFile generateFile(int format, uint16_t ticksPerQuarter, unsigned seed)
{
    // A fixed seed repeats the same file, but the sequence of draws is part of that: adding or
    // moving a call to uniform changes everything generated after it. The standard does not fix
    // how the distribution maps its draws, so another standard library can give other files.
    std::mt19937 random(seed);
    auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    GeneratedFile generated;
    generated.ticksPerQuarter = ticksPerQuarter;
    const int noteTracks = format == 0 ? 1 : 3;
    // Format 0 has a single track for tempo and notes; format 1 has a conductor track and three
    // note tracks. The size is final here, because the references into this vector taken below
    // would dangle if it grew.
    std::vector<std::vector<Event>> tracks(size_t(noteTracks + (format == 0 ? 0 : 1)));
    std::vector<Event>& conductor = tracks[0];
    uint64_t tick = 0;
    uint64_t order = 0;
    for (int index = 0; index < 12; ++index) {
        const uint32_t microseconds = uint32_t(uniform(200000, 1500000));
        conductor.push_back(tempo(tick, microseconds));
        generated.tempoRecords.push_back({tick, microseconds, order++});
        // The step is at least 1, so no two tempo changes share a tick, and the first is at tick
        // 0, which makes it the initial tempo checked at the end.
        tick += uint64_t(uniform(1, 8 * ticksPerQuarter));
    }
    for (int track = 0; track < noteTracks; ++track) {
        std::vector<Event>& events = tracks[size_t(format == 0 ? 0 : track + 1)];
        // Three channels per track, 0 to 8 in format 1. With 60 notes per channel this gives 180
        // notes in format 0 and 540 in format 1.
        for (int channel = track * 3; channel < track * 3 + 3; ++channel) {
            uint64_t at = 0;
            for (int note = 0; note < 60; ++note) {
                const int key = 36 + uniform(0, 11) + 12 * (note % 3);
                const uint64_t length = uint64_t(uniform(1, 2 * ticksPerQuarter));
                // Keys of one channel cycle through three octaves, so one key never overlaps itself.
                events.push_back(noteOn(at, channel, key, uniform(1, 127)));
                generated.noteOnTicks.push_back(at);
                events.push_back(noteOff(at + length, channel, key));
                // The lower bound cannot exceed the upper one: the longest length is 2 *
                // ticksPerQuarter, which at 7 ppq gives 14 / 3 + 1 = 5, below 7. Steps of at most
                // a quarter, 1.5 s at the slowest tempo, also keep the gaps between notes too
                // short to be shortened as long rests.
                at += uint64_t(uniform(length / 3 + 1, ticksPerQuarter));
                // events.back() is the note-off just added, so each new round of three octaves
                // starts at least one tick after the third note of the previous round has ended.
                if (note % 3 == 2) {
                    at = std::max(at, events.back().tick + 1);
                }
            }
        }
    }
    std::vector<Bytes> data;
    for (const std::vector<Event>& events : tracks) {
        data.push_back(trackData(events));
    }
    generated.bytes = file(format, ticksPerQuarter, data);
    return generated;
}

// Iterating a mido MidiFile yields the messages of all tracks merged, with the time since the
// previous message in seconds and tempo changes already applied. The script pairs notes with a
// stack per channel and key, last in first out like the reader, and treats velocity 0 as a
// note-off. repr prints each float so that it reads back as the same double.
constexpr const char* kMidoScript = R"(
import sys, mido
open_notes, out, now = {}, [], 0.0
for message in mido.MidiFile(sys.argv[1]):
    now += message.time
    if message.type == 'note_on' and message.velocity > 0:
        open_notes.setdefault((message.channel, message.note), []).append(now)
    elif message.type in ('note_on', 'note_off'):
        stack = open_notes.get((message.channel, message.note))
        if stack:
            out.append((stack.pop(), now, message.channel, message.note))
for start, end, channel, note in sorted(out):
    print(repr(start), repr(end), channel, note)
)";

// from_chars ignores the locale, so the decimal point printed by Python is always understood. Text
// that is no number leaves the result at 0.
double parseDouble(const std::string& text)
{
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

} // namespace

TEST(MVMIDISequence, NoteTimesMatchMido)
{
    // Only a missing interpreter skips the test. Python without the mido module exits with an
    // error and fails the exit code check below.
    if (!std::filesystem::exists("/usr/bin/python3")) {
        GTEST_SKIP() << "/usr/bin/python3 is missing";
    }
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("midi-mido");
    struct Case {
        int format;
        uint16_t ticksPerQuarter;
        unsigned seed;
    };
    // 7 ppq gives tick lengths that are not round fractions of a second. Format 2 is left out
    // because mido does not merge asynchronous tracks for playback.
    for (const Case& test : {Case{0, 480, 1}, Case{1, 96, 2}, Case{1, 960, 3}, Case{0, 7, 4}}) {
        SCOPED_TRACE("format " + std::to_string(test.format) + ", " + std::to_string(test.ticksPerQuarter) + " ppq");
        const GeneratedFile generated = generateFile(test.format, test.ticksPerQuarter, test.seed);
        const std::filesystem::path path = folder / ("generated" + std::to_string(test.seed) + ".mid");
        MVTest::writeFileBytes(path, generated.bytes);

        const MVTest::ProcessResult mido = MVTest::runProcess({"/usr/bin/python3", "-c", kMidoScript, path.string()});
        ASSERT_EQ(mido.exitCode, 0) << mido.standardError;
        std::vector<NoteTimes> expected;
        std::istringstream lines(mido.standardOutput);
        std::string start, end;
        int channel = 0, key = 0;
        while (lines >> start >> end >> channel >> key) {
            expected.push_back({channel, key, parseDouble(start), parseDouble(end)});
        }

        auto sequence = MVMIDISequence::sequenceWithContentsOfURL(path);
        ASSERT_TRUE(sequence.ok()) << sequence.error().debugDescription();
        std::vector<NoteTimes> actual = noteTimes(*sequence.value());
        // The same key order as the tuples sorted in the Python script, so both lists can be
        // compared index by index.
        auto byTime = [](const NoteTimes& a, const NoteTimes& b) {
            return std::tie(a.start, a.end, a.channel, a.key) < std::tie(b.start, b.end, b.channel, b.key);
        };
        std::sort(actual.begin(), actual.end(), byTime);
        ASSERT_EQ(actual.size(), expected.size());
        // Guards against two short or empty lists agreeing with each other.
        ASSERT_GT(actual.size(), 100u);
        for (size_t index = 0; index < actual.size(); ++index) {
            EXPECT_EQ(actual[index].channel, expected[index].channel) << index;
            EXPECT_EQ(actual[index].key, expected[index].key) << index;
            // A tolerance is needed because mido adds up the time message by message, which rounds
            // differently from a conversion by tempo stretch.
            EXPECT_NEAR(actual[index].start, expected[index].start, 1e-9) << index;
            EXPECT_NEAR(actual[index].end, expected[index].end, 1e-9) << index;
        }

        // The reader's conversion gives exactly the seconds of the tempo-map walk.
        const std::vector<MVMIDITempoEvent> map = MVMIDISortedTempoEvents(generated.tempoRecords);
        std::vector<double> walked;
        for (const uint64_t tick : generated.noteOnTicks) {
            walked.push_back(walkedSeconds(tick, map, generated.ticksPerQuarter));
        }
        std::vector<double> starts;
        for (const MVMIDINoteEvent& note : sequence.value()->notes()) {
            starts.push_back(note.startTime());
        }
        // Only the walked times are sorted. The reader's starts are taken as they come, so the
        // exact comparison below also checks that notes() is ordered by start time.
        std::sort(walked.begin(), walked.end());
        EXPECT_EQ(starts, walked);
        EXPECT_DOUBLE_EQ(
            sequence.value()->initialTempoBPM(), 60000000.0 / generated.tempoRecords[0].microsecondsPerQuarter);
    }
}
