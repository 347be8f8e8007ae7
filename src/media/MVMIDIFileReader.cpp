/*
 * Turns the bytes of a Standard MIDI File into a list of notes timed in seconds.
 * MVMIDISequenceFromData walks the chunks and readTrack gathers tempo and channel events from each
 * track into one shared TrackReadState. Those events are sorted by tick, pairNotes makes notes of
 * them, and TickClock converts ticks to seconds. The seconds are then trimmed: leading silence
 * goes, long rests shrink and the whole is held to a maximum duration. The order matters, as each
 * step relies on notes sorted by start. Reading from disk is separate, and failures come back as
 * MVError values.
 */
#include "media/MVMIDIFileReader.h"
#include "media/MVUserFileAccess.h"
#include "platform/MVFileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

const std::string MVMIDISequenceErrorDomain = "com.morvane.midi.sequence";

namespace {

// Carried by every error that invalidFile makes, so callers tell one malformed file from another
// by its text alone.
constexpr int64_t kInvalidInputCode = 22;
// In force from tick 0 until a tempo event replaces it: 60000000 / 500000 is 120 quarters a
// minute.
constexpr uint32_t kDefaultMicrosecondsPerQuarter = 500000;
// Counts as sounding time after a note's end, both when rests are measured and when the total
// duration is set.
constexpr double kAudibleTailDuration = 0.12;
// A first note that starts no later than this keeps its place; a later one is moved to 0 with all
// the rest.
constexpr double kShiftThreshold = 0.001;
constexpr double kLongestSilence = 5.0;
// The 8-byte chunk header plus the 6 bytes of format, track count and division, so the fixed
// offsets up to byte 13 can be read once this length is checked.
constexpr size_t kHeaderSize = 14;
constexpr size_t kChunkHeaderSize = 8;
constexpr int kChannelCount = 16;
// The longest a file may play: a day.
constexpr double kMaximumDuration = 24.0 * 60 * 60;
// No real Standard MIDI File comes near this; a bigger one is refused before it is held whole.
constexpr size_t kMaximumFileSize = size_t(64) << 20;
constexpr int64_t kFileTooLargeCode = EFBIG;

// Takes the code as an argument, so a caller can copy errno before another call overwrites it.
MVError systemError(int code)
{
    return MVError::posix(code, std::generic_category().message(code));
}

// Reads until end of file instead of trusting the reported size. Too large a file and lack of
// memory are errors whatever has been read; a read error is one only while the bytes are too few
// for a MIDI header.
MVResult<std::vector<uint8_t>> readWholeFileImpl(const std::filesystem::path& path)
{
    int openError = 0;
    MVFileDescriptor file = MVOpenUserRegularFile(path, openError);
    if (!file.valid()) {
        return systemError(openError);
    }
    struct stat info { };
    if (::fstat(file.get(), &info) != 0) {
        return systemError(errno);
    }
    // Refuses by the reported size before any memory is taken. The cast makes a negative size
    // huge, so that is refused too.
    if (static_cast<uint64_t>(info.st_size) > kMaximumFileSize) {
        return MVMIDISequenceError(kFileTooLargeCode, std::nullopt);
    }
    std::vector<uint8_t> bytes;
    try {
        // The size is a hint only: the file may change while it is read.
        if (info.st_size > 0) {
            // Saves regrowing the vector; a wrong size costs only memory or a few reallocations,
            // since the loop below decides what is read.
            bytes.reserve(static_cast<size_t>(info.st_size));
        }
        uint8_t buffer[65536];
        for (;;) {
            const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
            if (count < 0) {
                // A signal interrupted the read before any byte arrived, so the same read is tried
                // again.
                if (errno == EINTR) {
                    continue;
                }
                const int code = errno;
                // Under 14 bytes the parser could only report an incomplete header, so the
                // system's error says more. From 14 bytes on, what was read so far is returned as
                // a success and the parser judges it.
                if (bytes.size() < kHeaderSize) {
                    return systemError(code);
                }
                break;
            }
            if (count == 0) {
                break;
            }
            // A file that grows while it is read is held to the same cap.
            if (bytes.size() + static_cast<size_t>(count) > kMaximumFileSize) {
                return MVMIDISequenceError(kFileTooLargeCode, std::nullopt);
            }
            bytes.insert(bytes.end(), buffer, buffer + count);
        }
    } catch (const std::bad_alloc&) {
        return systemError(ENOMEM);
    }
    return bytes;
}

// Shortens every stretch in which no note sounds to kLongestSilence, moving the later notes
// earlier (they are ordered by start); returns `duration` (with its tail) shortened alike.
double shortenSilences(std::vector<MVMIDINoteEvent>& notes, double duration)
{
    // Both times here are on the shortened time line, as `removed` has already been taken off each
    // note that is compared with audibleUntil.
    double audibleUntil = 0.0;
    double removed = 0.0;
    for (MVMIDINoteEvent& note : notes) {
        const double start = note.startTime() - removed;
        // The excess is added to `removed`, so this note lands exactly 5 s after the last sound
        // and later notes move with it. With a first note ending at 1.0, sound lasts until 1.12; a
        // note at 20.0 to 21.0 leaves a gap of 18.88, 13.88 is removed and it plays from 6.12 to
        // 7.12.
        if (start - audibleUntil > kLongestSilence) {
            removed += start - audibleUntil - kLongestSilence;
        }
        // Notes ahead of the first cut stay untouched. MVMIDINoteEvent has no setters, so a moved
        // note is built anew.
        if (removed > 0.0) {
            note = MVMIDINoteEvent(note.channel(), note.noteNumber(), note.velocity(), note.startTime() - removed,
                note.endTime() - removed);
        }
        // The maximum is needed because a long early note can outlast a short one that starts
        // after it.
        audibleUntil = std::max(audibleUntil, note.endTime() + kAudibleTailDuration);
    }
    // The second operand holds the silence after the last note to the same 5 s.
    return std::min(duration - removed, audibleUntil + kLongestSilence);
}

MVError invalidFile(const char* text)
{
    return MVMIDISequenceError(kInvalidInputCode, std::string(text));
}

// Printable ASCII, from space to tilde. A chunk id with any other byte, such as zero, shows that
// the walk is not standing on a chunk header.
bool isChunkIdCharacter(uint8_t byte)
{
    return byte >= 0x20 && byte <= 0x7E;
}

// One instance serves all tracks of a file. The counters run on from track to track, so among
// events at the same tick the order numbers follow the order in the file.
struct TrackReadState {
    // False in SMPTE time, where a tick has a fixed length and tempo events are passed over.
    bool ticksPerQuarter = true;
    uint64_t tempoCounter = 0;
    uint64_t eventCounter = 0;
    // The latest tick that any track reaches, not the last track's. Notes never released end here,
    // and the duration is at least this long before trimming.
    uint64_t lastTick = 0;
    std::vector<MVMIDITempoRecord> tempoRecords;
    std::vector<MVMIDIChannelEventRecord> channelEvents;
};

// Decodes one track chunk's events; tick 0 and no running status at the start.
std::optional<MVError> readTrack(const uint8_t* data, size_t length, TrackReadState& state)
{
    size_t position = 0;
    // Absolute tick within this track. Each delta adds to it, including those of events that are
    // not kept.
    uint64_t tick = 0;
    uint8_t runningStatus = 0;
    while (position < length) {
        uint32_t delta = 0;
        if (!MVMIDIReadVariableLengthQuantity(data, length, position, delta)) {
            return invalidFile("MIDI 事件 delta-time 无效。");
        }
        tick += delta;
        // A delta with no event after it is accepted, and its ticks still count towards lastTick.
        if (position == length) {
            break;
        }
        uint8_t status = data[position];
        if (status >= 0x80) {
            ++position;
            // Channel statuses alone are remembered. A meta event leaves the remembered status in
            // force, while a SysEx event clears it below.
            if (status < 0xF0) {
                runningStatus = status;
            }
        } else if (runningStatus == 0) {
            // A data byte came first but no channel status is in force, so the length of the event
            // cannot be known and the track cannot be read further.
            return invalidFile("MIDI running status 无法恢复。");
        } else {
            // The byte just seen is the event's first data byte, so position stays on it. In 90 3C
            // 40 00 3E 40, the 3E after the second delta is read as a note under status 90.
            status = runningStatus;
        }

        if (status == 0xFF) {
            if (position >= length) {
                return invalidFile("MIDI meta 事件缺少类型。");
            }
            const uint8_t type = data[position++];
            uint32_t payloadLength = 0;
            // The successful read leaves position at or below length, so the subtraction cannot
            // wrap; adding payloadLength to position could where size_t has 32 bits.
            if (!MVMIDIReadVariableLengthQuantity(data, length, position, payloadLength)
                || payloadLength > length - position) {
                return invalidFile("MIDI meta 事件长度无效。");
            }
            // Three big-endian bytes: 07 A1 20 gives 500000 microseconds per quarter. A payload of
            // another length is skipped like any unknown meta event.
            if (type == 0x51 && payloadLength == 3 && state.ticksPerQuarter) {
                uint32_t microseconds = (uint32_t(data[position]) << 16) | (uint32_t(data[position + 1]) << 8)
                    | uint32_t(data[position + 2]);
                // Zero becomes 1, which keeps the later division of 60000000 by the tempo defined.
                state.tempoRecords.push_back({tick, microseconds == 0 ? 1u : microseconds, state.tempoCounter++});
            }
            position += payloadLength;
            // End of track stops the loop even when bytes follow; the caller finds the next chunk
            // by the declared length, not by where reading stopped.
            if (type == 0x2F) {
                break;
            }
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            uint32_t payloadLength = 0;
            if (!MVMIDIReadVariableLengthQuantity(data, length, position, payloadLength)
                || payloadLength > length - position) {
                return invalidFile("MIDI SysEx 事件长度无效。");
            }
            position += payloadLength;
            // After SysEx the next channel event has to bring its own status byte; a bare data
            // byte is then refused above.
            runningStatus = 0;
            continue;
        }

        const uint8_t type = status & 0xF0;
        const uint8_t channel = status & 0x0F;
        // Program change and channel pressure carry one data byte. A wrong count here would shift
        // the reading of everything that follows in the track.
        const size_t dataCount = (type == 0xC0 || type == 0xD0) ? 1 : 2;
        if (dataCount > length - position) {
            return invalidFile("MIDI 通道事件数据不完整。");
        }
        const uint8_t data1 = data[position];
        const uint8_t data2 = dataCount == 2 ? data[position + 1] : 0;
        position += dataCount;
        // Stays empty for events that do not shape notes, such as pitch bend; their bytes are
        // consumed but nothing is stored.
        std::optional<uint8_t> kind;
        // Controller 64 is the sustain pedal.
        if (type == 0xB0 && data1 == 64) {
            kind = MVMIDIChannelEventSustainPedal;
        } else if (type == 0x80) {
            kind = MVMIDIChannelEventNoteOff;
        } else if (type == 0x90) {
            // A note-on of velocity 0 is a note-off by MIDI convention, which lets a file release
            // notes without leaving running status.
            kind = data2 == 0 ? MVMIDIChannelEventNoteOff : MVMIDIChannelEventNoteOn;
        }
        if (kind) {
            state.channelEvents.push_back({tick, state.eventCounter++, *kind, channel, data1, data2});
        }
    }
    // Reached by all three ways out of the loop that are not errors, so end of track and a
    // trailing delta count as well.
    state.lastTick = std::max(state.lastTick, tick);
    return std::nullopt;
}

// Pairs note-ons with note-offs (last in, first out per key) under the sustain pedal.
std::vector<MVMIDINoteTickRecord> pairNotes(const std::vector<MVMIDIChannelEventRecord>& events, uint64_t lastTick)
{
    std::vector<MVMIDINoteTickRecord> notes;
    // Two stages of a note's life: openNotes has keys still pressed, pedalHeld has keys let go
    // while the pedal was down. A note on at tick 0, released at 50 under the pedal, with the
    // pedal lifted at 200, lasts from 0 to 200.
    MVMIDIHeldNoteMap openNotes;
    MVMIDIHeldNoteMap pedalHeld;
    std::array<bool, kChannelCount> pedalDown{};
    for (const MVMIDIChannelEventRecord& event : events) {
        const uint32_t key = uint32_t(event.channel) * 128 + event.data1;
        switch (event.kind) {
        case MVMIDIChannelEventSustainPedal: {
            // Pedal values 64 to 127 mean down, 0 to 63 mean up.
            const bool down = event.data2 >= 64;
            // Only the change from down to up ends notes; a repeated up message has nothing left
            // to release.
            if (pedalDown[event.channel] && !down) {
                MVMIDIReleaseSustainedNotesForChannel(pedalHeld, event.channel, event.tick, &notes);
            }
            pedalDown[event.channel] = down;
            break;
        }
        case MVMIDIChannelEventNoteOn:
            openNotes[key].push_back({event.tick, event.data2, event.order});
            break;
        case MVMIDIChannelEventNoteOff: {
            auto found = openNotes.find(key);
            // A note-off without a matching note-on is ignored.
            if (found == openNotes.end() || found->second.empty()) {
                break;
            }
            // Copied, not referenced, because pop_back destroys the element.
            const MVMIDIOpenNoteRecord open = found->second.back();
            found->second.pop_back();
            if (found->second.empty()) {
                openNotes.erase(found);
            }
            // The note keeps sounding, so its record waits without an end tick until the pedal
            // rises or the file ends.
            if (pedalDown[event.channel]) {
                pedalHeld[key].push_back(open);
            } else {
                MVMIDIAppendNoteTickRecord(&notes, event.channel, event.data1, event.tick, open);
            }
            break;
        }
        default:
            break;
        }
    }
    // Whatever still sounds when the events run out ends at the last tick of the file, first the
    // notes under the pedal, then the keys never released.
    for (int channel = 0; channel < kChannelCount; ++channel) {
        MVMIDIReleaseSustainedNotesForChannel(pedalHeld, uint8_t(channel), lastTick, &notes);
    }
    for (const auto& [key, stack] : openNotes) {
        for (const MVMIDIOpenNoteRecord& open : stack) {
            // Undoes the folding of channel and note into one key: 316 gives channel 2 and note
            // 60.
            MVMIDIAppendNoteTickRecord(&notes, uint8_t(key / 128), uint8_t(key % 128), lastTick, open);
        }
    }
    // Records were appended in the order the notes ended, while the steps after this need them by
    // start.
    return MVMIDISortedNoteTickRecords(std::move(notes));
}

// Ticks to seconds for many ticks. In ticks per quarter, a tick's seconds are the sum, over
// the tempo map in order, of each stretch of ticks times its tempo; the sums up to each tempo
// entry are kept, so that each conversion costs a search instead of a walk.
class TickClock {
public:
    // Walks the tempo map once; it must be sorted by tick. The sums are copied into m_points, so
    // the map need not outlive the clock. At 480 ticks a quarter, a tempo of 500000 changing to
    // 250000 at tick 960 stores 1.0 s for that entry, and tick 1440 then converts to 1.0 + 0.25 =
    // 1.25 s.
    TickClock(MVMIDITimeBaseKind kind, uint16_t ticksPerQuarter, uint8_t ticksPerFrame, double framesPerSecond,
        const std::vector<MVMIDITempoEvent>& tempoMap)
        : m_kind(kind)
        , m_ticksPerQuarter(ticksPerQuarter)
        , m_ticksPerFrame(ticksPerFrame)
        , m_framesPerSecond(framesPerSecond)
    {
        if (kind != MVMIDITimeBaseTicksPerQuarter || ticksPerQuarter == 0) {
            return;
        }
        double seconds = 0;
        uint64_t previousTick = 0;
        uint32_t tempo = kDefaultMicrosecondsPerQuarter;
        for (const MVMIDITempoEvent& entry : tempoMap) {
            if (entry.tick() > previousTick) {
                // Uses the tempo in force before this entry; `tempo` is changed only afterwards.
                seconds += segment(entry.tick() - previousTick, tempo);
                previousTick = entry.tick();
            }
            tempo = std::max<uint32_t>(entry.microsecondsPerQuarter(), 1);
            m_points.push_back({entry.tick(), previousTick, seconds, tempo});
        }
    }

