// The messages a selection answers by handing them to what it selects, its properties, and
// the selection as the source of a drag.
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/class_list.h"
#include "core/kernel/document_access.h"
#include "core/kernel/exception.h"
#include "core/lists/list.h"
#include "core/kernel/message.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/status_results.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/transfer.h"
#include "core/numeric/fixed_geometry.h"
#include "core/strings/str.h"
#include "core/strings/str_spec.h"
#include "host/messages/message_numbers.h"
#include "host/messages/message_queue.h"
#include "runtime/application/application.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/hooks/event_hooks.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/hooks/scrap_service.h"
#include "runtime/hooks/selection_export.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/application/undo/undoer.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

// Implements how a selection answers commands, property reads and writes, and drags by passing
// them to what it selects. RegisterClass binds message tags to small handlers, which cast the
// object and call the matching CSelection method. Most methods start from SelectionToken, copy its
// tokens with SelTokens, put them one after another in the message's direct object and fold the
// answers into one. A direct object naming a selection property narrows the work to the pieces
// ResolveSelProp finds. Some commands and property calls also go to the pushed selection, either
// first or when the pieces gave no answer.
void (*gClonePieceIntoDocument)(CDocument* document, const TToken& piece, TToken* result) = nullptr;
// Stays null until something sets it; DoContextMenu then answers false and shows nothing.
bool (*gShowContextMenu)(CObject* view, const TValue& menu, uint16_t how, const TPoint& point,
                         CSelection* selection) = nullptr;

namespace {

// The program's list of general texts.
constexpr int16_t kSelProgramTextList = 700;
// The class tag of views (a selection's owner that can show a menu).
constexpr uint32_t kSelViewClassTag = 0x65042;
// "Prev": select next goes backwards.
constexpr uint32_t kSelectPrevious = 0x50726576;
// Transfer request modes a selection serves: the size, a read, the value.
constexpr int32_t kSelXferSize = 2;
// In this mode the pieces write one after another into the same destination; see XferRequest for
// how it moves.
constexpr int32_t kSelXferRead = 3;
// Served for token requests only: a data request with this mode ends in kStatusSelXferMode.
constexpr int32_t kSelXferValue = 6;
// A context menu without a point opens this far (16.16) right of and below the reveal point.
constexpr Fixed kSelMenuOffset = 0x50000;
// Half the side of the square a drag outlines around the mouse (16.16).
constexpr Fixed kSelDragHalfSide = 10 * 65536;

// Gives null both for a missing value and for one that is no token, so callers test one pointer.
// The result points into the caller's value and lives no longer than it.
const TToken* SelTokenOf(const TValue* value) {
    return value && TToken::IsToken(value) ? static_cast<const TToken*>(value) : nullptr;
}

// The tokens of a value (a token or a list) as copies, in order.
std::vector<TToken> SelTokens(const TValue& list) {
    // The callers loop over these copies while they send messages, so a handler that changes the
    // selection's token does not disturb the loop.
    std::vector<TToken> out;
    // An empty value gives no tokens; the callers' loops then do nothing and their starting answer
    // stands.
    if (list.IsEmpty()) return out;
    TTokenIterator it(&list, kTokenIteratePieces);
    TToken* token = nullptr;
    while (it.PlusPlus(&token) && token)
        out.push_back(*token);
    return out;
}

// Keeps the message's direct object and pass-on flag and gives them back.
class TSelDirectKeeper {
public:
    // Use it around a loop of SelSend calls, which overwrite the direct object. Whatever the
    // caller needs from the message's own direct object has to be read before this runs, because
    // the value is released here after it is saved.
    explicit TSelDirectKeeper(TMessage* m, bool clearPassOn = true) : message(m) {
        if (TValue* d = m->LookupParameter(kElemDirectObject)) {
            saved.Set(d, true);
            had = true;
            d->Release();
        }
        // Read before the flag is cleared, so that the destructor knows whether to set it again.
        passOn = (m->MessageFlags() & kMsgFlagPassOn) != 0;
        // Dispatch clears the flag while the pieces are sent to; Delete, SetOrChangeData and
        // XferRequest pass false and leave it as it was.
        if (clearPassOn) m->SetFlag(kMsgFlagPassOn, false);
    }
    // Runs also when a piece's failure is thrown out of the loop, so the message is restored on
    // that path too. A CException raised here is released and dropped, since an exception leaving
    // a destructor would end the program.
    ~TSelDirectKeeper() {
        try {
            // Without a direct object at the start the element is deleted, so the last piece sent
            // to does not stay behind in the message.
            if (had)
                message->SetElement(kElemDirectObject, &saved, true);
            else
                message->DeleteElement(kElemDirectObject);
            // The flag is only ever set again, not cleared: if it was off at the start, its state
            // after the loop is left alone.
            if (passOn) message->SetFlag(kMsgFlagPassOn, true);
        } catch (CException* e) {
            e->Release();
        }
    }
    // A copy would restore the same message a second time.
    TSelDirectKeeper(const TSelDirectKeeper&) = delete;
    TSelDirectKeeper& operator=(const TSelDirectKeeper&) = delete;

private:
    // Not counted, so the message has to outlive the keeper.
    TMessage* message;
    TValue saved;
    // Tells a message that came without a direct object from one whose value must be put back.
    bool had = false;
    bool passOn = false;
};

// Replaces the message's direct object with the token and leaves it there. The caller has to clean
// up afterwards: Cut deletes the element itself, the other callers hold a TSelDirectKeeper.
int32_t SelSend(TMessage* message, TToken& token) {
    message->SetElement(kElemDirectObject, &token, true);
    return token.Message(message, kElemDirectObject);
}

bool SelIsQuery(const TMessage* message) {
    return message->IsQuery();
}

// A script being recorded gets the selection before the command that works on it.
void SelRecordFirst(CSelection* selection) {
    // Copy, Cut and Paste call this after they have answered the query form, so asking whether a
    // command is available records nothing.
    if (selection->NeedsRecording()) selection->RecordSelection(gApplication->Recorder());
}

// Handlers as the method table calls them.
uintptr_t SelSelectNextHandler(CObject* s, TMessage* m, TValue* code) {
    // The status goes through uint32_t so that a negative one is not sign-extended where uintptr_t
    // has 64 bits: -1 becomes 0xFFFFFFFF with the upper half zero. The other handlers do the same.
    return static_cast<uint32_t>(static_cast<CSelection*>(s)->SelectNextMessage(m, code));
}
uintptr_t SelPasteHandler(CObject* s, TMessage* m, TValue* flags) {
    return static_cast<uint32_t>(static_cast<CSelection*>(s)->Paste(m, flags));
}
uintptr_t SelPasteSpecialHandler(CObject* s, TMessage* m) {
    return static_cast<uint32_t>(static_cast<CSelection*>(s)->PasteSpecial(m));
}
uintptr_t SelCopyHandler(CObject* s, TMessage* m) {
    return static_cast<uint32_t>(static_cast<CSelection*>(s)->Copy(m));
}
uintptr_t SelCutHandler(CObject* s, TMessage* m) {
    return static_cast<uint32_t>(static_cast<CSelection*>(s)->Cut(m));
}
uintptr_t SelDeleteHandler(CObject* s, TMessage* m, TValue* direct) {
    return static_cast<uint32_t>(static_cast<CSelection*>(s)->Delete(m, direct));
}
uintptr_t SelInfoHandler(CObject* s, TMessage* m) {
    return static_cast<uint32_t>(static_cast<CSelection*>(s)->OpenGetInfo(m));
}
uintptr_t SelSetDataHandler(CObject* s, TMessage* m, TValue* direct, TValue* value,
                            TValue* amount) {
    return static_cast<uint32_t>(
        static_cast<CSelection*>(s)->SetOrChangeData(m, direct, value, amount));
}
// The unnamed argument is the requested type. It is not used, but has to stay in the signature
// because RegisterClass declares it between the direct object and the result.
uintptr_t SelGetDataHandler(CObject* s, TMessage* m, TValue* direct, TValue*, TValue* result) {
    return static_cast<uint32_t>(static_cast<CSelection*>(s)->GetData(m, direct, result));
}
uintptr_t SelXferHandler(CObject* s, TMessage* m, TValue* direct, TValue* request) {
    // The parameter's payload carries the address of the request record. A missing parameter
    // becomes a null request, which XferRequest answers with kStatusNotHandled.
    auto* r = reinterpret_cast<TXferRequest*>(request ? request->payload : 0);
    return static_cast<uint32_t>(static_cast<CSelection*>(s)->XferRequest(m, direct, r));
}
uintptr_t SelPrintHandler(CObject* s, TMessage* m) {
    return static_cast<uint32_t>(static_cast<CSelection*>(s)->PreparePrint(m));
}
uintptr_t SelDispatchHandler(CObject* s, TMessage* m, TValue* direct) {
    return static_cast<uint32_t>(static_cast<CSelection*>(s)->Dispatch(m, direct));
}
uintptr_t SelExportHandler(CObject* s, TMessage* m, TValue* direct) {
    return static_cast<uint32_t>(static_cast<CSelection*>(s)->Export(m, direct));
}

// Opens the modeless window whose tag a paste-special or info-window property answered (none
// for an empty value or tag 0). A window the program fills itself learns the selection it is
// about while it opens; one made from its template alone gets no owner, which it would keep,
// uncounted, past the selection's end.
void SelOpenWindow(const TValue& window, CSelection* about) {
    // An empty value and tag 0 are treated alike, so a property can answer successfully and still
    // have no window to open.
    const uint32_t tag = window.IsEmpty() ? 0 : window.GetTag();
    if (tag && gApplication)
        gApplication->OpenModelessWindow(tag, HasWindowOpener(tag) ? about : nullptr);
}

} // namespace

