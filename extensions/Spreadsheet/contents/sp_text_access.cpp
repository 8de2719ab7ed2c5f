#include "extensions/Spreadsheet/contents/sp_text_access.h"

#include "components/kernel/mivo_component.h"
#include "components/kernel/tenants.h"
#include "core/kernel/class_list.h"
#include "storage/item_addresses/address.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_cell_language.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "storage/documents/mivo_document.h"
#include "components/styles/style_list.h"
#include "text/styles/text_styles.h"
#include "word/small_text.h"
#include "extensions/Spreadsheet/contents/sp_export_source.h"
#include "word/word_sequential_access.h"
#include "word/word_text_access.h"

#include <algorithm>
#include <iterator>

TClass CSpTextAccess::sClass(kCSpTextAccessClassTag, kCTextAccessClassTag, 0,
                             &CSpTextAccess::RegisterClass);

namespace {

// What a floating object is asked for: its bounds (answered by the cell, as a rectangle), and
// the component that a copy of it would make, which the component names by its class.
constexpr uint32_t kPropFloaterBounds = 0x7D0BA;
constexpr uint32_t kTypeFloaterBounds = 0x74840;
constexpr uint32_t kPropFloaterNewComponent = 0x145181A;
// How a range lies against the run: inside it, or before it.
constexpr int32_t kRangeInRun = 1;
constexpr int32_t kRangeBeforeRun = 5;

// The range kinds of the sub-accesses, in the order of their slots.
const TGUID* const kSpSubAccessKinds[] = {&kURLRefRangeKind,  &kXRefRangeKind,
                                          &kNameRangeKind,    &kIndexEntryRangeKind,
                                          &kFormulaRangeKind, &kFloatingObjectRangeKind};
constexpr int kSpFloaterSlot = 5;

bool RichKind(uint16_t kind) {
    return kind == kCellKindSmallText || kind == kCellKindSmallText2;
}

// Tabs and line ends of a rich text become spaces, so that its cell stays one cell.
template <typename TUnit>
void FlattenUnits(TUnit* units, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (units[i] == kSpColumnSeparator || units[i] == kSpRowSeparator) units[i] = TUnit(' ');
}

} // namespace

// ---- the walk over the cells ----

TSpSheetHold::TSpSheetHold(CSpContents* sheet) : contents(sheet) {
    if (contents) contents->ZombieHold();
}

TSpSheetHold::~TSpSheetHold() {
    if (contents) CObject::ZombieFree(contents);
}

CSpContents* TSpSheetHold::Live() {
    // A dead sheet's hold is given up as it is found dead.
    if (contents && !CObject::NoZombie(contents)) contents = nullptr;
    return contents;
}

void TSpTextCells::Prepare(const T3DRange& asked) {
    open = false;
    range = T3DRange();
    cell = T3DCoords();
    CSpContents* sheet = Live();
    if (!sheet) return;
    T3DRange r = asked.IsNull() ? gSelAllRangeSp : asked;
    // Whole lines become 1..16001 and the ends come in order.
    r.MakeProperRange();
    const T3DCoords most = sheet->UsedContentsOrNone();
    r.colEnd = std::min<int16_t>(r.colEnd, static_cast<int16_t>(most.col + 1));
    r.rowEnd = std::min<int16_t>(r.rowEnd, static_cast<int16_t>(most.row + 1));
    r.planeEnd = std::min<int16_t>({r.planeEnd, static_cast<int16_t>(most.plane + 1),
                                    static_cast<int16_t>(sheet->PlaneCount() + 1)});
    if (r.colStart >= r.colEnd || r.rowStart >= r.rowEnd || r.planeStart >= r.planeEnd) return;
    if (!r.MakeProperRange()) return;
    range = r;
    cell = T3DCoords(static_cast<int16_t>(r.colStart - 1), r.rowStart, r.planeStart);
    open = true;
}

bool TSpTextCells::Next() {
    if (!open) return false;
    if (++cell.col >= range.colEnd) {
        cell.col = range.colStart;
        if (++cell.row >= range.rowEnd) {
            cell.row = range.rowStart;
            if (++cell.plane >= range.planeEnd) {
                open = false;
                cell = T3DCoords();
                return false;
            }
        }
    }
    return true;
}