    double seconds(uint64_t tick) const
    {
        if (m_kind != MVMIDITimeBaseTicksPerQuarter) {
            return MVMIDITicksToSecondsSMPTE(tick, m_ticksPerFrame, m_framesPerSecond);
        }
        if (m_ticksPerQuarter == 0) {
            return 0;
        }
        // The last entry at or before the tick; none means the default tempo from tick 0.
        auto after = std::upper_bound(m_points.begin(), m_points.end(), tick,
            [](uint64_t wanted, const Point& point) { return wanted < point.entryTick; });
        double seconds = 0;
        uint64_t previousTick = 0;
        uint32_t tempo = kDefaultMicrosecondsPerQuarter;
        // Stepping back one from the first entry past the tick gives the entry that governs it.
        if (after != m_points.begin()) {
            const Point& point = *(after - 1);
            seconds = point.seconds;
            previousTick = point.previousTick;
            tempo = point.tempo;
        }
        if (tick > previousTick) {
            seconds += segment(tick - previousTick, tempo);
        }
        return seconds;
    }

private:
    // `seconds` is the time reached at previousTick, and `tempo` holds from there on; entryTick is
    // what the search compares.
    struct Point {
        uint64_t entryTick;
        uint64_t previousTick;
        double seconds;
        uint32_t tempo;
    };

