// Feeds bytes as the own records of paragraph styles, as a document read from outside hands them
// over: a root style, a style based on it and one based on that. With the first byte's top bit
// set the rest is split raw into two records; otherwise it is read as elements (style, tag, type,
// length, data) written into well-formed records, so that every element may have any type and
// size. With bit 0x40 the records' numbers are first turned to the other byte order through the
// types' managers. The styles are resolved, their display variants, tabs for several widths, tab
// caches and line spacing built, their properties read and written back, tabs changed and the
// middle style detached. Damaged tab lists, odd sizes and unknown codes must end in the system's
// own answers, never in a crash.
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/numeric/fixed_geometry.h"
#include "core/strings/str.h"
#include "fuzz/fuzz_kernel.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t kTags[] = {kParaPropTabs,
                              kParaPropDefaultTab,
                              kParaPropCharStyle,
                              kParaPropOldCharStyle,
                              kParaPropLinked,
                              kParaPropLeftIndent,
                              kParaPropRightIndent,
                              kParaPropFirstIndent,
                              kParaPropSpaceBefore,
                              kParaPropSpaceAfter,
                              kParaPropLineSpacing,
                              kParaPropAddedLine,
                              kParaPropAddedBefore,
                              kParaPropAddedAfter,
                              kParaPropDropCaps,
                              kParaPropDropHeight,
                              kParaPropDropCount,
                              kParaPropDropDepth,
                              kParaPropDropScale,
                              kParaPropBreakBefore,
                              kParaPropJustMin,
                              kParaPropJustDesired,
                              kParaPropJustMax,
                              kParaPropColumnGap,
                              kParaPropAlignment,
                              kParaPropAlignToGrid,
                              kParaPropKeepWithNext,
                              kParaPropLinesAtEnd,
                              kParaPropLinesCarried,
                              kParaPropContentsLevel,
                              kParaPropColumns,
                              kParaPropHanging,
                              kParaPropLetterSpaced,
                              0x147540A,
                              0x12345,
                              0};
constexpr uint32_t kTypes[] = {kTypeTabList,     kTypeTabInfo,    kTypeLineInfo,     kTypeDropCaps,
                               kTypeParaPoints,  kTypeParaSigned, kTypeParaFraction, kTypeStyleRef,
                               kTypeEnumeration, kTypeBoolean,    kTypeInt8,         0};
constexpr uint32_t kInheritFlags[] = {0x149A01A, 0x149A04A, 0x149A11A, 0x149A13A, 0x149A21A};

void Records(const uint8_t* data, size_t size, std::vector<uint8_t>* root,
             std::vector<uint8_t>* child) {
    if (data[0] & 0x80) {
        const size_t split = std::min<size_t>(data[0] & 0x3F, size - 1);
        root->assign(data + 1, data + 1 + split);
        child->assign(data + 1 + split, data + size);
        return;
    }
    TTaggedMallocAccess records[2] = {TTaggedMallocAccess(0), TTaggedMallocAccess(0)};
    size_t at = 1;
    while (at + 4 <= size) {
        const uint8_t which = data[at] & 1;
        const uint32_t tag = kTags[data[at + 1] % std::size(kTags)];
        const uint32_t type = kTypes[data[at + 2] % std::size(kTypes)];
        const size_t n = std::min<size_t>(data[at + 3] % 48, size - at - 4);
        at += 4;
        Guarded(
            [&] { records[which].SetTypedData(tag, type, data + at, static_cast<uint32_t>(n)); });
        at += n;
    }
    for (int k = 0; k < 2 && (data[0] & 0x40); ++k) {
        // The other byte order: every element's numbers turned by its type's manager.
        uint32_t tag = 0, type = 0;
        int32_t n = 0;
        for (void* p = records[k].First(&tag, &n, &type); p; p = records[k].Next(&tag, &n, &type)) {
            TSwapBlock block{static_cast<uint8_t*>(p), 0, type & ~kTypeArrayBit, n, 0};
            if (TTypeManager manager = TTypeRegistrator::LookupManager(type & ~kTypeArrayBit))
                Guarded(
                    [&] { manager((type & kTypeArrayBit) ? kOpSwapArray : kOpSwapOne, &block); });
        }
    }
    root->assign(records[0].Buffer(), records[0].Buffer() + records[0].BufferSize());
    child->assign(records[1].Buffer(), records[1].Buffer() + records[1].BufferSize());
}

