/*
 * Pins down how metadata fields become a recording device name with its confidence, resolution
 * kind, trace and fallback reason. Many tests feed fields through detect(), which runs the whole
 * detector; some also write a real media file and expect the same answer from it. Others call
 * single steps directly, such as cleaning fields, scoring a vendor rule, grouping evidence or
 * choosing a candidate. Exact scores and trace strings are checked, so a changed weight or wording
 * in the detector shows up here.
 */
#include <gtest/gtest.h>

#include "MVRecordingDeviceTestSupport.h"
#include "media/MVRecordingDeviceDetector.h"

using namespace MVRecordingDeviceTest;

namespace {

// Walks the vendor table for the entry with this identifier. An unknown identifier throws, so a
// renamed rule fails the calling test at once with its name in the message.
const MVRecordingDeviceVendorRule& rule(const std::string& identifier)
{
    for (const auto& candidate : MVRecordingDeviceVendorRules()) {
        if (candidate.identifier == identifier) {
            return candidate;
        }
    }
    throw std::logic_error("no rule " + identifier);
}

// Runs the whole detector on a snapshot made from the given fields. The fallback tests pass their
// own file name, since the name alone can change the reason given.
MVRecordingDeviceDetectionResult detect(
    const std::vector<MVRecordingDeviceMetadataField>& fields, const std::optional<std::string>& fileName = "A001")
{
    return MVRecordingDeviceDetector::detectFromSnapshot(snapshot(fields, fileName));
}

const std::string kIXML
    = "<?xml version=\"1.0\"?><BWFXML><IXML_VERSION>1.5</IXML_VERSION>"
      "<MANUFACTURER>Sound Devices</MANUFACTURER><MODEL>MixPre-6 II</MODEL>"
      "<SERIAL>QD 1234 5678</SERIAL><TRACK_LIST><TRACK><NAME>Boom</NAME></TRACK></TRACK_LIST></BWFXML>";

} // namespace

TEST(MVRecordingDeviceDetector, BextOriginatorAloneNamesTheSoundDevicesModel)
{
    const std::vector<MVRecordingDeviceMetadataField> fields
        = {{"riff.bext", "originator", "Sound Devices MixPre-6 II"}};
    const auto expectExact = [](const MVRecordingDeviceDetectionResult& result) {
        EXPECT_EQ(result.displayName, "Sound Devices MixPre-6 II");
        EXPECT_EQ(result.confidence, 3);
        EXPECT_EQ(result.resolutionKind, MVRecordingDeviceResolutionKindExact);
        EXPECT_EQ(result.matchedRuleIdentifier, "sound_devices");
        EXPECT_EQ(result.sourceKeys, Strings{"riff.bext:originator"});
        EXPECT_EQ(result.fallbackReason, std::nullopt);
        EXPECT_EQ(result.decisionTrace,
            (Strings{"best_model=MixPre-6 II score=20 field=0", "resolution=exact vendor=Sound Devices"}));
    };
    expectExact(detect(fields));

    const auto clean = MVRecordingDeviceCleanSnapshotFields(snapshot(fields, "A001"));
    const auto candidate = MVRecordingDeviceCandidateFromRule(rule("sound_devices"), clean);
    ASSERT_TRUE(candidate);
    // The rule's total is 103 although the trace gives the model evidence as 20: the candidate
    // score holds more than the best pattern match.
    EXPECT_EQ(candidate->score, 103);
    EXPECT_EQ(candidate->modelIdentifier, "mixpre_6ii");

    // The same through a real file: FFmpeg's own copy of the originator ("encoded_by") is
    // bookkeeping of the container, so the answer rests on the chunk alone.
    const auto folder = MVTest::makeTemporaryDirectory("recdevice-detector");
    writeWave(folder / "A001.wav", Bext{"", "Sound Devices MixPre-6 II", ""}, std::nullopt);
    expectExact(detectFile(folder / "A001.wav"));
}

