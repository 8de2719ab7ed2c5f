// The icons of files and folders: the theme's icon of a file's kind at the asked size (a file
// that is gone still gets the icon of its name's kind), the program's own documents and
// templates by their extensions, the sizes offered, and the model that takes its picture only
// when drawn, again for another drawn size and once its file has come.
#include "desktop/icons/finder_icon_service.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "graphics/tests/gdiplus/interactive_fixture.h"
#include "host/files/file_icons.h"
#include "runtime/tests/loom_fixture.h"
#include "core/tests/child_process.h"
#include "transfer/files/file_ref.h"
#include "transfer/files/file_spec.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using Sorvex::IFileReference;
using Sorvex::ISorvexIconModel;
using Sorvex::Win::TFileIconQuery;
using Sorvex::Win::XFinderIconService;
using Sorvex::Win::XWinDeferredFileIconAccess;

// The path need not exist, since the spec only carries its name. The caller owns the reference
// returned; the tests here put it in a TempRef, which releases it.
IFileReference* ReferenceTo(const std::string& path) {
    TFileSpec spec;
    spec.SetNativePath(path);
    return Sorvex::NewFileReference(spec);
}

// Pixels are four bytes with alpha last, so the walk reads bytes 3, 7, 11 and so on. One alpha
// that is not zero is enough; an empty image shows nothing.
bool AnyPixelShows(const HostFileIcons::TIconImage& image) {
    for (size_t k = 3; k < image.rgba.size(); k += 4)
        if (image.rgba[k] != 0) return true;
    return false;
}

TEST(HostFileIcons, TheThemeGivesEachKindItsIconAtTheAskedSide) {
    struct TCase {
        const char* path;
        bool folder;
        int32_t side;
        bool found;
    };
    // The last two cases ask one below the smallest side and one above the largest, so each limit
    // is tested from its outer side.
    const TCase cases[] = {
        {"/nowhere/report.pdf", false, 32, true}, // gone, known by its name
        {"/nowhere/notes.txt", false, 16, true},
        {"/nowhere", true, 48, true},
        {"/nowhere/notes.txt", false, HostFileIcons::kSmallestIconSide - 1, false},
        {"/nowhere/notes.txt", false, HostFileIcons::kLargestIconSide + 1, false},
    };
    for (const TCase& c : cases) {
        HostFileIcons::TIconImage image;
        EXPECT_EQ(HostFileIcons::FileIcon(c.path, c.folder, nullptr, c.side, &image), c.found)
            << c.path << " " << c.side;
        // A refused side promises no picture, so there is nothing to measure.
        if (!c.found) continue;
        EXPECT_EQ(image.width, c.side) << c.path;
        EXPECT_EQ(image.height, c.side) << c.path;
        // Rows are packed without padding: a side of 32 gives 32 * 32 * 4 = 4096 bytes.
        EXPECT_EQ(image.rgba.size(), size_t(c.side) * size_t(c.side) * 4);
        EXPECT_TRUE(AnyPixelShows(image)) << c.path;
    }
    HostFileIcons::ForgetTheme();
}

// Path and side are the same in both calls, so only the folder flag can make the pixels differ.
TEST(HostFileIcons, AFolderAndAFileOfTheSameNameShowDifferentIcons) {
    HostFileIcons::TIconImage folder, file;
    ASSERT_TRUE(HostFileIcons::FileIcon("/nowhere/thing", true, nullptr, 32, &folder));
    ASSERT_TRUE(HostFileIcons::FileIcon("/nowhere/thing", false, nullptr, 32, &file));
    EXPECT_NE(folder.rgba, file.rgba);
    HostFileIcons::ForgetTheme();
}

class FinderIconTest : public LoomTest {
protected:
    // The service is a member of the fixture, so it is released only when the fixture is
    // destroyed, after this has run.
    void TearDown() override {
        HostFileIcons::ForgetTheme();
        LoomTest::TearDown();
    }
    TempRef<XFinderIconService> service{new XFinderIconService};
};

// The count is the smaller of the room given and the three sizes there are: room for 2 gets 16 and
// 32, room for 5 still gets 3.
TEST_F(FinderIconTest, TheSizesOfferedAreAsManyAsAsked) {
    struct TCase {
        int32_t max;
        int32_t count;
    };
    for (const TCase c : {TCase{0, 0}, TCase{2, 2}, TCase{3, 3}, TCase{5, 3}}) {
        // Five entries match the largest room any case claims, so the service may fill all it is
        // told of.
        int32_t sizes[5] = {};
        EXPECT_EQ(service->GetIconSizes(sizes, c.max), c.count) << c.max;
        const int32_t expected[3] = {16, 32, 48};
        for (int32_t k = 0; k < c.count; ++k)
            EXPECT_EQ(sizes[k], expected[k]);
    }
}