    // The product is taken in double, as ticks times tempo could overflow an integer on long
    // stretches.
    double segment(uint64_t ticks, uint32_t tempo) const
    {
        return double(ticks) * double(tempo) / (double(m_ticksPerQuarter) * 1000000.0);
    }

    MVMIDITimeBaseKind m_kind;
    uint16_t m_ticksPerQuarter;
    uint8_t m_ticksPerFrame;
    double m_framesPerSecond;
    std::vector<Point> m_points;
};

} // namespace

MVResult<std::vector<uint8_t>> MVMIDIReadWholeFile(const std::filesystem::path& url)
{
    return readWholeFileImpl(url);
}

bool MVMIDISequenceReadHeaderMagic(const std::filesystem::path& url, std::array<uint8_t, 4>& magic)
{
    if (url.empty()) {
        return false;
    }
    // A FIFO or device named .mid must neither block here nor be read for ever.
    int openError = 0;
    MVFileDescriptor file = MVOpenUserRegularFile(url, openError);
    if (!file.valid()) {
        return false;
    }
    size_t got = 0;
    // A read may deliver fewer bytes than asked for, so the loop goes on until all four are there.
    while (got < magic.size()) {
        const ssize_t count = ::read(file.get(), magic.data() + got, magic.size() - got);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // End of file or a real error. The array may then be partly overwritten, so its content
        // counts only when the result is true.
        if (count <= 0) {
            return false;
        }
        got += size_t(count);
    }
    return true;
}

