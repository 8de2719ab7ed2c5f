/*
 * Two controls turn a list command into something to pick from: one button per item, or one bar
 * drawn by the platform. Both are made either from a template record or from a construction
 * message, then ask their command for the form, count, icons and states of its items. The button
 * manager waits until its sub-views are first counted or listed before it makes buttons. The radio
 * bar compares its item count with the command's at each setup, and feeds a platform
 * implementation when there is one or icon buttons when there is not. Clicks in the platform's bar
 * come back through a small counted object that can outlive the bar.
 */
#include "ui/views/controls/radio_bar.h"

#include "components/commands/command.h"
#include "components/commands/command_script.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/message.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "core/strings/str_spec.h"
#include "ui/views/controls/buttons.h"
#include "ui/views/controls/control_impl.h"
#include "ui/views/controls/icon_control.h"
#include "ui/views/panels/panel.h"

#include <algorithm>

TClass CButtonManager::sClass(kCButtonManagerClassTag, kCValueBoxClassTag, 0,
                              &CButtonManager::RegisterClass);
TClass CRadioBar::sClass(kCRadioBarClassTag, kCControlClassTag, 0, &CRadioBar::RegisterClass);

namespace {

// The column the button manager's radio buttons stand in: the inset, the room for the title
// and the height of a row, in points.
constexpr int32_t kButtonColumnInset = 8;
// Used only when the manager has title text; without it the column starts at the inset.
constexpr int32_t kButtonColumnTitle = 18;
constexpr int32_t kButtonColumnRow = 20;
// The row of icon buttons: each a square of this side, this far apart, in points.
constexpr int32_t kIconButtonSide = 24;
// Buttons therefore repeat every 24 + 4 = 28 points: position 0 starts at 8, position 2 at 64.
constexpr int32_t kIconButtonGap = 4;

// The arguments of both controls' construction messages.
struct TBarArguments {
    CObject* owner = nullptr;
    CView* parent = nullptr;
    TRect frame;
    // The frame means something only when this is true; the makers pass null otherwise, and treat
    // the two resource specs the same way.
    bool hasFrame = false;
    TResSpec resSpec{};
    bool hasResSpec = false;
    TResSpec nativeSpec{};
    bool hasNativeSpec = false;
    // Holds the text's reference while the maker runs, so the bare pointer handed to the
    // constructor stays valid during the call.
    TempRef<CStr> title;

