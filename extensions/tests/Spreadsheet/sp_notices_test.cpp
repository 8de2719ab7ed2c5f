// What a sheet does with the notices other services send it through its messages: the text
// styles it uses, a change of the style lists, a drop of cells, the end of a calculation, the
// measuring of cell sizes and a selection named by a token.
#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/transfer.h"
#include "calc/recalc/recalc_thread.h"
#include "components/kernel/containers.h"
#include "components/styles/style.h"
#include "core/kernel/value.h"
#include "core/tests/exception_expect.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/views/sp_hit_hiliter.h"
#include "extensions/Spreadsheet/views/open_sp_view.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "runtime/application/selections/selection.h"
#include "runtime/tests/dispatch_fixture.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"

#include "extensions/tests/Spreadsheet/document_sheet_fixture.h"
#include "extensions/tests/Spreadsheet/sheet_dispatch_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Drives a sheet through messages built by hand from a tag and a counted list of elements, then
// checks the answer and what the sheet left behind: flags in a caller's list, reflow marks, a
// queued message or a view. Outcome folds returned and thrown refusals into one status, so case
// tables need a single expected number. Lists, ranges and requests travel as addresses of the
// test's locals, and the sheet writes its results back through some of them. Ranges are start
// column, row and plane, then ends that lie one past the last cell.
constexpr uint32_t kMsgTextStyleInUse = 0x14548B4;
constexpr uint32_t kMsgStyleChange = 0x1451054;
constexpr uint32_t kMsgDrop = 0xAE814;
constexpr uint32_t kMsgRecalcCellSizes = 0x16450B4;
constexpr uint32_t kMsgSelectFrom = 0x7D134;
constexpr uint32_t kElemStylesInUse = 0x1454897;
constexpr uint32_t kElemDropKind = 0x7D1D7;
constexpr uint32_t kElemDragger = 0xAE817;
constexpr uint32_t kElemCellSizesRange = 0x16451A7;
constexpr uint32_t kElemDropPlace = 0x7D037;
constexpr uint32_t kElemMoveDirection = 0x1645147;
constexpr uint32_t kTypeDragger = 0xAE852;

// The answer to the message, or the status of the error it throws.
int32_t Outcome(CObject* to, TMessage* message) {
    // Stays 0 when Message throws; a nonzero thrown status then wins, so a caller can't tell a
    // thrown refusal from a returned one.
    int32_t answer = 0;
    const int32_t thrown = ErrorStatusOf([&] { answer = to->Message(message); });
    return thrown ? thrown : answer;
}

// A drag of a selection.
class CCellsDrag : public CObject, public ISelectionDragger {
public:
    // Keeps a bare pointer and takes no reference, so the selection must outlive the drag. Null
    // makes a drag that carries no selection.
    explicit CCellsDrag(CSelection* carried) : CObject(nullptr), carried(carried) {}
    bool DoTargetDrop(uint32_t) override { return false; }
    CObject* DropView() override { return nullptr; }
    void AddDragToken(const TToken&) override {}
    void AddOutlineSquare(int32_t, int32_t, int32_t, int32_t) override {}
    CSelection* SourceSelection() override { return carried; }
    CSelection* carried;
};

// Pairs the fixture's sheet with two helpers: RangeToken makes the places, and Drop sends one of
// them to the sheet together with a kind and a dragger.
class SpNoticesTest : public TDocumentSheetTest<CSpContents> {
protected:
    // A token of the sheet whose part is the range (a range value), or of another object.
    static TToken RangeToken(CObject* of, const T3DRange& range, uint32_t type = kSpHitRange) {
        // The value is built from the bytes of the range. Release gives up only the creator's
        // reference and must follow the token's construction, because from then on the part lives
        // by the token's hold.
        TValue* part = new TValue(type, &range, static_cast<int16_t>(sizeof range), false);
        TToken token(of, part);
        part->Release();
        return token;
    }
    // Sends a drop to the sheet and returns its outcome. Dragger, kind and place are locals here,
    // so whatever the sheet posts for later has to stand without them.
    int32_t Drop(const TToken& place, int16_t kind, CObject* dragger) {
        TValue drag(dragger, kTypeDragger);
        // The kind passes through uint16_t first so that a negative one can't spread its sign over
        // the whole payload: -1 would travel as 0xFFFF.
        TValue kindValue(kTypeInt16, static_cast<uintptr_t>(static_cast<uint16_t>(kind)));
        // A copy, because the message takes a pointer to a changeable TValue and the place is
        // const.
        TToken target = place;
        TMessage drop(kMsgDrop, nullptr, 0, 3, kElemContTarget, kEncodeCopy,
                      static_cast<TValue*>(&target), kElemDropKind, kEncodeCopy, &kindValue,
                      kElemDragger, kEncodeCopy, &drag);
        return Outcome(sheet, &drop);
    }
};