void CSelection::RegisterFields() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CSelection), nullptr);
    // The owner is registered as neither owned nor counted: the selection does not keep its owner
    // alive.
    gClassList->AddField(c, kFieldSelOwner, kTypeObjectPtr, kFieldNotOwned,
                         VL_FIELD_OFFSET(CSelection, ownerObject));
    gClassList->MarkFieldUncounted(kFieldSelOwner);
    gClassList->AddField(c, kFieldSelFlags, kTypeUInt16, 0, VL_FIELD_OFFSET(CSelection, selFlags));
    gClassList->AddField(c, kFieldSelSecondFlags, kTypeUInt16, 0,
                         VL_FIELD_OFFSET(CSelection, secondFlags));
    gClassList->AddField(c, kFieldSelMilieu, kTypeTag, 0, VL_FIELD_OFFSET(CSelection, milieu));
}

// The selection's own document comes first; the pieces are looked at when it has none. The result
// is null when the pieces do not agree on one document.
IVLUnknown* CSelection::AcquireDocument(const TGUID& iid) {
    CDocument* document = Document();
    if (!document) {
        // The one document every selected piece is in.
        for (const TToken& t : SelTokens(SelectionToken())) {
            CObject* object = t.Object();
            CDocument* its = object ? object->Document() : nullptr;
            // A piece without an object or a document rules out an answer, and so does a second
            // document: pieces in A, A and B return null at the third.
            if (!its || (document && its != document)) return nullptr;
            document = its;
        }
    }
    CObject* object = DocumentObject(document);
    return object ? object->AcquireInterface(iid) : nullptr;
}

// The return value is null on every path; what was made is handed back in the parameter block. One
// piece gives its clone in result, and for a piece clone its part code in resultValue. Several
// pieces give a token list in resultValue, again for a piece clone.
CObject* CSelection::Clone(TClonePB* pb) {
    // A block that is done or already holds a result is left as it is.
    if (!pb || pb->done || pb->result) return nullptr;
    const bool asPiece = pb->value1 == kClonePurposePiece;
    // Two purposes pass: 0 and kClonePurposePiece. Other values are refused before anything is
    // copied.
    if (pb->value1 != 0 && !asPiece) ThrowError(kStatusCloneRequestRefused);
    // A piece clone names its pieces through the selection, never through a part of its own.
    if (asPiece && pb->element && !pb->element->IsEmpty()) ThrowError(kStatusSelNotAnObject);
    CDocument* document = ObjectAsDocument(pb->destination);
    if (!document || !gClonePieceIntoDocument) return nullptr;
    const std::vector<TToken> pieces = SelTokens(SelectionToken());
    if (pieces.size() == 1) {
        TToken made;
        gClonePieceIntoDocument(document, pieces.front(), &made);
        if (CObject* clone = made.Object()) {
            // This reference belongs to pb->result, because the local token goes out of scope at
            // the end of the block.
            clone->AddRef();
            pb->result = clone;
        }
        // When the copied token has no part code, resultValue is emptied so that the caller does
        // not read an older value as the part.
        if (asPiece && pb->resultValue) {
            if (TValue* part = made.PartCode())
                pb->resultValue->Set(part, true);
            else
                pb->resultValue->Dispose();
        }
    } else if (pieces.size() > 1) {
        TToken list;
        for (const TToken& piece : pieces) {
            TToken made;
            gClonePieceIntoDocument(document, piece, &made);
            // A piece whose copying gave no object is left out, so the list can be shorter than
            // the selection.
            if (CObject* clone = made.Object())
                list.AddTokenToList(clone, made.PartCode(), true, true);
        }
        if (asPiece && pb->resultValue) pb->resultValue->Set(&list, true);
    }
    return nullptr;
}

