/*
 * Turns the sheets of a version-3 document into spreadsheet components. The constructor loads what
 * the sheets share: formula texts, the name lists of the sheets and the calculation settings. A
 * sheet then passes through Read, which keeps its bytes, parses its matrices and finds or makes
 * its component; Build, which imports formats, sizes, values and formulas in that order; and
 * Finish, which closes it. Formulas that name a sheet not yet filled are kept aside with their own
 * copy of the bytes and tried again whenever a sheet is finished.
 */
#include "extensions/legacyio/vl3_spreadsheet.h"

#include "calc/calculator/calc_interface.h"
#include "components/component_list/component_list.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_importer.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/legacyio/module_entry.h"
#include "extensions/legacyio/vl3_file_header.h"
#include "extensions/legacyio/vl3_frames.h"
#include "extensions/legacyio/vl3_graph_records.h"
#include "extensions/legacyio/vl3_pages.h"
#include "extensions/legacyio/vl3_list_item_handler.h"
#include "extensions/legacyio/vl3_sheet_matrix.h"
#include "extensions/legacyio/vl3_slot_array.h"
#include "extensions/legacyio/vl3_text.h"
#include "extensions/legacyio/vl3_text_block.h"
#include "extensions/legacyio/vl3_translator.h"
#include "extensions/legacyio/vl3_managers.h"
#include "storage/documents/mivo_document.h"
#include "transfer/tokens/token_data.h"
#include "transfer/translators/text_import.h"
#include "word/small_text.h"

#include <algorithm>
#include <cmath>
#include <set>

TClass CVL3Spreadsheet::sClass(kCVL3SpreadsheetClassTag, kCVL3UnitClassTag, 0,
                               &CVL3Spreadsheet::RegisterClass);

namespace {

// The document's calculation properties set from the settings.
constexpr uint32_t kPropVL3CalcLimitCount = 0x145A09A;
constexpr uint32_t kPropVL3CalcAutomatic = 0x145A07A;
constexpr uint32_t kPropVL3CalcFlag7 = 0x145A08A;
constexpr uint32_t kPropVL3CalcLimitValue = 0x145A0BA;
constexpr uint32_t kPropVL3CalcZero = 0x145A0AA;
constexpr uint32_t kVL3CalcFlagManual = 0x1;
constexpr uint32_t kVL3CalcFlag7 = 0x80;
constexpr uint32_t kVL3CalcOlderCleared = 0x30000000;
// A cell's formula text, in R1C1 notation.
constexpr uint32_t kPropVL3FormulaText = 0x145A04A;
// Sheet flags and the boolean properties of the component they become.
constexpr uint32_t kVL3SheetMainPage = 0x1;
constexpr uint32_t kVL3SheetFlag2 = 0x4;
constexpr uint32_t kVL3SheetFlag5 = 0x20;
constexpr uint32_t kVL3SheetFlag6 = 0x40;
constexpr uint32_t kVL3SheetFlag8 = 0x100;
constexpr uint32_t kVL3SheetFlag9 = 0x200;
constexpr uint32_t kPropVL3SheetFinished = 0x146F81A;
// The component's boolean properties that the sheet flags give (bits 2 and 9 when clear).
constexpr uint32_t kPropVL3SheetFlag2A = 0x164504A;
constexpr uint32_t kPropVL3SheetFlag2B = 0x164505A;
constexpr uint32_t kPropVL3SheetFlag5A = 0x164510A;
constexpr uint32_t kPropVL3SheetFlag5B = 0x16451DA;
constexpr uint32_t kPropVL3SheetFlag6 = 0x164521A;
constexpr uint32_t kPropVL3SheetFlag8 = 0x14548DA;
constexpr uint32_t kPropVL3SheetFlag9 = 0x164503A;
// The formula cells' sizes: at least the end byte, at most this many bytes.
constexpr int32_t kVL3LongestFormula = 0x8000;
constexpr uint8_t kVL3SheetKind = 3;
constexpr int kVL3SyntaxEntries = 11;
// Slots whose containers have no sheet of their own to list.
constexpr uint32_t kVL3SlotInfoSkipped = 0x1000;
// The component's name.
constexpr uint32_t kPropVL3ComponentName = 0x7D01A;
// A name's entry (its code at offset 2, its index at 4), a sheet's cell name (an i32, then the
// flags and the corners), and what their codes and flags mean.
constexpr int32_t kVL3NameItemBytes = 8;
constexpr int32_t kVL3CellNameBytes = 14;
constexpr int16_t kVL3NameNothing = -5;
constexpr int16_t kVL3NameInvalid = -4;
constexpr int32_t kVL3OlderNameCodeMask = 0x3FFF;
// These are values of an older code after the 14-bit mask, so they may only be compared with a
// masked code.
constexpr int32_t kVL3OlderNameNothing = 0x3FFD;
constexpr int32_t kVL3OlderNameRow = 0x3FFC;
constexpr int32_t kVL3OlderNameOtherDocument = 0x3FFE;
constexpr int32_t kVL3OlderNameInvalidColumn = 0x2000;
constexpr uint16_t kVL3NameFlagInvalid = 0x1;
constexpr uint16_t kVL3NameFlagRange = 0x2;

// The character style of a cell of formatted text.
constexpr uint32_t kPropVL3CellCharStyle = 0x147411A;
constexpr uint32_t kTypeVL3CellCharStyle = 0x1479080;
// A button in a cell: the button component and its title.
constexpr uint32_t kVL3ButtonClass = 0x1D4D042;
constexpr uint32_t kPropVL3ButtonTitle = 0x1D4D09A;

// A stored formula's fixed part, and the row its text is made for.
constexpr int32_t kVL3StoredFormulaBytes = 10;
constexpr int32_t kVL3StoredFormulaRow = 16000;

// Reads a big-endian integer and gives 0 when it does not fit the bytes. Callers take 0 in a list
// or matrix field as absent, so a short record behaves like one without that part.
int32_t SheetInt32At(const std::vector<uint8_t>& b, size_t at) {
    if (at + 4 > b.size()) return 0;
    return static_cast<int32_t>((uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) |
                                (uint32_t(b[at + 2]) << 8) | uint32_t(b[at + 3]));
}

// May be null, so users test the result before they stop or start calculation.
CCalculator* SheetCalculator() {
    return dynamic_cast<CCalculator*>(CMivoService::LookupService(kServiceCalculator));
}

std::u16string SheetModuleText(int16_t list, int32_t n) {
    TempRef<CStr> text(ResGetString(list, n, nullptr, LegacyModuleDomain()));
    return text ? text->ToUTF16() : std::u16string();
}

} // namespace

