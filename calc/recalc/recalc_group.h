// Recalculation groups: the recalculation thread does not calculate dirty formulas in the
// order they were reported but by rank. A group is the set of formula lists connected through
// dependencies; its build gives every formula a rank (those that must go first the lowest) and
// finds the ranks that form cycles. Dirty formulas wait in the group's to-do list, a heap by
// rank, and cycles are calculated in passes until nothing changes any more or the document's
// maximum of passes is reached; with iteration off, a cycle is broken by the circular-reference
// error value.
#pragma once

#include "core/kernel/identifier.h"
#include "core/lists/fixed_list.h"
#include "core/number_text/arithmetic_statistics.h"
#include "core/persistence/cluster_item.h"

#include <cstdint>
#include <vector>

class CCalcInterface;
class CDependencyStore;
class CFormulaList;
class CObject;
class CRecalcThread;
class TRecalcGroup;

constexpr uint32_t kCRecalcToDoListClassTag = ClassId(0x2AB1); // 0x1558842

// Bit of a rank in a group's order that marks a member of a cycle.
constexpr int32_t kRankInCycle = 0x10000000;
// The first rank handed out; ranks count down from it.
constexpr int32_t kFirstRank = 0x0FFFFFFF;

// The store elements that list what depends on the object's part (its own element and those of
// the ranges covering it) and the store they are in; null without a store or element.
CDependencyStore* DependencyElements(CObject* object, uint32_t part,
                                     std::vector<int32_t>* elements);

// The dirty formulas of a group: a heap of {global number, rank}, the smallest rank first, each
// number at most once. The first eight heap positions live inside the object, so that small
// recalculations need no list storage; positions above eight are the list's elements.
class CRecalcToDoList final : public CFixedList {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CRecalcToDoList(TRecalcGroup* group);

    struct TEntry {
        int32_t number;
        int32_t rank;
    };
    static constexpr int32_t kInlineEntries = 8;

    // Queues the number (rank -1: its rank from the group's order, without the cycle bit);
    // a number already queued stays as it is.
    void Insert(int32_t number, int32_t rank);
    // The entry of the lowest rank, taken out; false when empty.
    bool Pop(int32_t* number, int32_t* rank);
    // The lowest queued rank, 0 when empty.
    int32_t PeekRank();
    // Sets buffer[rank - low] = value for every queued entry whose rank lies in [low, high).
    void MarkRange(int32_t low, int32_t high, char* buffer, char value);
    bool Queued(int32_t number) const;
    int32_t Size() const { return size; }
    bool Empty() const { return size == 0; }
    // The numbers queued, in heap order.
    std::vector<int32_t> Numbers();
    void Clear();

private:
    TEntry At(int32_t position);
    void Put(int32_t position, const TEntry& entry);

    TRecalcGroup* group; // not counted: the group owns the list
    TEntry inlineEntries[kInlineEntries] = {};
    int32_t size = 0;
    TEntry lastPopped = {0, 0};
    std::vector<uint32_t> members; // one bit per global number while queued
    int32_t highest = -1;          // the highest number the bits cover
};

// A group of formula lists connected through dependencies (a plain heap record).
class TRecalcGroup {
public:
    explicit TRecalcGroup(CRecalcThread* thread);
    ~TRecalcGroup();
    TRecalcGroup(const TRecalcGroup&) = delete;
    TRecalcGroup& operator=(const TRecalcGroup&) = delete;

    // Builds the group from the list and every list connected to it.
    void Build(CFormulaList* list);
    // Queues the formula when the group holds its list; false when it does not.
    bool MarkDirty(CFormulaList* list, int32_t index);
    // Calculates the next formula; false when nothing waits.
    bool CalculateNext();
    // Ends the pass: the formulas made dirty again after they were calculated are queued.
    void NextPass();
    // A member list changed its formulas: the group is out of date and goes at the next step.
    void Invalidate();
    // Lets the lists go and schedules the formulas still queued again with the thread.
    void Destroy();

    bool Invalid() const { return invalid; }
    bool HasWork() const { return !todo->Empty(); }
    bool HoldsList(const CFormulaList* list) const;
    // The list of a global number and its index there; false for none.
    bool Locate(int32_t number, CFormulaList** list, int32_t* index);
    // The global number of a formula, 0 when the group does not hold it.
    int32_t GlobalNumber(const CFormulaList* list, int32_t index);
    // Whether any member list lies in the document.
    bool HasMemberOf(const CObject* document) const;
    // The indexes (ascending) of the list's queued formulas.
    std::vector<int32_t> QueuedOf(const CFormulaList* list);

    int32_t FormulaCount() const { return formulaCount; }
    int32_t MemberCount() const { return static_cast<int32_t>(members.size()); }
    int32_t RankOf(int32_t number) const;
    int32_t CycleCount() const { return static_cast<int32_t>(cycles.size()); }
    bool Iterating() const { return iterating; }
    int32_t Passes() const { return passes; }
    CRecalcToDoList* ToDo() const { return todo; }

    TRecalcGroup* next = nullptr; // the thread's list of groups

private:
    struct TMember {
        RClusterItem item;            // one reference
        CFormulaList* list = nullptr; // not counted
        int32_t first = 0;            // owns first + 1 .. last
        int32_t last = 0;
        bool valid = true;
    };
    struct TCycle {
        int32_t low;
        int32_t high;
    };
    friend class CRecalcToDoList;
    class TBuild;

    void AddFormulaList(CFormulaList* list, std::vector<uint8_t>* state);
    int32_t MemberOf(const CFormulaList* list);
    // Calculates one formula; the exceptions that must retry it put it back first.
    int32_t Calculate(int32_t number, int32_t rank, TIterParams* iteration);
    void MarkCircular(int32_t number);
    // Starts iterating the cycle of the popped cycle member.
    void StartCycle(int32_t number, int32_t rank);
    int32_t IterationLimit(int32_t number, TIterParams* params);
    void StopIterating();
    void Release();

    CRecalcThread* thread; // not counted: the thread owns the group
    bool invalid = false;
    std::vector<TMember> members;
    size_t cursor = 0;
    int32_t formulaCount = 0;
    std::vector<int32_t> order; // rank per global number, from 1 at 1
    std::vector<TCycle> cycles; // decreasing rank order
    CRecalcToDoList* todo = nullptr;
    bool iterating = false;
    int32_t cycleStart = 0, cycleEnd = 0;
    std::vector<char> passState; // per rank of the cycle
    std::vector<int32_t> reDirtied;
    bool changed = false;
    int32_t passes = 0;
    int32_t maxPasses = 0;
    bool iterationOff = false; // the cycle is broken, not iterated
    TIterParams iterParams;
};
