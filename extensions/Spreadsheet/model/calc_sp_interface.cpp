/*
 * Lets the formula calculator work on a sheet through numbered data parts: it turns parts into
 * cells, ranges or names, reads and writes their values, and keeps their formula and dependency
 * indexes. Most methods first pass a part through Reference or CellOf, which decode its form bits
 * and index against the sheet's value tree, reference list or reference administration. Text and
 * descriptors become parts through AnalyzeText and DescToDataPart, and go back through
 * DataPartToDesc and CreateText. During a recalculation GetCalcValue supplies operands,
 * ProjectValue narrows ranges and SetFormulaValue stores results. A per-thread stack of row scopes
 * can redirect reads to a current row, and the exchange object, when set, drives how references
 * are rewritten after cells move.
 */
#include "extensions/Spreadsheet/model/calc_sp_interface.h"

#include "calc/formula/formula_list.h"
#include "calc/formula/formula_parser.h"
#include "calc/functions/function_group.h"
#include "calc/functions/function_group_list.h"
#include "calc/parser/scanner_operator_table.h"
#include "calc/interpreter/interpreter.h"
#include "calc/reference/reference_desc.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/name_dict.h"
#include "extensions/Spreadsheet/model/range_dep_list.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/model/sheet_range_value.h"
#include "extensions/Spreadsheet/model/sp_exchange_list.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/parser/sp_ref_parser.h"
#include "extensions/Spreadsheet/parser/sp_ref_text.h"
#include "extensions/Spreadsheet/sp_reference_desc.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/threads/semaphore.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"
#include "word/small_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

// Links this class's tag to that of its base and to the function that enters it, with its object
// size, in the global class list.
TClass CCalcSpInterface::sClass(kCCalcSpInterfaceClassTag, kCCalcInterfaceClassTag, 0,
                                &CCalcSpInterface::RegisterClass);

void CCalcSpInterface::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CCalcSpInterface), nullptr);
}

namespace {

// Parse flags of AnalyzeText: no name lookup.
constexpr uint16_t kAnalyzeNoNames = 0x0020;
// The growth of the array of GetDepReferences.
constexpr int32_t kDepReferenceGrowth = 32;
// CreateText's answer for a named range: the name is the whole text.
constexpr int32_t kTextComplete = 1;
// MakeFormulaList and MakeDepList: give up the list and forget it first.
constexpr uint16_t kReleaseList = 0x0004;
// OwnerFlags: the part is left out of automatic recalculation.
constexpr uint32_t kOwnerNoAutoCalc = 0x0002;

// Relies on the numeric order of the kind values: everything from plain range up to invalid name
// counts as list-based, so a new kind must be placed with care. A cell has to stay outside this
// span.
bool IsRangeKind(uint16_t flags) {
    const uint16_t kind = flags & kSpRefKindMask;
    return kind >= kSpRefFlagRange && kind <= kSpRefFlagInvalidNamed;
}

// Folds the reference kinds into the three descriptor kinds. An invalid reference is treated as a
// cell and an invalid name still as a name, so the name can be found again later; whatever remains
// is a range.
uint32_t DescriptorKindOf(uint16_t flags) {
    switch (flags & kSpRefKindMask) {
    case kSpRefFlagCell:
    case kSpRefFlagInvalid:
        return kSpRefKindCell;
    case kSpRefFlagNamed:
    case kSpRefFlagInvalidNamed:
        return kSpRefKindName;
    default:
        return kSpRefKindRange;
    }
}

// Counts on a normalised copy, so the caller's range keeps its open ends. Ends are exclusive:
// columns 2 to 5, rows 1 to 11 and planes 1 to 2 give 3 * 10 * 1 = 30. A reversed or empty
// dimension makes the whole count 0.
int64_t RangeCellCount(const T3DRange& range) {
    T3DRange r = range;
    r.ValidateColRow();
    int64_t n = 1;
    for (int d = 0; d < 3; ++d)
        n *= std::max(0, r.End(d) - r.Start(d));
    // The product is 64 bits wide because three 16-bit extents multiplied together can exceed 32
    // bits.
    return n;
}

// Writes the null reference operator in the notation of the operator table. The row-column bit is
// masked out first, so both notations ask for the same table; without a table nothing is appended.
void AppendInvalid(uint16_t flags, CStr* text) {
    if (TScannerOperatorTable* table = CFormulaParser::GetOperatorTable(flags & ~kTextRC, 0))
        table->TranslateBackAppend(kOpIdNullReference, 0, text);
}

void Append(const std::u16string& s, CStr* text) {
    text->Concat(s.c_str());
}

// Whether the cell lies inside a merged range without being its anchor (its first cell).
bool CoveredByUnion(CSpContents* sheet, const T3DCoords& cell) {
    CUnionList* unions = sheet->Unions();
    if (!unions) return false;
    // Entries are numbered from 1, and a number that yields no reference is skipped rather than
    // ending the search.
    for (int32_t n = 1; n <= unions->Count(); ++n) {
        TRefRange u;
        if (!unions->GetRefAt(n, &u)) continue;
        T3DRange r = u.range;
        r.ValidateColRow();
        if (r.Contains(cell) &&
            !(cell.col == r.colStart && cell.row == r.rowStart && cell.plane == r.planeStart))
            return true;
    }
    return false;
}

} // namespace

CCalcSpInterface::CCalcSpInterface(CSpContents* sheet_) : CCalcInterface(sheet_), sheet(sheet_) {}

// The release bit belongs to this class and is stripped before the base sees the flags. The
// sheet's item is released and the base's hold on it forgotten first, so that the base does not go
// on with the old list.
void CCalcSpInterface::MakeFormulaList(uint16_t flags) {
    if (flags & kReleaseList) {
        sheet->ReleaseCalcItem(false);
        ForgetFormulaList();
    }
    CCalcInterface::MakeFormulaList(static_cast<uint16_t>(flags & ~kReleaseList));
}

// Same sequence as for the formula list; the argument true picks the dependency item of the sheet
// instead of the formula item.
void CCalcSpInterface::MakeDepList(uint16_t flags) {
    if (flags & kReleaseList) {
        sheet->ReleaseCalcItem(true);
        ForgetDepList();
    }
    CCalcInterface::MakeDepList(static_cast<uint16_t>(flags & ~kReleaseList));
}

// Null when the sheet has no rich text item, or when the object at its head is not a small text;
// the class check is what makes the static cast valid.
IRichTextServer* CCalcSpInterface::RichTextServer() {
    RClusterItem item = sheet->RichTextItem();
    if (item.Item().IsEmpty()) return nullptr;
    CObject* head = *item;
    return CObject::IsA(head, kCSmallTextClassTag) ? static_cast<CSmallText*>(head) : nullptr;
}

