// The drawing selection and the program's clipboard: Copy puts a drawing of copies of the
// selected objects into the clipboard document; Paste copies the objects of such a drawing
// back into this one, at the duplication offset, selected and undoable as one step. Duplicate
// does the same with the selected objects themselves, leaving the clipboard alone. A component
// of the document handed to the selection (a scanned picture) is shown in a frame of its own.
#include "draw/drawings/draw_selection.h"

#include "components/component_list/component_list.h"
#include "components/kernel/mivo_component.h"
#include "components/kernel/containers.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_object_life.h"
#include "draw/drawings/draw_tool.h"
#include "draw/drawings/draw_undoer.h"
#include "draw/drawings/rect_array.h"
#include "runtime/application/application.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/hooks/scrap_service.h"
#include "runtime/hooks/selection_export.h"
#include "storage/documents/docu_scrap.h"
#include "storage/documents/mivo_scrap_document.h"

#include <vector>

namespace {

// The clone kind of a copy to the clipboard and of a paste, and of a duplicate.
constexpr int16_t kCloneKindClipboard = 16;
constexpr int16_t kCloneKindDuplicate = 17;
// The selection's Duplicate command.
constexpr uint32_t kMsgSelDuplicate = 0x000678E0;

// The one piece the clipboard holds (one reference), or null.
CObject* ClipboardPiece(IScrapService* service) {
    TempRef<CObject> scrap;
    scrap.Attach(service->AcquireScrap());
    auto* holder = dynamic_cast<CDocuScrap*>(scrap.Get());
    auto* document = holder ? dynamic_cast<CMivoScrapDocu*>(holder->RealScrap()) : nullptr;
    if (!document || document->ScrapPiece().size() != 1) return nullptr;
    CObject* piece = document->ScrapPiece().front().Object();
    if (piece) piece->AddRef();
    return piece;
}

// Shows a component of the drawing's document in a new frame at the drawing's default place;
// the frame, the drawing's last object, becomes the selection. A failure is thrown; the frame
// may have been made before it.
void ShowInNewFrame(CDrawSelection* selection, CDrawContents* drawing, CMivoComponent* component) {
    const int32_t status = drawing->CreateRectContainer(TToken(component, nullptr), nullptr);
    if (status < 0) ThrowError(status);
    if (drawing->TenantObjectAt(drawing->Count()) != component) ThrowError(kStatusMissing);
    TDrawSelectBatch batch(selection);
    selection->DeSelect(0);
    selection->AddToSelection(drawing->Count());
}

// Pastes the component on the clipboard into the selection's drawing: a copy of it in this
// document is shown in a new frame of the size it asks for, at the drawing's default place,
// and the frame becomes the selection. The frame's creation is the one step of undo; the copy
// goes with its frame.
int32_t PasteComponent(CDrawSelection* selection, CMivoComponent* piece, TMessage* message) {
    CDrawContents* drawing = selection->Contents();
    CMivoDocument* into = drawing ? drawing->MivoDocument() : nullptr;
    if (!into) ThrowError(kStatusMissing);
    if (message && message->IsQuery()) return 0;
    const int32_t want = drawing->WantChange(0, 0, nullptr);
    if (want < 0) return want;
    TPastedCopy pasted(into, kCloneKindClipboard, piece);
    ShowInNewFrame(selection, drawing, pasted.Get());
    // The frame is what keeps the copy, so that it goes with the frame when the frame is
    // deleted for good (its paste taken back and forgotten).
    pasted.Keep();
    return 0;
}

// A component its sender has just made: nothing shows it, not even a window of its own or a
// frame kept for undo, and it has no use but the one it was made with.
bool JustMade(CMivoComponent* component) {
    if (CContainers* slots = component->Containers())
        for (int32_t slot = 1; slot <= slots->Count(); ++slot)
            if (slots->ElementValid(slot)) return false;
    Sorvex::IItemRecord* item = component->ClusterItem();
    return item && item->StoredUseCount() == 1;
}

uintptr_t PlaceComponentHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CDrawSelection*>(self)->PlaceComponent(message));
}

CDrawSelection::TPasteIntoHook sPasteIntoHook = nullptr;

IScrapService* AcquireScrap() {
    if (!gApplication) ThrowError(kStatusMissing);
    return static_cast<IScrapService*>(gApplication->AcquireScrapService(IID_IScrapService));
}

uintptr_t CopyHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CDrawSelection*>(self)->CopyToClipboard(message));
}

uintptr_t ExportHandler(CObject* self, TMessage* message) {
    return message ? StatusAnswer(static_cast<CDrawSelection*>(self)->Export(message)) : 0;
}

uintptr_t PasteHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CDrawSelection*>(self)->PasteFromClipboard(message));
}

uintptr_t DuplicateHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CDrawSelection*>(self)->Duplicate(message));
}

