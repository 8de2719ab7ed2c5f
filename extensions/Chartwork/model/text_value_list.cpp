#include "extensions/Chartwork/model/text_value_list.h"

#include "calc/format/format_list.h"
#include "components/styles/draw_style_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/model/series.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include "word/small_text.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The list renders its own parts: the small text does not tell the owner of each change (the
// list's change reaches the contents once).
struct TQuietParts {
    explicit TQuietParts(CSmallText* text) : text(text) {
        if (text) text->SuspendUpdates();
    }
    ~TQuietParts() {
        if (text) text->ResumeUpdates();
    }
    TQuietParts(const TQuietParts&) = delete;
    TQuietParts& operator=(const TQuietParts&) = delete;
    CSmallText* text;
};

CObject* MakeTextValueList(const RItem& item, TClassInstanceSize size) {
    return new CGTextValueList(item, size);
}

double PayloadOf(const TValue* value) {
    double x = 0.0;
    std::memcpy(&x, static_cast<const void*>(&value->payload), sizeof(double));
    return x;
}

// The entry kind a value makes: its kind of number, a text, or none.
uint16_t EntryKindOf(const TValue* value) {
    if (!value) return kTextEntryEmpty;
    const uint32_t type = value->Type();
    if (type == kTypeDateTime) return kTextEntryTimePoint;
    if (type == kTypeDuration) return kTextEntryTimeRange;
    if (type == kTypeEmpty) return kTextEntryEmpty;
    if (value->Kind() == kKindNumeric) return kTextEntryNumber;
    if (value->Kind() == kKindText) return kTextEntryText;
    return kTextEntryEmpty;
}

} // namespace

TClass CGTextValueList::sClass(kCGTextValueListClassTag, kCGValueListClassTag, 0,
                               &CGTextValueList::RegisterClass);

void CGTextValueList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGTextValueList), &MakeTextValueList);
}

CGTextValueList::CGTextValueList(CGContents* contents, uint32_t tag, CGSeries* series)
    : CGValueList(contents, series, tag, kListText, int16_t(sizeof(TGTextValue)),
                  kTGTextValueRecordTag) {
    if (Contents()) Contents()->RegisterValueListTypeAndKind(tag, kKindText, false);
}

CGTextValueList::CGTextValueList(const RItem& item, TClassInstanceSize size)
    : CGValueList(item, size) {}

CGModuleDocument* CGTextValueList::Module() const {
    return Contents() ? Contents()->ModuleDocument() : nullptr;
}

CGSelObject* CGTextValueList::PartOwner() const {
    if (Series()) return Series();
    return Contents() ? Contents()->SelObject() : nullptr;
}

TGTextValue CGTextValueList::EntryAt(int32_t index) {
    TGTextValue entry;
    entry.cell = TGValue::Empty();
    if (index < 1 || index > Count() || ElementSize() != int32_t(sizeof(TGTextValue))) return entry;
    GetAt(index, &entry);
    return entry;
}

void CGTextValueList::StoreEntry(int32_t index, const TGTextValue& entry) {
    if (index >= 1 && index <= Count() && ElementSize() == int32_t(sizeof(TGTextValue)))
        ReplaceAt(index, &entry);
}

int32_t CGTextValueList::GetSTTextIndex(int32_t index) {
    return EntryAt(index).part;
}

void CGTextValueList::RenderNumber(uint32_t part, double number, int32_t limit, int32_t index) {
    CGModuleDocument* module = Module();
    CSmallText* text = module ? module->SmallText() : nullptr;
    CMivoDocument* document = Contents() ? Contents()->ChartDocument() : nullptr;
    CFormatList* formats = document ? document->FormatList() : nullptr;
    if (!text || !formats) return;
    TQuietParts quiet(text);
    TValue value;
    value.Set(kTypeDouble, &number, sizeof(double), false);
    TempRef<CStr> str;
    str.Attach(new CStr());
    int32_t colour = 0;
    formats->PictureFormatForNumber(&value, limit, nullptr, nullptr, nullptr, str.Get(),
                                    PicFormat(), false, nullptr, nullptr, nullptr, &colour,
                                    nullptr);
    TValue data;
    data.Set(str.Get(), kTypeCStr);
    text->SetDataForPart(part, &data);
    ColourPart(part, colour, index);
}