TVL3CalcSettings ReadVL3CalcSettings(const std::vector<uint8_t>& r, int16_t version) {
    TVL3CalcSettings s;
    // A record that is too short leaves present false: the constructor then sets no properties,
    // and Read and Build refuse the sheet. The check also covers the ten-byte number below, which
    // is read straight from the record.
    if (r.size() < size_t(kVL3CalcSettingsBytes)) return s;
    s.present = true;
    s.flags = static_cast<uint32_t>(SheetInt32At(r, 0));
    s.charFormats = SheetInt32At(r, 4);
    s.numberFormats = SheetInt32At(r, 8);
    s.borderFormats = SheetInt32At(r, 12);
    s.backgroundFormats = SheetInt32At(r, 16);
    s.storedFormulas = SheetInt32At(r, 24);
    s.names = SheetInt32At(r, 28);
    s.otherDocuments = SheetInt32At(r, 32);
    s.limitCount = SheetInt32At(r, 48);
    s.limitValue = VL3Extended(r.data() + 52);
    s.externalFunctions = SheetInt32At(r, 66);
    s.localNames = SheetInt32At(r, 70);
    // For older documents bits 28 and 29 of the flags and the list of local names are dropped,
    // whatever the record holds there.
    if (version < kVL3SheetNewVersion) {
        s.flags &= ~kVL3CalcOlderCleared;
        s.localNames = 0;
    }
    return s;
}

CVL3Spreadsheet::CVL3Spreadsheet(CVL3Translator* owner, int32_t item, const TToken* documentToken,
                                 int16_t fileVersion)
    : CVL3Unit(owner, item, documentToken, fileVersion) {
    texts.operators = ReadVL3TokenTexts(ModuleResource(kResTypeVL3FormulaTexts, kVL3OperatorTexts));
    texts.functions = ReadVL3TokenTexts(ModuleResource(kResTypeVL3FormulaTexts, kVL3FunctionNames));
    // The texts are numbered from 1 but stored from 0, so text n is found at index n - 1.
    for (int i = 1; i <= kVL3SyntaxEntries; ++i)
        texts.syntax.push_back(SheetModuleText(kVL3ReferenceSyntax, i));
    twoFormulas = SheetModuleText(kVL3TwoFormulasTemplate, 1);
    // Done for the whole document before a sheet is read, since a formula may use a name that
    // belongs to a sheet further on in the file.
    ReadSlotInfo();
    if (itemId != 0 && itemHandler)
        settings = ReadVL3CalcSettings(itemHandler->ReadItemData(itemId), version);
    if (!settings.present || document.IsEmpty()) return;
    // The count must fit a 16-bit property: -1 becomes 0 and 40000 becomes 32767.
    const auto count =
        static_cast<int16_t>(std::min<int32_t>(std::max(settings.limitCount, 0), 0x7FFF));
    TValue limit(kTypeInt16, uintptr_t(uint16_t(count)));
    document.SetProperty(kPropVL3CalcLimitCount, &limit, 0);
    TValue automatic(kTypeBoolean, uintptr_t((settings.flags & kVL3CalcFlagManual) == 0));
    document.SetProperty(kPropVL3CalcAutomatic, &automatic, 0);
    TValue flag7(kTypeBoolean, uintptr_t((settings.flags & kVL3CalcFlag7) != 0));
    document.SetProperty(kPropVL3CalcFlag7, &flag7, 0);
    // The limit becomes a fixed-point number with 16 fraction bits: 0.001 gives 65.536, with the
    // half added 66.036, and so 66. The range is tested before the cast, because converting a
    // double that does not fit an integer is undefined.
    const double scaled = settings.limitValue * 65536.0 + 0.5;
    const int32_t fixed = std::isfinite(scaled) && std::fabs(scaled) < 2147483647.0
                              ? static_cast<int32_t>(scaled)
                              : (scaled > 0 ? INT32_MAX : INT32_MIN);
    TValue limitValue(kTypeFixed, uintptr_t(uint32_t(fixed)));
    document.SetProperty(kPropVL3CalcLimitValue, &limitValue, 0);
    const double zero = 0;
    TValue zeroValue(kTypeDouble, &zero, sizeof zero, false);
    document.SetProperty(kPropVL3CalcZero, &zeroValue, 0);
}

// Closes a sheet that is still open and gives the waiting formulas one more try.
CVL3Spreadsheet::~CVL3Spreadsheet() {
    Finish();
}

