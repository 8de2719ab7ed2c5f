// The messages of a sheet as its class record holds them, and how the dispatcher hands their
// parameters, with their defaults, to the handlers; the sheet made by its class tag.
#include "core/kernel/constructor_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/method_table.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "storage/documents/mivo_document.h"

#include "extensions/tests/Spreadsheet/document_sheet_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Messages are sent to a sheet and the tests check what the dispatcher makes of them before a
// handler runs. A test builds a TMessage from tagged elements and passes it to the sheet's
// Message; the dispatcher matches the elements with the parameters registered for that message,
// fills in defaults, and calls the handler or refuses. The sheet is a subclass whose overridden
// handlers only note their arguments, so the tests read the outcome from its fields. Other tests
// skip the sending and compare the registered records with the message table and with literal
// values.
constexpr uint32_t kElemDirect = 0x3B017;

// A sheet that notes the parameters its pending edits receive.
class TNotingSheet final : public CSpContents {
public:
    using CSpContents::CSpContents;
    // Stands in for the real handler and does not call it, so a status of 0 shows only that the
    // dispatcher got this far, not that any data was set.
    int32_t SetDataFromTransfer(TMessage*, uint32_t kind, const TValue*, void* transfer,
                                TValue* result, bool, CObject*, CObject*, bool) override {
        ++calls;
        seenKind = kind;
        seenTransfer = transfer;
        seenResult = result;
        return 0;
    }
    // The four flags, the ranges and the key list are dropped; a test that needs them has to note
    // them here first.
    int32_t SortArea(TMessage*, const TValue*, bool, bool, bool, bool, const TValue*,
                     uint32_t direction, uint32_t, int16_t keys, const TValue*) override {
        ++calls;
        seenDirection = direction;
        seenKeys = keys;
        return 0;
    }
    int32_t FillDownMsg(TMessage*, const TValue*, uint32_t direction, const TValue*, uint32_t kind,
                        const TValue*, const TValue*, uint32_t, bool trend,
                        bool keepFormats) override {
        ++calls;
        seenDirection = direction;
        seenKind = kind;
        seenTrend = trend;
        seenKeep = keepFormats;
        return 0;
    }
    // One counter for all three handlers, and nothing resets it, so a test that sends several
    // messages expects the running total.
    int calls = 0;
    uint32_t seenKind = 0;
    uint32_t seenDirection = 0;
    int16_t seenKeys = 0;
    // Both start false because the defaults expected for them are true; a handler that was not
    // reached cannot pass for one that got its defaults.
    bool seenTrend = false;
    bool seenKeep = false;
    void* seenTransfer = nullptr;
    // Starts as a non-null marker, so that a null seen later proves the handler was called with
    // null. It must not be dereferenced.
    TValue* seenResult = reinterpret_cast<TValue*>(1);
};

// Running on TNotingSheet lets the tests read the noted arguments through the sheet, while
// messages it does not override still reach the handlers of CSpContents.
class SpMessageTableTest : public TDocumentSheetTest<TNotingSheet> {
protected:
    // The parameters the class record holds for the message, or null.
    static const std::vector<TParameterRecord>* Entered(uint32_t tag, int32_t* method = nullptr) {
        // The table pointer can be null or the marker kNoMethodTable; both are ruled out before
        // the lookup, as neither can be searched.
        CMethodTable* table = CSpContents::sClass.methods;
        if (!table || table == kNoMethodTable) return nullptr;
        const int32_t index = table->LookupMethod(tag);
        // Written even when the lookup fails, so a caller should trust the index only if the
        // returned pointer is not null.
        if (method) *method = index;
        return index > 0 ? gMethodList->Parameters(index) : nullptr;
    }
};