    explicit TBarArguments(TMessage* m) {
        owner = TemplateObject(m, kElemCtlOwner);
        parent = TemplateView(m, kElemCtlParent);
        hasFrame = TemplateRect(m, kElemCtlFrame, &frame);
        hasResSpec = TemplateResSpec(m, kElemCtlResSpec, &resSpec);
        hasNativeSpec = TemplateResSpec(m, kElemRadioBarNativeSpec, &nativeSpec);
        title.Attach(AcquireTemplateText(m, kElemCtlTitle));
    }
};

uint32_t U32(TMessage* m, uint32_t tag) {
    return static_cast<uint32_t>(TemplateElement(m, tag, 0));
}
int16_t I16(TMessage* m, uint32_t tag) {
    return static_cast<int16_t>(TemplateElement(m, tag, 0));
}

// A template's control takes its tag, frame and title from the record and its command from the
// application's list by the record's command tag; a construction message gives everything.
template <class Make>
CObject* MakeFromTemplateOrMessage(uintptr_t argument, Make make) {
    // The maker is called in one of two ways: with no message and the record's command tag, or
    // with the message and 0. A maker prefers a nonzero command tag and otherwise reads the tag
    // from its message.
    auto* m = reinterpret_cast<TMessage*>(argument);
    if (TMessage* record = TemplateRecordOf(m)) {
        // The control is held here while it takes the record's values, so an exception there
        // releases it; Forget passes the reference to the caller only on success.
        TempRef<CControl> control(make(nullptr, TemplateTag(record, kElemCtlCommandTag)));
        control->TakeTemplateValues(record);
        return control.Forget();
    }
    return make(m, 0);
}

CObject* MakeButtonManager(uintptr_t argument) {
    return MakeFromTemplateOrMessage(argument, [](TMessage* m, uint32_t templateCommand) {
        TBarArguments a(m);
        return static_cast<CControl*>(new CButtonManager(
            a.owner, a.parent, a.hasFrame ? &a.frame : nullptr, TemplateTag(m, kElemCtlViewTag),
            TemplateTag(m, kElemCtlLayoutClass), a.hasResSpec ? &a.resSpec : nullptr,
            TemplateObject(m, kElemCtlCommand),
            templateCommand ? templateCommand : TemplateTag(m, kElemCtlCommandTag),
            TemplateObject(m, kElemCtlCommandTarget), TemplateScript(m), a.title.Get(),
            I16(m, kElemCtlTextStyle), I16(m, kElemRadioOption),
            static_cast<uint16_t>(U32(m, kElemCtlControlFlags)),
            static_cast<uint16_t>(U32(m, kElemCtlViewFlags)), ConstructionRecord(m)));
    });
}

// Unlike the button manager's maker, this one passes on no title, but adds the native resource
// spec and option that the platform's bar is initialised with.
CObject* MakeRadioBar(uintptr_t argument) {
    return MakeFromTemplateOrMessage(argument, [](TMessage* m, uint32_t templateCommand) {
        TBarArguments a(m);
        return static_cast<CControl*>(new CRadioBar(
            a.owner, a.parent, a.hasFrame ? &a.frame : nullptr, TemplateTag(m, kElemCtlViewTag),
            TemplateTag(m, kElemCtlLayoutClass), a.hasResSpec ? &a.resSpec : nullptr,
            TemplateObject(m, kElemCtlCommand),
            templateCommand ? templateCommand : TemplateTag(m, kElemCtlCommandTag),
            TemplateObject(m, kElemCtlCommandTarget), a.hasNativeSpec ? &a.nativeSpec : nullptr,
            TemplateScript(m), I16(m, kElemRadioBarNativeOption), I16(m, kElemCtlTextStyle),
            static_cast<uint16_t>(U32(m, kElemCtlControlFlags)),
            static_cast<uint16_t>(U32(m, kElemCtlViewFlags)), ConstructionRecord(m)));
    });
}

// Answers in the same message that asked. An object that is not a view gets index 0.
uintptr_t SubViewIndexHandler(CObject* self, TMessage* message) {
    auto* manager = static_cast<CContainer*>(self);
    TempRef<TValue> given(message->LookupElement(kElemSubView));
    CObject* view = given ? given->ObjectPayload() : nullptr;
    const int32_t index =
        CObject::IsA(view, kCViewClassTag) ? manager->SubView2Index(static_cast<CView*>(view)) : 0;
    // Going through uint16_t keeps the upper bits of the payload clear; a plain widening of -1
    // would set them all.
    TValue answer(kTypeInt16, uintptr_t{static_cast<uint16_t>(index)});
    message->AddElement(kElemSubViewIndex, &answer, true);
    return 0;
}

// The inverse of the handler above; a message without an index is looked up as index 0.
uintptr_t SubViewAtIndexHandler(CObject* self, TMessage* message) {
    auto* manager = static_cast<CContainer*>(self);
    TempRef<TValue> given(message->LookupElement(kElemSubViewIndex));
    const int32_t index = given ? given->GetInt32() : 0;
    CView* view = manager->Index2SubView(index);
    TValue answer(kTypeObjectPtr, reinterpret_cast<uintptr_t>(view));
    message->AddElement(kElemSubView, &answer, true);
    return 0;
}

// The command is told the panel's target when the control acts on it.
void TellPanel(CControl* control, CCommand* command) {
    // Callers do this before they ask for the list, so the command answers with the panel's target
    // already in place.
    if (!(control->ControlFlags() & kControlPanelTarget)) return;
    if (CPanel* panel = control->Panel()) UsePanelTarget(command, panel);
}

// One option bit has the same value in both flag sets and is copied; the other has to be
// translated to the icon control's own bit.
uint16_t IconOptions(uint16_t controlFlags) {
    uint16_t options = static_cast<uint16_t>(controlFlags & kControlButtonOption);
    if (controlFlags & kControlIconOption) options |= kIconControlOption;
    return options;
}

} // namespace

// No command gives the default answer. In this kind of request itemBase carries the number of
// items, and a negative one is reported as 0.
TListCommandInfo ListCommandInfo(CCommand* command, CObject* context) {
    TListCommandInfo answer;
    if (!command) return answer;
    CCommand::TCommandInfo info;
    info.requestKind = kInfoListForm;
    command->GetInfo(context, &info);
    answer.isList = (info.kind & kCommandHasVariants) != 0;
    answer.icons = (info.kind & kInfoKindItemIcons) != 0;
    answer.count = info.itemBase > 0 ? info.itemBase : 0;
    return answer;
}

