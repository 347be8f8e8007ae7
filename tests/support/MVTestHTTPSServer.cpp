/*
 * Runs a Python HTTPS server as a child process and exchanges data with it through files in one
 * temporary folder: routes go in, logged requests come back. The constructor makes the
 * certificate, writes the script, forks, and learns the port from the line the child prints; a
 * failure on the way leaves the port at 0. The script reads the routes again for each GET, so a
 * new route needs no restart. PlainListener is independent: the kernel queues its connections
 * until a count is asked for.
 */
#include "support/MVTestHTTPSServer.h"

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "support/MVTestSupport.h"

extern char** environ;

namespace MVTest {

namespace {

// The handshake runs in setup(), on the connection's own thread, so a client that stalls in it
// does not hold up the accept loop. Content-Length announces the whole body even when a stall cuts
// it short, so the client keeps waiting for the rest. The part size is rounded up: 10 bytes in 4
// chunks go out as 3, 3, 3 and 1.
constexpr const char* kServerScript = R"PY(
import json, ssl, sys, threading, time
from http.server import ThreadingHTTPServer, BaseHTTPRequestHandler

certificate, key, routes_path, log_path = sys.argv[1:5]
lock = threading.Lock()

class Handler(BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def setup(self):
        self.request.do_handshake()
        super().setup()

    def do_GET(self):
        with lock:
            with open(log_path, 'a') as log:
                headers = {k.lower(): v for k, v in self.headers.items()}
                log.write(json.dumps({'path': self.path, 'headers': headers}) + '\n')
            with open(routes_path) as f:
                routes = json.load(f)
        route = routes.get(self.path, {'status': 404, 'bodyHex': b'not found'.hex()})
        body = bytes.fromhex(route.get('bodyHex', ''))
        self.send_response(route.get('status', 200))
        for name, value in route.get('headers', []):
            self.send_header(name, value)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.flush()
        chunks = max(1, route.get('chunks', 1))
        size = (len(body) + chunks - 1) // chunks
        for i in range(chunks):
            if i > 0:
                time.sleep(route.get('interval', 0))
            part = body[i * size:(i + 1) * size]
            if part:
                self.wfile.write(part)
                self.wfile.flush()
            if i == 0 and route.get('stallSeconds', 0) > 0:
                time.sleep(route['stallSeconds'])
                self.close_connection = True
                return

class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass

context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(certificate, key)
server = Server(('127.0.0.1', 0), Handler)
server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

std::string mv_hex(const std::string& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    // Unsigned matters: as a signed char, 0xE9 would be negative and index before the table; here
    // it gives 14 and 9, so "e9".
    for (unsigned char c : bytes) {
        text.push_back(kDigits[c >> 4]);
        text.push_back(kDigits[c & 0x0F]);
    }
    return text;
}

} // namespace

HTTPSServer::HTTPSServer()
{
    const std::filesystem::path folder = makeTemporaryDirectory("https-server");
    m_folder = folder.string();
    m_certificate = (folder / "certificate.pem").string();
    const std::string key = (folder / "key.pem").string();
    // Clients compare the address they connect to with subjectAltName, so the loopback IP is
    // listed there. -nodes leaves the key unencrypted, so the script can load it without a
    // passphrase.
    const ProcessResult made = runProcess({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
        "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", m_certificate, "-days", "2", "-subj",
        "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    if (made.exitCode != 0) {
        return;
    }
    writeFileText(folder / "server.py", kServerScript);
    writeRoutes();
    writeFileText(folder / "requests.log", "");

    int outputPipe[2];
    if (::pipe(outputPipe) != 0) {
        return;
    }
    const std::vector<std::string> arguments = {"python3", (folder / "server.py").string(), m_certificate, key,
        (folder / "routes.json").string(), (folder / "requests.log").string()};
    // Built before the fork: in the child, another thread's heap lock could stay held forever. The
    // pointers borrow from `arguments`.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The server dies with the test program, whatever ends it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int nullDevice = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(nullDevice, STDERR_FILENO);
        ::dup2(outputPipe[1], STDOUT_FILENO);
        ::close(outputPipe[0]);
        ::close(outputPipe[1]);
        ::execvp(argv[0], argv.data());
        _exit(127);
    }
    ::close(outputPipe[1]);
    if (pid < 0) {
        ::close(outputPipe[0]);
        return;
    }
    m_pid = pid;
    std::string line;
    pollfd descriptor{outputPipe[0], POLLIN, 0};
    // Each wait lasts up to 15 seconds, and the line may arrive in pieces. If the child dies
    // early, read returns 0, which works only because the parent has closed its own copy of the
    // write end.
    while (line.find('\n') == std::string::npos && ::poll(&descriptor, 1, 15000) > 0) {
        char buffer[64];
        const ssize_t count = ::read(outputPipe[0], buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        line.append(buffer, static_cast<size_t>(count));
    }
    ::close(outputPipe[0]);
    // An empty line gives 0, so started() is false; m_pid stays set and the destructor still ends
    // the child.
    m_port = std::atoi(line.c_str());
}

HTTPSServer::~HTTPSServer()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

std::string HTTPSServer::baseURL() const
{
    return "https://127.0.0.1:" + std::to_string(m_port);
}

// The path must match the request target exactly, query included: "/a?x=1" is not answered by a
// route for "/a".
void HTTPSServer::setRoute(const std::string& path, const HTTPSRoute& route)
{
    m_routes[path] = route;
    writeRoutes();
}

void HTTPSServer::writeRoutes() const
{
    nlohmann::json routes = nlohmann::json::object();
    for (const auto& [path, route] : m_routes) {
        nlohmann::json headers = nlohmann::json::array();
        for (const auto& [name, value] : route.headers) {
            // Pairs in an array, not keys of an object, keep the order and let a name such as
            // Set-Cookie repeat.
            headers.push_back({name, value});
        }
        routes[path] = {{"status", route.status}, {"bodyHex", mv_hex(route.body)}, {"headers", headers},
            {"chunks", route.chunks}, {"interval", route.interval}, {"stallSeconds", route.stallSeconds}};
    }
    // Replaced atomically, so the server never reads half a file.
    const std::filesystem::path folder(m_folder);
    writeFileText(folder / "routes.json.new", routes.dump());
    std::filesystem::rename(folder / "routes.json.new", folder / "routes.json");
}

std::vector<HTTPSRequestRecord> HTTPSServer::requests() const
{
    std::vector<HTTPSRequestRecord> records;
    std::ifstream log(std::filesystem::path(m_folder) / "requests.log");
    std::string line;
    while (std::getline(log, line)) {
        // The child may be halfway through appending a line. With exceptions off, such a fragment
        // becomes a discarded value and is skipped; a later call reads the log from the start
        // again.
        const nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
        if (!entry.is_object()) {
            continue;
        }
        HTTPSRequestRecord record;
        record.path = entry.value("path", "");
        const nlohmann::json headers = entry.value("headers", nlohmann::json::object());
        for (const auto& [name, value] : headers.items()) {
            record.headers[name] = value.get<std::string>();
        }
        records.push_back(std::move(record));
    }
    return records;
}

PlainListener::PlainListener()
{
    // Non-blocking, so that connectionCount() stops when no connection is waiting instead of
    // hanging in accept.
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_socket, 8) != 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;
    }
    m_port = ntohs(address.sin_port);
}

PlainListener::~PlainListener()
{
    if (m_socket >= 0) {
        ::close(m_socket);
    }
}

int PlainListener::connectionCount()
{
    // The count adds up over calls: two pending connections give 2, and one more later gives 3.
    // Any accept error ends the loop.
    for (;;) {
        const int accepted = ::accept(m_socket, nullptr, nullptr);
        if (accepted < 0) {
            break;
        }
        ::close(accepted);
        ++m_count;
    }
    return m_count;
}

} // namespace MVTest
