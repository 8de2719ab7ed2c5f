// Recalculation groups and their to-do list, driven step by step on a recalculation thread
// outside the loom: dependency order, each formula once, regrouping, closing documents and
// cycles with iteration off and on.
#include "calc/dependency/dependency_store.h"
#include "calc/formula/formula_list.h"
#include "calc/interpreter/interpreter.h"
#include "calc/module/calc_module_document.h"
#include "calc/recalc/recalc_group.h"
#include "calc/recalc/recalc_thread.h"
#include "calc/tests/recalc/recalc_world.h"
#include "calc/formula/formula_code.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "runtime/application/threads/semaphore.h"
#include "core/tests/kernel_fixture.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using TParts = std::vector<uint32_t>;

// ---- the to-do list ----

class RecalcToDoTest : public KernelTest {};

std::vector<std::pair<int32_t, int32_t>> PopAll(CRecalcToDoList* todo) {
    std::vector<std::pair<int32_t, int32_t>> out;
    int32_t number = 0, rank = 0;
    while (todo->Pop(&number, &rank))
        out.emplace_back(number, rank);
    return out;
}

TEST_F(RecalcToDoTest, PopsByRankEachNumberOnce) {
    auto* todo = new CRecalcToDoList(nullptr);
    const int32_t ranks[] = {50, 10, 40, 30, 20, 60, 5, 45, 35, 25, 15, 55};
    for (int32_t i = 0; i < 12; ++i)
        todo->Insert(i + 1, ranks[i]);
    // Queuing a queued number again changes nothing, whatever its rank.
    todo->Insert(3, 1);
    EXPECT_EQ(todo->Size(), 12);
    EXPECT_EQ(todo->PeekRank(), 5);
    const auto popped = PopAll(todo);
    ASSERT_EQ(popped.size(), 12u);
    for (size_t i = 1; i < popped.size(); ++i)
        EXPECT_LT(popped[i - 1].second, popped[i].second);
    EXPECT_EQ(popped.front(), std::make_pair(7, 5));
    EXPECT_EQ(todo->PeekRank(), 0) << "empty";
    // A popped number may be queued again.
    todo->Insert(7, 9);
    EXPECT_TRUE(todo->Queued(7));
    todo->Release();
}

TEST_F(RecalcToDoTest, EqualRanksStayInPlace) {
    auto* todo = new CRecalcToDoList(nullptr);
    // Equal ranks never sift: after the root goes, the last entry takes its place and stays.
    for (int32_t n : {1, 2, 3, 4})
        todo->Insert(n, 5);
    std::vector<int32_t> order;
    for (const auto& [number, rank] : PopAll(todo))
        order.push_back(number);
    EXPECT_EQ(order, (std::vector<int32_t>{1, 4, 3, 2}));
    // Of two children the right one goes up only when its rank is strictly smaller.
    todo->Insert(1, 1);
    todo->Insert(2, 3);
    todo->Insert(3, 3);
    int32_t number = 0, rank = 0;
    ASSERT_TRUE(todo->Pop(&number, &rank));
    ASSERT_TRUE(todo->Pop(&number, &rank));
    EXPECT_EQ(number, 3) << "the last entry moved to the root and stayed there";
    todo->Release();
}

TEST_F(RecalcToDoTest, EightEntriesNeedNoListStorage) {
    auto* todo = new CRecalcToDoList(nullptr);
    for (int32_t n = 1; n <= CRecalcToDoList::kInlineEntries; ++n)
        todo->Insert(n, 100 - n);
    EXPECT_EQ(todo->ElementCount(), 0);
    todo->Insert(9, 1);
    todo->Insert(10, 200);
    EXPECT_EQ(todo->ElementCount(), 2);
    EXPECT_EQ(todo->PeekRank(), 1);
    const auto popped = PopAll(todo);
    EXPECT_EQ(popped.size(), 10u);
    EXPECT_EQ(popped.back(), std::make_pair(10, 200));
    EXPECT_EQ(todo->ElementCount(), 0);
    todo->Release();
}

