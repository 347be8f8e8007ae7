/*
 * Turns audio file URLs into playlist items and appends them to a playlist in batches. The intake
 * queue spreads a batch over worker threads, which normalise each file, match it against the
 * playlist and probe it where needed; the results become entries in the order of the list. Back on
 * the main queue the split questions are asked one after another, and mv_finish looks the playlist
 * up again, sorts present files from new ones and hands the new items to the host. The batch
 * passes from stage to stage by shared pointer, while the intake and its host are held weakly.
 */
#include "ui/tracktable/MVAudioFileIntake.h"

#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <sched.h>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "foundation/MVFinderTags.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylistItemEditor.h"
#include "library/MVRuvuVARChannelTitle.h"
#include "library/MVTrackDisplayTitles.h"
#include "media/MVStoredMultichannelPreferences.h"
#include "platform/MVReturnFreedMemory.h"
#include "tracklist/MVAudioFileInfoArguments.h"
#include "tracklist/MVAudioFileTypes.h"
#include "tracklist/MVPlaylistMetadataRules.h"

namespace {

using Clock = std::chrono::steady_clock;
// The shortest gap between two progress reports of a batch; the report for the last file is exempt
// from it.
constexpr std::chrono::milliseconds kProgressInterval{50};
// A batch of this many files probed and copied megabytes that the allocator would keep.
constexpr size_t kLargeBatchFiles = 256;

std::optional<std::string> nonEmptyIntakeText(const std::string& text)
{
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

std::vector<int64_t> finderLabels(const MVURL& url)
{
    const std::vector<int> labels = MVFinderLabelNumbersForFileURL(url);
    return {labels.begin(), labels.end()};
}

std::string fileTitle(const MVURL& url)
{
    const std::string title = MVTrackDisplayTitleForFileURL(url);
    return title.empty() ? MVLocalizedPair("未知音频", "Unknown Audio") : title;
}

// The whole-file, channel and placeholder items are all made here. Without info the item carries
// only what the URL and the arguments give; a channel of MVNotFound with a count of 0 marks an
// item that stands for the whole file.
MVPlaylistItemPtr itemFor(
    const MVURL& url, const MVFFmpegAudioFileInfo* info, const std::string& title, int64_t channel, int64_t count)
{
    MVPlaylistItemArguments arguments;
    arguments.title = title;
    arguments.playable = true;
    arguments.metadataSignature = MVPlaylistItem::metadataSignatureForFileURL(url);
    arguments.playbackChannelIndex = channel;
    arguments.sourceChannelCount = count;
    arguments.finderLabelNumbers = finderLabels(url);
    if (info) {
        MVApplyAudioFileInfoToItemArguments(*info, arguments);
    }
    MVPlaylistItemPtr item = MVPlaylistItem::createWithFileURL(url, arguments);
    if (info && !info->sourceChannelRoleKeys().empty()) {
        // Items are immutable, so the editor yields another item, and that one has to replace the
        // first.
        item = item->itemByApplyingEditor(
            [&](MVPlaylistItemEditor& editor) { editor.sourceChannelRoleKeys = info->sourceChannelRoleKeys(); });
    }
    return item;
}

// The metadata resolver's key of a file ("" for none): files are the same when their keys are.
std::string requestKey(const std::optional<MVURL>& url)
{
    return MVMetadataResolutionRequestKeyForFileURL(url).value_or(std::string());
}

bool emptyText(const std::optional<std::string>& text)
{
    return !text || text->empty();
}

// What the intake learns of one handed-over URL, apart from the others.
struct Prepared {
    std::optional<MVURL> url; // none when it is no importable file
    // When this is set, the file was neither probed nor given new items, and the fields below stay
    // empty.
    MVPlaylistItemPtr presentItem;
    std::shared_ptr<const MVFFmpegAudioFileInfo> info;
    MVPlaylistItemPtr wholeFileItem;
    std::vector<MVPlaylistItemPtr> channelItems;
    bool probed = false; // the items are made from a probe of the file, as its merge makes them
};

// Runs on several threads at once, so it only reads the shared map and returns its findings by
// value. There are three results: no url for a file that cannot be imported, a presentItem for one
// the playlist already holds, or freshly made items.
Prepared prepare(const MVURL& url, const std::unordered_map<std::string, MVPlaylistItemPtr>& present,
    const MVAudioFileProber& prober)
{
    Prepared result;
    // The URL is normalised as a list of one, so repeats across the whole list are not noticed
    // here; the caller drops them when it builds the entries.
    const std::vector<MVURL> one = MVNormalizedAudioFileURLsFromURLs({url});
    if (one.empty()) {
        return result;
    }
    result.url = one.front();
    const auto found = present.find(requestKey(*result.url));
    if (found != present.end()) {
        result.presentItem = found->second;
        return result;
    }
    // A failed probe is no error here: info stays null, the items are made from the URL alone, and
    // probed stays false so that nobody takes them for resolved ones.
    if (prober && MVPlaylistFileURLMayRequireRuvuVARAwareImportRouting(*result.url)) {
        auto probe = prober(*result.url);
        if (probe.ok()) {
            result.info = probe.value();
        }
    }
    // A probed file's items are made as the metadata resolver's merge of this probe would make
    // them, so that it need not probe the file again.
    result.probed = result.info != nullptr;
    // Reads probed and info when it is called, so every item has to be made before info is let go
    // further down.
    const auto settled = [&](MVPlaylistItemPtr item) {
        return result.probed ? MVMetadataResolver::itemMergedWithProbe(*result.url, item, result.info) : item;
    };
    result.wholeFileItem = settled(MVAudioIntakeWholeFileItem(*result.url, result.info.get()));
    // A file of four channels gets items for channels 0 to 3 besides its whole-file item, because
    // the split question is answered later and either set may be the one used.
    if (MVAudioInfoShouldAutomaticallySplit(result.info.get())) {
        for (int64_t channel = 0; channel < result.info->channelCount(); ++channel) {
            result.channelItems.push_back(settled(MVAudioIntakeChannelItem(*result.url, *result.info, channel)));
        }
    } else {
        // Only the split question reads the probe again: ten thousand of them kept to the end of
        // the batch would leave as many holes between the items once they went.
        result.info.reset();
    }
    return result;
}

} // namespace

// Counts the processors this process may run on, not those of the machine: pinned to 2 it gives 2,
// with 16 it gives 8, and 1 if the set cannot be read.
size_t MVAudioIntakeWorkerCount()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int usable = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    return size_t(std::clamp(usable, 1, 8));
}

