/*
 * Ranks the formulas of formula lists linked by dependencies, so that a formula is calculated
 * before those that depend on it, and iterates the ones that depend on each other in a circle. A
 * build walks the dependents depth first from one list, pulls in the lists it meets and gives each
 * finished formula the next lower rank. Dirty formulas then wait in a heap keyed by rank, and each
 * CalculateNext call takes out the lowest. Formulas are named by one global number across the
 * group's lists, which indexes the ranks and the heap's membership bits. The ranks of a cycle are
 * contiguous, so a cycle is handled as a range of ranks with a state per formula for the current
 * pass. A build must come before ranks mean anything, and invalidating the group asks the thread
 * for a regroup.
 */
#include "calc/recalc/recalc_group.h"

#include "calc/calculator/calc_interface.h"
#include "calc/dependency/dependency_store.h"
#include "calc/formula/formula_list.h"
#include "calc/interpreter/interpreter.h"
#include "calc/module/calc_module_document.h"
#include "calc/recalc/recalc_thread.h"
#include "core/kernel/exception.h"
#include "storage/item_addresses/address.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

// ---- the to-do list ----

TClass CRecalcToDoList::sClass(kCRecalcToDoListClassTag, kCFixedListClassTag, 0,
                               &CRecalcToDoList::RegisterClass);

// A binary heap with the lowest rank at position 1 and the children of position n at 2n and 2n +
// 1. The first kInlineEntries positions lie in the object itself and only those beyond them use
// the base list, whose element 1 is position kInlineEntries + 1.
CRecalcToDoList::CRecalcToDoList(TRecalcGroup* group)
    : CFixedList(nullptr, static_cast<int16_t>(sizeof(TEntry)), 0, 0, 0, 0), group(group) {}

CRecalcToDoList::TEntry CRecalcToDoList::At(int32_t position) {
    if (position <= kInlineEntries) return inlineEntries[position - 1];
    TEntry entry{};
    GetAt(position - kInlineEntries, &entry);
    return entry;
}

// Writes at most one position past the end of the base list, which then appends the entry. Insert
// relies on this: its first write goes to the new last position, and later ones to positions that
// exist.
void CRecalcToDoList::Put(int32_t position, const TEntry& entry) {
    if (position <= kInlineEntries) {
        inlineEntries[position - 1] = entry;
        return;
    }
    const int32_t element = position - kInlineEntries;
    if (element > ElementCount())
        InsertBefore(element, &entry, true);
    else
        ReplaceAt(element, &entry);
}

// Reads one bit per formula number, so the duplicate test needs no search of the heap. Numbers
// above `highest` have no word in `members` yet and count as not queued.
bool CRecalcToDoList::Queued(int32_t number) const {
    if (number < 0 || number > highest) return false;
    return (members[static_cast<size_t>(number) / 32] >> (number % 32)) & 1u;
}

// Queues a number once; a second insert leaves the entry with its first rank. A rank of -1 means
// the group's current rank, without the cycle flag, which would otherwise distort the order.
void CRecalcToDoList::Insert(int32_t number, int32_t rank) {
    if (number < 0) return;
    if (number > highest) {
        // Grows by whole words: number 40 needs 40 / 32 + 1 = 2 words, and `highest` becomes 63.
        members.resize(static_cast<size_t>(number) / 32 + 1, 0);
        highest = static_cast<int32_t>(members.size() * 32) - 1;
    }
    if (Queued(number)) return;
    members[static_cast<size_t>(number) / 32] |= 1u << (number % 32);
    if (rank == -1) rank = group ? group->RankOf(number) & ~kRankInCycle : 0;
    const TEntry entry{number, rank};
    int32_t at = ++size;
    // Sifts up while the parent ranks higher; equal ranks stay in place.
    while (at > 1) {
        const TEntry parent = At(at / 2);
        if (parent.rank <= rank) break;
        Put(at, parent);
        at /= 2;
    }
    Put(at, entry);
}

