/*
 * Gives a container the size its first sub-view asks for, plus the room a window keeps for its
 * grow box. LayoutSelf hands a reduced copy of the request to that sub-view, adds the reserve back
 * to the answer, and moves the sub-view unless the request is a query. The maker attaches the
 * layout to its owner when a template builds it.
 */
#include "ui/layouts/growable_palette_layout.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/value.h"
#include "core/templates/constructor_service.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view.h"
#include "ui/views/view_iterator.h"
#include "ui/views/windows/window.h"

#include <algorithm>

TClass CGrowablePaletteLayout::sClass(kCGrowablePaletteLayoutClassTag, kCLayoutClassTag, 0,
                                      &CGrowablePaletteLayout::RegisterClass);

namespace {

constexpr uint32_t kElemPaletteLayoutOwner = 0x3C037;
constexpr Fixed kPaletteLeastHeight = 0x10000;

CObject* MakeGrowablePaletteLayout(uintptr_t owner, uintptr_t context) {
    auto* layout = new CGrowablePaletteLayout(reinterpret_cast<const CObject*>(owner));
    // Made by a template, the layout arranges the view the template made before it.
    CObject* parent = const_cast<CObject*>(reinterpret_cast<const CObject*>(owner));
    if (context && parent && parent->IsA(kCViewClassTag))
        static_cast<CView*>(parent)->SetLayout(layout);
    return layout;
}

} // namespace

void CGrowablePaletteLayout::RegisterClass() {
    if (!gConstructorList) return;
    const int32_t maker =
        RegisterMaker(kGrowablePaletteLayoutConstructorTag, &MakeGrowablePaletteLayout);
    gConstructorList->AddParameter(maker, kElemPaletteLayoutOwner, kTypeObjectPtr, 0, sizeof(void*),
                                   0);
    gConstructorList->AddParameter(maker, kElemConstructor, kTypeConstructorPtr, 0x02,
                                   sizeof(void*), 0);
}

void CGrowablePaletteLayout::LayoutSelf(CView* container, TLayoutPB* request) {
    if (!container || !request) return;
    TViewIterator* it = container->SubViews(0, nullptr);
    CView* content = nullptr;
    const bool any = it && it->PlusPlus(&content);
    if (it) it->Release();
    if (!any || !content) return;
    Fixed reserve = 0;
    // GrowIconSize counts whole units while the request is 16.16, so 15 becomes 15 * 0x10000. A
    // container that is no window reserves nothing.
    if (container->IsA(kCWindowClassTag))
        reserve = static_cast<CWindow*>(container)->GrowIconSize() * 0x10000;
    TLayoutPB inner = *request;
    // A desired height of 10 with a reserve of 15 would give -5, so the content is asked for 1.0
    // instead.
    inner.desired.y = std::max(inner.desired.y - reserve, kPaletteLeastHeight);
    inner.max.y -= reserve;
    content->DesiredSize(&inner);
    // Of the flags, just the result bits are merged back; the others in the request stay as the
    // caller set them.
    request->flags = static_cast<uint8_t>(request->flags | (inner.flags & kLayoutPBResultFlags));
    request->desired = {inner.desired.x, inner.desired.y + reserve};
    if (!request->query) content->Resize(0, 0, inner.desired.x, inner.desired.y, 0);
}
