/*
 * Converts playlist items to and from a keyed dictionary, in memory or directly in a binary plist.
 * On the way out, one pass over the item decides which keys are present and with what value, and
 * both writers walk that form in name order. On the way in, a merge walk or a streaming decode
 * files the known members by key number, and one shared routine turns them into item arguments,
 * with defaults for what is absent. The tables indexed by key number tie the two directions
 * together, so a new key needs the same position in each.
 */
#include "library/MVPlaylistItemDictionary.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "library/MVPlaylistItem.h"
#include "library/MVPlaylistItemNormalization.h"

const std::string MVPlaylistItemUnknownTitle = "未知音频";

namespace {

// The keys of an item dictionary, numbered so that a reader finds all of them in one walk.
enum KeyIndex : size_t {
    KeyPath,
    KeyOriginalPath,
    KeyTitle,
    KeyDuration,
    KeyPlayable,
    KeyErrorMessage,
    KeyManaged,
    KeyManagedPath,
    KeyOriginalLocationDescriptor,
    KeyMetadataSignature,
    KeyPlaybackChannelIndex,
    KeySourceChannelCount,
    KeySampleRate,
    KeyBitDepth,
    KeyBitDepthKind,
    KeyBitRate,
    KeyChannelCount,
    KeySourceChannelRoleKeys,
    KeyFormatDisplayName,
    KeyArtist,
    KeyTrackNote,
    KeyMetadataTempo,
    KeyCodecName,
    KeyTimecodeRange,
    KeyTimecodeFrameRate,
    KeyFinderLabelNumbers,
    KeyRecordingDevice,
    KeyBPM,
    KeyBPMConfidence,
    KeyBPMAlgorithmVersion,
    KeyDetectedMeterNumerator,
    KeyDetectedMeterDenominator,
    KeyPreferredMeterNumerator,
    KeyPreferredMeterDenominator,
    KeyMeterConfidence,
    KeyMeterWasOverridden,
    // Also the first free number after the item keys: the stream writer numbers the location
    // descriptor's key names from here, 36 to 39.
    KeyCount,
};
// Indexed by KeyIndex, so the order must follow the enum. A name left out at the end would still
// compile and leave an empty string in its slot.
const std::array<std::string, KeyCount> kKeyNames = {
    "path",
    "originalPath",
    "title",
    "duration",
    "playable",
    "errorMessage",
    "managed",
    "managedPath",
    "originalLocationDescriptor",
    "metadataSignature",
    "playbackChannelIndex",
    "sourceChannelCount",
    "sampleRate",
    "bitDepth",
    "bitDepthKind",
    "bitRate",
    "channelCount",
    "sourceChannelRoleKeys",
    "formatDisplayName",
    "artist",
    "trackNote",
    "metadataTempo",
    "codecName",
    "timecodeRange",
    "timecodeFrameRate",
    "finderLabelNumbers",
    "recordingDevice",
    "bpm",
    "bpmConfidence",
    "bpmAlgorithmVersion",
    "detectedMeterNumerator",
    "detectedMeterDenominator",
    "preferredMeterNumerator",
    "preferredMeterDenominator",
    "meterConfidence",
    "meterWasOverridden",
};

// What the writer stores under each key, in the order above: what the reader keeps as it stands.
enum class StoredKind : uint8_t { Text, Real, Integer, Boolean, Descriptor, RoleKeys, Labels };
// Also indexed by KeyIndex. A kind left out at the end would compile and read as Text, the
// enumerator with value zero.
constexpr std::array<StoredKind, KeyCount> kStoredKinds = {
    StoredKind::Text, // path
    StoredKind::Text, // originalPath
    StoredKind::Text, // title
    StoredKind::Real, // duration
    StoredKind::Boolean, // playable
    StoredKind::Text, // errorMessage
    StoredKind::Boolean, // managed
    StoredKind::Text, // managedPath
    StoredKind::Descriptor, // originalLocationDescriptor
    StoredKind::Text, // metadataSignature
    StoredKind::Integer, // playbackChannelIndex
    StoredKind::Integer, // sourceChannelCount
    StoredKind::Integer, // sampleRate
    StoredKind::Integer, // bitDepth
    StoredKind::Integer, // bitDepthKind
    StoredKind::Integer, // bitRate
    StoredKind::Integer, // channelCount
    StoredKind::RoleKeys, // sourceChannelRoleKeys
    StoredKind::Text, // formatDisplayName
    StoredKind::Text, // artist
    StoredKind::Text, // trackNote
    StoredKind::Real, // metadataTempo
    StoredKind::Text, // codecName
    StoredKind::Text, // timecodeRange
    StoredKind::Text, // timecodeFrameRate
    StoredKind::Labels, // finderLabelNumbers
    StoredKind::Text, // recordingDevice
    StoredKind::Real, // bpm
    StoredKind::Real, // bpmConfidence
    StoredKind::Text, // bpmAlgorithmVersion
    StoredKind::Integer, // detectedMeterNumerator
    StoredKind::Integer, // detectedMeterDenominator
    StoredKind::Integer, // preferredMeterNumerator
    StoredKind::Integer, // preferredMeterDenominator
    StoredKind::Real, // meterConfidence
    StoredKind::Boolean, // meterWasOverridden
};

// True for a value that survives being read as an integer: 3.0 passes, 2.5 does not.
bool isWholeNumber(const MVValue& value)
{
    if (value.isInteger() || value.isBoolean()) {
        return true;
    }
    // 0.5 makes a value that is not a real fail the test below. The finiteness check is needed
    // because an infinity equals its own truncation.
    const double real = value.isReal() ? value.doubleValue() : 0.5;
    return std::isfinite(real) && std::trunc(real) == real;
}

// Whether the item keeps the stored value as it stands (up to the writer's own normalising): a
// value of another kind reads as the key's default, or as a text's leading number, and the next
// save would write something else in its place.
bool keepsAsStored(StoredKind kind, const MVValue& value)
{
    // Tells whether one present value has the kind that the item's reader takes without loss;
    // absent keys are not passed in.
    switch (kind) {
    case StoredKind::Text:
        return value.isString();
    case StoredKind::Real:
    case StoredKind::Boolean:
        return value.isNumber();
    case StoredKind::Integer:
        return isWholeNumber(value);
    // The descriptor has four known keys, so one further key or one value of the wrong kind makes
    // the whole descriptor count as not kept. An empty dictionary passes, as there is nothing to
    // reject.
    case StoredKind::Descriptor: {
        const MVValue::Dictionary* descriptor = value.dictionaryIf();
        if (descriptor == nullptr) {
            return false;
        }
        return std::all_of(descriptor->begin(), descriptor->end(), [](const auto& entry) {
            if (entry.first == "bookmarkData") {
                return entry.second.isData();
            }
            return (entry.first == "volumeName" || entry.first == "volumeRelativePath" || entry.first == "volumeUUID")
                && entry.second.isString();
        });
    }
    case StoredKind::RoleKeys:
    // Both are arrays judged element by element: one number among the role keys, or one text among
    // the labels, fails the whole array. An empty array passes.
    case StoredKind::Labels: {
        const MVValue::Array* array = value.arrayIf();
        return array != nullptr && std::all_of(array->begin(), array->end(), [kind](const MVValue& element) {
            return kind == StoredKind::RoleKeys ? element.isString() : isWholeNumber(element);
        });
    }
    }
    return false;
}

// The key numbers in the order of their names, which is the order of a dictionary's entries.
const std::array<size_t, KeyCount>& keysByName()
{
    // Built once, on the first call, and shared afterwards. The first element is 19, the number of
    // KeyArtist, because "artist" sorts before the other names.
    static const std::array<size_t, KeyCount> order = [] {
        std::array<size_t, KeyCount> keys{};
        for (size_t i = 0; i < KeyCount; ++i) {
            keys[i] = i;
        }
        std::sort(keys.begin(), keys.end(), [](size_t a, size_t b) { return kKeyNames[a] < kKeyNames[b]; });
        return keys;
    }();
    return order;
}

// The members of an item dictionary under the keys above, found in one walk over both sorted
// lists (a load reads a hundred thousand items, and 36 separate look-ups were a fair part of it).
class ItemMembers {
public:
    // Keeps pointers into the dictionary, which must therefore outlive this object and stay
    // unchanged while it is in use.
    explicit ItemMembers(const MVValue::Dictionary& dictionary)
    {
        const std::array<size_t, KeyCount>& byName = keysByName();
        auto entry = dictionary.begin();
        size_t next = 0;
        size_t found = 0;
        // A merge of two ascending lists. A negative comparison means the entry is an unknown key,
        // so the entry moves on; a positive one means the known key is absent, so the name moves
        // on; on a match both do. It works only while the dictionary is ordered by the same string
        // comparison as keysByName.
        while (entry != dictionary.end() && next < KeyCount) {
            const int comparison = entry->first.compare(kKeyNames[byName[next]]);
            if (comparison == 0) {
                m_values[byName[next]] = &entry->second;
                ++found;
            }
            if (comparison <= 0) {
                ++entry;
            }
            if (comparison >= 0) {
                ++next;
            }
        }
        // Comparing counts also catches entries the walk did not reach because the known names ran
        // out first. With "artist" and "zzz" stored, one is found out of two, so there is an
        // unknown key.
        m_hasUnknownKeys = found != dictionary.size();
    }
    // The members decoded one by one into slots (a null slot: absent).
    ItemMembers(const std::array<MVValue, KeyCount>& slots, bool hasUnknownKeys)
        : m_hasUnknownKeys(hasUnknownKeys)
    {
        // The slots are pointed to, not copied, so the array must outlive this object.
        for (size_t i = 0; i < KeyCount; ++i) {
            m_values[i] = slots[i].isNull() ? nullptr : &slots[i];
        }
    }