int32_t CVL3Spreadsheet::HeaderInt32(int offset) const {
    return SheetInt32At(data, size_t(offset));
}

int16_t CVL3Spreadsheet::HeaderInt16(int offset) const {
    if (size_t(offset) + 2 > data.size()) return 0;
    return static_cast<int16_t>((data[size_t(offset)] << 8) | data[size_t(offset) + 1]);
}

// A field of 0 means the sheet has no such matrix, and null is returned. The report function holds
// a pointer to this unit, so a matrix must not outlive it. A damaged cell table does not stop the
// sheet, but clears the complete flag.
std::unique_ptr<CSpMatrix> CVL3Spreadsheet::ReadMatrix(int field) {
    const int32_t at = HeaderInt32(field);
    if (at == 0) return nullptr;
    auto matrix =
        std::make_unique<CSpMatrix>(data.data(), static_cast<int32_t>(data.size()), at, version);
    matrix->report = [this](int32_t n) { AdvanceProgress(n); };
    if (matrix->Damaged()) complete = false;
    return matrix;
}

const int32_t* CVL3Spreadsheet::Read(TStream* stream, int32_t length, const TVL3SlotRecord& slot,
                                     int32_t slotNumber) {
    // Closes the sheet before this one first, because its component, matrices and bytes are kept
    // in the same members.
    Finish();
    if (!settings.present) ThrowError(kStatusVL3FormulaNotTranslated);
    progressShare = length;
    progressDone = 0;
    // The slot number identifies this sheet when its names are looked up, when its formulas are
    // set aside and when it is entered among the filled sheets.
    readerState = static_cast<int16_t>(slotNumber);
    if (length < kVL3SheetHeaderBytes || !stream) ThrowError(kStatusVL3Unreadable);
    // The length was checked against the file by the slot's reader.
    data.resize(size_t(length));
    stream->Read(length, data.data());
    // The matrices first: a sheet that does not fit its data gets no component.
    cells = ReadMatrix(kVL3ShCellMatrix);
    formats = ReadMatrix(kVL3ShFormatMatrix);
    firstFormulas = ReadMatrix(kVL3ShFirstFormulas);
    secondFormulas = ReadMatrix(kVL3ShSecondFormulas);

    // The sheet's name: a component made for it already is filled, else a new one is made.
    int16_t pageNumber = 0;
    // The name is made from the sheet kind, the page's number and the slot's number; a page that
    // cannot be found counts as number 0. SheetName builds it the same way, and the two must
    // agree, or a reference from another sheet would lead to a second component.
    TVL3SlotRecord page;
    if (translator && translator->Slots() &&
        translator->Slots()->RecordAt(slot.Int16At(kVL3SlotPage), &page))
        pageNumber = page.Int16At(kVL3SlotNumber);
    TempRef<CStr> name(new CStr);
    ContainerName(name.Get(), kVL3SheetKind, pageNumber, slot.Int16At(kVL3SlotNumber));
    const std::u16string key = name->ToUTF16();
    const uint32_t flags = static_cast<uint32_t>(HeaderInt32(kVL3ShFlags));
    // A component made early for another sheet's reference is filled here; its initialisation
    // ends with this sheet either way.
    sheet = SheetComponent(key, (flags & kVL3SheetMainPage) != 0);
    initializing = true;
    // The importer below is made on the contents, so these must be switched to the new sheet
    // first.
    SetContents(new TToken(sheet));
    importer = std::make_unique<TSpImporter>(contents, nullptr, false);
    return nullptr;
}

// Without a preceding Read there is no importer, and nothing is done. Each matrix is flushed and
// released once it is used, so its bytes are not held through the later steps. A sheet with only
// the second formula matrix gets no formulas.
void CVL3Spreadsheet::Build(bool) {
    if (!settings.present) ThrowError(kStatusVL3FormulaNotTranslated);
    if (!importer) return;
    // No recalculation runs while cells and formulas are set.
    CCalculator* calculator = SheetCalculator();
    if (calculator) calculator->StartStopCalculations(false);
    // An exception is held until calculation has been started again, and then passed on to the
    // caller.
    CException* failure = nullptr;
    try {
        ApplyFormats();
        if (formats) formats->ProgressFlush();
        formats.reset();
        ApplySizes();
        if (cells) {
            ImportValues();
            cells->ProgressFlush();
            cells.reset();
        }
        if (firstFormulas) {
            ImportFormulas();
            firstFormulas->ProgressFlush();
            if (secondFormulas) secondFormulas->ProgressFlush();
        }
        firstFormulas.reset();
        secondFormulas.reset();
        SetSheetFlags();
        // From here on, formulas of other sheets can resolve names that lie on this one. A sheet's
        // own names need no entry, as ResolveName lets a sheet refer to itself while it is being
        // filled.
        filledSlots.push_back(readerState);
        if ((static_cast<uint32_t>(HeaderInt32(kVL3ShFlags)) & kVL3SheetMainPage) && translator)
            translator->SetMainPageToken(sheet);
    } catch (CException* e) {
        failure = e;
    }
    if (calculator) calculator->StartStopCalculations(true);
    if (failure) throw failure;
}

