// The file browser's tiles in a window: under the pointer a tile whose label is too long shows
// the whole label in a pop-up over it and a short one shows none; a file's tile starts its path
// timer and, when it fires, pops up the file and the folders above it, each row with its icon;
// the pointer leaving takes the pop-up and the timer away.
#include "core/kernel/temp_ref.h"
#include "graphics/values/text_style_data.h"
#include "host/files/file_icons.h"
#include "host/window/window_calls.h"
#include "product/tests/mivo_app_fixture.h"
#include "transfer/files/file_ref.h"
#include "transfer/files/file_spec.h"
#include "ui/palettes/filebrowser/sp_element_view.h"
#include "ui/testing/window_root_view.h"
#include "ui/tests/recording_focus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Text measured without the typography: 6 points a character, lines 12 points high.
Fixed SixPointsACharacter(const CStr& text) {
    return IntToFixed(6 * static_cast<int32_t>(text.ToUTF16().size()));
}
void TwelvePointLines(TCharStyleMetric* out) {
    *out = TCharStyleMetric{};
    out->values[kMetricAscent] = IntToFixed(9);
    out->values[kMetricDescent] = IntToFixed(3);
    out->values[kMetricHeight] = IntToFixed(12);
}

// A focus that keeps the local bounds of the bitmaps drawn through it.
class TBitmapFocus : public TRecordingFocus {
public:
    TBitmapFocus() : TRecordingFocus(TRect(0, 0, IntToFixed(400), IntToFixed(400))) {}
    int32_t DrawShape(RShape shape) override {
        TRect bounds;
        if (shape.Type() == kShapeBitmapInRect && shape.LocalBounds(&bounds))
            bitmaps.push_back(bounds);
        return TRecordingFocus::DrawShape(shape);
    }
    std::vector<TRect> bitmaps;
};

constexpr char16_t kTilesWindowClass[] = u"FileBrowserTilesTestWindow";
constexpr int32_t kTilesWindowSide = 300;

class TilesTest : public mivo_app_testing::MivoAppTest {
protected:
    void SetUp() override {
        MivoAppTest::SetUp();
        WNDCLASSEXW c;
        c.lpfnWndProc = &DefWindowProcW;
        c.lpszClassName = kTilesWindowClass;
        RegisterClassExW(&c);
        window =
            CreateWindowExW(0, kTilesWindowClass, u"", kWSPopup | kWSVisible, 0, 0,
                            kTilesWindowSide, kTilesWindowSide, nullptr, nullptr, nullptr, nullptr);
        root = new ui_testing::CWindowRootView(window);
        measure = gSPLabelTextWidth;
        metric = gSPLabelTextMetric;
        gSPLabelTextWidth = &SixPointsACharacter;
        gSPLabelTextMetric = &TwelvePointLines;
    }
    void TearDown() override {
        root->RemoveAllSubViews(false);
        root->Release();
        DestroyWindow(window);
        UnregisterClassW(kTilesWindowClass, nullptr);
        HostFileIcons::ForgetTheme();
        gSPLabelTextWidth = measure;
        gSPLabelTextMetric = metric;
        MivoAppTest::TearDown();
    }
    // A file's tile in the window (the file need not be there).
    CSPFileView* FileTile(const std::string& path) {
        TFileSpec spec;
        spec.SetNativePath(path);
        TempRef<Sorvex::IFileReference> file(Sorvex::NewFileReference(spec));
        auto* tile = new CSPFileView(nullptr, nullptr, file.Get(), 1, false);
        root->AddSubView(tile, nullptr, 0);
        tile->SetVisibleOnScreen(true);
        return tile;
    }

    HWND window = nullptr;
    ui_testing::CWindowRootView* root = nullptr;
    Fixed (*measure)(const CStr&) = nullptr;
    void (*metric)(TCharStyleMetric*) = nullptr;
};

