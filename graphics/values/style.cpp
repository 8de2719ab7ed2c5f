/*
 * Implements a use-counted style record behind a handle, covering line, dash, pattern, text and
 * character-style values. Most setters go through Changing, which makes a missing record and steps
 * its changeStamp down; many compare first, so that an equal value leaves an empty handle empty.
 * Handles on one record share it without copy-on-write, so a change through one shows in the
 * others; a private copy comes from the two-argument copy constructor. Some text and
 * character-style reads fall back on the default UI style, reached through the gUITextStyle hook,
 * while character-style data is handled through gCharStyleOps. Either hook may be null, and the
 * code tests for that.
 */
#include "graphics/values/style.h"

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/strings/unicode_conversion.h"
#include "graphics/values/char_style_hooks.h"
#include "graphics/values/font_metric_kinds.h"
#include "graphics/values/font_metric_table.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

// While this is null, the character-style setters return without making a record and a private
// copy gets no charStyle.
const TCharStyleOps* gCharStyleOps = nullptr;
// Answers a borrowed record: whoever keeps the result must add a use, as GetDefaultCharStyle and
// the RStyle constructor do.
TStyleData* (*gUITextStyle)(int32_t index) = nullptr;
RStyle* (*gUITextStyleHandle)(int32_t index) = nullptr;

RStyle kLightGrayPatStyle;
RStyle kGrayPatStyle;
RStyle kDarkGrayPatStyle;

namespace {

constexpr int32_t kFirstUITextStyle = 1;
constexpr int32_t kLastUITextStyle = kUITextStyleCount;

// A pattern with every bit set counts as no pattern; Set8Pattern then clears the flag instead of
// storing the rows.
bool IsAllOnes(const T8Pattern& p) {
    return std::all_of(p.rows, p.rows + 8, [](uint8_t r) { return r == 0xFF; });
}

TStyleData* UIStyle(int32_t index) {
    return gUITextStyle ? gUITextStyle(index) : nullptr;
}

TDashRecord* CopyOf(const TDashRecord* source) {
    if (!source) return nullptr;
    // The record is one flat block, a count followed by its lengths, so a byte copy is complete.
    // It comes from Malloc and has to go back through ::Free, not delete.
    auto* copy = static_cast<TDashRecord*>(Malloc(source->Bytes(), kAllocThrow));
    std::memcpy(copy, source, source->Bytes());
    return copy;
}

TDashRecord* RecordOf(const TDashDescriptor& d) {
    // d.lengths must hold at least d.count entries; SetDash resizes its copy before calling this.
    TDashRecord* r = TDashRecord::New(d.count);
    for (int32_t i = 0; i < d.count; ++i)
        r->SetLength(i, d.lengths[i]);
    return r;
}

// The names the Unicode service knows the program's eight-bit encodings by.
const char* EncodingName(uint16_t encoding) {
    // Null for any other encoding, which MeasureText turns into kStatusMissing. 16-bit Unicode
    // text is measured before a name is needed.
    switch (encoding) {
    case kEncodingUTF8:
        return "UTF-8";
    case kEncodingWinLatin1:
        return "windows-1252";
    default:
        return nullptr;
    }
}

} // namespace

// ---- dashes ----

Fixed TDashRecord::Length(int32_t i) const {
    Fixed f;
    // The lengths start at byte 2, right behind the 16-bit count, so length 1 sits at byte 6 and
    // is not aligned for a 32-bit load. Hence the memcpy here and in SetLength.
    std::memcpy(&f, reinterpret_cast<const uint8_t*>(this) + 2 + 4 * i, sizeof f);
    return f;
}

void TDashRecord::SetLength(int32_t i, Fixed length) {
    std::memcpy(reinterpret_cast<uint8_t*>(this) + 2 + 4 * i, &length, sizeof length);
}

TDashRecord* TDashRecord::New(int16_t count) {
    // Cleared memory, so a length that is not set reads as 0.
    auto* r = static_cast<TDashRecord*>(ClearAlloc(ByteSize(count), kAllocThrow));
    r->count = count;
    return r;
}

bool TDashRecord::Equal(const TDashRecord* a, const TDashRecord* b) {
    if (!a && !b) return true;
    // A missing record equals one without dashes: null against a count of 0 is true, against a
    // count of 2 false.
    if (!a || !b) return (a ? a : b)->count <= 0;
    // The sizes are compared first, so memcmp stays within both blocks.
    return a->Bytes() == b->Bytes() && std::memcmp(a, b, a->Bytes()) == 0;
}