// Runs body once for each index and returns when all are done. The threads draw indexes from one
// counter, so a slow file holds up only its own thread; the order of the calls is open, and body
// has to bear being called from several threads at the same time.
void MVAudioIntakeParallelFor(size_t count, const std::function<void(size_t index)>& body)
{
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t index = next++; index < count; index = next++) {
            body(index);
        }
    };
    // The calling thread works too, so one fewer is started: 3 files with 8 workers give min(8, 3)
    // - 1 = 2 helpers. For a count of 0 nothing is subtracted, which would otherwise wrap the
    // unsigned value round.
    const size_t helpers = std::min(MVAudioIntakeWorkerCount(), count) - (count > 0 ? 1 : 0);
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (size_t helper = 0; helper < helpers; ++helper) {
        threads.emplace_back(work);
    }
    work();
    // The helpers use this function's locals by reference, so they must end before it returns.
    for (std::thread& thread : threads) {
        thread.join();
    }
}

MVPlaylistItemPtr MVAudioIntakeWholeFileItem(const MVURL& url, const MVFFmpegAudioFileInfo* info)
{
    return itemFor(url, info, fileTitle(url), MVNotFound, 0);
}

// The title is built in two steps, first the file's base title and then the one for this channel.
// A negative channel count is taken as 0.
MVPlaylistItemPtr MVAudioIntakeChannelItem(const MVURL& url, const MVFFmpegAudioFileInfo& info, int64_t channelIndex)
{
    const std::string raw = info.displayName().empty() ? fileTitle(url) : info.displayName();
    const std::string base = MVTrackDisplayTitleForRawTitle(raw, url);
    const int64_t count = std::max<int64_t>(0, info.channelCount());
    return itemFor(url, &info, MVDisplayTitleForRuvuVARChannel(base, channelIndex, count), channelIndex, count);
}

