// Finding the picture file a document links to: only beside the document, only a regular
// picture file of bounded size.
#include "transfer/elements/picture_element.h"

#include "core/tests/child_process.h"
#include "transfer/files/file_spec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(LinkedPictureTest, OnlyARegularPictureFileInsideTheFolderIsFound) {
    TestChild::TTempFolder temp, outside;
    const std::string doc = temp.path + "/doc";
    fs::create_directories(doc + "/sub");
    fs::create_directories(doc + "/folder.png");
    std::ofstream(doc + "/a.png") << "png";
    std::ofstream(doc + "/sub/b.JPG") << "jpg";
    std::ofstream(doc + "/notes.txt") << "text";
    std::ofstream(temp.path + "/up.png") << "png";
    std::ofstream(outside.path + "/far.png") << "png";
    fs::create_symlink(outside.path + "/far.png", doc + "/link.png");
    fs::create_symlink("/dev/zero", doc + "/zero.png");
    ASSERT_EQ(::mkfifo((doc + "/pipe.png").c_str(), 0600), 0);
    { std::ofstream big(doc + "/big.png"); }
    fs::resize_file(doc + "/big.png", uintmax_t(kLargestLinkedPictureBytes) + 1);
    struct TCase {
        std::u16string name;
        std::string found; // below the folder; empty: none
    };
    const TCase cases[] = {
        {u"a.png", "a.png"},
        {u"sub/b.JPG", "sub/b.JPG"},
        {u"sub\\b.JPG", "sub/b.JPG"},
        // A full path is looked for by its last name only.
        {u"C:\\Pictures\\a.png", "a.png"},
        {u"/home/someone/a.png", "a.png"},
        {u"missing.png", ""},
        {u"notes.txt", ""},
        {u"folder.png", ""},
        {u"../up.png", ""},
        {u"sub/../../up.png", ""},
        {u"link.png", ""},
        {u"zero.png", ""},
        {u"pipe.png", ""},
        {u"big.png", ""},
        {u"http://example.com/a.png", ""},
        {u"file:a.png", ""},
        {u"|cat a.png", ""},
        {u"", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        TFileSpec file;
        const bool found = FindLinkedPicture(doc, c.name, &file);
        EXPECT_EQ(found, !c.found.empty());
        if (found) {
            EXPECT_EQ(file.NativePath(), doc + "/" + c.found);
        }
    }
    // Without a folder (a document that came from no file) nothing is read.
    TFileSpec none;
    EXPECT_FALSE(FindLinkedPicture("", u"a.png", &none));
}

TEST(LinkedPictureTest, TheNameOnlyIsTheLastNameInEitherForm) {
    EXPECT_EQ(LinkedNameOnly(u"C:\\Pictures\\a.png"), u"a.png");
    EXPECT_EQ(LinkedNameOnly(u"/home/b.jpg"), u"b.jpg");
    EXPECT_EQ(LinkedNameOnly(u"C:c.png"), u"c.png");
    EXPECT_EQ(LinkedNameOnly(u"d.png"), u"d.png");
}

} // namespace
