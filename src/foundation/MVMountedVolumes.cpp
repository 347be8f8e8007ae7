/*
 * Turns the text of /proc/self/mountinfo into a list of volumes, adds UUID and label to those
 * whose source lies under /dev/, and picks the volume that holds a given path. The system source
 * keeps its last list and hands it out as a shared pointer; a poll on an open mountinfo descriptor
 * decides whether the table is read again. One mutex guards that list and the device identities,
 * another guards which source is installed. Parsing and path lookup use no mutable shared state
 * and work on whatever text or list they are given.
 */
#include "foundation/MVMountedVolumes.h"

#include <blkid.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <set>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// File systems that are not volumes a user keeps files on.
const std::set<std::string> kPseudoFileSystems = {
    "proc",
    "sysfs",
    "devtmpfs",
    "devpts",
    "tmpfs",
    "cgroup",
    "cgroup2",
    "securityfs",
    "pstore",
    "bpf",
    "debugfs",
    "tracefs",
    "mqueue",
    "hugetlbfs",
    "configfs",
    "fusectl",
    "autofs",
    "binfmt_misc",
    "efivarfs",
    "rpc_pipefs",
    "nsfs",
    "ramfs",
    "squashfs",
    "overlay",
    "selinuxfs",
    "nfsd",
    "fuse.gvfsd-fuse",
    "fuse.portal",
    "fuse.lxcfs",
    "devfs",
    "none",
};