// Can be called more than once: without an open sheet it has only the waiting formulas to deal
// with. The flags are read from the sheet's bytes, so the component has to be completed before
// these are cleared. Initialisation is ended even if Build failed or did not run.
void CVL3Spreadsheet::Finish() {
    CVL3Unit::Finish();
    cells.reset();
    formats.reset();
    firstFormulas.reset();
    secondFormulas.reset();
    importer.reset();
    if (sheet.Object()) {
        const uint32_t flags = static_cast<uint32_t>(HeaderInt32(kVL3ShFlags));
        TValue finished(kTypeBoolean, uintptr_t((flags & kVL3SheetFlag6) != 0));
        sheet.SetProperty(kPropVL3SheetFinished, &finished, 0);
        if (initializing)
            if (auto* component = dynamic_cast<CMivoComponent*>(sheet.Object()))
                component->SetInitializing(false);
    }
    initializing = false;
    sheet = TToken();
    SetContents(nullptr);
    data.clear();
    // Comes last, when the sheet just built is closed. The waiting formulas hold their own sheet
    // tokens and do not depend on the member cleared above.
    if (!deferred.empty()) SetDeferredFormulas();
}

// The writer turns the stored code into text and calls back into ResolveName for each name it
// meets. The slot says whose name lists apply, and the cell's position is needed for relative
// coordinates. The result comes from the writer; SetFormula takes true to mean that calculation
// must run while the formula is set.
bool CVL3Spreadsheet::FormulaText(int32_t column, int32_t row, const uint8_t* code, int32_t length,
                                  std::u16string* out, int32_t slot) {
    TVL3FormulaWriter writer(texts, version,
                             [this, slot, column, row](TVL3SheetReference* r, std::u16string* s) {
                                 return ResolveName(slot, column, row, r, s);
                             });
    return writer.Write(column, row, code, length, out);
}

// Follows each page's chain of container slots and records, for the sheets found, where their name
// list and reference list were loaded. The stream serves others too, so its position is put back
// on every way out.
void CVL3Spreadsheet::ReadSlotInfo() {
    CSlotArray* slots = translator ? translator->Slots() : nullptr;
    TStream* stream = managers ? managers->Stream() : nullptr;
    if (!slots || !stream || !itemHandler) return;
    const int32_t kept = stream->GetPos();
    std::set<int32_t> met;
    try {
        const TVL3FileHeader& header = translator->Header();
        for (int32_t page : VL3PageSlots(slots, header.FirstPageSlot(), header.PageCount())) {
            TVL3SlotRecord pageRecord;
            if (!slots->RecordAt(page, &pageRecord)) continue;
            for (int32_t at = pageRecord.Int16At(kVL3SlotChainLink); at > 0;) {
                TVL3SlotRecord slot;
                // A slot met before ends the chain. The set is shared by all pages, so links that
                // form a ring cannot keep the loop running.
                if (!slots->RecordAt(at, &slot) || !met.insert(at).second) break;
                const int32_t number = at;
                // The next link is taken before the slot is judged, so that skipping a slot still
                // moves the walk on.
                at = slot.Int16At(kVL3SlotNextOffset);
                if (slot.Kind() != kVL3SheetKind || (slot.Flags() & kVL3SlotInfoSkipped)) continue;
                // A sheet whose lists cannot be read gets no entry, and the walk goes on; only a
                // cancellation ends it.
                try {
                    int16_t width = 0;
                    const int32_t length = managers->SlotDataLength(slot, &width);
                    if (length < kVL3SheetHeaderBytes) continue;
                    const int32_t start = stream->GetPos();
                    TSlotEntry entry;
                    entry.slot = static_cast<int16_t>(number);
                    int32_t* lists[] = {&entry.names, &entry.references};
                    for (int i = 0; i < 2; ++i) {
                        stream->SetPos(start + kVL3ShNameList + 4 * i);
                        int32_t offset = 0;
                        *stream >> offset;
                        // List offsets count from the start of the sheet's data, and at least four
                        // bytes must remain there: for 400 bytes, offsets 1 to 396 are accepted. A
                        // list left out keeps the entry's initial value.
                        if (offset <= 0 || offset > length - 4) continue;
                        stream->SetPos(start + offset);
                        *lists[i] = itemHandler->AddStreamItem(stream);
                    }
                    slotInfo.push_back(entry);
                } catch (CException* e) {
                    if (dynamic_cast<CCancelException*>(e)) throw;
                    e->Release();
                }
            }
        }
    } catch (CException* e) {
        stream->SetPos(kept);
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
    }
    stream->SetPos(kept);
    // SlotEntry searches by halving and depends on this order.
    std::sort(slotInfo.begin(), slotInfo.end(),
              [](const TSlotEntry& a, const TSlotEntry& b) { return a.slot < b.slot; });
}

// Null means that no lists were recorded for the slot, which is also the answer for a slot number
// that is not a sheet's. The pointer leads into the list and holds as long as the list is
// unchanged.
const CVL3Spreadsheet::TSlotEntry* CVL3Spreadsheet::SlotEntry(int32_t slot) const {
    auto it = std::lower_bound(slotInfo.begin(), slotInfo.end(), slot,
                               [](const TSlotEntry& e, int32_t n) { return e.slot < n; });
    return it != slotInfo.end() && it->slot == slot ? &*it : nullptr;
}

std::u16string CVL3Spreadsheet::SheetName(int32_t slot) const {
    TVL3SlotRecord record, page;
    CSlotArray* slots = translator ? translator->Slots() : nullptr;
    if (!slots || !slots->RecordAt(slot, &record)) return {};
    const int16_t pageNumber =
        slots->RecordAt(record.Int16At(kVL3SlotPage), &page) ? page.Int16At(kVL3SlotNumber) : 0;
    TempRef<CStr> name(new CStr);
    ContainerName(name.Get(), kVL3SheetKind, pageNumber, record.Int16At(kVL3SlotNumber));
    return name->ToUTF16();
}

