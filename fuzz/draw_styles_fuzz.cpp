// Feeds bytes as the stored entries of a document's draw styles: three fill entries (plain,
// pattern or gradient fills) and two line entries whose elements (entry, tag, type, length, data)
// may have any type and size, so that elements are truncated, longer than their values, or dash
// lengths are no multiple of four. Each style is validated, drawn (plain and with modifications),
// its properties read and written back, and the lines recoloured through their fills; the list
// answers printing's colour questions and makes the repairs of older documents; the entries are
// then given back. Damaged entries must end in the system's own answers, never in a crash or a
// read past them.
#include "components/styles/color_list.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/styles/gradient_fill.h"
#include "components/styles/pattern_fill.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/value.h"
#include "core/lists/list32.h"
#include "core/lists/use_var_list.h"
#include "storage/documents/mivo_document_save.h"
#include "fuzz/fuzz_kernel.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "graphics/shapes/shape.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Swallows only CException and gives back its reference; anything else still ends the run. Each
// step gets its own guard so that a refused one doesn't keep the later steps from running.
template <class Body>
void GuardedDraw(Body body) {
    try {
        body();
    } catch (CException* e) {
        e->Release();
    }
}

// A focus that draws nothing and answers what a drawing asks, gradients included.
class TDrawStylesFuzzFocus : public TDrawRecorder, public Sorvex::IFocusGradients {
public:
    // Answers the gradient interface from this same object, counted before it is handed out as the
    // caller has to release it. The cast picks the IFocusGradients base, whose address may differ
    // from the recorder's. Other ids go to the recorder.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != Sorvex::kIID_IFocusGradients) return TDrawRecorder::AcquireInterface(iid);
        AddRef();
        return static_cast<Sorvex::IFocusGradients*>(this);
    }
    // Both bases are counted through these two overrides, so a reference taken through either
    // interface lands in the recorder's single count.
    int32_t AddRef() override { return TDrawRecorder::AddRef(); }
    int32_t Release() override { return TDrawRecorder::Release(); }
    int32_t DrawShape(RShape) override { return 0; }
    void FillLinearGradient(RShape, RInk, RInk, uint16_t) override {}
    void FillRadialGradient(RShape, RInk, RInk, Fixed, Fixed) override {}
};

// A byte of the input picks a tag by its remainder, so adding or moving an entry changes what
// existing inputs mean. ExerciseDrawStyle also walks the whole table, asking fills for line
// properties and lines for fill properties.
constexpr uint32_t kDrawFuzzTags[] = {kFillPropColor,
                                      kFillPropDocuColor,
                                      kFillPropTint,
                                      kFillPropAlpha,
                                      kFillPropNonPrinting,
                                      kLinePropFill,
                                      kLinePropWidth,
                                      kLinePropFramePos,
                                      kLinePropJoin,
                                      kLinePropMiter,
                                      kLinePropCaps,
                                      kLinePropDash,
                                      kFillPropNamed,
                                      kFillPropKind,
                                      0x12345,
                                      kFillPropSecondColor,
                                      kFillPropSecondDocuColor,
                                      kFillPropSecondTint,
                                      kFillPropSecondAlpha,
                                      kFillTriggerPattern,
                                      kFillTriggerPatternKind,
                                      kGradientPropKind,
                                      kGradientPropAngle,
                                      kGradientPropCentre,
                                      kGradientPropCentreX};
// Picked by a byte of its own, independently of the tag, so a value can be stored under a type
// that doesn't fit its property.
constexpr uint32_t kDrawFuzzTypes[] = {kTypeDirectColor,
                                       0x17D5880,
                                       kTypePercent,
                                       kTypeBoolean,
                                       kTypeDrawStyleIndex,
                                       kTypeLineWidth,
                                       kTypeEnumeration,
                                       kTypeDashLengths,
                                       0,
                                       kTypePattern8,
                                       0x8D000,
                                       kTypePointValue,
                                       kTypeGradientAngle};
// The classes a fill entry may have.
constexpr uint32_t kDrawFuzzFillClasses[] = {kCFillStyleClassTag, kCPatternFillClassTag,
                                             kCGradientFillClassTag};

// Deals the elements out to five records, in any order and mixture. The bytes 7, 1, 2, 30, for
// example, go to record 2 with kFillPropDocuColor and kTypePercent and take the next 6 bytes as
// data.
void DrawStyleRecords(const uint8_t* data, size_t size, std::vector<uint8_t> records[5]) {
    TTaggedMallocAccess made[5] = {TTaggedMallocAccess(0), TTaggedMallocAccess(0),
                                   TTaggedMallocAccess(0), TTaggedMallocAccess(0),
                                   TTaggedMallocAccess(0)};
    // The first four bytes are left out because the entry point takes its own choices from them.
    size_t at = 4;
    while (at + 4 <= size) {
        const uint8_t which = data[at] % 5;
        const uint32_t tag = kDrawFuzzTags[data[at + 1] % std::size(kDrawFuzzTags)];
        const uint32_t type = kDrawFuzzTypes[data[at + 2] % std::size(kDrawFuzzTypes)];
        // At most 23 bytes, cut to what is left. The loop condition guarantees four bytes at this
        // position, so the subtraction can't wrap below zero. A length of 0 is allowed.
        const size_t n = std::min<size_t>(data[at + 3] % 24, size - at - 4);
        at += 4;
        GuardedDraw(
            [&] { made[which].SetTypedData(tag, type, data + at, static_cast<uint32_t>(n)); });
        // Advances even when the element was refused, so the loop always ends and the next element
        // starts in the right place.
        at += n;
    }
    // The accesses own their buffers and go away on return, so the bytes are copied out.
    for (int k = 0; k < 5; ++k)
        records[k].assign(made[k].Buffer(), made[k].Buffer() + made[k].BufferSize());
}

