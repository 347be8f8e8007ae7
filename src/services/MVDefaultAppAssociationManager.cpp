/*
 * Makes the program the default opener of audio types in batches. A batch runs on the manager's
 * serial queue: it validates the installation, registers the MIME package and refreshes the
 * desktop's databases, then changes the targets one by one and hands a summary to the completion
 * on the main queue. A failed validation or registration fails every target with the same reason,
 * before any default is touched. If anything failed, the summary also carries a place where the
 * user can continue by hand. Status numbers share one convention: zero is success, a negative
 * value is an errno, and a positive one comes from a database tool or marks it as missing.
 */
#include "services/MVDefaultAppAssociationManager.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/MVLocalization.h"
#include "foundation/MVSupportedMediaTypes.h"
#include "platform/MVFileDescriptor.h"
#include "platform/MVText.h"
#include "platform/MVXDGMimeApps.h"
#include "services/MVDefaultAppAssociationMIMETypes.h"

// Handed to the database tools so that they run with this process's environment, including PATH.
extern char** environ;

const std::string MVDefaultAppAssociationErrorDomain = "com.morvane.default-app-association";

namespace {

constexpr const char* kHelpPageURL = "https://help.gnome.org/users/gnome-help/stable/files-open.html";

// Dereferences every item, so the list must not hold null pointers.
uint64_t mv_count(const std::vector<MVDefaultAppAssociationItemResultPtr>& items,
    const std::function<bool(const MVDefaultAppAssociationItemResult&)>& predicate)
{
    return static_cast<uint64_t>(std::count_if(items.begin(), items.end(),
        [&](const MVDefaultAppAssociationItemResultPtr& item) { return predicate(*item); }));
}

// The nearest folder that exists at or above the path (where a missing folder would be made).
std::string mv_existingAncestor(std::string path)
{
    // With "/home/u/.config" missing and "/home/u" present, the first pass cuts the text to
    // "/home/u" and the second returns it. A failing stat of any kind moves one level up.
    while (!path.empty()) {
        struct stat info { };
        if (::stat(path.c_str(), &info) == 0) {
            return path;
        }
        const size_t slash = path.find_last_of('/');
        // Nothing is left to cut: the path is directly under the root, or has no slash at all.
        // Both end at the root.
        if (slash == std::string::npos || slash == 0) {
            return "/";
        }
        path.resize(slash);
    }
    return "/";
}

// Whether the defaults can be recorded: the config folder (or where it would be made) is
// writable and not on a read-only file system. A state that cannot be read counts as writable.
bool mv_configHomeIsWritable()
{
    const std::string folder = mv_existingAncestor(MVXDG::configHome());
    struct statvfs volume { };
    // Tested before access because a read-only mount makes access fail with EROFS, which the last
    // line would let pass.
    if (::statvfs(folder.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0) {
        return false;
    }
    return ::access(folder.c_str(), W_OK) == 0 || errno != EACCES;
}

// Writes a temporary file and renames it over the target, so a reader sees either the old contents
// or the complete new ones. On failure errorCode receives a positive errno; on success it is left
// untouched.
bool mv_writeFileAtomically(const std::string& path, const std::string& contents, int* errorCode)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        *errorCode = error.value();
        return false;
    }
    // The temporary file sits in the target's own folder because rename cannot cross file systems.
    // mkostemp fills in the X characters in place, so this string then holds the real name needed
    // for unlink and rename.
    std::string temporary = folder + "/.morvane-XXXXXX";
    MVFileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.valid()) {
        *errorCode = errno;
        return false;
    }
    size_t written = 0;
    // A write may take fewer bytes than offered, so the loop continues from the count reached; an
    // interrupted call is simply repeated.
    while (written < contents.size()) {
        const ssize_t result = ::write(file.get(), contents.data() + written, contents.size() - written);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result < 0) {
            *errorCode = errno;
            ::unlink(temporary.c_str());
            return false;
        }
        written += static_cast<size_t>(result);
    }
    // mkostemp creates the file readable by its owner only, hence the wider mode. The sync comes
    // before the rename so that a crash cannot leave the final name on contents that never reached
    // the disk.
    if (::fchmod(file.get(), 0644) != 0 || ::fsync(file.get()) != 0) {
        *errorCode = errno;
        ::unlink(temporary.c_str());
        return false;
    }
    file.reset();
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        *errorCode = errno;
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Runs a database tool with fixed arguments, no shell, its output discarded. Its exit status,
// MVDefaultAppAssociationRegistrationToolMissingStatus when it is not installed, or a negative
// errno when it could not be started.
int mv_runTool(const std::string& tool, const std::string& argument)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The argument array needs writable character pointers, so both texts are copied into local
    // strings that outlive the spawn call.
    std::string program = tool;
    std::string value = argument;
    char* arguments[] = {program.data(), value.data(), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, tool.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself and does not report through errno.
    if (spawned == ENOENT) {
        return MVDefaultAppAssociationRegistrationToolMissingStatus;
    }
    if (spawned != 0) {
        return -spawned;
    }
    int status = 0;
    // Waits until the tool ends, blocking the calling queue; a signal that interrupts the wait
    // only restarts it.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -errno;
        }
    }
    if (WIFEXITED(status)) {
        // Exit status 127 is how a child reports that the program could not be executed, so it
        // counts as a missing tool too.
        return WEXITSTATUS(status) == 127 ? MVDefaultAppAssociationRegistrationToolMissingStatus : WEXITSTATUS(status);
    }
    // Follows the shell convention for a tool ended by a signal: signal 9 gives 137, which is
    // never mistaken for success.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Resolves the running executable through /proc; gives an empty text when the link cannot be read.
