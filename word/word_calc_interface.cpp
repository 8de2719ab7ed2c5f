// The word text's calculation interface: named text ranges as reference targets.
#include "word/word_calc_interface.h"

#include "calc/format/format_list.h"
#include "calc/formula/formula_list.h"
#include "calc/formula/formula_parser.h"
#include "calc/formula/formula_service.h"
#include "calc/parser/scanner_operator_table.h"
#include "calc/reference/reference_desc.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/stream.h"
#include "core/number_text/arithmetic.h"
#include "text/calculated/calculated_text.h"
#include "word/small_text.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "components/styles/draw_styles.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include "core/strings/str.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/text_sel_list.h"
#include "word/word_contents.h"
#include "word/word_ref_admin.h"

#include <algorithm>
#include <cstring>
#include <string>

TClass CCalcCWInterface::sClass(kCCalcCWInterfaceClassTag, kCCalcInterfaceClassTag, 0,
                                &CCalcCWInterface::RegisterClass);

namespace {

constexpr uint32_t kPartIndexMask = 0xFFFFFF;
constexpr uint32_t kPartKindMask = 0xFF000000;
constexpr uint32_t kOwnerUndoStore = 0x1;
constexpr uint32_t kOwnerNoRecalculation = 0x2;
// An error result that leaves the element as it is.
constexpr int32_t kErrorKeepResult = static_cast<int32_t>(0x800B8FF8);
// The text a list result shows.
constexpr int32_t kErrorListResult = static_cast<int32_t>(0x800B88C8);
// The element flag of a formula whose result is being set.
constexpr uint16_t kFormulaUpdating = 0x1;
// The character that stands for an embedded object.
constexpr char16_t kEmbeddedObjectChar = 0xE820;
// The part kind of formula elements.
constexpr uint32_t kPartKindFormula = 0x01000000;

std::u16string StringOf(const TValue* value) {
    auto* str = value ? dynamic_cast<CStr*>(value->ObjectPayload()) : nullptr;
    if (str) return str->ToUTF16();
    if (value && value->Type() == kTypeUnicodeText && value->payload)
        return std::u16string(reinterpret_cast<const char16_t*>(value->payload), value->size / 2);
    return {};
}

// Results are formatted as wide as a text can be.
constexpr int32_t kResultWidth = 0x7D000000;

// The text a result shows: numbers, dates and times in the value format of the result's style
// (through the document's format list, when it has one).
std::u16string ResultText(const TValue* value, CWordContents* text, CStyle* style,
                          int32_t* colour) {
    if (!value) return {};
    auto* document = text ? dynamic_cast<CMivoDocument*>(text->Document()) : nullptr;
    CFormatList* formats = document ? document->FormatList() : nullptr;
    auto* charStyle = dynamic_cast<CCharStyle*>(style);
    const int16_t format = charStyle ? charStyle->GetStyleInfo(0)->valueFormat : 1;
    const uint32_t type = value->Type();
    if (formats && (type == kTypeDateTime || type == kTypeDuration)) {
        CStr str;
        formats->PictureFormatForDate(value, kResultWidth, nullptr, nullptr, nullptr, &str, format,
                                      false, nullptr, 0, nullptr);
        return str.ToUTF16();
    }
    if (formats && value->Kind() == kKindNumber) {
        CStr str;
        int32_t textStyle = 0;
        formats->PictureFormatForNumber(value, kResultWidth, nullptr, nullptr, nullptr, &str,
                                        format, false, nullptr, nullptr, &textStyle, colour,
                                        nullptr);
        return str.ToUTF16();
    }
    if (value->Kind() == kKindList || value->Kind() == kKindError) {
        const int32_t code = value->Kind() == kKindList
                                 ? kErrorListResult
                                 : static_cast<int32_t>(static_cast<uint32_t>(value->payload));
        TempRef<CStr> error(TArithmetic::ErrorToText(code, nullptr));
        return error ? error->ToUTF16() : std::u16string();
    }
    TempRef<TValue> converted(TArithmetic::ConvertToText(value, nullptr));
    return StringOf(converted.Get());
}

// The character styles of the text's document, or null.
CTextStyles* ResultStyles(CWordContents* text) {
    auto* document = text ? dynamic_cast<CMivoDocument*>(text->Document()) : nullptr;
    return document ? document->TextStyles() : nullptr;
}

// The named style a result's style derives from (the style itself when it is named).
CCharStyle* NamedBaseStyle(CStyle* style) {
    CStyle* named = style;
    for (int steps = 0; named && !named->Named() && named->BasedUpon() > 0 && steps < 64; ++steps)
        named = named->Base();
    return dynamic_cast<CCharStyle*>(named);
}

// The style a result shows in when its format names a colour for it: the chosen style with that
// text colour, one use for the caller; 0 when the format names none (or the style is none of
// the text's character styles).
int16_t ColouredResultStyle(CWordContents* text, CStyle* style, int32_t colour) {
    CTextStyles* styles = ResultStyles(text);
    auto* charStyle = dynamic_cast<CCharStyle*>(style);
    if (!styles || !charStyle || style->List() != styles || style->Index() <= 0 ||
        style->Index() > INT16_MAX)
        return 0;
    // A section that names no colour of its own, in a format whose others do, shows in the
    // colour of the named style: a result that another section coloured before loses it.
    if (colour == -1) {
        CCharStyle* named = NamedBaseStyle(style);
        if (!named || named->GetStyleInfo(0)->textColor == charStyle->GetStyleInfo(0)->textColor)
            return 0;
        colour = named->GetStyleInfo(0)->textColor;
        if (colour == 0 && named->List() == styles && named->Index() > 0 &&
            named->Index() <= INT16_MAX) {
            // No colour to choose: the named style itself.
            const auto index = static_cast<int16_t>(named->Index());
            styles->UseFreeAt(index, true);
            return index;
        }
    }
    if (colour <= 0 || colour > INT16_MAX) return 0;
    auto slot = static_cast<int16_t>(style->Index());
    styles->UseFreeAt(slot, true);
    // The variant's text colour chooses the fill style the format names.
    TValue value;
    value.Set(kTypeDrawStyleRef, static_cast<uintptr_t>(colour));
    try {
        styles->SetDirectProperty(&slot, kFillPropNamed, &value, 0);
    } catch (CException* e) {
        e->Release(); // the result keeps the style's own colour
    }
    return slot;
}

} // namespace

