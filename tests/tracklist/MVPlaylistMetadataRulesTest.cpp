/*
 * Checks the rules that derive labels from file extensions and codec names, compare items and
 * paths, and decide whether an item's stored metadata must be resolved again. The label, path and
 * type tests work on values alone. The staleness tests write small files, build an item that is
 * complete and matches its file, and then change one thing at a time, so that each result has a
 * single cause. The last test also replaces the source of mounted volumes, to have a file found at
 * another place than the one stored.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "MVTrackTableTestItems.h"
#include "foundation/MVMountedVolumes.h"
#include "support/MVTestSupport.h"
#include "tracklist/MVPlaylistMetadataRules.h"

using MVTrackTableTest::item;

// The label comes from the extension, whatever its case. Extensions of one family share a label,
// an unknown one is shown in capitals, and a path without an extension, or no URL at all, gives an
// empty label.
TEST(MVPlaylistMetadataRulesTest, ContainerLabelsFollowTheExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/m/x.m4b", "M4A"},
        {"/m/x.aifc", "AIFF"},
        {"/m/x.ec3", "E-AC-3"},
        {"/m/x.bw64", "WAV"},
        {"/m/x.xyz", "XYZ"},
        {"/m/x.OGA", "OGG"},
        {"/m/x.thd", "TrueHD"},
        {"/m/x.dtshd", "DTS-HD"},
        {"/m/noextension", ""},
    };
    for (const auto& [path, label] : cases) {
        EXPECT_EQ(MVPlaylistExpectedContainerDisplayNameForFileURL(MVURL::fileURLWithPath(path)), label) << path;
    }
    EXPECT_EQ(MVPlaylistExpectedContainerDisplayNameForFileURL(std::nullopt), "");
}

TEST(MVPlaylistMetadataRulesTest, CodecAndTechnicalLabels)
{
    // Names are trimmed and matched without regard to case, so " AAC_LATM " gives "AAC". A name
    // without a label of its own, such as "vorbis", is shown in capitals; blank and absent names
    // both give an empty label.
    const std::pair<std::optional<std::string>, const char*> codecs[] = {
        {"pcm_f32le", "PCM"},
        {"ac4", "AC-4"},
        {" AAC_LATM ", "AAC"},
        {"eac3", "E-AC-3"},
        {"dca", "DTS"},
        {"truehd", "TrueHD"},
        {"vorbis", "VORBIS"},
        {"  ", ""},
        {std::nullopt, ""},
    };
    for (const auto& [codec, label] : codecs) {
        EXPECT_EQ(MVPlaylistMetadataCodecDisplayName(codec), label) << codec.value_or("(none)");
    }
    // White space at both ends is dropped, line breaks and tabs included, before the text is put
    // in capitals.
    EXPECT_EQ(MVPlaylistMetadataUppercaseTechnicalLabel(std::string(" flac\n")), "FLAC");
    EXPECT_EQ(MVPlaylistMetadataUppercaseTechnicalLabel(std::string(" \t")), "");
    EXPECT_EQ(MVPlaylistMetadataUppercaseTechnicalLabel(std::nullopt), "");
}

TEST(MVPlaylistMetadataRulesTest, AFormatColumnShowingTheCodecOfAnotherContainerIsStale)
{
    // Builds an item from the three values the rule compares: the extension of the path, the
    // stored format label and the codec.
    const auto labelled = [](const std::string& path, const std::string& format, const std::string& codec) {
        return item(path, [&](MVPlaylistItemFields& fields) {
            fields.formatDisplayName = format;
            fields.codecName = codec;
        });
    };
    // The extension calls for "OGG", but the stored label is that of the codec, so it has to be
    // replaced.
    EXPECT_TRUE(MVPlaylistItemHasStaleCachedContainerDisplayName(labelled("/m/x.ogg", "VORBIS", "vorbis")));
    // Here codec and container have the same label, so showing "MP3" is right.
    EXPECT_FALSE(MVPlaylistItemHasStaleCachedContainerDisplayName(labelled("/m/x.mp3", "MP3", "mp3")));
    EXPECT_FALSE(MVPlaylistItemHasStaleCachedContainerDisplayName(labelled("/m/x.ogg", "OGG", "vorbis")));
    auto unplayable
        = labelled("/m/x.ogg", "VORBIS", "vorbis")->itemByApplyingEditor([](auto& editor) { editor.playable = false; });
    // The same labels as in the stale case above, but an item that is not playable is not judged
    // by them.
    EXPECT_FALSE(MVPlaylistItemHasStaleCachedContainerDisplayName(unplayable));
}

TEST(MVPlaylistMetadataRulesTest, RequestKeysJoinTheFormsOfOnePath)
{
    // The "." goes and "a/.." cancels out, which leaves "/music/b.wav". Requests for the two
    // spellings thus share one key.
    EXPECT_EQ(MVMetadataResolutionRequestKeyForFileURL(MVURL::fileURLWithPath("/music/./a/../b.wav")), "/music/b.wav");
    EXPECT_EQ(MVMetadataResolutionRequestKeyForFileURL(MVURL::fileURLWithPath("/music//b.wav")), "/music/b.wav");
    EXPECT_EQ(MVMetadataResolutionRequestKeyForFileURL(std::nullopt), std::nullopt);
    // Only file URLs have a key; a web address gives none, even with a similar path.
    EXPECT_EQ(
        MVMetadataResolutionRequestKeyForFileURL(MVURL::URLWithString("https://example.com/b.wav")), std::nullopt);
}

TEST(MVPlaylistMetadataRulesTest, PlaybackIdentityNeedsTheSameChannelAndFile)
{
    const auto a = item("/m/a.wav");
    const auto sameFile = item("/m/./a.wav");
    // The same file, but one channel of its two, so it sounds different from the whole file and
    // must not be taken for it.
    const auto channel = item("/m/a.wav", [](MVPlaylistItemFields& fields) {
        fields.playbackChannelIndex = 1;
        fields.sourceChannelCount = 2;
    });
    // The paths differ as text but lead to the same file once "." is removed.
    EXPECT_TRUE(MVPlaylistItemMatchesPlaybackIdentity(a, sameFile));
    EXPECT_FALSE(MVPlaylistItemMatchesPlaybackIdentity(a, channel));
    EXPECT_FALSE(MVPlaylistItemMatchesPlaybackIdentity(a, item("/m/b.wav")));
    EXPECT_FALSE(MVPlaylistItemMatchesPlaybackIdentity(a, nullptr));
}

TEST(MVPlaylistMetadataRulesTest, WaveTypesIncludeTheirDescendants)
{
    EXPECT_TRUE(MVTypeIdentifierConformsToWaveContainerAudio("audio/x-wav"));
    EXPECT_TRUE(MVTypeIdentifierConformsToWaveContainerAudio("audio/wav")); // an alias
    EXPECT_FALSE(MVTypeIdentifierConformsToWaveContainerAudio("audio/mpeg"));
    EXPECT_FALSE(MVTypeIdentifierConformsToWaveContainerAudio(""));
    // Text that is not a type at all gives false, as the empty string does.
    EXPECT_FALSE(MVTypeIdentifierConformsToWaveContainerAudio("not a type"));
}

TEST(MVPlaylistMetadataRulesTest, StalenessFollowsTheFileOnDisk)
{
    const auto folder = MVTest::makeTemporaryDirectory("metadata-staleness");
    const auto path = (folder / "tone.wav").string();
    // The text is no real audio. That is enough here, since the rule compares the file's signature
    // and the stored fields.
    MVTest::writeFileText(path, "RIFF not really");
    const auto url = MVURL::fileURLWithPath(path);
    // Taken after the file is written, so that it describes the file the items are checked
    // against.
    const auto signature = MVPlaylistItem::metadataSignatureForFileURL(url);
    ASSERT_TRUE(signature);
    // An item with everything the rule asks for. The change is applied last, so it can override
    // any of the values set before it.
    const auto complete = [&](const std::function<void(MVPlaylistItemFields&)>& change) {
        return item(path, [&](MVPlaylistItemFields& fields) {
            fields.title = "Tone";
            fields.duration = 1;
            fields.metadataSignature = signature;
            fields.sampleRate = 48000;
            fields.channelCount = 2;
            fields.bitDepth = 16;
            fields.bitDepthKind = 1;
            fields.formatDisplayName = "WAV";
            fields.codecName = "pcm_s16le";
            if (change) {
                change(fields);
            }
        });
    };
    // The empty braces make an empty function, so nothing is changed. This item must count as up
    // to date, or the stale cases below would prove nothing.
    EXPECT_FALSE(MVPlaylistItemNeedsMetadataRefresh(complete({})));
    struct Case {
        const char* name;
        std::function<void(MVPlaylistItemFields&)> change;
    };
    // Each case spoils the complete item in one respect, so each condition must be enough by
    // itself to call for a refresh.
    const Case staleCases[] = {
        {"other signature", [](auto& f) { f.metadataSignature = "other"; }},
        {"no signature", [](auto& f) { f.metadataSignature.reset(); }},
        {"not playable", [](auto& f) { f.playable = false; }},
        {"error", [](auto& f) { f.errorMessage = "broken"; }},
        {"no title", [](auto& f) { f.title.reset(); }},
        {"negative duration", [](auto& f) { f.duration = -1; }},
        {"no sample rate", [](auto& f) { f.sampleRate = 0; }},
        {"no channels", [](auto& f) { f.channelCount = 0; }},
        {"no depth or rate", [](auto& f) { f.bitDepth = 0; }},
        {"no format", [](auto& f) { f.formatDisplayName.reset(); }},
        {"codec as format",
            [](auto& f) {
                // Two fields are needed here: the label has to match the codec while the file's
                // extension calls for "WAV".
                f.formatDisplayName = "MP3";
                f.codecName = "mp3";
            }},
    };
    for (const Case& stale : staleCases) {
        EXPECT_TRUE(MVPlaylistItemNeedsMetadataRefresh(complete(stale.change))) << stale.name;
    }
    // A channel item plays one channel: no channel count needed.
    EXPECT_FALSE(MVPlaylistItemNeedsMetadataRefresh(complete([](auto& f) {
        // A count of 0 made the item stale in the table above; the channel index is what excuses
        // it here.
        f.channelCount = 0;
        f.playbackChannelIndex = 0;
        f.sourceChannelCount = 2;
    })));

    // A missing file recorded as missing is left alone; otherwise it is resolved again.
    const auto missingPath = (folder / "gone.wav").string();
    // Varies the three values that tell whether the file's absence has already been recorded.
    const auto missing = [&](bool playable, std::optional<std::string> error, std::optional<std::string> stored) {
        return item(missingPath, [&](MVPlaylistItemFields& fields) {
            fields.playable = playable;
            fields.errorMessage = error;
            fields.metadataSignature = stored;
        });
    };
    // Not playable, with an error and without a signature: the absence is recorded, and resolving
    // again would find nothing new.
    EXPECT_FALSE(MVPlaylistItemNeedsMetadataRefresh(missing(false, "File Missing/Damaged", std::nullopt)));
    EXPECT_TRUE(MVPlaylistItemNeedsMetadataRefresh(missing(true, std::nullopt, std::nullopt)));
    EXPECT_TRUE(MVPlaylistItemNeedsMetadataRefresh(missing(false, std::nullopt, std::nullopt)));
    // The stored signature dates from a time when there was a file, so the record does not yet fit
    // its absence.
    EXPECT_TRUE(MVPlaylistItemNeedsMetadataRefresh(missing(false, "gone", "1:2")));
    // With no item there is nothing to refresh.
    EXPECT_FALSE(MVPlaylistItemNeedsMetadataRefresh(nullptr));
    std::filesystem::remove_all(folder);
}

namespace {

// One folder standing in for a removable volume, now mounted at another place.
class MovedVolumeSource final : public MVMountedVolumeSource {
public:
    explicit MovedVolumeSource(std::string mountPoint)
        : m_mountPoint(std::move(mountPoint))
    {
    }
    // Reports just the one volume. Its identifier is the one the descriptor in the test below
    // holds, and its name is "Disk" although the mount folder is called "Disk 1", so the place
    // cannot be told from the name.
    std::vector<MVMountedVolume> mountedVolumes() override
    {
        MVMountedVolume volume;
        volume.mountPoint = m_mountPoint;
        volume.uuid = "UUID-MOVED";
        volume.name = "Disk";
        volume.fileSystemType = "ext4";
        return {volume};
    }

private:
    std::string m_mountPoint;
};

} // namespace

TEST(MVPlaylistMetadataRulesTest, AFileFoundElsewhereThanStoredIsStale)
{
    // The volume "Disk" was mounted at Disk and now is at "Disk 1": the item's stored URL names
    // the old place, its descriptor finds the file at the new one. Everything else the item
    // holds is complete and matches the file, so only the place makes it stale.
    const auto root = std::filesystem::canonical(MVTest::makeTemporaryDirectory("metadata-elsewhere"));
    // Replaces the source for the whole process, so it is set before an item is resolved and taken
    // back at the end of the test.
    MVSetMountedVolumeSource(std::make_shared<MovedVolumeSource>((root / "Disk 1").string()));
    const auto moved = root / "Disk 1" / "Music" / "tone.wav";
    // Creates the mount folder "Disk 1" along with "Music" in it. The folder "Disk" is not
    // created, so the old place really holds nothing.
    std::filesystem::create_directories(moved.parent_path());
    MVTest::writeFileText(moved, "RIFF not really");
    // Taken from the file at its present place and stored in each item below, so a differing
    // signature cannot be what makes one stale.
    const auto signature = MVPlaylistItem::metadataSignatureForFileURL(MVURL::fileURLWithPath(moved.string()));
    ASSERT_TRUE(signature);
    // The path says where the item believes its file to be; the flag adds the descriptor that can
    // find the file by its volume.
    const auto complete = [&](const std::string& path, bool withDescriptor) {
        // The designated initializer: the only one that keeps a descriptor.
        MVPlaylistItemFields fields;
        fields.originalURL = MVURL::fileURLWithPath(path);
        fields.playable = true;
        fields.title = "Tone";
        fields.duration = 1;
        fields.metadataSignature = signature;
        fields.sampleRate = 48000;
        fields.channelCount = 2;
        fields.bitDepth = 16;
        fields.bitDepthKind = 1;
        fields.formatDisplayName = "WAV";
        fields.codecName = "pcm_s16le";
        if (withDescriptor) {
            MVFileLocationDescriptor descriptor;
            descriptor.volumeUUID = "UUID-MOVED";
            descriptor.volumeName = "Disk";
            // Relative to the mount point: joined to "Disk 1" it gives the file's present path,
            // whatever the stored URL says.
            descriptor.volumeRelativePath = "Music/tone.wav";
            fields.originalLocationDescriptor = descriptor;
        }
        return MVPlaylistItem::create(fields);
    };

    const auto storedElsewhere = complete((root / "Disk" / "Music" / "tone.wav").string(), true);
    // Checked first, because the next line dereferences the result.
    ASSERT_TRUE(storedElsewhere->resolvedFileURL());
    EXPECT_EQ(storedElsewhere->resolvedFileURL()->path(), moved.string());
    EXPECT_TRUE(MVPlaylistItemNeedsMetadataRefresh(storedElsewhere));

    // The same item stored at the file's present place is up to date; without a descriptor the
    // old place finds nothing, and a complete item of a missing file is resolved again as well.
    EXPECT_FALSE(MVPlaylistItemNeedsMetadataRefresh(complete(moved.string(), true)));
    // The "./" makes the path differ as text but not as a place, so it must not count as found
    // elsewhere.
    EXPECT_FALSE(MVPlaylistItemNeedsMetadataRefresh(complete((root / "Disk 1/Music/./tone.wav").string(), false)));
    EXPECT_TRUE(MVPlaylistItemNeedsMetadataRefresh(complete((root / "Disk" / "Music" / "tone.wav").string(), false)));

    // Takes the test's source out again, so that later tests do not see its volume.
    MVSetMountedVolumeSource(nullptr);
    std::filesystem::remove_all(root);
}
