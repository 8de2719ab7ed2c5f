/*
 * Gives the drawing tests tools and icons that record how they are called. RegisterTestTools ties
 * each test tag to a maker, so the module creates a CTestTool when it looks the tag up; makers and
 * tools write to the global gToolLog, while icon models write to the service that created them.
 * DrawTest::SetUp clears the log and registers the tools before it builds a document, a module and
 * one drawing in memory. Its helpers then add records and styles to that drawing.
 */
#include "draw/tests/draw_fixture.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/memory.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/streams/element_conversion.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/transform.h"
#include "storage/documents/mivo_document.h"

#include <cstring>

TToolLog gToolLog;

namespace {

// One C++ class plays four tool classes, so each tag has its own class object, picked by
// CTestTool::Class.
TClass sClassA(kToolA, kCDrawToolClassTag, 0, nullptr);
TClass sClassC(kToolC, kCDrawToolClassTag, 0, nullptr);
TClass sClassPlain(kToolPlain, kCDrawToolClassTag, 0, nullptr);
TClass sClassExt(kToolExt, kCDrawToolClassTag, 0, nullptr);

constexpr uint32_t kTypeTestLineWidth = 0x1494800;

// The tag is a template argument because a maker is a plain function that is handed nothing to
// tell the tools apart. kToolPlain takes the default case.
template <uint32_t Tag>
CObject* MakeTool() {
    gToolLog.made.push_back(Tag);
    switch (Tag) {
    case kToolA:
        return new CTestTool(Tag, kToolNameList, 3, true);
    case kToolC:
        return new CTestTool(Tag, kToolNameList, 1);
    case kToolExt:
        return new CTestTool(Tag, kExtNameList, 1);
    default:
        return new CTestTool(Tag, kToolNameList, 0);
    }
}

} // namespace

TClass* CTestTool::Class() const {
    switch (tag) {
    case kToolA:
        return &sClassA;
    case kToolC:
        return &sClassC;
    case kToolExt:
        return &sClassExt;
    default:
        return &sClassPlain;
    }
}

// Converts the tool's own 32-bit field behind the common header. The call is logged even when
// fewer than four bytes are left and nothing is read. Target and remaining count move together:
// with 4 left, one value is read and 0 remain.
void CTestTool::EleConv(TVListEleConvPB* pb) {
    gToolLog.converted.push_back(tag);
    if (pb->left < 4) return;
    pb->source->ReadSexed(1, 4, pb->target);
    pb->target += 4;
    pb->left -= 4;
}

void CTestTool::Draw(CDrawContents* c, int32_t index, THandle* handle, uint32_t size, IFocus* focus,
                     uint16_t level, bool hitTest) {
    gToolLog.drawn.push_back(tag);
    // A line hit code and ordinary drawing go on to the base class; other hit codes are answered
    // here, without it.
    if (hitTest && hitCode != kHitCodeLine) {
        // An area's fill: the bounds with the fill's hit code.
        TDrawObjHeader h;
        std::memcpy(&h, handle->Lock(), sizeof h);
        RShape shape(kShapeRect, &h.bounds, kShapeCopy);
        shape.SetFill(kFillPaint);
        TColor black;
        black.kind = kColorRGB;
        RInk ink(black);
        shape.SetInk(ink.Record());
        RTransform t;
        t.Init();
        // The hit code travels in the shape's transformation, so a hit inside the filled bounds
        // reports this code with the weight of a fill.
        t.SetHitTest(hitCode, kHitWeightFill);
        shape.SetTransform(t.Record());
        focus->DrawShape(shape);
        return;
    }
    CDrawTool::Draw(c, index, handle, size, focus, level, hitTest);
}

// Answers the same test-set rectangle for any object; GetObjProperty hands out that rectangle too,
// so both agree.
TRect CTestTool::Extend(CDrawContents*, int32_t) {
    return extent;
}

int32_t CTestTool::GetObjProperty(CDrawContents*, int32_t, THandle*, uint32_t, uint32_t tag,
                                  TValue* out, int16_t, bool) {
    if (tag != kPropObjectRect) return kStatusRefused;
    out->Set(kTypeRect, &extent, sizeof extent, false);
    return 0;
}

// Keeps the two rectangles for the test to look at and moves nothing.
void CTestTool::SetDefRectWithMove(CDrawContents*, int32_t, TRect* oldRect, TRect* newRect, bool) {
    lastOld = *oldRect;
    lastNew = *newRect;
}

