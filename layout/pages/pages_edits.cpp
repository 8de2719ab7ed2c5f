// Page edits by message: creating a page at a position, deleting pages (hidden while the
// deletion can be undone), copying pages, and moving or copying pages dropped onto the layout.
#include "layout/pages/pages.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "layout/pages/page.h"
#include "layout/pages/pages_selection.h"
#include "layout/pages/pages_undoer.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/undo/undo_behavior.h"
#include "ui/views/view.h"
#include "storage/documents/mivo_document.h"
#include "core/strings/str.h"
#include "core/streams/file_stream.h"
#include "runtime/application/application.h"
#include "transfer/files/file_list.h"
#include "transfer/files/file_spec.h"

#include <vector>

namespace {

// Runs the copies in one cloning run of the document, so that what several pages share (one
// drawing shown on two pages) is copied once; a failure ends the run as failed.
template <typename TCopies>
void InOneCloningRun(CMivoDocument* document, int16_t mode, TMessage* message, TCopies&& copies) {
    if (document) document->CloneControl(kClonePhaseBegin, mode, message);
    try {
        copies();
    } catch (...) {
        if (document) document->CloneControl(kClonePhaseFailed, mode, message);
        throw;
    }
    if (document) document->CloneControl(kClonePhaseEnd, mode, message);
}

} // namespace