// ---- TStyleData ----

TStyleData::~TStyleData() {
    delete textStyleData;
    if (charStyle && gCharStyleOps) gCharStyleOps->destroy(charStyle);
    delete dashDescriptor;
    ::Free(dashRecord);
}

// ---- handle ----

RStyle::RStyle(TStyleData* r) : record(r) {
    // Adds a use for this handle; the caller keeps whatever use it had. A fresh record passed in
    // here therefore still carries its creator's use.
    if (record) ++record->useCount;
}

RStyle::RStyle(const RStyle& other) : record(other.record) {
    if (record) ++record->useCount;
}

RStyle::RStyle(const RStyle& other, bool privateCopy) : record(other.record) {
    if (!record) return;
    if (!privateCopy) {
        ++record->useCount;
        return;
    }
    const TStyleData& s = *other.record;
    // From here on s refers to the source, which the other handle keeps alive.
    record = nullptr;
    auto* r = new TStyleData;
    // Plain values are copied one by one, so a field added to TStyleData needs a line here as
    // well. The use count is left out because the copy has its own uses; the change stamp carries
    // over.
    r->lineWidth = s.lineWidth;
    r->orthogonalShift = s.orthogonalShift;
    r->startOffset = s.startOffset;
    r->endOffset = s.endOffset;
    r->attributes = s.attributes;
    r->curveError = s.curveError;
    r->pattern = s.pattern;
    r->joinFlags = s.joinFlags;
    r->miterLimit = s.miterLimit;
    r->pixelLineWidth = s.pixelLineWidth;
    r->changeStamp = s.changeStamp;
    try {
        // Owned parts are duplicated, not shared: the setters write into them in place, and each
        // record deletes its own.
        if (s.textStyleData) r->textStyleData = s.textStyleData->Clone();
        if (s.charStyle && gCharStyleOps) r->charStyle = gCharStyleOps->copy(s.charStyle);
        if (s.dashDescriptor) r->dashDescriptor = new TDashDescriptor(*s.dashDescriptor);
        r->dashRecord = CopyOf(s.dashRecord);
    } catch (...) {
        delete r; // with whatever was copied so far
        throw;
    }
    record = r;
}

RStyle& RStyle::operator=(const RStyle& other) {
    return *this = other.record;
}

RStyle& RStyle::operator=(TStyleData* r) {
    if (r) ++r->useCount; // first, so that assigning a handle its own record keeps it
    Dispose();
    record = r;
    return *this;
}

void RStyle::Dispose() {
    TStyleData* r = record;
    // The handle is emptied before the count drops, so it never points at a record being deleted.
    record = nullptr;
    if (r && --r->useCount == 0) delete r;
}

// Gives back one use but, unlike Dispose, leaves the pointer in place while other uses remain; it
// is nulled only when the record is deleted.
void RStyle::Free() {
    if (record && --record->useCount == 0) {
        delete record;
        record = nullptr;
    }
}

// Adds a use that no handle stands for, so it needs a matching release or the record outlives its
// handles.
void RStyle::Use() const {
    if (record) ++record->useCount;
}

void RStyle::Init() {
    Dispose(); // a record held before gives its use back
    // No use is added here, so the code counts on a new record starting with one; Dispose then
    // deletes it when that use is given back.
    record = new TStyleData;
}

// The stamp steps on every call, whether or not a value then differs, so callers that want to
// avoid false changes must compare beforehand.
TStyleData* RStyle::Changing() {
    if (!record) Init();
    --record->changeStamp;
    return record;
}

// ---- line side ----

TJoinRecord* RStyle::GetJoin(TJoinRecord* out) const {
    *out = record ? TJoinRecord{record->joinFlags, record->miterLimit} : TJoinRecord{};
    return out;
}

// Points into the record, so it is valid only as long as that lives. The flag decides: clearing a
// pattern leaves the old rows in place.
const T8Pattern* RStyle::Pattern() const {
    return record && (record->attributes & kStylePattern) ? &record->pattern : nullptr;
}

// The caller owns the copy and releases it with ::Free; the descriptor from CopyDash is released
// with delete.
TDashRecord* RStyle::GetDash() const {
    return record ? CopyOf(record->dashRecord) : nullptr;
}

