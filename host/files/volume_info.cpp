/*
 * Answers which mount a path or a network share belongs to by parsing the kernel's mount table.
 * ReadMountTable supplies the text, ForEachMount turns each usable line into a TVolume, and
 * FindMount or FindShareMount picks one in its callback. VolumeOf and MountCovering then settle
 * kind and label; VolumeOf alone resolves links in the path and fills in the sizes. The table is
 * read anew on each call, so nothing is cached.
 */
#include "host/files/volume_info.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <vector>

namespace HostFile {

namespace {

constexpr size_t kMostMountinfoBytes = 16 * 1024 * 1024;

void SetError(int* error, int value) {
    if (error) *error = value;
}

// mountinfo writes space, tab, newline and backslash as \ and three octal digits.
std::string Unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // The first digit ends at 3 so that the value fits a byte. \040 gives 4 * 8 = 32, a space;
        // a backslash without three such digits is copied as it is.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
            field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// A prefix test on whole components: /home covers /home and /home/u but not /homes. "/" is
// answered first because the character after it is normally no slash.
bool Covers(const std::string& mountPoint, const std::string& path) {
    if (mountPoint == "/") return true;
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

bool IsNetworkFileSystem(const std::string& type) {
    static const char* const kNetwork[] = {"nfs",        "nfs4",  "cifs",       "smb3", "smbfs",
                                           "ncpfs",      "afs",   "9p",         "ceph", "glusterfs",
                                           "fuse.sshfs", "davfs", "fuse.davfs2"};
    for (const char* n : kNetwork)
        if (type == n) return true;
    return false;
}

std::string ReadSmallFile(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// A block device's removable flag; partitions answer for their disk.
bool IsRemovable(const std::string& device) {
    struct stat st;
    if (device.empty() || device[0] != '/' || ::stat(device.c_str(), &st) != 0 ||
        !S_ISBLK(st.st_mode))
        return false;
    const std::string base = "/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" +
                             std::to_string(minor(st.st_rdev));
    std::string flag = ReadSmallFile(base + "/removable");
    // A partition has no removable file of its own. Its /sys/dev/block entry is a link to a folder
    // inside the disk's, so ".." leads from the partition to the disk.
    if (flag.empty()) flag = ReadSmallFile(base + "/../removable");
    return flag == "1";
}

// The label under which /dev/disk/by-label names the device.
std::string LabelOf(const std::string& device) {
    char wanted[PATH_MAX];
    if (device.empty() || !::realpath(device.c_str(), wanted)) return {};
    const std::string folder = "/dev/disk/by-label/";
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const struct dirent* d = ::readdir(dir)) {
            const std::string name = d->d_name;
            if (name == "." || name == "..") continue;
            char target[PATH_MAX];
            if (::realpath((folder + name).c_str(), target) && std::string(target) == wanted)
                names.push_back(Unescape(name));
        }
        ::closedir(dir);
    }
    // With several labels for one device the first in directory order is taken.
    return names.empty() ? std::string() : names.front();
}

void SplitNetworkSource(TVolume* volume) {
    const std::string& s = volume->source;
    if (s.compare(0, 2, "//") == 0) { // //server/share
        const size_t slash = s.find('/', 2);
        // //srv/docs/a gives server srv and share docs/a.
        volume->server = s.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        volume->share = slash == std::string::npos ? std::string() : s.substr(slash + 1);
        return;
    }
    const size_t colon = s.find(':'); // server:/export, [v6]:/export
    if (colon != std::string::npos) {
        std::string server = s.substr(0, colon);
        // An IPv6 address has colons of its own, so the separator is searched from the closing
        // bracket: [fe80::1]:/export gives fe80::1 and /export.
        if (s[0] == '[') {
            const size_t close = s.find(']');
            server = s.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            const size_t after = close == std::string::npos ? colon : s.find(':', close);
            volume->share = after == std::string::npos ? std::string() : s.substr(after + 1);
        } else {
            volume->share = s.substr(colon + 1);
        }
        volume->server = server;
    }
}

} // namespace

namespace {

// Calls `each` with every mount of the mountinfo text (mount point, file system, source; a
// network mount with its kind, server and share), in the text's order.
template <class Each>
void ForEachMount(const std::string& mountinfo, Each each) {
    std::istringstream lines(mountinfo);
    std::string line;
    while (std::getline(lines, line)) {
        // id parent major:minor root mount-point options [optional...] - type source super
        std::istringstream fields(line);
        std::vector<std::string> f;
        std::string field;
        while (fields >> field)
            f.push_back(field);
        // Six fields come before the optional ones, of which there may be none, so the search
        // starts at 6. In "36 35 8:1 / /mnt rw shared:1 - ext4 /dev/sda1 rw" the dash is field 7,
        // the type 8 and the source 9.
        size_t dash = 6;
        while (dash < f.size() && f[dash] != "-")
            ++dash;
        if (f.size() < 5 || dash + 2 >= f.size()) continue;
        TVolume volume;
        // Unescaping has to follow the split; done earlier, a space in a mount point would shift
        // the fields.
        volume.mountPoint = Unescape(f[4]);
        volume.fileSystem = Unescape(f[dash + 1]);
        volume.source = Unescape(f[dash + 2]);
        if (IsNetworkFileSystem(volume.fileSystem)) {
            volume.kind = TVolumeKind::kNetwork;
            SplitNetworkSource(&volume);
        }
        each(volume);
    }
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts keep tolower from getting a negative value, which is undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

bool FindMount(const std::string& mountinfo, const std::string& path, TVolume* volume) {
    *volume = TVolume();
    bool found = false;
    // The longest mount point that covers path; of equal ones the later (mounted over).
    ForEachMount(mountinfo, [&](const TVolume& mount) {
        // Only a strictly shorter mount point is passed over. For /mnt/usb/a, /mnt/usb beats /
        // whichever comes first in the table.
        if (!Covers(mount.mountPoint, path) ||
            (found && mount.mountPoint.size() < volume->mountPoint.size()))
            return;
        found = true;
        *volume = mount;
    });
    return found;
}

bool FindShareMount(const std::string& mountinfo, const std::string& server,
                    const std::string& share, TVolume* volume) {
    *volume = TVolume();
    bool found = false;
    ForEachMount(mountinfo, [&](const TVolume& mount) {
        std::string mountShare = mount.share;
        while (!mountShare.empty() && mountShare.front() == '/')
            mountShare.erase(0, 1);
        // ForEachMount cannot be stopped early, so found makes the later mounts fall through.
        if (found || mount.kind != TVolumeKind::kNetwork ||
            !SameNameIgnoringCase(mount.server, server) || !SameNameIgnoringCase(mountShare, share))
            return;
        found = true;
        *volume = mount;
    });
    return found;
}

namespace {

// The mount table of this process, or empty when it cannot be read or is too large.
std::string ReadMountTable() {
    std::ifstream in("/proc/self/mountinfo");
    std::string text;
    if (in) {
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    // A table over the limit counts as unreadable rather than being cut, since a cut one could
    // lack the deepest mount and give a wrong answer.
    return text.size() > kMostMountinfoBytes ? std::string() : text;
}

void AddKindAndLabel(TVolume* volume) {
    // Network mounts keep the kind that ForEachMount set and get no label.
    if (volume->kind != TVolumeKind::kNetwork) {
        volume->kind = IsRemovable(volume->source) ? TVolumeKind::kRemovable : TVolumeKind::kFixed;
        volume->label = LabelOf(volume->source);
    }
}

} // namespace

bool VolumeOf(const std::string& path, TVolume* volume, int* error) {
    SetError(error, 0);
    *volume = {};
    char real[PATH_MAX];
    // Covers compares text only, so links are resolved first; otherwise a path through a link
    // would match the mount that holds the link.
    if (!::realpath(path.c_str(), real)) {
        SetError(error, errno);
        return false;
    }
    if (!FindMount(ReadMountTable(), real, volume)) {
        SetError(error, ENODEV);
        return false;
    }
    struct statvfs vfs;
    // A failure here leaves both sizes 0 and the call still succeeds. Blocks count in units of
    // f_frsize: 1000 blocks of 4096 give 4096000 bytes. f_bavail leaves out blocks reserved for
    // privileged users.
    if (::statvfs(real, &vfs) == 0) {
        volume->totalBytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
        volume->freeBytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    }
    AddKindAndLabel(volume);
    return true;
}

bool MountCovering(const std::string& path, TVolume* volume) {
    *volume = {};
    if (path.empty() || path[0] != '/' || !FindMount(ReadMountTable(), path, volume)) return false;
    AddKindAndLabel(volume);
    return true;
}

bool MountOfShare(const std::string& server, const std::string& share, TVolume* volume) {
    // A network mount whose source has neither known form keeps an empty server, which an empty
    // name would match.
    return !server.empty() && FindShareMount(ReadMountTable(), server, share, volume);
}

} // namespace HostFile