CCalcCWInterface::CCalcCWInterface(CWordContents* text) : CCalcInterface(text, text) {}

CWordContents* CCalcCWInterface::Text() const {
    return dynamic_cast<CWordContents*>(Component());
}

bool CCalcCWInterface::NameOfDesc(const TReferenceDesc* desc, std::u16string* name) {
    if (!desc || desc->kind != kTextReferenceKind || desc->dataType != kTypeTextReferenceName)
        return false;
    // The name is outside data: an odd or zero byte count is refused, never read past.
    const uint16_t bytes = desc->dataSize;
    if (bytes == 0 || (bytes & 1)) return false;
    uint16_t size = 0;
    const uint8_t* data = desc->GetDataPtr(&size);
    if (!data || size != bytes) return false;
    name->resize(bytes / 2);
    std::memcpy(name->data(), data, bytes);
    if (desc->flags & kRefDescOtherByteOrder)
        for (char16_t& c : *name)
            c = static_cast<char16_t>((c >> 8) | (c << 8));
    return true;
}

bool CCalcCWInterface::DescToDataPart(const TObjAndRefDesc* desc, uint32_t* part) {
    CWordContents* text = Text();
    std::u16string name;
    if (!text || !desc || !part || !NameOfDesc(desc->desc, &name)) return false;
    CUDict* names = text->CalcPropertyDict(false);
    if (!names) return false;
    const int32_t at = names->Lookup(CStr(name.c_str()));
    if (at <= 0) return false;
    TValue marker;
    names->VGetAt(at, &marker);
    const auto code = static_cast<uint32_t>(marker.payload);
    const auto flags = static_cast<uint16_t>(desc->desc->flags & ~kRefDescOtherByteOrder);
    CWordRefAdmin* admin = text->RefAdmin(true);
    int32_t entry = 0;
    for (int32_t i = 1; i <= admin->Count() && !entry; ++i) {
        if (!admin->ElementValid(i)) continue;
        const CWordRefAdmin::TEntry e = admin->EntryAt(i);
        if (e.flags == flags && e.marker == code) entry = i;
    }
    if (entry)
        admin->UseAt(entry);
    else
        entry = admin->AddReference(flags, code, 0);
    if (entry <= 0) return false;
    *part = kPartKindReference | static_cast<uint32_t>(entry);
    return true;
}