TEST_F(RecalcToDoTest, MarkRangeMarksTheQueuedRanksInRange) {
    auto* todo = new CRecalcToDoList(nullptr);
    const int32_t ranks[] = {3, 12, 14, 20, 15, 11, 13, 30, 2, 16, 12};
    for (int32_t i = 0; i < 11; ++i)
        todo->Insert(i + 1, ranks[i]);
    std::vector<char> buffer(6, 0); // ranks 11 to 16
    todo->MarkRange(11, 17, buffer.data(), 7);
    EXPECT_EQ(buffer, (std::vector<char>{7, 7, 7, 7, 7, 7}));
    std::fill(buffer.begin(), buffer.end(), 0);
    todo->MarkRange(12, 15, buffer.data(), 1);
    EXPECT_EQ(buffer, (std::vector<char>{1, 1, 1, 0, 0, 0}));
    todo->Release();
}

// ---- groups on a thread driven by hand ----

class RecalcGroupTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        scope = std::make_unique<TRecalcServiceScope>();
        book = std::make_unique<TRecalcBook>();
        thread = new CRecalcThread(nullptr, scope->service);
    }
    void TearDown() override {
        thread->Release();
        book2.reset();
        book.reset();
        scope.reset();
        KernelTest::TearDown();
    }
    // Steps until there is nothing left to do; the number of steps.
    int RunAll() {
        int steps = 0;
        while (thread->Step())
            if (++steps > 100000) break;
        return steps;
    }
    std::vector<int32_t> Chain(int n) { return book->Chain(n, true); }

    std::unique_ptr<TRecalcServiceScope> scope;
    std::unique_ptr<TRecalcBook> book;
    std::unique_ptr<TRecalcBook> book2;
    CRecalcThread* thread = nullptr;
};