    // Null for an absent key, which the MVPlaylistItem...Value readers accept and turn into their
    // default.
    const MVValue* operator[](KeyIndex key) const { return m_values[key]; }

    // Whether the item leaves out anything of the stored dictionary (see `incomplete`).
    bool holdsWhatTheItemCannotKeep() const
    {
        // Settled while the members were collected, so the kinds need no check once an unknown key
        // is known to exist.
        if (m_hasUnknownKeys) {
            return true;
        }
        // An absent key loses nothing and is skipped; the first present value of an unsuitable
        // kind settles the answer.
        for (size_t key = 0; key < KeyCount; ++key) {
            if (m_values[key] != nullptr && !keepsAsStored(kStoredKinds[key], *m_values[key])) {
                return true;
            }
        }
        return false;
    }

private:
    std::array<const MVValue*, KeyCount> m_values{};
    bool m_hasUnknownKeys = false;
};

// The hash the writer's text tables use, of each key name, worked out once.
const std::array<size_t, KeyCount>& keyHashes()
{
    // Indexed by key number and not by name order, so that keyHashes()[key] belongs to
    // kKeyNames[key].
    static const std::array<size_t, KeyCount> hashes = [] {
        std::array<size_t, KeyCount> made{};
        for (size_t i = 0; i < KeyCount; ++i) {
            made[i] = std::hash<std::string_view>{}(kKeyNames[i]);
        }
        return made;
    }();
    return hashes;
}

// The location descriptor's keys in the order of their names.
const std::array<std::string_view, 4> kDescriptorKeyNames
    = {"bookmarkData", "volumeName", "volumeRelativePath", "volumeUUID"};
// The positions matter to the stream writer: bookmarkData is 0 and the three volume texts follow
// at 1 to 3, in the order it lists them.
const std::array<size_t, 4> kDescriptorKeyHashes
    = {std::hash<std::string_view>{}(kDescriptorKeyNames[0]), std::hash<std::string_view>{}(kDescriptorKeyNames[1]),
        std::hash<std::string_view>{}(kDescriptorKeyNames[2]), std::hash<std::string_view>{}(kDescriptorKeyNames[3])};

// The shared gate of the three number readers: it covers the null pointer, and keeps kinds such as
// arrays and data away from the conversions.
bool answersNumberQueries(const MVValue* value)
{
    return value != nullptr && (value->isNumber() || value->isString());
}

bool isFileURLWithPath(const std::optional<MVURL>& url)
{
    return url.has_value() && url->isFileURL() && !url->path().empty();
}

} // namespace

