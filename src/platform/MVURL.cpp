/*
 * Builds URL values around a decoded path and a flag for folders. File URLs, whether made from a
 * path or parsed from text, pass through fileURLWithPath, which makes the path absolute and strips
 * its trailing slash; absoluteString encodes it again on demand. Other schemes keep their original
 * text beside the decoded path and return that text. Path standardising works on the characters
 * alone and never consults the file system.
 */
#include "platform/MVURL.h"

#include <unistd.h>

namespace {

// "%", "?" and "#" are absent on purpose: left bare in a path they would read as an escape, a
// query or a fragment when the text is parsed again.
bool isUnreservedOrAllowedInPath(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '/':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
        return true;
    default:
        return false;
    }
}

std::string percentEncodePath(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (const char ch : path) {
        // Encoding goes byte by byte, so "é" in UTF-8 becomes "%C3%A9". The unsigned type matters:
        // a negative char would give a negative index into kHex.
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreservedOrAllowedInPath(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string percentDecode(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape needs two hex digits after the sign: "%41" gives 4 * 16 + 1 = 65, "A". A "%"
        // without them is copied as it stands. Decoded output is not read again, so "%2541" gives
        // "%41".
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string stripTrailingSlashes(std::string path)
{
    // The size test keeps the root: "//" shrinks to "/", never to an empty string.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string currentDirectory()
{
    std::string buffer(4096, '\0');
    // Doubles the buffer until the path fits. A failure of another kind, such as a deleted folder,
    // also runs through these sizes and ends with "/".
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (buffer.size() > (1u << 20)) {
            return "/";
        }
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

} // namespace

std::vector<std::string> MVPathComponents(const std::string& path)
{
    std::vector<std::string> components;
    if (!path.empty() && path.front() == '/') {
        components.emplace_back("/");
    }
    size_t start = 0;
    // Empty pieces are skipped, so "/a//b/" gives "/", "a", "b". `start` moves past the end after
    // the last piece, which ends the loop.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        if (end > start) {
            components.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return components;
}

namespace {

// True when standardising changes nothing: no empty, "." or ".." component and no trailing "/".
// Most paths are already standard, and taking them apart costs an allocation per component.
bool isStandardPath(const std::string& path)
{
    if (path == "/") {
        return true;
    }
    // The path must not be empty here, since back() and front() need a character; the caller tests
    // that first.
    if (path.back() == '/') {
        return false;
    }
    size_t start = path.front() == '/' ? 1 : 0;
    for (;;) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const size_t length = end - start;
        if (length == 0 || (length == 1 && path[start] == '.')
            || (length == 2 && path[start] == '.' && path[start + 1] == '.')) {
            return false;
        }
        if (end == path.size()) {
            return true;
        }
        start = end + 1;
    }
}

} // namespace

std::string MVStandardizedPath(const std::string& path)
{
    if (path.empty() || isStandardPath(path)) {
        return path;
    }
    const bool absolute = path.front() == '/';
    std::vector<std::string> kept;
    for (const std::string& component : MVPathComponents(path)) {
        if (component == "/" || component == ".") {
            continue;
        }
        if (component == "..") {
            // ".." removes the name before it. With nothing left to remove, an absolute path drops
            // it and a relative one keeps it: "/a/../../b" gives "/b", while "a/../../b" gives
            // "../b". A kept ".." is never cancelled by the next one.
            if (!kept.empty() && kept.back() != "..") {
                kept.pop_back();
            } else if (!absolute) {
                kept.push_back(component);
            }
            continue;
        }
        kept.push_back(component);
    }
    std::string result = absolute ? "/" : "";
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) {
            result.push_back('/');
        }
        result += kept[i];
    }
    if (result.empty()) {
        // "." or "a/.." standardise to nothing; the platform keeps the current folder.
        result = ".";
    }
    return result;
}

MVURL MVURL::fileURLWithPath(const std::string& path, bool isDirectory)
{
    MVURL url;
    url.m_scheme = "file";
    url.m_hasPath = true;
    std::string absolute = path;
    // Relative paths are resolved now, so a later change of the current folder does not alter the
    // URL.
    if (absolute.empty() || absolute.front() != '/') {
        const std::string base = currentDirectory();
        absolute = absolute.empty() ? base : (base == "/" ? "/" + absolute : base + "/" + absolute);
    }
    // Must come before the slashes are stripped, because a trailing slash is one of the signs of a
    // folder.
    url.m_isDirectory = isDirectory || (absolute.size() > 1 && absolute.back() == '/') || absolute == "/";
    url.m_path = stripTrailingSlashes(absolute);
    return url;
}

std::optional<MVURL> MVURL::URLWithString(const std::string& text)
{
    // Spaces, control characters, non-ASCII bytes and these delimiters must arrive
    // percent-encoded; the text is refused rather than repaired.
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F || c >= 0x80 || ch == '"' || ch == '<' || ch == '>' || ch == '\\' || ch == '^'
            || ch == '`' || ch == '{' || ch == '|' || ch == '}') {
            return std::nullopt;
        }
    }
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) {
        return std::nullopt;
    }
    for (size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        // A scheme starts with a letter; digits, "+", "-" and "." may only follow.
        if (!(letter || (i > 0 && other))) {
            return std::nullopt;
        }
    }
    std::string scheme = text.substr(0, colon);
    // Schemes ignore letter case, so "FILE:" must match the comparison with "file" below.
    for (char& c : scheme) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    std::string rest = text.substr(colon + 1);
    const size_t queryOrFragment = rest.find_first_of("?#");
    std::string hierarchical = rest.substr(0, queryOrFragment);
    std::string rawPath;
    bool hasPath = false;
    if (hierarchical.rfind("//", 0) == 0) {
        // The search starts behind the two slashes, so in "//host/a" it finds the path "/a". With
        // a host alone the path is empty but counts as present.
        const size_t slash = hierarchical.find('/', 2);
        rawPath = slash == std::string::npos ? std::string() : hierarchical.substr(slash);
        hasPath = true;
    } else if (!hierarchical.empty() && hierarchical.front() == '/') {
        rawPath = hierarchical;
        hasPath = true;
    }

    if (scheme == "file") {
        if (!hasPath || rawPath.empty()) {
            return std::nullopt;
        }
        const std::string decoded = percentDecode(rawPath);
        // "%00" decodes to a NUL, at which C file calls would cut the path short.
        if (decoded.find('\0') != std::string::npos) {
            return std::nullopt;
        }
        return fileURLWithPath(decoded, decoded.back() == '/');
    }
    MVURL url;
    url.m_scheme = scheme;
    // The text is kept whole, query and fragment included, while m_path holds only the decoded
    // path.
    url.m_text = text;
    url.m_hasPath = hasPath;
    url.m_isDirectory = hasPath && rawPath.size() > 0 && rawPath.back() == '/';
    url.m_path = hasPath ? stripTrailingSlashes(percentDecode(rawPath)) : std::string();
    return url;
}

