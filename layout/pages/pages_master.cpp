// A layout and its master-page list: attaching and detaching, the sub-chains the layout keeps
// of the master chains, the requests it gives its master-page updater, and waiting for it.
#include "calc/calculator/calc_interface.h"
#include "core/collections/property_dict.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/fixed_list.h"
#include "core/lists/list_iterator.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/master_updater.h"
#include "layout/pages/page.h"
#include "layout/pages/pages_undoer.h"
#include "print/driver/print_driver.h"
#include "layout/pages/pages.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/semaphore.h"
#include "runtime/application/threads/thread.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "storage/documents/mivo_document.h"
#include "word/read_copies.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t kMsgMasterPagesChangedHandler = 0x014B7810;
constexpr uint32_t kMsgSynchronizeHandler = 0x014519E0;
constexpr uint32_t kMsgCreateSlave = 0x014518D4;
constexpr uint32_t kMsgFreeSlaveTag = 0x014519A4;
constexpr uint32_t kElemWrapped = 0x01451B47;
constexpr uint32_t kTypeItemValue = 0x00047800;
constexpr uint32_t kPrintDictKeyTag = 0x01492042;
constexpr int16_t kCloneMasterPrintDict = 17;
// The address part of a page list's page-number formula.
constexpr uint32_t kPropNumberFormulaPart = 0x014B58FA;
constexpr int32_t kStatusNothingToWaitFor = static_cast<int32_t>(0x8007D018);

// Whether the calling thread holds the semaphore of the layout's document.
bool CallerHoldsSemaphore(CPages* layout) {
    CMivoDocument* document = layout->MivoDocument();
    CSemaphore* semaphore = document ? document->Semaphore() : nullptr;
    CThread* holder = semaphore ? semaphore->Holder() : nullptr;
    return holder && gLoom &&
           (holder == gLoom->OriginatingThread() || holder == gLoom->ThisThread());
}

CObject* ObjectOfItem(Sorvex::IItemRecord* item) {
    return item ? TAddress(item, 0).Object() : nullptr;
}

uintptr_t MasterPagesChangedMessage(CObject* self, TMessage* message, const TAddress* part,
                                    uint32_t bits) {
    return StatusAnswer(
        static_cast<CPages*>(self)->MasterPagesChanged(part, static_cast<uint16_t>(bits), message));
}

uintptr_t SynchronizeMessage(CObject* self, TMessage*, TValue* wrapped) {
    return StatusAnswer(static_cast<CPages*>(self)->SynchronizeWithMaster(wrapped));
}

uintptr_t LayoutAddSubMasterMessage(CObject* self, TMessage*, const TValue* item) {
    static_cast<CPages*>(self)->AddSubChain(ItemOfValue(item));
    return 0;
}

} // namespace

void PostToDispatcher(TMessage* message, CObject* receiver, CObject* replyTo, uint16_t flags) {
    if (!message) return;
    if (gApplication && gApplication->MsgDispatcher() && gApplication->MsgDispatcher()->Started()) {
        // The queue keeps the message it is given until a user thread runs it, long after the
        // caller's own (often a local) is gone: it gets a copy of its own.
        TempRef<TMessage> copy(new TMessage(*message));
        gApplication->MsgDispatcher()->PostMessage(copy.Get(), receiver, replyTo, flags);
        return;
    }
    if (IApplicationHooks* application = RunningApplication())
        application->PostNotification(message, receiver);
}

void CPages::RegisterMasterMessages() {
    int32_t at =
        RegisterMessageMethod(&sClass, kMsgMasterPagesChangedHandler, &MasterPagesChangedMessage);
    AddParameter(&sClass, at, kElemChangedPart, kTypeAddressPointer, kParamOptional, sizeof(void*),
                 0);
    AddParameter(&sClass, at, kElemUpdateBits, kTypeInt32, 0, 4, 0);
    at = RegisterMessageMethod(&sClass, kMsgSynchronizeHandler, &SynchronizeMessage);
    AddParameter(&sClass, at, kElemWrapped, 0x10, kParamOptional, sizeof(void*), 0);
    at = RegisterMessageMethod(&sClass, kMsgAddSubMasterHandler, &LayoutAddSubMasterMessage);
    AddParameter(&sClass, at, kElemItem, 0x10, 0, sizeof(void*), 0);
}

// ---- sub-chains ----

TIterator* CPages::Subs() {
    if (!subChains || subChains->Count() == 0) return nullptr;
    return new TListIterator(subChains);
}