// Returns a copy, and keeps an empty text apart from none. Callers that treat the two alike, as
// for the title and the signature, test for emptiness themselves.
std::optional<std::string> MVPlaylistItemStringValue(const MVValue* value)
{
    if (value == nullptr || !value->isString()) {
        return std::nullopt;
    }
    return *value->stringIf();
}

// The fallback stands for an absent value or one of an unsuitable kind. A text that does not look
// like a boolean still goes to boolValue and does not yield the fallback.
bool MVPlaylistItemBoolValue(const MVValue* value, bool fallback)
{
    return answersNumberQueries(value) ? value->boolValue() : fallback;
}

// The caller picks the fallback because zero can be a real answer: an absent playback channel
// index has to read as MVNotFound, not as channel 0.
int64_t MVPlaylistItemIntegerValue(const MVValue* value, int64_t fallback)
{
    return answersNumberQueries(value) ? value->integerValue() : fallback;
}

double MVPlaylistItemDoubleValue(const MVValue* value)
{
    return answersNumberQueries(value) ? value->doubleValue() : 0.0;
}

// One entry of the stored form as the item holds it: texts are views into the item (or into
// the form, for a title made from the file name), so that a save can write them without copies.
struct MVPlaylistItem::StoredForm {
    // Absent comes first and is the default, so a key the collecting pass does not touch stays out
    // of the output. Descriptor, RoleKeys and Labels carry no value here; the writers fetch those
    // from the item.
    enum class Kind : uint8_t { Absent, Text, Real, Integer, Boolean, Descriptor, RoleKeys, Labels };
    // The kind says which member counts. A boolean has none of its own and is held in integer as 0
    // or 1.
    struct Entry {
        Kind kind = Kind::Absent;
        std::string_view text;
        double real = 0;
        int64_t integer = 0;
    };
    std::array<Entry, KeyCount> entries;
    // The entry for the title may be a view of this string, so the form must not be copied or
    // moved once filled, nor this string changed.
    std::string title; // when it comes from the file name

