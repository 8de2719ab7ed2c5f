/*
 * Keeps what a change of a layout's pages needs to be reversed, and swaps it with the present on
 * each call of UndoRedo, so that one routine serves undo and redo. The callers list the pages,
 * parts or master page choices of a change, each with a counted reference; UndoRedo walks these
 * lists and flips the state. That same state tells FlattenExtra which side of the change lies
 * hidden and can be deleted once the record leaves the history. The destructor only gives
 * references back and deletes no page.
 */
#include "layout/pages/pages_undoer.h"

#include "core/collections/property_dict.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/persistence/cluster.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "layout/pages/master_page.h"
#include "layout/pages/page.h"
#include "layout/pages/page_setup_state.h"
#include "layout/pages/pages.h"
#include "print/handlers/print_handler.h"
#include "storage/documents/mivo_document.h"

TClass CPagesUndoer::sClass(kCPagesUndoerClassTag, kCUndoerClassTag, 0,
                            &CPagesUndoer::RegisterClass);

namespace {

constexpr uint32_t kFldUndoOperation = 0x014BD825;
constexpr uint32_t kFldUndoState = 0x014BD835;

CObject* MakePagesUndoer(const RItem& item, TClassInstanceSize size) {
    return new CPagesUndoer(item, size);
}

// Walks a list from its last entry to its first when undoing, else from the first.
template <class Entry, class Each>
void Walk(std::vector<Entry>& list, bool backwards, Each each) {
    // Steps that build on one another have to be undone last first: with A moved from 1 to 3 and
    // then B from 1 to 2, B must return to 1 before A does, or the stored indices would name
    // places in a different order of pages.
    if (backwards)
        for (auto e = list.rbegin(); e != list.rend(); ++e)
            each(*e);
    else
        for (Entry& e : list)
            each(e);
}

} // namespace

const CObject* PagesUndoRecordOwner(CPages* pages) {
    CMivoDocument* document = pages ? pages->MivoDocument() : nullptr;
    if (document && document->RuntimeOnlyHome()) return document->RuntimeOnlyHome();
    return pages;
}

void CPagesUndoer::RegisterClass() {
    // Only the operation and the state are registered as fields. The lists and the page list
    // pointer stay out, so a record read back has no pages.
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CPagesUndoer), &MakePagesUndoer);
    gClassList->AddField(c, kFldUndoOperation, kTypeTag, 0,
                         VL_FIELD_OFFSET(CPagesUndoer, operation));
    gClassList->AddField(c, kFldUndoState, kTypeBoolean, 0, VL_FIELD_OFFSET(CPagesUndoer, state));
}

CPagesUndoer::CPagesUndoer(CPages* pages_, uint32_t kind, uint32_t operation_)
    : CUndoer(PagesUndoRecordOwner(pages_), kind, true, nullptr, kFrameworkUndoerNumber),
      pages(pages_), operation(operation_) {
    if (pages) pages->AddRef();
}

CPagesUndoer::CPagesUndoer(CPages* pages_, uint32_t kind, uint32_t operation_, CPage** list,
                           int count, bool hidden)
    : CPagesUndoer(pages_, kind, operation_) {
    AddPageToUndoer(list, count, hidden);
}

CPagesUndoer::CPagesUndoer(const RItem& item, TClassInstanceSize size) : CUndoer(item, size) {}

CPagesUndoer::~CPagesUndoer() {
    Clear(&hiddenPages);
    Clear(&shownPages);
    Clear(&hiddenParts);
    Clear(&shownParts);
    for (TMasterChoice& c : masterChoices) {
        if (c.page) c.page->Release();
        if (c.master) c.master->Release();
    }
    if (setupDict) setupDict->Release();
    if (setupPage) setupPage->Release();
    if (pages) pages->Release();
}

