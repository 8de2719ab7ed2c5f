#include "runtime/application.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/numeric/platform_wrappers.h"
#include "core/strings/str.h"
#include "runtime/mivo_module.h"

#include <cstdio>
#include <deque>

CApplication* gApplication = nullptr;
uint8_t CApplication::sModifiers = 0;

TClass CApplication::sClass(ClassId(206), kCActorClassTag, 0, &CApplication::RegisterClass);

namespace {

// The foundation's way to the application object, whichever exists now.
class XApplicationHooks final : public IApplicationHooks {
public:
    CObject* Application() override { return gApplication; }
    int AlertLevel() override {
        return gApplication ? gApplication->AlertLevel() : kDefaultAlertLevel;
    }
    int32_t GetPropertyPreference(uint32_t property, TValue* into) override {
        return gApplication ? gApplication->GetPropertyPreference(property, into)
                            : kStatusNoPreferences;
    }
    void PoseAlert(uint32_t alertId, const CStr* text, CObject* context, bool flag) override {
        if (gApplication) gApplication->PoseAlert(alertId, text, context, flag);
    }
    void SetWhyInfo(CException* exception, TMessage* message) override {
        if (gApplication) gApplication->SetWhyInfo(exception, message);
    }
    void PostNotification(TMessage* message, CObject* receiver) override {
        if (gApplication) gApplication->PostNotification(message, receiver);
    }
    void RemoveNotis(CObject* sender, CObject* receiver) override {
        if (gApplication) gApplication->RemoveNotis(sender, receiver);
    }
};

void NoteModifiers(uint8_t modifiers) {
    CApplication::sModifiers = modifiers;
}

XApplicationHooks sApplicationHooks;

// Installed when the library is loaded, before any application is made.
struct TInstallApplicationHooks {
    TInstallApplicationHooks() {
        gApplicationHooks = &sApplicationHooks;
        gModifierStateNoted = &NoteModifiers;
    }
} sInstallApplicationHooks;

} // namespace

CApplication::CApplication() {
    gApplication = this;
}

struct CApplication::TNotificationQueue {
    struct TEntry {
        TMessage* message;
        CObject* sender;   // zombie-held
        CObject* receiver; // zombie-held
    };
    std::deque<TEntry> entries;

    static void Drop(const TEntry& e) {
        delete e.message;
        CObject::ZombieFree(e.sender);
        CObject::ZombieFree(e.receiver);
    }
};

struct CApplication::TPostedQueue {
    struct TEntry {
        TMessage* message;
        CObject* receiver; // zombie-held; null for the application
        uint16_t flags;
    };
    std::deque<TEntry> entries;

    static void Drop(const TEntry& e) {
        delete e.message;
        CObject::ZombieFree(e.receiver);
    }
};

CApplication::~CApplication() {
    if (posted) {
        for (const auto& e : posted->entries)
            TPostedQueue::Drop(e);
        delete posted;
        posted = nullptr;
    }
    if (notifications) {
        for (const auto& e : notifications->entries)
            TNotificationQueue::Drop(e);
        delete notifications;
        notifications = nullptr;
    }
    DropWhyInfo();
    while (!modules.empty()) {
        CMivoModule* m = modules.back();
        modules.pop_back();
        m->Release();
    }
    if (gApplication == this) gApplication = nullptr;
}

void CApplication::AddModule(CMivoModule* module) {
    if (!module) return;
    module->AddRef();
    modules.push_back(module);
}

void CApplication::RemoveModule(CMivoModule* module) {
    for (auto it = modules.begin(); it != modules.end(); ++it) {
        if (*it != module) continue;
        modules.erase(it);
        module->Release();
        return;
    }
}

int CApplication::AlertLevel() {
    if (alertLevel < 0) alertLevel = kDefaultAlertLevel;
    return alertLevel;
}

int32_t CApplication::GetPropertyPreference(uint32_t, TValue*) {
    return kStatusNoPreferences;
}

