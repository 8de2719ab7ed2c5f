/*
 * Turns the metric records of an older document into style metrics of its sheet and gives each
 * character style the indexes it needs. The caller first reports the styles through NoteStyle,
 * then runs Convert, and reads NewIndexes or calls WriteStyleMetrics after that. NoteStyle fills
 * two maps, the slots by style and the users by record; Convert walks the users and fills the
 * slots through Hand, which takes one use of the metric for each slot it fills. With a list the
 * records are converted and equal tables shared; without one the named indexes are passed on as
 * they are.
 */
#include "text/styles/legacy_metric_converter.h"

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/use_var_list.h"
#include "components/styles/style_list.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/values/style.h"
#include "text/styles/char_style.h"
#include "text/styles/font_descriptor.h"
#include "text/styles/style_metric.h"
#include "text/styles/text_styles.h"

#include <algorithm>

TLegacyMetricConverter::TLegacyMetricConverter(CTextStyles* s, std::vector<TLegacyMetricRecord> r)
    : sheet(s), records(std::move(r)) {}

TLegacyMetricConverter::TLegacyMetricConverter(CTextStyles* s) : sheet(s), hasList(false) {}

// Keeps one place for each element, readable or not, so that the numbers the styles name still
// fit: element 3 lands in out[2] even when element 2 was skipped and stays marked as not valid.
std::vector<TLegacyMetricRecord> TLegacyMetricRecord::ReadList(CUseVarList* list) {
    std::vector<TLegacyMetricRecord> out;
    if (!list) return out;
    const int32_t count = list->Count();
    out.resize(size_t(std::max(count, 0)));
    std::vector<uint8_t> bytes;
    for (int32_t i = 1; i <= count; ++i) {
        TLegacyMetricRecord& record = out[size_t(i - 1)];
        record.valid = false;
        if (!list->ElementValid(i)) continue;
        const uint32_t size = list->ElementSize(i);
        if (size < kFMHeaderBytes) continue;
        bytes.resize(size);
        uint32_t got = 0;
        list->GetAt(i, bytes.data(), size, &got);
        if (got < kFMHeaderBytes || got > size) continue;
        record.header = TFMHeader::Read(bytes.data());
        // The buffer is reused and sized by ElementSize, so the block ends at the bytes this read
        // delivered, not at the buffer's end.
        record.block.assign(bytes.begin() + kFMHeaderBytes, bytes.begin() + got);
        record.valid = true;
    }
    return out;
}

TLegacyMetricConverter::~TLegacyMetricConverter() = default;

void TLegacyMetricConverter::NoteStyle(int16_t style, int16_t font, const int16_t* oldIndexes,
                                       int32_t count) {
    TStyleSlots& slots = styles[style];
    slots.font = font;
    for (int32_t i = 0; i < std::min<int32_t>(count, kMaxStyleMetrics); ++i) {
        const int16_t old = oldIndexes[i];
        if (old <= 0) break;
        if (hasList && size_t(old) > records.size()) continue;
        // Records are keyed from 0: index 1 stands under key 0, and Convert adds the 1 again when
        // the index means a sheet metric. A style that names a record twice is listed once.
        std::vector<int16_t>& u = users[size_t(old - 1)];
        if (std::find(u.begin(), u.end(), style) == u.end()) u.push_back(style);
    }
}

// The map gives the records in rising order and Hand leaves a filled slot alone, so of two records
// of one kind used by the same style the lower one counts.
void TLegacyMetricConverter::Convert() {
    for (const auto& [record, using_] : users) {
        if (!hasList) {
            KeepSheetMetric(int16_t(record + 1), using_);
            continue;
        }
        try {
            ConvertRecord(record, using_);
        } catch (CException* e) {
            // A record whose block does not read converts to no metric; the styles measure
            // with the installed font.
            e->Release();
        }
    }
}

void TLegacyMetricConverter::KeepSheetMetric(int16_t index, const std::vector<int16_t>& using_) {
    CStyleMetric* metric = sheet->StyleMetricAt(index);
    if (!metric) return;
    for (uint32_t kind : {kMetricWidths, kMetricKerning, kMetricVertical})
        if (metric->KindIs(kind)) {
            Hand(index, kind, using_);
            return;
        }
}

// Looks only among metrics of the same kind and font. A match is also given the new table through
// FillMissing, so the call can change the kept table and is more than a lookup.
int16_t TLegacyMetricConverter::EqualConverted(uint32_t kind, int16_t font, TFMTable* table) {
    for (const TConverted& c : converted[kind]) {
        if (c.font != font) continue;
        CStyleMetric* metric = sheet->StyleMetricAt(c.metric);
        TFMTable* kept = metric ? metric->MetricTable() : nullptr;
        if (!kept || kept->Compare(*table, 0) != kMetricEqual) continue;
        kept->FillMissing(*table);
        return c.metric;
    }
    return 0;
}