    // Stores the view even when it is empty, so the key is written; nonEmptyText is the variant
    // that leaves it out.
    void text(KeyIndex key, std::string_view value) { entries[key] = Entry{Kind::Text, value, 0, 0}; }
    // Absent for none or an empty text.
    void nonEmptyText(KeyIndex key, const std::optional<std::string>& value)
    {
        if (value.has_value() && !value->empty()) {
            text(key, *value);
        }
    }
    void real(KeyIndex key, double value) { entries[key] = Entry{Kind::Real, {}, value, 0}; }
    void integer(KeyIndex key, int64_t value) { entries[key] = Entry{Kind::Integer, {}, 0, value}; }
    // Zero and negative values leave the key absent, and the reader turns an absent one into 0.
    void positive(KeyIndex key, int64_t value)
    {
        if (value > 0) {
            integer(key, value);
        }
    }
    void boolean(KeyIndex key, bool value) { entries[key] = Entry{Kind::Boolean, {}, 0, value ? 1 : 0}; }
    // Records only that the key is present; the value stays in the item.
    void mark(KeyIndex key, Kind kind) { entries[key] = Entry{kind, {}, 0, 0}; }
};

void MVPlaylistItem::mv_collectStoredForm(StoredForm& form) const
{
    using Kind = StoredForm::Kind;
    // The stored URLs are normalised already, so the file's path is written as it stands.
    const std::optional<MVURL>& file = currentFileURL();
    // Static because the form keeps views: an empty string local to this call would be gone when
    // the writers read it.
    static const std::string empty;
    form.text(KeyPath, file.has_value() ? file->path() : empty);
    form.text(KeyOriginalPath, m_originalURL.has_value() ? m_originalURL->path() : empty);
    if (m_title.has_value() && !m_title->empty()) {
        form.text(KeyTitle, *m_title);
    } else {
        // The fallback order is the stored title, the current file's name, then the fixed unknown
        // title. The file name is put into the form first, since the view needs an owner that
        // lasts as long as the form.
        form.title = file.has_value() ? file->lastPathComponent() : std::string();
        form.text(KeyTitle, form.title.empty() ? std::string_view(MVPlaylistItemUnknownTitle) : form.title);
    }
    form.real(KeyDuration, m_duration);
    form.boolean(KeyPlayable, m_playable);
    // Written even without an error, as an empty text, like the two paths above and unlike the
    // optional texts below.
    form.text(KeyErrorMessage, errorMessage().has_value() ? *errorMessage() : empty);
    // The path goes out only together with the flag. An unmanaged item writes neither, and the
    // reader, which takes a missing flag from the presence of a managed path, then gets false.
    if (m_managed) {
        form.boolean(KeyManaged, true);
        if (isFileURLWithPath(managedURL())) {
            form.text(KeyManagedPath, managedURL()->path());
        }
    }
    // One of the four parts is enough. The condition has to stay in step with both writers: one
    // dereferences the item's descriptor on the strength of this mark, the other counts these same
    // four parts.
    if (rare().bookmarkData || m_shared->volumeUUID || m_shared->volumeName || m_volumeRelativePath) {
        form.mark(KeyOriginalLocationDescriptor, Kind::Descriptor);
    }
    form.nonEmptyText(KeyMetadataSignature, m_metadataSignature);
    // The channel count travels with the channel index and is dropped when no channel is chosen. A
    // negative count is written as 0.
    if (m_playbackChannelIndex != MVNotFound) {
        form.integer(KeyPlaybackChannelIndex, m_playbackChannelIndex);
        form.integer(KeySourceChannelCount, sourceChannelCount() < 0 ? int64_t{0} : sourceChannelCount());
    }
    form.positive(KeySampleRate, sampleRate());
    // The kind has no meaning without a depth, so it is nested here; a kind of 0 is left out
    // because the reader assumes it.
    if (bitDepth() > 0) {
        form.integer(KeyBitDepth, bitDepth());
        if (bitDepthKind() != 0) {
            form.integer(KeyBitDepthKind, bitDepthKind());
        }
    }
    form.positive(KeyBitRate, m_bitRate);
    form.positive(KeyChannelCount, channelCount());
    if (!sourceChannelRoleKeys().empty()) {
        form.mark(KeySourceChannelRoleKeys, Kind::RoleKeys);
    }
    form.nonEmptyText(KeyFormatDisplayName, formatDisplayName());
    form.nonEmptyText(KeyArtist, artist());
    form.nonEmptyText(KeyTrackNote, trackNote());
    if (m_metadataTempo > 0) {
        form.real(KeyMetadataTempo, m_metadataTempo);
    }
    form.nonEmptyText(KeyCodecName, codecName());
    form.nonEmptyText(KeyTimecodeRange, timecodeRange());
    form.nonEmptyText(KeyTimecodeFrameRate, timecodeFrameRate());
    if (!finderLabelNumbers().empty()) {
        form.mark(KeyFinderLabelNumbers, Kind::Labels);
    }
    form.nonEmptyText(KeyRecordingDevice, recordingDevice());
    // Tempo and confidence are written as a pair even when one is zero, so presence follows the
    // flag and not the values.
    if (m_hasBPM) {
        form.real(KeyBPM, m_bpm);
        form.real(KeyBPMConfidence, m_bpmConfidence);
        form.nonEmptyText(KeyBPMAlgorithmVersion, bpmAlgorithmVersion());
    }
    form.positive(KeyDetectedMeterNumerator, m_detectedMeterNumerator);
    form.positive(KeyDetectedMeterDenominator, m_detectedMeterDenominator);
    form.positive(KeyPreferredMeterNumerator, m_preferredMeterNumerator);
    form.positive(KeyPreferredMeterDenominator, m_preferredMeterDenominator);
    if (m_meterConfidence > 0) {
        form.real(KeyMeterConfidence, m_meterConfidence);
    }
    // False is left out because it is the reader's fallback for this key.
    if (m_meterWasOverridden) {
        form.boolean(KeyMeterWasOverridden, true);
    }
}