std::string mv_programPath()
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

} // namespace

// The counts read itemResults and the flags read the counts, so the members must stay declared in
// this order. Three items with two successes, one of them already the default, give failureCount
// 1, alreadyDefaultCount 1 and partiallySucceeded. An empty batch sets none of the three outcome
// flags.
MVDefaultAppAssociationBatchResult::MVDefaultAppAssociationBatchResult(
    std::vector<MVDefaultAppAssociationItemResultPtr> items, bool needsManualFollowUp,
    std::optional<MVURL> manualFollowUpURL, std::optional<std::string> manualFollowUpTitle)
    : itemResults(std::move(items))
    , attemptedCount(itemResults.size())
    , successCount(mv_count(itemResults, [](const auto& item) { return item.success; }))
    , failureCount(attemptedCount - successCount)
    , changedCount(mv_count(itemResults, [](const auto& item) { return item.success && item.changedDefaultHandler; }))
    , alreadyDefaultCount(
          mv_count(itemResults, [](const auto& item) { return item.success && item.alreadyDefaultHandler; }))
    , allSucceeded(attemptedCount > 0 && failureCount == 0)
    , partiallySucceeded(successCount > 0 && failureCount > 0)
    , allFailed(attemptedCount > 0 && successCount == 0)
    , needsManualFollowUp(needsManualFollowUp)
    , manualFollowUpURL(std::move(manualFollowUpURL))
    , manualFollowUpTitle(std::move(manualFollowUpTitle))
{
}

MVDefaultAppAssociationManager::MVDefaultAppAssociationManager(
    std::optional<MVURL> applicationURL, std::string bundleIdentifier, MVDefaultAppAssociationMutationMode mutationMode)
    : m_applicationURL(std::move(applicationURL))
    , m_bundleIdentifier(std::move(bundleIdentifier))
    , m_mutationMode(mutationMode)
    , m_workQueue(MVDispatchQueue::createSerial("com.morvane.default-app-association"))
{
}

// Creates the manager in a shared pointer, which shared_from_this needs when a batch is started.
std::shared_ptr<MVDefaultAppAssociationManager> MVDefaultAppAssociationManager::managerForCurrentApplication()
{
    return std::make_shared<MVDefaultAppAssociationManager>(MVURL::fileURLWithPath(mv_programPath()),
        MVApplicationDesktopIdentifier, MVDefaultAppAssociationMutationModeConsentAware);
}

