#pragma once

// The mounted volumes of the system, as the file-location code needs them: mount point, volume
// UUID and name (label), and whether the volume is hidden (system and pseudo file systems).
// The system source reads /proc/self/mountinfo on every call and asks libblkid (then the
// /dev/disk/by-uuid and by-label links) for UUID and label. Tests install a source of their own.
// Sources are called from any thread and must be thread-safe.

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct MVMountedVolume {
    std::string mountPoint; // absolute, without symbolic links
    std::string uuid; // "" when the volume has none
    std::string name; // the volume label, "" when it has none
    std::string fileSystemType;
    std::string source; // the mounted device or pseudo source
    bool hidden = false; // system or pseudo file system, skipped when the volumes are scanned
};

class MVMountedVolumeSource {
public:
    virtual ~MVMountedVolumeSource() = default;
    // Every mounted volume in mount order (a later mount on the same point hides an earlier one).
    virtual std::vector<MVMountedVolume> mountedVolumes() = 0;
    // The same list without a copy, for callers that look a volume up for every track of a
    // playlist. Sources that keep the list hand it out as it is.
    virtual std::shared_ptr<const std::vector<MVMountedVolume>> sharedMountedVolumes()
    {
        return std::make_shared<const std::vector<MVMountedVolume>>(mountedVolumes());
    }
};

// The source in use: the system's, unless a test installed another (nullptr restores the system's).
std::shared_ptr<MVMountedVolumeSource> MVCurrentMountedVolumeSource();
void MVSetMountedVolumeSource(std::shared_ptr<MVMountedVolumeSource> source);

// Parses the text of /proc/<pid>/mountinfo (octal escapes decoded, UUID and name left empty).
std::vector<MVMountedVolume> MVParseMountInfo(const std::string& text);

// The volume that holds a path without symbolic links: the one with the longest mount point
// that is the path or a parent of it (the later of two equal mount points).
std::optional<MVMountedVolume> MVMountedVolumeForPath(
    const std::vector<MVMountedVolume>& volumes, const std::string& resolvedPath);
