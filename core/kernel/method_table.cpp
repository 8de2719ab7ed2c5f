#include "core/kernel/method_table.h"

CMethodList* gMethodList = nullptr;

namespace {

constexpr uint32_t kRehashMark = 0x80000000;

bool IsOddPrime(int32_t n) {
    for (int32_t d = 3; d * d <= n; d += 2)
        if (n % d == 0) return false;
    return true;
}

} // namespace

int32_t CMethodList::AddMethod(const THandlerCall& handler) {
    methods.push_back({handler, {}});
    return Count();
}

void CMethodList::AddParameter(int32_t methodIndex, const TParameterRecord& record) {
    if (methodIndex >= 1 && methodIndex <= Count())
        methods[methodIndex - 1].parameters.push_back(record);
}

void CMethodList::FreeMethod(int32_t methodIndex) {
    if (methodIndex >= 1 && methodIndex <= Count()) methods[methodIndex - 1] = Method{};
}

THandlerCall CMethodList::Handler(int32_t methodIndex) const {
    return methodIndex >= 1 && methodIndex <= Count() ? methods[methodIndex - 1].handler
                                                      : THandlerCall{};
}

const std::vector<TParameterRecord>* CMethodList::Parameters(int32_t methodIndex) const {
    return methodIndex >= 1 && methodIndex <= Count() ? &methods[methodIndex - 1].parameters
                                                      : nullptr;
}

CMethodTable::CMethodTable() : slots(3, Slot{0, 0}), capacity(3), count(0) {}

// h = (tag >> 4) mod capacity; then h - step, h - 2 step, ... modulo capacity, with
// step = capacity - h (1 when h is 0): every slot is visited because capacity is prime.
template <class Visit>
int32_t CMethodTable::Probe(uint32_t tag, Visit visit) const {
    const int32_t c = capacity;
    const int32_t h = static_cast<int32_t>((tag >> 4) % static_cast<uint32_t>(c));
    const int32_t step = h == 0 ? 1 : c - h;
    int32_t slot = h;
    for (int32_t i = 0; i < c; ++i) {
        if (visit(slot)) return slot;
        slot = (slot - step) % c;
        if (slot < 0) slot += c;
    }
    return -1;
}

int32_t CMethodTable::LookupMethod(uint32_t tag, uint32_t* foundTag) const {
    int32_t answer = -1;
    uint32_t answerTag = 0;
    // A slot of the tag itself wins over one of its kind 0, wherever the two lie in the probe
    // sequence: a class may handle one kind of a message apart from the rest of them.
    Probe(tag, [&](int32_t s) {
        const Slot& slot = slots[s];
        if (slot.tag == 0) return true;
        if (slot.tag == tag) {
            answer = slot.methodIndex;
            answerTag = slot.tag;
            return true;
        }
        if (answer < 0 && (slot.tag & 0xF) == 0 && (slot.tag >> 4) == (tag >> 4)) {
            answer = slot.methodIndex;
            answerTag = slot.tag;
        }
        return false;
    });
    if (answer >= 0 && foundTag) *foundTag = answerTag;
    return answer;
}

int32_t CMethodTable::AddMethod(uint32_t tag, int32_t methodIndex) {
    if (count >= capacity - 1) EnlargeTable();
    const int32_t slot = Probe(tag, [&](int32_t s) { return slots[s].tag == 0; });
    slots[slot] = {tag, methodIndex};
    ++count;
    return slot + 1;
}

void CMethodTable::EnlargeTable() {
    int32_t next = capacity + 2;
    while (!IsOddPrime(next))
        next += 2;
    capacity = static_cast<int16_t>(next);
    slots.resize(capacity, Slot{0, 0});
    for (Slot& s : slots)
        if (s.tag != 0) s.tag |= kRehashMark;
    // Rehash in place: an entry taken out either lands in an empty slot or swaps with a slot
    // that still waits for its own rehash.
    for (int32_t i = 0; i < capacity; ++i) {
        if (!(slots[i].tag & kRehashMark)) continue;
        Slot moving = slots[i];
        slots[i] = {0, 0};
        moving.tag &= ~kRehashMark;
        for (;;) {
            bool placed = false;
            Probe(moving.tag, [&](int32_t s) {
                if (slots[s].tag == 0) {
                    slots[s] = moving;
                    placed = true;
                    return true;
                }
                if (slots[s].tag & kRehashMark) {
                    std::swap(slots[s], moving);
                    moving.tag &= ~kRehashMark;
                    return true;
                }
                return false;
            });
            if (placed) break;
        }
    }
}

int32_t CMethodTable::RegisterMethod(uint32_t tag, const THandlerCall& handler) {
    const int32_t methodIndex = gMethodList->AddMethod(handler);
    ownMethods.push_back(methodIndex);
    return AddMethod(tag, methodIndex);
}

void CMethodTable::AddParameter(int32_t position, const TParameterRecord& record) {
    if (position < 1 || position > capacity) return;
    gMethodList->AddParameter(slots[position - 1].methodIndex, record);
}

void CMethodTable::FreeMethods() {
    if (!gMethodList) return;
    // Only the class's own handlers: cached entries name handlers of base classes, which
    // stay registered while those classes do.
    for (int32_t methodIndex : ownMethods)
        gMethodList->FreeMethod(methodIndex);
    ownMethods.clear();
}