// Makes an item without any probe, so that a row can be shown at once. The check below recognises
// it later by its empty fields.
MVPlaylistItemPtr MVLightweightPlaceholderItemForFileURL(const MVURL& url)
{
    std::string title = MVTrackColdLaunchDisplayTitleForFileURL(url);
    if (title.empty()) {
        title = fileTitle(url);
    }
    return itemFor(url, nullptr, title, MVNotFound, 0);
}

// Nothing marks a placeholder, so it is known by what is missing: a single value that a probe
// fills in is enough to make it an ordinary track. An error message counts as well, so a track
// that shows a failure is not taken for a placeholder.
bool MVPlaylistItemLooksLikeLightweightImportPlaceholder(const MVPlaylistItem* item)
{
    return item && item->playbackChannelIndex() == MVNotFound && item->sourceChannelCount() == 0
        && item->duration() == 0.0 && item->sampleRate() == 0 && item->bitDepth() == 0 && item->bitRate() == 0
        && item->channelCount() == 0 && emptyText(item->formatDisplayName()) && emptyText(item->artist())
        && emptyText(item->codecName()) && emptyText(item->recordingDevice()) && emptyText(item->errorMessage());
}

// Removes an item only if it looks like a placeholder and its file is among the urls; a filled-in
// track of the same file stays. Returns whether the list became shorter.
bool MVRemoveLightweightPlaceholdersForFileURLs(const std::vector<MVURL>& urls, std::vector<MVPlaylistItemPtr>& items)
{
    std::set<std::string> keys;
    for (const MVURL& url : urls) {
        std::string key = requestKey(url);
        if (!key.empty()) {
            keys.insert(std::move(key));
        }
    }
    if (keys.empty()) {
        return false;
    }
    const size_t before = items.size();
    std::erase_if(items, [&](const MVPlaylistItemPtr& item) {
        if (!item || !MVPlaylistItemLooksLikeLightweightImportPlaceholder(item.get())) {
            return false;
        }
        const std::string key = requestKey(item->fileURL());
        // Items without a key are kept, since an empty key names no file.
        return !key.empty() && keys.count(key) != 0;
    });
    return items.size() != before;
}

// Probes on the calling thread, one file after another, and stops at the first that qualifies.
// More than one channel is required, and besides that either the candidate mark or semantic role
// keys. Files that fail to probe are passed over, and without a prober the answer is false.
bool MVPlaylistAudioURLsRequireRuvuVARAwareImportRouting(
    const std::vector<MVURL>& urls, const MVAudioFileProber& prober)
{
    for (const MVURL& url : urls) {
        if (!prober || !MVPlaylistFileURLMayRequireRuvuVARAwareImportRouting(url)) {
            continue;
        }
        const auto probe = prober(url);
        if (probe.ok() && probe.value() && probe.value()->channelCount() > 1
            && (probe.value()->isRuvuVARCandidate() || MVAudioInfoHasSemanticChannelRoleKeys(probe.value().get()))) {
            return true;
        }
    }
    return false;
}

// Host defaults

void MVAudioFileIntakeHost::intakeAskToSplit(
    const MVFFmpegAudioFileInfo& info, const MVURL& url, std::function<void(bool)> answer)
{
    MVPresentRuvuVARSplitQuestion(info, url, std::move(answer));
}