void CGTextValueList::ColourPart(uint32_t part, int32_t colour, int32_t index) {
    CSmallText* text = Module() ? Module()->SmallText() : nullptr;
    CMivoDocument* document = Contents() ? Contents()->ChartDocument() : nullptr;
    CDrawStyleList* styles = document ? document->DrawStyleList() : nullptr;
    if (!text) return;
    TQuietParts quiet(text);
    // A format that names a colour shows the number in it; else the number takes the series'
    // text style for its place.
    if (colour > 0 && styles && styles->DrawStyleAt(colour)) {
        TValue ink;
        if (styles->GetStyleProperty(static_cast<int16_t>(colour), kPropCgPartColour, &ink,
                                     false) == 0 &&
            ink.Type() != kTypeEmpty) {
            text->SetPropertyForPart(part, kPropCgPartColour, &ink);
            return;
        }
    }
    if (!Series()) return;
    TValue style;
    style.Set(kTypeTextStyleIndex, static_cast<uint16_t>(Series()->GetTextStyle(index)));
    text->SetPropertyForPart(part, kPropCgPartCharStyle, &style);
}

void CGTextValueList::RenderTime(uint32_t part, double days, uint16_t kind, int32_t limit) {
    CGModuleDocument* module = Module();
    CSmallText* text = module ? module->SmallText() : nullptr;
    CMivoDocument* document = Contents() ? Contents()->ChartDocument() : nullptr;
    CFormatList* formats = document ? document->FormatList() : nullptr;
    if (!text || !formats) return;
    TQuietParts quiet(text);
    TValue value;
    value.Set(kind == kTextEntryTimeRange ? kTypeDuration : kTypeDateTime, &days, sizeof(double),
              false);
    TempRef<CStr> str;
    str.Attach(new CStr());
    formats->PictureFormatForDate(&value, limit, nullptr, nullptr, nullptr, str.Get(), PicFormat(),
                                  false, nullptr, 0, nullptr);
    TValue data;
    data.Set(str.Get(), kTypeCStr);
    text->SetDataForPart(part, &data);
}

int32_t CGTextValueList::InsertInOrder(const TValue* value, uint16_t textStyle) {
    if (Count() >= kMaxListValues) {
        if (Contents()) Contents()->NoteUser(kCgNoteListFull);
        return 0;
    }
    TGTextValue entry;
    std::memset(static_cast<void*>(&entry), 0, sizeof(entry));
    entry.kind = EntryKindOf(value);
    CGModuleDocument* module = entry.kind != kTextEntryEmpty ? Module() : nullptr;
    uint32_t part = 0;
    if (module) {
        TGSel address;
        address.part = Tag();
        address.index = static_cast<int16_t>(std::min<int32_t>(Count() + 1, INT16_MAX));
        TempRef<TValue> addressValue;
        addressValue.Attach(address.NewValue());
        // Without a style of its own the part takes the document's default character style;
        // the use that lookup gives is the part's own once it exists.
        CMivoDocument* document = Contents() ? Contents()->ChartDocument() : nullptr;
        CTextStyles* sheet = document ? document->TextStyles() : nullptr;
        const int32_t style = textStyle != 0 ? textStyle
                              : sheet        ? sheet->DefaultStyleIndex(kCCharStyleClassTag)
                                             : 0;
        part = module->NewSTPart(PartOwner(), static_cast<uint16_t>(style), addressValue.Get(),
                                 nullptr, 0, kCgAlignCentre);
        if (textStyle == 0 && sheet && style > 0) sheet->DeleteAt(style);
    }
    if (part == 0) {
        // Without a part the entry keeps no text form.
        entry.kind = kTextEntryEmpty;
        entry.cell = TGValue::Empty();
    }
    {
        const CGModuleDocument::TUnlistedPart unlisted(part ? module : nullptr, part);
        switch (part ? entry.kind : kTextEntryEmpty) {
        case kTextEntryTimePoint:
        case kTextEntryTimeRange: {
            const double days = PayloadOf(value);
            entry.cell = TGValue::Number(days);
            RenderTime(part, days, entry.kind, kCgRenderNoLimit);
            break;
        }
        case kTextEntryNumber: {
            const double x = value->GetDouble();
            entry.cell = TGValue::Number(x);
            RenderNumber(part, x, kCgRenderNoLimit, Count() + 1);
            break;
        }
        case kTextEntryText: {
            entry.cell = TGValue::Number(0.0);
            TQuietParts quiet(module->SmallText());
            module->SmallText()->SetDataForPart(part, value);
            break;
        }
        default:
            break;
        }
    }
    entry.part = static_cast<int32_t>(part);
    return CGValueList::InsertInOrder(static_cast<const void*>(&entry));
}

