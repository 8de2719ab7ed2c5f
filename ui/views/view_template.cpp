// Views made from templates and streams by the view factory, and the program-wide help texts
// of views.
#include "ui/views/view_template.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/templates/constructor_service.h"
#include "runtime/application/threads/loom.h"
#include "ui/views/view.h"

#include <unordered_map>

namespace {

constexpr uint32_t kTypeTemplateValue = 0x3E800;

// The view factory, looked up on first use and kept (one reference).
Sorvex::IConstructorService* sViewFactory = nullptr;

// Answers the kept pointer without adding a reference, so callers must not release it. A failed
// lookup throws kStatusMissing and leaves sViewFactory null, which makes the next call try the
// registry again.
Sorvex::IConstructorService* ViewFactory() {
    if (sViewFactory) return sViewFactory;
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (registry)
        sViewFactory = static_cast<Sorvex::IConstructorService*>(
            registry->AcquireService(kConstructorServiceId, IID_IConstructorService));
    if (!sViewFactory) ThrowError(kStatusMissing);
    return sViewFactory;
}

// A made object as a view; anything else is released and refused.
CView* AsView(CObject* made) {
    // Null passes through as null, so a template that makes nothing is not an error here;
    // CreateFromStream refuses null itself before it calls this.
    if (!made || made->IsA(kCViewClassTag)) return static_cast<CView*>(made);
    // The class tag is read before Release, which may free the object.
    const uint32_t source = made->Class() ? made->Class()->tag : 0;
    made->Release();
    throw new CConversionException(source, kCViewClassTag);
}

struct TTemplateCall {
    uint32_t templateId;
    const CObject* owner;
    CObject* object;
    uint32_t value;
    TRecord* parameters;
};

// Has the plain integer signature that DoUIOperation takes, so the same function serves a direct
// call and a call handed to the main thread. The argument is the address of a TTemplateCall on the
// caller's stack, and the answer is the view pointer as an integer.
uintptr_t MakeFromTemplate(uintptr_t argument) {
    const TTemplateCall& call = *reinterpret_cast<const TTemplateCall*>(argument);
    Sorvex::IConstructorService* factory = ViewFactory();
    CObject* owner = const_cast<CObject*>(call.owner);
    CObject* made = nullptr;
    if (call.object) {
        TRecord empty;
        // When the caller passes a record, the two elements go into that record itself and not
        // into a copy; the empty one stands in when there is none.
        TRecord* parameters = call.parameters ? call.parameters : &empty;
        TValue object(call.object, kCObjectClassTag);
        TValue value(kTypeTemplateValue, uintptr_t{call.value});
        parameters->AddElement(kElemTemplateObject, &object, true);
        parameters->AddElement(kElemTemplateValue, &value, true);
        made = factory->ConstructFromResource(call.templateId, owner, parameters);
    } else {
        made = factory->ConstructFromResource(call.templateId, owner, call.parameters);
    }
    CView* view = AsView(made);
    // A view left with tag 0 takes the template's id, so a view from template 500 can be found
    // under tag 500; a tag set by the template stays.
    if (view && view->Tag() == 0) view->SetTag(call.templateId);
    return reinterpret_cast<uintptr_t>(view);
}

// A view's help text: its own text, or a string of a module's string list.
struct THelpEntry {
    CStr* text = nullptr; // counted
    TStrListRef ref;
    CDomain* domain = nullptr;
};

// A local static is built on first use, so the map is ready even for a call during static
// initialization. Its keys are bare pointers that hold no view: an entry lasts until
// RemoveHelpText takes it out.
std::unordered_map<CView*, THelpEntry>& HelpTexts() {
    static std::unordered_map<CView*, THelpEntry> texts;
    return texts;
}

void DropText(THelpEntry* entry) {
    if (entry->text) entry->text->Release();
    entry->text = nullptr;
}

// Help texts that templates give the objects they make.
void RegisterTemplateHelpText(CObject* object, CStr* text, uint32_t listRef, CDomain* domain) {
    if (!object || !object->IsA(kCViewClassTag)) return;
    CView* view = static_cast<CView*>(object);
    if (text) {
        CView::RegisterHelpTextStr(view, text);
        return;
    }
    TStrListRef ref;
    // The reference packs two 16-bit numbers, the index in the low half and the list id in the
    // high half: 0x00800003 means string 3 of list 128.
    ref.index = static_cast<uint16_t>(listRef & 0xFFFF);
    ref.listId = static_cast<int16_t>(listRef >> 16);
    CView::RegisterHelpTextRef(view, ref, domain);
}

// The constructor of this constant puts the registrar in place during static initialization,
// without a call from elsewhere.
const struct THelpTextRegistrarInstaller {
    THelpTextRegistrarInstaller() { SetTemplateHelpTextRegistrar(&RegisterTemplateHelpText); }
} sHelpTextRegistrarInstaller;

} // namespace