void CTestTool::CompleteDrawToolInfo(CDrawModuleDocument* document, TDrawToolInfo** info) {
    if (tag != kToolExt) return;
    (*info)->fallback = document->GetDrawToolInfoIndex(kToolA);
    (*info)->unavailableFlags = 0x10;
    // The block is a fixed head followed by 4 bytes for each safe tag, so it has to be allocated
    // anew to make room for them.
    const uint32_t size = kDrawToolInfoHeadBytes + 4 * kExtSafeTags;
    auto* grown = static_cast<TDrawToolInfo*>(Malloc(size, kAllocThrow));
    // The head is copied after the fallback and the flags were set in the old block, so both carry
    // over; safeCount is then overwritten to match the new tail.
    std::memcpy(grown, *info, kDrawToolInfoHeadBytes);
    grown->safeCount = kExtSafeTags;
    for (int k = 0; k < kExtSafeTags; ++k) {
        // Tags lie 0x10 apart: k = 2 gives kFirstSafeTag + 0x20.
        const uint32_t t = kFirstSafeTag + 0x10 * static_cast<uint32_t>(k);
        std::memcpy(reinterpret_cast<uint8_t*>(grown) + kDrawToolInfoHeadBytes + 4 * k, &t, 4);
    }
    // The old block may go now that its head is copied. The caller gets the new one through `info`
    // and owns it from then on.
    Free(*info);
    *info = grown;
}

void XTestIconModel::DrawAt(const TPoint* where, IFocus* focus, int32_t state) {
    // Logged before the check below, so a test sees the call even when the service does not paint
    // or there is no focus.
    service->calls.push_back({id, *where, state});
    if (!service->paints || !focus) return;
    // 2.5 in 16.16, so the square is 5 units wide: a centre at 10 spans 7.5 to 12.5.
    constexpr Fixed kHalf = 0x28000;
    TRect square(where->x - kHalf, where->y - kHalf, where->x + kHalf, where->y + kHalf);
    RShape shape(kShapeRect, &square, kShapeCopy);
    shape.SetFill(kFillPaint);
    TColor black;
    black.kind = kColorRGB;
    RInk ink(black);
    shape.SetInk(ink.Record());
    focus->DrawShape(shape);
}

void XTestIconModel::InvalidateAt(const TPoint* where, IVLUnknown*) {
    // State -1 marks an invalidation among the logged drawings.
    service->calls.push_back({id, *where, -1});
}

IVLUnknown* XTestIconService::CreateIconModel(const TGUID& kind, const TResSpec* resource,
                                              const TResSpec*, int16_t option, const TGUID& iid) {
    requests.push_back({resource->id, kind == Sorvex::kMultiStateIconModel});
    options.push_back(option);
    auto* model = new XTestIconModel(this, resource->id);
    IVLUnknown* answer = model->AcquireInterface(iid);
    // Drops the use from creation; the caller keeps the one that AcquireInterface answered with.
    model->Release();
    return answer;
}

void RegisterTestTools() {
    RegisterMaker(kToolA, &MakeTool<kToolA>);
    RegisterMaker(kToolC, &MakeTool<kToolC>);
    RegisterMaker(kToolPlain, &MakeTool<kToolPlain>);
    RegisterMaker(kToolExt, &MakeTool<kToolExt>);
}

void DrawTest::SetUp() {
    KernelTest::SetUp();
    gToolLog = TToolLog();
    CDrawStyleList::RegisterClass();
    RegisterTestTools();
    document = new CMivoDocument;
    styles = new CDrawStyleList(nullptr, document);
    module = new CDrawModule;
    moduleDoc = new CDrawModuleDocument(document);
    contents = new CDrawContents(document);
    moduleDoc->AddDrawing(contents);
}

void DrawTest::TearDown() {
    // Users go before what they were built on: the drawing first, the document last.
    contents->Release();
    moduleDoc->Release();
    module->Release();
    styles->Release();
    document->Release();
    CDrawModule::ResetDuplSelection(nullptr);
    KernelTest::TearDown();
}

// The four bytes behind the header are the tool's own field and stay zero here.
std::vector<uint8_t> DrawTest::Record(int16_t toolIndex, const TRect& bounds, int16_t style,
                                      uint32_t flags) {
    std::vector<uint8_t> r(kDrawObjHeaderBytes + 4);
    TDrawObjHeader h{};
    h.flags = flags;
    h.toolInfoIndex = toolIndex;
    h.drawStyle = style;
    h.bounds = bounds;
    std::memcpy(r.data(), &h, sizeof h);
    return r;
}

int32_t DrawTest::Append(const std::vector<uint8_t>& record) {
    return contents->InsertBefore(contents->Count() + 1, record.data(),
                                  static_cast<uint32_t>(record.size()));
}

TDrawObjHeader DrawTest::Header(int32_t index) {
    TDrawObjHeader h{};
    uint32_t size = 0;
    contents->GetObjectData(index, &h, sizeof h, &size);
    return h;
}

int16_t DrawTest::LineStyle(Fixed width, uint32_t position) {
    TTaggedMallocAccess a(0);
    a.SetTypedData(kLinePropWidth, kTypeTestLineWidth, &width, sizeof width);
    // Position 0 is left out of the style altogether, so the new style then holds a width and no
    // frame position of its own.
    if (position) a.SetTypedData(kLinePropFramePos, kTypeEnumeration, &position, sizeof position);
    return static_cast<int16_t>(styles->AddStyleElement(kCLineStyleClassTag, kLineRootIndex,
                                                        nullptr, a.Buffer(), a.BufferSize()));
}
