/*
 * Fills a search field with an entry and an optional clear button, and keeps both fitted to it.
 * Attach builds the parts and ends by placing them; after that, window, visibility, resize and
 * drawing notifications lead to Follow, which places them again only when the field's size differs
 * from the one last used. Follow also tries to send the title as cue text until a cue has gone
 * out. A click on the clear button travels as a message through a small target object to
 * ClearMessage, which clears the field. Text access handed out here forwards to the current entry,
 * so it works only once Attach has run.
 */
#include "desktop/window_behaviors/win_search_field.h"

#include "components/commands/action_command.h"
#include "core/kernel/aggregation_interfaces.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "desktop/window_behaviors/native_controls.h"
#include "graphics/focus/window_access.h"
#include "host/window/controls/control_messages.h"
#include "host/window/window_calls.h"
#include "runtime/application/threads/loom.h"
#include "ui/views/controls/edit_text.h"
#include "ui/views/controls/icon_control.h"
#include "ui/views/controls/search_field.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view.h"

#include <algorithm>
#include <string>

TClass CWinSearchField::sClass(kCWinSearchFieldClassTag, kCViewBehaviorClassTag, 0,
                               &CWinSearchField::RegisterClass);

// The target of the clear button's command: hands the clear message to its behaviour.
class CSearchClearTarget final : public CObject {
public:
    // The command can outlive the behaviour because it holds this target. The back pointer is
    // therefore tested on every message, and the behaviour's destructor sets it to null.
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    explicit CSearchClearTarget(CWinSearchField* b) : behavior(b) {}
    CWinSearchField* behavior; // not counted; cleared when the behaviour goes
};

namespace {

// The entry's edit flag that sends the text on every change.
constexpr uint16_t kSearchEditSendEveryChange = kEditSendEveryChange2;
// The entry's justification and its lines.
constexpr int16_t kSearchEditJustification = 0;
constexpr int16_t kSearchEditLines = 1;
// The clear button's control flags: the icon without the lit look.
constexpr uint16_t kClearButtonFlags = kIconControlNoHotLook;

// Entered only for CWinSearchField's own class, which is what makes the unchecked cast of self
// hold.
uintptr_t ClearHandler(CObject* self, TMessage* message) {
    return static_cast<uintptr_t>(static_cast<CWinSearchField*>(self)->ClearMessage(message));
}

// Once the behaviour is gone the message is answered with 0 and nothing is cleared.
uintptr_t ForwardClear(CObject* self, TMessage* message) {
    CWinSearchField* behavior = static_cast<CSearchClearTarget*>(self)->behavior;
    return behavior ? static_cast<uintptr_t>(behavior->ClearMessage(message)) : 0;
}

} // namespace

TClass CSearchClearTarget::sClass(kCSearchClearTargetClassTag, kCObjectClassTag, 0,
                                  &CSearchClearTarget::RegisterClass);

void CSearchClearTarget::RegisterClass() {
    // The plain message and its query form are separate tags, so each needs its own entry.
    // ForwardClear passes both on, and ClearMessage tells them apart.
    for (uint32_t query : {0u, kMsgQueryBit})
        RegisterMessageMethod(&sClass, kMsgSearchFieldClear | query, &ForwardClear);
}

void CWinSearchField::RegisterClass() {
    EnterNativeControlMaker(kSearchFieldImplTag, &MakeNativeControlMember<CWinSearchField>);
    for (uint32_t query : {0u, kMsgQueryBit})
        RegisterMessageMethod(&sClass, kMsgSearchFieldClear | query, &ClearHandler);
}

CWinSearchField::CWinSearchField(const CObject* control, IVLUnknown* outer_)
    : CJoinedViewBehavior(control, CView::kPassBefore) {
    JoinAggregate(outer_, "CWinSearchField");
}

CWinSearchField::~CWinSearchField() {
    // The behaviour leaves its view before the parts are given up, since the view's notifications
    // end in Follow, which uses them.
    CViewBehavior::Remove();
    if (clearTarget) {
        // Must come before the release: the command may still hold the target, and a later click
        // would otherwise follow a pointer to a destroyed behaviour.
        clearTarget->behavior = nullptr;
        clearTarget->Release();
    }
    if (clearButton) clearButton->Release();
    if (textAccess) textAccess->Release();
    if (editText) editText->Release();
}

