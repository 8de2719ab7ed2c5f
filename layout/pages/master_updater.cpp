#include "layout/pages/master_updater.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/fixed_list.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"

#include <algorithm>

TClass CMasterUpdater::sClass(kCMasterUpdaterClassTag, kCThreadClassTag, 0,
                              &CMasterUpdater::RegisterClass);

namespace {

// Extension requests of the updater run even while a modal window is open, at the front.
constexpr uint16_t kExtendPostFlags = 0x30;
constexpr int8_t kUpdaterPriority = -10;

} // namespace

// Not handed to the loom yet: the passes run on the thread that gives the requests.
// The signal starts fired: nothing is to be done until the first request.
CMasterUpdater::CMasterUpdater(CPages* owner)
    : CThread(nullptr, kUpdaterPriority, 0), layout(owner) {
    SetPending(false);
}

CMasterUpdater::~CMasterUpdater() {
    Kill();
}

void CMasterUpdater::Kill() {
    for (CObject* chain : chainUpdaters)
        chain->Release();
    chainUpdaters.clear();
    for (TMessage* message : whenDone)
        message->Release();
    whenDone.clear();
    pendingBits = 0;
    // Whoever waits for the work is woken: none is left.
    SetPending(false);
    Follow(nullptr);
    CThread::Kill();
}

void CMasterUpdater::Follow(CMasterPages* list) {
    followed = list;
}

void CMasterUpdater::SendWhenDone(TMessage* message) {
    auto* copy = new TMessage(*message);
    whenDone.push_back(copy);
}

void CMasterUpdater::Request(const TAddress*, uint16_t bits, TMessage* message) {
    CMasterPages* list = layout ? layout->MasterPageList() : nullptr;
    Follow(list);
    if (!list) return;
    list->ComputeRuleCounts();
    const int need = std::max(1, list->FirstPageCount() + list->LastPageCount());
    if (layout->VisiblePageCount() < need) {
        // The layout gets its pages first; the update follows when they are there.
        TMessage extend(kMsgExtendRequest, layout, 0, 0);
        PostToDispatcher(&extend, layout, nullptr, kExtendPostFlags);
        return;
    }
    layout->flags |= kPagesUpdatePending;
    layout->SetClusterDirty();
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
    Pass();
}

void CMasterUpdater::Pass() {
    CMasterPages* list = layout->MasterPageList();
    if (!list || list != followed || inPass) return;
    inPass = true;
    ++passes;
    const uint16_t bits = pendingBits;
    try {
        for (int32_t i = 1; i <= layout->PageCount(); ++i) {
            CPage* page = layout->PageAt(i);
            if (!page || page->Hidden()) continue;
            // A page that now follows another part was brought in line with it; the others
            // take what changed in theirs.
            if (page->ValidateMaster(list)) continue;
            CMPagePart* part = page->MasterPage(false);
            if (!part) continue;
            if (bits & (kUpdateStart | kUpdateSizes)) page->UpdPageFromMaster(part, part, nullptr);
            if (bits & kUpdateAll) page->UpdContentsFromMaster(part, part);
        }
        // The sub-chains follow their master chains page after page.
        if (!chainUpdaters.empty()) {
            for (int32_t i = 1; i <= layout->PageCount(); ++i) {
                CPage* page = layout->PageAt(i);
                if (!page || page->Hidden()) continue;
                const TToken token(page, nullptr);
                // Contents made after the page took its part have no copies of the part's
                // containers yet: they are brought in line first.
                CMivoComponent* contents = page->Contents();
                page->UpdContentsFromMaster(nullptr, page->MasterPage(false));
                for (CObject* chain : chainUpdaters)
                    if (auto* updater = dynamic_cast<IChainUpdater*>(chain))
                        updater->UpdatePage(&page->MasterLink(), &token, contents);
            }
            for (CObject* chain : chainUpdaters)
                if (auto* updater = dynamic_cast<IChainUpdater*>(chain)) updater->CleanUp();
        }
    } catch (...) {
        inPass = false;
        throw;
    }
    inPass = false;
    pendingBits = 0;
    SetPending(false);
    layout->flags = static_cast<uint16_t>(layout->flags & ~kPagesUpdatePending);
    layout->SetClusterDirty();
    std::vector<TMessage*> send;
    send.swap(whenDone);
    for (TMessage* message : send) {
        if (CObject* receiver = message->Receiver()) receiver->Message(message);
        message->Release();
    }
}