// Gives one component per name: the first request makes it, later ones get the same. So a
// component can exist before its sheet is read, and it stays in initialisation until Finish closes
// that sheet.
TToken CVL3Spreadsheet::SheetComponent(const std::u16string& name, bool mainPage) {
    auto found = std::find_if(sheets.begin(), sheets.end(),
                              [&](const TSheetEntry& e) { return e.name == name; });
    if (found != sheets.end()) return found->component;
    TToken* made = CTCreateElementF(&document, kVL3SheetComponentClass);
    if (!made) ThrowError(kStatusVL3Unreadable);
    // The token is copied before the one returned by the creation call is released.
    TToken component = *made;
    made->Release();
    // Filled by its own container's unit, which ends its initialisation.
    if (auto* mivo = dynamic_cast<CMivoComponent*>(component.Object())) mivo->SetInitializing(true);
    if (mainPage && translator) {
        translator->ApplyPageSetup(component, false);
        translator->SetMainPageToken(component);
    }
    if (!name.empty()) {
        TempRef<CStr> text(new CStr(name.c_str()));
        TValue named;
        named.Set(text.Get(), kTypeCStr);
        component.SetProperty(kPropVL3ComponentName, &named, 0);
    }
    sheets.push_back({name, component});
    return component;
}

// On entry the reference's first row holds the number of a name; on success the whole reference is
// replaced by the cells the name stands for. False means that nothing is to be written for it.
// Failures are thrown with two statuses: one for a name that cannot be translated, and one for a
// sheet that has to be filled first, which ImportFormulas answers by setting the formula aside.
bool CVL3Spreadsheet::ResolveName(int32_t slot, int32_t column, int32_t row, TVL3SheetReference* r,
                                  std::u16string* sheetText) {
    if (!itemHandler) ThrowError(kStatusVL3FormulaNotTranslated);
    // The name's entry: in the sheet's own reference list, else in the document's names.
    const TSlotEntry* own = SlotEntry(slot);
    const int32_t list = own && own->references ? own->references : settings.names;
    uint8_t item[kVL3NameItemBytes] = {};
    // An index the list does not have names nothing (the list would give its first entry).
    if (list == 0 || r->row1 < 1 || r->row1 > itemHandler->ElementCount(list) ||
        !itemHandler->CopyElement(list, r->row1, item, kVL3NameItemBytes, nullptr, false, nullptr))
        ThrowError(kStatusVL3FormulaNotTranslated);
    // The entry points to a sheet's slot and to a name in that sheet's list: bytes 2 to 5 of 00 07
    // 00 02 mean the second name of the sheet in slot 7.
    const auto code = static_cast<int16_t>((item[2] << 8) | item[3]);
    const auto index = static_cast<int16_t>((item[4] << 8) | item[5]);
    int32_t target = 0;
    if (version >= kVL3SheetNewVersion) {
        // -5 and -4 write nothing; -2 (another document) and -6 (a sheet's own names) are not
        // converted.
        if (code == kVL3NameNothing || code == kVL3NameInvalid) return false;
        if (code < 0) ThrowError(kStatusVL3FormulaNotTranslated);
        target = code;
    } else {
        // Only the low 14 bits count in older documents, so 0x4007 also means slot 7.
        const int32_t older = code & kVL3OlderNameCodeMask;
        if (older == kVL3OlderNameNothing || older == kVL3OlderNameRow) return false;
        if (older == kVL3OlderNameOtherDocument) ThrowError(kStatusVL3FormulaNotTranslated);
        target = older;
    }
    const TSlotEntry* unit = SlotEntry(target);
    uint8_t name[kVL3CellNameBytes] = {};
    if (!unit || unit->names == 0 || index < 1 || index > itemHandler->ElementCount(unit->names) ||
        !itemHandler->CopyElement(unit->names, index, name, kVL3CellNameBytes, nullptr, false,
                                  nullptr))
        ThrowError(kStatusVL3FormulaNotTranslated);
    // Field 0 starts behind the leading 32-bit integer, at byte 4. The newer form uses five fields
    // and so all 14 bytes; the older one has no flags word and uses four.
    const auto field = [&name](int i) {
        return static_cast<int16_t>((name[4 + 2 * i] << 8) | name[5 + 2 * i]);
    };
    int16_t v[4];
    bool relative[4];
    bool range = false;
    if (version >= kVL3SheetNewVersion) {
        // The flags word, then the corners.
        const auto flags = static_cast<uint16_t>(field(0));
        if (flags & kVL3NameFlagInvalid) ThrowError(kStatusVL3FormulaNotTranslated);
        range = (flags & kVL3NameFlagRange) != 0;
        for (int i = 0; i < 4; ++i) {
            v[i] = field(1 + i);
            // Bits 12 to 15 mark first row, first column, last row and last column as relative.
            // Flags of 0x3002 thus mean a range whose first corner is relative and whose last
            // corner is fixed.
            relative[i] = ((flags >> (12 + i)) & 1) != 0;
        }
    } else {
        // The corners alone, each with its top bit as the relative flag; the first column
        // keeps a flag in bit 14.
        if ((field(1) & kVL3OlderNameCodeMask) == kVL3OlderNameInvalidColumn)
            ThrowError(kStatusVL3FormulaNotTranslated);
        for (int i = 0; i < 4; ++i) {
            const auto raw = static_cast<uint16_t>(field(i));
            relative[i] = (raw & 0x8000) != 0;
            v[i] = static_cast<int16_t>(raw & (i == 1 ? kVL3OlderNameCodeMask : 0x7FFF));
        }
        // Without a flags word, two different corners are what makes a range.
        range = v[0] != v[2] || v[1] != v[3];
    }
    // Relative coordinates of a name are positions: offsets from the cell that uses it.
    const int32_t base[4] = {row, column, row, column};
    for (int i = 0; i < 4; ++i)
        if (relative[i]) v[i] = static_cast<int16_t>(v[i] - base[i]);
    TVL3SheetReference resolved;
    resolved.range = range;
    resolved.row1 = v[0], resolved.column1 = v[1], resolved.row2 = v[2], resolved.column2 = v[3];
    resolved.rowRelative1 = relative[0], resolved.columnRelative1 = relative[1];
    resolved.rowRelative2 = relative[2], resolved.columnRelative2 = relative[3];
    if (!resolved.columnRelative1 && resolved.column1 < 0)
        ThrowError(kStatusVL3FormulaNotTranslated);
    // Tested before any sheet text is made. The status tells callers that the same formula may
    // succeed later, unlike the other failures here.
    if (target != slot &&
        std::find(filledSlots.begin(), filledSlots.end(), target) == filledSlots.end())
        ThrowError(kStatusVL3FormulaWaits);
    if (target != slot) {
        // A name of another sheet: that sheet's name before the reference; its component is
        // made now when its own container comes later.
        const std::u16string other = SheetName(target);
        if (other.empty()) ThrowError(kStatusVL3FormulaNotTranslated);
        SheetComponent(other, false);
        // Quoted, as the calculation engine reads a sheet's name of several words.
        *sheetText = u"'" + other + u"'";
        if (texts.syntax.size() >= size_t(kVL3SyntaxSheetEnd))
            *sheetText += texts.syntax[size_t(kVL3SyntaxSheetEnd - 1)];
    }
    *r = resolved;
    return true;
}