// Walks the message table beside the class record. The size and the first and last rows are
// literals, so adding, removing or moving a row at either end means changing them here too.
TEST_F(SpMessageTableTest, TheClassRecordHoldsEveryMessageInOrderWithItsParameters) {
    const auto table = SpContentsMessageTable();
    ASSERT_EQ(table.size(), 42u);
    EXPECT_EQ(table.front().tag, 0x1454894u);
    EXPECT_EQ(std::string(table.front().handler), "RepairValueList");
    EXPECT_EQ(table.back().tag, 0x16450E0u);
    EXPECT_EQ(std::string(table.back().handler), "FillDownMsg");
    // Method indexes that count as found start above 0, so the first row passes the order check as
    // well.
    int32_t previous = 0;
    for (const TSpMessageRow& row : table) {
        SCOPED_TRACE(row.handler);
        int32_t method = 0;
        const std::vector<TParameterRecord>* entered = Entered(row.tag, &method);
        ASSERT_NE(entered, nullptr);
        // Registered in the order of the table.
        EXPECT_GT(method, previous);
        // The comparison is strict, so two rows that resolved to the same method would fail, not
        // just rows out of order.
        previous = method;
        // Has to stop the test on failure: the loop below reads entry i + 1, which a shorter list
        // would not have.
        ASSERT_EQ(entered->size(), row.parameters.size() + 1);
        // The handler receives the message first.
        EXPECT_EQ((*entered)[0].paramTag, kParamMessage);
        for (size_t i = 0; i < row.parameters.size(); ++i) {
            SCOPED_TRACE(i);
            const TSpMessageParam& want = row.parameters[i];
            const TParameterRecord& got = (*entered)[i + 1];
            EXPECT_EQ(got.paramTag, want.tag);
            EXPECT_EQ(got.typeId, want.type);
            EXPECT_EQ(got.paramFlags, want.flags);
            EXPECT_EQ(got.size, want.size);
            EXPECT_EQ(got.defaultValue, want.defaultValue);
            // Sizes follow the types; only the result element carries the result flag.
            const int16_t size = want.type == kSpParamBool ? 1
                                 : want.type == kSpParamInt16 || want.type == kSpParamUInt16 ||
                                         want.type == kSpParamShort
                                     ? 2
                                     : 4;
            EXPECT_EQ(got.size, size);
            // Compares two truths, so it fails both for a result element without the flag and for
            // another element that has it.
            EXPECT_EQ((got.paramFlags & kSpParamResult) != 0, want.tag == kElemResult);
            EXPECT_EQ(got.paramFlags & ~(kSpParamResult | kSpParamOptional), 0);
        }
    }
}

// Parameters the table fixes by hand: (message, position after the message, tag, type, flags,
// size, default).
struct TFixedParam {
    uint32_t message;
    // Also the index into the registered list, where 0 is the message itself; the first real
    // parameter is therefore 1.
    size_t position;
    uint32_t tag;
    uint32_t type;
    uint16_t flags;
    int16_t size;
    int32_t defaultValue;
};

// Flag 0x1 marks a result and 0x2 an optional parameter, so 0x3 is a result that may be left out.
// Element 0x7D067 shows both forms: required in message 0x7D024, optional in 0x7D1B4.
const TFixedParam kFixedParams[] = {
    {0x7D024, 3, 0x7D067, 0x10, 0x1, 4, 0},
    {0x7D1B4, 1, 0x7D167, 0x3E800, 0, 4, 0},
    {0x7D1B4, 4, 0x7D067, 0x10, 0x3, 4, 0},
    {0x1668810, 2, 0x16688A7, 0x360C0, 0x2, 1, 0},
    {0x1668810, 7, 0x1668827, 0x8D000, 0x2, 4, 0x726F7757},
    {0x1668810, 9, 0x1668847, 0x3B880, 0x2, 2, 1},
    {0x16450E0, 2, 0x1645237, 0x8D000, 0x2, 4, 0x626F7474},
    {0x16450E0, 4, 0x1645247, 0x8D000, 0x2, 4, 0x66644175},
    {0x16450E0, 8, 0x1645287, 0x360C0, 0x2, 1, 1},
    {0x16450E0, 9, 0x1645297, 0x360C0, 0x2, 1, 1},
    {0x1451A24, 2, 0x1451907, 0x45080, 0x2, 2, 0},
    {0x1488014, 6, 0x1488047, 0xE3861, 0, 4, 0},
    {0x1451864, 6, 0x1451887, 0x65062, 0, 4, 0},
    {0x1452014, 1, 0x1452037, 0x147B000, 0x2, 4, 0},
    {0x7D1A4, 10, 0x7D297, 0x360C0, 0x2, 1, 0},
};