// Takes out the entry of lowest rank; false when the list is empty. The last entry fills the gap
// at the root and sinks until no child ranks lower.
bool CRecalcToDoList::Pop(int32_t* number, int32_t* rank) {
    if (size == 0) return false;
    const TEntry root = At(1);
    // The bit is cleared at once, so the same formula can be queued again while it is being
    // calculated.
    members[static_cast<size_t>(root.number) / 32] &= ~(1u << (root.number % 32));
    // Must be read before the delete and the decrement below, which give up its position.
    const TEntry last = At(size);
    if (size > kInlineEntries) DeleteAt(size - kInlineEntries);
    --size;
    if (size > 0) {
        int32_t at = 1;
        for (;;) {
            int32_t child = 2 * at;
            if (child > size) break;
            TEntry chosen = At(child);
            if (child + 1 <= size) {
                // The smaller child has to move up, or it would end below a sibling of higher
                // rank. On a tie the left one is taken.
                const TEntry right = At(child + 1);
                if (right.rank < chosen.rank) {
                    chosen = right;
                    ++child;
                }
            }
            if (chosen.rank >= last.rank) break;
            Put(at, chosen);
            at = child;
        }
        Put(at, last);
    }
    lastPopped = root;
    if (number) *number = root.number;
    if (rank) *rank = root.rank;
    return true;
}

int32_t CRecalcToDoList::PeekRank() {
    return size == 0 ? 0 : At(1).rank;
}

// Sets buffer[rank - low] for each queued rank from low up to but not including high, so the
// buffer needs high - low characters. For low 98 and high 101, a queued rank 99 sets buffer[1].
void CRecalcToDoList::MarkRange(int32_t low, int32_t high, char* buffer, char value) {
    if (size == 0 || !buffer) return;
    // Below an entry of rank `high` or more every rank is at least as high.
    std::vector<int32_t> stack{1};
    while (!stack.empty()) {
        const int32_t at = stack.back();
        stack.pop_back();
        const TEntry entry = At(at);
        // Skipping the whole subtree keeps the walk short when only a few low ranks are queued.
        if (entry.rank >= high) continue;
        if (entry.rank >= low) buffer[entry.rank - low] = value;
        if (2 * at <= size) stack.push_back(2 * at);
        if (2 * at + 1 <= size) stack.push_back(2 * at + 1);
    }
}

// The numbers come in heap order, which is not sorted by rank beyond the first one.
std::vector<int32_t> CRecalcToDoList::Numbers() {
    std::vector<int32_t> out;
    out.reserve(static_cast<size_t>(size));
    for (int32_t at = 1; at <= size; ++at)
        out.push_back(At(at).number);
    return out;
}

// Dropping the bits together with the entries matters: a bit left behind would make Insert refuse
// that formula from then on.
void CRecalcToDoList::Clear() {
    if (ElementCount() > 0) SetArrayCount(0, 0);
    size = 0;
    members.clear();
    highest = -1;
}

// ---- building a group ----

CDependencyStore* DependencyElements(CObject* object, uint32_t part,
                                     std::vector<int32_t>* elements) {
    // Collects the part's own dependency index and those of the ranges that GetDepIndex reports,
    // leaving out zero indexes. The result is null whenever there is nothing to follow, so callers
    // need only test the store.
    elements->clear();
    CCalcInterface* calc = object ? CCalculator::CalcInterface(object) : nullptr;
    if (!calc) return nullptr;
    int32_t* ranges = nullptr;
    int32_t rangeCount = 0;
    uint16_t refFlags = 0;
    const int32_t depIndex = calc->GetDepIndex(part, &ranges, &rangeCount, &refFlags, false);
    if (depIndex & kDepIndexMask)
        elements->push_back(depIndex & static_cast<int32_t>(kDepIndexMask));
    for (int32_t i = 0; ranges && i < rangeCount; ++i)
        if (ranges[i] & kDepIndexMask)
            elements->push_back(ranges[i] & static_cast<int32_t>(kDepIndexMask));
    // The array from GetDepIndex belongs to this function; free accepts the null of a part without
    // ranges.
    std::free(ranges);
    return elements->empty() ? nullptr : calc->DepList();
}