void CCalcCWInterface::SetDepIndex(uint32_t part, int32_t depIndex) {
    CWordContents* text = Text();
    CWordRefAdmin* admin = text ? text->RefAdmin(false) : nullptr;
    const auto index = static_cast<int32_t>(part & kPartIndexMask);
    if ((part & kPartKindMask) != kPartKindReference || !admin || !admin->ElementValid(index))
        return CCalcInterface::SetDepIndex(part, depIndex);
    CWordRefAdmin::TEntry entry = admin->EntryAt(index);
    entry.key = static_cast<uint32_t>(depIndex);
    admin->SetEntry(index, entry);
    CTextMarkersList* markers = text->TextMarkers(false);
    TTextElemRecord record;
    if (markers && markers->GetTextElem(entry.marker, &record)) {
        bool others = false;
        for (int32_t i = 1; i <= admin->Count() && !others; ++i)
            if (i != index && admin->ElementValid(i)) {
                const CWordRefAdmin::TEntry e = admin->EntryAt(i);
                others = e.marker == entry.marker && e.key != 0;
            }
        if (depIndex != 0) {
            record.head.flags |= kMarkerHasDependents;
            markers->ReplaceTextElem(entry.marker, &record);
        } else if (!others) {
            record.head.flags &= static_cast<uint16_t>(~kMarkerHasDependents);
            markers->ReplaceTextElem(entry.marker, &record);
            // A marker that was deleted while formulas referred to it goes with the last one.
            // (Its pointers went when it was deleted; its slot was kept for the references.)
            if (!record.head.Valid()) markers->DeleteAt(ElementIndex(entry.marker));
        }
    }
    text->SetClusterDirty();
}

int32_t CCalcCWInterface::GetDepIndex(uint32_t part, int32_t** rangeDeps, int32_t* rangeCount,
                                      uint16_t* refFlags, bool all) {
    if (refFlags) *refFlags = 0;
    CWordContents* text = Text();
    CWordRefAdmin* admin = text ? text->RefAdmin(false) : nullptr;
    const auto index = static_cast<int32_t>(part & kPartIndexMask);
    if ((part & kPartKindMask) != kPartKindReference) {
        if (part == 0)
            return CCalcInterface::GetDepIndex(part, rangeDeps, rangeCount, refFlags, all);
        return 0;
    }
    if (!admin || !admin->ElementValid(index)) return 0;
    const CWordRefAdmin::TEntry entry = admin->EntryAt(index);
    if (refFlags) *refFlags = entry.flags;
    return static_cast<int32_t>(entry.key);
}

void CCalcCWInterface::FreeReference(uint32_t part) {
    CWordContents* text = Text();
    CWordRefAdmin* admin = text ? text->RefAdmin(false) : nullptr;
    const auto index = static_cast<int32_t>(part & kPartIndexMask);
    if ((part & kPartKindMask) != kPartKindReference || !admin || !admin->ElementValid(index))
        return;
    admin->DeleteAt(index);
}

uint32_t CCalcCWInterface::CloneReference(uint32_t part) {
    CWordContents* text = Text();
    CWordRefAdmin* admin = text ? text->RefAdmin(false) : nullptr;
    const auto index = static_cast<int32_t>(part & kPartIndexMask);
    if ((part & kPartKindMask) == kPartKindReference && admin && admin->ElementValid(index))
        admin->UseAt(index);
    return part;
}

uint32_t CCalcCWInterface::OwnerFlags(uint32_t mask, uint32_t) {
    CWordContents* text = Text();
    if (!text) return 0;
    uint32_t flags = 0;
    if ((mask & kOwnerUndoStore) && (text->TextFlags() & kTextFlagUndoStore))
        flags |= kOwnerUndoStore;
    if ((mask & kOwnerNoRecalculation) && (text->TextFlags() & kTextFlagNoRecalculation))
        flags |= kOwnerNoRecalculation;
    return flags;
}