// Builds one target per supported content type, in the order of that list, and keeps them for
// later calls. Fallback names are localized while building, so they keep the language in use at
// that moment.
const std::vector<MVDefaultAppAssociationTargetPtr>&
MVDefaultAppAssociationManager::allSupportedAudioAssociationTargets()
{
    if (m_cachedTargets) {
        return *m_cachedTargets;
    }
    const std::vector<std::string>& contentTypes = MVSupportedAudioAssociationContentTypeIdentifiers();
    // Runs parallel to contentTypes: the list at index i holds the extensions of the type at index
    // i.
    std::vector<std::vector<std::string>> extensions(contentTypes.size());
    for (const std::string& extension : MVDefaultAssociationEligibleAudioFilenameExtensions()) {
        const std::optional<std::string> preferred
            = MVPreferredAudioAssociationContentTypeIdentifierForFilenameExtension(extension);
        const auto found
            = preferred ? std::find(contentTypes.begin(), contentTypes.end(), *preferred) : contentTypes.end();
        // An extension without a preferred type, or whose type is not in the supported list,
        // belongs to no target.
        if (found == contentTypes.end()) {
            continue;
        }
        std::vector<std::string>& list = extensions[static_cast<size_t>(found - contentTypes.begin())];
        // Drops repeats but keeps the order of arrival. The first extension matters most: it gives
        // the fallback name and the second lookup in the consent flow.
        if (std::find(list.begin(), list.end(), extension) == list.end()) {
            list.push_back(extension);
        }
    }
    std::vector<MVDefaultAppAssociationTargetPtr> targets;
    for (size_t i = 0; i < contentTypes.size(); ++i) {
        std::string name = MVDisplayNameForSupportedAudioAssociationContentTypeIdentifier(contentTypes[i]).value_or("");
        if (name.empty()) {
            name = MVDefaultAppAssociationFallbackDisplayName(extensions[i], contentTypes[i]);
        }
        // A type that received no extensions still becomes a target.
        targets.push_back(std::make_shared<const MVDefaultAppAssociationTarget>(contentTypes[i], name, extensions[i]));
    }
    m_cachedTargets = std::move(targets);
    return *m_cachedTargets;
}

void MVDefaultAppAssociationManager::setApplicationAsDefaultHandlerForAllSupportedAudioTypes(Completion completion)
{
    setApplicationAsDefaultHandlerForTargets(allSupportedAudioAssociationTargets(), std::move(completion));
}

void MVDefaultAppAssociationManager::setApplicationAsDefaultHandlerForTargets(
    std::vector<MVDefaultAppAssociationTargetPtr> targets, Completion completion)
{
    // Without a completion nothing is queued, so no default changes either.
    if (!completion) {
        return;
    }
    // The queued work holds this pointer, keeping the manager alive until the batch ends even if
    // the caller lets go of it.
    std::shared_ptr<MVDefaultAppAssociationManager> self = shared_from_this();
    m_workQueue->async([self, targets = std::move(targets), completion = std::move(completion)] {
        std::vector<MVDefaultAppAssociationItemResultPtr> items
            = self->itemResultsByApplyingDefaultAssociationToTargets(targets);
        // Must be worked out before the items are moved into the batch result below.
        const bool anyFailed = std::any_of(items.begin(), items.end(),
            [](const MVDefaultAppAssociationItemResultPtr& item) { return !item->success; });
        std::optional<MVURL> url;
        std::optional<std::string> title;
        if (anyFailed) {
            url = self->manualFollowUpURLForCurrentInstallation();
            title = self->manualFollowUpTitleForCurrentInstallation();
        }
        auto batch = std::make_shared<const MVDefaultAppAssociationBatchResult>(
            std::move(items), anyFailed, std::move(url), std::move(title));
        MVDispatchQueue::main()->async([completion, batch] { completion(batch); });
    });
}

