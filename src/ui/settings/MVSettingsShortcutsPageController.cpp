// The Shortcuts page: every bindable command with its key combination in a recorder, grouped
// by category; recording (with the question when another command holds the combination),
// clearing, resetting one or all, and exchanging preset files. The shortcut manager is the
// only source of truth: the page edits through it and mirrors its change notification.

#include "ui/settings/MVSettingsShortcutsPageController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/MVBidiIsolation.h"
#include "foundation/MVLibraryErrorDetail.h"
#include "foundation/MVLocalization.h"
#include "services/MVShortcutManager.h"
#include "ui/controls/MVCommitOnClickWindow.h"
#include "ui/controls/MVShortcutRecorderControl.h"
#include "ui/settings/MVSettingsShortcutsPage.h"
#include "ui/settings/MVSettingsViews.h"

namespace {

// The recorder (142), a gap of 8 and the button (52) make up the 202 of the controls. With the 286
// of the text column that is 488, which leaves 32 of the row's 520 between them.
constexpr int kRowWidth = 520;
constexpr int kTextColumnWidth = 286;
constexpr int kControlsWidth = 202;
constexpr int kRecorderWidth = 142;
constexpr int kRecorderHeight = 28;
constexpr int kDefaultButtonWidth = 52;

} // namespace

MVSettingsShortcutsPageController::MVSettingsShortcutsPageController(
    MVSettingsPageHost& host, MVShortcutManager* shortcutManager)
    : MVSettingsPageController(MVSettingsSection::Shortcuts, host)
    , m_shortcutManager(shortcutManager)
{
    // The same method also answers the manager's change notification, so a requested sync and a
    // change made elsewhere refresh the recorders in one way.
    addSyncOperation("syncShortcutControls", [this] { syncShortcutControls(); });
}

void MVSettingsShortcutsPageController::observePreferenceNotifications()
{
    // Successful edits and resets of a single shortcut do not sync by themselves; the page shows
    // their result through this notification.
    observe(MVShortcutAssignmentsDidChangeNotification, [this](const MVNotification&) { syncShortcutControls(); });
}

bool MVSettingsShortcutsPageController::acceptsDroppedFileURL(const MVURL& url) const
{
    return MVShortcutManager::isShortcutPresetFileURL(url);
}

void MVSettingsShortcutsPageController::applyDroppedFileURL(const MVURL& url)
{
    // A drop that succeeds stays quiet, while a failure still raises an alert; the returned flag
    // is not needed here.
    applyShortcutPresetFromURL(url, false);
}

MVShortcutManager& MVSettingsShortcutsPageController::shortcutManager() const
{
    // Falls back on every call, so the other methods can take a reference and need no null check.
    return m_shortcutManager != nullptr ? *m_shortcutManager : MVShortcutManager::sharedManager();
}

