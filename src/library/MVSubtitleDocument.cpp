#include "library/MVSubtitleDocument.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <queue>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include "library/MVSubtitleParsing.h"

const std::string MVSubtitleDocumentErrorDomain = "com.morvane.player.subtitle-document";

namespace {

constexpr size_t kReadChunkSize = 64 * 1024;

// Interface texts come as a Chinese and English pair; Chinese is the default interface language.
std::string localizedPair(const std::string& chinese, const std::string& english)
{
    return chinese.empty() ? english : chinese;
}

MVError documentError(MVSubtitleDocumentErrorCode code)
{
    switch (code) {
    case MVSubtitleDocumentErrorUnsupportedFormat:
        return MVError(MVSubtitleDocumentErrorDomain, code, localizedPair("不支持的字幕格式。", "Unsupported subtitle format."));
    case MVSubtitleDocumentErrorEmptyFile:
        return MVError(MVSubtitleDocumentErrorDomain, code, localizedPair("字幕文件为空。", "Subtitle file is empty."));
    case MVSubtitleDocumentErrorUndecodableText:
        return MVError(MVSubtitleDocumentErrorDomain, code,
                       localizedPair("字幕文件编码无法识别。", "Could not decode subtitle file text."));
    case MVSubtitleDocumentErrorNoTimeline:
        return MVError(MVSubtitleDocumentErrorDomain, code,
                       localizedPair("没有解析到可用字幕时间轴。", "No usable subtitle timeline could be parsed."));
    case MVSubtitleDocumentErrorFileTooLarge:
        break;
    }
    return MVError(MVSubtitleDocumentErrorDomain, code, localizedPair("字幕文件过大。", "Subtitle file is too large."));
}

std::string lowercasedExtension(const std::filesystem::path& path)
{
    std::string extension = MVSubtitleTrimmedLine(path.extension().string());
    if (!extension.empty() && extension.front() == '.') {
        extension.erase(0, 1);
    }
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return extension;
}

// A text such as "https://host/a.srt" names no local file.
bool hasURLScheme(const std::string& text)
{
    const size_t colon = text.find("://");
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-'
            || c == '.';
    });
}

bool isSupportedSubtitleFile(const std::filesystem::path& fileURL)
{
    if (fileURL.empty() || hasURLScheme(fileURL.string())) {
        return false;
    }
    const std::string extension = lowercasedExtension(fileURL);
    return extension == "lrc" || extension == "irc" || extension == "srt" || extension == "vtt" || extension == "ass"
        || extension == "ssa";
}

// The read error of a file, in the form the file manager reports it.
MVError readError(const std::filesystem::path& path, int errorNumber)
{
    const std::string name = "\u201C" + path.filename().string() + "\u201D";
    MVError error;
    error.domain = MVCocoaErrorDomain;
    if (errorNumber == ENOENT || errorNumber == ENOTDIR) {
        error.code = 260;
        error.localizedDescription = "The file " + name + " couldn\u2019t be opened because there is no such file.";
    } else if (errorNumber == EACCES || errorNumber == EPERM) {
        error.code = 257;
        error.localizedDescription
            = "The file " + name + " couldn\u2019t be opened because you don\u2019t have permission to view it.";
    } else {
        error.code = 256;
        error.localizedDescription = "The file " + name + " couldn\u2019t be opened.";
    }
    error.userInfo["NSFilePath"] = MVValue(path.string());
    error.underlying = std::make_shared<MVError>(
        MVError::posix(errorNumber, std::generic_category().message(errorNumber)));
    return error;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    ~FileDescriptor()
    {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_descriptor; }

private:
    int m_descriptor;
};