// Returns as soon as the box is open; the answer arrives later through the finished signal, and
// the box then deletes itself. Only the split button gives true, so closing the box in another way
// counts as opening the file as it is.
void MVPresentRuvuVARSplitQuestion(
    const MVFFmpegAudioFileInfo& info, const MVURL& url, std::function<void(bool)> answer)
{
    std::string title = MVTrackDisplayTitleForRawTitle(nonEmptyIntakeText(info.displayName()), url);
    if (title.empty()) {
        title = fileTitle(url);
    }
    auto* box = new QMessageBox(QMessageBox::Information,
        QString::fromStdString(MVLocalizedPair("检测到 RuvuVAR 多轨音频", "RuvuVAR multi-channel audio detected")),
        QString::fromStdString(MVLocalizedPair("检测到 RuvuVAR 多轨音频", "RuvuVAR multi-channel audio detected")));
    box->setInformativeText(
        QString::fromStdString(MVLocalizedFormat("%@ 包含 %ld 个声道。是否在播放器里拆成多个可单独收听的轨道？",
            "%@ contains %ld channels. Do you want to split it into separately playable tracks inside the player?",
            title, static_cast<long>(info.channelCount()))));
    QPushButton* split
        = box->addButton(QString::fromStdString(MVLocalizedPair("拆分轨道", "Split Tracks")), QMessageBox::AcceptRole);
    box->addButton(QString::fromStdString(MVLocalizedPair("直接打开", "Open As Is")), QMessageBox::RejectRole);
    box->setDefaultButton(split);
    box->setWindowModality(Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box,
        [box, split, answer = std::move(answer)](int) { answer(box->clickedButton() == split); });
    box->open();
}

bool MVAudioFileIntakeHost::intakeAutomaticallySplits() const
{
    return MVStoredAutomaticallySplitRuvuVAR();
}

// Batches

struct MVAudioFileIntake::Entry {
    explicit Entry(MVURL file)
        : url(std::move(file))
    {
    }
    MVURL url;
    std::shared_ptr<const MVFFmpegAudioFileInfo> info;
    MVPlaylistItemPtr wholeFileItem;
    std::vector<MVPlaylistItemPtr> channelItems; // only for a file that may be split at import
    MVPlaylistItemPtr presentItem; // the track that already holds the file (skipping batches)
    bool split = false;
    bool probed = false; // its items need no probe by the metadata resolver
};

// Passed between the intake queue and the main queue without a lock, because the stages follow one
// another: the queue block fills normalized and entries, and only then does the main queue take
// them up. The two progress fields are used on the main queue alone.
struct MVAudioFileIntake::Batch {
    Request request;
    std::string playlistIdentifier;
    std::vector<MVPlaylistItemPtr> snapshot; // only for skipping batches
    std::vector<MVURL> normalized;
    std::vector<Entry> entries;
    Clock::time_point start;
    bool showedProgress = false;
    size_t shownDone = 0;
};

// The intake has to be owned by a shared_ptr from the start, since weak_from_this yields an empty
// pointer otherwise and the queued blocks would find no intake.
std::shared_ptr<MVAudioFileIntake> MVAudioFileIntake::create(
    std::weak_ptr<MVAudioFileIntakeHost> host, MVAudioFileProber prober, MVDispatchQueuePtr queue)
{
    return std::shared_ptr<MVAudioFileIntake>(
        new MVAudioFileIntake(std::move(host), std::move(prober), std::move(queue)));
}

// Without a queue from the caller the intake makes a serial one, so batches are prepared one after
// another in the order they were added.
MVAudioFileIntake::MVAudioFileIntake(
    std::weak_ptr<MVAudioFileIntakeHost> host, MVAudioFileProber prober, MVDispatchQueuePtr queue)
    : m_host(std::move(host))
    , m_prober(std::move(prober))
    , m_queue(queue ? std::move(queue) : MVDispatchQueue::createSerial("com.morvane.player.audio-intake"))
{
}

void MVAudioFileIntake::addAudioURLs(const std::vector<MVURL>& urls, int64_t playlistIndex, bool autoPlayFirst)
{
    Request request;
    request.urls = urls;
    request.playlistIndex = playlistIndex;
    request.autoPlayFirst = autoPlayFirst;
    addAudioURLs(std::move(request));
}

