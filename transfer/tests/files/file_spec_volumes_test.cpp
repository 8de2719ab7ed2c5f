#include "transfer/files/file_spec.h"

#include "core/strings/str.h"
#include "host/text/utf_text.h"
#include "transfer/tests/transfer_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using namespace TransferTest;

TFileSpec Unchecked(const std::u16string& text) {
    TFileSpec spec;
    TTextBuffer buffer;
    buffer.SetText(text);
    spec.SetWithoutExistsCheck(&buffer);
    return spec;
}

std::u16string Root(const TFileSpec& spec) {
    TTextBuffer root;
    return Units(*spec.VolumeRoot(&root));
}

// One field of findmnt for the mount holding path ("" when findmnt has no answer).
std::string Findmnt(const std::string& field, const std::string& path) {
    std::string text =
        CommandOutput("findmnt -n -o " + field + " --target '" + path + "' 2>/dev/null");
    text = text.substr(0, text.find('\n')); // a mount stacked on another: the same target
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::u16string HostTextOf(const std::string& text) {
    return HostText::FileNameToUtf16(text);
}

bool IsMountPoint(const std::string& path) {
    return Findmnt("TARGET", path) == path;
}

TEST(RelativePaths, AnchorsAndTargets) {
    struct Case {
        std::u16string anchor, target;
        int32_t common, up;
        std::u16string movedAnchor, resolved;
    };
    const Case cases[] = {
        {u"/d/doc.vld", u"/d/pic/p.png", 1, 0, u"/e/d/doc.vld", u"/e/d/pic/p.png"},
        {u"/a/b/doc.vld", u"/a/c/p.png", 1, 1, u"/x/a/b/doc.vld", u"/x/a/c/p.png"},
        {u"/doc.vld", u"/p.png", 0, 0, u"/doc2.vld", u"/p.png"},
        // Stored Windows paths on one drive are found through their relative position.
        {u"C:\\d\\doc.vld", u"C:\\d\\pic\\p.png", 1, 0, u"/home/e/d/doc.vld",
         u"/home/e/d/pic/p.png"},
        {u"\\\\srv\\docs\\a\\doc.vld", u"\\\\srv\\docs\\a\\b\\p.png", 1, 0, u"/m/a/doc.vld",
         u"/m/a/b/p.png"},
    };
    for (const Case& c : cases) {
        const TFileSpec anchor = Unchecked(c.anchor), target = Unchecked(c.target);
        int32_t common = 9, up = 9;
        target.CalcRelPath(anchor, &common, &up);
        EXPECT_EQ(common, c.common) << CStr(c.target.c_str()).ToUTF8();
        EXPECT_EQ(up, c.up) << CStr(c.target.c_str()).ToUTF8();
        TFileSpec moved = Unchecked(c.movedAnchor);
        ASSERT_TRUE(moved.ResolveRelPath(CStr(c.target.c_str()), common, up));
        EXPECT_EQ(ToUnits(moved), c.resolved);
    }
}

TEST(RelativePaths, OtherVolumesAndPositionsThatDoNotFit) {
    int32_t common = 9, up = 9;
    // A stored drive root matches no volume of the system.
    Unchecked(u"C:\\d\\p.png").CalcRelPath(Unchecked(u"/d/doc.vld"), &common, &up);
    EXPECT_EQ(common, -1);
    EXPECT_EQ(up, 0);
    if (IsMountPoint("/dev/shm")) {
        Unchecked(u"/dev/shm/p.png").CalcRelPath(Unchecked(u"/d/doc.vld"), &common, &up);
        EXPECT_EQ(common, -1);
        EXPECT_EQ(up, 0);
        // The anchor's volume root starts the resolved path.
        TFileSpec anchor = Unchecked(u"/dev/shm/doc.vld");
        ASSERT_TRUE(anchor.ResolveRelPath(CStr("/p.png"), 0, 0));
        EXPECT_EQ(ToUnits(anchor), u"/dev/shm/p.png");
    }
    TFileSpec anchor = Unchecked(u"/a/doc.vld");
    EXPECT_FALSE(anchor.ResolveRelPath(CStr("/a/b/p.png"), 0, 2)) << "up too large";
    EXPECT_FALSE(anchor.ResolveRelPath(CStr("/a/p.png"), 3, 0)) << "common too large";
    EXPECT_EQ(ToUnits(anchor), u"/a/doc.vld") << "unchanged";
    ASSERT_TRUE(anchor.ResolveRelPath(CStr("/q/a/p.png"), 1, 1));
    EXPECT_EQ(ToUnits(anchor), u"/a/p.png");
}

TEST(Volumes, RootsServersSharesAndRawPaths) {
    const TFileSpec unc = Unchecked(u"\\\\srv\\docs\\x\\y.txt");
    TTextBuffer text;
    EXPECT_EQ(Units(*unc.ShareName(&text)), u"docs");
    EXPECT_EQ(Units(*unc.ServerName(&text)), u"srv");
    EXPECT_EQ(Root(unc), u"//srv/docs/");
    EXPECT_EQ(unc.DriveIndex(), 255);
    EXPECT_EQ(Root(Unchecked(u"c:\\x")), u"c:/");
    EXPECT_EQ(Unchecked(u"c:\\x").DriveIndex(), 255);
    EXPECT_EQ(Units(*Unchecked(u"C:\\a\\b\\c.txt").RawPath(&text)),
              (std::u16string{u'a', 0, u'b', 0, u'c', u'.', u't', u'x', u't'}));
    TFileSpec bare;
    bare.SetNameOnly(CStr("name"));
    EXPECT_EQ(bare.VolumeRoot(&text)->Size(), 0);
    EXPECT_EQ(text.Encoding(), 0);
    TFileSpec uncCopy(unc);
    EXPECT_TRUE(uncCopy.ConvertToUNC());
    EXPECT_EQ(ToUnits(uncCopy), ToUnits(unc)) << "the text does not change";
    EXPECT_FALSE(uncCopy.IsFixedVolume());
}

TEST(Volumes, MountPointsAndLabelsAgreeWithFindmnt) {
    TTempFolder temp;
    for (const std::string& path :
         {temp.path, std::string("/"), std::string("/dev/shm"), std::string("/proc/self/status")}) {
        const std::string target = Findmnt("TARGET", path);
        if (target.empty()) continue;
        TFileSpec spec = SpecOf(path);
        std::u16string expected = HostTextOf(target);
        if (expected.back() != u'/') expected += u'/';
        EXPECT_EQ(Root(spec), expected) << path;
        TTextBuffer label;
        spec.VolumeLabel(&label);
        EXPECT_EQ(Units(label), HostTextOf(Findmnt("LABEL", path))) << path;
        EXPECT_TRUE(spec.SameVolume(SpecOf(target)));
    }
    TFileSpec spec = SpecOf(temp / "x");
    EXPECT_EQ(spec.IsFixedVolume(), true);
}

TEST(FileURLs, Table) {
    TTempFolder temp;
    WriteFile(temp / "a b.txt", "");
    WriteFile(temp / "aA.txt", "");
    WriteFile(temp / "b%41.txt", "");
    WriteFile(temp / "trail", "");
    WriteFile(temp / "caf\xC3\xA9.txt", "");
    std::filesystem::create_directory(temp / "sub");
    WriteFile(temp / "sub/a.txt", "");
    TDirSpec base;
    base.SetNativePath(temp.path);
    struct Case {
        std::string url;
        int32_t status;
        std::string path; // empty: not checked
    };
    const Case cases[] = {
        {"file://" + temp.path + "/a%20b.txt", kFileSpecExists, temp / "a b.txt"},
        {"file://localhost" + temp.path + "/a%20b.txt", kFileSpecExists, temp / "a b.txt"},
        {"file://./sub/a.txt", kFileSpecExists, temp / "sub/a.txt"},
        {"file://server" + temp.path + "/a%20b.txt", kFileSpecNothingThere, ""},
        {"http://" + temp.path, kFileSpecNothingThere, ""},
        {"file://" + temp.path + "/a%41.txt", kFileSpecExists, temp / "aA.txt"},
        // No file of the decoded name: the second pass takes the percent signs as they are.
        {"file://" + temp.path + "/b%41.txt", kFileSpecExists, temp / "b%41.txt"},
        {"file://" + temp.path + "/caf%C3%A9.txt", kFileSpecExists, temp / "caf\xC3\xA9.txt"},
        // A stray byte is read as Windows Latin-1.
        {"file://" + temp.path + "/caf%E9.txt", kFileSpecExists, temp / "caf\xC3\xA9.txt"},
        // A percent sign too close to the end is dropped.
        {"file://" + temp.path + "/trail%2", kFileSpecExists, temp / "trail"},
    };
    for (const Case& c : cases) {
        TFileSpec spec;
        const CStr url(c.url.c_str());
        EXPECT_EQ(spec.SetFromFileURL(&url, &base), c.status) << c.url;
        if (!c.path.empty()) {
            EXPECT_EQ(spec.NativePath(), c.path) << c.url;
        }
    }
    TFileSpec spec;
    const CStr relative("file://./sub/a.txt");
    EXPECT_EQ(spec.SetFromFileURL(&relative, nullptr), kFileSpecNothingThere) << "no base";
}

} // namespace
