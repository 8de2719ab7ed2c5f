// Feeds bytes to a sheet read from its cluster, as a document's stored sheet reaches it: its
// persistent fields, and through them the value tree with the cell records, the reference list
// and the planes. The first byte picks the byte order (bit 0: high byte first) and the form:
//   bit 1 clear: the rest is the whole cluster value;
//   bit 1 set:   the stored form of a filled sheet (with a range name when the high four bits
//                are 5; turned high byte first when bit 0 is set),
//                with the rest written over it: two bytes give the offset (modulo the form's
//                length) and the bytes from the fourth on overwrite it there, lengthening it when
//                they run past its end; with bit 2 the form is cut at the offset instead.
// With the high four bits 6 the form is that of a selection of the sheet with three ranges
// instead, patched or cut the same way; what reads keeps its ranges inside the sheet and its
// current range among them, takes a new range, and reads back the same when written again.
// With bit 3 the rest drives the sheet's messages instead: each step picks a registered message
// by one byte and, one byte per parameter, whether the parameter is given and its value (a
// number, or a token of the sheet with a range of the bytes); pointers are given as pointers to
// objects of their kind, or not at all. Every answer is a status, never a crash.
// Whatever reads must be usable: every cell the tree yields reads and resolves again and keeps
// its address, every reference entry and the range name resolve, every name lists a text, a
// move of cells (chosen by the input's last bytes) keeps every reference inside the sheet or
// marks it invalid and its undo record gives every reference back, a value set into a cell
// reads back, and the sheet written again reads back with the same cells.
#include "calc/formula/formula_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/number_text/arithmetic.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "core/tests/cluster_byte_order.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "extensions/Spreadsheet/contents/sort_sp_undoer.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "storage/item_addresses/address.h"
#include "extensions/Spreadsheet/contents/sp_undo_group.h"
#include "extensions/Spreadsheet/contents/undo_sp.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/name_dict.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/model/border_matrix.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/tests/Spreadsheet/sheet_byte_order.h"
#include "extensions/tests/Spreadsheet/sheet_cluster.h"
#include "fuzz/fuzz_kernel.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

using cluster_byte_order::Bytes;

constexpr int kMostCells = 4096;
constexpr int32_t kMostReferences = 512;
// The high four bits of the first byte that choose the form with a range name, and the form of
// a selection.
constexpr int kNamedForm = 0x5;
constexpr int kSelectionForm = 0x6;

// A memory container with its document, and one cluster whose head is a sheet.
class TSheetCluster {
public:
    TSheetCluster() : container(new CMemoryClusterStore), document(new CMivoDocument) {
        container->SetDocument(document);
        document->SetCurrentDocuFormat(kSpCurrentRecordFormat);
    }
    ~TSheetCluster() {
        DropSelection();
        cluster.DisposeClusterObjects();
        cluster = RClusterItem();
        container->Release();
        document->Release();
    }
    TSheetCluster(const TSheetCluster&) = delete;
    TSheetCluster& operator=(const TSheetCluster&) = delete;

    CSpContents* NewSheet() { return NewSheetCluster(container, &cluster); }
    // The head written again, low byte first: its stored bytes.
    Bytes Written(CObject* head) {
        head->SetClusterDirty();
        cluster.Item().Record()->SetByteOrder(false);
        gClassList->FlattenCluster(&cluster);
        const RItem item = cluster.Item();
        Bytes b(static_cast<size_t>(item.Size()));
        item.Record()->Read(0, b.data(), static_cast<int32_t>(b.size()));
        return b;
    }
    // The sheet read from the bytes, or null when the read refused them or gave another head.
    CSpContents* Read(const Bytes& stored, bool highByteFirst) {
        cluster.DisposeClusterObjects();
        C3DimTree::InvalidateCache();
        cluster.Item().Record()->SetSize(0, 0);
        cluster.Item().Record()->Write(0, stored.data(), static_cast<int32_t>(stored.size()));
        cluster.Item().Record()->SetByteOrder(highByteFirst);
        CObject* head = nullptr;
        try {
            head = *cluster;
        } catch (CException* e) {
            e->Release();
            return nullptr;
        }
        return CObject::IsA(head, kCSpContentsClassTag) ? static_cast<CSpContents*>(head) : nullptr;
    }
    CDocuClassList* Dictionary() { return container->DocuClassList(); }

