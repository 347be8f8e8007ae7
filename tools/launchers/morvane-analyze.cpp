// morvane-analyze: starts morvane-analyze-engine, which lies next to it, with the same arguments.
// The analyses write hundreds of megabytes once, front to back; with glibc's default heap every
// 4 KiB page of that costs a fault, and blocks handed back to the kernel are faulted in again by
// the next segment. Huge pages and a heap that keeps what it frees cut the faults several-fold, a
// fifth to a third of the run on virtual machines. No padding is added to the top of the heap: it
// saved no measurable time, and each decoding thread's heap kept its pad resident (the loudness of
// a 10-hour file held 197 MB for a 4.5 MB heap; 50 MB without). glibc reads those settings only as
// a program starts, so they are set here, before the engine and its libraries are loaded. This
// program links nothing but the C library, so starting it costs next to nothing.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr const char* kEngineName = "morvane-analyze-engine";
// Settings the caller gives come after ours, so they win.
constexpr const char* kTunables
    = "glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=1073741824";

} // namespace

int main(int, char** argv)
{
    // The engine is found beside this program's own file, never through PATH or argv[0].
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::fprintf(stderr, "morvane-analyze: cannot find its own location: %s\n", std::strerror(errno));
        return 2;
    }
    self[length] = '\0';
    char* slash = std::strrchr(self, '/');
    const size_t folderLength = slash == nullptr ? 0 : static_cast<size_t>(slash - self) + 1;
    char engine[PATH_MAX];
    if (folderLength + std::strlen(kEngineName) + 1 > sizeof engine) {
        std::fprintf(stderr, "morvane-analyze: its folder's path is too long\n");
        return 2;
    }
    std::memcpy(engine, self, folderLength);
    std::strcpy(engine + folderLength, kEngineName);

    const char* existing = std::getenv("GLIBC_TUNABLES");
    const size_t tunablesLength = std::strlen(kTunables) + (existing != nullptr ? std::strlen(existing) + 1 : 0) + 1;
    char* tunables = static_cast<char*>(std::malloc(tunablesLength));
    if (tunables != nullptr) {
        std::strcpy(tunables, kTunables);
        if (existing != nullptr && *existing != '\0') {
            std::strcat(tunables, ":");
            std::strcat(tunables, existing);
        }
        ::setenv("GLIBC_TUNABLES", tunables, 1);
        std::free(tunables);
    }
    ::execv(engine, argv);
    std::fprintf(stderr, "morvane-analyze: cannot start %s: %s\n", engine, std::strerror(errno));
    return 2;
}
