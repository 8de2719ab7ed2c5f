#include "ui/views/controls/font_view.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/services/atoms.h"
#include "core/strings/str.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/values/ink.h"
#include "graphics/values/point_to_pixel.h"
#include "graphics/values/style.h"
#include "graphics/values/text_style_data.h"
#include "ui/views/hierarchy_info.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/panels/panel.h"

#include <algorithm>
#include <cmath>

TClass CFontView::sClass(kCFontViewClassTag, kCControlClassTag, 0, &CFontView::RegisterClass);

namespace {

// The object element of a change notice.
constexpr uint32_t kElemChangedObject = 0x3B027;

uintptr_t FontTargetChangedHandler(CObject* self, TMessage* message) {
    return static_cast<uintptr_t>(static_cast<CFontView*>(self)->TargetChanged(message));
}

uint32_t TagOf(TMessage* m, uint32_t tag) {
    TempRef<TValue> value(m ? m->LookupElement(tag) : nullptr);
    if (!value) return 0;
    return value->Type() == kTypeTag ? value->GetTag() : static_cast<uint32_t>(value->GetInt32());
}

CObject* MakeFontView(uintptr_t argument) {
    auto* m = reinterpret_cast<TMessage*>(argument);
    // A template record names its tag and frame, a construction message its parameters; the
    // object elements of either are not followed (a template could have made their bits): the
    // program gives the target.
    TMessage* record = ConstructionRecord(m);
    TRect frame;
    if (record && TemplateRect(record, kElemTemplateViewFrame, &frame)) {
        TempRef<CStr> text(AcquireTemplateText(record, kElemTemplateTitle));
        return new CFontView(
            nullptr, TemplateSuperView(record), &frame,
            static_cast<uint32_t>(TemplateElement(record, kElemTemplateViewTag, 0)), nullptr,
            TagOf(record, kElemFontProperty), text.Get(), 0, 0);
    }
    // The frame is required.
    if (!TemplateRect(m, kElemCtlFrame, &frame)) ThrowError(kStatusBadParameter);
    TempRef<CStr> text(AcquireTemplateText(m, kElemCtlTitle));
    return new CFontView(nullptr, TemplateSuperView(m), &frame, TagOf(m, kElemCtlViewTag), nullptr,
                         TagOf(m, kElemFontProperty), text.Get(),
                         static_cast<uint16_t>(TemplateElement(m, kElemCtlControlFlags, 0)),
                         static_cast<uint16_t>(TemplateElement(m, kElemCtlViewFlags, 0)));
}

// The font's full name as lists show it.
void FontName(TPX::IFontService* service, IVLUnknown* font, CStr* out) {
    const uint32_t atom = static_cast<TPX::IFontAccess*>(font)->FullNameAtom();
    if (!atom) return;
    TempRef<CStr> name(AcquireStringAtoms()->GetString(atom, nullptr));
    if (!name) return;
    *out = *name.Get();
    if (service) service->DisplayName(out);
}

} // namespace

void CFontView::RegisterClass() {
    EnterControlMaker(kCFontViewClassTag, &MakeFontView);
    RegisterMessageMethod(&sClass, kMsgChanged, &FontTargetChangedHandler);
}

CFontView::CFontView(const CObject* owner, CView* parent, const TRect* frame, uint32_t tag,
                     CObject* targetObject, uint32_t property, const CStr* sample,
                     uint16_t controlFlags, uint16_t viewFlags)
    : CControl(owner, nullptr, frame, tag, 0, nullptr, nullptr, 0, controlFlags,
               static_cast<uint16_t>(viewFlags | kViewFlagClip)),
      fontProperty(property) {
    if (sample) text = *sample;
    SetStateA(kStateDrawsAfter, true);
    SetTarget(targetObject);
    if (parent) parent->AddSubView(this, nullptr, 0);
}

CFontView::~CFontView() {
    DropTarget();
    if (fontService) fontService->Release();
}

void CFontView::DropTarget() {
    if (target.object) target.object->RemoveObserver(this);
    target.Dispose();
}