namespace {

// States of a formula while its group is built.
enum : uint8_t { kStateDone = 0, kStateNew = 1, kStateOnPath = 2, kStateInCycle = 3 };
// Dependents reached through objects that are not formula lists are followed this deep.
constexpr int kMaxIndirection = 64;
constexpr uint32_t kEntryIgnored = 0x40000000; // a change of the part does not make it dirty

// The formula list an entry of a dependency store names, or null.
CObject* EntryObject(const TRecordEntry& entry) {
    if (!entry.item) return nullptr;
    return TAddress(entry.item, 0).Object();
}

} // namespace

// One depth-first walk over the dependents, with its own stack in `path` so that long chains of
// formulas do not use up the call stack. Ranks are handed out when a formula is left, counting
// down from kFirstRank: in a chain A, B, C where each feeds the next, C gets kFirstRank, B one
// less and A two less, so A is calculated first.
class TRecalcGroup::TBuild {
public:
    explicit TBuild(TRecalcGroup* group) : group(group) {}

    void Run(CFormulaList* list);

private:
    struct TFrame {
        int32_t number;
        std::vector<int32_t> dependents;
        size_t next;
    };
    // A cycle found but not yet complete, since formulas still to be visited may join it. The
    // entries in `open` have rising positions, the innermost last.
    struct TOpenCycle {
        size_t position; // of its start on the path
        size_t marker;   // members left before it start here in `left`
    };
    void Dependents(int32_t number, std::vector<int32_t>* out);
    void Expand(CObject* object, uint32_t part, std::vector<int32_t>* out, int depth);
    bool Marked(CDependencyStore* store, int32_t element);
    void Mark(CDependencyStore* store, int32_t element);
    void Reach(int32_t number);
    void Leave();
    void CloseCycle(const std::vector<int32_t>& members);

    TRecalcGroup* group;
    std::vector<uint8_t> state;
    std::vector<TFrame> path;
    // Entries stay behind when a formula leaves the path, so a position counts only if the path
    // still holds that number there.
    std::vector<size_t> positionOf; // on the path, per global number
    std::vector<TOpenCycle> open;
    std::vector<int32_t> left; // cycle members left, waiting for their cycle's start
    int32_t counter = kFirstRank;
    // The elements of each store that gave no dependent in this build.
    std::map<CDependencyStore*, std::vector<bool>> visited;
};

// The bound of the loop is read anew each time because the walk adds lists to the group; their
// formulas are then visited as further starting points if no dependent link reached them.
void TRecalcGroup::TBuild::Run(CFormulaList* list) {
    group->AddFormulaList(list, &state);
    for (int32_t n = 1; n <= group->formulaCount; ++n) {
        if (state[static_cast<size_t>(n)] != kStateNew) continue;
        Reach(n);
        while (!path.empty()) {
            // This reference does not survive Reach, which may reallocate `path`; it is fetched
            // again on each round.
            TFrame& top = path.back();
            if (top.next >= top.dependents.size()) {
                Leave();
                continue;
            }
            const int32_t d = top.dependents[top.next++];
            switch (state[static_cast<size_t>(d)]) {
            case kStateNew:
                Reach(d);
                break;
            case kStateOnPath: {
                // A cycle closes: it absorbs the open cycles that start above it.
                const size_t at = positionOf[static_cast<size_t>(d)];
                // Formulas already in `left` belong to other open cycles, so the new cycle starts
                // behind them unless it absorbs one with an earlier marker. A formula that depends
                // on itself comes here too and opens a cycle of one.
                size_t marker = left.size();
                while (!open.empty() && open.back().position >= at) {
                    marker = std::min(marker, open.back().marker);
                    open.pop_back();
                }
                open.push_back({at, marker});
                for (size_t p = at; p < path.size(); ++p)
                    state[static_cast<size_t>(path[p].number)] = kStateInCycle;
                break;
            }
            case kStateInCycle: {
                // Joins the open cycle that holds d: the cycles opened after it merge in.
                const size_t at = positionOf[static_cast<size_t>(d)];
                size_t k = open.size();
                // A formula on the path is placed by its position; one that was left is placed by
                // its index in `left`, compared with the markers.
                if (at < path.size() && path[at].number == d) {
                    while (k > 0 && open[k - 1].position > at)
                        --k;
                } else {
                    // d was left already and waits for the start of its cycle.
                    const auto where = std::find(left.begin(), left.end(), d);
                    const size_t index = static_cast<size_t>(where - left.begin());
                    while (k > 0 && open[k - 1].marker > index)
                        --k;
                }
                if (k == 0) break;
                // The surviving cycle takes the lowest marker of those merged, so that closing it
                // also collects their waiting members.
                for (size_t j = k; j < open.size(); ++j)
                    open[k - 1].marker = std::min(open[k - 1].marker, open[j].marker);
                open.resize(k);
                // The formulas from the cycle's start to the top of the path lead to d and are
                // reached from it, so those not yet marked become members.
                for (size_t p = open.back().position; p < path.size(); ++p)
                    if (state[static_cast<size_t>(path[p].number)] == kStateOnPath)
                        state[static_cast<size_t>(path[p].number)] = kStateInCycle;
                break;
            }
            default:
                break;
            }
        }
    }
}

