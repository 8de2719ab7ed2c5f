#include "ui/views/controls/icon_view.h"

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "ui/views/controls/control_impl.h"
#include "ui/views/controls/controls.h"

TClass CIconView::sClass(kCIconViewClassTag, kCViewClassTag, 0, &CIconView::RegisterClass);

namespace {

CObject* MakeTemplateIconView(uintptr_t argument) {
    TMessage* record = ConstructionRecord(reinterpret_cast<TMessage*>(argument));
    TResSpec icon;
    icon.id = static_cast<int16_t>(record ? TemplateElement(record, kElemIconViewIcon, 0) : 0);
    TempRef<CIconView> view(new CIconView(nullptr, icon.id ? &icon : nullptr, 0));
    if (record) {
        view->SetTag(static_cast<uint32_t>(TemplateElement(record, kElemTemplateViewTag, 0)));
        TakeTemplateFrame(view.Get(), record);
        if (CView* super = TemplateSuperView(record)) super->AddSubView(view.Get(), nullptr, 0);
    }
    return view.Forget();
}

} // namespace

void CIconView::RegisterClass() {
    EnterControlMaker(kCIconViewClassTag, &MakeTemplateIconView);
}

CIconView::CIconView(const CObject* owner, const TResSpec* spec, uint16_t flags)
    : CView(owner), iconFlags(flags) {
    if (spec) icon = *spec;
    impl = static_cast<IIconViewImpl*>(
        MakeViewImplementation(this, kIconViewImplTag, IID_IIconViewImpl, "CIconView"));
    try {
        impl->Init(this, iconFlags, icon.id ? &icon : nullptr);
    } catch (...) {
        // The half-made view counts on itself again, so that its memory can go.
        if (Aggregate()) LeaveAggregation();
        impl = nullptr;
        throw;
    }
}

CIconView::~CIconView() {
    impl = nullptr;
}

int32_t CIconView::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropIconViewIcon) {
        TResSpec next;
        if (value && !value->IsEmpty()) value->GetResSpec(&next);
        icon = next;
        if (impl) impl->SetIcon(next.id ? &next : nullptr);
        InvalidateView(nullptr);
        return kStatusChanged;
    }
    return CView::SetProperty(tag, value, parameter);
}