// Builds the dictionary in memory from the same collected form as the stream writer, so a rule
// about which keys are present belongs in mv_collectStoredForm and not here.
MVValue MVPlaylistItem::persistentRepresentation() const
{
    using Kind = StoredForm::Kind;
    StoredForm form;
    mv_collectStoredForm(form);
    MVValue::Dictionary dictionary;
    for (const size_t key : keysByName()) {
        const StoredForm::Entry& entry = form.entries[key];
        MVValue value;
        switch (entry.kind) {
        case Kind::Absent:
            // Leaves the switch and goes to the next key, so that no null value is inserted for an
            // absent one.
            continue;
        case Kind::Text:
            value = MVValue(std::string(entry.text));
            break;
        case Kind::Real:
            value = MVValue(entry.real);
            break;
        case Kind::Integer:
            value = MVValue(entry.integer);
            break;
        case Kind::Boolean:
            value = MVValue(entry.integer != 0);
            break;
        case Kind::Descriptor:
            // The dereference rests on the mark, which is set only when the item holds at least
            // one part of a descriptor.
            value = originalLocationDescriptor()->dictionaryValue();
            break;
        case Kind::RoleKeys:
            value = MVValue(MVValue::Array(sourceChannelRoleKeys().begin(), sourceChannelRoleKeys().end()));
            break;
        case Kind::Labels:
            value = MVValue(MVValue::Array(finderLabelNumbers().begin(), finderLabelNumbers().end()));
            break;
        }
        // The keys arrive in ascending order, so the end is the right hint and the insertion needs
        // no search.
        dictionary.emplace_hint(dictionary.end(), kKeyNames[key], std::move(value));
    }
    return MVValue(std::move(dictionary));
}