    // A selection of the sheet as the head of a cluster of its own.
    CSpSelection* NewSelection(CSpContents* sheet) {
        CObject* placeholder = nullptr;
        selection = RClusterItem(container, &placeholder, kCSpSelectionClassTag, 1);
        auto* s = new CSpSelection(sheet, 1, nullptr, 0, nullptr, placeholder);
        selection.SetClusterHead(s, &placeholder);
        s->Release();
        return s;
    }
    Bytes WrittenSelection(CObject* head) {
        head->SetClusterDirty();
        selection.Item().Record()->SetByteOrder(false);
        gClassList->FlattenCluster(&selection);
        const RItem item = selection.Item();
        Bytes b(static_cast<size_t>(item.Size()));
        item.Record()->Read(0, b.data(), static_cast<int32_t>(b.size()));
        return b;
    }
    CSpSelection* ReadSelection(const Bytes& stored, bool highByteFirst) {
        selection.DisposeClusterObjects();
        selection.Item().Record()->SetSize(0, 0);
        selection.Item().Record()->Write(0, stored.data(), static_cast<int32_t>(stored.size()));
        selection.Item().Record()->SetByteOrder(highByteFirst);
        CObject* head = nullptr;
        try {
            head = *selection;
        } catch (CException* e) {
            e->Release();
            return nullptr;
        }
        return CObject::IsA(head, kCSpSelectionClassTag) ? static_cast<CSpSelection*>(head)
                                                         : nullptr;
    }
    void DropSelection() {
        selection.DisposeClusterObjects();
        selection = RClusterItem();
    }

private:
    CMemoryClusterStore* container;
    CMivoDocument* document;
    RClusterItem cluster;
    RClusterItem selection;
};

// Cells of every kind in two planes, a flag, three planes, a reference entry, cell styles, fills
// and borders; with `named`, a range name too.
void Fill(CSpContents* sheet, bool named) {
    const double number = 12.5, day = 40000;
    TValue values[] = {TValue(kTypeDouble, &number, 8, false),
                       TValue(kTypeDateTime, &day, 8, false), TValue(kTypeCalcError, 0x800B8848u),
                       TValue(kTypeUnicodeText, u"ab\tc", 8, false)};
    const T3DCoords cells[] = {{1, 1, 1}, {3, 2, 1}, {1, 1, 2}, {2, 1, 1}};
    for (size_t i = 0; i < 4; ++i)
        sheet->SetCellValue(cells[i], &values[i]);
    sheet->SetSpreadsheetFlag(0x2, true);
    sheet->SetLastPlane(3, true);
    TRefRange ref;
    ref.InitFrom(T3DRange::Of(1, 1, 1, 2, 3, 2));
    sheet->ReferenceList()->AddReference(ref);
    // Cell styles over two planes and a whole column, one standing over the other.
    if (CSpMatrixCellStyleList* styles = sheet->CellStyleMatrixList()) {
        TCellStyle wrap;
        wrap.flags = kStyleWrap;
        TCellStyle locked;
        locked.charStyle = 1;
        locked.flags = kStyleContentsProtected;
        styles->SetRangeStyle(T3DRange::Of(2, 2, 1, 4, 4, 3), wrap);
        styles->SetRangeStyle(T3DRange::Of(3, 1, 1, 4, 16001, 2), locked);
    }
    // Fills of a block over two planes and of a whole row.
    sheet->CreateBgMatrixList(0);
    if (CSpMatrixBgStyleList* fills = sheet->BackgroundMatrixList()) {
        fills->SetRangeBackground(T3DRange::Of(1, 2, 1, 3, 5, 3), 2);
        fills->SetRangeBackground(T3DRange::Of(1, 7, 1, 16001, 8, 2), 3);
    }
    // Borders around a block and along a whole column.
    sheet->CreateMatrixBorderMgr(2);
    if (CSpMatrixBorderMgr* borders = sheet->BorderMatrixMgr()) {
        TValue on(kTypeEnumeration, kBorderOn);
        borders->ApplyBorders(kPropBorderOnOff, {T3DRange::Of(2, 2, 1, 4, 5, 2)}, &on,
                              kBorderSideOutline, 0, true, nullptr);
        borders->ApplyBorders(kPropBorderOnOff, {T3DRange::Of(5, 1, 1, 6, 16001, 2)}, &on,
                              kBorderSideLeft, 0, true, nullptr);
    }
    if (!named) return;
    TRefRange name;
    name.InitFrom(T3DRange::Of(2, 2, 1, 4, 4, 2));
    sheet->CreateMarker(name, CStr(u"Sales"));
}

