/*
 * Lets the user choose which components of a document count in its statistics, and holds the
 * choices back until the dialog is confirmed. RunStatSettings poses the window, and its prepare
 * callback builds a handler that reaches the document's list through the panel's target. Reads
 * with an element index look in the handler's cache first and then in the list, while writes with
 * one go only into the cache. After any answer but Cancel, the changed boxes are written to the
 * handler and a perform-delayed message sends the cache on to the components. The window must stay
 * held until then, because its aggregate keeps the handler alive.
 */
#include "desktop/windows/stat_settings_dialog.h"

#include "core/kernel/aggregation_interfaces.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/lists/ind_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "desktop/windows/modal_window.h"
#include "ui/views/controls/buttons.h"
#include "ui/views/controls/controls.h"
#include "ui/views/container.h"
#include "ui/views/panels/panel.h"
#include "ui/views/view.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <functional>
#include <string>

TClass CStatSettingsDlgHandler::sClass(kCStatSettingsDlgHandlerClassTag, kCViewBehaviorClassTag, 0,
                                       &CStatSettingsDlgHandler::RegisterClass);

namespace {

// Asked of the handler without a value: it acts on its own.
constexpr uint32_t kPropDialogFrame = 0xA081A;
// A token of an element of the edited list.
constexpr uint32_t kPropListElementToken = 0x7D11A;
// The change notice that the panel's target changed, and the message of a confirmed dialog.
constexpr uint32_t kNoticeTargetChanged = 0x91019;
constexpr uint32_t kMsgPerformDelayed = 0x71014;
// Elements of the edited list are asked for by their index.
constexpr uint32_t kTypeElementNumber = kTypeIndex;

// The step through uint32_t keeps a negative status from being sign-extended where uintptr_t has
// 64 bits: -1 becomes 0xFFFFFFFF.
uintptr_t Answer(int32_t status) {
    return static_cast<uintptr_t>(static_cast<uint32_t>(status));
}
uintptr_t HandleTargetNotice(CObject* self, TMessage* message) {
    return Answer(static_cast<CStatSettingsDlgHandler*>(self)->TargetNotice(message));
}
uintptr_t HandlePerformDelayed(CObject* self, TMessage* message) {
    return Answer(static_cast<CStatSettingsDlgHandler*>(self)->PerformDelayed(message));
}

} // namespace

void CStatSettingsDlgHandler::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CStatSettingsDlgHandler), nullptr);
    RegisterMessageMethod(&sClass, kMsgChanged, &HandleTargetNotice);
    RegisterMessageMethod(&sClass, kMsgPerformDelayed, &HandlePerformDelayed);
}

CStatSettingsDlgHandler::CStatSettingsDlgHandler(CObject* first, CObject* second)
    : CViewBehavior(first) {
    // With neither a window nor a view the constructor throws, so the other methods may use `view`
    // without a null check. RunStatSettings passes null and the window.
    if (CObject::IsA(second, kCWindowClassTag))
        view = static_cast<CView*>(second);
    else if (CObject::IsA(first, kCViewClassTag))
        view = static_cast<CView*>(first);
    else
        ThrowError(kStatusMissing);
    // Aggregated into its view when the view takes members; else on its own.
    TempRef<Sorvex::IAggregate> aggregate;
    aggregate.Attach(
        static_cast<Sorvex::IAggregate*>(view->AcquireAggregation(Sorvex::IID_IAggregate)));
    if (aggregate) {
        aggregate->AddMember(&aggregatee);
        // Kept without a count: the aggregate holds the handler as its member, and a counted
        // pointer back would keep both alive for good.
        outer = aggregate.Get();
    }
}

CStatSettingsDlgHandler::~CStatSettingsDlgHandler() {
    // The panel must forget the handler before it is gone, or its next notice would reach a dead
    // object.
    if (observed) observed->RemoveObserver(this);
    DropList();
}

