// The application's cautions and alerts, and the messages that show alerts and notes posted
// from other threads.
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/record_wrapper.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/numeric/platform_wrappers.h"
#include "core/strings/str.h"
#include "host/alerts/alert_log.h"
#include "host/window/headless.h"
#include "runtime/alerts/alert_scope.h"
#include "runtime/hooks/alert_windows.h"
#include "runtime/alerts/caution.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/threads/thread.h"
#include "runtime/application/threads/ui_thread.h"

#include <cstdio>

namespace {

constexpr uint32_t kElemAlertText = 0x3B017;
// Alerts posted from other threads may run while a modal window is open.
constexpr uint16_t kAlertPostFlags = 0x18;
// The message box of a caution before the loom: top-most, exclamation icon, Yes and No.
constexpr uint32_t kCautionBoxStyle = 0x40034;

IAlertWindows* sAlertWindows = nullptr;

bool ProgramQuits() {
    return gLoom && gLoom->QuitState() >= kLoomQuitRequested;
}

// Messages 0x67084 and 0x67094: an alert posted from another thread, shown here.
uintptr_t PoseAlertMessage(CObject* self, TMessage* message) {
    const uint32_t templateId =
        message->MessageTag() == kMsgPoseAlert ? kNoteAlertTemplate : kNoteAlertLargeTemplate;
    CStr* text = nullptr;
    if (TValue* element = message->LookupParameter(kElemAlertText)) {
        text = element->AcquireStr();
        element->Release();
    }
    try {
        static_cast<CApplication*>(self)->PoseAlert(templateId, text, self, false);
    } catch (...) {
        if (text) text->Release();
        throw;
    }
    if (text) text->Release();
    return 0;
}

// Message 0x670E4: a note collected on another thread, shown here.
uintptr_t ShowNoteAlertMessage(CObject*, TMessage* message) {
    TValue* element = message->LookupParameter(kElemAlertText);
    if (!element) return 0;
    TNoteAlert note;
    if (element->typeId == kNoteAlertValueType && element->payload)
        note = *reinterpret_cast<const TNoteAlert*>(element->payload);
    element->Release();
    note.ShowAlert();
    return 0;
}

// A caution shown on the main thread for whichever thread asked.
struct TCautionCall {
    IAlertWindows* windows;
    uint32_t templateId;
    CObject* data;
    const CStr* text;
    const CStr* first;
    const CStr* second;
    bool secondIsDefault;
};

uintptr_t ShowCautionOnMainThread(uintptr_t argument) {
    const auto& c = *reinterpret_cast<const TCautionCall*>(argument);
    c.windows->ShowCaution(c.templateId, c.data, *c.text, *c.first, *c.second, c.secondIsDefault);
    return 0;
}

} // namespace

void RequestForeground() {
    CThread* thread = gLoom ? gLoom->ThisThread() : nullptr;
    if (!thread) return;
    if (thread->IsA(kCUIThreadClassTag))
        thread->RequestUser(static_cast<uint32_t>(-1), 0);
    else // a thread that cannot take requests for the user waits for the front all the same
        WaitForTheFront(gLoom);
}

IAlertWindows* SetAlertWindows(IAlertWindows* windows) {
    IAlertWindows* before = sAlertWindows;
    sAlertWindows = windows;
    return before;
}

IAlertWindows* AlertWindows() {
    return sAlertWindows;
}

void RegisterApplicationAlertMessages(TClass* cls) {
    for (const uint32_t tag : {kMsgPoseLargeAlert, kMsgPoseAlert})
        CObject::RegisterMessageMethod(cls, tag, &PoseAlertMessage);
    CObject::RegisterMessageMethod(cls, kMsgShowNoteAlert, &ShowNoteAlertMessage);
}

void CApplication::PoseAlert(uint32_t templateId, const CStr* text, CObject* owner,
                             bool asynchronous) {
    if (ProgramQuits()) return;
    if (asynchronous && msgDispatcher) {
        auto* message = new TMessage(
            templateId == kNoteAlertTemplate ? kMsgPoseAlert : kMsgPoseLargeAlert, this);
        try {
            if (text) {
                TValue copy;
                CStr* own = CStr::Create(*text);
                copy.Set(own, kCStrClassTag);
                own->Release();
                message->AddElement(kElemAlertText, &copy, true);
            }
            msgDispatcher->PostMessage(message, this, nullptr, kAlertPostFlags);
        } catch (...) {
            message->Release();
            throw;
        }
        message->Release();
        return;
    }
    RequestForeground();
    // Headless a window shows nowhere: the text is a line on standard error.
    if (text && (!sAlertWindows || HostWindowsAreHeadless()))
        std::fprintf(stderr, "%s\n", text->ToUTF8().c_str());
    if (!sAlertWindows) return;
    // Windows are made and posed on the main thread only, as cautions are.
    IAlertWindows* windows = sAlertWindows;
    RunOnMainThread([&] { windows->ShowAlert(templateId, text, owner); });
}

void CApplication::CautionUser(int16_t list, int32_t n, CDomain* domain, TRecord* record,
                               CObject* object, TToken* token) {
    TCaution caution;
    if (!caution.Load(list, n, domain)) return;
    if (caution.Flags() & kCautionSilent) return;
    CStr text(caution.Text());
    text.ProcessParams(record, object, token, 0);
    TProgressHidden hidden;
    if (!(caution.Flags() & kCautionNoBeep)) VHBeep();
    if (HostWindowsAreHeadless()) std::fprintf(stderr, "%s\n", text.ToUTF8().c_str());
    CThread* thread = gLoom ? gLoom->ThisThread() : nullptr;
    if (thread && sAlertWindows) {
        RequestForeground();
        const uint32_t templateId =
            (caution.Flags() & kCautionLargeWindow) ? kCautionLargeTemplate : kCautionTemplate;
        CObject* data = object;
        TSafeObjPtr wrapper;
        if (record) {
            auto* w = new CRecordWrapper(nullptr, object, nullptr, record, nullptr, 0);
            wrapper = w;
            data = w;
        }
        TCautionCall call{sAlertWindows,
                          templateId,
                          data,
                          &text,
                          &caution.FirstButton(),
                          &caution.SecondButton(),
                          (caution.Flags() & kCautionSecondIsDefault) != 0};
        // Windows are made and posed on the main thread only; a cancel comes back here.
        RunOnMainThread(&ShowCautionOnMainThread, reinterpret_cast<uintptr_t>(&call));
        return;
    }
    // Without windows: the host's message box, whose No cancels.
    if (HostMessageBox(0, text.ToUTF8(), "", kCautionBoxStyle) == kIDNo) Cancel();
}
