/*
 * Links iterators into a chain that passes insertions and deletions along, and walks ranges of
 * 1-based indexes in either direction. An index walk starts one place outside its range and
 * PlusPlus moves before it delivers, so IndexIteratorInit has to run before the first step.
 */
#include "core/kernel/iterator.h"

bool TIterator::UPlusPlus(void*) {
    return false;
}
bool TIterator::UCurrentPos(void*) {
    return false;
}
bool TIterator::More() {
    return true;
}
void TIterator::DeleteAt(int32_t index) {
    if (next) next->DeleteAt(index);
}
void TIterator::InsertBefore(int32_t index) {
    if (next) next->InsertBefore(index);
}

int32_t TIterator::Release() {
    if (useCount == 1) {
        delete this;
        return 0;
    }
    return --useCount;
}

TIterator* TIterator::AppendToList(TIterator* head) {
    next = head;
    return this;
}

// The caller must keep the answer as its new head, because removing the first iterator changes it.
// An iterator that is not in the chain leaves the chain as it was.
TIterator* TIterator::RemoveFromList(TIterator* head) {
    if (head == this) {
        TIterator* rest = next;
        next = nullptr;
        return rest;
    }
    for (TIterator* p = head; p; p = p->next) {
        if (p->next == this) {
            p->next = next;
            break;
        }
    }
    next = nullptr;
    return head;
}

// ---- index ranges ----

void TIndexIterator::IndexIteratorInit(int32_t first_, int32_t last_, int32_t count) {
    last = last_ < 0 ? 0 : (last_ > count ? count : last_);
    openEnd = last_ > count;
    // A start beyond the end is pulled back to last + 1, which makes the range empty. With first
    // 3, last 10 and count 5 the range is 3 to 5 and openEnd is set.
    first = first_ < last + 1 ? first_ : last + 1;
    if (first < 1) first = 1;
    openStart = first_ <= 0;
    current = backwards ? last + 1 : first - 1;
}

bool TIndexIterator::PlusPlus(int32_t* index) {
    if (!backwards) {
        if (current < last) {
            ++current;
            if (index) *index = current;
            return true;
        }
        // Parks the position outside the range, so further calls keep answering false and
        // CurrentIndex gives 0 until a Reset.
        current = last + 1;
    } else {
        if (first < current) {
            --current;
            if (index) *index = current;
            return true;
        }
        current = first - 1;
    }
    if (index) *index = 0;
    return false;
}

bool TIndexIterator::More() {
    return backwards ? first < current : current < last;
}

void TIndexIterator::Reset() {
    current = backwards ? last + 1 : first - 1;
}

int32_t TIndexIterator::CurrentIndex() const {
    return first <= current && current <= last ? current : 0;
}
