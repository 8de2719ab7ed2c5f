/*
 * Links and unlinks nodes of circular lists by rewriting their neighbours' pointers, without
 * allocating.
 */
#include "core/kernel/double_linked.h"

TDoubleLinked::TDoubleLinked(bool keepLinks) {
    if (!(keepLinks && next != nullptr)) next = prev = this;
}

void TDoubleLinked::Remove() {
    if (next != nullptr && next != this) {
        next->prev = prev;
        prev->next = next;
    }
    next = prev = this;
}

void TDoubleLinked::AddBehind(TDoubleLinked* p) {
    // Must come before p->next is read, since this node may be p's neighbour.
    Remove();
    next = p->next;
    prev = p;
    p->next->prev = this;
    p->next = this;
}

void TDoubleLinked::AddBehindWithInit(TDoubleLinked* p) {
    if (p->next == nullptr) p->next = p->prev = p;
    AddBehind(p);
}