void CPagesUndoer::KeepPageSetup(CPropertyDict* dict, CPage* page, TPageSetupState before) {
    // The new object is counted before the old one is released, so passing the one already held
    // can't free it in between.
    if (dict) dict->AddRef();
    if (setupDict) setupDict->Release();
    setupDict = dict;
    if (page) page->AddRef();
    if (setupPage) setupPage->Release();
    setupPage = page;
    pageSetup = std::make_unique<TPageSetupState>(std::move(before));
}

// The references in the returned choice belong to the caller, who must store it or release both.
CPagesUndoer::TMasterChoice CPagesUndoer::ChoiceOf(CPage* page) {
    TMasterChoice choice;
    choice.page = page;
    page->AddRef();
    if (CMPagePart* part = page->MasterPage(true)) choice.master = part->Master();
    if (choice.master) choice.master->AddRef();
    choice.chosen = (page->PageFlags() & kPageMasterExplicit) != 0;
    return choice;
}

void CPagesUndoer::SaveMasterChoice(CPage* page) {
    if (page) masterChoices.push_back(ChoiceOf(page));
}

void CPagesUndoer::Add(std::vector<TPagesUndoEntry>* list, CPage* page, int16_t value) {
    if (!page) return;
    page->AddRef();
    list->push_back(TPagesUndoEntry{page, value});
}

void CPagesUndoer::Clear(std::vector<TPagesUndoEntry>* list) {
    for (TPagesUndoEntry& e : *list)
        if (e.page) e.page->Release();
    list->clear();
}

void CPagesUndoer::AddPageToUndoer(CPage** list, int count, bool hidden) {
    for (int i = 0; list && i < count; ++i)
        Add(hidden ? &hiddenPages : &shownPages, list[i], 0);
}

void CPagesUndoer::SavePageIndex(CPage* page, int16_t index) {
    if (!page) return;
    // Index 0 reads the page's place at this moment, so the call has to come before the move;
    // afterwards it would record the new place.
    if (index == 0 && pages) index = pages->GetPageIndex(page);
    Add(&shownPages, page, index);
}

void CPagesUndoer::AddPartToUndoer(CPage* part, int value, bool hidden) {
    Add(hidden ? &hiddenParts : &shownParts, part, static_cast<int16_t>(value));
}

