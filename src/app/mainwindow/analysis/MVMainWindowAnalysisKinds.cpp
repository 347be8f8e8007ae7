/*
 * Supplies what sets the tempo, key and loudness analyses apart: how a task is made, which
 * commands and texts it has, and how its results are identified, looked up and removed. Identity
 * keys and lookups draw on the same item properties, the metadata signature and playback channel,
 * with the preferred meter added for tempo; lookups also pass the algorithm version. The functions
 * at the end walk the compile-time list of kinds to build the stores, the task factory, the
 * command table and the queue labels, so those follow the list without naming a kind themselves.
 */
#include "app/mainwindow/analysis/MVMainWindowAnalysisKinds.h"

#include "analysis/common/MVAnalysisCacheKeys.h"
#include "analysis/display/MVAnalysisDisplayTexts.h"
#include "analysis/key/MVKeyAnalysisTask.h"
#include "analysis/key/MVKeyAnalyzer.h"
#include "analysis/loudness/MVLoudnessAnalysisTask.h"
#include "analysis/loudness/MVLoudnessAnalyzer.h"
#include "analysis/tempo/MVBPMAnalyzer.h"
#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"
#include "foundation/MVLocalization.h"
#include "services/MVShortcutCommandDescriptor.h"

namespace {

// The stored lookups answer nothing without an item, for one that is not playable, or without a
// store.
bool lookupPossible(const MVPlaylistItemPtr& item, const void* store)
{
    // The order matters: the item is tested before it is asked whether it is playable. The store
    // comes as an untyped pointer because each kind has its own store type and only its presence
    // counts here.
    return item && item->isPlayable() && store != nullptr;
}

// Binds a kind at compile time, so that a command entry can hold an instance of this template as
// its action and needs no lambda of its own.
template <typename Kind> void performSelectedTrackAnalysis(MVMainWindowAnalysisPresenter& presenter)
{
    presenter.analyzeSelectedTrackOfKind(MVAnalysisKindIndex<Kind>);
}

} // namespace

// ---- Tempo ----

const std::string& MVTempoAnalysisKind::algorithmVersion()
{
    return MVBPMAnalyzer::algorithmVersion();
}

MVTempoAnalysisKind::MakeTask MVTempoAnalysisKind::standardMaker()
{
    // Tempo is the one kind whose maker takes a meter, as numerator and denominator, since its
    // results are looked up by meter too. The handlers are taken by value and moved on into the
    // task.
    return [](const std::optional<MVURL>& url, const std::optional<std::string>& signature, int64_t channel,
               int64_t numerator, int64_t denominator, const std::string& name, Task::ProgressHandler progress,
               Task::CompletionHandler completion) {
        return MVBPMAnalysisTask::create(
            url, signature, channel, numerator, denominator, name, std::move(progress), std::move(completion));
    };
}

std::string MVTempoAnalysisKind::startingPhase()
{
    return MVLocalizedPair("BPM 分析", "BPM analysis");
}

std::vector<MVAnalysisKindCommand> MVTempoAnalysisKind::commands()
{
    // The titles are stored as a Chinese and English pair, not resolved through MVLocalizedPair.
    // The command table keeps these entries for the life of the process, so a title resolved here
    // would stay in the language of the first call.
    return {
        {MVMenuAction::AnalyzeTempoForSelectedTrack, "BPM 分析", "Analyze BPM", &MVShortcutCommandAnalyzeBPM,
            [](MVMainWindowAnalysisPresenter& presenter) { presenter.analyzeTempoForSelectedTrack(); }},
        {MVMenuAction::ToggleSelectedTrackMeter, "切换当前音频拍号", "Toggle Selected Audio Meter",
            &MVShortcutCommandToggleMeter,
            [](MVMainWindowAnalysisPresenter& presenter) { presenter.toggleSelectedTrackMeter(); }},
    };
}

MVAnalysisKindContextTitles MVTempoAnalysisKind::contextTitles()
{
    return {MVLocalizedPair("BPM 分析", "Analyze BPM"), MVLocalizedPair("重新测速 BPM", "Re-analyze BPM"),
        MVLocalizedPair("正在分析 BPM…", "Analyzing BPM…")};
}

std::string MVTempoAnalysisKind::identityKey(const MVPlaylistItemPtr& item, const std::optional<MVURL>& url)
{
    // No item gives an empty key. Playability is not tested here; cachedResult does that.
    if (!item) {
        return {};
    }
    // The preferred meter goes in beside the signature and channel, the same properties
    // cachedResult passes to the store, so the key and the lookup describe the same analysis.
    return MVBPMCacheKeyForFileURL(url, item->metadataSignature(), item->playbackChannelIndex(),
        item->preferredMeterNumerator(), item->preferredMeterDenominator());
}