bool TSpTextCells::AtLastCell() const {
    return open && cell.col == range.colEnd - 1 && cell.row == range.rowEnd - 1 &&
           cell.plane == range.planeEnd - 1;
}

bool TSpTextCells::SeveralCells() const {
    return range.colEnd - range.colStart > 1 || range.rowEnd - range.rowStart > 1 ||
           range.planeEnd - range.planeStart > 1;
}

int32_t TSpTextCells::CellsLeft() const {
    if (!open) return 0;
    const int32_t rows = range.rowEnd - range.rowStart;
    const int32_t columns = range.colEnd - range.colStart;
    return ((range.planeEnd - cell.plane) * rows + range.rowStart - cell.row) * columns +
           range.colStart - cell.col - 1;
}

uint16_t TSpTextCells::ReadCell(std::u16string* text, uint32_t* part, int32_t* valueIndex) {
    text->clear();
    *part = 0;
    if (valueIndex) *valueIndex = 0;
    CSpContents* sheet = Live();
    if (!sheet || !open) return 0;
    const int32_t index = sheet->GetValueIndex(cell);
    if (index <= 0) return 0;
    if (valueIndex) *valueIndex = index;
    TExtendedDataParams record;
    sheet->GetCellViaIndex(index, &record);
    const uint16_t kind = record.Kind();
    if (RichKind(kind)) {
        *part = record.value1;
    } else {
        try {
            TempRef<CStr> shown(sheet->Data2CStr(&record, &cell, nullptr));
            if (shown) *text = shown->ToUTF16();
        } catch (...) {
            FreeExtendedData(&record);
            throw;
        }
    }
    FreeExtendedData(&record);
    return kind;
}

// ---- CSpTextAccess ----

void CSpTextAccess::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpTextAccess), nullptr);
}

CSpTextAccess::CSpTextAccess(CSpContents* contents) : cells(contents) {
    cells.Prepare(asked);
}

CSpTextAccess::~CSpTextAccess() {
    DropNested();
}

void CSpTextAccess::Initialize(const T3DRange& range) {
    DropNested();
    asked = range;
    cells.Prepare(asked);
}

void CSpTextAccess::DropNested() {
    if (nested) nested->Release();
    nested = nullptr;
}

bool CSpTextAccess::FlattenLines() const {
    return cellKind == kCellKindSmallText2;
}

void CSpTextAccess::Reset() {
    DropNested();
    cellKind = 0;
    ownRun = true;
    runText.clear();
    cells.Prepare(asked);
}

bool CSpTextAccess::PlusPlus(TTextRunDesc* run) {
    CSpContents* sheet = cells.Live();
    if (!sheet || !cells.Open()) return false;
    runText.clear();
    TTextRunDesc described;
    if (nested) {
        if (nested->PlusPlus(&described)) {
            ownRun = false;
            if (run) {
                run->kind = described.kind;
                run->encoding = described.encoding;
                run->language = described.language;
                run->length = described.length;
            }
            return true;
        }
        // The rich text is read: its cell's separator closes it.
        DropNested();
        ownRun = true;
        runText.push_back(cells.Separator());
    } else {
        if (!cells.Next()) return false;
        uint32_t part = 0;
        cellKind = cells.ReadCell(&runText, &part);
        ownRun = true;
        bool opening = false;
        if (RichKind(cellKind)) {
            CSmallText* server = sheet->RichTextServer();
            if (server && server->PartExists(part)) {
                TempRef<TValue> code(server->BuildPartCode(part, 0, server->NumberOfChars(part)));
                TValue answer;
                try {
                    if (server->GetProperty(kCTextAccessClassTag, &answer, code.Get(), false) >=
                        0) {
                        CObject* object = answer.ObjectPayload();
                        if (CObject::IsA(object, kCTextAccessClassTag)) {
                            nested = static_cast<CTextAccess*>(object);
                            nested->AddRef();
                        }
                    }
                } catch (CException* e) {
                    e->Release();
                }
                if (nested) {
                    opening = true;
                } else {
                    // Without an access of its own the rich text is read as its characters.
                    runText = server->Text(part);
                    if (FlattenLines())
                        FlattenUnits(runText.data(), static_cast<int32_t>(runText.size()));
                }
            }
        }
        if (!opening) runText.push_back(cells.Separator());
    }
    if (run) {
        run->kind = kTextRunPlain;
        run->encoding = kTextAccessUnicode;
        run->language = static_cast<int16_t>(SpCellLanguage(sheet, cells.Cell()));
        run->length = static_cast<int32_t>(runText.size());
    }
    return true;
}

