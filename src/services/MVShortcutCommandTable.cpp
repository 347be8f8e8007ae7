// The fixed table of commands that take keyboard shortcuts.

#include <array>

#include "foundation/MVLocalization.h"
#include "services/MVShortcutCommandDescriptor.h"
#include "services/MVShortcutManager.h"

// Defines the identifiers of shortcut commands and their categories, and turns a constant table of
// rows into the descriptors that the rest of the program reads. Each row joins an identifier, a
// category, an optional default shortcut and texts in Chinese and English; buildCommandDescriptors
// picks the language and creates the shortcut objects. MVShortcutManager calls it while it is
// constructed and keeps the result, so row order becomes the order in which key events are
// matched. Two free functions at the end handle the older identifiers that preset files may still
// carry. The strings are built at program start, so static initialisers elsewhere must not depend
// on them.
const std::string MVShortcutCategoryFileWindow = "fileWindow";
const std::string MVShortcutCategoryTransport = "transport";
const std::string MVShortcutCategoryVolume = "volume";
const std::string MVShortcutCategoryTools = "tools";
const std::string MVShortcutCategoryPlaylist = "playlist";
const std::string MVShortcutCategoryTrackAnalysis = "trackAnalysis";

// These texts are the keys of the assignment map, and preset files name commands by them, so
// changing one cuts a user's saved entry off from its command unless the old text is mapped, as is
// done for the two shuttle identifiers below.
const std::string MVShortcutCommandOpenFile = "file.open";
const std::string MVShortcutCommandOpenSettings = "window.settings";
const std::string MVShortcutCommandCheckForUpdates = "window.checkForUpdates";
const std::string MVShortcutCommandQuitApplication = "app.quit";
const std::string MVShortcutCommandTogglePlayback = "transport.playPause";
const std::string MVShortcutCommandPreviousTrack = "transport.previous";
const std::string MVShortcutCommandNextTrack = "transport.next";
const std::string MVShortcutCommandRewindJump = "transport.rewindJump";
const std::string MVShortcutCommandForwardJump = "transport.forwardJump";
const std::string MVShortcutCommandToggleTuningFork = "transport.tuningFork";
const std::string MVShortcutCommandCyclePlaylistPlaybackMode = "transport.cyclePlaylistMode";
const std::string MVShortcutCommandToggleMute = "volume.mute";
const std::string MVShortcutCommandToggleGainLock = "volume.gainLock";
const std::string MVShortcutCommandCycleAppearanceMode = "tools.cycleAppearance";
const std::string MVShortcutCommandOpenMatrixRouting = "tools.matrixRouting";
const std::string MVShortcutCommandToggleVideoWindow = "tools.toggleVideoWindow";
const std::string MVShortcutCommandFocusSearch = "tools.focusSearch";
const std::string MVShortcutCommandCreatePlaylist = "playlist.create";
const std::string MVShortcutCommandRenamePlaylist = "playlist.rename";
const std::string MVShortcutCommandDeletePlaylist = "playlist.delete";
const std::string MVShortcutCommandAddTracksToPlaylist = "playlist.addTracks";
// The prefix does not decide the category: the "track." and "analysis." commands both sit under
// TrackAnalysis, just as "file.", "window." and "app." share FileWindow. The row's category field
// is what counts.
const std::string MVShortcutCommandRevealSelectedTrack = "track.reveal";
const std::string MVShortcutCommandRemoveSelectedTrack = "track.remove";
const std::string MVShortcutCommandQueueSelectedTrackNext = "track.queueNext";
const std::string MVShortcutCommandAnalyzeBPM = "analysis.bpm";
const std::string MVShortcutCommandToggleMeter = "analysis.meter";
const std::string MVShortcutCommandAnalyzeKey = "analysis.key";
const std::string MVShortcutCommandAnalyzeLoudness = "analysis.loudness";

// Neither has a row in the table, so looking up a descriptor for one of them finds nothing; it has
// to pass through the canonical mapping first.
const std::string MVShortcutCommandVideoShuttleBackward = "transport.videoShuttleBackward";
const std::string MVShortcutCommandVideoShuttleForward = "transport.videoShuttleForward";