// The state and position are set before the dependents are gathered, and the frame is pushed last.
// Gathering can add lists, so the state array must not be held by reference across it.
void TRecalcGroup::TBuild::Reach(int32_t number) {
    state[static_cast<size_t>(number)] = kStateOnPath;
    if (positionOf.size() <= static_cast<size_t>(number))
        positionOf.resize(static_cast<size_t>(group->formulaCount) + 1);
    positionOf[static_cast<size_t>(number)] = path.size();
    TFrame frame{number, {}, 0};
    Dependents(number, &frame.dependents);
    // Dependents may have added lists: the state array grew with them.
    path.push_back(std::move(frame));
}

// A formula outside cycles gets its rank at once, which is lower than that of its dependents
// because they were left earlier. A cycle member waits in `left` until the cycle's start is left,
// so that no formula outside gets a rank between those of the members.
void TRecalcGroup::TBuild::Leave() {
    const int32_t number = path.back().number;
    const size_t position = path.size() - 1;
    path.pop_back();
    uint8_t& s = state[static_cast<size_t>(number)];
    if (s == kStateOnPath) {
        s = kStateDone;
        group->order[static_cast<size_t>(number)] = counter--;
        return;
    }
    if (open.empty() || open.back().position != position) {
        left.push_back(number);
        return;
    }
    std::vector<int32_t> members(left.begin() + static_cast<ptrdiff_t>(open.back().marker),
                                 left.end());
    left.resize(open.back().marker);
    open.pop_back();
    // The start goes in last and so gets the lowest rank of the cycle: iteration begins with it if
    // it is dirty.
    members.push_back(number);
    CloseCycle(members);
}

// Ranks the members in one run. With the counter at 100 and three members they get 100, 99 and 98,
// and the cycle is stored as low 98, high 101, the high end being exclusive. The flag in `order`
// tells a member from an ordinary formula and is masked off wherever the rank itself is compared.
void TRecalcGroup::TBuild::CloseCycle(const std::vector<int32_t>& members) {
    const int32_t high = counter + 1;
    CCalcModuleDocument* first = nullptr;
    std::set<CCalcModuleDocument*> others;
    for (int32_t m : members) {
        state[static_cast<size_t>(m)] = kStateDone;
        group->order[static_cast<size_t>(m)] = counter-- | kRankInCycle;
        CFormulaList* list = nullptr;
        int32_t index = 0;
        if (!group->Locate(m, &list, &index)) continue;
        CCalcModuleDocument* module = CCalcModule::LookupModuleDoc(list);
        if (!first)
            first = module;
        else if (module && module != first)
            others.insert(module);
    }
    // A cycle through several documents iterates with the settings of the first.
    for (CCalcModuleDocument* module : others)
        first->TransferIterInfo(module);
    group->cycles.push_back({counter + 1, high});
}

// Starts from the cell or other receiver that the formula writes to, since dependents are recorded
// for that object and not for the formula.
void TRecalcGroup::TBuild::Dependents(int32_t number, std::vector<int32_t>* out) {
    CFormulaList* list = nullptr;
    int32_t index = 0;
    TAddress receiver;
    if (!group->Locate(number, &list, &index) || !list->GetReceiver(index, &receiver)) return;
    Expand(receiver.Object(), receiver.Part(), out, 0);
}