void CFontView::SetTarget(CObject* object) {
    DropTarget();
    if (!object) return;
    target.object = object;
    target.Setup();
    object->AddObserver(this);
    InvalidateView(nullptr);
}

bool CFontView::HasFeature(uint32_t feature) {
    if (feature == kFeatureDrawsOwnFace) return true;
    return CControl::HasFeature(feature);
}

RInk CFontView::BackgroundInk() {
    return RInk(kWhiteInk);
}

int32_t CFontView::TargetChanged(TMessage* message) {
    TempRef<TValue> changed(message ? message->LookupElement(kElemChangedObject) : nullptr);
    CObject* object = changed ? changed->ObjectPayload() : nullptr;
    if (!object && message) object = message->Sender();
    if (object && object == target.object) InvalidateView(nullptr);
    return 0;
}

void CFontView::HierachyChange(THierachyInfo* info, int32_t kind) {
    CControl::HierachyChange(info, kind);
    if (!(ControlFlags() & kControlPanelTarget) || !info) return;
    uint16_t cursor = 0;
    uint32_t recordTag = 0;
    CPanel* named = nullptr;
    bool found = false;
    while (info->Next(&cursor, &recordTag, &named, sizeof named))
        if (recordTag == kHierachyRecordPanel) {
            found = true;
            break;
        }
    if (!found) return;
    CPanel* panel = Panel();
    if (kind == 0) {
        if (!panel || named != panel) return;
        TTarget next;
        panel->GetPanelTarget(&next);
        SetTarget(next.object);
        return;
    }
    if (named && (named == panel || (panel && named == panel->MainPanel()))) DropTarget();
}

void CFontView::DesiredSizeSelf(TLayoutPB* request) {
    if (!request) return;
    const double factor = gPointToPixel.y / 65536.0;
    if (request->kindY == kLayoutPBFree)
        request->desired.y = static_cast<Fixed>(std::lround(kFontViewHeight * factor * 65536.0));
    else if (request->kindY == kLayoutPBPreferred)
        request->desired.y =
            std::max(request->desired.y,
                     static_cast<Fixed>(std::lround(kFontViewLeastHeight * factor * 65536.0)));
}

void CFontView::Draw(IFocus* focus, uint16_t pass) {
    if (!(pass & kPassAfter) || !focus) {
        CView::Draw(focus, pass);
        return;
    }
    FillBackground(focus, BackgroundInk());
    TValue value;
    if (target.GetProperty(fontProperty, &value) < 0 || value.IsEmpty()) {
        CView::Draw(focus, pass);
        return;
    }
    if (!fontService) fontService = TPX::AcquireFontService();
    TempRef<IVLUnknown> collection(
        fontService ? fontService->AcquireDefaultCollection(TPX::IID_IFontInstanceCollection)
                    : nullptr);
    TempRef<IVLUnknown> font(collection
                                 ? static_cast<TPX::IFontInstanceCollection*>(collection.Get())
                                       ->AcquireFontInstance(&value, nullptr, TPX::IID_IFontAccess)
                                 : nullptr);
    if (font) {
        RStyle style;
        style.SetFontInstance(font.Get());
        style.SetSize(
            static_cast<Fixed>(std::floor(fontService->DefaultTextSize() * 65536.0 + 0.5)));
        TCharStyleMetric metric;
        style.CharStyleMetric(&metric);
        const Fixed ascent = metric.values[kMetricAscent];
        const Fixed descent = metric.values[kMetricDescent];
        const TPoint size = Size();
        const Fixed y = static_cast<Fixed>((int64_t{size.y} + ascent - descent) / 2);
        CStr shown(text);
        if (shown.IsEmpty()) FontName(fontService, font.Get(), &shown);
        TPoint anchor(0, y);
        RShape shape(&shown, &anchor);
        shape.SetStyle(style.Record());
        const Fixed width = shape.MeasureText(0, nullptr);
        anchor.x = std::max<Fixed>(0, static_cast<Fixed>((int64_t{size.x} - width) / 2));
        shape.SetText(&shown, &anchor);
        focus->DrawShape(shape);
    }
    CView::Draw(focus, pass);
}