void ExerciseDrawStyle(CDrawStyleList* list, int16_t index, uint8_t mode) {
    CDrawStyle* style = list->DrawStyleAt(index);
    if (!style) return;
    TDrawStylesFuzzFocus focus;
    TLine line{0, 0, 0x100000, 0x80000};
    // GetInk, IsTransparent and ConvertToSingle below run without a guard of their own; an
    // exception from them ends this style only, as the caller guards the whole call.
    RShape shape(&line, kShapeCopy);
    for (int16_t fillMode : {kFillOpenFrame, kFillPaint}) {
        GuardedDraw([&] { list->Draw(index, shape, fillMode, &focus); });
        TDrawStyleModification m;
        // The last input byte sets both: kind runs from 2 to 6, and factor from 0x2000 to 0x5FC0,
        // which still fits 16 signed bits. A mode of 128 gives kind 5 and factor 0x4000.
        m.kind = static_cast<int16_t>(2 + mode % 5);
        m.factor = static_cast<int16_t>(0x2000 + mode * 64);
        m.bits = kStyleRoundCaps;
        m.off = {kFillPropColor, kLinePropWidth, kLinePropDash, kDrawPropOpacity};
        GuardedDraw([&] { list->Draw(index, shape, fillMode, &focus, &m); });
    }
    RInk ink;
    list->GetInk(index, &ink);
    list->IsTransparent(index);
    for (uint32_t tag : kDrawFuzzTags) {
        TValue out;
        GuardedDraw([&] { list->GetStyleProperty(index, tag, &out, false); });
        out.ConvertToSingle();
        // With an even mode the properties are only read; an odd one also writes back each value
        // found.
        if (out.IsEmpty() || !(mode & 1)) continue;
        // SetDirectProperty receives the address and may leave another index there, so it works on
        // a copy and the loop keeps reading the original style. The extra use is taken first, and
        // DeleteAt gives back whichever index the copy ends with.
        int16_t holder = index;
        list->UseFreeAt(holder, true);
        GuardedDraw([&] { list->SetDirectProperty(&holder, tag, &out, 0); });
        if (holder > 0) GuardedDraw([&] { list->DeleteAt(holder); });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The four leading bytes are read without further checks, so shorter input stops here. With
    // exactly four, all records stay without elements and the last byte doubles as the mode.
    if (size < 4 || size > (1u << 12)) return 0;
    StartKernelOnce();
    // The class is registered once per process, while the document and list are new for every run.
    static bool registered = false;
    if (!registered) {
        CDrawStyleList::RegisterClass();
        registered = true;
    }
    auto* document = new CMivoDocument;
    auto* list = new CDrawStyleList(nullptr, document);
    std::vector<uint8_t> records[5];
    DrawStyleRecords(data, size, records);
    std::vector<int16_t> indexes;
    for (int k = 0; k < 5; ++k) {
        const bool line = k >= 3;
        // Entries 1 and 4 build on the entry added last, the others on their root. If entry 3 was
        // refused, entry 4 may get a fill as its base. Bit k of the second byte decides whether
        // the base is used at all.
        const int32_t base = k == 1 || k == 4
                                 ? static_cast<int32_t>(indexes.size() > 0 ? indexes.back() : 0)
                                 : (line ? kLineRootIndex : kFillRootIndex);
        const auto flags = static_cast<uint16_t>(data[3] & 0x30);
        // An entry that is refused adds no index, so positions in the vector match k only when all
        // five succeed.
        GuardedDraw([&] {
            indexes.push_back(static_cast<int16_t>(
                list->AddStyleElement(line ? kCLineStyleClassTag
                                           : kDrawFuzzFillClasses[((data[2] >> (2 * k)) & 3) %
                                                                  std::size(kDrawFuzzFillClasses)],
                                      (data[1] >> k) & 1 ? base : 0, nullptr, records[k].data(),
                                      static_cast<uint32_t>(records[k].size()), flags)));
        });
    }
    if (!indexes.empty()) list->SetStandardStyle(kStdFill2, indexes[0]);
    for (int16_t index : indexes)
        GuardedDraw([&] { ExerciseDrawStyle(list, index, data[size - 1]); });
    // What printing asks of the styles, and the repairs of older documents.
    if (indexes.size() >= 5) {
        list->SetStandardStyle(kStdFill3, indexes[1]);
        list->SetStandardStyle(kStdLine2, indexes[4]);
    }
    GuardedDraw([&] { list->UsesColors(); });
    // The spot list starts as null and is passed from call to call; it may still be null at the
    // end.
    GuardedDraw([&] {
        CList32* spots = nullptr;
        for (int16_t index : indexes)
            spots = list->AddToSpotColors(spots, index);
        if (spots) spots->Release();
    });
    GuardedDraw([&] { list->ConvertOldLineFillPattern(); });
    GuardedDraw([&] { list->UpdateStylesFormat(1, 0, 0); });
    // The first format runs from 0 to 0xFF0 in steps of 16, so it can lie below, at (first byte
    // 0x40) or above the fixed 0x400.
    GuardedDraw([&] {
        uint16_t formats[2] = {static_cast<uint16_t>(data[0] << 4), 0x400};
        list->FlattenExtra(kFlattenConvertFormat, formats);
    });
    // The count is asked just before each deletion, since the steps above may already have changed
    // it.
    for (int16_t index : indexes)
        if (index > 0 && list->UseCountAt(index) > 0) GuardedDraw([&] { list->DeleteAt(index); });
    // The list was built on the document, so it is released first.
    list->Release();
    document->Release();
    return 0;
}