// Tells whether an element was found to lead to no unfinished formula. Finished formulas never
// become unfinished again in a build, so expanding it anew would be wasted work.
bool TRecalcGroup::TBuild::Marked(CDependencyStore* store, int32_t element) {
    auto found = visited.find(store);
    return found != visited.end() && static_cast<size_t>(element) < found->second.size() &&
           found->second[static_cast<size_t>(element)];
}

void TRecalcGroup::TBuild::Mark(CDependencyStore* store, int32_t element) {
    std::vector<bool>& bits = visited[store];
    if (bits.size() <= static_cast<size_t>(element)) bits.resize(static_cast<size_t>(element) + 1);
    bits[static_cast<size_t>(element)] = true;
}

// Appends the global numbers of the formulas that depend on a part. Targets that are not formula
// lists are passed through by expanding them in turn, with the depth limit stopping objects that
// refer to each other in a circle. The same number may be appended twice; the walk sorts that out
// by its state.
void TRecalcGroup::TBuild::Expand(CObject* object, uint32_t part, std::vector<int32_t>* out,
                                  int depth) {
    if (depth > kMaxIndirection) return;
    std::vector<int32_t> elements;
    CDependencyStore* store = DependencyElements(object, part, &elements);
    if (!store) return;
    for (int32_t element : elements) {
        if (Marked(store, element)) continue;
        const size_t before = out->size();
        const int32_t count = store->DependentCount(element);
        for (int32_t k = 0; k < count; ++k) {
            const TRecordEntry entry = store->DependentAt(element, k);
            if (entry.value & kEntryIgnored) continue;
            CObject* target = EntryObject(entry);
            if (!target) continue;
            const int32_t key = static_cast<int32_t>(entry.value & kDepIndexMask);
            if (!target->IsA(kCFormulaListClassTag)) {
                // For such a target the entry's key is the part to go on with, while for a formula
                // list it is the 1-based index of a formula.
                Expand(target, static_cast<uint32_t>(key), out, depth + 1);
                continue;
            }
            auto* list = static_cast<CFormulaList*>(target);
            if (group->MemberOf(list) < 0) {
                TRecalcGroup* other = list->Group();
                if (other && other != group) {
                    // The other group dissolves into this one.
                    for (int32_t n : other->reDirtied)
                        other->todo->Insert(n, -1);
                    other->reDirtied.clear();
                    // The lists are copied out beforehand because the other group's member table
                    // does not outlive its destruction.
                    std::vector<CFormulaList*> lists;
                    for (const TMember& m : other->members)
                        if (m.list) lists.push_back(m.list);
                    group->thread->DestroyGroup(other);
                    for (CFormulaList* l : lists)
                        if (!l->Group()) group->AddFormulaList(l, &state);
                } else {
                    group->AddFormulaList(list, &state);
                }
            }
            // Looked up only now, since the list may have joined the group just above.
            const int32_t m = group->MemberOf(list);
            if (m < 0) continue;
            const TMember& member = group->members[static_cast<size_t>(m)];
            // An index outside the range the list had when it joined would name a formula of the
            // next member, or none.
            if (key < 1 || member.first + key > member.last) continue;
            const int32_t number = member.first + key;
            if (state[static_cast<size_t>(number)] != kStateDone) out->push_back(number);
        }
        // Only an element that added nothing is marked. One that did add dependents must be
        // expanded again for other formulas, as it may be the link that closes a cycle.
        if (out->size() == before) Mark(store, element);
    }
}

// ---- the group ----

TRecalcGroup::TRecalcGroup(CRecalcThread* thread)
    : thread(thread), todo(new CRecalcToDoList(this)) {}

TRecalcGroup::~TRecalcGroup() {
    Release();
}

void TRecalcGroup::Release() {
    for (TMember& m : members)
        if (m.list && m.list->Group() == this) m.list->SetGroup(nullptr);
    members.clear();
    if (todo) {
        todo->Release();
        todo = nullptr;
    }
}