// Answers three requests about the selection as an object that tokens can name: the pieces of a
// class, the container, and the description. Other requests go to CActor.
int32_t CSelection::TokenAccessor(int32_t request, void* params) {
    if (request == kTokRequestPiece) {
        auto* p = static_cast<TTokPieceParams*>(params);
        // Pieces are found for the selection as a whole; a request that names a part is refused.
        if (!p || !p->destination || (p->partCode && !p->partCode->IsEmpty()))
            return kStatusTokenRequestUnsupported;
        // The pieces are gathered in a local value, so the destination stays untouched when none
        // are found.
        TValue pieces;
        const int32_t status = ResolveSelProp(p->propertyTag, &pieces);
        if (status < 0) return status;
        p->destination->Set(&pieces, true);
        return 0;
    }
    if (request == kTokRequestContainer) {
        auto* p = static_cast<TTokContainerParams*>(params);
        if (!p || !p->result) return kStatusTokenRequestUnsupported;
        // A part of the selection is contained in the selection itself.
        if (p->partCode && !p->partCode->IsEmpty()) {
            p->result->SetToken(this, nullptr);
            return 0;
        }
        // The selection's window when a script may name it, else the application.
        CObject* window = contextTarget ? contextTarget->GetWindow() : nullptr;
        // The window counts when it is not the modeless target window and its kind lies between
        // the first and last enclosing kinds, both included. Otherwise the container falls back to
        // the application.
        if (window && gDesktopTargets && window != gDesktopTargets->ModelessTargetWindow()) {
            const int32_t kind = gDesktopTargets->WindowKind(window);
            if (kind >= kSelEnclosingWindowKindFirst && kind <= kSelEnclosingWindowKindLast) {
                p->result->SetToken(window, nullptr);
                return 0;
            }
        }
        if (!gApplication) return kStatusTokenRequestUnsupported;
        p->result->SetToken(gApplication, nullptr);
        return 0;
    }
    if (request == kTokRequestDescribe) {
        auto* p = static_cast<TTokDescribeParams*>(params);
        if (!p) return kStatusTokenRequestUnsupported;
        // A request with an index above 1 records nothing, even if the selection still needs
        // recording.
        if (p->index <= 1 && NeedsRecording() && gApplication && gApplication->Recorder())
            RecordSelection(gApplication->Recorder());
        const bool hasPart = p->partCode && !p->partCode->IsEmpty();
        p->keyForm = kKeyFormProperty;
        if (p->keyData) {
            // Without a part the key is the selection's description property. A selection property
            // part gives its own code, and another kind of part gives its tag.
            const uint32_t part = !hasPart ? kPropSelDescription
                                  : p->partCode->typeId == kTypeSelProperty
                                      ? SelPartCodeOf(p->partCode)
                                      : p->partCode->GetTag();
            p->keyData->Set(kTypeTag, part);
        }
        return 0;
    }
    return CActor::TokenAccessor(request, params);
}

void CSelection::RegisterClass() {
    // The class itself is registered in here, ahead of the parameters and methods that are added
    // to sClass below.
    RegisterFields();
    // The index a handler's registration returned ties a parameter to that handler. Parameters are
    // added in the order in which the handler takes them after the message, so the two lists must
    // be changed together.
    const auto param = [](int32_t at, uint32_t element, uint16_t flags) {
        AddParameter(&sClass, at, element, kElementItself, flags, sizeof(void*), 0);
    };
    // Every selection handler takes the message first.
    const auto handler = [](uint32_t tag, auto fn) {
        return RegisterMessageMethod(&sClass, tag, fn);
    };
    int32_t at = 0;
    // The query forms (bit 0x8) ask the same handlers whether the command is available.
    for (uint32_t query : {0u, kMsgQueryBit}) {
        at = handler(kMsgSelSelectNext | query, &SelSelectNextHandler);
        param(at, kElemDirectObject, kParamOptional);
        at = handler(kMsgSelPaste | query, &SelPasteHandler);
        param(at, kElemSelPasteFlags, kParamOptional);
        handler(kMsgSelPasteSpecial | query, &SelPasteSpecialHandler);
        handler(kMsgSelCopy | query, &SelCopyHandler);
        handler(kMsgSelCut | query, &SelCutHandler);
        at = handler(kMsgSelDelete | query, &SelDeleteHandler);
        param(at, kElemDirectObject, 0);
        handler(kMsgSelOpenGetInfo | query, &SelInfoHandler);
        // The form a double click sends (SendOpenGetInfo) opens the same window.
        handler(kMsgSelShowInfo | query, &SelInfoHandler);
    }
    // Both tags share one handler; SetOrChangeData tells them apart by the message tag.
    for (uint32_t tag : {kMsgSelSetData, kMsgSelChangeData}) {
        at = handler(tag, &SelSetDataHandler);
        param(at, kElemDirectObject, kParamOptional);
        param(at, kElemSelValue, kParamOptional);
        param(at, kElemSelChangeAmount, kParamOptional);
    }
    at = handler(kMsgSelGetData, &SelGetDataHandler);
    param(at, kElemDirectObject, 0);
    param(at, kElemSelRequestedType, kParamOptional);
    param(at, kElemSelResult, kParamOptional);
    at = handler(kMsgSelXferRequest, &SelXferHandler);
    param(at, kElemDirectObject, kParamOptional);
    param(at, kElemSelXferRequest, 0);
    handler(kMsgSelPreparePrint, &SelPrintHandler);
    // These have no method of their own and go to the pieces through Dispatch.
    for (uint32_t tag : {kMsgSelAnyMessage, kMsgSelCreateElement, kMsgSelMoveData}) {
        at = handler(tag, &SelDispatchHandler);
        param(at, kElemDirectObject, kParamOptional);
    }
    // Export has its own handler, since Dispatch would send the message to the pieces one at a
    // time.
    for (uint32_t tag : {kMsgExportSelection, kMsgExportSelection | kMsgQueryBit}) {
        at = handler(tag, &SelExportHandler);
        param(at, kElemDirectObject, kParamOptional);
    }
}

// ---- the selection token and answer merging ----

void CSelection::GetSelectionToken(TValue*) {}

