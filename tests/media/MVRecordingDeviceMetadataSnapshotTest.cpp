/*
 * Checks how the metadata of an opened media file, the probe of its wave chunks and its file name
 * are gathered into one ordered list of fields. The first tests build FFmpeg structures and probe
 * results by hand, which gives exact control over odd input; the later ones write real files and
 * read them back. Fields are turned into plain triples of source, key and value, so order,
 * spelling and duplicates are compared together.
 */
#include <gtest/gtest.h>

#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include "MVRecordingDeviceTestSupport.h"
#include "media/MVRecordingDeviceMetadataSnapshot.h"

using namespace MVRecordingDeviceTest;

namespace {

// Lets unique_ptr release a context made by hand. avformat_free_context also frees the streams,
// chapters, programs and dictionaries attached to it, so what a test attaches must come from
// FFmpeg's own allocators.
struct FreeContext {
    void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};

using Triple = std::tuple<std::string, std::string, std::string>;

std::vector<Triple> triples(const std::vector<MVRecordingDeviceMetadataField>& fields)
{
    std::vector<Triple> result;
    for (const auto& field : fields) {
        result.emplace_back(field.source, field.key, field.rawValue);
    }
    return result;
}

// Attaches the entries to the stream as packed string side data. The packed block is copied into
// memory that the stream owns, so the dictionary and the block are both freed here. A failed
// assertion ends this helper, not the test that called it.
void addStringsSideData(AVStream* stream, const std::vector<std::pair<std::string, std::string>>& entries)
{
    AVDictionary* dictionary = nullptr;
    for (const auto& [key, value] : entries) {
        av_dict_set(&dictionary, key.c_str(), value.c_str(), 0);
    }
    size_t size = 0;
    uint8_t* packed = av_packet_pack_dictionary(dictionary, &size);
    av_dict_free(&dictionary);
    ASSERT_NE(packed, nullptr);
    uint8_t* data = av_stream_new_side_data(stream, AV_PKT_DATA_STRINGS_METADATA, size);
    ASSERT_NE(data, nullptr);
    std::memcpy(data, packed, size);
    av_free(packed);
}

} // namespace

TEST(MVRecordingDeviceMetadataSnapshot, GathersEverySourceInOrder)
{
    std::unique_ptr<AVFormatContext, FreeContext> context(avformat_alloc_context());
    ASSERT_TRUE(context);
    AVFormatContext* raw = context.get();
    av_dict_set(&raw->metadata, "make", "  Zoom ", 0);
    av_dict_set(&raw->metadata, "title", "Scene", 0);

    AVStream* first = avformat_new_stream(raw, nullptr);
    av_dict_set(&first->metadata, "model", "F8n", 0);
    av_dict_set(&first->metadata, "empty", " \n ", 0); // nothing left after trimming
    addStringsSideData(first, {{"recorder", "F8n Pro"}});
    // Side data of another type is passed over.
    uint8_t* gain = av_stream_new_side_data(first, AV_PKT_DATA_REPLAYGAIN, 16);
    ASSERT_NE(gain, nullptr);
    std::memset(gain, 0, 16);

    // A stream with side data and no metadata of its own.
    AVStream* second = avformat_new_stream(raw, nullptr);
    addStringsSideData(second, {{"serial", "1234"}, {"model", "F8n"}});

    // The array and the chapter are freed together with the context, hence av_malloc and not new.
    // The chapter is zeroed so that its metadata pointer starts as null, from which av_dict_set
    // makes a new dictionary.
    raw->chapters = static_cast<AVChapter**>(av_malloc(sizeof(AVChapter*)));
    raw->chapters[0] = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    raw->nb_chapters = 1;
    av_dict_set(&raw->chapters[0]->metadata, "model", "chapter model", 0);
    // The program has id 7 but shows up as program.0 below: sources are numbered by position, not
    // by id.
    AVProgram* program = av_new_program(raw, 7);
    av_dict_set(&program->metadata, "service_provider", "Studio", 0);

    MVFFmpegWaveMetadataProbeResult probe;
    // Covers the looser parts of the XML reading. TRACK_LIST and TRACK hold just other elements
    // and give no field, while NAME inside them does. A prefix stays in the key, Name closed by
    // NAME is accepted, the attribute of SPEED is ignored, its escaped ampersand is not decoded,
    // and the blank NOTE gives nothing.
    probe.xmlSegments = {
        "<BWFXML><ixml:MANUFACTURER>Foo</ixml:MANUFACTURER><TRACK_LIST><TRACK><NAME>Boom</NAME></TRACK></TRACK_LIST>"
        "<Name>Mixed</NAME><NOTE> \n </NOTE><SPEED rate=\"1\">25 &amp; more</SPEED></BWFXML>",
        "<MODEL>\n  MixPre-6 II \r\n</MODEL>",
    };
    probe.bextDescription = "sTAKE=12";
    probe.bextOriginator = "";
    probe.bextOriginatorReference = "USSDVAB";

    const MVRecordingDeviceMetadataSnapshot snapshot = MVFFmpegRecordingDeviceMetadataSnapshotForURL(
        MVURL::fileURLWithPath("/media/day 1/Take 12.wav"), raw, &probe, "wav", "WAV / WAVE (Waveform Audio)");
    EXPECT_EQ(snapshot.containerFormatName, "wav");
    EXPECT_EQ(snapshot.containerFormatLongName, "WAV / WAVE (Waveform Audio)");
    EXPECT_EQ(snapshot.fileName, "Take 12");
    // The order is container, each stream followed by its side data, chapters, programs, iXML,
    // bext and file name. The model F8n stands under two sources because equal values are kept,
    // not merged.
    const std::vector<Triple> expected = {
        {"format", "make", "Zoom"},
        {"format", "title", "Scene"},
        {"stream.0", "model", "F8n"},
        {"stream.0.strings_metadata", "recorder", "F8n Pro"},
        {"stream.1.strings_metadata", "serial", "1234"},
        {"stream.1.strings_metadata", "model", "F8n"},
        {"chapter.0", "model", "chapter model"},
        {"program.0", "service_provider", "Studio"},
        {"riff.ixml", "ixml:MANUFACTURER", "Foo"},
        {"riff.ixml", "NAME", "Boom"},
        {"riff.ixml", "Name", "Mixed"},
        {"riff.ixml", "SPEED", "25 &amp; more"},
        {"riff.ixml", "MODEL", "MixPre-6 II"},
        {"riff.bext", "description", "sTAKE=12"},
        {"riff.bext", "originator_reference", "USSDVAB"},
        {"file", "file_name", "Take 12.wav"},
        {"file", "file_stem", "Take 12"},
    };
    EXPECT_EQ(triples(snapshot.fields), expected);
}