// What a sheet that read holds: its cells by index with their kinds.
struct TCellSeen {
    int32_t index;
    T3DCoords at;
    uint16_t kind;
};

std::vector<TCellSeen> Exercise(CSpContents* sheet) {
    std::vector<TCellSeen> seen;
    if (sheet->PlaneCount() < 1 || sheet->PlaneCount() > 16000) __builtin_trap();
    if (CSpValueTree* tree = sheet->Tree()) {
        TSPVRIterator cells(tree, &gMaxRangeSp);
        int32_t index = 0;
        T3DCoords at;
        while (cells.PlusPlus(index, nullptr, &at) && static_cast<int>(seen.size()) < kMostCells) {
            TExtendedDataParams record;
            sheet->GetCellViaIndex(index, &record);
            TValue value;
            sheet->Data2Value(&record, &value, false);
            seen.push_back({index, at, record.Kind()});
            FreeExtendedData(&record);
            TValue cell;
            sheet->GetCell(at, &cell);
            T3DCoords back;
            if (sheet->ResolveIndex(index, &back) == kRefKindCell && !(back == at))
                __builtin_trap();
            if (sheet->GetValueIndex(at) != index) __builtin_trap();
        }
    }
    if (CSpReferenceList* references = sheet->ReferenceList()) {
        const int32_t count = references->ElementCount();
        for (int32_t i = 1; i <= count && i <= kMostReferences; ++i) {
            TRefRange ref;
            sheet->ResolveAddressData(kAddrReference | static_cast<uint32_t>(i), &ref);
        }
    }
    TRefRange print;
    sheet->ResolveAddressData(sheet->PrintRange(), &print);
    TRefRange named;
    sheet->ResolveOrCreateName(CStr(u"Sales"), &named);
    if (CSpNameDict* names = sheet->NameDict(false)) {
        for (int32_t i = 1; i <= names->Count() && i <= kMostReferences; ++i) {
            if (!names->ElementValid(i)) continue;
            CStr text;
            names->NameText(i, (i & 1) != 0, &text);
            if (text.IsEmpty()) __builtin_trap();
        }
    }
    return seen;
}

// The references in force, entry by entry (an entry not in use reads as all zero).
std::vector<TRefRange> References(CSpContents* sheet) {
    std::vector<TRefRange> all;
    CSpReferenceList* list = sheet->ReferenceList();
    const int32_t count = list ? std::min(list->ElementCount(), kMostReferences) : 0;
    for (int32_t i = 1; i <= count; ++i) {
        TRefRange ref;
        std::memset(static_cast<void*>(&ref), 0, sizeof ref);
        list->GetAt(i, &ref);
        all.push_back(ref);
    }
    return all;
}