// Fetched on first use and kept in selToken. While the answer is empty, as with the base
// GetSelectionToken, it is asked for again on the next call. The reference is to the member
// itself, so loops that send messages work on copies.
const TValue& CSelection::SelectionToken() {
    if (selToken.IsEmpty()) GetSelectionToken(&selToken);
    return selToken;
}

// While the merged answer is negative, an answer other than start replaces it; 0 gives way to a
// positive answer; a positive one stays. With start -1, the answers -1, 0, 3, -5 merge to -1, 0,
// 3, 3. A failure therefore does not hide an earlier success, and a later success replaces a
// failure.
int32_t CSelection::MergeAnswer(int32_t merged, int32_t answer, int32_t start) {
    if ((merged < 0 && answer != start) || (merged == 0 && answer > 0)) return answer;
    return merged;
}

// Once a piece has answered kStatusChanged that answer stays. Before that the latest non-negative
// answer wins and failures are passed over, so if all pieces fail the starting kStatusRefused
// remains, which SetProperty takes as the sign to ask the pushed selection.
int32_t CSelection::MergeWrite(int32_t merged, int32_t answer) {
    if (merged == kStatusChanged) return merged;
    return answer >= 0 ? answer : merged;
}

// ---- distributing ----

int32_t CSelection::ListToReach(const TValue* directObject, TValue* resolved, const TValue** list) {
    *list = &SelectionToken();
    // Without a token as direct object the whole selection is meant. A selection property part
    // narrows the list to resolved, a part of another type is not handled, and a token without a
    // part has to name this very selection. The list points at selToken or at the caller's
    // resolved, so resolved must live as long as the list is used.
    if (const TToken* token = SelTokenOf(directObject)) {
        if (TValue* part = token->PartCode()) {
            if (part->Type() != kTypeSelProperty) return kStatusNotHandled;
            const int32_t status = ResolveSelProp(SelPartCodeOf(part), resolved);
            if (status < 0) return status;
            *list = resolved;
        } else {
            token->VerifyIsObj(this);
            if (token->Object() != this) ThrowError(kStatusSelNotAnObject);
        }
    }
    return 0;
}

int32_t CSelection::Dispatch(TMessage* message, const TValue* directObject) {
    const uint32_t tag = message->MessageTag();
    // These two tags are answered here and do not reach the pieces.
    if (tag == kMsgSelChanged) return 0;
    if (tag == kMsgSelFlavorQuery) return kStatusNotHandled;
    TValue resolved;
    const TValue* list = nullptr;
    const int32_t reached = ListToReach(directObject, &resolved, &list);
    // A nonzero status means there is no list to use, so it is returned before the message is
    // touched.
    if (reached != 0) return reached;
    std::vector<TToken> tokens = SelTokens(*list);
    // Comes after ListToReach because directObject may point into the message, and the keeper
    // releases that value.
    TSelDirectKeeper keep(message);
    int32_t merged = kStatusNotHandled;
    for (TToken& t : tokens)
        merged = MergeAnswer(merged, SelSend(message, t), kStatusNotHandled);
    return merged;
}

// Handing the export to each selected token would have each one ask for, or write over, the
// same file: only the last would be left. So the selection is exported once: its one token, or,
// for parts of one object, the list of those parts, which only a format that takes such a list
// writes (the parts, never the whole object). Tokens of several objects are nothing one file
// can hold.
int32_t CSelection::Export(TMessage* message, const TValue* directObject) {
    TValue resolved;
    const TValue* list = nullptr;
    const int32_t reached = ListToReach(directObject, &resolved, &list);
    if (reached != 0) return reached;
    std::vector<TToken> tokens = SelTokens(*list);
    // With nothing selected there is nothing to export, and both the query and the command say so.
    if (tokens.empty()) return kStatusNotAvailable;
    TValue parts;
    // Points either at the first copied token or at the local list below; both live until the
    // export has returned.
    const TToken* source = &tokens.front();
    if (tokens.size() > 1) {
        CObject* whole = tokens.front().Object();
        for (TToken& t : tokens) {
            // Two parts of object A go out as one list; a part of A with a part of B is not
            // available.
            if (t.Object() != whole) return kStatusNotAvailable;
            parts.AddToList(&t, true, true);
        }
        // A token list stands where a token does: the export reads what its parts give.
        source = static_cast<const TToken*>(&parts);
    }
    return AnswerOrExportSelection(source, this, message);
}

// Returns false when there is no pushed selection or it did not handle the message; the answer is
// then left alone and the caller goes on itself. Any other answer, a failure included, is final.
bool CSelection::OfferMsgToPushed(TMessage* message, int32_t* answer) {
    if (!pushed) return false;
    const int32_t r = pushed->Message(message);
    if (r == kStatusNotHandled) return false;
    *answer = r;
    return true;
}

// ---- the commands ----

int32_t CSelection::Copy(TMessage* message) {
    TValue ignored;
    // The query form looks at the status of the property; its value is not needed.
    if (SelIsQuery(message)) return GetProperty(kPropSelCanCopy, &ignored, nullptr, false);
    SelRecordFirst(this);
    const bool passOn = (message->MessageFlags() & kMsgFlagPassOn) != 0;
    // The copy is made by sending the same message back to this selection under the clipboard tag,
    // with the mode saying copy. The message is therefore changed for the caller: it comes back
    // tagged kMsgSelCopyDone.
    message->SetMessageTag(kMsgSelClipboard);
    // Cleared so that the inner clipboard message does not carry the pass-on flag; it is set again
    // once the message has its final tag.
    message->SetFlag(kMsgFlagPassOn, false);
    TValue mode(kTypeInt16, static_cast<uintptr_t>(kClipboardCopy));
    message->SetElement(kElemSelClipboardMode, &mode, true);
    const int32_t answer = Message(message);
    message->SetMessageTag(kMsgSelCopyDone);
    if (passOn) message->SetFlag(kMsgFlagPassOn, true);
    return answer;
}