void MVAudioFileIntake::addAudioURLs(Request request)
{
    const std::shared_ptr<MVAudioFileIntakeHost> host = m_host.lock();
    const MVPlaylistPtr playlist = host ? host->intakePlaylistAtIndex(request.playlistIndex) : nullptr;
    if (!playlist) {
        return;
    }
    // The host imports into a managed playlist itself. No batch is counted, and the completion
    // gets no outcome.
    if (playlist->isManaged()) {
        host->intakeImportIntoManagedPlaylist(request.urls, request.playlistIndex, request.autoPlayFirst);
        if (request.completion) {
            request.completion(std::nullopt);
        }
        return;
    }
    auto batch = std::make_shared<Batch>();
    batch->request = std::move(request);
    // The identifier is kept and not just the index, because playlists may be moved or removed
    // while the batch runs.
    batch->playlistIdentifier = playlist->playlistID();
    if (batch->request.skipFilesAlreadyInPlaylist) {
        batch->snapshot = playlist->items(); // immutable items: safe to read on the queue
    }
    batch->start = Clock::now();
    // Counted before the work is queued. Each batch has to reach mv_finish exactly once to take
    // this back, or the blocks waiting in performAfterRunningBatches would run too early or not at
    // all.
    ++m_runningBatches;
    std::weak_ptr<MVAudioFileIntake> weak = weak_from_this();
    MVAudioFileProber prober = m_prober;
    // The block has its own copy of the prober and only a weak pointer to the intake, so queued
    // work does not keep the intake alive.
    m_queue->async([weak, batch, prober] {
        const std::vector<MVURL>& urls = batch->request.urls;
        const size_t total = urls.size();
        Clock::time_point lastReport{}; // the first file reports at once
        auto report = [&](size_t done) {
            const Clock::time_point now = Clock::now();
            // A batch that ends within kProgressDelay shows no progress at all. After that the
            // reports keep their interval, except the last: with 200 files, number 200 is reported
            // even 10 ms after number 199.
            if (now - batch->start < kProgressDelay || (now - lastReport < kProgressInterval && done != total)) {
                return;
            }
            lastReport = now;
            MVDispatchQueue::main()->async([weak, batch, done, total] {
                if (auto self = weak.lock()) {
                    self->mv_reportProgress(batch, done, total);
                }
            });
        };
        std::unordered_map<std::string, MVPlaylistItemPtr> present;
        if (batch->request.skipFilesAlreadyInPlaylist) {
            for (const MVPlaylistItemPtr& item : batch->snapshot) {
                const std::string key = item ? requestKey(item->resolvedFileURL()) : "";
                if (!key.empty()) {
                    // emplace keeps the first item of a key, so a file listed twice is matched
                    // with its upper row.
                    present.emplace(key, item);
                }
            }
        }
        // Each file is normalised, looked up and (a WAV-family file) probed on its own, on every
        // core the process may use; the results keep their places, so the order stays the list's.
        std::vector<Prepared> prepared(total);
        std::mutex progressMutex;
        size_t done = 0;
        // Blocks the intake queue until every file is prepared. Each call writes only its own slot
        // of prepared and needs no lock for that; the mutex guards the counter and the time of the
        // last report.
        MVAudioIntakeParallelFor(total, [&](size_t index) {
            prepared[index] = prepare(urls[index], present, prober);
            std::lock_guard<std::mutex> lock(progressMutex);
            report(++done);
        });
        std::set<std::string> seen;
        for (Prepared& one : prepared) {
            // Files that cannot be imported drop out here, and so do repeats: a, b, a becomes a,
            // b, with the first place kept.
            if (!one.url || !seen.insert(one.url->absoluteString()).second) {
                continue;
            }
            Entry entry{*one.url};
            entry.presentItem = std::move(one.presentItem);
            entry.info = std::move(one.info);
            entry.wholeFileItem = std::move(one.wholeFileItem);
            entry.channelItems = std::move(one.channelItems);
            entry.probed = one.probed;
            batch->normalized.push_back(entry.url);
            batch->entries.push_back(std::move(entry));
        }
        MVDispatchQueue::main()->async([weak, batch] {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            const std::shared_ptr<MVAudioFileIntakeHost> host = self->m_host.lock();
            if (!host || batch->normalized.empty()) {
                if (host) {
                    host->intakeShowError(
                        MVLocalizedPair("没有检测到可导入的音频文件。", "No importable audio files were detected."));
                }
                // Passing null only takes the batch off the running count; nothing is appended.
                self->mv_finish(nullptr);
                if (batch->request.completion) {
                    batch->request.completion(std::nullopt);
                }
                // Cleared here because mv_finish returns before its own clearing when it gets no
                // batch.
                if (host && batch->showedProgress) {
                    host->intakeSetProgressText(std::nullopt);
                }
                return;
            }
            // Called before the first question, so the caller has the list of files while the user
            // may still be deciding.
            if (batch->request.didNormalize) {
                batch->request.didNormalize(batch->normalized);
            }
            self->mv_askQuestions(batch, 0);
        });
    });
}