namespace {

constexpr int32_t kStatusWrongElementClass = static_cast<int32_t>(0x8007D058);
constexpr int32_t kStatusNoSuchPage = static_cast<int32_t>(0x8007D048);
constexpr int32_t kStatusDropOnItself = static_cast<int32_t>(0x8007D0E8);
// The cloning mode of pages copied from a document that serves as the page library.
constexpr int16_t kCloneModeLibrary = 21;
// The caution before a document's file becomes the page library of the pages copied from it.
constexpr int32_t kCautionPagesFromOtherDocument = 2;
// The element naming the page that copies follow.
constexpr uint32_t kElemInsertPos = 0x0007D037;

// The page position a token names: the referenced page's index, or the one after it when the
// reference names the place after the page; `fallback` for a token without part.
int16_t PositionOf(CPages* pages, const TValue* position, int16_t fallback) {
    if (!position || !TToken::IsToken(position)) return fallback;
    const TValue* part = static_cast<const TToken*>(position)->PartCode();
    if (!part) return fallback;
    TPageRefData data;
    if (part->typeId != kPageRefValueType ||
        !pages->GetPageRef(static_cast<int16_t>(part->payload), &data) || data.index == 0)
        ThrowError(kStatusNoSuchPage);
    return static_cast<int16_t>(data.index + ((data.flags & kPageRefAfter) ? 1 : 0));
}

// The page of this layout a token names: by a page reference of the layout, or the page
// itself (as a page selection names its pages); else null.
CPage* PageNamedBy(CPages* pages, const TToken* token) {
    if (CObject::IsA(**token, kCPageClassTag) && !token->PartCode()) {
        auto* page = static_cast<CPage*>(**token);
        return page->Pages() == pages ? page : nullptr;
    }
    const TValue* part = **token == pages ? token->PartCode() : nullptr;
    return part && part->typeId == kPageRefValueType
               ? pages->ResolvePageRef(static_cast<int16_t>(part->payload))
               : nullptr;
}

uintptr_t MsgCreateElement(CObject* self, TMessage* message) {
    auto* pages = static_cast<CPages*>(self);
    TempRef<TValue> cls(message->LookupElement(kElemElementClass));
    if (!cls || static_cast<uint32_t>(cls->payload) != kCPageClassTag)
        ThrowError(kStatusWrongElementClass);
    if (message->IsQuery()) return 0;
    TempRef<TValue> position(message->LookupElement(kElemContainer));
    const int16_t at = PositionOf(pages, position.Get(), pages->DefaultInsertPosition());
    auto* page = new CPage(pages);
    TempRef<CPage> hold(page);
    TempRef<TValue> value(message->LookupElement(kElemData));
    TempRef<TValue> properties(message->LookupElement(kElemData2));
    {
        TPagesBracket bracket(pages);
        pages->InsertPage(page, at);
        page->Initialize(value.Get(), properties.Get());
    }
    CPage* made = page;
    pages->RecordUndo(
        new CPagesUndoer(pages, message->MessageTag(), kMsgCreateElement, &made, 1, false));
    pages->SetClusterDirty();
    if (CMivoDocument* document = pages->MivoDocument()) document->DocuIncDirty();
    if (message->LookupElement(kElemResult)) {
        TToken token;
        pages->MakeToken(&token, page);
        message->DeleteElement(kElemResult);
        message->AddElement(kElemResult, &token, true);
    }
    return 0;
}

// Pages named by a token (or a list of tokens) are deleted: the whole layout for a token of
// the layout itself.
uintptr_t PagesMsgDelete(CObject* self, TMessage* message) {
    auto* pages = static_cast<CPages*>(self);
    TempRef<TValue> target(message->LookupElement(kElemDirectObject));
    if (!target) return static_cast<uintptr_t>(kStatusNotHandled);
    if (target->typeId == kTypeToken && TToken::IsToken(target.Get())) {
        const auto* token = static_cast<const TToken*>(target.Get());
        if (!token->PartCode() && **token == pages) {
            TempRef<TValue> mode(message->LookupElement(kElemMode));
            pages->DeleteComp(message, mode ? static_cast<int16_t>(mode->payload) : int16_t{0});
            return 0;
        }
    }
    auto* record = new CPagesUndoer(pages, message->MessageTag(), kMsgDelete);
    try {
        pages->DeletePages(target.Get(), record);
    } catch (...) {
        pages->RecordUndo(record); // the pages hidden so far stay undoable
        throw;
    }
    pages->RecordUndo(record);
    if (CMivoDocument* document = pages->MivoDocument()) document->DocuIncDirty();
    return 0;
}

// The place after the last visible page.
int16_t AfterLastVisiblePage(CPages* pages) {
    CPage* last = pages->GetVisiblePage(pages->VisiblePageCount());
    return last ? static_cast<int16_t>(pages->GetPageIndex(last) + 1) : int16_t{1};
}

// The mode of an exchange, which the sender hands as a pointer to its 16-bit mode (where the
// receiver could tell the mode it used); the default without one.
int16_t TransferMode(TMessage* message) {
    TempRef<TValue> mode(message->LookupElement(kElemModePointer));
    const int16_t* at = ExchangeModeAt(mode.Get());
    return at ? *at : kModeDefault;
}

// The page selection of the window of the view the data was dropped in, found or made there,
// held; null without a view.
CPagesSelection* WindowSelectionOf(CPages* pages, TMessage* message) {
    TempRef<TValue> view(message->LookupElement(kElemSelDropView));
    CObject* shown = view ? view->ObjectPayload() : nullptr;
    if (!CObject::IsA(shown, kCViewClassTag)) return nullptr;
    CPagesSelection* selection =
        pages->ScrollTo(nullptr, static_cast<CView*>(shown), nullptr, 0, true);
    if (selection) selection->AddRef();
    return selection;
}

// Copies made at position 2 or later learn the page they follow (the message's insertion
// element names it).
void InsertPositionToken(CPages* pages, TMessage* message, int16_t at) {
    if (at < 2 || at == kNoPageIndex || !message) return;
    CPage* before = pages->PageAt(at - 1);
    if (!before) return;
    TToken token;
    pages->MakeToken(&token, before);
    message->SetElement(kElemInsertPos, &token, true);
}

// The place of a layout pasted without a place of its own, by the pasting selection: its
// insertion mark (the end when the mark's page is gone), or else the place of its selected
// pages, which the paste replaces (hidden, undoably); the end without a selection.
int16_t PastePosition(CPages* pages, CPagesSelection* pasting, CPagesUndoer* record) {
    if (!pasting) return kNoPageIndex;
    if (pasting->InsertMark()) {
        uint16_t flags = 0;
        CPage* mark = pasting->InsertMarkPage(&flags);
        if (!mark) return kNoPageIndex;
        return static_cast<int16_t>(pages->GetPageIndex(mark) + ((flags & kPageRefAfter) ? 1 : 0));
    }
    std::vector<TempRef<CPage>> replaced;
    for (int16_t i = 1; i <= pasting->Count(); ++i)
        if (CPage* page = pasting->PageAt(i); page && page->Pages() == pages) {
            page->AddRef();
            replaced.emplace_back(page);
        }
    if (replaced.empty()) return kNoPageIndex;
    const int16_t at = pages->GetPageIndex(replaced.front().Get());
    TPagesBracket bracket(pages);
    for (TempRef<CPage>& page : replaced) {
        pasting->RemovePage(page.Get());
        pages->ShowHidePage(page.Get(), false, record);
    }
    return at;
}

// The cloning mode of pages copied from a layout of another document that has a file: that
// file becomes this document's page library (unless it is already), after the user agreed
// (a cancel throws), and the pages are copied as library pages. Other copies keep `mode`.
int16_t LibraryCopyMode(CPages* pages, CPages* from, int16_t mode) {
    CMivoDocument* here = pages->MivoDocument();
    CDocument* there = from->Document();
    TFilePath file;
    if (!here || !there || there == here || !there->GetFile(&file) || !file.Valid()) return mode;
    CFileList* files = here->FileList(true);
    if (!files) return mode;
    if (const int32_t library = here->LibraryFile(); library > 0) {
        if (files->FindOpenDocument(library) == there) return kCloneModeLibrary;
        TFileSpec named;
        if (files->GetFileSpec(library, &named) && named.NativePath() == file.PathString())
            return kCloneModeLibrary;
    }
    if (gApplication)
        gApplication->CautionUser(kLayoutStringList, kCautionPagesFromOtherDocument, nullptr,
                                  nullptr, pages, nullptr);
    const int32_t entry = files->Create(CStr(file.PathString().c_str()), kFileKindLibrary, 0, 0);
    if (entry <= 0) return mode;
    try {
        here->SetLibraryFile(entry);
    } catch (...) {
        files->UseFreeAt(entry, false);
        throw;
    }
    // The library keeps its own use of the entry.
    files->UseFreeAt(entry, false);
    pages->SetLibraryLayout(from->ComponentIndex());
    pages->SetClusterDirty();
    return kCloneModeLibrary;
}

// Pages of a page selection dropped or pasted at the target: moved there (modes up to the
// default) or copied there, as one undoable step; pages of another document are always
// copied. Dropped in a view, the copies become the selection of the view's window.
int32_t DropPageSelection(CPages* pages, CPagesSelection* source, TMessage* message) {
    TempRef<CPagesSelection> held(source);
    source->AddRef();
    TValue pageTokens;
    source->GetSelectionToken(&pageTokens);
    TempRef<TValue> target(message->LookupElement(kElemDirectObject));
    CPages* from = source->Pages();
    const bool foreign = from && from->Document() != pages->Document();
    int16_t cloning = TransferMode(message);
    if (foreign && cloning <= kModeDefault) cloning = kModeCopy;
    const bool copying = cloning > kModeDefault;
    int16_t at = PositionOf(pages, target.Get(), AfterLastVisiblePage(pages));
    if (foreign) cloning = LibraryCopyMode(pages, from, cloning);
    // The sender learns that its pages were copied.
    if (TempRef<TValue> mode(message->LookupElement(kElemModePointer));
        mode && mode->typeId == kTypeInt16Pointer && mode->payload)
        *reinterpret_cast<int16_t*>(mode->payload) = cloning;
    TempRef<CPagesSelection> selected;
    selected.Attach(WindowSelectionOf(pages, message));
    if (selected && copying) source->Clear(false);
    auto* record =
        new CPagesUndoer(pages, message->MessageTag(), copying ? kOpCopyPages : kOpMovePages);
    try {
        if (!copying) {
            pages->MovePages(&pageTokens, at, record);
        } else {
            TPagesBracket bracket(pages);
            InsertPositionToken(pages, message, at);
            // The pages held: copying may renumber them.
            std::vector<TempRef<CPage>> copied;
            TTokenIterator walk(&pageTokens, kTokenIterateAsStored);
            TToken* token = nullptr;
            while (walk.PlusPlus(&token))
                if (CObject::IsA(**token, kCPageClassTag)) {
                    (**token)->AddRef();
                    copied.emplace_back(static_cast<CPage*>(**token));
                }
            InOneCloningRun(pages->MivoDocument(), cloning, message, [&] {
                for (TempRef<CPage>& page : copied) {
                    CPage* copy = pages->CloneOnePage(page.Get(), cloning, message, at++);
                    if (selected) selected->AddPage(copy);
                    record->AddPageToUndoer(&copy, 1, false);
                    copy->Release();
                }
            });
            pages->SetLargestSizeStale();
        }
    } catch (...) {
        pages->RecordUndo(record); // what was done so far stays undoable
        throw;
    }
    pages->RecordUndo(record);
    pages->SetClusterDirty();
    if (CMivoDocument* document = pages->MivoDocument()) document->DocuIncDirty();
    return 0;
}

uintptr_t PagesSetDataFromToken(CObject* self, TMessage* message) {
    auto* pages = static_cast<CPages*>(self);
    TempRef<TValue> source(message->LookupElement(kElemSourceToken));
    if (!source || !TToken::IsToken(source.Get())) return static_cast<uintptr_t>(kStatusNotHandled);
    CObject* object = **static_cast<const TToken*>(source.Get());
    if (CObject::IsA(object, kCPagesSelectionClassTag))
        return static_cast<uint32_t>(
            DropPageSelection(pages, static_cast<CPagesSelection*>(object), message));
    if (!CObject::IsA(object, kCPagesClassTag)) return static_cast<uintptr_t>(kStatusNotHandled);
    if (object == self) ThrowError(kStatusDropOnItself);
    TempRef<TValue> target(message->LookupElement(kElemDirectObject));
    const int16_t cloning = TransferMode(message);
    const bool placed = target && TToken::IsToken(target.Get()) &&
                        static_cast<const TToken*>(target.Get())->PartCode();
    int16_t at = PositionOf(pages, target.Get(), kNoPageIndex);
    TempRef<TValue> from(message->LookupElement(kElemSelPastingSelection));
    CObject* pastingObject = from ? from->ObjectPayload() : nullptr;
    auto* pasting = CObject::IsA(pastingObject, kCPagesSelectionClassTag)
                        ? static_cast<CPagesSelection*>(pastingObject)
                        : nullptr;
    TempRef<CPagesSelection> pastingHeld(pasting);
    if (pasting) pasting->AddRef();
    auto* record = new CPagesUndoer(pages, message->MessageTag(), kOpInsertLayout);
    // Dropped in a view, the copies become the selection of the view's window.
    TempRef<CPagesSelection> selected;
    bool takenBack = false;
    try {
        // One bracket over the replaced pages and the copies: the layout is never seen with
        // fewer pages than its master pages need (they would ask for a page, which no undo
        // takes back, and the paste's undo would be lost with it).
        TPagesBracket bracket(pages);
        try {
            if (!placed && static_cast<CPages*>(object)->VisiblePageCount() > 0)
                at = PastePosition(pages, pasting, record);
            selected.Attach(WindowSelectionOf(pages, message));
            if (selected && pasting) pasting->Clear(false);
            InsertPositionToken(pages, message, at);
            pages->InsertLayout(static_cast<CPages*>(object), at, cloning, message, record,
                                selected.Get());
        } catch (...) {
            // A paste that failed is taken back whole: the replaced pages are shown again and
            // the copies made so far go (left hidden, the layout could be short of pages, and
            // the master pages' request for one would clear the undo history).
            // Taking back counts the change it takes back: it is counted first.
            if (CMivoDocument* document = pages->MivoDocument()) document->DocuIncDirty();
            try {
                record->UndoRedo();
                takenBack = true;
            } catch (CException* e) {
                e->Release(); // what was done stays, undoable
            }
            throw;
        }
        // The pages the master pages' rules need beyond the pasted ones are the paste's too:
        // its undo takes them away with the copies.
        const int16_t need = pages->HasMasterPages() ? pages->PagesTheMastersNeed() : 0;
        for (int16_t n = pages->VisiblePageCount(); n < need; ++n)
            pages->AddPageFromMasters(record);
    } catch (...) {
        if (takenBack) {
            // The copies go for good: no selection keeps them.
            if (selected)
                for (const TPagesUndoEntry& entry : record->ShownPages())
                    selected->RemovePage(entry.page);
            record->FlattenExtra(kFlattenTakenOut, nullptr);
            record->Release();
        } else {
            pages->RecordUndo(record);
        }
        throw;
    }
    pages->RecordUndo(record);
    if (CMivoDocument* document = pages->MivoDocument()) document->DocuIncDirty();
    return 0;
}

} // namespace

