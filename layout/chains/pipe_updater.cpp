/*
 * Brings a slave chain into line with its master, page by page. Reset empties the continuation
 * queue and renews shared contents; then UpdatePage picks the master groups that belong to a page
 * and MatchGroup walks each one, keeping, moving, making or deleting slave elements. Where a group
 * ends in an exit, the slave element reached is queued, and a later UpdatePage call resumes from
 * it. CleanUp closes the pass: it reports the earliest change to the contents and either asks the
 * owner for more room or releases the waiter. The calls must come in that order, because the queue
 * and firstChanged carry state between them.
 */
#include "layout/chains/pipe_updater.h"

#include "components/kernel/cont_tree_iter.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "layout/chains/master_pipe.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"

TClass CPipeUpdater::sClass(kCPipeUpdaterClassTag, kCSlaveUpdaterClassTag, 0,
                            &CPipeUpdater::RegisterClass);

namespace {

constexpr uint32_t kMsgTestMasterPieceMatch = 0x01451904;
constexpr uint32_t kMsgFindMatchForMasterPiece = 0x014518F4;
constexpr uint32_t kElemMasterPiece = 0x01451957;
constexpr uint32_t kElemPieceMatch = 0x01451967;
constexpr uint32_t kElemSlavePiece = 0x01451977;
constexpr uint32_t kElemMatches = 0x01451987;
constexpr uint32_t kTypeTokenOut = 0x00064050;
constexpr uint32_t kTypeBooleanOut = 0x000360D0;
constexpr uint32_t kElemGiveUp = 0x01451AF7;
// The walk of one group on one page ends after this many steps, whatever the chain holds.
constexpr int32_t kMaxMatchSteps = 5000;
constexpr int32_t kMaxLevels = 256;
// Extension requests run even while a modal window is open, at the front.
constexpr uint16_t kExtendPostFlags = 0x30;

// Master and slave can be deleted while the updater lives, so each entry point asks this before it
// touches them.
bool Gone(CObject* object) {
    return !object || CObject::IsA(object, kCZombieClassTag);
}

// Whether the container lies on the page: the page is met climbing its container tree.
bool OnPage(const TToken& container, const TToken* page) {
    if (!page || container.IsEmpty()) return false;
    // A container in the page's own drawing.
    if (CObject::IsA(**page, kCPageClassTag) && *container &&
        static_cast<CPage*>(**page)->Contents() == (*container)->ClusterHead())
        return true;
    // The climb stops after kMaxLevels levels, so a container tree that loops cannot hang the
    // update.
    TContTreeIter tree(&container);
    TToken level;
    for (int32_t n = 0; n < kMaxLevels && tree.UPlusPlus(&level); ++n) {
        if (*level == **page) return true;
        // A level may be the page list with a part code instead of the page object itself; the
        // reference is then resolved and the result compared with the page.
        if (CObject::IsA(*level, kCPagesClassTag)) {
            const TValue* code = level.PartCode();
            if (code && code->typeId == kPageRefValueType &&
                static_cast<CPages*>(*level)->ResolvePageRef(static_cast<int16_t>(code->payload)) ==
                    **page)
                return true;
        }
    }
    return false;
}

bool Matches(CObject* pageContents, const TToken& piece, const TToken& candidate) {
    bool match = false;
    TValue out(kTypeBooleanOut, reinterpret_cast<uintptr_t>(&match));
    // The value only points at the local variable, which it must not free. The receiver writes its
    // answer through that pointer, and without an answer match stays false.
    out.flags |= kValueDataNotOwned;
    TMessage test(kMsgTestMasterPieceMatch, nullptr, 0, 0);
    test.AddElement(kElemMasterPiece, const_cast<TToken*>(&piece), true);
    test.AddElement(kElemSlavePiece, const_cast<TToken*>(&candidate), true);
    test.AddElement(kElemMatches, &out, true);
    const int32_t status = pageContents->Message(&test);
    if (status < 0) ThrowError(status);
    return match;
}

// Asks the page for its own copy of the master's container. An empty token means the page has
// none, and MatchGroup then passes over that master element.
TToken FindMatch(CObject* pageContents, const TToken& piece) {
    TToken found;
    TValue out(kTypeTokenOut, reinterpret_cast<uintptr_t>(&found));
    out.flags |= kValueDataNotOwned;
    TMessage find(kMsgFindMatchForMasterPiece, nullptr, 0, 0);
    find.AddElement(kElemMasterPiece, const_cast<TToken*>(&piece), true);
    find.AddElement(kElemPieceMatch, &out, true);
    const int32_t status = pageContents->Message(&find);
    if (status < 0) ThrowError(status);
    return found;
}

} // namespace

