// Linear-programming engine of the grid layout: a dense two-phase simplex over non-negative
// variables that keeps every optimal vertex it walks to and answers, per variable, the range of
// values those optima allow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class TGridSolver {
public:
    // Row kinds of AddRow.
    static constexpr int32_t kEqualRow = 0;
    static constexpr int32_t kUpperBoundRow = 1;
    static constexpr int32_t kLowerBoundRow = 2;

    // One tolerance throughout: twice the double-precision epsilon.
    static constexpr double kEpsilon = 4.440892098500626e-16;
    // A stored solution that misses a caller row by more than this is dropped.
    static constexpr double kViolationThreshold = 0.5;

    // Bounds that keep every input finite: simplex pivots per phase and vertices of the walk.
    // Past them a phase ends where it stands, as an unbounded column ends it.
    static constexpr int32_t kMinPivotLimit = 1000;
    static constexpr int32_t kPivotLimitPerCell = 50;
    static constexpr size_t kMaxWalkVertices = 4096;

    struct TRange {
        double min;
        double max;
        double residual;
    };

    struct TSolution {
        double score = 0.0;
        std::vector<double> values;
    };

    TGridSolver() = default;

    void Init(int32_t n);
    std::vector<double>& AddRow(double value, int32_t kind);
    std::vector<double>& Row(int32_t index) { return rows[static_cast<size_t>(index)]; }
    std::vector<double>& Objective() { return Row(0); }
    void RemoveRow(int32_t index);

    bool Solve();
    int32_t SolutionCount() const { return static_cast<int32_t>(solutions.size()); }
    const std::vector<double>& Solution(int32_t k) const;
    int32_t PickVariable();

    int32_t ColumnCount() const { return columnCount; }
    int32_t VariableCount() const { return variableCount; }

    // Written by the caller after Init, one per variable.
    std::vector<int32_t> priorities;
    // One per variable after Solve; narrowed by PickVariable. Read by the caller.
    std::vector<TRange> ranges;

    // The working tables, for inspection: pivots exchange them and must not reallocate.
    const std::vector<std::vector<double>>& Tableau() const { return tableau; }
    const std::vector<std::vector<double>>& Scratch() const { return scratch; }
    void Pivot(size_t p, size_t q);

private:
    bool IsZero(double v) const { return v <= kEpsilon && v >= -kEpsilon; }
    static double Width(const TRange& r);
    static TRange FreshRange();
    static void Widen(std::vector<TRange>& into, const std::vector<double>& values, int32_t n);

    bool RatioTest(size_t q, size_t* row) const;
    bool EnterColumn(size_t q);
    void Iterate();
    size_t ChooseEntering(bool lowestImproving) const;
    void AddScaledRow(size_t from, size_t to, double factor);
    uint32_t BasisKey() const;
    void StoreSolution(uint32_t key);
    bool PrepareBasis();
    void RemoveTableauColumn(size_t j);
    void SizeScratch();
    void WalkOptimalVertices();
    void DropViolatingSolutions();
    void NarrowRanges(int32_t index, int32_t p);
    int32_t PivotLimit() const;

    std::vector<std::vector<double>> rows;
    int32_t columnCount = 0;
    std::vector<std::vector<double>> tableau;
    std::vector<std::vector<double>> scratch;
    std::vector<uint32_t> basis;
    std::vector<bool> basicColumns;
    std::vector<double> savedObjective;
    std::map<uint32_t, TSolution> solutions;
    int32_t variableCount = 0;
    int32_t tableauColumns = 0;
    int16_t artificialCount = 0;
};
