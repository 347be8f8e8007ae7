#pragma once

// An HTTPS server on 127.0.0.1 for tests, with a self-signed certificate made for the run
// (python3's http.server behind ssl, started as a child process). Routes map a path to a
// canned answer and may be changed while it runs; every request is logged with its headers.
// Only the loopback address is ever used.

#include <map>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace MVTest {

struct HTTPSRoute {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // e.g. {"Location", "http://…"}
    // The body is sent in this many parts, `interval` seconds apart (a trickle).
    int chunks = 1;
    double interval = 0;
    // After the headers and the first part, the server falls silent for this long.
    double stallSeconds = 0;

    static HTTPSRoute answer(int status, std::string body = {})
    {
        HTTPSRoute route;
        route.status = status;
        route.body = std::move(body);
        return route;
    }
    HTTPSRoute withHeader(std::string name, std::string value) const
    {
        HTTPSRoute route = *this;
        route.headers.emplace_back(std::move(name), std::move(value));
        return route;
    }
    HTTPSRoute trickled(int count, double seconds) const
    {
        HTTPSRoute route = *this;
        route.chunks = count;
        route.interval = seconds;
        return route;
    }
    HTTPSRoute stallingAfterFirstPart(int count, double seconds) const
    {
        HTTPSRoute route = *this;
        route.chunks = count;
        route.stallSeconds = seconds;
        return route;
    }
};

struct HTTPSRequestRecord {
    std::string path;
    std::map<std::string, std::string> headers; // lower-case names
};

class HTTPSServer {
public:
    HTTPSServer();
    ~HTTPSServer();
    HTTPSServer(const HTTPSServer&) = delete;
    HTTPSServer& operator=(const HTTPSServer&) = delete;

    bool started() const { return m_port > 0; }
    int port() const { return m_port; }
    // "https://127.0.0.1:<port>"
    std::string baseURL() const;
    // The server's certificate (PEM), to be trusted by the client under test.
    std::string certificateFile() const { return m_certificate; }

    void setRoute(const std::string& path, const HTTPSRoute& route);
    std::vector<HTTPSRequestRecord> requests() const;

private:
    void writeRoutes() const;

    std::string m_folder;
    std::string m_certificate;
    std::map<std::string, HTTPSRoute> m_routes;
    pid_t m_pid = -1;
    int m_port = 0;
};

// A plain TCP listener on 127.0.0.1 that accepts nothing by itself: tests ask whether anyone
// tried to connect.
class PlainListener {
public:
    PlainListener();
    ~PlainListener();
    PlainListener(const PlainListener&) = delete;
    PlainListener& operator=(const PlainListener&) = delete;
    int port() const { return m_port; }
    // Accepts (and closes) pending connections; the number accepted so far.
    int connectionCount();

private:
    int m_socket = -1;
    int m_port = 0;
    int m_count = 0;
};

} // namespace MVTest