// The whole file, refusing anything but a regular file (a FIFO or device would block or never
// end) and anything beyond the size cap, whatever the file claims while it is read.
MVResult<std::vector<uint8_t>> readSubtitleFile(const std::filesystem::path& path)
{
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        return readError(path, errno);
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return readError(path, errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return readError(path, EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        return readError(path, EINVAL);
    }
    if (static_cast<uint64_t>(info.st_size) > MVSubtitleDocumentMaximumFileSize) {
        return documentError(MVSubtitleDocumentErrorFileTooLarge);
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(info.st_size));
    while (true) {
        const size_t offset = bytes.size();
        bytes.resize(offset + kReadChunkSize);
        const ssize_t count = ::read(file.get(), bytes.data() + offset, kReadChunkSize);
        if (count < 0) {
            if (errno == EINTR) {
                bytes.resize(offset);
                continue;
            }
            return readError(path, errno);
        }
        bytes.resize(offset + static_cast<size_t>(count));
        if (count == 0) {
            return bytes;
        }
        if (bytes.size() > MVSubtitleDocumentMaximumFileSize) {
            return documentError(MVSubtitleDocumentErrorFileTooLarge);
        }
    }
}

// Bytes to clean text: UTF-8 (with or without its mark), UTF-16 in the order of its mark or,
// without one, in the order where its zero bytes fall, else Windows-1252. The text is composed
// to NFC, without NULs, byte-order marks and zero-width characters, with no-break spaces made
// plain, and trimmed.
std::optional<std::string> decodedSubtitleText(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty()) {
        return std::nullopt;
    }
    const char* data = reinterpret_cast<const char*>(bytes.data());
    const auto size = static_cast<int32_t>(bytes.size());
    icu::UnicodeString text;
    size_t zeroAtEven = 0;
    size_t zeroAtOdd = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == 0) {
            (i % 2 == 0 ? zeroAtEven : zeroAtOdd)++;
        }
    }
    const bool utf8Mark = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        text = icu::UnicodeString(data + 2, size - 2, "UTF-16LE");
    } else if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        text = icu::UnicodeString(data + 2, size - 2, "UTF-16BE");
    } else if (!utf8Mark && (zeroAtEven + zeroAtOdd) * 10 >= bytes.size()) {
        text = icu::UnicodeString(data, size, zeroAtOdd >= zeroAtEven ? "UTF-16LE" : "UTF-16BE");
    } else {
        const char* start = utf8Mark ? data + 3 : data;
        const int32_t length = utf8Mark ? size - 3 : size;
        UErrorCode status = U_ZERO_ERROR;
        int32_t unitCount = 0;
        // Strict: any malformed sequence means the bytes are not UTF-8.
        u_strFromUTF8(nullptr, 0, &unitCount, start, length, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR || U_SUCCESS(status)) {
            text = icu::UnicodeString::fromUTF8(icu::StringPiece(start, length));
        } else {
            text = icu::UnicodeString(start, length, "windows-1252");
        }
    }
    icu::UnicodeString cleaned;
    for (int32_t i = 0; i < text.length(); ++i) {
        const char16_t unit = text.charAt(i);
        if (unit == 0 || unit == 0xFEFF || unit == 0x200B || unit == 0x200C || unit == 0x200D) {
            continue;
        }
        cleaned.append(unit == 0x00A0 ? static_cast<char16_t>(0x20) : unit);
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_SUCCESS(status)) {
        icu::UnicodeString composed = nfc->normalize(cleaned, status);
        if (U_SUCCESS(status)) {
            cleaned = composed;
        }
    }
    std::string utf8;
    cleaned.toUTF8String(utf8);
    std::string trimmed = MVSubtitleTrimmedLine(utf8);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return trimmed;
}

} // namespace

MVSubtitleDocument::MVSubtitleDocument(std::vector<MVSubtitleCue> cues, std::string formatName)
    : m_cues(std::move(cues))
    , m_formatName(std::move(formatName))
{
    buildIntervalIndex();
}

