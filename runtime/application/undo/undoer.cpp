#include "runtime/application/undo/undoer.h"

#include "core/kernel/class_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/document_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token_iterator.h"
#include "core/persistence/cluster.h"

TClass CUndoer::sClass(kCUndoerClassTag, kCObjectClassTag, 0, &CUndoer::RegisterClass);
TClass CPropertyUndoer::sClass(kCPropertyUndoerClassTag, kCUndoerClassTag, 0,
                               &CPropertyUndoer::RegisterClass);
TClass CPropClustUndoer::sClass(kCPropClustUndoerClassTag, kCPropertyUndoerClassTag, 0,
                                &CPropClustUndoer::RegisterClass);
TClass CCreateUndoer::sClass(kCCreateUndoerClassTag, kCUndoerClassTag, 0,
                             &CCreateUndoer::RegisterClass);
TClass CXhgUndoer::sClass(kCXhgUndoerClassTag, kCUndoerClassTag, 0, &CXhgUndoer::RegisterClass);

namespace {

// The stored fields: the base's, the property swap's, the creation's and the exchange's.
constexpr uint32_t kFieldUndoKind = 0x7F815;
constexpr uint32_t kFieldUndoNumber = 0x7F825;
constexpr uint32_t kFieldRelatedUndoer = 0x7F845;
constexpr uint32_t kFieldUndoDone = 0x7F855;
constexpr uint32_t kFieldCausesChange = 0x7F865;
constexpr uint32_t kFieldUndoReserved = 0x7F875;
constexpr uint32_t kFieldUndoProperty = 0x69815;
constexpr uint32_t kFieldUndoValue = 0x69825;
constexpr uint32_t kFieldCreatedToken = 0x89015;
constexpr uint32_t kFieldXhgPiece = 0xB7015;
constexpr uint32_t kFieldXhgDestination = 0xB7025;
constexpr uint32_t kFieldXhgCloneGroup = 0xB7035;
constexpr uint32_t kFieldXhgFirst = 0xB7045;
constexpr uint32_t kFieldXhgSecond = 0xB7055;

template <class T>
CObject* MakeRead(const RItem& item, TClassInstanceSize size) {
    return new T(item, size);
}

} // namespace

// Tokens are stored as the values they are (kTypeValueRef fields carry their own type), as
// every value field of a cluster is.
void CUndoer::RegisterClass() {
    // The base changes nothing by itself: it is never made on its own.
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CUndoer), nullptr);
    gClassList->AddField(c, kFieldUndoKind, kTypeTag, 0, VL_FIELD_OFFSET(CUndoer, kind));
    gClassList->AddField(c, kFieldUndoNumber, kTypeInt16, 0, VL_FIELD_OFFSET(CUndoer, number));
    gClassList->AddField(c, kFieldRelatedUndoer, kTypeObjectPtr, kFieldNotOwned,
                         VL_FIELD_OFFSET(CUndoer, related));
    gClassList->AddField(c, kFieldUndoDone, kTypeBoolean, 0, VL_FIELD_OFFSET(CUndoer, done));
    gClassList->AddField(c, kFieldCausesChange, kTypeBoolean, 0,
                         VL_FIELD_OFFSET(CUndoer, causesChange));
    gClassList->AddField(c, kFieldUndoReserved, kTypeBoolean, 0,
                         VL_FIELD_OFFSET(CUndoer, reserved));
}

void CPropertyUndoer::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CPropertyUndoer), &MakeRead<CPropertyUndoer>);
    gClassList->AddField(c, kFieldUndoProperty, kTypeValueRef, 0,
                         VL_FIELD_OFFSET(CPropertyUndoer, property));
    gClassList->AddField(c, kFieldUndoValue, kTypeValueRef, 0,
                         VL_FIELD_OFFSET(CPropertyUndoer, stored));
}

void CPropClustUndoer::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CPropClustUndoer), &MakeRead<CPropClustUndoer>);
}

void CCreateUndoer::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CCreateUndoer), &MakeRead<CCreateUndoer>);
    gClassList->AddField(c, kFieldCreatedToken, kTypeValueRef, 0,
                         VL_FIELD_OFFSET(CCreateUndoer, created));
}