IVLUnknown* CWinSearchField::OwnInterface(const TGUID& iid) {
    if (iid == IID_ISearchFieldImpl) {
        // The part forwards its counting to the behaviour, so this reference keeps the whole
        // behaviour alive, not just the member whose address is returned.
        impl.AddRef();
        return &impl;
    }
    if (iid == IID_ISorvexBasicTextAccess) {
        text.AddRef();
        return &text;
    }
    return nullptr;
}

CSearchField* CWinSearchField::Field() const {
    CView* view = View();
    // The class is checked because a behaviour can sit on a view that is not a search field, or on
    // none. Callers have to expect null.
    return CObject::IsA(view, kCSearchFieldClassTag) ? static_cast<CSearchField*>(view) : nullptr;
}

void CWinSearchField::Attach(CControl* control, int16_t maxLength, int16_t widthInChars,
                             uint32_t flags) {
    hasClearButton = (flags & kSearchFieldClearButton) != 0;
    const uint16_t editFlags =
        (flags & kSearchFieldSendEveryChange) ? kSearchEditSendEveryChange : 0;
    if (!control) ThrowError(kStatusMissing);
    // A second Attach to the same control skips this, so the behaviour is not added to it twice.
    if (View() != control) AddTo(control);
    // The new entry is made before the old one is released. If the constructor throws, editText
    // still refers to the old entry and its count is intact.
    CEditText* made = new CEditText(control, control, control->Command(), kSearchEditJustification,
                                    maxLength, 0, kSearchEditLines, widthInChars, editFlags,
                                    static_cast<uint16_t>(flags), kSearchPartViewFlags);
    if (editText) editText->Release();
    editText = made;
    editText->SetTextStyleIndex(control->TextStyleIndex());
    if (textAccess) {
        textAccess->Release();
        // Set to null before the next acquire, which may throw or find nothing. The destructor
        // would otherwise release the old access a second time.
        textAccess = nullptr;
    }
    textAccess = static_cast<ISorvexBasicTextAccess*>(
        editText->AcquireInterface(IID_ISorvexBasicTextAccess));
    if (!textAccess) ThrowMissingInterface(IID_ISorvexBasicTextAccess, "CWinSearchField");
    if (hasClearButton) {
        // The target is kept across calls of Attach, so commands made earlier and later share the
        // one whose back pointer the destructor clears.
        if (!clearTarget) clearTarget = new CSearchClearTarget(this);
        TempRef<CActionCommand> clear(new CActionCommand(kSearchClearIcon, clearTarget, 0,
                                                         kMsgSearchFieldClearSent, nullptr,
                                                         kActionSynchronous));
        TResSpec icon;
        icon.id = kSearchClearIcon;
        icon.domain = BaseDomain();
        auto* button = new CIconControl(control, control, clear.Get(), nullptr, 0, &icon,
                                        kClearButtonFlags, kSearchPartViewFlags);
        if (clearButton) clearButton->Release();
        clearButton = button;
    }
    PlaceParts();
}