// Answers one bit at most: it must be both asked for in the mask and set on the sheet's component.
// Other bits in the mask are answered with 0.
uint32_t CCalcSpInterface::OwnerFlags(uint32_t mask, uint32_t) {
    return (mask & kOwnerNoAutoCalc) && (sheet->ComponentFlags() & kCompFlag20) ? kOwnerNoAutoCalc
                                                                                : 0;
}

// A part that does not resolve to a cell, such as a range, gets format index 0.
int16_t CCalcSpInterface::GetFormatIndex(uint32_t part) {
    T3DCoords cell;
    if (!CellOf(part, &cell)) return 0;
    return sheet->CellStyleOf(cell).numberFormat;
}

uint32_t CCalcSpInterface::DescriptorKind() {
    return kSpReferenceComponent;
}

// Without a calculator service, or with one of another class, the answer is false and texts use
// the other notation.
bool CCalcSpInterface::RCNotation() {
    auto* calculator = dynamic_cast<CCalculator*>(CMivoService::LookupService(kServiceCalculator));
    return calculator && calculator->RCNotation();
}

void CCalcSpInterface::AppendOperatorText(int op, CStr* text) {
    if (TScannerOperatorTable* table = CFormulaParser::GetOperatorTable(0, 0))
        table->TranslateBackAppend(op, 0, text);
}

// The name is fetched into a local string first, so the text stays untouched when the group is
// unknown or has no name for the id.
bool CCalcSpInterface::AppendFunctionName(uint32_t groupId, uint32_t id, CStr* text) {
    CFunctionGroup* group = CFunctionGroupList::MakeStdFunctionGroup(groupId);
    if (!group) return false;
    CStr name;
    if (!group->GetFunctionName(id, &name, 0) || name.IsEmpty()) return false;
    text->Concat(name);
    return true;
}

// ---- resolving data parts ----

bool CCalcSpInterface::Reference(uint32_t part, TRefRange* ref, uint16_t* flags, uint32_t* target) {
    // The form bits of a part say where its index points: a cell, an entry of the reference list,
    // or an entry of the administration, which in turn has a target. Early returns leave the
    // outputs untouched, so callers set them to 0 beforehand.
    TRefRange r;
    uint16_t f = 0;
    uint32_t t = part & kSpPartIndexMask;
    bool ok = false;
    // Index 0 stands for no reference, and a part with foreign bits is not looked up in this
    // sheet.
    if (t == 0 || (part & kAddrForeignBits)) return false;
    switch (part & kPartFormMask) {
    case kPartCellForm: {
        if (part & kAddrInvalid) return false;
        T3DCoords c;
        // A failed lookup does not return here: kind and target are still handed out below, which
        // lets GetDepIndex and GetCalcValue recognise a cell that has lost its place.
        ok = sheet->ResolveIndex(static_cast<int32_t>(t), &c) == kRefKindCell;
        r.range = c;
        f = kSpRefFlagCell;
        break;
    }
    case kPartListForm: {
        CSpReferenceList* list = sheet->ReferenceList();
        if (!list || !list->GetAt(static_cast<int32_t>(t), &r)) return false;
        // A positive tag is the number of a name in the sheet's dictionary, so the list entry is a
        // named range; otherwise it is a plain one.
        const bool named = r.tag > 0;
        // An entry is invalid by its own kind or by coordinates out of bounds. Such a part still
        // resolves with true, and the caller has to look at the kind.
        const bool invalid = r.RefKind() == kRefKindInvalid || !r.range.ValidCoordinates();
        f = invalid ? (named ? kSpRefFlagInvalidNamed : kSpRefFlagInvalid)
                    : (named ? kSpRefFlagNamed : kSpRefFlagRange);
        ok = true;
        break;
    }
    case kPartAdminForm: {
        CSpRefAdmin* admin = sheet->ReferenceAdministration(false);
        // Replaces t, until now the entry's number, by the target of the entry: a cell index or a
        // reference list number, depending on its kind.
        if (!admin || !admin->SpAdminGetEntry(static_cast<int32_t>(t), &t, &f)) return false;
        // The entry number is taken from the part again, since t already holds the target.
        ok = admin->SpAdminGetEntry(static_cast<int32_t>(part & kSpPartIndexMask), &r, nullptr);
        // An invalid entry still answers its flags and target.
        if (!ok && (f & kSpRefKindMask) >= kSpRefFlagInvalid) {
            if (CSpReferenceList* list = sheet->ReferenceList())
                list->GetAt(static_cast<int32_t>(t), &r);
            ok = true;
        }
        break;
    }
    default:
        return false;
    }
    // Outputs are written whether or not the part resolved, so after a false return flags and
    // target may still describe what the part used to mean.
    if (ref) *ref = r;
    if (flags) *flags = f;
    if (target) *target = t;
    return ok;
}

// Returns the cell's index in the value tree, or 0 for anything but a resolved cell. An
// administration entry of cell kind works as well, since its target is that same index. On failure
// the coordinates are left in their default state.
int32_t CCalcSpInterface::CellOf(uint32_t part, T3DCoords* cell) {
    *cell = T3DCoords();
    TRefRange ref;
    uint16_t flags = 0;
    uint32_t target = 0;
    if (!Reference(part, &ref, &flags, &target) || (flags & kSpRefKindMask) != kSpRefFlagCell)
        return 0;
    *cell = T3DCoords(ref.range.colStart, ref.range.rowStart, ref.range.planeStart);
    return static_cast<int32_t>(target);
}

// Hides the leftover flags of an unresolved part: the caller sees 0 for it.
uint16_t CCalcSpInterface::GetReferenceFlags(uint32_t part) {
    uint16_t flags = 0;
    return Reference(part, nullptr, &flags, nullptr) ? flags : 0;
}

// ---- descriptors and texts ----

TReferenceDesc* CCalcSpInterface::AnalyzeText(TStream* text, const TAddress* receiver,
                                              uint16_t flags, uint16_t refFlags,
                                              int32_t* errorPosition, CObject**) {
    if (!text) return nullptr;
    // Remembered because both attempts below read from the stream: a failed one puts it back here,
    // and a successful one leaves it after the text consumed.
    const int32_t start = text->GetPos();
    // Names are tried before coordinates, so a defined name wins over a reading as a cell or
    // range. If the name is found but no descriptor can be made, the text still gets its second
    // chance.
    if (!(flags & kAnalyzeNoNames))
        if (CSpNameDict* names = sheet->NameDict(false)) {
            const int32_t number = names->LookupName(text);
            if (number > 0)
                if (TReferenceDesc* desc = SpMakeNameDesc(
                        names, number, static_cast<uint16_t>(refFlags | kSpRefAbsoluteMask)))
                    return desc;
            text->SetPos(start);
        }
    T3DCoords own;
    // Parts have a meaning within their own sheet, so the receiver serves as the origin for
    // relative references only if it is a cell of this sheet.
    const bool hasOwn = receiver && receiver->Object() == sheet && CellOf(receiver->Part(), &own);
    T3DCoords cell;
    T3DRange range;
    uint16_t marks = 0;
    // Passes on just the two notation options; the other bits of flags concern this method. The
    // absolute marks found in the text come back in marks and are merged with the caller's flags.
    const int32_t kind = SpParseReference(flags & (kSpParseRC | kSpParseSet8Only), text, &cell,
                                          &range, hasOwn ? &own : nullptr, &marks);
    if (kind == kSpRefKindCell) {
        const int16_t words[kSpCellWords] = {cell.col, cell.row, cell.plane};
        return MakeSpReferenceDesc(words, nullptr, static_cast<uint16_t>(refFlags | marks));
    }
    if (kind == kSpRefKindRange) {
        int16_t words[kSpRangeWords];
        std::memcpy(words, &range, sizeof words);
        return MakeSpReferenceDesc(nullptr, words, static_cast<uint16_t>(refFlags | marks));
    }
    // Null means that no reference starts here and the stream is back at its start. The error
    // position is set for a malformed reference alone, so the caller should initialise it to tell
    // the two cases apart.
    text->SetPos(start);
    if (kind == kStatusSpBadReference && errorPosition) *errorPosition = start;
    return nullptr;
}

