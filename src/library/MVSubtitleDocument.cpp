/*
 * Turns one subtitle file into a document that answers which cue is on screen at a given time.
 * Loading goes through extension check, bounded read, empty check, decoding and parsing in that
 * order, and stops at the first failure with that step's error. The sorted cues then go to the
 * constructor, which cuts the time line into segments once. Later lookups search those segments
 * and map the result to an index into m_cues, so neither may change after construction.
 */
#include "library/MVSubtitleDocument.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <queue>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "foundation/MVLocalization.h"
#include "foundation/MVMetadataTextDecoding.h"
#include "foundation/MVSupportedMediaTypes.h"
#include "library/MVSubtitleParsing.h"
#include "platform/MVFileDescriptor.h"

const std::string MVSubtitleDocumentErrorDomain = "com.morvane.player.subtitle-document";

namespace {

constexpr size_t kReadChunkSize = 64 * 1024;

MVError documentError(MVSubtitleDocumentErrorCode code)
{
    switch (code) {
    case MVSubtitleDocumentErrorUnsupportedFormat:
        return MVError(
            MVSubtitleDocumentErrorDomain, code, MVLocalizedPair("不支持的字幕格式。", "Unsupported subtitle format."));
    case MVSubtitleDocumentErrorEmptyFile:
        return MVError(
            MVSubtitleDocumentErrorDomain, code, MVLocalizedPair("字幕文件为空。", "Subtitle file is empty."));
    case MVSubtitleDocumentErrorUndecodableText:
        return MVError(MVSubtitleDocumentErrorDomain, code,
            MVLocalizedPair("字幕文件编码无法识别。", "Could not decode subtitle file text."));
    case MVSubtitleDocumentErrorNoTimeline:
        return MVError(MVSubtitleDocumentErrorDomain, code,
            MVLocalizedPair("没有解析到可用字幕时间轴。", "No usable subtitle timeline could be parsed."));
    case MVSubtitleDocumentErrorFileTooLarge:
        break;
    }
    return MVError(
        MVSubtitleDocumentErrorDomain, code, MVLocalizedPair("字幕文件过大。", "Subtitle file is too large."));
}

// The read error of a file, in the form the file manager reports it.
MVError readError(const std::string& path, int errorNumber)
{
    const std::string name = "\u201C" + std::filesystem::path(path).filename().string() + "\u201D";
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
    error.userInfo["NSFilePath"] = MVValue(path);
    error.underlying
        = std::make_shared<MVError>(MVError::posix(errorNumber, std::generic_category().message(errorNumber)));
    return error;
}

// The whole file, refusing anything but a regular file (a FIFO or device would block or never
// end) and anything beyond the size cap, whatever the file claims while it is read.
MVResult<std::vector<uint8_t>> readSubtitleFile(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer. The type and size are
    // checked on the open descriptor, so the checks and the reads concern the same file even if
    // the path is replaced meanwhile.
    const MVFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        return readError(path, errno);
    }
    struct stat info { };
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
    // The reported size is just a reservation; the loop ends at the read that returns 0, so a file
    // that grows or shrinks is still read to its actual end.
    bytes.reserve(static_cast<size_t>(info.st_size));
    while (true) {
        const size_t offset = bytes.size();
        bytes.resize(offset + kReadChunkSize);
        const ssize_t count = ::read(file.get(), bytes.data() + offset, kReadChunkSize);
        if (count < 0) {
            if (errno == EINTR) {
                // The buffer was grown before the read, so it goes back to its old length;
                // otherwise the retry would leave 64 KiB of zeros in the text.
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

} // namespace

MVSubtitleDocument::MVSubtitleDocument(std::vector<MVSubtitleCue> cues, std::string formatName)
    : m_cues(std::move(cues))
    , m_formatName(std::move(formatName))
{
    // Runs once, when m_cues has its final order: it appends to the segment vectors and stores
    // positions in m_cues.
    buildIntervalIndex();
}

MVResult<std::shared_ptr<const MVSubtitleDocument>> MVSubtitleDocument::documentWithFileURL(
    const std::optional<MVURL>& fileURL)
{
    // Comes first, so an unsupported file is not even opened; the uses of fileURL below rely on it
    // to turn a missing URL away.
    if (!MVSubtitleFileURLHasSupportedExtension(fileURL)) {
        return documentError(MVSubtitleDocumentErrorUnsupportedFormat);
    }
    MVResult<std::vector<uint8_t>> bytes = readSubtitleFile(fileURL->path());
    if (!bytes) {
        return bytes.error();
    }
    if (bytes->empty()) {
        return documentError(MVSubtitleDocumentErrorEmptyFile);
    }
    const std::optional<std::string> text = MVMetadataDecodedStringFromData(*bytes);
    if (!text || text->empty()) {
        return documentError(MVSubtitleDocumentErrorUndecodableText);
    }
    const std::string extension = MVNormalizedSubtitleExtension(fileURL->pathExtension());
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
        // Takes whatever other extension passed the check at the top, labelled ASS unless it is
        // ssa; a newly supported format needs its own branch above.
        cues = MVParseASSCues(*text);
        formatName = extension == "ssa" ? "SSA" : "ASS";
    }
    if (cues.empty()) {
        return documentError(MVSubtitleDocumentErrorNoTimeline);
    }
    // Stable, so cues with equal times keep the parser's order; the index then favours the later
    // one of them.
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
        // Cues of zero length cover no time: they get no boundary and no lookup returns them,
        // though they stay in cues().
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
    // For A = [0, 10) and B = [2, 4) the bounds are 0, 2, 4, 10, and the segments come out as 0:
    // A, 2: B, 4: A, 10: MVNotFound. A returns at 4 because it stayed in the heap under B.
    for (const double bound : bounds) {
        while (next < order.size() && m_cues[order[next]].startTime() <= bound) {
            active.push(order[next++]);
        }
        // An end equal to the bound counts as ended, since ends are exclusive; where one cue ends
        // and another starts, the new one is chosen.
        while (!active.empty() && m_cues[active.top()].endTime() <= bound) {
            active.pop();
        }
        const int64_t cue = active.empty() ? MVNotFound : static_cast<int64_t>(active.top());
        // Neighbouring segments with the same cue are merged, for example where a cue hidden under
        // a newer one ends.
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
    // Branch-free search for the last segment starting at or before the time: the lookup runs
    // on every interface refresh, and random times defeat the branch predictor.
    const double* base = m_segmentStarts.data();
    size_t count = m_segmentStarts.size();
    // The answer stays among the count entries from base. With starts 0, 2, 4, 10 and time 5, half
    // 2 moves base to 4, then half 1 sees 10 and stays, which leaves segment 2.
    while (count > 1) {
        const size_t half = count / 2;
        base = base[half] <= time ? base + half : base;
        count -= half;
    }
    // The search does not test the first entry, so a time before the first segment ends up here.
    if (*base > time) {
        return MVNotFound;
    }
    return m_segmentCues[static_cast<size_t>(base - m_segmentStarts.data())];
}

const MVSubtitleCue* MVSubtitleDocument::cueForTime(double time, int64_t* cueIndex) const
{
    const int64_t index = cueIndexForTime(time);
    if (cueIndex != nullptr) {
        *cueIndex = index;
    }
    return index == MVNotFound ? nullptr : &m_cues[static_cast<size_t>(index)];
}
