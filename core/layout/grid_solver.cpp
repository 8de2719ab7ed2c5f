/*
 * Solves a linear program with the simplex method and reports how far the variables can move among
 * the optimal vertices it finds. Row 0 of the tableau is the objective, which is maximised;
 * constraints start at row 1, and column 0 holds the right-hand sides. Init and AddRow set up the
 * rows, and Solve works on a copy of them: it finds a starting basis, iterates, walks to
 * neighbouring optimal vertices and turns those that meet the constraints into ranges.
 * PickVariable then chooses an open variable by priority and narrows the ranges around it.
 */
#include "core/layout/grid_solver.h"

#include <algorithm>
#include <cfloat>
#include <utility>

namespace {

// Key bit of a column: columns 32 apart share one.
uint32_t KeyBit(size_t column) {
    return uint32_t{1} << ((column - 1) % 32);
}

const std::vector<double> kNoSolution;

} // namespace

void TGridSolver::Init(int32_t n) {
    if (n < 0) n = 0;
    variableCount = n;
    columnCount = n + 1;
    rows.resize(1);
    rows[0].resize(static_cast<size_t>(columnCount), 0.0);
    priorities.resize(static_cast<size_t>(n), 0);
}

// An upper bound gets a slack column of +1 and an equality none; otherwise the column holds -1.
// The row thus reads as an equation: x + y <= 10 becomes x + y + s = 10. The caller fills in the
// coefficients through the reference, which may dangle once another row is added or removed.
std::vector<double>& TGridSolver::AddRow(double value, int32_t kind) {
    if (rows.empty()) Init(0);
    rows.emplace_back();
    if (kind == kEqualRow) {
        rows.back().resize(static_cast<size_t>(columnCount), 0.0);
    } else {
        ++columnCount;
        for (auto& row : rows)
            row.resize(static_cast<size_t>(columnCount), 0.0);
        rows.back().back() = kind == kUpperBoundRow ? 1.0 : -1.0;
    }
    rows.back()[0] = value;
    return rows.back();
}

void TGridSolver::RemoveRow(int32_t index) {
    // The objective stays; an index that names no constraint row changes nothing.
    if (index < 1 || static_cast<size_t>(index) >= rows.size()) return;
    rows.erase(rows.begin() + index);
}

const std::vector<double>& TGridSolver::Solution(int32_t k) const {
    if (k < 0 || k >= SolutionCount()) return kNoSolution;
    auto it = solutions.begin();
    std::advance(it, k);
    return it->second.values;
}

double TGridSolver::Width(const TRange& r) {
    const double w = r.max - r.min;
    if (w <= kEpsilon && w >= -kEpsilon) return 0.0;
    return std::max(0.0, w);
}

TGridSolver::TRange TGridSolver::FreshRange() {
    return TRange{DBL_MAX, DBL_MIN, 0.0};
}

void TGridSolver::Widen(std::vector<TRange>& into, const std::vector<double>& values, int32_t n) {
    for (int32_t k = 0; k < n && static_cast<size_t>(k) < values.size(); ++k) {
        const double v = values[static_cast<size_t>(k)];
        TRange& r = into[static_cast<size_t>(k)];
        r.min = std::min(r.min, v);
        r.max = std::max(r.max, v);
    }
}

// Scales row p so that column q becomes 1 and clears q from the other rows, the objective
// included: with q = 1 the pivot row [8, 2, 4] becomes [4, 1, 2], and [6, 1, 1] becomes [2, 0,
// -1]. Results go to scratch because the old pivot row is read throughout; scratch must have the
// tableau's row count and at least its width. The pivot entry must not be zero, and updating the
// basis is left to the caller.
void TGridSolver::Pivot(size_t p, size_t q) {
    const size_t width = static_cast<size_t>(tableauColumns);
    const std::vector<double>& pivotRow = tableau[p];
    const double a = pivotRow[q];
    for (size_t i = 0; i < tableau.size(); ++i) {
        const std::vector<double>& from = tableau[i];
        std::vector<double>& to = scratch[i];
        if (i == p) {
            for (size_t j = 0; j < width; ++j)
                to[j] = from[j] / a;
        } else {
            const double factor = from[q];
            for (size_t j = 0; j < width; ++j)
                to[j] = from[j] - (pivotRow[j] / a) * factor;
        }
        to[q] = i == p ? 1.0 : 0.0;
    }
    std::swap(tableau, scratch);
}