bool CCalcSpInterface::DescToDataPart(const TObjAndRefDesc* desc, uint32_t* part) {
    if (!desc || !desc->desc || !part) return false;
    *part = 0;
    // The descriptor is read in a copy: the caller's stays as it is.
    TReferenceDesc* copy = TReferenceDesc::Duplicate(desc->desc);
    TRefRange ref;
    uint16_t flags = 0;
    const uint32_t kind = SpReadRefDesc(copy, sheet, &ref, &flags);
    Free(copy);
    // Kind 0 means that the descriptor could not be read for this sheet. The copy is already freed
    // by then, so both outcomes release it.
    if (!kind) return false;
    *part = sheet->ReferenceAdministration(true)->SpAdminMakeEntry(kind, ref, flags);
    // An entry of 0 counts as failure, matching the rule that part 0 refers to nothing.
    return *part != 0;
}

// The reverse of DescToDataPart. Part 0 has no reference in the sheet and is left to the base
// class.
bool CCalcSpInterface::DataPartToDesc(uint32_t part, TObjAndRefDesc* desc) {
    if (!desc) return false;
    if (part == 0) return CCalcInterface::DataPartToDesc(part, desc);
    TRefRange ref;
    uint16_t flags = 0;
    if (!Reference(part, &ref, &flags, nullptr)) return false;
    TReferenceDesc* d = nullptr;
    // Cells and ranges carry their coordinates into the descriptor, while both named kinds carry
    // the number of the name, so that the descriptor follows the name and not its present range.
    switch (flags & kSpRefKindMask) {
    case kSpRefFlagCell:
    case kSpRefFlagInvalid: {
        const int16_t words[kSpCellWords] = {ref.range.colStart, ref.range.rowStart,
                                             ref.range.planeStart};
        d = MakeSpReferenceDesc(words, nullptr, flags);
        break;
    }
    case kSpRefFlagRange: {
        int16_t words[kSpRangeWords];
        std::memcpy(words, &ref.range, sizeof words);
        d = MakeSpReferenceDesc(nullptr, words, flags);
        break;
    }
    default:
        if (ref.tag > 0) d = SpMakeNameDesc(sheet->NameDict(false), ref.tag, flags);
        break;
    }
    if (!d) return false;
    // The result holds a counted reference to the sheet, which its receiver has to give back. It
    // is taken after the descriptor exists, so a failure leaves both the count and the caller's
    // structure unchanged.
    sheet->AddRef();
    desc->object = sheet;
    desc->desc = d;
    return true;
}

int32_t CCalcSpInterface::CreateText(const TAddress* receiver, uint32_t part, uint16_t flags,
                                     CStr* text) {
    if (!text) return 0;
    T3DCoords own;
    // The origin cell is used for writing relative references; a receiver in another sheet gives
    // none.
    const bool hasOwn = receiver && receiver->Object() == sheet && CellOf(receiver->Part(), &own);
    TRefRange ref;
    uint16_t refFlags = 0;
    const bool rc = (flags & kTextRC) != 0;
    std::u16string out;
    // Text is gathered in out and appended at the end of a case. The return value separates a
    // name, which is complete as it stands, from coordinates and the null reference, which give 0.
    if (Reference(part, &ref, &refFlags, nullptr)) {
        switch (refFlags & kSpRefKindMask) {
        case kSpRefFlagCell:
            SpAppendCellText(
                T3DCoords(ref.range.colStart, ref.range.rowStart, ref.range.planeStart), refFlags,
                hasOwn ? &own : nullptr, rc, &out);
            Append(out, text);
            return 0;
        case kSpRefFlagRange:
            SpAppendRangeText(ref.range, refFlags, hasOwn ? &own : nullptr, rc, &out);
            Append(out, text);
            return 0;
        case kSpRefFlagNamed: {
            CSpNameDict* names = sheet->NameDict(false);
            CStr name;
            // A name missing from the dictionary leaves the switch and ends as the null reference
            // text below, as do unresolved and invalid parts.
            if (names && ref.tag > 0 && names->Key(ref.tag, nullptr, &name)) {
                text->Concat(name.ToUTF16().c_str());
                return kTextComplete;
            }
            break;
        }
        default:
            break;
        }
    }
    AppendInvalid(flags, text);
    return 0;
}

int32_t CCalcSpInterface::CreateText(const TAddress* receiver, TReferenceDesc* desc, uint16_t flags,
                                     CStr* text) {
    // The variant for a descriptor that has no part: it is read from a copy, and no administration
    // entry is made for it.
    if (!text || !desc) return 0;
    T3DCoords own;
    const bool hasOwn = receiver && receiver->Object() == sheet && CellOf(receiver->Part(), &own);
    TReferenceDesc* copy = TReferenceDesc::Duplicate(desc);
    TRefRange ref;
    uint16_t refFlags = 0;
    const uint32_t kind = SpReadRefDesc(copy, sheet, &ref, &refFlags);
    Free(copy);
    std::u16string out;
    // True when the reference could be written as coordinates. Names fall through to the
    // dictionary lookup, and what neither step can write becomes the null reference.
    if (SpAppendRefText(kind, ref, refFlags, hasOwn ? &own : nullptr, (flags & kTextRC) != 0,
                        &out)) {
        Append(out, text);
        return 0;
    }
    if (kind == kSpRefKindName && ref.tag > 0) {
        CStr name;
        if (CSpNameDict* names = sheet->NameDict(false);
            names && names->Key(ref.tag, nullptr, &name)) {
            text->Concat(name.ToUTF16().c_str());
            return kTextComplete;
        }
    }
    AppendInvalid(flags, text);
    return 0;
}

