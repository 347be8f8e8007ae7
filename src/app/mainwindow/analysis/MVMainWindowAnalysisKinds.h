#pragma once

// The window's analysis kinds, each described once: its task and how it is made, its result
// store and how a track's results are found and discarded, the queue it runs on, the name its
// store is flushed under at quit, its commands in the main menu, its entry in the track table's
// menu and, for a kind stored beside the item, its button in the analysis row. Everything that
// is the same for every kind (the queues, the stores, the runs' state, the flush at quit, the
// commands' forwarding and validation, the menus, the resets) iterates over
// `MVMainWindowAnalysisKinds`; a new kind is one descriptor here and one entry in that list.
//
// A tempo result is written onto its playlist item (the item carries the tempo and meter); the
// other kinds' results are stored beside it, in their store only (`kStoredBesideItem`). GUI
// thread, except the task makers, whose tasks run on their kind's queue.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "analysis/common/MVAnalysisTask.h"
#include "analysis/common/MVBPMCacheStore.h"
#include "analysis/display/MVAnalysisDisplayTexts.h"
#include "analysis/key/MVKeyAnalysisResult.h"
#include "analysis/key/MVKeyCacheStore.h"
#include "analysis/loudness/MVLoudnessAnalysisResult.h"
#include "analysis/loudness/MVLoudnessCacheStore.h"
#include "analysis/tempo/MVBPMAnalysisResult.h"
#include "analysis/tempo/MVBPMAnalysisTask.h"
#include "app/delegate/MVMainMenu.h"
#include "app/mainwindow/analysis/MVMainWindowAnalysisRowViews.h"
#include "library/MVPlaylistItem.h"
#include "platform/MVURL.h"

class MVMainWindowAnalysisPresenter;

// A command of a kind: its main-menu item (in the order of the list, after the kinds before it)
// and the shortcut command that runs it; `perform` runs it on the selected track.
struct MVAnalysisKindCommand {
    MVMenuAction action = MVMenuAction::None;
    const char* chineseTitle = "";
    const char* englishTitle = "";
    const std::string* shortcutCommandIdentifier = nullptr;
    void (*perform)(MVMainWindowAnalysisPresenter& presenter) = nullptr;
};

// The track table menu's item of a kind: its title before any result, with one, and while the
// track's analysis runs.
struct MVAnalysisKindContextTitles {
    std::string idle;
    std::string again;
    std::string busy;
};

// What a kind's button in the analysis row shows in each state (titles in the interface
// language). Only kinds stored beside the item have one; the tempo's row is its own.
template <typename ResultPtr> struct MVAnalysisKindButtonTexts {
    std::string idleTitle;
    std::string (*progressTitle)(double progress) = nullptr;
    std::string (*progressHelp)(const std::optional<std::string>& phase, double progress) = nullptr;
    std::string (*resultTitle)(const ResultPtr& result) = nullptr;
    std::string (*resultHelp)(const ResultPtr& result) = nullptr;
    // A playable track without a result, and no playable track.
    std::string (*playableLabel)() = nullptr;
    std::string (*playableHelp)() = nullptr;
    std::string (*unplayableLabel)() = nullptr;
    std::string (*unplayableHelp)() = nullptr;
};

// ---- The kinds ----

struct MVTempoAnalysisKind {
    using Task = MVBPMAnalysisTask;
    using Result = MVBPMAnalysisResult;
    using ResultPtr = MVBPMAnalysisResultPtr;
    using Store = MVBPMCacheStore;
    using MakeTask = std::function<std::shared_ptr<Task>(const std::optional<MVURL>& url,
        const std::optional<std::string>& signature, int64_t channelIndex, int64_t meterNumerator,
        int64_t meterDenominator, const std::string& displayName, Task::ProgressHandler progress,
        Task::CompletionHandler completion)>;
    // What a tempo run keeps beyond every run's fields: the item and the playlist (by identifier)
    // it started from, and what the meter link shows meanwhile.
    struct RunExtras {
        std::optional<std::string> displayName;
        MVPlaylistItemPtr item;
        std::string playlistID;
        std::optional<std::string> meterButtonTitle;
        std::optional<std::string> meterButtonToolTip;
    };
    static constexpr bool kStoredBesideItem = false;
    static constexpr bool kChangesKeyResults = false;