TEST(MVRecordingDeviceDetector, IXMLManufacturerModelAndSerialCombine)
{
    const std::vector<MVRecordingDeviceMetadataField> fields = {{"riff.ixml", "MANUFACTURER", "Sound Devices"},
        {"riff.ixml", "MODEL", "MixPre-6 II"}, {"riff.ixml", "SERIAL", "QD 1234 5678"}};
    // A serial changes the shape of the name: a colon follows the maker, and the number loses the
    // spaces of the raw field, QD 1234 5678 becoming QD12345678.
    const auto expectCombined = [](const MVRecordingDeviceDetectionResult& result) {
        EXPECT_EQ(result.displayName, "Sound Devices: MixPre-6 II QD12345678");
        EXPECT_EQ(result.confidence, 3);
        EXPECT_EQ(result.resolutionKind, MVRecordingDeviceResolutionKindExact);
        EXPECT_EQ(result.sourceKeys, (Strings{"riff.ixml:MANUFACTURER", "riff.ixml:MODEL", "riff.ixml:SERIAL"}));
        EXPECT_EQ(result.decisionTrace,
            (Strings{"best_model=MixPre-6 II score=78 field=2", "serial=QD12345678 source=riff.ixml:SERIAL",
                "resolution=exact vendor=Sound Devices"}));
    };
    expectCombined(detect(fields));

    const auto clean = MVRecordingDeviceCleanSnapshotFields(snapshot(fields));
    // Both readings fit these fields. The vendor rule scores 117 and the generic pairing below 64,
    // and the combined result above carries the rule's form of the name.
    EXPECT_EQ(MVRecordingDeviceCandidateFromRule(rule("sound_devices"), clean)->score, 117);
    const auto generic = MVRecordingDeviceGenericManufacturerModelCandidate(clean);
    ASSERT_TRUE(generic);
    EXPECT_EQ(generic->score, 64);
    // The generic reading leaves the serial as written and joins the parts with plain spaces,
    // which tells its output apart from the rule's.
    EXPECT_EQ(generic->displayName, "Sound Devices MixPre-6 II QD 1234 5678");
    // Both serial patterns find the same number; the first evidence stays.
    const auto serials = MVRecordingDevicePatternEvidenceFromFields(clean, rule("sound_devices").serialPatterns, true);
    ASSERT_EQ(serials.size(), 2u);
    EXPECT_EQ(serials[1].displayValue, "QD12345678");
    EXPECT_EQ(MVRecordingDeviceBestSerialEvidence(serials)->patternIdentifier, "sound_devices_qd_serial");

    const auto folder = MVTest::makeTemporaryDirectory("recdevice-detector");
    writeWave(folder / "A002.wav", std::nullopt, kIXML);
    expectCombined(detectFile(folder / "A002.wav"));
}

TEST(MVRecordingDeviceDetector, SimilarModelsOfOneVendorAreAmbiguous)
{
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"F8n Pro", "Zoom", "zoom"},
        {"PXW-FX9", "Sony", "sony"},
        {"ALEXA Mini LF", "ARRI", "arri"},
    };
    for (const auto& [model, vendor, ruleIdentifier] : cases) {
        // Take F8n Pro: the patterns for F8n Pro and for F8n both match and score 78, so neither
        // can be preferred. The result then names just the maker and keeps confidence 2.
        const auto result = detect({{"format", "model", model}});
        EXPECT_EQ(result.displayName, vendor) << model;
        EXPECT_EQ(result.confidence, 2) << model;
        EXPECT_EQ(result.resolutionKind, MVRecordingDeviceResolutionKindAmbiguous) << model;
        EXPECT_EQ(result.fallbackReason, "ambiguous_model_conflict") << model;
        EXPECT_EQ(result.matchedRuleIdentifier, ruleIdentifier) << model;
        ASSERT_FALSE(result.decisionTrace.empty());
        EXPECT_EQ(result.decisionTrace.back(), "conflict=multiple_similar_models") << model;
    }
    EXPECT_EQ(detect({{"format", "model", "F8n Pro"}}).decisionTrace,
        (Strings{"best_model=F8n Pro score=78 field=2", "secondary_model=F8n score=78 field=2",
            "conflict=multiple_similar_models"}));

    // The plain MixPre-10 pattern stays away from the II: one bucket, an exact answer.
    const auto exact = detect({{"format", "model", "MixPre-10 II"}});
    EXPECT_EQ(exact.displayName, "Sound Devices MixPre-10 II");
    EXPECT_EQ(exact.resolutionKind, MVRecordingDeviceResolutionKindExact);
    EXPECT_EQ(exact.confidence, 2); // no alias named the maker
}