// Gives the list the next block of global numbers, first + 1 to last. A first list of 3 formulas
// has first 0 and last 3, and a second of 2 has first 3 and last 5, so number 4 is formula 1 of
// the second. The block is as long as the list is now; the ranks stay 0 until the walk assigns
// them.
void TRecalcGroup::AddFormulaList(CFormulaList* list, std::vector<uint8_t>* state) {
    list->SetGroup(this);
    TMember member;
    if (Sorvex::IItemRecord* record = list->ClusterItem()) {
        record->AddRef();
        member.item = RClusterItem(RItem(record));
    }
    member.list = list;
    member.first = formulaCount;
    const int32_t count = list->Count();
    member.last = formulaCount + count;
    formulaCount = member.last;
    members.push_back(std::move(member));
    order.resize(static_cast<size_t>(formulaCount) + 1, 0);
    // During a build the invalid elements start as done, so the walk neither visits nor ranks
    // them.
    if (state) {
        state->resize(static_cast<size_t>(formulaCount) + 1, kStateDone);
        for (int32_t i = 1; i <= count; ++i)
            (*state)[static_cast<size_t>(member.first + i)] =
                list->ElementValid(i) ? kStateNew : kStateDone;
    }
}

// Starts afresh from one list, and queued formulas are discarded along with the old numbering,
// which their entries refer to. Slot 0 of `order` is a filler because global numbers begin at 1.
void TRecalcGroup::Build(CFormulaList* list) {
    members.clear();
    order.assign(1, 0);
    cycles.clear();
    formulaCount = 0;
    cursor = 0;
    todo->Clear();
    TBuild build(this);
    build.Run(list);
    invalid = false;
}

// Tries the member used last before searching, as calls tend to repeat for one list. Locate shares
// this cursor.
int32_t TRecalcGroup::MemberOf(const CFormulaList* list) {
    if (cursor < members.size() && members[cursor].list == list)
        return static_cast<int32_t>(cursor);
    for (size_t i = 0; i < members.size(); ++i)
        if (members[i].list == list) {
            cursor = i;
            return static_cast<int32_t>(i);
        }
    return -1;
}

bool TRecalcGroup::HoldsList(const CFormulaList* list) const {
    for (const TMember& m : members)
        if (m.list == list) return true;
    return false;
}

// Turns a global number back into a list and its 1-based index. On false the outputs are
// untouched, so callers must test the result.
bool TRecalcGroup::Locate(int32_t number, CFormulaList** list, int32_t* index) {
    if (number < 1 || number > formulaCount || members.empty()) return false;
    if (cursor >= members.size() || number <= members[cursor].first ||
        number > members[cursor].last) {
        // Bisection over the members' ranges, which follow each other.
        size_t lo = 0, hi = members.size();
        // Ends on the last member whose `first` is below the number. For blocks 0-3 and 3-5,
        // number 3 gives the first and 4 the second; a list without formulas is never chosen for a
        // valid number.
        while (hi - lo > 1) {
            const size_t mid = (lo + hi) / 2;
            if (members[mid].first < number)
                lo = mid;
            else
                hi = mid;
        }
        cursor = lo;
    }
    const TMember& m = members[cursor];
    if (number <= m.first || number > m.last || !m.list) return false;
    *list = m.list;
    *index = number - m.first;
    return true;
}

// The reverse of Locate; 0 stands for a list or index that the group does not hold, since no
// formula has that number.
int32_t TRecalcGroup::GlobalNumber(const CFormulaList* list, int32_t index) {
    const int32_t m = MemberOf(list);
    if (m < 0) return 0;
    const TMember& member = members[static_cast<size_t>(m)];
    if (index < 1 || member.first + index > member.last) return 0;
    return member.first + index;
}

int32_t TRecalcGroup::RankOf(int32_t number) const {
    if (number < 1 || static_cast<size_t>(number) >= order.size()) return 0;
    return order[static_cast<size_t>(number)];
}

bool TRecalcGroup::HasMemberOf(const CObject* document) const {
    for (const TMember& m : members)
        if (m.list && static_cast<const CObject*>(m.list->Document()) == document) return true;
    return false;
}

// Gives 1-based indexes within the list. Sorting is needed because the heap's own order follows
// rank.
std::vector<int32_t> TRecalcGroup::QueuedOf(const CFormulaList* list) {
    std::vector<int32_t> out;
    const int32_t m = MemberOf(list);
    if (m < 0) return out;
    const TMember& member = members[static_cast<size_t>(m)];
    for (int32_t n : todo->Numbers())
        if (n > member.first && n <= member.last) out.push_back(n - member.first);
    std::sort(out.begin(), out.end());
    return out;
}

