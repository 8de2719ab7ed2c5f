#include "storage/documents/style_change_notifier.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/value.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/semaphore.h"
#include "storage/documents/mivo_document.h"

namespace {

constexpr int8_t kStyleNotifierPriority = -10;
constexpr uint32_t kParamStyleKind = 0x3B017;

} // namespace

TClass CStyleChgNotifier::sClass(kCStyleChgNotifierClassTag, kCThreadClassTag, 0,
                                 &CStyleChgNotifier::RegisterClass);

CStyleChgNotifier::CStyleChgNotifier(CMivoDocument* d)
    : CThread(nullptr, kStyleNotifierPriority, 0), document(d) {
    // The document may go before the thread first runs: it is held as a zombie.
    if (document) document->ZombieHold();
}

CStyleChgNotifier::~CStyleChgNotifier() {
    Finish();
}

void CStyleChgNotifier::Finish() {
    CMivoDocument* d = document;
    if (!d) return;
    document = nullptr;
    if (CObject::TestZombie(d)) {
        d->ClearPendingStyleKinds();
        d->ForgetStyleNotifier(this);
    }
    CObject::ZombieFree(d);
}

int32_t CStyleChgNotifier::Run() {
    try {
        Walk();
    } catch (...) {
        Finish(); // a kill ends the walk too
        throw;
    }
    Finish();
    return 0;
}

void CStyleChgNotifier::Walk() {
    CMivoDocument* d = document;
    TOwnerSemaphoreHolder holder;
    // A document that is closing lets go of its components' lists while it still lives: the
    // walk stops with the close, not only with the document's end.
    auto alive = [&] { return d && CObject::TestZombie(d) && !d->AboutToBeClosed(); };
    // The owner semaphore must still be bound to the document.
    auto hold = [&] {
        if (!holder.SetOwner(d, 0)) return false;
        CSemaphore* s = holder.Semaphore();
        return s && s->IsA(kCOwnerSemaphoreClassTag) &&
               static_cast<COwnerSemaphore*>(s)->Owner() == d;
    };
    if (!alive() || !hold()) return;
    while (position < d->StyleNoticeReceiverCount()) {
        CObject* component = d->AcquireStyleNoticeReceiver(position++);
        // The count is read again for every kind: kinds queued meanwhile come too. A document
        // that went or began to close meanwhile hears no more.
        for (size_t k = 0; component && alive() && k < d->PendingStyleKinds().size(); ++k) {
            TMessage message(kMsgStyleChanged, this);
            TValue kind(kTypeTag, d->PendingStyleKinds()[k]);
            message.AddElement(kParamStyleKind, &kind, true);
            try {
                component->Message(&message);
            } catch (CException* e) {
                e->Release(); // a failing component does not stop the walk
            }
        }
        if (component) component->Release();
        holder.SetOwner(nullptr, 0);
        YieldIfTimeSliceOver();
        if (!alive() || !hold()) return;
    }
}