// Asks the command about one item, counted from 1. The command must not be null; each of the three
// outputs may be.
void ListItemInfo(CCommand* command, CObject* context, int16_t index, TResSpec* icon,
                  uint16_t* state, CStr* name) {
    // The command writes into these locals, so an icon or state it leaves alone reads as zero, not
    // as the caller's old value.
    TResSpec ownIcon{};
    uint16_t ownState = 0;
    TStrSpec ownName;
    CCommand::TCommandInfo info;
    info.requestKind = kInfoListForm;
    info.item = index;
    info.resource = &ownIcon;
    info.state = &ownState;
    // The name is requested only when wanted. If the command gives none, the caller's string is
    // left as it was.
    if (name) info.name = &ownName;
    command->GetInfo(context, &info);
    if (icon) *icon = ownIcon;
    if (state) *state = ownState;
    if (name && !ownName.IsEmpty()) ownName.AsString(name);
}

// The reference returned is the caller's to release, apart from the one the parent keeps. The
// position counts from 0 and sets only the place in the row; the index is the command's item.
CIconControl* MakeItemIconControl(CView* parent, CCommand* command, int16_t index,
                                  const TResSpec& icon, uint16_t options, int32_t position,
                                  Fixed top) {
    // The button stands for the item: it asks the command for the item's state and performs
    // the command with the item.
    TempRef<CIconControl> button(
        new CIconControl(parent, parent, command, nullptr, index, &icon, options, 0));
    // A button that already has a size keeps both its size and its place; only one of size zero is
    // put in the row.
    if (button->Size() == TPoint(0, 0)) {
        const Fixed side = IntToFixed(kIconButtonSide);
        button->SetLocation(TPoint(IntToFixed(kButtonColumnInset) +
                                       position * IntToFixed(kIconButtonSide + kIconButtonGap),
                                   top));
        button->SetSizeDirect(TPoint(side, side));
    }
    // It shows at once whether its item is the value.
    try {
        button->DoSetup(0);
    } catch (CException* x) {
        // Failure to set up is dropped here, so the button stays and the caller goes on with the
        // remaining items.
        x->Release();
    }
    return button.Forget();
}

// ---- the button manager ----

void CButtonManager::RegisterClass() {
    EnterControlMaker(kCButtonManagerClassTag, &MakeButtonManager);
    // Registered on this class alone, which is what lets the handlers cast their object straight
    // to a container.
    RegisterMessageMethod(&sClass, kMsgSubViewIndex, &SubViewIndexHandler);
    RegisterMessageMethod(&sClass, kMsgSubViewAtIndex, &SubViewAtIndexHandler);
}

CButtonManager::CButtonManager(const CObject* owner, CView* parent, const TRect* frame,
                               uint32_t viewTag, uint32_t layoutClass, const TResSpec* resSpec,
                               CObject* command, uint32_t commandTag, CObject* target,
                               CScript* script, const CStr* title, int16_t textStyle,
                               int16_t option, uint16_t controlFlags, uint16_t viewFlags,
                               TMessage* message)
    : CValueBox(owner, nullptr, frame, viewTag, layoutClass, resSpec, command, commandTag, target,
                script, title, textStyle, controlFlags, viewFlags, message),
      radioOption(option) {
    // The base was given a null parent, so the manager joins its parent only here, with its own
    // fields already set. No buttons exist yet.
    if (parent) parent->AddSubView(this, nullptr, 0);
}

int32_t CButtonManager::SubViewCount() {
    if (!built) BuildButtons();
    return CValueBox::SubViewCount();
}

TViewIterator* CButtonManager::SubViews(uint16_t flags, CView* start) {
    // Flag 0x2 walks just the sub-views that exist already, without setting off the making of
    // buttons.
    if (!built && !(flags & 0x2)) BuildButtons();
    return CValueBox::SubViews(flags, start);
}

