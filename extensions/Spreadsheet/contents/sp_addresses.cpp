// Address data of a sheet: cell indexes and reference entries named by one 32-bit number, their
// resolving, invalid references, range names, index entries made from cells and the pending
// foreign entries of copies.
#include "extensions/Spreadsheet/contents/sp_contents.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str_list.h"
#include "core/kernel/token.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/name_dict.h"
#include "extensions/Spreadsheet/model/range_dep_list.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/model/calc_sp_interface.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "extensions/Spreadsheet/parser/sp_ref_parser.h"
#include "calc/formula/formula_service.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/mivo_document.h"
#include "storage/sections/section_list.h"

#include <algorithm>

namespace {

// The two part kinds CreateIndex can turn into an entry. For other kinds it returns 0, which its
// callers take as no entry.
constexpr uint32_t kPartKindCell = 0x01653840;
constexpr uint32_t kPartKindRange = 0x01659840;
// What GetReference reports through its flags. Sections and invalid references have no flag of
// their own and give 0.
constexpr uint16_t kRefFlagsCell = 64;
constexpr uint16_t kRefFlagsRange = 128;
// Cells of an index request above which the user is cautioned.
constexpr int64_t kIndexCautionCells = 250;
constexpr int32_t kStatusNoRanges = static_cast<int32_t>(0x80087818);
// The properties of a name reached by its index.
constexpr uint32_t kNamePropName = 0x0007D01A;
constexpr uint32_t kNamePropTarget = 0x0145487A;
// The parameters of a named marker: its properties (a record holding its name) and the result.
constexpr uint32_t kElemMarkerProperties = 0x0007D027;
constexpr uint32_t kElemMarkerResult = 0x0007D067;
constexpr uint32_t kTypeSpNameIndex = 0x01499000;
// The dependency part of a reference as the calculation service is told of it.
constexpr uint32_t kDependeeOfReference = 0x02000000;

// The value as a text; false when it has none.
bool TextOf(const TValue* value, CStr* out) {
    // A null value, a null string and a thrown exception all end as false, and out then keeps what
    // it held. The exception is caught by pointer, so it has to be released here.
    if (!value) return false;
    try {
        CStr* text = value->AcquireStr();
        if (!text) return false;
        *out = *text;
        text->Release();
        return true;
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

// The invalid placeholder: A1 of plane 1.
TRefRange Placeholder() {
    TRefRange ref;
    // Range ends are exclusive, so 1 to 2 on each axis is a single cell.
    ref.InitFrom(T3DRange::Of(1, 1, 1, 2, 2, 2));
    ref.SetRefKind(kRefKindInvalid);
    return ref;
}

// Multiplies the lengths of the three axes in 64 bits, since two whole axes together give a very
// large product. An axis whose start is the whole marker counts kSpLineCount lines whatever its
// end holds, and a reversed axis counts 0. Columns 2 to 5, rows 1 to 11 and one plane give 3 * 10
// * 1 = 30.
int64_t CellCount(const T3DRange& r) {
    int64_t n = 1;
    for (int d = 0; d < 3; ++d) {
        const bool whole = r.Start(d) == kSpWholeStart;
        n *= whole ? kSpLineCount : std::max(0, r.End(d) - r.Start(d));
    }
    return n;
}

} // namespace

// Finds or makes: a cell that already has an index keeps it, so repeated calls for one cell agree.
// A new cell is stored with a value type but no value.
int32_t CSpContents::CreateIndex(const T3DCoords& cell) {
    if (const int32_t found = GetValueIndex(cell)) return found;
    // Called for its effect, not its result: the tree member, which other methods test for null,
    // is used directly below.
    ValueTree();
    TExtendedDataParams record;
    // The mask keeps the other bits of the default type out of the new record's flags.
    record.flags = static_cast<uint16_t>(DefaultCellType(&cell) & kCellValueTypeMask);
    record.storeValueType = true;
    const int32_t index = tree->NewCell(cell, &record);
    // The new cell may lie in a range that something depends on, so the range dependencies learn
    // its index at once.
    if (rangeDeps) rangeDeps->AddCell(index, cell);
    SetClusterDirty();
    return index;
}

// For a cell kind the start corner alone counts and an existing index may come back. For a range
// kind a reference is added to the list, which is made on demand.
int32_t CSpContents::CreateIndex(const TRefRange& ref, uint32_t kind) {
    if (kind == kPartKindCell)
        return CreateIndex(T3DCoords(ref.range.colStart, ref.range.rowStart, ref.range.planeStart));
    if (kind == kPartKindRange) return CreateReferenceList()->AddReference(ref);
    return 0;
}

// Packs the index into the low bits and the kind into the bits above. An index below 1 or above
// kAddrIndexMask would be no entry or would spill into the kind bits, so it gives 0, and 0
// therefore means no address.
uint32_t CSpContents::CreateAddressData(const T3DCoords& cell) {
    const int32_t index = CreateIndex(cell);
    if (index < 1 || static_cast<uint32_t>(index) > kAddrIndexMask) return 0;
    return static_cast<uint32_t>(index) | kAddrCell;
}

// Keeps the same index limits as the overload for a cell. An unsupported kind gets index 0 from
// CreateIndex and so ends as address 0 as well.
uint32_t CSpContents::CreateAddressData(const TRefRange& ref, uint32_t kind) {
    const int32_t index = CreateIndex(ref, kind);
    if (index < 1 || static_cast<uint32_t>(index) > kAddrIndexMask) return 0;
    return static_cast<uint32_t>(index) | (kind == kPartKindCell ? kAddrCell : kAddrReference);
}

// Turns an address into an invalid one in two ways. A cell's mark goes into the address word, so
// the caller has to store the returned value. A reference keeps its word and the list entry is
// marked instead, which reaches every holder of that address.
uint32_t CSpContents::CreateREFAddressData(uint32_t address) {
    switch (address & kAddrRefKindMask) {
    case kAddrCell:
        return address | kAddrInvalid;
    case kAddrReference:
    case kAddrSection:
    case kRefWordSection2: {
        TRefRange ref;
        const auto number = static_cast<int32_t>(address & kAddrIndexMask);
        if (references && references->GetAt(number, &ref)) {
            ref.SetRefKind(kRefKindInvalid);
            // Saved while the list still holds the old entry; after ReplaceAt the old state could
            // no longer be read from it.
            if (CUndoSp* undo = Undoer()) undo->SaveReferenceChange(number, kUndoRefChanged, &ref);
            references->ReplaceAt(number, ref);
        }
        return address;
    }
    default:
        return 0;
    }
}

// Answers a reference kind on success and a status otherwise. The invalid bit is tested first, so
// a marked index answers kRefKindInvalid even on a sheet without a tree. In that case and for a
// bad index, out is left untouched.
int32_t CSpContents::ResolveIndex(int32_t index, T3DCoords* out) {
    if (index & static_cast<int32_t>(kAddrInvalid)) return kRefKindInvalid;
    if (!tree || !out || index < 1) return kStatusSpBadAddress;
    *out = T3DCoords();
    const int32_t status = tree->IndexToCoords(index, out);
    return status != 0 ? status : kRefKindCell;
}

// Unlike the overload for coordinates, this one clears out on a failed lookup, so the caller does
// not go on with an old range.
int32_t CSpContents::ResolveIndex(int32_t index, T3DRange* out) {
    if (!out) return kStatusSpBadAddress;
    T3DCoords c;
    const int32_t status = ResolveIndex(index, &c);
    *out = T3DRange();
    if (status == kRefKindCell) *out = c;
    return status;
}

// Splits an address into its index and its kind. Foreign bits are refused before anything else;
// the invalid bit stops the work unless ignoreInvalid is set. A section is recognised by its bits
// alone without a look into the list, so a caller that needs the entry must fetch it, as
// FreeAddress does.
int32_t CSpContents::ResolveAddressData(uint32_t address, int32_t* index, bool ignoreInvalid) {
    if (index) *index = 0;
    if (address & kAddrForeignBits) return kStatusSpBadAddress;
    if (!ignoreInvalid && (address & kAddrInvalid)) return kRefKindInvalid;
    const auto n = static_cast<int32_t>(address & kAddrIndexMask);
    // Stored before the kind is examined, so a nonzero index can come with an error status.
    // Callers have to test the result too.
    if (index) *index = n;
    if (n == 0) return kStatusSpBadAddress;
    switch (address & kAddrKindMask) {
    case kAddrCell:
        return kRefKindCell;
    case kAddrReference: {
        TRefRange ref;
        // The kind comes from the entry, not from the address bits. This is how an address left
        // unchanged by CreateREFAddressData still comes out as invalid.
        return references && references->GetRefAt(n, &ref) ? ref.RefKind() : kStatusSpBadAddress;
    }
    case kAddrSection:
        return kRefKindSection;
    default:
        return kStatusSpBadAddress;
    }
}

// Resolves an address to its actual range. out is cleared first and stays cleared for an invalid
// address, so the returned kind has to be looked at before the range is used.
int32_t CSpContents::ResolveAddressData(uint32_t address, TRefRange* out) {
    out->Clear();
    // Refuses an address with either of the top two bits set; 0x40000000 is the first one turned
    // away.
    if (address > 0x3FFFFFFF) return kStatusSpBadAddress;
    if (address & kAddrInvalid) return kRefKindInvalid;
    int32_t index = 0;
    const int32_t kind = ResolveAddressData(address, &index, false);
    if (index != 0 && kind > 0) {
        if (kind == kRefKindCell) return ResolveIndex(index, &out->range);
        if (references) references->GetAt(index, out);
        return out->RefKind();
    }
    // An address that named no entry may still stand for a selection's edit cell. Its low bits are
    // then the identifier under which SetSelectionEditCell stored the cell. An unknown identifier
    // leaves the bad-address status in place.
    if (kind == kStatusSpBadAddress && (address & kAddrEditCell) == kAddrEditCell) {
        int32_t answer = kind;
        for (const auto& [identifier, cell] : selectionCells)
            if (identifier == static_cast<int32_t>(address & kAddrIndexMask)) {
                out->InitFrom(T3DRange());
                out->range = cell;
                answer = kRefKindCell;
            }
        return answer;
    }
    return kind;
}

// Acts on plain references; cells and sections are passed over. The kAddrAsIs bits are removed
// before the comparison, so an address carrying them is handled like one without. Sections are
// given back through FreeAddress.
void CSpContents::UseFreeAddressData(uint32_t address, bool use) {
    if ((address & ~kAddrAsIs & kAddrRefKindMask) != kAddrReference || !references) return;
    references->UseFreeReference(static_cast<int32_t>(address & kAddrIndexMask), use);
}

// True for a valid cell or range. For a section or an invalid reference it is false with flags 0,
// yet out is still written with what the resolving left.
bool CSpContents::GetReference(uint32_t address, TRefRange* out, uint16_t* flags) {
    TRefRange ref;
    const int32_t kind = ResolveAddressData(address, &ref);
    if (out) *out = ref;
    const uint16_t f = kind == kRefKindCell    ? kRefFlagsCell
                       : kind == kRefKindRange ? kRefFlagsRange
                                               : 0;
    if (flags) *flags = f;
    return f != 0;
}

// Anchors a section on the range named by the token. Failures come in two ways: a bad target or an
// overlap throws, while an unsupported kind or an index out of bounds returns a status. Section
// kind 0 asks for nothing and succeeds without an address.
int32_t CSpContents::MakeAddress(TMessage*, const TValue* token, uint32_t sectionKind,
                                 int32_t sectionIndex, TAddress* out) {
    if (sectionKind == 0) return 0;
    if (!token || token->Type() != kTypeToken) ThrowError(kStatusSpBadTarget);
    CSpReferenceList* list = CreateReferenceList();
    TRefRange ref;
    T3DRange range;
    if (!RangeOfPartCode(static_cast<const TToken*>(token)->PartCode(), &range))
        ThrowError(kStatusSpBadTarget);
    ref.InitFrom(range);
    // Done before the overlap test, so that the range tested is the same one that gets stored.
    ref.range.ValidateColRow();
    if (sectionKind != kSpSectionKindSubscriber) return kStatusSpSectionKind;
    // Subscriber ranges never overlap.
    if (list->Intersects(ref, kRefKindSection, nullptr)) ThrowError(kStatusSpSectionsOverlap);
    // The index is stored in the entry's 16-bit tag, from which FreeAddress later reads the
    // section to delete, so it is bounded before the cast.
    if (sectionIndex < 0 || sectionIndex > kSpLastSectionIndex) return kStatusSpNotHandled;
    ref.SetRefKind(kRefKindSection);
    ref.tag = static_cast<uint16_t>(sectionIndex);
    const int32_t entry = list->AddReference(ref);
    const uint32_t address = static_cast<uint32_t>(entry) | kAddrSection;
    if (out) *out = TAddress(this, address);
    Changed(kSpChangedSections, true);
    return 0;
}

int32_t CSpContents::FreeAddress(TMessage*, uint32_t address) {
    int32_t index = 0;
    if (ResolveAddressData(address, &index, false) != kRefKindSection) return kStatusSpNotMine;
    CSpReferenceList* list = CreateReferenceList();
    TRefRange ref;
    if (!list->GetAt(index, &ref)) return kStatusSpNotMine;
    // The section goes with its anchor, unless the edit's undo record takes the removal over.
    CUndoSp* undo = Undoer();
    // True from SaveReferenceChange means the undo record now has charge of both the section and
    // its entry, so neither may be freed here. Otherwise ref.tag, set by MakeAddress, names the
    // section to delete, and the entry is given back after it.
    if (!undo || !undo->SaveReferenceChange(index, kUndoRefFreedAnchor, &ref)) {
        if (CMivoDocument* document = MivoDocument())
            if (CSectionList* sections = document->ExistingSectionList())
                sections->DeleteAt(ref.tag);
        list->UseFreeReference(index, false);
    }
    Changed(kSpChangedSections, true);
    return 0;
}

// Gives the smallest positive number not in use: with 1, 2 and 4 taken it is 3. Nothing is
// reserved, so two calls without a SetSelectionEditCell between them return the same number.
int32_t CSpContents::MakeSelIdentifier() {
    for (int32_t n = 1;; ++n) {
        const bool used = std::any_of(selectionCells.begin(), selectionCells.end(),
                                      [n](const auto& s) { return s.first == n; });
        if (!used) return n;
    }
}

// Replaces the cell of a known identifier instead of adding a second entry, so that a lookup by
// identifier has one answer.
void CSpContents::SetSelectionEditCell(int32_t identifier, const T3DCoords& cell) {
    for (auto& s : selectionCells)
        if (s.first == identifier) {
            s.second = cell;
            return;
        }
    selectionCells.emplace_back(identifier, cell);
}

void CSpContents::RemoveSelection(int32_t identifier) {
    std::erase_if(selectionCells, [identifier](const auto& s) { return s.first == identifier; });
}

// Finds the sheet's name dictionary in its property lists. A list of another class under the same
// key gives null even when create is set, so it is not replaced or doubled.
CSpNameDict* CSpContents::NameDict(bool create) {
    CList* list = GetPropertyList(kSpNameListKey);
    if (list && !list->IsA(kCSpNameDictClassTag)) return nullptr;
    if (list) {
        // Set at each lookup, so the dictionary handed out refers to this sheet however it came
        // into the chain.
        static_cast<CSpNameDict*>(list)->SetSheet(this);
        return static_cast<CSpNameDict*>(list);
    }
    if (!create) return nullptr;
    auto* dict = new CSpNameDict(this, this);
    AddPropertyList(dict); // the chain takes the reference
    return dict;
}

// A name and its reference point at each other: the entry's tag holds the name index and the name
// holds the entry number. Neither number is known before its side exists, so the name is added
// with reference 0 first, then the entry, and the second AddName supplies the number.
int32_t CSpContents::CreateMarker(const TRefRange& ref, const CStr& name) {
    CSpNameDict* dict = NameDict(true);
    if (!dict) return 0;
    const int32_t nameIndex = dict->AddName(name, 0);
    TRefRange r = ref;
    r.tag = static_cast<uint16_t>(nameIndex);
    const int32_t entry = CreateReferenceList()->AddReference(r);
    dict->AddName(name, static_cast<uint32_t>(entry));
    SetClusterDirty();
    return nameIndex;
}

// The dictionary leaves the sheet with its last name. A pointer to it held from before this call
// must not be used afterwards; ask NameDict again.
void CSpContents::DeleteName(int32_t index) {
    CSpNameDict* dict = NameDict(false);
    if (!dict) ThrowError(kStatusSpBadAddress);
    dict->DeleteName(index);
    if (dict->UsedCount() == 0) RemovePropertyList(dict);
    CountStoredChange();
}

void CSpContents::NameEntryShown(CSpNameDict* dict, int32_t index) {
    // The list that shows the names (a panel's), when the names have one.
    TValue shown;
    // A refusal and an exception both mean that no list shows the names, so there is nothing to
    // notify.
    try {
        if (dict->HandleGetProp(kCStrListClassTag, &shown, nullptr, false) < 0) return;
    } catch (CException* e) {
        e->Release();
        return;
    }
    TempRef<CObject> list(shown.AcquireObject(kCStrListClassTag));
    if (list && list->IsA(kCStrListClassTag))
        static_cast<CList*>(list.Get())->NotifyChangeAt(index, 0);
}

// Sets the text of a name or what it refers to. A target text is offered to the calculation
// service first and then read as a reference on this sheet. Handled changes return
// kStatusSpRepaired; a tag or text that cannot be used returns kStatusPropertyRefused.
int32_t CSpContents::SetNameIndexProperty(uint32_t tag, const TValue* value, const TValue* target) {
    CSpNameDict* dict = NameDict(false);
    if (!dict) return kStatusPropertyRefused;
    // The low 16 bits are read as signed, so a payload of 0xFFFF becomes -1 and not 65535. The
    // index is checked before the dictionary is used with it.
    const auto index = static_cast<int32_t>(static_cast<int16_t>(target->payload));
    dict->CheckIndex(index);
    CMivoDocument* document = MivoDocument();
    if (tag == kNamePropName) {
        CStr name, current;
        // A name given its own text again changes nothing stored and counts nothing.
        if (TextOf(value, &name) &&
            !(dict->Key(index, nullptr, &current) && current.ToUTF16() == name.ToUTF16())) {
            dict->UpdateKey(index, name);
            CountStoredChange();
        }
        // The document is told even when the text was the same or could not be read.
        if (document) document->ChangedName(dict, index);
        return kStatusSpRepaired;
    }
    if (tag != kNamePropTarget) return kStatusPropertyRefused;
    CStr text;
    if (!TextOf(value, &text)) return kStatusPropertyRefused;
    const std::u16string whole = text.ToUTF16();
    // The calculation service takes texts that are its own (a formula for the name): the name
    // then leaves the sheet.
    if (CFormulaService* service = FormulaService()) {
        // The stream length is in bytes, not characters: the five characters of A1:B2 make 10. The
        // stream reads from the memory of whole, which has to outlive it.
        TPtrStream stream(whole.data(), static_cast<int32_t>(whole.size() * sizeof(char16_t)));
        const TAddress address(this, 0);
        CStr name;
        dict->Key(index, nullptr, &name);
        if (service->HandleNameTargetText(&stream, &address, &name)) {
            DeleteName(index);
            // DeleteName may have removed the dictionary with its last name, so it is looked up
            // again instead of using dict.
            if (CSpNameDict* left = NameDict(false)) {
                if (document) document->ChangedNameTarget(left, index);
                NameEntryShown(left, index);
            }
            CountStoredChange();
            return kStatusSpRepaired;
        }
    }
    // Otherwise the text must read whole as a cell or a range of this sheet.
    TRefRange scanned;
    if (!ScanRange(whole, &scanned)) return kStatusPropertyRefused;
    const T3DRange range = scanned.range;
    const uint32_t stored = dict->ReferenceAt(index);
    // The stored value carries flag bits beside the reference number, and the list wants the bare
    // number.
    const auto number = static_cast<int32_t>(stored & kSpNameReferenceMask);
    CSpReferenceList* list = CreateReferenceList();
    TRefRange old;
    if (number < 1 || !list->GetAt(number, &old)) return kStatusPropertyRefused;
    // The new reference keeps the old one's dependency and name, and is a valid range again.
    TRefRange ref = old;
    ref.range = range;
    ref.SetDependencyIndex(old.kindWord & ~kRefKindMask);
    // Set after the old kind bits are masked out, since the old entry may have been invalid. A
    // target of one cell is also stored as a range.
    ref.SetRefKind(kRefKindRange);
    list->ReplaceAt(number, ref);
    // Invalidity is noted twice, in the entry's kind and as a bit in the name's value, so a
    // repaired name needs both cleared.
    const TValue valid(kTypeInt32, stored & ~kSpNameInvalid);
    dict->VReplaceAt(index, &valid);
    dict->SetClusterDirty();
    if (document) document->ChangedNameTarget(dict, index);
    NameEntryShown(dict, index);
    CountStoredChange();
    // The reference now covers other cells, so the range dependencies are marked before the
    // recalculation that follows.
    if (CRangeDepList* deps = RangeDependencies(false)) deps->MarkDirty();
    if (CFormulaService* service = FormulaService())
        service->RecalcDependee(this, static_cast<uint32_t>(number) | kDependeeOfReference, true);
    return kStatusSpRepaired;
}

// An unknown name is created on the invalid placeholder, so that it exists and can be given a
// target later. True therefore does not mean a usable range; the caller has to look at the kind of
// out.
bool CSpContents::ResolveOrCreateName(const CStr& name, TRefRange* out) {
    out->Clear();
    if (CSpNameDict* dict = NameDict(false)) {
        if (const int32_t index = dict->FindName(name))
            return references &&
                   references->GetAt(static_cast<int32_t>(dict->ReferenceAt(index) & ~kAddrInvalid),
                                     out);
    }
    *out = Placeholder();
    CreateMarker(*out, name);
    return true;
}

// Proposes a name for a range: the text beside it, else the text of its first cell, else a default
// string from the module. Each later source is tried while out is still empty.
void CSpContents::GetNiceNameStr(const T3DRange& range, CStr* out) {
    *out = u"";
    T3DRange r = range;
    r.ValidateColRow();
    // Takes the text of a cell when it holds one; numbers and other kinds leave out empty. The
    // bounds test matters because the cell before the first row or column has coordinate 0.
    auto tryCell = [&](const T3DCoords& c) {
        if (c.col < kSpFirstLine || c.row < kSpFirstLine || c.col > kSpLastLine ||
            c.row > kSpLastLine)
            return;
        const int32_t index = GetValueIndex(c);
        if (!index) return;
        TExtendedDataParams record;
        GetCellViaIndex(index, &record);
        if (record.Kind() == kCellKindText || record.Kind() == kCellKindSmallText)
            Data2CStr(&record, &c, out);
        FreeExtendedData(&record);
    };
    const T3DCoords start(r.colStart, r.rowStart, r.planeStart);
    if (r.IsColOrRow() == kSpNotWhole) {
        // A range taller than wide looks for a heading above, others look to the left. B3:B7 tries
        // B2, while C3:G3 and a square such as C3:D4 try B3.
        const bool tall = r.Width(kSpColumns) < r.Width(kSpRows);
        tryCell(tall ? T3DCoords(start.col, static_cast<int16_t>(start.row - 1), start.plane)
                     : T3DCoords(static_cast<int16_t>(start.col - 1), start.row, start.plane));
    }
    if (out->IsEmpty()) tryCell(start);
    if (out->IsEmpty()) {
        TStringList texts(kSpStringList, SpModuleDomain());
        texts.GetString(kSpStrDefaultRangeName, out);
    }
}

bool CSpContents::ScanRange(const std::u16string& text, TRefRange* out) {
    T3DCoords cell;
    T3DRange range;
    uint16_t marks = 0;
    int32_t consumed = 0;
    const int32_t kind = SpParseReferenceText(CCalcSpInterface::RCNotation() ? kSpParseRC : 0, text,
                                              &cell, &range, nullptr, &marks, &consumed);
    // A text with anything left over after the reference is refused, so a longer word that merely
    // begins like a cell is not taken for one.
    if (kind < 0 || consumed != static_cast<int32_t>(text.size())) return false;
    if (kind == kPartKindCell)
        range =
            T3DRange::Of(cell.col, cell.row, cell.plane, static_cast<int16_t>(cell.col + 1),
                         static_cast<int16_t>(cell.row + 1), static_cast<int16_t>(cell.plane + 1));
    range.ValidateColRow();
    out->Clear();
    out->InitFrom(range);
    return true;
}

// Names one range, or the invalid placeholder when no range is given; more than one is refused.
// The name comes from the message's properties or, failing that, from GetNiceNameStr.
int32_t CSpContents::CreateMarkerFromMsg(const TRangeList& ranges, TMessage* message) {
    if (ranges.Count() > 1) return kStatusSpBadMarkerRange;
    CStr name;
    bool named = false;
    if (message) {
        TempRef<TValue> properties(message->LookupElement(kElemMarkerProperties));
        if (properties) {
            if (properties->Type() != kTypeRecord) ThrowError(kStatusRecordExpected);
            TempRef<TValue> given(
                static_cast<const TRecord*>(static_cast<TSimpleValue*>(properties.Get()))
                    ->LookupElement(kNamePropName));
            // A name that is missing, empty or not a text counts as not given.
            named = TextOf(given.Get(), &name) && !name.IsEmpty();
        }
    }
    TRefRange ref = Placeholder();
    if (ranges.Count() == 1) {
        // Clears the placeholder's invalid kind before the real range goes in.
        ref.Clear();
        ref.InitFrom(ranges.At(0));
    }
    if (!named) GetNiceNameStr(ref.range, &name);
    const int32_t index = CreateMarker(ref, name);
    CountStoredChange();
    if (message) {
        // The new name is handed back when the message already carries the result parameter;
        // otherwise the caller did not ask for it.
        TempRef<TValue> wanted(message->LookupElement(kElemMarkerResult));
        if (wanted) {
            auto* part =
                new TValue(kTypeSpNameIndex, static_cast<uintptr_t>(static_cast<uint16_t>(index)));
            TToken token(this, part);
            part->Release();
            message->SetElement(kElemMarkerResult, &token, true);
        }
    }
    return 0;
}

// Adds up the cells of the requested ranges. A null list counts like an empty one.
int32_t CSpContents::CreateIndexFromMsg(TRangeList* ranges, TMessage*) {
    int64_t total = 0;
    const int32_t n = ranges ? ranges->Count() : 0;
    for (int32_t i = 0; i < n; ++i) {
        total += CellCount(ranges->At(i));
        // The running total is compared after each range, in 64 bits, and clamped to what the
        // caution list can hold. One range of exactly 250 cells gives no caution, 251 does.
        if (total > kIndexCautionCells)
            cautions.push_back(static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX)));
    }
    if (n == 0) return kStatusNoRanges;
    // The index entries are made in the rich-text store, which comes with its own work.
    return 0;
}

// The set holds pairs of an object and an index, and the cell kind decides which object is meant.
// The pointers serve as plain identities, so entries must be added with the same ones used here.
// Kinds without such an object are valid.
bool CSpContents::AlienListIndexValid(uint16_t kind, int32_t index) {
    if (!invalidIndexes) return true;
    const void* object = nullptr;
    if (kind == kCellKindSmallText || kind == kCellKindSmallText2)
        object = &richTextItem;
    else if (kind == kCellKindTenant)
        object = tenants;
    if (!object) return true;
    return invalidIndexes->count({object, index}) == 0;
}

// The set is made with its first entry, so a null set means that nothing was ever noted as
// invalid.
void CSpContents::AddInvalidAlienListIndex(const void* object, int32_t index) {
    if (!invalidIndexes) invalidIndexes = new std::set<std::pair<const void*, int32_t>>;
    invalidIndexes->insert({object, index});
}

void CSpContents::RemoveInvalidAlienListIndex(const void* object, int32_t index) {
    if (invalidIndexes) invalidIndexes->erase({object, index});
}