// Moves a block of cells by an offset the bytes give, inside an undo record: every changed
// reference stays inside the sheet or becomes invalid, and undo gives every entry back.
void MoveReferences(CSpContents* sheet, const uint8_t* tail) {
    CSpReferenceList* list = sheet->ReferenceList();
    if (!list) return;
    const auto line = [](uint8_t b) { return static_cast<int16_t>(1 + b % 40); };
    const int16_t c = line(tail[0]), r = line(tail[1]);
    const T3DRange block =
        (tail[2] & 1)
            ? T3DRange::Of(c, kSpWholeStart, 1, kSpEndLine, kSpWholeEnd, 2)
            : T3DRange::Of(c, r, 1, static_cast<int16_t>(c + 3), static_cast<int16_t>(r + 3), 2);
    const T3DCoords offset(static_cast<int16_t>(static_cast<int8_t>(tail[3]) % 8),
                           static_cast<int16_t>((tail[2] >> 1) % 5 - 2), 0);
    const std::vector<TRefRange> before = References(sheet);
    CUndoSp* record = new CUndoSp(sheet);
    {
        TSafeSpUndoGroup edit(sheet, 0);
        edit.Begin(kSpActionMove, record);
        list->ChangeRefRanges(block, offset, (tail[2] & 0x40) != 0);
        edit.Detach();
    }
    const std::vector<TRefRange> moved = References(sheet);
    for (size_t i = 0; i < moved.size() && i < before.size(); ++i) {
        const bool changed = std::memcmp(&moved[i], &before[i], sizeof(TRefRange)) != 0;
        if (changed && moved[i].RefKind() != kRefKindInvalid && !moved[i].range.ValidCoordinates())
            __builtin_trap();
    }
    record->UndoRedo();
    // A reference that was only displaced comes back with the undo of the cells' move; every
    // one that was resized or broken comes back from the record.
    const std::vector<TRefRange> undone = References(sheet);
    if (undone.size() != before.size()) __builtin_trap();
    for (size_t i = 0; i < before.size(); ++i) {
        bool reshaped = moved[i].RefKind() != before[i].RefKind();
        for (int d = kSpColumns; d <= kSpPlanes; ++d)
            reshaped = reshaped || moved[i].range.Width(d) != before[i].range.Width(d);
        if (reshaped && std::memcmp(&undone[i], &before[i], sizeof(TRefRange)) != 0)
            __builtin_trap();
    }
    record->UndoRedo();
    record->Release();
}

Bytes Patched(Bytes form, const uint8_t* data, size_t size, bool cut) {
    if (size < 2 || form.empty()) return form;
    const size_t at = static_cast<size_t>(data[0] | data[1] << 8) % form.size();
    if (cut) {
        form.resize(at);
        return form;
    }
    for (size_t i = 2; i < size; ++i) {
        const size_t to = at + i - 2;
        if (to < form.size())
            form[to] = data[i];
        else
            form.push_back(data[i]);
    }
    return form;
}

// Takes bytes from the front of the input; 0 when none are left.
struct TBytes {
    const uint8_t* data;
    size_t size;
    uint8_t Next() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    uint32_t Word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w = w << 8 | Next();
        return w;
    }
};

// The places pointer parameters point at, fresh for each message.
struct TPointees {
    TAddress address;
    T3DRange range;
    TPoint point;
    uint8_t flag = 0;
    int16_t number = 0;
    TToken token;
    CObject* view = nullptr;
    void* iterator = nullptr;
};