bool CSpTextAccess::More() {
    return cells.Live() && cells.Open() && !cells.AtLastCell();
}

int32_t CSpTextAccess::GetCharacters(int32_t index, uint16_t* buffer, int32_t count) {
    if (!cells.Live() || !buffer || count <= 0 || index < 0) return 0;
    if (!ownRun && nested) {
        const int32_t n = nested->GetCharacters(index, buffer, count);
        if (FlattenLines() && n > 0) FlattenUnits(buffer, n);
        return n;
    }
    const auto length = static_cast<int32_t>(runText.size());
    if (index >= length) return 0;
    const int32_t n = std::min(count, length - index);
    std::copy_n(runText.data() + index, n, buffer);
    return n;
}

bool CSpTextAccess::InfoSupported(uint32_t kind) {
    if (!cells.Live()) return false;
    if (!ownRun && nested) return nested->InfoSupported(kind);
    return kind == kTextRunStyles;
}

bool CSpTextAccess::GetRunInfo(uint32_t kind, void* out) {
    CSpContents* sheet = cells.Live();
    if (!sheet || !out) return false;
    if (!ownRun && nested) {
        const bool answered = nested->GetRunInfo(kind, out);
        if (answered && kind == kTextRunStyles) static_cast<TStylesRunInfo*>(out)->paraStyle = 0;
        return answered;
    }
    if (kind != kTextRunStyles || !cells.Open()) return false;
    // The record every reader of this run kind reads, the word text's among them: the cell's
    // character style in the sheet's styles, no paragraph style. Its size field is the
    // asker's.
    auto* info = static_cast<TStylesRunInfo*>(out);
    info->charStyle = sheet->CellStyleOf(cells.Cell()).charStyle;
    info->paraStyle = 0;
    info->textStyles = SpTextStyles(sheet);
    return true;
}

int32_t CSpTextAccess::ProgressUnitsRemaining() {
    return cells.Live() ? cells.CellsLeft() : 0;
}

// ---- the range iterators ----

XSubAccessRangeIterator::~XSubAccessRangeIterator() {
    if (inner) inner->Release();
}

void XSubAccessRangeIterator::Reset() {
    if (inner) inner->Reset();
}

ISorvexTextRange* XSubAccessRangeIterator::AcquireNext() {
    return inner ? inner->AcquireNext() : nullptr;
}

void XSubAccessRangeIterator::SetInner(ISorvexTextRangeIterator* next) {
    if (next) next->AddRef();
    if (inner) inner->Release();
    inner = next;
}

// ---- the floating object of a cell ----

XSpCellContainerRangeIterator::XSpCellContainerRangeIterator(XMivoSpTextAccessInterface* owner,
                                                             CSpContents* contents,
                                                             int32_t valueIndex)
    : access(owner), range(new XSpreadsheetFloaterRange(this, contents, valueIndex)) {}

XSpCellContainerRangeIterator::~XSpCellContainerRangeIterator() {
    // A reader may keep the range: it then lies nowhere.
    range->Detach();
    range->Release();
}

void XSpCellContainerRangeIterator::Reset() {
    delivered = false;
    reset = true;
}

ISorvexTextRange* XSpCellContainerRangeIterator::AcquireNext() {
    if (delivered) return nullptr;
    delivered = true;
    range->AddRef();
    return range;
}

XSpreadsheetFloaterRange::XSpreadsheetFloaterRange(XSpCellContainerRangeIterator* owner,
                                                   CSpContents* contents, int32_t index)
    : iterator(owner), sheet(contents), valueIndex(index) {}

bool XSpreadsheetFloaterRange::Placed() const {
    return iterator && !iterator->WasReset();
}

int32_t XSpreadsheetFloaterRange::RunRelation() {
    if (!iterator) return 0;
    if (iterator->WasReset()) return kRangeBeforeRun;
    // The object stands at the start of its cell's text.
    return iterator->Access()->RunStartInCell() == 0 ? kRangeInRun : kRangeBeforeRun;
}