void CGTextValueList::DeleteAt(int32_t index) {
    if (index < 1 || index > Count()) return;
    TGTextValue entry = EntryAt(index);
    const int32_t part = entry.part;
    entry.part = 0;
    StoreEntry(index, entry);
    CGValueList::DeleteAt(index);
    if (part > 0)
        if (CGModuleDocument* module = Module())
            module->DeleteSTPart(static_cast<uint32_t>(part), PartOwner(), nullptr);
}

CStr* CGTextValueList::GetTextAt(int32_t index, CStr* into, uint16_t format) {
    if (index < 1 || index > Count()) return nullptr;
    const TGTextValue entry = EntryAt(index);
    if (entry.kind == kTextEntryEmpty) return nullptr;
    const int16_t used = format != 0 ? static_cast<int16_t>(format) : PicFormat();
    CStr* out = into ? into : new CStr();
    if (entry.kind == kTextEntryText || used == PicFormat()) {
        CGModuleDocument* module = Module();
        CSmallText* text = module ? module->SmallText() : nullptr;
        const std::u16string chars = text && entry.part > 0
                                         ? text->Text(static_cast<uint32_t>(entry.part))
                                         : std::u16string();
        *out = chars.c_str();
        return out;
    }
    CMivoDocument* document = Contents() ? Contents()->ChartDocument() : nullptr;
    CFormatList* formats = document ? document->FormatList() : nullptr;
    double number = entry.cell.Raw();
    TValue value;
    if (entry.kind == kTextEntryNumber)
        value.Set(kTypeDouble, &number, sizeof(double), false);
    else
        value.Set(entry.kind == kTextEntryTimeRange ? kTypeDuration : kTypeDateTime, &number,
                  sizeof(double), false);
    *out = u"";
    if (formats && entry.kind == kTextEntryNumber)
        formats->PictureFormatForNumber(&value, kCgRenderNoLimit, nullptr, nullptr, nullptr, out,
                                        used, false, nullptr, nullptr, nullptr, nullptr, nullptr);
    else if (formats)
        formats->PictureFormatForDate(&value, kCgRenderNoLimit, nullptr, nullptr, nullptr, out,
                                      used, false, nullptr, 0, nullptr);
    return out;
}

void CGTextValueList::SetPicFormat(int16_t format) {
    if (format == PicFormat()) return;
    CGValueList::SetPicFormat(format);
    UpdateSmallTextParts();
}

void CGTextValueList::UpdateSmallTextParts() {
    for (int32_t i = 1; i <= Count(); ++i) {
        const TGTextValue entry = EntryAt(i);
        if (entry.part <= 0) continue;
        const auto part = static_cast<uint32_t>(entry.part);
        if (entry.kind == kTextEntryNumber)
            RenderNumber(part, entry.cell.Raw(), kCgRenderNumberLimit, i);
        else if (entry.kind == kTextEntryTimePoint || entry.kind == kTextEntryTimeRange)
            RenderTime(part, entry.cell.Raw(), entry.kind, kCgRenderTimeLimit);
    }
}