MVResult<std::shared_ptr<const MVSubtitleDocument>> MVSubtitleDocument::documentWithFileURL(
    const std::filesystem::path& fileURL)
{
    if (!isSupportedSubtitleFile(fileURL)) {
        return documentError(MVSubtitleDocumentErrorUnsupportedFormat);
    }
    MVResult<std::vector<uint8_t>> bytes = readSubtitleFile(fileURL);
    if (!bytes) {
        return bytes.error();
    }
    if (bytes->empty()) {
        return documentError(MVSubtitleDocumentErrorEmptyFile);
    }
    const std::optional<std::string> text = decodedSubtitleText(*bytes);
    if (!text || text->empty()) {
        return documentError(MVSubtitleDocumentErrorUndecodableText);
    }
    const std::string extension = lowercasedExtension(fileURL);
    std::vector<MVSubtitleCue> cues;
    std::string formatName;
    if (extension == "lrc" || extension == "irc") {
        cues = MVParseLRCCues(*text);
        formatName = "LRC";
    } else if (extension == "srt") {
        cues = MVParseIntervalSubtitleBlocks(*text, false);
        formatName = "SRT";
    } else if (extension == "vtt") {
        cues = MVParseIntervalSubtitleBlocks(*text, true);
        formatName = "VTT";
    } else {
        cues = MVParseASSCues(*text);
        formatName = extension == "ssa" ? "SSA" : "ASS";
    }
    if (cues.empty()) {
        return documentError(MVSubtitleDocumentErrorNoTimeline);
    }
    std::stable_sort(cues.begin(), cues.end(), [](const MVSubtitleCue& a, const MVSubtitleCue& b) {
        if (a.startTime() != b.startTime()) {
            return a.startTime() < b.startTime();
        }
        return a.endTime() < b.endTime();
    });
    return std::shared_ptr<const MVSubtitleDocument>(
        std::make_shared<MVSubtitleDocument>(std::move(cues), std::move(formatName)));
}

void MVSubtitleDocument::buildIntervalIndex()
{
    // Cues may overlap (ASS often layers them) and need not be sorted. Sweep the boundaries in
    // time order with the active cues in a heap ordered by (start, index): its top is the cue
    // that started last, and cues that have ended are dropped when they reach the top.
    std::vector<double> bounds;
    std::vector<size_t> order;
    for (size_t i = 0; i < m_cues.size(); ++i) {
        if (m_cues[i].startTime() < m_cues[i].endTime()) {
            bounds.push_back(m_cues[i].startTime());
            bounds.push_back(m_cues[i].endTime());
            order.push_back(i);
        }
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    const auto startedEarlier = [&](size_t a, size_t b) {
        return m_cues[a].startTime() < m_cues[b].startTime()
            || (m_cues[a].startTime() == m_cues[b].startTime() && a < b);
    };
    std::sort(order.begin(), order.end(), startedEarlier);
    std::priority_queue<size_t, std::vector<size_t>, decltype(startedEarlier)> active(startedEarlier);
    size_t next = 0;
    for (const double bound : bounds) {
        while (next < order.size() && m_cues[order[next]].startTime() <= bound) {
            active.push(order[next++]);
        }
        while (!active.empty() && m_cues[active.top()].endTime() <= bound) {
            active.pop();
        }
        const int64_t cue = active.empty() ? MVNotFound : static_cast<int64_t>(active.top());
        if (!m_segmentCues.empty() && m_segmentCues.back() == cue) {
            continue;
        }
        m_segmentStarts.push_back(bound);
        m_segmentCues.push_back(cue);
    }
}

int64_t MVSubtitleDocument::cueIndexForTime(double time) const
{
    if (!std::isfinite(time) || time < 0 || m_segmentStarts.empty()) {
        return MVNotFound;
    }
    const auto after = std::upper_bound(m_segmentStarts.begin(), m_segmentStarts.end(), time);
    if (after == m_segmentStarts.begin()) {
        return MVNotFound;
    }
    return m_segmentCues[static_cast<size_t>(after - m_segmentStarts.begin() - 1)];
}

const MVSubtitleCue* MVSubtitleDocument::cueForTime(double time, int64_t* cueIndex) const
{
    const int64_t index = cueIndexForTime(time);
    if (cueIndex != nullptr) {
        *cueIndex = index;
    }
    return index == MVNotFound ? nullptr : &m_cues[static_cast<size_t>(index)];
}