TEST(MVRecordingDeviceDetector, GenericManufacturerAndModelFallback)
{
    // The model already begins with the maker, so the maker is not put in front again: Harbor
    // HR-2, not Harbor Harbor HR-2. The answer comes from the generic pairing, hence the missing
    // rule identifier.
    const auto harbor = detect({{"format", "make", "Harbor"}, {"format", "model", "Harbor HR-2"}});
    EXPECT_EQ(harbor.displayName, "Harbor HR-2");
    EXPECT_EQ(harbor.confidence, 2);
    EXPECT_EQ(harbor.resolutionKind, MVRecordingDeviceResolutionKindExact);
    EXPECT_EQ(harbor.decisionTrace, Strings{"generic_manufacturer_model_fallback"});
    EXPECT_EQ(harbor.sourceKeys, (Strings{"format:make", "format:model"}));
    EXPECT_EQ(harbor.matchedRuleIdentifier, std::nullopt);

    // Here the model lacks the maker, so Harbor is added. The key Manufacturer is found despite
    // its capital, yet the source key keeps that spelling, and the serial may come from another
    // source than maker and model.
    const auto clean = MVRecordingDeviceCleanSnapshotFields(
        snapshot({{"format", "Manufacturer", "Harbor"}, {"format", "model", "HR-2"}, {"stream.0", "serial", "SN 77"}}));
    const auto generic = MVRecordingDeviceGenericManufacturerModelCandidate(clean);
    ASSERT_TRUE(generic);
    EXPECT_EQ(generic->displayName, "Harbor HR-2 SN 77");
    EXPECT_EQ(generic->score, 64);
    EXPECT_EQ(generic->sourceKeys, (Strings{"format:Manufacturer", "format:model", "stream.0:serial"}));

    // One of the two alone: a partial answer without the serial.
    const auto modelOnly = MVRecordingDeviceGenericManufacturerModelCandidate(MVRecordingDeviceCleanSnapshotFields(
        snapshot({{"format", "model", "Field Rig"}, {"format", "serial", "SN 77"}})));
    // Without a maker the score drops from 64 to 56, and the partial kind tells callers that the
    // name is incomplete.
    ASSERT_TRUE(modelOnly);
    EXPECT_EQ(modelOnly->displayName, "Field Rig");
    EXPECT_EQ(modelOnly->score, 56);
    EXPECT_EQ(modelOnly->confidence, 1);
    EXPECT_EQ(modelOnly->resolutionKind, MVRecordingDeviceResolutionKindPartial);

    // Through a Matroska file tagged by the command line.
    const auto folder = MVTest::makeTemporaryDirectory("recdevice-detector");
    // FFmpeg's Matroska muxer writes tag names in upper case, so this route also checks that make
    // and model are recognised whatever their case.
    makeMedia({"-f", "lavfi", "-i", "sine=d=0.2", "-metadata", "make=Harbor", "-metadata", "model=Harbor HR-2",
        (folder / "harbor.mka").string()});
    const auto fromFile = detectFile(folder / "harbor.mka");
    EXPECT_EQ(fromFile.displayName, "Harbor HR-2");
    EXPECT_EQ(fromFile.confidence, 2);
}