Sorvex::IConstructorService* ExchangeViewFactory(Sorvex::IConstructorService* factory) {
    Sorvex::IConstructorService* previous = sViewFactory;
    sViewFactory = factory;
    return previous;
}

CView* CView::CreateFromTemplate(uint32_t templateId, const CObject* owner, CObject* object,
                                 uint32_t value, TRecord* parameters) {
    TTemplateCall call{templateId, owner, object, value, parameters};
    const uintptr_t argument = reinterpret_cast<uintptr_t>(&call);
    // Views are made on the main thread only.
    if (gLoom && gLoom->ThisThread() != gLoom->MainThread())
        return reinterpret_cast<CView*>(gLoom->DoUIOperation(&MakeFromTemplate, argument));
    return reinterpret_cast<CView*>(MakeFromTemplate(argument));
}

CView* CView::CreateFromStream(TStream* stream, const TResSpec& context, const CObject* owner) {
    CObject* made =
        ViewFactory()->ConstructFromStream(stream, &context, const_cast<CObject*>(owner), nullptr);
    // A stream that makes nothing is refused as well, as an object of no class.
    if (!made) throw new CConversionException(0, kCViewClassTag);
    return AsView(made);
}

void CView::RegisterHelpTextStr(CView* view, CStr* text) {
    // An empty text is ignored and does not clear an earlier one; RemoveHelpText does that.
    if (!view || !text || text->IsEmpty()) return;
    THelpEntry& entry = HelpTexts()[view];
    // The new text is held before the old one is dropped: when the same string is registered
    // again, the entry's reference could be the last one.
    text->AddRef();
    DropText(&entry);
    entry.text = text;
    entry.ref = TStrListRef();
    entry.domain = nullptr;
    view->DeclareHINeeds(kStateBToolTip, 0);
}

void CView::RegisterHelpTextRef(CView* view, const TStrListRef& ref, CDomain* domain) {
    if (!view) return;
    THelpEntry& entry = HelpTexts()[view];
    // An own text goes before a list reference in AcquireHelpText, so one left here would hide the
    // new reference.
    DropText(&entry);
    entry.ref = ref;
    entry.domain = domain;
    view->DeclareHINeeds(kStateBToolTip, 0);
}

void CView::RemoveHelpText(CView* view) {
    auto& texts = HelpTexts();
    const auto at = texts.find(view);
    if (at == texts.end()) return;
    DropText(&at->second);
    texts.erase(at);
}

CStr* CView::AcquireHelpText(CView* view, uint32_t tag) {
    auto& texts = HelpTexts();
    const auto at = texts.find(view);
    if (at == texts.end()) return nullptr;
    const THelpEntry& entry = at->second;
    TempRef<CStr> text;
    if (entry.text) {
        text.Assign(entry.text);
    } else {
        // Index 0 is the value that stands for no string, so no resource is read.
        if (entry.ref.index == 0) return nullptr;
        text.Attach(NewResGetVarString(entry.ref.listId, entry.ref.index, entry.domain));
        if (!text) return nullptr;
    }
    const CStr marker(kHelpTextAlternatives);
    if (text->Pos(marker, 1, 0) == 0) {
        // Without the marker the whole text is the tool tip and status help gets nothing. The
        // string handed back is the registered one itself, not a copy.
        if (tag != kPropToolTip) return nullptr;
        return text.Forget();
    }
    if (tag != kPropToolTip && tag != kPropStatusHelp) return nullptr;
    // The entry's own text stays whole: the alternative is chosen in a copy.
    TempRef<CStr> copy(entry.text ? CStr::Create(*text.Get()) : text.Forget());
    // With the marker, kPropStatusHelp picks alternative 1 and kPropToolTip alternative 2. The
    // marker has to be tested first, because a plain text has no alternatives to choose from.
    copy->SelectAlter(tag == kPropStatusHelp ? 1 : 2, 0, 0);
    return copy.Forget();
}