CObject* CGTextValueList::Clone(TClonePB* pb) {
    if (pb && pb->value1 != 0 && pb->value1 != kClonePurposePiece) ThrowError(kCgBadCloneTarget);
    if (pb && pb->phase == kClonePassTransfer) {
        CGModuleDocument* module = Module();
        for (int32_t i = 1; i <= Count(); ++i) {
            TGTextValue entry = EntryAt(i);
            if (entry.part <= 0) continue;
            if (!module ||
                !module->TransferSTPart(static_cast<uint32_t>(entry.part), PartOwner(), nullptr)) {
                entry.part = 0;
                StoreEntry(i, entry);
            }
        }
        return CGValueList::Clone(pb);
    }
    if (!pb || pb->phase != kClonePassMake || pb->result) return CGValueList::Clone(pb);
    CMivoDocument* target = CGCloneTargetDocument(pb);
    CGContents* targetContents = Contents();
    CGSeries* targetSeries = Series();
    if (target) {
        CMivoDocument::TClonedPiece piece;
        if (Contents() && target->FindClone(Contents(), nullptr, 0, &piece))
            if (auto* c = dynamic_cast<CGContents*>(piece.clone)) targetContents = c;
        if (Series() && target->FindClone(Series(), nullptr, 0, &piece))
            if (auto* s = dynamic_cast<CGSeries*>(piece.clone)) targetSeries = s;
    }
    TempRef<CGTextValueList> copy(new CGTextValueList(targetContents, Tag(), targetSeries));
    copy->SetListFlags(ListFlags());
    copy->CGValueList::SetPicFormat(PicFormat());
    CGModuleDocument* from = Module();
    CGModuleDocument* to = copy->Module();
    for (int32_t i = 1; i <= Count(); ++i) {
        TGTextValue entry = EntryAt(i);
        if (entry.part > 0)
            entry.part = from && to ? static_cast<int32_t>(to->CloneSTPartFrom(
                                          from, static_cast<uint32_t>(entry.part)))
                                    : 0;
        copy->CGValueList::InsertInOrder(static_cast<const void*>(&entry));
    }
    if (target && target->CloneLevel() > 0) target->AddClone(this, nullptr, copy.Get(), nullptr);
    CGTextValueList* made = copy.Get();
    made->AddRef();
    pb->result = made;
    return made;
}

bool CGTextValueList::IsNumberFormatTag(uint32_t tag) const {
    CMivoDocument* document = Contents() ? Contents()->ChartDocument() : nullptr;
    return document && document->FormatList() && document->FormatList()->PropertyInfo(tag);
}

void CGTextValueList::EntriesNamed(const TValue* parameter, int32_t* first, int32_t* last) {
    *first = 1;
    *last = Count();
    TGSel sel;
    if (parameter && parameter->Type() == TGSel::kType && TGSel::From(parameter, &sel) &&
        sel.index != 0) {
        *first = sel.index;
        *last = std::min<int32_t>(sel.index, Count());
    }
}

int32_t CGTextValueList::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool all) {
    CSmallText* text = Module() ? Module()->SmallText() : nullptr;
    if (tag == kPropCgFormulaContents || tag == kPropCgFormulaText ||
        tag == kPropCgFormulaTextR1C1 || IsNumberFormatTag(tag) || !text || !out)
        return CGValueList::GetProperty(tag, out, parameter, all);
    int32_t first = 0, last = 0;
    EntriesNamed(parameter, &first, &last);
    // With every value asked for, each entry gives an answer of its own, equal or not.
    if (all) static_cast<TValueList*>(out)->SetAlwaysAdd(true);
    int32_t result = kStatusPropertyRefused;
    for (int32_t i = first; i <= last; ++i) {
        const int32_t part = GetSTTextIndex(i);
        if (part <= 0) continue;
        CGGetSetPropResultAdder(&result,
                                text->GetPropertyForPart(static_cast<uint32_t>(part), tag, out));
    }
    if (result == kStatusPropertyRefused) return CGValueList::GetProperty(tag, out, parameter, all);
    return result;
}

