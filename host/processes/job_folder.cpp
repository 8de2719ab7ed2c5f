#include "host/processes/job_folder.h"

#include "host/files/file_access.h"
#include "host/files/owned_descriptor.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace HostProcess {

namespace {

bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

// Removes everything inside the folder open as `folder`; true when all of it went.
bool RemoveContents(int folder, int depth) {
    std::vector<std::string> names;
    {
        const int listing = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
        if (listing < 0) return false;
        DIR* entries = ::fdopendir(listing);
        if (!entries) {
            ::close(listing);
            return false;
        }
        ::rewinddir(entries);
        while (const dirent* entry = ::readdir(entries)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        }
        ::closedir(entries);
    }
    bool all = true;
    for (const auto& name : names) {
        if (::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT) continue;
        if (errno != EISDIR || depth >= kMaxJobFolderDepth) {
            all = false;
            continue;
        }
        // A folder: opened without following a link, emptied, then removed.
        TOwnedDescriptor inner(
            ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!inner.Valid() || !RemoveContents(inner.Get(), depth + 1) ||
            ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0)
            all = false;
    }
    return all;
}

} // namespace

int TJobFolder::Create(const std::string& prefix) {
    Remove();
    if (!IsPlainName(prefix)) return EINVAL;
    std::string templ = HostFile::TemporaryFolder() + "/" + prefix + ".XXXXXX";
    if (!::mkdtemp(templ.data())) return errno;
    const int fd = ::open(templ.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        ::rmdir(templ.c_str());
        return error;
    }
    path = templ;
    folder = fd;
    return 0;
}

std::string TJobFolder::FilePath(const std::string& name) const {
    if (path.empty() || !IsPlainName(name)) return {};
    return path + "/" + name;
}

bool TJobFolder::Remove() {
    if (path.empty()) return true;
    const bool emptied = RemoveContents(folder, 0);
    const bool removed = emptied && ::rmdir(path.c_str()) == 0;
    ::close(folder);
    folder = -1;
    path.clear();
    return removed;
}

} // namespace HostProcess