void Exercise(CParaStyle* s, CTextStyles* sheet, const uint8_t* data, size_t size) {
    for (uint16_t flags : {0, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x1F00})
        s->GetStyleInfo(flags);
    const TRParaProp* r = s->GetStyleInfo(0);
    for (int32_t width : {0, 0x1000000, 0x7FFFFFFF, -0x10000}) {
        r->TransformTabs(width);
        r->TabCount(width);
        XTabListCache* cache = s->AcquireTabCache(width);
        int32_t at = 0;
        int16_t kind = 0, character = 0;
        for (int32_t x = -0x100000, n = 0; n < 64 && cache->NextTab(x, &at, &kind, &character); ++n)
            x = at;
        cache->Release();
    }
    s->CalculateLineSpacing(0xC0000, 0);
    s->CalculateLineSpacing(0x7FFFFFFF, 0);
    s->CharStyleCache();
    // The drop capitals' style over whatever the records hold, on a grid from the bytes.
    if (auto* text = dynamic_cast<CCharStyle*>(sheet->StyleAt(1, 0))) {
        const TPoint grid(0, size >= 2 ? static_cast<Fixed>(data[1]) << 12 : 0);
        int32_t height = 0, baseline = 0;
        s->DropCapStyle(0, text, &grid, &height, &baseline, 0);
        s->DropCapStyle(data[0], text, nullptr, &height, &baseline, 0x800);
    }
    for (uint32_t tag : kTags) {
        TValue out;
        Guarded([&] { s->GetProperty(tag, &out, nullptr, false); });
        Guarded([&] { s->SetProperty(tag, out.IsEmpty() ? nullptr : &out, nullptr); });
    }
    for (uint32_t tag : kInheritFlags) {
        TValue yes(kTypeBoolean, 1u);
        Guarded([&] { s->SetProperty(tag, &yes, nullptr); });
    }
    // One tab change built from the bytes.
    if (size >= 12) {
        TRecord request(1);
        const auto word = [&](size_t k) {
            return static_cast<int32_t>(data[k] | (data[k + 1] << 8) | (data[k + 2] << 16) |
                                        (static_cast<uint32_t>(data[k + 3]) << 24));
        };
        TValue position(kTypeParaSigned, static_cast<uintptr_t>(word(size - 8)));
        TValue old(kTypeParaSigned, static_cast<uintptr_t>(word(size - 4)));
        TValue kind(kTypeEnumeration,
                    static_cast<uintptr_t>(data[size - 9] & 1 ? kTabCodeNone : kTabCodeRight));
        TValue inherit(kTypeBoolean, static_cast<uintptr_t>(data[size - 10] & 1));
        const uint8_t parts = data[size - 11];
        if (parts & 1) request.AddElement(kTabElementPosition, &position, true);
        if (parts & 2) request.AddElement(kTabElementOldPosition, &old, true);
        if (parts & 4) request.AddElement(kTabElementKind, &kind, true);
        if (parts & 8) request.AddElement(kTabElementInherited, &inherit, true);
        Guarded([&] { s->SetProperty(kParaPropTabChange, &request, nullptr); });
        Guarded([&] {
            TStyleOwnData own(s);
            CParaStyle::DoTabChange(&request, s, own.Get(), sheet, false);
        });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 12)) return 0;
    StartKernelOnce();
    static const bool registered = [] {
        CCharStyle::RegisterClass();
        CParaStyle::RegisterClass();
        return true;
    }();
    (void)registered;
    auto* document = new CMivoDocument;
    auto* sheet = new CTextStyles(nullptr, nullptr, 0, 0);
    sheet->SetStyleDocument(document);
    std::vector<uint8_t> rootRecord, childRecord;
    Records(data, size, &rootRecord, &childRecord);
    CStr rootName(u"Root");
    CStr childName(u"Child");
    CStr textName(u"Text");
    sheet->AddStyleElement(kCCharStyleClassTag, 0, &textName, nullptr, 0);
    const int32_t root =
        sheet->AddStyleElement(kCParaStyleClassTag, 0, &rootName, rootRecord.data(),
                               static_cast<uint32_t>(rootRecord.size()));
    const int32_t child =
        sheet->AddStyleElement(kCParaStyleClassTag, root, (data[0] & 1) ? &childName : nullptr,
                               childRecord.data(), static_cast<uint32_t>(childRecord.size()));
    const int32_t grandchild =
        sheet->AddStyleElement(kCParaStyleClassTag, child, &rootName, nullptr, 0);
    for (int32_t index : {root, child, grandchild})
        Guarded([&] {
            if (auto* s = dynamic_cast<CParaStyle*>(sheet->StyleAt(index, 0)))
                Exercise(s, sheet, data, size);
        });
    Guarded([&] {
        if (auto* s = dynamic_cast<CParaStyle*>(sheet->StyleAt(child, 0)))
            s->SetBasedUpon(kParaStyleGroup);
    });
    Guarded([&] { sheet->DeleteAt(grandchild); });
    sheet->Release();
    document->Release();
    return 0;
}