// Outside the running cycle this simply queues the formula. Inside it `passState` decides: 0 is
// untouched in this pass, 1 queued, 2 calculated, 3 calculated and dirty again. A change from 2 to
// 3 defers the formula to the next pass; without that, members would keep requeueing each other
// and the pass would not end. States 1 and 3 need nothing more. False means the formula is not in
// this group.
bool TRecalcGroup::MarkDirty(CFormulaList* list, int32_t index) {
    const int32_t number = GlobalNumber(list, index);
    if (number == 0) return false;
    const int32_t rank = order[static_cast<size_t>(number)] & ~kRankInCycle;
    if (iterating && rank >= cycleStart && rank < cycleEnd) {
        char& s = passState[static_cast<size_t>(rank - cycleStart)];
        if (s == 2) {
            s = 3;
            reDirtied.push_back(number);
        } else if (s == 0) {
            s = 1;
            todo->Insert(number, rank);
        }
        return true;
    }
    todo->Insert(number, rank);
    return true;
}

// An answer of 1 is what the callers take as a changed value. An error other than a busy document
// is absorbed and counts as 0, so one failing formula does not stop the others.
int32_t TRecalcGroup::Calculate(int32_t number, int32_t rank, TIterParams* iteration) {
    CFormulaList* list = nullptr;
    int32_t index = 0;
    if (!Locate(number, &list, &index)) return 0;
    try {
        const int32_t answer = list->CalculateFormula(index, iteration);
        thread->CountCalculation();
        return answer;
    } catch (CException* e) {
        const bool retry =
            e->IsA(kCCancelExceptionClassTag) ||
            (e->IsA(kCErrorExceptionClassTag) &&
             static_cast<CErrorException*>(e)->ErrorCode() == kStatusCalcDocumentBusy);
        if (retry) {
            // The formula waits again; the thread decides what to do about the exception.
            todo->Insert(number, rank);
            // Back to queued, in step with the heap; left at 2, a later MarkDirty would defer the
            // formula to the next pass instead.
            if (iterating && rank >= cycleStart && rank < cycleEnd)
                passState[static_cast<size_t>(rank - cycleStart)] = 1;
            throw;
        }
        if (e->IsA(kCErrorExceptionClassTag)) {
            e->Release();
            return 0;
        }
        throw;
    }
}

void TRecalcGroup::MarkCircular(int32_t number) {
    CFormulaList* list = nullptr;
    int32_t index = 0;
    if (Locate(number, &list, &index)) list->MarkCircular(index);
}

// A result of 0, also given when no module document is found, turns iteration off for the cycle.
int32_t TRecalcGroup::IterationLimit(int32_t number, TIterParams* params) {
    CFormulaList* list = nullptr;
    int32_t index = 0;
    if (!Locate(number, &list, &index)) return 0;
    CCalcModuleDocument* module = CCalcModule::ModuleDoc(list, false);
    return module ? module->GetIterInformation(params) : 0;
}

// Discards `reDirtied`, so a caller that still wants those formulas calculated runs NextPass
// first.
void TRecalcGroup::StopIterating() {
    iterating = false;
    iterationOff = false;
    passState.clear();
    reDirtied.clear();
    changed = false;
}

// Begins the first pass with the formula just popped, the lowest dirty rank of its cycle.
void TRecalcGroup::StartCycle(int32_t number, int32_t rank) {
    passes = 0;
    changed = false;
    // The cycles lie in decreasing rank order: the first whose low end is not above the rank.
    const auto found = std::lower_bound(cycles.begin(), cycles.end(), rank,
                                        [](const TCycle& c, int32_t r) { return c.low > r; });
    // With cycles 98-101 and 90-93, rank 91 finds the second and lies inside it. Rank 95 also
    // finds the second but is not below 93, so it is calculated as an ordinary formula.
    if (found == cycles.end() || rank >= found->high) {
        Calculate(number, rank, nullptr);
        return;
    }
    cycleStart = found->low;
    cycleEnd = found->high;
    passState.assign(static_cast<size_t>(cycleEnd - cycleStart), 0);
    // Members that were dirty before the cycle began are already in the heap and must show as
    // queued, or their state would disagree with it.
    todo->MarkRange(cycleStart, cycleEnd, passState.data(), 1);
    passState[static_cast<size_t>(rank - cycleStart)] = 2;
    iterating = true;
    iterParams = TIterParams();
    maxPasses = IterationLimit(number, &iterParams);
    iterationOff = maxPasses <= 0;
    if (iterationOff) {
        // Without iteration the entry formula is marked circular instead of calculated.
        // `iterating` stays set, so the other members are calculated once, without parameters, and
        // the cycle ends after this pass.
        MarkCircular(number);
        return;
    }
    if (Calculate(number, rank, &iterParams) == 1) changed = true;
}