TEST(MVRecordingDeviceMetadataSnapshot, MissingInputsGiveOnlyTheFileFields)
{
    // A null context and a null probe leave the file name as the one source. The leading dot of
    // .hidden does not start an extension, so stem and name are equal.
    const auto snapshot
        = MVFFmpegRecordingDeviceMetadataSnapshotForURL(MVURL::fileURLWithPath("/x/.hidden"), nullptr, nullptr, "", "");
    EXPECT_EQ(triples(snapshot.fields),
        (std::vector<Triple>{{"file", "file_name", ".hidden"}, {"file", "file_stem", ".hidden"}}));
    EXPECT_EQ(snapshot.fileName, ".hidden");

    // The calls up to the check for emptiness share this one list, so that check covers them
    // together.
    std::vector<MVRecordingDeviceMetadataField> fields;
    MVFFmpegAppendRecordingDeviceFieldsFromDictionary(fields, nullptr, "format");
    // The count says 3 but the pointer is null, so the count must not be acted on before the
    // pointer is checked.
    MVFFmpegAppendRecordingDeviceFieldsFromSideData(fields, nullptr, 3, "stream.0");
    AVPacketSideData empty{};
    empty.type = AV_PKT_DATA_STRINGS_METADATA;
    MVFFmpegAppendRecordingDeviceFieldsFromSideData(fields, &empty, 1, "stream.0");
    uint8_t garbage[] = {'k', 'e', 'y'}; // no terminating zero: does not unpack
    AVPacketSideData broken{};
    broken.type = AV_PKT_DATA_STRINGS_METADATA;
    broken.data = garbage;
    broken.size = sizeof garbage;
    MVFFmpegAppendRecordingDeviceFieldsFromSideData(fields, &broken, 1, "stream.0");
    MVFFmpegAppendRecordingDeviceFieldsFromSideData(fields, &broken, 0, "stream.0");
    // An empty source drops the field even though the element is good; further down a blank source
    // and a missing key do the same.
    MVFFmpegAppendRecordingDeviceFieldsFromXMLSegments(fields, {"<A>b</A>"}, "");
    MVFFmpegAppendRecordingDeviceFieldsFromXMLSegments(fields, {}, "riff.ixml");
    MVFFmpegAppendRecordingDeviceField(fields, std::string(" "), std::string("k"), std::string("v"));
    MVFFmpegAppendRecordingDeviceField(fields, std::string("s"), std::nullopt, std::string("v"));
    EXPECT_TRUE(fields.empty());
    MVFFmpegAppendRecordingDeviceField(
        fields, std::string(" s\n"), std::string("\tk "), std::string("  MixPre-6 II \n"));
    EXPECT_EQ(triples(fields), (std::vector<Triple>{{"s", "k", "MixPre-6 II"}}));
}