TDashDescriptor* RStyle::CopyDash() const {
    return record && record->dashDescriptor ? new TDashDescriptor(*record->dashDescriptor)
                                            : nullptr;
}

void RStyle::SetLineWidth(Fixed width) {
    // The unit is part of the value: 1.0 over a stored width of 1.0 pixels is still a change, as
    // it clears pixelLineWidth.
    if (record && record->lineWidth == width && !record->pixelLineWidth) return;
    TStyleData* r = Changing();
    r->lineWidth = width;
    r->pixelLineWidth = false;
}

void RStyle::SetPixelLineWidth(Fixed width) {
    // One pixel on an empty handle changes nothing, so no record is made for it.
    if (!record && width == kFixedOne) return;
    if (record && record->lineWidth == width && record->pixelLineWidth) return;
    TStyleData* r = Changing();
    r->lineWidth = width;
    r->pixelLineWidth = true;
}

// Shared by the three offset setters through a member pointer. Zero on an empty handle makes no
// record.
void RStyle::SetOffset(Fixed TStyleData::*field, Fixed value) {
    if (!record && value == 0) return;
    if (record && record->*field == value) return;
    Changing()->*field = value;
}

void RStyle::SetOrthogonalShift(Fixed shift) {
    SetOffset(&TStyleData::orthogonalShift, shift);
}

void RStyle::SetStartOffset(Fixed offset) {
    SetOffset(&TStyleData::startOffset, offset);
}

void RStyle::SetEndOffset(Fixed offset) {
    SetOffset(&TStyleData::endOffset, offset);
}

void RStyle::SetAttributes(uint32_t attributes) {
    if (!record && attributes == 0) return;
    // The pattern bit belongs to Set8Pattern. The caller's bit is dropped and the present one
    // kept, so this call can neither switch a pattern on nor lose one.
    const uint32_t kept = record ? (record->attributes & kStylePattern) : 0;
    const uint32_t value = (attributes & ~kStylePattern) | kept;
    if (record && record->attributes == value) return;
    Changing()->attributes = value;
}

void RStyle::SetJoin(const TJoinRecord* join) {
    if (!record && !join) return;
    // A null join means the default join values.
    const TJoinRecord value = join ? *join : TJoinRecord{};
    if (record && record->joinFlags == value.flags && record->miterLimit == value.miterLimit)
        return;
    TStyleData* r = Changing();
    r->joinFlags = value.flags;
    r->miterLimit = value.miterLimit;
}

void RStyle::SetCap(const TCapRecord* cap) {
    if (cap && !record) Init();
}

void RStyle::SetDash(const TDashRecord* dash) {
    if (!dash || dash->count <= 0) {
        // Nothing to clear, so the stamp stays as it is.
        if (!record || (!record->dashDescriptor && !record->dashRecord)) return;
        TStyleData* r = Changing();
        CleanFree(&r->dashRecord);
        delete r->dashDescriptor;
        r->dashDescriptor = nullptr;
        return;
    }
    // A style keeps its dashes twice, as a descriptor and as a flat record, and the two must
    // agree. The flat form has no phase, so the descriptor keeps its initial one.
    auto* descriptor = new TDashDescriptor;
    descriptor->count = dash->count;
    for (int32_t i = 0; i < dash->count; ++i)
        descriptor->lengths.push_back(dash->Length(i));
    TDashRecord* copy = nullptr;
    try {
        // Copied before Changing, so that a failure here leaves the style's dashes and stamp as
        // they were. It also lets dash be the style's own record, which is freed below.
        copy = CopyOf(dash);
    } catch (...) {
        delete descriptor;
        throw;
    }
    TStyleData* r = Changing();
    delete r->dashDescriptor;
    r->dashDescriptor = descriptor;
    ::Free(r->dashRecord);
    r->dashRecord = copy;
}

void RStyle::SetDash(const TDashDescriptor& dash) {
    if (dash.count <= 0) {
        ClearDash();
        return;
    }
    // Working on a copy allows dash to be the style's own descriptor, deleted below.
    TDashDescriptor copy = dash;
    // Makes the lengths match the count: a count of 4 with three lengths gets a fourth of 0, a
    // count of 2 drops the third.
    copy.lengths.resize(static_cast<size_t>(dash.count), 0);
    TDashRecord* rebuilt = RecordOf(copy);
    TStyleData* r = Changing();
    delete r->dashDescriptor;
    r->dashDescriptor = new TDashDescriptor(std::move(copy));
    ::Free(r->dashRecord);
    r->dashRecord = rebuilt;
}

