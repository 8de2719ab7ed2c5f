// Stand-ins for what the runtime installs into the foundation: an application that records
// alerts and keeps its own notification queue, and actor links that the test sets by hand.
// Each installs itself for its lifetime and puts back what was installed before.
#pragma once

#include "core/kernel/actor_links.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "core/strings/str.h"

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

class TTestApplication : public IApplicationHooks {
public:
    TTestApplication() : previous(gApplicationHooks), object(new CObject) {
        gApplicationHooks = this;
    }
    ~TTestApplication() {
        for (const TEntry& e : queue)
            Drop(e);
        gApplicationHooks = previous;
        object->Release();
    }
    TTestApplication(const TTestApplication&) = delete;
    TTestApplication& operator=(const TTestApplication&) = delete;

    CObject* Application() override { return object; }
    int AlertLevel() override { return kDefaultAlertLevel; }
    int32_t GetPropertyPreference(uint32_t, TValue*) override { return kStatusNoPreferences; }
    void PoseAlert(uint32_t alertId, const CStr* text, CObject*, bool) override {
        alerts.push_back({alertId, text ? text->ToUTF8() : ""});
    }
    void SetWhyInfo(CException* exception, TMessage*) override { whyException = exception; }
    void PostNotification(TMessage* message, CObject* receiver) override {
        if (!message || !CObject::TestZombie(receiver)) return;
        auto* copy = new TMessage(*message);
        if (copy->Sender()) copy->Sender()->ZombieHold();
        receiver->ZombieHold();
        queue.push_back({copy, copy->Sender(), receiver});
    }
    void RemoveNotis(CObject* sender, CObject* receiver) override {
        for (size_t i = 0; i < queue.size();) {
            const TEntry e = queue[i];
            if ((sender && e.sender == sender) || (receiver && e.receiver == receiver)) {
                queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(i));
                Drop(e);
            } else {
                ++i;
            }
        }
    }

    // Delivers the queue in order to the receivers still alive; answers how many.
    int32_t DeliverNotifications() {
        int32_t delivered = 0;
        while (!queue.empty()) {
            const TEntry e = queue.front();
            queue.pop_front();
            if (CObject::TestZombie(e.receiver)) {
                e.message->SetReceiver(e.receiver);
                try {
                    e.receiver->Message(e.message);
                } catch (CException* x) {
                    x->Release();
                }
                ++delivered;
            }
            Drop(e);
        }
        return delivered;
    }

    std::vector<std::pair<uint32_t, std::string>> alerts;
    CException* whyException = nullptr; // the last one given, not held

private:
    struct TEntry {
        TMessage* message;
        CObject* sender;   // zombie-held
        CObject* receiver; // zombie-held
    };
    static void Drop(const TEntry& e) {
        delete e.message;
        CObject::ZombieFree(e.sender);
        CObject::ZombieFree(e.receiver);
    }
    IApplicationHooks* previous;
    CObject* object;
    std::deque<TEntry> queue;
};

// Behaviour chains and next handlers kept in maps; the objects that use them carry the
// kObjHasBehaviors or kObjActor flag.
class TTestActorLinks final : public IActorLinks {
public:
    TTestActorLinks() : previous(gActorLinks) { gActorLinks = this; }
    ~TTestActorLinks() { gActorLinks = previous; }
    TTestActorLinks(const TTestActorLinks&) = delete;
    TTestActorLinks& operator=(const TTestActorLinks&) = delete;

    CObject* FirstBehavior(CObject* actor) const override { return Find(firstBehavior, actor); }
    CObject* NextBehavior(CObject* behavior) const override { return Find(nextBehavior, behavior); }
    CObject* NextHandler(CObject* actor) const override { return Find(nextHandler, actor); }

    std::map<CObject*, CObject*> firstBehavior, nextBehavior, nextHandler;

private:
    static CObject* Find(const std::map<CObject*, CObject*>& links, CObject* from) {
        const auto found = links.find(from);
        return found == links.end() ? nullptr : found->second;
    }
    const IActorLinks* previous;
};
