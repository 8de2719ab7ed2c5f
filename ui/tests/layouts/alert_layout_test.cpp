// The alert layout: the left column, the row of buttons from the left and the right, stacked
// and centred entries, the text between them widened to the row; the program's alerts laid out
// with their metrics, short and long texts, one to three buttons.
#include "ui/layouts/alert_layout.h"

#include "core/kernel/exception.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/templates/ui_point_scale.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/layout/layout_interfaces.h"
#include "ui/tests/views/windows/program_templates.h"
#include "ui/views/controls/controls.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using TPart = TAlertArrangement::TPart;

// Metrics whose distances differ, so that each one shows where it is used.
std::array<int8_t, kAlertMetricsSize> TestMetrics(std::vector<std::pair<int8_t, int8_t>> entries,
                                                  int8_t count = -1) {
    std::array<int8_t, kAlertMetricsSize> m{10, 20, 22, 5, 6, 7, 8, 9, 2, 3, 4, 1, 11, 13, 14};
    m[15] = count >= 0 ? count : static_cast<int8_t>(entries.size());
    for (size_t i = 0; i < entries.size() && i < 4; ++i) {
        m[16 + 2 * i] = entries[i].first;
        m[17 + 2 * i] = entries[i].second;
    }
    return m;
}

TPart Sized(float w, float h) {
    TPart p;
    p.present = true;
    p.width = w;
    p.height = h;
    return p;
}

// A text of 300 units' area: as wide as it may be, at least 10 high.
void MeasureArea(int8_t kindH, float width, int8_t, float, float* w, float* h) {
    *w = kindH == Sorvex::kLayoutExactly || kindH == kLayoutPreferredConstraint ? width : 30;
    *h = *w > 0 ? std::max(10.0f, 300.0f / *w) : 10;
}

