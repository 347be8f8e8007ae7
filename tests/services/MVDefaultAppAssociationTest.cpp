/*
 * Checks how the player becomes the default handler for audio types on a Linux desktop, from the
 * manager that runs a batch down to the functions that read and edit mimeapps.list. A typical test
 * builds an MVScratchDesktop, which points the XDG variables at temporary folders, installs
 * desktop entries there, runs the manager, then compares the batch result with the files left
 * behind. The scratch object has to exist before entries are installed or defaults looked up,
 * because the lookups follow those variables. The environment belongs to the whole process, so
 * these tests must not run side by side in one process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/MVLocalization.h"
#include "foundation/MVSupportedMediaTypes.h"
#include "platform/MVDispatch.h"
#include "platform/MVXDGMimeApps.h"
#include "services/MVDefaultAppAssociationMIMETypes.h"
#include "services/MVDefaultAppAssociationManager.h"
#include "support/MVTestSupport.h"

namespace {

namespace fs = std::filesystem;

// The identifier that mv_manager passes by default plus ".desktop". The manager looks for the
// installed entry under that name, as the "no desktop entry" case shows, so the two must change
// together.
const std::string kOurDesktopId = "com.morvane.Morvane.desktop";

// The MIME type of every association content type, once each, in the content types' order: the
// list the shipped desktop entry must declare.
std::vector<std::string> associationMIMETypes()
{
    std::vector<std::string> types;
    for (const std::string& contentType : MVSupportedAudioAssociationContentTypeIdentifiers()) {
        std::optional<std::string> mimeType = MVMIMETypeForAudioAssociationContentType(contentType);
        // A linear search keeps the first occurrence and so the table's order, which a set would
        // lose. A content type without a MIME type is passed over here;
        // TargetsCoverEveryAssociationTypeWithItsExtensions is what fails for it.
        if (mimeType && std::find(types.begin(), types.end(), *mimeType) == types.end()) {
            types.push_back(std::move(*mimeType));
        }
    }
    return types;
}

std::string mv_readText(const fs::path& path)
{
    // A file that cannot be opened gives an empty string, not an error, so a missing file shows up
    // as a failed comparison in the caller.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

fs::path mv_resource(const std::string& name)
{
    return fs::path(MORVANE_SOURCE_DIR) / "resources/linux" / name;
}

// Scratch XDG folders for one test; the previous environment comes back afterwards.
class MVScratchDesktop {
public:
    MVScratchDesktop()
    {
        // Saved before anything is set. An empty optional records "was not set", which differs
        // from "set to an empty value" and is restored differently.
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            m_saved[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
        }
        root = MVTest::makeTemporaryDirectory("opener");
        config = root / "config";
        data = root / "data";
        system = root / "system";
        fs::create_directories(config);
        fs::create_directories(data);
        // The "etc" folder named in XDG_CONFIG_DIRS is not created, so there is no system-wide
        // default list until a test makes one.
        fs::create_directories(system / "applications");
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        ::setenv("XDG_DATA_DIRS", system.c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (root / "etc").c_str(), 1);
        ::unsetenv("XDG_CURRENT_DESKTOP");
    }
    ~MVScratchDesktop()
    {
        // PATH and XDG_CURRENT_DESKTOP are restored here too, so a test may change them with
        // setenv and leave no trace for the next one.
        for (const auto& [name, value] : m_saved) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

    // Installs the program's own desktop entry (its Exec pointing at a program that exists).
    void installOurEntry() const
    {
        std::string entry = mv_readText(mv_resource(kOurDesktopId));
        const std::string program = MVTest::currentExecutablePath().string();
        for (const std::string key : {"Exec=morvane", "TryExec=morvane"}) {
            // "Exec=morvane" also occurs inside "TryExec=morvane", so the shipped entry must have
            // its Exec line first; otherwise the first pass would rewrite TryExec and the second
            // would find nothing. Only the program name is exchanged: "Exec=" is kept, the test
            // binary's path follows it, and any arguments after the name stay. A failed assertion
            // leaves this method without installing the entry, but the calling test runs on.
            const size_t at = entry.find(key);
            ASSERT_NE(at, std::string::npos);
            entry.replace(at, key.size(), key.substr(0, key.find('=') + 1) + program);
        }
        MVTest::writeFileText(system / "applications" / kOurDesktopId, entry);
    }
    void installOther(const std::string& mimeTypes) const
    {
        // A rival application. The argument goes into the MimeType line as it is, so it must be a
        // list with a semicolon after each type, such as "audio/flac;audio/mpeg;".
        MVTest::writeFileText(system / "applications/other.desktop",
            "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %F\nMimeType=" + mimeTypes + "\n");
    }

    fs::path root, config, data, system;

private:
    // Each variable that the constructor or a test changes has to be listed here, or its value
    // leaks into later tests.
    static constexpr const char* kVariables[]
        = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP", "PATH"};
    std::map<std::string, std::optional<std::string>> m_saved;
};

// Turns the manager's asynchronous run into a plain call. The completion is expected on the main
// thread, so the wait runs the main queue until the result arrives. If the limit passes first, the
// expectation fails and null comes back, which is why callers assert on the batch before using it.
MVDefaultAppAssociationBatchResultPtr mv_run(
    MVDefaultAppAssociationManager& manager, const std::vector<MVDefaultAppAssociationTargetPtr>& targets)
{
    MVDefaultAppAssociationBatchResultPtr batch;
    manager.setApplicationAsDefaultHandlerForTargets(targets, [&](MVDefaultAppAssociationBatchResultPtr result) {
        EXPECT_TRUE(MVIsMainThread());
        batch = std::move(result);
    });
    EXPECT_TRUE(MVRunMainQueueUntil([&] { return batch != nullptr; }, 120));
    return batch;
}

// Without a URL the manager gets the running test binary, a program file that is sure to exist.
// Passing std::nullopt therefore does not give a manager without a URL; a test that needs one
// calls the constructor itself.
std::shared_ptr<MVDefaultAppAssociationManager> mv_manager(
    const std::string& identifier = "com.morvane.Morvane", std::optional<MVURL> url = std::nullopt)
{
    return std::make_shared<MVDefaultAppAssociationManager>(
        url ? url : MVURL::fileURLWithPath(MVTest::currentExecutablePath().string()), identifier,
        MVDefaultAppAssociationMutationModeConsentAware);
}

// Takes the target from the manager's own list, so its display name and extensions are the real
// ones. Returns null when no target has this content type.
MVDefaultAppAssociationTargetPtr mv_target(const std::string& contentType)
{
    const auto manager = mv_manager();
    for (const auto& target : manager->allSupportedAudioAssociationTargets()) {
        if (target->typeIdentifier == contentType) {
            return target;
        }
    }
    return nullptr;
}

class MVDefaultAppAssociationTest : public ::testing::Test {
protected:
    // The expected reasons, titles and names are English literals, so the language is fixed before
    // each test. The MVXDGMimeApps tests compare no localized text and do without this fixture.
    void SetUp() override { MVSetStoredAppLanguage(MVAppLanguageEnglish); }
};

TEST_F(MVDefaultAppAssociationTest, TargetsCoverEveryAssociationTypeWithItsExtensions)
{
    const auto targets = mv_manager()->allSupportedAudioAssociationTargets();
    ASSERT_EQ(targets.size(), 26u);
    struct Case {
        const char* type;
        const char* name;
        std::vector<std::string> extensions;
    };
    // Extensions are compared as vectors, so their order counts: "snd" has to come before "au".
    // The MPEG-4 Audio row expects a target with no extensions at all.
    const Case cases[] = {
        {"public.aiff-audio", "AIFF", {"aif", "aiff"}},
        {"public.mpeg-4-audio", "MPEG-4 Audio", {}},
        {"public.au-audio", "AU / SND", {"snd", "au"}},
        {"com.microsoft.waveform-audio", "WAV / BWF", {"wav", "bwf"}},
        {"com.morvane.truehd-audio", "TrueHD", {"truehd", "thd"}},
        {"org.xiph.ogg-audio", "OGG / OGA", {"ogg", "oga"}},
    };
    for (const Case& c : cases) {
        const auto target = mv_target(c.type);
        ASSERT_NE(target, nullptr) << c.type;
        EXPECT_EQ(target->displayName, c.name) << c.type;
        EXPECT_EQ(target->extensions, c.extensions) << c.type;
    }
    // Joining the lists of all targets lets one total catch both kinds of slip: an extension
    // claimed by two targets raises it above 31, a lost one lowers it.
    std::vector<std::string> allExtensions;
    for (const auto& target : targets) {
        EXPECT_TRUE(MVMIMETypeForAudioAssociationContentType(target->typeIdentifier).has_value())
            << target->typeIdentifier;
        allExtensions.insert(allExtensions.end(), target->extensions.begin(), target->extensions.end());
    }
    EXPECT_EQ(allExtensions.size(), 31u); // every eligible extension, each once

    // The fallback name is built from the first source that has text: the extension gives "MKA
    // audio", without one the identifier is put in capitals, and a blank identifier gives the
    // generic name. The label helper trims surrounding white space, line breaks included, before
    // it capitalizes.
    EXPECT_EQ(MVDefaultAppAssociationFallbackDisplayName({"mka"}, "x"), "MKA audio");
    EXPECT_EQ(MVDefaultAppAssociationFallbackDisplayName({}, "com.example.thing"), "COM.EXAMPLE.THING");
    EXPECT_EQ(MVDefaultAppAssociationFallbackDisplayName({}, " "), "Audio file");
    EXPECT_EQ(MVDefaultAppAssociationUppercaseLabel(" \nab\t"), "AB");
}

TEST_F(MVDefaultAppAssociationTest, ShippedDesktopEntryAndMIMEPackageMatchTheTables)
{
    const std::string entry = mv_readText(mv_resource(kOurDesktopId));
    std::string mimeLine;
    std::istringstream lines(entry);
    for (std::string line; std::getline(lines, line);) {
        // The prefix "MimeType=" is 9 characters long, so substr(9) leaves just the list.
        if (line.rfind("MimeType=", 0) == 0) {
            mimeLine = line.substr(9);
        }
    }
    std::string expected;
    // Each type, the last one too, is followed by a semicolon. The comparison below is exact, so a
    // change in the order of the content type table also requires a new order in the shipped
    // entry.
    for (const std::string& type : associationMIMETypes()) {
        expected += type + ";";
    }
    EXPECT_EQ(mimeLine, expected);
    EXPECT_EQ(associationMIMETypes().size(), 24u); // MPEG-4/M4A and the two E-AC-3 types share
    EXPECT_EQ(mv_readText(mv_resource("com.morvane.Morvane.xml")), MVAudioMIMEPackageXML());

    // The external tools are optional: where one is not installed, its checks are passed over and
    // the comparisons above still count.
    if (MVTest::haveProgram("desktop-file-validate")) {
        auto validated = MVTest::runProcess({"desktop-file-validate", mv_resource(kOurDesktopId).string()});
        EXPECT_EQ(validated.exitCode, 0) << validated.standardOutput << validated.standardError;
    }
    if (MVTest::haveProgram("update-mime-database")) {
        // update-mime-database reads the packages folder inside the directory it is given and
        // writes its results, such as globs2, beside that folder.
        const fs::path mime = MVTest::makeTemporaryDirectory("mime") / "mime";
        fs::create_directories(mime / "packages");
        fs::copy_file(mv_resource("com.morvane.Morvane.xml"), mime / "packages/com.morvane.Morvane.xml");
        ASSERT_EQ(MVTest::runProcess({"update-mime-database", mime.string()}).exitCode, 0);
        const std::string globs = mv_readText(mime / "globs2");
        // A globs2 line starts with a weight, as in "50:audio/x-caf:*.caf". Searching for the rest
        // as a substring keeps the test independent of the weights.
        for (const char* glob : {"audio/x-caf:*.caf", "audio/x-m4p:*.m4p", "audio/x-w64:*.w64", "audio/x-rf64:*.rf64",
                 "audio/x-bw64:*.bw64", "audio/x-wav:*.bwf", "audio/eac3:*.eac3", "audio/eac3:*.ec3",
                 "audio/x-truehd:*.thd", "audio/vnd.dolby.mlp:*.mlp"}) {
            EXPECT_NE(globs.find(glob), std::string::npos) << glob;
        }
    }
}

TEST_F(MVDefaultAppAssociationTest, RunMakesThePlayerTheDefaultAndKeepsTheUsersOtherLines)
{
    MVScratchDesktop desktop;
    desktop.installOurEntry();
    // The rival can open FLAC and the list below names it as the FLAC default, so at least that
    // type needs a real change of handler.
    desktop.installOther("audio/flac;audio/mpeg;");
    const std::string prepared = "# kept as written\n"
                                 "[Added Associations]\n"
                                 "text/plain=gedit.desktop;\n"
                                 "\n"
                                 "[Default Applications]\n"
                                 "audio/flac=other.desktop\n"
                                 "text/html=firefox.desktop\n";
    MVTest::writeFileText(desktop.config / "mimeapps.list", prepared);

    auto manager = mv_manager();
    auto batch = mv_run(*manager, manager->allSupportedAudioAssociationTargets());
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->attemptedCount, 26u);
    EXPECT_EQ(batch->successCount, 26u) << (batch->itemResults[0]->failureReason.value_or(""));
    EXPECT_TRUE(batch->allSucceeded);
    EXPECT_FALSE(batch->needsManualFollowUp);
    EXPECT_FALSE(batch->manualFollowUpURL.has_value());
    EXPECT_EQ(batch->changedCount + batch->alreadyDefaultCount, 26u);
    EXPECT_GE(batch->alreadyDefaultCount, 2u); // a shared MIME type is already ours the second time

    const std::string written = mv_readText(desktop.config / "mimeapps.list");
    // The second string spans two lines, which proves that the entry still directly follows its
    // own group header.
    for (const char* line : {"# kept as written\n", "[Added Associations]\ntext/plain=gedit.desktop;\n",
             "text/html=firefox.desktop\n", "audio/flac=com.morvane.Morvane.desktop\n"}) {
        EXPECT_NE(written.find(line), std::string::npos) << line;
    }
    // The rival was named in one line only, so its absence shows that the line was replaced and
    // not left next to a new one.
    EXPECT_EQ(written.find("other.desktop"), std::string::npos);

    // The user's MIME database now knows the extensions the system's lacks.
    EXPECT_TRUE(fs::exists(desktop.data / "mime/packages/com.morvane.Morvane.xml"));
    if (MVTest::haveProgram("update-mime-database")) {
        EXPECT_NE(mv_readText(desktop.data / "mime/globs2").find("*.caf"), std::string::npos);
    }
    // The desktop's own tool agrees.
    if (MVTest::haveProgram("xdg-mime")) {
        // Blank desktop variables make xdg-mime use its generic lookup in the XDG folders instead
        // of handing the question to a particular desktop's tool.
        auto query = MVTest::runProcess({"xdg-mime", "query", "default", "audio/flac"},
            {"XDG_CURRENT_DESKTOP=", "DESKTOP_SESSION=", "KDE_FULL_SESSION=", "GNOME_DESKTOP_SESSION_ID="});
        EXPECT_EQ(query.standardOutput, kOurDesktopId + "\n") << query.standardError;
    }

    // A second run has to find everything in place: 26 already default, none changed, and the list
    // identical byte for byte.
    auto again = mv_run(*manager, manager->allSupportedAudioAssociationTargets());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->alreadyDefaultCount, 26u);
    EXPECT_EQ(again->changedCount, 0u);
    EXPECT_EQ(mv_readText(desktop.config / "mimeapps.list"), written);
}

TEST_F(MVDefaultAppAssociationTest, InstallationProblemsFailEveryTargetWithOneReason)
{
    MVScratchDesktop desktop;
    desktop.installOurEntry();
    const auto targets = mv_manager()->allSupportedAudioAssociationTargets();
    struct Case {
        const char* what;
        std::shared_ptr<MVDefaultAppAssociationManager> manager;
        std::string reason;
    };
    // Each manager fails a different check on the installation. The second has both an empty
    // identifier and a URL that is not a file, so its reason also fixes which check comes first.
    const Case cases[] = {
        {"no desktop entry", mv_manager("com.morvane.Missing"),
            "The current app has no installed desktop entry (com.morvane.Missing.desktop), so the system cannot use "
            "it as the default handler."},
        {"empty identifier, reported before the path", mv_manager("", MVURL::URLWithString("https://x/y")),
            "The current app is missing its bundle identifier, so the system cannot write default file associations."},
        {"not a file URL", mv_manager("com.morvane.Morvane", MVURL::URLWithString("https://x/y")),
            "The current app path is invalid, so the system cannot change default file associations."},
        {"program missing", mv_manager("com.morvane.Morvane", MVURL::fileURLWithPath((desktop.root / "gone").string())),
            "The current app's program file is missing, so the system cannot change default file associations."},
    };
    for (const Case& c : cases) {
        auto batch = mv_run(*c.manager, targets);
        ASSERT_NE(batch, nullptr) << c.what;
        EXPECT_EQ(batch->attemptedCount, 26u) << c.what;
        EXPECT_TRUE(batch->allFailed) << c.what;
        // These problems concern the application and not a single type, so each item has to carry
        // the same reason and neither success flag.
        for (const auto& item : batch->itemResults) {
            EXPECT_EQ(item->failureReason, c.reason) << c.what;
            EXPECT_FALSE(item->changedDefaultHandler || item->alreadyDefaultHandler) << c.what;
        }
        EXPECT_TRUE(batch->needsManualFollowUp) << c.what;
        EXPECT_EQ(batch->manualFollowUpTitle, "Open System Help") << c.what;
    }
    // Nothing was registered or written.
    EXPECT_FALSE(fs::exists(desktop.config / "mimeapps.list"));
    // Neither the MIME folder nor the list exists after four failed runs, so the checks must come
    // before registration and before any write.
    EXPECT_FALSE(fs::exists(desktop.data / "mime"));
}

TEST_F(MVDefaultAppAssociationTest, AlreadyChangedAndFailedTargetsMakeAPartialBatch)
{
    MVScratchDesktop desktop;
    desktop.installOurEntry();
    desktop.installOther("audio/mpeg;audio/ogg;");
    MVTest::writeFileText(desktop.config / "mimeapps.list",
        "[Default Applications]\naudio/flac=com.morvane.Morvane.desktop\naudio/mpeg=other.desktop\n");
    // A desktop-specific list outranks mimeapps.list: the change of OGG cannot take effect.
    ::setenv("XDG_CURRENT_DESKTOP", "Test:Other", 1);
    // The file name comes from the first name in XDG_CURRENT_DESKTOP, in lower case: "Test:Other"
    // gives "test-mimeapps.list".
    MVTest::writeFileText(desktop.config / "test-mimeapps.list", "[Default Applications]\naudio/ogg=other.desktop\n");

    auto manager = mv_manager();
    // The results are read by index below, so they must keep this order: FLAC is already ours, MP3
    // changes from the rival, OGG fails. Hence 3 attempted, 2 successes (1 changed and 1 already
    // default) and 1 failure.
    auto batch
        = mv_run(*manager, {mv_target("org.xiph.flac"), mv_target("public.mp3"), mv_target("org.xiph.ogg-audio")});
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->attemptedCount, 3u);
    EXPECT_EQ(batch->successCount, 2u);
    EXPECT_EQ(batch->failureCount, 1u);
    EXPECT_EQ(batch->changedCount, 1u);
    EXPECT_EQ(batch->alreadyDefaultCount, 1u);
    EXPECT_TRUE(batch->partiallySucceeded);
    EXPECT_FALSE(batch->allSucceeded || batch->allFailed);
    EXPECT_TRUE(batch->needsManualFollowUp);
    EXPECT_EQ(batch->manualFollowUpTitle, "Open System Help");

    EXPECT_TRUE(batch->itemResults[0]->wasAlreadyDefaultHandler());
    EXPECT_TRUE(batch->itemResults[1]->didChangeDefaultHandler());
    EXPECT_EQ(batch->itemResults[1]->resolvedHandlerBundleIdentifier, "com.morvane.Morvane");
    // Success depends on which handler is in force after the change, not on whether the list could
    // be written. The lookup still ends at the desktop-specific list, and the handler is reported
    // as the desktop entry's name without ".desktop", here "other".
    const auto& failed = *batch->itemResults[2];
    EXPECT_FALSE(failed.isSuccess());
    EXPECT_EQ(failed.resolvedHandlerBundleIdentifier, "other");
    EXPECT_EQ(failed.failureReason, "The system did not confirm the new default handler.");
}

TEST_F(MVDefaultAppAssociationTest, EmptyRunStillRegistersAndReportsNothing)
{
    MVScratchDesktop desktop;
    desktop.installOurEntry();
    auto manager = mv_manager();
    auto batch = mv_run(*manager, {});
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->attemptedCount, 0u);
    // With no targets, none of the outcome flags may be set; in particular, zero failures out of
    // zero does not count as allSucceeded.
    EXPECT_FALSE(batch->allSucceeded || batch->partiallySucceeded || batch->allFailed || batch->needsManualFollowUp);
    EXPECT_TRUE(fs::exists(desktop.data / "mime/packages/com.morvane.Morvane.xml"));
}

TEST_F(MVDefaultAppAssociationTest, MissingDatabaseToolsDoNotStopTheRun)
{
    MVScratchDesktop desktop;
    desktop.installOurEntry();
    auto manager = mv_manager();
    ::setenv("PATH", (desktop.root / "no-tools").c_str(), 1);
    // Called directly because the batch does not show this status: PATH names a folder that was
    // not created, so no tool can be found, yet the run below succeeds. Only a tool that runs and
    // fails stops a batch, as the next test shows.
    EXPECT_EQ(manager->registerApplication(), MVDefaultAppAssociationRegistrationToolMissingStatus);
    auto batch = mv_run(*manager, {mv_target("public.mp3")});
    ASSERT_NE(batch, nullptr);
    EXPECT_TRUE(batch->allSucceeded);
}

TEST_F(MVDefaultAppAssociationTest, AFailingDatabaseToolFailsEveryTargetAndChangesNothing)
{
    MVScratchDesktop desktop;
    desktop.installOurEntry();
    const fs::path tools = desktop.root / "tools";
    fs::create_directories(tools);
    // PATH will hold nothing but this stub. It still starts, since its interpreter is given by an
    // absolute path, and its exit code 3 is the number expected in the failure reason.
    MVTest::writeFileText(tools / "update-mime-database", "#!/bin/sh\nexit 3\n");
    // Without the execute permission the stub could not be run, and the test would no longer
    // exercise a tool that fails.
    fs::permissions(tools / "update-mime-database", fs::perms::owner_all);
    ::setenv("PATH", tools.c_str(), 1);
    auto manager = mv_manager();
    auto batch = mv_run(*manager, {mv_target("public.mp3"), mv_target("org.xiph.flac")});
    ASSERT_NE(batch, nullptr);
    EXPECT_TRUE(batch->allFailed);
    for (const auto& item : batch->itemResults) {
        EXPECT_EQ(item->failureReason,
            "Unable to register the current app with the system file-type database: The system returned error 3.");
    }
    // Registration comes before the defaults are changed, so its failure must leave no list
    // behind.
    EXPECT_FALSE(fs::exists(desktop.config / "mimeapps.list"));
}

TEST_F(MVDefaultAppAssociationTest, ConsentAwareAttemptFallsBackAndReportsBadInput)
{
    MVScratchDesktop desktop;
    auto manager = mv_manager();
    struct Case {
        MVDefaultAppAssociationTarget target;
        std::string domain;
        int64_t code;
    };
    // A known content type gives 1002. An unknown type gives the same code when its extension is
    // known ("flac"), so the extension serves as the fallback; with "xyz" neither is known and the
    // code is 1001. An empty type identifier is reported in the Cocoa domain instead.
    const Case cases[] = {
        {{"public.mp3", "MP3", {}}, MVDefaultAppAssociationErrorDomain, 1002},
        {{"com.example.unknown", "X", std::vector<std::string>{"flac"}}, MVDefaultAppAssociationErrorDomain, 1002},
        {{"com.example.unknown", "X", std::vector<std::string>{"xyz"}}, MVDefaultAppAssociationErrorDomain, 1001},
        {{"", "X", {}}, MVCocoaErrorDomain, 3328},
    };
    for (const Case& c : cases) {
        auto error = manager->attemptWorkspaceConsentAwareAssociationForTarget(c.target);
        ASSERT_TRUE(error.has_value()) << c.target.typeIdentifier;
        EXPECT_EQ(error->domain, c.domain) << c.target.typeIdentifier;
        EXPECT_EQ(error->code, c.code) << c.target.typeIdentifier;
    }
    // The target is valid here, so the error can only come from the application's URL, which is
    // not a file URL.
    auto noPath = mv_manager("com.morvane.Morvane", MVURL::URLWithString("https://x/y"));
    auto error = noPath->attemptWorkspaceConsentAwareAssociationForTarget({"public.mp3", "MP3", {}});
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, 4);
    EXPECT_TRUE(manager->shouldUseInteractiveConsentAwareMutationFlow());
    // Built directly, since mv_manager would put the test binary's URL in place of the missing
    // one.
    EXPECT_FALSE(MVDefaultAppAssociationManager(std::nullopt, "x").shouldUseInteractiveConsentAwareMutationFlow());
}

TEST(MVXDGMimeApps, SettingADefaultKeepsEveryOtherLine)
{
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    };
    // The group is added at the end when it is missing, and the blank line already there is not
    // doubled. An existing key keeps its place, spaces around "=" do not hide it, and duplicates
    // shrink to one line. A new key goes before the blank line that closes its group. The same key
    // under "[Removed Associations]" is left alone, because only the default group is edited. A
    // last line without a newline gets one first, so the new entry does not run on from it.
    const Case cases[] = {
        {"empty file", "", "[Default Applications]\naudio/flac=me.desktop\n"},
        {"no default group", "[Added Associations]\na/b=x.desktop;\n\n",
            "[Added Associations]\na/b=x.desktop;\n\n[Default Applications]\naudio/flac=me.desktop\n"},
        {"replaced in place", "[Default Applications]\ntext/html=f.desktop\naudio/flac=o.desktop\nx/y=z.desktop\n",
            "[Default Applications]\ntext/html=f.desktop\naudio/flac=me.desktop\nx/y=z.desktop\n"},
        {"spaced key and duplicate", "[Default Applications]\naudio/flac = o.desktop\naudio/flac=p.desktop\n",
            "[Default Applications]\naudio/flac=me.desktop\n"},
        {"added at the end of its group",
            "# c\n[Default Applications]\ntext/html=f.desktop\n\n[Removed Associations]\naudio/flac=me.desktop;\n",
            "# c\n[Default Applications]\ntext/html=f.desktop\naudio/flac=me.desktop\n\n[Removed "
            "Associations]\naudio/flac=me.desktop;\n"},
        {"no final newline", "[Default Applications]\ntext/html=f.desktop",
            "[Default Applications]\ntext/html=f.desktop\naudio/flac=me.desktop\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MVXDG::mimeAppsListBySettingDefault(c.before, "audio/flac", "me.desktop"), c.after) << c.what;
    }
}

TEST(MVXDGMimeApps, LookupOrderAndWritingThroughALink)
{
    MVScratchDesktop desktop;
    desktop.installOther("audio/flac;");
    MVTest::writeFileText(desktop.system / "applications/third.desktop",
        "[Desktop Entry]\nType=Application\nName=T\nExec=/bin/true\nMimeType=audio/flac;\n");
    // No explicit default: the first capable application counts.
    EXPECT_EQ(MVXDG::defaultApplicationForMIMEType("audio/flac"), "other.desktop");
    EXPECT_EQ(
        MVXDG::applicationsForMIMEType("audio/flac"), (std::vector<std::string>{"other.desktop", "third.desktop"}));
    // A system-wide default, then the user's, which wins; an uninstalled entry is skipped.
    fs::create_directories(desktop.root / "etc");
    MVTest::writeFileText(desktop.root / "etc/mimeapps.list", "[Default Applications]\naudio/flac=third.desktop\n");
    // An explicit default, even a system-wide one, comes before the first capable application.
    EXPECT_EQ(MVXDG::defaultApplicationForMIMEType("audio/flac"), "third.desktop");
    MVTest::writeFileText(
        desktop.config / "mimeapps.list", "[Default Applications]\naudio/flac=gone.desktop;other.desktop\n");
    // The value is a list tried from left to right: gone.desktop has no installed entry, so
    // other.desktop is taken, still ahead of the system-wide third.desktop.
    EXPECT_EQ(MVXDG::defaultApplicationForMIMEType("audio/flac"), "other.desktop");
    // Removed associations drop an application from the capable list.
    MVTest::writeFileText(desktop.config / "mimeapps.list", "[Removed Associations]\naudio/flac=other.desktop;\n");
    EXPECT_EQ(MVXDG::applicationsForMIMEType("audio/flac"), (std::vector<std::string>{"third.desktop"}));

    // A linked list is written through, the link stays.
    const fs::path real = desktop.root / "dotfiles-mimeapps.list";
    MVTest::writeFileText(real, "# mine\n");
    // The regular file has to go first, because create_symlink fails when the name is taken.
    fs::remove(desktop.config / "mimeapps.list");
    fs::create_symlink(real, desktop.config / "mimeapps.list");
    EXPECT_EQ(MVXDG::setDefaultApplicationForMIMEType("audio/flac", "third.desktop"), 0);
    EXPECT_TRUE(fs::is_symlink(desktop.config / "mimeapps.list"));
    // The original text had no blank line at its end, so one is put in before the new group.
    EXPECT_EQ(mv_readText(real), "# mine\n\n[Default Applications]\naudio/flac=third.desktop\n");
    // A negative result means failure. An empty type has no key to write, and a semicolon in the
    // entry's name would split it in two, since it separates the items of the value.
    EXPECT_LT(MVXDG::setDefaultApplicationForMIMEType("", "x.desktop"), 0);
    EXPECT_LT(MVXDG::setDefaultApplicationForMIMEType("audio/flac", "a;b.desktop"), 0);
}

// A user's list that cannot be read as it stands (a FIFO, a link to /dev/zero, a folder, a link
// that loops, a file beyond the bound of a key file) is neither read nor replaced: the lookup goes
// on without it at once, and setting a default fails and leaves it as it was.
TEST(MVXDGMimeApps, AListThatCannotBeReadAsItStandsIsNeitherReadNorReplaced)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    // 5 << 20 is 5,242,880 bytes, all in one comment line after a well-formed group, so it is the
    // size and not the syntax that makes this list unacceptable.
    const std::string large = "[Default Applications]\naudio/flac=third.desktop\n" + std::string(5 << 20, '#');
    // Opening a FIFO for reading normally blocks until a writer appears, and /dev/zero has no end,
    // so a plain read would hang the test on either. The loop is a link whose relative target is
    // its own name.
    const Case cases[] = {
        {"FIFO", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"link to /dev/zero", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }},
        {"folder", [](const fs::path& path) { fs::create_directory(path); }},
        {"link loop", [](const fs::path& path) { fs::create_symlink(path.filename(), path); }},
        {"5 MB", [&](const fs::path& path) { MVTest::writeFileText(path, large); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MVScratchDesktop desktop;
        desktop.installOther("audio/flac;");
        const fs::path list = desktop.config / "mimeapps.list";
        c.make(list);
        struct stat before { };
        // lstat describes the directory entry itself. stat would follow the link to /dev/zero and
        // would fail on the loop.
        ASSERT_EQ(::lstat(list.c_str(), &before), 0);
        EXPECT_EQ(MVXDG::defaultApplicationForMIMEType("audio/flac"), "other.desktop");
        EXPECT_LT(MVXDG::setDefaultApplicationForMIMEType("audio/flac", "other.desktop"), 0);
        struct stat after { };
        ASSERT_EQ(::lstat(list.c_str(), &after), 0);
        // A file written anew and renamed over the list would normally have another inode number,
        // so an equal number shows that the entry was not replaced.
        EXPECT_EQ(after.st_ino, before.st_ino);
        // Content is compared for the regular file only; reading back the FIFO or /dev/zero would
        // hang here as well.
        if (S_ISREG(after.st_mode)) {
            EXPECT_EQ(mv_readText(list), large);
        }
    }
}

TEST_F(MVDefaultAppAssociationTest, UnwritableConfigurationFolderOffersToOpenIt)
{
    // Root may write to a folder whatever its mode says, so the run would succeed and the
    // expectations below would fail.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the superuser";
    }
    MVScratchDesktop desktop;
    // The entry is installed before the folder becomes read-only; mode 0500 still lets the run
    // list and enter the folder, but not create a file in it.
    desktop.installOurEntry();
    ::chmod(desktop.config.c_str(), 0500);
    auto manager = mv_manager();
    auto batch = mv_run(*manager, {mv_target("public.mp3")});
    ::chmod(desktop.config.c_str(), 0700);
    // Asserting after the mode is restored means that a failed assertion cannot leave the scratch
    // folder read-only.
    ASSERT_NE(batch, nullptr);
    EXPECT_TRUE(batch->allFailed);
    // The reason for this failure lies in one folder that the user can open, so the follow-up
    // names it and carries its URL, unlike the general "Open System Help" of the other failures.
    EXPECT_EQ(batch->manualFollowUpTitle, "Open Configuration Folder");
    ASSERT_TRUE(batch->manualFollowUpURL.has_value());
    EXPECT_EQ(batch->manualFollowUpURL->path(), desktop.config.string());
}

} // namespace
