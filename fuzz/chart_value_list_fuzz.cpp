// Feeds raw bytes to the stored form of a chart value list: the first byte picks the byte order,
// the list's flags (implicit mode, time points) and whether it is a text list (14-byte entries
// with kind and part), the second the series' empty-value
// handling and the axis it is read for; the rest is the stored form. Whatever reads must be
// usable: every cell is read as a number and as a text, the caches and stacking positions are
// computed, and the form written again reads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/text_value_list.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/types/scaler.h"
#include "fuzz/fuzz_kernel.h"

namespace {

template <typename T>
struct THeld {
    T* object;
    ~THeld() { object->Release(); }
};

std::vector<uint8_t> Write(CGValueList* list, bool highByteFirst, size_t room) {
    std::vector<uint8_t> buffer(room);
    TPtrStream out(buffer.data(), static_cast<int32_t>(room), true);
    out.SetSex(highByteFirst);
    list->WriteContents(out);
    out.Flush();
    buffer.resize(static_cast<size_t>(out.GetPos()));
    return buffer;
}

void Exercise(CGValueList* list, CGScaler* axis) {
    const int32_t n = list->CountSpecial(axis);
    if (n < 0 || n > kMaxListValues) __builtin_trap();
    double out = 0;
    for (int32_t i = 0; i <= list->Count() + 2; ++i) {
        const uint16_t answer = list->GetNumAt(i, &out, axis);
        if (answer > 2) __builtin_trap();
        if (CStr* text = list->GetTextAt(i, nullptr, 0)) text->Release();
    }
    double lo = 0, hi = 0, from = 0, to = 0;
    list->GetMinMax(axis, &lo, &hi);
    for (int32_t j = 1; j <= list->Count() + 1; ++j) list->GetStackPosition(axis, j, &from, &to);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 2 || size > (1u << 20)) return 0;
    const bool highByteFirst = data[0] & 1;
    const uint16_t listFlags = static_cast<uint16_t>(((data[0] >> 1) & kListImplicitMask) |
                                                     ((data[0] & 0x10) ? kListTimePoints : 0));
    const uint16_t handling = data[1] & 7;
    const uint32_t axisFlags = kScalerValueAxis | ((data[1] & 0x08) ? kScalerStacked : 0) |
                               ((data[1] & 0x10) ? kScalerStacked100 : 0);
    const uint16_t acceptance = static_cast<uint16_t>((data[1] & 0x20) ? 0x0703 : 0);
    TPtrStream stream(data + 2, static_cast<int32_t>(size - 2));
    stream.SetSex(highByteFirst);
    const size_t room = 16 * size + 4096;
    try {
        THeld<CGContents> contents{new CGContents()};
        CStr text("Nord");
        contents.object->StringPool()->InsertInOrder(text);
        if (data[0] & 0x80) {
            // A category list of texts: read, every entry asked for its text and part, and
            // written again to the same bytes.
            THeld<CGTextValueList> names{
                new CGTextValueList(contents.object, kListTagCategories, nullptr)};
            names.object->ReadContents(stream);
            for (int32_t i = 0; i <= names.object->Count() + 1; ++i) {
                if (CStr* t = names.object->GetTextAt(i, nullptr, 0)) t->Release();
                (void)names.object->GetSTTextIndex(i);
            }
            const std::vector<uint8_t> first = Write(names.object, highByteFirst, room);
            THeld<CGTextValueList> again{
                new CGTextValueList(contents.object, kListTagCategories2, nullptr)};
            TPtrStream in(first.data(), static_cast<int32_t>(first.size()));
            in.SetSex(highByteFirst);
            again.object->ReadContents(in);
            if (Write(again.object, highByteFirst, room) != first) __builtin_trap();
            return 0;
        }
        auto* series = new CGSeries(contents.object);
        series->SetEmptyValueHandling(handling);
        contents.object->AddSeries(series, 1);
        series->Release();
        auto* list = new CGValueList(contents.object, series, kListTagSeriesY, listFlags);
        series->AddValueList(list);
        list->Release();
        THeld<CGScaler> axis{new CGScaler(contents.object, kListTagSeriesY, axisFlags, acceptance)};
        list->ReadContents(stream);
        Exercise(list, axis.object);
        const std::vector<uint8_t> first = Write(list, highByteFirst, room);
        THeld<CGValueList> copy{new CGValueList(contents.object, nullptr, kListTagSeriesY, 0)};
        TPtrStream in(first.data(), static_cast<int32_t>(first.size()));
        in.SetSex(highByteFirst);
        copy.object->ReadContents(in);
        if (Write(copy.object, highByteFirst, room) != first) __builtin_trap();
        // A copy in the same chart holds its own texts; both give everything back when they
        // leave the document, whatever the cells named.
        TClonePB pb;
        THeld<CGValueList> clone{static_cast<CGValueList*>(list->Clone(&pb))};
        if (!clone.object || clone.object->Count() != list->Count()) __builtin_trap();
        clone.object->FlattenExtra(kFlattenTakenOut, nullptr);
        list->FlattenExtra(kFlattenTakenOut, nullptr);
        if (clone.object->Count() != 0 || list->Count() != 0) __builtin_trap();
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