namespace {

// A small text's interface is a word text's: its names are reference targets as a text's are.
CObject* MakeSmallTextInterface(CSmallText* text) {
    return new CCalcCWInterface(text);
}

} // namespace

void CCalcCWInterface::InstallSmallTextInterface() {
    CSmallText::SetCalcInterfaceMaker(&MakeSmallTextInterface);
}

namespace {

// One formula of a text, recalculated by the formula service when one is registered. The
// number is the formula's index in the text's formula list (the list the text's calculation
// interface holds), and the service recalculates a formula by its list and index: handed the
// text itself, it would walk what depends on a part of the text instead.
void RecalcTextFormula(CObject* text, uint32_t formula) {
    auto* service = dynamic_cast<CCalculator*>(CMivoService::LookupService(kServiceCalculator));
    CCalcInterface* calc = service ? CCalculator::CalcInterface(text) : nullptr;
    CFormulaList* list = calc ? calc->FormulaList() : nullptr;
    if (list) service->RecalcDependee(list, formula, false);
}

// The formula list of a text a copied formula goes into.
CCalculatedText* FormulaListOfText(CObject* text) {
    auto* contents = dynamic_cast<CWordContents*>(text);
    return contents ? contents->Formulas(true) : nullptr;
}

// A formula of a text is the formula of its element: the service moves it from the source
// element to the copy's, as a receiver to another receiver.
void TransferTextFormula(CObject* fromText, uint32_t fromCode, CObject* toText, uint32_t toCode) {
    auto* service = dynamic_cast<CCalculator*>(CMivoService::LookupService(kServiceCalculator));
    if (!service || !fromText || !toText) return;
    try {
        service->TransferFormula(TAddress(fromText, fromCode), TAddress(toText, toCode),
                                 kFormulaQueue, nullptr, 0);
    } catch (CException* e) {
        e->Release(); // the copy keeps its text without the formula
    }
}

} // namespace

void CCalcCWInterface::InstallFormulaRecalc() {
    CFormulas::SetRecalcCall(&RecalcTextFormula);
    CFormulas::SetTransferCalls(&FormulaListOfText, &TransferTextFormula);
    // The selection's fields (the date, the page number) are ready-made formulas.
    CTextSelList::SetSpecialFormulaCall(&CCalculator::CreateSpecialFormulaWithFormat);
}

CObject* CWordContents::CalcInterface() {
    if (!calcInterface) calcInterface = new CCalcCWInterface(this);
    return calcInterface;
}

void CCalcCWInterface::SetFormulaAddr(uint32_t part, int32_t formula, uint16_t) {
    CWordContents* text = Text();
    if (!text || (part & kPartKindMask) != kPartKindFormula) return;
    auto* formulas = dynamic_cast<CCalculatedText*>(text->ElementList(kListFormulas, false));
    TTextElemRecord record;
    if (!formulas || !formulas->GetTextElem(part, &record) || !record.head.Valid()) return;
    record.SetData<int32_t>(kFormulaNumberAt, formula);
    formulas->ReplaceTextElem(part, &record);
}

int32_t CCalcCWInterface::GetFormulaAddr(uint32_t part) {
    CWordContents* text = Text();
    if (!text || (part & kPartKindMask) != kPartKindFormula) return 0;
    auto* formulas = dynamic_cast<CCalculatedText*>(text->ElementList(kListFormulas, false));
    TTextElemRecord record;
    if (!formulas || !formulas->GetTextElem(part, &record) || !record.head.Valid()) return 0;
    return record.Data<int32_t>(kFormulaNumberAt);
}