MVTempoAnalysisKind::ResultPtr MVTempoAnalysisKind::cachedResult(
    const MVPlaylistItemPtr& item, const std::optional<MVURL>& url, Store* store)
{
    if (!lookupPossible(item, store)) {
        return nullptr;
    }
    // Passing the current algorithm version makes the lookup ask for a result of this version of
    // the analyzer, not just for one of the file.
    return store->cachedResultForFileURL(url, item->metadataSignature(), item->playbackChannelIndex(),
        item->preferredMeterNumerator(), item->preferredMeterDenominator(), algorithmVersion());
}

bool MVTempoAnalysisKind::hasResult(const MVPlaylistItemPtr& item, const std::optional<MVURL>& url, Store* store)
{
    // A BPM carried by the item itself is enough, even without a store or for an item that is not
    // playable. The store is asked only when the item has none.
    return item && (item->hasBPM() || cachedResult(item, url, store) != nullptr);
}

void MVTempoAnalysisKind::removeResults(
    Store& store, const std::optional<MVURL>& url, const std::optional<std::string>& signature, int64_t channelIndex)
{
    // Unlike the lookup, the removal names no meter: it asks for all results of this file,
    // signature and channel to go.
    store.removeAllResultsForFileURL(url, signature, channelIndex);
}

// ---- Key ----

const std::string& MVKeyAnalysisKind::algorithmVersion()
{
    return MVKeyAnalyzer::algorithmVersion();
}

MVKeyAnalysisKind::MakeTask MVKeyAnalysisKind::standardMaker()
{
    return [](const std::optional<MVURL>& url, const std::optional<std::string>& signature, int64_t channel,
               const std::string& name, Task::ProgressHandler progress, Task::CompletionHandler completion) {
        // Naming the pointer type here fixes the lambda's return type as a shared pointer to Task,
        // whatever pointer type create() returns.
        return std::shared_ptr<Task>(
            MVKeyAnalysisTask::create(url, signature, channel, name, std::move(progress), std::move(completion)));
    };
}

std::string MVKeyAnalysisKind::startingPhase()
{
    return MVLocalizedPair("读取文件信息", "Reading file metadata");
}

std::vector<MVAnalysisKindCommand> MVKeyAnalysisKind::commands()
{
    // The template instance turns the command into a call of analyzeSelectedTrackOfKind with this
    // kind's index.
    return {{MVMenuAction::AnalyzeKeyForSelectedTrack, "KEY 测调", "Analyze Key", &MVShortcutCommandAnalyzeKey,
        performSelectedTrackAnalysis<MVKeyAnalysisKind>}};
}

MVAnalysisKindContextTitles MVKeyAnalysisKind::contextTitles()
{
    return {MVLocalizedPair("KEY 测调", "Analyze Key"), MVLocalizedPair("重新测调 KEY", "Re-analyze Key"),
        MVLocalizedPair("正在分析 KEY…", "Analyzing Key…")};
}

MVAnalysisKindButtonTexts<MVKeyAnalysisKind::ResultPtr> MVKeyAnalysisKind::buttonTexts()
{
    MVAnalysisKindButtonTexts<ResultPtr> texts;
    texts.idleTitle = "KEY";
    // The progress and result entries are functions, not finished strings, so the button's text
    // can be worked out when it is shown.
    texts.progressTitle = MVAnalysisDisplayKeyProgressTitle;
    texts.progressHelp = MVAnalysisDisplayKeyProgressHelpText;
    texts.resultTitle = MVAnalysisDisplayKeyButtonTitle;
    texts.resultHelp = MVAnalysisDisplayKeyHelpText;
    // Wrapped in a lambda so that the language is chosen each time the text is asked for, not once
    // when this set of texts is built.
    texts.playableLabel = [] { return MVLocalizedPair("分析选中歌曲的 KEY", "Analyze key for selected track"); };
    texts.playableHelp
        = [] { return MVLocalizedPair("对当前选中的歌曲进行 KEY 测调", "Analyze key for the selected track"); };
    texts.unplayableLabel
        = [] { return MVLocalizedPair("先选中歌曲后再分析 KEY", "Select a track before analyzing key"); };
    texts.unplayableHelp = [] {
        return MVLocalizedPair(
            "先选中一首可播放的歌曲，再进行 KEY 测调。", "Select a playable track first, then analyze key.");
    };
    return texts;
}