// A song's own tags never name the recording device, however much they look like one.
TEST(MVRecordingDeviceDetector, SongTagsNeverBecomeTheRecordingDevice)
{
    const auto folder = MVTest::makeTemporaryDirectory("recdevice-detector");
    const auto mp3 = folder / "song.mp3";
    // The encoder tag holds a full model name that resolves exactly when it stands in the bext
    // originator. What rules it out here is the key, not the text.
    makeMedia({"-f", "lavfi", "-i", "sine=d=0.3", "-metadata", "title=Red", "-metadata", "artist=Zoom", "-metadata",
        "album=Epic Scarlet", "-metadata", "encoder=Sound Devices MixPre-6 II", mp3.string()});
    const auto mp3Result = detectFile(mp3);
    EXPECT_EQ(mp3Result.displayName, std::nullopt);
    EXPECT_EQ(mp3Result.confidence, 0);
    EXPECT_EQ(mp3Result.resolutionKind, MVRecordingDeviceResolutionKindUnresolved);
    EXPECT_TRUE(mp3Result.sourceKeys.empty());
    EXPECT_TRUE(mp3Result.decisionTrace.empty());
    EXPECT_EQ(mp3Result.fallbackReason, "device_metadata_not_specific_enough");

    const auto m4a = folder / "song.m4a";
    makeMedia({"-f", "lavfi", "-i", "sine=d=0.3", "-c:a", "aac", "-metadata", "title=Komodo Dragon", "-metadata",
        "comment=Ursa Major", "-metadata", "album=Nova", m4a.string()});
    EXPECT_EQ(detectFile(m4a).displayName, std::nullopt);

    // The same at the level of fields: ordinary tags and container brands, alone.
    const std::vector<std::vector<MVRecordingDeviceMetadataField>> cases = {
        {{"format", "title", "Walking Home"}},
        {{"format", "major_brand", "isom"}, {"format", "compatible_brands", "isomiso2mp41"}},
        {{"format", "artist", "Sony"}, {"format", "album_artist", "Canon"}, {"format", "comment", "Tascam DR-680"}},
        {{"format", "description", "ALEXA Mini LF"}},
        {{"stream.0", "handler_name", "SoundHandler"}, {"stream.0", "vendor_id", "appl"}},
        {{"format", "encoder", "Zoom F8n"}, {"format", "writing_application", "Cantar"}},
        {{"format", "Lyrics-eng", "red red wine"}},
    };
    for (const auto& fields : cases) {
        const auto result = detect(fields);
        EXPECT_EQ(result.displayName, std::nullopt) << fields.front().key << ": " << result.displayName.value_or("");
    }
    // An ordinary key that is not a song tag still feeds the vendor rules, and a field whose
    // key names a device still stands for it.
    EXPECT_EQ(detect({{"format", "originator", "Zoom F6"}}).displayName, "Zoom F6");
    // Field Rig matches no vendor rule, so the key decides: recorder makes the text a device name,
    // note does not.
    EXPECT_EQ(detect({{"format", "recorder", "Field Rig"}}).displayName, "Field Rig");
    EXPECT_EQ(detect({{"format", "note", "Field Rig"}}).displayName, std::nullopt);
}

TEST(MVRecordingDeviceDetector, PlaceholdersAndSoftwareAreNeverEvidence)
{
    // These values are dropped even under the key model, so the text alone is enough to reject a
    // field.
    for (const std::string value : {"FFmpeg", "Lavf", "N/A", "-", "QT Muxing", "Timecode", "take"}) {
        const auto clean = MVRecordingDeviceCleanSnapshotFields(snapshot({{"format", "model", value}}));
        EXPECT_TRUE(clean.empty()) << value;
    }
    // The reverse case: the key alone rejects the field, though the value names a device or a
    // maker. Encoder with a capital counts as the same key.
    const auto clean = MVRecordingDeviceCleanSnapshotFields(
        snapshot({{"format", "Encoder", "Zoom F8n"}, {"format", "software", "Sound Devices"}}));
    EXPECT_TRUE(clean.empty());
}

TEST(MVRecordingDeviceDetector, FallbackReasons)
{
    // Three grades of failure. An empty snapshot has no metadata at all; a plain file name is
    // something, but too vague; a name of hex digits is opaque.
    EXPECT_EQ(MVRecordingDeviceDetector::detectFromSnapshot({}).fallbackReason, "no_device_metadata");
    EXPECT_EQ(detect({}, "Take 12").fallbackReason, "device_metadata_not_specific_enough");
    EXPECT_EQ(detect({}, "0a1b2c3d4e5f6a7b").fallbackReason, "device_metadata_only_opaque_identifiers");
    // An opaque field value gives the same reason as an opaque file name, even beside the plain
    // name Take 12.
    EXPECT_EQ(detect({{"format", "umid", "060A2B340101010501010D4313"}}, "Take 12").fallbackReason,
        "device_metadata_only_opaque_identifiers");
    const auto none = detect({}, "Take 12");
    EXPECT_EQ(none.confidence, 0);
    EXPECT_EQ(none.resolutionKind, 0);
    EXPECT_TRUE(none.sourceKeys.empty());
}