// Copies the objects of `source` into the selection's drawing in one clone operation of its
// document, then moves the copies by the duplication offset and makes them the selection, as
// one undo step of the message.
void CopyInAtDuplicationOffset(CDrawSelection* selection, CDrawContents* source,
                               const std::vector<int32_t>& objects, int16_t kind,
                               uint32_t messageTag, TMessage* message) {
    CDrawContents* drawing = selection->Contents();
    CMivoDocument* into = drawing ? drawing->MivoDocument() : nullptr;
    if (!into) ThrowError(kStatusMissing);
    into->CloneControl(kClonePhaseBegin, kind, message);
    int32_t first = 0;
    try {
        first = CopyObjectsInto(source, objects, drawing, kind);
    } catch (...) {
        into->CloneControl(kClonePhaseFailed, kind, message);
        throw;
    }
    into->CloneControl(kClonePhaseEnd, kind, message);
    const TPoint offset = CDrawModule::GetDuplOffset(selection);
    CUndoBehavior* undo = drawing->UndoBehavior();
    TSafeObjPtr record(undo ? new CDrawUndoer(drawing, messageTag, kDrawUndoInsert) : nullptr);
    TDrawSelectBatch batch(selection);
    selection->DeSelect(0);
    CRectArray redraw;
    drawing->SelectAndMoveClonedObjects(first, &offset, selection, &redraw);
    for (int32_t index = first; index <= drawing->Count(); ++index) {
        TDrawObjHeader head{};
        if (!drawing->ObjectHead(index, &head) || head.parentRef) continue;
        if (record)
            static_cast<CDrawUndoer*>(record.Get())->AddObjectToUndoer(index, 0, nullptr, 0);
        drawing->RecalcUsedSize(&head.bounds, index, true);
    }
    if (record) undo->AddUndo(static_cast<CUndoer*>(record.Get()));
    drawing->IncDirty();
    drawing->Changed(0, true);
    if (redraw.Count() > 0) drawing->InvalidateViews(redraw.Rects(), redraw.Count());
}

} // namespace

CDrawSelection::TPasteIntoHook CDrawSelection::SetPasteIntoHook(TPasteIntoHook hook) {
    const TPasteIntoHook before = sPasteIntoHook;
    sPasteIntoHook = hook;
    return before;
}

void CDrawSelection::RegisterTransferMessages(TClass* cls) {
    for (uint32_t tag : {kMsgSelClipboard, kMsgSelPaste, kMsgSelPaste | kMsgQueryBit,
                         kMsgSelDuplicate, kMsgSelDuplicate | kMsgQueryBit}) {
        const bool duplicate = (tag & ~kMsgQueryBit) == kMsgSelDuplicate;
        const int32_t at =
            CObject::RegisterMethod(cls, tag,
                                    THandlerCall::Of(duplicate                 ? &DuplicateHandler
                                                     : tag == kMsgSelClipboard ? &CopyHandler
                                                                               : &PasteHandler));
        CObject::AddParameter(cls, at, kParamMessage, 0, 0, static_cast<int16_t>(sizeof(void*)), 0);
    }
    for (const uint32_t tag : {kMsgExportSelection, kMsgExportSelection | kMsgQueryBit})
        CObject::RegisterMessageMethod(cls, tag, &ExportHandler);
    CObject::RegisterMessageMethod(cls, kMsgSetData, &PlaceComponentHandler);
}

int32_t CDrawSelection::PlaceComponent(TMessage* message) {
    CDrawContents* drawing = Contents();
    if (!drawing || !message) return kStatusPassToBase;
    TempRef<TValue> target(message->LookupElement(kElemContTarget));
    TempRef<TValue> data(message->LookupElement(kElemData));
    // The selection itself is the target, in the default mode, and the data a whole component
    // of the document just made; anything else is the base's.
    TempRef<TValue> mode(message->LookupElement(kElemMode));
    if (!target || !TToken::IsToken(target.Get()) || !data || !TToken::IsToken(data.Get()) ||
        !mode || mode->GetInt16() != kModeDefault)
        return kStatusPassToBase;
    const auto* place = static_cast<const TToken*>(target.Get());
    const auto* given = static_cast<const TToken*>(data.Get());
    auto* component = dynamic_cast<CMivoComponent*>(given->Object());
    if (place->Object() != static_cast<CObject*>(this) || place->IsPropertyToken() ||
        place->PartCode() || given->PartCode() || !component ||
        component->Document() != drawing->Document() || !JustMade(component))
        return kStatusPassToBase;
    if (message->IsQuery()) return 0;
    const int32_t want = drawing->WantChange(0, 0, nullptr);
    if (want < 0) return want;
    try {
        ShowInNewFrame(this, drawing, component);
    } catch (...) {
        // A frame made before the failure shows the component: the frame keeps it, and the
        // component has arrived. Else the sender still holds it.
        if (!component->Containers() || !component->Containers()->HasVisibleContainers()) throw;
    }
    // The frame is what keeps the component, so that it goes with the frame.
    KeepWithContainer(component);
    return 0;
}

