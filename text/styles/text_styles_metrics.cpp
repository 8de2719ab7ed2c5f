// The style sheet's font metrics: the registries of the run-time width and kerning tables, the
// tables handed out per font, and the style metrics that store tables in the document.
#include "text/styles/text_styles.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/use_var_list.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/values/font_metric_kinds.h"
#include "graphics/values/style.h"
#include "text/styles/font_descriptor.h"
#include "text/styles/style_metric.h"

#include <vector>

// ---- TMetricRegistry ----

TMetricRegistryEntry& TMetricRegistry::Enter(TFMTable* table) {
    // An existing entry is left as it is, so the registry holds one reference per table, taken
    // when the table first enters, however often it is entered again.
    auto [it, made] = entries.try_emplace(table);
    if (made) table->AddRef();
    return it->second;
}

TMetricRegistryEntry* TMetricRegistry::Find(TFMTable* table) {
    auto it = entries.find(table);
    return it == entries.end() ? nullptr : &it->second;
}

void TMetricRegistry::Remove(TFMTable* table) {
    auto it = entries.find(table);
    if (it == entries.end()) return;
    entries.erase(it);
    // The release comes after the erase, because it may destroy the table and the map must not
    // keep a key to it.
    table->Release();
}

void TMetricRegistry::RemoveEmpty() {
    // The tables are gathered first because Remove erases from the map, which would invalidate the
    // iterator of a loop still walking it.
    std::vector<TFMTable*> empty;
    for (const auto& [t, e] : entries)
        if (e.font == 0 && e.metric == 0) empty.push_back(t);
    for (TFMTable* t : empty)
        Remove(t);
}

void TMetricRegistry::Clear() {
    std::map<TFMTable*, TMetricRegistryEntry> held;
    // The swap empties the registry before the first release, so code that a table's end may run
    // finds no entries and cannot disturb this loop.
    held.swap(entries);
    for (auto& [t, e] : held)
        t->Release();
}

// ---- CTextStyles ----

TMetricRegistry* CTextStyles::RegistryOf(const TFMTable* table) {
    if (!table) return nullptr;
    if (table->Kind() == kMetricWidths) return &widthRegistry;
    if (table->Kind() == kMetricKerning) return &kernRegistry;
    return nullptr;
}

CStyleMetric* CTextStyles::StyleMetricAt(int32_t index) {
    if (index <= 0) return nullptr;
    // The header is read first so that an index holding no style, or a style of another class,
    // gives null.
    TStyleDataHeader header;
    if (!ReadHeader(index, &header) || header.styleClass != kCStyleMetricClassTag) return nullptr;
    return dynamic_cast<CStyleMetric*>(StyleAt(index, kCStyleMetricClassTag));
}

void CTextStyles::SetRuntimeMetric(TFMTable* table, int16_t font, int16_t metric) {
    TMetricRegistry* registry = RegistryOf(table);
    if (!registry) return;
    // Both links are overwritten, so a metric of 0 drops an earlier one. The caller keeps its own
    // reference; the registry takes another for a new table.
    TMetricRegistryEntry& e = registry->Enter(table);
    e.font = font;
    e.metric = metric;
}

void CTextStyles::RemoveStyleMetric(TFMTable* table, int16_t metric) {
    TMetricRegistry* registry = RegistryOf(table);
    TMetricRegistryEntry* e = registry ? registry->Find(table) : nullptr;
    // A metric that is no longer the recorded one must not cut the link to its successor. Entry
    // {font 4, metric 7} becomes {4, 0} and stays; {0, 7} loses its last link and leaves the
    // registry.
    if (!e || e->metric != metric) return;
    e->metric = 0;
    if (e->font == 0) registry->Remove(table);
}

void CTextStyles::RemoveFontDescriptor(int16_t font) {
    for (TMetricRegistry* registry : {&widthRegistry, &kernRegistry}) {
        std::vector<TFMTable*> tables;
        for (const auto& [t, e] : registry->Entries())
            if (e.font == font) tables.push_back(t);
        // Tables that a style metric still names survive with font 0; those without one fall to
        // RemoveEmpty.
        for (TFMTable* t : tables)
            registry->Find(t)->font = 0;
        registry->RemoveEmpty();
    }
}

IVLUnknown* CTextStyles::AcquireDescriptorFont(int16_t font) {
    CFontDescriptor* descriptor = FontAt(font);
    if (!descriptor) ThrowError(kStatusMissing);
    // The caller owns the returned reference and need not test it, since both failures throw.
    IVLUnknown* instance = descriptor->AcquireInstance(TPX::IID_IFontAccess);
    if (!instance) ThrowError(kStatusMissing);
    return instance;
}