int32_t XSpreadsheetFloaterRange::RunStartOffset() {
    return Placed() ? 0 : -1;
}

int32_t XSpreadsheetFloaterRange::RunEndOffset() {
    return Placed() ? 0 : -1;
}

int32_t XSpreadsheetFloaterRange::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                              bool recordForm) {
    CSpContents* contents = sheet.Live();
    if (!contents) return kStatusRefused;
    CObject* component = contents->CellComponentOfIndex(valueIndex);
    if (!CObject::IsA(component, kCMivoComponentClassTag)) return kStatusRefused;
    if (tag == kPropFloaterBounds) {
        T3DCoords cell;
        if (contents->ResolveIndex(valueIndex, &cell) != kRefKindCell) return kStatusRefused;
        // A cell among merged cells is as large as they are together.
        T3DRange area =
            T3DRange::Of(cell.col, cell.row, cell.plane, static_cast<int16_t>(cell.col + 1),
                         static_cast<int16_t>(cell.row + 1), static_cast<int16_t>(cell.plane + 1));
        T3DRange merged;
        if (contents->IsCellInUnion(cell, &merged) > 0) area = merged;
        const TPoint size = contents->RangeSize(area);
        const TRect bounds(0, 0, size.x, size.y);
        if (out) out->Set(kTypeFloaterBounds, &bounds, static_cast<int16_t>(sizeof bounds), false);
        return 0;
    }
    if (tag == kPropFloaterNewComponent) tag = kPropClassTag;
    return component->GetProperty(tag, out, parameter, recordForm);
}

int32_t XSpreadsheetFloaterRange::SetProperty(uint32_t, const TValue*, const TValue*) {
    ThrowNotSupportedException();
}

// ---- XMivoSpTextAccessInterface ----

XMivoSpTextAccessInterface::XMivoSpTextAccessInterface(CSpContents* contents, const T3DRange& range)
    : cells(contents), asked(range) {
    if (!contents) ThrowError(kStatusSpNoContents);
    textStyles = SpTextStyles(contents);
    cells.Prepare(asked);
}

XMivoSpTextAccessInterface::~XMivoSpTextAccessInterface() {
    DropNested();
    for (XSubAccessRangeIterator*& slot : subAccesses) {
        if (slot) slot->Release();
        slot = nullptr;
    }
}

ISorvexTextRangeIterator* XMivoSpTextAccessInterface::AcquireRangeIterator(const TGUID& kind,
                                                                           const TGUID& iid) {
    if (iid != IID_ISorvexTextRangeIterator) return nullptr;
    for (int slot = 0; slot < kSubAccessKinds; ++slot) {
        if (*kSpSubAccessKinds[slot] != kind) continue;
        if (!subAccesses[slot]) subAccesses[slot] = new XSubAccessRangeIterator;
        subAccesses[slot]->AddRef();
        return subAccesses[slot];
    }
    // Footnotes and other kinds are not offered: a cell holds none of its own.
    return nullptr;
}

void XMivoSpTextAccessInterface::SetTextStyles(CTextStyles* styles) {
    textStyles = styles;
}

void XMivoSpTextAccessInterface::SetSoftHyphens(bool on) {
    softHyphens = on;
    if (nested) nested->SetSoftHyphens(on);
}

void XMivoSpTextAccessInterface::DropNested() {
    if (nested) nested->Release();
    nested = nullptr;
    for (XSubAccessRangeIterator* slot : subAccesses)
        if (slot) slot->SetInner(nullptr);
}

void XMivoSpTextAccessInterface::Reset() {
    DropNested();
    cellKind = 0;
    ownRun = true;
    runText.clear();
    readPosition = 0;
    runStart = 0;
    cells.Prepare(asked);
}