TEST(MVRecordingDeviceMetadataSnapshot, WaveChunksOfARealFileAndNoneForOtherContainers)
{
    const auto folder = MVTest::makeTemporaryDirectory("recdevice-snapshot");
    const auto wave = folder / "Take 12.wav";
    // SPEED wraps another element here instead of text, so the expected list has MASTER_SPEED but
    // no SPEED.
    writeWave(wave, Bext{"", "Sound Devices MixPre-6 II", "USSDVAB1234"},
        "<?xml version=\"1.0\"?><BWFXML><IXML_VERSION>1.5</IXML_VERSION><SPEED><MASTER_SPEED>48000/1</MASTER_SPEED>"
        "</SPEED><TRACK_LIST><TRACK><NAME>Boom</NAME></TRACK></TRACK_LIST></BWFXML>");
    const auto snapshot = snapshotOfFile(wave);
    EXPECT_EQ(snapshot.containerFormatName, "wav");
    EXPECT_EQ(snapshot.fileName, "Take 12");
    std::vector<Triple> riff;
    for (const Triple& triple : triples(snapshot.fields)) {
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        if (std::get<0>(triple).rfind("riff.", 0) == 0) {
            riff.push_back(triple);
        }
    }
    // The empty bext description adds nothing.
    EXPECT_EQ(riff,
        (std::vector<Triple>{{"riff.ixml", "IXML_VERSION", "1.5"}, {"riff.ixml", "MASTER_SPEED", "48000/1"},
            {"riff.ixml", "NAME", "Boom"}, {"riff.bext", "originator", "Sound Devices MixPre-6 II"},
            {"riff.bext", "originator_reference", "USSDVAB1234"}}));
    // FFmpeg's own reading of bext is kept under "format", separately: nothing is merged.
    EXPECT_NE(std::find(snapshot.fields.begin(), snapshot.fields.end(),
                  MVRecordingDeviceMetadataField{"format", "encoded_by", "Sound Devices MixPre-6 II"}),
        snapshot.fields.end());

    const auto song = folder / "song.mka";
    // The tag is called originator like the bext field, but it comes from Matroska and so must not
    // show up under a riff source.
    makeMedia({"-f", "lavfi", "-i", "sine=d=0.2", "-metadata", "originator=Sound Devices", song.string()});
    for (const Triple& triple : triples(snapshotOfFile(song).fields)) {
        EXPECT_EQ(std::get<0>(triple).rfind("riff.", 0), std::string::npos) << std::get<1>(triple);
    }
}

TEST(MVRecordingDeviceMetadataSnapshot, ChaptersAndProgramsOfRealFiles)
{
    const auto folder = MVTest::makeTemporaryDirectory("recdevice-snapshot");
    const auto metadata = folder / "chapters.txt";
    // The two chapters span 0 to 100 and 100 to 200 in units of 1/1000 second, together the 0.2
    // seconds of the tone.
    MVTest::writeFileText(metadata,
        ";FFMETADATA1\nmodel=F8n\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=100\ntitle=Intro\n"
        "[CHAPTER]\nTIMEBASE=1/1000\nSTART=100\nEND=200\ntitle=Outro\n");
    const auto chaptered = folder / "chaptered.mka";
    makeMedia({"-f", "lavfi", "-i", "sine=d=0.2", "-i", metadata.string(), "-map_metadata", "1", "-map_chapters", "1",
        "-metadata:s:a:0", "device=Zoom F8n", chaptered.string()});
    const auto fields = triples(snapshotOfFile(chaptered).fields);
    // A triple that is not found gives the index fields.size(). The check that the last position
    // lies below that size, with the rising chain after it, therefore also proves that each of the
    // five was found.
    auto position
        = [&](const Triple& triple) { return std::find(fields.begin(), fields.end(), triple) - fields.begin(); };
    const auto model = position({"format", "MODEL", "F8n"});
    const auto device = position({"stream.0", "DEVICE", "Zoom F8n"});
    const auto intro = position({"chapter.0", "title", "Intro"});
    const auto outro = position({"chapter.1", "title", "Outro"});
    const auto name = position({"file", "file_name", "chaptered.mka"});
    ASSERT_LT(name, static_cast<long>(fields.size()));
    EXPECT_LT(model, device);
    EXPECT_LT(device, intro);
    EXPECT_LT(intro, outro);
    EXPECT_LT(outro, name);

    const auto transport = folder / "broadcast.ts";
    // In an MPEG transport stream the service name and provider describe a program, so FFmpeg
    // returns them as program metadata.
    makeMedia({"-f", "lavfi", "-i", "sine=d=0.2", "-c:a", "mp2", "-metadata", "service_provider=Field Unit",
        "-metadata", "service_name=Camera A", transport.string()});
    const auto tsFields = triples(snapshotOfFile(transport).fields);
    EXPECT_NE(
        std::find(tsFields.begin(), tsFields.end(), Triple{"program.0", "service_name", "Camera A"}), tsFields.end());
    EXPECT_NE(std::find(tsFields.begin(), tsFields.end(), Triple{"program.0", "service_provider", "Field Unit"}),
        tsFields.end());
}