CPipeUpdater::CPipeUpdater(CPipeline* slave_, CMasterPipe* master_)
    : CSlaveUpdater(slave_), slave(slave_), master(master_) {
    // The hold keeps the master's memory readable after the chain itself is gone, which is what
    // lets Gone ask for its class.
    if (master) master->ZombieHold();
    Reset();
}

CPipeUpdater::~CPipeUpdater() {
    CObject::ZombieFree(master);
}

void CPipeUpdater::RememberChange(int16_t element) {
    // firstChanged is -1 for no change, 0 for a change from the start of the chain, or the element
    // after which things changed. Once 0 it stays 0. With 7 stored and a change after 4, it
    // becomes CommonPrev(7, 4), so that one element precedes both places.
    if (firstChanged < 0)
        firstChanged = element;
    else if (firstChanged > 0)
        firstChanged = element > 0 ? slave->CommonPrev(firstChanged, element) : 0;
}

void CPipeUpdater::Reset() {
    CSlaveUpdater::Reset();
    // Setting both fields back lets the same updater run another pass, including its CleanUp.
    firstChanged = -1;
    cleaned = false;
    if (Gone(slave) || Gone(master)) return;
    // Continuations left from an earlier pass would make UpdatePage resume at old places.
    slave->ClearPending();
    // A slave that shares its master's contents takes them again.
    if (master->HasContents() && master->SlaveContentsMode() == kSlaveContentsShared &&
        (!slave->HasContents() || (slave->ChainFlags() & kChainSharedWithMaster))) {
        TToken contents;
        master->ContentsAddress().GetAddressToken(&contents);
        if (slave->InstallContents(contents))
            slave->SetChainFlags(slave->ChainFlags() | kChainSharedWithMaster);
    } else if (!master->HasContents() && (slave->ChainFlags() & kChainSharedWithMaster)) {
        // The master has lost its contents, so a slave that only shared them gives them up too.
        // Contents without the shared flag are left alone.
        slave->DeInstallContents(false);
        slave->SetChainFlags(static_cast<uint16_t>(slave->ChainFlags() & ~kChainSharedWithMaster));
    }
}

bool CPipeUpdater::UpdatePage(const TAddress* masterPageAddress, const TToken* page,
                              CObject* pageContents) {
    // The result tells whether the slave has elements at all, not whether this page changed any.
    if (Gone(slave)) return false;
    if (Gone(master) || !pageContents || !masterPageAddress || masterPageAddress->IsEmpty())
        return slave->UsedElements() > 0;
    // The low 16 bits of the part are the page id that the groups are compared with.
    const uint32_t pageId = masterPageAddress->Part() & 0xFFFF;
    bool rejoined = false;
    for (int16_t g = 1; g <= master->GroupCount(); ++g) {
        TPipeMasterGroup group;
        master->GetGroupData(g, &group);
        if ((group.flags & kGroupDeleted) || group.masterPageId != pageId) continue;
        // Horizontal groups are not followed onto the pages.
        if (group.flags & kGroupEnteredHori) continue;
        int16_t from = 0;
        // A continuation waiting for this group's entry comes first and is used up by being taken.
        // If nothing waits, the group is matched from the head of the slave. If only other entries
        // are awaited, the group is left out, except for one stranded continuation per page.
        if (slave->TakePending(false, group.entryId, &from)) {
            MatchGroup(group.first, page, pageContents, from);
        } else if (!slave->AnyPending()) {
            MatchGroup(group.first, page, pageContents, 0);
        } else if (!rejoined && TakeStranded(&from)) {
            // The flow left the page before for a part of the first pages, which no later
            // page follows: it goes on in this page's group instead of waiting for ever.
            rejoined = true;
            MatchGroup(group.first, page, pageContents, from);
        }
    }
    return slave->UsedElements() > 0;
}