// Finds the row that first limits the growth of column q: right-hand sides 8 and 3 over entries 2
// and 1 give ratios 4 and 3, so the second row leaves. Taking the larger ratio would turn a
// right-hand side negative. False means that no row limits the column; *row is then untouched.
bool TGridSolver::RatioTest(size_t q, size_t* row) const {
    double best = DBL_MAX;
    bool found = false;
    for (size_t r = 1; r < tableau.size(); ++r) {
        const double entry = tableau[r][q];
        if (IsZero(entry) || entry < 0.0) continue;
        const double ratio = tableau[r][0] / entry;
        if (ratio < best && !IsZero(best - ratio)) {
            best = ratio;
            *row = r;
            found = true;
        }
    }
    return found;
}

bool TGridSolver::EnterColumn(size_t q) {
    size_t r = 0;
    if (!RatioTest(q, &r)) return false;
    Pivot(r, q);
    basicColumns[basis[r - 1]] = false;
    basis[r - 1] = static_cast<uint32_t>(q);
    basicColumns[q] = true;
    return true;
}

size_t TGridSolver::ChooseEntering(bool lowestImproving) const {
    double best = 0.0;
    size_t chosen = 0;
    for (size_t j = 1; j < static_cast<size_t>(tableauColumns); ++j) {
        if (basicColumns[j]) continue;
        const double entry = tableau[0][j];
        if (entry > best && !IsZero(entry - best)) {
            if (lowestImproving) return j;
            best = entry;
            chosen = j;
        }
    }
    return chosen;
}

int32_t TGridSolver::PivotLimit() const {
    return kMinPivotLimit +
           kPivotLimitPerCell * (static_cast<int32_t>(tableau.size()) + tableauColumns);
}

// The simplex loop. The greatest objective entry enters and the lowest row among equal ratios
// leaves. A run of degenerate pivots longer than the table is wide can only be a cycle: from
// there on the lowest improving column enters, which cannot cycle. The pivot limit stops what
// rounding might still keep going.
void TGridSolver::Iterate() {
    const int32_t limit = PivotLimit();
    const int32_t degenerateRunLimit = tableauColumns + static_cast<int32_t>(tableau.size());
    int32_t degenerateRun = 0;
    bool lowestImproving = false;
    for (int32_t pivots = 0; pivots < limit; ++pivots) {
        const size_t q = ChooseEntering(lowestImproving);
        if (q == 0) return;
        const double before = tableau[0][0];
        if (!EnterColumn(q)) return;
        if (IsZero(tableau[0][0] - before)) {
            if (++degenerateRun > degenerateRunLimit) lowestImproving = true;
        } else {
            degenerateRun = 0;
        }
    }
}

void TGridSolver::AddScaledRow(size_t from, size_t to, double factor) {
    std::vector<double>& target = tableau[to];
    const std::vector<double>& source = tableau[from];
    for (size_t i = 0; i < target.size() && i < source.size(); ++i)
        target[i] += factor * source[i];
}

// With at most 32 columns after the right-hand side a key names one basis; in wider tableaus
// different bases can share a key and thus one stored solution.
uint32_t TGridSolver::BasisKey() const {
    uint32_t key = 0;
    for (size_t j = 1; j < static_cast<size_t>(tableauColumns); ++j)
        if (basicColumns[j]) key |= KeyBit(j);
    return key;
}

// Column c is stored at index c - 1, and non-basic columns are zero in a new entry. With
// right-hand sides 5 and 2 for the basic columns 3 and 1, the values begin 2, 0, 5.
void TGridSolver::StoreSolution(uint32_t key) {
    TSolution& solution = solutions[key];
    solution.values.resize(static_cast<size_t>(tableauColumns), 0.0);
    for (size_t r = 1; r < tableau.size(); ++r) {
        const uint32_t column = basis[r - 1];
        if (column >= 1) solution.values[column - 1] = tableau[r][0];
    }
}

void TGridSolver::SizeScratch() {
    for (auto& row : scratch)
        row.resize(static_cast<size_t>(tableauColumns), 0.0);
}

