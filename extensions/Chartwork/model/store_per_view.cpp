#include "extensions/Chartwork/model/store_per_view.h"

#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/model/contents.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace {

constexpr uint32_t kTypeFixedRectangle = 0x74840;
constexpr uint16_t kStoreStructFlags = 2;

void PutWord(uint8_t*& at, int32_t v, bool highFirst) {
    const auto u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k)
        at[k] = static_cast<uint8_t>(u >> (highFirst ? 24 - 8 * k : 8 * k));
    at += 4;
}

int32_t GetWord(const uint8_t*& at, bool highFirst) {
    uint32_t u = 0;
    for (int k = 0; k < 4; ++k)
        u |= static_cast<uint32_t>(at[k]) << (highFirst ? 24 - 8 * k : 8 * k);
    at += 4;
    return static_cast<int32_t>(u);
}

void PutRect(uint8_t*& at, const TRect& r, bool highFirst) {
    PutWord(at, r.left, highFirst);
    PutWord(at, r.top, highFirst);
    PutWord(at, r.right, highFirst);
    PutWord(at, r.bottom, highFirst);
}

TRect GetRect(const uint8_t*& at, bool highFirst) {
    TRect r;
    r.left = GetWord(at, highFirst);
    r.top = GetWord(at, highFirst);
    r.right = GetWord(at, highFirst);
    r.bottom = GetWord(at, highFirst);
    return r;
}

// The record as the container list keeps it: packed, for the registered field offsets.
struct TStoredLayout {
    uint8_t kind;
    uint8_t second;
    int32_t graph[4];
    int32_t title[4];
    int32_t legend[4];
} __attribute__((packed));
static_assert(sizeof(TStoredLayout) == kGStorePerViewBytes, "the record keeps its stored width");

constexpr bool kMachineHighFirst = std::endian::native == std::endian::big;

} // namespace

TStruct TGStorePerView::sStruct(kTypeGStorePerView, 0, 0, &TGStorePerView::RegisterClass);

void TGStorePerView::RegisterClass() {
    RegisterLayout(&sStruct);
}

void TGStorePerView::RegisterLayout(TStruct* descriptor) {
    const int32_t c = gClassList->RegisterClass(descriptor, kStoreStructFlags | kClassPackedFields,
                                                kGStorePerViewBytes, nullptr);
    gClassList->AddField(c, kCgFieldStoreKind, kTypeUInt8, 0, offsetof(TStoredLayout, kind));
    gClassList->AddField(c, kCgFieldStoreSecond, kTypeUInt8, 0, offsetof(TStoredLayout, second));
    gClassList->AddField(c, kCgFieldStoreGraph, kTypeFixedRectangle, 0,
                         offsetof(TStoredLayout, graph));
    gClassList->AddField(c, kCgFieldStoreTitle, kTypeFixedRectangle, 0,
                         offsetof(TStoredLayout, title));
    gClassList->AddField(c, kCgFieldStoreLegend, kTypeFixedRectangle, 0,
                         offsetof(TStoredLayout, legend));
}

void TGStorePerView::WriteImage(uint8_t* out) const {
    Write(out, kMachineHighFirst);
}

bool TGStorePerView::ReadImage(const uint8_t* in, size_t size) {
    return Read(in, size, kMachineHighFirst);
}

namespace {

void SetOne(TGStorePerView* record, TRect TGStorePerView::*field, CGContents* contents,
            const TRect& r, void (CGContents::*own)(const TRect&)) {
    if (contents) {
        (contents->*own)(r);
        if (contents->FreePlacement()) return;
    }
    record->*field = r;
}

} // namespace

void TGStorePerView::SetGraphRect(CGContents* contents, const TRect& r) {
    SetOne(this, &TGStorePerView::graph, contents, r, &CGContents::SetGraphRect);
}

void TGStorePerView::SetTitleRect(CGContents* contents, const TRect& r) {
    SetOne(this, &TGStorePerView::title, contents, r, &CGContents::SetTitleRect);
}

void TGStorePerView::SetLegendRect(CGContents* contents, const TRect& r) {
    SetOne(this, &TGStorePerView::legend, contents, r, &CGContents::SetLegendRect);
}

const TRect& TGStorePerView::GraphRect(const CGContents* contents) const {
    return contents && contents->FreePlacement() ? contents->GraphRect() : graph;
}

const TRect& TGStorePerView::TitleRect(const CGContents* contents) const {
    return contents && contents->FreePlacement() ? contents->TitleRect() : title;
}

const TRect& TGStorePerView::LegendRect(const CGContents* contents) const {
    return contents && contents->FreePlacement() ? contents->LegendRect() : legend;
}

void TGStorePerView::Write(uint8_t* out, bool highFirst) const {
    uint8_t* at = out;
    *at++ = kind;
    *at++ = second;
    PutRect(at, graph, highFirst);
    PutRect(at, title, highFirst);
    PutRect(at, legend, highFirst);
}

bool TGStorePerView::Read(const uint8_t* in, size_t size, bool highFirst) {
    if (!in || size != static_cast<size_t>(kGStorePerViewBytes)) return false;
    const uint8_t* at = in;
    kind = *at++;
    second = *at++;
    graph = GetRect(at, highFirst);
    title = GetRect(at, highFirst);
    legend = GetRect(at, highFirst);
    return true;
}