MVError MVMIDISequenceError(int64_t code, std::optional<std::string> text)
{
    return MVError(MVMIDISequenceErrorDomain, code, text ? std::move(*text) : std::string("MIDI 文件解析失败。"));
}

// The caller must have checked that 4 bytes are readable. The casts come before the shifts because
// a byte of 0x80 or more shifted by 24 as an int would not fit.
uint32_t MVMIDIReadBigEndianUInt32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

// The caller must have checked that 2 bytes are readable: 01 E0 gives 480.
uint16_t MVMIDIReadBigEndianUInt16(const uint8_t* bytes)
{
    return uint16_t((uint32_t(bytes[0]) << 8) | uint32_t(bytes[1]));
}

// Each byte adds 7 bits, highest first, and bit 7 says that another follows: 81 48 gives 1 x 128 +
// 72 = 200. Four bytes reach at most 268435455, so the value cannot overflow. On failure `value`
// may hold a partial sum and `position` may have moved.
bool MVMIDIReadVariableLengthQuantity(const uint8_t* bytes, size_t length, size_t& position, uint32_t& value)
{
    if (bytes == nullptr || position >= length) {
        return false;
    }
    value = 0;
    for (int index = 0; index < 4; ++index) {
        if (position >= length) {
            return false;
        }
        const uint8_t byte = bytes[position++];
        value = value * 128 + (byte & 0x7F);
        if ((byte & 0x80) == 0) {
            return true;
        }
    }
    return false;
}