TEST_F(SpNoticesTest, TheTextStylesItsCellStylesNameAreMarkedInUse) {
    TCellStyle plain;
    plain.charStyle = 4;
    // The list must exist before CellStyleMatrixList can be used to set a default or a range
    // style.
    sheet->CreateCellStyleMatrixList(&plain);
    sheet->CellStyleMatrixList()->SetDefault(plain);
    TCellStyle bold = plain;
    bold.charStyle = 9;
    // This is B2:C4 on plane 1. Those cells name character style 9 and the rest fall back to the
    // default's 4, so the matrix names exactly two styles.
    sheet->CellStyleMatrixList()->SetRangeStyle(T3DRange::Of(2, 2, 1, 4, 5, 2), bold);
    // (style, font, in use): the default's style, a cell's style, one no cell names, one
    // marked before; the list ends at style 0, and what follows it is not read.
    TFontUseRecord list[] = {{4, 0, 0, 0},  {9, 0, 0, 0}, {11, 0, 0, 0},
                             {12, 0, 1, 0}, {0, 0, 0, 0}, {9, 0, 0, 0}};
    // Carries the address of the list, so the marks appear in the array itself and can be read
    // after the send.
    TValue carried(kTypeFontUsesPtr, reinterpret_cast<uintptr_t>(list));
    TMessage ask(kMsgTextStyleInUse, nullptr, 0, 1, kElemStylesInUse, kEncodeCopy, &carried);
    EXPECT_EQ(sheet->Message(&ask), 0);
    EXPECT_EQ(list[0].inUse, 1);
    EXPECT_EQ(list[1].inUse, 1);
    EXPECT_EQ(list[2].inUse, 0);
    EXPECT_EQ(list[3].inUse, 1);
    // Style 9 is in use, as list[1] shows, so a 0 here can only mean that the walk stopped at the
    // style 0 before it.
    EXPECT_EQ(list[5].inUse, 0);
    // Without a cell-style matrix nothing is marked.
    TempRef<CSpContents> bare(new CSpContents(document, 0));
    // CreateCellStyleMatrixList is left out on purpose: style 4, marked for the other sheet, must
    // then stay at 0.
    bare->Initialize(nullptr, nullptr, nullptr, false, nullptr);
    TFontUseRecord none[] = {{4, 0, 0, 0}, {0, 0, 0, 0}};
    bare->TextStyleInUse(none);
    EXPECT_EQ(none[0].inUse, 0);
}

// A sheet in a cluster of its document, whose styles it reads.
class SpStyleNoticesTest : public SheetDispatchTest {
protected:
    SpStyleNoticesTest() : SheetDispatchTest(false) {}
};