TEST(MVRecordingDeviceDetector, VendorOnlyAndTheEarlierCandidateWinsTies)
{
    // Two rules name their maker with equal evidence: the earlier rule in the table wins.
    const auto tie = detect({{"riff.bext", "originator", "Zoom and Tascam"}});
    EXPECT_EQ(tie.displayName, "Zoom");
    EXPECT_EQ(tie.resolutionKind, MVRecordingDeviceResolutionKindPartial);
    // No model was matched, so a fallback reason is given although the result does carry a name.
    EXPECT_EQ(tie.fallbackReason, "vendor_only_insufficient_model_evidence");
    EXPECT_EQ(tie.decisionTrace, Strings{"resolution=vendor_only"});

    // The short Sound Devices spellings give the short vendor name.
    const auto shortName = detect({{"riff.bext", "originator_reference", "USSDVA1B2C3"}});
    // The name follows the spelling that matched, while the rule identifier is the same as for the
    // full name; use the identifier to tell makers apart.
    EXPECT_EQ(shortName.displayName, "SoundDev");
    EXPECT_EQ(shortName.matchedRuleIdentifier, "sound_devices");

    // Of two equal device fields, the earlier one.
    const auto devices = detect({{"format", "recorder", "Field Rig A"}, {"format", "camera", "Field Rig B"}});
    EXPECT_EQ(devices.displayName, "Field Rig A");
    EXPECT_EQ(devices.confidence, 2);
    // An explicit device field counts as exact at confidence 2, whereas withDerivedResolutionKind,
    // tested further down, turns that confidence into the lower kind 1.
    EXPECT_EQ(devices.resolutionKind, MVRecordingDeviceResolutionKindExact);
    EXPECT_EQ(devices.decisionTrace, Strings{"explicit_field=format:recorder"});

    // The named candidates differ by one property at a time, to show the order of comparison:
    // score, resolution kind, confidence, position. At score 60, kind 2 beats kind 1, then
    // confidence 2 beats 1, and the full tie with "equal" goes to the earlier one. The unnamed
    // candidate scores 99 and is still passed over.
    MVRecordingDeviceCandidate first;
    first.displayName = "first";
    first.score = 60;
    first.resolutionKind = 1;
    first.confidence = 1;
    MVRecordingDeviceCandidate unnamed = first;
    unnamed.displayName.reset();
    unnamed.score = 99;
    MVRecordingDeviceCandidate sameScoreHigherKind = first;
    sameScoreHigherKind.displayName = "kind";
    sameScoreHigherKind.resolutionKind = 2;
    MVRecordingDeviceCandidate sameButConfident = sameScoreHigherKind;
    sameButConfident.displayName = "confident";
    sameButConfident.confidence = 2;
    MVRecordingDeviceCandidate equal = sameButConfident;
    equal.displayName = "equal";
    EXPECT_EQ(
        MVRecordingDeviceBestCandidate({first, unnamed, sameScoreHigherKind, sameButConfident, equal})->displayName,
        "confident");
    EXPECT_EQ(MVRecordingDeviceBestCandidate({unnamed}), std::nullopt);
}