// Index 0 stands for no formula: the text is cleared and the call succeeds. For other indexes the
// formula is added to what the text already holds, and on failure the text is left as it was.
bool CVL3Spreadsheet::StoredFormulaText(int32_t index, std::u16string* out) {
    if (index == 0) {
        out->clear();
        return true;
    }
    uint8_t fixed[kVL3StoredFormulaBytes] = {};
    std::vector<uint8_t> code;
    int32_t length = 0;
    if (!itemHandler || settings.storedFormulas == 0 ||
        !itemHandler->CopyElement(settings.storedFormulas, index, fixed, kVL3StoredFormulaBytes,
                                  &code, true, &length) ||
        code.empty())
        return false;
    std::u16string text;
    try {
        // The text is made as if for column 0 of row 16000, which relative references are counted
        // from. Bytes 6 and 7 of the fixed part name the slot whose lists resolve the names, so 00
        // 09 means slot 9. A name that would have to wait for its sheet is a plain failure here.
        FormulaText(0, kVL3StoredFormulaRow, code.data(), static_cast<int32_t>(code.size()), &text,
                    static_cast<int16_t>((fixed[6] << 8) | fixed[7]));
    } catch (CException* e) {
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
        return false;
    }
    *out += text;
    return true;
}

// The walk starts at column 1 and row 1, so entries at index 0 are not taken as cell values. A
// cell that fails clears the complete flag and the rest are still imported; only a cancellation
// stops the loop.
void CVL3Spreadsheet::ImportValues() {
    TVL3SpMatrixIterator it(cells.get(), 1, 1, kVL3SheetLastIndex, kVL3SheetLastIndex);
    int32_t column = 0, row = 0, length = 0;
    const uint8_t* bytes = nullptr;
    while (it.Next(&column, &row, &bytes, &length)) {
        TValue value;
        uint32_t importType = 0;
        const EVL3CellKind kind = VL3SheetCellValue(bytes, length, &value, &importType);
        switch (kind) {
        case EVL3CellKind::kValue: {
            T3DCoords cell(static_cast<int16_t>(column), static_cast<int16_t>(row), 1);
            try {
                importer->SetImpVal(&cell, kImpPartCell, &value, importType, 0);
            } catch (CException* e) {
                if (dynamic_cast<CCancelException*>(e)) throw;
                e->Release();
                complete = false; // a cell beyond the sheet's last row or column
            }
            break;
        }
        case EVL3CellKind::kRichText:
        case EVL3CellKind::kButton:
            // A cell that cannot take its text or button is left empty; the others go on.
            try {
                const bool made = kind == EVL3CellKind::kButton
                                      ? ImportButton(column, row, bytes, length)
                                      : ImportRichText(column, row, bytes, length, importType);
                if (!made) complete = false;
            } catch (CException* e) {
                if (dynamic_cast<CCancelException*>(e)) throw;
                e->Release();
                complete = false;
            }
            break;
        case EVL3CellKind::kSkipped:
            break;
        }
    }
}