int32_t CSelection::Cut(TMessage* message) {
    TValue ignored;
    if (SelIsQuery(message)) {
        // A cut has to be able to copy and to delete. A refusal to copy is returned at once,
        // otherwise the delete property decides.
        const int32_t copy = GetProperty(kPropSelCanCopy, &ignored, nullptr, false);
        if (copy < 0) return copy;
        return GetProperty(kPropSelCanDelete, &ignored, nullptr, false);
    }
    SelRecordFirst(this);
    const bool passOn = (message->MessageFlags() & kMsgFlagPassOn) != 0;
    message->SetFlag(kMsgFlagPassOn, false);
    // The clipboard step comes first, while the data is still in the document; the same message is
    // then reused for the deletion.
    message->SetMessageTag(kMsgSelClipboard);
    TValue mode(kTypeInt16, static_cast<uintptr_t>(kClipboardCut));
    message->SetElement(kElemSelClipboardMode, &mode, true);
    Message(message);
    // The mode belongs to the clipboard step and is taken out before the message becomes a
    // deletion.
    message->DeleteElement(kElemSelClipboardMode);
    message->SetMessageTag(kMsgSelDeleteData);
    // The deletion is first offered to the selection as a whole, named by a token without a part.
    // If that is not handled, the pieces get it one by one.
    TToken self(this, nullptr);
    message->SetElement(kElemDirectObject, &self, true);
    int32_t answer = Message(message);
    if (answer == kStatusNotHandled) {
        std::vector<TToken> tokens = SelTokens(SelectionToken());
        // The last piece's answer is the one returned; with no pieces it stays kStatusNotHandled.
        for (TToken& t : tokens)
            answer = SelSend(message, t);
    }
    // Removes whatever token was sent last, before the message goes back to the caller as a
    // finished cut.
    message->DeleteElement(kElemDirectObject);
    message->SetMessageTag(kMsgSelCutDone);
    if (passOn) message->SetFlag(kMsgFlagPassOn, true);
    return answer;
}

int32_t CSelection::Delete(TMessage* message, const TValue* directObject) {
    const TToken* token = SelTokenOf(directObject);
    // Handles just the whole of this selection. A property or part of it, or another object, is
    // left for others to handle.
    if (!token || token->Object() != this || token->PartCode()) return kStatusNotHandled;
    TValue ignored;
    if (SelIsQuery(message)) return GetProperty(kPropSelCanDelete, &ignored, nullptr, false);
    std::vector<TToken> tokens = SelTokens(SelectionToken());
    // The pass-on flag is left as it came, unlike in Dispatch.
    TSelDirectKeeper keep(message, false);
    bool started = false;
    int32_t merged = kStatusNotHandled;
    for (TToken& t : tokens)
        merged = OrResult(SelSend(message, t), merged, &started);
    return merged;
}

int32_t CSelection::Paste(TMessage* message, const TValue* pasteFlags) {
    if (!gApplication) ThrowError(kStatusMissing);
    TempRef<IScrapService> scrap(
        static_cast<IScrapService*>(gApplication->AcquireScrapService(IID_IScrapService)));
    // The payload is the address of the caller's own flags word, so the mark reaches the caller.
    // It is set before the checks below, hence also for a query or an empty scrap.
    if (pasteFlags && pasteFlags->payload)
        *reinterpret_cast<uint32_t*>(pasteFlags->payload) |= kPasteFlagBySelection;
    if (!scrap->HasData()) return kStatusSelScrapEmpty;
    TValue ignored;
    const int32_t can = GetProperty(kPropSelCanPaste, &ignored, nullptr, false);
    // One check serves both forms: a query gets the answer as it is, and a command goes on when
    // the answer is not negative.
    if (can < 0 || SelIsQuery(message)) return can;
    int32_t answer = 0;
    // Offered before the selection is recorded and the scrap is read, so neither happens here when
    // the pushed selection takes the paste.
    if (OfferMsgToPushed(message, &answer)) return answer;
    SelRecordFirst(this);
    TValue data;
    const int32_t got = scrap->GetData(&data);
    if (got < 0) ThrowError(got);
    // Works on a copy, so the caller's message keeps its tag and does not gain the scrap data and
    // the other elements added here.
    TMessage set(*message);
    set.SetMessageTag(kMsgSelSetData);
    set.SetElement(kElemSelValue, &data, true);
    TValue mode(kTypeInt16, static_cast<uintptr_t>(kClipboardPaste));
    set.SetElement(kElemSelClipboardMode, &mode, true);
    TValue pasting(this, kClassSelPasting);
    set.SetElement(kElemSelPastingSelection, &pasting, true);
    // The paste ends as a set-data message to this selection, a tag RegisterClass binds to
    // SetOrChangeData.
    return Message(&set);
}

int32_t CSelection::PasteSpecial(TMessage* message) {
    TValue window;
    // One property tells both whether the command is available, by its status, and which window to
    // open, by its value.
    const int32_t answer = GetProperty(kPropSelPasteSpecial, &window, nullptr, false);
    if (SelIsQuery(message) || answer < 0) return answer;
    SelOpenWindow(window, nullptr);
    return answer;
}

int32_t CSelection::OpenGetInfo(TMessage* message) {
    TValue window;
    const int32_t answer = GetProperty(kPropSelInfoWindow, &window, nullptr, false);
    if (SelIsQuery(message) || answer < 0) return answer;
    int32_t pushedAnswer = 0;
    // The pushed selection is asked after the query has been answered, so it sees real commands
    // only.
    if (OfferMsgToPushed(message, &pushedAnswer)) return pushedAnswer;
    // The selection goes along because the window is about it; PasteSpecial passes none.
    SelOpenWindow(window, this);
    return answer;
}

// Sends the show-info form to this selection and turns a negative answer into an exception, since
// there is no return value to carry it.
void CSelection::SendOpenGetInfo() {
    TMessage show(kMsgSelShowInfo, nullptr);
    const int32_t answer = Message(&show);
    if (answer < 0) ThrowError(answer);
}