    static const char* queueLabel() { return "com.morvane.player.bpm-analysis"; }
    static const char* storeName() { return "BPMAnalysisCache"; }
    static Store& sharedStore() { return Store::sharedStore(); }
    static const std::string& algorithmVersion();
    static MakeTask standardMaker();
    static std::string startingPhase();
    static std::vector<MVAnalysisKindCommand> commands();
    static MVAnalysisKindContextTitles contextTitles();
    // Keyed by the item's preferred meter ("" without an item).
    static std::string identityKey(const MVPlaylistItemPtr& item, const std::optional<MVURL>& url);
    static ResultPtr cachedResult(const MVPlaylistItemPtr& item, const std::optional<MVURL>& url, Store* store);
    // The item's own tempo counts as a result too.
    static bool hasResult(const MVPlaylistItemPtr& item, const std::optional<MVURL>& url, Store* store);
    // Every meter's entry.
    static void removeResults(Store& store, const std::optional<MVURL>& url,
        const std::optional<std::string>& signature, int64_t channelIndex);
};

// What makes a task of a kind stored beside the item for one item (the standard maker, or a
// test's); the tempo kind's also takes the meter asked for.
template <typename Task>
using MVStoredAnalysisKindMakeTask = std::function<std::shared_ptr<Task>(const std::optional<MVURL>& url,
    const std::optional<std::string>& signature, int64_t channelIndex, const std::string& displayName,
    typename Task::ProgressHandler progress, typename Task::CompletionHandler completion)>;

struct MVKeyAnalysisKind {
    using Task = MVAnalysisTask<MVKeyAnalysisResult>;
    using Result = MVKeyAnalysisResult;
    using ResultPtr = MVKeyAnalysisResultPtr;
    using Store = MVKeyCacheStore;
    using MakeTask = MVStoredAnalysisKindMakeTask<Task>;
    struct RunExtras { };
    static constexpr bool kStoredBesideItem = true;
    // A key result stored or discarded moves the waveform's key markers.
    static constexpr bool kChangesKeyResults = true;
    static constexpr QPointer<MVTempoActionButton> MVMainWindowAnalysisRowViews::*kButton
        = &MVMainWindowAnalysisRowViews::tempoKeyButton;

    static const char* queueLabel() { return "com.morvane.player.key-analysis"; }
    static const char* storeName() { return "KeyAnalysisCache"; }
    static Store& sharedStore() { return Store::sharedStore(); }
    static const std::string& algorithmVersion();
    static MakeTask standardMaker();
    static std::string startingPhase();
    static std::vector<MVAnalysisKindCommand> commands();
    static MVAnalysisKindContextTitles contextTitles();
    static MVAnalysisKindButtonTexts<ResultPtr> buttonTexts();
    static std::string identityKey(const MVPlaylistItemPtr& item, const std::optional<MVURL>& url);
    static ResultPtr cachedResult(const MVPlaylistItemPtr& item, const std::optional<MVURL>& url, Store* store);
    static bool hasResult(const MVPlaylistItemPtr& item, const std::optional<MVURL>& url, Store* store);
    static bool resultIsPresentable(const ResultPtr& result) { return result && result->hasKey(); }
    static void removeResults(Store& store, const std::optional<MVURL>& url,
        const std::optional<std::string>& signature, int64_t channelIndex);
    // What a finished run stores (any result), and what it says of one it cannot store.
    static bool resultIsStorable(const ResultPtr& result) { return result != nullptr; }
    static std::optional<std::string> unstorableResultText() { return std::nullopt; }
    static std::string failureText();
};

struct MVLoudnessAnalysisKind {
    using Task = MVAnalysisTask<MVLoudnessAnalysisResult>;
    using Result = MVLoudnessAnalysisResult;
    using ResultPtr = MVLoudnessAnalysisResultPtr;
    using Store = MVLoudnessCacheStore;
    using MakeTask = MVStoredAnalysisKindMakeTask<Task>;
    struct RunExtras { };
    static constexpr bool kStoredBesideItem = true;
    static constexpr bool kChangesKeyResults = false;
    static constexpr QPointer<MVTempoActionButton> MVMainWindowAnalysisRowViews::*kButton
        = &MVMainWindowAnalysisRowViews::tempoLoudnessButton;

    static const char* queueLabel() { return "com.morvane.player.loudness-analysis"; }
    static const char* storeName() { return "LoudnessAnalysisCache"; }
    static Store& sharedStore() { return Store::sharedStore(); }
    static const std::string& algorithmVersion();
    static MakeTask standardMaker();
    static std::string startingPhase();
    static std::vector<MVAnalysisKindCommand> commands();
    static MVAnalysisKindContextTitles contextTitles();
    static MVAnalysisKindButtonTexts<ResultPtr> buttonTexts();
    // "" also for an item that is not playable.
    static std::string identityKey(const MVPlaylistItemPtr& item, const std::optional<MVURL>& url);
    static ResultPtr cachedResult(const MVPlaylistItemPtr& item, const std::optional<MVURL>& url, Store* store);
    static bool hasResult(const MVPlaylistItemPtr& item, const std::optional<MVURL>& url, Store* store);
    static bool resultIsPresentable(const ResultPtr& result) { return result && result->hasMeasurement(); }
    static void removeResults(Store& store, const std::optional<MVURL>& url,
        const std::optional<std::string>& signature, int64_t channelIndex);
    static bool resultIsStorable(const ResultPtr& result) { return result && result->hasMeasurement(); }
    static std::optional<std::string> unstorableResultText();
    static std::string failureText();
};