IVLUnknown* CStatSettingsDlgHandler::AcquireInterface(const TGUID& iid) {
    if (outer) return outer->AcquireInterface(iid);
    return InnerAcquireInterface(iid, nullptr);
}

int32_t CStatSettingsDlgHandler::AddRef() {
    return outer ? outer->AddRef() : CObject::AddRef();
}

int32_t CStatSettingsDlgHandler::Release() {
    return outer ? outer->Release() : CObject::Release();
}

// `ownCount` tells the caller where the reference was counted: false for the notification
// interface, whose AddRef runs through the handler's and so lands on the aggregate when there is
// one, true for what CObject answers.
IVLUnknown* CStatSettingsDlgHandler::InnerAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (ownCount) *ownCount = false;
    if (iid == Sorvex::IID_IViewNotification) {
        notification.AddRef();
        return &notification;
    }
    if (ownCount) *ownCount = true;
    return CObject::AcquireInterface(iid);
}

// Null is an ordinary answer here, when the view is neither a panel nor a control; callers check
// for it and then take no list and observe nothing.
CPanel* CStatSettingsDlgHandler::FindPanel() const {
    if (CObject::IsA(view, kCPanelClassTag)) return static_cast<CPanel*>(view);
    if (CObject::IsA(view, kCControlClassTag)) return static_cast<CControl*>(view)->Panel();
    return nullptr;
}

void CStatSettingsDlgHandler::DropList() {
    if (!edited) return;
    CIndList* list = edited;
    // Cleared before the release, so that code run by the release finds no list instead of a dying
    // one.
    edited = nullptr;
    list->Release();
}

// A failure leaves the former list in `edited`, which is why TargetNotice drops it itself. On
// success the new reference is in hand before the old one goes, so getting the same list again
// cannot free it in between.
bool CStatSettingsDlgHandler::TakeList() {
    CPanel* panel = FindPanel();
    if (!panel) return false;
    panel->GetPanelTarget(&panelTarget);
    TValue answer;
    if (panelTarget.GetProperty(kPropStatisticsList, &answer) < 0) return false;
    CObject* list = answer.AcquireObject(kCIndListClassTag);
    if (!list) return false;
    DropList();
    edited = static_cast<CIndList*>(list);
    return true;
}

void CStatSettingsDlgHandler::VisibilityWillChange(bool visible) {
    CPanel* panel = FindPanel();
    if (!panel) return;
    if (!visible) {
        if (observed) observed->RemoveObserver(this);
        observed = nullptr;
        return;
    }
    if (observed != panel) {
        if (observed) observed->RemoveObserver(this);
        panel->AddObserver(this);
        observed = panel;
    }
    // A list taken at an earlier show is kept: hiding ends only the observation, and showing again
    // does not add the delayed command a second time.
    if (edited) return;
    if (!TakeList()) return;
    Changed(0, false);
    panel->AddDelayedCommand(this);
}

int32_t CStatSettingsDlgHandler::TargetNotice(TMessage* message) {
    TempRef<TValue> which(message->LookupElement(kElemDirectObject));
    if (!which || static_cast<uint32_t>(which->payload) != kNoticeTargetChanged)
        return kStatusPassToBase;
    // When the new target has no list, the old one must not receive the edits: it is dropped and
    // the panel's delayed command is withdrawn.
    if (!TakeList()) {
        DropList();
        if (CPanel* panel = FindPanel()) panel->RemoveDelayedCommand(this);
    }
    Changed(kPropStatisticsList, false);
    return 0;
}

// Sends the cached edits on through the tokens of the real list. An element that no longer yields
// a token is skipped and the rest are still written. The cache is emptied at the end, so a second
// message writes nothing.
int32_t CStatSettingsDlgHandler::PerformDelayed(TMessage*) {
    if (!edited) return 0;
    for (const TEdit& edit : cache) {
        TValue number(kTypeElementNumber, static_cast<uint32_t>(edit.element));
        TValue answer;
        if (edited->GetProperty(kPropListElementToken, &answer, &number, false) < 0) continue;
        const TToken* token = TToken::Verify(&answer);
        if (!token || !token->Object()) continue;
        token->SetProperty(edit.tag, edit.value.get(), 0);
    }
    cache.clear();
    return 0;
}

