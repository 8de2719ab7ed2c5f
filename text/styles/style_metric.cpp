/*
 * Keeps one font metric table for a style entry, loading it on demand and writing it back when it
 * changed. Methods that compare or apply the metric get it from MetricTable, which reads, adapts
 * and registers the table once and then returns the cached pointer. SaveMetric writes when the
 * table's generation differs from savedGeneration, so other methods set that number back to force
 * a write. AcquireForFont binds the metric to a font, either in place or through a clone.
 */
#include "text/styles/style_metric.h"

#include "components/styles/style_list.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/numeric/byte_order.h"
#include "core/lists/use_var_list.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/values/font_metric_kinds.h"
#include "graphics/values/style.h"
#include "text/styles/font_descriptor.h"
#include "text/styles/text_styles.h"

TClass CStyleMetric::sClass(kCStyleMetricClassTag, kCStyleClassTag, 0,
                            &CStyleMetric::RegisterClass);

namespace {

CObject* MakeStyleMetric(uintptr_t owner) {
    return new CStyleMetric(reinterpret_cast<const CObject*>(owner));
}

bool IsFontKind(uint32_t kind) {
    return kind == kMetricWidths || kind == kMetricKerning;
}

TTypeRegistrator sMetricIndexPairsType(kTypeMetricIndexPairs, &MetricIndexPairsTypeManager);

} // namespace

// Each int16 is swapped by itself, since turning all 4 bytes at once would also exchange the two
// indexes. In a block of 10 bytes the records at 0 and 4 are swapped and the last 2 bytes stay as
// they are.
uint32_t MetricIndexPairsTypeManager(int32_t operation, void* parameters) {
    if (operation != kOpSwapOne && operation != kOpSwapArray)
        return DefaultLargeTypeManager(operation, parameters);
    auto* b = static_cast<TSwapBlock*>(parameters);
    if (b->length < kMetricIndexPairBytes) return kManagerNotHandled;
    uint8_t* p = b->data + b->offset;
    for (int32_t o = 0; o + kMetricIndexPairBytes <= b->length; o += kMetricIndexPairBytes) {
        ChangeSex(p + o, 2);
        ChangeSex(p + o + 2, 2);
    }
    return kManagerHandled;
}

void CStyleMetric::RegisterClass() {
    const int32_t maker = RegisterMaker(sClass.tag, &MakeStyleMetric);
    gConstructorList->AddParameter(maker, kParamStyleHome, kTypeObjectPtr, 0, 4, 0);
}

CStyleMetric::CStyleMetric(const CObject* owner) : CStyle(owner) {}

// The table is released without being written, so changes have to go through SaveMetric earlier.
CStyleMetric::~CStyleMetric() {
    if (table) table->Release();
}

CTextStyles* CStyleMetric::Sheet() const {
    return dynamic_cast<CTextStyles*>(List());
}

// A descriptor of 0 means that no font is bound. Null is an ordinary answer here: callers carry on
// with the table unadapted.
IVLUnknown* CStyleMetric::AcquireFontOf(int16_t descriptor) {
    CTextStyles* sheet = Sheet();
    CFontDescriptor* d = sheet && descriptor > 0 ? sheet->FontAt(descriptor) : nullptr;
    if (!d) return nullptr;
    try {
        return d->AcquireInstance(TPX::IID_IFontAccess);
    } catch (CException* e) {
        // A font that cannot be had leaves the table as it is.
        e->Release();
        return nullptr;
    }
}

TFMTable* CStyleMetric::MetricTable() {
    if (table) return table;
    {
        TStyleOwnData own(this);
        table = RStyle::ResolveMetric(own.Get());
    }
    if (!table) return nullptr;
    // Vertical metrics and tables already flagged as adapted are left alone. The adapted table
    // comes with its own reference and takes the place of the released one.
    if (IsFontKind(table->Kind()) && !(table->Flags() & kMetricFlagAdapted)) {
        TempRef<IVLUnknown> instance(AcquireFontOf(font));
        if (instance) {
            if (TFMTable* adapted = table->AdaptToFont(instance.Get(), TPX::kMapperCurrent)) {
                table->Release();
                table = adapted;
            }
        }
    }
    // Taken after the adaptation, so that loading alone does not make SaveMetric write.
    savedGeneration = table->Generation();
    if (CTextStyles* sheet = Sheet()) sheet->SetRuntimeMetric(table, font, int16_t(Index()));
    loaded = true;
    return table;
}

void CStyleMetric::SaveMetric(bool drop) {
    if (table && table->Generation() != savedGeneration) {
        TStyleOwnData own(this);
        bool stored = false;
        if (saveVL5) {
            TempRef<IVLUnknown> instance(AcquireFontOf(font));
            TFMTable* adapted =
                instance ? table->AdaptToFont(instance.Get(), TPX::kMapperVersion5) : nullptr;
            if (adapted) {
                // The version 5 form goes only into the entry; the table in memory keeps its
                // current mapping, and its own generation is the one recorded.
                adapted->Store(own.Get());
                adapted->Release();
                savedGeneration = table->Generation();
                stored = true;
            }
        }
        // Also reached when the version 5 form was wanted but the font or the adapted table could
        // not be had, so the metric is stored either way.
        if (!stored) savedGeneration = table->Store(own.Get());
    }
    if (drop && table) {
        table->Release();
        table = nullptr;
        loaded = false;
    }
}