// Writes the item without building an MVValue tree and returns the number of its dictionary
// object, by which an enclosing container can refer to it.
MVBinaryPlistStreamWriter::Number MVPlaylistItem::writePersistentRepresentation(
    MVBinaryPlistStreamWriter::PartWriter& writer) const
{
    using Kind = StoredForm::Kind;
    using Number = MVBinaryPlistStreamWriter::Number;
    StoredForm form;
    mv_collectStoredForm(form);
    // Counted beforehand because beginDictionary needs the number of entries before the first
    // reference is set.
    size_t count = 0;
    for (const StoredForm::Entry& entry : form.entries) {
        count += entry.kind != Kind::Absent ? 1 : 0;
    }
    // As the dictionary above would be written: the keys in the order of their names, then the values.
    MVBinaryPlistStreamWriter::Container dictionary;
    const Number number = writer.beginDictionary(count, dictionary);
    // Runs on through both loops: with three entries present, the keys take slots 0 to 2 and their
    // values 3 to 5. Both loops must skip the same keys in the same order, or keys and values
    // would pair up wrongly.
    size_t slot = 0;
    for (const size_t key : keysByName()) {
        if (form.entries[key].kind != Kind::Absent) {
            // The key number serves as the known text's id and must differ from the ids of the
            // descriptor names, which start at KeyCount.
            writer.setReference(dictionary, slot++, writer.addKnownText(key, kKeyNames[key], keyHashes()[key], "key"));
        }
    }
    for (const size_t key : keysByName()) {
        const StoredForm::Entry& entry = form.entries[key];
        Number value = 0;
        switch (entry.kind) {
        case Kind::Absent:
            continue;
        case Kind::Text:
            value = writer.addText(entry.text);
            break;
        case Kind::Real:
            value = writer.addReal(entry.real);
            break;
        case Kind::Integer:
            value = writer.addInteger(entry.integer);
            break;
        case Kind::Boolean:
            value = writer.addBoolean(entry.integer != 0);
            break;
        case Kind::Descriptor: {
            const std::optional<MVValue::Data>& bookmark = rare().bookmarkData;
            // In the order of kDescriptorKeyNames after its first element, so that text t belongs
            // to name t + 1. Pointers avoid copying the optionals.
            const std::array<const std::optional<std::string>*, 3> texts
                = {&m_shared->volumeName, &m_volumeRelativePath, &m_shared->volumeUUID};
            const size_t entries = (bookmark ? 1 : 0) + (*texts[0] ? 1 : 0) + (*texts[1] ? 1 : 0) + (*texts[2] ? 1 : 0);
            MVBinaryPlistStreamWriter::Container descriptor;
            value = writer.beginDictionary(entries, descriptor);
            // Keys first, then values, as in the outer dictionary. With a bookmark and a volume
            // UUID, entries is 2: the keys take 0 and 1, the values 2 and 3, and the UUID's key
            // has t = 2 and thus id 36 + 2 + 1 = 39.
            size_t at = 0;
            if (bookmark) {
                writer.setReference(descriptor, at++,
                    writer.addKnownText(KeyCount, kDescriptorKeyNames[0], kDescriptorKeyHashes[0], "key"));
            }
            for (size_t t = 0; t < texts.size(); ++t) {
                if (*texts[t]) {
                    writer.setReference(descriptor, at++,
                        writer.addKnownText(
                            KeyCount + t + 1, kDescriptorKeyNames[t + 1], kDescriptorKeyHashes[t + 1], "key"));
                }
            }
            if (bookmark) {
                writer.setReference(descriptor, at++, writer.addData(bookmark->data(), bookmark->size()));
            }
            // Has to visit the texts in the order of the key loop above and skip the same absent
            // ones, since the position alone joins a value to its key.
            for (const std::optional<std::string>* text : texts) {
                if (*text) {
                    writer.setReference(descriptor, at++, writer.addText(**text));
                }
            }
            break;
        }
        case Kind::RoleKeys: {
            const std::vector<std::string>& keys = sourceChannelRoleKeys();
            MVBinaryPlistStreamWriter::Container array;
            // The length is fixed here, so the loop must set exactly one reference per element;
            // the order of the role keys is kept.
            value = writer.beginArray(keys.size(), array);
            for (size_t i = 0; i < keys.size(); ++i) {
                writer.setReference(array, i, writer.addText(keys[i]));
            }
            break;
        }
        case Kind::Labels: {
            const std::vector<int64_t>& labels = finderLabelNumbers();
            MVBinaryPlistStreamWriter::Container array;
            value = writer.beginArray(labels.size(), array);
            for (size_t i = 0; i < labels.size(); ++i) {
                writer.setReference(array, i, writer.addInteger(labels[i]));
            }
            break;
        }
        }
        // Set after the value and its children have been added, because the number of the value is
        // known only then.
        writer.setReference(dictionary, slot++, value);
    }
    return number;
}

