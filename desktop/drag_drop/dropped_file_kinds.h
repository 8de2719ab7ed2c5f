// TDroppedFileKinds: the kinds of data that every file of another program's drag can be read
// into. Finding them may open and look into each file, on the main thread, so they are worked
// out once for a list of files and kept while the drag goes on over our windows; only a drag of
// a few files is looked into (a folder's thousands, or files on a slow mount, would stall the
// program); more are offered only as files and documents.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The most files of a drag that are looked into for their kinds.
constexpr size_t kMaxDroppedFilesLookedInto = 16;

class TDroppedFileKinds {
public:
    // The kinds one file can be read into.
    using TLookup = std::function<std::vector<uint32_t>(const std::string& path)>;

    // The kinds every one of the files can be read into, looked up for a list (and the
    // translator list `source` it was looked up with) the first time only.
    const std::vector<uint32_t>& Of(const std::vector<std::string>& files, const void* source,
                                    const TLookup& lookup);
    // The drag is over: its files are looked into again next time.
    void Forget();

private:
    bool known = false;
    const void* knownSource = nullptr;
    std::vector<std::string> knownFiles;
    std::vector<uint32_t> kinds;
};

inline const std::vector<uint32_t>& TDroppedFileKinds::Of(const std::vector<std::string>& files,
                                                          const void* source,
                                                          const TLookup& lookup) {
    if (known && source == knownSource && files == knownFiles) return kinds;
    known = true;
    knownSource = source;
    knownFiles = files;
    kinds.clear();
    if (files.empty() || files.size() > kMaxDroppedFilesLookedInto) return kinds;
    // Of several files only the kinds that every one of them can be read into.
    for (size_t k = 0; k < files.size(); ++k) {
        std::vector<uint32_t> each;
        for (uint32_t type : lookup(files[k]))
            if (std::find(each.begin(), each.end(), type) == each.end()) each.push_back(type);
        if (k == 0)
            kinds = std::move(each);
        else
            std::erase_if(kinds, [&](uint32_t t) {
                return std::find(each.begin(), each.end(), t) == each.end();
            });
        if (kinds.empty()) break; // the rest cannot add any
    }
    return kinds;
}

inline void TDroppedFileKinds::Forget() {
    known = false;
    knownSource = nullptr;
    knownFiles.clear();
    kinds.clear();
}