void TLegacyMetricConverter::Hand(int16_t metric, uint32_t kind, const std::vector<int16_t>& to) {
    for (int16_t style : to) {
        TStyleSlots& slots = styles[style];
        int16_t& slot = kind == kMetricVertical ? slots.vertical
                        : kind == kMetricWidths ? slots.widths
                                                : slots.kerning;
        // A use is added only for a slot that was empty, which keeps the uses taken here equal to
        // the slots filled.
        if (slot != 0) continue;
        slot = metric;
        sheet->Elements()->UseAt(metric);
    }
}

void TLegacyMetricConverter::ConvertRecord(size_t index, const std::vector<int16_t>& using_) {
    const TLegacyMetricRecord& record = records[index];
    if (!record.valid || using_.empty()) return;
    // The record's styles by their font, in the order they came.
    std::vector<std::pair<int16_t, std::vector<int16_t>>> groups;
    for (int16_t style : using_) {
        const int16_t font = styles[style].font;
        auto it = std::find_if(groups.begin(), groups.end(),
                               [font](const auto& g) { return g.first == font; });
        if (it == groups.end()) it = groups.insert(groups.end(), {font, {}});
        it->second.push_back(style);
    }
    CFontDescriptor* descriptor = sheet->FontAt(groups.front().first);
    if (!descriptor) return;

    TTaggedMallocAccess block(0);
    block.ReadBytes(record.block.data(), int32_t(record.block.size()));
    TFMTable* table = RStyle::ConvertMetricFormat(record.header, &block);
    if (!table) return;
    // The guard refers to the variable, not to the table it holds now, so after the swap below it
    // releases the adapted table, on each return and when an exception leaves.
    struct TRelease {
        TFMTable*& t;
        ~TRelease() {
            if (t) t->Release();
        }
    } releaseTable{table};
    const uint32_t kind = table->Kind();
    if (kind != kMetricVertical && !(table->Flags() & kMetricFlagAdapted)) {
        TempRef<IVLUnknown> instance(descriptor->AcquireInstance(TPX::IID_IFontAccess));
        if (instance)
            if (TFMTable* adapted = table->AdaptToFont(instance.Get(), TPX::kMapperCurrent)) {
                table->Release();
                table = adapted;
            }
    }

    if (kind == kMetricVertical) {
        // Vertical metrics are all entered under font 0, so that one metric can serve styles of
        // different fonts.
        int16_t metric = EqualConverted(kind, 0, table);
        const bool made = metric == 0;
        if (made) {
            metric = int16_t(sheet->AcquireDocuMetric(table, nullptr));
            converted[kind].push_back({0, metric});
        }
        Hand(metric, kind, using_);
        if (made) sheet->DeleteAt(metric); // the converter's own use
        return;
    }

    // The base metric is made for the first group's font, and the metrics of the groups are
    // acquired from it. Its use belongs to this method and goes back after the last group.
    const int16_t base = int16_t(sheet->AcquireDocuMetric(table, descriptor));
    CStyleMetric* metric = sheet->StyleMetricAt(base);
    if (!metric) return;
    metric->AssignFont(descriptor);
    metric->MetricTable();
    for (const auto& [font, group] : groups) {
        CFontDescriptor* d = sheet->FontAt(font);
        if (!d) continue;
        int16_t shared = EqualConverted(kind, font, table);
        if (shared == 0) {
            shared = metric->AcquireForFont(d);
            converted[kind].push_back({font, shared});
            Hand(shared, kind, group);
            sheet->DeleteAt(shared); // the use AcquireForFont added for the converter
        } else {
            Hand(shared, kind, group);
        }
    }
    sheet->DeleteAt(base);
}

std::vector<int16_t> TLegacyMetricConverter::NewIndexes(int16_t style) const {
    std::vector<int16_t> out;
    auto it = styles.find(style);
    if (it == styles.end()) return out;
    for (int16_t i : {it->second.widths, it->second.kerning, it->second.vertical})
        if (i > 0) out.push_back(i);
    return out;
}

void TLegacyMetricConverter::WriteStyleMetrics() {
    TStyleListIterator all(sheet, 0x3, kCCharStyleClassTag, -1);
    for (CStyle* s = nullptr; all.PlusPlus(&s);) {
        const auto style = int16_t(s->Index());
        // The indexes named before: records of the list, or entries of this sheet.
        std::vector<int32_t> old;
        {
            TStyleOwnData own(s);
            Sorvex::ITaggedAccess* record = own.Get();
            if (!record) continue;
            old = CCharStyle::StoredMetrics(record);
            const std::vector<int16_t> indexes = NewIndexes(style);
            if (indexes.empty())
                record->Remove(kCharPropStyleMetrics);
            else
                record->SetTypedData(kCharPropStyleMetrics, kTypeStyleMetrics, indexes.data(),
                                     uint32_t(indexes.size() * sizeof(int16_t)));
        }
        // With a list the old numbers count records, and deleting sheet entries under them would
        // hit unrelated ones. The style's own record is closed by now, before entries are deleted.
        if (hasList) continue;
        for (const int32_t index : old) {
            if (index <= 0) break;
            // Convert took the new uses before these old ones go, so a metric that the style keeps
            // does not fall to no use in between.
            sheet->DeleteAt(index);
        }
    }
}