bool CPages::RecordUndo(CPagesUndoer* record, int16_t group) {
    bool kept = false;
    if (CUndoBehavior* undo = UndoBehavior()) {
        try {
            if (group != 0)
                undo->AddUndo(record, group);
            else
                undo->AddUndo(record);
            CUndoer* last = undo->AcquireMostRecentUndoer();
            kept = last == record;
            if (last) last->Release();
        } catch (...) {
            // A history that could not take the record cannot undo the change in order.
            undo->KillUndo();
            kept = false;
        }
    }
    // Without undo the change is final at once: hidden pages go for good instead of staying
    // hidden in the file.
    if (!kept) record->FlattenExtra(kFlattenTakenOut, nullptr);
    record->Release();
    return kept;
}

void CPages::DeletePages(const TValue* target, CPagesUndoer* record) {
    TPagesBracket bracket(this);
    TTokenIterator walk(target, kTokenIterateAsStored);
    TToken* token = nullptr;
    while (walk.PlusPlus(&token)) {
        CPage* page = PageNamedBy(this, token);
        if (!page) ThrowError(kStatusNoSuchPage);
        // As with a single deletion, the last visible page stays.
        if (!page->Hidden() && VisiblePageCount() < 2) continue;
        page->RemoveSelections();
        ShowHidePage(page, false, record);
    }
    SetClusterDirty();
}

