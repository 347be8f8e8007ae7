/*
 * Tests the updater from its pure rules up to whole transfers: comparing versions and builds,
 * reading the metadata document, asking the primary and then the fallback server, and downloading,
 * verifying and placing a package. The fixtures build on each other: the base one resets shared
 * settings, the next adds two local HTTPS servers, the last a package and an empty updates folder.
 * Small helpers turn the asynchronous calls into blocking ones by running the main queue until the
 * completion arrives. Server addresses and transfer settings are global, so they must be set
 * before a call and reset after the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "foundation/MVAppDirectories.h"
#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVLocalization.h"
#include "platform/MVDigest.h"
#include "platform/MVDispatch.h"
#include "platform/MVText.h"
#include "services/MVUpdateManager.h"
#include "support/MVHostileFiles.h"
#include "support/MVTestHTTPSServer.h"
#include "support/MVTestSupport.h"

namespace {

using nlohmann::json;

// Serves as a well-formed digest in the metadata tests and, at the end, as the expected result for
// a file holding "abc".
const std::string kDigestOfABC = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Returns a new document each time, so a test can spoil one field without touching the next case.
// The .invalid domain is reserved and never resolves, so nothing can be fetched by accident.
json mv_validDocument()
{
    return {{"app", "Morvane"}, {"version", "999.0"}, {"build", "999999"}, {"minMacOS", "12.0"},
        {"sha256", kDigestOfABC}, {"downloadUrl", "https://updates.invalid/Morvane.deb"}};
}

TEST(MVUpdateManagerRules, VersionComparison)
{
    struct Case {
        const char* first;
        const char* second;
        int order;
    };
    // Components are compared as numbers, so 1.10 is above 1.9, and missing or empty ones count as
    // 0. Just the leading number of a component matters: "0-beta" counts as 0, which makes
    // 2.0-beta equal to 2.0.
    const Case cases[] = {
        {"1.2", "1.2.0", 0}, {"1.10", "1.9", 1}, {"1.9", "1.10", -1}, {"2.0-beta", "2.0", 0},
        {"1.b3", "1.0", 0}, // a component that does not start with a number counts as 0
        {" 2.1", "2.1", 0}, {"-1", "0", -1}, {"+3", "3", 0}, {"", "0.0", 0}, {"1..2", "1.0.2", 0},
        {"99999999999999999999999", "1", 1}, // saturates, never wraps
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MVUpdateManager::compareVersionString(c.first, c.second), c.order) << c.first << " vs " << c.second;
    }
}

TEST(MVUpdateManagerRules, AvailabilityPrefersDecimalBuildsThenVersions)
{
    struct Case {
        const char* runningVersion;
        std::optional<std::string> runningBuild;
        const char* publishedVersion;
        std::optional<std::string> publishedBuild;
        MVUpdateAvailability expected;
    };
    // Builds decide when both sides have one made of digits alone; otherwise the versions do. The
    // long builds have 20 and 21 digits, beyond 64 bits, and still compare in the right order,
    // where saturating both would report no update. Leading zeros do not count, so 007 equals 7.
    const Case cases[] = {
        {"2.0", "120", "1.0", "121", MVUpdateAvailabilityAvailable}, // builds decide, versions ignored
        {"1.0", "121", "2.0", "120", MVUpdateAvailabilityRunningNewer},
        {"1.0", "120", "2.0", "120", MVUpdateAvailabilityNone},
        {"1.0", "120", "2.0", "120a", MVUpdateAvailabilityAvailable}, // not all digits: versions
        {"1.0", "120", "2.0", std::nullopt, MVUpdateAvailabilityAvailable},
        {"1.2", std::nullopt, "1.2.0", std::nullopt, MVUpdateAvailabilityNone},
        {"1.9", std::nullopt, "1.10", std::nullopt, MVUpdateAvailabilityAvailable},
        {"1.10", std::nullopt, "1.9", std::nullopt, MVUpdateAvailabilityRunningNewer},
        {"1.0", "99999999999999999999", "1.0", "100000000000000000000", MVUpdateAvailabilityAvailable},
        {"1.0", "007", "1.0", "7", MVUpdateAvailabilityNone},
    };
    for (const Case& c : cases) {
        // Version and build are all the comparison needs, so the other fields stay empty.
        const MVUpdateReleaseInfo release(std::nullopt, c.publishedVersion, c.publishedBuild, std::nullopt,
            std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, nullptr);
        EXPECT_EQ(MVUpdateManager::availabilityForCurrentVersion(c.runningVersion, c.runningBuild, release), c.expected)
            << c.runningVersion << "/" << c.runningBuild.value_or("-") << " vs " << c.publishedVersion << "/"
            << c.publishedBuild.value_or("-");
    }
}

// Base for tests that touch the shared update settings. English is selected because the tests
// compare error messages word for word.
class MVUpdateManagerTest : public ::testing::Test {
protected:
    void SetUp() override { MVSetStoredAppLanguage(MVAppLanguageEnglish); }
    void TearDown() override
    {
        // The addresses live in the user defaults and would outlast the test; the test for a
        // missing server depends on finding neither of them.
        MVAppUserDefaults().removeObject(MVUpdatePrimaryServerURLDefaultsKey);
        MVAppUserDefaults().removeObject(MVUpdateFallbackServerURLDefaultsKey);
        // Default settings also drop the test certificate file and any shortened time limits.
        MVUpdateManager::setTransferSettings(MVUpdateTransferSettings());
    }
};

TEST_F(MVUpdateManagerTest, MetadataDocumentRules)
{
    struct Case {
        const char* what;
        std::function<void(json&)> edit;
        bool accepted;
    };
    const std::string upper = MVTextUppercase(kDigestOfABC);
    // Each edit breaks one rule at a time. "g" plus 63 digits keeps the length at 64, so the
    // character is the sole reason for refusal. A plain http address passes here because the HTTPS
    // rule is applied when the transfer starts.
    const Case cases[] = {
        {"valid", [](json&) {}, true},
        {"sha256 of 63 digits", [](json& d) { d["sha256"] = kDigestOfABC.substr(1); }, false},
        {"sha256 of 65 digits", [](json& d) { d["sha256"] = kDigestOfABC + "0"; }, false},
        {"sha256 with a g", [](json& d) { d["sha256"] = "g" + kDigestOfABC.substr(1); }, false},
        {"sha256 upper-case and padded", [&](json& d) { d["sha256"] = "  " + upper + "\n"; }, true},
        {"sha256 as a number", [](json& d) { d["sha256"] = 5; }, false},
        {"no app", [](json& d) { d.erase("app"); }, false},
        {"blank app", [](json& d) { d["app"] = " \n\t"; }, false},
        {"no version", [](json& d) { d.erase("version"); }, false},
        {"no minMacOS", [](json& d) { d.erase("minMacOS"); }, false},
        {"no downloadUrl", [](json& d) { d.erase("downloadUrl"); }, false},
        {"downloadUrl not a URL", [](json& d) { d["downloadUrl"] = "not a url"; }, false},
        {"downloadUrl over http still parses", [](json& d) { d["downloadUrl"] = "http://x/y.deb"; }, true},
    };
    for (const Case& c : cases) {
        json document = mv_validDocument();
        c.edit(document);
        auto info = MVUpdateManager::releaseInfoFromDictionary(document);
        // Has to be an assertion that stops the test, since the lines below read either the value
        // or the error according to the expected outcome.
        ASSERT_EQ(info.ok(), c.accepted) << c.what;
        if (c.accepted) {
            // Also covers the padded upper-case digest: the stored form is trimmed and lower-case.
            EXPECT_EQ((*info)->sha256, kDigestOfABC) << c.what;
        } else {
            // A malformed field gets the same code and message as a missing one, so callers cannot
            // tell the two apart.
            EXPECT_EQ(info.error().domain, MVUpdateManagerErrorDomain) << c.what;
            EXPECT_EQ(info.error().code, 2) << c.what;
            EXPECT_EQ(info.error().localizedDescription, "The update metadata is missing required fields.") << c.what;
            EXPECT_EQ(info.error().underlying, nullptr) << c.what;
        }
    }
}

TEST_F(MVUpdateManagerTest, OptionalFieldsAndReleaseNotes)
{
    json document = mv_validDocument();
    // An optional field of the wrong type is dropped without failing the document, unlike the
    // required ones.
    document["build"] = 121;
    document["fileSize"] = " 12 MB ";
    document["date"] = "2026-12-01";
    // Texts are trimmed, and blank entries and anything that is not text are skipped, so five
    // entries leave two notes.
    document["releaseNotes"] = json::array({" a ", "", 3, "b", nullptr});
    document["fallbackDownloadUrl"] = "  https://mirror.invalid/M.deb ";
    // An empty object still yields an assets value, just without an icon; a plain text in its
    // place, tried at the end, yields none.
    document["assets"] = json::object();
    document["unknown"] = true;
    auto info = MVUpdateManager::releaseInfoFromDictionary(document);
    ASSERT_TRUE(info.ok());
    EXPECT_FALSE((*info)->build.has_value()); // a number is not converted
    EXPECT_EQ((*info)->fileSize, "12 MB");
    EXPECT_EQ((*info)->releaseDate, "2026-12-01");
    EXPECT_EQ((*info)->releaseNotes, (std::vector<std::string>{"a", "b"}));
    ASSERT_TRUE((*info)->fallbackDownloadURL.has_value());
    EXPECT_EQ((*info)->fallbackDownloadURL->absoluteString(), "https://mirror.invalid/M.deb");
    ASSERT_NE((*info)->assets, nullptr);
    EXPECT_FALSE((*info)->assets->iconURL.has_value());

    // Notes are taken from an array alone; a single text is not wrapped into a list.
    EXPECT_TRUE(MVUpdateManager::releaseNotesFromValue("one note").empty());
    EXPECT_TRUE(MVUpdateManager::releaseNotesFromValue(json{{"en", "x"}}).empty());
    document["assets"] = "icon.png";
    EXPECT_EQ((*MVUpdateManager::releaseInfoFromDictionary(document))->assets, nullptr);
}

// Runs a check to its completion on the main queue.
std::shared_ptr<const MVUpdateCheckResult> mv_check()
{
    std::shared_ptr<const MVUpdateCheckResult> result;
    int calls = 0;
    // The completion writes to local variables by reference, so this function has to stay until it
    // has run.
    MVUpdateManager::checkForUpdates([&](std::shared_ptr<const MVUpdateCheckResult> r) {
        EXPECT_TRUE(MVIsMainThread());
        result = std::move(r);
        ++calls;
    });
    // Completions are delivered on the main queue, and the test occupies the main thread, so
    // nothing would arrive without running the queue here.
    EXPECT_TRUE(MVRunMainQueueUntil([&] { return calls > 0; }, 60));
    // The wait above ends at the first completion; settling gives a second one the chance to
    // appear and fail the count.
    EXPECT_TRUE(MVTest::settleQueues());
    EXPECT_EQ(calls, 1);
    return result;
}

// Adds a primary and a fallback server with working trust settings. GoogleTest builds a new
// fixture object for each test, so both servers start without routes or recorded requests.
class MVUpdateServerTest : public MVUpdateManagerTest {
protected:
    void SetUp() override
    {
        MVUpdateManagerTest::SetUp();
        // Skipping here leaves this function and keeps the test body from running, though a
        // derived SetUp that called it still carries on with its own steps.
        if (!m_primary.started() || !m_fallback.started()) {
            GTEST_SKIP() << "no HTTPS test server (python3 and openssl are needed)";
        }
        // Both servers use certificates of their own; a bundle of the two is trusted.
        const auto folder = MVTest::makeTemporaryDirectory("update-ca");
        const auto a = MVTest::readFileBytes(m_primary.certificateFile());
        auto bundle = MVTest::readFileBytes(m_fallback.certificateFile());
        // A PEM file may hold several certificates one after another, so joining the bytes is
        // enough to trust both servers through the single setting.
        bundle.insert(bundle.end(), a.begin(), a.end());
        MVTest::writeFileBytes(folder / "bundle.pem", bundle);
        MVUpdateTransferSettings settings;
        settings.certificateAuthorityFile = (folder / "bundle.pem").string();
        MVUpdateManager::setTransferSettings(settings);
        MVAppUserDefaults().setObject(MVUpdatePrimaryServerURLDefaultsKey, m_primary.baseURL());
        // The trailing slash is deliberate: the request must still arrive at /updates/latest.json,
        // where the tests put their route.
        MVAppUserDefaults().setObject(MVUpdateFallbackServerURLDefaultsKey, m_fallback.baseURL() + "/");
    }

    MVTest::HTTPSServer m_primary;
    MVTest::HTTPSServer m_fallback;
};

TEST_F(MVUpdateManagerTest, NoServerConfiguredFailsAtOnce)
{
    // The base fixture is used here, so neither address is set and no transfer can start.
    auto result = mv_check();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->availability, MVUpdateAvailabilityNone);
    EXPECT_EQ(result->releaseInfo, nullptr);
    ASSERT_TRUE(result->error.has_value());
    EXPECT_EQ(result->error->code, 1);
    // Says that there is no server, not that one could not be reached.
    EXPECT_EQ(result->error->localizedDescription,
        "No update server is configured for this build, so updates cannot be checked here. Update it through the "
        "package manager that installed it.");
    // A failed check still reports the running version.
    EXPECT_EQ(result->currentVersion, MVUpdateManager::currentApplicationVersion());
    EXPECT_FALSE(MVUpdateManager::currentApplicationVersion().empty());
}

TEST_F(MVUpdateServerTest, PrimaryFailureFallsBackToTheFallbackServer)
{
    m_primary.setRoute("/updates/latest.json", MVTest::HTTPSRoute::answer(503, "maintenance"));
    m_fallback.setRoute("/updates/latest.json", MVTest::HTTPSRoute::answer(200, mv_validDocument().dump()));
    auto result = mv_check();
    ASSERT_NE(result, nullptr);
    // The streamed text is evaluated when the expectation fails, that is, when there is an error
    // to describe.
    EXPECT_FALSE(result->error.has_value()) << result->error->debugDescription();
    EXPECT_EQ(result->availability, MVUpdateAvailabilityAvailable);
    ASSERT_NE(result->releaseInfo, nullptr);
    EXPECT_EQ(result->releaseInfo->version, "999.0");

    const auto requests = m_fallback.requests();
    // One request shows that the fallback was asked once, with no retry after its good answer.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].headers.at("accept"), "application/json");
    EXPECT_EQ(requests[0].headers.at("user-agent"), "Morvane/" + MVUpdateManager::currentApplicationVersion());
}

TEST_F(MVUpdateServerTest, PrimaryAnswerLeavesTheFallbackUnasked)
{
    m_primary.setRoute("/updates/latest.json", MVTest::HTTPSRoute::answer(200, mv_validDocument().dump()));
    auto result = mv_check();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->availability, MVUpdateAvailabilityAvailable);
    // The fallback has no route in this test, but even a request answered with an error would be
    // recorded and show up here.
    EXPECT_TRUE(m_fallback.requests().empty());
}

TEST_F(MVUpdateServerTest, FailuresReportTheLastServersError)
{
    struct Case {
        const char* what;
        MVTest::HTTPSRoute fallback;
        int64_t code;
        std::string description;
    };
    // The primary answers 503 throughout, so a message naming 404 or 200 can come from the
    // fallback alone. Code 1 stands for an unusable HTTP answer, which includes an empty 200; code
    // 2 means that a body arrived but was not a usable document, even if it was valid JSON such as
    // [1,2].
    const Case cases[] = {
        {"empty 200", MVTest::HTTPSRoute::answer(200, ""), 1, "The update server returned an invalid response (200)."},
        {"404", MVTest::HTTPSRoute::answer(404, "no"), 1, "The update server returned an invalid response (404)."},
        {"array", MVTest::HTTPSRoute::answer(200, "[1,2]"), 2, "The update metadata format is invalid."},
        {"fragment", MVTest::HTTPSRoute::answer(200, "\"text\""), 2, "The update metadata format is invalid."},
        {"not JSON", MVTest::HTTPSRoute::answer(200, "{oops"), 2, "The update metadata format is invalid."},
        {"field missing", MVTest::HTTPSRoute::answer(200, "{\"app\":\"Morvane\"}"), 2,
            "The update metadata is missing required fields."},
    };
    m_primary.setRoute("/updates/latest.json", MVTest::HTTPSRoute::answer(503, "busy"));
    for (const Case& c : cases) {
        // Setting the route again replaces the answer of the previous case.
        m_fallback.setRoute("/updates/latest.json", c.fallback);
        auto result = mv_check();
        ASSERT_NE(result, nullptr) << c.what;
        EXPECT_EQ(result->availability, MVUpdateAvailabilityNone) << c.what;
        EXPECT_EQ(result->releaseInfo, nullptr) << c.what;
        ASSERT_TRUE(result->error.has_value()) << c.what;
        EXPECT_EQ(result->error->domain, MVUpdateManagerErrorDomain) << c.what;
        EXPECT_EQ(result->error->code, c.code) << c.what;
        EXPECT_EQ(result->error->localizedDescription, c.description) << c.what;
    }
    // "not JSON" carries the reader's error underneath.
    m_fallback.setRoute("/updates/latest.json", MVTest::HTTPSRoute::answer(200, "{oops"));
    auto result = mv_check();
    ASSERT_TRUE(result->error.has_value());
    EXPECT_NE(result->error->underlying, nullptr);
}

TEST_F(MVUpdateServerTest, SilentServerFailsWithTheTransfersOwnTimeOut)
{
    // Starts from the settings in force and not from new ones, because SetUp has put the
    // certificate bundle there.
    MVUpdateTransferSettings settings = MVUpdateManager::transferSettings();
    settings.metadataTimeoutSeconds = 1;
    MVUpdateManager::setTransferSettings(settings);
    // Both answers begin and then go quiet for far longer than the one second allowed.
    m_primary.setRoute("/updates/latest.json",
        MVTest::HTTPSRoute::answer(200, mv_validDocument().dump()).stallingAfterFirstPart(4, 30));
    m_fallback.setRoute("/updates/latest.json",
        MVTest::HTTPSRoute::answer(200, mv_validDocument().dump()).stallingAfterFirstPart(4, 30));
    auto result = mv_check();
    ASSERT_TRUE(result->error.has_value());
    EXPECT_EQ(result->error->code, 1);
    EXPECT_EQ(result->error->localizedDescription, "The request timed out.");
    // The transfer's own error sits underneath, which tells this time-out from the one where the
    // check itself stops waiting.
    ASSERT_NE(result->error->underlying, nullptr);
    // The time-out of the primary counts as a failure like others, so the fallback is still tried.
    EXPECT_EQ(m_fallback.requests().size(), 1u);
}

TEST_F(MVUpdateServerTest, CheckStopsWaitingAfterItsBound)
{
    // The transfer's own limit would allow longer than the check is willing to wait.
    MVUpdateTransferSettings settings = MVUpdateManager::transferSettings();
    // The transfer may take 20 seconds while the check waits 1, so the check's bound has to end
    // it.
    settings.metadataTimeoutSeconds = 20;
    settings.metadataWaitSeconds = 1;
    MVUpdateManager::setTransferSettings(settings);
    m_fallback.setRoute("/updates/latest.json",
        MVTest::HTTPSRoute::answer(200, mv_validDocument().dump()).stallingAfterFirstPart(4, 30));
    // With the primary address gone a single server is left, and the bound is met on the first
    // attempt.
    MVAppUserDefaults().removeObject(MVUpdatePrimaryServerURLDefaultsKey);
    auto result = mv_check();
    ASSERT_TRUE(result->error.has_value());
    EXPECT_EQ(result->error->code, 1);
    EXPECT_EQ(result->error->localizedDescription, "Timed out while fetching update information.");
    // No transfer had failed when the check gave up, so there is no cause to carry.
    EXPECT_EQ(result->error->underlying, nullptr);
}

TEST_F(MVUpdateServerTest, InsecureServerAddressesAreNeverContacted)
{
    // A real listener on an open port, so that even an attempt to connect would be counted.
    MVTest::PlainListener plain;
    MVAppUserDefaults().setObject(
        MVUpdatePrimaryServerURLDefaultsKey, "http://127.0.0.1:" + std::to_string(plain.port()));
    m_fallback.setRoute("/redirect", MVTest::HTTPSRoute::answer(200));
    // The second way to an insecure address: the fallback itself uses HTTPS but redirects to http.
    // It has to be refused as well, since a check on the configured address alone would miss it.
    m_fallback.setRoute("/updates/latest.json",
        MVTest::HTTPSRoute::answer(302).withHeader(
            "Location", "http://127.0.0.1:" + std::to_string(plain.port()) + "/updates/latest.json"));
    auto result = mv_check();
    ASSERT_TRUE(result->error.has_value());
    EXPECT_EQ(result->error->code, 1);
    EXPECT_EQ(result->error->localizedDescription, "Only secure HTTPS addresses are allowed.");
    EXPECT_EQ(plain.connectionCount(), 0);
}

// What one download reported. Exactly one of the two is set, which the completion in mv_download
// checks.
struct MVDownloadOutcome {
    std::shared_ptr<const MVUpdateDownloadResult> result;
    std::optional<MVError> error;
};

MVDownloadOutcome mv_download(
    const std::string& url, const std::optional<std::string>& fallbackURL, const std::string& sha256)
{
    // Builds the release directly instead of reading a document, so a test can pass a digest in
    // upper case or an http address straight to the download.
    auto info = std::make_shared<const MVUpdateReleaseInfo>("Morvane", "999.0", std::nullopt, std::nullopt, "12.0",
        MVURL::URLWithString(url), fallbackURL ? MVURL::URLWithString(*fallbackURL) : std::nullopt, sha256,
        std::nullopt, std::vector<std::string>{}, nullptr);
    MVDownloadOutcome outcome;
    int calls = 0;
    MVUpdateManager::downloadAndVerifyUpdate(
        info, [&](std::shared_ptr<const MVUpdateDownloadResult> result, std::optional<MVError> error) {
            EXPECT_TRUE(MVIsMainThread());
            // The two sides differ just when either a result or an error is present; both together
            // or neither would make them equal.
            EXPECT_NE(result == nullptr, !error.has_value());
            outcome.result = std::move(result);
            outcome.error = std::move(error);
            ++calls;
        });
    EXPECT_TRUE(MVRunMainQueueUntil([&] { return calls > 0; }, 120));
    return outcome;
}

// The folder belongs to the application's cache and is shared by the tests, which therefore clear
// it themselves.
std::filesystem::path mv_updatesFolder()
{
    return std::filesystem::path(MVAppCachesDirectoryURL().path()) / "Updates";
}

std::vector<std::string> mv_folderNames()
{
    std::vector<std::string> names;
    std::error_code error;
    // The error argument keeps a missing folder from throwing; the loop then has no entries and
    // the list is empty.
    for (const auto& entry : std::filesystem::directory_iterator(mv_updatesFolder(), error)) {
        // The cache marker is no package and no leftover, so it must not upset the comparisons.
        if (entry.path().filename() != "CACHEDIR.TAG") {
            names.push_back(entry.path().filename().string());
        }
    }
    // Directory order is unspecified, and callers compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// Adds a package of 200000 bytes with its digest and removes the updates folder, so files found
// afterwards come from the test itself.
class MVUpdateDownloadTest : public MVUpdateServerTest {
protected:
    void SetUp() override
    {
        MVUpdateServerTest::SetUp();
        for (int i = 0; i < 200000; ++i) {
            // Gives repeatable but varied bytes, so a lost or swapped part changes the digest. The
            // product wraps at 32 bits and the cast keeps the low byte: for i = 1, 2654435761 >>
            // 13 is 324027, whose low byte is 187.
            m_package.push_back(static_cast<char>((i * 2654435761u) >> 13));
        }
        m_digest = MVSHA256::hexDigest(m_package);
        std::filesystem::remove_all(mv_updatesFolder());
    }

    std::string m_package;
    std::string m_digest;
};

TEST_F(MVUpdateDownloadTest, FallbackURLDeliversAVerifiedPackage)
{
    // An earlier package of another kind is replaced: one package at a time.
    std::filesystem::create_directories(mv_updatesFolder());
    MVTest::writeFileText(mv_updatesFolder() / "Morvane-Update.dmg", "old");
    // The primary address fails with 404, so the package must come from the fallback address of
    // the release.
    m_primary.setRoute("/Morvane-2.0.deb", MVTest::HTTPSRoute::answer(404, "missing"));
    m_fallback.setRoute("/pool/Morvane-2.0.deb", MVTest::HTTPSRoute::answer(200, m_package).trickled(5, 0));
    // The digest is passed in upper case and must still match the lower-case one computed from the
    // file.
    auto outcome = mv_download(m_primary.baseURL() + "/Morvane-2.0.deb", m_fallback.baseURL() + "/pool/Morvane-2.0.deb",
        MVTextUppercase(m_digest));
    ASSERT_FALSE(outcome.error.has_value()) << outcome.error->debugDescription();
    ASSERT_NE(outcome.result, nullptr);
    EXPECT_EQ(outcome.result->downloadedSHA256, m_digest);
    // The saved name is fixed apart from the extension, so the "2.0" of the address does not
    // appear in it.
    EXPECT_EQ(outcome.result->downloadedFileURL.path(), (mv_updatesFolder() / "Morvane-Update.deb").string());
    const auto bytes = MVTest::readFileBytes(outcome.result->downloadedFileURL.path());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), m_package);
    struct stat info { };
    ASSERT_EQ(::stat(outcome.result->downloadedFileURL.path().c_str(), &info), 0);
    // The mask removes the file type and keeps the permission bits. The package must be readable
    // by other users but writable by its owner alone.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(mv_folderNames(), (std::vector<std::string>{"Morvane-Update.deb"}));
    const auto requests = m_fallback.requests();
    ASSERT_EQ(requests.size(), 1u);
    // Unlike the metadata request, the package request does not ask for JSON.
    EXPECT_EQ(requests[0].headers.count("accept"), 0u);
    EXPECT_EQ(requests[0].headers.at("user-agent"), MVUpdateManager::requestUserAgent());
}

TEST_F(MVUpdateDownloadTest, FailedDownloadsAndVerificationLeaveNoFile)
{
    MVTest::PlainListener plain;
    const std::string plainURL = "http://127.0.0.1:" + std::to_string(plain.port()) + "/Morvane.deb";
    m_primary.setRoute("/good.deb", MVTest::HTTPSRoute::answer(200, m_package));
    m_primary.setRoute("/gone.deb", MVTest::HTTPSRoute::answer(404, "missing"));
    m_primary.setRoute("/downgrade.deb", MVTest::HTTPSRoute::answer(301).withHeader("Location", plainURL));
    // Has the length and digits of a real digest, so it fails at the comparison and not for its
    // form.
    const std::string wrongDigest(64, 'a');
    struct Case {
        const char* what;
        std::string url;
        std::string sha256;
        int64_t code;
        std::string description;
    };
    // Code 5 means that the package arrived but did not match; code 4 means that it could not be
    // fetched. An http address is refused both when given directly and when reached through a
    // redirect.
    const Case cases[] = {
        {"mismatch", m_primary.baseURL() + "/good.deb", wrongDigest, 5,
            "The update package checksum failed verification and the file was removed."},
        {"404", m_primary.baseURL() + "/gone.deb", m_digest, 4, "Failed to download the update package."},
        {"http URL", plainURL, m_digest, 4, "Only secure HTTPS addresses are allowed."},
        {"redirect to http", m_primary.baseURL() + "/downgrade.deb", m_digest, 4,
            "Only secure HTTPS addresses are allowed."},
    };
    for (const Case& c : cases) {
        // No fallback address is given, so the first failure is the one reported.
        auto outcome = mv_download(c.url, std::nullopt, c.sha256);
        EXPECT_EQ(outcome.result, nullptr) << c.what;
        ASSERT_TRUE(outcome.error.has_value()) << c.what;
        EXPECT_EQ(outcome.error->domain, MVUpdateManagerErrorDomain) << c.what;
        EXPECT_EQ(outcome.error->code, c.code) << c.what;
        EXPECT_EQ(outcome.error->localizedDescription, c.description) << c.what;
        EXPECT_TRUE(mv_folderNames().empty()) << c.what; // no package, no temporary file left behind
    }
    // Covers the direct http address and the redirect together: neither led to a connection.
    EXPECT_EQ(plain.connectionCount(), 0);
}

TEST_F(MVUpdateDownloadTest, SilenceLimitNotWholeTransferLimit)
{
    MVUpdateTransferSettings settings = MVUpdateManager::transferSettings();
    settings.downloadIdleTimeoutSeconds = 1;
    MVUpdateManager::setTransferSettings(settings);
    // Sent in 12 parts with pauses of 0.25 seconds, the package takes about three seconds, three
    // times the limit, but no single pause reaches one second. The other route stops sending
    // midway and does.
    m_primary.setRoute("/slow.deb", MVTest::HTTPSRoute::answer(200, m_package).trickled(12, 0.25));
    m_primary.setRoute("/stall.deb", MVTest::HTTPSRoute::answer(200, m_package).stallingAfterFirstPart(4, 30));

    auto slow = mv_download(m_primary.baseURL() + "/slow.deb", std::nullopt, m_digest);
    ASSERT_FALSE(slow.error.has_value()) << slow.error->debugDescription();
    EXPECT_EQ(slow.result->downloadedSHA256, m_digest);

    auto stalled = mv_download(m_primary.baseURL() + "/stall.deb", std::nullopt, m_digest);
    ASSERT_TRUE(stalled.error.has_value());
    EXPECT_EQ(stalled.error->code, 4);
    EXPECT_EQ(stalled.error->localizedDescription, "The request timed out.");
    ASSERT_NE(stalled.error->underlying, nullptr);
    // The verified package of the earlier download stays where it was.
    EXPECT_EQ(mv_folderNames(), (std::vector<std::string>{"Morvane-Update.deb"}));
}

TEST_F(MVUpdateDownloadTest, AFileWhereTheFolderBelongsFailsWithCode6)
{
    // Creates the parent alone, so that a plain file can take the name of the folder.
    std::filesystem::create_directories(mv_updatesFolder().parent_path());
    MVTest::writeFileText(mv_updatesFolder(), "in the way");
    m_primary.setRoute("/good.deb", MVTest::HTTPSRoute::answer(200, m_package));
    auto outcome = mv_download(m_primary.baseURL() + "/good.deb", std::nullopt, m_digest);
    // Removed before the assertions, since a failing one would end the test and leave the file in
    // the way of later tests.
    std::filesystem::remove(mv_updatesFolder());
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(outcome.error->code, 6);
    EXPECT_EQ(outcome.error->localizedDescription, "Unable to prepare the update download directory.");
    EXPECT_NE(outcome.error->underlying, nullptr);
    // The folder is prepared before anything is requested, so a local problem costs no transfer.
    EXPECT_TRUE(m_primary.requests().empty());
}

// Something else where the package or its folder belongs: a FIFO or a link where the package
// goes is replaced by the verified package (it is never read: the package is written beside it
// and renamed into place); a folder there, and anything but a folder where the folder goes, make
// the download fail and stay as they were.
TEST_F(MVUpdateDownloadTest, SpecialFilesWhereThePackageOrItsFolderBelongs)
{
    using MVTest::MVSpecialFileKind;
    m_primary.setRoute("/good.deb", MVTest::HTTPSRoute::answer(200, m_package));
    const std::filesystem::path package = mv_updatesFolder() / "Morvane-Update.deb";
    struct Case {
        const char* what;
        bool inPlaceOfTheFolder;
        MVSpecialFileKind kind;
        const char* failure; // null: the package arrives
    };
    const Case cases[] = {
        {"FIFO as the package", false, MVSpecialFileKind::FIFO, nullptr},
        {"link to /dev/zero as the package", false, MVSpecialFileKind::LinkToDevZero, nullptr},
        {"folder as the package", false, MVSpecialFileKind::Folder, "Unable to save the downloaded update package."},
        {"FIFO as the folder", true, MVSpecialFileKind::FIFO, "Unable to prepare the update download directory."},
        {"link to /dev/zero as the folder", true, MVSpecialFileKind::LinkToDevZero,
            "Unable to prepare the update download directory."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without the remains of the one before. For a link this removes the link
        // itself and not what it points to.
        std::filesystem::remove_all(mv_updatesFolder());
        std::filesystem::create_directories(mv_updatesFolder().parent_path());
        if (!c.inPlaceOfTheFolder) {
            std::filesystem::create_directories(mv_updatesFolder());
        }
        const std::filesystem::path placed = c.inPlaceOfTheFolder ? mv_updatesFolder() : package;
        MVTest::makeSpecialFile(placed, c.kind);
        // lstat looks at the link itself; stat would follow it to /dev/zero and could not show
        // whether the link is still there.
        struct stat before { };
        ASSERT_EQ(::lstat(placed.c_str(), &before), 0);

        auto outcome = mv_download(m_primary.baseURL() + "/good.deb", std::nullopt, m_digest);
        if (c.failure == nullptr) {
            ASSERT_FALSE(outcome.error.has_value()) << outcome.error->debugDescription();
            const auto bytes = MVTest::readFileBytes(package);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), m_package);
            EXPECT_EQ(mv_folderNames(), (std::vector<std::string>{"Morvane-Update.deb"}));
            // The package replaced what was placed there, so the checks for an untouched object do
            // not apply.
            continue;
        }
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(outcome.error->code, 6);
        EXPECT_EQ(outcome.error->localizedDescription, c.failure);
        struct stat after { };
        ASSERT_EQ(::lstat(placed.c_str(), &after), 0) << "what stood there is gone";
        // The same inode number shows that the object was left alone, not removed and created
        // again.
        EXPECT_EQ(after.st_ino, before.st_ino);
        if (!c.inPlaceOfTheFolder) {
            // The single name is the obstructing folder itself; the file written beside it must be
            // gone after the failed rename.
            EXPECT_EQ(mv_folderNames(), (std::vector<std::string>{"Morvane-Update.deb"})) << "a temporary file is left";
        }
    }
    // Clears the FIFOs, links and folders so that nothing odd stays in the shared cache.
    std::filesystem::remove_all(mv_updatesFolder());
}

TEST(MVUpdateManagerFiles, UnreadablePackageIsAnErrorNotTheDigestOfNothing)
{
    // This test has no fixture, so it selects the language for the messages itself.
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    const auto folder = MVTest::makeTemporaryDirectory("update-digest");
    auto missing = MVUpdateManager::sha256ForFileAtURL(MVURL::fileURLWithPath((folder / "missing.deb").string()));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, 5);
    EXPECT_EQ(missing.error().localizedDescription, "Unable to read the update package for verification.");

    // A folder exists but has no bytes to read, and it gets a message of its own under the same
    // code. An empty digest input must not be mistaken for success in either case.
    auto directory = MVUpdateManager::sha256ForFileAtURL(MVURL::fileURLWithPath(folder.string()));
    ASSERT_FALSE(directory.ok());
    EXPECT_EQ(directory.error().code, 5);
    EXPECT_EQ(directory.error().localizedDescription, "Failed to verify the update package.");

    // Written without a line end, so the digest covers exactly three bytes.
    MVTest::writeFileText(folder / "abc", "abc");
    auto digest = MVUpdateManager::sha256ForFileAtURL(MVURL::fileURLWithPath((folder / "abc").string()));
    ASSERT_TRUE(digest.ok());
    EXPECT_EQ(*digest, kDigestOfABC);
}

TEST(MVUpdateManagerFiles, PackageNameKeepsASafeExtension)
{
    struct Case {
        const char* url;
        const char* name;
    };
    // Just the last extension is kept, with its letter case: .tar.xz becomes .xz. The rest of the
    // published name is dropped. An extension is left out altogether when it holds other
    // characters, as "d%20b" does, or is too long, as the one of 26 letters is.
    const Case cases[] = {
        {"https://h/pool/morvane_2.0_amd64.deb", "Morvane-Update.deb"},
        {"https://h/Morvane.AppImage", "Morvane-Update.AppImage"},
        {"https://h/Morvane-2.0.tar.xz", "Morvane-Update.xz"},
        {"https://h/download", "Morvane-Update"},
        {"https://h/x.d%20b", "Morvane-Update"},
        {"https://h/x.abcdefghijklmnopqrstuvwxyz", "Morvane-Update"},
    };
    for (const Case& c : cases) {
        auto url = MVURL::URLWithString(c.url);
        ASSERT_TRUE(url.has_value()) << c.url;
        EXPECT_EQ(MVUpdateManager::downloadFileNameForURL(*url), c.name) << c.url;
    }
}

} // namespace