void CPages::AddSubChain(Sorvex::IItemRecord* item) {
    if (!item) return;
    if (!subChains) subChains = new CFixedItemList(this, 0, 1, 0, 0, 0);
    if (subChains->Find(item, nullptr, 0, 0, 0) > 0) return;
    subChains->InsertBefore(subChains->Count() + 1, item, nullptr, true);
    SetClusterDirty();
}

void CPages::RemoveSubSlave(const RClusterItem& master) {
    if (!subChains) return;
    CObject* masterChain = const_cast<RClusterItem&>(master).operator*();
    for (int32_t i = subChains->Count(); i >= 1; --i) {
        Sorvex::IItemRecord* item = subChains->At(i);
        CObject* chain = ObjectOfItem(item);
        if (!CObject::IsA(chain, kCPipelineClassTag)) continue;
        auto* slave = dynamic_cast<IPagesChain*>(chain);
        if (!slave || ObjectOfItem(slave->MasterItem()) != masterChain) continue;
        RClusterItem cluster{RItem(item)};
        item->AddRef();
        subChains->DeleteAt(i);
        cluster.DeleteCluster();
    }
    if (subChains->Count() == 0) {
        subChains->Release();
        subChains = nullptr;
    }
    SetClusterDirty();
}

namespace {

// Sends the message to every sub-chain of the layout; a failing answer is thrown.
void FreeSubChains(CPages* layout) {
    CFixedItemList* list = layout->SubChains();
    if (!list) return;
    for (int32_t i = 1; i <= list->Count(); ++i) {
        CObject* chain = ObjectOfItem(list->At(i));
        if (!chain) continue;
        TMessage free(kMsgFreeSlaveTag, layout, 0, 0);
        const int32_t status = chain->Message(&free);
        if (status < 0) ThrowError(status);
    }
}

} // namespace

void CPages::MakeMissingSlaves(CMasterPages* list, bool all) {
    CFixedItemList* masters = list->SubChains();
    for (int32_t i = 1; masters && i <= masters->Count(); ++i) {
        CObject* masterChain = ObjectOfItem(masters->At(i));
        if (!masterChain) continue;
        bool have = false;
        for (int32_t k = 1; !all && subChains && !have && k <= subChains->Count(); ++k) {
            auto* slave = dynamic_cast<IPagesChain*>(ObjectOfItem(subChains->At(k)));
            have = slave && ObjectOfItem(slave->MasterItem()) == masterChain;
        }
        if (have) continue;
        // The master chain makes the slave for this layout and names it in the answer.
        TValue owner(kTypeItemValue, reinterpret_cast<uintptr_t>(ClusterItem()));
        TMessage create(kMsgCreateSlave, this, 0, 0);
        create.AddElement(kElemSlaveOwner, &owner, true);
        const int32_t status = masterChain->Message(&create);
        if (status < 0) ThrowError(status);
        TempRef<TValue> slave(create.LookupElement(kElemSlave));
        AddSubChain(ItemOfValue(slave.Get()));
    }
    SetClusterDirty();
}

int32_t CPages::SetMasterPages(const TToken* token) {
    CMasterPages* before = MasterPageList();
    CObject* named = token ? **token : nullptr;
    if (before) {
        if (named == before) return 0;
        FreeSubChains(this);
        if (subChains) {
            subChains->Release();
            subChains = nullptr;
        }
        ReleaseMasterUpdater();
        before->RemoveDependent(this);
        master = TAddress();
        SetClusterDirty();
    }
    if (named) {
        if (!CObject::IsA(named, kCMasterPagesClassTag)) ThrowError(kStatusBadTokenPosition);
        master = TAddress(named, 0);
        SetClusterDirty();
    }
    CMasterPages* now = MasterPageList();
    if (now) {
        if (now->HasTwoPartMaster() != ((flags & kPagesFacing) != 0)) {
            flags ^= kPagesFacing;
            resizedPage = 0;
        }
        now->AddDependent(this);
        pageSize = now->DefaultPageSize();
        paperRect = now->PaperRect();
        TRect area;
        printableArea = *now->GetDefaultPrintableArea(&area);
        numberOffset = now->NumberOffset();
        // The list's page-number formula becomes the layout's when it has none of its own.
        auto* service = static_cast<CCalculator*>(CMivoService::LookupService(kServiceCalculator));
        if (service && now->NumberFormula() && !numberFormula)
            service->TransferFormula(TAddress(now, kPropNumberFormulaPart),
                                     TAddress(this, kPropNumberFormulaPart), 0, nullptr, 0);
        if (TempRef<CPropertyDict> dict(now->AcquirePrintDict(kPrintDictKeyTag, false)); dict) {
            if (CList* mine = GetPropertyList(kPrintDictKeyTag)) RemovePropertyList(mine);
            TClonePB pb;
            pb.kind = kCloneMasterPrintDict;
            pb.destination = this;
            CObject* copy = dict->Clone(&pb);
            if (CObject::IsA(copy, kCPropertyDictClassTag))
                AddPropertyList(static_cast<CPropertyDict*>(copy)); // the lists take it
            else if (copy)
                copy->Release();
        }
        MakeMissingSlaves(now, true);
    }
    if (!before && !now) {
        // The first assignment takes the paper from the print driver.
        if ((pageSize.x == 0 || pageSize.y == 0) && CPrintDriver::Installed()) {
            TPaperInfo paper;
            CPrintDriver::Installed()->GetPageInfo(&paper);
            if (paper.paperSize.x > 0 && paper.paperSize.y > 0) {
                pageSize = paper.paperSize;
                printableArea = TRect(); // follows the new paper
            }
        }
        TRect area;
        GetDefaultPrintableArea(&area);
        if (pageSize.x == 0 || pageSize.y == 0) pageSize = TPoint(area.right, area.bottom);
        paperRect = area;
        printableArea = area;
    }
    if (!before || now) {
        TPagesBracket bracket(this);
        for (int32_t i = 1; i <= pages.Count(); ++i) {
            CPage* page = PageAt(i);
            page->SetPageFlags(static_cast<uint16_t>(page->PageFlags() & ~kPageMasterExplicit));
        }
        ValidateMasterPages();
    } else {
        for (int32_t i = 1; i <= pages.Count(); ++i)
            PageAt(i)->DisconnectFromMaster();
    }
    return kStatusFlagChanged;
}