bool XMivoSpTextAccessInterface::EnterNested(uint32_t part) {
    CSmallText* server = cells.Live() ? cells.Live()->RichTextServer() : nullptr;
    if (!server || !server->PartExists(part)) return false;
    TempRef<TValue> code(server->BuildPartCode(part, 0, server->NumberOfChars(part)));
    TValue answer;
    try {
        if (server->GetProperty(kPropTextAccess, &answer, code.Get(), false) < 0) return false;
    } catch (CException* e) {
        e->Release();
        return false;
    }
    nested = static_cast<ISorvexTextAccess*>(answer.AcquireInterface(IID_ISorvexTextAccess));
    if (!nested) return false;
    nested->SetSoftHyphens(softHyphens);
    // The reader's sub-accesses follow the rich text's own while it is read; the floating
    // objects only when the rich text has any.
    for (int slot = 0; slot < kSubAccessKinds; ++slot) {
        if (!subAccesses[slot]) continue;
        ISorvexTextRangeIterator* inner =
            nested->AcquireRangeIterator(*kSpSubAccessKinds[slot], IID_ISorvexTextRangeIterator);
        if (inner && slot == kSpFloaterSlot && !inner->More()) {
            inner->Release();
            inner = nullptr;
        }
        subAccesses[slot]->SetInner(inner);
        if (inner) inner->Release();
    }
    return true;
}

bool XMivoSpTextAccessInterface::EnterComponent(int32_t valueIndex) {
    XSubAccessRangeIterator* floaters = subAccesses[kSpFloaterSlot];
    CSpContents* sheet = cells.Live();
    if (!floaters || !sheet) return false;
    if (!CObject::IsA(sheet->CellComponentOfIndex(valueIndex), kCMivoComponentClassTag))
        return false;
    auto* own = new XSpCellContainerRangeIterator(this, sheet, valueIndex);
    floaters->SetInner(own);
    own->Release();
    return true;
}

bool XMivoSpTextAccessInterface::Step() {
    CSmallText* server = nullptr;
    // A cell's floating object belongs to its cell's runs alone.
    if (XSubAccessRangeIterator* floaters = subAccesses[kSpFloaterSlot])
        floaters->SetInner(nullptr);
    if (!cells.Next()) return false;
    uint32_t part = 0;
    int32_t valueIndex = 0;
    cellKind = cells.ReadCell(&runText, &part, &valueIndex);
    ownRun = true;
    runStart = 0;
    if (cellKind == kCellKindTenant && EnterComponent(valueIndex)) {
        // The component stands for the cell's text.
        runText.clear();
    } else if (RichKind(cellKind)) {
        if (EnterNested(part)) {
            if (nested->NextRun()) {
                ownRun = false;
                return true;
            }
            DropNested();
            runText.clear();
        } else if ((server = cells.Live()->RichTextServer()) && server->PartExists(part)) {
            // Without an access of its own the rich text is read as its characters.
            runText = server->Text(part);
            if (cellKind == kCellKindSmallText2 && cells.SeveralCells())
                FlattenUnits(runText.data(), static_cast<int32_t>(runText.size()));
        }
    }
    runText.push_back(cells.Separator());
    return true;
}

bool XMivoSpTextAccessInterface::NextRun() {
    if (!cells.Live() || !cells.Open()) return false;
    // The next run of the same cell starts where this one ends.
    runStart += RunLength();
    runText.clear();
    readPosition = 0;
    if (nested) {
        if (nested->NextRun()) {
            ownRun = false;
            return true;
        }
        // The rich text is read: its cell's separator closes it.
        DropNested();
        ownRun = true;
        runText.push_back(cells.Separator());
        return true;
    }
    return Step();
}

bool XMivoSpTextAccessInterface::RunHasRanges() {
    if (!cells.Live()) return false;
    if (!ownRun && nested) return nested->RunHasRanges();
    // A cell's own run has a floating object when its cell holds a component.
    XSubAccessRangeIterator* floaters = subAccesses[kSpFloaterSlot];
    return floaters && floaters->HasInner();
}

int16_t XMivoSpTextAccessInterface::RunLanguage() {
    CSpContents* sheet = cells.Live();
    if (!sheet) return 0;
    if (!ownRun && nested) return nested->RunLanguage();
    return cells.Open() ? static_cast<int16_t>(SpCellLanguage(sheet, cells.Cell())) : 0;
}

int32_t XMivoSpTextAccessInterface::RunLength() {
    if (!cells.Live()) return 0;
    if (!ownRun && nested) return nested->RunLength();
    return static_cast<int32_t>(runText.size());
}