// Runs validation, then registration, then the changes. Registration comes first so that the
// desktop can learn the types before the player is set as their opener.
std::vector<MVDefaultAppAssociationItemResultPtr>
MVDefaultAppAssociationManager::itemResultsByApplyingDefaultAssociationToTargets(
    const std::vector<MVDefaultAppAssociationTargetPtr>& targets)
{
    std::vector<MVDefaultAppAssociationItemResultPtr> items;
    // Gives each target the same reason and no handler, since none has been read at this point.
    auto failEvery = [&](const std::string& reason) {
        for (const MVDefaultAppAssociationTargetPtr& target : targets) {
            items.push_back(std::make_shared<const MVDefaultAppAssociationItemResult>(
                target, false, false, false, std::nullopt, reason));
        }
        return items;
    };
    if (std::optional<std::string> reason = installationValidationFailureReason()) {
        return failEvery(*reason);
    }
    const int status = registerApplication();
    // A missing database tool does not stop the batch: each change is still tried and judged by
    // its own read-back.
    if (status != 0 && status != MVDefaultAppAssociationRegistrationToolMissingStatus) {
        return failEvery(MVLocalizedFormat("无法把当前应用注册到系统的文件类型数据库中：%@",
            "Unable to register the current app with the system file-type database: %@",
            MVDefaultAppAssociationFailureReasonForOSStatus(status)));
    }
    for (const MVDefaultAppAssociationTargetPtr& target : targets) {
        items.push_back(applyDefaultAssociationToTarget(target));
    }
    return items;
}

// Returns the first problem found, or none when the changes may go ahead. It is also called again
// for the follow-up link and title, so it must stay free of side effects.
std::optional<std::string> MVDefaultAppAssociationManager::installationValidationFailureReason() const
{
    if (m_bundleIdentifier.empty()) {
        return MVLocalizedPair("当前应用缺少 bundle identifier，系统无法写入默认打开方式。",
            "The current app is missing its bundle identifier, so the system cannot write default file associations.");
    }
    if (!m_applicationURL || !m_applicationURL->isFileURL() || m_applicationURL->path().empty()) {
        return MVLocalizedPair("当前应用路径无效，系统无法修改默认打开方式。",
            "The current app path is invalid, so the system cannot change default file associations.");
    }
    // The default is recorded as a desktop id, so the entry of that name has to be installed
    // first.
    const std::string desktopId = m_bundleIdentifier + ".desktop";
    if (!MVXDG::desktopEntryPath(desktopId)) {
        return MVLocalizedFormat("当前应用没有安装桌面文件（%@），系统无法把它设成默认打开方式。",
            "The current app has no installed desktop entry (%@), so the system cannot use it as the default handler.",
            desktopId);
    }
    struct stat info { };
    if (::stat(m_applicationURL->path().c_str(), &info) != 0) {
        return MVLocalizedPair("当前应用程序文件不存在，系统无法修改默认打开方式。",
            "The current app's program file is missing, so the system cannot change default file associations.");
    }
    if (!mv_configHomeIsWritable()) {
        return MVLocalizedFormat("当前用户的配置文件夹（%@）不可写，系统无法记录默认打开方式。请先让该文件夹可写，"
                                 "再重新执行此操作。",
            "Your configuration folder (%@) is not writable, so the default file associations cannot be recorded. "
            "Make the folder writable, then try again.",
            MVXDG::configHome());
    }
    return std::nullopt;
}

// Points to the configuration folder only when the installation check fails and that folder is not
// writable; any other failure leads to the help page. Both conditions are checked afresh, so the
// answer reflects the state after the batch.
MVURL MVDefaultAppAssociationManager::manualFollowUpURLForCurrentInstallation() const
{
    if (installationValidationFailureReason() && !mv_configHomeIsWritable()) {
        // The configuration folder itself may not exist yet, so the link opens the nearest folder
        // that does.
        return MVURL::fileURLWithPath(mv_existingAncestor(MVXDG::configHome()), true);
    }
    return *MVURL::URLWithString(kHelpPageURL);
}

