/*
 * Checks which file URLs get a security-scoped access and that the accesses started are balanced
 * by stops. The fixture installs a counting backend in place of the platform; the calls under test
 * reach it for starts, stops and bookmarks, and the cases compare its tallies with the URLs
 * returned. A granted access is recorded under the file's normalised path, later preparations
 * reuse it, and MVReleasePersistentReadAccess ends what was recorded. That record outlives a
 * single case, so it has to be released before the next one begins.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "foundation/MVAppDirectories.h"
#include "foundation/MVFileLocation.h"
#include "foundation/MVSecurityScopedAccess.h"

namespace {

// Counts what the registry asks of the platform; grants starts unless told to refuse, and
// resolves bookmarks it was given in a map, each with or without security scope.
class CountingBackend final : public MVSecurityScopedAccessBackend {
public:
    bool startAccessing(const MVURL& url) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_starts[url.path()];
        // A refused start is still counted in m_starts but not here, which keeps held() right when
        // starts are refused.
        m_granted += m_refuseStarts ? 0 : 1;
        return !m_refuseStarts;
    }
    void stopAccessing(const MVURL& url) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_stops[url.path()];
        ++m_stopCount;
    }
    std::optional<MVValue::Data> bookmarkData(const MVURL& url, bool securityScoped) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++(securityScoped ? m_scopedBookmarks : m_plainBookmarks);
        if (securityScoped && !m_scopedBookmarksWork) {
            // A failed scoped bookmark is an empty value rather than no value, so the caller has
            // to treat empty data as a failure to reach its plain attempt.
            return MVValue::Data{};
        }
        // The bookmark is simply the bytes of the path, so resolveBookmarkData can turn it back
        // without remembering what was issued.
        return MVValue::Data(url.path().begin(), url.path().end());
    }
    std::optional<MVURL> resolveBookmarkData(const MVValue::Data& data, bool securityScoped, bool& isStale) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A scoped attempt reports false and a plain one true, so a test can tell from the flag
        // which attempt came last. It is set before the failure return, so a failed attempt writes
        // it as well.
        isStale = !securityScoped;
        if (securityScoped && !m_scopedResolutionWorks) {
            return std::nullopt;
        }
        const std::string path(data.begin(), data.end());
        const auto found = m_resolutions.find(path);
        // A path listed in m_resolutions comes back as its mapped path, like a file that has
        // moved; any other comes back as it was.
        return MVURL::fileURLWithPath(found == m_resolutions.end() ? path : found->second);
    }

    int starts(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Looking up an unknown path inserts a zero entry, so a case that checks m_starts.empty()
        // must not call this first.
        return m_starts[path];
    }
    int stops(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stops[path];
    }

    // Accesses granted and not yet stopped, on every path.
    int held()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_granted - m_stopCount;
    }

    // Guards the tallies, because the concurrency case calls in from eight threads. The cases
    // touch the fields directly only while no other thread is running.
    std::mutex m_mutex;
    int m_granted = 0;
    int m_stopCount = 0;
    std::map<std::string, int> m_starts;
    std::map<std::string, int> m_stops;
    std::map<std::string, std::string> m_resolutions;
    int m_scopedBookmarks = 0;
    int m_plainBookmarks = 0;
    bool m_refuseStarts = false;
    bool m_scopedBookmarksWork = true;
    bool m_scopedResolutionWorks = true;
};

class MVSecurityScopedAccessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_backend = std::make_shared<CountingBackend>();
        MVSetSecurityScopedAccessBackend(m_backend);
        m_containers = MVHomeDirectoryPath() + "/Library/Containers";
    }
    void TearDown() override
    {
        // The release comes first, while the counting backend is still installed to receive the
        // stops; removing it afterwards keeps it out of later cases.
        MVReleasePersistentReadAccess();
        MVSetSecurityScopedAccessBackend(nullptr);
    }

    std::shared_ptr<CountingBackend> m_backend;
    std::string m_containers;
};

} // namespace

TEST_F(MVSecurityScopedAccessTest, NoURLAndUnprotectedFilesPassThrough)
{
    EXPECT_FALSE(MVPrepareFileURLForPersistentReadAccess(std::nullopt).has_value());
    EXPECT_FALSE(MVFileLocationActivateSecurityScopedAccessForURL(std::nullopt).has_value());
    EXPECT_FALSE(MVFileLocationSecurityScopeIsActiveForURL(std::nullopt));
    MVReleasePersistentReadAccess();

    const std::optional<MVURL> prepared
        = MVPrepareFileURLForPersistentReadAccess(MVURL::fileURLWithPath("/music/./a.flac"));
    EXPECT_EQ(prepared->path(), "/music/a.flac");
    // A file in this container needs no access, although it lies under the same Containers folder
    // as the protected paths used below.
    const std::string own = m_containers + "/com.morvane.player/Data/a.flac";
    EXPECT_EQ(MVPrepareFileURLForPersistentReadAccess(MVURL::fileURLWithPath(own))->path(), own);
    EXPECT_FALSE(MVFileLocationSecurityScopeIsActiveForURL(MVURL::fileURLWithPath(own)));
    EXPECT_TRUE(m_backend->m_starts.empty());

    const std::optional<MVURL> web = MVURL::URLWithString("https://example.com/a.flac");
    EXPECT_EQ(MVPrepareFileURLForPersistentReadAccess(web), web);
    EXPECT_FALSE(MVFileLocationActivateSecurityScopedAccessForURL(web).has_value());
}

TEST_F(MVSecurityScopedAccessTest, ProtectedFileIsRecordedOnceUnderItsPathKey)
{
    const std::string path = m_containers + "/org.other/Data/a.flac";
    // The detour through x/.. normalises to path, so both spellings share one record and the
    // backend sees the normalised form.
    const MVURL given = MVURL::fileURLWithPath(m_containers + "/x/../org.other/Data/a.flac");
    EXPECT_EQ(MVPrepareFileURLForPersistentReadAccess(given)->path(), path);
    EXPECT_TRUE(MVFileLocationSecurityScopeIsActiveForURL(MVURL::fileURLWithPath(path)));
    EXPECT_EQ(m_backend->starts(path), 1);
    EXPECT_EQ(m_backend->held(), 1);

    // Preparing again starts nothing and records nothing new.
    EXPECT_EQ(MVPrepareFileURLForPersistentReadAccess(MVURL::fileURLWithPath(path))->path(), path);
    // Activation shares its record with preparation, so it starts nothing here either.
    MVFileLocationActivateSecurityScopedAccessForURL(MVURL::fileURLWithPath(path));
    EXPECT_EQ(m_backend->starts(path), 1);
    EXPECT_EQ(m_backend->held(), 1);

    // Release stops every access exactly once; a later preparation starts again.
    const std::string group = MVHomeDirectoryPath() + "/Library/Group Containers/g.shared/b.flac";
    // Group containers are protected as well, which gives a second access to release.
    MVPrepareFileURLForPersistentReadAccess(MVURL::fileURLWithPath(group));
    EXPECT_EQ(m_backend->held(), 2);
    MVReleasePersistentReadAccess();
    EXPECT_EQ(m_backend->held(), 0);
    EXPECT_EQ(m_backend->stops(path), 1);
    EXPECT_EQ(m_backend->stops(group), 1);
    EXPECT_FALSE(MVFileLocationSecurityScopeIsActiveForURL(MVURL::fileURLWithPath(path)));
    MVPrepareFileURLForPersistentReadAccess(MVURL::fileURLWithPath(path));
    // The tally is cumulative: one start before the release and one after it. TearDown ends the
    // second.
    EXPECT_EQ(m_backend->starts(path), 2);
}

TEST_F(MVSecurityScopedAccessTest, RefusedStartFallsBackToTheBookmarkedURL)
{
    const std::string path = m_containers + "/org.other/Data/a.flac";
    const std::string resolvedPath = m_containers + "/org.other/Data/resolved.flac";
    // With starts refused, preparation goes on to bookmark the file and resolve it. The map sends
    // the bookmark to resolvedPath, which is tried once and refused too, but is still the URL
    // returned.
    m_backend->m_refuseStarts = true;
    m_backend->m_resolutions[path] = resolvedPath;
    // Nothing can be started: the bookmark's URL is answered, nothing is recorded.
    EXPECT_EQ(MVPrepareFileURLForPersistentReadAccess(MVURL::fileURLWithPath(path))->path(), resolvedPath);
    EXPECT_FALSE(MVFileLocationSecurityScopeIsActiveForURL(MVURL::fileURLWithPath(path)));
    EXPECT_FALSE(MVFileLocationSecurityScopeIsActiveForURL(MVURL::fileURLWithPath(resolvedPath)));
    EXPECT_EQ(m_backend->starts(resolvedPath), 1);
    EXPECT_EQ(m_backend->held(), 0);
}

TEST_F(MVSecurityScopedAccessTest, BookmarksFallBackToPlainOnes)
{
    const MVURL file = MVURL::fileURLWithPath("/music/a.flac");
    m_backend->m_scopedBookmarksWork = false;
    const std::optional<MVValue::Data> data = MVFileLocationBookmarkDataForFileURL(file);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(m_backend->m_scopedBookmarks, 1);
    EXPECT_EQ(m_backend->m_plainBookmarks, 1);

    // Resolution that fails with security scope but succeeds without it gives the plain URL.
    m_backend->m_scopedResolutionWorks = false;
    // The flag is set to the opposite of the expected answer before each call, so the check can
    // pass only if the call writes it.
    bool stale = false;
    EXPECT_EQ(MVFileLocationResolvedURLFromBookmarkData(data, &stale)->path(), "/music/a.flac");
    EXPECT_TRUE(stale); // the answer of the last attempt
    stale = true;
    EXPECT_FALSE(MVFileLocationResolvedURLFromBookmarkData(MVValue::Data{}, &stale).has_value());
    EXPECT_FALSE(stale);
    EXPECT_FALSE(MVFileLocationBookmarkDataForFileURL(std::nullopt).has_value());
}

// Uses no fixture, so no counting backend is installed and no TearDown follows; the release at the
// end has to clear the shared record itself.
TEST(MVSecurityScopedAccess, WithoutSandboxThereAreNoBookmarks)
{
    const std::string path = MVHomeDirectoryPath() + "/Library/Containers/org.other/a.flac";
    EXPECT_FALSE(MVFileLocationBookmarkDataForFileURL(MVURL::fileURLWithPath(path)).has_value());
    EXPECT_FALSE(MVFileLocationResolvedURLFromBookmarkData(MVValue::Data{1, 2, 3}).has_value());
    // Access is granted and recorded all the same.
    EXPECT_EQ(MVPrepareFileURLForPersistentReadAccess(MVURL::fileURLWithPath(path))->path(), path);
    EXPECT_TRUE(MVFileLocationSecurityScopeIsActiveForURL(MVURL::fileURLWithPath(path)));
    MVReleasePersistentReadAccess();
    EXPECT_FALSE(MVFileLocationSecurityScopeIsActiveForURL(MVURL::fileURLWithPath(path)));
}

TEST_F(MVSecurityScopedAccessTest, ConcurrencyManyThreadsPreparingOnePathLeaveOneAccess)
{
    const std::string path = m_containers + "/org.other/Data/shared.flac";
    std::vector<std::thread> threads;
    // Holds the threads until all eight have started, so that their first calls overlap and
    // compete for the one record.
    std::atomic<int> ready{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            ++ready;
            while (ready.load() < 8) { }
            for (int k = 0; k < 50; ++k) {
                MVPrepareFileURLForPersistentReadAccess(MVURL::fileURLWithPath(path));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_TRUE(MVFileLocationSecurityScopeIsActiveForURL(MVURL::fileURLWithPath(path)));
    // Every start beyond the recorded one was stopped again at once.
    EXPECT_EQ(m_backend->starts(path) - m_backend->stops(path), 1);
    MVReleasePersistentReadAccess();
    EXPECT_EQ(m_backend->starts(path), m_backend->stops(path));
}
