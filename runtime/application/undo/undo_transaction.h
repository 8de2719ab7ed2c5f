// The transactions an undo behaviour keeps its step in: one for undo and one for redo. A
// transaction records closed operations, each a list of entries with a name; undoing its last
// operation moves it, undone, into another transaction. The entries of an undo behaviour are
// proxies that call back into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CUndoBehavior;
class XUndoTransaction;

// Nothing to undo or redo (the toggle request), nothing to undo, nothing to redo.
constexpr int32_t kStatusNothingToUndoOrRedo = static_cast<int32_t>(0x80070818);
constexpr int32_t kStatusNothingToUndo = static_cast<int32_t>(0x80070828);
constexpr int32_t kStatusNothingToRedo = static_cast<int32_t>(0x80070838);
// A mark the transaction does not know (or a clear it refuses).
constexpr int32_t kStatusUnknownMark = static_cast<int32_t>(0x80249028);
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

// A plain transaction of the framework: entries between marks, rolled back or committed up to a
// mark.
class XBasicTransaction {
public:
    XBasicTransaction() = default;
    ~XBasicTransaction();
    XBasicTransaction(const XBasicTransaction&) = delete;
    XBasicTransaction& operator=(const XBasicTransaction&) = delete;

    // Takes the entry (owned from now on); null is refused with 0x80041018.
    void Add(ITransactionEntry* entry);
    // A new mark after the entries so far.
    int32_t NewMark();
    // Forgets every entry; asked to roll back instead it refuses (0x80249028).
    void Clear(bool rollBack);
    // The entries after the mark (all for 0) are taken out from the last and rolled back.
    void RollBack(int32_t mark);
    // The entries before the mark (all for 0) are taken out from the first and forgotten.
    void Commit(int32_t mark);
    bool IsEmpty() const;

private:
    struct TSlot {
        ITransactionEntry* entry; // owned; null for a mark
        int32_t mark;
    };
    // The position of the mark (the end for 0 when `endForZero`, else the start); an unknown
    // mark throws 0x80249028.
    std::size_t MarkAt(int32_t mark, bool endForZero) const;

    std::vector<TSlot> slots;
    int32_t markCounter = 0;
};
