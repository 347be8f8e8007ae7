/*
 * Works out which device made a recording from the metadata fields of a media file. The fields are
 * cleaned and filtered, then three kinds of candidate compete on one score scale: those from
 * vendor rules with an alias or model hit, one built from plain manufacturer and model fields, and
 * those from single fields whose key names a device. The best one is copied into the result;
 * without one the result gets only a reason. Pattern evidence and alias hits point into the vector
 * of cleaned fields, so that vector must stay alive and unchanged while they are in use.
 */
#include "media/MVRecordingDeviceDetector.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_set>

#include "media/MVRecordingDeviceText.h"
#include "platform/MVText.h"

namespace {

// Cleaned values that say nothing about a device (compared lower-cased).
constexpr std::array<std::string_view, 11> kIgnoredFieldValues = {"lavf", "ffmpeg", "qt muxing", "qtkit", "libavformat",
    "encoder settings", "timecode", "scene", "take", "track", "channel"};

// Normalised keys of a song's own tags and of container bookkeeping, as FFmpeg's tag lists
// carry them. They describe the music or the file format, never the recorder: a title that
// reads "Red" must not become the RED camera, nor an MP4 brand "isom" a manufacturer (the
// key "major_brand" holds the token "brand"). The WAV chunks ("riff.*") keep their own keys.
constexpr std::array<std::string_view, 38> kSongTagKeys = {"title", "album", "artist", "album_artist", "albumartist",
    "artists", "composer", "performer", "lyricist", "conductor", "genre", "comment", "comments", "description",
    "synopsis", "lyrics", "date", "year", "creation_time", "track", "tracknumber", "tracktotal", "totaltracks", "disc",
    "discnumber", "disctotal", "totaldiscs", "copyright", "grouping", "publisher", "isrc", "language", "encoded_by",
    "major_brand", "minor_version", "compatible_brands", "vendor_id", "handler_name"};
// Matched at the start of the key only, to catch suffixed forms such as "lyrics_eng" that the
// exact list cannot enumerate.
constexpr std::array<std::string_view, 4> kSongTagKeyPrefixes = {"lyrics_", "title_", "album_", "artist_"};

// Has to equal the identifier of the matching vendor rule; otherwise the short vendor name below
// is not chosen.
constexpr std::string_view kSoundDevicesRule = "sound_devices";
constexpr std::string_view kSoundDevShortVendor = "SoundDev";
constexpr std::string_view kSoundDevShortPattern = "sounddev(?:ices)?";
constexpr std::string_view kSoundDevUSPattern = "ussdv";

// Limits for calling the two leading models ambiguous. Either both gaps lie under the first two
// limits, or the total gap lies under the third and the runner-up came from a manufacturer, model
// or device field. A total gap of 20 is therefore clear against a runner-up from a weaker field,
// but ambiguous against one from a model field.
constexpr int64_t kAmbiguousTotalGap = 14;
constexpr int64_t kAmbiguousFieldGap = 12;
constexpr int64_t kAmbiguousStrongFieldTotalGap = 24;

std::u16string mv_utf16(std::string_view text)
{
    return MVTextUTF16FromUTF8(text);
}

// Length in UTF-16 code units, not bytes: "é" counts as 1 although it takes two bytes in UTF-8.
size_t mv_utf16Length(std::string_view text)
{
    return mv_utf16(text).size();
}

void mv_appendOnce(std::vector<std::string>& list, const std::string& value)
{
    if (std::find(list.begin(), list.end(), value) == list.end()) {
        list.push_back(value);
    }
}

// A source counts as a tag dictionary unless it starts with "riff." or is exactly "file"; an empty
// source counts as one too. The song tag filter applies only to dictionaries, so a RIFF field with
// the key "description" is not dropped by it.
bool mv_isDictionarySource(std::string_view source)
{
    return source.rfind("riff.", 0) != 0 && source != "file";
}

bool mv_isSongTagKey(std::string_view normalizedKey)
{
    for (std::string_view key : kSongTagKeys) {
        if (normalizedKey == key) {
            return true;
        }
    }
    for (std::string_view prefix : kSongTagKeyPrefixes) {
        if (normalizedKey.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

// Added to the base score for pattern hits only. Candidates made straight from one field use the
// base score alone, so a change here shifts vendor rules and leaves those untouched.
int64_t mv_kindBonus(int64_t kind)
{
    switch (kind) {
    case MVRecordingDeviceFieldKindDevice:
        return 26;
    case MVRecordingDeviceFieldKindModel:
        return 20;
    case MVRecordingDeviceFieldKindManufacturer:
        return 14;
    case MVRecordingDeviceFieldKindPackageOrReel:
        return 8;
    default:
        return 0;
    }
}

std::string mv_integerText(int64_t value)
{
    return std::to_string(value);
}

// Package or reel fields count here, although the ambiguity test in
// MVRecordingDeviceCandidateFromRule does not treat them as strong.
bool mv_namesDevice(int64_t kind)
{
    return kind == MVRecordingDeviceFieldKindManufacturer || kind == MVRecordingDeviceFieldKindModel
        || kind == MVRecordingDeviceFieldKindDevice || kind == MVRecordingDeviceFieldKindPackageOrReel;
}

} // namespace

// Derives the kind from the name and the confidence: no name or an empty one is unresolved
// whatever the confidence, exactly 3 is exact, and other values are partial. The ambiguous kind
// cannot come out of here, and the decision trace is not filled. The detector itself does not go
// through this function but copies the kind of the winning candidate.
MVRecordingDeviceDetectionResult MVRecordingDeviceDetectionResult::withDerivedResolutionKind(
    std::optional<std::string> displayName, int64_t confidence, std::vector<std::string> sourceKeys,
    std::optional<std::string> matchedRuleIdentifier, std::optional<std::string> fallbackReason)
{
    MVRecordingDeviceDetectionResult result;
    if (!displayName || displayName->empty()) {
        result.resolutionKind = MVRecordingDeviceResolutionKindUnresolved;
    } else if (confidence == 3) {
        result.resolutionKind = MVRecordingDeviceResolutionKindExact;
    } else {
        result.resolutionKind = MVRecordingDeviceResolutionKindPartial;
    }
    // The name may be moved only now, after the test above has read it.
    result.displayName = std::move(displayName);
    result.confidence = confidence;
    result.sourceKeys = std::move(sourceKeys);
    result.matchedRuleIdentifier = std::move(matchedRuleIdentifier);
    result.fallbackReason = std::move(fallbackReason);
    return result;
}

bool MVRecordingDeviceFieldValueShouldBeIgnored(const MVRecordingDeviceCleanField& field)
{
    if (field.kind == MVRecordingDeviceFieldKindSoftware) {
        return true;
    }
    if (mv_isDictionarySource(field.source) && mv_isSongTagKey(field.normalizedKey)) {
        return true;
    }
    // The whole value is compared, so "Scene" is dropped while "Scene 12" stays.
    const std::string lowered = MVTextLowercase(field.cleanedValue);
    return std::find(kIgnoredFieldValues.begin(), kIgnoredFieldValues.end(), lowered) != kIgnoredFieldValues.end();
}

// Keeps the order of the snapshot. Later steps rely on it: the first readable field of a kind is
// the one used, and equal scores go to the earlier field.
std::vector<MVRecordingDeviceCleanField> MVRecordingDeviceCleanSnapshotFields(
    const MVRecordingDeviceMetadataSnapshot& snapshot)
{
    std::vector<MVRecordingDeviceCleanField> cleanFields;
    for (const MVRecordingDeviceMetadataField& field : snapshot.fields) {
        std::optional<std::string> cleaned = MVRecordingDeviceSanitizedValue(field.rawValue);
        if (!cleaned) {
            continue;
        }
        MVRecordingDeviceCleanField clean;
        clean.source = field.source;
        clean.key = field.key;
        clean.rawValue = field.rawValue;
        clean.normalizedKey = MVRecordingDeviceNormalizedKey(field.key);
        clean.cleanedValue = std::move(*cleaned);
        // The kind depends on the normalised key, and the filter reads both, so these have to be
        // set before the field is tested.
        clean.kind = MVRecordingDeviceFieldKindForKey(clean.normalizedKey);
        if (!MVRecordingDeviceFieldValueShouldBeIgnored(clean)) {
            cleanFields.push_back(std::move(clean));
        }
    }
    return cleanFields;
}

// Names a field for reports and for removing duplicates. Two fields with the same source and key
// give the same text and count as one origin; missing halves are filled in, at the extreme as
// "metadata:value".
std::string MVRecordingDeviceSourceKeyForField(const MVRecordingDeviceCleanField& field)
{
    const std::string source = field.source.empty() ? std::string("metadata") : field.source;
    const std::string key = field.key.empty() ? std::string("value") : field.key;
    return source + ":" + key;
}

std::optional<std::string> MVRecordingDeviceMatchedVendorDisplayNameForRule(
    const MVRecordingDeviceVendorRule& rule, const MVRecordingDeviceCleanField& field)
{
    // The key is searched as well as the value, because a vendor may show up only in the name of a
    // tag. It is the key as read, not the normalised one.
    auto matchesValueOrKey = [&](std::string_view pattern) {
        return MVRecordingDeviceValueMatchesRegex(field.cleanedValue, pattern)
            || MVRecordingDeviceValueMatchesRegex(field.key, pattern);
    };
    for (const std::string& alias : rule.aliasPatterns) {
        if (!matchesValueOrKey(alias)) {
            continue;
        }
        // The two short patterns do not make a match by themselves. They are tried after an alias
        // of this rule has hit, and only change which vendor name is returned.
        if (rule.identifier == kSoundDevicesRule
            && (matchesValueOrKey(kSoundDevShortPattern) || matchesValueOrKey(kSoundDevUSPattern))) {
            return std::string(kSoundDevShortVendor);
        }
        return rule.displayVendorName;
    }
    return std::nullopt;
}

// Runs the patterns over the fields and returns one scored item per distinct hit. With `serial`
// set, a capture must also pass the serial normalisation, which may change or reject it. The items
// point into `fields`, so a temporary vector must not be passed if the result is kept.
std::vector<MVRecordingDevicePatternEvidence> MVRecordingDevicePatternEvidenceFromFields(
    const std::vector<MVRecordingDeviceCleanField>& fields, const std::vector<MVRecordingDevicePatternEntry>& entries,
    bool serial)
{
    std::vector<MVRecordingDevicePatternEvidence> evidence;
    std::unordered_set<std::string> seen;
    for (const MVRecordingDeviceCleanField& field : fields) {
        // A file name is no evidence for a model, a serial or, in the alias search, a vendor.
        if (field.kind == MVRecordingDeviceFieldKindFileName) {
            continue;
        }
        const std::string sourceKey = MVRecordingDeviceSourceKeyForField(field);
        for (const MVRecordingDevicePatternEntry& entry : entries) {
            if (entry.pattern.empty()) {
                continue;
            }
            std::optional<std::string> rendered
                = MVRecordingDeviceFirstRegexCapture(field.cleanedValue, entry.pattern, entry.display);
            if (!rendered) {
                continue;
            }
            if (serial) {
                rendered = MVRecordingDeviceNormalizedSerialCandidate(rendered);
                if (!rendered) {
                    continue;
                }
            }
            // An entry without an identifier is known by its rendered text. Since buckets compare
            // identifiers exactly, "X1" and "x1" would then count as two models.
            std::string identifier = entry.identifier.value_or(*rendered);
            // The source key is part of the duplicate test: two patterns that give the same
            // identifier and text in one field count once, while the same model in two differently
            // keyed fields counts twice and so gains weight.
            std::string dedupeKey = sourceKey + "|" + identifier + "|" + *rendered;
            if (!seen.insert(std::move(dedupeKey)).second) {
                continue;
            }
            MVRecordingDevicePatternEvidence item;
            item.field = &field;
            item.displayValue = std::move(*rendered);
            item.patternIdentifier = std::move(identifier);
            item.score = MVRecordingDeviceBaseScoreForFieldKind(field.kind) + mv_kindBonus(field.kind);
            evidence.push_back(std::move(item));
        }
    }
    return evidence;
}

// Adds up the evidence per model identifier and sorts the strongest model to the front. Fields
// scoring 60 and 40 for one model give a total of 100 with a best of 60, which ranks ahead of
// another model found once with 80. The first two buckets are what the ambiguity test compares.
std::vector<MVRecordingDeviceEvidenceBucket> MVRecordingDeviceBucketsFromPatternEvidence(
    const std::vector<MVRecordingDevicePatternEvidence>& evidence)
{
    std::vector<MVRecordingDeviceEvidenceBucket> buckets;
    for (const MVRecordingDevicePatternEvidence& item : evidence) {
        if (item.patternIdentifier.empty() || item.displayValue.empty() || item.field == nullptr) {
            continue;
        }
        auto bucket
            = std::find_if(buckets.begin(), buckets.end(), [&](const MVRecordingDeviceEvidenceBucket& candidate) {
                  return candidate.patternIdentifier == item.patternIdentifier;
              });
        if (bucket == buckets.end()) {
            MVRecordingDeviceEvidenceBucket opened;
            opened.patternIdentifier = item.patternIdentifier;
            opened.displayValue = item.displayValue;
            // The lowest possible value lets the first item set the best score and its field kind,
            // even if its score is zero.
            opened.bestFieldScore = std::numeric_limits<int64_t>::min();
            buckets.push_back(std::move(opened));
            // push_back may have reallocated the vector, which would leave the old iterator
            // dangling.
            bucket = std::prev(buckets.end());
        }
        bucket->totalScore += item.score;
        // Strictly greater, so among equal scores the spelling of the earlier field stays.
        if (item.score > bucket->bestFieldScore) {
            bucket->bestFieldScore = item.score;
            bucket->bestFieldKind = item.field->kind;
            bucket->displayValue = item.displayValue;
        }
        mv_appendOnce(bucket->sourceKeys, MVRecordingDeviceSourceKeyForField(*item.field));
    }
    // Equal totals are settled by the best single field, then by the longer name, as the more
    // specific one, and last by text order, so that the result does not hang on the order of the
    // patterns.
    std::stable_sort(buckets.begin(), buckets.end(),
        [](const MVRecordingDeviceEvidenceBucket& a, const MVRecordingDeviceEvidenceBucket& b) {
            if (a.totalScore != b.totalScore) {
                return a.totalScore > b.totalScore;
            }
            if (a.bestFieldScore != b.bestFieldScore) {
                return a.bestFieldScore > b.bestFieldScore;
            }
            const std::u16string aText = mv_utf16(a.displayValue);
            const std::u16string bText = mv_utf16(b.displayValue);
            if (aText.size() != bText.size()) {
                return aText.size() > bText.size();
            }
            return aText < bText;
        });
    return buckets;
}

// Picks one serial by comparing each item with the current choice. The result is a copy, but its
// `field` still points into the caller's fields.
std::optional<MVRecordingDevicePatternEvidence> MVRecordingDeviceBestSerialEvidence(
    const std::vector<MVRecordingDevicePatternEvidence>& evidence)
{
    std::optional<MVRecordingDevicePatternEvidence> choice;
    for (const MVRecordingDevicePatternEvidence& item : evidence) {
        if (item.displayValue.empty()) {
            continue;
        }
        if (!choice) {
            choice = item;
            continue;
        }
        const size_t itemLength = mv_utf16Length(item.displayValue);
        const size_t choiceLength = mv_utf16Length(choice->displayValue);
        // Containment goes before the score: "SN12345" replaces "12345" even with a lower score,
        // and the next branch keeps the shorter form from winning it back. Only unrelated serials
        // are compared by score, then by length.
        if (choiceLength < itemLength && MVTextContainsIgnoringCase(item.displayValue, choice->displayValue)) {
            choice = item; // the longer form of the same serial
        } else if (itemLength < choiceLength && MVTextContainsIgnoringCase(choice->displayValue, item.displayValue)) {
            continue;
        } else if (item.score > choice->score || (item.score == choice->score && itemLength > choiceLength)) {
            choice = item;
        }
    }
    return choice;
}

// Builds the shown name; without a usable vendor there is none. Vendor "Acme", model "X1" and
// serial "S77" give "Acme: X1 S77", without the serial "Acme X1", and without the model "Acme:
// S77".
std::optional<std::string> MVRecordingDeviceDisplayNameCombiningVendor(const std::optional<std::string>& vendor,
    const std::optional<std::string>& model, const std::optional<std::string>& serial)
{
    const std::optional<std::string> cleanVendor = MVRecordingDeviceSanitizedValue(vendor);
    const std::optional<std::string> cleanModel = MVRecordingDeviceSanitizedValue(model);
    const std::optional<std::string> cleanSerial = MVRecordingDeviceSanitizedValue(serial);
    if (!cleanVendor) {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    if (cleanModel) {
        parts.push_back(*cleanModel);
    }
    // A serial already contained in the model is not repeated. It still selects the form with the
    // colon below, because that test asks whether a serial exists and not whether it was added.
    if (cleanSerial && (!cleanModel || !MVTextContainsIgnoringCase(*cleanModel, *cleanSerial))) {
        parts.push_back(*cleanSerial);
    }
    if (parts.empty()) {
        return cleanVendor;
    }
    if (parts.size() == 1 && !cleanSerial) {
        return *cleanVendor + " " + parts.front();
    }
    std::string joined;
    for (const std::string& part : parts) {
        if (!joined.empty()) {
            joined.push_back(' ');
        }
        joined += part;
    }
    return *cleanVendor + ": " + joined;
}

// Weighs one vendor rule against the fields. Aliases supply the vendor, model patterns the ranked
// buckets, and serial patterns at most one serial. The outcome is ambiguous, exact or vendor-only,
// or nothing if the rule did not hit.
std::optional<MVRecordingDeviceCandidate> MVRecordingDeviceCandidateFromRule(
    const MVRecordingDeviceVendorRule& rule, const std::vector<MVRecordingDeviceCleanField>& fields)
{
    // Alias hits; the vendor name comes from the hit of the strongest field kind.
    std::vector<const MVRecordingDeviceCleanField*> aliasHits;
    std::optional<std::string> chosenVendor;
    int64_t chosenBaseScore = std::numeric_limits<int64_t>::min();
    for (const MVRecordingDeviceCleanField& field : fields) {
        if (field.kind == MVRecordingDeviceFieldKindFileName) {
            continue;
        }
        std::optional<std::string> vendor = MVRecordingDeviceMatchedVendorDisplayNameForRule(rule, field);
        if (!vendor) {
            continue;
        }
        aliasHits.push_back(&field);
        const int64_t baseScore = MVRecordingDeviceBaseScoreForFieldKind(field.kind);
        // With equal base scores the earlier field keeps the vendor name.
        if (baseScore > chosenBaseScore) {
            chosenBaseScore = baseScore;
            chosenVendor = std::move(vendor);
        }
    }

    const std::vector<MVRecordingDevicePatternEvidence> modelEvidence
        = MVRecordingDevicePatternEvidenceFromFields(fields, rule.modelPatterns, false);
    const std::vector<MVRecordingDeviceEvidenceBucket> buckets
        = MVRecordingDeviceBucketsFromPatternEvidence(modelEvidence);
    // The evidence vector is a temporary that is gone after this statement, which is why the
    // serial has to come back by value. Its field pointer stays good because it refers to
    // `fields`.
    const std::optional<MVRecordingDevicePatternEvidence> bestSerial = MVRecordingDeviceBestSerialEvidence(
        MVRecordingDevicePatternEvidenceFromFields(fields, rule.serialPatterns, true));
    const bool hasSerial = bestSerial && !bestSerial->displayValue.empty() && bestSerial->field != nullptr;

    const std::string vendor = chosenVendor.value_or(rule.displayVendorName);
    // A serial alone does not make a candidate; an alias or a model must have hit. A model without
    // an alias is enough and takes the rule's own vendor name.
    if (aliasHits.empty() && buckets.empty()) {
        return std::nullopt;
    }

    std::vector<std::string> trace;
    if (!buckets.empty()) {
        const MVRecordingDeviceEvidenceBucket& first = buckets[0];
        trace.push_back("best_model=" + first.displayValue + " score=" + mv_integerText(first.totalScore)
            + " field=" + mv_integerText(first.bestFieldKind));
    }
    if (buckets.size() > 1) {
        const MVRecordingDeviceEvidenceBucket& second = buckets[1];
        trace.push_back("secondary_model=" + second.displayValue + " score=" + mv_integerText(second.totalScore)
            + " field=" + mv_integerText(second.bestFieldKind));
    }
    if (hasSerial) {
        trace.push_back(
            "serial=" + bestSerial->displayValue + " source=" + MVRecordingDeviceSourceKeyForField(*bestSerial->field));
    }

    // Lists the origins in the order alias, best model, serial. The fields of the runner-up model
    // appear in neither this list nor the name, only its value and score in the trace.
    std::vector<std::string> sourceKeys;
    for (const MVRecordingDeviceCleanField* hit : aliasHits) {
        mv_appendOnce(sourceKeys, MVRecordingDeviceSourceKeyForField(*hit));
    }
    if (!buckets.empty()) {
        for (const std::string& key : buckets[0].sourceKeys) {
            mv_appendOnce(sourceKeys, key);
        }
    }
    if (hasSerial) {
        mv_appendOnce(sourceKeys, MVRecordingDeviceSourceKeyForField(*bestSerial->field));
    }

    bool ambiguous = false;
    if (buckets.size() >= 2) {
        const int64_t totalGap = buckets[0].totalScore - buckets[1].totalScore;
        // May be negative, since the buckets are sorted by total first: a model with more hits can
        // lead one that has the better single field. A negative gap lies under the limit and
        // speaks for ambiguity.
        const int64_t fieldGap = buckets[0].bestFieldScore - buckets[1].bestFieldScore;
        const int64_t secondKind = buckets[1].bestFieldKind;
        const bool secondIsStrong = secondKind == MVRecordingDeviceFieldKindManufacturer
            || secondKind == MVRecordingDeviceFieldKindModel || secondKind == MVRecordingDeviceFieldKindDevice;
        ambiguous = (totalGap < kAmbiguousTotalGap && fieldGap < kAmbiguousFieldGap)
            || (secondIsStrong && totalGap < kAmbiguousStrongFieldTotalGap);
    }

    const int64_t aliasCount = static_cast<int64_t>(aliasHits.size());
    MVRecordingDeviceCandidate candidate;
    candidate.matchedRuleIdentifier = rule.identifier;
    candidate.sourceKeys = std::move(sourceKeys);
    candidate.decisionTrace = std::move(trace);
    if (ambiguous) {
        if (aliasHits.empty()) {
            return std::nullopt; // competing models and no vendor to fall back on
        }
        candidate.displayName = vendor;
        // One alias hit gives 80, two give 84, three or more 88. The conflicting models stay out
        // of the name, which is the vendor alone.
        candidate.score = 76 + std::min<int64_t>(4 * aliasCount, 12);
        candidate.confidence = 2;
        candidate.resolutionKind = MVRecordingDeviceResolutionKindAmbiguous;
        candidate.fallbackReason = "ambiguous_model_conflict";
        candidate.decisionTrace.push_back("conflict=multiple_similar_models");
    } else if (!buckets.empty()) {
        const MVRecordingDeviceEvidenceBucket& first = buckets[0];
        candidate.displayName = MVRecordingDeviceDisplayNameCombiningVendor(vendor, first.displayValue,
            hasSerial ? std::optional<std::string>(bestSerial->displayValue) : std::nullopt);
        candidate.modelIdentifier = first.patternIdentifier;
        // A total of 120 with an alias and a serial gives 20 + 92 + 8 + 4 = 124. The first term
        // stops growing at a total of 144, so repeated hits cannot lift the score above 128.
        candidate.score
            = std::min<int64_t>(first.totalScore / 6, 24) + 92 + (aliasHits.empty() ? 0 : 8) + (hasSerial ? 4 : 0);
        // The only place that grants 3: vendor alias and model pattern must both have hit.
        candidate.confidence = aliasHits.empty() ? 2 : 3;
        candidate.resolutionKind = MVRecordingDeviceResolutionKindExact;
        candidate.decisionTrace.push_back("resolution=exact vendor=" + vendor);
    } else {
        candidate.displayName = vendor;
        // At least one alias hit exists in this branch, so the score runs from 60 to 68, below the
        // 80 to 88 of an ambiguous match.
        candidate.score = 56 + std::min<int64_t>(4 * aliasCount, 12);
        candidate.confidence = 2;
        candidate.resolutionKind = MVRecordingDeviceResolutionKindPartial;
        candidate.fallbackReason = "vendor_only_insufficient_model_evidence";
        candidate.decisionTrace.push_back("resolution=vendor_only");
    }
    return candidate;
}

// Unreadable values are passed over, so a later field of the same kind can still supply the value.
std::optional<std::string> MVRecordingDeviceCanonicalFieldValue(
    const std::vector<MVRecordingDeviceCleanField>& fields, int64_t kind)
{
    for (const MVRecordingDeviceCleanField& field : fields) {
        if (field.kind == kind && MVRecordingDeviceStringLooksHumanReadable(field.cleanedValue)) {
            return field.cleanedValue;
        }
    }
    return std::nullopt;
}

// Covers devices that no vendor rule knows by taking the manufacturer and model fields at their
// word. One of the two is enough, but a serial joins the text only when both are there.
std::optional<MVRecordingDeviceCandidate> MVRecordingDeviceGenericManufacturerModelCandidate(
    const std::vector<MVRecordingDeviceCleanField>& fields)
{
    const auto manufacturer = MVRecordingDeviceCanonicalFieldValue(fields, MVRecordingDeviceFieldKindManufacturer);
    const auto model = MVRecordingDeviceCanonicalFieldValue(fields, MVRecordingDeviceFieldKindModel);
    const auto serial = MVRecordingDeviceCanonicalFieldValue(fields, MVRecordingDeviceFieldKindSerial);
    if (!manufacturer && !model) {
        return std::nullopt;
    }
    const bool both = manufacturer && model;
    std::string text;
    if (both) {
        // Avoids naming the maker twice: "Acme" with the model "ACME X1" gives "ACME X1". Case is
        // ignored here, whereas the serial test below is exact.
        text = MVTextLowercase(*model).find(MVTextLowercase(*manufacturer)) != std::string::npos
            ? *model
            : *manufacturer + " " + *model;
        if (serial && text.find(*serial) == std::string::npos) {
            text += " " + *serial;
        }
    } else {
        text = model ? *model : *manufacturer;
    }
    // The joined text is checked again, as the parts were only judged one by one.
    const std::optional<std::string> cleaned = MVRecordingDeviceSanitizedValue(text);
    if (!cleaned || !MVRecordingDeviceStringLooksHumanReadable(cleaned)) {
        return std::nullopt;
    }
    MVRecordingDeviceCandidate candidate;
    candidate.displayName = cleaned;
    // A full pair scores 62, or 64 with a serial. It passes a vendor-only rule with one alias hit
    // (60) but loses to one with three (68).
    candidate.score = (both ? 62 : 54) + (serial ? 2 : 0);
    candidate.confidence = both ? 2 : 1;
    candidate.resolutionKind = both ? MVRecordingDeviceResolutionKindExact : MVRecordingDeviceResolutionKindPartial;
    for (const MVRecordingDeviceCleanField& field : fields) {
        if (field.kind == MVRecordingDeviceFieldKindManufacturer || field.kind == MVRecordingDeviceFieldKindModel
            || field.kind == MVRecordingDeviceFieldKindSerial) {
            mv_appendOnce(candidate.sourceKeys, MVRecordingDeviceSourceKeyForField(field));
        }
    }
    candidate.decisionTrace.push_back("generic_manufacturer_model_fallback");
    return candidate;
}

std::optional<MVRecordingDeviceCandidate> MVRecordingDeviceCandidateFromExplicitField(
    const MVRecordingDeviceCleanField& field)
{
    // Only a field whose key names a device may stand for the device on its own: any other
    // readable tag (a title, a comment) would otherwise become the recorder.
    if (!mv_namesDevice(field.kind) || !MVRecordingDeviceStringLooksHumanReadable(field.cleanedValue)) {
        return std::nullopt;
    }
    MVRecordingDeviceCandidate candidate;
    candidate.displayName = field.cleanedValue;
    // No kind bonus is added, unlike for pattern hits.
    candidate.score = MVRecordingDeviceBaseScoreForFieldKind(field.kind);
    const bool device = field.kind == MVRecordingDeviceFieldKindDevice;
    candidate.confidence = device ? 2 : 1;
    candidate.resolutionKind = device ? MVRecordingDeviceResolutionKindExact : MVRecordingDeviceResolutionKindPartial;
    const std::string sourceKey = MVRecordingDeviceSourceKeyForField(field);
    candidate.sourceKeys.push_back(sourceKey);
    candidate.decisionTrace.push_back("explicit_field=" + sourceKey);
    return candidate;
}

// Ranks by score, then by the numeric value of the resolution kind, then by confidence, so
// renumbering the kinds would change how ties end. On a full tie the earlier candidate stays.
std::optional<MVRecordingDeviceCandidate> MVRecordingDeviceBestCandidate(
    const std::vector<MVRecordingDeviceCandidate>& candidates)
{
    const MVRecordingDeviceCandidate* best = nullptr;
    for (const MVRecordingDeviceCandidate& candidate : candidates) {
        // A rule candidate can lack a name when its vendor text does not survive the sanitising in
        // MVRecordingDeviceDisplayNameCombiningVendor.
        if (!candidate.displayName) {
            continue;
        }
        if (best == nullptr || candidate.score > best->score
            || (candidate.score == best->score && candidate.resolutionKind > best->resolutionKind)
            || (candidate.score == best->score && candidate.resolutionKind == best->resolutionKind
                && candidate.confidence > best->confidence)) {
            best = &candidate;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return *best;
}

// Sees the fields left after filtering, so a snapshot with nothing but song tags reports
// "no_device_metadata". One value that looks opaque is enough for the second reason.
std::string MVRecordingDeviceFallbackReason(const std::vector<MVRecordingDeviceCleanField>& fields)
{
    if (fields.empty()) {
        return "no_device_metadata";
    }
    for (const MVRecordingDeviceCleanField& field : fields) {
        if (MVRecordingDeviceStringLooksLikeOpaqueIdentifier(field.cleanedValue)) {
            return "device_metadata_only_opaque_identifiers";
        }
    }
    return "device_metadata_not_specific_enough";
}

// The order of rules, generic pair and single fields decides full ties in
// MVRecordingDeviceBestCandidate: a vendor rule comes before the plainer guesses.
std::vector<MVRecordingDeviceCandidate> MVRecordingDeviceCandidatesFromFields(
    const std::vector<MVRecordingDeviceCleanField>& fields)
{
    std::vector<MVRecordingDeviceCandidate> candidates;
    for (const MVRecordingDeviceVendorRule& rule : MVRecordingDeviceVendorRules()) {
        if (auto candidate = MVRecordingDeviceCandidateFromRule(rule, fields)) {
            candidates.push_back(std::move(*candidate));
        }
    }
    if (auto candidate = MVRecordingDeviceGenericManufacturerModelCandidate(fields)) {
        candidates.push_back(std::move(*candidate));
    }
    for (const MVRecordingDeviceCleanField& field : fields) {
        if (auto candidate = MVRecordingDeviceCandidateFromExplicitField(field)) {
            candidates.push_back(std::move(*candidate));
        }
    }
    return candidates;
}

MVRecordingDeviceDetectionResult MVRecordingDeviceDetector::detectFromSnapshot(
    const MVRecordingDeviceMetadataSnapshot& snapshot)
{
    const std::vector<MVRecordingDeviceCleanField> fields = MVRecordingDeviceCleanSnapshotFields(snapshot);
    const std::optional<MVRecordingDeviceCandidate> best
        = MVRecordingDeviceBestCandidate(MVRecordingDeviceCandidatesFromFields(fields));
    MVRecordingDeviceDetectionResult result;
    // Without a winner the other members keep their defaults, and only the reason is set.
    if (!best) {
        result.fallbackReason = MVRecordingDeviceFallbackReason(fields);
        return result;
    }
    result.displayName = best->displayName;
    result.confidence = best->confidence;
    result.resolutionKind = best->resolutionKind;
    result.sourceKeys = best->sourceKeys;
    result.matchedRuleIdentifier = best->matchedRuleIdentifier;
    result.fallbackReason = best->fallbackReason;
    result.decisionTrace = best->decisionTrace;
    return result;
}

MVRecordingDeviceDetectionResult MVFFmpegDetectedRecordingDeviceResult(const MVURL& url, const AVFormatContext* context,
    const MVFFmpegWaveMetadataProbeResult* waveProbe, std::string_view containerFormatName,
    std::string_view containerFormatLongName)
{
    return MVRecordingDeviceDetector::detectFromSnapshot(MVFFmpegRecordingDeviceMetadataSnapshotForURL(
        url, context, waveProbe, containerFormatName, containerFormatLongName));
}