int32_t CCalcCWInterface::SetFormulaValue(uint32_t part, TValue* value, TCalcValueInfo*,
                                          TIterParams*, uint16_t) {
    if (value && value->Kind() == kKindError &&
        static_cast<int32_t>(static_cast<uint32_t>(value->payload)) == kErrorKeepResult)
        return 0;
    CWordContents* text = Text();
    if (!text) return 0;
    text->WaitWhileBusy();
    if (part == 0) return 1;
    if ((part & kPartKindMask) != kPartKindFormula) return 0;
    auto* formulas = dynamic_cast<CCalculatedText*>(text->ElementList(kListFormulas, false));
    TTextElemRecord record;
    if (!formulas || !formulas->GetTextElem(part, &record) || !record.head.Valid()) return 0;
    record.head.flags |= kFormulaUpdating;
    formulas->ReplaceTextElem(part, &record);
    CTextBlockList* blocks = text->TextBlocks();
    CStyleRunsList* runs = text->StyleRuns();
    int32_t from = 0, to = 0;
    CStyle* style = text->FormulaResultStyle(record, &from, &to);
    // Held while the result goes in: a paragraph style's character style is a cache that the
    // replacement may let go.
    TempRef<CStyle> heldStyle(style);
    if (style) style->AddRef();
    text->SetBusy(true);
    int16_t colouredUse = 0;
    try {
        int32_t colour = 0;
        std::u16string result = ResultText(value, text, style, &colour);
        if (result.empty()) result.push_back(u' ');
        // A colour the number's format section names shows in a variant of the style, whose
        // use is held until the result stands in it.
        colouredUse = ColouredResultStyle(text, style, colour);
        if (colouredUse) {
            if (CStyle* variant = ResultStyles(text)->StyleAt(colouredUse, 0)) {
                variant->AddRef();
                heldStyle.Attach(variant);
                style = variant;
            }
        }
        // The same characters in one run of that style stay as they are.
        bool same = blocks && runs && TextChars(blocks, from, to - from) == result;
        if (same) {
            const int32_t a = blocks->NewTPAt(from, 0), b = blocks->NewTPAt(to, 0);
            TFoundRun first, last;
            runs->FindRun(a, &first);
            const bool exact = runs->FindRun(b, &last);
            blocks->FreeTP(a);
            blocks->FreeTP(b);
            const int32_t lastRun = exact && last.run > first.run ? last.run - 1 : last.run;
            same = first.run == lastRun && runs->RunCharStyle(first.run) == style;
        }
        if (!same)
            formulas->PasteText(part, style, result.data(), static_cast<int32_t>(result.size()),
                                false, false);
    } catch (CException* e) {
        e->Release(); // the element keeps its old text
    }
    if (colouredUse) ResultStyles(text)->DeleteAt(colouredUse);
    text->SetBusy(false);
    if (formulas->GetTextElem(part, &record)) {
        record.head.flags &= static_cast<uint16_t>(~kFormulaUpdating);
        formulas->ReplaceTextElem(part, &record);
    }
    return 1;
}

void CCalcCWInterface::GetCalcValue(uint32_t part, TValue* out, TCalcValueInfo* info,
                                    uint16_t flags) {
    CWordContents* text = Text();
    CWordRefAdmin* admin = text ? text->RefAdmin(false) : nullptr;
    const auto index = static_cast<int32_t>(part & kPartIndexMask);
    if ((part & kPartKindMask) != kPartKindReference || !admin || !admin->ElementValid(index) ||
        !out) {
        if (part == 0) CCalcInterface::GetCalcValue(part, out, info, flags);
        return;
    }
    CTextMarkersList* markers = text->TextMarkers(false);
    TTextElemRecord record;
    if (!markers || !markers->GetTextElem(admin->EntryAt(index).marker, &record) ||
        !record.head.Valid())
        ThrowError(kStatusMarkerRemoved);
    CTextBlockList* blocks = text->TextBlocks();
    if (!blocks) return;
    int32_t from = blocks->PosOfTP(record.head.range.start);
    int32_t to = blocks->PosOfTP(record.head.range.end);
    if (from > to) std::swap(from, to);
    std::u16string chars = TextChars(blocks, from, to - from);
    chars.erase(std::remove(chars.begin(), chars.end(), kEmbeddedObjectChar), chars.end());
    TempRef<CStr> str(new CStr(chars.c_str()));
    out->AddToList(str.Get(), kCStrClassTag, true);
}

// ---- names as references ----