TEST_F(SpStyleNoticesTest, AStyleChangeMeasuresTheSheetAgainOnlyWhenAStyleItUsesChanged) {
    CCharStyle::RegisterClass();
    CParaStyle::RegisterClass();
    TempRef<CTextStyles> texts(new CTextStyles(nullptr, nullptr, 0, 0));
    // The link goes both ways: the styles learn their document here, and the document learns its
    // styles in the next step. A style's change can then reach the sheet through the document.
    texts->SetStyleDocument(document);
    document->SetTextStyles(texts.Get());
    TCellStyle plain;
    // An unnamed style: each change of it is reported to the document.
    plain.charStyle =
        static_cast<int16_t>(texts->AddStyleElement(kCCharStyleClassTag, 0, nullptr, nullptr, 0));
    // An index of 0 or less means no style was added; it is not looked up, and the assertion ends
    // the test before the null pointer is used.
    CStyle* style = plain.charStyle > 0 ? texts->StyleAt(plain.charStyle, 0) : nullptr;
    ASSERT_NE(style, nullptr);
    sheet->CreateCellStyleMatrixList(&plain);
    sheet->CellStyleMatrixList()->SetDefault(plain);
    // Nothing the cells use changed: the sheet stays as it is laid out.
    int32_t before = sheet->ReflowWorkedOff();
    EXPECT_EQ(sheet->StyleChangeNotification(0), 0);
    EXPECT_EQ(sheet->ReflowWorkedOff(), before);
    // The cells' character style changed: the whole sheet is measured again, once.
    style->Invalidate(0, kInvalFromBase);
    ASSERT_GT(style->DocuStyleStamp(), 0);
    // The default is the one style in the matrix, so the newest stamp among the cells' styles must
    // be this style's. The stamps let a change be told from a notice that concerns other styles.
    EXPECT_EQ(sheet->CellStyleMatrixList()->MaxCharStyleStamp(0, 0), style->DocuStyleStamp());
    TMessage change(kMsgStyleChange, nullptr, 0, 1, kElemContTarget, kEncode32, kTypeTag,
                    uint32_t{style->Kind()});
    EXPECT_EQ(sheet->Message(&change), 0);
    // The lock it took is given back and its work done.
    EXPECT_FALSE(sheet->ReflowLocked());
    EXPECT_EQ(sheet->ReflowWorkedOff(), before + 1);
    // Takes a new baseline. The next notice names the same kind, but no Invalidate came between,
    // so the change already worked off must not be measured twice.
    before = sheet->ReflowWorkedOff();
    EXPECT_EQ(sheet->StyleChangeNotification(style->Kind()), 0);
    EXPECT_EQ(sheet->ReflowWorkedOff(), before);
    // Inside an edit's lock the whole sheet waits for automatic sizing.
    style->Invalidate(0, kInvalFromBase);
    {
        // The inner block bounds the lock's life. While it is held, the notice may only leave a
        // mark; the checks must therefore run before the closing brace.
        TSpReflowLock edit(sheet);
        EXPECT_EQ(sheet->StyleChangeNotification(0), 0);
        EXPECT_TRUE(sheet->ReflowLocked());
        // Asserted rather than expected, since back() on an empty list is undefined.
        ASSERT_FALSE(sheet->ReflowMarks().empty());
        EXPECT_EQ(sheet->ReflowMarks().back().range, gMaxRangeSp);
        EXPECT_EQ(sheet->ReflowStart().col, kSpFirstLine);
        EXPECT_EQ(sheet->ReflowStart().row, kSpFirstLine);
    }
    // Detaches the styles while texts still holds them; the fixture's document lives on after this
    // test's reference is gone.
    document->SetTextStyles(nullptr);
}

TEST_F(SpNoticesTest, CellSizesAreMarkedForTheRangeAndTheEndOfACalculationKeepsAnEditsLock) {
    // Held to the end of the test so that marks stay in the list and can be counted instead of
    // being worked off.
    TSpReflowLock edit(sheet);
    const struct {
        T3DRange range;
        // The second range starts and ends at column 2. With an exclusive end it holds no cell, so
        // it must add no mark.
        bool marked;
    } cases[] = {{T3DRange::Of(2, 3, 1, 5, 9, 2), true}, {T3DRange::Of(2, 3, 1, 2, 9, 2), false}};
    for (const auto& c : cases) {
        // The sheet gets the address of this copy, so the check below compares with an untouched
        // table entry.
        T3DRange range = c.range;
        const size_t marks = sheet->ReflowMarks().size();
        TValue carried(0x1659850, reinterpret_cast<uintptr_t>(&range));
        TMessage recalc(kMsgRecalcCellSizes, nullptr, 0, 1, kElemCellSizesRange, kEncodeCopy,
                        &carried);
        EXPECT_EQ(sheet->Message(&recalc), 0);
        EXPECT_EQ(sheet->ReflowMarks().size(), marks + (c.marked ? 1u : 0u));
        if (c.marked) {
            EXPECT_EQ(sheet->ReflowMarks().back().range, c.range);
        }
    }
    // Carries no elements. The lock belongs to the edit above, so this notice must leave both the
    // lock and the first case's mark in place.
    TMessage finished(kMsgCalculationFinished, nullptr);
    EXPECT_EQ(sheet->Message(&finished), 0);
    EXPECT_TRUE(sheet->ReflowLocked());
    EXPECT_FALSE(sheet->ReflowMarks().empty());
}