void CPages::MovePages(const TValue* pageTokens, int16_t position, CPagesUndoer* record) {
    TPagesBracket bracket(this);
    TTokenIterator walk(pageTokens, kTokenIterateAsStored);
    TToken* token = nullptr;
    int16_t at = position;
    while (walk.PlusPlus(&token)) {
        CPage* page = PageNamedBy(this, token);
        if (!page) continue; // only this layout's pages move
        const int16_t from = GetPageIndex(page);
        if (record) record->SavePageIndex(page, from);
        // A page taken from in front of the place moves the place one up.
        const int16_t to = from < at ? static_cast<int16_t>(at - 1) : at;
        MovePage(from, to);
        at = static_cast<int16_t>(GetPageIndex(page) + 1);
    }
    SetClusterDirty();
}

CPage* CPages::CloneOnePage(CPage* source, int16_t mode, TMessage* message, int32_t index) {
    TToken from;
    if (source->Pages()) source->Pages()->MakeToken(&from, source);
    auto* page = new CPage(this);
    TempRef<CPage> hold;
    hold.Attach(page);
    CMivoDocument* document = MivoDocument();
    if (document) document->CloneControl(kClonePhaseBegin, mode, message);
    bool inserted = false;
    try {
        if (index != 0) {
            InsertPage(page, static_cast<int16_t>(index));
            inserted = true;
        }
        if (document) {
            TToken answer;
            document->ClonePiece(&from, &answer, page, nullptr);
        }
    } catch (...) {
        if (inserted) {
            // The half-made copy goes again, whatever the page count.
            page->SetPageFlags(static_cast<uint16_t>(page->PageFlags() | kPageHidden));
            DeletePage(page);
        }
        if (document) document->CloneControl(kClonePhaseFailed, mode, message);
        throw;
    }
    if (document) document->CloneControl(kClonePhaseEnd, mode, message);
    page->AddRef();
    return page;
}