std::string MVURL::absoluteString() const
{
    if (!isFileURL()) {
        return m_text;
    }
    std::string text = "file://" + percentEncodePath(m_path);
    if (m_isDirectory && m_path != "/") {
        text.push_back('/');
    }
    return text;
}

std::string MVURL::lastPathComponent() const
{
    if (m_path.empty()) {
        return std::string();
    }
    if (m_path == "/") {
        return "/";
    }
    const size_t slash = m_path.rfind('/');
    return slash == std::string::npos ? m_path : m_path.substr(slash + 1);
}

std::string MVURL::pathExtension() const
{
    const std::string last = lastPathComponent();
    const size_t dot = last.rfind('.');
    // A leading dot marks a hidden name, not an extension, and a final dot has nothing after it.
    // "a.tar.gz" gives "gz", ".profile" gives nothing.
    if (dot == std::string::npos || dot == 0 || dot + 1 == last.size()) {
        return std::string();
    }
    return last.substr(dot + 1);
}

MVURL MVURL::URLByAppendingPathComponent(const std::string& component, bool isDirectory) const
{
    if (!isFileURL()) {
        MVURL url = *this;
        std::string separator = (m_text.empty() || m_text.back() == '/') ? "" : "/";
        // `component` arrives unencoded: it is encoded for the text and joined as it is to m_path.
        // A "/" inside it stays a separator.
        url.m_text = m_text + separator + percentEncodePath(component) + (isDirectory ? "/" : "");
        url.m_path = m_path == "/" || m_path.empty() ? "/" + component : m_path + "/" + component;
        url.m_path = stripTrailingSlashes(url.m_path);
        url.m_hasPath = true;
        url.m_isDirectory = isDirectory;
        return url;
    }
    std::string joined = m_path == "/" ? "/" + component : m_path + "/" + component;
    return fileURLWithPath(joined, isDirectory);
}

MVURL MVURL::URLByDeletingLastPathComponent() const
{
    // The root is its own parent, so a loop that climbs folders must stop there itself.
    if (!isFileURL() || m_path == "/") {
        return *this;
    }
    const size_t slash = m_path.rfind('/');
    const std::string parent = slash == 0 || slash == std::string::npos ? "/" : m_path.substr(0, slash);
    return fileURLWithPath(parent, true);
}

MVURL MVURL::URLByStandardizingPath() const
{
    if (!isFileURL()) {
        return *this;
    }
    // The flag is passed on because m_path no longer has the trailing slash that would show a
    // folder.
    return fileURLWithPath(MVStandardizedPath(m_path), m_isDirectory);
}
