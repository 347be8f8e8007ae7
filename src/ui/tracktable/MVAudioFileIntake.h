#pragma once

// The door through which media files enter playlists. A batch is normalised, type-tested and,
// for WAV-family files, probed on the serial intake queue, so that ten thousand dropped files
// never hold up the window; the split questions, the choice of items and the one append run on
// the GUI thread. The new items are appended to the playlist's items as they stand when the
// batch ends (the playlist found again by its identifier, so a move in the sidebar or an edit
// made while a question was open is kept); their target indexes are taken then. A batch reports
// "Adding audio files... n/m" from its first file on until it ends.
// Also the items the intake makes (whole-file, channel, cold-launch placeholder) as pure
// functions, callable on any thread (they read the file system).
// The intake object lives on the GUI thread; create it with `create`.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/MVPlaylist.h"
#include "library/MVPlaylistItem.h"
#include "media/MVFFmpegAudioFileInfo.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "tracklist/MVMetadataResolver.h"
#include "tracklist/MVRuvuVARChannelSplit.h"

// A whole-file item: the probe's facts when there is a probe, else only location, title (the
// file's name, "Unknown Audio" when it has none), signature and Finder labels.
MVPlaylistItemPtr MVAudioIntakeWholeFileItem(const MVURL& url, const MVFFmpegAudioFileInfo* info);
// The item of one channel of a split file.
MVPlaylistItemPtr MVAudioIntakeChannelItem(const MVURL& url, const MVFFmpegAudioFileInfo& info, int64_t channelIndex);
// The item a file opened at launch stands as before it is read (nothing but the file entry).
MVPlaylistItemPtr MVLightweightPlaceholderItemForFileURL(const MVURL& url);
bool MVPlaylistItemLooksLikeLightweightImportPlaceholder(const MVPlaylistItem* item);
// The items without the placeholders of the given files, matched by the metadata resolver's
// request key (tracks of them that carry metadata stay).
// Answers whether anything was removed.
bool MVRemoveLightweightPlaceholdersForFileURLs(const std::vector<MVURL>& urls, std::vector<MVPlaylistItemPtr>& items);
// Whether a batch holds a WAV-family file that must take the ordinary intake (a multichannel
// candidate, or a file whose every channel is named). Probes; call off the GUI thread.
bool MVPlaylistAudioURLsRequireRuvuVARAwareImportRouting(
    const std::vector<MVURL>& urls, const MVAudioFileProber& prober);

// How many threads a batch's files are read on: the cores this process may run on, at most 8.
size_t MVAudioIntakeWorkerCount();
// Calls `body` once for each index below `count`, on up to MVAudioIntakeWorkerCount() threads
// (the calling one among them), and returns when every call has; `body` must be safe to run
// side by side for different indexes.
void MVAudioIntakeParallelFor(size_t count, const std::function<void(size_t index)>& body);

// The split question as an application-modal message box ("Split Tracks" / "Open As Is");
// `answer` runs on the GUI thread once it is dismissed. GUI thread.
void MVPresentRuvuVARSplitQuestion(
    const MVFFmpegAudioFileInfo& info, const MVURL& url, std::function<void(bool split)> answer);

// What one batch did, handed to the host once the items are in.
struct MVAudioFileIntakeOutcome {
    int64_t playlistIndex = MVNotFound;
    std::string playlistIdentifier;
    std::vector<MVURL> normalizedURLs;
    int64_t startIndex = 0; // the playlist's item count before the append
    int64_t insertedCount = 0;
    // For each normalised URL: the index of its first new item, or of the track that already
    // held it (batches that skip present files); not-found when it was not added.
    std::vector<int64_t> indexesOfURLs;
    std::vector<MVPendingMetadataRequest> requests;
};

// What the intake asks of the window. GUI thread.
class MVAudioFileIntakeHost {
public:
    virtual ~MVAudioFileIntakeHost() = default;
    virtual MVPlaylistPtr intakePlaylistAtIndex(int64_t index) const = 0;
    virtual int64_t intakeIndexOfPlaylistWithIdentifier(const std::string& identifier) const = 0;
    // The split question for one file; `answer` (called once, on the GUI thread) says whether to
    // split. The default asks with an application-modal message box.
    virtual void intakeAskToSplit(
        const MVFFmpegAudioFileInfo& info, const MVURL& url, std::function<void(bool split)> answer);
    // Whether files are split without asking ("automaticallySplitRuvuVAR").
    virtual bool intakeAutomaticallySplits() const;
    // The progress text for the status line; none when the batch ends.
    virtual void intakeSetProgressText(const std::optional<std::string>& text) = 0;
    virtual void intakeShowError(const std::string& message) = 0;
    // A managed playlist takes files through the managed import instead.
    virtual void intakeImportIntoManagedPlaylist(const std::vector<MVURL>& urls, int64_t playlistIndex, bool autoPlay)
        = 0;
    // The one append of a batch's new items at the end of the playlist (the window's working
    // set, which tells the table, the search and the save).
    virtual void intakeAppendItems(MVPlaylist& playlist, std::vector<MVPlaylistItemPtr> items) = 0;
    // After the one append: reload, refresh, auto-play, queue the requests.
    virtual void intakeDidAppend(const MVAudioFileIntakeOutcome& outcome, bool autoPlayFirst) = 0;
};

