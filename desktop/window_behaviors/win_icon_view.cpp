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
#include "core/kernel/message.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/value.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/gdiplus/dc_drawing.h"
#include "graphics/shapes/shape.h"
#include "host/window/painting/window_icons.h"
#include "host/window/screens.h"
#include "host/window/window_types.h"

#include <iterator>

TClass CWinIconViewImpl::sClass(kCWinIconViewImplClassTag, kCViewBehaviorClassTag, 0,
                                &CWinIconViewImpl::RegisterClass);

void CWinIconViewImpl::RegisterClass() {
    EnterNativeControlMaker(kIconViewImplTag, &MakeNativeControlMember<CWinIconViewImpl>);
}

CWinIconViewImpl::CWinIconViewImpl(const CObject* view, IVLUnknown* outer_)
    : CJoinedViewBehavior(view, CView::kPassBefore) {
    JoinAggregate(outer_, "CWinIconViewImpl");
}

CWinIconViewImpl::~CWinIconViewImpl() {
    CViewBehavior::Remove();
    if (iconModel) iconModel->Release();
}

IVLUnknown* CWinIconViewImpl::OwnInterface(const TGUID& iid) {
    if (iid == IID_IIconViewImpl) {
        impl.AddRef();
        return &impl;
    }
    return nullptr;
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

// ---- the picture and system icon view ----

TClass CWinIconView::sClass(kCWinIconViewClassTag, kCControlClassTag, 0,
                            &CWinIconView::RegisterClass);

namespace {

// The hit-test and drawing needs of the view.
constexpr uint16_t kIconViewNeeds = 0x44;
// The system icon of each resource number (any other: the application's).
constexpr uintptr_t kSystemIconOf[] = {kIDIError, kIDIInformation, kIDIWarning};
// A picture's frame: after its 16-bit size, top, left, bottom, right (big-endian).
constexpr int32_t kPictFrameOffset = 2;
constexpr int32_t kPictHeaderBytes = 10;

CObject* MakeTemplateWinIconView(uintptr_t argument) {
    auto* m = reinterpret_cast<TMessage*>(argument);
    TRect frame;
    const bool hasFrame = TemplateRect(m, kElemCtlFrame, &frame);
    TResSpec spec;
    bool hasSpec = false;
    if (TempRef<TValue> value{m ? m->LookupElement(kElemIconViewSpec) : nullptr};
        value && !value->IsEmpty()) {
        value->GetResSpec(&spec);
        hasSpec = true;
    }
    CObject* owner = TemplateObject(m, kElemCtlOwner);
    CObject* parent = TemplateObject(m, kElemCtlParent);
    return new CWinIconView(
        owner, CObject::IsA(parent, kCViewClassTag) ? static_cast<CView*>(parent) : nullptr,
        hasFrame ? &frame : nullptr, static_cast<uint32_t>(TemplateElement(m, kElemCtlViewTag, 0)),
        static_cast<uint32_t>(TemplateElement(m, kElemIconViewKind, 0)), hasSpec ? &spec : nullptr,
        static_cast<uint16_t>(TemplateElement(m, kElemCtlViewFlags, 0)));
}

int16_t BigEndian16(const uint8_t* p) {
    return static_cast<int16_t>((p[0] << 8) | p[1]);
}

} // namespace

void CWinIconView::RegisterClass() {
    EnterControlMaker(kCWinIconViewClassTag, &MakeTemplateWinIconView);
}

CWinIconView::CWinIconView(const CObject* owner, CView* parent, const TRect* frame, uint32_t id,
                           uint32_t k, const TResSpec* spec, uint16_t flags)
    : CControl(owner, nullptr, frame, 0, 0, nullptr, nullptr, 1, flags, 0), kind(k) {
    DeclareHINeeds(kIconViewNeeds, 0);
    SetTag(id ? id : kCWinIconViewClassTag);
    if (kind == kIconViewKindPicture) {
        picture = new RItem;
        if (spec) picture->New(ResType("PICT"), *spec);
    } else {
        const int16_t number = spec ? spec->id : 0;
        const uintptr_t which =
            number >= 0 && number < static_cast<int16_t>(std::size(kSystemIconOf))
                ? kSystemIconOf[number]
                : kIDIApplication;
        iconHandle = LoadIconW(nullptr, reinterpret_cast<const char16_t*>(which));
    }
    if (parent) parent->AddSubView(this, nullptr, 0);
}

CWinIconView::~CWinIconView() {
    delete picture;
}

TPoint CWinIconView::NaturalSize() {
    if (kind != kIconViewKindPicture) return TPoint(0, 0);
    if (!picture || picture->IsEmpty()) ThrowError(kStatusMissing);
    uint8_t header[kPictHeaderBytes] = {};
    const int32_t got = picture->Record()->Read(0, header, kPictHeaderBytes);
    if (got < kPictHeaderBytes) ThrowError(kStatusMissing);
    const uint8_t* f = header + kPictFrameOffset;
    const int32_t top = BigEndian16(f), left = BigEndian16(f + 2);
    const int32_t bottom = BigEndian16(f + 4), right = BigEndian16(f + 6);
    return TPoint(IntToFixed(right - left), IntToFixed(bottom - top));
}

void CWinIconView::Draw(IFocus* focus, uint16_t pass) {
    if (!(pass & CView::kPassBefore) || !focus) return;
    if (kind == kIconViewKindPicture) {
        NaturalSize(); // a missing picture is an error here
        RShape shape;
        shape.SetMacPICT(*picture);
        focus->DrawShape(shape);
        return;
    }
    if (!iconHandle) return;
    TempRef<Sorvex::Win::IFocusDCDrawing> drawing(static_cast<Sorvex::Win::IFocusDCDrawing*>(
        focus->AcquireInterface(Sorvex::Win::kIID_IFocusDCDrawing)));
    if (!drawing) return;
    HDC context = drawing->AcquireDC(true);
    try {
        DrawIcon(context, 0, 0, iconHandle);
    } catch (...) {
        drawing->ReleaseDC();
        throw;
    }
    drawing->ReleaseDC();
}

void CWinIconView::DesiredSizeSelf(TLayoutPB* request) {
    if (!request) return;
    if (kind != kIconViewKindPicture) {
        // The system icon and a point around it, whatever the layout fixes.
        request->desired = TPoint(IntToFixed(HostSystemMetric(kSMCxIcon) + 1),
                                  IntToFixed(HostSystemMetric(kSMCyIcon) + 1));
        return;
    }
    const TPoint natural = NaturalSize();
    const bool widthFixed = request->kindX == kLayoutPBFixed;
    const bool heightFixed = request->kindY == kLayoutPBFixed;
    const auto scaled = [](Fixed along, Fixed given, Fixed across) -> Fixed {
        if (across == 0) return along;
        const int64_t v = static_cast<int64_t>(along) * given;
        return static_cast<Fixed>((v >= 0 ? v + across / 2 : v - across / 2) / across);
    };
    if (!widthFixed) {
        request->desired.x =
            heightFixed ? scaled(natural.x, request->desired.y, natural.y) : natural.x;
        if (!heightFixed) request->desired.y = natural.y;
    } else if (!heightFixed) {
        request->desired.y = scaled(natural.y, request->desired.x, natural.x);
    }
}

bool CWinIconView::HasFeature(uint32_t feature) {
    if (feature == kFeatureDrawsOwnFace) return true;
    return CControl::HasFeature(feature);
}