void RStyle::SetDashPhase(Fixed phase) {
    if (!record || !record->dashDescriptor) return;
    // Only the descriptor holds a phase, so the flat record needs no rebuild.
    Changing()->dashDescriptor->phase = phase;
}

void RStyle::ClearDash() {
    if (!record || !record->dashDescriptor) return;
    TStyleData* r = Changing();
    delete r->dashDescriptor;
    r->dashDescriptor = nullptr;
    CleanFree(&r->dashRecord);
}

void RStyle::Set8Pattern(const T8Pattern* pattern) {
    if (!pattern || IsAllOnes(*pattern)) {
        if (!record || !(record->attributes & kStylePattern)) return;
        Changing()->attributes &= ~kStylePattern;
        return;
    }
    // Not compared with the stored pattern: setting the same rows again still steps the stamp.
    TStyleData* r = Changing();
    r->pattern = *pattern;
    r->attributes |= kStylePattern;
}

void RStyle::SetCurveError(int32_t error) {
    Changing()->curveError = error;
}

// ---- text side ----

Sorvex::TTextStyleData* RStyle::TextData() const {
    if (record && record->textStyleData) return record->textStyleData;
    TStyleData* ui = UIStyle(kDefaultUITextStyle);
    // The fallback data belongs to the UI style and is for reading; setters use OwnTextData
    // instead. When this handle holds the UI style itself there is nothing further to fall back
    // on.
    return ui && ui != record ? ui->textStyleData : nullptr;
}

Sorvex::TTextStyleData* RStyle::OwnTextData() {
    // Setters may step the stamp again for a real change: a new size on an empty handle takes
    // three steps, for the call, for the new data and for the size. A differing stamp therefore
    // means a possible change, not a number of changes.
    TStyleData* r = Changing();
    if (!r->textStyleData) {
        r->textStyleData = new Sorvex::TTextStyleDataNormal;
        --r->changeStamp;
    }
    return r->textStyleData;
}

Fixed RStyle::GetSize() {
    // Reading the size gives an empty handle a record, without stepping the stamp. The size itself
    // may still come from the default UI style.
    if (!record) Init();
    Sorvex::TTextStyleData* data = TextData();
    return data ? data->GetSize() : 0;
}

void RStyle::SetSize(Fixed size) {
    Sorvex::TTextStyleData* data = OwnTextData();
    if (data->SetSize(size)) --record->changeStamp;
}

void RStyle::SetFontInstance(IVLUnknown* font) {
    OwnTextData()->SetFontInstance(font);
}

IVLUnknown* RStyle::AcquireFontInstance(const TGUID& iid) {
    Sorvex::TTextStyleData* data = TextData();
    if (!data) return nullptr;
    // The font is prepared on first need, possibly in the UI style's data when this style has
    // none. The caller must release the interface it gets.
    if (!data->PreparedFont()) data->PrepareFont();
    IVLUnknown* font = data->PreparedFont();
    return font ? font->AcquireInterface(iid) : nullptr;
}

// This getter and the spacing and scale getters below read only the style's own text data, without
// the UI fallback that GetSize has.
uint32_t RStyle::GetStdStyles() const {
    return record && record->textStyleData ? record->textStyleData->GetStdStyles() : 0;
}

void RStyle::SetStdStyles(uint32_t bits) {
    Sorvex::TTextStyleData* data = OwnTextData();
    if (data->SetStdStyles(bits)) --record->changeStamp;
}

Fixed RStyle::GetChExtra() const {
    return record && record->textStyleData ? record->textStyleData->charExtra : 0;
}

Fixed RStyle::GetSpExtra() const {
    return record && record->textStyleData ? record->textStyleData->spaceExtra : 0;
}

Fixed RStyle::GetHorScale() const {
    // A stored 0 stands for unscaled and is answered as 1.0; StoredScale is the other half of this
    // rule.
    const Fixed s = record && record->textStyleData ? record->textStyleData->horScale : 0;
    return s > 0 ? s : kFixedOne;
}

Fixed RStyle::GetVerScale() const {
    const Fixed s = record && record->textStyleData ? record->textStyleData->verScale : 0;
    return s > 0 ? s : kFixedOne;
}

