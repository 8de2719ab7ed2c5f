// The kinds of another program's dragged files: looked into once for a list of files, while
// the drag goes on, and only for a few files.
#include "desktop/drag_drop/dropped_file_kinds.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A lookup that counts the files it looks into, with the kinds of each file.
struct TCountingLookup {
    std::map<std::string, std::vector<uint32_t>> kindsOf;
    std::vector<std::string> looked;
    TDroppedFileKinds::TLookup Lookup() {
        return [this](const std::string& path) {
            looked.push_back(path);
            return kindsOf[path];
        };
    }
};

TEST(DroppedFileKinds, AListIsLookedIntoOnceAndAgainOnlyWhenItChanges) {
    TCountingLookup counting;
    counting.kindsOf = {{"/a.txt", {1, 2, 2, 3}}, {"/b.txt", {3, 2}}, {"/c.pic", {4}}};
    int source = 0, otherSource = 0;
    TDroppedFileKinds kinds;
    const std::vector<std::string> two = {"/a.txt", "/b.txt"};
    // The hover over several windows and the drop ask again and again.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(kinds.Of(two, &source, counting.Lookup()), (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(counting.looked, two) << "each file once";
    counting.looked.clear();
    // Another list, other translators, or a new drag look again.
    EXPECT_EQ(kinds.Of({"/a.txt"}, &source, counting.Lookup()), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(kinds.Of({"/a.txt"}, &otherSource, counting.Lookup()),
              (std::vector<uint32_t>{1, 2, 3}));
    kinds.Forget();
    EXPECT_EQ(kinds.Of({"/a.txt"}, &otherSource, counting.Lookup()),
              (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(counting.looked, (std::vector<std::string>{"/a.txt", "/a.txt", "/a.txt"}));
    counting.looked.clear();
    // Once no kind is common, the other files are not looked into.
    EXPECT_TRUE(kinds.Of({"/c.pic", "/a.txt", "/b.txt"}, &source, counting.Lookup()).empty());
    EXPECT_EQ(counting.looked, (std::vector<std::string>{"/c.pic", "/a.txt"}));
}

TEST(DroppedFileKinds, OnlyAFewFilesAreLookedInto) {
    TCountingLookup counting;
    int source = 0;
    TDroppedFileKinds kinds;
    std::vector<std::string> files;
    for (size_t k = 0; k < kMaxDroppedFilesLookedInto; ++k) {
        files.push_back("/f" + std::to_string(k));
        counting.kindsOf[files.back()] = {7};
    }
    EXPECT_EQ(kinds.Of(files, &source, counting.Lookup()), std::vector<uint32_t>{7});
    EXPECT_EQ(counting.looked.size(), kMaxDroppedFilesLookedInto);
    counting.looked.clear();
    files.push_back("/one/more");
    counting.kindsOf[files.back()] = {7};
    EXPECT_TRUE(kinds.Of(files, &source, counting.Lookup()).empty());
    EXPECT_TRUE(kinds.Of({}, &source, counting.Lookup()).empty());
    EXPECT_TRUE(counting.looked.empty()) << "a drag of many files offers only files and documents";
}

} // namespace