template <typename Members>
MVPlaylistItemPtr MVPlaylistItem::itemFromMembers(
    const Members& members, const MVFileLocationRefreshCache* cache, bool* incomplete)
{
    // The flag is raised and not cleared, so one flag can gather the result over many items. Once
    // it is up, or when the caller passes none, the check is skipped.
    if (incomplete != nullptr && !*incomplete && members.holdsWhatTheItemCannotKeep()) {
        *incomplete = true;
    }
    const std::string path = MVPlaylistItemStringValue(members[KeyPath]).value_or(std::string());
    const std::string originalPath = MVPlaylistItemStringValue(members[KeyOriginalPath]).value_or(std::string());
    const std::string managedPath = MVPlaylistItemStringValue(members[KeyManagedPath]).value_or(std::string());
    const std::optional<MVFileLocationDescriptor> descriptor
        = MVNormalizedFileLocationDescriptor(members[KeyOriginalLocationDescriptor]);

    // The original location wins; path, which the writer fills from the current file, stands in
    // when originalPath is missing or empty.
    const std::string& sourcePath = originalPath.empty() ? path : originalPath;
    // Without a path there is no item to build. Null is returned and the flag raised, so the
    // caller can tell that something stored was left behind.
    if (sourcePath.empty()) {
        if (incomplete != nullptr) {
            *incomplete = true;
        }
        return nullptr;
    }
    const std::optional<MVURL> sourceURL = MVPlaylistItemNormalizedFileURL(MVURL::fileURLWithPath(sourcePath));
    const std::optional<MVURL> managedURL
        = managedPath.empty() ? std::nullopt : MVPlaylistItemNormalizedFileURL(MVURL::fileURLWithPath(managedPath));

    MVPlaylistItemArguments a;
    a.originalURL = sourceURL;
    a.managedURL = managedURL;
    // A missing flag is taken from the managed path: present means managed. A stored false is
    // respected even when there is a path.
    a.managed = MVPlaylistItemBoolValue(members[KeyManaged], managedURL.has_value());
    a.originalLocationDescriptor = descriptor;
    a.duration = MVPlaylistItemDoubleValue(members[KeyDuration]);
    a.playable = MVPlaylistItemBoolValue(members[KeyPlayable], true);
    a.errorMessage = MVPlaylistItemStringValue(members[KeyErrorMessage]);
    a.playbackChannelIndex = MVPlaylistItemIntegerValue(members[KeyPlaybackChannelIndex], MVNotFound);
    a.sourceChannelCount = MVPlaylistItemIntegerValue(members[KeySourceChannelCount], 0);
    a.sampleRate = MVPlaylistItemIntegerValue(members[KeySampleRate], 0);
    a.bitDepth = MVPlaylistItemIntegerValue(members[KeyBitDepth], 0);
    a.bitDepthKind = MVPlaylistItemIntegerValue(members[KeyBitDepthKind], 0);
    a.bitRate = MVPlaylistItemIntegerValue(members[KeyBitRate], 0);
    a.channelCount = MVPlaylistItemIntegerValue(members[KeyChannelCount], 0);
    // Kept outside the arguments because the normalised list is handed to makeItem separately.
    const MVValue* roleKeysValue = members[KeySourceChannelRoleKeys];
    std::vector<std::string> roleKeys = roleKeysValue == nullptr
        ? std::vector<std::string>()
        : MVPlaylistItemNormalizedSourceChannelRoleKeys(*roleKeysValue);
    a.formatDisplayName = MVPlaylistItemStringValue(members[KeyFormatDisplayName]);
    a.artist = MVPlaylistItemStringValue(members[KeyArtist]);
    // Also kept apart: it is normalised here and applied once the item exists.
    const std::optional<std::string> note = MVPlaylistItemNormalizedTrackNote(members[KeyTrackNote]);
    a.metadataTempo = MVPlaylistItemDoubleValue(members[KeyMetadataTempo]);
    a.codecName = MVPlaylistItemStringValue(members[KeyCodecName]);
    a.timecodeRange = MVPlaylistItemStringValue(members[KeyTimecodeRange]);
    a.timecodeFrameRate = MVPlaylistItemStringValue(members[KeyTimecodeFrameRate]);
    const MVValue* labelsValue = members[KeyFinderLabelNumbers];
    // When the key is absent, the arguments keep their own default for the labels.
    if (labelsValue != nullptr) {
        a.finderLabelNumbers = MVPlaylistItemNormalizedFinderLabelNumbers(*labelsValue);
    }
    a.recordingDevice = MVPlaylistItemStringValue(members[KeyRecordingDevice]);
    a.bpm = MVPlaylistItemDoubleValue(members[KeyBPM]);
    a.bpmConfidence = MVPlaylistItemDoubleValue(members[KeyBPMConfidence]);
    a.bpmAlgorithmVersion = MVPlaylistItemStringValue(members[KeyBPMAlgorithmVersion]);
    a.detectedMeterNumerator = MVPlaylistItemIntegerValue(members[KeyDetectedMeterNumerator], 0);
    a.detectedMeterDenominator = MVPlaylistItemIntegerValue(members[KeyDetectedMeterDenominator], 0);
    a.preferredMeterNumerator = MVPlaylistItemIntegerValue(members[KeyPreferredMeterNumerator], 0);
    a.preferredMeterDenominator = MVPlaylistItemIntegerValue(members[KeyPreferredMeterDenominator], 0);
    a.meterConfidence = MVPlaylistItemDoubleValue(members[KeyMeterConfidence]);
    a.meterWasOverridden = MVPlaylistItemBoolValue(members[KeyMeterWasOverridden], false);

    // The file that defaults come from: the managed copy when the item reads as managed.
    const std::optional<MVURL>& defaultsFile = (a.managed && managedURL.has_value()) ? managedURL : sourceURL;
    const std::optional<std::string> storedTitle = MVPlaylistItemStringValue(members[KeyTitle]);
    a.title = (storedTitle.has_value() && !storedTitle->empty()) ? *storedTitle : defaultsFile->lastPathComponent();
    // An empty stored signature counts as missing, and the signature is worked out from the file
    // only in that case.
    const std::optional<std::string> storedSignature = MVPlaylistItemStringValue(members[KeyMetadataSignature]);
    a.metadataSignature = (storedSignature.has_value() && !storedSignature->empty())
        ? storedSignature
        : metadataSignatureForFileURL(defaultsFile);

    // The role keys were normalised once above: a second pass would change nothing.
    std::shared_ptr<MVPlaylistItem> item = makeItem(a, cache, &roleKeys);
    item->mv_applyNormalizedTrackNote(note);
    return item;
}