void CButtonManager::BuildButtons() {
    // Marked before any button is made: adding buttons can lead back to the sub-view methods,
    // which would otherwise start a second build inside this one.
    built = 1;
    CCommand* c = Command();
    if (!c || (ControlFlags() & kControlNoButtons)) return;
    TellPanel(this, c);
    const TListCommandInfo list = ListCommandInfo(c, this);
    if (!list.isList) return;
    // Without a layout of their own the buttons stand inside the manager, below its title.
    const Fixed inset = IntToFixed(kButtonColumnInset);
    const Fixed top = Title().ByteLength() > 0 ? IntToFixed(kButtonColumnTitle) : inset;
    if (list.icons && !(ControlFlags() & kControlRadioButtonsOnly)) {
        // Counts buttons made, not items. If item 2 of 3 has no icon, item 3 takes position 1, at
        // 8 + 28 = 36 points, yet still performs the command with 3.
        int32_t made = 0;
        for (int16_t i = 1; i <= list.count; ++i) {
            TResSpec icon{};
            ListItemInfo(c, this, i, &icon, nullptr);
            if (icon.id <= 0) continue;
            // The manager holds each as its sub-view.
            TempRef<CIconControl> button(
                MakeItemIconControl(this, c, i, icon, IconOptions(ControlFlags()), made++, top));
        }
        // An icon list never falls through to radio buttons, even if none of its items had an
        // icon.
        return;
    }
    const Fixed row = IntToFixed(kButtonColumnRow);
    // Clamped because a narrow manager would give a negative width: 10 points less two insets of 8
    // is -6, which becomes 0.
    const Fixed width = std::max<Fixed>(0, Size().x - 2 * inset);
    for (int16_t i = 1; i <= list.count; ++i) {
        TempRef<CRadioButton> button(
            new CRadioButton(this, this, c, nullptr, i, kButtonTextStyle,
                             static_cast<uint16_t>(ControlFlags() & kControlButtonOption), 0));
        if (button->Size() == TPoint(0, 0)) {
            // No item is skipped here, so the item number gives the row: under a title, item 3
            // starts at 18 + 2 * 20 = 58 points.
            button->SetLocation(TPoint(inset, top + (i - 1) * row));
            button->SetSizeDirect(TPoint(width, row));
        }
        // Each button is titled by its item and shows at once whether it is the value.
        CStr name;
        ListItemInfo(c, this, i, nullptr, nullptr, &name);
        if (name.ByteLength() > 0) button->SetTitle(&name, 0);
        try {
            button->DoSetup(0);
        } catch (CException* x) {
            x->Release();
        }
    }
}

// ---- the radio bar ----

class CRadioBar::XPerform final : public ICommandPerform {
public:
    explicit XPerform(CRadioBar* b) : bar(b) {}
    // Hands out a counted reference for the two interfaces it knows and null for others.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != IID_ICommandPerform && iid != IID_IVLUnknown) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override {
        const int32_t left = --refs;
        if (left == 0) delete this;
        return left;
    }
    // Nothing once the bar is gone.
    int32_t Perform(CObject*, const TValue* value, int16_t index, uint16_t flags) override {
        return bar ? bar->PerformItem(value, index, flags) : kStatusRefused;
    }
    void GetHelpText(CObject*, const TValue*, int16_t, uint16_t, CStr*, CStr*) override {}
    // The bar calls this as it is destroyed, since others may still hold references to this
    // object.
    void Forget() { bar = nullptr; }

private:
    // Private, so that the object can end only through Release.
    ~XPerform() = default;
    // Not counted: the bar owns this object, and a counted pointer back would keep both alive for
    // good.
    CRadioBar* bar;
    // The first reference belongs to the bar, which releases it in its destructor.
    int32_t refs = 1;
};

void CRadioBar::RegisterClass() {
    EnterControlMaker(kCRadioBarClassTag, &MakeRadioBar);
}

CRadioBar::CRadioBar(const CObject* owner, CView* parent, const TRect* frame, uint32_t viewTag,
                     uint32_t layoutClass, const TResSpec* resSpec, CObject* command,
                     uint32_t commandTag, CObject* target, const TResSpec* nativeResSpec,
                     CScript* script, int16_t nativeOption, int16_t textStyle,
                     uint16_t controlFlags, uint16_t viewFlags, TMessage* message)
    : CControl(owner, nullptr, frame, viewTag, 0, nullptr, script, textStyle, controlFlags,
               viewFlags) {
    // Made before the command and the implementation, because DoAcquireInterface uses it without a
    // null check.
    perform = new XPerform(this);
    MakeCommand(command, commandTag, target, message);
    // This decides the bar's mode for good: with an implementation the platform shows the items,
    // without one the bar lays out views of its own. The layout class and its resource are used
    // only in the second case, so the base is given neither.
    impl = static_cast<IRadioBarImpl*>(ImplementationIfMade(kRadioBarImplTag, IID_IRadioBarImpl));
    if (impl) {
        impl->Init(this, ControlFlags(), nativeOption, reinterpret_cast<uintptr_t>(nativeResSpec));
    } else {
        MakeLayoutFromClass(this, layoutClass, resSpec);
    }
    if (parent) parent->AddSubView(this, nullptr, 0);
}