// The value of a parameter drawn from the bytes, or false when the parameter is left out.
bool ParameterValue(const TSpMessageParam& p, CSpContents* sheet, TBytes& in, TPointees& at,
                    TValue* out) {
    const uint8_t choice = in.Next();
    if (choice & 1) return false;
    const auto pointer = [&](void* where) {
        *out = TValue(p.type, reinterpret_cast<uintptr_t>(where));
        return true;
    };
    switch (p.type) {
    case kSpParamElement: {
        if ((choice & 6) == 6) {
            // A list of key records, as the sort takes them: a range and an order each.
            TValueList list(false);
            for (int k = in.Next() % 4; k > 0; --k) {
                TRecord record(kTypeRecord);
                const T3DRange key = T3DRange::Of(
                    static_cast<int16_t>(in.Next() % 40), static_cast<int16_t>(in.Next() % 40), 1,
                    static_cast<int16_t>(in.Next() % 60), static_cast<int16_t>(in.Next() % 60), 2);
                TValue range(kTypeT3DRange, &key, sizeof key, false);
                if (in.Next() & 1) record.AddElement(kElemSortKey, &range, true);
                TValue order(kTypeEnumeration, in.Word());
                record.AddElement(kElemSortOrder, &order, true);
                list.AddElement(&record, true);
            }
            out->Set(&list, true);
            return true;
        }
        if (choice & 2) {
            *out = TValue(kTypeInt32, in.Word());
            return true;
        }
        const T3DRange r =
            T3DRange::Of(static_cast<int16_t>(in.Next() % 40), static_cast<int16_t>(in.Next() % 40),
                         static_cast<int16_t>(in.Next() % 4), static_cast<int16_t>(in.Next() % 60),
                         static_cast<int16_t>(in.Next() % 60), static_cast<int16_t>(in.Next() % 5));
        auto* part = new TValue(kTypeT3DRange, &r, sizeof r, false);
        *out = TToken(sheet, part);
        part->Release();
        return true;
    }
    case kSpParamAddressPtr:
        return pointer(&at.address);
    case kSpParam3DRangePtr:
        return pointer(&at.range);
    case kSpParamPointPtr:
        return pointer(&at.point);
    case kSpParamBoolPtr:
        return pointer(&at.flag);
    case kSpParamShortPtr:
        return pointer(&at.number);
    case kSpParamTokenPtr:
        return pointer(&at.token);
    case kSpParamViewOut:
        return pointer(&at.view);
    case kSpParamIteratorOut:
        return pointer(&at.iterator);
    case kSpParamInt16:
    case kSpParamUInt16:
    case kSpParamShort:
        *out = TValue(p.type, in.Word() & 0xFFFF);
        return true;
    case kSpParamBool:
        *out = TValue(p.type, in.Next() & 1u);
        return true;
    case kSpParamEnum:
    case kSpParamTag:
    case kSpParamIndex:
    case kSpParamAddressData:
        *out = TValue(p.type, in.Word());
        return true;
    default:
        // Objects that the dispatcher hands over (views, windows, selections, transfers) are
        // left out: their senders own them.
        return false;
    }
}

void SendMessages(CSpContents* sheet, TBytes in) {
    const auto table = SpContentsMessageTable();
    for (int step = 0; step < 64 && in.size > 0; ++step) {
        const TSpMessageRow& row = table[in.Next() % table.size()];
        TMessage message(row.tag, nullptr);
        TPointees at;
        for (const TSpMessageParam& p : row.parameters) {
            TValue value;
            if (ParameterValue(p, sheet, in, at, &value)) message.SetElement(p.tag, &value, true);
        }
        if (in.Next() & 1) message.MakeQuery();
        try {
            sheet->Message(&message);
        } catch (CException* e) {
            e->Release();
        }
        if (at.view) at.view->Release();
    }
}

// What a selection that read must hold: proper ranges inside the sheet, a current range among
// them, an edit cell inside the sheet or none.
void CheckSelection(const CSpSelection* s) {
    for (int32_t i = 1; i <= s->RangeCount(); ++i) {
        T3DRange r;
        s->GetRange(i, &r);
        if (!r.ValidColRowOrRange()) __builtin_trap();
    }
    if (s->CurrentRangeIndex() < 0 || s->CurrentRangeIndex() > s->RangeCount()) __builtin_trap();
    const T3DCoords& cell = s->EditCell();
    if (!cell.IsNull() && (cell.col < 1 || cell.col > 16000 || cell.row < 1 || cell.row > 16000 ||
                           cell.plane < 1 || cell.plane > 16000))
        __builtin_trap();
}

