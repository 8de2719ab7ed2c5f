/*
 * Carries a font choice from a panel's target to its popups and back. When the panel is shown, the
 * controller observes it, reads the target's font and queues itself as a delayed command.
 * SetProperty then replaces the held font, directly or by picking another style of the same
 * family, without touching the target. The panel's delayed perform finally writes the held font to
 * the target, and a notice of a new panel target makes the controller read again. The counted font
 * pointer is the state these steps share, and it changes through HoldFont.
 */
#include "ui/panels/sar_font_style_controller.h"

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "graphics/typography/font_interfaces.h"
#include "runtime/application/application.h"
#include "storage/documents/docu_chain_targeteer.h"
#include "text/styles/text_styles.h"
#include "ui/views/controls/controls.h"
#include "ui/views/panels/panel.h"
#include "ui/views/view.h"
#include "ui/views/windows/window.h"

TClass CSaRFontStyleController::sClass(kCSaRFontStyleControllerClassTag, kCViewBehaviorClassTag, 0,
                                       &CSaRFontStyleController::RegisterClass);

namespace {

// The panel's delayed perform, and the change notice of a new panel target.
constexpr uint32_t kMsgPanelDelayedPerform = 0x71014;
constexpr uint32_t kChangePanelTarget = 0x91019;
// The application's form of the font list, and the form that lists the fonts by families.
constexpr uint32_t kPropAppFontListForm = 0x147306A;
constexpr uint32_t kFontListFormDefault = 0x146B7A7;
constexpr uint32_t kFontListFormFamilies = 0x146B797;
// The two font lists of a text, by families and plain.
constexpr uint32_t kPropFontListFamilies = 0x147305A;
constexpr uint32_t kPropFontListPlain = 0x147304A;
constexpr uint32_t kPropTargetPieceToken = 0x9103A;
constexpr uint32_t kPropAnsweredEmpty = 0xA081A;
constexpr uint32_t kTypeFontListForm = 0x3E800;
constexpr int32_t kStatusListAnswered = 0x6A028;

CObject* MakeController(uintptr_t view, uintptr_t other) {
    auto* first = reinterpret_cast<CObject*>(view);
    auto* second = reinterpret_cast<CObject*>(other);
    // An object that is not a view is passed on as null, so the static casts are made on checked
    // types.
    return new CSaRFontStyleController(
        CObject::IsA(first, kCViewClassTag) ? static_cast<CView*>(first) : nullptr,
        CObject::IsA(second, kCViewClassTag) ? static_cast<CView*>(second) : nullptr);
}

uintptr_t DelayedPerformHandler(CObject* self, TMessage* message) {
    // A query is answered with 0 before DelayedPerform, so asking about the command does not write
    // the font.
    if (message && message->IsQuery()) return 0;
    return StatusAnswer(static_cast<CSaRFontStyleController*>(self)->DelayedPerform());
}

uintptr_t ChangedHandler(CObject* self, TMessage* message) {
    if (!message) return StatusAnswer(kStatusPassToBase);
    TempRef<TValue> change(message->LookupElement(kElemDirectObject));
    // A notice without a direct object counts as tag 0, which PanelChanged does not recognise and
    // passes to the base.
    const uint32_t tag = change ? static_cast<uint32_t>(change->payload) : 0;
    return StatusAnswer(static_cast<CSaRFontStyleController*>(self)->PanelChanged(tag));
}

} // namespace

void CSaRFontStyleController::RegisterClass() {
    const int32_t maker = RegisterMaker(sClass.tag, &MakeController);
    // The parameters are added in the order in which MakeController takes them. The second is
    // optional, and the constructor accepts null for it.
    gConstructorList->AddParameter(maker, kParamSaRFontView, kTypeObjectPtr, 0, sizeof(void*), 0);
    gConstructorList->AddParameter(maker, kParamSaRFontOtherView, kTypeObjectPtr, kParamOptional,
                                   sizeof(void*), 0);
    RegisterMessageMethod(&sClass, kMsgPanelDelayedPerform, &DelayedPerformHandler);
    RegisterMessageMethod(&sClass, kMsgChanged, &ChangedHandler);
}

CSaRFontStyleController::CSaRFontStyleController(CView* view, CView* other) : CViewBehavior(view) {
    CView* attach = other;
    // A view that is not a window gets no attachment here when no second view is given; the
    // controller then still knows its view through the base.
    if (!attach && CObject::IsA(view, kCWindowClassTag)) attach = view;
    if (attach) AddTo(attach);
}