int32_t XMivoSpTextAccessInterface::GetCharacters(char16_t* buffer, int32_t most) {
    if (!cells.Live() || !buffer || most <= 0) return 0;
    if (!ownRun && nested) {
        const int32_t n = nested->GetCharacters(buffer, most);
        // Among several cells a rich text of several lines stays in its cell.
        if (n > 0 && cellKind == kCellKindSmallText2 && cells.SeveralCells())
            FlattenUnits(buffer, n);
        return n;
    }
    const int32_t n = std::min(most, static_cast<int32_t>(runText.size()) - readPosition);
    if (n <= 0) return 0;
    std::copy_n(runText.data() + readPosition, n, buffer);
    readPosition += n;
    return n;
}

int32_t XMivoSpTextAccessInterface::ProgressUnitsRemaining() {
    return cells.Live() ? cells.CellsLeft() : 0;
}

int32_t XMivoSpTextAccessInterface::AcquireCharStyle(CDocument* target) {
    CSpContents* sheet = cells.Live();
    if (!sheet) return 0;
    if (!ownRun && nested) {
        TempRef<IVLTextAccessStyleInfo> info;
        info.Attach(static_cast<IVLTextAccessStyleInfo*>(
            nested->AcquireInterface(IID_IVLTextAccessStyleInfo)));
        return info ? info->AcquireCharStyle(target) : 0;
    }
    const int32_t index = cells.Open() ? sheet->CellStyleOf(cells.Cell()).charStyle : 0;
    auto* other = dynamic_cast<CMivoDocument*>(target);
    CTextStyles* into = other && other != sheet->MivoDocument() ? other->TextStyles() : nullptr;
    if (into && into != textStyles) {
        if (index <= 0 || !textStyles) return into->DefaultCharStyle();
        return into->Transfer(textStyles, index, kStyleTransferPieceCopy, 0);
    }
    if (!textStyles) return 0;
    if (index <= 0) return textStyles->DefaultCharStyle();
    textStyles->UseFreeAt(index, true);
    return index;
}

// ---- the sheet's properties ----

CObject* CSpContents::CellComponentOfIndex(int32_t valueIndex) {
    T3DCoords cell;
    if (valueIndex <= 0 || !CObject::IsA(tenants, kCTenantsClassTag) ||
        ResolveIndex(valueIndex, &cell) != kRefKindCell)
        return nullptr;
    TExtendedDataParams record;
    GetCellViaIndex(valueIndex, &record);
    const uint16_t kind = record.Kind();
    const auto entry = static_cast<int32_t>(record.value1);
    FreeExtendedData(&record);
    auto* list = static_cast<CTenants*>(tenants);
    if (kind != kCellKindTenant || entry < 1 || entry > list->ElementCount() ||
        !AlienListIndexValid(kind, entry))
        return nullptr;
    return TenantObjectOf(list->AddressAt(entry));
}

int32_t CSpContents::GetTextAccessProperty(uint32_t tag, TValue* out, const TValue* parameter) {
    T3DRange range; // all zero: the whole sheet
    if (parameter) {
        TRangeList named;
        if (ValueToRanges(parameter, &named) && named.Count() > 0) range = named.At(0);
    }
    return TextAccessOfRange(tag, out, range);
}

int32_t CSpContents::TextAccessOfRange(uint32_t tag, TValue* out, const T3DRange& range) {
    if (tag == kCTextAccessClassTag) {
        auto* access = new CSpTextAccess(this);
        access->Initialize(range);
        if (out) out->Set(access, kCTextAccessClassTag);
        access->Release(); // the value holds it
        return 0;
    }
    auto* face = new XMivoSpTextAccessInterface(this, range);
    if (out) out->Set(static_cast<ISorvexTextAccess*>(face));
    face->Release();
    return 0;
}

// The runs a converter writes of a rich-text cell (declared with the export helpers).
std::vector<IRichTextServer::TRun> SpExportTextRuns(CSpContents* sheet,
                                                    const TExtendedDataParams& data) {
    const uint16_t kind = data.flags & kCellKindMask;
    if (kind != kCellKindSmallText && kind != kCellKindSmallText2) return {};
    CSmallText* server = sheet->RichTextServer();
    if (!server || data.value1 == 0 || !server->PartExists(data.value1)) return {};
    return server->Runs(data.value1);
}