// The expected statuses show how far each token gets: another sheet's token or one without a part
// fails as a range, and plane 3 fails as a plane. kStatusSpNotHandled means the range passed both
// checks and was then taken by no selection.
TEST_F(SpNoticesTest, SelectingFromATokenChecksItsRangesFirst) {
    TempRef<CSpContents> other(new CSpContents(document, 0));
    other->Initialize(nullptr, nullptr, nullptr, false, nullptr);
    const struct {
        TToken token;
        int32_t answer;
    } cases[] = {
        {RangeToken(other.Get(), T3DRange::Of(1, 1, 1, 2, 2, 2)), kStatusSpBadRange},
        {TToken(sheet, nullptr), kStatusSpBadRange},
        {RangeToken(sheet, T3DRange::Of(1, 1, 3, 2, 2, 4)), kStatusSpBadPlane},
        // Every plane, and a range of the sheet's own plane: no selection takes them here.
        {RangeToken(sheet, T3DRange::Of(1, 1, kSpFirstLine, 2, 2, kSpEndLine)),
         kStatusSpNotHandled},
        {RangeToken(sheet, T3DRange::Of(1, 1, 1, 2, 2, 2)), kStatusSpNotHandled},
        // The place a drop posts is a range the sheet reads like any other.
        {RangeToken(sheet, T3DRange::Of(1, 1, 1, 2, 2, 2), kPartSpDropPlace), kStatusSpNotHandled},
        {RangeToken(sheet, T3DRange::Of(1, 1, 3, 2, 2, 4), kPartSpDropPlace), kStatusSpBadPlane},
    };
    for (const auto& c : cases) {
        TToken token = c.token;
        TMessage select(kMsgSelectFrom, nullptr, 0, 1, kElemContTarget, kEncodeCopy,
                        static_cast<TValue*>(&token));
        EXPECT_EQ(Outcome(sheet, &select), c.answer);
    }
}