bool CPages::FollowNextMasterPage(CPage* const* chosen, int count, uint32_t kind) {
    CMasterPages* list = MasterPageList();
    std::vector<CMasterPage*> visible;
    for (int32_t i = 1; list && i <= list->PageCount(); ++i)
        if (CMasterPage* master = list->MasterPageAt(i); master && !master->Hidden())
            visible.push_back(master);
    std::vector<CPage*> mine;
    for (int i = 0; chosen && i < count; ++i)
        // A page named twice moves on once.
        if (chosen[i] && chosen[i]->Pages() == this && !chosen[i]->Hidden() &&
            std::find(mine.begin(), mine.end(), chosen[i]) == mine.end())
            mine.push_back(chosen[i]);
    if (visible.size() < 2 || mine.empty()) return false;
    std::vector<TToken> named;
    named.reserve(mine.size());
    std::vector<std::pair<CPage*, const TValue*>> choices;
    choices.reserve(mine.size());
    for (CPage* page : mine) {
        CMPagePart* part = page->MasterPage(true);
        auto at = std::find(visible.begin(), visible.end(), part ? part->Master() : nullptr);
        CMasterPage* next =
            at == visible.end() || at + 1 == visible.end() ? visible.front() : *(at + 1);
        named.emplace_back(next, nullptr);
    }
    for (size_t i = 0; i < mine.size(); ++i)
        choices.emplace_back(mine[i], &named[i]);
    ChooseMasterPages(choices.data(), static_cast<int>(choices.size()), kind);
    return true;
}

int32_t CPages::ChooseMasterPages(const std::pair<CPage*, const TValue*>* choices, int count,
                                  uint32_t kind) {
    WantChange(kPropFollowedMasterPage, 0, nullptr);
    TempRef<CPagesUndoer> record;
    record.Attach(new CPagesUndoer(this, kind, kOpFollowMasterPage));
    int32_t answer = 0;
    try {
        TPagesBracket bracket(this);
        for (int i = 0; i < count; ++i) {
            CPage* page = choices[i].first;
            record->SaveMasterChoice(page);
            const int32_t status =
                page->SetProperty(kPropFollowedMasterPage, choices[i].second, nullptr);
            if (status < 0) ThrowError(status);
            if (status == kStatusFlagChanged) answer = status;
        }
    } catch (...) {
        record->AddRef(); // the pages changed so far stay undoable
        RecordUndo(record.Get());
        throw;
    }
    // A choice that changed nothing (the master page a page follows already) is no step.
    if (answer != kStatusFlagChanged) return answer;
    record->AddRef(); // the undo history takes one
    RecordUndo(record.Get());
    SetClusterDirty();
    if (CMivoDocument* document = MivoDocument()) document->DocuIncDirty();
    return answer;
}

// ---- the updater ----

CMasterUpdater* CPages::AcquireMasterUpdater() {
    if (!updater) updater = new CMasterUpdater(this);
    updater->AddRef();
    return updater;
}