// Moves the deferred formulas into the heap. The limit is read again from the first of them, so
// changed iteration settings take effect between passes.
void TRecalcGroup::NextPass() {
    std::fill(passState.begin(), passState.end(), 0);
    bool first = true;
    for (int32_t number : reDirtied) {
        const int32_t rank = order[static_cast<size_t>(number)] & ~kRankInCycle;
        todo->Insert(number, rank);
        if (rank >= cycleStart && rank < cycleEnd)
            passState[static_cast<size_t>(rank - cycleStart)] = 1;
        if (first) {
            first = false;
            maxPasses = IterationLimit(number, &iterParams);
            if (maxPasses <= 0) iterationOff = true;
        }
    }
    reDirtied.clear();
    changed = false;
}

// Calculates or marks at most one formula per call, so the thread can stop between formulas; false
// means that nothing is queued.
bool TRecalcGroup::CalculateNext() {
    while (iterating) {
        // PeekRank gives 0 for an empty heap too, which would pass for a rank below the cycle,
        // hence the separate test.
        const bool empty = todo->Empty();
        const int32_t low = todo->PeekRank();
        if (!empty && low < cycleStart) {
            // An earlier formula goes first: the pass is given up.
            NextPass();
            StopIterating();
            break;
        }
        if (!empty && low < cycleEnd) {
            int32_t number = 0, rank = 0;
            todo->Pop(&number, &rank);
            passState[static_cast<size_t>(rank - cycleStart)] = 2;
            if (iterationOff)
                Calculate(number, rank, nullptr);
            else if (Calculate(number, rank, &iterParams) == 1)
                changed = true;
            return true;
        }
        // No member is left in the heap, so the pass is over. With a limit of 3 the passes end
        // with counts 1, 2 and 3, and the third ends the cycle; a pass in which no value changed
        // ends it earlier.
        ++passes;
        if (!iterationOff && passes < maxPasses && changed) {
            NextPass();
            if (iterationOff) StopIterating();
        } else {
            StopIterating();
        }
    }
    int32_t number = 0, rank = 0;
    if (!todo->Pop(&number, &rank)) return false;
    if (!(order[static_cast<size_t>(number)] & kRankInCycle)) {
        Calculate(number, rank, nullptr);
        return true;
    }
    StartCycle(number, rank);
    return true;
}

// Saves the deferred formulas in the heap before the iteration state is dropped, as their ranks
// may no longer hold. Further calls do nothing until Build clears the flag.
void TRecalcGroup::Invalidate() {
    if (invalid) return;
    if (iterating) NextPass();
    StopIterating();
    invalid = true;
    thread->SetRegroup();
    thread->Wake();
}

// Dissolves the group and hands its queued formulas back to the thread. They are first turned into
// list and index pairs, because global numbers mean nothing once the members are gone.
void TRecalcGroup::Destroy() {
    std::vector<std::pair<CFormulaList*, int32_t>> queued;
    for (int32_t n : todo->Numbers()) {
        CFormulaList* list = nullptr;
        int32_t index = 0;
        if (Locate(n, &list, &index)) queued.emplace_back(list, index);
    }
    for (TMember& m : members)
        if (m.list && m.list->Group() == this) m.list->SetGroup(nullptr);
    todo->Clear();
    order.clear();
    cycles.clear();
    StopIterating();
    // Comes after the lists have been detached and the heap emptied, so that scheduling no longer
    // finds this group through them.
    for (const auto& [list, index] : queued)
        thread->ScheduleFormula(list, index);
    members.clear();
}