TEST_F(SpNoticesTest, ADropOfCellsPostsTheirMoveOrCopyToThePlace) {
    TempRef<CSpContents> other(new CSpContents(document, 0));
    other->Initialize(nullptr, nullptr, nullptr, false, nullptr);
    // Made for the document and tied to no sheet, which decides between move and copy in the cases
    // below. It is declared before the drags so that it is destroyed after them.
    TempRef<CSelection> carried(new CSelection(nullptr, nullptr, document));
    TempRef<CCellsDrag> drag(new CCellsDrag(carried.Get()));
    TempRef<CCellsDrag> empty(new CCellsDrag(nullptr));
    const T3DRange at = T3DRange::Of(3, 4, 1, 5, 6, 2);
    const TToken place = RangeToken(sheet, at);
    // The three refusals run before the dispatch program is made, as a refused drop is answered at
    // once with a status.
    EXPECT_EQ(Drop(place, 3, empty.Get()), kStatusSpDropNotTaken) << "no selection dragged";
    EXPECT_EQ(Drop(TToken(sheet, nullptr), 3, drag.Get()), kStatusSpDropNotTaken) << "no place";
    EXPECT_EQ(Drop(RangeToken(other.Get(), at), 3, drag.Get()), kStatusSpBadRange);

    CMainThread* main = nullptr;
    CLoom* loom = nullptr;
    CApplication* app = MakeDispatchProgram(&main, &loom);
    // A border above a row opens room downwards; a range of cells to the right. The selection
    // is of no sheet, so a drop of a kind above 3 copies; above 14 every drop copies.
    TSpBorderTokenPart border;
    border.kind = kSpHitRange;
    border.side = kSpBorderTop;
    border.range = T3DRange::Of(1, 7, 1, kSpEndLine, 8, 2);
    // The token now has a border part instead of a range part; the sheet has to take the range and
    // the direction out of it.
    TValue* borderPart =
        new TValue(kSpHitBorder, &border, static_cast<int16_t>(sizeof border), false);
    const TToken onBorder(sheet, borderPart);
    borderPart->Release();
    const struct {
        const TToken* place;
        int16_t kind;
        uint32_t message;
        uint32_t direction;
        T3DRange range;
    } cases[] = {
        {&place, 3, kMsgMoveData, kSpDirRight, at},
        {&place, 4, kMsgCopyData, kSpDirRight, at},
        {&onBorder, 17, kMsgCopyData, kSpDirBottom, T3DRange::Of(1, 7, 1, kSpEndLine, 8, 2)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Empties the queue first, or First() below would find the message of the case before.
        app->MsgDispatcher()->FlushQueue();
        EXPECT_EQ(Drop(*c.place, c.kind, drag.Get()), 0);
        TMsgQueueElement* posted = app->MsgDispatcher()->MainQueue()->First();
        ASSERT_NE(posted, nullptr);
        ASSERT_NE(posted->message, nullptr);
        EXPECT_EQ(posted->message->MessageTag(), c.message);
        // TempRef gives back the reference that the lookup hands out, also when an assertion
        // leaves the test early.
        TempRef<TValue> dragged(posted->message->LookupElement(kElemContTarget));
        ASSERT_TRUE(dragged && TToken::IsToken(dragged.Get()));
        // The first star follows the pointer Verify returns; the second asks the token for the
        // object it names.
        EXPECT_EQ(**TToken::Verify(dragged.Get()), carried.Get());
        TempRef<TValue> into(posted->message->LookupElement(kElemDropPlace));
        ASSERT_TRUE(into && TToken::IsToken(into.Get()));
        const TToken* intoToken = TToken::Verify(into.Get());
        EXPECT_EQ(**intoToken, sheet);
        const TValue* part = intoToken->PartCode();
        ASSERT_NE(part, nullptr);
        // A range part and a border part both arrive as this one part type with a plain T3DRange
        // inside, the form that the selecting test above feeds back to the sheet.
        EXPECT_EQ(part->typeId, kPartSpDropPlace);
        // The size is asserted before the copy, so memcpy can't read past the end of the part's
        // bytes.
        ASSERT_EQ(part->size, static_cast<int16_t>(sizeof(T3DRange)));
        T3DRange got;
        std::memcpy(&got, reinterpret_cast<const void*>(part->payload), sizeof got);
        EXPECT_EQ(got, c.range);
        TempRef<TValue> direction(posted->message->LookupElement(kElemMoveDirection));
        ASSERT_TRUE(direction);
        EXPECT_EQ(direction->GetTag(), c.direction);
    }
    // The last case's message is still queued with its tokens of the sheet and the selection, so
    // it is flushed before the threads and the program go.
    app->MsgDispatcher()->FlushQueue();
    loom->KillThreads();
    app->Release();
    loom->Release();
}

TEST_F(SpNoticesTest, ATransferReadsTheTextOfTheFirstCellTheTokenNames) {
    const double number = 42;
    TValue v(kTypeDouble, &number, 8, false);
    ASSERT_GT(sheet->SetCellValue({2, 3, 1}, &v), 0);
    // Covers B3:C4, and its first cell, B3, holds 42. The text "42" gives the expected size of 2,
    // while the empty G7 gives 0.
    const TToken cell = RangeToken(sheet, T3DRange::Of(2, 3, 1, 4, 5, 2));
    const TToken empty = RangeToken(sheet, T3DRange::Of(7, 7, 1, 8, 8, 2));
    const struct {
        const TToken* token;
        int32_t kind;
        uint32_t type;
        int32_t answer;
        int32_t size;
    } cases[] = {{&cell, kXferSize, 0x1666840, 0, 2},
                 {&empty, kXferSize, 0x1666840, 0, 0},
                 {&cell, kXferSize, 0x64040, static_cast<int32_t>(0x8009E828), -1},
                 {&cell, kXferSize, 0x4C040, static_cast<int32_t>(0x8009E818), -1},
                 {&cell, kXferStream, 0x1666840, static_cast<int32_t>(0x8009E818), -1},
                 {&cell, kXferWriteStream, 0x1666840, kStatusTypeNotOffered, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TXferRequest request;
        request.kind = c.kind;
        request.type = c.type;
        // No real size is -1, so a refused request, which leaves it alone, differs from an empty
        // cell, which sets it to 0.
        request.size = -1;
        TToken token = *c.token;
        TValue carried(0xAB850, reinterpret_cast<uintptr_t>(&request));
        TMessage ask(0x9E854, nullptr, 0, 2, kElemContTarget, kEncodeCopy,
                     static_cast<TValue*>(&token), 0x9E817, kEncodeCopy, &carried);
        EXPECT_EQ(Outcome(sheet, &ask), c.answer);
        EXPECT_EQ(request.size, c.size);
    }
    // The bytes, cut at the room the request gives.
    char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    TXferRequest copy;
    copy.kind = kXferCopy;
    copy.type = 0x1666840;
    copy.destination = THandle(buffer);
    // One byte less than the text "42" needs: only '4' is copied, the reported size is 1, and the
    // 'x' behind it proves that nothing, not even a closing zero, was written past the room.
    copy.room = 1;
    EXPECT_EQ(sheet->XferRequest(&cell, &copy), 0);
    EXPECT_EQ(copy.size, 1);
    EXPECT_EQ(buffer[0], '4');
    EXPECT_EQ(buffer[1], 'x');
    // Without a block to copy into nothing is copied.
    copy.destination = THandle(nullptr);
    // Room enough for the whole text, so the missing block alone accounts for the size of 0. The
    // request still succeeds.
    copy.room = 8;
    EXPECT_EQ(sheet->XferRequest(&cell, &copy), 0);
    EXPECT_EQ(copy.size, 0);
    EXPECT_EQ(copy.type, 0x1666840u) << "the request keeps the cell-text type";
}

TEST_F(SpNoticesTest, AnExportViewDrawsTheRangeOrTheUsedCellsAsAPicture) {
    const double number = 7;
    TValue v(kTypeDouble, &number, 8, false);
    // The one filled cell is C4, so the used cells are A1:C4 and the cases without a target end at
    // {4, 5}, one past it.
    ASSERT_GT(sheet->SetCellValue({3, 4, 1}, &v), 0);
    const TToken some = RangeToken(sheet, T3DRange::Of(2, 2, 1, 6, 3, 2));
    const TToken wide = RangeToken(sheet, T3DRange::Of(1, 1, 1, kSpEndLine, 3, 2));
    // 20000 points in 16.16 fixed point, which is 1,310,720,000.
    const int64_t kMost = int64_t{20000} << 16;
    const struct {
        const TToken* target;
        uint16_t options;
        T2DCoords start, end;
        // 0x50000 is 5 points in 16.16 fixed point, added to the width of the cells; option 0x8
        // leaves it out.
        Fixed margin;
    } cases[] = {{nullptr, 0, {1, 1}, {4, 5}, 0x50000},
                 {nullptr, 0x8, {1, 1}, {4, 5}, 0},
                 {&some, 0, {2, 2}, {6, 3}, 0x50000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        CObject* made = nullptr;
        TToken target = c.target ? *c.target : TToken();
        // Carries the address of made, through which the sheet hands back the view.
        TValue out(0x65062, reinterpret_cast<uintptr_t>(&made));
        // Without a target the element is left out altogether, not sent as an empty token, and the
        // count drops from 3 to 2. That absence selects the used cells.
        TMessage ask =
            c.target ? TMessage(0x14548C4, nullptr, 0, 3, kElemContTarget, kEncodeCopy,
                                static_cast<TValue*>(&target), 0x14548D7, kEncode32, kTypeInt16,
                                static_cast<uint32_t>(c.options), 0x14548C7, kEncodeCopy, &out)
                     : TMessage(0x14548C4, nullptr, 0, 2, 0x14548D7, kEncode32, kTypeInt16,
                                static_cast<uint32_t>(c.options), 0x14548C7, kEncodeCopy, &out);
        ASSERT_EQ(Outcome(sheet, &ask), 0);
        auto* view = dynamic_cast<COpenSpView*>(made);
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->PictConversion());
        const T2DRange shown = view->VisibleRange();
        EXPECT_EQ((T2DCoords{shown.colStart, shown.rowStart}), c.start);
        EXPECT_EQ((T2DCoords{shown.colEnd, shown.rowEnd}), c.end);
        TRect frame;
        view->SizeInfo(0, &frame);
        // The frame must be as wide as the columns shown plus the margin. For the range from
        // column 2 to 6 that is columns 2 to 5 and 5 points.
        EXPECT_EQ(frame.right - frame.left,
                  static_cast<Fixed>(sheet->CellDistance(c.start.col, c.end.col, false)) +
                      c.margin);
        // The caller owns the view it was given, so each case releases its own.
        made->Release();
    }
    // A range wider than a picture may be is cut where its width is used up.
    CObject* made = nullptr;
    ASSERT_EQ(sheet->AcquireViewForExport(&wide, 0, &made), 0);
    auto* view = static_cast<COpenSpView*>(made);
    const T2DRange shown = view->VisibleRange();
    // The range asked for runs to the last column, so a smaller end shows the cut, and the next
    // check that the columns kept fit into the limit.
    EXPECT_LT(shown.colEnd, kSpEndLine);
    EXPECT_LE(sheet->CellDistance(1, shown.colEnd, false), kMost);
    made->Release();
    // A token of no range is refused.
    made = nullptr;
    const TToken whole(sheet, nullptr);
    // A token of the sheet without a part counts as no range here, unlike a missing token, which
    // stands for the used cells. The out pointer stays null, so there is nothing to release.
    EXPECT_EQ(sheet->AcquireViewForExport(&whole, 0, &made), kStatusSpBadRange);
    EXPECT_EQ(made, nullptr);
}

} // namespace
