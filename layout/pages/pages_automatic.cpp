// Pages added and removed as the text of a chain grows and shrinks: a page from the master
// pages, a blank page with an automatic frame continuing the chain, or a copy of a page of the
// page library; and the choice of the page library.
#include "layout/pages/pages.h"

#include "components/component_list/component_list.h"
#include "components/kernel/component_windows.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "core/streams/file_stream.h"
#include "layout/pages/page.h"
#include "layout/pages/pages_undoer.h"
#include "runtime/application/application.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/hooks/event_hooks.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_list.h"
#include "transfer/files/file_spec.h"

#include <algorithm>
#include <optional>

namespace {

constexpr uint32_t kMsgExtendRequestHandler = 0x01451910;
constexpr uint32_t kMsgSelectLibrary = 0x014B5830;
constexpr uint32_t kMsgOpenLibrary = 0x014B5810;
constexpr uint32_t kElemExtendTarget = 0x0003B017;
constexpr uint32_t kElemExtendPosition = 0x0007D037;
constexpr uint32_t kElemLibraryPage = 0x01451AD7;
constexpr uint32_t kElemGiveUp = 0x01451AF7;
constexpr uint32_t kPropExtendsAutomatically = 0x0146C0DA;
constexpr int32_t kStatusProxyOpen = static_cast<int32_t>(0x81454818);
// Pages copied from the page library are cloned in this mode.
constexpr int16_t kCloneLibraryPage = 22;
// The caution that the library layout has several pages to choose from.
constexpr int32_t kCautionLibraryPages = 1;
// Opening the library file: for reading.
constexpr uint32_t kMsgOpenDocument = 0x0007D084;
constexpr uint32_t kElemOpenMode = 0x0007D237;
constexpr uint32_t kOpenForReading = 0x52656164; // 'Read'
constexpr uint16_t kOpenReadOnly = 0x04;

// Whether a chain's request for room comes late: a page given for an earlier request waits for
// the master pages' pass that takes it into the chains (the chain asks again when it still
// lacks room after that pass), or the chain that asked after an element no longer waits for
// room (the pass took a page given meanwhile into it). A pass that ends with the chain still
// waiting repeats the chain's request, often before the first one arrived: each would add a page.
bool LateChainRequest(CPages* pages, TMessage* message) {
    if (pages->RoomAwaitingPass()) return true;
    auto* chain = dynamic_cast<IPagesChain*>(message->Sender());
    TempRef<TValue> element(message->LookupElement(kElemPipeElement));
    return chain && element && !chain->WaitsForRoom();
}

bool SenderExtendsAutomatically(TMessage* message) {
    CObject* sender = message->Sender();
    if (!sender) return false;
    TValue answer;
    const int32_t status = sender->GetProperty(kPropExtendsAutomatically, &answer, nullptr, false);
    if (status < 0) ThrowError(status);
    return answer.payload != 0;
}

// Whether the request comes from a text chain that extends by itself (its own frames continue
// on new pages, also in a layout with master pages); false when the sender cannot say.
bool FromAutomaticChain(TMessage* message) {
    try {
        return SenderExtendsAutomatically(message);
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

// The page a page token of this layout names; 0x8007D048 for another object, 0x8003C058 for
// a part that names no page.
CPage* TargetPage(CPages* pages, const TValue* target) {
    if (!target || !TToken::IsToken(target) || **static_cast<const TToken*>(target) != pages)
        ThrowError(kStatusNoSuchObject);
    const TValue* part = static_cast<const TToken*>(target)->PartCode();
    CPage* page = part && part->typeId == kPageRefValueType
                      ? pages->ResolvePageRef(static_cast<int16_t>(part->payload))
                      : nullptr;
    if (!page) ThrowError(kStatusBadPageData);
    return page;
}

// The group of the undo step changes may join now; 0 where none is open or undo does not record.
int16_t OpenStep(const CUndoBehavior* undo) {
    return undo && undo->Recording() ? undo->StepGroup() : int16_t{0};
}

// A page from the master pages for room the layout lacks. The request comes after the change
// that left the layout short (text grown past its chain, rules asking for more pages), from the
// dispatcher in a group of its own: the page joins the open step in front of the step's last
// record, so that undo takes that record's change back and then the page, redo makes the page
// and then that change, and typing goes on in the same step. The last record is the change that
// needed the page when the request follows it at once; after a later change of the step, the
// earlier one is redone before the page is there, and the request it posts then meets the page.
// With no step open to join (the last one undone, its redo kept) a page no step holds would
// leave undo and redo working on other pages than they found: the history goes.
void AddPageForRoom(CPages* pages, CMivoDocument* document) {
    CUndoBehavior* undo = pages->UndoBehavior();
    if (OpenStep(undo) == 0) {
        pages->AddPageFromMasters(nullptr);
        if (document) document->KillUndo();
        return;
    }
    auto* record = new CPagesUndoer(pages, kMsgExtendRequest, kMsgCreateElement);
    try {
        pages->AddPageFromMasters(record);
    } catch (...) {
        // A page half made is no step's: the history goes.
        record->Release();
        if (document) document->KillUndo();
        throw;
    }
    bool kept = false;
    try {
        kept = undo->AddUndoBeneathLast(record);
    } catch (...) {
        // The page made and no step holding it: the history goes.
        record->Release();
        if (document) document->KillUndo();
        throw;
    }
    record->Release();
    if (!kept && document) document->KillUndo();
}

} // namespace

void CPages::KeepRefusedRequest(TMessage* request) {
    CObject* chain = request->Sender();
    if (!chain || !roomAwaitingPass) return;
    for (TMessage* kept : refusedForRoom)
        if (kept->Sender() == chain) return;
    refusedForRoom.reserve(refusedForRoom.size() + 1);
    auto* copy = new TMessage(*request);
    // The copy holds no receiver: the layout that keeps it is the one it is posted to again.
    copy->SetReceiver(nullptr);
    chain->ZombieHold();
    refusedForRoom.push_back(copy);
}

void CPages::DropRefusedRequests() {
    std::vector<TMessage*> kept;
    kept.swap(refusedForRoom);
    for (TMessage* request : kept) {
        CObject::ZombieFree(request->Sender());
        request->Release();
    }
}

void CPages::SetRoomAwaitingPass(bool waiting) {
    roomAwaitingPass = waiting;
    if (waiting) return;
    // Each chain whose request was refused asks again through the dispatcher, where the request
    // is answered as if it came now: with a page when the chain still waits for room.
    std::vector<TMessage*> kept;
    kept.swap(refusedForRoom);
    size_t i = 0;
    try {
        for (; i < kept.size(); ++i) {
            CObject* chain = kept[i]->Sender();
            if (CObject::TestZombie(chain))
                PostToDispatcher(kept[i], this, chain, kPipeRequestPostFlags);
            CObject::ZombieFree(chain);
            kept[i]->Release();
        }
    } catch (...) {
        for (; i < kept.size(); ++i) {
            CObject::ZombieFree(kept[i]->Sender());
            kept[i]->Release();
        }
        throw;
    }
}

namespace {

uintptr_t ExtendRequest(CObject* self, TMessage* message) {
    auto* pages = static_cast<CPages*>(self);
    TempRef<TValue> exit(message->LookupElement(kElemLibraryPage));
    const auto exitId = exit ? static_cast<int16_t>(exit->payload) : int16_t{0};
    CMivoDocument* document = pages->MivoDocument();
    const bool library = document && document->LibraryFile() > 0;
    if (message->IsQuery()) {
        if (exitId != 0)
            return (library && !pages->HasMasterPages()) || SenderExtendsAutomatically(message)
                       ? 0
                       : static_cast<uintptr_t>(kStatusNotAvailable);
        return pages->HasMasterPages() ? 0 : static_cast<uintptr_t>(kStatusNotAvailable);
    }
    // A page the layout asks for text nobody changed (a file just imported, or opened and laid
    // out anew) is no change of the user's: saving writes it, closing asks nothing.
    std::optional<TUncountedChanges> layoutOnly;
    if (document && document->ChangeCount() == 0) layoutOnly.emplace(document);
    if (exitId == 0 || (pages->HasMasterPages() && !FromAutomaticChain(message))) {
        if (!pages->HasMasterPages()) return 0;
        // The layout's own request for the pages its master pages' rules need is late when
        // they are there by now (an undo took back the change that needed them, or an earlier
        // request brought them): a page more would be one too many.
        if (message->Sender() == pages) {
            if (pages->VisiblePageCount() >= pages->PagesTheMastersNeed()) return 0;
        } else if (LateChainRequest(pages, message)) {
            // Refused while the pass that takes a page given in is under way, the request is
            // asked again at its end: the chain's text may have overflowed the frame the pass
            // had just put on the last page, and the pass's own request was decided before.
            if (pages->RoomAwaitingPass()) pages->KeepRefusedRequest(message);
            return 0;
        }
        // Marked before the page comes: the pass its insertion asks for may run at once.
        const bool forChain = message->Sender() != pages;
        if (forChain) pages->SetRoomAwaitingPass(true);
        try {
            AddPageForRoom(pages, document);
        } catch (...) {
            if (forChain) pages->SetRoomAwaitingPass(false);
            throw;
        }
        return 0;
    }
    if (SenderExtendsAutomatically(message)) {
        auto* page = new CPage(pages);
        TempRef<CPage> hold(page);
        // The page comes and goes with the text that needs it: nothing of it (its frame's
        // copy neither) enters the undo history.
        TUndoSuspension quiet(document);
        {
            TPagesBracket bracket(pages);
            pages->InsertPage(page, kNoPageIndex);
            page->Initialize(nullptr, nullptr);
            // The new page's frame continues the chain at the element the request names.
            TempRef<TValue> position(message->LookupElement(kElemExtendPosition));
            if (TToken::IsToken(position.Get()) && **static_cast<TToken*>(position.Get()))
                page->CreateAutomaticFrame(position.Get());
        }
        // The page stays when the change that needed it is undone: hidden for undo, its frame
        // would still take the text that overflows.
        pages->SetClusterDirty();
        if (document) document->DocuIncDirty();
        return 0;
    }
    // A copy of a page of the page library: without one nothing is done.
    return library ? static_cast<uintptr_t>(pages->CopyLibraryPage(message, exitId)) : 0;
}

// The pages of the master pages that text leaves go in the step that changed the text: hidden
// for undo, by a record of that step. Null where no step is open: the pages then go for good
// and the history with them.
CPagesUndoer* ShrinkRecord(CPages* pages) {
    if (OpenStep(pages->UndoBehavior()) == 0) return nullptr;
    return new CPagesUndoer(pages, kMsgShrinkRequest, kMsgDelete);
}

// The record's pages join the open step; without one (or with nothing hidden) it goes, and
// what it hid goes for good with the history.
void KeepShrinkRecord(CPages* pages, CPagesUndoer* record, CMivoDocument* document) {
    if (record->HiddenPages().empty()) {
        record->Release();
        return;
    }
    // Last in the open step: undo shows the pages before the text comes back to flow into
    // them, and redo takes the text away before it hides them.
    const int16_t step = OpenStep(pages->UndoBehavior());
    bool kept = false;
    if (step != 0) {
        kept = pages->RecordUndo(record, step);
    } else {
        record->FlattenExtra(kFlattenTakenOut, nullptr);
        record->Release();
    }
    if (!kept && document) document->KillUndo();
}

uintptr_t ShrinkRequest(CObject* self, TMessage* message) {
    auto* pages = static_cast<CPages*>(self);
    CMivoDocument* document = pages->MivoDocument();
    // Pages of the master pages that hold nothing of their own go with the text that left
    // them, in its undo step (undo brings them back); where no step is open their going
    // discards the history. Pages that text overflowing a chain that extends by itself got
    // come and go with that text, and undoing the text's change brings them back: the history
    // stays, or the change that emptied them could not be undone.
    // Letting the history go deletes at once the pages its records keep hidden: it is never
    // done under the walk's feet, which starts again from the last page after it. Pages hidden
    // for undo are their records' and stay out of the walk, so a request that meets only those
    // (the undo of a change that needed a page took the page back) leaves the history, and
    // the redo that brings the page again.
    bool discarded = false;
    auto discard = [&] {
        if (document) document->KillUndo();
        discarded = true;
    };
    const bool fromMasters = pages->HasMasterPages() && !FromAutomaticChain(message);
    TempRef<TValue> target(message->LookupElement(kElemExtendTarget));
    // The last page that stays.
    CPage* kept = TargetPage(pages, target.Get());
    kept->AddRef();
    TempRef<CPage> keptHeld(kept);
    CPagesUndoer* record = fromMasters ? ShrinkRecord(pages) : nullptr;
    try {
        TPagesBracket bracket(pages);
        int32_t i = pages->PageCount();
        for (;;) {
            // The count and the target's index are read again each time: the history let go
            // (here or by a page's drawing) may have taken pages anywhere.
            i = std::min<int32_t>(i, pages->PageCount());
            const int16_t from = pages->GetPageIndex(kept);
            if (from == 0 || i <= from) break;
            CPage* page = pages->PageAt(i);
            if (!page) {
                --i;
                continue;
            }
            if (fromMasters) {
                // A page hidden for undo belongs to its undo record.
                if (page->Hidden()) {
                    --i;
                    continue;
                }
                // A page with something of its own stays, and so does everything before it.
                if (!page->CheckContentsFromMaster()) break;
                if (record) {
                    page->RemoveSelections();
                    pages->ShowHidePage(page, false, record);
                    --i;
                    continue;
                }
                if (!discarded) {
                    discard();
                    i = pages->PageCount();
                    continue;
                }
                pages->DeletePage(page);
                --i;
                continue;
            }
            if (page->CheckContentsFromMaster()) {
                if (!discarded) {
                    discard();
                    i = pages->PageCount();
                    continue;
                }
                pages->DeletePage(page);
                --i;
                continue;
            }
            // A page hidden for undo belongs to its undo record.
            if (page->Hidden()) {
                --i;
                continue;
            }
            if (!page->HoldsOnlyOverflow()) break;
            // What undo could still hold of the page's drawing goes with it.
            if (document && page->Contents()) document->KillUndoIfInCluster(page->Contents());
            TUndoSuspension quiet(document);
            pages->DeletePage(page);
            --i;
        }
    } catch (...) {
        // The pages hidden so far stay undoable.
        if (record) KeepShrinkRecord(pages, record, document);
        throw;
    }
    if (record) KeepShrinkRecord(pages, record, document);
    if (discarded && document) document->KillUndo();
    return 0;
}

uintptr_t SelectLibrary(CObject*, TMessage* message) {
    if (gDesktopTargets && gDesktopTargets->ModalWindow())
        return static_cast<uintptr_t>(kStatusOpenWhileModal);
    // Choosing the library file comes with the document windows of the layout.
    (void)message;
    return 0;
}

uintptr_t OpenLibrary(CObject* self, TMessage* message) {
    CMivoDocument* document = static_cast<CPages*>(self)->MivoDocument();
    if (!document || document->LibraryFile() <= 0)
        return static_cast<uintptr_t>(kStatusNotAvailable);
    (void)message;
    return 0;
}

} // namespace

CMivoDocument* CPages::LibraryDocument(bool* opened) {
    *opened = false;
    CMivoDocument* document = MivoDocument();
    CFileList* files = document ? document->FileList(false) : nullptr;
    if (!files || document->LibraryFile() <= 0) return nullptr;
    CDocument* open = files->FindOpenDocument(document->LibraryFile());
    if (open)
        return CObject::IsA(open, kCMivoDocumentClassTag) ? static_cast<CMivoDocument*>(open)
                                                          : nullptr;
    // Only the file the entry names is opened, for reading. A file that is not where the entry
    // says is located by the user, and the entry follows the choice; a cancel, or no choice,
    // gives no page (nothing else is opened in its place).
    TFileSpec file;
    bool found = false;
    try {
        // The file list asks with its own prompt, the one the library's question uses.
        found =
            gApplication && files->GetFileSpec(document->LibraryFile(), &file, nullptr, nullptr, 0);
    } catch (CException* e) {
        e->Release(); // a cancelled question, or an entry that cannot be read: no library
    }
    if (!found) return nullptr;
    TValue read(kTypeEnumeration, kOpenForReading);
    TMessage message(kMsgOpenDocument, nullptr, 0, 1, kElemOpenMode, kEncodeCopy, &read);
    CActor* library = nullptr;
    try {
        library = gApplication->OpenDocument(TFilePath(file.NativePath()), &message, kOpenReadOnly);
    } catch (CException* e) {
        e->Release(); // unreadable or not a document: no page
        return nullptr;
    }
    if (!CObject::IsA(library, kCMivoDocumentClassTag)) {
        if (CObject::IsA(library, kCDocumentClassTag))
            static_cast<CDocument*>(library)->CloseDocument();
        return nullptr;
    }
    *opened = true;
    return static_cast<CMivoDocument*>(library);
}

int32_t CPages::CopyLibraryPage(TMessage* message, int16_t libraryPage) {
    bool opened = false;
    CMivoDocument* library = LibraryDocument(&opened);
    if (!library) return 0;
    int32_t status = 0;
    try {
        status = CopyFromLibrary(library, message, libraryPage);
    } catch (...) {
        if (opened) library->CloseDocument();
        throw;
    }
    if (opened) library->CloseDocument();
    return status;
}

IVLUnknown* CPages::NewLibraryProxy() {
    if (SingleProxy()) ThrowError(kStatusProxyOpen);
    return NewProxy(IID_ISorvexWindowContent);
}

int32_t CPages::CopyFromLibrary(CMivoDocument* library, TMessage* message, int16_t libraryPage) {
    auto* components = static_cast<CComponentList*>(library->ComponentList());
    if (!components) return kStatusNotAvailable;
    CPages* source = nullptr;
    const int32_t remembered = LibraryLayout();
    if (remembered > 0 && remembered <= components->Count() &&
        components->ComponentValid(remembered) &&
        components->ComponentClassAt(remembered) == kCPagesClassTag)
        source = static_cast<CPages*>(components->ComponentObjectAt(remembered));
    if (source == this) source = nullptr;
    CPage* page = nullptr;
    if (libraryPage < 0) {
        for (int32_t i = 1; !source && i <= components->Count(); ++i)
            if (components->ComponentValid(i) &&
                components->ComponentClassAt(i) == kCPagesClassTag &&
                components->ComponentObjectAt(i) != this)
                source = static_cast<CPages*>(components->ComponentObjectAt(i));
        if (!source) return kStatusNotAvailable;
        if (source->VisiblePageCount() != 1) {
            // Which page to take is the user's choice: the library opens in a window.
            if (gApplication)
                gApplication->CautionUser(kLayoutStringList, kCautionLibraryPages, nullptr, nullptr,
                                          this, nullptr);
            TempRef<IVLUnknown> proxy;
            proxy.Attach(source->NewLibraryProxy());
            source->MakeWindow(0, proxy.Get());
            return 0;
        }
        SetLibraryLayout(source->ComponentIndex());
        SetClusterDirty();
        page = source->GetVisiblePage(1);
    } else if (source) {
        page = source->GetVisiblePage(libraryPage);
    }
    if (!page) return kStatusNotAvailable;
    if (TempRef<TValue> at(message->LookupElement(kElemExtendPosition)); !at) {
        if (CPage* last = GetVisiblePage(VisiblePageCount())) {
            TToken token;
            MakeToken(&token, last);
            message->AddElement(kElemExtendPosition, &token, true);
        }
    }
    TempRef<TValue> target(message->LookupElement(kElemExtendTarget));
    const int32_t index =
        target ? GetPageIndex(TargetPage(this, target.Get())) + 1 : int32_t{kNoPageIndex};
    TPagesBracket bracket(this);
    CPage* copy = CloneOnePage(page, kCloneLibraryPage, message, index);
    copy->Release();
    SetLargestSizeStale();
    return 0;
}

void CPages::RegisterAutomaticMessages() {
    RegisterMessageMethod(&sClass, kMsgExtendRequestHandler, &ExtendRequest);
    RegisterMessageMethod(&sClass, kMsgShrinkRequest, &ShrinkRequest);
    RegisterMessageMethod(&sClass, kMsgSelectLibrary, &SelectLibrary);
    RegisterMessageMethod(&sClass, kMsgOpenLibrary, &OpenLibrary);
}