void CPages::InsertLayout(CPages* source, int16_t position, int16_t mode, TMessage* message,
                          CPagesUndoer* record, CPagesSelection* selected) {
    if (source == this) ThrowError(kStatusDropOnItself);
    TPagesBracket bracket(this);
    // The visible pages of the source, held: copying may renumber them.
    std::vector<TempRef<CPage>> copied;
    for (int16_t i = 1; i <= source->VisiblePageCount(); ++i)
        if (CPage* page = source->GetVisiblePage(i)) {
            page->AddRef();
            copied.emplace_back(page);
        }
    try {
        InOneCloningRun(MivoDocument(), mode, message, [&] {
            for (TempRef<CPage>& page : copied) {
                CPage* copy = CloneOnePage(page.Get(), mode, message, position);
                if (selected) selected->AddPage(copy);
                if (record) record->AddPageToUndoer(&copy, 1, false);
                copy->Release();
                if (position != kNoPageIndex) ++position;
            }
        });
    } catch (...) {
        SetLargestSizeStale();
        throw;
    }
    SetLargestSizeStale();
}

void CPages::RegisterEditMessages() {
    RegisterMessageMethod(&sClass, kMsgCreateElement & ~0x4u, &MsgCreateElement);
    RegisterMessageMethod(&sClass, kMsgDelete, &PagesMsgDelete);
    RegisterMessageMethod(&sClass, kMsgSetDataFromToken, &PagesSetDataFromToken);
}