namespace {

// Stores a spacing or scale value of the text-style data; a change voids its metrics.
void StoreTextValue(Sorvex::TTextStyleData* data, Fixed Sorvex::TTextStyleData::*field, Fixed value,
                    int16_t* stamp) {
    // An equal value keeps the cached metrics, which are costly to void for nothing.
    if (data->*field == value) return;
    data->*field = value;
    data->InvalidateMetrics();
    --*stamp;
}

Fixed StoredScale(Fixed scale) {
    // Folds 1.0 and negative scales into the stored 0, so that setting 1.0 on unscaled text
    // compares equal and keeps the metrics. 0x18000 (1.5) is stored as it is.
    return scale < 0 || scale == kFixedOne ? 0 : scale;
}

Fixed Concatenated(Fixed scale, Fixed factor) {
    // A 16.16 product rounded to nearest, in 64 bits because the raw product overflows 32: 0x18000
    // x 0x8000 is 0xC0000000, which shifts down to 0xC000, 1.5 x 0.5 = 0.75.
    return static_cast<Fixed>((int64_t{scale} * factor + 0x8000) >> 16);
}

} // namespace

void RStyle::SetChExtra(Fixed extra) {
    Sorvex::TTextStyleData* data = OwnTextData(); // first: it makes the record
    StoreTextValue(data, &Sorvex::TTextStyleData::charExtra, extra, &record->changeStamp);
}

void RStyle::SetSpExtra(Fixed extra) {
    Sorvex::TTextStyleData* data = OwnTextData(); // first: it makes the record
    StoreTextValue(data, &Sorvex::TTextStyleData::spaceExtra, extra, &record->changeStamp);
}

void RStyle::SetHorScale(Fixed scale) {
    Sorvex::TTextStyleData* data = OwnTextData(); // first: it makes the record
    StoreTextValue(data, &Sorvex::TTextStyleData::horScale, StoredScale(scale),
                   &record->changeStamp);
}

void RStyle::SetVerScale(Fixed scale) {
    Sorvex::TTextStyleData* data = OwnTextData(); // first: it makes the record
    StoreTextValue(data, &Sorvex::TTextStyleData::verScale, StoredScale(scale),
                   &record->changeStamp);
}

void RStyle::ConcatHScale(Fixed factor) {
    // Factors that are not positive are ignored. 1.0 leaves early because SetHorScale would make a
    // record and step the stamp even for an equal scale.
    if (factor <= 0 || factor == kFixedOne) return;
    // Starts from the getter, so unscaled text counts as 1.0: two calls with 2.0 give 2.0 and then
    // 4.0.
    SetHorScale(Concatenated(GetHorScale(), factor));
}

void RStyle::ConcatVScale(Fixed factor) {
    if (factor <= 0 || factor == kFixedOne) return;
    SetVerScale(Concatenated(GetVerScale(), factor));
}

void RStyle::ConcatScale(Fixed factor) {
    ConcatHScale(factor);
    ConcatVScale(factor);
}

void RStyle::CharStyleMetric(TCharStyleMetric* out) const {
    Sorvex::TTextStyleData* data = TextData();
    if (data)
        data->CharStyleMetric(out);
    else
        *out = TCharStyleMetric{};
    // A font that cannot measure has the metric of the face its text is drawn in: the one the
    // typography text object lays it out in, as measuring and drawing do.
    if (out->values[kMetricAscent] <= 0) {
        TCharStyleMetric laidOut;
        // If no laid-out metric is available either, the values obtained above stay.
        if (Sorvex::TTextStyleData::LaidOutMetric(record, &laidOut)) *out = laidOut;
    }
}

int32_t RStyle::GetMetricKinds(uint32_t kinds[3]) const {
    return record && record->textStyleData ? record->textStyleData->GetMetricKinds(kinds) : 0;
}

TFMTable* RStyle::AcquireMetric(uint32_t kind) const {
    return record && record->textStyleData ? record->textStyleData->AcquireMetric(kind) : nullptr;
}

void RStyle::SetMetric(TFMTable* table) {
    TStyleData* r = Changing();
    // Tables need the text data kind that can hold them. Data of that kind is used as it stands,
    // normal data is converted, and missing or other data is replaced by a fresh object.
    auto* metric = dynamic_cast<Sorvex::TTextStyleWithMetricTableData*>(r->textStyleData);
    if (!metric) {
        auto* normal = dynamic_cast<Sorvex::TTextStyleDataNormal*>(r->textStyleData);
        metric = normal ? new Sorvex::TTextStyleWithMetricTableData(*normal)
                        : new Sorvex::TTextStyleWithMetricTableData;
        // Only after the new object is built, since its constructor reads the old one. Pointers
        // obtained earlier from TextData or OwnTextData are invalid after this.
        delete r->textStyleData;
        r->textStyleData = metric;
    }
    metric->StoreTable(table);
}