int32_t CDrawSelection::Export(TMessage* message) {
    CDrawContents* drawing = Contents();
    // An empty drawing shows nothing a picture could hold: the command is not offered, rather
    // than asking for a file and then failing.
    if (message->IsQuery() && (!drawing || drawing->Count() == 0)) return kStatusNotAvailable;
    if (!drawing) ThrowError(kStatusMissing);
    // One object selected: a token of it, so that a picture of it (EPS, PNG) shows that object's
    // box rather than the whole drawing or page; else the drawing as a whole.
    TempRef<TValue> code;
    if (objects.Count() == 1 && handleEntries.Count() == 0 && objects.At(1) > 0 &&
        drawing->GetRefObject(objects.At(1)) > 0)
        code.Attach(drawing->MakePartCode(objects.At(1), true));
    const TToken source(drawing, code.Get());
    return AnswerOrExportSelection(&source, this, message);
}

int32_t CDrawSelection::CopyToClipboard(TMessage* message) {
    CDrawContents* drawing = Contents();
    std::vector<int32_t> chosen = Selected();
    // A cut or a copy of something else than the objects (a handle) is the base's.
    if (!drawing || handleEntries.Count() > 0) return kStatusPassToBase;
    // Nothing selected: there is nothing to copy (the selection itself is no piece to copy).
    if (chosen.empty()) return kStatusNotAvailable;
    TempRef<IScrapService> service(AcquireScrap());
    CMivoDocument* from = drawing->MivoDocument();
    if (!from) ThrowError(kStatusMissing);
    TempRef<CDocuScrap> scrap;
    scrap.Attach(CMivoScrapDocu::PrepareScrap(from));
    auto* clipboard = static_cast<CMivoScrapDocu*>(scrap->RealScrap());
    auto* list = clipboard ? static_cast<CComponentList*>(clipboard->ComponentList()) : nullptr;
    if (!list) ThrowError(kStatusMissing);
    clipboard->CloneControl(kClonePhaseBegin, kCloneKindClipboard, message);
    CDrawContents* copy = nullptr;
    try {
        const RClusterItem item = list->CreateComponent(clipboard, kCDrawContentsClassTag,
                                                        kCompUnnamed, nullptr, nullptr, nullptr);
        CObject* made = list->ComponentObjectAt(list->IndexOfItem(item));
        if (!CObject::IsA(made, kCDrawContentsClassTag)) ThrowError(kStatusMissing);
        copy = static_cast<CDrawContents*>(made);
        CopyObjectsInto(drawing, chosen, copy, kCloneKindClipboard);
    } catch (...) {
        clipboard->CloneControl(kClonePhaseFailed, kCloneKindClipboard, message);
        throw;
    }
    clipboard->CloneControl(kClonePhaseEnd, kCloneKindClipboard, message);
    copy->SetAutoDelete(false);
    clipboard->SetScrapPiece({TToken(copy, nullptr)});
    service->SetScrap(scrap.Get());
    return 0;
}

int32_t CDrawSelection::PasteFromClipboard(TMessage* message) {
    CDrawContents* drawing = Contents();
    if (!drawing || !gApplication) return kStatusPassToBase;
    TempRef<IScrapService> service(AcquireScrap());
    TempRef<CObject> piece;
    piece.Attach(ClipboardPiece(service.Get()));
    CDrawContents* source = CObject::IsA(piece.Get(), kCDrawContentsClassTag)
                                ? static_cast<CDrawContents*>(piece.Get())
                                : nullptr;
    // Anything but a drawing goes into a component of the page that takes it; another
    // component is shown in a frame of its own; the rest is pasted as the base pastes it.
    if (!source) {
        const int32_t taken = sPasteIntoHook ? sPasteIntoHook(this, message) : kStatusPassToBase;
        if (taken != kStatusPassToBase) return taken;
        if (CObject::IsA(piece.Get(), kCMivoComponentClassTag))
            return PasteComponent(this, static_cast<CMivoComponent*>(piece.Get()), message);
        return kStatusPassToBase;
    }
    if (message && message->IsQuery()) return 0;
    const int32_t want = drawing->WantChange(0, 0, nullptr);
    if (want < 0) return want;
    std::vector<int32_t> all;
    for (int32_t index = 1; index <= source->Count(); ++index)
        all.push_back(index);
    // One clone operation of this document, as the copy was one of the clipboard's: the copied
    // components are fixed up and finished in it.
    CopyInAtDuplicationOffset(this, source, all, kCloneKindClipboard, kMsgSelPaste, message);
    return 0;
}

int32_t CDrawSelection::Duplicate(TMessage* message) {
    CDrawContents* drawing = Contents();
    if (!drawing) return kStatusPassToBase;
    const std::vector<int32_t> chosen = Selected();
    if (chosen.empty() || handleEntries.Count() > 0) return kStatusNotAvailable;
    if (message && message->IsQuery()) return 0;
    const int32_t want = drawing->WantChange(0, 0, nullptr);
    if (want < 0) return want;
    CopyInAtDuplicationOffset(this, drawing, chosen, kCloneKindDuplicate, kMsgSelDuplicate,
                              message);
    return 0;
}