CSaRFontStyleController::~CSaRFontStyleController() {
    // The panel is observed through an uncounted pointer, so the controller has to take itself off
    // the panel's list before it goes, or the panel would keep a dangling observer.
    if (observed) observed->RemoveObserver(this);
    observed = nullptr;
    if (Actor()) Remove();
    HoldFont(nullptr);
}

IVLUnknown* CSaRFontStyleController::AcquireInterface(const TGUID& iid) {
    if (iid == Sorvex::IID_IViewNotification) {
        // The caller receives a counted reference. The cast matters because the notification
        // interface is a second base, whose address can differ from that of the object.
        AddRef();
        return static_cast<Sorvex::IViewNotification*>(this);
    }
    return CViewBehavior::AcquireInterface(iid);
}

void CSaRFontStyleController::HoldFont(IVLUnknown* next) {
    // The new font is counted before the old one is released, so passing the font already held is
    // harmless: a count of 1 goes to 2 and back to 1, where the other order would destroy it. The
    // member is also switched before the release, so code run by that release does not find the
    // old pointer.
    if (next) next->AddRef();
    IVLUnknown* old = font;
    font = next;
    if (old) old->Release();
}

CPanel* CSaRFontStyleController::FindPanel() const {
    CView* view = View();
    // The view can be the panel itself or a control inside one. For other views there is no panel,
    // and the callers then do nothing.
    if (CObject::IsA(view, kCPanelClassTag)) return static_cast<CPanel*>(view);
    if (CObject::IsA(view, kCControlClassTag)) return static_cast<CControl*>(view)->Panel();
    return nullptr;
}

void CSaRFontStyleController::TakeTargetAndFont(CPanel* panel) {
    // The old target is dropped before the panel fills in the current one, so the later write in
    // DelayedPerform goes to the target read last.
    target.Dispose();
    panel->GetPanelTarget(&target);
    TValue value;
    if (target.GetProperty(kPropSaRFont, &value) < 0 || value.IsEmpty()) return;
    // The temporary owns the reference it acquired and gives it up at the end of the scope;
    // HoldFont adds the one that the controller keeps.
    TempRef<IVLUnknown> chosen(value.AcquireInterface(TPX::IID_IFontAccess));
    if (chosen) HoldFont(chosen.Get());
}

void CSaRFontStyleController::VisibilityWillChange(bool visible) {
    CPanel* panel = FindPanel();
    if (!panel) return;
    if (visible) {
        // Showing can be reported more than once, since VisibilityChanges forwards here too. The
        // comparison prevents a second registration with the same panel, while a different panel
        // first loses its observer.
        if (observed != panel) {
            if (observed) observed->RemoveObserver(this);
            panel->AddObserver(this);
            observed = panel;
        }
        // Read before the command is queued, so a perform that follows already has a target and,
        // if the target gave one, a font.
        TakeTargetAndFont(panel);
        panel->AddDelayedCommand(this);
    } else if (observed) {
        // Hiding ends the observation but keeps font and target, so a perform that comes
        // afterwards can still write the choice.
        observed->RemoveObserver(this);
        observed = nullptr;
    }
}

bool CSaRFontStyleController::VisibilityChanges(bool visible, CView*) {
    VisibilityWillChange(visible);
    return false;
}

int32_t CSaRFontStyleController::DelayedPerform() {
    // Without a held font the target is left untouched, so a panel whose target gave no font does
    // not write an empty one.
    if (!font) return 0;
    TValue value(font);
    target.SetProperty(kPropSaRFont, &value);
    return 0;
}

int32_t CSaRFontStyleController::PanelChanged(uint32_t change) {
    // Other changes go on to the base; for a new target the answer is 0, with or without a panel.
    if (change != kChangePanelTarget) return kStatusPassToBase;
    if (CPanel* panel = FindPanel()) TakeTargetAndFont(panel);
    return 0;
}

