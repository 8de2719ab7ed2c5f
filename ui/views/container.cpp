#include "ui/views/container.h"

#include "ui/views/view_iterator.h"

#include <algorithm>

TClass CContainer::sClass(kCContainerClassTag, kCViewClassTag, 0, &CContainer::RegisterClass);

CContainer::CContainer(const CObject* owner) : CView(owner) {}

CContainer::~CContainer() {
    RemoveAllSubViews(true);
}

TViewIterator* CContainer::SubViews(uint16_t flags, CView* start) {
    std::vector<CView*> views = subViews;
    if (flags & kSubViewsBackwards) std::reverse(views.begin(), views.end());
    if (start) {
        auto at = std::find(views.begin(), views.end(), start);
        views.erase(views.begin(), at);
    }
    return new TViewListIterator(std::move(views));
}

void CContainer::AddSubView(CView* view, CView* before, uint16_t) {
    if (!view || SubView2Index(view)) return;
    auto at = std::find(subViews.begin(), subViews.end(), before);
    view->AddRef();
    subViews.insert(at, view);
    try {
        view->AddSuperView(this);
    } catch (...) {
        subViews.erase(std::find(subViews.begin(), subViews.end(), view));
        view->Release();
        throw;
    }
}

void CContainer::RemoveSubView(CView* view, uint16_t flags) {
    auto at = std::find(subViews.begin(), subViews.end(), view);
    if (at == subViews.end()) return;
    subViews.erase(at);
    view->RemoveSuperView(this, flags & kRemoveForDisposal);
    view->Release();
}

void CContainer::MoveSubViewToFront(CView* view) {
    auto at = std::find(subViews.begin(), subViews.end(), view);
    if (at != subViews.end()) std::rotate(at, at + 1, subViews.end());
}

void CContainer::RemoveAllSubViews(bool dispose) {
    while (!subViews.empty())
        RemoveSubView(subViews.back(), dispose ? kRemoveForDisposal : 0);
}

CView* CContainer::Index2SubView(int32_t index) const {
    if (index < 1 || index > static_cast<int32_t>(subViews.size())) return nullptr;
    return subViews[index - 1];
}

int32_t CContainer::SubView2Index(const CView* view) const {
    auto at = std::find(subViews.begin(), subViews.end(), view);
    return at == subViews.end() ? 0 : static_cast<int32_t>(at - subViews.begin()) + 1;
}