// Gives each row a basic column and answers whether artificial ones were needed, in which case row
// 0 holds the phase-one objective and the real one waits in savedObjective.
bool TGridSolver::PrepareBasis() {
    const size_t m = tableau.size() - 1;
    // Unit columns: a single non-zero entry, and that one 1.0.
    for (size_t j = 1; j < static_cast<size_t>(tableauColumns); ++j) {
        size_t unitRow = 0;
        for (size_t r = 1; r <= m; ++r) {
            const double entry = tableau[r][j];
            if (IsZero(entry)) continue;
            if (unitRow != 0 || !IsZero(entry - 1.0)) {
                unitRow = 0;
                break;
            }
            unitRow = r;
        }
        if (unitRow != 0 && basis[unitRow - 1] == 0) basis[unitRow - 1] = static_cast<uint32_t>(j);
    }
    // Rows without a basic column get an artificial one.
    for (size_t r = 1; r <= m; ++r) {
        if (basis[r - 1] != 0) continue;
        for (size_t i = 0; i <= m; ++i)
            tableau[i].push_back(i == r ? 1.0 : 0.0);
        basis[r - 1] = static_cast<uint32_t>(tableauColumns);
        ++tableauColumns;
        ++artificialCount;
    }
    if (artificialCount > 0) {
        std::vector<double> phaseOne(static_cast<size_t>(tableauColumns), 0.0);
        for (int32_t j = tableauColumns - artificialCount; j < tableauColumns; ++j)
            phaseOne[static_cast<size_t>(j)] = -1.0;
        savedObjective = std::move(tableau[0]);
        tableau[0] = std::move(phaseOne);
    }
    // A basic column must have a zero in row 0, or the entries there would not tell what entering
    // a column gains. For an artificial basis with right-hand sides 4 and 6 this adds both rows
    // and puts 10 in the corner.
    for (size_t r = 1; r <= m; ++r) {
        const double b = tableau[0][basis[r - 1]];
        if (!IsZero(b)) AddScaledRow(r, 0, -b);
    }
    basicColumns.assign(static_cast<size_t>(tableauColumns), false);
    for (uint32_t column : basis)
        basicColumns[column] = true;
    SizeScratch();
    return artificialCount > 0;
}

// Meant for artificial columns that are not basic: artificialCount drops along with the width, and
// basis indices above j move down, so basis {2, 7} becomes {2, 6} when column 5 goes.
void TGridSolver::RemoveTableauColumn(size_t j) {
    for (auto& row : tableau)
        row.erase(row.begin() + static_cast<std::ptrdiff_t>(j));
    basicColumns.erase(basicColumns.begin() + static_cast<std::ptrdiff_t>(j));
    --artificialCount;
    --tableauColumns;
    for (uint32_t& column : basis)
        if (column > j) --column;
}

// Entering a column whose objective entry is zero leads to another basis of equal value. The walk
// follows a single path without turning back and ends where the neighbours it can reach have their
// keys stored already, or at the move limit.
void TGridSolver::WalkOptimalVertices() {
    // Each move stores a vertex or rewrites one of a shared key; the move count bounds both.
    for (size_t moves = 0;; ++moves) {
        const uint32_t key = BasisKey();
        StoreSolution(key);
        if (tableauColumns < 2 || moves >= kMaxWalkVertices) return;
        bool moved = false;
        for (size_t j = 1; j < static_cast<size_t>(tableauColumns) && !moved; ++j) {
            if (basicColumns[j] || !IsZero(tableau[0][j])) continue;
            size_t r = 0;
            if (!RatioTest(j, &r)) continue;
            const uint32_t leaving = basis[r - 1];
            const uint32_t candidate = (key & ~KeyBit(leaving)) | KeyBit(j);
            if (solutions.count(candidate) != 0) continue;
            Pivot(r, j);
            basicColumns[leaving] = false;
            basis[r - 1] = static_cast<uint32_t>(j);
            basicColumns[j] = true;
            moved = true;
        }
        if (!moved) return;
    }
}

// Checks against the untouched rows with their slack columns, so one equality test serves bounds
// and equalities alike. Artificial columns have no place in rows, so a value left in one shows up
// as a miss.
void TGridSolver::DropViolatingSolutions() {
    for (auto it = solutions.begin(); it != solutions.end();) {
        const std::vector<double>& values = it->second.values;
        bool violates = false;
        for (size_t r = 1; r < rows.size() && !violates; ++r) {
            const std::vector<double>& row = rows[r];
            double sum = 0.0;
            for (size_t j = 1; j < row.size() && j - 1 < values.size(); ++j)
                sum += row[j] * values[j - 1];
            const double miss = sum - row[0];
            violates = miss > kViolationThreshold || miss < -kViolationThreshold;
        }
        it = violates ? solutions.erase(it) : std::next(it);
    }
}