int32_t CStatSettingsDlgHandler::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                             bool flag) {
    if (tag == kPropDialogFrame) return 0;
    if (!edited) return CBehavior::GetProperty(tag, out, parameter, flag);
    if (!parameter) {
        if (tag == kPropStatisticsList) {
            // Answers the handler in place of the real list, so that whoever asks the dialog for
            // the list reads through the cache and sees edits not yet written.
            if (out) out->Set(this, kCStatSettingsDlgHandlerClassTag);
            return 0;
        }
        return edited->GetProperty(tag, out, nullptr, flag);
    }
    const auto element = static_cast<int32_t>(parameter->payload);
    if (tag == kPropListElementToken) {
        if (out) {
            TValue copy;
            copy.Set(const_cast<TValue*>(parameter), true);
            // The token names this handler and the element's index, not the component in the real
            // list.
            TToken token(this, &copy);
            out->AddToList(&token, true, true);
        }
        return 0;
    }
    // A cached edit hides the component's own value; without one the question goes on to the list,
    // with the index rebuilt from the payload alone.
    for (const TEdit& edit : cache)
        if (edit.element == element && edit.tag == tag) {
            if (out) out->Set(edit.value.get(), true);
            return 0;
        }
    const TValue index(kTypeElementNumber, static_cast<uint32_t>(element));
    return edited->GetProperty(tag, out, &index, flag);
}

// With an element index the value is only cached and the component stays as it was, though the
// answer is already kStatusFlagChanged. Without an index the write goes straight to the list. A
// null value is cached as an empty one.
int32_t CStatSettingsDlgHandler::SetProperty(uint32_t tag, const TValue* value,
                                             const TValue* parameter) {
    if (!parameter) {
        if (edited) return edited->SetProperty(tag, value, nullptr);
        return CBehavior::SetProperty(tag, value, parameter);
    }
    const auto element = static_cast<int32_t>(parameter->payload);
    auto copy = std::make_unique<TValue>();
    if (value) copy->Set(const_cast<TValue*>(value), true);
    // A repeated edit replaces the earlier one, so the cache holds at most one entry for an
    // element and tag, and the last value wins.
    for (TEdit& edit : cache)
        if (edit.element == element && edit.tag == tag) {
            edit.value = std::move(copy);
            return kStatusFlagChanged;
        }
    cache.push_back(TEdit{element, tag, std::move(copy)});
    return kStatusFlagChanged;
}