// Runs on the main queue. A count that is not above the one already shown is ignored, so the text
// never goes backwards.
void MVAudioFileIntake::mv_reportProgress(const std::shared_ptr<Batch>& batch, size_t done, size_t total)
{
    const std::shared_ptr<MVAudioFileIntakeHost> host = m_host.lock();
    if (!host || done <= batch->shownDone) {
        return;
    }
    batch->shownDone = done;
    batch->showedProgress = true;
    host->intakeSetProgressText(MVLocalizedFormat("正在添加音频文件… %ld/%ld", "Adding audio files... %ld/%ld",
        static_cast<long>(done), static_cast<long>(total)));
}

// Walks the entries from next on and leaves at the first one that needs an answer; the answer
// calls it again with the following index. With three files of which only the second can be split,
// it skips 0, asks at 1, resumes at 2 and then finishes the batch.
void MVAudioFileIntake::mv_askQuestions(std::shared_ptr<Batch> batch, size_t next)
{
    const std::shared_ptr<MVAudioFileIntakeHost> host = m_host.lock();
    if (!host) {
        mv_finish(nullptr);
        return;
    }
    // Each file is asked about in turn; the answer is never remembered for the next one.
    for (size_t index = next; index < batch->entries.size(); ++index) {
        Entry& entry = batch->entries[index];
        if (entry.channelItems.empty()) {
            continue;
        }
        // Read again for each file, so a change of the setting during a batch applies to the files
        // still to come.
        if (host->intakeAutomaticallySplits()) {
            entry.split = true;
            continue;
        }
        std::weak_ptr<MVAudioFileIntake> weak = weak_from_this();
        // Lets only the first answer count. A second one would walk the rest again, finish the
        // batch twice and append its tracks twice.
        auto answered = std::make_shared<bool>(false);
        // The info is there to be dereferenced: prepare makes channel items only from a probe
        // result and keeps that result for such files.
        host->intakeAskToSplit(*entry.info, entry.url, [weak, batch, index, answered](bool split) {
            auto self = weak.lock();
            if (!self || *answered) {
                return;
            }
            *answered = true;
            batch->entries[index].split = split;
            self->mv_askQuestions(batch, index + 1);
        });
        return;
    }
    mv_finish(batch);
}

