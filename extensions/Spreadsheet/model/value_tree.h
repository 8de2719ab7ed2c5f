// The value tree: a three-dimensional binary trie that maps a cell's column, row and plane to
// the index of its record in the cell-data list. Each node tests one bit of one coordinate,
// from the most significant used bit down; new levels are only ever added above the root, so
// that the tree grows with the largest coordinates it holds. Nodes are 8 bytes in one fixed
// list: word 0 holds the 0-child (bits 0-23) and the dimension tested (bits 24-31), word 1 the
// 1-child and the leaf flags (0x10: the 0-child is a cell index, 0x01: the 1-child is).
#pragma once

#include "core/kernel/object.h"
#include "core/lists/fixed_list.h"
#include "extensions/Spreadsheet/model/ranges.h"

#include <cstdint>
#include <vector>

class CCellDataList;
class CSpContents;
class CIndToCoordList;
class CUndoSp;
class T3DTreeIterator;
class TStream;
struct TCellDataSp;
struct TExtendedDataParams;

constexpr uint32_t kC3DimTreeClassTag = 0x01648842;
constexpr uint32_t kCSpValueTreeClassTag = 0x0164A042;
constexpr uint32_t kTreeNodeRecordType = 0x0165B040;

// The tree's persistent fields.
constexpr uint32_t kFieldTreeRoot = 0x01648815;
constexpr uint32_t kFieldTreeNodes = 0x01648825;
constexpr uint32_t kFieldTreeCells = 0x01648835;
constexpr uint32_t kFieldTreeDimensions = 0x01648845;
constexpr uint32_t kFieldTreeShifts = 0x01648855;
constexpr uint32_t kFieldTreeCapacities = 0x01648865;
// A counted reference to the tree's cell-data list.
constexpr uint32_t kTypeCellDataListRef = 0x0166B052;

constexpr uint32_t kTreeChildMask = 0x00FFFFFF;
constexpr uint32_t kTreeMaxIndex = 0x00FFFFFF;
constexpr int kTreeFieldShift = 24;
constexpr uint8_t kTreeLeaf0 = 0x10;
constexpr uint8_t kTreeLeaf1 = 0x01;
constexpr int16_t kTreeDimensions = 3;
// Bits a coordinate uses at most (16000 < 2^14), and so the deepest path.
constexpr int kTreeMaxBits = 14;
constexpr int kTreeMaxDepth = kTreeDimensions * kTreeMaxBits;
constexpr int kTreeNodeBytes = 8;

// A cell index that is not in use or whose coordinates are unknown.
constexpr int32_t kStatusUnknownCell = static_cast<int32_t>(0x8003B018);

// Answers of DeleteCell for a kept cell.
constexpr int kCellKeptDependency = 2;
constexpr int kCellKeptUnion = 8;
constexpr uint32_t kKeepMaskAny = 0x7;

// The orders of GetNextInRange.
constexpr int kNextByRows = 0;
constexpr int kNextByColumns = 1;

struct TTreeNode {
    uint32_t word0 = 0;
    uint32_t word1 = 0;

    uint32_t Child(int bit) const { return (bit ? word1 : word0) & kTreeChildMask; }
    bool IsLeaf(int bit) const {
        return ((word1 >> kTreeFieldShift) & (bit ? kTreeLeaf1 : kTreeLeaf0)) != 0;
    }
    int Dimension() const { return static_cast<int>(word0 >> kTreeFieldShift); }
    void SetChild(int bit, uint32_t child) {
        uint32_t& w = bit ? word1 : word0;
        w = (w & ~kTreeChildMask) | (child & kTreeChildMask);
    }
};

class C3DimTree : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // `parent` places the tree, its nodes and its records in the parent's storage.
    explicit C3DimTree(bool withCellData, const CObject* parent = nullptr);
    C3DimTree(const RItem& item, TClassInstanceSize size);
    C3DimTree(const C3DimTree&) = delete;
    C3DimTree& operator=(const C3DimTree&) = delete;
    ~C3DimTree() override;

    // The move of cells (a no-op here).
    virtual void MoveCellsHook(const T3DRange& source, const T3DCoords& offset);
    virtual void MarkCellUsed(int32_t index);
    virtual void DeleteCellRecord(int32_t index, CUndoSp* undo, const T3DCoords& coords);

    // The cell index at those coordinates, or 0; builds nothing.
    int32_t Lookup(const T3DCoords& c) const;
    void SetCellIndexAt(int16_t col, int16_t row, int16_t plane, int32_t index);
    void Grow(const T3DCoords& c);

    int32_t Root() const { return root; }
    int16_t Shift(int dimension) const { return shift[dimension]; }
    int16_t Capacity(int dimension) const { return capacity[dimension]; }
    int32_t NodeCount() const;
    TTreeNode NodeAt(int32_t index) const;
    CCellDataList* CellData() const { return cells; }
    bool IsEmpty() const { return root == 0; }

    // The stored form: root, dimension count, shifts, capacities, the node list and the
    // cell-data list. Reading checks every index, every node's test and the shape of every path
    // before the tree takes it over.
    void WriteContents(TStream& stream);
    void ReadContents(TStream& stream);

    // The lookup cache is one for the program; any change of any tree's nodes ends it.
    static void InvalidateCache();
    // The walks over this tree now alive, newest first.
    T3DTreeIterator* Iterators() const { return iterators; }

    // After reading from a cluster the stored nodes are checked as the stream form checks
    // them; the records are read apart, so leaves are only known to name 24-bit indexes.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

