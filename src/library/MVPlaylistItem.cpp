/*
 * Turns a flat set of arguments into a finished playlist item and answers which file that item
 * stands for. Every create function ends in makeItem, which cleans the values and sorts them three
 * ways: plain members, a SharedFields instance interned for all items with equal values, and a
 * RareFields block allocated only when it holds something. Threads meet only in the intern table,
 * which has per-thread caches in front of it. The mv_apply steps swap in changed blocks without
 * locking the item, so they must run before it is handed out. The URL functions prefer an existing
 * managed copy over the source.
 */
#include "library/MVPlaylistItem.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "library/MVPlaylistItemNormalization.h"

namespace {

constexpr double kMaximumMetadataTempo = 1000.0;

int64_t nonNegative(int64_t value)
{
    return value < 0 ? 0 : value;
}

// A confidence: finite values clamped to 0..1, anything else 0.
double clampedConfidence(double value)
{
    if (!std::isfinite(value)) {
        return 0;
    }
    return value < 0 ? 0 : (value > 1 ? 1 : value);
}

// The interned shared fields, in stripes so that the threads of a load seldom wait for each
// other. Entries are weak: a combination no item uses any longer is dropped as the table grows.
struct SharedFieldsStripe {
    // Guards the entries and pruneAt of this stripe only.
    std::mutex mutex;
    // Keyed by the full hash. Different combinations may have the same hash, hence a multimap and
    // an equality test on every candidate.
    std::unordered_multimap<size_t, std::weak_ptr<const MVPlaylistItem::SharedFields>> entries;
    // The entry count at which the next insertion sweeps out expired entries.
    size_t pruneAt = 64;
};
constexpr size_t kSharedFieldsStripes = 16;

std::array<SharedFieldsStripe, kSharedFieldsStripes>& sharedFieldsStripes()
{
    static std::array<SharedFieldsStripe, kSharedFieldsStripes> stripes;
    return stripes;
}

// The result depends on the order of the calls, so the same values held by different fields
// normally give different seeds.
void combine(size_t& seed, size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// An absent text still mixes in a fixed number. If it were skipped, the same text as artist or as
// codec name would give the same hash.
void combine(size_t& seed, const std::optional<std::string>& text)
{
    combine(seed, text.has_value() ? std::hash<std::string>{}(*text) : 0x51ed27);
}

// May read only what SharedFields::operator== compares, or equal combinations could hash apart and
// be interned twice. A field left out here costs only extra collisions, since equality has the
// last word.
size_t hashOf(const MVPlaylistItem::SharedFields& f)
{
    size_t seed = 0;
    for (const std::optional<std::string>* text : {&f.errorMessage, &f.formatDisplayName, &f.artist, &f.codecName,
             &f.timecodeFrameRate, &f.recordingDevice, &f.bpmAlgorithmVersion, &f.volumeUUID, &f.volumeName}) {
        combine(seed, *text);
    }
    for (const int64_t number : {f.sourceChannelCount, f.sampleRate, f.bitDepth, f.bitDepthKind, f.channelCount}) {
        combine(seed, static_cast<size_t>(number));
    }
    for (const std::string& key : f.sourceChannelRoleKeys) {
        combine(seed, std::hash<std::string>{}(key));
    }
    for (const int64_t label : f.finderLabelNumbers) {
        combine(seed, static_cast<size_t>(label));
    }
    return seed;
}

} // namespace

// Looks in three places, cheapest first: this thread's last result, its table of recent ones, then
// the locked stripe. The argument is moved from only when no equal instance turns up.
std::shared_ptr<const MVPlaylistItem::SharedFields> MVPlaylistItem::sharedFieldsFor(SharedFields&& fields)
{
    // Items made one after another mostly share everything: no look-up for them.
    thread_local std::shared_ptr<const SharedFields> last;
    if (last && *last == fields) {
        return last;
    }
    const size_t hash = hashOf(fields);
    // Then the combinations this thread met lately (a load meets the few of an album or a
    // folder again and again), without taking a lock.
    thread_local std::array<std::shared_ptr<const SharedFields>, 256> recent;
    // One slot per remainder, where a newer combination replaces the older: hash 1000 uses slot
    // 232 here and stripe 8 below. It is a reference, so the assignments to slot further down fill
    // the table. These are strong pointers, so a combination stays alive while a thread's cache
    // still holds it.
    std::shared_ptr<const SharedFields>& slot = recent[hash % recent.size()];
    if (slot && *slot == fields) {
        last = slot;
        return slot;
    }
    SharedFieldsStripe& stripe = sharedFieldsStripes()[hash % kSharedFieldsStripes];
    // Held from the search to the insertion. Otherwise two threads with the same new combination
    // could both miss it and each add an instance.
    std::lock_guard<std::mutex> lock(stripe.mutex);
    const auto [first, end] = stripe.entries.equal_range(hash);
    for (auto entry = first; entry != end; ++entry) {
        // The strong pointer keeps the candidate alive while it is compared; an expired entry
        // gives null and is passed over.
        if (std::shared_ptr<const SharedFields> found = entry->second.lock(); found && *found == fields) {
            last = found;
            slot = found;
            return found;
        }
    }
    auto made = std::make_shared<const SharedFields>(std::move(fields));
    stripe.entries.emplace(hash, made);
    // The limit follows the number of survivors, so sweeps stay rare as the table grows: 64
    // entries of which 40 survive set the next sweep at 80, while 10 survivors set it at 64. The
    // new entry survives because `made` still owns it.
    if (stripe.entries.size() >= stripe.pruneAt) {
        std::erase_if(stripe.entries, [](const auto& entry) { return entry.second.expired(); });
        stripe.pruneAt = std::max<size_t>(64, stripe.entries.size() * 2);
    }
    last = made;
    slot = made;
    return made;
}

// Lets callers read rare fields without a null test. With no block, the reference is to one
// constant empty instance that lives as long as the program.
const MVPlaylistItem::RareFields& MVPlaylistItem::rare() const
{
    static const RareFields none;
    return m_rare ? *m_rare : none;
}

// The current instance may belong to many items, so the change is made on a copy that is interned
// again; the other items keep what they had. Needs m_shared to be set, which makeItem does.
void MVPlaylistItem::changeShared(const std::function<void(SharedFields&)>& change)
{
    SharedFields changed = *m_shared;
    change(changed);
    m_shared = sharedFieldsFor(std::move(changed));
}

void MVPlaylistItem::changeRare(const std::function<void(RareFields&)>& change)
{
    RareFields changed = rare();
    change(changed);
    // Goes back to null when the change cleared the last rare field, so a null pointer and an
    // all-absent block never both occur for the same state.
    m_rare = changed.empty() ? nullptr : std::make_unique<const RareFields>(std::move(changed));
}

std::shared_ptr<MVPlaylistItem> MVPlaylistItem::makeItem(
    const MVPlaylistItemArguments& a, const MVFileLocationRefreshCache* cache, std::vector<std::string>* roleKeys)
{
    // One allocation for the item and its count.
    struct Made : MVPlaylistItem { };
    // make_shared cannot call the private constructor of MVPlaylistItem. A class local to this
    // member function may, and its own implicit constructor is public.
    std::shared_ptr<MVPlaylistItem> item = std::make_shared<Made>();
    MVPlaylistItem& i = *item;
    SharedFields shared;
    RareFields rare;
    i.m_originalURL = MVPlaylistItemNormalizedFileURL(a.originalURL);
    rare.managedURL = MVPlaylistItemNormalizedFileURL(a.managedURL);
    // Tests the normalised URL, so an item without a usable copy is never marked managed, whatever
    // the arguments say.
    i.m_managed = a.managed && rare.managedURL.has_value();
    // Refreshed from the file that is there now (bookmark, volume identity).
    if (std::optional<MVFileLocationDescriptor> descriptor
        = MVMergedFileLocationDescriptor(a.originalLocationDescriptor, i.m_originalURL, cache)) {
        // The descriptor is split by how often its parts repeat: the bookmark is rare, the volume
        // is shared, the relative path is the item's own. originalLocationDescriptor() puts them
        // together again.
        rare.bookmarkData = std::move(descriptor->bookmarkData);
        shared.volumeUUID = std::move(descriptor->volumeUUID);
        shared.volumeName = std::move(descriptor->volumeName);
        i.m_volumeRelativePath = std::move(descriptor->volumeRelativePath);
    }
    i.m_title = a.title;
    i.m_duration = a.duration;
    i.m_playable = a.playable;
    shared.errorMessage = a.errorMessage;
    i.m_metadataSignature = a.metadataSignature;
    i.m_playbackChannelIndex = a.playbackChannelIndex;
    shared.sourceChannelCount = nonNegative(a.sourceChannelCount);
    shared.sampleRate = nonNegative(a.sampleRate);
    shared.bitDepth = nonNegative(a.bitDepth);
    // Uses the depth already made non-negative: a depth of -16 is stored as 0 and its kind becomes
    // none.
    shared.bitDepthKind = shared.bitDepth < 1 ? MVPlaylistItemBitDepthKindNone : a.bitDepthKind;
    i.m_bitRate = nonNegative(a.bitRate);
    shared.channelCount = nonNegative(a.channelCount);
    shared.formatDisplayName = a.formatDisplayName;
    shared.artist = a.artist;
    i.m_metadataTempo
        = (std::isfinite(a.metadataTempo) && a.metadataTempo > 0 && a.metadataTempo <= kMaximumMetadataTempo)
        ? a.metadataTempo
        : 0;
    shared.codecName = a.codecName;
    rare.timecodeRange = a.timecodeRange;
    shared.timecodeFrameRate = a.timecodeFrameRate;
    shared.finderLabelNumbers = MVPlaylistItemNormalizedFinderLabelNumbers(a.finderLabelNumbers);
    shared.recordingDevice = a.recordingDevice;
    // The flag, the value and the algorithm version go together: a bpm of 0, -120 or NaN gives
    // false, 0 and no version. The confidence is clamped on its own and does not depend on the
    // flag.
    i.m_hasBPM = std::isfinite(a.bpm) && a.bpm > 0;
    i.m_bpm = i.m_hasBPM ? a.bpm : 0;
    i.m_bpmConfidence = clampedConfidence(a.bpmConfidence);
    shared.bpmAlgorithmVersion = i.m_hasBPM ? a.bpmAlgorithmVersion : std::nullopt;
    i.m_detectedMeterNumerator = nonNegative(a.detectedMeterNumerator);
    i.m_detectedMeterDenominator = nonNegative(a.detectedMeterDenominator);
    i.m_preferredMeterNumerator = nonNegative(a.preferredMeterNumerator);
    i.m_preferredMeterDenominator = nonNegative(a.preferredMeterDenominator);
    i.m_meterConfidence = clampedConfidence(a.meterConfidence);
    // An override needs both preferred numbers. With 3 and 0 the flag is false, though the 3 is
    // still stored.
    i.m_meterWasOverridden
        = a.meterWasOverridden && i.m_preferredMeterNumerator > 0 && i.m_preferredMeterDenominator > 0;
    // Empties the caller's vector. Taking the keys before interning saves a second look-up through
    // changeShared.
    if (roleKeys != nullptr) {
        shared.sourceChannelRoleKeys = std::move(*roleKeys);
    }
    // Has to follow the last write to `shared`: from here on the instance is constant and may
    // already serve other items.
    i.m_shared = sharedFieldsFor(std::move(shared));
    if (!rare.empty()) {
        i.m_rare = std::make_unique<const RareFields>(std::move(rare));
    }
    return item;
}

// Gives back what makeItem takes, in normalised form. Role keys and the note are not among these
// fields, so a caller that rebuilds an item from them must carry those two over itself.
MVPlaylistItemFields MVPlaylistItem::fields() const
{
    MVPlaylistItemFields f;
    f.originalURL = m_originalURL;
    f.managedURL = managedURL();
    f.managed = m_managed;
    f.originalLocationDescriptor = originalLocationDescriptor();
    f.title = m_title;
    f.duration = m_duration;
    f.playable = m_playable;
    f.errorMessage = errorMessage();
    f.metadataSignature = m_metadataSignature;
    f.playbackChannelIndex = m_playbackChannelIndex;
    f.sourceChannelCount = sourceChannelCount();
    f.sampleRate = sampleRate();
    f.bitDepth = bitDepth();
    f.bitDepthKind = bitDepthKind();
    f.bitRate = m_bitRate;
    f.channelCount = channelCount();
    f.formatDisplayName = formatDisplayName();
    f.artist = artist();
    f.metadataTempo = m_metadataTempo;
    f.codecName = codecName();
    f.timecodeRange = timecodeRange();
    f.timecodeFrameRate = timecodeFrameRate();
    f.finderLabelNumbers = finderLabelNumbers();
    f.recordingDevice = recordingDevice();
    f.bpm = m_bpm;
    f.bpmConfidence = m_bpmConfidence;
    f.bpmAlgorithmVersion = bpmAlgorithmVersion();
    f.detectedMeterNumerator = m_detectedMeterNumerator;
    f.detectedMeterDenominator = m_detectedMeterDenominator;
    f.preferredMeterNumerator = m_preferredMeterNumerator;
    f.preferredMeterDenominator = m_preferredMeterDenominator;
    f.meterConfidence = m_meterConfidence;
    f.meterWasOverridden = m_meterWasOverridden;
    return f;
}

std::optional<MVFileLocationDescriptor> MVPlaylistItem::originalLocationDescriptor() const
{
    MVFileLocationDescriptor descriptor;
    descriptor.bookmarkData = rare().bookmarkData;
    descriptor.volumeUUID = m_shared->volumeUUID;
    descriptor.volumeName = m_shared->volumeName;
    descriptor.volumeRelativePath = m_volumeRelativePath;
    // An item with none of the four parts reports no descriptor instead of an empty one.
    if (descriptor.isEmpty()) {
        return std::nullopt;
    }
    return descriptor;
}

MVPlaylistItemPtr MVPlaylistItem::create(const MVPlaylistItemArguments& arguments)
{
    return makeItem(arguments);
}

MVPlaylistItemPtr MVPlaylistItem::create(const std::optional<MVURL>& originalURL,
    const std::optional<MVURL>& managedURL, bool managed, const std::optional<std::string>& title, double duration,
    bool playable, const std::optional<std::string>& errorMessage)
{
    MVPlaylistItemArguments arguments;
    arguments.originalURL = originalURL;
    arguments.managedURL = managedURL;
    arguments.managed = managed;
    arguments.title = title;
    arguments.duration = duration;
    arguments.playable = playable;
    arguments.errorMessage = errorMessage;
    // Same choice of file as for an item in use: managed without a copy falls back to the source.
    // makeItem only stores a signature, so it has to be computed here.
    arguments.metadataSignature
        = metadataSignatureForFileURL(managed && managedURL.has_value() ? managedURL : originalURL);
    return makeItem(arguments);
}

MVPlaylistItemPtr MVPlaylistItem::createWithFileURL(const std::optional<MVURL>& fileURL,
    const std::optional<std::string>& title, double duration, bool playable,
    const std::optional<std::string>& errorMessage)
{
    return create(fileURL, std::nullopt, false, title, duration, playable, errorMessage);
}

// The arguments come by value, so the overwrites stay local. The old descriptor must go, or
// makeItem would merge it with a URL it was not made for. The signature is kept as given, not
// computed.
MVPlaylistItemPtr MVPlaylistItem::createWithFileURL(
    const std::optional<MVURL>& fileURL, MVPlaylistItemArguments arguments)
{
    arguments.originalURL = fileURL;
    arguments.managedURL = std::nullopt;
    arguments.managed = false;
    arguments.originalLocationDescriptor = std::nullopt;
    return makeItem(arguments);
}

std::optional<std::string> MVPlaylistItem::metadataSignatureForFileURL(const std::optional<MVURL>& url)
{
    return MVPlaylistItemResolvedMetadataSignatureForFileURL(url);
}

void MVPlaylistItem::mv_applySourceChannelRoleKeys(const std::vector<std::string>& keys)
{
    mv_applyNormalizedSourceChannelRoleKeys(
        MVPlaylistItemNormalizedSourceChannelRoleKeys(std::optional<std::vector<std::string>>(keys)));
}

void MVPlaylistItem::mv_applyNormalizedSourceChannelRoleKeys(std::vector<std::string> keys)
{
    // Unchanged keys skip the copy of the shared block and the look-up. The lambda may move from
    // `keys` because changeShared calls it exactly once, before returning.
    if (keys != m_shared->sourceChannelRoleKeys) {
        changeShared([&](SharedFields& shared) { shared.sourceChannelRoleKeys = std::move(keys); });
    }
}

void MVPlaylistItem::mv_applyNormalizedTrackNote(const std::optional<std::string>& note)
{
    // Setting no note on an item that has none ends here and allocates nothing.
    if (note != rare().trackNote) {
        changeRare([&](RareFields& rare) { rare.trackNote = note; });
    }
}

std::optional<MVURL> MVPlaylistItem::fileURL() const
{
    return currentFileURL();
}

// The reference points into the item and is good only as long as the item lives; fileURL() returns
// a copy instead. Existence is tested on each call for a managed item, so the answer can change
// when the copy appears or vanishes.
const std::optional<MVURL>& MVPlaylistItem::currentFileURL() const
{
    const std::optional<MVURL>& managedCopy = managedURL();
    if (m_managed && managedCopy.has_value() && MVFileURLExists(managedCopy)) {
        return managedCopy;
    }
    return m_originalURL;
}

std::optional<MVURL> MVPlaylistItem::resolvedOriginalURL() const
{
    // A managed item's source may have changed since the copy was made; its signature
    // describes the copy, so it is no test for the source.
    const std::optional<std::string> expectedSignature = m_managed ? std::nullopt : m_metadataSignature;
    std::optional<MVURL> resolved
        = MVResolvedFileURLForStoredURL(m_originalURL, originalLocationDescriptor(), expectedSignature);
    // A failed search falls back to the stored URL, so the result is none only when there is no
    // stored source either.
    return resolved.has_value() ? resolved : m_originalURL;
}

// Differs from currentFileURL() in the fallback alone: the source is searched for rather than
// taken as stored, and that search is skipped while the managed copy exists.
std::optional<MVURL> MVPlaylistItem::resolvedFileURL() const
{
    const std::optional<MVURL>& managedCopy = managedURL();
    if (m_managed && managedCopy.has_value() && MVFileURLExists(managedCopy)) {
        return managedCopy;
    }
    return resolvedOriginalURL();
}