// The result starts at tick 0 and its ticks strictly rise, which TickClock's search and the
// initial tempo depend on.
std::vector<MVMIDITempoEvent> MVMIDISortedTempoEvents(std::vector<MVMIDITempoRecord> records)
{
    // std::sort does not keep equal elements in order, so the running number settles ties by file
    // order.
    std::sort(records.begin(), records.end(), [](const MVMIDITempoRecord& a, const MVMIDITempoRecord& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::vector<MVMIDITempoEvent> map;
    map.reserve(records.size() + 1);
    map.emplace_back(0, kDefaultMicrosecondsPerQuarter, 0);
    for (const MVMIDITempoRecord& record : records) {
        // The later record wins. A tempo at tick 0 replaces the default entry, and of 400000 and
        // 300000 both at tick 960 only 300000 stays.
        if (record.tick == map.back().tick()) {
            map.back() = MVMIDITempoEvent(record.tick, record.microsecondsPerQuarter, record.order);
        } else {
            map.emplace_back(record.tick, record.microsecondsPerQuarter, record.order);
        }
    }
    return map;
}

// Merges the tracks into one time line. Ties keep file order, so a release and a new strike of the
// same key at one tick are handled as written.
std::vector<MVMIDIChannelEventRecord> MVMIDISortedChannelEvents(std::vector<MVMIDIChannelEventRecord> records)
{
    std::sort(records.begin(), records.end(), [](const MVMIDIChannelEventRecord& a, const MVMIDIChannelEventRecord& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    return records;
}

// Start decides first; among notes that start together the one ending sooner comes first, then the
// earlier note-on.
std::vector<MVMIDINoteTickRecord> MVMIDISortedNoteTickRecords(std::vector<MVMIDINoteTickRecord> records)
{
    std::sort(records.begin(), records.end(), [](const MVMIDINoteTickRecord& a, const MVMIDINoteTickRecord& b) {
        if (a.startTick != b.startTick) {
            return a.startTick < b.startTick;
        }
        if (a.endTick != b.endTick) {
            return a.endTick < b.endTick;
        }
        return a.order < b.order;
    });
    return records;
}

void MVMIDIAppendNoteTickRecord(std::vector<MVMIDINoteTickRecord>* records, uint8_t channel, uint8_t noteNumber,
    uint64_t endTick, const MVMIDIOpenNoteRecord& record)
{
    if (records == nullptr) {
        return;
    }
    // A note may have zero length in ticks; MVMIDINoteEvent later raises it to its minimum
    // duration.
    records->push_back(
        {record.tick, std::max(endTick, record.tick), record.order, channel, noteNumber, record.velocity});
}

void MVMIDIReleaseSustainedNotesForChannel(
    MVMIDIHeldNoteMap& pedalHeld, uint8_t channel, uint64_t tick, std::vector<MVMIDINoteTickRecord>* records)
{
    for (auto entry = pedalHeld.begin(); entry != pedalHeld.end();) {
        if (entry->first / 128 != channel) {
            ++entry;
            continue;
        }
        for (const MVMIDIOpenNoteRecord& held : entry->second) {
            MVMIDIAppendNoteTickRecord(records, channel, uint8_t(entry->first % 128), tick, held);
        }
        // erase returns the next valid iterator; stepping an erased one would be undefined.
        entry = pedalHeld.erase(entry);
    }
}

// At 25 frames a second and 40 ticks a frame there are 1000 ticks a second, so tick 1500 is 1.5 s.
double MVMIDITicksToSecondsSMPTE(uint64_t tick, uint8_t ticksPerFrame, double framesPerSecond)
{
    if (!std::isfinite(framesPerSecond) || framesPerSecond <= 0 || ticksPerFrame == 0) {
        return 0;
    }
    return double(tick) / (framesPerSecond * double(ticksPerFrame));
}

std::string MVMIDISequenceDisplayNameForURL(const std::filesystem::path& url)
{
    std::string text = url.string();
    // With a trailing slash the filename would be empty. The loop leaves a lone "/" in place,
    // which then gives "MIDI".
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    const std::filesystem::path trimmed(text);
    const std::string component = trimmed.filename().string();
    if (component.empty() || component == "/") {
        return "MIDI";
    }
    const std::string stem = trimmed.stem().string();
    return stem.empty() ? component : stem;
}

double MVMIDISequenceLongestSilence()
{
    return kLongestSilence;
}

double MVMIDISequenceAudibleTailDuration()
{
    return kAudibleTailDuration;
}

// Any malformed chunk or event up to the last declared track rejects the whole file, so no partly
// read sequence comes out. The bytes are only read during the call.
MVResult<std::shared_ptr<const MVMIDISequence>> MVMIDISequenceFromData(
    const uint8_t* bytes, size_t length, const std::string& displayName)
{
    if (bytes == nullptr || length < kHeaderSize) {
        return invalidFile("MIDI 文件头不完整。");
    }
    if (std::memcmp(bytes, "MThd", 4) != 0) {
        return invalidFile("文件不是有效的 Standard MIDI File。");
    }
    const uint32_t headerLength = MVMIDIReadBigEndianUInt32(bytes + 4);
    // The sum is taken in 64 bits so that a huge declared length cannot wrap. Headers longer than
    // 6 bytes are accepted and their extra bytes skipped.
    if (headerLength < 6 || uint64_t(headerLength) + 8 > length) {
        return invalidFile("MIDI 文件头长度无效。");
    }
    const uint16_t format = MVMIDIReadBigEndianUInt16(bytes + 8);
    const uint16_t trackCount = MVMIDIReadBigEndianUInt16(bytes + 10);
    const uint16_t division = MVMIDIReadBigEndianUInt16(bytes + 12);
    if (trackCount == 0) {
        return invalidFile("MIDI 文件没有任何音轨。");
    }
    if (format > 2) {
        return invalidFile("不支持的 MIDI 文件格式。");
    }

    MVMIDITimeBaseKind kind = MVMIDITimeBaseTicksPerQuarter;
    uint16_t ticksPerQuarter = 0;
    uint8_t ticksPerFrame = 0;
    double framesPerSecond = 0;
    // Bit 15 selects SMPTE time: the high byte is the negated frame rate, the low byte the ticks
    // per frame. E7 28 gives -25, so 25 frames of 40 ticks.
    if (division & 0x8000) {
        kind = MVMIDITimeBaseSMPTE;
        const int rate = -int(int8_t(uint8_t(division >> 8)));
        // With bit 15 set the rate lies between 1 and 128, so it is positive. 29 stands for the
        // 29.97 rate of NTSC video.
        framesPerSecond = rate == 29 ? 29.97 : double(rate);
        ticksPerFrame = uint8_t(division & 0xFF);
        if (ticksPerFrame == 0) {
            return invalidFile("MIDI 时间基无效。");
        }
    } else {
        ticksPerQuarter = division;
        // A resolution of zero would make every conversion divide by zero.
        if (ticksPerQuarter == 0) {
            return invalidFile("MIDI 时间分辨率无效。");
        }
    }

    TrackReadState state;
    state.ticksPerQuarter = kind == MVMIDITimeBaseTicksPerQuarter;
    try {
        size_t chunkStart = size_t(8) + headerLength;
        unsigned tracksRead = 0;
        while (tracksRead < trackCount) {
            // Testing chunkStart first keeps the unsigned subtraction from wrapping; this check in
            // turn protects the one on dataLength.
            if (chunkStart > length || length - chunkStart < kChunkHeaderSize) {
                return invalidFile("MIDI 音轨块不完整。");
            }
            const uint8_t* chunk = bytes + chunkStart;
            if (!std::all_of(chunk, chunk + 4, isChunkIdCharacter)) {
                return invalidFile("MIDI 音轨块标记无效。");
            }
            const uint32_t dataLength = MVMIDIReadBigEndianUInt32(chunk + 4);
            if (uint64_t(dataLength) > length - chunkStart - kChunkHeaderSize) {
                return invalidFile("MIDI 音轨数据越界。");
            }
            // Chunks of other kinds are for other readers: skip them and keep counting tracks.
            if (std::memcmp(chunk, "MTrk", 4) == 0) {
                if (auto error = readTrack(chunk + kChunkHeaderSize, dataLength, state)) {
                    return *error;
                }
                // Only MTrk chunks count towards the declared number, and bytes after the last of
                // them are not looked at.
                ++tracksRead;
            }
            chunkStart += kChunkHeaderSize + dataLength;
        }

        // The two event lists are moved out of `state` here; lastTick stays valid and is used
        // again below.
        const std::vector<MVMIDITempoEvent> tempoMap = MVMIDISortedTempoEvents(std::move(state.tempoRecords));
        const std::vector<MVMIDINoteTickRecord> noteTicks
            = pairNotes(MVMIDISortedChannelEvents(std::move(state.channelEvents)), state.lastTick);

        const TickClock clock(kind, ticksPerQuarter, ticksPerFrame, framesPerSecond, tempoMap);
        std::vector<MVMIDINoteEvent> notes;
        notes.reserve(noteTicks.size());
        double latestEnd = 0;
        for (const MVMIDINoteTickRecord& record : noteTicks) {
            const double start = clock.seconds(record.startTick);
            const double end = clock.seconds(std::max(record.endTick, record.startTick));
            notes.emplace_back(record.channel, record.noteNumber, record.velocity, start, end);
            // Asks the note for its end instead of using `end`, since the constructor may have
            // raised it to the minimum duration.
            latestEnd = std::max(latestEnd, notes.back().endTime());
        }

        // A file may run on after its last note, and a very short last note may outlast the final
        // tick.
        double duration = std::max(clock.seconds(state.lastTick), latestEnd);
        if (!notes.empty()) {
            // The front note is the earliest because the records were sorted by start. A first
            // note at 2.0 in a file of 10.0 s moves to 0 and leaves 8.0 s.
            const double offset = std::max(notes.front().startTime(), 0.0);
            if (offset > kShiftThreshold) {
                for (MVMIDINoteEvent& note : notes) {
                    note = MVMIDINoteEvent(note.channel(), note.noteNumber(), note.velocity(),
                        std::max(note.startTime() - offset, 0.0), std::max(note.endTime() - offset, 0.0));
                }
                duration = std::max(duration - offset, 0.0);
            }
            // Added before shortenSilences, which expects a duration that includes the tail.
            duration += kAudibleTailDuration;
            duration = shortenSilences(notes, duration);
        } else {
            // A file without notes is nothing but silence, so the limit on rests applies to all of
            // it.
            duration = std::min(duration, kLongestSilence);
        }
        // Delta times and tempos can claim centuries of playback; what is kept of the file,
        // and its duration, ends at the cap.
        if (!(duration <= kMaximumDuration)) {
            // The negated comparisons here and for the notes also catch a NaN, which fails every
            // ordinary comparison. Notes starting at the cap or later are dropped, and longer ones
            // are cut off at it.
            duration = kMaximumDuration;
            std::erase_if(notes, [](const MVMIDINoteEvent& note) { return !(note.startTime() < kMaximumDuration); });
            for (MVMIDINoteEvent& note : notes) {
                if (note.endTime() > kMaximumDuration) {
                    note = MVMIDINoteEvent(
                        note.channel(), note.noteNumber(), note.velocity(), note.startTime(), kMaximumDuration);
                }
            }
        }

        // SMPTE files have no tempo of their own, so they report 120.
        double initialTempo = 120;
        if (kind == MVMIDITimeBaseTicksPerQuarter) {
            // The front entry is the tempo at tick 0: 500000 gives 120, 600000 gives 100.
            initialTempo = 60000000.0 / double(std::max<uint32_t>(tempoMap.front().microsecondsPerQuarter(), 1));
        }
        return std::make_shared<const MVMIDISequence>(duration, initialTempo, std::move(notes), displayName);
    } catch (const std::bad_alloc&) {
        return systemError(ENOMEM);
    }
}
