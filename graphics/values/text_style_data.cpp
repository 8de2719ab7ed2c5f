/*
 * Keeps the text side of a style: font, size, style bits, spacing, scales and optional metric
 * tables, all held by counted references. The base record holds the chosen font and a prepared
 * font derived from it; setters that make the prepared font outdated drop it, and PrepareFont sets
 * it again. The normal record adds its own size and bits, the metric-table record adds stored
 * tables that are dropped when their basis changes, and the user-interface record reads size and
 * bits from a live interface font. The constructors link records into one global list, through
 * which the fonts of all of them can be released at once. Text is measured by laying it out with
 * the typography service.
 */
#include "graphics/values/text_style_data.h"

#include "core/kernel/exception.h"
#include "core/kernel/interfaces.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "graphics/typography/style_ink_wrapper.h"
#include "graphics/typography/text_interfaces.h"
#include "graphics/values/font_metric_table.h"

#include <algorithm>

namespace Sorvex {

namespace {

TDoubleLinked sAllTextStyles(true); // may be linked into before its constructor runs

void Retain(IVLUnknown* p) {
    if (p) p->AddRef();
}

// Clears the caller's pointer before releasing, so code that runs during the release finds null
// instead of a dying object.
void Drop(IVLUnknown*& p) {
    if (IVLUnknown* old = p) {
        p = nullptr;
        old->Release();
    }
}

void Drop(TFMTable*& t) {
    if (TFMTable* old = t) {
        t = nullptr;
        old->Release();
    }
}

void RetainTable(TFMTable* t) {
    if (t) t->AddRef();
}

} // namespace

// ---- TTextStyleData ----

TTextStyleData::TTextStyleData() {
    link.owner = this;
    // Appends behind the last node. A null prev means the list head is not set up yet, and the
    // head itself is passed instead.
    link.AddBehindWithInit(sAllTextStyles.prev ? sAllTextStyles.prev : &sAllTextStyles);
}

// Shares the font and the attachment, taking a reference to each. The prepared font is not carried
// over, so the copy has to prepare its own.
TTextStyleData::TTextStyleData(const TTextStyleData& other, bool)
    : spaceExtra(other.spaceExtra), charExtra(other.charExtra), horScale(other.horScale),
      verScale(other.verScale), font(other.font), attachment(other.attachment) {
    link.owner = this;
    link.AddBehindWithInit(sAllTextStyles.prev ? sAllTextStyles.prev : &sAllTextStyles);
    Retain(font);
    Retain(attachment);
}

TTextStyleData::~TTextStyleData() {
    Drop(attachment);
    Drop(preparedFont);
    Drop(font);
    // Without this the global list would keep a node inside freed memory.
    link.Remove();
}

TDoubleLinked& TTextStyleData::AllTextStyles() {
    // An empty list is a head that points to itself, so a walk from next stops at once. This also
    // covers a call made before anything was linked.
    if (!sAllTextStyles.next) sAllTextStyles.next = sAllTextStyles.prev = &sAllTextStyles;
    return sAllTextStyles;
}

// Valid only for nodes inside a TTextStyleLink. The list head is a plain TDoubleLinked, so walks
// must stop before it.
TTextStyleData* TTextStyleData::Of(TDoubleLinked* node) {
    return static_cast<TTextStyleLink*>(node)->owner;
}

// The next node is read after the current record's fonts are released, so a release must not
// destroy the record being visited.
void TTextStyleData::ReleaseAllFonts() {
    TDoubleLinked& all = AllTextStyles();
    for (TDoubleLinked* p = all.next; p != &all; p = p->next)
        Of(p)->ReleaseFonts();
}

void TTextStyleData::ReleaseFonts() {
    Drop(font);
    Drop(preparedFont);
}

void TTextStyleData::SetPreparedFont(IVLUnknown* f) {
    // Retained before the old one is dropped, so setting the same font again cannot free it in
    // between. Null just clears the prepared font.
    Retain(f);
    Drop(preparedFont);
    preparedFont = f;
}

// Stores the object's IFontAccess interface, not the object passed in. Both checks throw before a
// font is dropped, so after a failure the old fonts are still in place.
bool TTextStyleData::SetFontInstance(IVLUnknown* object) {
    metricsValid = false;
    if (!object) ThrowError(kStatusMissing);
    IVLUnknown* access = object->AcquireInterface(TPX::IID_IFontAccess);
    if (!access) ThrowMissingInterface(TPX::IID_IFontAccess);
    Drop(font);
    font = access; // the reference of the acquisition
    // It was derived from the previous font.
    Drop(preparedFont);
    return true;
}

// In the base record the font serves as its own prepared font, with a second reference.
void TTextStyleData::PrepareFont() {
    SetPreparedFont(font);
}

void TTextStyleData::CharStyleMetric(TCharStyleMetric* out) {
    // The font's own metric at the style's size; 0 without a font that can measure.
    *out = TCharStyleMetric{};
    IVLUnknown* f = preparedFont ? preparedFont : font;
    if (!f) return;
    IVLUnknown* instance = f->AcquireInterface(TPX::IID_IFontInstance);
    if (!instance) return;
    // A failed call may have written part of the result, so it is zeroed again.
    if (!static_cast<TPX::IFontInstance*>(instance)->GetCharStyleMetric(GetSize(), out))
        *out = TCharStyleMetric{};
    instance->Release();
}

Fixed TTextStyleData::MeasureText(const char16_t* text, int32_t count, TStyleData* style,
                                  Fixed* positions, Fixed*, IFocus*) {
    // The base measures by layout alone: the extra widths and the focus are ignored.
    return MeasureLaidOut(style, text, count, positions);
}

Fixed TTextStyleData::MeasureLaidOut(TStyleData* style, const char16_t* text, int32_t count,
                                     Fixed* positions) {
    // Measured by the typography service's text object, the one the drawing focus draws.
    TempRef<TPX::IText> laidOut;
    // Attach takes over the reference that LayOutText returns.
    laidOut.Attach(LayOutText(style, text, count));
    if (!laidOut) ThrowError(kStatusMissing);
    // The text object takes 16-bit positions. A count of 40000 measures the first 32767
    // characters, and a negative count measures none.
    const auto n = static_cast<uint16_t>(std::clamp(count, 0, 0x7FFF));
    if (positions) laidOut->MeasurePositions(0, n, positions);
    return laidOut->MeasureRange(0, n);
}

// Lays out an empty text just to ask for the style's metric. False means there was no text object
// or it could not answer.
bool TTextStyleData::LaidOutMetric(TStyleData* style, TCharStyleMetric* out) {
    TempRef<TPX::IText> laidOut;
    laidOut.Attach(LayOutText(style, nullptr, 0));
    return laidOut && laidOut->GetCharStyleMetric(out);
}

// ---- TTextStyleDataNormal ----

TTextStyleDataNormal::TTextStyleDataNormal(const TTextStyleDataNormal& other)
    : TTextStyleData(other, true), size(other.size), stdStyles(other.stdStyles), rederive(true) {}

// Takes its own reference to the font, which may be null; the caller keeps its own.
TTextStyleDataNormal::TTextStyleDataNormal(IVLUnknown* f, Fixed s, uint32_t bits)
    : size(s), stdStyles(bits), rederive(true) {
    font = f;
    Retain(font);
}

bool TTextStyleDataNormal::SetFontInstance(IVLUnknown* object) {
    const bool answer = TTextStyleData::SetFontInstance(object);
    // A font set explicitly is used as it is, so no styled variant is due. If the base call
    // throws, this line is not reached and the flag keeps its value.
    rederive = false;
    return answer;
}

void TTextStyleDataNormal::PrepareFont() {
    if (!font) return;
    // The styled variant comes from the font's family through the typography service; until
    // it is there the font itself serves.
    rederive = false;
    SetPreparedFont(font);
}

// False means nothing changed, which the metric-table record uses to keep its vertical table. The
// prepared font stays, since the size is passed along when measuring.
bool TTextStyleDataNormal::SetSize(Fixed s) {
    if (s == size) return false;
    size = s;
    return true;
}

bool TTextStyleDataNormal::SetStdStyles(uint32_t bits) {
    if (bits == stdStyles) return false;
    stdStyles = bits;
    // The prepared font belongs to the old bits. The chosen font stays as the basis for preparing
    // again.
    Drop(preparedFont);
    rederive = true;
    return true;
}

// ---- TTextStyleWithMetricTableData ----

TTextStyleWithMetricTableData::TTextStyleWithMetricTableData(const TTextStyleDataNormal& normal)
    : TTextStyleDataNormal(normal) {}

// The copy shares the classifier and tables with the original, so each is retained here to balance
// the drops in both destructors.
TTextStyleWithMetricTableData::TTextStyleWithMetricTableData(
    const TTextStyleWithMetricTableData& other)
    : TTextStyleDataNormal(other), classifier(other.classifier), vertical(other.vertical),
      widths(other.widths), kerning(other.kerning), kernStored(other.kernStored) {
    Retain(classifier);
    RetainTable(vertical);
    RetainTable(widths);
    RetainTable(kerning);
}

TTextStyleWithMetricTableData::~TTextStyleWithMetricTableData() {
    Drop(classifier);
    DropAllTables();
}

bool TTextStyleWithMetricTableData::SetFontInstance(IVLUnknown* object) {
    const bool answer = TTextStyleDataNormal::SetFontInstance(object);
    // Comes after the base call, so a rejected font leaves the tables in place.
    DropAllTables();
    return answer;
}

bool TTextStyleWithMetricTableData::SetSize(Fixed s) {
    if (!TTextStyleDataNormal::SetSize(s)) return false;
    // Vertical measures belong to one size. Widths and kerning stay.
    Drop(vertical);
    return true;
}

bool TTextStyleWithMetricTableData::SetStdStyles(uint32_t bits) {
    if (!TTextStyleDataNormal::SetStdStyles(bits)) return false;
    DropAllTables();
    return true;
}

void TTextStyleWithMetricTableData::CharStyleMetric(TCharStyleMetric* out) {
    // The font's metrics; a stored vertical table's four values take their place once the
    // text styles give the table's kind its data.
    TTextStyleDataNormal::CharStyleMetric(out);
    // Scales ascent to depth by the vertical scale, rounding to nearest; the 64-bit product avoids
    // overflow. For example, 12.0 (786432) at scale 1.5 (98304) gives 1179648, which is 18.0. A
    // scale of zero or below leaves the values unscaled.
    if (verScale > 0 && verScale != kFixedOne)
        for (int i = kMetricAscent; i <= kMetricDepth; ++i)
            out->values[i] =
                static_cast<Fixed>((int64_t{out->values[i]} * verScale + 0x8000) >> 16);
}

Fixed TTextStyleWithMetricTableData::MeasureText(const char16_t* text, int32_t count,
                                                 TStyleData* style, Fixed* widths, Fixed* extra,
                                                 IFocus* focus) {
    // Measuring from the stored width table is not there yet: the text is measured as it is
    // drawn, by the typography service's text object of the style's font.
    return TTextStyleDataNormal::MeasureText(text, count, style, widths, extra, focus);
}

// Returns how many entries were filled. With 2, kinds[2] is left untouched.
int32_t TTextStyleWithMetricTableData::GetMetricKinds(uint32_t kinds[3]) const {
    kinds[0] = kMetricVertical;
    kinds[1] = kMetricWidths;
    if (!(stdStyles & kStyleBitKerning)) return 2;
    kinds[2] = kMetricKerning;
    return 3;
}

// The caller must release the result. An unknown kind or an empty slot gives null.
TFMTable* TTextStyleWithMetricTableData::AcquireMetric(uint32_t kind) {
    TFMTable* table = nullptr;
    if (kind == kMetricVertical) table = vertical;
    if (kind == kMetricWidths) table = widths;
    if (kind == kMetricKerning) table = kerning;
    RetainTable(table);
    return table;
}

// Takes its own reference, and the caller keeps the one it has. Null and tables of an unknown kind
// are ignored.
void TTextStyleWithMetricTableData::StoreTable(TFMTable* table) {
    if (!table) return;
    TFMTable** slot = nullptr;
    if (table->Kind() == kMetricVertical) slot = &vertical;
    if (table->Kind() == kMetricWidths) slot = &widths;
    if (table->Kind() == kMetricKerning) slot = &kerning;
    if (!slot) return;
    if (table->Kind() == kMetricKerning) kernStored = true;
    // Storing the table already held must not raise its count again.
    if (*slot == table) return;
    table->AddRef();
    Drop(*slot);
    *slot = table;
}

// Kind 0 resets the vertical and the width table. Permanent tables survive, and the kerning table
// is not touched for any kind.
void TTextStyleWithMetricTableData::ResetTables(uint32_t kind) {
    if ((kind == 0 || kind == kMetricVertical) && vertical && !vertical->IsPermanent()) {
        Drop(vertical);
        secondFlag = false;
    }
    if ((kind == 0 || kind == kMetricWidths) && widths && !widths->IsPermanent()) Drop(widths);
}

// Unlike ResetTables, this drops permanent tables too.
void TTextStyleWithMetricTableData::DropAllTables() {
    Drop(vertical);
    Drop(widths);
    Drop(kerning);
    kernStored = false;
}

// ---- TTextStyleDataUIStyle ----

namespace {

// A size in pixels as 16.16, rounded; sizes outside the 16.16 range are held at its ends.
Fixed FixedOfSize(double size) {
    // Written as a negation so that NaN gives 0 as well as zero and negative sizes.
    if (!(size > 0)) return 0;
    const double scaled = size * 65536.0 + 0.5;
    // Tested before the cast, because converting an out-of-range double to an integer is
    // undefined. In range, 9.75 gives 638976.
    if (scaled >= 2147483647.0) return 0x7FFFFFFF;
    return static_cast<Fixed>(scaled);
}

// Never returns null: a missing object or interface throws. The caller owns the returned
// reference.
TPX::ICommonUIFontInstance* UIFontOf(IVLUnknown* object) {
    if (!object) ThrowError(kStatusMissing);
    IVLUnknown* found = object->AcquireInterface(TPX::IID_ICommonUIFontInstance);
    if (!found) ThrowMissingInterface(TPX::IID_ICommonUIFontInstance);
    return static_cast<TPX::ICommonUIFontInstance*>(found);
}

} // namespace

TTextStyleDataUIStyle::TTextStyleDataUIStyle(IVLUnknown* uiStyle) : uiFont(UIFontOf(uiStyle)) {
    try {
        TTextStyleData::SetFontInstance(uiStyle);
    } catch (...) {
        // When a constructor throws, this class's destructor does not run, so the reference taken
        // in the initializer list is released by hand.
        uiFont->Release();
        throw;
    }
}

TTextStyleDataUIStyle::~TTextStyleDataUIStyle() {
    if (uiFont) uiFont->Release();
}

// The clone is a normal record with the size and bits fixed at this moment, so it no longer
// follows the interface font.
TTextStyleData* TTextStyleDataUIStyle::Clone() const {
    if (!uiFont) return new TTextStyleDataNormal(nullptr, 0, 0);
    // Holds the document font just for this call; the new record takes its own reference.
    TempRef<IVLUnknown> documentFont(uiFont->AcquireDocumentInstance(TPX::IID_IFontAccess));
    return new TTextStyleDataNormal(documentFont.Get(), FixedOfSize(uiFont->GetSize()),
                                    static_cast<uint32_t>(uiFont->GetStyleBits()));
}

// Afterwards the record reports size 0 and no style bits, and Clone gives a record without a font,
// until a new font is set.
void TTextStyleDataUIStyle::ReleaseFonts() {
    if (TPX::ICommonUIFontInstance* old = uiFont) {
        uiFont = nullptr;
        old->Release();
    }
    TTextStyleData::ReleaseFonts();
}

bool TTextStyleDataUIStyle::SetFontInstance(IVLUnknown* object) {
    // The object must answer both interfaces before anything changes.
    TempRef<TPX::ICommonUIFontInstance> held(UIFontOf(object));
    const bool answer = TTextStyleData::SetFontInstance(object);
    // Hands the reference from the guard to this record. If the base call above throws, the guard
    // releases the new font and the old one stays.
    TPX::ICommonUIFontInstance* replacement = held.Forget();
    if (uiFont) uiFont->Release();
    uiFont = replacement;
    return answer;
}

// Asked from the interface font on each call, not stored, so a change in that font shows at once.
Fixed TTextStyleDataUIStyle::GetSize() const {
    return uiFont ? FixedOfSize(uiFont->GetSize()) : 0;
}

uint32_t TTextStyleDataUIStyle::GetStdStyles() const {
    return uiFont ? static_cast<uint32_t>(uiFont->GetStyleBits()) : 0;
}

} // namespace Sorvex