// Takes one batch off the running count and, when given a batch, appends its tracks. Much may have
// changed since the batch began, so the playlist and its rows are looked up afresh and nothing
// relies on the old index.
void MVAudioFileIntake::mv_finish(std::shared_ptr<Batch> batch)
{

    if (m_runningBatches > 0) {
        --m_runningBatches;
    }
    if (m_runningBatches == 0 && !m_afterRunningBatches.empty()) {
        // The waiting blocks are posted and not called here, so they run after the append further
        // down in this same call and find the new tracks in place.
        MVDispatchQueue::main()->async([blocks = std::move(m_afterRunningBatches)] {
            for (const auto& block : blocks) {
                block();
            }
        });
        // A vector that was moved from has no promised content, so it is emptied explicitly.
        m_afterRunningBatches.clear();
    }
    if (!batch) {
        return;
    }
    const std::shared_ptr<MVAudioFileIntakeHost> host = m_host.lock();
    if (!host) {
        return;
    }
    if (batch->showedProgress) {
        host->intakeSetProgressText(std::nullopt);
    }
    // The playlist as it stands now: found by identifier, its items as they are now.
    const int64_t playlistIndex = host->intakeIndexOfPlaylistWithIdentifier(batch->playlistIdentifier);
    const MVPlaylistPtr playlist = host->intakePlaylistAtIndex(playlistIndex);
    // The playlist went away while the batch ran: its files are dropped and the completion gets no
    // outcome.
    if (!playlist) {
        if (batch->request.completion) {
            batch->request.completion(std::nullopt);
        }
        return;
    }
    MVAudioFileIntakeOutcome outcome;
    outcome.playlistIndex = playlistIndex;
    outcome.playlistIdentifier = batch->playlistIdentifier;
    outcome.normalizedURLs = std::move(batch->normalized);
    std::vector<MVPlaylistItemPtr> items = playlist->items();
    outcome.startIndex = int64_t(items.size());
    std::unordered_map<const MVPlaylistItem*, int64_t> presentIndexes;
    // Tracks added since the snapshot (another open's files that landed first), by file: a file
    // among them is present, not new, or two opens close together would add it twice.
    std::unordered_map<std::string, int64_t> addedSinceSnapshot;
    if (batch->request.skipFilesAlreadyInPlaylist) {
        std::unordered_set<const MVPlaylistItem*> inSnapshot;
        inSnapshot.reserve(batch->snapshot.size());
        for (const MVPlaylistItemPtr& item : batch->snapshot) {
            inSnapshot.insert(item.get());
        }
        // Rows are matched by item identity. With a snapshot of A, B and a playlist now holding B,
        // C, B is found at row 0 and C counts as added since, at row 1. An item replaced by an
        // edited copy also counts as added since, and is then found by its file.
        for (size_t index = 0; index < items.size(); ++index) {
            presentIndexes.emplace(items[index].get(), int64_t(index));
            if (items[index] && inSnapshot.count(items[index].get()) == 0) {
                const std::string key = requestKey(items[index]->resolvedFileURL());
                if (!key.empty()) {
                    addedSinceSnapshot.emplace(key, int64_t(index));
                }
            }
        }
    }
    items.reserve(items.size() + batch->entries.size());
    outcome.requests.reserve(batch->entries.size());
    for (Entry& entry : batch->entries) {
        // Both look-ups find nothing in a batch that does not skip files, so there each entry is
        // added even if the playlist already holds it.
        if (entry.presentItem) {
            const auto found = presentIndexes.find(entry.presentItem.get());
            if (found != presentIndexes.end()) {
                outcome.indexesOfURLs.push_back(found->second);
                continue;
            }
        }
        if (const auto added = addedSinceSnapshot.find(requestKey(entry.url)); added != addedSinceSnapshot.end()) {
            outcome.indexesOfURLs.push_back(added->second);
            continue;
        }
        // A present track removed meanwhile: the file comes in as a new one.
        const bool probed = entry.probed && entry.wholeFileItem;
        // An entry that was matched with a present track has no items of its own. If that track is
        // gone, a plain item is made now from the URL, and probed is false for it.
        MVPlaylistItemPtr whole
            = entry.wholeFileItem ? entry.wholeFileItem : MVAudioIntakeWholeFileItem(entry.url, nullptr);
        const std::vector<MVPlaylistItemPtr> made
            = entry.split && !entry.channelItems.empty() ? entry.channelItems : std::vector<MVPlaylistItemPtr>{whole};
        // Each URL gets the row of its first track. With 10 rows present, a file split into four
        // takes rows 10 to 13 and the next file takes row 14, so the indexes are 10 and 14.
        outcome.indexesOfURLs.push_back(int64_t(items.size()));
        for (const MVPlaylistItemPtr& item : made) {
            outcome.requests.push_back({entry.url, item, int64_t(items.size()), probed});
            items.push_back(item);
        }
    }
    outcome.insertedCount = int64_t(items.size()) - outcome.startIndex;
    // Only the new tail goes to the host, moved out of the local copy of the list; if every file
    // was present there is nothing to append.
    if (outcome.insertedCount > 0) {
        host->intakeAppendItems(*playlist,
            std::vector<MVPlaylistItemPtr>(
                std::make_move_iterator(items.begin() + outcome.startIndex), std::make_move_iterator(items.end())));
    }
    // Held as the completion takes it, so that ten thousand URLs and requests are not copied.
    std::optional<MVAudioFileIntakeOutcome> held(std::move(outcome));
    // Told after the append, so the rows named in the outcome exist by then. This and the
    // completion also run when nothing was inserted, as the outcome still says where the present
    // files are.
    host->intakeDidAppend(*held, batch->request.autoPlayFirst);
    if (batch->request.completion) {
        batch->request.completion(held);
    }
    // Ten thousand entries and requests are let go on the intake queue, not in the window's time,
    // and the pages the batch's probes and copies used are given back.
    m_queue->async(
        [entries = std::move(batch->entries), urls = std::move(batch->request.urls), held = std::move(held)]() mutable {
            // The size is noted before the entries are emptied. They are emptied by hand because
            // the captures would otherwise last until the block itself is destroyed, after the
            // call that gives memory back.
            const bool large = entries.size() >= kLargeBatchFiles;
            entries = {};
            urls = {};
            held.reset();
            if (large) {
                MVReturnFreedMemory();
            }
        });
}