TEST(AlertArrangement, TheRowPlacesItsEntriesFromBothSidesAndStacked) {
    struct Case {
        const char* what;
        std::vector<std::pair<int8_t, int8_t>> entries;
        int8_t count;
        // The frames of parts 3 and 4 after placing: x0, x1, y0, y1 (bottom-relative y + h).
        float first[4], second[4];
        bool secondPresent;
    } const cases[] = {
        // Left from the column (m0 = 10), right at the width minus m6 (8).
        {"left and right",
         {{0, kAlertRowFromLeft}, {1, kAlertRowFromRight}},
         -1,
         {10, 50, 0, 20},
         {0, 0, 0, 0},
         true},
        {"second above the first",
         {{0, kAlertRowFromLeft}, {1, kAlertRowAbovePrevious}},
         -1,
         {10, 70, 0, 20},
         {10, 70, 0, 0},
         true},
        {"a negative element ends the row",
         {{0, kAlertRowFromLeft}, {-1, 0}, {1, 0}},
         -1,
         {10, 50, 0, 20},
         {0, 0, 0, 0},
         false},
        {"more than four entries count as four",
         {{0, kAlertRowFromLeft}, {1, kAlertRowFromRight}, {2, 0}, {3, 0}},
         9,
         {10, 50, 0, 20},
         {0, 0, 0, 0},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TAlertArrangement a;
        a.metrics = TestMetrics(c.entries, c.count);
        a.parts[kAlertPartText] = Sized(0, 0);
        a.parts[3] = Sized(40, 20);
        a.parts[4] = Sized(60, 30);
        a.Measure(kLayoutPreferredConstraint, 200, Sorvex::kLayoutFree, 0, &MeasureArea);
        a.Place();
        const TPart& first = a.parts[3];
        const TPart& second = a.parts[4];
        EXPECT_FLOAT_EQ(first.x0, c.first[0]);
        if (c.entries.size() > 1 && c.entries[1].second == kAlertRowAbovePrevious) {
            // The column takes the wider width; the second sits m14 above the first.
            EXPECT_FLOAT_EQ(first.x1, 10 + 60);
            EXPECT_FLOAT_EQ(second.x0, first.x0);
            EXPECT_FLOAT_EQ(second.x1, first.x1);
            EXPECT_FLOAT_EQ(second.y1, first.y0 - 14);
        } else {
            EXPECT_FLOAT_EQ(first.x1, c.first[1]);
        }
        EXPECT_FLOAT_EQ(first.y1, a.resultHeight - 9); // m7 above the bottom
        if (c.secondPresent && c.entries[1].second == kAlertRowFromRight) {
            EXPECT_FLOAT_EQ(second.x1, a.resultWidth - 8);
            EXPECT_FLOAT_EQ(second.x0, a.resultWidth - 8 - 60);
        }
        if (!c.secondPresent) {
            EXPECT_FLOAT_EQ(second.x1, 0); // never placed
        }
    }
}

TEST(AlertArrangement, TheLeftColumnAndTheTextShareTheTop) {
    // Without icon or second element the text starts at m0 and the column has no height.
    TAlertArrangement bare;
    bare.metrics = TestMetrics({});
    bare.parts[kAlertPartText] = Sized(0, 0);
    bare.Measure(Sorvex::kLayoutExactly, 110, Sorvex::kLayoutFree, 0, &MeasureArea);
    EXPECT_FLOAT_EQ(bare.columnRight, 10);
    EXPECT_FLOAT_EQ(bare.parts[kAlertPartText].x0, 10);
    EXPECT_FLOAT_EQ(bare.parts[kAlertPartText].y0, 5);               // m3
    EXPECT_FLOAT_EQ(bare.parts[kAlertPartText].width, 110 - 10 - 7); // w - column - m5
    EXPECT_FLOAT_EQ(bare.resultHeight, bare.parts[kAlertPartText].y1 + 9 + 11);

    // An icon 32 wide: centred at max(m1 + 16, m2 + 0) = 36, the text m9 right of it; the
    // second element below it, m11 apart.
    TAlertArrangement left;
    left.metrics = TestMetrics({});
    left.rounding = true;
    left.parts[kAlertPartIcon] = Sized(32, 32);
    left.parts[kAlertPartSecond] = Sized(11, 5);
    left.parts[kAlertPartText] = Sized(0, 0);
    left.Measure(Sorvex::kLayoutExactly, 200, Sorvex::kLayoutFree, 0, &MeasureArea);
    EXPECT_FLOAT_EQ(left.parts[kAlertPartIcon].x0, 20);
    EXPECT_FLOAT_EQ(left.parts[kAlertPartIcon].y0, 6); // m4
    EXPECT_FLOAT_EQ(left.parts[kAlertPartSecond].x0, std::floor(36 - 5.5f + 0.5f));
    EXPECT_FLOAT_EQ(left.parts[kAlertPartSecond].y0, 6 + 32 + 1);
    EXPECT_FLOAT_EQ(left.columnRight, 52 + 3); // icon x1 + m9
    EXPECT_FLOAT_EQ(left.parts[kAlertPartText].x0, 55);
}

TEST(AlertArrangement, ACentredEntryAndAPreferredWidthWidenedToTheRow) {
    TAlertArrangement a;
    a.metrics = TestMetrics({{0, kAlertRowFromRight}, {1, kAlertRowFromRight | kAlertRowCentred}});
    a.rounding = true;
    a.parts[kAlertPartText] = Sized(0, 0);
    a.parts[3] = Sized(100, 40);
    a.parts[4] = Sized(120, 20);
    // The row (m5 + m0 + 100 + 120 + m13 = 250) is wider than the 150 asked for: the text
    // is widened to it.
    a.Measure(kLayoutPreferredConstraint, 150, Sorvex::kLayoutFree, 0, &MeasureArea);
    EXPECT_FLOAT_EQ(a.resultWidth, 7 + 10 + 100 + 120 + 13);
    EXPECT_FLOAT_EQ(a.parts[kAlertPartText].width, a.resultWidth - 10 - 7);
    a.Place();
    // The short one is centred on the tall one's height.
    const float tallMiddle = (a.parts[3].y0 + a.parts[3].y1) / 2;
    EXPECT_FLOAT_EQ((a.parts[4].y0 + a.parts[4].y1) / 2, tallMiddle);
    EXPECT_FLOAT_EQ(a.parts[3].x1, a.resultWidth - 8);
    EXPECT_FLOAT_EQ(a.parts[4].x1, a.parts[3].x0 - 13);
}

// ---- the program's alerts ----

constexpr int32_t kOne = 0x10000;
void OneToOne(Sorvex::TPoint<int32_t>* factors) {
    *factors = {kOne, kOne};
}

class AlertLayoutTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        previousScale = gUIPointToPixel;
        gUIPointToPixel = &OneToOne;
        templates = std::make_unique<TProgramTemplates>();
    }
    void TearDown() override {
        templates.reset();
        gUIPointToPixel = previousScale;
        KernelTest::TearDown();
    }
    // The size a window's views are laid out in.
    static TPoint InnerSize(CView* view) {
        TempRef<Sorvex::ILayoutElement> element(static_cast<Sorvex::ILayoutElement*>(
            view->AcquireInterface(Sorvex::IID_ILayoutElement)));
        if (!element) return view->Size();
        const Sorvex::TLayoutPoint in = element->TransformSize(
            {LayoutFixedToFloat(view->Size().x), LayoutFixedToFloat(view->Size().y)}, false);
        return TPoint(LayoutFloatToFixed(in.x), LayoutFloatToFixed(in.y));
    }
    static TRect Frame(CView* view) {
        const TPoint at = view->Location(), size = view->Size();
        return TRect(at.x, at.y, at.x + size.x, at.y + size.y);
    }
    std::unique_ptr<TProgramTemplates> templates;
    TUIPointToPixelHook previousScale = nullptr;
};

