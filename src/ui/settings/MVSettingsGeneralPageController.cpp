// The General page: launch volume, seek steps, click to play, interface language, the
// default opener and the program's folders. Every control writes through its preference
// setter and then reads the stored value back; the setters' notifications keep the page in
// step with changes made elsewhere.

#include "ui/settings/MVSettingsGeneralPageController.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <climits>
#include <fstream>

#include "foundation/MVAppDirectories.h"
#include "foundation/MVBidiIsolation.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "platform/MVText.h"
#include "ui/settings/MVSettingsGeneralPage.h"
#include "ui/settings/MVSettingsViews.h"

namespace {

constexpr int kGeneralRowSpacing = 10;
// Limits the failures listed one by one in the result alert. A closing line with the number of the
// rest may follow, so there are at most 6 + 1 = 7 detail lines.
constexpr size_t kMaximumFailureDetailLines = 6;

QLabel* rowLabel(const std::string& text)
{
    auto* label = new QLabel(QString::fromStdString(text));
    // Plain text keeps a title with "<" or "&" in it from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(MVSettingsFont(13, QFont::Medium));
    return label;
}

// Linux keeps the process name here, cut to 15 characters. If the file cannot be read the string
// stays empty, which applicationNameForAlerts takes as a sign to use its last fallback.
std::string processName()
{
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return MVTextTrimmingWhitespaceAndNewlines(name);
}

// Cleans up a file extension for display, so " flac " becomes "FLAC". Text of white space alone
// becomes empty, and the caller skips it.
std::string trimmedUpper(const std::string& text)
{
    std::string trimmed = MVTextTrimmingWhitespaceAndNewlines(text);
    // The character is taken as unsigned because toupper is undefined for negative values, which
    // bytes above 127 would be where char is signed.
    std::transform(trimmed.begin(), trimmed.end(), trimmed.begin(),
        [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return trimmed;
}

} // namespace

MVSettingsGeneralPageController::MVSettingsGeneralPageController(
    MVSettingsPageHost& host, MVURLOpener urlOpener, MVSettingsDefaultOpener defaultOpener)
    : MVSettingsPageController(MVSettingsSection::General, host)
    , m_urlOpener(std::move(urlOpener))
    , m_defaultOpener(std::move(defaultOpener))
{
    // The sync operations are registered under their names before any control exists. That works
    // because each sync method copes with a missing control, so they may run before buildView.
    addSyncOperation("syncVolumePreferenceControls", [this] { syncVolumePreferenceControls(); });
    addSyncOperation("syncTransportSeekPreferenceControls", [this] { syncTransportSeekPreferenceControls(); });
    addSyncOperation("syncTrackPlaybackActivationControls", [this] { syncTrackPlaybackActivationControls(); });
    addSyncOperation("syncLanguageControls", [this] { syncLanguageControls(); });
    addSyncOperation("syncDefaultAudioAssociationButtonState", [this] { syncDefaultAudioAssociationButtonState(); });
}

// Brings in changes made outside the page. A change made on the page may sync twice, once from
// here and once from its own handler, which does no harm: the syncs only copy stored values into
// the controls and write nothing back.
void MVSettingsGeneralPageController::observePreferenceNotifications()
{
    observe(
        MVVolumePreferencesDidChangeNotification, [this](const MVNotification&) { syncVolumePreferenceControls(); });
    observe(MVTransportSeekPreferencesDidChangeNotification,
        [this](const MVNotification&) { syncTransportSeekPreferenceControls(); });
    observe(MVTrackPlaybackActivationPreferenceDidChangeNotification,
        [this](const MVNotification&) { syncTrackPlaybackActivationControls(); });
}

// Page

QWidget* MVSettingsGeneralPageController::mv_popupRow(const std::string& title, QWidget* control)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kGeneralRowSpacing);
    layout->addWidget(rowLabel(title), 0, Qt::AlignVCenter);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

// Creates the controls, connects them and stacks them. The numbers in the comments below are
// places in the list given to pageContainerWithArrangedSubviews, counted from 1 with separators
// and texts included: the language row is 11 and the folder buttons are 21. Stored values are not
// filled in here but by the sync methods, except for the state of the association button.
QWidget* MVSettingsGeneralPageController::buildView()
{
    const auto makePopup = [](int width) {
        auto* popup = new QComboBox;
        if (width > 0) {
            popup->setFixedWidth(width);
        }
        return popup;
    };
    // A pop-up button draws its title uncut: at least its own width, wider where a language's
    // longest item needs it (a combo box cuts a title without an ellipsis).
    const auto fitPopupToItems = [](QComboBox* popup, int width) {
        // The size hint measures the longest item only under AdjustToContents, so that policy is
        // set for the measurement and then put back. With a wanted width of 78, items needing 60
        // leave it at 78 and items needing 95 widen it to 95. The pop-up has to be filled before
        // this is called.
        const QComboBox::SizeAdjustPolicy policy = popup->sizeAdjustPolicy();
        popup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        const int needed = popup->sizeHint().width();
        popup->setSizeAdjustPolicy(policy);
        popup->setFixedWidth(std::max(width, needed));
    };

    // 1. Launch volume: a 52-wide right-aligned field and "%".
    m_defaultLaunchVolumeField = new QLineEdit;
    m_defaultLaunchVolumeField->setFixedWidth(52);
    m_defaultLaunchVolumeField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The system font's digits are tabular already, which is what a digit column needs.
    m_defaultLaunchVolumeField->setFont(MVSettingsFont(12, QFont::Medium));
    // The handlers capture the widget itself and not the member, so each one reads the control
    // that sent the signal. The controller is the context object, so the connection ends with it.
    QLineEdit* field = m_defaultLaunchVolumeField;
    // Return and the end of editing both commit (editingFinished covers both).
    connect(field, &QLineEdit::editingFinished, this, [this, field] { defaultLaunchVolumeFieldCommitted(field); });
    auto* volumeRow = new QWidget;
    auto* volumeLayout = new QHBoxLayout(volumeRow);
    volumeLayout->setContentsMargins(0, 0, 0, 0);
    volumeLayout->setSpacing(kGeneralRowSpacing);
    volumeLayout->addWidget(rowLabel(MVLocalizedPair("启动默认音量：", "Default launch volume:")), 0, Qt::AlignVCenter);
    volumeLayout->addWidget(field, 0, Qt::AlignVCenter);
    volumeLayout->addWidget(rowLabel("%"), 0, Qt::AlignVCenter);
    volumeLayout->addStretch(1);

    // 2. Remember the volume.
    m_rememberLastVolumeCheckbox
        = new QCheckBox(QString::fromStdString(MVLocalizedPair("退出时记忆当前音量", "Remember volume on quit")));
    QCheckBox* remember = m_rememberLastVolumeCheckbox;
    // The clicked signal comes from the user alone. The toggled signal would also fire when the
    // sync calls setChecked, and would then write the stored value back again.
    connect(remember, &QCheckBox::clicked, this, [this, remember] { rememberLastVolumeCheckboxChanged(remember); });

    // 4, 5. Seek amounts.
    m_rewindSeekSecondsPopupButton = makePopup(78);
    MVPopulateTransportSeekPopupButton(m_rewindSeekSecondsPopupButton);
    fitPopupToItems(m_rewindSeekSecondsPopupButton, 78);
    QComboBox* rewind = m_rewindSeekSecondsPopupButton;
    // The activated signal is sent only for a choice by the user, so setCurrentIndex in the sync
    // does not come back here as a change.
    connect(rewind, &QComboBox::activated, this, [this, rewind] { rewindSeekSelectionChanged(rewind); });
    m_forwardSeekSecondsPopupButton = makePopup(78);
    MVPopulateTransportSeekPopupButton(m_forwardSeekSecondsPopupButton);
    fitPopupToItems(m_forwardSeekSecondsPopupButton, 78);
    QComboBox* forward = m_forwardSeekSecondsPopupButton;
    connect(forward, &QComboBox::activated, this, [this, forward] { forwardSeekSelectionChanged(forward); });

    // 8. Click to play.
    m_trackPlaybackActivationPopupButton = makePopup(132);
    QComboBox* activation = m_trackPlaybackActivationPopupButton;
    // The data values 0 and 1 are what is stored and what the sync looks up. Double-click has to
    // stay first, because the sync falls back to the first item for an unknown value.
    activation->addItem(
        QString::fromStdString(MVLocalizedPair("双击播放", "Double-click play")), QVariant::fromValue<qlonglong>(0));
    activation->addItem(
        QString::fromStdString(MVLocalizedPair("单击播放", "Single-click play")), QVariant::fromValue<qlonglong>(1));
    fitPopupToItems(activation, 132);
    connect(activation, &QComboBox::activated, this,
        [this, activation] { trackPlaybackActivationSelectionChanged(activation); });

    // 11. Language, as wide as its names.
    m_languagePopupButton = makePopup(0);
    // No fixed width here: the list is filled again at each sync, and the pop-up adapts to its
    // items by itself.
    m_languagePopupButton->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    MVPopulateLanguagePopupButton(m_languagePopupButton);
    QComboBox* language = m_languagePopupButton;
    connect(language, &QComboBox::activated, this, [this, language] { languageSelectionChanged(language); });

    // 14. The default opener.
    m_defaultAudioAssociationButton = new QPushButton(QString::fromStdString(defaultAudioAssociationButtonTitle()));
    connect(m_defaultAudioAssociationButton.data(), &QPushButton::clicked, this,
        [this] { setSupportedAudioFilesAsDefaultApplicationConfirmed(); });
    // The page can be built while an association run is still going on; the new button then has to
    // start out disabled.
    syncDefaultAudioAssociationButtonState();

    // 21. The folders' buttons.
    auto* folderButtons = new QWidget;
    auto* folderLayout = new QHBoxLayout(folderButtons);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->setSpacing(kGeneralRowSpacing);
    // Adds the buttons in the order of the calls. The inner handler copies the member pointer,
    // because it outlives this function and the references held by the outer lambda.
    const auto addFolderButton = [&](const std::string& title, void (MVSettingsGeneralPageController::*action)()) {
        auto* button = new QPushButton(QString::fromStdString(title));
        connect(button, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
        folderLayout->addWidget(button);
    };
    addFolderButton(MVLocalizedPair("打开应用支持目录", "Open Application Support"),
        &MVSettingsGeneralPageController::openApplicationSupportDirectory);
    addFolderButton(
        MVLocalizedPair("打开缓存目录", "Open Cache Folder"), &MVSettingsGeneralPageController::openCachesDirectory);
    addFolderButton(MVLocalizedPair("打开托管歌单目录", "Open Managed Playlists Folder"),
        &MVSettingsGeneralPageController::openManagedPlaylistsDirectory);
    folderLayout->addStretch(1);

    QWidget* page = pageContainerWithArrangedSubviews({
        volumeRow,
        m_rememberLastVolumeCheckbox,
        separatorLine(),
        mv_popupRow(MVLocalizedPair("后退秒数：", "Rewind seconds:"), rewind),
        mv_popupRow(MVLocalizedPair("前进秒数：", "Forward seconds:"), forward),
        bodyLabelWithString(MVLocalizedPair("控制底部前进和后退按钮的跳转秒数，图标会同步更新。",
            "Controls the jump amount for the bottom transport buttons and updates their icons immediately.")),
        separatorLine(),
        mv_popupRow(MVLocalizedPair("点击播放：", "Click to play:"), activation),
        bodyLabelWithString(MVLocalizedPair("控制歌曲列表和搜索结果是单击播放还是双击播放。",
            "Controls whether tracks start on single click or double click in the track list and search results.")),
        separatorLine(),
        mv_popupRow(MVLocalizedPair("界面语言：", "Interface language:"), language),
        separatorLine(),
        bodyLabelWithString(
            MVLocalizedPair("把支持的音频格式设为默认打开方式。更改只作用于当前用户，不会弹出确认窗口，之后也可在桌面的"
                            "默认应用设置里改回。",
                "Sets supported audio formats as the default opener. The change applies to your user only, no "
                "confirmation dialogs appear, and you can change it back in your desktop's default application "
                "settings.")),
        m_defaultAudioAssociationButton,
        separatorLine(),
        keyValueLabelWithTitle(MVLocalizedPair("歌单存储", "Playlist storage"),
            MVSettingsDisplayPathForFolderURL(MVAppApplicationSupportDirectoryURL()), true),
        keyValueLabelWithTitle(MVLocalizedPair("缓存目录", "Cache folder"),
            MVSettingsDisplayPathForFolderURL(MVAppCachesDirectoryURL()), true),
        keyValueLabelWithTitle(MVLocalizedPair("托管歌单目录", "Managed playlists folder"),
            MVSettingsDisplayPathForFolderURL(MVManagedPlaylistsDirectoryURL()), true),
        bodyLabelWithString(MVLocalizedPair("本地托管歌单的音频副本会存到这里，并保持同步。",
            "Managed playlists store their local audio copies here and stay synchronized.")),
        bodyLabelWithString(MVLocalizedPair(
            "临时歌单不落盘，重启后会清空。", "Temporary playlists are not saved and reset on launch.")),
        folderButtons,
    });
    return page;
}

// Sync

void MVSettingsGeneralPageController::syncVolumePreferenceControls()
{
    // Replaces whatever is in the field, so a rejected or clamped entry gives way to the stored
    // number.
    if (m_defaultLaunchVolumeField) {
        m_defaultLaunchVolumeField->setText(QString::number(MVStoredDefaultLaunchVolumePercent()));
    }
    if (m_rememberLastVolumeCheckbox) {
        m_rememberLastVolumeCheckbox->setChecked(MVStoredRemembersLastVolume());
    }
}

// A stored number of seconds that the pop-up does not offer leaves the selection as it was. A
// missing pop-up gives index -1 and is therefore left alone as well.
void MVSettingsGeneralPageController::syncTransportSeekPreferenceControls()
{
    const auto select = [](QComboBox* popup, int64_t seconds) {
        const int index = MVSettingsPopupIndexForValue(popup, seconds);
        if (index >= 0) {
            popup->setCurrentIndex(index);
        }
    };
    select(m_rewindSeekSecondsPopupButton, MVStoredRewindSeekSeconds());
    select(m_forwardSeekSecondsPopupButton, MVStoredForwardSeekSeconds());
}

// Unlike the seek pop-ups, an unknown stored value selects the first item here, which is
// double-click.
void MVSettingsGeneralPageController::syncTrackPlaybackActivationControls()
{
    QComboBox* popup = m_trackPlaybackActivationPopupButton;
    if (popup == nullptr) {
        return;
    }
    const int index = MVSettingsPopupIndexForValue(popup, MVStoredTrackPlaybackActivationPreference());
    if (index >= 0) {
        popup->setCurrentIndex(index);
    } else if (popup->count() > 0) {
        popup->setCurrentIndex(0);
    }
}

// Refilling clears the selection, so the index has to be looked up and set afterwards. If the
// stored language is not in the list, the first one is shown.
void MVSettingsGeneralPageController::syncLanguageControls()
{
    QComboBox* popup = m_languagePopupButton;
    if (popup == nullptr) {
        return;
    }
    MVPopulateLanguagePopupButton(popup);
    const int index = MVSettingsPopupIndexForValue(popup, MVStoredAppLanguage());
    if (index >= 0) {
        popup->setCurrentIndex(index);
    } else if (popup->count() > 0) {
        popup->setCurrentIndex(0);
    }
}

std::string MVSettingsGeneralPageController::defaultAudioAssociationButtonTitle() const
{
    return m_defaultAudioAssociationInProgress
        ? MVLocalizedPair("正在设置默认打开方式…", "Applying default associations...")
        : MVLocalizedPair("设为默认播放器", "Set as Default Player");
}

// Title and enabled state both follow m_defaultAudioAssociationInProgress, so this must be called
// after each change of that flag. Before the page is built there is no button and nothing happens.
void MVSettingsGeneralPageController::syncDefaultAudioAssociationButtonState()
{
    if (m_defaultAudioAssociationButton) {
        m_defaultAudioAssociationButton->setText(QString::fromStdString(defaultAudioAssociationButtonTitle()));
        m_defaultAudioAssociationButton->setEnabled(!m_defaultAudioAssociationInProgress);
    }
}

// Actions

void MVSettingsGeneralPageController::defaultLaunchVolumeFieldCommitted(QLineEdit* field)
{
    if (field == nullptr) {
        return;
    }
    int64_t percent = 0;
    if (MVParseStrictVolumePercent(field->text().toStdString(), &percent)) {
        MVSetStoredDefaultLaunchVolumePercent(percent);
    } else {
        beep();
    }
    // Runs in both cases: after a valid entry the field shows the number really stored, after an
    // invalid one the former number comes back.
    syncVolumePreferenceControls();
}

void MVSettingsGeneralPageController::rememberLastVolumeCheckboxChanged(QCheckBox* checkbox)
{
    if (checkbox == nullptr) {
        return;
    }
    MVSetStoredRemembersLastVolume(checkbox->isChecked());
    // Reads the preference back, so the box shows what was stored and not just what was clicked.
    syncVolumePreferenceControls();
}

void MVSettingsGeneralPageController::rewindSeekSelectionChanged(QComboBox* popup)
{
    // Without a selection the item data would read as 0, and 0 seconds would be written as the
    // preference.
    if (popup == nullptr || popup->currentIndex() < 0) {
        return;
    }
    MVSetStoredRewindSeekSeconds(popup->currentData().toLongLong());
    syncTransportSeekPreferenceControls();
}

void MVSettingsGeneralPageController::forwardSeekSelectionChanged(QComboBox* popup)
{
    if (popup == nullptr || popup->currentIndex() < 0) {
        return;
    }
    MVSetStoredForwardSeekSeconds(popup->currentData().toLongLong());
    syncTransportSeekPreferenceControls();
}

void MVSettingsGeneralPageController::trackPlaybackActivationSelectionChanged(QComboBox* popup)
{
    if (popup == nullptr || popup->currentIndex() < 0) {
        return;
    }
    // The number from the item data is normalized before it is stored, so the setter gets a proper
    // preference value whatever the item carries.
    MVSetStoredTrackPlaybackActivationPreference(
        MVNormalizedTrackPlaybackActivationPreference(popup->currentData().toLongLong()));
    syncTrackPlaybackActivationControls();
}

// Alone among the selection handlers it reads nothing back after storing. Nothing that uses the
// pop-up may be added after the setter, since the pop-up may be gone by then.
void MVSettingsGeneralPageController::languageSelectionChanged(QComboBox* popup)
{
    if (popup == nullptr || popup->currentIndex() < 0) {
        return;
    }
    // The notification rebuilds the window; the pop-up itself goes with the old page.
    MVSetStoredAppLanguage(MVNormalizedAppLanguage(popup->currentData().toLongLong()));
}

void MVSettingsGeneralPageController::openApplicationSupportDirectory()
{
    mv_openFolder(MVAppApplicationSupportDirectoryURL(), false);
}

void MVSettingsGeneralPageController::openCachesDirectory()
{
    // Of the three folders only the cache is opened with the request to keep it out of backups;
    // the other two hold data that cannot simply be made again.
    mv_openFolder(MVAppCachesDirectoryURL(), true);
}

void MVSettingsGeneralPageController::openManagedPlaylistsDirectory()
{
    mv_openFolder(MVManagedPlaylistsDirectoryURL(), false);
}

// Makes the folder first if it is missing, so that a button also works before anything has been
// saved there.
void MVSettingsGeneralPageController::mv_openFolder(const MVURL& folder, bool excludeFromBackup)
{
    // A folder that cannot be made is quietly not opened.
    if (!MVEnsureDirectoryExistsAtURL(folder, excludeFromBackup)) {
        return;
    }
    mv_open(folder);
}

void MVSettingsGeneralPageController::mv_open(const MVURL& url)
{
    // The answer may come after the settings window has closed, so the completion holds a guarded
    // pointer and its own copy of the URL.
    QPointer<MVSettingsGeneralPageController> self(this);
    const MVURLOpenCompletion done = [self, url](const MVURLOpenFailure& failure) {
        // An unset failure means the URL was opened. A failure that is set but empty still leads
        // to the alert, only without the extra paragraph of detail.
        if (!self || !failure) {
            return;
        }
        // Nothing opened: say what, so the user can open it another way.
        const std::string shown = url.isFileURL() ? url.path() : url.absoluteString();
        MVSettingsAlert alert;
        alert.style = MVSettingsAlert::Style::Warning;
        alert.message = MVLocalizedFormat("无法打开“%@”", "Could not open “%@”", MVLeftToRightIsolated(shown));
        alert.informativeText
            = MVLocalizedPair("系统中没有程序响应打开请求。可以复制这个地址，在网页浏览器或文件管理器中打开。",
                  "No program on this system answered the request to open it. You can copy the address and "
                  "open it in a web browser or file manager.")
            + (failure->empty() ? std::string() : "\n\n" + *failure);
        alert.buttons.push_back(MVLocalizedPair("好", "OK"));
        self->runAlert(alert);
    };
    // An opener handed to the constructor takes the place of the desktop's; both report through
    // the same completion, so failures look alike.
    if (m_urlOpener) {
        m_urlOpener(url, done);
    } else {
        MVOpenURLWithDesktopOpener(url, done);
    }
}

// Takes the first name that is not empty: the display name, the application name, the process
// name, and at last a fixed name, so an alert never has a gap where the program's name belongs.
std::string MVSettingsGeneralPageController::applicationNameForAlerts()
{
    for (const QString& name : {QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName()}) {
        if (!name.isEmpty()) {
            return name.toStdString();
        }
    }
    const std::string process = processName();
    return process.empty() ? std::string("Morvane") : process;
}

// Default opener

void MVSettingsGeneralPageController::setSupportedAudioFilesAsDefaultApplicationConfirmed()
{
    // The button is disabled during a run, but this method can also be called directly, and a
    // second run must not start beside the first.
    if (m_defaultAudioAssociationInProgress) {
        return;
    }
    // A copy is completed here and m_defaultOpener stays as it was given. If either the count or
    // the run function is missing, all three functions are replaced, so that they speak for the
    // same manager.
    MVSettingsDefaultOpener opener = m_defaultOpener;
    if (!opener.targetCount || !opener.run) {
        std::shared_ptr<MVDefaultAppAssociationManager> manager
            = MVDefaultAppAssociationManager::managerForCurrentApplication();
        opener.targetCount = [manager] { return manager->allSupportedAudioAssociationTargets().size(); };
        opener.run = [manager](MVDefaultAppAssociationManager::Completion completion) {
            manager->setApplicationAsDefaultHandlerForAllSupportedAudioTypes(std::move(completion));
        };
        opener.installationProblem = [manager] { return manager->installationValidationFailureReason(); };
    }
    // A build run from its folder cannot be anybody's default: one clear notice, not a failure
    // per audio type after a confirmation.
    if (opener.installationProblem) {
        // Having no value means the installation is in order. The check comes before the
        // confirmation and before the progress flag is set, so leaving here has nothing to undo.
        if (const std::optional<std::string> problem = opener.installationProblem()) {
            MVSettingsAlert notice;
            notice.style = MVSettingsAlert::Style::Warning;
            notice.message
                = MVLocalizedFormat("需要先安装 %@", "%@ must be installed first", applicationNameForAlerts());
            notice.informativeText = *problem + "\n\n"
                + MVLocalizedPair("请先安装本程序（从构建目录运行 “cmake --install "
                                  "<构建目录>”，或安装它的软件包），让它的桌面文件进入应用程序目录，然后再试一次。",
                    "Install the program first (run “cmake --install <build folder>” from its build, or install its "
                    "package) so that its desktop entry is in an applications folder, then try again.");
            notice.buttons = {MVLocalizedPair("好", "OK")};
            runAlert(notice);
            return;
        }
    }
    MVSettingsAlert confirmation;
    confirmation.style = MVSettingsAlert::Style::Warning;
    confirmation.message = MVLocalizedPair(
        "将所有支持的音频文件默认使用本播放器打开？", "Use this player for all supported audio files?");
    // Both languages take the count first and the name second, the order in which the arguments
    // are passed. A translation that swaps them would need its own argument order. The cast gives
    // %lu the unsigned long it expects.
    confirmation.informativeText = MVLocalizedFormat(
        "这会把当前播放器已支持的 %lu 种音频类型的默认打开方式改成 %@。更改只作用于当前用户，在这里确认后立即生效，"
        "不会再有其他提示；你之后仍可在桌面的默认应用设置里改回。",
        "This changes the default opener for %lu supported audio types to %@. The change applies to your user only "
        "and takes effect as soon as you confirm here, with no further prompts; you can still change them back "
        "later in your desktop's default application settings.",
        static_cast<unsigned long>(opener.targetCount()), applicationNameForAlerts());
    confirmation.buttons = {MVLocalizedPair("确定", "Confirm"), MVLocalizedPair("取消", "Cancel")};
    // The answer is the index of the button, with Confirm at 0. Any other answer counts as a
    // refusal and changes nothing.
    if (runAlert(confirmation) != 0) {
        return;
    }
    // Set before the run starts, because the completion may be called before run returns. Set
    // afterwards, the flag would then stay on and the button would remain disabled for good.
    m_defaultAudioAssociationInProgress = true;
    syncDefaultAudioAssociationButtonState();
    // The run may outlast the page controller. In that case the completion drops the result
    // without an alert, as there is no window left to show it.
    QPointer<MVSettingsGeneralPageController> self = this;
    opener.run([self](MVDefaultAppAssociationBatchResultPtr result) {
        if (!self) {
            return;
        }
        // The button is made usable again before the alert opens, so it does not stay disabled
        // while the user reads the report, nor when a null result brings no report at all.
        self->m_defaultAudioAssociationInProgress = false;
        self->syncDefaultAudioAssociationButtonState();
        self->presentDefaultAudioAssociationResult(result);
    });
}

// Writes the report in a fixed order: the counts, the failures with their reasons, a hint at the
// follow-up, and then the title and style by overall outcome. A null result is passed over
// silently.
void MVSettingsGeneralPageController::presentDefaultAudioAssociationResult(
    const MVDefaultAppAssociationBatchResultPtr& result)
{
    if (!result) {
        return;
    }
    std::vector<std::string> lines;
    lines.push_back(MVLocalizedFormat(
        "共尝试 %lu 种音频类型。", "Tried %lu audio types.", static_cast<unsigned long>(result->attemptedCount)));
    lines.push_back(MVLocalizedFormat("已切换 %lu 项；已有 %lu 项本来就是本播放器。",
        "Changed %lu items; %lu items were already using this player.",
        static_cast<unsigned long>(result->changedCount), static_cast<unsigned long>(result->alreadyDefaultCount)));
    if (result->failureCount != 0) {
        lines.push_back(
            MVLocalizedFormat("失败 %lu 项。", "%lu items failed.", static_cast<unsigned long>(result->failureCount)));
    }

    std::vector<std::string> details;
    for (const MVDefaultAppAssociationItemResultPtr& item : result->itemResults) {
        // Checked before each item, so the loop ends as soon as six failures are listed.
        // Successful and null items are skipped and do not use up a line.
        if (details.size() >= kMaximumFailureDetailLines) {
            break;
        }
        if (!item || item->isSuccess()) {
            continue;
        }
        std::string name;
        std::vector<std::string> extensions;
        if (item->target) {
            // The type identifier stands in when the type has no display name.
            name = item->target->displayName.empty() ? item->target->typeIdentifier : item->target->displayName;
            for (const std::string& extension : item->target->extensions) {
                std::string upper = trimmedUpper(extension);
                if (!upper.empty()) {
                    extensions.push_back(std::move(upper));
                }
            }
        }
        if (!extensions.empty()) {
            std::string joined;
            for (const std::string& extension : extensions) {
                joined += (joined.empty() ? "" : "/") + extension;
            }
            // The extensions tell apart types with similar names: "mp3" and "mpga" of one type
            // give its name followed by "(MP3/MPGA)".
            name = MVFormatStringWith("%@ (%@)", name, joined);
        }
        std::string reason = item->failureReason.value_or("");
        if (reason.empty()) {
            reason = MVLocalizedPair("系统没有返回进一步原因。", "The system did not provide more detail.");
        }
        details.push_back(MVFormatStringWith("- %@: %@", name, reason));
    }
    // With 9 failures and 6 lines listed, the last line speaks of the remaining 3. The comparison
    // also guards the unsigned subtraction, which would wrap to a huge number if more lines were
    // listed than failures counted. Failures without an item of their own are included in the
    // rest.
    if (details.size() < result->failureCount) {
        details.push_back(MVLocalizedFormat("- 其余 %lu 项可在下次执行时继续处理。",
            "- The remaining %lu items can be continued through the next run.",
            static_cast<unsigned long>(result->failureCount - details.size())));
    }
    if (!details.empty()) {
        // An empty entry becomes a blank line in the alert, because the lines are joined with line
        // breaks below.
        lines.emplace_back();
        lines.push_back(MVLocalizedPair("失败详情：", "Failure details:"));
        lines.insert(lines.end(), details.begin(), details.end());
    }
    const std::string followUpTitle = result->manualFollowUpTitle.value_or("");
    if (result->failureCount != 0 && !followUpTitle.empty()) {
        lines.emplace_back();
        lines.push_back(MVLocalizedFormat("如果还需要在桌面设置里手动处理，可以点“%@”。",
            "If your desktop still needs manual follow-up, click “%@”.", followUpTitle));
    }

    MVSettingsAlert report;
    for (size_t i = 0; i < lines.size(); ++i) {
        report.informativeText += (i == 0 ? "" : "\n") + lines[i];
    }
    // The order matters: complete success is tested first, then partial success, and what is left
    // over is reported as no change.
    if (result->allSucceeded) {
        report.message = MVLocalizedPair("默认打开方式已更新", "Default handlers updated");
        report.style = MVSettingsAlert::Style::Informational;
    } else if (result->partiallySucceeded) {
        report.message = MVLocalizedPair("默认打开方式已部分更新", "Default handlers partially updated");
        report.style = MVSettingsAlert::Style::Warning;
    } else {
        report.message = MVLocalizedPair("默认打开方式没有改动成功", "Default handlers were not updated");
        report.style = MVSettingsAlert::Style::Warning;
    }
    // The extra button needs a failure, an address to open and a title to show. This also
    // guarantees that the address is set when it is read below.
    const bool offersFollowUp
        = result->failureCount != 0 && result->manualFollowUpURL.has_value() && !followUpTitle.empty();
    if (offersFollowUp) {
        // The follow-up goes in first and so gets index 0, with OK at 1. Without it OK itself is
        // 0, which is why the answer is compared together with offersFollowUp; the index alone
        // would not tell the two apart.
        report.buttons.push_back(followUpTitle);
    }
    report.buttons.push_back(MVLocalizedPair("好", "OK"));
    const int answer = runAlert(report);
    if (offersFollowUp && answer == 0) {
        // Goes through the same opening path as the folders, so a follow-up address that cannot be
        // opened is reported to the user too.
        mv_open(*result->manualFollowUpURL);
    }
}
