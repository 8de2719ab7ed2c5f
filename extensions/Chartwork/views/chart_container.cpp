#include "extensions/Chartwork/views/chart_container.h"

#include "core/kernel/class_list.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/views/graph_container.h"

TClass CGContainer::sClass(kCGContainerClassTag, kCMivoViewClassTag, 0,
                           &CGContainer::RegisterClass);

void CGContainer::RegisterClass() {
    // Views are never stored: the record has no constructor and no fields.
    gClassList->RegisterClass(&sClass, 0, sizeof(CGContainer), nullptr);
}

CGContainer::CGContainer(const CObject* owner, CGContents* contents_, int16_t index,
                         CView* superView, const TRect* frame, uint32_t flags)
    : CMivoView(owner, index), contents(contents_),
      cache(new TGViewCache(static_cast<uint16_t>(index))), containerFlags(flags) {
    if (frame) {
        SetLocation(TPoint(frame->left, frame->top));
        SetSizeDirect(TPoint(frame->right - frame->left, frame->bottom - frame->top));
    }
    if (contents) contents->InsertView(this, static_cast<uint16_t>(flags & kCGContainerOpenView));
    if (superView) superView->AddSubView(this, nullptr, 0);
}

CGContainer::~CGContainer() {
    // The cache goes first: a pending recalculation must not reach a view half gone.
    delete cache;
    cache = nullptr;
    RemoveCGGraphContainer();
    if (contents) contents->RemoveView(this);
}

CGGraphContainer* CGContainer::AddCGGraphContainer() {
    if (graph) return graph;
    graph = new CGGraphContainer(this, nullptr, &cache->graphContainerRect, 0);
    AddSubView(graph, nullptr, 0);
    return graph;
}

void CGContainer::RemoveCGGraphContainer() {
    CGGraphContainer* g = graph;
    graph = nullptr;
    if (!g) return;
    RemoveSubView(g, 0);
    g->Release();
}

CGContainer* CGContainer::Of(CView* view) {
    for (CView* v = view; v; v = v->SuperView())
        if (v->IsA(kCGContainerClassTag)) return static_cast<CGContainer*>(v);
    return nullptr;
}
