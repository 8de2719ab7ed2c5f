// Plain text handed to a sheet as data (the AutoText palette's Insert, a script's set-data):
// it is read once for the first cell's type and that value lands in every target cell, as one
// undo step that counts a change.
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/templates/ui_point_scale.h"
#include "host/kernel/tick_count.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/tests/Spreadsheet/formula_sheet_fixture.h"
#include "extensions/tests/Spreadsheet/sheet_dispatch_fixture.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/ui_thread.h"
#include "ui/progress/progress.h"
#include "ui/tests/views/windows/program_templates.h"
#include "transfer/channels/transfer_channels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int16_t kInsertAsTyped = 16;

class SpDataFromTransferTest : public SheetDispatchTest {
protected:
    void SetUp() override {
        SheetDispatchTest::SetUp();
        dispatcher->Start();
    }
    // The palette's set-data message, with the text, as it reaches the selection; a refusal's
    // status.
    int32_t Insert(CObject* receiver, const TToken& target, const char16_t* text) {
        return SpThrownStatus([&] { Dispatch(receiver, target, text); });
    }
    // The same, its exceptions thrown on.
    void Dispatch(CObject* receiver, const TToken& target, const char16_t* text) {
        TempRef<TMessage> message(new TMessage(kMsgSetData, nullptr));
        TempRef<CStr> given(new CStr(text));
        TValue data(given.Get(), kCStrClassTag);
        TValue mode(kTypeInt16, static_cast<uintptr_t>(kInsertAsTyped));
        TToken token(target);
        message->SetElement(kElemTarget, &token, true);
        message->SetElement(kElemData, &data, true);
        message->SetElement(kElemMode, &mode, true);
        gApplication->DispatchMessage(message.Get(), receiver, nullptr);
    }
};

// What a cell shows of its value: a number as the shortest decimal, a text as it stands.
std::string Shown(CSpContents* sheet, const T3DCoords& cell) {
    TValue v;
    sheet->GetCell(cell, &v);
    if (v.Type() == kTypeDouble) {
        char number[32];
        std::snprintf(number, sizeof number, "%g", v.GetDouble());
        return number;
    }
    TempRef<CStr> text(v.IsEmpty() ? nullptr : v.AcquireStr());
    return text ? text->ToUTF8() : "";
}