// The result is true only when the cell took over everything. False can mean that nothing was set,
// or that the text was set without some of its objects, paragraph settings or formats.
bool CVL3Spreadsheet::ImportRichText(int32_t column, int32_t row, const uint8_t* cell,
                                     int32_t length, uint32_t importType) {
    // The text block behind the kind byte, as a text container holds it: its characters go into
    // the cell with their lines, in the character format of its runs. The objects of the text,
    // and the alignment and tabs of its paragraphs, are more than a cell holds: the cell counts
    // as converted in part without them.
    TVL3TextBlock block;
    std::u16string text;
    bool dropped = false;
    try {
        ReadVL3TextBlock(cell + 1, length - 1, &block);
        char16_t last = 0;
        for (const TVL3TextPiece& piece : DecodeVL3Text(block, VL3CharTable(), false, &last)) {
            if (piece.object < 0)
                text += piece.text;
            else
                dropped = true;
        }
    } catch (CException* e) {
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
        return false;
    }
    for (const TVL3ParaRun& paragraph : block.paragraphs) {
        const TVL3Ruler& r = paragraph.ruler;
        if (!paragraph.keep && (r.tabCount > 0 || r.AlignedOffLeft())) dropped = true;
    }
    // Paragraph ends and spaces are cut from the end only; those inside the text stay.
    while (!text.empty() && (text.back() == kVL3ParagraphEnd || text.back() == u' '))
        text.pop_back();
    // A text of nothing but spaces and ends of paragraphs leaves the cell empty.
    if (text.empty()) return !dropped;
    const T3DCoords at(static_cast<int16_t>(column), static_cast<int16_t>(row), 1);
    const bool area = importType == kImpValuesRichArea;
    if (!importer->SetImpRichText(at, text, area ? 0 : kPartRealWhiteSpace, importType))
        return false;
    // One format for the whole cell: a text of several formats takes its first one's, and the
    // cell counts as converted in part.
    const TVL3CharRun* format = nullptr;
    bool several = false;
    for (const TVL3CharRun& run : block.runs) {
        if (run.keep) continue;
        const TVL3StyleRef& r = run.style;
        if (!format) {
            format = &run;
        } else if (r.source != format->style.source || r.spacing != format->style.spacing ||
                   r.baseline != format->style.baseline || r.language != format->style.language ||
                   r.color != format->style.color) {
            several = true;
        }
    }
    if (format && managers) {
        TValue style(kTypeVL3CellCharStyle,
                     uintptr_t(uint32_t(managers->CharStyle(format->style))));
        // The end of a range lies one past its last cell in column, row and sheet, so this one
        // covers a single cell.
        const T3DRange one = T3DRange::Of(at.col, at.row, 1, static_cast<int16_t>(at.col + 1),
                                          static_cast<int16_t>(at.row + 1), 2);
        SetOnRange(&one, kImpPartRange, kPropVL3CellCharStyle, &style);
    }
    return !several && !dropped;
}

// Makes a button component, titles it and asks the sheet to place it over a one-cell range.
// Whichever way the method is left after the hold is made, the hold decides whether the button
// remains.
bool CVL3Spreadsheet::ImportButton(int32_t column, int32_t row, const uint8_t* cell,
                                   int32_t length) {
    auto* mivo = dynamic_cast<CMivoDocument*>(document.Object());
    if (!mivo || !sheet.Object()) return false;
    RClusterItem made = CreateImportComponent(mivo, kVL3ButtonClass, nullptr);
    auto* button = dynamic_cast<CMivoComponent*>(*made);
    if (!button) return false;
    // The button goes again unless the cell shows it; the cell that shows it keeps it.
    TPastedCopy hold(button);
    // The title: the cell's bytes behind the kind byte but its last.
    TempRef<CStr> title(MacRomanText(cell + 1, std::max(length - 2, 0)));
    TValue titleValue(title.Get(), kTypeCStr);
    // A title the button refuses leaves it untitled.
    button->SetProperty(kPropVL3ButtonTitle, &titleValue, nullptr);
    TToken buttonToken(button, nullptr);
    const T3DRange one =
        T3DRange::Of(static_cast<int16_t>(column), static_cast<int16_t>(row), 1,
                     static_cast<int16_t>(column + 1), static_cast<int16_t>(row + 1), 2);
    TValue where(kTypeSpCellPart, &one, static_cast<int16_t>(sizeof one), false);
    const int32_t status = sheet.Object()->SetProperty(kPropSpPlaceComponent, &buttonToken, &where);
    // Whether the button is kept depends on its really being placed, and is asked separately from
    // the status that the call returns.
    if (hold.Placed()) hold.Keep();
    return status >= 0;
}

// Each formula ends with a byte that is not handed to the writer, so fewer than two bytes hold no
// formula. A negative result means the sheet refused the text; a formula that cannot be translated
// throws instead.
int32_t CVL3Spreadsheet::SetFormula(TSpImporter* into, int32_t slot, int32_t column, int32_t row,
                                    const uint8_t* first, int32_t firstLength,
                                    const uint8_t* second, int32_t secondLength) {
    if (firstLength < 2 || firstLength > kVL3LongestFormula)
        ThrowError(kStatusVL3FormulaNotTranslated);
    std::u16string text;
    bool calculation = FormulaText(column, row, first, firstLength - 1, &text, slot);
    if (second) {
        if (secondLength < 2 || secondLength > kVL3LongestFormula)
            ThrowError(kStatusVL3FormulaNotTranslated);
        std::u16string other;
        // The call stands before the test of the earlier result on purpose: the other way round, a
        // first formula that needs calculation would skip the call and leave the second text
        // empty.
        calculation =
            FormulaText(column, row, second, secondLength - 1, &other, slot) || calculation;
        CStr joined(twoFormulas.c_str());
        const CStr secondText(other.c_str()), firstText(text.c_str());
        // The template's first parameter takes the second formula, and its second parameter the
        // first.
        joined.ReplaceParam(&secondText, 1);
        joined.ReplaceParam(&firstText, 2);
        text = joined.ToUTF16();
    }
    TempRef<CStr> formula(new CStr(text.c_str()));
    TValue value;
    value.Set(formula.Get(), kTypeCStr);
    T3DCoords cell(static_cast<int16_t>(column), static_cast<int16_t>(row), 1);
    // A formula that calls the calculation function is set while calculation runs.
    CCalculator* calculator = calculation ? SheetCalculator() : nullptr;
    if (calculator) calculator->StartStopCalculations(true);
    int32_t status = 0;
    try {
        status = into->SetImpProp(&cell, kImpPartCell, kPropVL3FormulaText, &value);
    } catch (...) {
        // Calculation is stopped again on the failing way too, so that the rest of an import does
        // not run with it on.
        if (calculator) calculator->StartStopCalculations(false);
        throw;
    }
    if (calculator) calculator->StartStopCalculations(false);
    return status;
}