void CPages::ReleaseMasterUpdater() {
    if (!updater) return;
    CMasterUpdater* gone = updater;
    updater = nullptr;
    // No pass is to come for a page given for a chain's room: the requests refused meanwhile
    // are not asked again.
    roomAwaitingPass = false;
    DropRefusedRequests();
    gone->Kill();
    gone->Release();
}

int32_t CPages::MasterPagesChanged(const TAddress* part, uint16_t bits, TMessage* message,
                                   bool readCheck) {
    if (!MasterPageList()) return 0;
    TempRef<CMasterUpdater> hold;
    hold.Attach(AcquireMasterUpdater());
    hold->Request(part, bits, message, readCheck);
    return 0;
}

int32_t CPages::SynchronizeWithMaster(TValue* wrapped) {
    if (!updater || updater->OnOwnThread() || !updater->Pending()) return kStatusNothingToWaitFor;
    if (wrapped && wrapped->Type() == kTypeRecord) {
        updater->SendWhenDone(static_cast<TMessage*>(wrapped));
        return 0;
    }
    TempRef<CMasterUpdater> hold;
    updater->AddRef();
    hold.Attach(updater);
    // A caller that runs no loom thread cannot wait, and one that holds the document's
    // semaphore would wait for a pass that waits for it: the pass runs here, so that the pages
    // are in line when the answer comes.
    CThread* caller = gLoom ? gLoom->ThisThread() : nullptr;
    if (!caller || !hold->Loom() || CallerHoldsSemaphore(this)) {
        hold->PassHere();
        return 0;
    }
    // The caller waits until the pass on the updater's thread is done, and hears of its failure.
    caller->Wait(hold.Get(), kWaitInterruptible);
    hold->ShowKeptFailure();
    return 0;
}

void CPages::MasterPagesRead(bool savedPending) {
    CMasterPages* list = MasterPageList();
    if (!list) return;
    list->AddDependent(this);
    if (!savedPending) return;
    // A layout saved before its pages kept what they owe owes every copy read with it.
    if (owedKept == 0)
        for (int32_t i = 1; i <= pages.Count(); ++i)
            if (CPage* page = PageAt(i); page && !page->Hidden())
                page->SetOwedCopies({kEveryMasterCopy});
    owedKept = 1;
    MasterPagesChanged(nullptr, kUpdateAfterReading, nullptr);
}

void CPages::NoteOwedCopies() {
    owedKept = 1;
    bool owed = false;
    for (int32_t i = 1; i <= pages.Count(); ++i) {
        CPage* page = PageAt(i);
        // Hidden pages are dropped when the layout is read.
        if (!page || page->Hidden()) continue;
        std::vector<uint32_t> now = page->OwedCopies();
        // Only a drawing in memory has copies behind their masters' texts: one that was not read
        // since the layout was opened owes what it owed then.
        CMPagePart* part = MasterPageList() ? page->MasterPage(false) : nullptr;
        CMivoComponent* contents = page->LoadedContents();
        CMivoComponent* master = part ? part->LoadedContents() : nullptr;
        if (contents && master)
            for (const uint32_t reference : MasterCopiesBehind(contents, master))
                if (std::find(now.begin(), now.end(), reference) == now.end())
                    now.push_back(reference);
        page->SetOwedCopies(now);
        owed = owed || !now.empty();
    }
    // The next open passes over the pages again, and takes what they owe.
    if (owed) flags |= kPagesUpdatePending;
}

int32_t CPages::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    // A page named by its reference follows the master page given (a master page dropped onto
    // it, say): one undo step.
    if (parameter && parameter->typeId == kPageRefValueType && CPage::FollowsMasterTag(tag)) {
        CPage* page = NamedPage(static_cast<int16_t>(parameter->payload));
        if (!page) return kStatusBadPageData;
        const std::pair<CPage*, const TValue*> choice{page, value};
        return ChooseMasterPages(&choice, 1, kMsgSetData);
    }
    if (!parameter && (tag == kPropPageSize || tag == kPropPageWidth || tag == kPropPageHeight))
        return SetPageSizeProperty(tag, value);
    if (tag != kPropMasterPages) return CMivoComponent::SetProperty(tag, value, parameter);
    if (value && value->typeId == kTypeEnumeration) {
        if (static_cast<uint32_t>(value->payload) != kEnumNone)
            return static_cast<int32_t>(0x8007D118);
        return SetMasterPages(nullptr);
    }
    if (!TToken::IsToken(value)) return kStatusBadParameter;
    return SetMasterPages(static_cast<const TToken*>(value));
}