// The palette's Insert with cells selected: the text read for the first cell (a number where it
// reads as one) lands in every cell as one undo step that counts a change, and Undo takes it
// back; the same again counts nothing and leaves no undo step. A text with tabs and line ends is
// one value like any other; a text no cell can hold writes nothing and answers 0.
TEST_F(SpDataFromTransferTest, PlainTextLandsInTheSelectedCellsInOneUndoStep) {
    const T3DCoords b2(2, 2, 1), c2(3, 2, 1), b3(2, 3, 1), c3(3, 3, 1);
    const T3DRange justB2 = T3DRange::Of(2, 2, 1, 3, 3, 2);
    const T3DRange b2c2 = T3DRange::Of(2, 2, 1, 4, 3, 2);
    const T3DRange b2c3 = T3DRange::Of(2, 2, 1, 4, 4, 2);
    const std::u16string tooLong(20000, u'x');
    const struct {
        const char* what;
        const char16_t* before; // set into B2 first, or null
        T3DRange selected;
        std::u16string text;
        std::vector<std::pair<T3DCoords, std::string>> cells;
        bool counts;
    } cases[] = {
        {"a number", nullptr, justB2, u"12", {{b2, "12"}, {c2, ""}}, true},
        {"a text", nullptr, justB2, u"be right back", {{b2, "be right back"}}, true},
        {"a number over another", u"7", justB2, u"12", {{b2, "12"}}, true},
        {"the number the cell holds", u"12", justB2, u"12", {{b2, "12"}}, false},
        {"the text the cell holds", u"abc", justB2, u"abc", {{b2, "abc"}}, false},
        {"two cells", nullptr, b2c2, u"5", {{b2, "5"}, {c2, "5"}}, true},
        {"four cells, one value",
         nullptr,
         b2c3,
         u"=A1",
         {{b2, "=A1"}, {c2, "=A1"}, {b3, "=A1"}, {c3, "=A1"}},
         true},
        // The cell holds the tab and the line end in its own marks for them.
        {"a tab and a line end",
         nullptr,
         justB2,
         u"a\tb\rc",
         {{b2, "a\xEE\xA0\xB0"
               "b\xEE\xA0\xB2"
               "c"},
          {c2, ""},
          {b3, ""}},
         true},
        {"a text too long for any cell", u"7", b2c2, tooLong, {{b2, "7"}, {c2, "7"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sheet->ClearRangeContents(T3DRange::Of(1, 1, 1, 10, 10, 2), false);
        TempRef<CSpSelection> selection(new CSpSelection(sheet, 0, nullptr, 0));
        selection->AddRange(c.selected);
        const TToken token(selection.Get(), nullptr);
        if (c.before) {
            NextStep();
            ASSERT_EQ(Insert(selection.Get(), token, c.before), 0);
        }
        NextStep();
        document->DocuResetDirty();
        const int16_t step = undo->StepGroup();
        ASSERT_EQ(Insert(selection.Get(), token, c.text.c_str()), 0);
        EXPECT_FALSE(main->IsCancelable()) << "the thread's own setting again";
        for (const auto& [cell, shown] : c.cells)
            EXPECT_EQ(Shown(sheet, cell), shown) << cell.col << "," << cell.row;
        EXPECT_EQ(undo->StepGroup() != step, c.counts) << "an undo step";
        if (!c.counts) {
            EXPECT_EQ(document->ChangeCount(), 0) << "nothing changed: no question";
            continue;
        }
        EXPECT_GT(document->ChangeCount(), 0) << "asks to be saved";
        undo->Undo();
        EXPECT_EQ(document->ChangeCount(), 0) << "undone";
        EXPECT_EQ(Shown(sheet, b2), c.before ? CStr(c.before).ToUTF8() : std::string())
            << "B2 as it was";
    }
}

// What a progress display needs to show its window here: the tick count moving only when the
// test moves it, one pixel to the point, and the program's window templates; put back at the
// end.
class TProgressWindowScope {
public:
    TProgressWindowScope() {
        PinHostTickCount(true, 1000);
        previousScale = gUIPointToPixel;
        gUIPointToPixel = &OneToOne;
        templates = std::make_unique<TProgramTemplates>();
    }
    ~TProgressWindowScope() {
        templates.reset();
        gUIPointToPixel = previousScale;
        PinHostTickCount(false);
    }
    TProgressWindowScope(const TProgressWindowScope&) = delete;
    TProgressWindowScope& operator=(const TProgressWindowScope&) = delete;

private:
    static void OneToOne(Sorvex::TPoint<int32_t>* factors) { *factors = {0x10000, 0x10000}; }

    std::unique_ptr<TProgramTemplates> templates;
    TUIPointToPixelHook previousScale = nullptr;
};

// A text into a whole column or the whole sheet runs under a progress display: a Cancel stops
// the writing, and what was written stays, as one undo step that Undo takes back.
TEST_F(SpDataFromTransferTest, ACancelStopsTheWritingAndKeepsWhatWasWrittenAsOneStep) {
    const struct {
        const char* what;
        T3DRange selected;
        T3DCoords first, next;
    } cases[] = {
        {"the whole column C", T3DRange::Of(3, kSpWholeStart, 1, 4, kSpWholeEnd, 2),
         T3DCoords(3, 1, 1), T3DCoords(3, 2, 1)},
        {"the whole sheet",
         T3DRange::Of(kSpWholeStart, kSpWholeStart, 1, kSpWholeEnd, kSpWholeEnd, 2),
         T3DCoords(1, 1, 1), T3DCoords(2, 1, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempRef<CSpSelection> selection(new CSpSelection(sheet, 0, nullptr, 0));
        selection->AddRange(c.selected);
        const TToken token(selection.Get(), nullptr);
        NextStep();
        document->DocuResetDirty();
        const int16_t step = undo->StepGroup();
        // The Cancel pressed in a display around the insert stops its next step.
        TProgressWindowScope shown;
        main->AbleCancel(true);
        TProgress outer;
        outer.StartProgress(nullptr, nullptr, 1, nullptr, 0, kProgressShowNow);
        auto* state = static_cast<CProgressState*>(main->Progress());
        ASSERT_NE(state, nullptr);
        const bool before = main->ForceDispatching();
        TMessage cancel(kMsgProgressCancel, nullptr);
        ASSERT_GE(state->Message(&cancel), 0);
        main->RestoreDispatching(before);
        AdvanceHostTickCount(40);
        bool cancelled = false;
        try {
            Dispatch(selection.Get(), token, u"hello");
        } catch (CException* e) {
            cancelled = e->IsA(kCCancelExceptionClassTag);
            e->Release();
        }
        outer.EndProgress(true);
        main->AbleCancel(false);
        ASSERT_TRUE(cancelled) << "the rest is not written";
        EXPECT_EQ(Shown(sheet, c.first), "hello") << "written before the Cancel";
        EXPECT_EQ(Shown(sheet, c.next), "") << "the writing stopped";
        EXPECT_NE(undo->StepGroup(), step) << "one undo step";
        EXPECT_GT(document->ChangeCount(), 0);
        undo->Undo();
        EXPECT_EQ(Shown(sheet, c.first), "");
        EXPECT_EQ(document->ChangeCount(), 0) << "undone";
    }
}

// A text that another kind of data offers is refused with its status, and no cell changes.
TEST_F(SpDataFromTransferTest, AnotherKindOfDataIsRefusedWithItsStatus) {
    const T3DRange b2 = T3DRange::Of(2, 2, 1, 3, 3, 2);
    TValue part(kTypeT3DRange, &b2, sizeof b2, false);
    const TToken token(sheet, &part);
    TempRef<CStr> text(new CStr(u"12"));
    TValue data(text.Get(), kCStrClassTag);
    TempRef<CTransfer> channel(new CValueTransfer(nullptr, &data, true));
    document->DocuResetDirty();
    EXPECT_EQ(sheet->SetDataFromTransfer(nullptr, kTypeDouble, &token, channel.Get(), nullptr,
                                         false, nullptr, nullptr, false),
              kStatusTypeNotOffered);
    EXPECT_EQ(Shown(sheet, T3DCoords(2, 2, 1)), "");
    EXPECT_EQ(document->ChangeCount(), 0);
}

// The ranges written are answered in the result; a text that no cell can hold writes nothing
// and answers none.
TEST_F(SpDataFromTransferTest, TheResultNamesTheRangesOnlyWhenTheyWereWritten) {
    const T3DRange b2c2 = T3DRange::Of(2, 2, 1, 4, 3, 2);
    TValue part(kTypeT3DRange, &b2c2, sizeof b2c2, false);
    const TToken token(sheet, &part);
    const struct {
        const char* what;
        std::u16string text;
        bool answered;
    } cases[] = {
        {"a number", u"12", true},
        {"a text too long for any cell", std::u16string(20000, u'x'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempRef<CStr> text(new CStr(c.text.c_str()));
        TValue data(text.Get(), kCStrClassTag);
        TempRef<CTransfer> channel(new CValueTransfer(nullptr, &data, true));
        TValue result;
        NextStep();
        ASSERT_EQ(sheet->SetDataFromTransfer(nullptr, kKindText, &token, channel.Get(), &result,
                                             false, nullptr, nullptr, false),
                  0);
        EXPECT_EQ(!result.IsEmpty(), c.answered);
    }
}

// A text that begins with an equal sign is a text like any other: the cell holds it as it stands,
// no formula is made, and the document counts the change.
class SpFormulaFromTransferTest : public FormulaSheetTest {};

TEST_F(SpFormulaFromTransferTest, ATextAfterAnEqualSignStaysText) {
    const T3DCoords a1(1, 1, 1), b2(2, 2, 1);
    SetNumber(a1, 4);
    const T3DRange cell = T3DRange::Of(2, 2, 1, 3, 3, 2);
    TValue part(kTypeT3DRange, &cell, sizeof cell, false);
    const TToken token(sheet, &part);
    for (const char16_t* text : {u"=A1+2", u"=1+"}) {
        TempRef<CStr> given(new CStr(text));
        TValue data(given.Get(), kCStrClassTag);
        TMessage message(kMsgSetData, nullptr);
        message.SetElement(kElemData, &data, true);
        world->document->DocuResetDirty();
        EXPECT_EQ(sheet->SetData(&message, &token, static_cast<CObject*>(nullptr)), 0)
            << "no alert";
        Run();
        EXPECT_FALSE(HasFormula(b2));
        EXPECT_EQ(Shown(sheet, b2), CStr(text).ToUTF8());
        EXPECT_GT(world->document->ChangeCount(), 0) << "asks to be saved";
    }
}

} // namespace