// For callers that have no refresh cache; the null pointer stands for none.
MVPlaylistItemPtr MVPlaylistItem::itemFromDictionary(const MVValue& value)
{
    return itemFromDictionary(value, nullptr);
}

MVPlaylistItemPtr MVPlaylistItem::itemFromDictionary(
    const MVValue& value, const MVFileLocationRefreshCache* cache, bool* incomplete)
{
    // Null when the value is not a dictionary: the result is then no item, with the flag raised,
    // rather than an item made of defaults.
    const MVValue::Dictionary* dictionary = value.dictionaryIf();
    if (dictionary == nullptr) {
        if (incomplete != nullptr) {
            *incomplete = true;
        }
        return nullptr;
    }
    // The members point into value, which stays alive for the whole call, so the temporary is
    // enough.
    return itemFromMembers(ItemMembers(*dictionary), cache, incomplete);
}

std::optional<MVError> MVPlaylistItem::itemFromStoredDictionary(const MVBinaryPlistDocument& document,
    MVBinaryPlistDocument::Reference reference, const std::vector<MVBinaryPlistDocument::Reference>& ancestors,
    const MVFileLocationRefreshCache* cache, MVPlaylistItemPtr* item, bool* incomplete)
{
    // A value of another kind is still decoded, so that damaged data comes back as an error. If it
    // decodes, the call succeeds with a null item, provided the caller asked for one.
    if (document.kind(reference) != MVBinaryPlistDocument::Kind::Dictionary) {
        MVResult<MVValue> value = document.decode(reference, ancestors);
        if (!value.ok()) {
            return value.error();
        }
        if (item != nullptr) {
            *item = itemFromDictionary(*value, cache, incomplete);
        }
        return std::nullopt;
    }
    // Only the known keys are kept, each in its slot: no dictionary is built. The keys come in the
    // order of their names from every writer, so the next one is looked for first.
    std::array<MVValue, KeyCount> slots;
    const std::array<size_t, KeyCount>& byName = keysByName();
    // The position in name order where the following key is expected; it spares a search while the
    // keys arrive sorted.
    size_t next = 0;
    bool unknownKeys = false;
    std::optional<MVError> error = document.decodeDictionary(reference, ancestors, [&](std::string_view key) {
        // Names below the incoming key were not stored at this point, so they are passed over. An
        // unknown key moves the position in the same way.
        while (next < KeyCount && std::string_view(kKeyNames[byName[next]]) < key) {
            ++next;
        }
        if (next < KeyCount && kKeyNames[byName[next]] == key) {
            return &slots[byName[next++]];
        }
        // Reached by unknown keys and by known ones out of order. If "title" comes before
        // "artist", the position is already past "artist"; the search finds it at 0 and the walk
        // goes on from 1. A repeated key gets the same slot again.
        const auto found = std::lower_bound(byName.begin(), byName.end(), key,
            [](size_t candidate, std::string_view wanted) { return std::string_view(kKeyNames[candidate]) < wanted; });
        if (found != byName.end() && kKeyNames[*found] == key) {
            next = static_cast<size_t>(found - byName.begin()) + 1;
            return &slots[*found];
        }
        // Remembered here because the slots hold known keys only and could not show later that
        // something was left out.
        unknownKeys = true;
        // The cast gives this return the same type as the others, which the lambda's deduced
        // return type requires.
        return static_cast<MVValue*>(nullptr);
    });
    // Returned before the outputs are touched, so after a failure the caller's item and flag are
    // as they were.
    if (error.has_value()) {
        return error;
    }
    // Without an item pointer the call merely checks that the dictionary decodes, and the flag is
    // not updated.
    if (item != nullptr) {
        *item = itemFromMembers(ItemMembers(slots, unknownKeys), cache, incomplete);
    }
    return std::nullopt;
}
