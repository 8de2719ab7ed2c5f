#include "runtime/application/undo/undo_transaction.h"

#include "core/kernel/exception.h"
#include "runtime/application/undo/undo_behavior.h"

#include <algorithm>

namespace {

// Every entry, from the last to the first, is taken out and handled.
template <class Each>
void TakeEachBackwards(std::vector<ITransactionEntry*>* entries, Each each) {
    while (!entries->empty()) {
        ITransactionEntry* entry = entries->back();
        entries->pop_back();
        try {
            each(entry);
        } catch (...) {
            delete entry;
            for (ITransactionEntry* e : *entries)
                delete e;
            entries->clear();
            throw;
        }
        delete entry;
    }
}

} // namespace

XUndoTransaction::~XUndoTransaction() {
    for (ITransactionEntry* e : open)
        delete e;
    for (TOperation& op : operations)
        for (ITransactionEntry* e : op.entries)
            delete e;
}

void XUndoTransaction::Add(ITransactionEntry* entry) {
    if (level <= 0) {
        delete entry;
        ThrowError(kStatusNoOpenOperation);
    }
    open.push_back(entry);
}

void XUndoTransaction::BeginOperation() {
    if (level >= kMaxOpenOperations) ThrowError(kStatusTooManyOperations);
    owner->AboutToStartOperation(this);
    if (level++ == 0) {
        named = false;
        openName = 0;
    }
}

void XUndoTransaction::SetName(int32_t name) {
    openName = name;
    named = true;
}

void XUndoTransaction::EndOperation() {
    if (level <= 0) ThrowError(kStatusNoOpenOperation);
    const bool wasNamed = named;
    if (--level == 0 && !open.empty()) {
        std::vector<ITransactionEntry*> entries;
        entries.swap(open);
        if (wasNamed) {
            operations.push_back({std::move(entries), openName});
        } else {
            TakeEachBackwards(&entries, [](ITransactionEntry* e) { e->RollBack(); });
        }
    }
    if (level == 0) owner->OperationClosed(this, wasNamed);
}

void XUndoTransaction::Undo(int32_t count, XUndoTransaction* recipient) {
    if (!recipient) ThrowError(kStatusMissing);
    recipient->BeginOperation();
    int32_t name = 0;
    try {
        for (; count > 0 && !operations.empty(); --count) {
            TOperation op = std::move(operations.back());
            operations.pop_back();
            name = op.name;
            TakeEachBackwards(&op.entries, [recipient](ITransactionEntry* e) {
                if (!e->UndoInto(recipient)) e->RollBack();
            });
        }
    } catch (...) {
        recipient->SetName(name);
        recipient->EndOperation();
        throw;
    }
    recipient->SetName(name);
    recipient->EndOperation();
}

void XUndoTransaction::Discard(int32_t count) {
    while (count-- > 0 && !operations.empty()) {
        TOperation op = std::move(operations.front());
        operations.erase(operations.begin());
        TakeEachBackwards(&op.entries, [](ITransactionEntry* e) { e->Forget(); });
    }
}

bool XUndoerTransactionProxy::UndoInto(XUndoTransaction* recipient) {
    CUndoBehavior* b = behavior;
    if (!b) ThrowError(kStatusMissing);
    behavior = nullptr;
    undoes ? b->OldUndo() : b->OldRedo();
    try {
        recipient->Add(new XUndoerTransactionProxy(b, !undoes));
    } catch (...) {
        b->KillOldUndo(); // nothing could take the step back: its undoers go
        throw;
    }
    return true;
}

void XUndoerTransactionProxy::RollBack() {
    CUndoBehavior* b = behavior;
    if (!b) ThrowError(kStatusMissing);
    behavior = nullptr;
    undoes ? b->OldUndo() : b->OldRedo();
    b->KillOldUndo();
}

void XUndoerTransactionProxy::Forget() {
    CUndoBehavior* b = behavior;
    if (!b) ThrowError(kStatusMissing);
    behavior = nullptr;
    b->KillOldUndo();
}

XBasicTransaction::~XBasicTransaction() {
    for (TSlot& slot : slots)
        delete slot.entry;
}

void XBasicTransaction::Add(ITransactionEntry* entry) {
    if (!entry) ThrowError(kStatusMissing);
    slots.push_back({entry, 0});
}

int32_t XBasicTransaction::NewMark() {
    slots.push_back({nullptr, ++markCounter});
    return markCounter;
}

void XBasicTransaction::Clear(bool rollBack) {
    if (rollBack) ThrowError(kStatusUnknownMark);
    Commit(0);
    slots.clear();
}

std::size_t XBasicTransaction::MarkAt(int32_t mark, bool endForZero) const {
    if (mark == 0) return endForZero ? slots.size() : 0;
    for (size_t at = 0; at < slots.size(); ++at)
        if (!slots[at].entry && slots[at].mark == mark) return at;
    ThrowError(kStatusUnknownMark);
}

void XBasicTransaction::RollBack(int32_t mark) {
    const size_t from = MarkAt(mark, false);
    std::vector<ITransactionEntry*> entries;
    for (size_t at = from; at < slots.size(); ++at)
        if (slots[at].entry) entries.push_back(slots[at].entry);
    slots.resize(mark == 0 ? 0 : from + 1);
    TakeEachBackwards(&entries, [](ITransactionEntry* e) { e->RollBack(); });
}

void XBasicTransaction::Commit(int32_t mark) {
    const size_t to = MarkAt(mark, true);
    std::vector<ITransactionEntry*> entries;
    for (size_t at = to; at-- > 0;)
        if (slots[at].entry) entries.push_back(slots[at].entry); // last first: taken from the back
    slots.erase(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(to));
    TakeEachBackwards(&entries, [](ITransactionEntry* e) { e->Forget(); });
}

bool XBasicTransaction::IsEmpty() const {
    return std::none_of(slots.begin(), slots.end(), [](const TSlot& s) { return s.entry; });
}