// Builds the page from top to bottom: the explanation, the preset buttons, the storage path, then
// one block of rows for each category group. The rows are made without key combinations; the sync
// near the end fills them in.
QWidget* MVSettingsShortcutsPageController::buildView()
{
    MVShortcutManager& manager = shortcutManager();
    // The library is made ready before its directory is shown below; import, export and loading
    // the default preset make the same call before they use its paths.
    manager.ensureShortcutLibraryReady();

    std::vector<QWidget*> content;
    content.push_back(bodyLabelWithString(
        MVLocalizedPair("快捷键只在 Morvane 位于最前面、主窗口或视频窗口为当前窗口时触发，不会注册系统全局热键。"
                        "点一个快捷键框后直接按下新组合；按 Delete 清空，按 Esc 取消。",
            "Shortcuts fire only while Morvane is frontmost and either the main window or the video window is key. "
            "Click a shortcut field and press a new combination; press Delete to clear or Esc to cancel.")));

    auto* buttonRow = new QWidget;
    auto* buttonLayout = new QHBoxLayout(buttonRow);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->setSpacing(10);
    // Takes the action as a member function pointer, so every button shares one connection
    // pattern. With this page as the context object, Qt drops the connection when the page is
    // destroyed.
    const auto addButton = [&](const std::string& title, void (MVSettingsShortcutsPageController::*action)()) {
        auto* button = new QPushButton(QString::fromStdString(title));
        connect(button, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
        buttonLayout->addWidget(button, 0, Qt::AlignVCenter);
        return button;
    };
    addButton(MVLocalizedPair("导入预设", "Import Preset"), &MVSettingsShortcutsPageController::importShortcutPreset);
    addButton(MVLocalizedPair("导出当前", "Export Current"), &MVSettingsShortcutsPageController::exportShortcutPreset);
    // Loads the preset without asking first, unlike Reset All, which puts a question before it
    // acts.
    addButton(MVLocalizedPair("加载 Default", "Load Default"),
        &MVSettingsShortcutsPageController::applyDefaultShortcutPreset);
    // Kept in a QPointer so that later syncs can reach the button, and so that the pointer turns
    // null when the button is destroyed.
    m_resetAllShortcutsButton = addButton(MVLocalizedPair("全部恢复默认", "Reset All"),
        &MVSettingsShortcutsPageController::resetAllShortcutsButtonClicked);
    buttonLayout->addStretch(1);
    content.push_back(buttonRow);

    content.push_back(bodyLabelWithString(
        MVFormatStringWith("%@\n%@", MVLocalizedPair("快捷键预设文件会保存在：", "Shortcut presets are stored in:"),
            MVLeftToRightIsolated(manager.shortcutLibraryDirectoryURL().path()))));
    content.push_back(separatorLine());

    // Filled by the row builder and moved into the member once all rows exist, so recorders of a
    // view built earlier drop out of the map together.
    std::map<std::string, QPointer<MVShortcutRecorderControl>> recorders;
    // The table in today's language (the manager keeps the texts of its creation).
    const std::vector<MVShortcutCommandDescriptor> descriptors = MVShortcutManager::buildCommandDescriptors();
    // The groups hold indexes into this very vector, so it must stay unchanged and in the same
    // order while the rows are built.
    const std::vector<MVSettingsShortcutGroup> groups = MVSettingsShortcutGroupsForDescriptors(descriptors);
    for (size_t g = 0; g < groups.size(); ++g) {
        // The first group needs no line of its own, because one was already added under the
        // storage path.
        if (g != 0) {
            content.push_back(separatorLine());
        }
        auto* title = new QLabel(QString::fromStdString(groups[g].title));
        title->setTextFormat(Qt::PlainText);
        title->setFont(MVSettingsFont(14, QFont::DemiBold));
        content.push_back(title);
        auto* stack = new QWidget;
        auto* rows = new QVBoxLayout(stack);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(8);
        rows->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        for (size_t index : groups[g].descriptorIndexes) {
            rows->addWidget(shortcutCommandRowViewForDescriptor(descriptors[index], recorders), 0, Qt::AlignLeft);
        }
        content.push_back(stack);
    }
    m_shortcutRecorderControlsByCommandIdentifier = std::move(recorders);
    // Must follow the move, since the sync walks the member map; before it, the new recorders
    // would be left without their shortcuts.
    syncShortcutControls();
    return pageContainerWithArrangedSubviews(content);
}

static int mv_pushButtonWidthForText(const QPushButton* button)
{
    // The text and the style's margins, without the style's minimum width for a dialog button.
    const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    // Margin and frame count once for each side: a 40 pixel text with a margin of 6 and a frame of
    // 2 needs 40 + 2 * 8 = 56.
    return button->fontMetrics().horizontalAdvance(button->text()) + 2 * (margin + frame);
}

// Builds one row and enters its recorder in the map the caller passes, not in the member. The row
// has no parent yet; the caller's layout gives it one.
QWidget* MVSettingsShortcutsPageController::shortcutCommandRowViewForDescriptor(
    const MVShortcutCommandDescriptor& descriptor,
    std::map<std::string, QPointer<MVShortcutRecorderControl>>& recordersByCommandIdentifier)
{
    auto* row = new QWidget;
    row->setFixedWidth(kRowWidth);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    // "Default" as wide as the language's word needs (52 at least); the text column gives up what
    // it takes beyond 52, and its texts wrap within what is left.
    auto* reset = new QPushButton(QString::fromStdString(MVLocalizedPair("默认", "Default")));
    // The font has to be set before the width is measured, because the measurement uses the
    // button's font metrics.
    reset->setFont(MVSettingsFont(11, QFont::Normal));
    const int resetWidth = std::max(kDefaultButtonWidth, mv_pushButtonWidthForText(reset));
    // What the button gains the text loses, so the row's width holds: a button of 70 leaves 286 -
    // 18 = 268 for the text.
    const int textWidth = kTextColumnWidth - (resetWidth - kDefaultButtonWidth);

    // The text column: the title over the detail, at most 286 wide.
    auto* textColumn = new QWidget;
    textColumn->setObjectName(QStringLiteral("shortcutTextColumn"));
    textColumn->setMaximumWidth(textWidth);
    textColumn->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* textLayout = new QVBoxLayout(textColumn);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(3);
    auto* title = new QLabel(QString::fromStdString(descriptor.title()));
    title->setTextFormat(Qt::PlainText);
    title->setFont(MVSettingsFont(13, QFont::Medium));
    // One line where it fits; a longer title wraps in the column rather than being cut.
    if (title->fontMetrics().horizontalAdvance(title->text()) > textWidth) {
        title->setWordWrap(true);
        title->setFixedWidth(textWidth);
    }
    auto* detail = new MVSettingsWrappingLabel(QString::fromStdString(descriptor.detail()));
    detail->setFont(MVSettingsFont(12, QFont::Normal));
    detail->setForegroundRole(QPalette::PlaceholderText);
    MVSettingsGiveWrappingWidth(detail, textWidth);
    textLayout->addWidget(title, 0, Qt::AlignLeft);
    textLayout->addWidget(detail, 0, Qt::AlignLeft);
    // A hidden label takes no room in a Qt layout, so a command without detail is centred on its
    // title alone.
    if (descriptor.detail().empty()) {
        detail->hide();
    }
    layout->addWidget(textColumn, 0, Qt::AlignVCenter);

    // The spacer takes the free width.
    layout->addStretch(1);

    // The controls: the recorder and "Default", 202 wide together, wider where the language's
    // "Default" needs more than 52.
    auto* controls = new QWidget;
    auto* controlsLayout = new QHBoxLayout(controls);
    controlsLayout->setContentsMargins(0, 0, 0, 0);
    controlsLayout->setSpacing(8);
    auto* recorder = new MVShortcutRecorderControl;
    recorder->setFixedSize(kRecorderWidth, kRecorderHeight);
    // The identifier is the recorder's only link to its command; shortcutRecorderValueChanged
    // reads it back to know what to change.
    recorder->setCommandIdentifier(descriptor.identifier());
    connect(recorder, &MVShortcutRecorderControl::beepRequested, this, [this] { beep(); });
    // Capturing the raw pointer holds up because the recorder is also the sender: the connection
    // ends when it is destroyed.
    connect(recorder, &MVShortcutRecorderControl::userChangedShortcut, this,
        [this, recorder] { shortcutRecorderValueChanged(*recorder); });
    // The object name carries the command identifier to resetShortcutButtonClicked, which has no
    // other way to tell the rows apart. Renaming the button would break its reset.
    reset->setObjectName(QString::fromStdString(descriptor.identifier()));
    reset->setFixedWidth(resetWidth);
    // Widens the group by the button's extra width, so the recorder keeps its 142: a button of 70
    // gives 202 - 52 + 70 = 220.
    controls->setFixedWidth(kControlsWidth - kDefaultButtonWidth + resetWidth);
    connect(reset, &QPushButton::clicked, this, [this, reset] { resetShortcutButtonClicked(reset); });
    controlsLayout->addWidget(recorder, 0, Qt::AlignVCenter);
    controlsLayout->addWidget(reset, 0, Qt::AlignVCenter);
    layout->addWidget(controls, 0, Qt::AlignVCenter);

    // One recorder per identifier: a second row with the same identifier would take the first
    // one's place here, and syncs would no longer reach the first.
    recordersByCommandIdentifier[descriptor.identifier()] = recorder;
    return row;
}

// Copies in one direction, from the manager to the recorders. That also makes it the way to undo a
// recording that was cancelled or refused, as the manager still holds the earlier shortcut.
void MVSettingsShortcutsPageController::syncShortcutControls()
{
    MVShortcutManager& manager = shortcutManager();
    for (auto& [identifier, recorder] : m_shortcutRecorderControlsByCommandIdentifier) {
        // The pointer is null once its widget has been destroyed, for instance with an old view,
        // and such an entry is skipped.
        if (recorder) {
            recorder->setShortcut(manager.shortcutForCommandIdentifier(identifier));
        }
    }
    if (m_resetAllShortcutsButton) {
        // The button stays available whatever the shortcuts are, even when they already match the
        // defaults.
        m_resetAllShortcutsButton->setEnabled(true);
    }
}

// Runs after the user has changed a recorder, so the control already shows the new value while the
// manager still has the old one. It looks for a holder, asks if there is one, then stores the
// value; each way out without storing it syncs the recorders back.
void MVSettingsShortcutsPageController::shortcutRecorderValueChanged(MVShortcutRecorderControl& recorder)
{
    const std::string identifier = recorder.commandIdentifier();
    if (identifier.empty()) {
        return;
    }
    MVShortcutManager& manager = shortcutManager();
    // May hold no value, as after clearing the field; that goes through the same checks and is
    // stored as no shortcut.
    const std::optional<MVKeyboardShortcut> shortcut = recorder.shortcut();
    bool replacing = false;
    // Titles in today's language.
    const std::vector<MVShortcutCommandDescriptor> descriptors = MVShortcutManager::buildCommandDescriptors();
    const auto titleOf = [&descriptors](const std::string& command) {
        for (const MVShortcutCommandDescriptor& descriptor : descriptors) {
            if (descriptor.identifier() == command) {
                return descriptor.title();
            }
        }
        // An identifier missing from the table gives an empty title. It still counts as a holder
        // below, since the test is whether the optional has a value, not whether the text is
        // empty.
        return std::string();
    };
    // Another command's key, or one a menu item or a window owns (Close Window's Ctrl+W).
    std::optional<std::string> holderTitle;
    // Commands are asked first; the reserved owners are consulted only when no other command holds
    // the combination.
    if (std::optional<std::string> holder = manager.conflictingCommandIdentifierForShortcut(shortcut, identifier)) {
        holderTitle = titleOf(*holder);
    } else {
        holderTitle = manager.reservedShortcutOwnerTitle(shortcut);
    }
    if (holderTitle) {
        MVSettingsAlert question;
        question.style = MVSettingsAlert::Style::Warning;
        question.message = MVLocalizedPair("快捷键已被占用", "Shortcut Already Used");
        question.informativeText
            = MVLocalizedFormat("“%@”已经分配给“%@”。要把这个快捷键改给“%@”，并清除原功能的快捷键吗？",
                "“%@” is already assigned to “%@”. Give it to “%@” and clear the previous command?",
                shortcut ? shortcut->displayString() : std::string(), *holderTitle, titleOf(identifier));
        question.buttons = {MVLocalizedPair("取消", "Cancel"), MVLocalizedPair("给当前功能", "Use Here")};
        // The result is the index of the button: Cancel is 0 and Use Here is 1. Anything other
        // than 1 counts as a refusal, so reordering the buttons means changing this test too.
        if (runAlert(question) != 1) {
            syncShortcutControls();
            return;
        }
        // Tells the manager that the user agreed to take the shortcut over; without a conflict the
        // flag stays false.
        replacing = true;
    }
    MVError error;
    if (!manager.setShortcut(shortcut, identifier, replacing, &error)) {
        presentShortcutError(error, MVLocalizedPair("快捷键设置失败", "Shortcut update failed"));
        // The recorder still shows the rejected combination, so it is set back to what the manager
        // holds.
        syncShortcutControls();
    }
}

void MVSettingsShortcutsPageController::resetShortcutButtonClicked(QPushButton* button)
{
    // A null button and a button without a name both end as an empty identifier, and nothing is
    // reset.
    const std::string identifier = button != nullptr ? button->objectName().toStdString() : std::string();
    if (identifier.empty()) {
        return;
    }
    MVError error;
    // A failure needs no sync, because the click left the recorder untouched and it still shows
    // the stored shortcut.
    if (!shortcutManager().resetShortcutForCommandIdentifier(identifier, &error)) {
        presentShortcutError(error, MVLocalizedPair("恢复快捷键失败", "Failed to reset shortcut"));
    }
}

void MVSettingsShortcutsPageController::resetAllShortcutsButtonClicked()
{
    MVSettingsAlert question;
    question.style = MVSettingsAlert::Style::Warning;
    question.message = MVLocalizedPair("恢复默认快捷键？", "Restore Default Shortcuts?");
    question.informativeText = MVLocalizedPair(
        "这会把所有快捷键恢复成 Default 预设。", "This restores all shortcuts to the Default preset.");
    question.buttons = {MVLocalizedPair("恢复默认", "Restore Defaults"), MVLocalizedPair("取消", "Cancel")};
    // Here the confirming button comes first, so 0 means go ahead, the reverse of the order in the
    // conflict question.
    if (runAlert(question) != 0) {
        return;
    }
    MVError error;
    if (!shortcutManager().resetAllShortcutsToDefaults(&error)) {
        presentShortcutError(error, MVLocalizedPair("恢复默认快捷键失败", "Failed to restore default shortcuts"));
    }
}

// The common path for the import button, a dropped file and Load Default; only the import button
// asks for the success alert. Returns false after showing the error when the manager could not
// import or apply the file.
bool MVSettingsShortcutsPageController::applyShortcutPresetFromURL(const MVURL& url, bool showSuccessAlert)
{
    const MVResult<MVURL> applied = shortcutManager().importAndApplyPresetAtURL(url);
    if (!applied.ok()) {
        presentShortcutError(applied.error(), MVLocalizedPair("导入快捷键预设失败", "Failed to import shortcut preset"),
            MVLocalizedPair("预设文件无法读取。", "The preset file could not be read."));
        return false;
    }
    // Refreshes the recorders before the alert, so the new shortcuts are already on the page while
    // the alert is up.
    syncShortcutControls();
    if (showSuccessAlert) {
        MVSettingsAlert report;
        report.style = MVSettingsAlert::Style::Informational;
        report.message = MVLocalizedPair("快捷键预设已导入", "Shortcut preset imported");
        // Shows the URL the manager returned, which need not be the one passed in.
        report.informativeText = MVFormatStringWith("%@\n%@",
            MVLocalizedPair("当前快捷键已经按预设更新。", "Current shortcuts were updated from the preset."),
            MVLeftToRightIsolated(applied.value().path()));
        report.buttons = {MVLocalizedPair("好", "OK")};
        runAlert(report);
    }
    return true;
}

void MVSettingsShortcutsPageController::importShortcutPreset()
{
    MVShortcutManager& manager = shortcutManager();
    manager.ensureShortcutLibraryReady();
    MVSettingsFilePanel panel;
    panel.kind = MVSettingsFilePanel::Kind::Open;
    panel.title = MVLocalizedPair("导入快捷键预设", "Import Shortcut Preset");
    panel.message = MVLocalizedPair("选择一个快捷键预设文件。", "Choose a shortcut preset file.");
    panel.directory = manager.shortcutLibraryDirectoryURL();
    // None means that no file was chosen; the method then ends without a message.
    const std::optional<MVURL> chosen = runFilePanel(panel);
    if (chosen) {
        applyShortcutPresetFromURL(*chosen, true);
    }
}

void MVSettingsShortcutsPageController::applyDefaultShortcutPreset()
{
    MVShortcutManager& manager = shortcutManager();
    manager.ensureShortcutLibraryReady();
    // The default preset takes the same route as an imported file, so a read failure is reported
    // in the same way.
    applyShortcutPresetFromURL(manager.defaultPresetFileURL(), false);
}

void MVSettingsShortcutsPageController::exportShortcutPreset()
{
    MVShortcutManager& manager = shortcutManager();
    manager.ensureShortcutLibraryReady();
    MVSettingsFilePanel panel;
    panel.kind = MVSettingsFilePanel::Kind::Save;
    panel.title = MVLocalizedPair("导出快捷键预设", "Export Shortcut Preset");
    panel.message = MVLocalizedPair(
        "把当前快捷键导出为可分享的预设文件。", "Export current shortcuts as a shareable preset file.");
    panel.directory = manager.shortcutLibraryDirectoryURL();
    panel.proposedName = MVFormatStringWith("Morvane Shortcuts.%@", MVShortcutPresetFileExtension);
    panel.allowedExtension = MVShortcutPresetFileExtension;
    std::optional<MVURL> chosen = runFilePanel(panel);
    if (!chosen) {
        return;
    }
    // Adds the extension only when the name has none: "keys" gets it, while "keys.txt" keeps its
    // own. The path is rebuilt before writing, so the report below names the file actually
    // written.
    if (chosen->pathExtension().empty()) {
        chosen = MVURL::fileURLWithPath(chosen->path() + "." + MVShortcutPresetFileExtension);
    }
    MVError error;
    if (!manager.writeCurrentPresetToURL(*chosen, &error)) {
        presentShortcutError(error, MVLocalizedPair("导出快捷键预设失败", "Failed to export shortcut preset"),
            MVLocalizedPair("预设文件无法写入。", "The preset file could not be written."));
        return;
    }
    MVSettingsAlert report;
    report.style = MVSettingsAlert::Style::Informational;
    report.message = MVLocalizedPair("快捷键预设已导出", "Shortcut preset exported");
    report.informativeText = MVLeftToRightIsolated(chosen->path());
    report.buttons = {MVLocalizedPair("好", "OK")};
    runAlert(report);
}

// Shows one warning for the page's failed operations. The title comes from the caller, and the
// text below it combines the caller's sentence with the error, when there is one.
void MVSettingsShortcutsPageController::presentShortcutError(const std::optional<MVError>& error,
    const std::optional<std::string>& fallbackMessage, const std::optional<std::string>& sentence)
{
    MVSettingsAlert alert;
    alert.style = MVSettingsAlert::Style::Warning;
    alert.message = fallbackMessage.value_or("");
    // An empty title is treated like a missing one, so the alert is never left without a heading.
    if (alert.message.empty()) {
        alert.message = MVLocalizedPair("快捷键设置失败", "Shortcut update failed");
    }
    // A failure of the system reads as our sentence, its English text only as the detail.
    const std::string ours = sentence.value_or(MVLocalizedPair("无法保存快捷键。", "The shortcut could not be saved."));
    // Without an error there is no detail to add, and the sentence stands alone.
    alert.informativeText = error ? MVSystemErrorForUser(*error, ours).localizedDescription : ours;
    alert.buttons = {MVLocalizedPair("好", "OK")};
    runAlert(alert);
}