// Tests the same condition as manualFollowUpURLForCurrentInstallation; the two must change
// together, or the title would announce a different destination.
std::string MVDefaultAppAssociationManager::manualFollowUpTitleForCurrentInstallation() const
{
    if (installationValidationFailureReason() && !mv_configHomeIsWritable()) {
        return MVLocalizedPair("打开配置文件夹", "Open Configuration Folder");
    }
    return MVLocalizedPair("打开系统帮助", "Open System Help");
}

// Makes sure a MIME package exists, then refreshes the user's databases. Returns 0, the
// missing-tool status, a failing tool's status or a negative errno.
int MVDefaultAppAssociationManager::registerApplication() const
{
    const std::string dataHome = MVXDG::dataHome();
    const std::string packageName = m_bundleIdentifier + ".xml";
    bool packagePresent = false;
    std::vector<std::string> dataFolders = {dataHome};
    for (const std::string& folder : MVXDG::dataDirs()) {
        dataFolders.push_back(folder);
    }
    // A package in the user's or any system data folder is enough, and one that is found is not
    // rewritten, whatever it contains.
    for (const std::string& folder : dataFolders) {
        struct stat info { };
        packagePresent = packagePresent || ::stat((folder + "/mime/packages/" + packageName).c_str(), &info) == 0;
    }
    if (!packagePresent) {
        int errorCode = 0;
        if (!mv_writeFileAtomically(dataHome + "/mime/packages/" + packageName, MVAudioMIMEPackageXML(), &errorCode)) {
            // Negated to fit the status convention, so errno 13 becomes -13 and is later shown as
            // the system's text for it.
            return -errorCode;
        }
    }
    int toolMissing = 0;
    struct stat info { };
    // Only the user's own database is rebuilt, and only if its packages folder exists. With a
    // package found in a system folder alone, this step may be skipped.
    if (::stat((dataHome + "/mime/packages").c_str(), &info) == 0) {
        const int status = mv_runTool("update-mime-database", dataHome + "/mime");
        // A missing tool is remembered while the other still gets its turn; any other failure ends
        // the registration at once.
        if (status == MVDefaultAppAssociationRegistrationToolMissingStatus) {
            toolMissing = status;
        } else if (status != 0) {
            return status;
        }
    }
    if (::stat((dataHome + "/applications").c_str(), &info) == 0) {
        const int status = mv_runTool("update-desktop-database", dataHome + "/applications");
        if (status == MVDefaultAppAssociationRegistrationToolMissingStatus) {
            toolMissing = status;
        } else if (status != 0) {
            return status;
        }
    }
    return toolMissing;
}

std::string MVDefaultAppAssociationUppercaseLabel(std::string_view text)
{
    return MVTextUppercase(MVTextTrimmingWhitespaceAndNewlines(text));
}

// Tries three names in turn: the extension "flac" gives "FLAC audio"; with no usable first
// extension the type identifier is shown in capitals; if that is blank as well, a general name is
// used. Only the first extension is considered.
std::string MVDefaultAppAssociationFallbackDisplayName(
    const std::vector<std::string>& extensions, std::string_view typeIdentifier)
{
    const std::string label = extensions.empty() ? std::string() : MVDefaultAppAssociationUppercaseLabel(extensions[0]);
    if (!label.empty()) {
        return MVLocalizedFormat("%@ 音频", "%@ audio", label);
    }
    const std::string typeLabel = MVDefaultAppAssociationUppercaseLabel(typeIdentifier);
    if (!typeLabel.empty()) {
        return typeLabel;
    }
    return MVLocalizedPair("音频文件", "Audio file");
}

std::string MVDefaultAppAssociationFailureReasonForOSStatus(int status)
{
    // Values from -4095 to -1 are read as negated errno numbers. Positive statuses come from the
    // tools and have no system text, so an exit status of 2 becomes "The system returned error 2."
    if (status < 0 && status > -4096) {
        const char* text = std::strerror(-status);
        // The C library answers unassigned numbers with a text starting "Unknown error"; the
        // localized sentence below is used in its place.
        if (text != nullptr && text[0] != '\0' && std::strncmp(text, "Unknown error", 13) != 0) {
            return text;
        }
    }
    return MVLocalizedFormat("系统返回错误 %d。", "The system returned error %d.", status);
}