namespace {

// The window's texts ('Str#' 917): its title and its label; the label's view, the check boxes
// (one a component, in order) and how many there are.
constexpr int16_t kStatTexts = 917;
constexpr int32_t kTextStatTitle = 14;
constexpr int32_t kTextStatLabel = 15;
constexpr int32_t kTextStatNone = 16;
constexpr uint32_t kViewStatLabel = 0x1451297;
constexpr uint32_t kViewFirstBox = 0x1451307;
// Box i, counted from 0, has the tag kViewFirstBox + i * kViewBoxStep: the third box is 0x1451327
// and stands for element 3.
constexpr uint32_t kViewBoxStep = 0x10;
constexpr int32_t kBoxCount = 8;

CStr Text(int32_t entry) {
    CStr text;
    ResGetString(entry, kStatTexts, nullptr, &text);
    return text;
}

// A failed read, an empty answer and a value that is no boolean count as false, so such a
// component simply shows an empty box.
bool ElementBoolean(CObject* of, uint32_t tag, int32_t element) {
    TValue number(kTypeElementNumber, static_cast<uint32_t>(element));
    TValue answer;
    if (of->GetProperty(tag, &answer, &number, false) < 0 || answer.IsEmpty()) return false;
    try {
        return answer.GetBoolean();
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

} // namespace

void RunStatSettings(CObject* document) {
    if (!document) return;
    TempRef<CObject> heldDocument(document);
    // Supplies the reference that `heldDocument` gives back at the end; the document thus outlives
    // the dialog.
    document->AddRef();
    TempRef<CWindow> held; // the window, whose aggregate holds the handler
    CStatSettingsDlgHandler* handler = nullptr;
    TRecord answers;
    int32_t shown = 0;
    const std::function<void(CWindow*)> prepare = [&](CWindow* window) {
        window->SetTitle(Text(kTextStatTitle));
        window->AddRef();
        held.Attach(window);
        // The target has to be set before the handler is told it is visible, since TakeList asks
        // that target for the list.
        window->SetTargetAndMessage(document, 0, 0);
        handler = new CStatSettingsDlgHandler(nullptr, window);
        handler->AddTo(window);
        handler->Release(); // the window holds it
        handler->VisibilityWillChange(true);
        // The edits go to the components once the answers are read, after the window ended.
        window->RemoveDelayedCommand(handler);
        CIndList* list = handler->EditedList();
        // With 3 components, boxes 4 to 8 are removed below; with 11, only the first 8 get a box
        // and the others are never touched.
        shown = list ? std::min<int32_t>(list->Count(), kBoxCount) : 0;
        CView* label = window->FindSubViewWithTag(kViewStatLabel, nullptr, 0);
        if (label && label->IsA(kCStaticTextClassTag))
            static_cast<CStaticText*>(label)->SetText(Text(shown ? kTextStatLabel : kTextStatNone));
        for (int32_t i = 0; i < kBoxCount; ++i) {
            const uint32_t tag = kViewFirstBox + kViewBoxStep * static_cast<uint32_t>(i);
            CView* box = window->FindSubViewWithTag(tag, nullptr, 0);
            if (!box) continue;
            if (i >= shown) {
                // Boxes not needed leave the window before it shows.
                if (CView* above = box->SuperView()) above->RemoveSubView(box, kRemoveForDisposal);
                continue;
            }
            // Elements count from 1 and boxes from 0, hence the i + 1 here and in the loop after
            // the dialog.
            TValue number(kTypeElementNumber, static_cast<uint32_t>(i + 1));
            TValue name;
            CStr title;
            if (list->GetProperty(kPropElementValue, &name, &number, false) >= 0) {
                TempRef<CStr> text(name.AcquireStr());
                if (text) title = *text.Get();
            }
            if (box->IsA(kCControlClassTag)) static_cast<CControl*>(box)->SetTitle(title);
            // Presets the box with the present state, so a box the user leaves alone compares
            // equal afterwards.
            const TValue on(kTypeBoolean,
                            ElementBoolean(handler, kPropCountsInStatistics, i + 1) ? 1u : 0u);
            answers.SetElement(tag, const_cast<TValue*>(&on), true);
        }
    };
    const int32_t answer =
        AskWithWindow(kStatisticsSettingsWindow, nullptr, document, &answers, nullptr, &prepare);
    // `handler` is still null when prepare never ran, and then there is nothing to write.
    if (!handler || answer == kModalCancelAnswer) return;
    for (int32_t i = 0; i < shown; ++i) {
        const uint32_t tag = kViewFirstBox + kViewBoxStep * static_cast<uint32_t>(i);
        TempRef<TValue> value(answers.LookupElement(tag));
        const bool on = value && !value->IsEmpty() && value->GetBoolean();
        // Only boxes that differ from the present state become edits; a missing or empty answer
        // counts as off.
        if (on == ElementBoolean(handler, kPropCountsInStatistics, i + 1)) continue;
        const TValue number(kTypeElementNumber, static_cast<uint32_t>(i + 1));
        const TValue set(kTypeBoolean, on ? 1u : 0u);
        handler->SetProperty(kPropCountsInStatistics, &set, &number);
    }
    // Sent by hand because prepare took the delayed command off the window; `held` still keeps the
    // handler alive here.
    TMessage perform(kMsgPerformDelayed, handler);
    handler->Message(&perform);
}