namespace {

constexpr uint64_t kCommand = MVShortcutModifierCommand;
// Modifiers are bits joined with OR, so the same character can serve several commands: "m" with
// kCommand mutes, while "m" with kShiftCommand cycles the playlist mode.
constexpr uint64_t kShiftCommand = MVShortcutModifierShift | MVShortcutModifierCommand;
constexpr uint64_t kOptionCommand = MVShortcutModifierOption | MVShortcutModifierCommand;

// The numeric value of each enumerator is an index into the categories array in
// buildCommandDescriptors. Adding or moving one here means making the same change there, or
// commands appear under the wrong heading.
enum class Category { FileWindow, Transport, Volume, Tools, Playlist, TrackAnalysis };

// One command of the table. The array of rows has a fixed length of 28: an extra row does not
// compile, but a removed row with the length left alone leaves a zeroed last element, whose null
// identifier would be dereferenced when the descriptors are built. Defaults must differ from row
// to row, because defaultAssignments copies them without looking for conflicts.
struct Row {
    // Refers to one of the constants above instead of repeating its text, so the table and the
    // code that uses the constant cannot drift apart. Must not be null.
    const std::string* identifier;
    Category category;
    const char* defaultCharacters; // null: no default
    uint64_t defaultModifiers;
    // Zero doubles as the "no key code" mark, so a key whose real code is 0 can only be given by
    // its character here. The two arrow keys are the rows that set it, with 123 and 124.
    uint16_t defaultKeyCode; // 0: the default has no key code
    // Chinese stands before English for both the title and the detail, the order in which
    // MVLocalizedPair is given them.
    const char* titleChinese;
    const char* titleEnglish;
    const char* detailChinese;
    const char* detailEnglish;
};

// clang-format off
const std::array<Row, 28> kRows = {{
    {&MVShortcutCommandOpenFile, Category::FileWindow, "o", kCommand, 0, "打开文件", "Open File",
        "选择音频或视频文件加入当前歌单。", "Choose media files and add them to the current playlist."},
    {&MVShortcutCommandOpenSettings, Category::FileWindow, ",", kCommand, 0, "打开设置", "Open Settings",
        "打开设置窗口。", "Open the settings window."},
    {&MVShortcutCommandCheckForUpdates, Category::FileWindow, nullptr, 0, 0, "检查更新", "Check for Updates",
        "检查是否有新版本。", "Check whether a new version is available."},
    {&MVShortcutCommandQuitApplication, Category::FileWindow, "q", kCommand, 0, "退出应用", "Quit App",
        "退出 Morvane。", "Quit Morvane."},
    {&MVShortcutCommandTogglePlayback, Category::Transport, " ", 0, 0, "播放 / 暂停", "Play / Pause",
        "切换当前音频播放状态。", "Toggle playback for the current track."},
    {&MVShortcutCommandPreviousTrack, Category::Transport, "[", kCommand, 0, "上一首", "Previous Track",
        "播放上一首可播放音频。", "Play the previous playable track."},
    {&MVShortcutCommandNextTrack, Category::Transport, "]", kCommand, 0, "下一首", "Next Track",
        "播放下一首可播放音频。", "Play the next playable track."},
    {&MVShortcutCommandRewindJump, Category::Transport, "\uF702", 0, 123, "左键后退 / 长按快退",
        "Left Transport / Hold to Reverse",
        "点按按设置里的秒数向后跳转；按住则以 3 倍速向后预听，松开停在当前位置。",
        "Tap to jump backward by the configured seek amount; hold to preview backward at 3x and stop at the reached position when released."},
    {&MVShortcutCommandForwardJump, Category::Transport, "\uF703", 0, 124, "右键前进 / 长按快进",
        "Right Transport / Hold to Forward",
        "点按按设置里的秒数向前跳转；按住则以 3 倍速向前预听，松开停在当前位置。",
        "Tap to jump forward by the configured seek amount; hold to preview forward at 3x and stop at the reached position when released."},
    {&MVShortcutCommandToggleTuningFork, Category::Transport, "t", kShiftCommand, 0, "播放 / 停止音叉",
        "Play / Stop Tuning Fork", "播放或停止内置音叉参考音。", "Play or stop the bundled tuning-fork reference tone."},
    {&MVShortcutCommandCyclePlaylistPlaybackMode, Category::Transport, "m", kShiftCommand, 0, "切换歌单播放模式",
        "Cycle Playlist Playback Mode", "循环切换当前歌单的播放模式。", "Cycle the selected playlist playback mode."},
    {&MVShortcutCommandToggleMute, Category::Volume, "m", kCommand, 0, "静音 / 取消静音", "Mute / Unmute",
        "切换播放器音量静音。", "Toggle player mute."},
    {&MVShortcutCommandToggleGainLock, Category::Volume, "g", kShiftCommand, 0, "锁定 / 解锁增益",
        "Lock / Unlock Gain", "切换增益锁。", "Toggle the gain lock."},
    {&MVShortcutCommandCycleAppearanceMode, Category::Tools, "l", kShiftCommand, 0, "切换界面主题",
        "Cycle Interface Theme", "在跟随系统、白天、黑夜、自定义之间切换。",
        "Cycle system, light, dark, and custom appearance modes."},
    {&MVShortcutCommandOpenMatrixRouting, Category::Tools, "r", kShiftCommand, 0, "打开矩阵路由",
        "Open Matrix Routing", "打开设置里的音频矩阵。", "Open the audio matrix settings."},
    {&MVShortcutCommandToggleVideoWindow, Category::Tools, "v", kShiftCommand, 0, "显示 / 隐藏视频窗口",
        "Show / Hide Video Window", "当前音频包含视频时，显示或隐藏独立视频窗口。",
        "Show or hide the detached video window when the current media has video."},
    {&MVShortcutCommandFocusSearch, Category::Tools, "f", kCommand, 0, "聚焦搜索框", "Focus Search",
        "把键盘焦点切到主页面搜索框。", "Move keyboard focus to the main-window search field."},
    {&MVShortcutCommandCreatePlaylist, Category::Playlist, "n", kShiftCommand, 0, "新建歌单", "New Playlist",
        "创建一个新的保存歌单。", "Create a new saved playlist."},
    {&MVShortcutCommandRenamePlaylist, Category::Playlist, nullptr, 0, 0, "重命名歌单", "Rename Playlist",
        "重命名当前歌单。", "Rename the selected playlist."},
    {&MVShortcutCommandDeletePlaylist, Category::Playlist, nullptr, 0, 0, "删除歌单", "Delete Playlist",
        "删除当前保存歌单。", "Delete the selected saved playlist."},
    {&MVShortcutCommandAddTracksToPlaylist, Category::Playlist, "a", kShiftCommand, 0, "向歌单加入音频",
        "Add Audio to Playlist", "向当前歌单添加文件。", "Add files to the selected playlist."},
    // The file manager stands where the other desktop names its own.
    {&MVShortcutCommandRevealSelectedTrack, Category::TrackAnalysis, "r", kCommand, 0, "打开当前音频位置",
        "Reveal Selected Audio", "在文件管理器中定位当前选中音频。", "Reveal the selected audio in the file manager."},
    {&MVShortcutCommandRemoveSelectedTrack, Category::TrackAnalysis, nullptr, 0, 0, "从歌单移除当前音频",
        "Remove Selected Audio", "从当前歌单移除选中音频。", "Remove the selected audio from the current playlist."},
    {&MVShortcutCommandQueueSelectedTrackNext, Category::TrackAnalysis, "n", kOptionCommand, 0, "下一首播放当前音频",
        "Play Selected Audio Next", "把选中音频排到下一首。", "Queue the selected audio as the next track."},
    {&MVShortcutCommandAnalyzeBPM, Category::TrackAnalysis, "b", kShiftCommand, 0, "BPM 分析", "Analyze BPM",
        "分析当前选中音频的 BPM。", "Analyze BPM for the selected audio."},
    {&MVShortcutCommandToggleMeter, Category::TrackAnalysis, "b", kOptionCommand, 0, "切换当前音频拍号",
        "Toggle Selected Audio Meter", "在 3/4 与 4/4 之间切换并重新分析。", "Toggle 3/4 and 4/4 and re-analyze."},
    {&MVShortcutCommandAnalyzeKey, Category::TrackAnalysis, "k", kShiftCommand, 0, "KEY 测调", "Analyze Key",
        "分析当前选中音频的调性。", "Analyze key for the selected audio."},
    {&MVShortcutCommandAnalyzeLoudness, Category::TrackAnalysis, "u", kShiftCommand, 0, "响度测量",
        "Analyze Loudness", "测量当前选中音频响度。", "Analyze loudness for the selected audio."},
}};
// clang-format on

} // namespace

