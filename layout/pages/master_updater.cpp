#include "layout/pages/master_updater.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/fixed_list.h"
#include "host/kernel/thread.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/semaphore.h"
#include "runtime/application/threads/signal.h"
#include "storage/documents/mivo_document.h"
#include "word/read_copies.h"

TClass CMasterUpdater::sClass(kCMasterUpdaterClassTag, kCThreadClassTag, 0,
                              &CMasterUpdater::RegisterClass);

namespace {

// Extension requests of the updater run even while a modal window is open, at the front.
constexpr uint16_t kExtendPostFlags = 0x30;
constexpr int8_t kUpdaterPriority = -10;

} // namespace

// Not handed to the loom yet: its first request does that, when the program has one.
// The signal starts fired: nothing is to be done until the first request.
CMasterUpdater::CMasterUpdater(CPages* owner)
    : CThread(nullptr, kUpdaterPriority, 0), layout(owner) {
    work = new CSignal();
    SetPending(false);
}

CMasterUpdater::~CMasterUpdater() {
    Kill();
    work->Release();
}

void CMasterUpdater::DropWork() {
    for (CObject* chain : chainUpdaters)
        chain->Release();
    chainUpdaters.clear();
    for (TMessage* message : whenDone)
        message->Release();
    whenDone.clear();
    pendingBits = 0;
}

void CMasterUpdater::Kill() {
    // A pass running on the loom ends first (its thread takes the kill at its next yield), so
    // that the work it uses is not taken from under it.
    if (!IsCurrentThread() && Loom() && LifeState() != kThreadEnded) {
        SetPending(true);
        CThread::Kill();
        // A killer that runs no loom thread cannot wait: the thread takes the kill when it
        // next runs, and a pass it was in finds its layout gone and touches nothing.
        if (HasHandle() && LifeState() != kThreadEnded) layout = nullptr;
    }
    DropWork();
    if (keptFailure) keptFailure->Release();
    keptFailure = nullptr;
    // Whoever waits for the work is woken: none is left.
    SetPending(false);
    Follow(nullptr);
    CThread::Kill();
}

bool CMasterUpdater::OnOwnThread() const {
    // What the main thread runs for the updater's thread is the updater's work too.
    return IsCurrentThread() || (gLoom && gLoom->OriginatingThread() == this) ||
           (inPass && passHost == HostCurrentThreadId());
}

void CMasterUpdater::PassHere() {
    if (pendingBits != 0) Pass();
}

void CMasterUpdater::Follow(CMasterPages* list) {
    followed = list;
}

void CMasterUpdater::SendWhenDone(TMessage* message) {
    auto* copy = new TMessage(*message);
    whenDone.push_back(copy);
}

void CMasterUpdater::Request(const TAddress*, uint16_t bits, TMessage* message, bool readCheck) {
    ShowKeptFailure();
    CMasterPages* list = layout ? layout->MasterPageList() : nullptr;
    Follow(list);
    if (!list) return;
    if (layout->VisiblePageCount() < layout->PagesTheMastersNeed()) {
        // The layout gets its pages first; the update follows when they are there.
        TMessage extend(kMsgExtendRequest, layout, 0, 0);
        PostToDispatcher(&extend, layout, nullptr, kExtendPostFlags);
        return;
    }
    // Until the pass is done the layout owes its pages the update: a save keeps that, and the
    // next opening passes again. The check a read asks for is asked again at every opening:
    // it owes nothing stored, and what its pass changes marks by its own setters.
    if (!readCheck) KeepOwed();
    pendingBits |= bits;
    // Waiters for the updater now wait until the pass is done.
    SetPending(true);
    if (bits & kUpdateFromParts) {
        TempRef<TValue> mode(message ? message->LookupElement(kElemResizeMode) : nullptr);
        for (int16_t v = 1; v <= layout->VisiblePageCount(); ++v) {
            CPage* page = layout->GetVisiblePage(v);
            CMPagePart* part = page ? page->MasterPage(false) : nullptr;
            if (part && (part->PageFlags() & kPageOwnPrint))
                page->UpdPageFromMaster(part, part, mode.Get());
        }
    }
    if (bits & kUpdateSizes) {
        const TPoint size = list->DefaultPageSize();
        if (TMessage* change = layout->PreflightPageSize(size.x, size.y, message)) {
            try {
                layout->UpdatePageSize(change, nullptr);
            } catch (...) {
                change->Release();
                throw;
            }
            change->Release();
        }
        layout->paperRect = list->PaperRect();
        TRect area;
        list->GetDefaultPrintableArea(&area);
        if (!(area == layout->printableArea)) {
            layout->printableArea = area;
            layout->Invalidate(nullptr);
        }
    }
    if (bits & kUpdateSubChains) {
        for (CObject* chain : chainUpdaters) {
            if (auto* updater = dynamic_cast<IChainUpdater*>(chain)) updater->CleanUp();
            chain->Release();
        }
        chainUpdaters.clear();
        layout->MakeMissingSlaves(list, layout->SubChains() == nullptr);
    } else {
        for (CObject* chain : chainUpdaters)
            if (auto* updater = dynamic_cast<IChainUpdater*>(chain)) updater->Reset();
    }
    if (chainUpdaters.empty()) {
        CFixedItemList* subs = layout->SubChains();
        for (int32_t i = 1; subs && i <= subs->Count(); ++i) {
            CObject* chain = TAddress(subs->At(i), 0).Object();
            TValue answer;
            if (!chain || chain->GetProperty(kPropPipeUpdater, &answer, nullptr, false) < 0)
                continue;
            if (CObject* updater = answer.AcquireObject(0)) chainUpdaters.push_back(updater);
        }
    }
    ++requests;
    // A pass under way starts again from the first page with the new bits; one the request
    // was made from (its own page work asked for more) goes on.
    if (!inPass || !OnOwnThread()) cursor = 0;
    if (!Loom() && gLoom && !inPass) gLoom->AddThread(this);
    if (Loom()) {
        work->Alert();
        return;
    }
    // No program threads (a tool, or the loom quitting): the pass runs now.
    Pass();
}