int32_t CCalcSpInterface::CreateTextForReceiver(const TAddress& receiver, uint16_t flags,
                                                CStr* text) {
    T3DCoords cell;
    if (!text || !CellOf(receiver.Part(), &cell)) return 0;
    std::u16string out;
    // No origin is passed and no absolute marks are set, so the result is the receiver's own plain
    // address, for example a column and row without fixing signs.
    SpAppendCellText(cell, kSpRefFlagCell, nullptr, (flags & kTextRC) != 0, &out);
    Append(out, text);
    return 0;
}

// Adds a use to what the part points at, or gives one up. A cell-form part holds no counted entry,
// so nothing happens for it.
void CCalcSpInterface::UseFreeReference(uint32_t part, bool use) {
    switch (part & kPartFormMask) {
    case kPartAdminForm: {
        CSpRefAdmin* admin = sheet->ReferenceAdministration(false);
        const auto element = static_cast<int32_t>(part & kSpPartIndexMask);
        // The element is checked first because the part may refer to an entry that has been given
        // up already.
        if (!admin || !admin->ElementValid(element)) return;
        if (use)
            admin->UseAt(element);
        else
            admin->DeleteAt(element);
        break;
    }
    case kPartListForm:
        if (CSpReferenceList* list = sheet->ReferenceList())
            list->UseFreeReference(static_cast<int32_t>(part & kSpPartIndexMask), use);
        break;
    default:
        break;
    }
}

// ---- formulas and dependencies ----

void CCalcSpInterface::SetFormulaAddr(uint32_t part, int32_t formula, uint16_t) {
    // Formulas belong to cells alone: a part of any other kind is ignored.
    T3DCoords cell;
    const int32_t index = CellOf(part, &cell);
    if (!index) return;
    sheet->ValueTree()->CellData()->SetFormula(index, static_cast<uint32_t>(formula), sheet, &cell);
}

int32_t CCalcSpInterface::GetFormulaAddr(uint32_t part) {
    T3DCoords cell;
    const int32_t index = CellOf(part, &cell);
    if (!index || !sheet->Tree()) return 0;
    TCellDataSp record;
    sheet->Tree()->CellData()->GetCellData(index, &record);
    // Two states mean no formula: the flag is missing, or the stored address is all ones. Both are
    // reported as 0, so callers need a single test.
    if (!(record.flags & kCellHasFormula) || record.formula == 0xFFFFFFFFu) return 0;
    return static_cast<int32_t>(record.formula);
}

void CCalcSpInterface::SetDepIndex(uint32_t part, int32_t depIndex) {
    TRefRange ref;
    uint16_t flags = 0;
    uint32_t target = 0;
    if (!Reference(part, &ref, &flags, &target) && (flags & kSpRefKindMask) < kSpRefFlagInvalid)
        return;
    // A cell stores its dependency in its own record, while every list-based kind, named and
    // invalid ones included, stores it in its reference list entry. After a range has changed, the
    // sheet's range dependencies are marked as well.
    if ((flags & kSpRefKindMask) == kSpRefFlagCell) {
        sheet->ValueTree()->CellData()->SetDependency(static_cast<int32_t>(target),
                                                      static_cast<uint32_t>(depIndex));
    } else if (IsRangeKind(flags)) {
        if (CSpReferenceList* list = sheet->ReferenceList())
            list->ReplaceDependencyAt(static_cast<int32_t>(target),
                                      static_cast<uint32_t>(depIndex));
        sheet->MarkRangeDependencies();
    }
}

int32_t CCalcSpInterface::GetDepIndex(uint32_t part, int32_t** rangeDeps, int32_t* rangeCount,
                                      uint16_t* refFlags, bool all) {
    // Cleared before anything can return, so a caller that ignores the result still sees an empty
    // set of range dependencies.
    if (rangeDeps) *rangeDeps = nullptr;
    if (rangeCount) *rangeCount = 0;
    TRefRange ref;
    uint16_t flags = 0;
    uint32_t target = 0;
    const bool resolved = Reference(part, &ref, &flags, &target);
    // For an unresolved part the flags are reported as 0, even if the kind is known and a
    // dependency is returned below.
    if (refFlags) *refFlags = resolved ? flags : 0;
    if (!resolved) {
        // A cell held aside by an edit keeps its readers: they learn that it went.
        CSpValueTree* tree = sheet->Tree();
        CCellDataList* data = tree ? tree->CellData() : nullptr;
        const auto index = static_cast<int32_t>(target);
        // Of the unresolved parts, just a cell whose record is still in use and marked transient
        // goes on; the index is checked before the record is touched.
        if ((flags & kSpRefKindMask) != kSpRefFlagCell || !data || index <= 0 ||
            !data->InUse(index) || !(data->FlagsAt(index) & kCellTransient))
            return 0;
        if (rangeDeps && rangeCount && sheet->ReferenceList())
            *rangeCount = sheet->RangeDependencies(true)->Dependencies(index, rangeDeps);
        return static_cast<int32_t>(data->GetDependency(index));
    }
    if ((flags & kSpRefKindMask) == kSpRefFlagCell) {
        const auto index = static_cast<int32_t>(target);
        if (!sheet->Tree()) return 0;
        // A cell can be read directly or through a range that covers it, hence the two results:
        // its own index as the return value and those of ranges through the pointers. Both
        // pointers must be given to get the second.
        if (rangeDeps && rangeCount && sheet->ReferenceList()) {
            *rangeCount = sheet->RangeDependencies(true)->Dependencies(index, rangeDeps);
        }
        return static_cast<int32_t>(sheet->Tree()->CellData()->GetDependency(index));
    }
    const uint16_t kind = flags & kSpRefKindMask;
    // Dependencies of an invalid range are kept in the list but shown only to a caller that asks
    // for all.
    if ((kind == kSpRefFlagInvalid || kind == kSpRefFlagInvalidNamed) && !all) return 0;
    CSpReferenceList* list = sheet->ReferenceList();
    return list ? static_cast<int32_t>(list->GetDependencyAt(static_cast<int32_t>(target))) : 0;
}

// Collects the parts that have a dependency, cells first and then list entries, and returns their
// number. The array comes from realloc, so the caller has to release it with free; with no
// dependencies it stays null.
int32_t CCalcSpInterface::GetDepReferences(uint32_t** parts) {
    if (!parts) return 0;
    *parts = nullptr;
    int32_t count = 0, capacity = 0;
    const auto add = [&](uint32_t part) {
        // Grows in steps of 32: adding the 33rd part finds count and capacity both at 32 and
        // enlarges the array to 64. The first step starts from a null pointer, where realloc acts
        // as malloc.
        if (count == capacity) {
            capacity += kDepReferenceGrowth;
            void* grown = std::realloc(*parts, static_cast<size_t>(capacity) * sizeof(uint32_t));
            if (!grown) throw std::bad_alloc();
            *parts = static_cast<uint32_t*>(grown);
        }
        (*parts)[count++] = part;
    };
    if (CSpValueTree* tree = sheet->Tree()) {
        TSPVRIterator walk(tree, nullptr);
        int32_t index = 0;
        TCellDataSp data;
        // An index too large for the index bits of a part is entered as 0, since packing it would
        // disturb the form bits. The entry still counts.
        while (walk.PlusPlus(index, &data))
            if ((data.flags & kCellHasDependency) && data.dependency != 0)
                add(static_cast<uint32_t>(index) <= kSpPartIndexMask
                        ? kPartCellForm | static_cast<uint32_t>(index)
                        : 0);
    }
    if (CSpReferenceList* list = sheet->ReferenceList())
        for (int32_t n = 1; n <= list->Count(); ++n) {
            // Works on a copy of the entry and records its number in list form, so names and plain
            // ranges look alike here.
            TRefRange ref;
            if (list->GetRefAt(n, &ref) && ref.DependencyIndex() != 0)
                add(kPartListForm | static_cast<uint32_t>(n));
        }
    return count;
}