CRadioBar::~CRadioBar() {
    // The implementation goes first, while the perform object can still reach the bar; after
    // Forget, late calls through it are refused.
    ReleaseImplementation(impl);
    perform->Forget();
    perform->Release();
}

IVLUnknown* CRadioBar::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == IID_ICommandPerform) {
        // The reference counted is the perform object's, not the bar's, so holding this interface
        // does not keep the bar alive.
        if (ownCount) *ownCount = false;
        perform->AddRef();
        return perform;
    }
    return CControl::DoAcquireInterface(iid, ownCount);
}

int32_t CRadioBar::PerformItem(const TValue* value, int16_t index, uint16_t flags) {
    CCommand* c = Command();
    if (!c) return 0;
    // The holder takes over a reference without adding one, so the AddRef that follows supplies
    // it. Together they keep the bar alive if performing the command removes it from its window.
    TempRef<CRadioBar> hold(this);
    AddRef();
    return c->Perform(this, value, index, flags);
}

// Brings the items in line with the command. Unless forced, an unchanged count is taken to mean
// unchanged items, which keeps the call in Setup cheap.
void CRadioBar::RebuildItems(bool forced) {
    CCommand* c = Command();
    const TListCommandInfo list =
        c ? (TellPanel(this, c), ListCommandInfo(c, this)) : TListCommandInfo{};
    if (list.isList && list.icons) {
        // The count is kept in 8 bits, so 300 items are cut to 255; the cast alone would make 44
        // of them.
        const int16_t n = list.count > 255 ? 255 : list.count;
        if (!forced && n == itemCount) return;
        if (impl) {
            impl->SetTarget(perform, n);
            itemCount = static_cast<uint8_t>(n);
            for (int16_t i = 1; i <= n; ++i) {
                TResSpec icon{};
                uint16_t state = 0;
                ListItemInfo(c, this, i, &icon, &state);
                // An item without an icon is still added, as null, so that the bar's numbering
                // stays in step with the command's items. The button row below leaves such items
                // out instead.
                impl->AddItem(icon.id > 0 ? &icon : nullptr);
                impl->SetItemState(i, static_cast<int16_t>(state));
            }
            return;
        }
        // The old buttons must go first, or the new ones would be added beside them.
        RemoveAllSubViews(false);
        itemCount = static_cast<uint8_t>(n);
        int32_t made = 0;
        for (int16_t i = 1; i <= n; ++i) {
            TResSpec icon{};
            ListItemInfo(c, this, i, &icon, nullptr);
            if (icon.id <= 0) continue;
            TempRef<CIconControl> button(
                MakeItemIconControl(this, c, i, icon, IconOptions(ControlFlags()), made++, 0));
        }
        return;
    }
    // Reached when there is no command or no icon list: items shown earlier are cleared once, and
    // a bar already empty is left alone.
    if (itemCount < 1) return;
    itemCount = 0;
    if (impl)
        impl->SetTarget(nullptr, 0);
    else
        RemoveAllSubViews(false);
}

void CRadioBar::Setup(uint16_t flags) {
    CControl::Setup(flags);
    // Comes before the states are sent, so that the loop below runs over the current number of
    // items.
    RebuildItems(false);
    CCommand* c = Command();
    // Only the platform's bar needs states pushed to it; icon buttons ask the command themselves.
    if (!c || !impl) return;
    SetAvailable(c->Available(this));
    for (int16_t i = 1; i <= itemCount; ++i) {
        uint16_t state = 0;
        ListItemInfo(c, this, i, nullptr, &state);
        impl->SetItemState(i, static_cast<int16_t>(state));
    }
}

int32_t CRadioBar::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropIgnoredWithNativeBar && impl) return 0;
    if (tag == kPropControlCommand || tag == kPropTargetObject) {
        // The base acts first, so that the rebuild sees the new command or target.
        const int32_t status = CControl::SetProperty(tag, value, parameter);
        // A new command forces the rebuild, since it may list as many items with different icons.
        // A new target rebuilds only if the count differs.
        if (status > 0) RebuildItems(tag == kPropControlCommand);
        return status;
    }
    return CControl::SetProperty(tag, value, parameter);
}

bool CRadioBar::HasFeature(uint32_t feature) {
    // The two answers are opposites: either the bar has buttons of its own, or the platform draws
    // its face.
    if (feature == kFeatureOwnButtons) return impl == nullptr;
    // The platform's bar draws the whole control and takes its clicks.
    if (feature == kFeatureDrawsOwnFace) return impl != nullptr;
    return CControl::HasFeature(feature);
}