int32_t CMasterUpdater::Run() {
    for (;;) {
        if (pendingBits == 0) {
            // Those who wait for the update go on; the thread waits for the next request.
            SetPending(false);
            work->SetPending(true);
            Wait(work, kWaitInterruptible);
            continue;
        }
        work->SetPending(true);
        try {
            Pass();
        } catch (CException* e) {
            if (e->IsA(kCKillThreadExceptionClassTag)) ThrowThreadException(e);
            // A pass that failed drops its request (the next change asks again), and the user
            // hears of it once, until a pass succeeds again.
            ReportFailure(e);
            e->Release();
            Finish(true);
        }
    }
}

void CMasterUpdater::ReportFailure(CException* failure) {
    if (failureReported) return;
    // The failure is shown on the program's user thread, among the user's actions; a program
    // that dispatches no messages yet shows it once it does. Without a dispatcher, the next
    // caller on its own thread shows it: until then it is not reported, and a later failure
    // takes its place.
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (dispatcher) {
        failureReported = true;
        dispatcher->PostException(failure, nullptr);
        return;
    }
    if (!IsCurrentThread()) {
        failureReported = true;
        failure->ErrorAlert(nullptr, 0);
        return;
    }
    failure->AddRef();
    if (keptFailure) keptFailure->Release();
    keptFailure = failure;
}

void CMasterUpdater::ShowKeptFailure() {
    if (!keptFailure || IsCurrentThread()) return;
    CException* failure = keptFailure;
    keptFailure = nullptr;
    failureReported = true;
    failure->ErrorAlert(nullptr, 0);
    failure->Release();
}

void CMasterUpdater::UpdatePage(CPage* page, CMasterPages* list) {
    const uint16_t bits = pendingBits;
    // The copies the page owed their masters' texts when it was saved are taken again, and
    // only those; once the page is done it owes nothing more.
    const bool owes = page->OwesCopies();
    const TRetakingReadCopies retake(page->OwedCopies());
    // A page that now follows another part was brought in line with it; the others take what
    // changed in theirs.
    if (!page->ValidateMaster(list)) {
        if (CMPagePart* part = page->MasterPage(false)) {
            if (bits & (kUpdateStart | kUpdateSizes)) page->UpdPageFromMaster(part, part, nullptr);
            if ((bits & kUpdateAll) || owes) page->UpdContentsFromMaster(part, part);
        }
    }
    if (!chainUpdaters.empty()) UpdateChainsOn(page);
    if (owes) page->SetOwedCopies({});
}

void CMasterUpdater::UpdateChainsOn(CPage* page) {
    // The sub-chains follow their master chains page after page. Contents made after the page
    // took its part have no copies of the part's containers yet: they are brought in line first.
    const TToken token(page, nullptr);
    CMivoComponent* contents = page->Contents();
    page->UpdContentsFromMaster(nullptr, page->MasterPage(false));
    for (CObject* chain : chainUpdaters)
        if (auto* updater = dynamic_cast<IChainUpdater*>(chain))
            updater->UpdatePage(&page->MasterLink(), &token, contents);
}