namespace {

// A search among all modules, where no object is named: a text's names are not offered.
constexpr uint16_t kParseAllModulesFlag = 0x0020;
// A reference with the formats of its source.
constexpr uint16_t kRefWithFormats = 0x8000;

TReferenceDesc* NameDesc(const std::u16string& name, uint16_t flags) {
    const auto bytes = static_cast<uint16_t>(name.size() * sizeof(char16_t));
    TReferenceDesc* d = TReferenceDesc::New(bytes);
    d->Set(kTextReferenceKind, kTypeTextReferenceName, flags);
    d->AddData(name.data(), bytes);
    return d;
}

void AppendNullReference(uint16_t flags, CStr* text) {
    if (TScannerOperatorTable* table = CFormulaParser::GetOperatorTable(flags, 0); table && text)
        table->TranslateBackAppend(kOpIdNullReference, 0, text);
}

void WriteName(const std::u16string& name, uint16_t refFlags, uint16_t flags, CStr* text) {
    CStr written;
    if (refFlags & kRefWithFormats)
        if (TScannerOperatorTable* table = CFormulaParser::GetOperatorTable(flags, 0))
            table->TranslateBackAppend(kOpIdWithFormats, 0, &written);
    written.Concat(name.c_str());
    *text = written;
}

} // namespace

TReferenceDesc* CCalcCWInterface::AnalyzeText(TStream* stream, const TAddress*, uint16_t flags,
                                              uint16_t refFlags, int32_t*, CObject**) {
    CWordContents* text = Text();
    if (!text || !stream || (flags & kParseAllModulesFlag)) return nullptr;
    CUDict* names = text->CalcPropertyDict(false);
    if (!names || names->Count() == 0) return nullptr;
    const int32_t at = stream->GetPos();
    const int32_t found = names->LookupName(stream);
    CStr key;
    if (found <= 0 || !names->Key(found, nullptr, &key) || key.ToUTF16().empty()) {
        stream->SetPos(at, 0);
        return nullptr;
    }
    return NameDesc(key.ToUTF16(), refFlags);
}

bool CCalcCWInterface::NameOfReference(uint32_t part, std::u16string* name, uint16_t* flags) {
    CWordContents* text = Text();
    CWordRefAdmin* admin = text ? text->RefAdmin(false) : nullptr;
    CUDict* names = text ? text->CalcPropertyDict(false) : nullptr;
    const auto index = static_cast<int32_t>(part & kPartIndexMask);
    if ((part & kPartKindMask) != kPartKindReference || !admin || !names ||
        !admin->ElementValid(index))
        return false;
    const CWordRefAdmin::TEntry entry = admin->EntryAt(index);
    for (int32_t i = 1; i <= names->Count(); ++i) {
        if (!names->ElementValid(i)) continue;
        TValue marker;
        names->VGetAt(i, &marker);
        CStr key;
        if (static_cast<uint32_t>(marker.payload) != entry.marker || !names->Key(i, nullptr, &key))
            continue;
        *name = key.ToUTF16();
        if (flags) *flags = entry.flags;
        return !name->empty();
    }
    return false;
}

int32_t CCalcCWInterface::CreateText(const TAddress*, TReferenceDesc* desc, uint16_t flags,
                                     CStr* text) {
    CWordContents* contents = Text();
    std::u16string name;
    CUDict* names = contents ? contents->CalcPropertyDict(false) : nullptr;
    if (text && names && NameOfDesc(desc, &name) && names->Lookup(CStr(name.c_str())) > 0) {
        WriteName(name, desc->flags, flags, text);
        return 1;
    }
    AppendNullReference(flags, text);
    return 0;
}

int32_t CCalcCWInterface::CreateText(const TAddress*, uint32_t part, uint16_t flags, CStr* text) {
    if (!text) return 0;
    std::u16string name;
    uint16_t refFlags = 0;
    if (NameOfReference(part, &name, &refFlags)) {
        WriteName(name, refFlags, flags, text);
        return 1;
    }
    if ((part & kPartKindMask) != kPartKindReference) AppendNullReference(flags, text);
    return 0;
}

bool CCalcCWInterface::DataPartToDesc(uint32_t part, TObjAndRefDesc* desc) {
    if (part == 0) return CCalcInterface::DataPartToDesc(part, desc);
    std::u16string name;
    uint16_t refFlags = 0;
    if (!desc || !NameOfReference(part, &name, &refFlags)) return false;
    desc->desc = NameDesc(name, refFlags);
    desc->object = Component();
    desc->object->AddRef();
    return true;
}