void RStyle::ResetMetric(uint32_t kind) {
    auto* metric = record
                       ? dynamic_cast<Sorvex::TTextStyleWithMetricTableData*>(record->textStyleData)
                       : nullptr;
    // Changing is not used here because it would make a record and step the stamp even when there
    // are no tables to reset.
    if (!metric) return;
    metric->ResetTables(kind);
    --record->changeStamp;
}

void RStyle::InitForMetricTables() {
    // Any record held before is let go, so none of its values survive.
    Init();
    record->textStyleData = new Sorvex::TTextStyleWithMetricTableData;
}

int32_t RStyle::CheckMetric(TFMTable* table, uint16_t) {
    if (!table) ThrowError(kStatusMissing);
    Sorvex::TTextStyleData* data = TextData();
    if (!data) ThrowError(kStatusMissing);
    // The font may be that of the default UI style if this style has no text data.
    if (!data->PreparedFont()) data->PrepareFont();
    return table->CheckAgainstFont(data->PreparedFont());
}

TFMTable* RStyle::ResolveMetric(Sorvex::ITaggedAccess* block) {
    if (!block) return nullptr;
    int32_t size = 0;
    auto element = [&](uint32_t tag, uint32_t type) {
        // The lookup also sets size, which the branches below read; a negative size counts as not
        // found.
        auto* data = static_cast<const uint8_t*>(block->FindTyped(tag, type, &size, false));
        return data && size >= 0 ? data : nullptr;
    };
    constexpr bool big = std::endian::native == std::endian::big;
    // The first element found decides, in the order vertical, widths, kerning; a block with
    // several yields one table.
    if (const uint8_t* d = element(kMetricVertical, kMetricTypeVertical))
        return TFMVerticalMetric::FromStored(d, size_t(size), big);
    if (const uint8_t* d = element(kMetricWidths, kMetricTypeWidths))
        return TFMWidthTable::FromStored(d, size_t(size), big);
    if (const uint8_t* d = element(kMetricKerning, kMetricTypeKerning))
        return TFMKernTable::FromStored(d, size_t(size), big);
    return nullptr;
}

Fixed RStyle::MeasureText(const void* text, int32_t byteLength, uint16_t encoding, Fixed* widths,
                          Fixed* extra, IFocus* focus) {
    Sorvex::TTextStyleData* data = TextData();
    // A style without text data measures as it draws: in the standard font and size.
    auto measure = [&](const std::u16string& units) {
        const auto count = static_cast<int32_t>(units.size());
        return data ? data->MeasureText(units.data(), count, record, widths, extra, focus)
                    : Sorvex::TTextStyleData::MeasureLaidOut(record, units.data(), count, widths);
    };
    if (encoding == kEncodingUnicode) {
        // The length is in bytes: 5 bytes give two units and the odd one is dropped, while a
        // negative length measures empty text.
        std::u16string units(static_cast<size_t>(std::max(byteLength, 0) / 2), u'\0');
        std::memcpy(units.data(), text, units.size() * 2);
        return measure(units);
    }
    // Other encodings are converted to UTF-16 by the Unicode service first. A missing registry,
    // service, encoding name or result ends in kStatusMissing.
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) ThrowError(kStatusMissing);
    TempRef<IVLUnknown> service(registry->AcquireService(kUnicodeServiceId, IID_IVLUnknown));
    if (!service) ThrowError(kStatusMissing);
    TempRef<Sorvex::IUnicodeConversion> converter(service.Get(), IID_IUnicodeConversion);
    const char* name = EncodingName(encoding);
    if (!name) ThrowError(kStatusMissing);
    CStr encodingName(name);
    TempRef<CStr> converted(
        DecodeBytes(converter.Get(), text, std::max(byteLength, 0), &encodingName));
    if (!converted) ThrowError(kStatusMissing);
    return measure(converted->ToUTF16());
}