// The test above compares the record with the table it comes from, so a wrong value in the table
// would agree with itself. These literals catch that.
TEST_F(SpMessageTableTest, TheParametersTheTableFixesByHand) {
    for (const TFixedParam& want : kFixedParams) {
        SCOPED_TRACE(std::to_string(want.message) + " " + std::to_string(want.position));
        const std::vector<TParameterRecord>* entered = Entered(want.message);
        ASSERT_NE(entered, nullptr);
        ASSERT_GT(entered->size(), want.position);
        const TParameterRecord& got = (*entered)[want.position];
        EXPECT_EQ(got.paramTag, want.tag);
        EXPECT_EQ(got.typeId, want.type);
        EXPECT_EQ(got.paramFlags, want.flags);
        EXPECT_EQ(got.size, want.size);
        EXPECT_EQ(got.defaultValue, want.defaultValue);
    }
}

// The same request is sent without and with a result element. The first is refused and no result
// is added to the message; the second supplies an empty value, which is enough to be handled.
TEST_F(SpMessageTableTest, GetDataWithoutItsResultIsRefusedByTheDispatcher) {
    TToken whole(sheet, nullptr);
    // The number after the third argument counts the elements that follow. An element with
    // kEncodeCopy takes three arguments, one with kEncode32 four, because its type is given too;
    // count and list must change together.
    TMessage bare(0x7D024, nullptr, 0, 1, kElemDirect, kEncodeCopy, static_cast<TValue*>(&whole));
    EXPECT_EQ(sheet->Message(&bare), kStatusNotHandled);
    EXPECT_FALSE(TempRef<TValue>(bare.LookupElement(kElemResult)));
    TValue empty;
    TMessage asked(0x7D024, nullptr, 0, 2, kElemDirect, kEncodeCopy, static_cast<TValue*>(&whole),
                   kElemResult, kEncodeCopy, &empty);
    EXPECT_EQ(sheet->Message(&asked), 0);
    EXPECT_TRUE(TempRef<TValue>(asked.LookupElement(kElemResult)));
}

TEST_F(SpMessageTableTest, SetDataFromTransferRunsWithoutAResult) {
    TToken whole(sheet, nullptr);
    // Only the address matters: the handler notes the pointer and never reads through it.
    int transfer = 0;
    TValue carried(kSpParamTransferPtr, reinterpret_cast<uintptr_t>(&transfer));
    TMessage m(kMsgSpSetDataFromTransfer, nullptr, 0, 3, 0x7D167, kEncode32, kTypeTag, 0x50415354u,
               kElemDirect, kEncodeCopy, static_cast<TValue*>(&whole), 0x7D257, kEncodeCopy,
               &carried);
    EXPECT_EQ(sheet->Message(&m), 0);
    EXPECT_EQ(sheet->calls, 1);
    EXPECT_EQ(sheet->seenKind, 0x50415354u);
    EXPECT_EQ(sheet->seenTransfer, &transfer);
    // The field started non-null, so this shows that null is what the handler receives for a
    // result left out.
    EXPECT_EQ(sheet->seenResult, nullptr);
    // Without the transfer, which is required, the handler is not called.
    TMessage noTransfer(kMsgSpSetDataFromTransfer, nullptr, 0, 2, 0x7D167, kEncode32, kTypeTag, 1u,
                        kElemDirect, kEncodeCopy, static_cast<TValue*>(&whole));
    EXPECT_EQ(sheet->Message(&noTransfer), kStatusNotHandled);
    // The count is still 1 from the first message, so the refusal came before the handler.
    EXPECT_EQ(sheet->calls, 1);
}

