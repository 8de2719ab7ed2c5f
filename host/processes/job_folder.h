// A private folder for the files of one run of an outside tool: made with mkdtemp (mode 0700)
// in the temporary folder, so that the fixed file names the tools are given inside it can be
// neither raced nor redirected by links of another user. It is removed with everything in it
// when its holder goes, on every path: success, failure or an exception.
#pragma once

#include <string>

namespace HostProcess {

// The prefix of a job folder's name.
constexpr char kJobFolderPrefix[] = "vorlano-job";
// How deep removal goes into folders a tool made inside; deeper ones are left.
constexpr int kMaxJobFolderDepth = 16;

class TJobFolder {
public:
    TJobFolder() = default;
    ~TJobFolder() { Remove(); }
    TJobFolder(const TJobFolder&) = delete;
    TJobFolder& operator=(const TJobFolder&) = delete;

    // Makes the folder "<temporary folder>/<prefix>.XXXXXX"; answers 0 or the system's error
    // number. A folder made before is removed first.
    int Create(const std::string& prefix = kJobFolderPrefix);
    // Without a final separator; empty when there is none.
    const std::string& Path() const { return path; }
    // The path of `name` inside the folder; empty when there is no folder or `name` is not one
    // plain file name (empty, ".", "..", or holding a '/' or a zero byte).
    std::string FilePath(const std::string& name) const;
    // Removes the folder and what is in it, without following any link; true when it is gone.
    bool Remove();

private:
    std::string path;
    int folder = -1; // the folder itself, whatever its path comes to name
};

} // namespace HostProcess
