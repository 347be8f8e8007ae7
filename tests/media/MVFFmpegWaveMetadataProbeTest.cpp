/*
 * Builds WAVE files byte by byte, runs the chunk probe over them and checks the fields of the
 * result it returns. The append helpers grow a Bytes buffer that wave() starts, the payload
 * helpers supply chunk bodies, and the fixture's write() stores the buffer and hands back the path
 * to probe. Chunks land in the file in the order they are appended, so the order of the calls is
 * often the point of a case. The tests at the end need no file: they pass strings straight to the
 * helpers for container names, iXML and chunk text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include <sys/stat.h>

#include "media/MVFFmpegWaveMetadataProbe.h"
#include "support/MVTestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, as RIFF stores numbers: 0x1234 becomes 34 12.
void appendU16(Bytes& bytes, uint16_t value)
{
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void appendU32(Bytes& bytes, uint32_t value)
{
    // The cast keeps the low eight bits of each shifted value, so 48000 (0xBB80) becomes 80 BB 00
    // 00.
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void appendU64(Bytes& bytes, uint64_t value)
{
    // The low half goes first, so the eight bytes together are one little-endian number.
    appendU32(bytes, static_cast<uint32_t>(value));
    appendU32(bytes, static_cast<uint32_t>(value >> 32));
}

void appendText(Bytes& bytes, std::string_view text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// One chunk: identifier, 32-bit size (the payload's own unless given), payload, pad byte.
void appendChunk(Bytes& bytes, std::string_view identifier, const Bytes& payload,
    std::optional<uint32_t> declaredSize = std::nullopt)
{
    appendText(bytes, identifier);
    // A declared size changes this field alone. The payload and its padding still follow the real
    // length, which lets a test write a header that disagrees with what comes after it.
    appendU32(bytes, declaredSize.value_or(static_cast<uint32_t>(payload.size())));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    // The pad byte is not counted in the size field: "abc" is written with size 3 but takes four
    // bytes, so that the next chunk starts at an even distance from this one.
    if (payload.size() % 2 == 1) {
        bytes.push_back(0);
    }
}

Bytes textPayload(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// The 16-byte PCM form at 48 kHz and 16 bits. The rate and alignment fields follow from the
// channels: two give 192000 bytes per second and 4 bytes per frame. The sparse file test counts on
// the length of 16 when it works out an offset.
Bytes fmtPayload(uint16_t channels)
{
    Bytes payload;
    appendU16(payload, 1); // PCM
    appendU16(payload, channels);
    appendU32(payload, 48000);
    appendU32(payload, 48000u * 2 * channels);
    appendU16(payload, static_cast<uint16_t>(2 * channels));
    appendU16(payload, 16);
    return payload;
}

// Just the two leading counts, both set to the same number, with no track entries after them: 5
// gives 05 00 05 00.
Bytes chnaPayload(uint16_t tracks)
{
    Bytes payload;
    appendU16(payload, tracks);
    appendU16(payload, tracks);
    return payload;
}

Bytes acidPayload(float tempo)
{
    // The tempo sits at offset 20, behind zeros, which makes the payload 24 bytes long.
    Bytes payload(20, 0);
    uint32_t bits = 0;
    // Copying the bytes gets at the float's bit pattern without the undefined behaviour of reading
    // it through an integer pointer.
    std::memcpy(&bits, &tempo, sizeof bits);
    appendU32(payload, bits);
    return payload;
}

// The 12-byte header that each chunk walk starts behind. Chunks are appended to the returned
// buffer, so the first one lies at offset 12.
Bytes wave(std::string_view container = "RIFF")
{
    Bytes bytes;
    appendText(bytes, container);
    appendU32(bytes, 0); // never read
    appendText(bytes, "WAVE");
    return bytes;
}

// TRACK_COUNT agrees with the number of TRACK elements. Names and functions go in unescaped, so
// they must not contain markup characters such as < or &.
std::string ixmlWithTracks(const std::vector<std::pair<std::string, std::string>>& nameAndFunction)
{
    std::string xml = "<?xml version=\"1.0\"?><BWFXML><TRACK_LIST><TRACK_COUNT>"
        + std::to_string(nameAndFunction.size()) + "</TRACK_COUNT>";
    for (const auto& [name, function] : nameAndFunction) {
        xml += "<TRACK><NAME>" + name + "</NAME><FUNCTION>" + function + "</FUNCTION></TRACK>";
    }
    return xml + "</TRACK_LIST></BWFXML>";
}

// GoogleTest constructs the fixture anew for each test, so m_folder is set up again each time and
// tests do not share it.
class MVFFmpegWaveMetadataProbeFiles : public ::testing::Test {
protected:
    // Two calls with the same name write to the same path, which is why tests that build several
    // files pass a name for each.
    std::filesystem::path write(const Bytes& bytes, const std::string& name = "probe.wav")
    {
        std::filesystem::path path = m_folder / name;
        MVTest::writeFileBytes(path, bytes);
        return path;
    }
    std::filesystem::path m_folder = MVTest::makeTemporaryDirectory("wave-probe");
};

} // namespace

// The fmt chunk covers offsets 12 to 35 and junk starts at 36. Its 8-byte header and three payload
// bytes end at 47, and the pad byte moves data to 48. A walk that forgot the pad would read the
// next identifier from 47 and miss the iXML.
TEST_F(MVFFmpegWaveMetadataProbeFiles, ReadsChunksAfterAnOddPaddedChunk)
{
    Bytes bytes = wave();
    appendChunk(bytes, "fmt ", fmtPayload(2));
    appendChunk(bytes, "junk", textPayload("abc")); // odd size: a pad byte follows
    appendChunk(bytes, "data", Bytes(8, 0));
    appendChunk(bytes, "iXML", textPayload(ixmlWithTracks({{"Boom", "Boom"}, {"Lav", "Lav"}})));
    auto result = MVFFmpegProbeWaveMetadataChunks(write(bytes));
    EXPECT_EQ(result.fmtChannelCount, 2);
    EXPECT_TRUE(result.hasIXMLChunk);
    EXPECT_FALSE(result.hasAXMLChunk);
    ASSERT_EQ(result.xmlSegments.size(), 1u);
    EXPECT_EQ(result.ixmlTrackCount, 2);
}

TEST_F(MVFFmpegWaveMetadataProbeFiles, ReadsBextOfFullSizeOnly)
{
    // The three text fields lie at 0 (256 bytes), 256 (32 bytes) and 288 (32 bytes), which
    // together make 320. The min keeps the description copy inside payloads shorter than that
    // field.
    auto bextPayload = [](size_t size) {
        Bytes payload(size, 0);
        std::string description(256, 'd'); // fills the field: no zero byte
        std::memcpy(payload.data(), description.data(), std::min(size, description.size()));
        if (size >= 320) {
            std::memcpy(payload.data() + 256, "N/A", 3);
            // The two trailing spaces test trimming: the expected value is "REF-1" alone.
            std::memcpy(payload.data() + 288, "REF-1  ", 7);
        }
        return payload;
    };
    // One byte short of 320. The description is complete even so, which means a missing value
    // comes from the size rule and not from missing text.
    Bytes shortBext = wave();
    appendChunk(shortBext, "bext", bextPayload(319));
    auto skipped = MVFFmpegProbeWaveMetadataChunks(write(shortBext, "short.wav"));
    EXPECT_EQ(skipped.bextDescription, std::nullopt);

    Bytes fullBext = wave();
    appendChunk(fullBext, "bext", bextPayload(320));
    auto read = MVFFmpegProbeWaveMetadataChunks(write(fullBext, "full.wav"));
    EXPECT_EQ(read.bextDescription, std::string(256, 'd'));
    EXPECT_EQ(read.bextOriginator, std::nullopt); // "N/A" is a placeholder
    EXPECT_EQ(read.bextOriginatorReference, "REF-1");

    // The content is the one just read successfully, so the capital letter is the sole reason for
    // finding nothing. The fmt identifier is looser, as the next test shows with "FmT ".
    Bytes capitalised = wave();
    appendChunk(capitalised, "Bext", bextPayload(320));
    EXPECT_EQ(MVFFmpegProbeWaveMetadataChunks(write(capitalised, "cap.wav")).bextDescription, std::nullopt);
}

// Chunks that repeat or differ in case compete for the same fields. "FmT " must count, or the
// channels would end at 2 instead of 6. The tempo stays 120 although an out-of-range 1000.5 comes
// later, and the 5 from "CHNA" does not survive the 1 from "chna". A single audio ID is not yet
// track assignment metadata; the last case here shows that two are.
TEST_F(MVFFmpegWaveMetadataProbeFiles, ChunkIdentifiersAndValues)
{
    Bytes bytes = wave();
    appendChunk(bytes, "FmT ", fmtPayload(6));
    appendChunk(bytes, "fmt ", fmtPayload(2)); // counts only grow
    appendChunk(bytes, "ACID", acidPayload(150));
    appendChunk(bytes, "CHNA", chnaPayload(5));
    appendChunk(bytes, "acid", acidPayload(120));
    appendChunk(bytes, "acid", acidPayload(1000.5f));
    appendChunk(bytes, "chna", chnaPayload(1));
    appendChunk(bytes, "iXML", {}); // size 0: no effect
    auto result = MVFFmpegProbeWaveMetadataChunks(write(bytes));
    EXPECT_EQ(result.fmtChannelCount, 6);
    EXPECT_EQ(result.acidTempo, 120);
    EXPECT_EQ(result.chnaAudioIDCount, 1);
    EXPECT_FALSE(result.hasTrackAssignmentMetadata);
    EXPECT_FALSE(result.hasIXMLChunk);

    // Usable tempos are finite, above 0 and at most 1000. The last two rows stand on either side
    // of the upper limit, and the expected 0 means the field kept its starting value.
    const std::pair<float, double> tempos[] = {
        {0.0f, 0},
        {-5.0f, 0},
        {std::nanf(""), 0},
        {INFINITY, 0},
        {1000.5f, 0},
        {1000.0f, 1000},
    };
    for (const auto& [tempo, expected] : tempos) {
        // A new result for each row, so that a rejected tempo shows as 0 and not as the value an
        // earlier row left behind.
        MVFFmpegWaveMetadataProbeResult acid;
        const uint8_t identifier[4] = {'a', 'c', 'i', 'd'};
        Bytes payload = acidPayload(tempo);
        MVFFmpegApplyWaveMetadataChunk(
            acid, identifier, "acid", std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
        EXPECT_EQ(acid.acidTempo, expected) << tempo;
    }

    MVFFmpegWaveMetadataProbeResult chna;
    const uint8_t identifier[4] = {'c', 'h', 'n', 'a'};
    // The length is given because the bytes contain zeros: built from the literal alone, the view
    // would end after the first byte.
    MVFFmpegApplyWaveMetadataChunk(chna, identifier, "chna", std::string_view("\x02\x00\x02\x00", 4));
    EXPECT_EQ(chna.chnaAudioIDCount, 2);
    EXPECT_TRUE(chna.hasTrackAssignmentMetadata);
}

// Track functions decide between the first two files. L, R, Ls and Rs are the roles of a finished
// surround mix, so that file is turned down although it has four audio IDs, while Boom and Lav
// name separate sources and are accepted.
TEST_F(MVFFmpegWaveMetadataProbeFiles, PolyphonicCandidates)
{
    Bytes mix = wave();
    appendChunk(mix, "fmt ", fmtPayload(4));
    appendChunk(mix, "chna", chnaPayload(4));
    appendChunk(mix, "iXML", textPayload(ixmlWithTracks({{"a", "L"}, {"b", "R"}, {"c", "Ls"}, {"d", "Rs"}})));
    auto mixResult = MVFFmpegProbeWaveMetadataChunks(write(mix, "mix.wav"));
    // Shows that the chna chunk was read, so the refusal below cannot be put down to a missing
    // count.
    EXPECT_EQ(mixResult.chnaAudioIDCount, 4);
    EXPECT_FALSE(MVFFmpegWaveMetadataProbeSuggestsRuvuVAR(&mixResult));

    Bytes recorder = wave();
    appendChunk(recorder, "fmt ", fmtPayload(2));
    appendChunk(recorder, "chna", chnaPayload(2));
    appendChunk(recorder, "iXML", textPayload(ixmlWithTracks({{"Boom", "Boom"}, {"Lav", "Lav"}})));
    auto recorderResult = MVFFmpegProbeWaveMetadataChunks(write(recorder, "recorder.wav"));
    EXPECT_TRUE(MVFFmpegWaveMetadataProbeSuggestsRuvuVAR(&recorderResult));

    // Filled in by hand, with no chna count and no XML text, so the answer rests on the counts:
    // three iXML tracks for three channels pass, two for three do not.
    MVFFmpegWaveMetadataProbeResult three;
    three.fmtChannelCount = 3;
    three.hasIXMLChunk = true;
    three.ixmlTrackCount = 3;
    EXPECT_TRUE(MVFFmpegWaveMetadataProbeSuggestsRuvuVAR(&three));
    three.ixmlTrackCount = 2;
    EXPECT_FALSE(MVFFmpegWaveMetadataProbeSuggestsRuvuVAR(&three));
    EXPECT_FALSE(MVFFmpegWaveMetadataProbeSuggestsRuvuVAR(nullptr));
}

TEST_F(MVFFmpegWaveMetadataProbeFiles, FindsIXMLAfterTheDataOfAnFFmpegRF64File)
{
    if (!MVTest::haveProgram("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    const std::filesystem::path path = m_folder / "rf64.wav";
    // The sine source is mono, so "-ac 2" is what makes the expected channel count 2. "-rf64
    // always" forces the RF64 header on a file far too small to need it.
    auto run = MVTest::runProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
        "sine=frequency=440:duration=0.5", "-ac", "2", "-rf64", "always", path.string()});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    Bytes bytes = MVTest::readFileBytes(path);
    // Stops the test if ffmpeg wrote a plain RIFF header, since the checks below would then pass
    // without touching RF64.
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RF64");
    // Goes behind the last byte ffmpeg wrote, and the sizes in the header are left as they were.
    // The chunk must therefore be found although the container's stated size does not cover it.
    appendChunk(bytes, "iXML", textPayload(ixmlWithTracks({{"Boom", "Boom"}, {"Lav", "Lav"}})));
    MVTest::writeFileBytes(path, bytes);

    auto result = MVFFmpegProbeWaveMetadataChunks(path);
    EXPECT_EQ(result.fmtChannelCount, 2);
    EXPECT_TRUE(result.hasIXMLChunk);
    EXPECT_EQ(result.xmlSegments.size(), 1u);
}

// A 32-bit size of 0xFFFFFFFF says that the real one is in ds64: data has its own field there,
// other chunks use the table. Each chunk placed after such a size can be reached just by using the
// 64-bit value, so finding chna proves the data size and finding iXML proves the axml entry.
TEST_F(MVFFmpegWaveMetadataProbeFiles, UsesDs64SizesOfBW64)
{
    const Bytes audio(1000, 0x11);
    const std::string axml = "<?xml version=\"1.0\"?><ebuCoreMain><audioTrackUID UID=\"ATU_1\"/></ebuCoreMain>";
    Bytes bytes = wave("BW64");
    // Three 64-bit fields, a 32-bit entry count and one table entry of 4 + 8 bytes: 40 bytes in
    // all.
    Bytes ds64;
    appendU64(ds64, 0); // RIFF size
    appendU64(ds64, audio.size()); // data size
    appendU64(ds64, 500); // sample count
    appendU32(ds64, 1); // table: one entry
    appendText(ds64, "axml");
    appendU64(ds64, axml.size());
    appendChunk(bytes, "ds64", ds64);
    appendChunk(bytes, "fmt ", fmtPayload(2));
    appendChunk(bytes, "data", audio, 0xFFFFFFFFu);
    appendChunk(bytes, "chna", chnaPayload(2));
    appendChunk(bytes, "axml", textPayload(axml), 0xFFFFFFFFu);
    appendChunk(bytes, "iXML", textPayload(ixmlWithTracks({{"A", "A"}, {"B", "B"}})));
    auto result = MVFFmpegProbeWaveMetadataChunks(write(bytes));
    EXPECT_EQ(result.fmtChannelCount, 2);
    EXPECT_EQ(result.chnaAudioIDCount, 2);
    EXPECT_TRUE(result.hasAXMLChunk);
    EXPECT_TRUE(result.hasIXMLChunk);
    // One segment from axml and one from iXML.
    EXPECT_EQ(result.xmlSegments.size(), 2u);

    // Without a 64-bit size the walk stops at the data chunk, keeping what came before.
    Bytes noDs64 = wave("RF64");
    appendChunk(noDs64, "fmt ", fmtPayload(2));
    appendChunk(noDs64, "data", audio, 0xFFFFFFFFu);
    appendChunk(noDs64, "iXML", textPayload(ixmlWithTracks({{"A", "A"}})));
    auto stopped = MVFFmpegProbeWaveMetadataChunks(write(noDs64, "nods64.wav"));
    EXPECT_EQ(stopped.fmtChannelCount, 2);
    EXPECT_FALSE(stopped.hasIXMLChunk);
}

TEST_F(MVFFmpegWaveMetadataProbeFiles, NeverSizesAnAllocationByAHugeClaim)
{
    // A small file whose iXML claims 2 GiB: the claim exceeds the file, the walk ends.
    Bytes small = wave();
    appendChunk(small, "fmt ", fmtPayload(2));
    appendChunk(small, "iXML", textPayload("<?xml version=\"1.0\"?><BWFXML/>"), 0x80000000u);
    auto result = MVFFmpegProbeWaveMetadataChunks(write(small, "small.wav"));
    EXPECT_EQ(result.fmtChannelCount, 2);
    EXPECT_FALSE(result.hasIXMLChunk);

    // A sparse 2 GiB file where the claim fits: the oversized chunk is passed over, unread, and
    // the iXML behind it is found.
    const uint64_t hugePayload = 0x80000000ull;
    const std::filesystem::path path = m_folder / "sparse.wav";
    Bytes head = wave();
    appendChunk(head, "fmt ", fmtPayload(2));
    // This header is written by hand because its payload is not in the buffer: the text below is
    // the start of it, and resizing the file supplies the rest as zeros.
    appendText(head, "iXML");
    appendU32(head, static_cast<uint32_t>(hugePayload));
    appendText(head, "<?xml version=\"1.0\"?><BWFXML><NOTE>giant</NOTE></BWFXML>");
    Bytes tail;
    appendChunk(tail, "iXML", textPayload("<?xml version=\"1.0\"?><BWFXML><NOTE>after</NOTE></BWFXML>"));
    {
        // The block closes the stream, which flushes the head to disk before the file is resized.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    }
    // File header, fmt header and body, iXML header, then the payload: 44 + 2147483648 =
    // 2147483692. The payload size is even, so no pad byte comes before the tail.
    const uint64_t tailOffset = 12 + 8 + 16 + 8 + hugePayload;
    std::filesystem::resize_file(path, tailOffset);
    {
        // Opening with in as well as out keeps the existing content, which out alone would
        // truncate. ate then starts writing at the end, exactly at tailOffset.
        std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::ate);
        out.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
    }
    auto sparse = MVFFmpegProbeWaveMetadataChunks(path);
    // A single segment, holding "after", shows that the giant chunk's text was not kept, not even
    // its readable beginning.
    ASSERT_EQ(sparse.xmlSegments.size(), 1u);
    EXPECT_NE(sparse.xmlSegments[0].find("after"), std::string::npos);
    std::filesystem::remove(path);
}

// The iXML header counts towards the limit too. After 4095 empty junk chunks it is number 4096 and
// is read; after 4096 it is number 4097 and the walk has ended.
TEST_F(MVFFmpegWaveMetadataProbeFiles, ReadsAtMost4096ChunkHeaders)
{
    auto fileWithJunk = [&](int junkChunks, const std::string& name) {
        Bytes bytes = wave();
        for (int index = 0; index < junkChunks; ++index) {
            appendChunk(bytes, "junk", {});
        }
        appendChunk(bytes, "iXML", textPayload("<?xml version=\"1.0\"?><BWFXML/>"));
        return MVFFmpegProbeWaveMetadataChunks(write(bytes, name));
    };
    EXPECT_TRUE(fileWithJunk(4095, "a.wav").hasIXMLChunk);
    EXPECT_FALSE(fileWithJunk(4096, "b.wav").hasIXMLChunk);
}

TEST_F(MVFFmpegWaveMetadataProbeFiles, RefusesOtherFiles)
{
    // Compares the fields a successful walk of these inputs could have filled, not the whole
    // result.
    auto isInitial = [](const MVFFmpegWaveMetadataProbeResult& r) {
        return r.fmtChannelCount == 0 && r.xmlSegments.empty() && !r.hasIXMLChunk && !r.bextDescription;
    };
    // The fmt chunk is well formed and states two channels, so a count of 0 means the container
    // itself was refused.
    Bytes rifx = wave("RIFX");
    appendChunk(rifx, "fmt ", fmtPayload(2));
    EXPECT_TRUE(isInitial(MVFFmpegProbeWaveMetadataChunks(write(rifx, "rifx.wav"))));
    Bytes w64 = textPayload("riff\x2E\x91\xCF\x11\xA5\xD6\x28\xDB\x04\xC1\x00\x00");
    EXPECT_TRUE(isInitial(MVFFmpegProbeWaveMetadataChunks(write(w64, "w64.w64"))));
    Bytes avi = wave();
    // Offset 8 holds the form type, which has to be "WAVE" even when the file starts with "RIFF".
    std::memcpy(avi.data() + 8, "AVI ", 4);
    EXPECT_TRUE(isInitial(MVFFmpegProbeWaveMetadataChunks(write(avi, "avi.wav"))));
    EXPECT_TRUE(isInitial(MVFFmpegProbeWaveMetadataChunks(write({}, "empty.wav"))));
    EXPECT_TRUE(isInitial(MVFFmpegProbeWaveMetadataChunks(m_folder / "missing.wav")));
    EXPECT_TRUE(isInitial(MVFFmpegProbeWaveMetadataChunks({})));
    EXPECT_TRUE(isInitial(MVFFmpegProbeWaveMetadataChunks(m_folder)));
    // A FIFO is not read (it would block the walk).
    const std::filesystem::path fifo = m_folder / "fifo.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(isInitial(MVFFmpegProbeWaveMetadataChunks(fifo)));
}

// Either the short or the long name is enough, and either may be null. The long name is matched
// here with spaces around it, and two nulls count as no match.
TEST(MVFFmpegWaveMetadataProbe, ContainerFamilyTest)
{
    EXPECT_TRUE(MVFFmpegContainerLooksLikeWAVFamily("wav", "WAV / WAVE (Waveform Audio)"));
    EXPECT_TRUE(MVFFmpegContainerLooksLikeWAVFamily("w64", nullptr));
    EXPECT_TRUE(MVFFmpegContainerLooksLikeWAVFamily(nullptr, " Broadcast Wave "));
    EXPECT_FALSE(MVFFmpegContainerLooksLikeWAVFamily("flac", "raw FLAC"));
    EXPECT_FALSE(MVFFmpegContainerLooksLikeWAVFamily(nullptr, nullptr));
}

TEST(MVFFmpegWaveMetadataProbe, TrackCountsOfXMLDocuments)
{
    // A positive TRACK_COUNT wins over the elements: the first case has three tracks but yields 4.
    // A count of 0 falls back to counting TRACK elements in either case, which gives 3. Without a
    // list the CHANNEL_INDEX elements are counted.
    const std::pair<std::string, int64_t> cases[] = {
        {"<TRACK_LIST><TRACK_COUNT>4</TRACK_COUNT><TRACK/><TRACK>a</TRACK><TRACK x='1'>b</TRACK></TRACK_LIST>", 4},
        {"<TRACK_LIST><TRACK_COUNT>0</TRACK_COUNT><TRACK>a</TRACK><TRACK>b</TRACK><track>c</track></TRACK_LIST>", 3},
        {"<TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX></TRACK>", 1},
        {"<x><CHANNEL_INDEX>1</CHANNEL_INDEX><CHANNEL_INDEX>2</CHANNEL_INDEX></x>", 2},
        {"<TRACK>a</TRACK><TRACK>b</TRACK>", 0}, // no list, no index elements
        {"", 0},
    };
    for (const auto& [xml, count] : cases) {
        EXPECT_EQ(MVFFmpegTrackCountFromIXMLString(xml), count) << xml;
    }
    EXPECT_EQ(MVFFmpegTrackCountFromIXMLString(std::nullopt), 0);
}

// Indexes may come in any order but have to be distinct numbers that fit the track count: a
// repeated 3, a 5 among two tracks and an "x" each fail. A count of 0 does not rule out a match,
// while one lone index fails even when one track is expected.
TEST(MVFFmpegWaveMetadataProbe, IndexedAssignmentsAndMarkers)
{
    auto withIndexes = [](std::initializer_list<const char*> indexes) {
        std::string xml = "<TRACK_LIST>";
        for (const char* index : indexes) {
            xml += std::string("<TRACK><INTERLEAVE_INDEX>") + index + "</INTERLEAVE_INDEX></TRACK>";
        }
        return xml + "</TRACK_LIST>";
    };
    EXPECT_TRUE(MVFFmpegXMLStringContainsIndexedTrackAssignments(withIndexes({"3", "1", "4", "2"}), 4));
    EXPECT_FALSE(MVFFmpegXMLStringContainsIndexedTrackAssignments(withIndexes({"1", "2", "3", "3"}), 4));
    EXPECT_FALSE(MVFFmpegXMLStringContainsIndexedTrackAssignments(withIndexes({"1", "5"}), 2));
    EXPECT_FALSE(MVFFmpegXMLStringContainsIndexedTrackAssignments(withIndexes({"1", "x"}), 2));
    EXPECT_TRUE(MVFFmpegXMLStringContainsIndexedTrackAssignments(withIndexes({"2", "1"}), 0));
    EXPECT_FALSE(MVFFmpegXMLStringContainsIndexedTrackAssignments(withIndexes({"1"}), 1));
    EXPECT_TRUE(MVFFmpegXMLStringContainsExplicitRuvuVARAssignmentMarkers(std::string("<Track UID=\"1\">")));
    EXPECT_TRUE(MVFFmpegXMLStringContainsExplicitRuvuVARAssignmentMarkers(std::string("<audioID x>")));
    EXPECT_FALSE(MVFFmpegXMLStringContainsExplicitRuvuVARAssignmentMarkers(std::string("<track>")));
    // Normalising drops spaces and hyphens and raises the case, so "rear left" can match a mix
    // role however it was typed.
    EXPECT_EQ(MVFFmpegNormalizedIXMLTrackFunctionToken(" L Mix "), "LMIX");
    EXPECT_EQ(MVFFmpegNormalizedIXMLTrackFunctionToken("Stereo-Left"), "STEREOLEFT");
    EXPECT_TRUE(MVFFmpegIXMLTrackFunctionIsCanonicalMixRole("rear left"));
    EXPECT_FALSE(MVFFmpegIXMLTrackFunctionIsCanonicalMixRole("Boom"));
}

TEST(MVFFmpegWaveMetadataProbe, ChunkTextDecoding)
{
    // The length of 16 covers 11 characters of XML and five bytes of padding. Zeros and white
    // space at the end are dropped, and a chunk made of nothing else gives no string, as the next
    // check shows.
    EXPECT_EQ(MVFFmpegDecodedXMLStringFromChunkData(std::string_view("<?xml?><a/>\0\0 \r\n", 16)), "<?xml?><a/>");
    EXPECT_EQ(MVFFmpegDecodedXMLStringFromChunkData(std::string_view("\0\0  ", 4)), std::nullopt);
    EXPECT_EQ(MVFFmpegDecodedXMLStringFromChunkData(std::string_view()), std::nullopt);
    // Text without an XML marker still comes back, through the metadata text decoder.
    EXPECT_EQ(MVFFmpegDecodedXMLStringFromChunkData("plain text"), "plain text");
    // A lone E9 byte is not valid UTF-8, so the text is read as a Latin single-byte encoding and
    // comes back as é.
    EXPECT_EQ(MVFFmpegDecodedXMLStringFromChunkData("<?xml?><n>caf\xE9</n>"), "<?xml?><n>café</n>");

    // The field ends at its first zero byte, so "cd" is ignored. A field that reaches past the
    // data (1 + 5 > 3) or begins with a zero gives no value.
    EXPECT_EQ(MVFFmpegDecodedFixedWidthChunkString(std::string_view("ab\0cd  ", 7), 0, 7), "ab");
    EXPECT_EQ(MVFFmpegDecodedFixedWidthChunkString("abc", 1, 5), std::nullopt);
    EXPECT_EQ(MVFFmpegDecodedFixedWidthChunkString(std::string_view("\0abc", 4), 0, 4), std::nullopt);
    EXPECT_EQ(MVFFmpegDecodedFixedWidthChunkString("Zo\xEB", 0, 3), "Zoë");
    EXPECT_EQ(MVFFmpegFourCCString(reinterpret_cast<const uint8_t*>("fm\0x")), "fm");
    EXPECT_EQ(MVFFmpegFourCCString(reinterpret_cast<const uint8_t*>("\xFFxyz")), "");
}
