/*
 * Builds small simplex tables over grid tracks, solves them and compares the solutions, the
 * per-track ranges and the picked track with results worked out by hand. In a row, column 0 holds
 * the value and column k + 1 belongs to track k, with slack columns after the tracks. TAxis sets
 * up the usual table and takes rows by track span, while other tests fill a bare solver directly.
 * Rows go in before Solve; solutions, ranges and PickVariable are read after it, and PickVariable
 * narrows the ranges as it picks.
 */
#include "core/layout/grid_solver.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <set>
#include <vector>

namespace {

// A grid axis as the layout sets it up: every track minimised, weighted tracks of priority 2.
struct TAxis {
    TGridSolver solver;

    // The solver maximises, so a coefficient of -1 on each track makes the tracks as small as
    // their rows allow. `weighted` holds 0-based track numbers below `tracks`: TAxis(2, {0}) gives
    // the priorities 2 and 1.
    explicit TAxis(int32_t tracks, std::vector<int32_t> weighted = {}) {
        solver.Init(tracks);
        for (int32_t k = 0; k < tracks; ++k) {
            solver.Objective()[static_cast<size_t>(k + 1)] = -1.0;
            solver.priorities[static_cast<size_t>(k)] = 1;
        }
        for (int32_t k : weighted)
            solver.priorities[static_cast<size_t>(k)] = 2;
    }

    // A row over tracks first..last (0-based, inclusive).
    void Add(double value, int32_t kind, int32_t first, int32_t last) {
        // The returned reference points into the solver's table, so the coefficients are written
        // before another row is added. Add(10, kind, 0, 1) puts 1.0 in columns 1 and 2, which sets
        // x0 + x1 against 10.
        std::vector<double>& row = solver.AddRow(value, kind);
        for (int32_t k = first; k <= last; ++k)
            row[static_cast<size_t>(k + 1)] = 1.0;
    }