int32_t CSelection::SetOrChangeData(TMessage* message, const TValue* directObject,
                                    const TValue* value, const TValue* amount) {
    // The query bit is masked out before the tags are compared, so it makes no difference to which
    // of the two forms is meant.
    const bool change = (message->MessageTag() & ~kMsgQueryBit) == kMsgSelChangeData;
    // A new value and an amount to change by exclude each other, and a change needs one of the
    // two.
    if (value && amount) ThrowError(kStatusSelBothValueAndAmount);
    if (change && !value && !amount) ThrowError(kStatusSelNoValueNorAmount);
    const TToken* token = SelTokenOf(directObject);
    // A property token goes through SetProperty or HandleChangeProp, with undo. Anything else is
    // data, sent to the pieces further down.
    if (token && token->IsPropertyToken()) {
        const uint32_t property = token->Property();
        TValue* part = token->PartCode();
        CUndoBehavior* undo = UndoBehavior();
        // The direct path: with no undo, no value, or a property that cannot tell whether a set
        // changed anything, the answer would not help decide what to keep.
        if (!undo || !value || !CanTellPropertySetChangedNothing(property, part)) {
            // Must come before the write, because it reads the old values from the pieces.
            if (undo) MakePropertyUndo(property, part, undo, message->MessageTag());
            return value ? SetProperty(property, value, part)
                         : HandleChangeProp(property, amount, part);
        }
        // What is recorded waits for the answer: a set that changed nothing leaves the undo as
        // it was (a failure keeps what it recorded, for what it did before it failed).
        undo->HoldUndoers();
        int32_t answer = 0;
        // Whether the set counted as a change of the document, for its undo to take back.
        CDocument* const document = Document();
        // Taken before the set, to compare with the count afterwards: 4 before and 5 after means
        // the set counted as a change.
        const int32_t countedBefore = DocumentChangeCount(document);
        try {
            // Inside the try because reading the old values can throw as well, and the held
            // undoers have to be released on that path too.
            MakePropertyUndo(property, part, undo, message->MessageTag());
            answer = SetProperty(property, value, part);
        } catch (...) {
            // A release that fails here has discarded the history already; the set's own
            // failure is the one passed on.
            try {
                undo->ReleaseHeldUndoers(true);
            } catch (CException* e) {
                e->Release();
            } catch (...) {
            }
            throw;
        }
        // The first argument is false when the answer says nothing changed, which drops what was
        // held; the second passes on whether the document's change count moved.
        undo->ReleaseHeldUndoers(!PropertySetChangedNothing(property, answer),
                                 DocumentChangeCount(document) != countedBefore);
        return answer;
    }
    std::vector<TToken> tokens = SelTokens(SelectionToken());
    int32_t answer = kStatusNotHandled;
    {
        // This scope ends before the selection is revealed, so the message has its own direct
        // object back by then.
        TSelDirectKeeper keep(message, false);
        for (TToken& t : tokens) {
            const int32_t r = SelSend(message, t);
            // The first failing piece ends the loop. Pieces before it have already taken the data,
            // and the keeper restores the message as the exception leaves.
            if (r < 0) ThrowError(r);
            // One piece that took the data is enough for 0; an empty selection answers
            // kStatusNotHandled.
            answer = 0;
        }
    }
    RevealSelection(0);
    return answer;
}

int32_t CSelection::GetData(TMessage*, const TValue* directObject, TValue* result) {
    const TToken* token = SelTokenOf(directObject);
    // A property token is read through GetProperty, with its part code as the parameter; any other
    // part is refused just below.
    if (token && token->IsPropertyToken())
        return GetProperty(token->Property(), result, token->PartCode(), false);
    if (token && token->PartCode()) ThrowError(kStatusSelNotAnObject);
    if (result) {
        // The result is built as a list even for a single piece, and it replaces what the result
        // held. Without a result to fill, the answer is still 0.
        TValue list;
        for (TToken& t : SelTokens(SelectionToken()))
            list.AddToList(&t, true, true);
        result->Set(&list, true);
    }
    return 0;
}

int32_t CSelection::XferRequest(TMessage* message, const TValue* directObject,
                                TXferRequest* request) {
    const TToken* token = SelTokenOf(directObject);
    // A request about another object or about a part of the selection is not handled here.
    if (!request || (token && (token->Object() != this || token->PartCode())))
        return kStatusNotHandled;
    if (request->type == kXferKindData) {
        std::vector<TToken> tokens = SelTokens(SelectionToken());
        // All pieces are sent the same request record, so the branches below reset and advance its
        // fields between the sends.
        TSelDirectKeeper keep(message, false);
        if (request->kind == kSelXferSize) {
            int32_t total = 0;
            for (TToken& t : tokens) {
                // Cleared before each send, so a piece that writes no size does not count the
                // previous one again. Sizes of 10, 20 and 5 add up to 35.
                request->size = 0;
                const int32_t r = SelSend(message, t);
                if (r < 0) ThrowError(r);
                total += request->size;
            }
            request->size = total;
            return 0;
        }
        if (request->kind == kSelXferRead) {
            // The destination moves forward as the pieces are read, so the start is kept to give
            // back at the end.
            const THandle start = request->destination;
            int32_t read = 0;
            for (TToken& t : tokens) {
                request->size = 0;
                const int32_t r = SelSend(message, t);
                if (r < 0) ThrowError(r);
                // The piece read counts, also the last one that uses up the room.
                read += request->size;
                // With room for 100 and pieces of 40 and 60, the room goes to 60 and then to 0,
                // the loop stops and 100 is reported. The size and destination are put right
                // afterwards; the room stays reduced.
                request->room -= request->size;
                if (request->room <= 0) break;
                request->destination += request->size;
            }
            request->size = read;
            request->destination = start;
            return 0;
        }
        ThrowError(kStatusSelXferMode);
    }
    if (request->type == kXferKindToken) {
        // A token has no size to report, which gets a status of its own instead of the exception
        // for an unknown mode.
        if (request->kind == kSelXferSize) return kStatusSelXferTokenSize;
        if (request->kind == kSelXferValue) {
            if (request->value) request->value->Set(const_cast<TValue*>(&SelectionToken()), true);
            return 0;
        }
        ThrowError(kStatusSelXferMode);
    }
    // Request types other than data and token are accepted without doing anything.
    return 0;
}

int32_t CSelection::PreparePrint(TMessage* message) {
    int32_t answer = 0;
    // The pushed selection's answer counts if it handles the message; otherwise printing may go
    // ahead with 0.
    if (OfferMsgToPushed(message, &answer)) return answer;
    return 0;
}

int32_t CSelection::SelectNextMessage(TMessage* message, const TValue* code) {
    // Selecting next is always reported as available, and asking does not move the selection.
    if (SelIsQuery(message)) return 0;
    // A missing or empty code, or any tag other than "Prev", goes forwards.
    const bool backwards = code && !code->IsEmpty() && code->GetTag() == kSelectPrevious;
    SelectNext(backwards);
    return 0;
}