TFMTable* CTextStyles::AcquireWidthTable(int16_t font, int32_t size) {
    TFMTable* perEm = nullptr;
    for (const auto& [t, e] : widthRegistry.Entries()) {
        if (e.font != font) continue;
        // An exact size wins at once and needs no font instance. The per-em table is remembered
        // meanwhile, but serves only if the font's widths prove linear at this size.
        if (t->Size() == size) {
            t->AddRef();
            return t;
        }
        if (!perEm && t->Size() == kFixedOne) perEm = t;
    }
    TempRef<IVLUnknown> instance(AcquireDescriptorFont(font));
    if (perEm && RStyle::IsWidthTableLinear(instance.Get(), size)) {
        perEm->AddRef();
        return perEm;
    }
    TFMTable* made = RStyle::CreateWidthTable(instance.Get(), size, 0);
    // Entering the table adds the registry's reference, so the one from its creation passes to the
    // caller.
    SetRuntimeMetric(made, font, 0);
    return made;
}

TFMTable* CTextStyles::AcquireKernTable(int16_t font) {
    for (const auto& [t, e] : kernRegistry.Entries())
        if (e.font == font) {
            t->AddRef();
            return t;
        }
    TempRef<IVLUnknown> instance(AcquireDescriptorFont(font));
    TFMTable* made = RStyle::CreateKernTable(instance.Get());
    SetRuntimeMetric(made, font, 0);
    return made;
}

int32_t CTextStyles::AcquireDocuMetric(TFMTable* table, CFontDescriptor* font) {
    if (!table) ThrowError(kStatusMissing);
    if (table->Kind() == kMetricVertical) {
        // Vertical tables have no registry, so an equal one is sought by content among the unnamed
        // metrics of the sheet.
        TStyleListIterator it(this, 0x2, kCStyleMetricClassTag, -1);
        for (CStyle* s = nullptr; it.PlusPlus(&s);) {
            auto* metric = dynamic_cast<CStyleMetric*>(s);
            if (metric && !metric->Named() && metric->CompareVerticalMetric(table)) {
                Elements()->UseAt(it.Index());
                return it.Index();
            }
        }
    } else if (TMetricRegistry* registry = RegistryOf(table)) {
        TMetricRegistryEntry& e = registry->Enter(table);
        if (e.font == 0 && font) e.font = int16_t(font->Index());
        // The recorded index is checked against the sheet, and a stale one falls through to a new
        // element.
        if (e.metric > 0 && StyleMetricAt(e.metric)) {
            Elements()->UseAt(e.metric);
            return e.metric;
        }
    }
    const int32_t index = AddQuietElement(kCStyleMetricClassTag);
    try {
        CStyleMetric* metric = StyleMetricAt(index);
        if (!metric) ThrowError(kStatusMissing);
        metric->InitFromTable(table, font);
    } catch (...) {
        // A metric that could not be filled is taken out again before the error goes on.
        DeleteAt(index);
        throw;
    }
    return index;
}

int16_t CTextStyles::AcquireEquivalentMetric(int16_t metric, int16_t font) {
    CStyleMetric* source = StyleMetricAt(metric);
    TFMTable* table = source ? source->MetricTable() : nullptr;
    if (!table) return 0;
    if (table->Kind() == kMetricVertical) {
        Elements()->UseAt(metric);
        return metric;
    }
    TMetricRegistry* registry = RegistryOf(table);
    if (!registry) return 0;
    for (const auto& [t, e] : registry->Entries()) {
        if (e.font != font || e.metric <= 0 || t == table) continue;
        if (t->Compare(*table, 0) == kMetricDifferent) continue;
        // The tables do not contradict each other, so the one already stored for this font takes
        // over the values it lacks and is shared.
        t->FillMissing(*table);
        Elements()->UseAt(e.metric);
        return e.metric;
    }
    TFMTable* copy = table->Clone();
    int32_t index = 0;
    try {
        // The copy is registered under the new font with metric 0, so the next call finds no
        // stored metric and makes one.
        SetRuntimeMetric(copy, font, 0);
        index = AcquireDocuMetric(copy, FontAt(font));
    } catch (...) {
        copy->Release();
        throw;
    }
    // This gives back the reference from Clone; the registry holds its own.
    copy->Release();
    return int16_t(index);
}