// Sets the index to 0 in both places where SetDepIndex stores it, the cell records and the
// reference list. The lists themselves are not released here.
void CCalcSpInterface::ForgetAllDependencies() {
    if (CSpValueTree* tree = sheet->Tree()) {
        TSPVRIterator walk(tree, nullptr);
        int32_t index = 0;
        while (walk.PlusPlus(index))
            tree->CellData()->SetDependency(index, 0);
    }
    if (CSpReferenceList* list = sheet->ReferenceList())
        for (int32_t n = 1; n <= list->Count(); ++n) {
            TRefRange ref;
            if (list->GetRefAt(n, &ref) && ref.DependencyIndex() != 0) {
                // The loop variable is a copy of the entry, so the cleared index takes effect only
                // through the ReplaceAt that follows.
                ref.SetDependencyIndex(0);
                list->ReplaceAt(n, ref);
            }
        }
    sheet->MarkRangeDependencies();
}

// ---- values ----

int32_t CCalcSpInterface::SetFormulaValue(uint32_t part, TValue* value, TCalcValueInfo*,
                                          TIterParams*, uint16_t) {
    if (!value) return 0;
    // This particular error value is a signal to leave the cell as it is, unlike other errors,
    // which are stored as results.
    if (value->Type() == kTypeCalcError &&
        static_cast<uint32_t>(value->payload) == kCalcErrorNothingToWrite)
        return 0;
    // Results may come from the recalculation thread: the document is held for the write.
    TOwnerSemaphoreHolder lock(sheet->Document(), 0);
    // The result must be addressed to the cell itself; a cell reached through an administration
    // entry is refused although CellOf could resolve it.
    if ((part & kPartFormMask) != kPartCellForm) return 0;
    T3DCoords cell;
    const int32_t index = CellOf(part, &cell);
    // A covered cell of a merged range shows nothing and takes no value.
    if (!index || CoveredByUnion(sheet, cell)) return 0;
    // The converted record may own data of its own, so it is freed on both ways out, after the
    // write and before the exception is passed on.
    TExtendedDataParams record;
    sheet->Value2Data(value, &record);
    TUpdACellUpdParams params;
    params.record = &record;
    try {
        // The formula stays: it is what gave the value.
        sheet->SetSpCell(index, &cell, &params, 0, 0, kSetCellKeepFormula, nullptr);
    } catch (...) {
        FreeExtendedData(&record);
        throw;
    }
    FreeExtendedData(&record);
    // Comes after the write, and still under the document lock, so that selections prepare their
    // text from the new state.
    ShowFormulaAnew(cell);
    return 0;
}

void CCalcSpInterface::ShowFormulaAnew(const T3DCoords& cell) {
    for (CMivoSel* s = sheet->Selections(); s; s = s->NextSelection()) {
        if (!CObject::IsA(s, kCSpSelectionClassTag)) continue;
        auto* selection = static_cast<CSpSelection*>(s);
        // Only a selection positioned on this very cell is renewed. One with an edit session
        // running is left alone, so that the text being entered is not replaced.
        if (selection->EditCell() != cell || selection->EditSessionRuns()) continue;
        selection->PrepareEditCellText();
        // The formula is not the cell's shown text: its followers (the formula line) decompile
        // it again, so that a reference bound since names where its target is now.
        if (CContextTarget* target = selection->ContextTarget())
            target->SelectionChanged(selection);
    }
}

// One stack per thread, so a recalculation thread does not see the row scopes of another. Each
// scope links to the one before it.
thread_local TSpCurrentRowScope* TSpCurrentRowScope::sInnermost = nullptr;

TSpCurrentRowScope::TSpCurrentRowScope(CSpContents* sheet_, const T3DRange& range_, int16_t row_)
    : sheet(sheet_), range(range_), row(row_), previous(sInnermost) {
    sInnermost = this;
}

// Puts the previous scope back, which is right only if scopes end in the reverse order of their
// creation and on the same thread; local objects keep to this by themselves.
TSpCurrentRowScope::~TSpCurrentRowScope() {
    sInnermost = previous;
}

// Moves a cell inside the scope's range to the current row and keeps column and plane. With
// columns 2 to 4, rows 5 to 10 (ends exclusive) and row 7, the cell at column 3, row 5 becomes
// column 3, row 7. Column 4 lies outside and its cells come back unchanged. Only the innermost
// scope is consulted.
T3DCoords TSpCurrentRowScope::Moved(const CSpContents* sheet, const T3DCoords& cell) {
    const TSpCurrentRowScope* scope = sInnermost;
    if (!scope || scope->sheet != sheet) return cell;
    const T3DRange& r = scope->range;
    if (cell.col < r.colStart || cell.col >= r.colEnd || cell.row < r.rowStart ||
        cell.row >= r.rowEnd || cell.plane < r.planeStart || cell.plane >= r.planeEnd)
        return cell;
    return T3DCoords(cell.col, scope->row, cell.plane);
}

bool TSpCurrentRowScope::RangeCell(const CSpContents* sheet, const T3DRange& range,
                                   T3DCoords* cell) {
    // Replaces a range of several cells by the one in its first column on the current row: column
    // 3, rows 5 to 10 with current row 7 gives column 3, row 7. The rows of the range are not
    // compared with the scope, just its column and plane.
    const TSpCurrentRowScope* scope = sInnermost;
    if (!scope || scope->sheet != sheet) return false;
    // A range open at its column or row start has no definite first column or is a whole line, so
    // it stays a range.
    if (range.colStart == kSpWholeStart || range.rowStart == kSpWholeStart) return false;
    // A range without a definite plane takes the first plane of the scope.
    const T3DCoords at(range.colStart, scope->row,
                       range.planeStart == kSpWholeStart ? scope->range.planeStart
                                                         : range.planeStart);
    const T3DRange& r = scope->range;
    if (at.col < r.colStart || at.col >= r.colEnd || at.plane < r.planeStart ||
        at.plane >= r.planeEnd)
        return false;
    *cell = at;
    return true;
}