// The state is true while the change stands, so true means undo and false means redo.
void CPagesUndoer::UndoRedo() {
    if (!pages) ThrowError(kStatusMissing); // a record read back names no pages
    if (CMivoDocument* document = pages->MivoDocument()) {
        if (state)
            document->DocuDecDirty();
        else
            document->DocuIncDirty();
    }
    if (operation == kMsgPageSetup) {
        if (pageSetup) {
            // What stands is read before Restore overwrites it, then kept in place of the restored
            // state. The next call thus finds the other side of the exchange.
            TPageSetupState standing;
            standing.Read(setupDict, pages, setupPage);
            pageSetup->Restore(setupDict, pages, setupPage);
            *pageSetup = std::move(standing);
        }
        state = !state;
        SetDone(!Done());
        return;
    }
    // Taken once, so that each walk below runs in the same direction; the member flips only after
    // all of them are through.
    const bool undo = state;
    {
        TPagesBracket bracket(pages);
        Walk(shownPages, undo, [&](TPagesUndoEntry& e) {
            if (operation == kOpMovePages) {
                // A page moved from 2 to 5 is stored with 2. Undo finds it at 5, moves it to 2 and
                // stores 5; redo finds it at 2 and moves it to 5. A page without an index is
                // passed over.
                const int16_t now = pages->GetPageIndex(e.page);
                if (!now) return;
                pages->NoteChangedIndex(now);
                pages->MovePage(now, e.value);
                pages->NoteChangedIndex(e.value);
                e.value = now; // the next call moves the page back again
            } else {
                pages->ShowHidePage(e.page, !undo);
            }
        });
        Walk(hiddenPages, undo, [&](TPagesUndoEntry& e) { pages->ShowHidePage(e.page, undo); });
        Walk(shownParts, undo,
             [&](TPagesUndoEntry& e) { e.page->HidePage(nullptr, !undo, e.value); });
        Walk(hiddenParts, undo,
             [&](TPagesUndoEntry& e) { e.page->HidePage(nullptr, undo, e.value); });
        // Each page goes back to the master page it followed, and remembers the one it leaves.
        Walk(masterChoices, undo, [&](TMasterChoice& c) {
            // Read before the properties below change it, since this becomes the entry for the
            // opposite direction.
            TMasterChoice now = ChoiceOf(c.page);
            try {
                // A page that followed the rules only has its explicit mark taken off; the stored
                // master is not set, as that would be a choice. A chosen master is set first and
                // then marked as chosen, with an enumeration of none standing for no master.
                if (!c.chosen) {
                    TValue automatic(kTypeBoolean, uintptr_t(0));
                    c.page->SetProperty(kPropMasterExplicit, &automatic, nullptr);
                } else {
                    TToken named(c.master, nullptr);
                    TValue none(kTypeEnumeration, kEnumNone);
                    c.page->SetProperty(kPropFollowedMasterPage,
                                        c.master ? static_cast<TValue*>(&named) : &none, nullptr);
                    TValue chosen(kTypeBoolean, uintptr_t(1));
                    c.page->SetProperty(kPropMasterExplicit, &chosen, nullptr);
                }
            } catch (...) {
                // The entry keeps the choice it holds; the one taken for the swap goes.
                now.page->Release();
                if (now.master) now.master->Release();
                throw;
            }
            c.page->Release();
            if (c.master) c.master->Release();
            // The entry takes over the references ChoiceOf counted, so nothing is added or
            // released for them here.
            c = now;
        });
    }
    state = !state;
    SetDone(!Done());
}

void CPagesUndoer::DeleteHiddenPages(std::vector<TPagesUndoEntry>* list) {
    while (!list->empty()) {
        CPage* page = list->front().page;
        // The entry leaves the list before its page is released or deleted, so the list never
        // names a page that is gone and Clear can't release it twice.
        list->erase(list->begin());
        // The record lets go of the page first: a page goes from its document with its
        // contents only when its page list's use is the last.
        const bool going = page->Hidden() && pages->GetPageIndex(page) != 0;
        page->Release();
        if (going) pages->DeletePage(page);
    }
}

void CPagesUndoer::FreeHiddenParts() {
    while (!hiddenParts.empty()) {
        CPage* part = hiddenParts.front().page;
        hiddenParts.erase(hiddenParts.begin());
        // A part that is visible again is still in use, so only the record's reference goes.
        if (!part->Hidden()) {
            part->Release();
            continue;
        }
        // Nothing shows the part again: its hidden reference is given back, and it leaves the
        // document with its drawing once the record's use is the last.
        if (CPages* list = part->Pages(); list && part->CachedPageRef()) {
            list->FreePageRef(part->CachedPageRef());
            part->ForgetPageRef();
        }
        gClassList->DeleteFromDocument(part); // takes the record's reference
    }
}

void CPagesUndoer::FlattenExtra(int16_t phase, void* parameterBlock) {
    if (phase == kFlattenTakenOut && pages) {
        TPagesBracket bracket(pages);
        // In effect, the pages the change hid are gone for good; undone, the pages it made
        // (hidden again by the undo). The pages of an undone move are where they were.
        if (state) {
            // While a deletion stands its pages are hidden and go now. Once undone they are
            // visible, and the other branch leaves their list to the destructor, which merely
            // releases them.
            DeleteHiddenPages(&hiddenPages);
            FreeHiddenParts();
        } else if (operation != kOpMovePages) {
            DeleteHiddenPages(&shownPages);
            Clear(&shownParts);
        }
    }
    CUndoer::FlattenExtra(phase, parameterBlock);
}
