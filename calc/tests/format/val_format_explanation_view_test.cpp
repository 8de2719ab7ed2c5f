// The value format explanation view: the grid of its cells, the format it finds through its
// target (a format reference into the target's document's list), the texts its cells show in
// that format, and what it draws offscreen.
#include "calc/format/format_list.h"
#include "calc/format/val_format_explanation_view.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "storage/documents/mivo_document.h"
#include "ui/views/view.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr Fixed kPoint = 1 << 16;

// A panel's target: it answers the format to show as a reference into its document's list,
// its document, and the value the panel edits.
class TFormatTarget final : public CObject {
public:
    explicit TFormatTarget(CMivoDocument* d) : document(d) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* p, bool f) override {
        if (tag == kPropValueFormat && format != 0) {
            out->Set(kTypeFormatReference, static_cast<uint32_t>(format));
            return 0;
        }
        if (tag == kPropDocumentObject) {
            out->Set(document, kCMivoDocumentClassTag);
            return 0;
        }
        if (tag == kPropPanelEditedValue) {
            out->Set(kTypeDouble, &edited, sizeof edited, false);
            return 0;
        }
        return CObject::GetProperty(tag, out, p, f);
    }
    CMivoDocument* document; // not counted
    int16_t format = 0;
    double edited = 0;
};

class ValFormatExplViewTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        resources.emplace();
        document = new CMivoDocument;
        auto* list = new CFormatList(nullptr, 0);
        list->SetFormatDocument(document);
        document->SetFormatList(list);
        target = new TFormatTarget(document);
    }
    void TearDown() override {
        target->Release();
        document->Release();
        resources.reset();
        KernelTest::TearDown();
    }
    int16_t Add(const char16_t* picture) {
        CStr text(picture);
        return document->FormatList()->AddFormat(&text, 1, nullptr);
    }
    // A view of three columns, 300 x 60 points.
    CValFormatExplView* View(int16_t columns = 3) {
        const TRect frame(0, 0, 300 * kPoint, 60 * kPoint);
        return new CValFormatExplView(nullptr, nullptr, &frame, 0, target, kPropValueFormat, 0,
                                      columns, 0, 0);
    }

    std::optional<TEnglishProgramResources> resources;
    CMivoDocument* document = nullptr;
    TFormatTarget* target = nullptr;
};

TEST_F(ValFormatExplViewTest, TheCellsShowThePanelsValueAndTheSamplesInTheFormat) {
    CValFormatExplView* view = View();
    ASSERT_EQ(view->SampleCount(), 5) << "the program's sample list";
    target->edited = 42.125;
    struct {
        const char16_t* picture;
        std::vector<std::u16string> cells; // the panel's value, then the samples
    } formats[] = {
        {u"0.00", {u"42.13", u"1234.57", u"-0.25", u"1000000.00", u"0.00", u"3.14"}},
        {u"0", {u"42", u"1235", u"-0", u"1000000", u"0", u"3"}},
    };
    for (const auto& f : formats) {
        target->format = Add(f.picture);
        ASSERT_GT(target->format, 0);
        CFormatList* list = nullptr;
        int16_t index = 0;
        ASSERT_TRUE(view->FindFormat(&list, &index));
        EXPECT_EQ(list, document->FormatList());
        EXPECT_EQ(index, target->format);
        view->TargetChanged(target); // the panel's value is read again
        for (size_t k = 0; k < f.cells.size(); ++k)
            EXPECT_EQ(view->CellText(static_cast<int32_t>(k)), f.cells[k])
                << std::string(f.picture, f.picture + 2) << " cell " << k;
    }
    view->Release();
}

TEST_F(ValFormatExplViewTest, TheGridHasTheCellsOfTheSamplesAndThePanelsValueRowByRow) {
    CValFormatExplView* view = View(3);
    // Five samples and the panel's value in three columns: two rows.
    EXPECT_EQ(view->Rows(), 2);
    const TRect first = view->CellBox(0);
    const TRect sixth = view->CellBox(5);
    EXPECT_EQ(first, TRect(0, 0, 100 * kPoint, 30 * kPoint));
    EXPECT_EQ(sixth, TRect(200 * kPoint, 30 * kPoint, 300 * kPoint, 60 * kPoint));
    view->Release();
    CValFormatExplView* two = View(2);
    EXPECT_EQ(two->Rows(), 3);
    EXPECT_EQ(two->CellBox(4).top, 40 * kPoint);
    two->Release();
}

TEST_F(ValFormatExplViewTest, WithoutAFormatOnlyTheBackgroundAndTheGridAreDrawn) {
    CValFormatExplView* view = View();
    TDrawRecorder none;
    view->Draw(&none, CView::kPassAfter);
    EXPECT_EQ(none.Texts(), 0);
    // The outline, one line between the rows and two between the columns.
    EXPECT_EQ(none.Lines().size(), 3u);
    target->format = 999; // addresses no entry
    CFormatList* list = nullptr;
    int16_t index = 0;
    EXPECT_FALSE(view->FindFormat(&list, &index));
    target->format = Add(u"0.0");
    TDrawRecorder shown;
    view->Draw(&shown, CView::kPassAfter);
    EXPECT_EQ(shown.Texts(), 6) << "the panel's value and the five samples";
    view->Release();
}

} // namespace