void CCalcSpInterface::GetCalcValue(uint32_t part, TValue* out, TCalcValueInfo* info, uint16_t) {
    // The output is written only if there is something to read: for an empty cell or a sheet
    // without a tree it keeps what the caller put there.
    if (!out) return;
    TRefRange ref;
    uint16_t flags = 0;
    uint32_t target = 0;
    const bool resolved = Reference(part, &ref, &flags, &target);
    const uint16_t kind = flags & kSpRefKindMask;
    // Checked before resolved, because Reference answers true for invalid entries and their
    // coordinates must not be read.
    if (kind == kSpRefFlagInvalid || kind == kSpRefFlagInvalidNamed)
        ThrowError(kStatusSpInvalidReference);
    if (!resolved) {
        // What an edit removed is no value: a cell held aside for undo or gone from the sheet
        // (its record has no place any more), a range made invalid.
        const bool markedInvalid = (part & kAddrInvalid) && !(part & kAddrForeignBits);
        if (markedInvalid || (kind == kSpRefFlagCell && target && sheet->Tree()))
            ThrowError(kStatusSpInvalidReference);
        if (IsRangeKind(flags)) {
            TRefRange entry;
            CSpReferenceList* list = sheet->ReferenceList();
            if (list && target && list->GetAt(static_cast<int32_t>(target), &entry) &&
                entry.RefKind() == kRefKindInvalid)
                ThrowError(kStatusSpInvalidReference);
        }
        // What remains has no sign of having been removed, so it passes as no value instead of an
        // error.
        return;
    }
    int32_t index = 0;
    if (IsRangeKind(flags)) {
        if (ref.RefKind() == kRefKindInvalid) ThrowError(kStatusSpInvalidReference);
        // Inside a row scope a range may stand for one cell of the current row.
        T3DCoords cell;
        // Several cells are handed over as a range record for the consumer to walk or to narrow
        // with ProjectValue, unless a row scope picks one of them. A range of a single cell is
        // read like that cell.
        if (RangeCellCount(ref.range) > 1) {
            if (!TSpCurrentRowScope::RangeCell(sheet, ref.range, &cell)) {
                SetSheetRangeValue(sheet, ref.range, out);
                return;
            }
        } else {
            // Normalised first, so that an open start becomes a real coordinate before the lookup.
            T3DRange r = ref.range;
            r.ValidateColRow();
            cell =
                TSpCurrentRowScope::Moved(sheet, T3DCoords(r.colStart, r.rowStart, r.planeStart));
        }
        index = sheet->GetValueIndex(cell);
    } else {
        index = static_cast<int32_t>(target);
        const T3DCoords cell(ref.range.colStart, ref.range.rowStart, ref.range.planeStart);
        const T3DCoords moved = TSpCurrentRowScope::Moved(sheet, cell);
        // The part's own index is kept unless a row scope has moved the cell; then the index has
        // to be looked up anew, and 0 means that the cell there is empty.
        if (moved.row != cell.row) index = sheet->GetValueIndex(moved);
    }
    CSpValueTree* tree = sheet->Tree();
    if (!index || !tree) return;
    TCellDataSp data;
    tree->CellData()->GetCellData(index, &data);
    // A record held aside by an edit still has its data, but reading it must fail like reading a
    // deleted cell. This also covers indexes found through the lookup above.
    if (data.flags & kCellTransient) ThrowError(kStatusSpInvalidReference);
    TExtendedDataParams record;
    sheet->GetCellViaIndex(index, &record);
    sheet->Data2Value(&record, out, false);
    FreeExtendedData(&record);
    // kNoFormatsSet is a marker and not a real record, so it must be ruled out before the record
    // type is read through the pointer.
    if (info && info != kNoFormatsSet && info->recordType == kTypeCalcValueInfo)
        sheet->GetCalcFormatInfo(index, info);
}

bool CCalcSpInterface::DataPartToPartCode(uint32_t part, TValue* code) {
    TRefRange ref;
    uint16_t flags = 0;
    if (!code || !Reference(part, &ref, &flags, nullptr)) return false;
    const uint16_t kind = flags & kSpRefKindMask;
    // An invalid reference is encoded as a cell, in line with DescriptorKindOf; names are encoded
    // by their range, without the name.
    if (kind == kSpRefFlagCell || kind == kSpRefFlagInvalid) {
        const T3DCoords c(ref.range.colStart, ref.range.rowStart, ref.range.planeStart);
        code->Set(kTypeSpPartCell, &c, sizeof c, false);
        return true;
    }
    if (IsRangeKind(flags)) {
        code->Set(kTypeSpPartRange, &ref.range, sizeof ref.range, false);
        return true;
    }
    return false;
}

// Narrows a range on the value stack to the single cell that matches the position of the formula
// in part. False leaves the element alone: it is no range, or the part is no cell.
bool CCalcSpInterface::ProjectValue(uint32_t part, void* value) {
    auto* element = static_cast<TVStackElement*>(value);
    if (!element || element->value.Type() != kTypeSheetRangeValue) return false;
    const auto* record = reinterpret_cast<const TSheetRangeValue*>(element->value.payload);
    T3DCoords own;
    if (!record || !CellOf(part, &own) || !own.AreCoordsSet()) return false;
    // Positions can be compared only within one sheet, so a range of another sheet is an error
    // here.
    if (record->contents != sheet) ThrowError(kStatusSpInvalidReference);
    T3DRange r = record->range;
    r.ValidateColRow();
    // Column, row, plane: the order must match the dimension numbers of Start and End.
    int16_t at[3] = {own.col, own.row, own.plane};
    bool projected = false;
    for (int d = 0; d < 3; ++d) {
        if (at[d] >= r.Start(d) && at[d] < r.End(d)) continue;
        // A position outside the range is allowed in one dimension, and only where the range is
        // one cell wide. For column 2, rows 1 to 11 (end exclusive), a formula at column 5, row 7
        // reads column 2, row 7. At column 5, row 20 the row lies outside as well, and the range
        // is 10 rows long, so an error is thrown.
        if (r.End(d) - r.Start(d) != 1 || projected) ThrowError(kStatusSpInvalidReference);
        at[d] = r.Start(d);
        projected = true;
    }
    // A formula inside the range reads its own line of it.
    const T3DCoords cell(at[0], at[1], at[2]);
    TValue v;
    // An empty cell has no index; the element then receives the default value, not the range it
    // held.
    if (const int32_t index = sheet->GetValueIndex(cell)) {
        TExtendedDataParams data;
        sheet->GetCellViaIndex(index, &data);
        sheet->Data2Value(&data, &v, false);
        FreeExtendedData(&data);
        // The element's formats become those of the cell it now holds.
        TCalcValueInfo* info = element->formats;
        if (info && info != kNoFormatsSet && info->recordType == kTypeCalcValueInfo)
            sheet->GetCalcFormatInfo(index, info);
    }
    element->value.Set(&v, false);
    return true;
}

// ---- moving and comparing references ----

