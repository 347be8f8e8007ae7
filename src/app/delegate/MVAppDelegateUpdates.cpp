// The about panel and the user's side of updating: one check or one download at a time, the
// results as application-modal alerts, and the verified package shown in the file manager.
// Nothing downloaded is ever opened or run: opening a package with the desktop's default
// application could install or execute it.

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "app/delegate/MVAppDelegateMenuState.h"
#include "app/mainwindow/commands/MVMainWindowCommands.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStringFormat.h"
#include "ui/controls/MVAlertOkButton.h"

namespace {

// Room the window manager's title bar takes for its buttons beside the title.
constexpr int kAboutTitleBarButtonsWidth = 140;

// Returns MVAlertFirstButtonReturn plus the index of the pressed button, the convention an
// injected runModalAlert shares. With two buttons the first gives +0, the second +1, and an end
// without either +2, which no caller here takes for consent.
int64_t runModalAlertWithMessageBox(const MVCommandSheet& alert)
{
    QMessageBox box(alert.warning ? QMessageBox::Warning : QMessageBox::Information,
        QString::fromStdString(alert.message), QString::fromStdString(alert.message), QMessageBox::NoButton);
    box.setObjectName(QStringLiteral("MVUpdateAlert"));
    box.setInformativeText(QString::fromStdString(alert.informativeText));
    std::vector<QAbstractButton*> buttons;
    for (size_t index = 0; index < alert.buttons.size(); ++index) {
        buttons.push_back(box.addButton(QString::fromStdString(alert.buttons[index]),
            index == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    }
    if (!buttons.empty()) {
        // addButton made these from a text and a role, so each one is a QPushButton and the cast
        // down holds. Enter then picks the first button.
        box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
    }
    box.setWindowModality(Qt::ApplicationModal);
    // Blocks in a nested event loop: timers and queued calls can still run before the answer
    // comes.
    box.exec();
    for (size_t index = 0; index < buttons.size(); ++index) {
        if (box.clickedButton() == buttons[index]) {
            return MVAlertFirstButtonReturn + int64_t(index);
        }
    }
    return MVAlertFirstButtonReturn + int64_t(buttons.size());
}

std::string okTitle()
{
    return MVLocalizedPair("好", "OK");
}

// For alerts that merely inform: there is one OK button, so callers ignore the returned code.
MVCommandSheet alertWith(bool warning, std::string message, std::string informative)
{
    MVCommandSheet alert;
    alert.warning = warning;
    alert.message = std::move(message);
    alert.informativeText = std::move(informative);
    alert.buttons = {okTitle()};
    return alert;
}

std::string systemTooOldMessage()
{
    return MVLocalizedPair("系统版本不满足更新要求", "System version does not meet the update requirement");
}

std::string fetchFailedMessage()
{
    return MVLocalizedPair("无法获取更新信息", "Unable to fetch update information");
}

// A sentence without its closing full stop (ASCII or ideographic) and surrounding spaces.
std::string withoutClosingStop(std::string text)
{
    // Trailing spaces and ASCII stops go first, so that an ideographic stop followed by a space is
    // still found: "完成。 " becomes "完成". The ideographic stop takes several bytes in UTF-8, hence
    // the compare below in place of back().
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    const std::string ideographicStop = "\u3002";
    if (text.size() >= ideographicStop.size()
        && text.compare(text.size() - ideographicStop.size(), ideographicStop.size(), ideographicStop) == 0) {
        text.erase(text.size() - ideographicStop.size());
    }
    return text;
}

// The error's own description, or the fallback when it has none or merely repeats `message`
// (a failed fetch describes itself with the very sentence the alert's title already says).
std::string descriptionOr(
    const std::optional<MVError>& error, const char* chinese, const char* english, const std::string& message = {})
{
    // An error saying "Unable to fetch update information." under the title "Unable to fetch
    // update information" differs by its stop alone, so it counts as a repeat and the fallback is
    // used. An empty `message` turns the comparison off.
    if (error && !error->localizedDescription.empty()
        && (message.empty() || withoutClosingStop(error->localizedDescription) != withoutClosingStop(message))) {
        return error->localizedDescription;
    }
    return MVLocalizedPair(chinese, english);
}

// Codes are numbered per domain, so the code alone could match an unrelated error. An absent error
// matches nothing.
bool isUpdateError(const std::optional<MVError>& error, int64_t code)
{
    return error && error->domain == MVUpdateManagerErrorDomain && error->code == code;
}

} // namespace

// The informative text of "Update available": the version lines, build and size when known,
// then the notes as bulleted lines.
std::string MVUpdateAvailableInformativeText(const std::string& currentVersion, const MVUpdateReleaseInfo& release)
{
    const std::string current = MVLocalizedFormat("当前版本 %@\n", "Current version %@\n", currentVersion);
    const std::string latest = MVLocalizedFormat("最新版本 %@\n", "Latest version %@\n", release.version);
    // An absent value and an empty string both give an empty piece, so no label stands without its
    // value; a piece that is present brings its own newline.
    const std::string build = release.build && !release.build->empty()
        ? MVLocalizedFormat("构建号 %@\n", "Build %@\n", *release.build)
        : std::string();
    const std::string size = release.fileSize && !release.fileSize->empty()
        ? MVLocalizedFormat("文件大小：%@\n", "File size: %@\n", *release.fileSize)
        : std::string();
    std::string notes;
    if (!release.releaseNotes.empty()) {
        notes = "• ";
        for (size_t index = 0; index < release.releaseNotes.size(); ++index) {
            // Notes "A" and "B" become "• A" and "• B" on two lines: the first bullet is set
            // above, and each separator carries the next one.
            notes += (index == 0 ? "" : "\n• ") + release.releaseNotes[index];
        }
    } else {
        notes = MVLocalizedPair("本次更新没有额外说明。", "No additional release notes were provided.");
    }
    return MVFormatStringWith("%@%@%@\n%@\n\n%@", current, latest, build, size, notes);
}

// Null unless the panel exists: the box deletes itself on closing and the guarded pointer follows.
QWidget* MVAppDelegate::aboutPanel() const
{
    return mv_menuState().aboutBox;
}

void MVAppDelegate::openAboutPanel()
{
    if (mv_terminationBegun()) {
        return;
    }
    MenuState& state = mv_menuState();
    // A box that is still open is brought to the front, not rebuilt; after it was closed, the next
    // call builds one with the name and language of that moment.
    if (!state.aboutBox) {
        const std::string name = MVMainMenuProcessName();
        auto* box = new QMessageBox;
        box->setObjectName(QStringLiteral("MVAboutPanel"));
        // The box has no parent: closing it frees it, and ~MenuState deletes one that is still
        // open.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowTitle(QString::fromStdString(MVLocalizedFormat("关于 %@", "About %@", name)));
        box->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
        box->setTextFormat(Qt::RichText);
        const QString version = QCoreApplication::applicationVersion();
        // The text is read as rich text, so the name and version are escaped; a "<" or "&" in them
        // would otherwise act as markup. Passing both to one arg() call also keeps a "%2" inside
        // the name from being replaced.
        box->setText(QStringLiteral("<b>%1</b><br>%2")
                         .arg(QString::fromStdString(name).toHtmlEscaped(), version.toHtmlEscaped()));
        // What decodes and what plays, and the licence, in the interface language.
        auto* credits = new QLabel(
            QString::fromStdString(MVLocalizedPair("FFmpeg 解码\nPulseAudio 输出", "FFmpeg decoding\nPulseAudio output")
                + "\n\n" + MVLocalizedPair("许可证：GPL-3.0-or-later", "Licence: GPL-3.0-or-later")),
            box);
        credits->setObjectName(QStringLiteral("MVAboutCredits"));
        QFont font = credits->font();
        font.setPixelSize(13);
        credits->setFont(font);
        QPalette palette = credits->palette();
        palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
        credits->setPalette(palette);
        // The box sizes itself to its texts; the window's title ("About Morvane") must fit its
        // title bar too, beside the window buttons.
        const QFontMetrics titleMetrics(QApplication::font("QMdiSubWindowTitleBar"));
        // A title 90 pixels wide asks for 230. The label's minimum width widens the box, whose
        // layout has to hold it.
        credits->setMinimumWidth(titleMetrics.horizontalAdvance(box->windowTitle()) + kAboutTitleBarButtonsWidth);
        box->setStandardButtons(QMessageBox::Ok);
        // Above the buttons, under the texts: the button box moves down a row.
        if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
            auto* buttons = box->findChild<QDialogButtonBox*>();
            // The grid is QMessageBox's own, so the place of its buttons is looked up, not
            // assumed. With the buttons in row 2, the credits take row 2 and the buttons move to
            // row 3. Column 0 is left free, so in a grid of three columns the credits span two.
            const int at = buttons ? grid->indexOf(buttons) : -1;
            if (at >= 0) {
                int row = 0;
                int column = 0;
                int rowSpan = 0;
                int columnSpan = 0;
                grid->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
                grid->removeWidget(buttons);
                grid->addWidget(credits, row, 1, 1, grid->columnCount() - 1);
                grid->addWidget(buttons, row + 1, column, rowSpan, columnSpan);
            } else {
                grid->addWidget(credits, grid->rowCount(), 1, 1, grid->columnCount() - 1);
            }
        }
        box->setModal(false);
        state.aboutBox = box;
    }
    // Each time it is shown: the language may have changed since the box was made.
    MVLocalizeAlertOkButton(*state.aboutBox);
    state.aboutBox->show();
    state.aboutBox->raise();
    state.aboutBox->activateWindow();
}

bool MVAppDelegate::updateCheckInProgress() const
{
    return mv_menuState().updateCheckInProgress;
}

bool MVAppDelegate::updateDownloadInProgress() const
{
    return mv_menuState().updateDownloadInProgress;
}

// Stores the services before installing them, because mv_installUpdateTransport reads them from
// the state. While the core is not running they are just kept, and that method has to be called
// again once it runs.
void MVAppDelegate::setUpdateServices(UpdateServices services)
{
    mv_menuState().updateServices = std::move(services);
    mv_installUpdateTransport();
}

void MVAppDelegate::mv_installUpdateTransport()
{
    if (m_core && m_core->isRunning()) {
        const UpdateServices& services = mv_menuState().updateServices;
        // The core gets the check and download functions; runModalAlert and revealFile stay in the
        // state for the methods below.
        m_core->updateService().setTransport({services.check, services.download});
    }
}

void MVAppDelegate::checkForUpdates()
{
    MenuState& state = mv_menuState();
    // The core's update service runs the check: none before the window, none once it stopped.
    if (mv_terminationBegun() || !m_core || !m_core->isRunning() || state.updateCheckInProgress
        || state.updateDownloadInProgress) {
        return;
    }
    // The flag is set before the service is called, so a completion that comes at once still finds
    // it set and clears it.
    state.updateCheckInProgress = true;
    if (state.checkForUpdatesMenuItem) {
        state.checkForUpdatesMenuItem->setEnabled(false);
    }
    // The completion may outlive the delegate, so it holds a guarded pointer and gives up when
    // that is null.
    QPointer<MVAppDelegate> weak(this);
    auto completion = [weak](std::shared_ptr<const MVUpdateCheckResult> result) {
        if (!weak) {
            return;
        }
        // Read from the state afresh: the menu may have been rebuilt since the check began, and
        // the item to enable is then another one.
        MenuState& current = weak->mv_menuState();
        current.updateCheckInProgress = false;
        if (current.checkForUpdatesMenuItem && !current.updateDownloadInProgress) {
            current.checkForUpdatesMenuItem->setEnabled(true);
        }
        // During termination the flag and the item are still restored above; the alert alone is
        // withheld.
        if (!weak->mv_terminationBegun()) {
            weak->presentUpdateCheckResult(result);
        }
    };
    m_core->updateService().checkForUpdates(std::move(completion));
}

// The order of the tests matters: "none available" with an error is a failed check, not good news.
// A running version newer than the published one comes next, then an error or a missing release,
// and what is left is an offer.
void MVAppDelegate::presentUpdateCheckResult(const std::shared_ptr<const MVUpdateCheckResult>& result)
{
    if (!result) {
        return;
    }
    MenuState& state = mv_menuState();
    const auto run = [&state](const MVCommandSheet& alert) {
        return state.updateServices.runModalAlert ? state.updateServices.runModalAlert(alert)
                                                  : runModalAlertWithMessageBox(alert);
    };
    const auto& release = result->releaseInfo;
    const std::string latest
        = release && !release->version.empty() ? release->version : MVLocalizedPair("未知", "Unknown");
    // Built when called, since two branches below need it. A system that is too old gets its own
    // title; other errors count as a failed fetch, whose title is passed along so that the
    // description does not repeat it.
    const auto errorAlert = [&] {
        if (isUpdateError(result->error, MVUpdateErrorSystemTooOld)) {
            return alertWith(true, systemTooOldMessage(),
                descriptionOr(result->error, "当前系统版本过低，无法安装这个更新。",
                    "This system is too old to install the update."));
        }
        return alertWith(true, fetchFailedMessage(),
            descriptionOr(result->error, "暂时无法连接更新服务器，请稍后再试。",
                "The update server could not be reached right now. Please try again later.", fetchFailedMessage()));
    };
    if (result->availability == MVUpdateAvailabilityNone) {
        if (result->error) {
            run(errorAlert());
            return;
        }
        run(alertWith(false, MVLocalizedPair("当前已是最新版", "You're up to date"),
            MVLocalizedFormat("当前版本 %@；服务器最新版本 %@。", "Current version %@; latest server version %@.",
                result->currentVersion, latest)));
        return;
    }
    if (result->availability == MVUpdateAvailabilityRunningNewer) {
        run(alertWith(false,
            MVLocalizedPair("当前版本比已发布版本更新", "Current build is newer than the published release"),
            MVLocalizedFormat("当前版本 %@；服务器最新版本 %@。",
                "Current version %@; the latest server version is %@.", result->currentVersion, latest)));
        return;
    }
    // The offer below dereferences `release`, so a result without one ends here even when it
    // carries no error; the alert then shows the fallback text.
    if (result->error || !release) {
        run(errorAlert());
        return;
    }
    MVCommandSheet offer;
    offer.message = MVLocalizedPair("发现新版本", "Update available");
    offer.informativeText = MVUpdateAvailableInformativeText(result->currentVersion, *release);
    offer.buttons = {MVLocalizedPair("下载并打开", "Download and Open"), MVLocalizedPair("取消", "Cancel")};
    // Cancel and a dismissed alert give other codes, so no download starts without the first
    // button.
    if (run(offer) == MVAlertFirstButtonReturn) {
        beginDownloadingUpdateRelease(release);
    }
}

void MVAppDelegate::beginDownloadingUpdateRelease(const std::shared_ptr<const MVUpdateReleaseInfo>& release)
{
    MenuState& state = mv_menuState();
    // Tested again although checkForUpdates did so: the offer was modal, and while it was open
    // termination may have begun or the core may have stopped.
    if (!release || state.updateDownloadInProgress || mv_terminationBegun() || !m_core || !m_core->isRunning()) {
        return;
    }
    state.updateDownloadInProgress = true;
    if (state.checkForUpdatesMenuItem) {
        state.checkForUpdatesMenuItem->setEnabled(false);
    }
    QPointer<MVAppDelegate> weak(this);
    auto completion = [weak](std::shared_ptr<const MVUpdateDownloadResult> result, std::optional<MVError> error) {
        if (!weak) {
            return;
        }
        MenuState& current = weak->mv_menuState();
        current.updateDownloadInProgress = false;
        if (current.checkForUpdatesMenuItem && !current.updateCheckInProgress) {
            current.checkForUpdatesMenuItem->setEnabled(true);
        }
        if (weak->mv_terminationBegun()) {
            return;
        }
        // A missing result without an error is a failure too; the error alert then falls back to
        // its general wording.
        if (error || !result) {
            weak->presentUpdateDownloadError(error);
        } else {
            weak->presentDownloadedUpdateAtURL(result->downloadedFileURL, result->releaseInfo);
        }
    };
    m_core->updateService().downloadAndVerifyUpdate(release, std::move(completion));
}

void MVAppDelegate::presentUpdateDownloadError(const std::optional<MVError>& error)
{
    // Starts from the general title and replaces it for three known codes. An absent or unknown
    // error matches none of them and keeps it.
    std::string message = fetchFailedMessage();
    if (isUpdateError(error, MVUpdateErrorSystemTooOld)) {
        message = systemTooOldMessage();
    } else if (isUpdateError(error, MVUpdateErrorDownloadFailed)) {
        message = MVLocalizedPair("下载更新失败", "Failed to download the update");
    } else if (isUpdateError(error, MVUpdateErrorVerificationFailed)) {
        message = MVLocalizedPair("更新包校验失败", "Update package verification failed");
    }
    const MVCommandSheet alert
        = alertWith(true, message, descriptionOr(error, "更新操作失败。", "The update operation failed.", message));
    MenuState& state = mv_menuState();
    state.updateServices.runModalAlert ? state.updateServices.runModalAlert(alert) : runModalAlertWithMessageBox(alert);
}

void MVAppDelegate::presentDownloadedUpdateAtURL(
    const MVURL& url, const std::shared_ptr<const MVUpdateReleaseInfo>& release)
{
    MenuState& state = mv_menuState();
    MVCommandSheet alert;
    alert.message = MVLocalizedPair("更新包已准备完成", "Update package is ready");
    // Without a version to name, the package's file name stands in.
    const std::string name = release && !release->version.empty() ? release->version : url.lastPathComponent();
    alert.informativeText = MVLocalizedFormat("已下载并校验 %@。\n是否在文件管理器中显示？",
        "%@ has been downloaded and verified.\nShow it in the file manager?", name);
    alert.buttons = {MVLocalizedPair("在文件管理器中显示", "Show in File Manager"), MVLocalizedPair("取消", "Cancel")};
    const int64_t code = state.updateServices.runModalAlert ? state.updateServices.runModalAlert(alert)
                                                            : runModalAlertWithMessageBox(alert);
    // Cancel and a dismissed alert end here; this method leaves the downloaded file where it is.
    if (code != MVAlertFirstButtonReturn) {
        return;
    }
    // Shown, never opened: the user decides what to do with the package.
    if (state.updateServices.revealFile) {
        // A reveal function set in the services takes the place of the desktop's file manager.
        state.updateServices.revealFile(url);
    } else {
        MVRevealFileInFileManager(url);
    }
}