// The character after the prefix must be a slash, so "/run/media" is below "/run" but "/runner" is
// not. Apart from "/", the folder must come without a trailing slash.
bool pathIsAtOrBelow(const std::string& path, const std::string& folder)
{
    // The root needs its own case: the general test would look for a slash at index 1, and "/home"
    // has an "h" there.
    if (folder == "/") {
        return !path.empty() && path.front() == '/';
    }
    return path == folder
        || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

bool isHiddenMountPoint(const std::string& mountPoint)
{
    for (const char* system : {"/proc", "/sys", "/dev", "/snap", "/boot", "/var/lib/docker", "/var/snap"}) {
        if (pathIsAtOrBelow(mountPoint, system)) {
            return true;
        }
    }
    // Removable disks are often mounted below /run/media, so "/run/media/disk" stays visible while
    // "/run/lock" is hidden.
    return pathIsAtOrBelow(mountPoint, "/run") && !pathIsAtOrBelow(mountPoint, "/run/media");
}

// The kernel writes blanks and backslashes in mountinfo fields as a backslash and three octal
// digits. "\040" becomes 0 * 64 + 4 * 8 + 0 = 32, a space; an incomplete sequence is copied
// unchanged.
std::string decodeOctalEscapes(const std::string& text)
{
    const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && isOctal(text[i + 1]) && isOctal(text[i + 2])
            && isOctal(text[i + 3])) {
            out.push_back(static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0')));
            // Together with the loop's own increment this passes all four characters of the
            // escape.
            i += 3;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

// udev writes unsafe bytes of labels as "\xHH".
std::string decodeUdevEscapes(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            char* end = nullptr;
            const std::string hex = text.substr(i + 2, 2);
            const long value = std::strtol(hex.c_str(), &end, 16);
            // Both characters must have been consumed as digits. For "\x2g" strtol stops after the
            // "2", so the backslash is copied as ordinary text.
            if (end == hex.c_str() + 2) {
                out.push_back(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// Finds the link in the folder that resolves to the same node as the device and returns its
// decoded name, or "" when nothing matches or the device cannot be resolved. Both sides are made
// canonical because the device path may itself be a link, as /dev/mapper names usually are.
std::string linkNameForDevice(const std::string& folder, const std::string& device)
{
    std::error_code ec;
    const fs::path target = fs::canonical(device, ec);
    if (ec) {
        return std::string();
    }
    // With the error_code overloads a missing folder ends the loop instead of throwing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from `ec`, so that one dangling link is passed over without ending the scan.
        std::error_code linkError;
        if (fs::canonical(it->path(), linkError) == target && !linkError) {
            return decodeUdevEscapes(it->path().filename().string());
        }
    }
    return std::string();
}

std::string blkidTag(blkid_cache cache, const char* tag, const std::string& device)
{
    if (cache == nullptr) {
        return std::string();
    }
    char* value = blkid_get_tag_value(cache, tag, device.c_str());
    if (value == nullptr) {
        return std::string();
    }
    std::string result = value;
    // libblkid allocates the value for the caller, so it is freed once the string has copied it.
    std::free(value);
    return result;
}

class SystemMountedVolumeSource final : public MVMountedVolumeSource {
public:
    SystemMountedVolumeSource()
        : m_changes(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC))
    {
    }

    ~SystemMountedVolumeSource() override
    {
        if (m_changes >= 0) {
            ::close(m_changes);
        }
    }

    std::vector<MVMountedVolume> mountedVolumes() override { return *sharedMountedVolumes(); }

    std::shared_ptr<const std::vector<MVMountedVolume>> sharedMountedVolumes() override
    {
        // The table is read again only when the kernel reports a change of the mount table
        // (the mountinfo file polls with POLLPRI after a mount or unmount): looking a file's
        // volume up is done for every track of a playlist.
        std::lock_guard<std::mutex> lock(m_mutex);
        // The poll comes before the read, so a mount that happens during the read is reported at
        // the next call. A new vector replaces the old one, and callers still holding the earlier
        // list keep it unchanged.
        if (!m_cached || mountTableChanged()) {
            m_cached = std::make_shared<const std::vector<MVMountedVolume>>(readVolumesLocked());
        }
        return m_cached;
    }

private:
    bool mountTableChanged() const
    {
        // Without a descriptor no change can be noticed, so each call reads the table again.
        if (m_changes < 0) {
            return true;
        }
        pollfd watch{m_changes, POLLPRI, 0};
        const int ready = ::poll(&watch, 1, 0);
        // The zero timeout makes poll return at once. A failed poll counts as a change: that costs
        // one more read, where the opposite choice could leave a stale list.
        return ready != 0 && (ready < 0 || (watch.revents & (POLLPRI | POLLERR | POLLNVAL)) != 0);
    }

    // Needs m_mutex held, because it fills m_identities. If the file cannot be read, the text
    // stays empty and so does the list.
    std::vector<MVMountedVolume> readVolumesLocked()
    {
        std::ifstream file("/proc/self/mountinfo");
        std::stringstream text;
        text << file.rdbuf();
        std::vector<MVMountedVolume> volumes = MVParseMountInfo(text.str());
        for (MVMountedVolume& volume : volumes) {
            // Sources that are not device nodes, such as "tmpfs" or "server:/export", keep an
            // empty UUID and name.
            if (volume.source.rfind("/dev/", 0) != 0) {
                continue;
            }
            // Several mounts of one device share a single lookup, which spares repeated probing.
            auto found = m_identities.find(volume.source);
            if (found == m_identities.end()) {
                found = m_identities.emplace(volume.source, identify(volume.source)).first;
            }
            volume.uuid = found->second.first;
            volume.name = found->second.second;
        }
        return volumes;
    }

    // UUID and label of a device: libblkid first (its cache, or a probe where permitted), then udev's links.
    static std::pair<std::string, std::string> identify(const std::string& device)
    {
        blkid_cache cache = nullptr;
        if (blkid_get_cache(&cache, nullptr) != 0) {
            // A null cache makes both tags come back empty, which leads on to the udev links
            // below.
            cache = nullptr;
        }
        std::string uuid = blkidTag(cache, "UUID", device);
        std::string label = blkidTag(cache, "LABEL", device);
        if (cache != nullptr) {
            blkid_put_cache(cache);
        }
        // UUID and label fall back separately, so a device can get one from libblkid and the other
        // from a link.
        if (uuid.empty()) {
            uuid = linkNameForDevice("/dev/disk/by-uuid", device);
        }
        if (label.empty()) {
            label = linkNameForDevice("/dev/disk/by-label", device);
        }
        return {uuid, label};
    }

    // Guards m_cached and m_identities, and keeps two threads from polling and reading at once.
    std::mutex m_mutex;
    const int m_changes; // /proc/self/mountinfo, kept open to be told of changes
    std::shared_ptr<const std::vector<MVMountedVolume>> m_cached;
    // A device keeps its UUID and label while it stays mounted; the table is small.
    std::map<std::string, std::pair<std::string, std::string>> m_identities;
};

std::mutex gSourceMutex;
// Null means that the system source is in use.
std::shared_ptr<MVMountedVolumeSource> gSource;

std::shared_ptr<MVMountedVolumeSource> systemSource()
{
    // Built at first use and kept until exit, so its cached list survives while another source is
    // installed.
    static const std::shared_ptr<MVMountedVolumeSource> source = std::make_shared<SystemMountedVolumeSource>();
    return source;
}

} // namespace

// The caller shares ownership, so a source it is using outlives a replacement made meanwhile by
// another thread.
std::shared_ptr<MVMountedVolumeSource> MVCurrentMountedVolumeSource()
{
    std::lock_guard<std::mutex> lock(gSourceMutex);
    return gSource ? gSource : systemSource();
}

void MVSetMountedVolumeSource(std::shared_ptr<MVMountedVolumeSource> source)
{
    std::lock_guard<std::mutex> lock(gSourceMutex);
    // The previous source may be destroyed here with the lock held, so its destructor must not
    // call back into either of these two functions.
    gSource = std::move(source);
}

// In "36 25 8:1 / /mnt/my\040disk rw shared:1 - ext4 /dev/sda1 rw" the dash is field 7 counting
// from 0, so the type is field 8, the source field 9, and the mount point, field 4, decodes to
// "/mnt/my disk". Lines that do not fit this form are skipped.
std::vector<MVMountedVolume> MVParseMountInfo(const std::string& text)
{
    std::vector<MVMountedVolume> volumes;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> parts;
        std::string field;
        while (fields >> field) {
            parts.push_back(field);
        }
        // id parent major:minor root mount-point options [optional...] - type source super-options
        size_t separator = 6;
        // The number of optional fields varies and may be zero, so the dash has to be searched for
        // from field 6 on.
        while (separator < parts.size() && parts[separator] != "-") {
            ++separator;
        }
        if (parts.size() < 5 || separator + 2 >= parts.size()) {
            continue;
        }
        MVMountedVolume volume;
        // Decoding must follow the splitting, or a decoded space would cut the path in two.
        volume.mountPoint = decodeOctalEscapes(parts[4]);
        volume.fileSystemType = parts[separator + 1];
        volume.source = decodeOctalEscapes(parts[separator + 2]);
        if (volume.mountPoint.empty() || volume.mountPoint.front() != '/') {
            continue;
        }
        volume.hidden = kPseudoFileSystems.count(volume.fileSystemType) > 0 || isHiddenMountPoint(volume.mountPoint);
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

std::optional<MVMountedVolume> MVMountedVolumeForPath(
    const std::vector<MVMountedVolume>& volumes, const std::string& resolvedPath)
{
    const MVMountedVolume* best = nullptr;
    for (const MVMountedVolume& volume : volumes) {
        // All matches are prefixes of the same path, so equal length means the same mount point,
        // and ">=" lets the later mount win. For "/media/usb/a.flac", "/media/usb" (10 characters)
        // beats "/" (1). Hidden volumes take part too.
        if (pathIsAtOrBelow(resolvedPath, volume.mountPoint)
            && (best == nullptr || volume.mountPoint.size() >= best->mountPoint.size())) {
            best = &volume;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return *best;
}