// Walks both matrices side by side, which works because each delivers its cells by row and then by
// column. If the first has a formula at row 2, column 3 and the second has some at columns 1 and 3
// of that row, the one at column 1 is passed over and the two at column 3 are set together.
void CVL3Spreadsheet::ImportFormulas() {
    TVL3SpMatrixIterator first(firstFormulas.get(), 1, 1, kVL3SheetLastIndex, kVL3SheetLastIndex);
    TVL3SpMatrixIterator second(secondFormulas.get(), 1, 1, kVL3SheetLastIndex, kVL3SheetLastIndex);
    int32_t c2 = 0, r2 = 0, n2 = 0;
    const uint8_t* b2 = nullptr;
    bool haveSecond = secondFormulas && second.Next(&c2, &r2, &b2, &n2);
    int32_t c1 = 0, r1 = 0, n1 = 0;
    const uint8_t* b1 = nullptr;
    while (first.Next(&c1, &r1, &b1, &n1)) {
        // Cells of the second matrix that come before this one have no formula of the first.
        while (haveSecond && (r2 < r1 || (r2 == r1 && c2 < c1)))
            haveSecond = second.Next(&c2, &r2, &b2, &n2);
        const bool both = haveSecond && r2 == r1 && c2 == c1;
        try {
            // A text the calculation engine does not take leaves the cell's stored value.
            if (SetFormula(importer.get(), readerState, c1, r1, b1, n1, both ? b2 : nullptr,
                           both ? n2 : 0) < 0)
                accepted = false;
        } catch (CException* e) {
            if (dynamic_cast<CCancelException*>(e)) throw;
            auto* error = dynamic_cast<CErrorException*>(e);
            if (error && error->ErrorCode() == kStatusVL3FormulaWaits) {
                // A name on a sheet that is filled later: the formula is set once it is.
                TDeferredFormula later;
                later.sheet = sheet;
                later.slot = readerState;
                later.column = c1;
                later.row = r1;
                // The bytes must be copied: the pointers lead into matrices that Build releases
                // after this import. The sheet's token is kept for the same reason, as Finish
                // clears the member.
                later.first.assign(b1, b1 + n1);
                if (both) later.second.assign(b2, b2 + n2);
                deferred.push_back(std::move(later));
            } else {
                accepted = false;
            }
            e->Release();
        }
        // The second walk moves on only after its cell was used, and after the handler above had a
        // chance to copy its bytes.
        if (both) haveSecond = second.Next(&c2, &r2, &b2, &n2);
    }
}

void CVL3Spreadsheet::SetDeferredFormulas() {
    std::vector<TDeferredFormula> waiting;
    // The list is emptied before the loop, so formulas that still have to wait go into a new one.
    // Each is therefore tried once per call, and the loop does not grow the list it runs through.
    waiting.swap(deferred);
    for (TDeferredFormula& later : waiting) {
        try {
            // The formula belongs to a sheet finished earlier, so it gets an importer on that
            // sheet instead of the unit's own.
            TSpImporter into(&later.sheet, nullptr, true);
            SetFormula(&into, later.slot, later.column, later.row, later.first.data(),
                       static_cast<int32_t>(later.first.size()),
                       later.second.empty() ? nullptr : later.second.data(),
                       static_cast<int32_t>(later.second.size()));
        } catch (CException* e) {
            if (dynamic_cast<CCancelException*>(e)) throw;
            auto* error = dynamic_cast<CErrorException*>(e);
            // Still waiting for a sheet: kept; any other failure keeps the stored value.
            if (error && error->ErrorCode() == kStatusVL3FormulaWaits)
                deferred.push_back(std::move(later));
            e->Release();
        }
    }
}

// Flags of 0x24 have bits 2 and 5 set: both properties of bit 2 are turned off, both of bit 5 on,
// those of bits 6 and 8 off, and that of bit 9 on because the bit is clear.
void CVL3Spreadsheet::SetSheetFlags() {
    const uint32_t flags = static_cast<uint32_t>(HeaderInt32(kVL3ShFlags));
    const struct {
        uint32_t tag;
        bool on;
    } properties[] = {
        {kPropVL3SheetFlag2A, (flags & kVL3SheetFlag2) == 0},
        {kPropVL3SheetFlag2B, (flags & kVL3SheetFlag2) == 0},
        {kPropVL3SheetFlag5A, (flags & kVL3SheetFlag5) != 0},
        {kPropVL3SheetFlag5B, (flags & kVL3SheetFlag5) != 0},
        {kPropVL3SheetFlag6, (flags & kVL3SheetFlag6) != 0},
        {kPropVL3SheetFlag8, (flags & kVL3SheetFlag8) != 0},
        {kPropVL3SheetFlag9, (flags & kVL3SheetFlag9) == 0},
    };
    for (const auto& p : properties) {
        TValue value(kTypeBoolean, uintptr_t(p.on));
        // A property the component refuses is noted, and the remaining ones are still set.
        if (sheet.SetProperty(p.tag, &value, 0) < 0) accepted = false;
    }
}
