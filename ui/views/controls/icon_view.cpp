/*
 * Shows one resource icon through a platform implementation object, with the icon either set
 * directly or taken from a command's value. Both classes keep a copy of the icon's spec and give
 * the implementation a spec or null; an id of 0 means no icon throughout. The plain view changes
 * its icon only through the icon property. The dynamic view also reads its command in Setup, so an
 * icon set by property lasts until a Setup finds the command available.
 */
#include "ui/views/controls/icon_view.h"

#include "components/commands/command.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "ui/views/controls/control_impl.h"
#include "ui/views/controls/controls.h"
#include "ui/scripts/script.h"

TClass CIconView::sClass(kCIconViewClassTag, kCViewClassTag, 0, &CIconView::RegisterClass);

namespace {

// The icon number is cut to 16 bits, so an element of 65408 (0xFF80) becomes -128. Without a
// record the result is a bare view with no icon, tag or superview.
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
        // A throw here leaves the constructor, so ~CIconView does not run and the handler has to
        // undo the aggregation itself before the failure goes on.
        impl->Init(this, iconFlags, icon.id ? &icon : nullptr);
    } catch (...) {
        // The half-made view counts on itself again, so that its memory can go.
        if (Aggregate()) LeaveAggregation();
        impl = nullptr;
        throw;
    }
}

CIconView::~CIconView() {
    // Only the pointer is dropped: the aggregate holds the implementation, so a release here would
    // be one too many.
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

// ---- the icon of a command's value ----

TClass CDynamicIconView::sClass(kCDynamicIconViewClassTag, kCControlClassTag, 0,
                                &CDynamicIconView::RegisterClass);

namespace {

// The tag element of a construction message, or 0 when it has none.
uint32_t TemplateTag(TMessage* message, uint32_t tag) {
    TempRef<TValue> value(message ? message->LookupElement(tag) : nullptr);
    return value && !value->IsEmpty() ? value->GetTag() : 0;
}

// Accepts two forms. A template record gives the icon as a bare 16-bit number and its remaining
// values through TakeTemplateValues; a parameter message gives a full icon spec and its values go
// straight to the constructor.
CObject* MakeDynamicIconView(uintptr_t argument) {
    auto* message = reinterpret_cast<TMessage*>(argument);
    TResSpec icon;
    if (TMessage* record = ConstructionRecord(message)) {
        // A template record: its tag, frame, command tag and first icon.
        icon.id = static_cast<int16_t>(TemplateElement(record, kElemDynamicIconIcon, 0));
        TempRef<CDynamicIconView> view(new CDynamicIconView(
            nullptr, nullptr, nullptr, 0, nullptr, TemplateTag(record, kElemCtlCommandTag), nullptr,
            icon.id ? &icon : nullptr, nullptr, 0, 0, record));
        view->TakeTemplateValues(record);
        return view.Forget();
    }
    TRect frame;
    const bool hasFrame = TemplateRect(message, kElemCtlFrame, &frame);
    if (TempRef<TValue> value{message ? message->LookupElement(kElemDynamicIconIcon) : nullptr};
        value && !value->IsEmpty())
        value->GetResSpec(&icon);
    // These objects arrive untyped, so a parent that is no CView or a script that is no CScript is
    // treated as absent instead of being cast.
    CObject* parent = TemplateObject(message, kElemCtlParent);
    CObject* script = TemplateObject(message, kElemCtlScript);
    return new CDynamicIconView(
        TemplateObject(message, kElemCtlOwner),
        CObject::IsA(parent, kCViewClassTag) ? static_cast<CView*>(parent) : nullptr,
        hasFrame ? &frame : nullptr,
        static_cast<uint32_t>(TemplateElement(message, kElemCtlViewTag, 0)),
        TemplateObject(message, kElemCtlCommand),
        static_cast<uint32_t>(TemplateElement(message, kElemCtlCommandTag, 0)),
        TemplateObject(message, kElemCtlCommandTarget), icon.id ? &icon : nullptr,
        CObject::IsA(script, kCScriptClassTag) ? static_cast<CScript*>(script) : nullptr,
        static_cast<uint16_t>(TemplateElement(message, kElemCtlControlFlags, 0)),
        static_cast<uint16_t>(TemplateElement(message, kElemCtlViewFlags, 0)), message);
}

} // namespace

void CDynamicIconView::RegisterClass() {
    EnterControlMaker(kCDynamicIconViewClassTag, &MakeDynamicIconView);
}

// The base gets no superview, so that joining it can come last: if making the command or the
// implementation throws, no superview holds a half-built view. The spec passed in is only the
// first icon; the command's value replaces it at a Setup that finds the command available.
CDynamicIconView::CDynamicIconView(const CObject* owner, CView* superView, const TRect* frame,
                                   uint32_t tag, CObject* commandSource, uint32_t commandTag,
                                   CObject* target, const TResSpec* spec, CScript* script,
                                   uint16_t controlFlags, uint16_t viewFlags, TMessage* message)
    : CControl(owner, nullptr, frame, tag, 0, nullptr, script, 0, controlFlags, viewFlags) {
    if (spec) icon = *spec;
    MakeCommand(commandSource, commandTag, target, message);
    impl = static_cast<IIconViewImpl*>(RequireImplementation(kIconViewImplTag, IID_IIconViewImpl));
    impl->Init(this, 0, icon.id ? &icon : nullptr);
    if (superView) superView->AddSubView(this, nullptr, 0);
}

CDynamicIconView::~CDynamicIconView() {
    ReleaseImplementation(impl);
    impl = nullptr;
}

// The implementation is given the address of the stored copy, not of the caller's spec, which may
// be a local. A spec with id 0 counts as null.
void CDynamicIconView::ShowIcon(const TResSpec* shown) {
    icon = shown ? *shown : TResSpec();
    if (impl) impl->SetIcon(icon.id ? &icon : nullptr);
}

// Without a command nothing happens after the base's part. While the command is unavailable its
// value is not read, so the last icon stays and only the unavailable property and the redraw
// follow.
void CDynamicIconView::Setup(uint16_t flags) {
    CControl::Setup(flags);
    CCommand* c = Command();
    if (!c) return;
    const bool available = c->Available(this) != 0;
    if (available) {
        TValue current;
        CCommand::TCommandInfo info;
        info.value = &current;
        c->GetInfo(this, &info);
        if (current.IsEmpty()) {
            ShowIcon(nullptr);
        } else {
            // This starts with id 0, so a conversion that returns null ends as no icon, just like
            // one that throws a conversion exception.
            TResSpec shown;
            try {
                TempRef<TValue> converted(current.Convert(kTypeResSpec, this));
                if (converted) converted->GetResSpec(&shown);
            } catch (CException* e) {
                // Only a value that is no icon clears it; other failures are the caller's.
                if (!e->IsA(kCConversionExceptionClassTag)) throw;
                e->Release();
                shown = TResSpec();
            }
            ShowIcon(shown.id ? &shown : nullptr);
        }
    }
    InvalidateView(nullptr);
    // The property is the inverse of availability: an available command gives 0, an unavailable
    // one 1.
    TValue unavailable(kTypeBoolean, uintptr_t{available ? 0u : 1u});
    HandleSetProp(kPropUnavailable, &unavailable, nullptr);
}

int32_t CDynamicIconView::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropIconViewIcon) {
        TResSpec next;
        if (value && !value->IsEmpty()) value->GetResSpec(&next);
        ShowIcon(next.id ? &next : nullptr);
        InvalidateView(nullptr);
        return kStatusChanged;
    }
    return CControl::SetProperty(tag, value, parameter);
}
