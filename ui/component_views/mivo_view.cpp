#include "ui/component_views/mivo_view.h"

#include "ui/views/view_list.h"

TClass CMivoView::sClass(kCMivoViewClassTag, kCContainerClassTag, 0, &CMivoView::RegisterClass);

void CMivoView::SetMapping(const TSMatrix& matrix, const TPoint& about) {
    ResetMapping();
    const TSMatrix base = mapping;
    mapping.SetIdentity();
    if (matrix != TSMatrix()) {
        const TPoint d(about.x - Location().x, about.y - Location().y);
        mapping.Move(d.x, d.y);
        mapping *= matrix;
        mapping.Move(-d.x, -d.y);
    }
    mapping *= base;
}

CMivoView* ViewsRecycleView(CObject* views, bool isList, int32_t containerNumber,
                            int32_t chainPosition) {
    if (!views) return nullptr;
    TViewsIterator it(views, isList);
    CObject* element = nullptr;
    while (it.PlusPlus(&element)) {
        if (!CObject::IsA(element, kCMivoViewClassTag)) continue;
        auto* view = static_cast<CMivoView*>(element);
        if (view->SuperView() || view->ContainerNumber() != containerNumber ||
            view->ChainPosition() != static_cast<int16_t>(chainPosition))
            continue;
        view->AddRef();
        return view;
    }
    return nullptr;
}