// With no batch running the block is called at once, before this returns. Otherwise it waits for
// the count to reach 0, behind the blocks added earlier; a batch with an open split question still
// counts as running.
void MVAudioFileIntake::performAfterRunningBatches(std::function<void()> block)
{
    if (!block) {
        return;
    }
    if (m_runningBatches == 0) {
        block();
        return;
    }
    m_afterRunningBatches.push_back(std::move(block));
}

void MVAudioFileIntake::classifyColdLaunchURLs(
    const std::vector<MVURL>& urls, std::function<void(std::vector<MVURL>, bool)> completion)
{
    classifyColdLaunchURLs(urls, {}, [completion = std::move(completion)](ColdLaunchClassification result) {
        completion(std::move(result.normalized), result.requiresRuvuVARAwareRouting);
    });
}

// Answers on the main queue what a list of launch files holds, without changing a playlist. The
// block does not refer to the intake, so the completion is called even if the intake is gone by
// then. It shares the queue with the batches and may have to wait for their preparation.
void MVAudioFileIntake::classifyColdLaunchURLs(const std::vector<MVURL>& urls, std::vector<MVPlaylistItemPtr> snapshot,
    std::function<void(ColdLaunchClassification)> completion)
{
    MVAudioFileProber prober = m_prober;
    m_queue->async([urls, snapshot = std::move(snapshot), prober, completion = std::move(completion)]() mutable {
        ColdLaunchClassification result;
        result.normalized = MVNormalizedAudioFileURLsFromURLs(urls);
        result.requiresRuvuVARAwareRouting
            = MVPlaylistAudioURLsRequireRuvuVARAwareImportRouting(result.normalized, prober);
        // Each item's location is resolved once (a file-system look-up each), the first of a
        // file wins, as a scan from the top would find it.
        std::unordered_map<std::string, MVPlaylistItemPtr> present;
        for (const MVPlaylistItemPtr& item : snapshot) {
            const std::string key = item ? requestKey(item->resolvedFileURL()) : "";
            if (!key.empty()) {
                present.emplace(key, item);
            }
        }
        result.presentItems.reserve(result.normalized.size());
        result.presentItemNeedsRefresh.reserve(result.normalized.size());
        // The two result lists run parallel to normalized. For files a, b with only b in the
        // snapshot, presentItems holds null and b's item, and the refresh flag of a is false.
        for (const MVURL& url : result.normalized) {
            // A URL without a key looks up the empty string, which was never put in the map, so it
            // counts as not present.
            const auto found = present.find(requestKey(url));
            const MVPlaylistItemPtr item = found != present.end() ? found->second : nullptr;
            result.presentItems.push_back(item);
            result.presentItemNeedsRefresh.push_back(item && MVPlaylistItemNeedsMetadataRefresh(item));
        }
        MVDispatchQueue::main()->async([result = std::move(result), completion = std::move(completion)]() mutable {
            completion(std::move(result));
        });
    });
}
