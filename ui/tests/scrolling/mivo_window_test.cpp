#include "ui/component_views/mivo_window.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/fixed_geometry.h"
#include "core/strings/str.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int16_t kTitleList = 3000;
constexpr int16_t kContentsTitleIndex = 9;

// A window that shows a component with a name.
class CNamedMivoWindow final : public CMivoWindow {
public:
    using CMivoWindow::CMivoWindow;

protected:
    std::u16string ComponentName() override { return u"Drawing"; }
};

std::string TitleOf(CMivoWindow* window) {
    TempRef<CStr> title(new CStr);
    window->BuildTitle(title.Get(), kContentsTitleIndex);
    return title->ToUTF8();
}

Fixed Pt(int32_t points) {
    return IntToFixed(points);
}

} // namespace

TEST(MivoWindow, TitlesFollowNumberAndName) {
    TempRef<CNamedMivoWindow> window(
        new CNamedMivoWindow(nullptr, kMivoWindowKind, kTitleList, kTitleWithComponentName));
    // Index 9 + 2 with the name: "^0: ^2"; + 3 with a number: "^0: ^2 (^1)".
    EXPECT_EQ(TitleOf(window.Get()), ": Drawing");
    window->SetWindowNumber(3);
    EXPECT_EQ(TitleOf(window.Get()), ": Drawing (3)");
    EXPECT_EQ(window->UpdateTitleCount(), 1);
    window->SetWindowNumber(3);
    EXPECT_EQ(window->UpdateTitleCount(), 1);
}

TEST(MivoWindow, CannotCloneNorMakeAContentView) {
    TempRef<CMivoWindow> window(new CMivoWindow(nullptr, kMivoWindowKind, kTitleList, 9));
    for (void (CMivoWindow::*op)() :
         {&CMivoWindow::CloneContent, &CMivoWindow::CreateContentView}) {
        int32_t status = 0;
        try {
            (window.Get()->*op)();
        } catch (CException* e) {
            if (CObject::IsA(e, kCErrorExceptionClassTag))
                status = static_cast<CErrorException*>(e)->ErrorCode();
            e->Release();
        }
        EXPECT_EQ(status, kStatusMivoWindowCannot);
    }
}

TEST(MivoWindow, PlacedBesideTheFrontWindow) {
    // The area 0..1000 x 0..800 points; step 20, margin 50.
    const TRect area(0, 0, Pt(1000), Pt(800));
    struct Case {
        const char* what;
        TRect front;
        bool frontBeside;
        bool withSize;
        bool answer;
        TPoint at;
    };
    const TPoint size(Pt(300), Pt(200));
    const Case cases[] = {
        // 250 points of room on the right: 750 >= 600 goes right at F.right + 2 points.
        {"right", TRect(Pt(100), Pt(50), Pt(750), Pt(400)), false, true, true,
         TPoint(Pt(700), Pt(50))},
        // 190 points on the right, 400 on the left: left, size and gap before F.
        {"left", TRect(Pt(400), Pt(50), Pt(810), Pt(400)), false, true, true,
         TPoint(Pt(98), Pt(50))},
        // No room either side: the rightmost place that keeps the window inside.
        {"neither", TRect(Pt(100), Pt(700), Pt(900), Pt(790)), false, true, true,
         TPoint(Pt(700), Pt(600))},
        // A front window of the same kind staggers by the step.
        {"stagger", TRect(Pt(100), Pt(50), Pt(750), Pt(400)), true, true, true,
         TPoint(Pt(120), Pt(70))},
        {"stagger without size", TRect(Pt(980), Pt(790), Pt(1000), Pt(800)), true, false, true,
         TPoint(Pt(950), Pt(750))},
        {"no size", TRect(Pt(100), Pt(50), Pt(750), Pt(400)), false, false, false, TPoint()},
    };
    for (const Case& c : cases) {
        TPoint out;
        EXPECT_EQ(PlaceBesideFrontWindow(c.front, c.frontBeside, area, Pt(20), Pt(50),
                                         c.withSize ? &size : nullptr, &out),
                  c.answer)
            << c.what;
        if (c.answer) {
            EXPECT_EQ(out.x, c.at.x) << c.what;
            EXPECT_EQ(out.y, c.at.y) << c.what;
        }
    }
}

TEST(MivoWindow, WithoutAnotherWindowOfItsDocumentTheStandardPlace) {
    TempRef<CMivoWindow> beside(new CMivoWindow(nullptr, kMivoWindowBesideKind, kTitleList, 9));
    TempRef<CWindow> plain(new CWindow(nullptr, kMivoWindowBesideKind));
    const TPoint size(Pt(300), Pt(200));
    TPoint a, b;
    int32_t areaA = -1, areaB = -1;
    EXPECT_EQ(beside->DefaultPos(&size, &a, &areaA), plain->DefaultPos(&size, &b, &areaB));
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(areaA, areaB);
}
