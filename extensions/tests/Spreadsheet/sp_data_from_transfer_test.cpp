// Plain text handed to a sheet as data (the AutoText palette's Insert, a script's set-data):
// it lands in the target cell as typing it would, as one undo step that counts a change.
#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/tests/Spreadsheet/formula_sheet_fixture.h"
#include "extensions/tests/Spreadsheet/sheet_dispatch_fixture.h"
#include "runtime/application/application.h"
#include "transfer/channels/transfer_channels.h"

#include <gtest/gtest.h>

#include <cstdio>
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
    // The palette's set-data message, with the text, as it reaches the selection.
    int32_t Insert(CObject* receiver, const TToken& target, const char16_t* text) {
        TempRef<TMessage> message(new TMessage(kMsgSetData, nullptr));
        TempRef<CStr> given(new CStr(text));
        TValue data(given.Get(), kCStrClassTag);
        TValue mode(kTypeInt16, static_cast<uintptr_t>(kInsertAsTyped));
        TToken token(target);
        message->SetElement(kElemTarget, &token, true);
        message->SetElement(kElemData, &data, true);
        message->SetElement(kElemMode, &mode, true);
        return SpThrownStatus(
            [&] { gApplication->DispatchMessage(message.Get(), receiver, nullptr); });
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

// The palette's Insert with a cell (or two) selected: what typing would store lands in the
// cells as one undo step that counts a change, and Undo takes it back; the same again counts
// nothing and leaves no undo step. Tabs and line ends lay the text out over the cells as a
// dropped text does.
TEST_F(SpDataFromTransferTest, PlainTextLandsInTheSelectedCellsAsTypedInOneUndoStep) {
    const T3DCoords b2(2, 2, 1), c2(3, 2, 1), b3(2, 3, 1);
    const T3DRange justB2 = T3DRange::Of(2, 2, 1, 3, 3, 2);
    const T3DRange b2c2 = T3DRange::Of(2, 2, 1, 4, 3, 2);
    const struct {
        const char* what;
        const char16_t* before; // typed into B2 first, or null
        T3DRange selected;
        const char16_t* text;
        std::vector<std::pair<T3DCoords, std::string>> cells;
        bool counts;
    } cases[] = {
        {"a number", nullptr, justB2, u"12", {{b2, "12"}, {c2, ""}}, true},
        {"a text", nullptr, justB2, u"be right back", {{b2, "be right back"}}, true},
        {"a number over another", u"7", justB2, u"12", {{b2, "12"}}, true},
        {"the number the cell holds", u"12", justB2, u"12", {{b2, "12"}}, false},
        {"the text the cell holds", u"abc", justB2, u"abc", {{b2, "abc"}}, false},
        {"two cells", nullptr, b2c2, u"5", {{b2, "5"}, {c2, "5"}}, true},
        {"a tab and a line end",
         nullptr,
         justB2,
         u"a\tb\rc",
         {{b2, "a"}, {c2, "b"}, {b3, "c"}},
         true},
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
        ASSERT_EQ(Insert(selection.Get(), token, c.text), 0);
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

// A text that begins with an equal sign is the cell's formula, as typed: it is calculated, and
// the document counts the change.
class SpFormulaFromTransferTest : public FormulaSheetTest {};

TEST_F(SpFormulaFromTransferTest, ATextAfterAnEqualSignBecomesTheCellsFormula) {
    const T3DCoords a1(1, 1, 1), b2(2, 2, 1);
    SetNumber(a1, 4);
    const T3DRange cell = T3DRange::Of(2, 2, 1, 3, 3, 2);
    TValue part(kTypeT3DRange, &cell, sizeof cell, false);
    const TToken token(sheet, &part);
    TempRef<CStr> text(new CStr(u"=A1+2"));
    TValue data(text.Get(), kCStrClassTag);
    TMessage message(kMsgSetData, nullptr);
    message.SetElement(kElemData, &data, true);
    world->document->DocuResetDirty();
    EXPECT_EQ(sheet->SetData(&message, &token, static_cast<CObject*>(nullptr)), 0);
    Run();
    EXPECT_TRUE(HasFormula(b2));
    EXPECT_EQ(Number(b2), 6);
    EXPECT_GT(world->document->ChangeCount(), 0) << "asks to be saved";
}

} // namespace