std::string MVKeyAnalysisKind::identityKey(const MVPlaylistItemPtr& item, const std::optional<MVURL>& url)
{
    if (!item) {
        return {};
    }
    // Tempo's meter has no part here: file, signature and channel are the whole input, as in the
    // lookup below.
    return MVKeyCacheKeyForFileURL(url, item->metadataSignature(), item->playbackChannelIndex());
}

MVKeyAnalysisKind::ResultPtr MVKeyAnalysisKind::cachedResult(
    const MVPlaylistItemPtr& item, const std::optional<MVURL>& url, Store* store)
{
    if (!lookupPossible(item, store)) {
        return nullptr;
    }
    return store->cachedResultForFileURL(
        url, item->metadataSignature(), item->playbackChannelIndex(), algorithmVersion());
}

bool MVKeyAnalysisKind::hasResult(const MVPlaylistItemPtr& item, const std::optional<MVURL>& url, Store* store)
{
    // A stored result that cannot be presented counts as none. The lookup's null is passed
    // straight on, so resultIsPresentable also decides the case where nothing is stored.
    return resultIsPresentable(cachedResult(item, url, store));
}

void MVKeyAnalysisKind::removeResults(
    Store& store, const std::optional<MVURL>& url, const std::optional<std::string>& signature, int64_t channelIndex)
{
    // One removal is enough here, as a key lookup has no meter that could tell several results of
    // the same file and channel apart.
    store.removeResultForFileURL(url, signature, channelIndex);
}

std::string MVKeyAnalysisKind::failureText()
{
    return MVLocalizedPair("KEY 分析失败。", "Key analysis failed.");
}

// ---- Loudness ----

const std::string& MVLoudnessAnalysisKind::algorithmVersion()
{
    return MVLoudnessAnalyzer::algorithmVersion();
}

MVLoudnessAnalysisKind::MakeTask MVLoudnessAnalysisKind::standardMaker()
{
    return [](const std::optional<MVURL>& url, const std::optional<std::string>& signature, int64_t channel,
               const std::string& name, Task::ProgressHandler progress, Task::CompletionHandler completion) {
        // Wrapped as a shared pointer to Task for the same reason as in the key maker.
        return std::shared_ptr<Task>(
            MVLoudnessAnalysisTask::create(url, signature, channel, name, std::move(progress), std::move(completion)));
    };
}

std::string MVLoudnessAnalysisKind::startingPhase()
{
    return MVLocalizedPair("读取文件信息", "Reading file metadata");
}

std::vector<MVAnalysisKindCommand> MVLoudnessAnalysisKind::commands()
{
    return {{MVMenuAction::AnalyzeLoudnessForSelectedTrack, "响度测量", "Analyze Loudness",
        &MVShortcutCommandAnalyzeLoudness, performSelectedTrackAnalysis<MVLoudnessAnalysisKind>}};
}

MVAnalysisKindContextTitles MVLoudnessAnalysisKind::contextTitles()
{
    return {MVLocalizedPair("响度测量", "Analyze Loudness"), MVLocalizedPair("重新测量响度", "Re-analyze Loudness"),
        MVLocalizedPair("正在测量响度…", "Analyzing Loudness…")};
}

MVAnalysisKindButtonTexts<MVLoudnessAnalysisKind::ResultPtr> MVLoudnessAnalysisKind::buttonTexts()
{
    MVAnalysisKindButtonTexts<ResultPtr> texts;
    texts.idleTitle = "Loudness";
    texts.progressTitle = MVAnalysisDisplayLoudnessProgressTitle;
    texts.progressHelp = MVAnalysisDisplayLoudnessProgressHelpText;
    texts.resultTitle = MVAnalysisDisplayLoudnessButtonTitle;
    // The same function serves playableHelp below, which calls it with a null result because
    // nothing has been measured yet.
    texts.resultHelp = MVAnalysisDisplayLoudnessHelpText;
    texts.playableLabel = [] { return MVLocalizedPair("测量选中歌曲的响度", "Analyze loudness for selected track"); };
    // The help names the metrics the preferences choose.
    texts.playableHelp = [] { return MVAnalysisDisplayLoudnessHelpText(nullptr); };
    texts.unplayableLabel
        = [] { return MVLocalizedPair("先选中歌曲后再测量响度", "Select a track before analyzing loudness"); };
    texts.unplayableHelp = [] {
        return MVLocalizedPair(
            "先选中一首可播放的歌曲，再测量响度。", "Select a playable track first, then analyze loudness.");
    };
    return texts;
}