int32_t CGTextValueList::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropCgFormulaText || tag == kPropCgFormulaTextR1C1) {
        const int32_t result = CGValueList::SetProperty(tag, value, parameter);
        if (result >= 0 && Tag() == kListTagLabelTexts) LabelsFromFormula();
        return result;
    }
    CSmallText* text = Module() ? Module()->SmallText() : nullptr;
    if (tag == kPropCgFormulaContents || tag == kPropCgFormulaText ||
        tag == kPropCgFormulaTextR1C1 || IsNumberFormatTag(tag) || !text)
        return CGValueList::SetProperty(tag, value, parameter);
    int32_t first = 0, last = 0;
    EntriesNamed(parameter, &first, &last);
    // A list hands its elements to the entries in order; any other value goes to each.
    const bool list = value && !value->IsSingleValue() && value->RecordType() == 0;
    const int32_t elements = list ? TValueList::CountOf(value) : 0;
    const uint16_t flags = tag == kPropCgPartAlignment ? kPartQuietChange : 0;
    int32_t result = kStatusPropertyRefused;
    int32_t element = 0;
    for (int32_t i = first; i <= last; ++i) {
        const int32_t part = GetSTTextIndex(i);
        if (part <= 0) continue;
        TempRef<TValue> own;
        const TValue* given = value;
        if (list) {
            if (++element > elements) break;
            own.Attach(static_cast<const TValueList*>(value)->NthElement(element));
            given = own.Get();
        }
        CGGetSetPropResultAdder(
            &result, text->SetPropertyForPart(static_cast<uint32_t>(part), tag, flags, given));
    }
    if (result == kStatusPropertyRefused) return CGValueList::SetProperty(tag, value, parameter);
    return result;
}

void CGTextValueList::LabelsFromFormula() {
    CGSeries* series = Series();
    CGDisplayer* displayer = series ? series->CurrentDisplayer() : nullptr;
    if (!displayer) return;
    const TValue content(kTypeEnumeration, kCgLabelFormula);
    displayer->SetProperty(kPropCgLabelContent, &content, nullptr);
    if (series->LabelPlacement() != 0) return; // the series' own placement stays
    const TValue over(kTypeEnumeration, kCgLabelOver);
    displayer->SetProperty(kPropCgLabelPlacement, &over, nullptr);
}

void CGTextValueList::AddFormulaConstants(TValueList* constants) {
    for (int32_t i = 1; i <= Count(); ++i) {
        const TGTextValue entry = EntryAt(i);
        TValue element;
        double d = entry.cell.Raw();
        TempRef<CStr> text;
        if (entry.cell.IsTextReference()) {
            CStr* got = nullptr;
            if (CellPool() && entry.cell.GetText(CellPool(), &got)) text.Attach(got);
        } else if (entry.kind == kTextEntryText) {
            text.Attach(GetTextAt(i, nullptr, 0));
        }
        if (entry.cell.IsTextReference() || entry.kind == kTextEntryText) {
            if (text.Get()) element.Set(text.Get(), kTypeCStr);
        } else if (entry.kind == kTextEntryNumber) {
            element.Set(kTypeDouble, &d, sizeof d, false);
        } else if (entry.kind == kTextEntryTimeRange) {
            element.Set(kTypeDuration, &d, sizeof d, false);
        } else if (entry.kind == kTextEntryTimePoint) {
            element.Set(kTypeDateTime, &d, sizeof d, false);
        }
        constants->AddElement(&element, true);
    }
}