// Walks the rows in order and makes one descriptor for each. The texts are chosen during this call
// and stored as plain strings, so descriptors built earlier keep their language after a switch;
// new texts need a new call. It is static and touches no manager state, which lets the constructor
// use it in its initialiser list.
std::vector<MVShortcutCommandDescriptor> MVShortcutManager::buildCommandDescriptors()
{
    // Built once per call, outside the loop, so that each category title is looked up a single
    // time and then copied into its commands. The order must follow the Category enum.
    const std::array<std::pair<const std::string*, std::string>, 6> categories = {{
        {&MVShortcutCategoryFileWindow, MVLocalizedPair("文件与窗口", "File & Window")},
        {&MVShortcutCategoryTransport, MVLocalizedPair("播放控制", "Transport")},
        {&MVShortcutCategoryVolume, MVLocalizedPair("音量与增益", "Volume & Gain")},
        {&MVShortcutCategoryTools, MVLocalizedPair("外观与工具", "Appearance & Tools")},
        {&MVShortcutCategoryPlaylist, MVLocalizedPair("歌单", "Playlist")},
        {&MVShortcutCategoryTrackAnalysis, MVLocalizedPair("当前音频分析", "Current Audio Analysis")},
    }};
    std::vector<MVShortcutCommandDescriptor> descriptors;
    descriptors.reserve(kRows.size());
    for (const Row& row : kRows) {
        std::optional<MVKeyboardShortcut> defaultShortcut;
        if (row.defaultCharacters != nullptr) {
            defaultShortcut = row.defaultKeyCode != 0 ? MVKeyboardShortcut::shortcutWithKeyCode(
                                  row.defaultKeyCode, row.defaultCharacters, row.defaultModifiers)
                                                      : MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers(
                                                          row.defaultCharacters, row.defaultModifiers);
        }
        // Category::Tools has the value 3 and so picks the fourth entry, "tools" with its title.
        // The index is not checked.
        const auto& category = categories[static_cast<size_t>(row.category)];
        descriptors.emplace_back(*row.identifier, *category.first, category.second,
            MVLocalizedPair(row.titleChinese, row.titleEnglish), MVLocalizedPair(row.detailChinese, row.detailEnglish),
            std::move(defaultShortcut));
    }
    return descriptors;
}

// Compares the whole text exactly, so "transport.videoShuttleBackward" becomes
// "transport.rewindJump" while an unknown "foo" comes back as "foo". The result is therefore not
// proof that the command exists; the caller still has to look it up. Mapping a result again
// changes nothing.
std::string MVShortcutCanonicalCommandIdentifierForPresetIdentifier(const std::optional<std::string>& identifier)
{
    if (!identifier) {
        return {};
    }
    if (*identifier == MVShortcutCommandVideoShuttleBackward) {
        return MVShortcutCommandRewindJump;
    }
    if (*identifier == MVShortcutCommandVideoShuttleForward) {
        return MVShortcutCommandForwardJump;
    }
    return *identifier;
}

// Ask this about the identifier as the file spells it. After the canonical mapping the answer is
// false, since the jump identifiers that replace the legacy ones do not match.
bool MVShortcutCommandIdentifierIsLegacyDirectionalShuttle(const std::string& identifier)
{
    return identifier == MVShortcutCommandVideoShuttleBackward || identifier == MVShortcutCommandVideoShuttleForward;
}
