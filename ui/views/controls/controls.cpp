#include "ui/views/controls/controls.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/templates/constructor_service.h"

#include <cstring>

TClass CControl::sClass(kCControlClassTag, kCContainerClassTag, 0, &CControl::RegisterClass);
TClass CStaticText::sClass(kCStaticTextClassTag, kCControlClassTag, 0,
                           &CStaticText::RegisterClass);
TClass CPushButton::sClass(kCPushButtonClassTag, kCControlClassTag, 0,
                           &CPushButton::RegisterClass);

namespace {

CObject* MakeStaticText(uintptr_t messageArgument) {
    auto* message = reinterpret_cast<TMessage*>(messageArgument);
    TempRef<CStaticText> text(new CStaticText);
    text->TakeTemplateValues(message);
    return text.Forget();
}

CObject* MakePushButton(uintptr_t messageArgument) {
    auto* message = reinterpret_cast<TMessage*>(messageArgument);
    TempRef<CPushButton> button(new CPushButton);
    button->SetAnswer(TemplateElement(message, kElemButtonAnswer, 0));
    button->SetDefault(TemplateElement(message, kElemButtonDefault, 0) != 0);
    button->TakeTemplateValues(message);
    return button.Forget();
}

void RegisterTemplateMaker(uint32_t classTag, CObject* (*make)(uintptr_t)) {
    const int32_t maker = RegisterMaker(classTag, make);
    gConstructorList->AddParameter(maker, kElemConstructMessage, kTypeMessagePtr, 0, 0, 0);
}

} // namespace

CView* TemplateSuperView(TMessage* message) {
    TempRef<TValue> parent(message ? message->LookupElement(kElemTemplateParent) : nullptr);
    if (!parent || parent->Type() != kTypeObjectPtr || parent->payload == 0) return nullptr;
    TempRef<TValue> constructorValue(message->LookupElement(kElemConstructor));
    if (!constructorValue || constructorValue->Type() != kTypeConstructorPtr) return nullptr;
    auto* constructor = reinterpret_cast<Sorvex::IConstructor*>(constructorValue->payload);
    // The element's bits could have been changed by a format: it is trusted only as the object
    // the level began with.
    TempRef<Sorvex::IConstructorObjects> objects(static_cast<Sorvex::IConstructorObjects*>(
        constructor->AcquireObjects(IID_IConstructorObjects)));
    CObject* first = nullptr;
    if (!objects || !objects->GetObject(1, &first) || !first) return nullptr;
    if (reinterpret_cast<uintptr_t>(first) != parent->payload) return nullptr;
    if (!first->IsA(kCViewClassTag)) return nullptr;
    auto* view = static_cast<CView*>(first);
    return view->CanContain() ? view : nullptr;
}

int32_t TemplateElement(TMessage* message, uint32_t tag, int32_t otherwise) {
    TempRef<TValue> value(message ? message->LookupElement(tag) : nullptr);
    return value ? value->GetInt32() : otherwise;
}

void TakeTemplateFrame(CView* view, TMessage* message) {
    TempRef<TValue> frame(message ? message->LookupElement(kElemTemplateViewFrame) : nullptr);
    if (!frame || frame->Type() != kTypeFixedRect || !frame->payload) return;
    Fixed r[4];
    std::memcpy(r, reinterpret_cast<const void*>(frame->payload), sizeof r);
    view->SetLocation(TPoint(r[0], r[1]));
    view->SetSizeDirect(TPoint(r[2] - r[0], r[3] - r[1]));
}

CControl::CControl(const CObject* owner) : CContainer(owner), title(new CStr()) {}

CControl::~CControl() {
    title->Release();
}

const CStr& CControl::Title() const {
    return *title;
}

void CControl::SetTitle(const CStr& text) {
    CStr* copy = CStr::Create(text);
    title->Release();
    title = copy;
}

int32_t CControl::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropControlTitle) {
        TempRef<CStr> copy(CStr::Create(*title));
        out->AddToList(copy.Get(), kTypeCStr, true);
        return 0;
    }
    return CContainer::GetProperty(tag, out, parameter, flag);
}

int32_t CControl::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropControlTitle) {
        if (!value) return kStatusBadParameter;
        TempRef<CStr> text(value->AcquireStr());
        if (!text) return kStatusBadParameter;
        SetTitle(*text.Get());
        return 0;
    }
    return CContainer::SetProperty(tag, value, parameter);
}

void CControl::TakeTemplateValues(TMessage* message) {
    if (!message) return;
    SetTag(static_cast<uint32_t>(TemplateElement(message, kElemTemplateViewTag, 0)));
    TakeTemplateFrame(this, message);
    if (TempRef<TValue> text{message->LookupElement(kElemTemplateTitle)}) {
        if (TempRef<CStr> s{text->AcquireStr()}) SetTitle(*s.Get());
    }
    if (CView* super = TemplateSuperView(message)) super->AddSubView(this, nullptr, 0);
}

void CStaticText::RegisterClass() {
    RegisterTemplateMaker(kCStaticTextClassTag, &MakeStaticText);
}

int32_t CPushButton::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropDefaultButton) {
        out->AddToList(kTypeBoolean, uintptr_t{isDefault ? 1u : 0u}, true);
        return 0;
    }
    return CControl::GetProperty(tag, out, parameter, flag);
}

int32_t CPushButton::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropDefaultButton) {
        if (!value) return kStatusBadParameter;
        isDefault = value->GetBoolean();
        return 0;
    }
    return CControl::SetProperty(tag, value, parameter);
}

void CPushButton::RegisterClass() {
    RegisterTemplateMaker(kCPushButtonClassTag, &MakePushButton);
}