bool CPipeUpdater::TakeStranded(int16_t* from) {
    CMasterPages* list = master->MasterList();
    if (!list) return false;
    for (const auto& [element, exitId] : slave->PendingNodes(false)) {
        // Removes the extension bit to get the plain entry id: a stored 0x8005 gives entry 5.
        const auto entry = static_cast<int16_t>(static_cast<uint16_t>(exitId) & 0x7FFF);
        bool stranded = false;
        for (int16_t g = 1; g <= master->GroupCount(); ++g) {
            TPipeMasterGroup target;
            master->GetGroupData(g, &target);
            if ((target.flags & (kGroupDeleted | kGroupEnteredHori)) || target.entryId != entry)
                continue;
            CPage* part = list->ResolvePageRef(static_cast<int16_t>(target.masterPageId));
            CMasterPage* owner = CObject::IsA(part, kCMPagePartClassTag)
                                     ? static_cast<CMPagePart*>(part)->Master()
                                     : nullptr;
            // The first live group with this entry id decides. An exit that leads into no group
            // leaves stranded false, and the next continuation is looked at.
            stranded = owner && owner->RuleKind() == kRuleIndexFromStart;
            break;
        }
        // Returns at once, since taking a continuation changes the queue this loop walks.
        if (stranded) return slave->TakePending(false, entry, from);
    }
    return false;
}