protected:
    // Makes the leaf of those coordinates hold the value (0 unlinks), building the path; the
    // coordinates must lie inside the capacity.
    void Link(const T3DCoords& c, uint32_t value);
    void WriteNode(int32_t index, const TTreeNode& node);
    int32_t NewNode(const TTreeNode& node);
    // Calls `visit` (coords, cell index) for every cell whose coordinates lie in the range.
    template <typename F>
    void ForEachCell(const T3DRange& range, F visit) const;

    int32_t root = 0;
    mutable CFixedList nodes; // read by the const lookups
    CCellDataList* cells = nullptr;
    int16_t dimensionCount = kTreeDimensions;
    int16_t shift[kTreeDimensions] = {16, 16, 16};
    int16_t capacity[kTreeDimensions] = {1, 1, 1};

private:
    friend class T3DTreeIterator;
    T3DTreeIterator* iterators = nullptr; // run time only
};

class CSpValueTree : public C3DimTree {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CSpValueTree(CSpContents* owner, bool withCellData = true,
                          const CObject* parent = nullptr);
    CSpValueTree(const RItem& item, TClassInstanceSize size);
    ~CSpValueTree() override;

    // A copy of the tree with copies of its nodes and records; the copy has no owner until
    // its contents takes it (SetOwner).
    CObject* Clone(TClonePB* pb) override;
    void SetOwner(CSpContents* contents);

    void MoveCellsHook(const T3DRange& source, const T3DCoords& offset) override {
        MoveCells(source, offset);
    }
    void DeleteCellRecord(int32_t index, CUndoSp* undo, const T3DCoords& coords) override;

    int32_t FindCellIndex(const T3DCoords& c) const { return Lookup(c); }
    int32_t NewCell(const T3DCoords& c, TExtendedDataParams* params);
    int32_t SetCellData(int32_t index, TExtendedDataParams* params, const T3DCoords* coords,
                        bool extend);
    void SetUnionIndex(int32_t index, uint32_t unionIndex, const T3DCoords* coords);
    int DeleteCell(const int16_t coords[3], int32_t index, uint32_t keepMask, bool force,
                   bool withUndo);
    void SetCellIndex(const T3DCoords& c, int32_t index);
    // Takes the cell with the index out of the tree and forgets its place; its record stays
    // (a cell that undo may bring back).
    void UnlinkCell(const T3DCoords& c, int32_t index);
    void MoveCells(const T3DRange& source, const T3DCoords& offset);
    int32_t GetNextInRange(T3DCoords& position, const T3DRange* range, int order) const;
    void CollectMaxUsed(TFlag3DCoordsList* list, bool all);
    int32_t IndexToCoords(int32_t index, T3DCoords* out);
    void Reserve(int32_t n);
    void RebuildIndexToCoords();
    // Brings the records in line with the cells after an older or damaged document: every
    // record with bytes counts as used, a cell that shares its record with another gets a copy
    // of its own, records that no cell names go. True when anything changed.
    bool Repair();
    // Takes out of the tree every cell whose index names no record in use (a stored tree whose
    // records were damaged or lost), so that a record made later is never named by two cells.
    // True when any cell went.
    bool UnlinkCellsWithoutRecord();
    CSpContents* Owner() const { return owner; }

private:
    void EnsureIndexToCoords();
    void SetCoordsOfIndex(int32_t index, const T3DCoords& c);

    CSpContents* owner = nullptr;
    // The coordinates of each cell index, made on first need; never stored (owned).
    CIndToCoordList* indexToCoords = nullptr;
};

// Walks the cells of a tree inside a filter range (the whole sheet by default): from each node
// both halves that meet the filter, the lower half first ascending, the upper half first
// descending. The iterator holds the tree and is in the tree's chain of walks while it lives.
class VL_SP_EXPORT T3DTreeIterator {
public:
    T3DTreeIterator(C3DimTree* tree, const T3DRange* filter = nullptr, bool descending = false);
    T3DTreeIterator(const T3DTreeIterator&) = delete;
    T3DTreeIterator& operator=(const T3DTreeIterator&) = delete;
    virtual ~T3DTreeIterator();

    // Restarts at the root.
    void Reset();
    bool More() const { return !stack.empty(); }
    bool Direction() const { return direction; }
    // The next cell with a record (index above 0) inside the filter, and its coordinates.
    bool Next(int32_t& index, T3DCoords* coords) { return Step(direction, index, coords); }

protected:
    struct TEntry {
        uint32_t index;
        bool cell;
        T3DRange region;
    };

    bool Step(bool descending, int32_t& index, T3DCoords* coords);

    C3DimTree* tree;
    T3DRange filter;
    bool direction;
    std::vector<TEntry> stack;

private:
    friend class C3DimTree;
    T3DTreeIterator* nextInChain = nullptr;
};

// Walks the cells of a value tree inside a filter range, in the tree's own bit order
// (ascending whatever direction it was given); an improper filter yields nothing.
class VL_SP_EXPORT TSPVRIterator : public T3DTreeIterator {
public:
    TSPVRIterator(CSpValueTree* tree, const T3DRange* filter, bool direction = false);

    void MyReset(const T3DRange* filter);
    bool PlusPlus(int32_t& index, TCellDataSp* data = nullptr, T3DCoords* coords = nullptr,
                  int32_t* unionIndex = nullptr);
};