// The two refusals differ: a size of 0 quietly gives null, while a missing reference is an error
// with its own status.
TEST_F(FinderIconTest, AModelIsMadeOnlyForAFileReferenceAndAPositiveSize) {
    TempRef<IFileReference> file(ReferenceTo("/nowhere/a.pdf"));
    EXPECT_EQ(service->AcquireFileIcon(file.Get(), 0, 0, Sorvex::IID_ISorvexIconModel), nullptr);
    EXPECT_ERROR_STATUS(service->AcquireFileIcon(nullptr, 0, 1, Sorvex::IID_ISorvexIconModel),
                        kStatusMissing);
    TempRef<IVLUnknown> model(
        service->AcquireFileIcon(file.Get(), 0, 1, Sorvex::IID_ISorvexIconModel));
    EXPECT_NE(model.Get(), nullptr);
}

TEST_F(FinderIconTest, TheProgramsDocumentsAndTemplatesShowTheOfficeIcons) {
    struct TCase {
        const char* path;
        const char* icon;
    };
    // The extension is matched whatever its case, and it needs its dot: a file named just "vld"
    // gets no icon of the program's own, like the PDF.
    const TCase cases[] = {
        {"/nowhere/letter.vld", "x-office-document"},
        {"/nowhere/LETTER.VLT", "x-office-document-template"},
        {"/nowhere/letter.pdf", nullptr},
        {"/nowhere/vld", nullptr},
    };
    for (const TCase& c : cases) {
        TempRef<IFileReference> file(ReferenceTo(c.path));
        TFileIconQuery query;
        ASSERT_TRUE(Sorvex::Win::FileIconQueryOf(file.Get(), &query)) << c.path;
        EXPECT_FALSE(query.folder);
        if (c.icon) {
            EXPECT_STREQ(query.unknownTypeIcon, c.icon) << c.path;
        } else {
            EXPECT_EQ(query.unknownTypeIcon, nullptr) << c.path;
        }
    }
}

TEST_F(FinderIconTest, TheIconIsTakenWhenDrawnAndAgainForAnotherSize) {
    TempRef<IFileReference> file(ReferenceTo("/nowhere/gone.pdf"));
    TempRef<XWinDeferredFileIconAccess> model(
        new XWinDeferredFileIconAccess(service.Get(), file.Get()));
    EXPECT_FALSE(model->HasIcon());
    TPoint size(7, 7);
    model->GetSize(&size);
    EXPECT_EQ(size, TPoint(7, 7)); // nothing taken yet: the size is left alone
    TTestWindow window(u"FinderIconTest");
    // Declared after the window whose handle it uses, so it is destroyed before that window.
    TInteractive focus(window.hwnd);
    // One model serves both rounds. In the second it still holds the picture of side 16, so the
    // checks pass only if drawing at 32 takes a new one. The rectangle and GetSize are in fixed
    // point, the asked size and icon width in whole pixels.
    for (const int32_t side : {16, 32}) {
        const TRect rect(0, 0, IntToFixed(side), IntToFixed(side));
        model->DrawInRect(&rect, focus.focus, 0);
        EXPECT_TRUE(model->HasIcon());
        EXPECT_EQ(model->AskedSize(), side);
        EXPECT_EQ(model->IconWidth(), side);
        model->GetSize(&size);
        EXPECT_EQ(size, TPoint(IntToFixed(side), IntToFixed(side)));
    }
}

TEST_F(FinderIconTest, AFileThatComesIsAskedForItsIconAgain) {
    TestChild::TTempFolder folder;
    const std::string path = folder.path + "/later.txt";
    TempRef<IFileReference> file(ReferenceTo(path));
    // Resolved while the file is still missing, so the result is not checked; the same call must
    // succeed once the file is there.
    file->Resolve();
    TempRef<XWinDeferredFileIconAccess> model(
        new XWinDeferredFileIconAccess(service.Get(), file.Get()));
    ASSERT_TRUE(model->Take(32)); // the icon of the name while the file is gone
    EXPECT_FALSE(model->Refresh());
    // The stream is a temporary, closed at the end of this statement, so the file is written
    // before the reference is resolved again.
    std::ofstream(path) << "here";
    ASSERT_TRUE(file->Resolve());
    EXPECT_TRUE(model->Refresh()); // taken again from the file itself
    // The first refresh used up the change, so a second one with nothing new reports false.
    EXPECT_FALSE(model->Refresh());
}

} // namespace