namespace {

// The document's semaphore, which a pass on the updater's own thread holds around the work on
// each page, so that the program's other threads find no page half updated.
CSemaphore* PassSemaphore(CPages* layout, bool own) {
    CMivoDocument* document = own ? layout->MivoDocument() : nullptr;
    if (!document) return nullptr;
    if (!document->Semaphore()) document->CreateSemaphore();
    return document->Semaphore();
}

} // namespace

CMasterUpdater::TPassEnd CMasterUpdater::StillCurrent(uint32_t finishedBefore,
                                                      CMasterPages** list) const {
    if (!layout || finishes != finishedBefore) return TPassEnd::kTaken;
    *list = layout->MasterPageList();
    return *list && *list == followed ? TPassEnd::kDone : TPassEnd::kStale;
}

void CMasterUpdater::Pass() {
    // Page work of the pass that asks again is part of it.
    if (inPass && OnOwnThread()) return;
    CMasterPages* list = layout ? layout->MasterPageList() : nullptr;
    if (!list || list != followed) {
        Finish();
        return;
    }
    // The thread's pass may be waiting between pages while a caller that cannot wait works
    // the request off here; the waiting one stops once it runs again.
    const bool outerInPass = inPass;
    const int32_t outerHost = passHost;
    inPass = true;
    passHost = HostCurrentThreadId();
    ++passes;
    const uint32_t finishedBefore = finishes;
    const bool own = IsCurrentThread();
    TPassEnd end = TPassEnd::kDone;
    try {
        for (;;) {
            cursor = 0;
            while (end == TPassEnd::kDone && cursor < layout->PageCount()) {
                ++cursor;
                {
                    // The page, the list and the work are looked at once the semaphore is
                    // held: while the pass waited for it a request may have set the cursor
                    // back, a page or the list gone, or the work been done or dropped.
                    TSemaphoreHolder hold(PassSemaphore(layout, own), 0);
                    end = StillCurrent(finishedBefore, &list);
                    if (end != TPassEnd::kDone) break;
                    CPage* page = layout->PageAt(cursor);
                    if (page && !page->Hidden()) UpdatePage(page, list);
                }
                if (own) YieldIfTimeSliceOver();
                end = StillCurrent(finishedBefore, &list);
            }
            if (end != TPassEnd::kDone) break;
            const uint32_t seen = requests;
            if (!chainUpdaters.empty()) {
                TSemaphoreHolder hold(PassSemaphore(layout, own), 0);
                end = StillCurrent(finishedBefore, &list);
                if (end != TPassEnd::kDone) break;
                for (CObject* chain : chainUpdaters)
                    if (auto* updater = dynamic_cast<IChainUpdater*>(chain)) updater->CleanUp();
            }
            // A request that came while the chains were tidied gets its pass now.
            if (requests == seen) break;
        }
    } catch (...) {
        inPass = outerInPass;
        passHost = outerHost;
        // A pass that fails here goes up to its caller without finishing the request: the
        // layout still owes its pages the update (the read's check too).
        KeepOwed();
        throw;
    }
    inPass = outerInPass;
    passHost = outerHost;
    // A failure after this one is shown again.
    if (end == TPassEnd::kDone) failureReported = false;
    if (end != TPassEnd::kTaken) Finish();
}

void CMasterUpdater::KeepOwed() {
    // A save keeps the mark (and the pages what they owe), and the next opening passes again.
    if (!layout || (layout->flags & kPagesUpdatePending)) return;
    layout->flags |= kPagesUpdatePending;
    layout->SetClusterDirty();
}

void CMasterUpdater::Finish(bool failed) {
    ++finishes;
    pendingBits = 0;
    SetPending(false);
    // The chains have taken in the pages given for their room, or a failed pass did not: either
    // way a chain that still waits asks again.
    if (layout) layout->SetRoomAwaitingPass(false);
    // After a failure the layout still owes its pages the update (the read's check too). Done,
    // it owes nothing: a layout that owed nothing stored is left as its cluster holds it.
    if (failed) {
        KeepOwed();
    } else if (layout && (layout->flags & kPagesUpdatePending)) {
        layout->flags = static_cast<uint16_t>(layout->flags & ~kPagesUpdatePending);
        layout->SetClusterDirty();
    }
    std::vector<TMessage*> send;
    send.swap(whenDone);
    for (TMessage* message : send) {
        if (CObject* receiver = message->Receiver()) receiver->Message(message);
        message->Release();
    }
}