TEST_F(RecalcGroupTest, AChangedCellRecalculatesAChainInOrder) {
    Chain(6);
    book->Change(100);
    RunAll();
    EXPECT_EQ(book->ReceivedParts(), (TParts{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(thread->Calculated(), 6);
    EXPECT_FALSE(thread->HasWork());
    EXPECT_EQ(thread->GroupCount(), 1);
    // The value is the formula's constant, handed over as a number.
    EXPECT_NE(book->cells->calc.received.front().type, kTypeCalcError);
}

TEST_F(RecalcGroupTest, FormulasMadeDirtyTogetherGoByRank) {
    const std::vector<int32_t> f = Chain(5);
    book->cells->calc.propagate = false;
    for (int k = 5; k >= 1; --k)
        thread->ScheduleFormula(book->list, f[static_cast<size_t>(k)]);
    RunAll();
    EXPECT_EQ(book->ReceivedParts(), (TParts{1, 2, 3, 4, 5}));
    // Every formula has its rank; the first of the chain the lowest.
    TRecalcGroup* group = thread->Groups();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->CycleCount(), 0);
    for (int k = 2; k <= 5; ++k)
        EXPECT_LT(group->RankOf(group->GlobalNumber(book->list, f[static_cast<size_t>(k - 1)])),
                  group->RankOf(group->GlobalNumber(book->list, f[static_cast<size_t>(k)])));
}

TEST_F(RecalcGroupTest, AFanOutIsCalculatedOnceEach) {
    // cell 100 -> F(1) -> F(2..6) -> F(7), which depends on all of 2..6.
    const int32_t top = book->AddFormula(7);
    const int32_t first = book->AddFormula(1);
    book->Depend(first, 100);
    for (uint32_t p = 2; p <= 6; ++p) {
        book->Depend(book->AddFormula(p), 1);
        book->Depend(top, p);
    }
    book->Change(100);
    RunAll();
    TParts parts = book->ReceivedParts();
    ASSERT_EQ(parts.size(), 7u);
    EXPECT_EQ(parts.front(), 1u);
    EXPECT_EQ(parts.back(), 7u);
    std::sort(parts.begin(), parts.end());
    EXPECT_EQ(parts, (TParts{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(RecalcGroupTest, AFormulaScheduledTwiceRunsOnce) {
    const std::vector<int32_t> f = Chain(3);
    // Twice as a dependent of a changed cell and twice directly, before the thread runs.
    book->Change(100);
    book->Change(100);
    thread->ScheduleFormula(book->list, f[1]);
    thread->ScheduleFormula(book->list, f[1]);
    int32_t* dirty = nullptr;
    RClusterItem item(RItem([&] {
        book->list->ClusterItem()->AddRef();
        return book->list->ClusterItem();
    }()));
    EXPECT_EQ(thread->DirtyFormulas(item, &dirty), 1);
    ASSERT_NE(dirty, nullptr);
    EXPECT_EQ(dirty[0], f[1]);
    std::free(dirty);
    RunAll();
    EXPECT_EQ(book->ReceivedParts(), (TParts{1, 2, 3}));
    EXPECT_EQ(thread->DirtyFormulas(item, &dirty), 0);
    EXPECT_EQ(dirty, nullptr);
}

TEST_F(RecalcGroupTest, ALockedListQueuesNothingOutsideAGroup) {
    const std::vector<int32_t> f = Chain(2);
    book->list->SetRecalcLock(true);
    thread->ScheduleFormula(book->list, f[1]);
    RunAll();
    EXPECT_TRUE(book->ReceivedParts().empty());
    book->list->SetRecalcLock(false);
    thread->ScheduleFormula(book->list, f[1]);
    RunAll();
    EXPECT_EQ(book->ReceivedParts(), (TParts{1, 2}));
}

TEST_F(RecalcGroupTest, AListChangedWhileQueuedIsRegroupedFirst) {
    book->cells->calc.propagate = false;
    const int32_t a = book->AddFormula(1);
    const int32_t b = book->AddFormula(2);
    book->Depend(b, 1); // a before b
    thread->ScheduleFormula(book->list, b);
    thread->ScheduleFormula(book->list, a);
    ASSERT_TRUE(thread->Step()); // the group is built and both are queued
    ASSERT_EQ(thread->GroupCount(), 1);
    ASSERT_TRUE(book->ReceivedParts().empty());
    // Now a depends on b instead.
    book->Undepend(b, 1);
    book->Depend(a, 2);
    scope->service->FormulaListChanged(book->list);
    EXPECT_TRUE(thread->Groups()->Invalid());
    RunAll();
    EXPECT_EQ(book->ReceivedParts(), (TParts{2, 1}));
    EXPECT_EQ(thread->GroupCount(), 1);
    EXPECT_FALSE(thread->Groups()->Invalid());
}

TEST_F(RecalcGroupTest, AListThatGrewIsRegroupedWithItsNewFormula) {
    book->cells->calc.propagate = false;
    const int32_t a = book->AddFormula(1);
    thread->ScheduleFormula(book->list, a);
    RunAll();
    // A new formula the old group does not know, on which the first now depends.
    const int32_t c = book->AddFormula(50);
    book->Depend(a, 50);
    thread->ScheduleFormula(book->list, a);
    thread->ScheduleFormula(book->list, c);
    RunAll();
    EXPECT_EQ(book->ReceivedParts(), (TParts{1, 50, 1}));
}

TEST_F(RecalcGroupTest, AnAddressThatListsItselfIsWalkedOnce) {
    // Cell 5 lists itself as its own dependent (a part of an object that is no formula list):
    // the walk takes each address once.
    TRecalcCellsInterface& calc = book->cells->calc;
    calc.SetDepIndex(5, book->store->AddDependent(0, book->Cell(5), 0));
    const int32_t f = book->AddFormula(6);
    book->Depend(f, 5);
    book->Change(5);
    RunAll();
    EXPECT_FALSE(thread->HasWork());
    EXPECT_EQ(book->ReceivedParts(), (TParts{6}));
}

// Closing a document after 0, 1, 2 or 3 steps: its work goes uncalculated, the other
// document's is done.
class RecalcCloseTest : public RecalcGroupTest, public ::testing::WithParamInterface<int> {};

TEST_P(RecalcCloseTest, ClosingADocumentDropsItsQueuedWork) {
    book2 = std::make_unique<TRecalcBook>();
    Chain(3);
    const int32_t other = book2->AddFormula(1);
    book2->Depend(other, 100);
    book->Change(100);
    book2->Change(100);
    for (int i = 0; i < GetParam(); ++i)
        thread->Step();
    const size_t before = book->ReceivedParts().size();
    scope->service->DocumentClosed(book->document);
    EXPECT_FALSE(scope->service->InBigChange()) << "the big change ended with the closing";
    RunAll();
    EXPECT_EQ(book->ReceivedParts().size(), before);
    EXPECT_EQ(book2->ReceivedParts(), (TParts{1}));
}

INSTANTIATE_TEST_SUITE_P(AfterSteps, RecalcCloseTest, ::testing::Values(0, 1, 2, 3));

// ---- cycles ----

class RecalcCycleTest : public RecalcGroupTest {
protected:
    // Two formulas that refer to each other: F(1) depends on cell 2 and F(2) on cell 1.
    void MakeCycle() {
        f1 = book->AddFormula(1);
        f2 = book->AddFormula(2);
        book->Depend(f1, 2);
        book->Depend(f2, 1);
    }
    // Turning iteration on or off recalculates every formula of the document; what that
    // delivers is let go.
    void SetIterations(bool on, int16_t maximum) {
        TValue count(kTypeInt16, static_cast<uint16_t>(maximum));
        book->document->SetDocuProperty(kDocuPropMaxIterations, &count);
        book->module->SettingsChanged();
        book->module->SetIterationsOn(on);
        RunAll();
        book->cells->calc.received.clear();
    }
    int32_t f1 = 0, f2 = 0;
};

TEST_F(RecalcCycleTest, WithIterationOffTheFirstTakenGetsTheCircularError) {
    MakeCycle();
    SetIterations(false, 100);
    book->Change(1); // F(2) is the first taken
    RunAll();
    const auto& received = book->cells->calc.received;
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].part, 2u);
    EXPECT_EQ(received[0].type, kTypeCalcError);
    EXPECT_EQ(static_cast<int32_t>(received[0].data), kStatusCalcCircularMarked);
    EXPECT_EQ(received[1].part, 1u);
    EXPECT_NE(received[1].type, kTypeCalcError) << "calculated once";
    EXPECT_FALSE(received[1].iterated);
    TRecalcGroup* group = thread->Groups();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->CycleCount(), 1);
    EXPECT_FALSE(group->Iterating());
}

TEST_F(RecalcCycleTest, IterationStopsAfterTheFirstPassWithoutChange) {
    MakeCycle();
    SetIterations(true, 100);
    int calls = 0;
    // The first three values still change; then they settle.
    book->cells->calc.onValue = [&](uint32_t, TIterParams* iteration) {
        EXPECT_NE(iteration, nullptr);
        return ++calls <= 3 ? 1 : 0;
    };
    book->Change(1);
    RunAll();
    // Pass 1: 2 and 1 change; pass 2: 2 changes, 1 settles; pass 3: both settle, the last.
    EXPECT_EQ(book->ReceivedParts(), (TParts{2, 1, 2, 1, 2, 1}));
    EXPECT_EQ(thread->Groups()->Passes(), 3);
}

TEST_F(RecalcCycleTest, IterationNeverPassesTheDocumentsMaximum) {
    MakeCycle();
    SetIterations(true, 4);
    book->cells->calc.onValue = [](uint32_t, TIterParams*) { return 1; }; // never settles
    book->Change(1);
    RunAll();
    EXPECT_EQ(book->ReceivedParts().size(), 8u) << "4 passes of two formulas";
    EXPECT_EQ(thread->Groups()->Passes(), 4);
    EXPECT_FALSE(thread->HasWork());
}

TEST_F(RecalcCycleTest, AFormulaBelowACycleWaitsForItAndOneAboveGoesFirst) {
    // cell 100 -> F(3) -> cycle {F(1), F(2)} -> F(4).
    MakeCycle();
    SetIterations(true, 3);
    const int32_t f3 = book->AddFormula(3);
    const int32_t f4 = book->AddFormula(4);
    book->Depend(f3, 100);
    book->Depend(f1, 3);
    book->Depend(f4, 2);
    book->Change(100);
    RunAll();
    const TParts parts = book->ReceivedParts();
    ASSERT_GE(parts.size(), 4u);
    EXPECT_EQ(parts.front(), 3u);
    EXPECT_EQ(parts.back(), 4u);
    EXPECT_EQ(std::count(parts.begin(), parts.end(), 4u), 1) << "calculated once, after the cycle";
    EXPECT_EQ(thread->Groups()->CycleCount(), 1);
}

TEST_F(RecalcCycleTest, NestedAndJoinedCyclesBecomeOneCycle) {
    // 1 -> 2 -> 3 -> 1 and 2 -> 4 -> 2: one cycle of four formulas; 5 depends on it.
    std::vector<int32_t> f(6);
    for (uint32_t p = 1; p <= 5; ++p)
        f[p] = book->AddFormula(p);
    book->Depend(f[2], 1);
    book->Depend(f[3], 2);
    book->Depend(f[1], 3);
    book->Depend(f[4], 2);
    book->Depend(f[2], 4);
    book->Depend(f[5], 3);
    SetIterations(false, 1);
    book->cells->calc.propagate = false;
    thread->ScheduleFormula(book->list, f[1]);
    RunAll();
    TRecalcGroup* group = thread->Groups();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->CycleCount(), 1);
    for (int32_t p = 1; p <= 4; ++p)
        EXPECT_TRUE(group->RankOf(group->GlobalNumber(book->list, f[static_cast<size_t>(p)])) &
                    kRankInCycle)
            << p;
    const int32_t five = group->RankOf(group->GlobalNumber(book->list, f[5]));
    EXPECT_FALSE(five & kRankInCycle);
    for (int32_t p = 1; p <= 4; ++p)
        EXPECT_LT(group->RankOf(group->GlobalNumber(book->list, f[static_cast<size_t>(p)])) &
                      ~kRankInCycle,
                  five);
}

TEST_F(RecalcCycleTest, GroupsOfTwoDocumentsJoinThroughADependency) {
    book2 = std::make_unique<TRecalcBook>();
    book->cells->calc.propagate = false;
    book2->cells->calc.propagate = false;
    const int32_t a = book->AddFormula(1);
    const int32_t b = book2->AddFormula(1);
    thread->ScheduleFormula(book->list, a);
    thread->ScheduleFormula(book2->list, b);
    RunAll();
    EXPECT_EQ(thread->GroupCount(), 2);
    // Now b depends on a's cell: a new build of a's list takes b's group in.
    book2->Depend(b, 1, book.get());
    scope->service->FormulaListChanged(book->list);
    thread->ScheduleFormula(book2->list, b);
    thread->ScheduleFormula(book->list, a);
    RunAll();
    EXPECT_EQ(thread->GroupCount(), 1);
    EXPECT_EQ(thread->Groups()->MemberCount(), 2);
    EXPECT_EQ(book->ReceivedParts(), (TParts{1, 1}));
    EXPECT_EQ(book2->ReceivedParts(), (TParts{1, 1}));
}

} // namespace

namespace {

// ---- one formula of a list ----

class RecalcFormulaListTest : public RecalcGroupTest {};

TEST_F(RecalcFormulaListTest, AFormulaWithoutReceiverOrCodeCalculatesNothing) {
    const uint8_t code[] = {kOpcodeInt8, 1, kOpcodeEnd};
    const int32_t bare = book->list->AddFormula(code, sizeof code);
    // A record of an object's list always has a receiver: part 0 is the object itself.
    TAddress receiver;
    EXPECT_TRUE(book->list->GetReceiver(bare, &receiver));
    EXPECT_EQ(receiver, book->Cell(0));
    for (int32_t wrong : {0, -1, bare + 1, 1000})
        EXPECT_EQ(book->list->CalculateFormula(wrong, nullptr), 0) << wrong;
    // A receiver set for a number without formula is not kept.
    book->list->SetReceiver(bare + 1, book->Cell(1));
    EXPECT_FALSE(book->list->GetReceiver(bare + 1, nullptr));
    EXPECT_TRUE(book->cells->calc.received.empty());
    // A hidden formula is dropped without harm.
    book->list->ShowHideRecord(bare, false);
    thread->ScheduleFormula(book->list, bare);
    RunAll();
    EXPECT_TRUE(book->cells->calc.received.empty());
}

TEST_F(RecalcFormulaListTest, AnErrorOfOneFormulaDoesNotStopTheOthers) {
    Chain(3);
    book->cells->calc.onValue = [](uint32_t part, TIterParams*) -> int32_t {
        if (part == 2) throw new CErrorException(static_cast<int32_t>(0x800B8868));
        return 0;
    };
    book->Change(100);
    book->Change(2);
    RunAll();
    EXPECT_EQ(book->ReceivedParts(), (TParts{1, 3}));
}

} // namespace