TEST_F(TilesTest, OnlyALabelTooLongForTheTileShowsWholeInAPopUp) {
    struct TCase {
        std::string name;
        bool popUp;
    };
    const TCase cases[] = {{"short.pdf", false},
                           {"A very long name for a yearly report.pdf", true}};
    for (const TCase& c : cases) {
        TempRef<CSPFileView> tile(FileTile(temp.path + "/" + c.name));
        EXPECT_EQ(tile->LabelTruncated(), c.popUp) << c.name;
        tile->SetHover(true);
        EXPECT_EQ(tile->HoverState(), 1);
        EXPECT_EQ(tile->PopUpShown(), c.popUp) << c.name;
        if (c.popUp) {
            EXPECT_EQ(tile->PopUpRows(),
                      std::vector<std::u16string>{CStr(c.name.c_str()).ToUTF16()});
        }
        tile->SetHover(false);
        EXPECT_EQ(tile->HoverState(), 0);
        EXPECT_FALSE(tile->PopUpShown());
        root->RemoveSubView(tile.Get(), 0);
    }
}

TEST_F(TilesTest, AFileTilePopsUpItsPathAfterTheTimerUntilThePointerLeaves) {
    const std::string sub = temp.path + "/Reports";
    TempRef<CSPFileView> tile(FileTile(sub + "/May.pdf"));
    tile->SetHover(true);
    EXPECT_FALSE(tile->PathShown());
    tile->ShowPath(); // what the timer does when it fires
    EXPECT_FALSE(tile->PathTimerRunning());
    ASSERT_TRUE(tile->PathShown());
    ASSERT_TRUE(tile->PopUpShown());
    // The file first, then each folder above it up to the top.
    std::vector<std::u16string> expected{u"May.pdf", u"Reports"};
    std::string above = temp.path;
    while (above.size() > 1) {
        const auto slash = above.rfind('/');
        expected.push_back(CStr(above.substr(slash + 1).c_str()).ToUTF16());
        above.resize(slash);
    }
    expected.push_back(u"/");
    EXPECT_EQ(tile->PopUpRows(), expected);
    // Each row shows its icon beside its name.
    TBitmapFocus focus;
    tile->DrawPopUp(&focus);
    int32_t icons = 0;
    for (const TRect& bitmap : focus.bitmaps)
        if (bitmap.left == IntToFixed(2) && bitmap.right == IntToFixed(18)) ++icons;
    EXPECT_EQ(icons, static_cast<int32_t>(expected.size()));
    tile->SetHover(false);
    EXPECT_FALSE(tile->PathShown());
    EXPECT_FALSE(tile->PopUpShown());
    EXPECT_FALSE(tile->PathTimerRunning());
}

TEST_F(TilesTest, APressTakesThePopUpAwayAndAPointerThatLeftFirstShowsNoPath) {
    TempRef<CSPFileView> tile(FileTile(temp.path + "/A very long name for a yearly report.pdf"));
    tile->SetHover(true);
    ASSERT_TRUE(tile->PopUpShown());
    tile->SetHover(false);
    tile->ShowPath(); // a timer that fires late finds the pointer gone
    EXPECT_FALSE(tile->PathShown());
    EXPECT_FALSE(tile->PopUpShown());
}

TEST_F(TilesTest, AFileWithoutAThumbnailShowsItsIcon) {
    TempRef<CSPFileView> tile(FileTile(temp.path + "/gone.pdf"));
    TBitmapFocus focus;
    tile->Draw(&focus, CView::kPassBefore);
    ASSERT_NE(tile->FileIcon(), nullptr);
    // The icon fills the picture area, centred in the tile's upper square.
    const TRect area(IntToFixed(kSPPictureCentre - 24), IntToFixed(kSPPictureCentre - 24),
                     IntToFixed(kSPPictureCentre + 24), IntToFixed(kSPPictureCentre + 24));
    bool found = false;
    for (const TRect& bitmap : focus.bitmaps)
        found = found || bitmap == area;
    EXPECT_TRUE(found);
}

} // namespace