bool CStyleMetric::IsVertical() {
    return KindIs(kMetricVertical);
}

void CStyleMetric::SetSaveWithVL5Unicode(bool on) {
    if (IsVertical()) return;
    // Makes the number differ from that of a loaded, unchanged table, which is what SaveMetric
    // tests.
    --savedGeneration;
    saveVL5 = on;
}

bool CStyleMetric::KindIs(uint32_t kind) {
    if (table) return table->Kind() == kind;
    // Looks in the entry instead of loading, so asking for the kind neither adapts nor registers a
    // table.
    TStyleOwnData own(this);
    int32_t size = 0;
    return own.Get() && own.Get()->Find(kind, &size, nullptr, false) != nullptr;
}

uint32_t CStyleMetric::TestKind(uint16_t which) {
    TFMTable* t = MetricTable();
    if (!t) return 0;
    const bool vertical = t->Kind() == kMetricVertical;
    if ((which & kTestVerticalKind) && vertical) return t->Kind();
    if ((which & kTestOtherKinds) && !vertical) return t->Kind();
    return 0;
}

uint16_t CStyleMetric::CheckMetric(RStyle* style) {
    TFMTable* t = MetricTable();
    if (!t || !style || style->CheckMetric(t, 0) != kMetricDifferent) return 0;
    return t->Kind() == kMetricVertical ? kMetricMisfitVertical : kMetricMisfitOther;
}

bool CStyleMetric::IsRuntimeMetric(RStyle* style) {
    TFMTable* t = MetricTable();
    if (!t) return true;
    return style && style->CheckMetric(t, 0) == kMetricEqual;
}

void CStyleMetric::SetMetric(RStyle* style, uint16_t*) {
    if (TFMTable* t = MetricTable(); t && style) style->SetMetric(t);
}

bool CStyleMetric::CompareVerticalMetric(TFMTable* other) {
    TFMTable* t = MetricTable();
    return t && other && t->Kind() == kMetricVertical && t->Compare(*other, 0) == kMetricEqual;
}

void CStyleMetric::AssignFont(CFontDescriptor* descriptor) {
    if (IsVertical() || !descriptor) return;
    font = int16_t(descriptor->Index());
    if (CTextStyles* sheet = Sheet()) saveVL5 = sheet->SaveMetricsV5();
}

int16_t CStyleMetric::AcquireForFont(CFontDescriptor* descriptor) {
    CTextStyles* sheet = Sheet();
    if (!sheet || !descriptor) ThrowError(kStatusMissing);
    // The metric is rebound in place if it already has this font, has none, or has at most one
    // use. Bound to font 2 with two uses, a request for font 3 goes on to the copy.
    if (font == descriptor->Index() || font == 0 || sheet->UseCountAt(Index()) <= 1) {
        AssignFont(descriptor);
        if (TFMTable* t = MetricTable()) sheet->SetRuntimeMetric(t, font, int16_t(Index()));
        sheet->UseFreeAt(Index(), true);
        return int16_t(Index());
    }
    // Bound to another font and used elsewhere: the new font gets a copy of its own.
    if (!MetricTable()) ThrowError(kStatusMissing);
    TClonePB pb;
    pb.kind = kStyleMetricCloneKind;
    pb.value1 = kRecordTypeStyleClone;
    pb.destination = sheet;
    TSafeObjPtr held;
    held = Clone(&pb);
    auto* made = dynamic_cast<CStyleMetric*>(held.Get());
    if (!made) ThrowError(kStatusMissing);
    const auto index = int16_t(made->Index());
    made->SetStyleFlags(kStyleMetricCloneFlags, false);
    // The clone's kind is not 0, so Clone did not carry over font and saveVL5. They must be set
    // before MetricTable runs, which adapts and registers by that font.
    made->AssignFont(descriptor);
    made->MetricTable(); // read back, adapted to the font and registered
    return index;
}

CObject* CStyleMetric::Clone(TClonePB* pb) {
    // Pending changes reach the entry before the style is copied.
    if (pb && pb->phase == 0) SaveMetric(false);
    CObject* made = CStyle::Clone(pb);
    auto* metric = dynamic_cast<CStyleMetric*>(made);
    if (metric && metric != this && pb->kind == 0) {
        metric->font = font;
        metric->saveVL5 = saveVL5;
    }
    return made;
}

void CStyleMetric::InitFromTable(TFMTable* t, CFontDescriptor* descriptor) {
    if (!t) ThrowError(kStatusMissing);
    // Counted before the old table is released, so passing the table already held cannot drop its
    // last reference.
    t->AddRef();
    if (table) table->Release();
    table = t;
    // One less than the real generation forces a write at the next save; generation 0 wraps to
    // 65535 and still differs.
    savedGeneration = uint16_t(t->Generation() - 1);
    loaded = true;
    // The new table must already be in place, because AssignFont asks it through IsVertical
    // whether binding applies.
    if (IsFontKind(t->Kind()) && descriptor) AssignFont(descriptor);
    if (CTextStyles* sheet = Sheet()) sheet->SetRuntimeMetric(t, font, int16_t(Index()));
}

// Without a loaded table there is no pointer to take off the sheet. The reference itself is kept
// until SaveMetric drops it or the destructor runs.
void CStyleMetric::DeletingFromDocument() {
    if (table)
        if (CTextStyles* sheet = Sheet()) sheet->RemoveStyleMetric(table, int16_t(Index()));
}