// Each message first carries only its required element, so the other noted values can come only
// from the registered defaults.
TEST_F(SpMessageTableTest, FillDownAndSortTakeTheirDefaults) {
    TToken whole(sheet, nullptr);
    TMessage fill(kMsgSpFillDown, nullptr, 0, 1, kElemDirect, kEncodeCopy,
                  static_cast<TValue*>(&whole));
    EXPECT_EQ(sheet->Message(&fill), 0);
    EXPECT_EQ(sheet->seenDirection, static_cast<uint32_t>(kSpFillToBottom));
    EXPECT_EQ(sheet->seenKind, static_cast<uint32_t>(kSpFillAutomatic));
    EXPECT_TRUE(sheet->seenTrend);
    EXPECT_TRUE(sheet->seenKeep);
    // A given kind wins over the default.
    TMessage dated(kMsgSpFillDown, nullptr, 0, 2, kElemDirect, kEncodeCopy,
                   static_cast<TValue*>(&whole), 0x1645247, kEncode32, kSpParamEnum, 0x66644461u);
    EXPECT_EQ(sheet->Message(&dated), 0);
    EXPECT_EQ(sheet->seenKind, 0x66644461u);
    TMessage sort(kMsgSpSortArea, nullptr, 0, 1, kElemDirect, kEncodeCopy,
                  static_cast<TValue*>(&whole));
    EXPECT_EQ(sheet->Message(&sort), 0);
    EXPECT_EQ(sheet->seenDirection, static_cast<uint32_t>(kSpSortByRows));
    EXPECT_EQ(sheet->seenKeys, 1);
    // Two fills and one sort, each handled exactly once.
    EXPECT_EQ(sheet->calls, 3);
}

// A query is answered with 0 even though carrying out the same message is then refused, so a
// successful query does not promise that the move will work.
TEST_F(SpMessageTableTest, MovingTheChainOffsetNeedsASheetSelection) {
    for (const uint32_t tag : {kMsgSpMoveOffSetOne, kMsgSpMoveOffSetFive, kMsgSpMoveOffSetEight}) {
        SCOPED_TRACE(tag);
        TMessage query(tag, nullptr);
        query.MakeQuery();
        EXPECT_EQ(sheet->Message(&query), 0);
        TMessage move(tag, nullptr);
        EXPECT_EQ(sheet->Message(&move), kStatusNotHandled);
    }
}

TEST_F(SpMessageTableTest, StructuralEditsNeedCellsAndMissingElementsAreRefused) {
    // An insertion into the component itself (a token without cells) names no cells.
    TToken whole(sheet, nullptr);
    TMessage insert(0x16450A4, nullptr, 0, 1, kElemDirect, kEncodeCopy,
                    static_cast<TValue*>(&whole));
    // A different status from the one below: here the elements satisfy the dispatcher, and the
    // refusal is about the address they name.
    EXPECT_EQ(sheet->Message(&insert), kStatusSpBadAddress);
    // A message of the table whose required element is missing is refused too.
    TMessage resize(0x1645014, nullptr, 0, 1, kElemDirect, kEncodeCopy,
                    static_cast<TValue*>(&whole));
    EXPECT_EQ(sheet->Message(&resize), kStatusNotHandled);
}

// Goes through the constructor list instead of the fixture's sheet, so the object is a plain
// CSpContents, as the check of its class record shows.
TEST_F(SpMessageTableTest, ASheetIsMadeByItsClassTag) {
    TValue owner(kTypeSpConstructOwner, reinterpret_cast<uintptr_t>(document));
    TMessage make(kCSpContentsClassTag, nullptr, 0, 2, kElemSpConstructOwner, kEncodeCopy, &owner,
                  kElemSpConstructIndex, kEncode32, kSpParamIndex, 0u);
    CObject* made = gConstructorList->Construct(&make);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(CObject::IsA(made, kCSpContentsClassTag));
    EXPECT_EQ(made->Class(), &CSpContents::sClass);
    // The test owns the object that Construct returned and has to release it.
    made->Release();
    // Both parameters are required.
    const std::vector<TParameterRecord>* p =
        gConstructorList->Parameters(gConstructorList->FindConstructor(kCSpContentsClassTag));
    ASSERT_NE(p, nullptr);
    // Just the two parameters: unlike a method's list, a constructor's has no leading entry for
    // the message.
    ASSERT_EQ(p->size(), 2u);
    EXPECT_EQ((*p)[0].paramTag, kElemSpConstructOwner);
    EXPECT_EQ((*p)[0].typeId, kTypeSpConstructOwner);
    EXPECT_EQ((*p)[1].paramTag, kElemSpConstructIndex);
    EXPECT_EQ((*p)[1].typeId, kSpParamIndex);
    for (const TParameterRecord& r : *p) {
        // No flag at all means neither optional nor a result, so both elements must be in the
        // message.
        EXPECT_EQ(r.paramFlags, 0);
        EXPECT_EQ(r.size, 4);
    }
}

} // namespace