uint32_t CCalcSpInterface::Remake(uint32_t part, const TRefRange& ref, uint16_t flags,
                                  uint32_t kind) {
    // Making an entry that already exists gives the same part back with one more use. That extra
    // use is dropped, so a rewrite that changes nothing leaves the count as it was.
    const uint32_t made = sheet->ReferenceAdministration(true)->SpAdminMakeEntry(kind, ref, flags);
    if (made == part) UseFreeReference(made, false);
    return made;
}

// Finds the object that a named reference should refer to after a transfer. Within one document
// this is the sheet itself; in another document the name is searched among its user names, and a
// match counts only if the object is a sheet. Parts that are not administration entries of a name
// give null.
CObject* CCalcSpInterface::TransferRefTarget(CCalcInterface* source, uint32_t part) {
    auto* from = dynamic_cast<CCalcSpInterface*>(source);
    if (!from || (part & kPartFormMask) != kPartAdminForm) return nullptr;
    TRefRange ref;
    uint16_t flags = 0;
    // The return value is not needed: the kind is tested next, and it stays 0 if nothing could be
    // read.
    from->Reference(part, &ref, &flags, nullptr);
    const uint16_t kind = flags & kSpRefKindMask;
    if (kind != kSpRefFlagNamed && kind != kSpRefFlagInvalidNamed) return nullptr;
    CMivoDocument* document = sheet->MivoDocument();
    if (!document || document == from->sheet->MivoDocument()) return sheet;
    CStr name;
    CSpNameDict* names = from->sheet->NameDict(false);
    if (!names || ref.tag <= 0 || !names->Key(ref.tag, nullptr, &name)) return nullptr;
    TValue property;
    if (document->GetDocuProperty(kDocuPropUserNames, &property) != 0) return nullptr;
    CUserNameList* users = CMivoDocument::UserNamesOf(property);
    const std::u16string text = name.ToUTF16();
    for (int32_t i = 0; users && i < users->Count(); ++i)
        if (users->Carries(i, text) && CObject::IsA(users->Item(i), kCSpContentsClassTag))
            return users->Item(i);
    return nullptr;
}

// Makes a part in this sheet for a reference of the source interface, moved by the offset in
// relocation if there is one. The result is 0 when the source part does not resolve or the name
// cannot be set up here.
uint32_t CCalcSpInterface::TransferReference(CCalcInterface* source, uint32_t part,
                                             TValue* relocation) {
    auto* from = dynamic_cast<CCalcSpInterface*>(source);
    if (!from) return CCalcInterface::TransferReference(source, part, relocation);
    TRefRange ref;
    uint16_t flags = 0;
    if (!from->Reference(part, &ref, &flags, nullptr)) return 0;
    int16_t offset[3] = {};
    // An offset counts only if it has the cell type and a payload; otherwise all three steps stay
    // 0 and the reference keeps its place.
    const bool moves = relocation && relocation->Type() == kTypeSpPartCell && relocation->payload;
    if (moves)
        std::memcpy(offset, reinterpret_cast<const void*>(relocation->payload), sizeof offset);
    const bool still = offset[0] == 0 && offset[1] == 0 && offset[2] == 0;
    // Same sheet, same form and no move: the existing entry is shared with one more use instead of
    // being made again.
    if (from == this && (part & kPartFormMask) == kPartAdminForm && still) {
        UseFreeReference(part, true);
        return part;
    }
    const uint32_t kind = DescriptorKindOf(flags);
    // The move is made on a temporary descriptor, which carries the flags along with the
    // coordinates. The moved words are then copied back into ref, as the administration takes a
    // range and not a descriptor.
    if (!still) {
        TReferenceDesc* desc = nullptr;
        if (kind == kSpRefKindCell) {
            const int16_t w[kSpCellWords] = {ref.range.colStart, ref.range.rowStart,
                                             ref.range.planeStart};
            desc = MakeSpReferenceDesc(w, nullptr, flags);
        } else {
            int16_t w[kSpRangeWords];
            std::memcpy(w, &ref.range, sizeof w);
            desc = MakeSpReferenceDesc(nullptr, w, flags);
        }
        SpRelocateRefDesc(desc, offset);
        uint16_t size = 0;
        const uint8_t* data = desc->GetDataPtr(&size);
        if (kind == kSpRefKindCell) {
            int16_t w[kSpCellWords];
            std::memcpy(w, data, sizeof w);
            ref.range = T3DCoords(w[0], w[1], w[2]);
        } else {
            std::memcpy(static_cast<void*>(&ref.range), data, sizeof(T3DRange));
        }
        Free(desc);
    }
    // Name numbers are valid in one sheet's dictionary only. The name therefore travels as text,
    // is resolved or created here, and its local number replaces the tag.
    if (kind == kSpRefKindName && from != this) {
        CStr name;
        CSpNameDict* names = from->sheet->NameDict(false);
        if (names && ref.tag > 0 && names->Key(ref.tag, nullptr, &name)) {
            TRefRange there;
            if (!sheet->ResolveOrCreateName(name, &there)) return 0;
            ref.tag = static_cast<uint16_t>(sheet->NameDict(false)->FindName(name));
        }
    }
    return sheet->ReferenceAdministration(true)->SpAdminMakeEntry(kind, ref, flags);
}

// Changes the descriptor in place. Anything but a cell-typed offset with a payload is ignored.
void CCalcSpInterface::RelocateDesc(TObjAndRefDesc* desc, TValue* relocation) {
    if (!desc || !desc->desc || !relocation || relocation->Type() != kTypeSpPartCell ||
        !relocation->payload)
        return;
    int16_t offset[3];
    std::memcpy(offset, reinterpret_cast<const void*>(relocation->payload), sizeof offset);
    SpRelocateRefDesc(desc->desc, offset);
}

bool CCalcSpInterface::TransformReferences(uint32_t formula, CStr* text, int32_t a, int32_t b,
                                           CStr* result, int32_t* c, int32_t* d) {
    if (c) *c = 0;
    if (d) *d = 0;
    // A missing text is no failure: both positions have been set to 0 and the result string is
    // left alone.
    if (!text) return true;
    T3DCoords cell;
    // The formula's cell is the origin for relative references; for a part that is no cell the
    // transformation runs without one.
    const bool hasCell = CellOf(formula, &cell) != 0;
    std::u16string out;
    int32_t from = 0, to = 0;
    SpTransformReferences(text->ToUTF16(), a, b, RCNotation(), hasCell ? &cell : nullptr, &out,
                          &from, &to);
    if (result) *result = out.c_str();
    if (c) *c = from;
    if (d) *d = to;
    return true;
}

