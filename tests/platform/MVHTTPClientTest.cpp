/*
 * Runs the HTTP client against a local HTTPS server with scripted routes, and checks what a
 * transfer returns or which error code it fails with. The fixture holds the server and builds
 * requests that trust its certificate; a test registers its routes first, adjusts the request,
 * then fetches or downloads. Plain listeners take the server's place where no connection may
 * arrive or where the peer has to stay silent. When the server did not start, the fixture's tests
 * are skipped, while the URL check at the end runs without it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/MVFileDescriptor.h"
#include "platform/MVHTTPClient.h"
#include "support/MVTestHTTPSServer.h"
#include "support/MVTestSupport.h"

namespace {

// GoogleTest builds a new fixture for each test, so routes and recorded requests do not carry
// over; the exact request count in the first test relies on that.
class MVHTTPClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!m_server.started()) {
            GTEST_SKIP() << "no HTTPS test server (python3 and openssl are needed)";
        }
    }

    MVHTTPRequest request(const std::string& path) const
    {
        MVHTTPRequest request;
        request.url = m_server.baseURL() + path;
        // Without this the server's certificate is not accepted and a fetch ends in
        // SecureConnectionFailed, as VerificationCannotBeAvoided shows.
        request.certificateAuthorityFile = m_server.certificateFile();
        request.connectTimeoutSeconds = 10;
        request.idleTimeoutSeconds = 10;
        return request;
    }

    MVTest::HTTPSServer m_server;
};

int64_t mv_code(MVHTTPClientErrorCode code)
{
    return static_cast<int64_t>(code);
}

TEST_F(MVHTTPClientTest, FetchesBodyStatusAndSendsHeaderFields)
{
    // The explicit length of 9 covers seven characters of JSON, a NUL and a "z". Without it the
    // string would stop at the NUL, and the test could not show that a body passes through whole.
    m_server.setRoute("/doc", MVTest::HTTPSRoute::answer(200, std::string("{\"a\":1}\0z", 9)));
    m_server.setRoute("/gone", MVTest::HTTPSRoute::answer(503, "busy"));
    MVHTTPRequest ok = request("/doc");
    ok.headerFields = {{"Accept", "application/json"}, {"User-Agent", "Morvane/9.9"}};
    auto answer = MVHTTPClient::fetch(ok);
    ASSERT_TRUE(answer.ok()) << answer.error().debugDescription();
    EXPECT_EQ(answer->statusCode, 200);
    EXPECT_EQ(answer->body, std::string("{\"a\":1}\0z", 9));
    auto records = m_server.requests();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].headers["accept"], "application/json");
    EXPECT_EQ(records[0].headers["user-agent"], "Morvane/9.9");
    EXPECT_EQ(records[0].headers.count("cookie"), 0u);

    // Another status is an answer, not a transfer error: the caller judges it.
    auto busy = MVHTTPClient::fetch(request("/gone"));
    ASSERT_TRUE(busy.ok());
    EXPECT_EQ(busy->statusCode, 503);
    EXPECT_EQ(busy->body, "busy");
}

TEST_F(MVHTTPClientTest, FollowsHTTPSRedirectsButNeverLeavesHTTPS)
{
    MVTest::PlainListener plain;
    ASSERT_GT(plain.port(), 0);
    const std::string plainURL = "http://127.0.0.1:" + std::to_string(plain.port()) + "/doc";
    m_server.setRoute("/doc", MVTest::HTTPSRoute::answer(200, "here"));
    m_server.setRoute("/moved", MVTest::HTTPSRoute::answer(302).withHeader("Location", m_server.baseURL() + "/doc"));
    m_server.setRoute("/downgrade", MVTest::HTTPSRoute::answer(301).withHeader("Location", plainURL));

    auto moved = MVHTTPClient::fetch(request("/moved"));
    ASSERT_TRUE(moved.ok()) << moved.error().debugDescription();
    EXPECT_EQ(moved->body, "here");
    EXPECT_EQ(moved->effectiveURL, m_server.baseURL() + "/doc");

    struct Case {
        std::string url;
        const char* what;
    };
    // Both ways to leave HTTPS are covered: a first URL with another scheme, and a redirect from
    // an HTTPS answer. The network URLs aim at the plain listener's port, so a connection made by
    // mistake would be counted.
    const Case refused[] = {
        {plainURL, "plain http"},
        {m_server.baseURL() + "/downgrade", "redirect to http"},
        {"ftp://127.0.0.1:" + std::to_string(plain.port()) + "/x", "ftp"},
        {"file:///etc/passwd", "file"},
        {"HTTP://127.0.0.1:" + std::to_string(plain.port()) + "/doc", "upper-case http"},
    };
    for (const Case& c : refused) {
        MVHTTPRequest insecure = request("/");
        insecure.url = c.url;
        auto result = MVHTTPClient::fetch(insecure);
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_EQ(result.error().domain, MVHTTPClientErrorDomain) << c.what;
        EXPECT_EQ(result.error().code, mv_code(MVHTTPClientErrorCode::InsecureScheme)) << c.what;
    }
    // The error code alone would not show this: a client could connect first and refuse
    // afterwards.
    EXPECT_EQ(plain.connectionCount(), 0);
}

TEST_F(MVHTTPClientTest, VerificationCannotBeAvoided)
{
    m_server.setRoute("/doc", MVTest::HTTPSRoute::answer(200, "secret"));
    MVHTTPRequest untrusted = request("/doc");
    untrusted.certificateAuthorityFile.clear();
    auto result = MVHTTPClient::fetch(untrusted);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, mv_code(MVHTTPClientErrorCode::SecureConnectionFailed));

    // The certificate names 127.0.0.1, not "localhost": host name checking is on as well.
    MVHTTPRequest wrongName = request("/doc");
    // The authority file stays set, so the host name is what differs from a request that succeeds.
    wrongName.url = "https://localhost:" + std::to_string(m_server.port()) + "/doc";
    result = MVHTTPClient::fetch(wrongName);
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().code, 0);
}

TEST_F(MVHTTPClientTest, IdleLimitStopsAStallButNotASlowTrickle)
{
    const std::string body(3000, 'x');
    // Ten parts with 0.3 s pauses take nearly 3 s in all, well over the 1 s idle limit, yet no
    // single pause reaches it. A limit on the whole transfer would fail here.
    m_server.setRoute("/trickle", MVTest::HTTPSRoute::answer(200, body).trickled(10, 0.3));
    m_server.setRoute("/stall", MVTest::HTTPSRoute::answer(200, body).stallingAfterFirstPart(10, 30));

    MVHTTPRequest trickle = request("/trickle");
    trickle.idleTimeoutSeconds = 1;
    auto slow = MVHTTPClient::fetch(trickle);
    ASSERT_TRUE(slow.ok()) << slow.error().debugDescription();
    EXPECT_EQ(slow->body, body);

    MVHTTPRequest stall = request("/stall");
    stall.idleTimeoutSeconds = 1;
    const auto start = std::chrono::steady_clock::now();
    auto stalled = MVHTTPClient::fetch(stall);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_FALSE(stalled.ok());
    EXPECT_EQ(stalled.error().code, mv_code(MVHTTPClientErrorCode::IdleTimedOut));
    // The bound lies below the 30 s stall, so waiting for the server to resume would fail the
    // test, and far enough above the 1 s limit to tolerate a slow machine.
    EXPECT_LT(elapsed, 20.0);
}

TEST_F(MVHTTPClientTest, ConnectLimitCoversASilentPeer)
{
    // A listener that never accepts: the TLS handshake cannot finish.
    MVTest::PlainListener silent;
    MVHTTPRequest silentRequest = request("/");
    silentRequest.url = "https://127.0.0.1:" + std::to_string(silent.port()) + "/";
    // The kernel completes the TCP connection from the listen backlog, so a limit on that step
    // alone would not fire. The idle limit stays at 10 s, which leaves this one to end the
    // attempt.
    silentRequest.connectTimeoutSeconds = 1;
    auto result = MVHTTPClient::fetch(silentRequest);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, mv_code(MVHTTPClientErrorCode::ConnectTimedOut));
}

TEST_F(MVHTTPClientTest, BodyCapFailsTheRequest)
{
    m_server.setRoute("/big", MVTest::HTTPSRoute::answer(200, std::string(5000, 'b')));
    MVHTTPRequest capped = request("/big");
    capped.maximumBodyBytes = 4096;
    auto result = MVHTTPClient::fetch(capped);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, mv_code(MVHTTPClientErrorCode::BodyTooLarge));
    // A cap equal to the body's length still passes: 5000 bytes fit in 5000 but not in 4096.
    capped.maximumBodyBytes = 5000;
    EXPECT_TRUE(MVHTTPClient::fetch(capped).ok());
}

TEST_F(MVHTTPClientTest, DownloadWritesTheBodyToTheFile)
{
    std::string body;
    for (int i = 0; i < 70000; ++i) {
        // As 31 is odd, the low byte of i * 31 takes all 256 values before repeating, so NUL and
        // newline bytes are written too.
        body.push_back(static_cast<char>(i * 31));
    }
    m_server.setRoute("/pkg", MVTest::HTTPSRoute::answer(200, body).trickled(4, 0));
    const auto folder = MVTest::makeTemporaryDirectory("http-download");
    MVFileDescriptor file(::open((folder / "out").c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600));
    ASSERT_TRUE(file.valid());
    auto result = MVHTTPClient::download(request("/pkg"), file.get());
    ASSERT_TRUE(result.ok()) << result.error().debugDescription();
    EXPECT_EQ(result->statusCode, 200);
    // The bytes went to the descriptor, so the result reports just their number.
    EXPECT_TRUE(result->body.empty());
    EXPECT_EQ(result->bodyLength, body.size());
    const auto written = MVTest::readFileBytes(folder / "out");
    EXPECT_EQ(std::string(written.begin(), written.end()), body);
}

TEST_F(MVHTTPClientTest, CancellationFromAnotherThreadStopsTheTransfer)
{
    m_server.setRoute("/stall", MVTest::HTTPSRoute::answer(200, std::string(100, 'x')).stallingAfterFirstPart(2, 30));
    MVHTTPRequest stall = request("/stall");
    stall.cancellation = std::make_shared<std::atomic<bool>>(false);
    // Cancelled once the server has the request, while the answer stalls.
    std::thread canceller([this, flag = stall.cancellation] {
        MVTest::waitUntil([&] {
            const std::vector<MVTest::HTTPSRequestRecord> requests = m_server.requests();
            return std::any_of(requests.begin(), requests.end(), [](const auto& r) { return r.path == "/stall"; });
        });
        flag->store(true);
    });
    auto result = MVHTTPClient::fetch(stall);
    // Joined before the assertions, because a failing ASSERT returns from the test and destroying
    // a joinable thread terminates the process.
    canceller.join();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, mv_code(MVHTTPClientErrorCode::Cancelled));
}

TEST(MVHTTPClient, OnlyAbsoluteHTTPSURLsCount)
{
    struct Case {
        const char* url;
        bool https;
    };
    // The scheme is matched whatever its case, and a URL without one is refused, not completed.
    const Case cases[] = {{"https://example.org/a", true}, {"HTTPS://example.org", true}, {"http://example.org", false},
        {"example.org/a", false}, {"", false}, {"ftp://example.org", false}, {"javascript:alert(1)", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(MVHTTPClient::isHTTPSURL(c.url), c.https) << c.url;
    }
}

} // namespace