std::string MVLoudnessAnalysisKind::identityKey(const MVPlaylistItemPtr& item, const std::optional<MVURL>& url)
{
    // Stricter than the tempo and key versions: an item that is not playable also gets the empty
    // key, matching the test cachedResult makes.
    if (!item || !item->isPlayable()) {
        return {};
    }
    return MVLoudnessCacheKeyForFileURL(url, item->metadataSignature(), item->playbackChannelIndex());
}

MVLoudnessAnalysisKind::ResultPtr MVLoudnessAnalysisKind::cachedResult(
    const MVPlaylistItemPtr& item, const std::optional<MVURL>& url, Store* store)
{
    if (!lookupPossible(item, store)) {
        return nullptr;
    }
    return store->cachedResultForFileURL(
        url, item->metadataSignature(), item->playbackChannelIndex(), algorithmVersion());
}

bool MVLoudnessAnalysisKind::hasResult(const MVPlaylistItemPtr& item, const std::optional<MVURL>& url, Store* store)
{
    // As with key, a stored result must also be presentable to count.
    return resultIsPresentable(cachedResult(item, url, store));
}

void MVLoudnessAnalysisKind::removeResults(
    Store& store, const std::optional<MVURL>& url, const std::optional<std::string>& signature, int64_t channelIndex)
{
    store.removeResultForFileURL(url, signature, channelIndex);
}

std::optional<std::string> MVLoudnessAnalysisKind::unstorableResultText()
{
    // The return type allows for no text; loudness supplies one in every case.
    return MVLocalizedPair("没有得到可靠的响度结果。", "No reliable loudness result could be derived.");
}

std::string MVLoudnessAnalysisKind::failureText()
{
    return MVLocalizedPair("响度测量失败。", "Loudness analysis failed.");
}

// ---- Made from the list ----

MVMainWindowAnalysisStores MVSharedAnalysisStores()
{
    MVMainWindowAnalysisStores stores;
    // Each kind's index picks its slot, so the position in the kind list and in the stores cannot
    // drift apart. The slots point at the shared stores and do not own them.
    MVMainWindowAnalysisKinds::forEach(
        [&]<typename Kind>() { std::get<MVAnalysisKindIndex<Kind>>(stores) = &Kind::sharedStore(); });
    return stores;
}

MVMainWindowAnalysisTaskFactory MVMainWindowAnalysisTaskFactory::standard()
{
    MVMainWindowAnalysisTaskFactory factory;
    // Kinds are handed over as template arguments, so each maker keeps its own signature: tempo's
    // takes a meter and the others do not.
    MVMainWindowAnalysisKinds::forEach([&]<typename Kind>() { factory.maker<Kind>() = Kind::standardMaker(); });
    return factory;
}

const std::vector<MVIndexedAnalysisKindCommand>& MVAnalysisKindCommandTable()
{
    // Built on the first call and not changed afterwards. Initialization of a local static is
    // thread-safe, and the entries keep their addresses for the rest of the process, which
    // MVAnalysisKindCommandForAction relies on.
    static const std::vector<MVIndexedAnalysisKindCommand> table = [] {
        std::vector<MVIndexedAnalysisKindCommand> commands;
        MVMainWindowAnalysisKinds::forEach([&]<typename Kind>() {
            for (const MVAnalysisKindCommand& command : Kind::commands()) {
                // The kind's index is stored beside the command, so whoever finds an entry by its
                // action also learns which kind it belongs to.
                commands.push_back({MVAnalysisKindIndex<Kind>, command});
            }
        });
        return commands;
    }();
    return table;
}

const MVIndexedAnalysisKindCommand* MVAnalysisKindCommandForAction(MVMenuAction action)
{
    // Entries stand in the order of the kind list, then in each kind's own order; should two share
    // an action, the first one wins.
    for (const MVIndexedAnalysisKindCommand& entry : MVAnalysisKindCommandTable()) {
        if (entry.command.action == action) {
            // Points into the static table: it stays valid, and the caller must not delete it.
            return &entry;
        }
    }
    // Null means that the action belongs to no analysis kind, so callers must test for it.
    return nullptr;
}

std::vector<std::string> MVAnalysisKindQueueLabels()
{
    std::vector<std::string> labels;
    // The labels come out in the order of the kind list, each as a string of its own.
    MVMainWindowAnalysisKinds::forEach([&]<typename Kind>() { labels.emplace_back(Kind::queueLabel()); });
    return labels;
}
