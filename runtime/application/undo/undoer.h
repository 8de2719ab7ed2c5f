// Undoers: one reversible change each, collected by a document's undo behaviour into undo
// steps: the base, the property swap that the actors' data messages record, the swap that
// keeps the clusters of the values it may bring back, the undo of a creation and the exchange of
// content at a place. Each is stored with its document and read back from its cluster.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"

#include <cstdint>

class CDocument;
class TMessage;

constexpr uint32_t kCUndoerClassTag = ClassId(255);
constexpr uint32_t kCPropertyUndoerClassTag = ClassId(211);
// The number the framework's own undoers carry.
constexpr int16_t kFrameworkUndoerNumber = 1101;

class CUndoer : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CUndoer(const CObject* owner, uint32_t kind, bool causesChange, CUndoer* related,
            int16_t number);
    // Read from its cluster: the fields come from the stored form.
    CUndoer(const RItem& item, TClassInstanceSize size);

    // Reverses the change, or applies it again when it is reversed.
    virtual void UndoRedo() = 0;
    virtual void SetupDependencies() {}
    virtual bool WillCauseChange() { return causesChange; }

    // What was changed (as a rule the tag of the message that made the change).
    uint32_t Kind() const { return kind; }
    int16_t Number() const { return number; }
    bool Done() const { return done; }
    void SetDone(bool on) { done = on; }
    // The change it takes back counted as a change of its document (the saving question), so
    // that its undo takes the count back and its redo counts again. Known while the history
    // is in memory only: an undoer read from a cluster counts as it goes.
    bool CountsChange() const { return countsChange; }
    void SetCountsChange() { countsChange = true; }

protected:
    uint32_t kind = 0;
    int16_t number = 0;
    CUndoer* related = nullptr; // not counted
    bool done = false;
    bool causesChange = false;
    bool reserved = false;
    bool countsChange = false; // never stored
};

// Swaps a property's value with the one it held before the change.
class CPropertyUndoer : public CUndoer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    CPropertyUndoer(const RItem& item, TClassInstanceSize size);

    // The token and the old value are copied, or adopted (emptied in the caller's value) when
    // their flag is false.
    CPropertyUndoer(const CObject* owner, uint32_t kind, TToken* property, bool copyToken,
                    TValue* oldValue, bool copyValue);

    // Reads the current value, writes the stored one and keeps the value read; failures of
    // either are thrown. The object is then told to select the property (kMsgSelect).
    void UndoRedo() override;

    const TToken& Property() const { return property; }
    const TValue& StoredValue() const { return stored; }

protected:
    // Swaps the stored value with the property's; `read` receives the value read.
    void Swap(TValue* read);
    TToken property;
    TValue stored;
};

constexpr uint32_t kCPropClustUndoerClassTag = 0xC6042;
constexpr uint32_t kCCreateUndoerClassTag = 0x89042;
// Asks an object (the direct object's) to take itself out of its document.
constexpr uint32_t kMsgRemoveCreated = 0x7D0C4;

// A property swap whose values are references to objects of storage clusters: the cluster of
// the value it holds keeps one more use, so that it stays in the document while the undoer may
// bring it back.
class CPropClustUndoer : public CPropertyUndoer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    // Read from its cluster: the stored value's cluster keeps the use it had when written.
    CPropClustUndoer(const RItem& item, TClassInstanceSize size);

    CPropClustUndoer(const CObject* owner, uint32_t kind, TToken* property, bool copyToken,
                     TValue* oldValue, bool copyValue);
    ~CPropClustUndoer() override;

    // As the property swap; the value read gains its cluster's use, the one written loses it.
    void UndoRedo() override;
    // Dropped (kind 11): the values go and the cluster still held loses its use.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

private:
    void LetGo();
    bool holding = false;
};

// Undoes a creation: the created object is asked once to take itself out.
class CCreateUndoer : public CUndoer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    CCreateUndoer(const RItem& item, TClassInstanceSize size);

    CCreateUndoer(const CObject* owner, uint32_t kind, const TToken* created);

    // Only the first call acts.
    void UndoRedo() override;
    const TToken& Created() const { return created; }

private:
    TToken created;
};

// The steps of a document's cloning session: it opens, and closes after success or after a
// failure.
constexpr int kCloneStepOpen = 0;
constexpr int kCloneStepDone = 1;
constexpr int kCloneStepFailed = 2;

// Clones what the token names into `into` (a token holding the clone; nothing when the object
// makes none) within a cloning session of the document of that clone kind (no session without
// a document); a failure closes the session as failed and is thrown on. The documents, above
// the runtime, install it; answers the one replaced.
using TClonePieceForUndo = void (*)(CDocument* document, int kind, const TToken& source,
                                    TValue* into);
TClonePieceForUndo SetClonePieceForUndo(TClonePieceForUndo clone);

constexpr uint32_t kCXhgUndoerClassTag = 0xB7042;
// The purpose of a clone that makes a piece.

// Undoes an exchange of content at a place (a cut, a paste, a replacement): it keeps the piece
// (a token of a cloned piece, or data) and the destination (where the piece belongs). Undo and
// redo each cut what is at the destination and paste the piece there, as the two flags say.
class CXhgUndoer : public CUndoer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The kind is the message's tag. `first` says whether undo pastes and redo cuts, `second`
    // whether undo cuts and redo pastes; the clone group is the kind of the document's cloning.
    CXhgUndoer(const CObject* owner, TMessage* message, int16_t cloneGroup, bool first,
               bool second);
    CXhgUndoer(const RItem& item, TClassInstanceSize size);

    // The destination and the piece, copied or adopted (emptied in the caller's token).
    void SetUndoDest(TToken* destination, bool copy);
    void SetUndoPiece(TToken* piece, bool copy);
    // Clones the piece, within a cloning session of the owner's document, into the piece kept.
    void CloneForUndo(const TToken* piece);

    // Not done: cuts when `second`, pastes when `first`; done: cuts when `first`, pastes when
    // `second`. Without a destination only done changes. Failures of the delete and insert
    // messages are thrown.
    void UndoRedo() override;
    // Dropped (kind 11): a piece object kept is told to delete itself.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    const TToken& Destination() const { return destination; }
    const TValue& Piece() const { return piece; }
    int16_t CloneGroup() const { return cloneGroup; }

private:
    void Exchange(bool cut, bool paste);
    // The clone of what the token names, as a token holding the clone, into `into`.
    void CloneInto(const TToken& source, TValue* into);
    // A piece object gets the delete message; other data is let go.
    void ReleasePiece();

    TValue piece;
    TToken destination;
    int16_t cloneGroup = 0;
    bool first = false;
    bool second = false;
};