TEST(MVRecordingDeviceDetector, BucketsSerialsAndDisplayNames)
{
    // The evidence holds pointers to these two fields, so they have to outlive the evidence and
    // the calls that read it.
    MVRecordingDeviceCleanField model{"format", "model", "model", "x", "x", MVRecordingDeviceFieldKindModel};
    MVRecordingDeviceCleanField other{"format", "note", "note", "x", "x", MVRecordingDeviceFieldKindOther};
    // Each entry is field, display value, pattern identifier and score. Pattern b gets two
    // entries, 20 + 78 = 98, to tie with the single entries at 98. The last two lack a display
    // value or an identifier and form no bucket, whatever their score of 500.
    const std::vector<MVRecordingDevicePatternEvidence> evidence = {
        {&other, "ab", "b", 20},
        {&model, "AB", "b", 78},
        {&other, "zz", "z", 98},
        {&other, "long", "l", 98},
        {&other, "aa", "a", 98},
        {&other, "", "skipped", 500},
        {&other, "skipped", "", 500},
    };
    const auto buckets = MVRecordingDeviceBucketsFromPatternEvidence(evidence);
    ASSERT_EQ(buckets.size(), 4u);
    EXPECT_EQ(buckets[0].patternIdentifier, "l"); // equal totals: the longer display value first
    EXPECT_EQ(buckets[1].patternIdentifier, "a"); // then in text order
    EXPECT_EQ(buckets[2].patternIdentifier, "z");
    // Bucket b also totals 98 and its text is as short as aa and zz, yet it comes last. Its best
    // single score is 78 against 98 for the others, so total, length and text do not describe the
    // order by themselves.
    EXPECT_EQ(buckets[3].patternIdentifier, "b");
    EXPECT_EQ(buckets[3].totalScore, 98);
    EXPECT_EQ(buckets[3].bestFieldScore, 78);
    EXPECT_EQ(buckets[3].bestFieldKind, MVRecordingDeviceFieldKindModel);
    // The display value comes from the stronger entry, AB at 78, not from ab, which came first at
    // 20; the source keys keep the order of arrival.
    EXPECT_EQ(buckets[3].displayValue, "AB");
    EXPECT_EQ(buckets[3].sourceKeys, (Strings{"format:note", "format:model"}));

    // Containment outranks score. The empty value is skipped despite its 90 and QD1234 becomes the
    // choice; qd123456 then replaces it at a lower score, because the comparison ignores case, and
    // stays to the end.
    const std::vector<MVRecordingDevicePatternEvidence> serials = {
        {&other, "", "e", 90}, {&other, "QD1234", "a", 20},
        {&other, "qd123456", "b", 10}, // holds the current choice and is longer: replaces it
        {&other, "QD12", "c", 99}, // held by the current choice and shorter: ignored
        {&other, "XY999", "d", 10}, // unrelated, equal score, shorter: ignored
    };
    EXPECT_EQ(MVRecordingDeviceBestSerialEvidence(serials)->patternIdentifier, "b");
    EXPECT_EQ(MVRecordingDeviceBestSerialEvidence({}), std::nullopt);

    using Text = std::optional<std::string>;
    // Columns are vendor, model, serial and expected name. Without a vendor there is no name at
    // all. A serial brings the colon, but is not added again when the model already holds it,
    // ignoring case: F8n s1 with S1. The last row shows that stray marks are trimmed and that n/a
    // and a blank count as missing.
    const std::vector<std::tuple<Text, Text, Text, Text>> names = {
        {std::nullopt, "M", "S", std::nullopt},
        {"Zoom", std::nullopt, std::nullopt, "Zoom"},
        {"Zoom", "F8n", std::nullopt, "Zoom F8n"},
        {"Zoom", std::nullopt, "S1", "Zoom: S1"},
        {"Zoom", "F8n", "S1", "Zoom: F8n S1"},
        {"Zoom", "F8n s1", "S1", "Zoom: F8n s1"},
        {" Zoom|", "n/a", " ", "Zoom"},
    };
    for (const auto& [vendor, modelText, serial, expected] : names) {
        EXPECT_EQ(MVRecordingDeviceDisplayNameCombiningVendor(vendor, modelText, serial), expected)
            << vendor.value_or("-") << "/" << modelText.value_or("-") << "/" << serial.value_or("-");
    }
}

TEST(MVRecordingDeviceDetector, SourceKeysAndDerivedResolutionKinds)
{
    // A field without source and key still gets a readable result: metadata takes the place of the
    // source and value that of the key.
    MVRecordingDeviceCleanField field;
    EXPECT_EQ(MVRecordingDeviceSourceKeyForField(field), "metadata:value");
    field.source = "riff.bext";
    field.key = "originator";
    EXPECT_EQ(MVRecordingDeviceSourceKeyForField(field), "riff.bext:originator");

    using Result = MVRecordingDeviceDetectionResult;
    // Confidence cannot make up for a missing name: nullopt and an empty string both give 0 even
    // at 3. With a name, confidence 3 gives kind 2 and confidence 2 gives kind 1.
    EXPECT_EQ(Result::withDerivedResolutionKind(std::nullopt, 3, {}, std::nullopt, std::nullopt).resolutionKind, 0);
    EXPECT_EQ(Result::withDerivedResolutionKind("", 3, {}, std::nullopt, std::nullopt).resolutionKind, 0);
    EXPECT_EQ(Result::withDerivedResolutionKind("Zoom", 3, {}, std::nullopt, std::nullopt).resolutionKind, 2);
    const auto partial = Result::withDerivedResolutionKind("Zoom", 2, {"a:b"}, "zoom", "reason");
    EXPECT_EQ(partial.resolutionKind, 1);
    EXPECT_EQ(partial.sourceKeys, Strings{"a:b"});
    EXPECT_TRUE(partial.decisionTrace.empty());
}
