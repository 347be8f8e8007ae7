// Copy runs: collision-free destinations, chunked copies into hidden temporary files that are
// moved into place without ever replacing a file, and the undoing of a failed run.

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <memory>
#include <stdio.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include <QUuid>

#include "foundation/MVAppDirectories.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStringFormat.h"
#include "library/MVManagedLibraryController.h"
#include "platform/MVRegularFile.h"

namespace {

// Callers may pass null when they do not want the details, so the methods below never test the
// pointer themselves.
void setCopyingError(MVError* error, const MVError& value)
{
    if (error) {
        *error = value;
    }
}

// Takes the code as a parameter instead of reading errno here, so a caller can save it before a
// later system call overwrites it, as the final move of a copy does.
MVError errnoError(int code, const std::string& what)
{
    return MVError::posix(code, what + ": " + std::generic_category().message(code));
}

// Gives 36 upper-case characters without braces. It serves as it is for a source without a usable
// name, but goes through lowercaseASCII for temporary names, because the search for leftovers
// accepts lower-case digits only.
std::string uuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

std::string lowercaseASCII(std::string text)
{
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Owns one descriptor and closes it on every way out of a copy. Copying is forbidden because two
// owners would close the same number twice. A negative value means there is nothing to close.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor() { close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Hands back the result of the system call, since a write error may show up only on closing.
    // The field becomes -1 in any case, so the destructor or a second call cannot close a number
    // that another thread has meanwhile been given.
    int close()
    {
        int result = 0;
        if (m_fd >= 0) {
            result = ::close(m_fd);
        }
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

// Uses lstat so that a dangling link also counts as a taken name. This is only a first filter: the
// move at the end of a copy is what really keeps an existing file.
bool copySourceExists(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0;
}

// Follows links, because a copy reads what the link leads to. A missing or special file counts as
// 0 bytes and so adds nothing to the total of the run.
uint64_t fileSize(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return 0;
    }
    return static_cast<uint64_t>(info.st_size);
}

} // namespace

// Tries "song.mp3", then "song (1).mp3", "song (2).mp3" and so on. A name is free only when it is
// neither on disk nor reserved: files planned earlier in the same run do not exist yet, so the
// disk alone would hand out one name twice. Gives no value only when the URL cannot be normalized.
std::optional<MVURL> MVManagedLibraryController::uniqueManagedFileURLForSourceURL(
    const MVURL& sourceURL, const MVURL& folderURL, const std::set<std::string>& reservedDestinationPathKeys) const
{
    std::string base = sourceURL.lastPathComponent();
    if (base.empty() || base == "/") {
        base = uuidText();
    }
    // Splits at the last dot, unless that dot is the first or last character. "a.tar.gz" becomes
    // "a.tar (1).gz", while ".hidden" has no extension here and becomes ".hidden (1)".
    auto dot = base.rfind('.');
    bool hasExtension = dot != std::string::npos && dot > 0 && dot + 1 < base.size();
    std::string stem = hasExtension ? base.substr(0, dot) : base;
    std::string extension = hasExtension ? base.substr(dot + 1) : std::string();
    for (unsigned long n = 0;; ++n) {
        std::string candidate = base;
        if (n > 0) {
            candidate = hasExtension ? stem + " (" + std::to_string(n) + ")." + extension
                                     : base + " (" + std::to_string(n) + ")";
        }
        auto url = MVNormalizedFileURL(folderURL.URLByAppendingPathComponent(candidate, false));
        if (!url) {
            return std::nullopt;
        }
        if (!copySourceExists(url->path()) && !reservedDestinationPathKeys.count(MVNormalizedPathKeyForURL(url))) {
            return url;
        }
    }
}

// Fills a temporary file in the destination's own folder, so that the closing move stays within
// one file system and no half-written file is ever seen under the final name. Each failure after
// the temporary is created also removes it. `copiedBytes` is added to and never reset, so one
// counter can span a whole run.
bool MVManagedLibraryController::copyFileAtURL(const MVURL& sourceURL, const MVURL& destinationURL,
    uint64_t totalExpectedBytes, uint64_t* copiedBytes, const std::function<void(double)>& statusHandler,
    MVError* error) const
{
    auto destination = MVNormalizedFileURL(destinationURL);
    if (!destination || destination->path().empty()) {
        setCopyingError(error, MVManagedLibraryError(7));
        return false;
    }
    auto folder = destination->URLByDeletingLastPathComponent();
    if (!MVEnsureDirectoryExistsAtURL(folder, false, error)) {
        return false;
    }
    std::string last = destination->lastPathComponent();
    if (last.empty()) {
        // Keeps the middle part of the temporary name from being empty, which
        // MVIsInterruptedManagedCopyLeftoverName requires to recognize it.
        last = "managed";
    }
    auto temporary = folder.URLByAppendingPathComponent("." + last + "." + lowercaseASCII(uuidText()) + ".tmp", false);
    const std::string temporaryPath = temporary.path();
    ::unlink(temporaryPath.c_str());
    // O_EXCL refuses a name that already exists, even as a link. Mode 0600 keeps the partial copy
    // private until the source's permissions are applied.
    FileDescriptor output(::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!output.valid()) {
        setCopyingError(error, MVManagedLibraryError(7));
        return false;
    }
    // The source was a regular file when it was chosen; a FIFO put in its place since must not
    // block the copy.
    MVResult<MVFileDescriptor> opened = MVOpenRegularFile(sourceURL.path());
    // A failed open becomes -1, so valid() covers that case too, and the error is read only when
    // there is one.
    FileDescriptor input(opened ? opened->release() : -1);
    if (!input.valid()) {
        const int code = static_cast<int>(opened.error().code);
        output.close();
        ::unlink(temporaryPath.c_str());
        setCopyingError(error, errnoError(code, "Unable to open " + sourceURL.path()));
        return false;
    }
    std::optional<MVError> failure;
    {
        std::vector<uint8_t> buffer(MVManagedLibraryCopyChunkSize);
        for (;;) {
            ssize_t count = ::read(input.get(), buffer.data(), buffer.size());
            if (count < 0) {
                // A signal interrupted the call before any byte was read, so the same read is
                // simply repeated.
                if (errno == EINTR) {
                    continue;
                }
                failure = errnoError(errno, "Unable to read " + sourceURL.path());
                break;
            }
            if (count == 0) {
                break;
            }
            size_t written = 0;
            // A write may accept less than it was given. If 60 of 100 bytes are taken, the next
            // call starts at offset 60 with the 40 that are left.
            while (written < static_cast<size_t>(count)) {
                ssize_t result = ::write(output.get(), buffer.data() + written, static_cast<size_t>(count) - written);
                if (result < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    failure = errnoError(errno, "Unable to write " + temporaryPath);
                    break;
                }
                written += static_cast<size_t>(result);
            }
            // The break after a failed write leaves only the inner loop. This one ends the reading
            // before the chunk is counted as copied.
            if (failure) {
                break;
            }
            if (copiedBytes) {
                *copiedBytes += static_cast<uint64_t>(count);
            }
            if (statusHandler) {
                double copied = copiedBytes ? static_cast<double>(*copiedBytes) : 0.0;
                // With 30 of 120 bytes copied this reports 0.25; a total of 0 reports 1.0 instead
                // of dividing by zero. The value can pass 1.0 when a source has grown since it was
                // measured, so the receiver has to clamp it.
                statusHandler(totalExpectedBytes == 0 ? 1.0 : copied / static_cast<double>(totalExpectedBytes));
            }
        }
    }
    // The data must be on disk before the move, or a crash could leave the final name pointing at
    // incomplete contents.
    if (!failure && ::fsync(output.get()) != 0) {
        failure = errnoError(errno, "Unable to write " + temporaryPath);
    }
    // Modification date and permissions follow the source; a failure here stays silent.
    struct stat sourceInfo { };
    // Asks the open descriptor, not the path, so the attributes belong to the file that was
    // actually read.
    if (!failure && ::fstat(input.get(), &sourceInfo) == 0) {
        ::fchmod(output.get(), sourceInfo.st_mode & 07777);
        // futimens expects the access time first, then the modification time. This has to follow
        // the last write, which would set the modification time anew.
        struct timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
        ::futimens(output.get(), times);
    }
    input.close();
    // A failed close makes the copy fail as well, but an earlier failure is kept, as it is nearer
    // to the cause.
    if (output.close() != 0 && !failure) {
        failure = errnoError(errno, "Unable to write " + temporaryPath);
    }
    if (failure) {
        ::unlink(temporaryPath.c_str());
        setCopyingError(error, *failure);
        return false;
    }
    // The move itself refuses an existing name, so a file that appeared at the destination
    // meanwhile, even between a check and the move, stays as it is.
    if (::renameat2(AT_FDCWD, temporaryPath.c_str(), AT_FDCWD, destination->path().c_str(), RENAME_NOREPLACE) != 0) {
        // Saved at once, because the link and unlink calls below may change errno.
        int code = errno;
        bool moved = false;
        // After a successful link the file has two names, and the unlink below takes away only the
        // temporary one. After a failed link the same unlink discards the copy.
        if (code == EINVAL || code == ENOSYS) {
            // A file system without the flag: link then unlink also refuses an existing name.
            if (::link(temporaryPath.c_str(), destination->path().c_str()) == 0) {
                moved = true;
            } else {
                code = errno;
            }
        }
        ::unlink(temporaryPath.c_str());
        if (!moved) {
            setCopyingError(
                error, code == EEXIST ? MVManagedLibraryError(9) : errnoError(code, "Unable to move the copy"));
            return false;
        }
    }
    return true;
}

// Works on the controller's queue and reports on the main queue. All destinations are chosen
// before the first byte is copied, so the total is known and names cannot clash; then the pending
// files are copied one by one, and the run succeeds or fails as a whole. Destinations keep the
// order of the input, but unusable URLs are skipped, so there may be fewer of them.
void MVManagedLibraryController::prepareManagedCopiesForPlaylist(std::shared_ptr<const MVPlaylist> playlist,
    std::vector<MVURL> fileURLs, ProgressHandler progressHandler, CopyCompletion completion) const
{
    m_queue->async([this, playlist = std::move(playlist), fileURLs = std::move(fileURLs),
                       progressHandler = std::move(progressHandler), completion = std::move(completion)] {
        auto main = MVDispatchQueue::main();
        // The outer lambda is called only within this block and may capture by reference. The
        // inner one runs later on the main queue, so it holds its own copies.
        auto fail
            = [&](std::optional<MVError> error) { main->async([completion, error] { completion(nullptr, error); }); };
        MVError prepareError;
        auto folder = preparedManagedFolderURLForPlaylist(playlist.get(), &prepareError);
        if (!folder) {
            fail(prepareError);
            return;
        }
        std::vector<MVURL> destinations;
        // A source listed more than once is copied once: for a, b, a the result names the copies
        // of a, b and a again, from two copies.
        std::map<std::string, MVURL> destinationBySourceKey;
        std::set<std::string> reserved;
        std::vector<std::pair<MVURL, MVURL>> pending;
        uint64_t total = 0;
        for (const auto& url : fileURLs) {
            auto source = MVNormalizedFileURL(url);
            if (!source || !source->isFileURL() || source->path().empty()) {
                continue;
            }
            auto key = MVNormalizedPathKeyForURL(source);
            if (auto found = destinationBySourceKey.find(key); found != destinationBySourceKey.end()) {
                destinations.push_back(found->second);
                continue;
            }
            std::optional<MVURL> destination;
            // A file that already lies in the folder is its own destination. It is neither copied
            // nor counted, and the cleanup of a failed run cannot touch it.
            if (MVFileURLIsEqualOrDescendantOfDirectory(source, folder) && MVFileURLExists(source)) {
                destination = source;
            } else {
                destination = uniqueManagedFileURLForSourceURL(*source, *folder, reserved);
                if (!destination) {
                    continue;
                }
                total += fileSize(source->path());
                pending.emplace_back(*source, *destination);
            }
            destinationBySourceKey.insert_or_assign(key, *destination);
            // Without this, "x/1.mp3" and "y/1.mp3" would both be given "1.mp3", since neither
            // copy is on disk yet.
            reserved.insert(MVNormalizedPathKeyForURL(destination));
            destinations.push_back(*destination);
        }
        if (progressHandler) {
            double fraction = pending.empty() ? 1.0 : 0.0;
            auto text = MVLocalizedPair("正在准备本地托管文件…", "Preparing managed audio files...");
            main->async([progressHandler, text, fraction] { progressHandler(text, fraction); });
        }
        uint64_t copiedBytes = 0;
        long lastPercent = -1;
        // Called after each chunk, but passes on only changes of the whole percent: 0.314 is shown
        // as 31, and 0.318 right after it is dropped. Rounding down keeps 100 for a fraction of
        // 1.0, which is always passed on. The starting value of -1 lets 0 percent through.
        auto status = [&](double fraction) {
            if (!progressHandler) {
                return;
            }
            fraction = std::clamp(fraction, 0.0, 1.0);
            long percent = fraction >= 1.0 ? 100 : static_cast<long>(std::floor(fraction * 100.0));
            if (percent == lastPercent && fraction < 1.0) {
                return;
            }
            lastPercent = percent;
            auto text
                = MVLocalizedFormat("正在复制本地托管文件… %ld%%", "Copying managed audio files... %ld%%", percent);
            main->async([progressHandler, text, fraction] { progressHandler(text, fraction); });
        };
        std::vector<MVURL> copied;
        std::optional<MVError> copyError;
        bool failed = false;
        for (const auto& [source, destination] : pending) {
            MVError error;
            // The total is 0 when no pending file had a measurable size. Passing 1 then avoids a
            // division by zero, and the status lambda clamps whatever fraction results.
            if (!copyFileAtURL(source, destination, total == 0 ? 1 : total, &copiedBytes, status, &error)) {
                failed = true;
                // An error that carries neither code nor domain is not passed on; the completion
                // then gets a null result and no error.
                if (error.code != 0 || !error.domain.empty()) {
                    copyError = error;
                }
                break;
            }
            copied.push_back(destination);
        }
        // Takes back the finished copies of this run. The file that failed has already removed its
        // own temporary.
        if (failed) {
            for (const auto& destination : copied) {
                ::unlink(destination.path().c_str());
            }
            fail(copyError);
            return;
        }
        auto result = std::make_shared<const MVManagedLibraryCopyResult>(folder, std::move(destinations));
        main->async([completion, result] { completion(result, std::nullopt); });
    });
}
