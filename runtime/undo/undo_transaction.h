// The transactions an undo behaviour keeps its step in: one for undo and one for redo. A
// transaction records closed operations, each a list of entries with a name; undoing its last
// operation moves it, undone, into another transaction. The entries of an undo behaviour are
// proxies that call back into it.
#pragma once

#include <cstdint>
#include <vector>

class CUndoBehavior;
class XUndoTransaction;

// Nothing to undo or redo (the toggle request), nothing to undo, nothing to redo.
constexpr int32_t kStatusNothingToUndoOrRedo = static_cast<int32_t>(0x80070818);
constexpr int32_t kStatusNothingToUndo = static_cast<int32_t>(0x80070828);
constexpr int32_t kStatusNothingToRedo = static_cast<int32_t>(0x80070838);
// No open operation; too many nested operations.
constexpr int32_t kStatusNoOpenOperation = static_cast<int32_t>(0x80249038);
constexpr int32_t kStatusTooManyOperations = static_cast<int32_t>(0x80249048);
// The deepest nesting of open operations.
constexpr int16_t kMaxOpenOperations = 1000;

// An entry of a transaction.
class ITransactionEntry {
public:
    virtual ~ITransactionEntry() = default;
    // Undoes itself, adding what redoes it to the recipient; false when the entry cannot
    // (it is rolled back instead).
    virtual bool UndoInto(XUndoTransaction*) { return false; }
    virtual void RollBack() = 0;
    // The transaction lets go of the entry without applying it.
    virtual void Forget() = 0;
};

class XUndoTransaction {
public:
    explicit XUndoTransaction(CUndoBehavior* owner) : owner(owner) {}
    ~XUndoTransaction();
    XUndoTransaction(const XUndoTransaction&) = delete;
    XUndoTransaction& operator=(const XUndoTransaction&) = delete;

    // Takes the entry (owned from now on) into the open operation.
    void Add(ITransactionEntry* entry);
    void BeginOperation();
    void SetName(int32_t name);
    // Closes the open operation: at the outermost level a named one is recorded, an unnamed
    // one rolled back at once.
    void EndOperation();
    // Undoes the last `count` operations into the recipient, as one operation there named
    // like the last one undone.
    void Undo(int32_t count, XUndoTransaction* recipient);
    // Lets go of the first `count` operations (all for 0x7FFFFFFF), their entries forgotten.
    void Discard(int32_t count);
    bool IsEmpty() const { return operations.empty(); }
    int16_t Level() const { return level; }

private:
    struct TOperation {
        std::vector<ITransactionEntry*> entries; // owned
        int32_t name = 0;
    };
    CUndoBehavior* owner; // not counted: the behaviour owns its transactions
    std::vector<TOperation> operations;
    std::vector<ITransactionEntry*> open; // entries of the open operation, owned
    int32_t openName = 0;
    bool named = false;
    int16_t level = 0;
};

// Stands for an undo behaviour's step in a transaction: applying it undoes the step (or
// redoes it) and leaves its opposite in the recipient.
class XUndoerTransactionProxy final : public ITransactionEntry {
public:
    XUndoerTransactionProxy(CUndoBehavior* behavior, bool undoes)
        : behavior(behavior), undoes(undoes) {}
    bool UndoInto(XUndoTransaction* recipient) override;
    void RollBack() override;
    void Forget() override;

private:
    CUndoBehavior* behavior; // not counted; null once used
    bool undoes;
};