void RunSelection(TSheetCluster& stored, CSpContents* sheet, const uint8_t* data, size_t size,
                  bool highByteFirst, bool cut) {
    CSpSelection* made = stored.NewSelection(sheet);
    made->AddRange(T3DRange::Of(2, 3, 1, 5, 6, 2));
    made->AddRange(T3DRange::Of(8, 1, 1, 9, 16001, 2));
    made->AddRange(T3DRange::Of(32700, 10, 1, 32701, 11, 2));
    Bytes form = stored.WrittenSelection(made);
    if (highByteFirst)
        form = cluster_byte_order::ToHiLo(
            form, stored.Dictionary(), [](uint32_t, uint8_t*, size_t) {}, nullptr,
            [](uint32_t tag, uint8_t* p, size_t n) {
                if (tag != kEntrySpSelRanges) return;
                for (size_t k = 0; k + 2 <= n; k += 2)
                    cluster_byte_order::Reverse(p + k, 2);
            });
    form = Patched(form, data, size, cut);
    CSpSelection* back = stored.ReadSelection(form, highByteFirst);
    if (!back) {
        stored.DropSelection();
        return;
    }
    CheckSelection(back);
    std::vector<T3DRange> ranges;
    for (int32_t i = 1; i <= back->RangeCount(); ++i) {
        T3DRange r;
        back->GetRange(i, &r);
        ranges.push_back(r);
    }
    const int32_t current = back->CurrentRangeIndex();
    // Written again, it reads back the same.
    const Bytes again = stored.WrittenSelection(back);
    CSpSelection* reread = stored.ReadSelection(again, false);
    if (!reread) __builtin_trap();
    CheckSelection(reread);
    if (reread->RangeCount() != static_cast<int32_t>(ranges.size()) ||
        reread->CurrentRangeIndex() != current)
        __builtin_trap();
    for (int32_t i = 1; i <= reread->RangeCount(); ++i) {
        T3DRange r;
        reread->GetRange(i, &r);
        if (!(r == ranges[static_cast<size_t>(i - 1)])) __builtin_trap();
    }
    stored.DropSelection();
}

void Run(const uint8_t* data, size_t size) {
    const bool highByteFirst = data[0] & 1;
    const bool patch = data[0] & 2;
    const bool cut = data[0] & 4;
    const bool named = (data[0] >> 4) == kNamedForm;
    TSheetCluster stored;
    CSpContents* sheet = stored.NewSheet();
    Fill(sheet, named);
    if ((data[0] >> 4) == kSelectionForm) {
        RunSelection(stored, sheet, data + 1, size - 1, highByteFirst, cut);
        return;
    }
    if (data[0] & 8) {
        SendMessages(sheet, TBytes{data + 1, size - 1});
        Exercise(sheet);
        return;
    }
    Bytes form = stored.Written(sheet);
    if (patch) {
        if (highByteFirst) {
            form = SheetToHighByteFirst(form, stored.Dictionary(), nullptr);
        }
        form = Patched(form, data + 1, size - 1, cut);
    } else {
        form.assign(data + 1, data + size);
    }
    CSpContents* back = stored.Read(form, highByteFirst);
    if (!back) return;
    const std::vector<TCellSeen> seen = Exercise(back);
    if (size >= 5) MoveReferences(back, data + size - 4);
    // A value set into a cell reads back.
    const double number = 7.25;
    TValue value(kTypeDouble, &number, 8, false);
    const T3DCoords corner(5, 5, 1);
    const int32_t index = back->SetCellValue(corner, &value);
    // A cell whose stored style types its values as text keeps the number as a text.
    const bool typed = back->CellStyleOf(corner).ValueTypeBits() >= kStyleValueTypeText;
    if (index > 0 && !typed) {
        TExtendedDataParams record;
        back->GetCellViaIndex(index, &record);
        const bool same = record.Kind() == kCellKindDouble && record.Double() == number;
        FreeExtendedData(&record);
        if (!same) __builtin_trap();
    }
    // Written again, it reads back with the same cells and cell styles.
    const T3DCoords styled[] = {{2, 2, 1}, {3, 2, 1}, {3, 9000, 1}, {3, 3, 2}, {5, 5, 3}};
    TCellStyle styles[std::size(styled)];
    for (size_t i = 0; i < std::size(styled); ++i)
        styles[i] = back->CellStyleOf(styled[i]);
    const Bytes again = stored.Written(back);
    CSpContents* reread = stored.Read(again, false);
    if (!reread) __builtin_trap();
    const std::vector<TCellSeen> second = Exercise(reread);
    for (const TCellSeen& c : seen) {
        if (c.at == corner) continue;
        if (reread->GetValueIndex(c.at) != c.index) __builtin_trap();
    }
    if (index > 0 && reread->GetValueIndex(corner) != index) __builtin_trap();
    for (size_t i = 0; i < std::size(styled); ++i)
        if (!(reread->CellStyleOf(styled[i]) == styles[i])) __builtin_trap();
    (void)second;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size == 0 || size > (1u << 20)) return 0;
    try {
        Run(data, size);
    } catch (CException* e) {
        e->Release();
    }
    C3DimTree::InvalidateCache();
    return 0;
}