Fixed RStyle::TextWidth(const CStr& text) {
    const std::u16string units = text.ToUTF16();
    // MeasureText takes bytes, hence two per unit.
    return MeasureText(units.data(), static_cast<int32_t>(units.size() * 2), kEncodingUnicode,
                       nullptr, nullptr, nullptr);
}

// ---- character-style side ----

TCharStyleData* RStyle::CharStyle() const {
    if (record && record->charStyle) return record->charStyle;
    TStyleData* ui = UIStyle(kDefaultUITextStyle);
    // No test for the record being the UI style itself is needed: its charStyle is null at this
    // point, so the answer is null either way.
    return ui ? ui->charStyle : nullptr;
}

int32_t RStyle::GetEncodings(int16_t* out, int32_t room) const {
    TCharStyleData* cs = CharStyle();
    return cs && gCharStyleOps ? gCharStyleOps->getEncodings(cs, out, room) : 0;
}

bool RStyle::IsResolutionDependentMetricAllowed() const {
    return record && record->charStyle && gCharStyleOps &&
           gCharStyleOps->resolutionDependentAllowed(record->charStyle);
}

void RStyle::SetResolutionDependentMetricAllowed(bool allowed) {
    if (!gCharStyleOps) return;
    // Not allowed is what a style without character-style data already answers, so nothing is made
    // for it.
    if (!allowed && (!record || !record->charStyle)) return;
    // Init rather than Changing, so that the stamp steps only if the flag really changed.
    if (!record) Init();
    if (!record->charStyle) record->charStyle = gCharStyleOps->create();
    if (gCharStyleOps->setResolutionDependentAllowed(record->charStyle, allowed))
        --record->changeStamp;
}

void RStyle::SetLayoutRules(CTextLayoutRules* rules) {
    if (!gCharStyleOps) return;
    TStyleData* r = Changing();
    if (!r->charStyle) r->charStyle = gCharStyleOps->create();
    gCharStyleOps->setLayoutRules(r->charStyle, rules);
}

bool RStyle::MayUseSameWidths(const TStyleData* other) const {
    const TCharStyleData* mine = record ? record->charStyle : nullptr;
    const TCharStyleData* theirs = other ? other->charStyle : nullptr;
    // Without the hook only the same data, or none on both sides, counts as equal. With it, nulls
    // are passed on, so an implementation must accept them.
    if (!gCharStyleOps) return mine == theirs;
    return gCharStyleOps->mayUseSameWidths(mine, theirs);
}

// ---- statics ----

TStyleData* RStyle::GetDefaultCharStyle(int16_t index) {
    // An index outside the range becomes the default style, not the nearest one.
    if (index < kFirstUITextStyle || index > kLastUITextStyle) index = kDefaultUITextStyle;
    TStyleData* r = UIStyle(index);
    // This use belongs to the caller, who must give it back; putting the result into an RStyle
    // adds another.
    if (r) ++r->useCount;
    return r;
}

RStyle RStyle::PrintableDefStyle(int32_t index) {
    TStyleData* r = UIStyle(index);
    if (!r) r = UIStyle(kDefaultUITextStyle);
    // A private copy, so the caller's changes do not reach the shared UI record. The inner handle
    // holds a use while copying; without any UI style the result is an empty handle.
    return RStyle(RStyle(r), true);
}

bool RStyle::FindFontID(const CStr&, int32_t*) {
    return true;
}

void RStyle::SetDraftStyle(int32_t index, int16_t, bool font, bool size, bool styles, bool) {
    // Holds a use of the UI style while its parts are copied. Only the parts whose flag is set are
    // taken over.
    RStyle source(UIStyle(index));
    if (!source.Record()) return;
    if (font) {
        IVLUnknown* instance = nullptr;
        if (IVLUnknown* common = source.AcquireFontInstance(TPX::IID_ICommonUIFontInstance)) {
            // A common UI font is asked for its underlying font instance, and the wrapper is
            // released at once. A font without that interface is asked directly.
            instance = common->AcquireInterface(TPX::IID_IFontInstance);
            common->Release();
        } else {
            instance = source.AcquireFontInstance(TPX::IID_IFontInstance);
        }
        if (instance) {
            // Takes over the acquired reference and releases it at the end of the block, after
            // SetFontInstance has run.
            TempRef<IVLUnknown> held(instance);
            SetFontInstance(instance);
        }
    }
    if (size) SetSize(source.GetSize());
    if (styles) SetStdStyles(source.GetStdStyles());
}