void CXhgUndoer::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CXhgUndoer), &MakeRead<CXhgUndoer>);
    gClassList->AddField(c, kFieldXhgPiece, kTypeValueRef, 0, VL_FIELD_OFFSET(CXhgUndoer, piece));
    gClassList->AddField(c, kFieldXhgDestination, kTypeValueRef, 0,
                         VL_FIELD_OFFSET(CXhgUndoer, destination));
    gClassList->AddField(c, kFieldXhgCloneGroup, kTypeInt16, 0,
                         VL_FIELD_OFFSET(CXhgUndoer, cloneGroup));
    gClassList->AddField(c, kFieldXhgFirst, kTypeBoolean, 0, VL_FIELD_OFFSET(CXhgUndoer, first));
    gClassList->AddField(c, kFieldXhgSecond, kTypeBoolean, 0, VL_FIELD_OFFSET(CXhgUndoer, second));
}

CUndoer::CUndoer(const CObject* owner, uint32_t kind_, bool causesChange_, CUndoer* related_,
                 int16_t number_)
    : CObject(owner), kind(kind_), number(number_), related(related_), causesChange(causesChange_) {
}

CUndoer::CUndoer(const RItem& item, TClassInstanceSize size) : CObject(item, size) {}

CPropertyUndoer::CPropertyUndoer(const RItem& item, TClassInstanceSize size)
    : CUndoer(item, size) {}

CPropClustUndoer::CPropClustUndoer(const RItem& item, TClassInstanceSize size)
    : CPropertyUndoer(item, size), holding(true) {}

CCreateUndoer::CCreateUndoer(const RItem& item, TClassInstanceSize size) : CUndoer(item, size) {}

CPropertyUndoer::CPropertyUndoer(const CObject* owner, uint32_t kind_, TToken* property_,
                                 bool copyToken, TValue* oldValue, bool copyValue)
    : CUndoer(owner, kind_, true, nullptr, kFrameworkUndoerNumber) {
    if (property_) property.Set(property_, copyToken);
    if (oldValue) stored.Set(oldValue, copyValue);
}

void CPropertyUndoer::Swap(TValue* read) {
    int32_t status = property.GetProperty(property.Property(), read, 0, true);
    if (status < 0) ThrowError(status);
    status = property.SetProperty(property.Property(), &stored, 0);
    if (status < 0) ThrowError(status);
}

void CPropertyUndoer::UndoRedo() {
    TValue current;
    CObject* const target = *property;
    if (CountsChange() && target) {
        // The swap is no change of its own: the change's count goes with its undo and comes
        // back with its redo, so that undone the document is as clean as it was.
        const bool undoing = !done;
        {
            const TUncountedDocumentChanges quiet(target->Document());
            Swap(&current);
        }
        if (undoing)
            target->DecDirty();
        else
            target->IncDirty();
    } else {
        Swap(&current);
    }
    stored.Set(&current, true);
    done = !done;
    if (CObject* object = *property) {
        TMessage undone(kMsgSelect, nullptr);
        undone.SetElement(kElemDirectObject, &property, true);
        try {
            object->Message(&undone);
        } catch (CException* x) {
            x->Release(); // the change itself is made; the object's look at it is optional
        }
    }
}

namespace {

// One use more or less of the cluster of the object a value refers to (none: nothing).
void ChangeClusterUse(const TValue& value, bool increment) {
    const CObject* object = value.ObjectPayload();
    if (Sorvex::IItemRecord* cluster = object ? object->ClusterItem() : nullptr)
        cluster->ChangeUseCount(increment);
}

} // namespace

CPropClustUndoer::CPropClustUndoer(const CObject* owner, uint32_t kind_, TToken* property_,
                                   bool copyToken, TValue* oldValue, bool copyValue)
    : CPropertyUndoer(owner, kind_, property_, copyToken, oldValue, copyValue) {
    ChangeClusterUse(stored, true);
    holding = true;
}

CPropClustUndoer::~CPropClustUndoer() {
    LetGo();
}

void CPropClustUndoer::UndoRedo() {
    TValue current;
    Swap(&current);
    ChangeClusterUse(current, true);
    ChangeClusterUse(stored, false);
    stored.Set(&current, true);
    done = !done;
}

void CPropClustUndoer::LetGo() {
    if (!holding) return;
    holding = false;
    ChangeClusterUse(stored, false);
    stored = TValue();
    property = TToken();
}

void CPropClustUndoer::FlattenExtra(int16_t phase, void* parameterBlock) {
    if (phase == kFlattenTakenOut) LetGo();
    CPropertyUndoer::FlattenExtra(phase, parameterBlock);
}

CCreateUndoer::CCreateUndoer(const CObject* owner, uint32_t kind_, const TToken* created_)
    : CUndoer(owner, kind_, true, nullptr, kFrameworkUndoerNumber) {
    if (created_) created.Set(const_cast<TToken*>(created_), true);
}