// Lets a reference follow its cell to the place the exchange has given it. The part comes back
// unchanged without an exchange, for anything but a cell, or if the cell did not move; otherwise
// the caller has to store the part returned.
uint32_t CCalcSpInterface::NewRefKeepCoord(uint32_t part) {
    TRefRange ref;
    uint16_t flags = 0;
    uint32_t target = 0;
    if (!exchange || !Reference(part, &ref, &flags, &target) ||
        (flags & kSpRefKindMask) != kSpRefFlagCell)
        return part;
    T3DCoords now;
    if (!exchange->NewCoords(sheet, static_cast<int32_t>(target), &now)) return part;
    ref.range = now;
    return Remake(part, ref, flags, kSpRefKindCell);
}

// Shifts the relative coordinates of a reference by the n-th shift of the exchange, along rows or
// columns as the exchange runs. Names and invalid references are left alone, and the caller has to
// store the part returned.
uint32_t CCalcSpInterface::NewRefChangeCoord(uint32_t part, int32_t n) {
    TRefRange ref;
    uint16_t flags = 0;
    uint32_t target = 0;
    if (!exchange || !Reference(part, &ref, &flags, &target)) return part;
    const uint16_t kind = flags & kSpRefKindMask;
    if (kind != kSpRefFlagCell && kind != kSpRefFlagRange) return part;
    const int16_t shift = exchange->NthShift(n);
    const bool rows = exchange->RowsMove();
    // The absolute marks to respect depend on the direction: first guards the start of the
    // reference, second the end of a range.
    const uint16_t first = rows ? kSpRefAbsoluteRow : kSpRefAbsoluteColumn;
    const uint16_t second = rows ? kSpRefAbsoluteRow2 : kSpRefAbsoluteColumn2;
    if (kind == kSpRefFlagCell) {
        T3DCoords c;
        if (exchange->NewCoords(sheet, static_cast<int32_t>(target), &c)) ref.range = c;
        if (flags & first) return part;
        int16_t& v = rows ? ref.range.rowStart : ref.range.colStart;
        v = static_cast<int16_t>(v + shift);
        // A cell is held as a range one cell wide, so start and end move together. With a shift of
        // 3, row 5 becomes row 8.
        int16_t& e = rows ? ref.range.rowEnd : ref.range.colEnd;
        e = static_cast<int16_t>(e + shift);
        return Remake(part, ref, flags, kSpRefKindCell);
    }
    if ((flags & first) && (flags & second)) return part;
    int16_t& start = rows ? ref.range.rowStart : ref.range.colStart;
    int16_t& end = rows ? ref.range.rowEnd : ref.range.colEnd;
    // A range that is open in the moving direction covers all of it, so its start is a marker and
    // must not be shifted.
    if (start == kSpWholeStart) return part;
    // Each end moves on its own. For rows 2 to 6 with an absolute start and a shift of 3, the
    // start stays at 2 and the end becomes 9.
    if (!(flags & first)) start = static_cast<int16_t>(start + shift);
    if (!(flags & second)) end = static_cast<int16_t>(end + shift);
    return Remake(part, ref, flags, kSpRefKindRange);
}

// Outside an exchange no formula is excluded.
bool CCalcSpInterface::ExcludeFromExchange(int32_t formula) {
    return exchange && exchange->ContainsFormula(static_cast<uint32_t>(formula));
}

// False ends the caller's enumeration, and the formula output is then left unwritten.
bool CCalcSpInterface::GetNthExchangeFormula(int32_t n, int32_t* formula) {
    uint32_t address = 0;
    if (!exchange || !exchange->NthFormula(n, &address)) return false;
    if (formula) *formula = static_cast<int32_t>(address);
    return true;
}

// Compares what two parts point at without looking at coordinates or absolute marks. A cell-form
// part with index 12 equals an administration entry of cell kind with target 12, since both reduce
// to class 1 and target 12.
bool CCalcSpInterface::EqualReference(uint32_t a, uint32_t b) {
    if (a == b) return true;
    // Each as its kind class (cell or range) and target.
    const auto reduce = [this](uint32_t part, int* cls, uint32_t* target, uint16_t* kind) {
        *target = part & kSpPartIndexMask;
        *kind = 0;
        switch (part & kPartFormMask) {
        case kPartCellForm:
            *cls = 1;
            return *target != 0;
        case kPartListForm:
            *cls = 2;
            return *target != 0;
        case kPartAdminForm: {
            CSpRefAdmin* admin = sheet->ReferenceAdministration(false);
            uint16_t flags = 0;
            // Overwrites the entry number with the entry's target, which makes it comparable with
            // the index of a direct part.
            if (!admin || !admin->SpAdminGetEntry(static_cast<int32_t>(*target), target, &flags))
                return false;
            *kind = flags & kSpRefKindMask;
            *cls = *kind == kSpRefFlagCell ? 1 : IsRangeKind(flags) ? 2 : 0;
            return *cls != 0;
        }
        default:
            return false;
        }
    };
    int classA = 0, classB = 0;
    uint32_t targetA = 0, targetB = 0;
    uint16_t kindA = 0, kindB = 0;
    if (!reduce(a, &classA, &targetA, &kindA) || !reduce(b, &classB, &targetB, &kindB))
        return false;
    if (classA != classB || targetA != targetB) return false;
    // Two administration entries must also agree in their kind.
    return !(kindA && kindB) || kindA == kindB;
}

// Turns an address of the older form into an administration entry and gives the old address up.
// Part 0 stays 0.
uint32_t CCalcSpInterface::ConvertOldDataPart(uint32_t part, uint16_t oldFlags, int) {
    if (part == 0) return 0;
    CSpRefAdmin* admin = sheet->ReferenceAdministration(true);
    uint32_t made = 0;
    int32_t index = 0;
    const int32_t kind = sheet->ResolveAddressData(part, &index, true);
    if (kind == kRefKindCell) {
        T3DCoords c;
        TRefRange ref;
        if (sheet->ResolveIndex(index, &c) == kRefKindCell) {
            ref.range = c;
            // A cell has one pair of coordinates, so just the first set of absolute marks is kept;
            // a range below keeps both.
            made = admin->SpAdminMakeEntry(kSpRefKindCell, ref,
                                           static_cast<uint16_t>(oldFlags & kSpRefAbsoluteFirst));
        }
    } else if (kind == kRefKindRange || kind == kRefKindInvalid) {
        // Invalid entries take this path too, so a list entry that has lost its range still keeps
        // its name if it has one.
        TRefRange ref;
        if (CSpReferenceList* list = sheet->ReferenceList(); list && list->GetAt(index, &ref))
            made = admin->SpAdminMakeEntry(ref.tag > 0 ? kSpRefKindName : kSpRefKindRange, ref,
                                           static_cast<uint16_t>(oldFlags & kSpRefAbsoluteMask));
    }
    if (!made) {
        // An address that does not resolve becomes an empty range entry.
        made = admin->SpAdminMakeEntry(kSpRefKindRange, TRefRange(), 0);
    }
    // Given up last, when its index has been resolved and the new entry made from it.
    sheet->UseFreeAddressData(part, false);
    return made;
}

void CCalcSpInterface::FreeOldReference(uint32_t part) {
    sheet->UseFreeAddressData(part, false);
}
