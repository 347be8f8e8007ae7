/*
 * Runs four update checks and one package download at once against a single local HTTPS server.
 * The server address and transfer settings are shared state, so they are set before the first call
 * and put back at the end. Completions arrive through the main queue, which the test itself has to
 * run, and each check writes into its own slot.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVLocalization.h"
#include "platform/MVDigest.h"
#include "platform/MVDispatch.h"
#include "services/MVUpdateManager.h"
#include "support/MVTestHTTPSServer.h"
#include "support/MVTestSupport.h"

namespace {

// Checks and a download started together share nothing: each gets its own answer, once, on
// the main thread.
TEST(MVUpdateManagerConcurrency, SimultaneousChecksAndADownloadDoNotInterfere)
{
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    MVTest::HTTPSServer server;
    if (!server.started()) {
        GTEST_SKIP() << "no HTTPS test server (python3 and openssl are needed)";
    }
    const std::string package(50000, 'p');
    // The digest is computed from the package served below, so verification can succeed. Without a
    // build number, the version alone decides availability.
    const std::string document = "{\"app\":\"Morvane\",\"version\":\"999.0\",\"minMacOS\":\"12\",\"sha256\":\""
        + MVSHA256::hexDigest(package) + "\",\"downloadUrl\":\"" + server.baseURL() + "/M.deb\"}";
    // Both answers are slowed down so that the transfers overlap.
    server.setRoute("/updates/latest.json", MVTest::HTTPSRoute::answer(200, document).trickled(3, 0.1));
    server.setRoute("/M.deb", MVTest::HTTPSRoute::answer(200, package).trickled(3, 0.1));
    MVUpdateTransferSettings settings;
    settings.certificateAuthorityFile = server.certificateFile();
    MVUpdateManager::setTransferSettings(settings);
    MVAppUserDefaults().setObject(MVUpdatePrimaryServerURLDefaultsKey, server.baseURL());

    constexpr int kChecks = 4;
    std::vector<std::shared_ptr<const MVUpdateCheckResult>> results(kChecks);
    int completions = 0;
    for (int i = 0; i < kChecks; ++i) {
        // The index is captured by value because the loop variable has moved on by the time the
        // completion runs.
        MVUpdateManager::checkForUpdates([&, i](std::shared_ptr<const MVUpdateCheckResult> result) {
            EXPECT_TRUE(MVIsMainThread());
            // An occupied slot would mean that this check completed twice.
            EXPECT_EQ(results[static_cast<size_t>(i)], nullptr);
            results[static_cast<size_t>(i)] = std::move(result);
            ++completions;
        });
    }
    auto release = MVUpdateManager::releaseInfoFromDictionary(nlohmann::json::parse(document));
    ASSERT_TRUE(release.ok());
    std::shared_ptr<const MVUpdateDownloadResult> downloaded;
    MVUpdateManager::downloadAndVerifyUpdate(
        *release, [&](std::shared_ptr<const MVUpdateDownloadResult> result, std::optional<MVError> error) {
            EXPECT_TRUE(MVIsMainThread());
            EXPECT_FALSE(error.has_value());
            downloaded = std::move(result);
            ++completions;
        });
    EXPECT_TRUE(MVRunMainQueueUntil([&] { return completions == kChecks + 1; }, 120));
    // Leaves time for a surplus completion to show up before the count is checked again.
    EXPECT_TRUE(MVTest::settleQueues());
    EXPECT_EQ(completions, kChecks + 1);
    for (const auto& result : results) {
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->availability, MVUpdateAvailabilityAvailable);
        EXPECT_FALSE(result->error.has_value());
    }
    ASSERT_NE(downloaded, nullptr);
    EXPECT_EQ(downloaded->downloadedSHA256, MVSHA256::hexDigest(package));

    MVAppUserDefaults().removeObject(MVUpdatePrimaryServerURLDefaultsKey);
    MVUpdateManager::setTransferSettings(MVUpdateTransferSettings());
}

} // namespace