int32_t CSaRFontStyleController::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                             bool flag) {
    switch (tag) {
    case kPropFontListForm: {
        TValue form;
        // No application, a refusal and an empty answer all give the default form, so
        // kPropCurrentFontList can rely on a usable tag.
        if (!gApplication ||
            gApplication->GetProperty(kPropAppFontListForm, &form, nullptr, false) < 0 ||
            form.IsEmpty())
            form.Set(kTypeFontListForm, kFontListFormDefault);
        if (out) out->Set(kTypeFontListForm, static_cast<uintptr_t>(form.GetTag()));
        return 0;
    }
    case kPropCurrentFontList: {
        TValue form;
        GetProperty(kPropFontListForm, &form, nullptr, false);
        // Any form other than the families one selects the plain list, and that includes the
        // default form.
        const uint32_t list =
            form.GetTag() == kFontListFormFamilies ? kPropFontListFamilies : kPropFontListPlain;
        TValue token;
        // When the targeteer can name the piece of text it stands for, the list is asked of that
        // piece through the token; otherwise the targeteer answers itself.
        if (gDocuChainTargeteer.GetProperty(kPropTargetPieceToken, &token, nullptr, false) >= 0 &&
            TToken::IsToken(&token))
            return static_cast<TToken*>(&token)->GetProperty(list, out, 0, false);
        return gDocuChainTargeteer.GetProperty(list, out, nullptr, false);
    }
    case kPropSaRFont:
    case kPropSaRFontAlias:
        // Without a font the answer is still 0 and the caller's value stays as it was, so callers
        // must not take success as proof of a font. The style property behaves the same way.
        if (font && out) out->Set(font);
        return 0;
    case kPropSaRFontStyle:
        if (font && out) {
            auto* access = static_cast<TPX::IFontAccess*>(font);
            TempRef<IVLUnknown> face(access->AcquireTypeFace(TPX::IID_ITypeFace));
            if (face) out->Set(face.Get());
        }
        return 0;
    case kPropSaRFontFamilyStyles:
        if (font && out) {
            TempRef<IVLUnknown> family(
                static_cast<TPX::IFontAccess*>(font)->AcquireFamily(TPX::IID_IFontFamily));
            // The names are appended to the caller's value, so whatever it already holds is not
            // cleared here. The status is the same when there is no font or family.
            if (family) static_cast<TPX::IFontFamily*>(family.Get())->AppendTypeFaceNames(out);
        }
        return kStatusListAnswered;
    case kPropAnsweredEmpty:
        return 0;
    case kPropTargetPieceToken:
        return kStatusRefused;
    default:
        // Text style properties with this bit are answered with 0 and an untouched value, and do
        // not reach the base.
        if (CTextStyles::TextStylesInfo(tag) & 0x1) return 0;
        return CViewBehavior::GetProperty(tag, out, parameter, flag);
    }
}

int32_t CSaRFontStyleController::SetProperty(uint32_t tag, const TValue* value,
                                             const TValue* parameter) {
    int32_t answer = 0;
    switch (tag) {
    case kPropFontListForm:
        // The new form is not stored here. GetProperty reads it from the application, so it is
        // enough to announce that the list depending on it has changed.
        Changed(kPropCurrentFontList, true);
        answer = kStatusChanged;
        break;
    case kPropSaRFont: {
        TempRef<IVLUnknown> chosen(value ? value->AcquireInterface(TPX::IID_IFontAccess) : nullptr);
        // Checked before HoldFont, so a missing or unusable value does not clear the font already
        // held.
        if (!chosen) ThrowError(kStatusUnknownFont);
        HoldFont(chosen.Get());
        answer = kStatusChanged;
        break;
    }
    case kPropSaRFontStyle: {
        if (!font || !value) return 0;
        // The style is looked up by name in the family of the held font, so the result stays in
        // that family. An unknown name or the same font object returns 0 and announces nothing.
        TempRef<IVLUnknown> family(
            static_cast<TPX::IFontAccess*>(font)->AcquireFamily(TPX::IID_IFontFamily));
        if (!family) return 0;
        TempRef<IVLUnknown> styled(static_cast<TPX::IFontFamily*>(family.Get())
                                       ->AcquireTypeFaceByName(value, TPX::IID_IFontAccess));
        if (!styled || styled.Get() == font) return 0;
        HoldFont(styled.Get());
        answer = kStatusChanged;
        break;
    }
    default:
        return CViewBehavior::SetProperty(tag, value, parameter);
    }
    // Reached by the cases that set an answer. Tag 0 names no single property, which suits a font
    // change because font, style and family styles are all derived from the held font.
    if (answer > 0) Changed(0, true);
    return answer;
}
