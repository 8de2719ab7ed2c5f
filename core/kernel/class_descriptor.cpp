/*
 * Threads static descriptors on one chain, newest first, and links each to its base by tag. The
 * constructor only pushes; bases stay null until Setup runs, and since IsA follows them, a
 * descriptor until then answers for its own tag alone. UnlinkSegment takes a run of descriptors
 * out again and gives up their class records and method tables.
 */
#include "core/kernel/class_descriptor.h"

#include "core/kernel/class_list.h"
#include "core/kernel/identifier.h"
#include "core/kernel/method_table.h"

TStruct* TStruct::sChainHead = nullptr;
bool TStruct::sSetupDone = false;

TStruct::TStruct(uint32_t tag_, uint32_t baseTag_, int version_, TRegisterFn registerFn_)
    : next(sChainHead), tag(tag_), baseTag(baseTag_), base(nullptr), registerFn(registerFn_),
      constructFn(nullptr), classIndex(0), version(static_cast<int16_t>(version_)) {
    sChainHead = this;
}

bool TStruct::IsClass() const {
    // Only the structure kind is ambiguous; the root descriptor (kind 1) stays what it was.
    return IdKind(tag) == TIdKind::kClass ||
           (classDescriptor && IdKind(tag) == TIdKind::kValueType);
}

bool TStruct::IsA(uint32_t wanted) const {
    if (wanted == 0) return true;
    for (const TStruct* d = this; d != nullptr; d = d->base)
        if (d->tag == wanted) return true;
    return false;
}

TStruct* TStruct::FindClassInfo(uint32_t wanted) {
    for (TStruct* d = sChainHead; d != nullptr; d = d->next)
        if (d->tag == wanted) return d;
    return nullptr;
}

void TStruct::Setup() {
    Setup(nullptr);
}

void TStruct::Setup(TStruct* oldHead) {
    for (TStruct* d = sChainHead; d != nullptr && d != oldHead; d = d->next) {
        // The search covers the whole chain, so a new descriptor finds its base among the older
        // ones too, while those in front of which it stopped keep the bases they had.
        d->base = d->baseTag != 0 ? FindClassInfo(d->baseTag) : nullptr;
    }
}

void TStruct::UnlinkSegment(TStruct* first, TStruct* last) {
    if (!first || !last) return;
    TStruct** link = &sChainHead;
    while (*link && *link != first)
        link = &(*link)->next;
    if (!*link) return;
    TStruct* end = first;
    while (end && end != last)
        end = end->next;
    if (!end) return;
    *link = last->next;
    // Ends the detached segment, so that the loop below stops at last and leaves the descriptors
    // behind it alone.
    last->next = nullptr;
    for (TStruct* d = first; d != nullptr;) {
        TStruct* following = d->next;
        d->Dispose();
        d->next = nullptr;
        d = following;
    }
}

void TStruct::Dispose() {
    if (IsClass()) static_cast<TClass*>(this)->Dispose();
    if (classIndex > 0 && gClassList != nullptr) gClassList->DeleteClassRecord(classIndex);
    classIndex = 0;
}

void TClass::Dispose() {
    // The marker kNoMethodTable is no real address and must not be freed. Null afterwards lets the
    // class be marked or given a table anew.
    if (HasMethodTable()) {
        methods->FreeMethods();
        delete methods;
    }
    methods = nullptr;
}