void CWinSearchField::SetCueBanner(const CStr* cue) {
    if (!editText || !cue) return;
    TempRef<Sorvex::Win::IWinWindowAccess> access(static_cast<Sorvex::Win::IWinWindowAccess*>(
        editText->AcquireInterface(IID_IWinWindowAccess)));
    // The entry may not have a native window yet. Returning here leaves titleCueDone false, so a
    // later Follow tries again.
    HWND window = access ? access->WinWindow() : nullptr;
    if (!window) return;
    const std::u16string shown = cue->ToUTF16();
    if (gLoom)
        gLoom->SendMainThreadMessage(window, kEMSetCueBanner, 0,
                                     reinterpret_cast<LPARAM>(shown.c_str()));
    else
        SendMessageW(window, kEMSetCueBanner, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    // Set for any cue that was sent, including one given by a caller from outside. From then on
    // Follow no longer replaces it with the field's title.
    titleCueDone = true;
}

int32_t CWinSearchField::ClearMessage(TMessage* message) {
    // Only the query bit stops the clearing; a null message counts as a real click.
    if (message && (message->MessageTag() & kMsgQueryBit)) return 0;
    if (CSearchField* field = Field()) field->Clear();
    return 0;
}

void CWinSearchField::PlaceParts() {
    CView* view = View();
    // The placing flag makes a nested call return at once while the Resize calls below are still
    // running.
    if (!view || !editText || placing) return;
    placing = true;
    const Fixed width = view->Size().x;
    const Fixed height = view->Size().y;
    Fixed editRight = width;
    if (clearButton) {
        TLayoutPB request;
        clearButton->DispatchDesiredSizeSelf(&request);
        const Fixed bw = request.desired.x;
        const Fixed m = std::min(request.desired.y, height);
        // In a field 200 wide and 24 high, a button wanting 16 by 16 gets top 4, so it covers 184
        // to 200 across and 4 to 20 down, and the entry ends at 184. A button taller than the
        // field is cut to the field's height and starts at 0.
        const Fixed top = (height - m) / 2;
        clearButton->Resize(width - bw, top, width, top + m, 0);
        editRight = width - bw;
    }
    // A field narrower than its button would give a negative right edge, such as 10 - 16 = -6; the
    // entry then gets width 0.
    editText->Resize(0, 0, std::max<Fixed>(editRight, 0), height, 0);
    placedFor = view->Size();
    placing = false;
}

void CWinSearchField::Follow() {
    CView* view = View();
    if (!view || !editText) return;
    // The remembered size starts at -1, -1, which no laid out field has, so the first placing is
    // never skipped.
    if (view->Size() != placedFor) PlaceParts();
    // The cue text is the field's title, taken once the entry shows in a window.
    if (!titleCueDone) {
        if (CSearchField* field = Field()) {
            // The title is brought up to date from the command before it is read. While it is
            // empty, nothing is marked as done and the next Follow asks again.
            field->UpdateTitleFromCommand(0, nullptr);
            TempRef<CStr> title(const_cast<CStr*>(field->AcquireTitle()));
            if (title && !title->IsEmpty()) SetCueBanner(title.Get());
        }
    }
}

bool CWinSearchField::HierachyChange(THierachyInfo*, int32_t) {
    Follow();
    return false;
}

bool CWinSearchField::VisibilityChanges(bool, CView*) {
    Follow();
    return false;
}

void CWinSearchField::Draw(IFocus*, uint16_t pass) {
    if (pass & CView::kPassBefore) Follow();
}

int32_t CWinSearchField::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    // The availability is the control's: the behaviour is told, without its value.
    if (tag == kPropUnavailable2 || tag == kPropUnavailable)
        return CViewBehavior::SetProperty(tag, value, nullptr);
    return CViewBehavior::SetProperty(tag, value, parameter);
}

bool CWinSearchField::DesiredSizeSelf(TLayoutPB* request) {
    if (!request || !editText) return false;
    TPoint button(0, 0);
    if (clearButton) {
        TLayoutPB b;
        clearButton->DispatchDesiredSizeSelf(&b);
        button = b.desired;
    }
    TLayoutPB e;
    editText->DispatchDesiredSizeSelf(&e);
    // The parts stand side by side, so widths add and the larger height counts: an entry of 120 by
    // 20 with a button of 16 by 24 asks for 136 by 24.
    request->desired = TPoint(e.desired.x + button.x, std::max(e.desired.y, button.y));
    return true;
}

uint16_t CWinSearchField::DeltaNotification(CView* changed, uint16_t flags, TLayouter*) {
    CView* view = View();
    // Only the field's own resizing counts. Changes of other views, such as the two parts resized
    // by PlaceParts, are ignored.
    if (view && changed == view && (flags & CView::kDeltaResized)) Follow();
    return 0;
}

// ---- the entry's text access ----

ISorvexBasicTextAccess* CWinSearchField::XText::Access() const {
    // Checked on each call because Attach replaces the pointer. A caller can keep this interface
    // across a second Attach and reach the new entry.
    if (!behavior->textAccess) ThrowError(kStatusMissing);
    return behavior->textAccess;
}

void CWinSearchField::XText::MakeToken(int32_t start, int32_t end, TToken* token) {
    Access()->MakeToken(start, end, token);
}

int32_t CWinSearchField::XText::ResolveToken(const TToken* token, int32_t* start, int32_t* end) {
    return Access()->ResolveToken(token, start, end);
}

void CWinSearchField::XText::SetText(const CStr* value, const TToken* token) {
    Access()->SetText(value, token);
}

void CWinSearchField::XText::GetText(const TToken* token, CStr* out) {
    Access()->GetText(token, out);
}