TEST_F(AlertLayoutTest, TheProgramsMetricsComeFromItsResourcesAndAMissingOneFails) {
    TempRef<CAlertLayout> layout(new CAlertLayout(nullptr, static_cast<const TResSpec*>(nullptr)));
    EXPECT_EQ(layout->Metrics()[15], 4);
    EXPECT_EQ(layout->Metrics()[17], kAlertRowFromRight); // the first button at the right
    TResSpec missing;
    missing.id = 9999;
    EXPECT_ERROR_STATUS({ TempRef<CAlertLayout> none(new CAlertLayout(nullptr, &missing)); },
                        kStatusBadParameter);
}

TEST_F(AlertLayoutTest, AlertsWrapTheirTextAndRightAlignTheirButtons) {
    const std::u16string shortText = u"Done.";
    std::u16string longText;
    for (int i = 0; i < 30; ++i)
        longText += u"The document could not be written. ";
    struct Case {
        uint32_t templateId;
        int buttons;
        const std::u16string* text;
    } const cases[] = {
        {0x9F0A7, 1, &shortText}, {0x9F0A7, 1, &longText},  {0x67077, 2, &shortText},
        {0x67077, 2, &longText},  {0x67904, 3, &shortText}, {0x67904, 3, &longText},
    };
    const uint32_t buttonTags[] = {0x71014, 0x71024, 0x191817};
    TempRef<CView> owner(new CView);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.templateId << " " << c.buttons << " " << c.text->size());
        TempRef<CWindow> window(
            CWindow::CreateFromTemplate(c.templateId, nullptr, owner.Get(), 0, nullptr));
        ASSERT_TRUE(window);
        auto* text = static_cast<CStaticText*>(window->FindSubViewWithTag(0x67067, nullptr, 0));
        ASSERT_TRUE(text && text->IsA(kCStaticTextClassTag));
        text->SetText(CStr(c.text->c_str()));
        const Fixed templateWidth = window->Size().x;
        CAlertLayout::ArrangeAlert(window.Get());
        const auto& m = static_cast<CAlertLayout*>(window->Layout())->Metrics();
        EXPECT_EQ(window->Size().x, templateWidth); // the buttons fit: the window keeps its width
        const TPoint size = InnerSize(window.Get());
        const TRect textFrame = Frame(text);
        EXPECT_EQ(textFrame.left, IntToFixed(m[0]));
        EXPECT_EQ(textFrame.top, IntToFixed(m[3]));
        EXPECT_LE(textFrame.right, size.x - IntToFixed(m[5]));
        if (c.text == &longText) {
            EXPECT_GT(textFrame.bottom - textFrame.top, IntToFixed(60));
        } // wrapped
        else {
            EXPECT_LT(textFrame.bottom - textFrame.top, IntToFixed(30));
        } // one line
        // The first button at the right edge, the second left of it; the third at the left.
        std::vector<TRect> frames;
        for (int b = 0; b < c.buttons; ++b) {
            CView* button = window->FindSubViewWithTag(buttonTags[b], nullptr, 0);
            ASSERT_TRUE(button);
            frames.push_back(Frame(button));
            EXPECT_EQ(frames.back().bottom, size.y - IntToFixed(m[7]));
            EXPECT_GE(frames.back().top, textFrame.bottom + IntToFixed(m[12]));
        }
        EXPECT_EQ(frames[0].right, size.x - IntToFixed(m[6]));
        if (c.buttons >= 2) {
            EXPECT_EQ(frames[1].right, frames[0].left - IntToFixed(m[13]));
        }
        if (c.buttons >= 3) {
            EXPECT_EQ(frames[2].left, IntToFixed(m[0]));
        }
        window->CloseWindow(0);
    }
}

} // namespace