    std::vector<double> Variables(int32_t k) const {
        const std::vector<double>& all = solver.Solution(k);
        return {all.begin(), all.begin() + solver.VariableCount()};
    }
};

TEST(GridSolverTest, NoRowsGiveOneZeroSolutionWithoutFreedom) {
    TAxis axis(2);
    ASSERT_TRUE(axis.solver.Solve());
    ASSERT_EQ(axis.solver.SolutionCount(), 1);
    EXPECT_EQ(axis.Variables(0), (std::vector<double>{0.0, 0.0}));
    for (const auto& range : axis.solver.ranges) {
        EXPECT_EQ(range.min, 0.0);
        // With the tracks at zero the maximum is still DBL_MIN, the smallest positive normal
        // double, and not 0. That tiny gap does not count as freedom, hence the -1 below.
        EXPECT_EQ(range.max, DBL_MIN);
    }
    EXPECT_EQ(axis.solver.PickVariable(), -1);
}

TEST(GridSolverTest, InequalityRowsAppendTheirSlackColumns) {
    TGridSolver solver;
    solver.Init(2);
    solver.AddRow(5.0, TGridSolver::kUpperBoundRow);
    solver.AddRow(3.0, TGridSolver::kLowerBoundRow);
    solver.AddRow(1.0, TGridSolver::kEqualRow);
    // One value column, two variables and one slack for each inequality make 5; the equality adds
    // none. Row 1 was added first and still grows by the later slack column, so it ends in a zero.
    EXPECT_EQ(solver.ColumnCount(), 5);
    EXPECT_EQ(solver.Objective().size(), 5u);
    EXPECT_EQ(solver.Row(1), (std::vector<double>{5.0, 0.0, 0.0, 1.0, 0.0}));
    EXPECT_EQ(solver.Row(2), (std::vector<double>{3.0, 0.0, 0.0, 0.0, -1.0}));
    EXPECT_EQ(solver.Row(3), (std::vector<double>{1.0, 0.0, 0.0, 0.0, 0.0}));

    // A removed row leaves its slack column behind as zeros; solving still works.
    solver.RemoveRow(1);
    EXPECT_EQ(solver.ColumnCount(), 5);
    solver.Objective()[1] = -1.0;
    solver.Objective()[2] = -1.0;
    // The removal moved the rows up by one: row 2 is now the equality and row 1 the lower bound.
    solver.Row(2)[1] = 1.0; // x1 = 1
    solver.Row(1)[2] = 1.0; // x2 >= 3
    ASSERT_TRUE(solver.Solve());
    ASSERT_GE(solver.SolutionCount(), 1);
    EXPECT_NEAR(solver.Solution(0)[0], 1.0, 1e-12);
    EXPECT_NEAR(solver.Solution(0)[1], 3.0, 1e-12);
}

struct TTrackCase {
    const char* name;
    int32_t tracks;
    // As kinds, 0 fixes the sum of the tracks, 1 bounds it from above and 2 from below.
    std::vector<std::tuple<double, int32_t, int32_t, int32_t>> rows; // value, kind, first, last
    bool solvable;
    std::vector<double> minima; // range minimum per track
    std::vector<double> maxima; // range maximum per track
};

// In "spanning item", x0 >= 2, x1 >= 3 and x0 + x1 >= 10 have two cheapest corners, (2, 8) and (7,
// 3), so the ranges are 2 to 7 and 3 to 8. In "exact total" one track can take 6 - 1 - 1 = 4.
TEST(GridSolverTest, TrackSizesFromTheirConstraints) {
    const double tiny = DBL_MIN;
    const std::vector<TTrackCase> cases = {
        {"fixed", 2, {{10, 0, 0, 0}, {20, 0, 1, 1}}, true, {10, 20}, {10, 20}},
        {"minimum", 2, {{5, 2, 0, 0}, {7, 2, 1, 1}}, true, {5, 7}, {5, 7}},
        {"maximum only", 2, {{4, 1, 0, 0}, {9, 1, 1, 1}}, true, {0, 0}, {tiny, tiny}},
        {"spanning item", 2, {{2, 2, 0, 0}, {3, 2, 1, 1}, {10, 2, 0, 1}}, true, {2, 3}, {7, 8}},
        {"exact total",
         3,
         {{1, 2, 0, 0}, {1, 2, 1, 1}, {1, 2, 2, 2}, {6, 0, 0, 2}},
         true,
         {1, 1, 1},
         {4, 4, 4}},
        {"minimum over maximum", 1, {{4, 1, 0, 0}, {6, 2, 0, 0}}, false, {}, {}},
        {"fixed over maximum", 1, {{4, 1, 0, 0}, {6, 0, 0, 0}}, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TAxis axis(c.tracks);
        for (const auto& [value, kind, first, last] : c.rows)
            axis.Add(value, kind, first, last);
        const bool solved = axis.solver.Solve();
        if (!c.solvable) {
            // A contradiction may show as a failed Solve or as a solve that keeps no solution;
            // both are accepted.
            EXPECT_TRUE(!solved || axis.solver.SolutionCount() == 0);
            continue;
        }
        ASSERT_TRUE(solved);
        ASSERT_GT(axis.solver.SolutionCount(), 0);
        for (int32_t k = 0; k < c.tracks; ++k) {
            EXPECT_NEAR(axis.solver.ranges[static_cast<size_t>(k)].min,
                        c.minima[static_cast<size_t>(k)], 1e-9);
            EXPECT_NEAR(axis.solver.ranges[static_cast<size_t>(k)].max,
                        c.maxima[static_cast<size_t>(k)], 1e-9);
        }
    }
}

TEST(GridSolverTest, AnOptimalEdgeKeepsBothVerticesAndTheWeightedTrackTakesTheRest) {
    TAxis axis(2, {0});
    axis.Add(2, TGridSolver::kLowerBoundRow, 0, 0);
    axis.Add(3, TGridSolver::kLowerBoundRow, 1, 1);
    axis.Add(10, TGridSolver::kLowerBoundRow, 0, 1);
    ASSERT_TRUE(axis.solver.Solve());
    ASSERT_EQ(axis.solver.SolutionCount(), 2);
    std::set<std::vector<double>> vertices;
    for (int32_t k = 0; k < 2; ++k) {
        std::vector<double> v = axis.Variables(k);
        // Rounds to nine decimals because the set comparison below is exact. Adding 0.5 before the
        // truncating cast is right for values of zero or more, as these are.
        for (double& x : v)
            x = static_cast<double>(static_cast<int64_t>(x * 1e9 + 0.5)) / 1e9;
        vertices.insert(v);
    }
    EXPECT_EQ(vertices, (std::set<std::vector<double>>{{2, 8}, {7, 3}}));

    // The weighted track is picked; the best scores keep the plain track at its minimum.
    ASSERT_EQ(axis.solver.PickVariable(), 0);
    EXPECT_NEAR(axis.solver.ranges[0].min, 7.0, 1e-9);
    EXPECT_NEAR(axis.solver.ranges[0].max, 7.0, 1e-9);
    EXPECT_NEAR(axis.solver.ranges[1].min, 3.0, 1e-9);
    EXPECT_EQ(axis.solver.ranges[1].residual, 0.0);

    // The layout fixes the picked track and solves again until nothing is free.
    std::vector<double>& fix = axis.solver.AddRow(7.0, TGridSolver::kEqualRow);
    fix[1] = 1.0;
    ASSERT_TRUE(axis.solver.Solve());
    // With x0 fixed at 7 the total needs x1 >= 3, which is also its own minimum, so a single point
    // is left.
    EXPECT_EQ(axis.solver.PickVariable(), -1);
    ASSERT_GE(axis.solver.SolutionCount(), 1);
    EXPECT_NEAR(axis.Variables(0)[0], 7.0, 1e-9);
    EXPECT_NEAR(axis.Variables(0)[1], 3.0, 1e-9);
}

TEST(GridSolverTest, EqualPrioritiesPickTheLowestTrackWithFreedom) {
    TAxis axis(3);
    axis.Add(1, TGridSolver::kEqualRow, 0, 0); // track 0 has no freedom
    axis.Add(6, TGridSolver::kLowerBoundRow, 1, 2);
    ASSERT_TRUE(axis.solver.Solve());
    // Tracks 1 and 2 share 6 in the vertices (1, 6, 0) and (1, 0, 6); both are free at the same
    // priority, so the lower number decides.
    EXPECT_EQ(axis.solver.PickVariable(), 1);
}

TEST(GridSolverTest, RowsMissedByMoreThanHalfDropTheirSolutions) {
    // An equality row without coefficients keeps an artificial column holding its value, so the
    // row is missed by exactly that value.
    for (double value : {0.3, 0.5, 0.75}) {
        SCOPED_TRACE(value);
        TAxis axis(1);
        axis.solver.AddRow(value, TGridSolver::kEqualRow);
        axis.solver.Solve();
        EXPECT_EQ(axis.solver.SolutionCount(), value <= 0.5 ? 1 : 0);
    }
}

// Beale's table cycles forever under the greatest-entry rule with the lowest row on ties.
TEST(GridSolverTest, ADegenerateCyclingTableStillEndsAtTheOptimum) {
    TGridSolver solver;
    solver.Init(4);
    const double c[] = {0.75, -150.0, 0.02, -6.0};
    for (size_t j = 0; j < 4; ++j)
        solver.Objective()[j + 1] = c[j];
    const double a[3][4] = {
        {0.25, -60.0, -0.04, 9.0}, {0.5, -90.0, -0.02, 3.0}, {0.0, 0.0, 1.0, 0.0}};
    // The two zero right-hand sides make the table degenerate: a pivot on such a row leaves the
    // objective unchanged, which is what lets a cycle form.
    const double b[3] = {0.0, 0.0, 1.0};
    for (size_t r = 0; r < 3; ++r) {
        std::vector<double>& row = solver.AddRow(b[r], TGridSolver::kUpperBoundRow);
        for (size_t j = 0; j < 4; ++j)
            row[j + 1] = a[r][j];
    }
    ASSERT_TRUE(solver.Solve());
    ASSERT_GE(solver.SolutionCount(), 1);
    const std::vector<double>& x = solver.Solution(0);
    double objective = 0.0;
    for (size_t j = 0; j < 4; ++j)
        objective += c[j] * x[j];
    // The optimum is x = (0.04, 0, 1, 0), worth 0.75 * 0.04 + 0.02 * 1 = 0.05.
    EXPECT_NEAR(objective, 0.05, 1e-9);
    EXPECT_NEAR(x[2], 1.0, 1e-9);
}

TEST(GridSolverTest, PivotsReuseTheSizedTables) {
    TAxis axis(3);
    axis.Add(2, TGridSolver::kLowerBoundRow, 0, 1);
    axis.Add(5, TGridSolver::kUpperBoundRow, 1, 2);
    ASSERT_TRUE(axis.solver.Solve());
    // Puts the row addresses of both tables into one set, so rows may change places between the
    // tables, while a reallocated row would show up as a new address.
    auto buffers = [&] {
        std::set<const double*> all;
        for (const auto& row : axis.solver.Tableau())
            all.insert(row.data());
        for (const auto& row : axis.solver.Scratch())
            all.insert(row.data());
        return all;
    };
    const std::set<const double*> before = buffers();
    for (int i = 0; i < 4; ++i) {
        // A pivot needs a non-zero entry; the search skips the value column and relies on row 1
        // having one.
        size_t q = 1;
        while (axis.solver.Tableau()[1][q] == 0.0)
            ++q;
        axis.solver.Pivot(1, q);
    }
    EXPECT_EQ(buffers(), before);
}

} // namespace