void CCreateUndoer::UndoRedo() {
    if (done) return;
    if (CObject* object = *created) {
        TMessage remove(kMsgRemoveCreated, nullptr);
        remove.SetElement(kElemDirectObject, &created, true);
        object->Message(&remove);
    }
    done = true;
}

// ---- the exchange ----

namespace {

// Sends the delete message to the object the token names, with the token as its target.
void DeleteNamed(const TToken& token) {
    CObject* object = *token;
    if (!object) return;
    TMessage deletion(kMsgDelete, nullptr);
    deletion.SetElement(kElemTarget, const_cast<TToken*>(&token), true);
    try {
        object->Message(&deletion);
    } catch (CException* x) {
        x->Release(); // the piece is given up either way
    }
}

// Sends the message to the destination's object with the destination as target, asking for a
// result; a negative status is thrown and a token answered becomes the new destination.
void SendToDestination(TMessage* message, TToken* destination) {
    CObject* object = **destination;
    if (!object) ThrowError(kStatusMissing);
    message->SetElement(kElemTarget, destination, true);
    TValue yes(kTypeBoolean, 1);
    message->SetElement(kElemNoFlavorSelection, &yes, true);
    TValue empty;
    message->SetElement(kElemResult, &empty, true);
    const int32_t status = object->Message(message);
    if (status < 0) ThrowError(status);
    TempRef<TValue> answer(message->LookupElement(kElemResult));
    if (answer && TToken::IsToken(answer.Get())) *destination = *TToken::Verify(answer.Get());
}

} // namespace

CXhgUndoer::CXhgUndoer(const CObject* owner, TMessage* message, int16_t cloneGroup_, bool first_,
                       bool second_)
    : CUndoer(owner, message ? message->MessageTag() : 0, true, nullptr, kFrameworkUndoerNumber),
      cloneGroup(cloneGroup_), first(first_), second(second_) {}

CXhgUndoer::CXhgUndoer(const RItem& item, TClassInstanceSize size) : CUndoer(item, size) {}

void CXhgUndoer::SetUndoDest(TToken* destination_, bool copy) {
    if (destination_) destination.Set(destination_, copy);
}

void CXhgUndoer::SetUndoPiece(TToken* piece_, bool copy) {
    if (piece_) piece.Set(piece_, copy);
}

namespace {

TClonePieceForUndo sClonePiece = nullptr;

} // namespace

TClonePieceForUndo SetClonePieceForUndo(TClonePieceForUndo clone) {
    const TClonePieceForUndo was = sClonePiece;
    sClonePiece = clone;
    return was;
}

void CXhgUndoer::CloneInto(const TToken& source, TValue* into) {
    if (sClonePiece) sClonePiece(Document(), cloneGroup, source, into);
}

void CXhgUndoer::CloneForUndo(const TToken* source) {
    if (!source) return;
    TValue made;
    CloneInto(*source, &made);
    ReleasePiece();
    piece.Set(&made, false);
}

void CXhgUndoer::ReleasePiece() {
    if (TToken::IsToken(&piece)) DeleteNamed(*TToken::Verify(&piece));
    piece = TValue();
}

void CXhgUndoer::Exchange(bool cut, bool paste) {
    if (!TToken::IsToken(&destination)) return;
    TValue cutOut;
    if (cut) {
        CloneInto(destination, &cutOut);
        TMessage deletion(kMsgDelete, nullptr);
        SendToDestination(&deletion, &destination);
    }
    if (paste && !piece.IsEmpty()) {
        TMessage insertion(kMsgSetDataFromToken, nullptr);
        insertion.SetElement(kElemSourceToken, &piece, true);
        // The receiver tells the mode it used through the pointer, as in every exchange.
        int16_t used = 0;
        TValue modePointer(kTypeInt16Pointer, reinterpret_cast<uintptr_t>(&used));
        insertion.SetElement(kElemModePointer, &modePointer, true);
        SendToDestination(&insertion, &destination);
    }
    // A piece not pasted would be lost with its clone alive: it goes as a pasted one does.
    ReleasePiece();
    piece.Set(&cutOut, false);
}

void CXhgUndoer::UndoRedo() {
    if (!done) {
        Exchange(second, first);
        done = true;
    } else {
        Exchange(first, second);
        done = false;
    }
}

void CXhgUndoer::FlattenExtra(int16_t phase, void* parameterBlock) {
    if (phase == kFlattenTakenOut) ReleasePiece();
    CUndoer::FlattenExtra(phase, parameterBlock);
}
