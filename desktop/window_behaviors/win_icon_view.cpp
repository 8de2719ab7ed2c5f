#include "desktop/window_behaviors/win_icon_view.h"

#include "core/kernel/aggregation_interfaces.h"
#include "core/kernel/exception.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "desktop/window_behaviors/native_controls.h"
#include "ui/views/icon_interfaces.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view.h"

using Sorvex::IAggregate;
using Sorvex::IID_IAggregate;

TClass CWinIconViewImpl::sClass(kCWinIconViewImplClassTag, kCViewBehaviorClassTag, 0,
                                &CWinIconViewImpl::RegisterClass);

void CWinIconViewImpl::RegisterClass() {
    EnterNativeControlMaker(kIconViewImplTag, &MakeNativeControlMember<CWinIconViewImpl>);
}

CWinIconViewImpl::CWinIconViewImpl(const CObject* view, IVLUnknown* outer_)
    : CViewBehavior(view, CView::kPassBefore) {
    if (!outer_) return;
    TempRef<IAggregate> aggregate(
        static_cast<IAggregate*>(outer_->AcquireInterface(IID_IAggregate)));
    if (!aggregate) ThrowMissingInterface(IID_IAggregate, "CWinIconViewImpl");
    aggregate->AddMember(&aggregateeUnknown);
    outer = outer_;
    joined = true;
    SetAggregated(true);
}

CWinIconViewImpl::~CWinIconViewImpl() {
    CViewBehavior::Remove();
    if (iconModel) iconModel->Release();
}

IVLUnknown* CWinIconViewImpl::AcquireInterface(const TGUID& iid) {
    if (joined) return outer->AcquireInterface(iid);
    return InnerAcquireInterface(iid, nullptr);
}

int32_t CWinIconViewImpl::AddRef() {
    return joined ? outer->AddRef() : CObject::AddRef();
}

int32_t CWinIconViewImpl::Release() {
    return joined ? outer->Release() : CObject::Release();
}

IVLUnknown* CWinIconViewImpl::InnerAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (ownCount) *ownCount = false;
    if (iid == IID_IIconViewImpl) {
        impl.AddRef();
        return &impl;
    }
    if (iid == IID_ICObject) return nullptr;
    if (ownCount) *ownCount = true;
    return CObject::AcquireInterface(iid);
}

bool CWinIconViewImpl::Init(CView* view, uint32_t options, const TResSpec* icon) {
    noDraw = (options & kIconViewNoDraw) ? 1 : 0;
    if (icon) SetIcon(icon);
    if (!view) return false;
    view->SetInvalidateMode(true, true);
    if (View() != view) AddTo(view);
    return true;
}

void CWinIconViewImpl::SetIcon(const TResSpec* icon) {
    if (iconModel) {
        iconModel->Release();
        iconModel = nullptr;
    }
    if (!icon) return;
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) ThrowError(kStatusMissing);
    TempRef<Sorvex::ISorvexIconService> service(static_cast<Sorvex::ISorvexIconService*>(
        registry->AcquireService(Sorvex::kIconServiceId, Sorvex::IID_ISorvexIconService)));
    if (!service) ThrowError(kStatusMissing);
    // An icon that names no module is the main program's.
    TResSpec picture = *icon;
    if (!picture.file && !picture.domain) picture.domain = BaseDomain();
    // A picture that is missing (or of no kind the service knows) leaves no model.
    iconModel = static_cast<Sorvex::ISorvexIconModel*>(service->CreateIconModel(
        Sorvex::kSingleIconModel, &picture, nullptr, 0, Sorvex::IID_ISorvexIconModel));
}

bool CWinIconViewImpl::DesiredSizeSelf(TLayoutPB* request) {
    if (!request) return true;
    if (iconModel) {
        TPoint size;
        iconModel->GetSize(&size);
        request->desired = size;
    } else {
        request->desired = TPoint(IntToFixed(kIconViewEmptySide), IntToFixed(kIconViewEmptySide));
    }
    return true;
}

void CWinIconViewImpl::Draw(IFocus* focus, uint16_t pass) {
    if (!(pass & CView::kPassBefore) || !iconModel || noDraw || !focus) return;
    CView* view = View();
    if (!view) return;
    const TRect area(0, 0, view->Size().x, view->Size().y);
    iconModel->DrawInRect(&area, focus, Sorvex::kIconStateNormal);
}