int32_t CSelection::ResolveSelProp(uint32_t classTag, TValue* out) {
    // The selection's own document answers for the document class.
    if (classTag == kPropDocumentObject) {
        // Without a document of its own the selection goes on to look among the pieces.
        if (CObject* document = DocumentObject(Document())) {
            TToken piece(document, nullptr);
            out->AddToList(&piece, true, true);
            return 0;
        }
    }
    bool any = false;
    // An object is looked at once, so two tokens for parts of the same object add that object a
    // single time.
    std::vector<CObject*> seen;
    for (TToken& t : SelTokens(SelectionToken())) {
        CObject* object = *t;
        if (!object || std::find(seen.begin(), seen.end(), object) != seen.end()) continue;
        seen.push_back(object);
        // An object that is of the class itself is added whole, and its parts are not asked.
        if (object->IsA(classTag)) {
            TToken piece(object, nullptr);
            out->AddToList(&piece, true, true);
            any = true;
            continue;
        }
        // An actor may hold pieces of the class in the part the token names.
        if (object == this || !object->IsA(kCActorClassTag)) continue;
        TToken found;
        TTokPieceParams params{t.PartCode(), classTag, &found};
        // This selection was skipped above: its own TokenAccessor answers this request by calling
        // ResolveSelProp again, which would not end. An actor that refuses or gives nothing is
        // passed over.
        if (static_cast<CActor*>(object)->HandleTokenAccessor(kTokRequestPiece, &params) < 0 ||
            found.IsEmpty())
            continue;
        // What the actor found is added token by token, so the result is one flat list.
        for (TToken& piece : SelTokens(found))
            out->AddToList(&piece, true, true);
        any = true;
    }
    return any ? 0 : kStatusSelNoPieces;
}

// ---- properties ----

int32_t CSelection::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    const int32_t own = GetSelProperty(tag, out, parameter, flag);
    // kStatusRefused means the selection does not know the property itself. Any other answer, a
    // failure included, is final and the pieces are not asked.
    if (own != kStatusRefused) return own;
    TValue resolved;
    const TValue* list = &SelectionToken();
    bool asked = false;
    if (parameter && parameter->Type() == kTypeSelProperty) {
        // A part that finds no pieces leaves no list, which leads to the pushed selection below.
        list = ResolveSelProp(SelPartCodeOf(parameter), &resolved) >= 0 ? &resolved : nullptr;
    } else if (parameter) {
        // A parameter that is no selection property is not asked of the pieces; it is left to the
        // pushed selection.
        list = nullptr;
    }
    int32_t merged = kStatusRefused;
    if (list)
        for (TToken& t : SelTokens(*list)) {
            asked = true;
            merged = MergeAnswer(merged, t.GetProperty(tag, out, 0, flag), kStatusRefused);
        }
    // Reached when no piece was asked or all that were asked refused. Without a pushed selection
    // the result is kStatusRefused in both cases.
    if (pushed && (!asked || merged == kStatusRefused))
        return pushed->GetProperty(tag, out, parameter, flag);
    return merged;
}

int32_t CSelection::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    const int32_t own = SetSelProperty(tag, value, parameter);
    // As when reading, anything but kStatusRefused from the selection itself ends the write here.
    if (own != kStatusRefused) return own;
    TValue resolved;
    const TValue* list = &SelectionToken();
    bool resolvedPart = true;
    if (parameter && parameter->Type() == kTypeSelProperty) {
        resolvedPart = ResolveSelProp(SelPartCodeOf(parameter), &resolved) >= 0;
        list = resolvedPart ? &resolved : nullptr;
    } else if (parameter) {
        list = nullptr;
        // Marks that the pieces were never meant, so the pushed selection is asked with the same
        // parameter.
        resolvedPart = false;
    }
    int32_t merged = kStatusRefused;
    if (list)
        for (TToken& t : SelTokens(*list))
            if (CObject* object = *t)
                merged = MergeWrite(merged, object->HandleSetProp(tag, value, t.PartCode()));
    // Pieces that accepted the write keep it to themselves; the pushed selection gets it when the
    // part could not be resolved or no piece took it.
    if (pushed && (!resolvedPart || merged == kStatusRefused)) {
        ZombieHold();
        int32_t answer = 0;
        try {
            answer = pushed->SetProperty(tag, value, parameter);
        } catch (...) {
            ZombieFree(this);
            throw;
        }
        if (!TestZombie(this)) {
            ZombieFree(this);
            Cancel();
        }
        ZombieFree(this);
        return answer;
    }
    return merged;
}

int32_t CSelection::HandleChangeProp(uint32_t tag, const TValue* amount, const TValue* parameter) {
    TValue resolved;
    const TValue* list = &SelectionToken();
    if (parameter && parameter->Type() == kTypeSelProperty) {
        int32_t status = ResolveSelProp(SelPartCodeOf(parameter), &resolved);
        // The pushed selection gets a chance to find the pieces, which are then changed from here.
        // Unlike in SetProperty, a part that neither can resolve throws.
        if (status < 0 && pushed)
            status = pushed->ResolveSelProp(SelPartCodeOf(parameter), &resolved);
        if (status < 0) ThrowError(status);
        list = &resolved;
    }
    int32_t merged = kStatusRefused;
    for (TToken& t : SelTokens(*list))
        if (CObject* object = *t)
            merged = MergeWrite(merged, object->ChangeProperty(tag, amount, t.PartCode()));
    return merged;
}

// Adds one undoer per piece, holding the piece's present value, so it has to run before the write.
void CSelection::MakePropertyUndo(uint32_t tag, const TValue* parameter, CUndoBehavior* undo,
                                  uint32_t messageTag) {
    if (!undo) return;
    TValue resolved;
    const TValue* list = &SelectionToken();
    if (parameter && parameter->Type() == kTypeSelProperty) {
        // With no pieces to be found for the part there is no old value to read, so nothing is
        // recorded.
        if (ResolveSelProp(SelPartCodeOf(parameter), &resolved) < 0) return;
        list = &resolved;
    } else if (parameter) {
        return;
    }
    for (TToken& t : SelTokens(*list)) {
        TValue old;
        const int32_t status = t.GetProperty(tag, &old, 0, true);
        // This piece asks for no undoer; the others are still recorded.
        if (status == kStatusNoUndoNeeded) continue;
        // A piece that will not give its old value cannot be restored, so the undo is dropped as a
        // whole and the remaining pieces are not read.
        if (status == kStatusRefused) {
            undo->KillUndo();
            return;
        }
        if (status < 0) ThrowError(status);
        // A copy is turned into the property token, naming the same piece together with the
        // property.
        TToken property(t);
        property.ConvertToPropertyToken(tag);
        TSafeObjPtr undoer(new CPropertyUndoer(this, messageTag, &property, true, &old, false));
        undo->AddUndo(static_cast<CUndoer*>(undoer.Get()));
    }
}