void CPipeUpdater::MatchGroup(int16_t masterElement, const TToken* page, CObject* pageContents,
                              int16_t slaveElement) {
    // s is the last slave element settled so far, 0 before the head, and m is its counterpart in
    // the master. A master element without a copy on the page moves m on and leaves s where it is.
    int16_t s = slaveElement;
    bool first = true;
    int16_t m = masterElement;
    for (int32_t steps = 0; m > 0 && steps < kMaxMatchSteps; ++steps) {
        TAddress masterAddress;
        TPipeElement me;
        if (!master->GetAt(m, &masterAddress, &me, true)) break;
        TToken piece;
        masterAddress.GetAddressToken(&piece);
        // The candidate: the slave's element after the one the flow comes from.
        int16_t c = slave->Head();
        if (s != 0) {
            TPipeElement se;
            slave->GetAt(s, nullptr, &se, true);
            // Behind a stop flag, next holds an exit id and must not be used as an index. With c
            // at 0 there is no candidate, and a new element is made.
            c = (se.flags & kPipeEleStopNext) || se.next < 0 ? 0 : se.next;
        }
        bool matched = false;
        if (c != 0 && !piece.IsEmpty()) {
            TAddress at;
            TPipeElement ce;
            slave->GetAt(c, &at, &ce, true);
            TToken candidate;
            at.GetAddressToken(&candidate);
            // The first candidate has to lie on this very page. Later ones only must not begin a
            // section, since a section start belongs to the flow of another page.
            const bool counts =
                first ? OnPage(candidate, page) : !(ce.flags & kPipeEleSectionStart);
            if (counts && !candidate.IsEmpty()) matched = Matches(pageContents, piece, candidate);
        }
        if (matched) {
            s = c;
            first = false;
        } else if (!piece.IsEmpty()) {
            const TToken container = FindMatch(pageContents, piece);
            if (!container.IsEmpty()) {
                int16_t made = 0;
                if (c != 0) {
                    // The element that stood here moves into the page's container.
                    made = c;
                    // The element leaves its old container before it enters the new one and keeps
                    // its index throughout. Its record is read again after the installation,
                    // completed by GetExtendInfo and written back together with the address it was
                    // really installed at.
                    slave->UnconnectElement(c, true, false);
                    TAddress installed;
                    slave->InstallEleInContainer(c, &container, false, &installed);
                    TPipeElement ce;
                    slave->GetAt(c, nullptr, &ce, true);
                    slave->GetExtendInfo(&installed, &ce);
                    slave->PutAt(c, ce);
                    slave->SetContainerAt(c, installed);
                } else {
                    made = slave->MakeElement(&container, s, false, false);
                    if (s != 0) {
                        TPipeElement pe;
                        slave->GetAt(s, nullptr, &pe, true);
                        slave->SetSuccessor(s, false, made);
                        // The predecessor was waiting for more room along next, so the element
                        // that supplies it is marked as filled from the start.
                        if (pe.flags & kPipeEleExtendNext) {
                            TPipeElement e;
                            slave->GetAt(made, nullptr, &e, true);
                            e.flags |= kPipeElementFilled;
                            slave->PutAt(made, e);
                        }
                    } else {
                        const int16_t head = slave->Head();
                        if (head != 0) {
                            slave->SetSuccessor(made, false, head);
                            slave->SetPrevious(head, made, 0);
                        }
                        slave->SetHead(made);
                    }
                    slave->SetExtendState(0);
                }
                // Only the first element settled for a page carries the section flag. Later walks
                // take that flag as the border between pages.
                if (first) {
                    TPipeElement e;
                    slave->GetAt(made, nullptr, &e, true);
                    e.flags |= kPipeEleSectionStart;
                    slave->PutAt(made, e);
                    first = false;
                }
                // The predecessor is recorded, not the element itself, because the contents must
                // be laid out again from there; 0 stands for the whole chain.
                RememberChange(s);
                s = made;
            }
        }
        if (me.flags & kPipeEleStopNext) {
            // The flow leaves the part: it waits for the page that takes it on, and what the
            // slave had after this element on this page goes.
            if (s != 0 && !first) {
                TPipeElement se;
                slave->GetAt(s, nullptr, &se, true);
                // The exit id sits in the low 15 bits and the top bit says that an extension is
                // outstanding: exit 5 is stored as 5, or as 0x8005 when the element waits for
                // room.
                const auto exit = static_cast<int16_t>(
                    me.next | ((se.flags & kPipeEleExtendNext) ? kPendingExtension : 0));
                slave->AddPending(false, s, exit);
                for (int32_t n = 0; n < kMaxMatchSteps; ++n) {
                    // Each deletion links s to a new successor, so its record is read afresh every
                    // time. The loop ends at the end of the chain, at a stop, or at the next
                    // section start.
                    slave->GetAt(s, nullptr, &se, true);
                    const int16_t after = (se.flags & kPipeEleStopNext) ? 0 : se.next;
                    TPipeElement ae;
                    if (after <= 0 || !slave->GetAt(after, nullptr, &ae, true) ||
                        (ae.flags & kPipeEleSectionStart))
                        break;
                    slave->Delete(after, true, false);
                }
            }
            break;
        }
        m = me.next;
    }
}

void CPipeUpdater::CleanUp() {
    CSlaveUpdater::CleanUp();
    // Runs once per Reset; a second call goes no further than the base class.
    if (cleaned || Gone(slave) || Gone(master)) return;
    cleaned = true;
    bool extension = false;
    // The queue is read before the contents are notified, so the decision below rests on what the
    // page walks left behind.
    for (const auto& [element, exitId] : slave->PendingNodes(false))
        if (static_cast<uint16_t>(exitId) & kPendingExtension) extension = true;
    if (slave->UsedElements() > 0 && firstChanged >= 0) slave->NotifyContents(firstChanged, 0);
    CObject* owner =
        slave->OwnerRef().IsEmpty() ? nullptr : TAddress(slave->OwnerRef().Record(), 0).Object();
    // The request is posted, not sent, and goes to the owner with the slave's extend element.
    // Without an outstanding extension or a living owner no page will come, so the waiter is
    // released instead.
    if (extension && owner) {
        TMessage request(kMsgExtendRequest, slave, 0, 2, kElemPipeElement, kEncode32, kTypeInt16,
                         static_cast<uint32_t>(static_cast<uint16_t>(slave->ExtendElement())),
                         kElemGiveUp, kEncode32, kTypeBoolean, 0u);
        PostToDispatcher(&request, owner, slave, kExtendPostFlags);
    } else {
        slave->ReleaseWaiter();
    }
    slave->SetClusterDirty();
}