// ---- The list, and what is made from it ----

template <typename... Kinds> struct MVAnalysisKindList {
    static constexpr size_t count = sizeof...(Kinds);
    // The kind's position in the list (the index of its queue, store and run).
    template <typename Kind> static constexpr size_t indexOf()
    {
        size_t index = 0;
        size_t found = count;
        ((std::is_same_v<Kind, Kinds> ? (found = index, ++index) : ++index), ...);
        return found;
    }
    // Calls `visit.template operator()<Kind>()` for each kind in order.
    template <typename Visit> static void forEach(Visit&& visit) { (visit.template operator()<Kinds>(), ...); }
    // Calls `visit.template operator()<Kind>()` for the kind at position `kind` only.
    template <typename Visit> static void forKind(size_t kind, Visit&& visit)
    {
        size_t index = 0;
        ((index++ == kind ? visit.template operator()<Kinds>() : void()), ...);
    }
    // True when `test.template operator()<Kind>()` is for any kind (stops at the first).
    template <typename Test> static bool any(Test&& test) { return (test.template operator()<Kinds>() || ...); }
    template <template <typename> class Of> using Tuple = std::tuple<Of<Kinds>...>;
};

// The window's kinds, in the order of the menus, the queues and the flush at quit.
using MVMainWindowAnalysisKinds = MVAnalysisKindList<MVTempoAnalysisKind, MVKeyAnalysisKind, MVLoudnessAnalysisKind>;

template <typename Kind> inline constexpr size_t MVAnalysisKindIndex = MVMainWindowAnalysisKinds::indexOf<Kind>();

// One run per kind: its task (none while none runs), the identity key of its track ("" or none:
// none runs), its phase and progress, and what its kind keeps besides.
template <typename Kind> struct MVAnalysisRun {
    std::shared_ptr<typename Kind::Task> task;
    std::optional<std::string> itemKey;
    std::optional<std::string> phaseText;
    double progress = 0;
    typename Kind::RunExtras extras;
};

// The window's runs, one per kind, and the tempo status shown for the track whose tempo run
// ended last (until the track's tempo is discarded or another tempo run starts).
struct MVMainWindowAnalysisTaskState {
    MVMainWindowAnalysisKinds::Tuple<MVAnalysisRun> runs;
    std::optional<std::string> bpmStatusOverrideItemKey;
    std::optional<std::string> bpmStatusOverrideText;

    template <typename Kind> MVAnalysisRun<Kind>& run() { return std::get<MVAnalysisKindIndex<Kind>>(runs); }
    template <typename Kind> const MVAnalysisRun<Kind>& run() const
    {
        return std::get<MVAnalysisKindIndex<Kind>>(runs);
    }
};

template <typename Kind> using MVAnalysisStorePointer = typename Kind::Store*;
template <typename Kind> using MVAnalysisTaskMaker = typename Kind::MakeTask;

// The result store of each kind the window reads and writes, in list order.
using MVMainWindowAnalysisStores = MVMainWindowAnalysisKinds::Tuple<MVAnalysisStorePointer>;
// The process-wide stores.
MVMainWindowAnalysisStores MVSharedAnalysisStores();
template <typename Kind> typename Kind::Store* MVAnalysisStoreOf(const MVMainWindowAnalysisStores& stores)
{
    return std::get<MVAnalysisKindIndex<Kind>>(stores);
}

// Makes the tasks (not started). The standard factory makes the real tasks; tests give tasks on
// stand-in analyzers that they step themselves.
struct MVMainWindowAnalysisTaskFactory {
    MVMainWindowAnalysisKinds::Tuple<MVAnalysisTaskMaker> makers;
    template <typename Kind> typename Kind::MakeTask& maker() { return std::get<MVAnalysisKindIndex<Kind>>(makers); }
    template <typename Kind> const typename Kind::MakeTask& maker() const
    {
        return std::get<MVAnalysisKindIndex<Kind>>(makers);
    }
    static MVMainWindowAnalysisTaskFactory standard();
};

// The kinds' commands in menu order, each with its kind's index; the one of an action (none for
// an action that is not an analysis command).
struct MVIndexedAnalysisKindCommand {
    size_t kind = 0;
    MVAnalysisKindCommand command;
};
const std::vector<MVIndexedAnalysisKindCommand>& MVAnalysisKindCommandTable();
const MVIndexedAnalysisKindCommand* MVAnalysisKindCommandForAction(MVMenuAction action);

// The kinds' queue labels, in list order.
std::vector<std::string> MVAnalysisKindQueueLabels();
