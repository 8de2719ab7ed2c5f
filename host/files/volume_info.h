// The volume a path lies on: its mount point, kind (fixed, removable, network), file system,
// label, free and total bytes, and for a network mount its server and share.
#pragma once

#include <cstdint>
#include <string>

namespace HostFile {

enum class TVolumeKind { kFixed, kRemovable, kNetwork };

struct TVolume {
    std::string mountPoint;
    std::string fileSystem; // "ext4", "nfs4", "cifs" ...
    std::string source;     // "/dev/sda1", "server:/export" ...
    TVolumeKind kind = TVolumeKind::kFixed;
    std::string label;  // empty when the volume has none
    std::string server; // network mounts only
    std::string share;
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0; // available to the user
};

// The volume of path (which must exist); false with the error number otherwise.
bool VolumeOf(const std::string& path, TVolume* volume, int* error);

// The mount that covers an absolute path by its text alone (it need not exist; links are not
// followed), without the sizes; false when none does or the mount table cannot be read.
bool MountCovering(const std::string& path, TVolume* volume);

// The mount that covers path in mountinfo text (/proc/self/mountinfo's form): mount point, file
// system, source, and for a network mount the kind, server and share. False when none covers
// path. VolumeOf uses it; it is open for tests.
bool FindMount(const std::string& mountinfo, const std::string& path, TVolume* volume);

// The network mount of a server's share (names compared ignoring case; an export's leading "/"
// is not part of the share); the first one of the table.
bool FindShareMount(const std::string& mountinfo, const std::string& server,
                    const std::string& share, TVolume* volume);
bool MountOfShare(const std::string& server, const std::string& share, TVolume* volume);

} // namespace HostFile