void CApplication::PoseAlert(uint32_t, const CStr* text, CObject*, bool) {
    if (text) std::fprintf(stderr, "%s\n", text->ToUTF8().c_str());
}

void CApplication::DropWhyInfo() {
    if (whyException) whyException->Release();
    if (whyMessage) whyMessage->Release();
    CObject::ZombieFree(whyReceiver);
    whyException = nullptr;
    whyMessage = nullptr;
    whyReceiver = nullptr;
}

void CApplication::SetWhyInfo(CException* exception, TMessage* message) {
    DropWhyInfo();
    if (!exception || exception->IsA(kCCancelExceptionClassTag)) return;
    exception->AddRef();
    whyException = exception;
    if (message) {
        whyMessage = new TMessage(*message);
        whyReceiver = message->Receiver();
        if (whyReceiver) whyReceiver->ZombieHold();
    }
    Changed(kNoticeWhyInfo, false);
}

void CApplication::PostNotification(TMessage* message, CObject* receiver) {
    if (!message || !CObject::TestZombie(receiver)) return;
    if (!notifications) notifications = new TNotificationQueue;
    auto* copy = new TMessage(*message);
    CObject* sender = copy->Sender();
    if (sender) sender->ZombieHold();
    receiver->ZombieHold();
    notifications->entries.push_back({copy, sender, receiver});
}

void CApplication::RemoveNotis(CObject* sender, CObject* receiver) {
    if (!notifications || (!sender && !receiver)) return;
    auto& entries = notifications->entries;
    for (size_t i = 0; i < entries.size();) {
        const auto e = entries[i];
        if ((sender && e.sender == sender) || (receiver && e.receiver == receiver)) {
            entries.erase(entries.begin() + static_cast<ptrdiff_t>(i));
            TNotificationQueue::Drop(e);
        } else {
            ++i;
        }
    }
}

int32_t CApplication::DeliverNotifications() {
    int32_t delivered = 0;
    while (notifications && !notifications->entries.empty()) {
        const auto e = notifications->entries.front();
        notifications->entries.pop_front();
        if (CObject::TestZombie(e.receiver)) {
            e.message->SetReceiver(e.receiver);
            try {
                e.receiver->Message(e.message);
            } catch (CException* x) {
                x->Release(); // one receiver's failure does not stop the others
            }
            ++delivered;
        }
        TNotificationQueue::Drop(e);
    }
    return delivered;
}

void CApplication::PostMessage(TMessage* message, CObject* receiver, uint16_t postFlags) {
    if (!message) return;
    if (receiver && !CObject::TestZombie(receiver)) return;
    if (!posted) posted = new TPostedQueue;
    if (receiver) receiver->ZombieHold();
    posted->entries.push_back({new TMessage(*message), receiver, postFlags});
}

int32_t CApplication::DeliverPostedMessages() {
    int32_t delivered = 0;
    while (posted && !posted->entries.empty()) {
        const auto e = posted->entries.front();
        posted->entries.pop_front();
        CObject* receiver = e.receiver ? CObject::TestZombie(e.receiver) : this;
        if (receiver) {
            e.message->SetReceiver(receiver);
            try {
                receiver->Message(e.message);
            } catch (CException* x) {
                SetWhyInfo(x, e.message);
                x->Release();
            }
            ++delivered;
        }
        TPostedQueue::Drop(e);
    }
    return delivered;
}

int32_t CApplication::CountPostedMessages() const {
    return posted ? static_cast<int32_t>(posted->entries.size()) : 0;
}

const TMessage* CApplication::PostedMessage(int32_t index, uint16_t* postFlags) const {
    if (index < 0 || index >= CountPostedMessages()) return nullptr;
    const auto& e = posted->entries[static_cast<size_t>(index)];
    if (postFlags) *postFlags = e.flags;
    return e.message;
}

bool CApplication::PerformCommandLine(const std::u16string&) {
    return false;
}