// Answers the properties that belong to the selection itself. kStatusRefused sends GetProperty on
// to the pieces, so it must not be used for a real failure.
int32_t CSelection::GetSelProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    switch (tag) {
    case kPropSelItself:
        out->Set(this, kCSelectionClassTag);
        return 0;
    case kPropSelToken: {
        TToken self(this, nullptr);
        out->Set(&self, true);
        return 0;
    }
    case kPropSelPieceCount:
        // With a parameter the count is not the selection's own; this ends in kStatusRefused and
        // GetProperty goes on. The context menu below does the same.
        if (parameter) break;
        out->Set(kTypeInt16, static_cast<uintptr_t>(SelTokens(SelectionToken()).size()));
        return 0;
    case kPropContextMenu: {
        if (parameter) break;
        TResSpec menu;
        menu.id = kResIdContextMenu;
        menu.domain = BaseDomain();
        out->AddToList(kTypeMenuResource, &menu, static_cast<int16_t>(sizeof menu), false, true);
        return 0;
    }
    case kPropSelName: {
        auto* text = new CStr();
        TSafeObjPtr held(text);
        TStrSpec named;
        named.SetResource(kSelProgramTextList, kStringSelectionName);
        named.AsString(text);
        TValue name;
        // The owner's name is filled into the text's first parameter, number 0. An owner that is
        // missing, fails or has an empty name leaves the text as it was loaded.
        if (ownerObject && ownerObject->GetProperty(kPropSelName, &name, nullptr, false) >= 0 &&
            !name.IsEmpty()) {
            if (CStr* owner = name.AcquireStr()) {
                text->ReplaceParam(owner, 0);
                // Gives back the reference AcquireStr returned.
                owner->Release();
            }
        }
        out->Set(text, kTypeCStr);
        return 0;
    }
    default:
        break;
    }
    // Tags whose lowest four bits are 0xB are the owner's to answer: 0x4B passes the test, 0x48
    // does not. The tags named here are kept out because the selection answers them itself, and
    // without an owner the answer is a refusal.
    if ((tag & 0xF) == 0xB && tag != kPropSelItself && tag != kPropContextMenu &&
        tag != kPropSelName && tag != kPropSelPieceCount) {
        if (ownerObject) return ownerObject->GetProperty(tag, out, parameter, flag);
        return kStatusRefused;
    }
    return kStatusRefused;
}

// Refusing sends SetProperty on to the pieces. A subclass with settable properties of its own
// answers something else for them.
int32_t CSelection::SetSelProperty(uint32_t, const TValue*, const TValue*) {
    return kStatusRefused;
}

int32_t CSelection::AquireSel(uint16_t how) {
    // An owner that is an actor decides; without one the answer is 1.
    if (auto* actor = dynamic_cast<CActor*>(ownerObject)) return actor->DispatchAquireSel(how);
    return 1;
}

// ---- drag and drop, the contextual menu ----

void CSelection::DropAt(const TToken* position, uint32_t effect, ISelectionDragger* dragger) {
    // The dragger may carry out the drop itself, and then no message is posted.
    if (dragger && dragger->DoTargetDrop(effect)) return;
    uint32_t tag = 0;
    switch (effect) {
    case kSelDropEffectMove:
        tag = kMsgSelMoveData;
        break;
    case kSelDropEffectCopy:
        tag = kMsgSelCopyData;
        break;
    case kSelDropEffectDelete:
        tag = kMsgSelDeleteData;
        break;
    default:
        // For any other effect, a drop onto the selection's own owner moves the data and a drop
        // elsewhere copies it. Without a position it is a copy.
        tag = position && position->Object() && position->Object() == ownerObject ? kMsgSelMoveData
                                                                                  : kMsgSelCopyData;
        break;
    }
    CMsgDispatcher* d = gApplication ? gApplication->MsgDispatcher() : nullptr;
    // Checked before the message is made, so this way out has nothing to release.
    if (!d) return;
    auto* message = new TMessage(tag, this);
    try {
        TToken self(this, nullptr);
        message->SetElement(kElemDirectObject, &self, true);
        if (position) message->SetElement(kElemSelPosition, const_cast<TToken*>(position), true);
        if (CObject* view = dragger ? dragger->DropView() : nullptr) {
            TValue v(view, kSelViewClassTag);
            message->SetElement(kElemSelDropView, &v, true);
        }
        // Posted rather than sent, so DropAt does not wait for an answer and returns none.
        d->PostMessage(message, nullptr, nullptr, kDropPostFlags);
    } catch (...) {
        // The reference from creating the message is given up on both paths, here and after a
        // successful post.
        message->Release();
        throw;
    }
    message->Release();
}

// Gives the first token alone, however many there are. With nothing selected it returns false and
// leaves the value as it was.
bool CSelection::GetPropertyValue(TValue* value) {
    if (!value) return false;
    std::vector<TToken> tokens = SelTokens(SelectionToken());
    if (tokens.empty()) return false;
    value->Set(&tokens.front(), true);
    return true;
}

void CSelection::PrepareDrag(ISelectionDragger* dragger, bool withData) {
    if (!dragger) return;
    // The half side is 10.0 in 16.16 (655360), so the outline runs from -10 to 10 around the
    // mouse, 20 on a side. It is added even when no data is wanted.
    dragger->AddOutlineSquare(-kSelDragHalfSide, -kSelDragHalfSide, kSelDragHalfSide,
                              kSelDragHalfSide);
    if (!withData) return;
    for (TToken& t : SelTokens(SelectionToken()))
        dragger->AddDragToken(t);
}

bool CSelection::DoContextMenu(CObject* view, const TPoint* point, uint16_t how) {
    // Without a view the selection's owner stands in, provided it is a view itself.
    if (!view) {
        if (!ownerObject || !ownerObject->IsA(kSelViewClassTag)) return false;
        view = ownerObject;
    }
    TPoint at{};
    if (point) {
        at = *point;
    } else {
        // The shape is the caller's to free, also when it has no points. Without a usable point
        // the menu position starts from 0, 0.
        if (TPolygon* reveal = CalcRevealShape(0)) {
            if (reveal->count > 0) at = reveal->points[0];
            std::free(reveal);
        }
        // The offset applies just to a position worked out here, not to a point that was passed
        // in: a reveal point of 100, 40 gives 105, 45.
        at.x += kSelMenuOffset;
        at.y += kSelMenuOffset;
    }
    TValue menu;
    // False tells the caller that no menu was shown, whether the property failed or came back
    // empty.
    if (GetProperty(kPropContextMenu, &menu, nullptr, false) < 0 || menu.IsEmpty()) return false;
    if (!gShowContextMenu) return false;
    THostMessage pending{};
    // Takes at most one waiting right button release out of the queue, so that the release
    // belonging to this click is not delivered once the menu is up.
    HostMainQueue().Peek(&pending, 0, kWMRButtonUp, kWMRButtonUp, kPMRemove);
    return gShowContextMenu(view, menu, how, at, this);
}