// Leaves rows as they are, so constraints can be added or removed between calls. The answer can be
// true with no solution left after the final check; the ranges then stay fresh.
bool TGridSolver::Solve() {
    artificialCount = 0;
    basis.clear();
    basicColumns.assign(basicColumns.size(), false);
    savedObjective.clear();
    solutions.clear();
    ranges.clear();
    if (rows.empty()) return false;

    tableau = rows;
    tableauColumns = columnCount;
    for (auto& row : tableau)
        row.resize(static_cast<size_t>(tableauColumns), 0.0);
    const size_t m = rows.size() - 1;
    const size_t n = static_cast<size_t>(variableCount);
    basis.assign(m, 0);
    scratch.assign(m + 1, std::vector<double>(static_cast<size_t>(tableauColumns), 0.0));

    // Equality rows: pivot on their first variable so that the basis finds a unit column.
    for (size_t i = 1; i <= m; ++i) {
        bool hasSlack = false;
        for (size_t j = n + 1; j < static_cast<size_t>(tableauColumns); ++j)
            if (!IsZero(tableau[i][j])) hasSlack = true;
        if (hasSlack) continue;
        for (size_t k = 1; k <= n; ++k) {
            if (!IsZero(tableau[i][k])) {
                Pivot(i, k);
                break;
            }
        }
        for (size_t r = 1; r <= m; ++r) {
            if (IsZero(tableau[r][0]) || tableau[r][0] > 0.0) continue;
            for (double& v : tableau[r])
                v = -v;
        }
    }

    if (PrepareBasis()) {
        Iterate();
        // After phase one the corner cell holds what the artificial columns still carry.
        const double remainder = tableau[0][0];
        if (!IsZero(remainder) && remainder < 0.0) return false;
        std::swap(tableau[0], savedObjective);
        const int32_t firstArtificial = tableauColumns - artificialCount;
        // Runs downwards so that a removal does not shift columns still to be visited;
        // firstArtificial is fixed beforehand because a removal lowers both counts. An artificial
        // column still in the basis stays.
        for (int32_t j = tableauColumns - 1; j >= firstArtificial; --j)
            if (!basicColumns[static_cast<size_t>(j)]) RemoveTableauColumn(static_cast<size_t>(j));
        SizeScratch();
        // The real objective took no part in the phase-one pivots, so its entries in basic columns
        // are cleared now; a basic column has its 1 in its own row only.
        for (size_t j = 1; j < static_cast<size_t>(tableauColumns); ++j) {
            const double d = tableau[0][j];
            if (!basicColumns[j] || IsZero(d)) continue;
            for (size_t r = 1; r <= m; ++r) {
                if (!IsZero(tableau[r][j] - 1.0)) continue;
                tableau[0][j] = 0.0;
                for (size_t l = 0; l < static_cast<size_t>(tableauColumns); ++l)
                    if (l != j) tableau[0][l] -= d * tableau[r][l];
                break;
            }
        }
        Iterate();
    } else {
        Iterate();
    }

    WalkOptimalVertices();
    DropViolatingSolutions();
    ranges.assign(n, FreshRange());
    for (const auto& [key, solution] : solutions)
        Widen(ranges, solution.values, variableCount);
    return true;
}

// Indices count from 0, so variable k is column k + 1. Among equal priorities the lowest index
// wins, and -1 means that no variable has room. A choice also changes ranges, so a further call
// works on the narrowed ones.
int32_t TGridSolver::PickVariable() {
    if (ranges.empty()) return -1;
    int32_t best = -2147483647;
    int32_t choice = -1;
    for (int32_t k = 0; k < variableCount && static_cast<size_t>(k) < priorities.size(); ++k) {
        const int32_t priority = priorities[static_cast<size_t>(k)];
        if (priority > best && Width(ranges[static_cast<size_t>(k)]) > 0.0) {
            choice = k;
            best = priority;
        }
    }
    if (choice < 0) return -1;
    NarrowRanges(choice, best);
    return choice;
}

// Solutions that keep the lower-priority variables nearest to their minima decide the new ranges:
// with minima 0 and 10, the values 3 and 10 score 9 and beat 0 and 14, which score 16. If no
// variable ranks below p, all scores are 0 and all solutions count.
void TGridSolver::NarrowRanges(int32_t index, int32_t p) {
    const size_t n = static_cast<size_t>(variableCount);
    double least = DBL_MAX;
    for (auto& [key, solution] : solutions) {
        double score = 0.0;
        for (size_t j = 0; j < n && j < priorities.size() && j < solution.values.size(); ++j) {
            if (priorities[j] >= p) continue;
            const double d = solution.values[j] - ranges[j].min;
            score += d * d;
        }
        solution.score = score;
        least = std::min(least, score);
    }
    ranges.assign(n, FreshRange());
    for (const auto& [key, solution] : solutions)
        if (solution.score <= least) Widen(ranges, solution.values, variableCount);

    const size_t picked = static_cast<size_t>(index);
    std::vector<TRange> low(n, FreshRange());
    std::vector<TRange> high(n, FreshRange());
    for (const auto& [key, solution] : solutions) {
        if (picked >= solution.values.size()) continue;
        const double v = solution.values[picked];
        if (IsZero(v - ranges[picked].min)) Widen(low, solution.values, variableCount);
        if (IsZero(v - ranges[picked].max)) Widen(high, solution.values, variableCount);
    }
    // The residual is the room a variable has at both ends of the picked one's range: 2 to 6 at
    // the minimum and 4 to 9 at the maximum overlap in 4 to 6, giving 2.
    for (size_t j = 0; j < n; ++j) {
        const TRange overlap{std::max(low[j].min, high[j].min), std::min(low[j].max, high[j].max),
                             0.0};
        ranges[j].residual = Width(overlap);
    }
}