class MVAudioFileIntake : public std::enable_shared_from_this<MVAudioFileIntake> {
public:
    static std::shared_ptr<MVAudioFileIntake> create(std::weak_ptr<MVAudioFileIntakeHost> host,
        MVAudioFileProber prober = MVDefaultAudioFileProber(), MVDispatchQueuePtr queue = nullptr);

    struct Request {
        std::vector<MVURL> urls;
        int64_t playlistIndex = MVNotFound;
        bool autoPlayFirst = false;
        // Files the playlist holds already are not added again (the Temporary playlist).
        bool skipFilesAlreadyInPlaylist = false;
        // Runs on the GUI thread once the list is normalised and not empty, before any question.
        std::function<void(const std::vector<MVURL>& normalized)> didNormalize;
        // Runs on the GUI thread at the end: with the outcome, or with none when nothing was
        // importable (the error has been shown), the playlist is gone or managed (the files went
        // to the managed import).
        std::function<void(const std::optional<MVAudioFileIntakeOutcome>&)> completion;
    };
    // Starts a batch. Nothing happens for a playlist index that names no playlist.
    void addAudioURLs(Request request);
    // The same, the Part's plain form: files added to a playlist as new tracks.
    void addAudioURLs(const std::vector<MVURL>& urls, int64_t playlistIndex, bool autoPlayFirst);

    // Normalises a list and tells whether it needs the ordinary intake, on the intake queue;
    // `completion` runs on the GUI thread.
    void classifyColdLaunchURLs(const std::vector<MVURL>& urls,
        std::function<void(std::vector<MVURL> normalized, bool requiresRuvuVARAwareRouting)> completion);
    struct ColdLaunchClassification {
        std::vector<MVURL> normalized;
        // One per normalised URL: the snapshot's item of the same file, or none. Items, not
        // indexes: the playlist may change before the result lands.
        std::vector<MVPlaylistItemPtr> presentItems;
        // One per normalised URL: whether its present item is stale and is to be resolved again
        // (looked at on the queue: a file-system look-up each).
        std::vector<bool> presentItemNeedsRefresh;
        bool requiresRuvuVARAwareRouting = false;
    };
    // The same, and each file looked up among `snapshot` (a playlist's items) through one table
    // of their resolved locations, so a batch of thousands costs no more than its length.
    void classifyColdLaunchURLs(const std::vector<MVURL>& urls, std::vector<MVPlaylistItemPtr> snapshot,
        std::function<void(ColdLaunchClassification)> completion);

    const MVDispatchQueuePtr& queue() const { return m_queue; }
    size_t runningBatchCount() const { return m_runningBatches; }
    // Runs the block on the GUI thread once no batch is running: at once when none is, else on
    // the turn after the last one ended (its items are in by then). Work that needs the files
    // just handed over, such as a subtitle dropped with them, waits here.
    void performAfterRunningBatches(std::function<void()> block);
    // Below this a batch shows no progress: none, so the count shows from the first file on
    // (the items themselves come in one append at the end).
    static constexpr std::chrono::milliseconds kProgressDelay{0};

private:
    MVAudioFileIntake(std::weak_ptr<MVAudioFileIntakeHost> host, MVAudioFileProber prober, MVDispatchQueuePtr queue);
    struct Batch;
    struct Entry;
    void mv_askQuestions(std::shared_ptr<Batch> batch, size_t next);
    void mv_finish(std::shared_ptr<Batch> batch);
    void mv_reportProgress(const std::shared_ptr<Batch>& batch, size_t done, size_t total);

    std::weak_ptr<MVAudioFileIntakeHost> m_host;
    MVAudioFileProber m_prober;
    MVDispatchQueuePtr m_queue;
    size_t m_runningBatches = 0;
    std::vector<std::function<void()>> m_afterRunningBatches;
};
