/*
 * Keeps the cells of a sheet in a binary tree over the bits of column, row and plane; a leaf holds
 * the 1-based index of a record in a separate list, 0 for none. A node tests the highest untested
 * bit of one dimension, and growth puts a new root on top, so older nodes keep their indexes.
 * Lookups share one cache among the trees, which node writes must drop. The value tree makes a
 * record first, then links it, then enters it in the index-to-coordinates list, with undo and the
 * used maxima kept in step. Code that changes links after a walk collects the cells first.
 */
#include "extensions/Spreadsheet/model/value_tree.h"

#include "extensions/Spreadsheet/model/ind_to_coord_list.h"

#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/kernel/stream.h"
#include "core/kernel/type_registry.h"
#include "core/lists/fixed_list.h"
#include "core/lists/list.h"
#include "core/persistence/cluster.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/range_list.h"

#include <algorithm>
#include <array>
#include <queue>
#include <utility>

namespace {

// The node record: two 32-bit words.
constexpr uint32_t kFieldNodeWord0 = 0x0165B015;
constexpr uint32_t kFieldNodeWord1 = 0x0165B025;

void RegisterTreeNode();
TStruct sTreeNodeStruct(kTreeNodeRecordType, 0, 0, &RegisterTreeNode);

// A node value: two 32-bit words.
constexpr int kTreeNodeWidths[] = {4, 4};
uint32_t TreeNodeTypeManager(int32_t operation, void* parameters) {
    return SpSwapRecordFields(operation, parameters, kTreeNodeWidths, 2);
}
TTypeRegistrator sTreeNodeType(kTreeNodeRecordType, &TreeNodeTypeManager);

void RegisterTreeNode() {
    const int32_t c = gClassList->RegisterClass(&sTreeNodeStruct, 1, kTreeNodeBytes, nullptr);
    // The offsets 0 and 4 must agree with kTreeNodeWidths, two words of 4 bytes, one directly
    // behind the other.
    gClassList->AddField(c, kFieldNodeWord0, kTypeUInt32, 0, 0);
    gClassList->AddField(c, kFieldNodeWord1, kTypeUInt32, 0, 4);
}

// The last lookup and the nodes of its path, for whichever tree asked last.
struct TLookupCache {
    // Null means that nothing is cached. A tree is recognised by its address alone, so a dying
    // tree has to clear this, or a new one at the same address would be given the old answers.
    const C3DimTree* tree = nullptr;
    T3DCoords coords;
    int32_t result = 0;
    int depths = 0;
    // Pairs of node index and node copy, from the root down. Only the first `depths` pairs count;
    // those behind them may stem from an older path.
    std::array<std::pair<uint32_t, TTreeNode>, kTreeMaxDepth + 1> path{};
};

TLookupCache sCache;

// How many bits of a coordinate the tree tests in a dimension. Shift and capacity belong together:
// shift 13 leaves 3 bits and so a capacity of 8, shift 16 leaves no bit and a capacity of 1.
int Bits(int16_t shift) {
    return 16 - shift;
}

// A dimension other than columns and rows gives the plane, so callers must pass 0 to 2.
int16_t Coord(const T3DCoords& c, int d) {
    return d == kSpColumns ? c.col : d == kSpRows ? c.row : c.plane;
}

T3DRange RootRegion(const int16_t capacity[3]) {
    return T3DRange::Of(0, 0, 0, capacity[0], capacity[1], capacity[2]);
}

// The half of a node's region that a child covers.
T3DRange Half(const T3DRange& region, int dimension, int bit) {
    T3DRange half = region;
    bit ? half.RightHalf(dimension) : half.LeftHalf(dimension);
    return half;
}

} // namespace

// ---- C3DimTree

TClass C3DimTree::sClass(kC3DimTreeClassTag, kCObjectClassTag, 0, &C3DimTree::RegisterClass);

namespace {

CObject* MakeStoredTree(const RItem& item, TClassInstanceSize size) {
    return new C3DimTree(item, size);
}

} // namespace

// The chain of iterators gets no field here: it belongs to walks in progress and not to the stored
// tree.
void C3DimTree::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(C3DimTree), &MakeStoredTree);
    gClassList->AddField(c, kFieldTreeRoot, kTypeIndex, 0, VL_FIELD_OFFSET(C3DimTree, root));
    gClassList->AddField(c, kFieldTreeNodes, kCFixedListClassTag, 0,
                         VL_FIELD_OFFSET(C3DimTree, nodes));
    gClassList->AddField(c, kFieldTreeCells, kTypeCellDataListRef, 0,
                         VL_FIELD_OFFSET(C3DimTree, cells));
    gClassList->AddField(c, kFieldTreeDimensions, kTypeInt16, 0,
                         VL_FIELD_OFFSET(C3DimTree, dimensionCount));
    gClassList->AddField(c, kFieldTreeShifts, kTypeInt16, 0, VL_FIELD_OFFSET(C3DimTree, shift),
                         kTreeDimensions);
    gClassList->AddField(c, kFieldTreeCapacities, kTypeInt16, 0,
                         VL_FIELD_OFFSET(C3DimTree, capacity), kTreeDimensions);
}

// Without cell data the leaves hold plain indexes, and marking or deleting records does nothing in
// this class.
C3DimTree::C3DimTree(bool withCellData, const CObject* parent)
    : CObject(parent), nodes(this, kTreeNodeBytes, 0, 0, 0, kTreeNodeRecordType) {
    if (withCellData) cells = new CCellDataList(this);
}

C3DimTree::C3DimTree(const RItem& item, TClassInstanceSize size) : CObject(item, size) {}

C3DimTree::~C3DimTree() {
    InvalidateCache();
    if (cells) cells->Release();
}

// Drops the cache whichever tree filled it. That costs another tree no more than a fresh walk from
// its root.
void C3DimTree::InvalidateCache() {
    sCache.tree = nullptr;
    sCache.depths = 0;
}

int32_t C3DimTree::NodeCount() const {
    return nodes.Count();
}

TTreeNode C3DimTree::NodeAt(int32_t index) const {
    TTreeNode node;
    nodes.GetAt(index, &node);
    return node;
}

// The cache holds copies of nodes, so it has to go with each write, or a lookup would follow the
// old child.
void C3DimTree::WriteNode(int32_t index, const TTreeNode& node) {
    InvalidateCache();
    nodes.ReplaceAt(index, &node);
}

// Appends, so the indexes that parents hold for the existing nodes stay right. An index must fit
// into the child field of a node, hence the limit, which is tested before anything changes.
int32_t C3DimTree::NewNode(const TTreeNode& node) {
    if (static_cast<uint32_t>(nodes.Count()) >= kTreeMaxIndex) ThrowMemoryException();
    InvalidateCache();
    return nodes.InsertBefore(nodes.Count() + 1, &node, true);
}

void C3DimTree::MoveCellsHook(const T3DRange&, const T3DCoords&) {}

// An index outside the list is ignored, as is an element that is valid already.
void C3DimTree::MarkCellUsed(int32_t index) {
    if (cells && index >= 1 && index <= cells->Count() && !cells->ElementValid(index))
        cells->MarkElementUse(index);
}

void C3DimTree::DeleteCellRecord(int32_t index, CUndoSp*, const T3DCoords&) {
    if (cells && cells->InUse(index)) cells->DeleteAt(index);
}

// Follows the bits of the coordinates from the root to a leaf and answers its record index, or 0
// when the cell is beyond the capacity or its path ends early. Nearby cells share the upper part
// of their paths, which then comes from the cache and not from the node list.
int32_t C3DimTree::Lookup(const T3DCoords& c) const {
    if (sCache.tree == this && sCache.coords == c) return sCache.result;
    if (sCache.tree != this) {
        sCache.tree = this;
        sCache.depths = 0;
    }
    // The coordinates are stored with the answer 0 before the walk, so a repeated question for a
    // cell that is not there is answered from the cache too.
    sCache.coords = c;
    sCache.result = 0;
    uint16_t word[3];
    for (int d = 0; d < 3; ++d) {
        const int16_t v = Coord(c, d);
        if (v < 0 || v >= capacity[d]) return 0;
        // Brings the highest tested bit to bit 15. With capacity 8 the shift is 13, and column 5
        // (binary 101) becomes 0xA000, which yields 1, 0, 1 as it is shifted left. The shift is
        // done in 32 bits because it can be 16.
        word[d] = static_cast<uint16_t>(static_cast<uint32_t>(v) << shift[d]);
    }
    uint32_t n = static_cast<uint32_t>(root);
    for (int depth = 0; n != 0 && depth <= kTreeMaxDepth; ++depth) {
        TTreeNode node;
        // A cached node is good only while its index matches the path at this depth.
        if (depth < sCache.depths && sCache.path[static_cast<size_t>(depth)].first == n) {
            node = sCache.path[static_cast<size_t>(depth)].second;
        } else {
            nodes.GetAt(static_cast<int32_t>(n), &node);
            sCache.path[static_cast<size_t>(depth)] = {n, node};
            // The new path leaves the cached one here, so the deeper entries are cut off.
            sCache.depths = depth + 1;
        }
        const int d = node.Dimension();
        const int bit = (word[d] & 0x8000) ? 1 : 0;
        if (node.IsLeaf(bit)) {
            sCache.result = static_cast<int32_t>(node.Child(bit));
            return sCache.result;
        }
        // Only the tested dimension moves on to its next bit; the other two wait for the nodes
        // that test them.
        word[d] = static_cast<uint16_t>(word[d] << 1);
        n = node.Child(bit);
    }
    return 0;
}

// Doubles one dimension at a time until the coordinates fit. Planes are doubled after columns and
// rows, so for one cell their new nodes end up on top.
void C3DimTree::Grow(const T3DCoords& c) {
    for (;;) {
        // A dimension grows only when the coordinate reaches its capacity.
        int excess[3];
        // An excess above 0 means that the line is outside. From capacity 1 everywhere, column 5,
        // row 3, plane 1 gives 5, 3 and 1: columns double to 2 and 4, rows to 2, columns to 8,
        // rows to 4, and last planes to 2, where all excesses are 0 or less.
        for (int d = 0; d < 3; ++d)
            excess[d] = Coord(c, d) - capacity[d] + 1;
        int chosen;
        if (excess[kSpColumns] > 0 || excess[kSpRows] > 0)
            chosen = excess[kSpColumns] >= excess[kSpRows] ? kSpColumns : kSpRows;
        else if (excess[kSpPlanes] > 0)
            chosen = kSpPlanes;
        else
            return;
        if (Bits(shift[chosen]) >= kTreeMaxBits) return; // the sheet's limit
        TTreeNode top;
        top.word0 = static_cast<uint32_t>(chosen) << kTreeFieldShift;
        // The first node tests the only bit there is, so both children are leaves, still empty.
        // Later the old root becomes child 0: the cells linked so far lie below the old capacity
        // and have 0 in the new top bit.
        if (root == 0)
            top.word1 = uint32_t{kTreeLeaf0 | kTreeLeaf1} << kTreeFieldShift;
        else
            top.SetChild(0, static_cast<uint32_t>(root));
        root = NewNode(top);
        // Shift and capacity change together with the new root; a lookup between these steps would
        // test the wrong bits.
        --shift[chosen];
        capacity[chosen] = static_cast<int16_t>(capacity[chosen] * 2);
    }
}

// Writes the value into the leaf of the cell and makes the nodes missing on the way; 0 unlinks the
// cell and leaves its nodes in place. The coordinates must lie within the capacity, which is not
// tested here: callers grow the tree first or pass a cell that is already linked.
void C3DimTree::Link(const T3DCoords& c, uint32_t value) {
    int remaining[3];
    uint16_t word[3];
    for (int d = 0; d < 3; ++d) {
        remaining[d] = Bits(shift[d]);
        word[d] = static_cast<uint16_t>(static_cast<uint32_t>(Coord(c, d)) << shift[d]);
    }
    if (root == 0) return; // only an empty sheet space has no root
    int32_t n = root;
    for (int depth = 0; depth <= kTreeMaxDepth; ++depth) {
        TTreeNode node = NodeAt(n);
        const int d = node.Dimension();
        const int bit = (word[d] & 0x8000) ? 1 : 0;
        word[d] = static_cast<uint16_t>(word[d] << 1);
        --remaining[d];
        if (node.IsLeaf(bit)) {
            // An unchanged leaf is not written, which also spares the cache.
            if (node.Child(bit) != value) {
                node.SetChild(bit, value);
                WriteNode(n, node);
            }
            return;
        }
        const uint32_t child = node.Child(bit);
        if (child != 0) {
            n = static_cast<int32_t>(child);
            continue;
        }
        // A missing node already means that no cell is there, so unlinking must not build a path
        // to an empty leaf.
        if (value == 0) return; // nothing to unlink
        // A new node: it tests the plane while plane bits remain, else the dimension with the
        // most bits left; its children are leaves when its bit is the last one.
        int test = kSpPlanes;
        // With 3 column bits and 2 row bits left and no plane bits, the nodes made below test
        // column, column, row, column, row; a tie goes to the columns.
        if (remaining[kSpPlanes] == 0)
            test = remaining[kSpColumns] >= remaining[kSpRows] ? kSpColumns : kSpRows;
        TTreeNode fresh;
        fresh.word0 = static_cast<uint32_t>(test) << kTreeFieldShift;
        // The bit tested by the parent is already subtracted, so a sum of 1 means that the new
        // node tests the last bit of the path.
        if (remaining[0] + remaining[1] + remaining[2] == 1)
            fresh.word1 = uint32_t{kTreeLeaf0 | kTreeLeaf1} << kTreeFieldShift;
        // The node is made before its parent names it. If the list cannot take it and throws, the
        // parent still has an empty child and the tree stays readable.
        const int32_t made = NewNode(fresh);
        node.SetChild(bit, static_cast<uint32_t>(made));
        WriteNode(n, node);
        n = made;
    }
}

// Links an existing record to a cell. It does not touch the index-to-coordinates list, so a caller
// of the value tree enters the coordinates itself or rebuilds the list.
void C3DimTree::SetCellIndexAt(int16_t col, int16_t row, int16_t plane, int32_t index) {
    const T3DCoords c(col, row, plane);
    // Coordinates outside the sheet are passed over without an error, whereas an index that does
    // not fit a node throws.
    for (int d = 0; d < 3; ++d)
        if (Coord(c, d) < kSpFirstLine || Coord(c, d) > kSpLastLine) return;
    if (index < 0 || static_cast<uint32_t>(index) > kTreeMaxIndex) ThrowError(kStatusBadParameter);
    Grow(c);
    // With a list of records, index 0 asks for a new empty record and does not unlink the cell.
    // Only a tree without that list writes the 0 into the leaf.
    if (index == 0 && cells) {
        TExtendedDataParams empty;
        index = cells->AddCellData(&empty);
    } else if (index != 0) {
        MarkCellUsed(index);
    }
    Link(c, static_cast<uint32_t>(index));
}

// The visitor should not relink cells during the walk, as the iterator reads the nodes while it
// goes; callers collect and act afterwards. The cast is needed because the iterator counts a
// reference and enters itself in the chain of the tree.
template <typename F>
void C3DimTree::ForEachCell(const T3DRange& range, F visit) const {
    T3DTreeIterator walk(const_cast<C3DimTree*>(this), &range);
    int32_t index = 0;
    T3DCoords at;
    while (walk.Next(index, &at))
        visit(at, index);
}

// ---- Stored form

namespace {

void SwapWords(TTreeNode& node) {
    auto swap = [](uint32_t v) {
        return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    };
    node.word0 = swap(node.word0);
    node.word1 = swap(node.word1);
}

// Swapping twice restores the nodes, which WriteContents relies on. In between, the child indexes
// and dimensions are meaningless, so the tree must not be read.
void SwapAllNodes(CFixedList& nodes) {
    for (int32_t i = 1; i <= nodes.Count(); ++i) {
        TTreeNode node;
        nodes.GetAt(i, &node);
        SwapWords(node);
        nodes.ReplaceAt(i, &node);
    }
}

// Makes `to` hold the nodes of `from`, in the same order.
void CopyNodes(CFixedList& from, CFixedList& to) {
    // The order must be kept because a node's position is the index that its parent stores. What
    // `to` held before is dropped first.
    to.SetArrayCount(0, kCountIteratorsTold);
    to.Allocate(from.Count());
    for (int32_t i = 1; i <= from.Count(); ++i) {
        TTreeNode node;
        from.GetAt(i, &node);
        to.InsertBefore(i, &node, true);
    }
}

// The dimension count, shifts and capacities of a stored tree agree with each other.
bool StoredHeadValid(int16_t dims, const int16_t shifts[3], const int16_t capacities[3]) {
    // For example shift 13 requires capacity 8, and shift 16 requires 1, the state before any
    // growth. A mismatch would let a lookup accept lines whose upper bits it does not test.
    if (dims != kTreeDimensions) return false;
    for (int d = 0; d < 3; ++d)
        if (shifts[d] < 16 - kTreeMaxBits || shifts[d] > 16 ||
            capacities[d] != (1 << (16 - shifts[d])))
            return false;
    return true;
}

// Every path from the root of stored nodes: each node reached once, testing a dimension with
// bits left, its children leaves exactly where the last bit has been tested, every node index
// within the list and every cell index at most `cellCount`.
bool StoredNodesValid(CFixedList& nodes, uint32_t storedRoot, const int16_t shifts[3],
                      uint32_t cellCount) {
    const int32_t nodeCount = nodes.Count();
    if (static_cast<uint32_t>(nodeCount) > kTreeMaxIndex ||
        storedRoot > static_cast<uint32_t>(nodeCount))
        return false;
    // Bits of 3, 2 and 1 make 6, so each path must then have its leaves at its sixth node.
    const int totalBits = Bits(shifts[0]) + Bits(shifts[1]) + Bits(shifts[2]);
    // Only a tree that has grown has a root, and every grown tree has one.
    if ((storedRoot == 0) != (totalBits == 0)) return false;
    if (storedRoot == 0) return true;
    // Indexes start at 1, hence one more element. The marks also end the walk on a loop: a node
    // met a second time is refused, so no more nodes are visited than the list has.
    std::vector<uint8_t> seen(static_cast<size_t>(nodeCount) + 1, 0);
    struct TStep {
        uint32_t node;
        std::array<int, 3> remaining;
    };
    std::vector<TStep> walk;
    walk.push_back({storedRoot, {Bits(shifts[0]), Bits(shifts[1]), Bits(shifts[2])}});
    while (!walk.empty()) {
        TStep step = walk.back();
        walk.pop_back();
        if (seen[step.node]) return false;
        seen[step.node] = 1;
        TTreeNode node;
        nodes.GetAt(static_cast<int32_t>(step.node), &node);
        const int d = node.Dimension();
        const uint32_t leafFlags = node.word1 >> kTreeFieldShift;
        // The dimension is used as an array index here and in Lookup, so it is tested before its
        // first use; a dimension without bits left would be tested beyond its capacity.
        if (d < 0 || d > 2 || step.remaining[static_cast<size_t>(d)] == 0 ||
            (leafFlags & ~uint32_t{kTreeLeaf0 | kTreeLeaf1}) != 0)
            return false;
        --step.remaining[static_cast<size_t>(d)];
        const bool last = step.remaining[0] + step.remaining[1] + step.remaining[2] == 0;
        for (int bit = 0; bit < 2; ++bit) {
            const uint32_t child = node.Child(bit);
            // A child is a record index or a node index depending on this flag alone. A leaf too
            // early or too late would make a lookup take one for the other.
            if (node.IsLeaf(bit) != last) return false;
            if (last) {
                if (child > cellCount) return false;
            } else if (child != 0) {
                if (child > static_cast<uint32_t>(nodeCount)) return false;
                // The remaining bits are copied into each step, since the two halves may test the
                // dimensions in different orders.
                walk.push_back({child, step.remaining});
            }
        }
    }
    return true;
}

} // namespace

// ReadContents expects the same sequence: root, dimension count, shifts, capacities, nodes, a byte
// that tells whether records follow, and the records.
void C3DimTree::WriteContents(TStream& stream) {
    stream << static_cast<uint32_t>(root) << dimensionCount;
    for (int d = 0; d < 3; ++d)
        stream << shift[d];
    for (int d = 0; d < 3; ++d)
        stream << capacity[d];
    // The nodes' words are numbers: a stream of the other byte order gets them in its own.
    if (stream.ReversesValues()) SwapAllNodes(nodes);
    // The nodes are swapped in place, so they must be swapped back even when writing fails, or the
    // living tree would stay unreadable.
    try {
        nodes.WriteContents(stream);
    } catch (...) {
        if (stream.ReversesValues()) SwapAllNodes(nodes);
        throw;
    }
    if (stream.ReversesValues()) SwapAllNodes(nodes);
    stream.WriteByte(cells ? 1 : 0);
    if (cells) cells->WriteContents(stream);
}

// Reads into temporary lists and checks the head, the nodes and the record indexes before this
// tree changes. An error up to then releases what was read and leaves the old contents as they
// were.
void C3DimTree::ReadContents(TStream& stream) {
    uint32_t storedRoot = 0;
    int16_t dims = 0;
    int16_t shifts[3], capacities[3];
    stream >> storedRoot >> dims;
    for (int d = 0; d < 3; ++d)
        stream >> shifts[d];
    for (int d = 0; d < 3; ++d)
        stream >> capacities[d];
    if (!StoredHeadValid(dims, shifts, capacities)) ThrowError(kStatusBadCluster);

    CFixedList* readNodes = new CFixedList(nullptr, kTreeNodeBytes, 0, 0, kFixedNoContainer, 0);
    CCellDataList* readCells = nullptr;
    try {
        readNodes->ReadContents(stream);
        if (stream.ReversesValues()) SwapAllNodes(*readNodes);
        const uint8_t hasCells = stream.ReadByte();
        // The byte can only be 0 or 1; another value shows that the stream is out of step.
        if (hasCells > 1) ThrowError(kStatusBadCluster);
        if (hasCells) {
            readCells = new CCellDataList(this);
            readCells->ReadContents(stream);
        }
        // Leaves may name records only up to the count just read. Without records there is nothing
        // to compare with, and the bound is the largest index a node can hold.
        const uint32_t cellCount =
            readCells ? static_cast<uint32_t>(readCells->Count()) : kTreeMaxIndex;
        if (!StoredNodesValid(*readNodes, storedRoot, shifts, cellCount))
            ThrowError(kStatusBadCluster);
        // Taken over only once all is known to be sound.
        CopyNodes(*readNodes, nodes);
    } catch (...) {
        readNodes->Release();
        if (readCells) readCells->Release();
        throw;
    }
    readNodes->Release();
    InvalidateCache();
    if (cells) cells->Release();
    cells = readCells;
    root = static_cast<int32_t>(storedRoot);
    for (int d = 0; d < 3; ++d) {
        shift[d] = shifts[d];
        capacity[d] = capacities[d];
    }
}

// The flags by which a list orders, finds or reuses its elements itself.
constexpr uint16_t kListOrderFlags =
    kListKeepSorted | kListFindByCompare | kListBinarySearch | kListOrderSettled | kListReuseSlots;

void C3DimTree::FlattenExtra(int16_t phase, void* parameterBlock) {
    CObject::FlattenExtra(phase, parameterBlock);
    if (phase != kFlattenReadExtra) return;
    // The records are another object of the cluster and may not be read yet: their reads
    // answer nothing for an index beyond them, and the index-to-coordinates list skips it.
    if (nodes.ElementSize() != kTreeNodeBytes ||
        !StoredHeadValid(dimensionCount, shift, capacity) ||
        !StoredNodesValid(nodes, static_cast<uint32_t>(root), shift, kTreeMaxIndex))
        ThrowError(kStatusBadCluster);
    // A node's index is its name: stored list flags that would order or reuse the nodes are
    // not taken, or the next node made would move the others under their parents.
    nodes.ClearListFlags(kListOrderFlags);
    // The fields were filled without WriteNode, so nothing has dropped the cache for them.
    InvalidateCache();
}

// ---- CSpValueTree

TClass CSpValueTree::sClass(kCSpValueTreeClassTag, kC3DimTreeClassTag, 0,
                            &CSpValueTree::RegisterClass);

namespace {

CObject* MakeStoredValueTree(const RItem& item, TClassInstanceSize size) {
    return new CSpValueTree(item, size);
}

} // namespace

// The owner is the contents, which sets it when it takes the tree.
void CSpValueTree::RegisterClass() {
    // The index-to-coordinates list has no field either: it is derived from the tree and built
    // again at its first use.
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpValueTree), &MakeStoredValueTree);
}

CSpValueTree::CSpValueTree(CSpContents* owner_, bool withCellData, const CObject* parent)
    : C3DimTree(withCellData, parent), owner(owner_) {
    if (cells) cells->SetOwnerContents(owner);
}

CSpValueTree::CSpValueTree(const RItem& item, TClassInstanceSize size) : C3DimTree(item, size) {}

CSpValueTree::~CSpValueTree() {
    if (indexToCoords) indexToCoords->Release();
}

void CSpValueTree::SetOwner(CSpContents* contents) {
    owner = contents;
    if (cells) cells->SetOwnerContents(contents);
}

namespace {

// The copy of one list of the tree, made in the same clone request.
template <typename L>
L* CloneList(L* list, const TClonePB* pb) {
    // Only kind, destination and flags are handed on. The result and phase of the tree's own
    // request stay out of the list's request.
    TClonePB sub;
    sub.kind = pb->kind;
    sub.destination = pb->destination;
    sub.flags = pb->flags;
    CObject* copy = list->Clone(&sub);
    auto* typed = dynamic_cast<L*>(copy);
    if (!typed) {
        if (copy) copy->Release();
        ThrowError(kStatusCloneRequestRefused);
    }
    return typed;
}

} // namespace

// The copy is made in phase 0; later phases get the same object back from the request. The copy
// has no owner until SetOwner is called, and no index-to-coordinates list is copied.
CObject* CSpValueTree::Clone(TClonePB* pb) {
    if (pb->phase != 0) return pb->result;
    if (pb->result) ThrowError(kStatusCloneRequestRefused); // a tree is never cloned into another
    if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
    // Made without records, because the cloned list takes that place.
    auto* copy = new CSpValueTree(nullptr, false, pb->destination);
    try {
        CopyNodes(nodes, copy->nodes);
        if (cells) copy->cells = CloneList(cells, pb);
    } catch (...) {
        copy->Release();
        throw;
    }
    // Root, shifts and capacities have to be in place before the unlinking below, which walks the
    // copy.
    copy->root = root;
    copy->dimensionCount = dimensionCount;
    for (int d = 0; d < kTreeDimensions; ++d) {
        copy->shift[d] = shift[d];
        copy->capacity[d] = capacity[d];
    }
    // The copy's records were cleaned (transient ones deleted): its cells that named those go,
    // so that a record made later in a freed slot is named by its own cell only.
    copy->UnlinkCellsWithoutRecord();
    InvalidateCache();
    pb->result = copy;
    return copy;
}

// Built at first use only. Code that merely clears an entry can skip it when it is missing, as a
// later build reads the tree anew.
void CSpValueTree::EnsureIndexToCoords() {
    if (!indexToCoords) RebuildIndexToCoords();
}

void CSpValueTree::RebuildIndexToCoords() {
    if (!indexToCoords) indexToCoords = new CIndToCoordList(this);
    indexToCoords->Rebuild();
}

void CSpValueTree::SetCoordsOfIndex(int32_t index, const T3DCoords& c) {
    EnsureIndexToCoords();
    indexToCoords->SetAt(index, c);
}

// Answers 0 on success. For an index out of range or named by no cell it answers
// kStatusUnknownCell and leaves `out` untouched.
int32_t CSpValueTree::IndexToCoords(int32_t index, T3DCoords* out) {
    EnsureIndexToCoords();
    if (index < 1 || !cells || index > cells->Count()) return kStatusUnknownCell;
    T3DCoords c;
    if (!indexToCoords->CoordsAt(index, &c)) return kStatusUnknownCell;
    *out = c;
    return 0;
}

// An index above 0 is written in place and returned. Otherwise a new record is made, and the
// caller must link it, as NewCell does, or no cell names it.
int32_t CSpValueTree::SetCellData(int32_t index, TExtendedDataParams* params,
                                  const T3DCoords* coords, bool extend) {
    if (!cells) ThrowError(kStatusBadParameter);
    // Undo and the used maxima need to know the cell, so both are left out when no coordinates are
    // given.
    CSpContents* contents = owner && coords ? owner : nullptr;
    CUndoSp* undo = contents ? contents->Undoer() : nullptr;
    if (index > 0) {
        if (params->storeValueType)
            cells->WriteValueAndType(index, params, contents, undo, coords, extend);
        else
            cells->WriteValue(index, params, contents, undo, coords, extend);
        return index;
    }
    // The mask is applied to a copy, so the caller's flags stay whole; NewCell still reads the
    // border mark from them.
    TExtendedDataParams fresh = *params;
    fresh.flags &= params->storeValueType ? kCellNewRecordTypedMask : kCellNewRecordMask;
    const int32_t made = cells->AddCellData(&fresh);
    params->changed = 1;
    if (contents) {
        // A record with a value raises the maxima with that value at hand. One with only a formula
        // is reported as content, and one with neither is not reported.
        if (fresh.Kind() != kCellKindNone) {
            TCellDataSp now;
            now.flags = fresh.flags;
            now.value1 = fresh.value1;
            now.value2 = fresh.value2;
            contents->TriggerMaxUseSpreadsheet(kMaxUseAll, *coords, true, &now);
        } else if (params->flags & kCellHasFormula)
            contents->TriggerMaxUseSpreadsheet(kMaxUseContent | kMaxUseArea, *coords, true);
    }
    return made;
}

// Writes a cell, making and linking its record when there is none. Coordinates outside the sheet
// throw before a record is made; SetCellIndexAt would ignore them and leave the new record without
// a cell.
int32_t CSpValueTree::NewCell(const T3DCoords& c, TExtendedDataParams* params) {
    for (int d = 0; d < 3; ++d)
        if (Coord(c, d) < kSpFirstLine || Coord(c, d) > kSpLastLine)
            ThrowError(kStatusSpRangeOutside);
    const int32_t found = FindCellIndex(c);
    const int32_t index = SetCellData(found, params, &c, true);
    // An existing cell is linked already and keeps its index, so the steps below are for new ones.
    if (found) return index;
    SetCellIndexAt(c.col, c.row, c.plane, index);
    if (owner) {
        if (CUndoSp* undo = owner->Undoer()) undo->RecordNewCell(index, c);
        // The check gets the parameters and may settle the mark, so it comes before the flag is
        // copied from them into the record. That write passes no undo; the new cell itself was
        // recorded just above.
        owner->CheckBorderMarkOfCell(c, params);
        cells->ChangeFlags(index, params->flags & kCellBorderMark, kCellBorderMark, nullptr, &c);
    }
    EnsureIndexToCoords();
    SetCoordsOfIndex(index, c);
    return index;
}

void CSpValueTree::SetUnionIndex(int32_t index, uint32_t unionIndex, const T3DCoords* coords) {
    if (!cells) return;
    CUndoSp* undo = owner && coords ? owner->Undoer() : nullptr;
    cells->SetUnionIndex(index, unionIndex, undo, coords);
}

// With undo the record is handed to the undoer and this method removes nothing itself. Without
// undo a copy is taken before the deletion, because the contents need the old values once the
// record is gone.
void CSpValueTree::DeleteCellRecord(int32_t index, CUndoSp* undo, const T3DCoords& coords) {
    if (!cells || !cells->InUse(index)) return;
    if (undo) {
        undo->RecordCellDeletion(index, coords);
        return;
    }
    // Nothing can bring the record back: the styled text it names goes with it.
    TCellDataSp record;
    cells->GetCellData(index, &record);
    cells->DeleteAt(index);
    if (owner) owner->DeleteCellValue(index, &record);
}

// Answers 0 when the cell was deleted or had no record, else the reasons for keeping it. Index and
// coordinates must belong together, as the undo record gets both.
int CSpValueTree::DeleteCell(const int16_t coords[3], int32_t index, uint32_t keepMask, bool force,
                             bool withUndo) {
    const T3DCoords c(coords[0], coords[1], coords[2]);
    bool linked = false;
    // With both an index and a keep mask, the given index is used and the leaf is left linked,
    // which is then the caller's business. In the other cases the index is looked up from the
    // coordinates and a passed one is ignored.
    if (!(index != 0 && keepMask != 0)) {
        index = FindCellIndex(c);
        linked = true;
    }
    if (index == 0 || !cells || !cells->InUse(index)) return 0;
    TCellDataSp record;
    cells->GetCellData(index, &record);
    int result = 0;
    if (record.flags & kCellHasDependency) result |= kCellKeptDependency;
    if ((record.flags & kCellHasUnion) && record.unionIndex != 0) result += kCellKeptUnion;
    // Without `force` a dependency holds the cell back, and so does a bit of kKeepMaskAny in the
    // mask. A union alone does not: with mask 0 such a cell is deleted and the answer is 0.
    if (!force && ((keepMask & kKeepMaskAny) || (result & kCellKeptDependency))) return result;
    DeleteCellRecord(index, withUndo && owner ? owner->Undoer() : nullptr, c);
    // The freed index may serve another cell later, so its old coordinates must not remain.
    if (indexToCoords) indexToCoords->ClearAt(index);
    if (linked) Link(c, 0);
    if (owner) owner->ValueMaximaStale();
    return 0;
}

// Unlike SetCellIndexAt, index 0 unlinks the cell here and makes no empty record. The record that
// was linked is not deleted.
void CSpValueTree::SetCellIndex(const T3DCoords& c, int32_t index) {
    EnsureIndexToCoords();
    if (index == 0) {
        // A cell that has an index lies within the tree's capacity, which Link does not test
        // itself.
        if (FindCellIndex(c) != 0) Link(c, 0);
        if (owner) owner->ValueMaximaStale();
        return;
    }
    SetCellIndexAt(c.col, c.row, c.plane, index);
    SetCoordsOfIndex(index, c);
    if (owner) owner->ValueMaximaStale();
}

void CSpValueTree::UnlinkCell(const T3DCoords& c, int32_t index) {
    // The leaf is cleared only while it still names this record; by now the cell may hold another
    // one, which must stay.
    if (FindCellIndex(c) == index) Link(c, 0);
    if (indexToCoords) indexToCoords->ClearAt(index);
    if (owner) owner->ValueMaximaStale();
}

// Moves the links and not the records: a cell keeps its index and so its contents. A range that
// cannot be made proper, a null offset or an empty tree changes nothing.
void CSpValueTree::MoveCells(const T3DRange& sourceIn, const T3DCoords& offset) {
    T3DRange source = sourceIn;
    if (!source.MakeProperRange() || offset.IsNull() || IsEmpty()) return;
    const T3DRange destination = source + offset;
    // The destination outside the source is emptied first, with undo.
    std::vector<T3DCoords> doomed;
    // When columns 2 to 4 move by one, the destination is 3 to 5 and only column 5 is emptied; 3
    // and 4 are moving themselves. Deleting during the walk would change the nodes it reads, so
    // the cells are collected first.
    ForEachCell(destination, [&](const T3DCoords& c, int32_t) {
        if (!source.Contains(c)) doomed.push_back(c);
    });
    for (const T3DCoords& c : doomed) {
        const int16_t at[3] = {c.col, c.row, c.plane};
        DeleteCell(at, 0, 0, true, true);
    }
    if (owner)
        if (CUndoSp* undo = owner->Undoer()) undo->RecordMove(source, offset, kUndoMoveCells);
    // The cells of the source are taken out, then linked in at their new places; cells that
    // would leave the sheet lose their records.
    std::vector<std::pair<T3DCoords, int32_t>> moving;
    ForEachCell(source, [&](const T3DCoords& c, int32_t index) { moving.emplace_back(c, index); });
    // All are unlinked before any is linked. One by one, column 2 would be written over 3, and the
    // unlinking of 3 would then remove the cell just moved.
    for (const auto& [c, index] : moving)
        Link(c, 0);
    for (const auto& [c, index] : moving) {
        const T3DCoords to(static_cast<int16_t>(c.col + offset.col),
                           static_cast<int16_t>(c.row + offset.row),
                           static_cast<int16_t>(c.plane + offset.plane));
        if (gMaxRangeSp.Contains(to) && to.col <= kSpLastLine && to.row <= kSpLastLine &&
            to.plane <= kSpLastLine)
            SetCellIndexAt(to.col, to.row, to.plane, index);
        else
            DeleteCellRecord(index, nullptr, c);
    }
    // SetCellIndexAt enters no coordinates, so the list still has the old places until this point.
    RebuildIndexToCoords();
    if (owner) owner->ValueMaximaStale();
}

namespace {

using TOrderKey = std::array<int16_t, 3>; // plane, major, minor

// A region in the search of GetNextInRange: its earliest possible cell at or after the start.
struct THeapEntry {
    TOrderKey key;
    T3DRange region;
    uint32_t index;
    bool cell;
};

// std::priority_queue puts the greatest entry on top, so the comparison is turned round to bring
// out the earliest key.
struct TLater {
    bool operator()(const THeapEntry& a, const THeapEntry& b) const { return a.key > b.key; }
};

// The first cell of a box (given as starts and ends in walk order) that is not before `from`;
// false when every cell of the box comes before it. The candidate that keeps the longest part
// of `from` is the smallest: same plane and major line, then same plane, then a later plane.
bool EarliestFrom(const TOrderKey& start, const TOrderKey& end, const TOrderKey& from,
                  TOrderKey* out) {
    // Ends are exclusive. For planes 1 to 2, major 3 to 6, minor 2 to 4 and `from` (1, 4, 5),
    // minor 5 is past the end, so the answer is the next major line, (1, 5, 2). From (1, 5, 5)
    // major 6 and plane 2 are both outside, and the answer is false.
    auto within = [&](int k) { return from[k] >= start[k] && from[k] < end[k]; };
    if (within(0) && within(1)) {
        const int16_t minor = std::max(from[2], start[2]);
        if (minor < end[2]) {
            *out = {from[0], from[1], minor};
            return true;
        }
    }
    if (within(0)) {
        const auto major = static_cast<int16_t>(std::max(from[1] + 1, int{start[1]}));
        if (major < end[1]) {
            *out = {from[0], major, start[2]};
            return true;
        }
    }
    const auto plane = static_cast<int16_t>(std::max(from[0] + 1, int{start[0]}));
    if (plane < end[0]) {
        *out = {plane, start[1], start[2]};
        return true;
    }
    return false;
}

} // namespace

// Finds the first cell at or after the position, plane by plane, then by rows or columns. The cell
// at the position itself counts, so a caller must advance before asking again. The position
// changes only on success; 0 means that no cell is left, or that the range or order is not usable.
int32_t CSpValueTree::GetNextInRange(T3DCoords& position, const T3DRange* range, int order) const {
    if (IsEmpty() || (order != kNextByRows && order != kNextByColumns)) return 0;
    const int major = order == kNextByRows ? kSpRows : kSpColumns;
    const int minor = order == kNextByRows ? kSpColumns : kSpRows;
    T3DRange limit = range ? *range : gMaxRangeSp;
    if (!limit.MakeProperRange()) return 0;
    const TOrderKey from{position.plane, Coord(position, major), Coord(position, minor)};
    // Best first: regions by the earliest cell they may hold at or after the start; a leaf's
    // key is its own cell, so the first leaf that comes out is the answer.
    std::priority_queue<THeapEntry, std::vector<THeapEntry>, TLater> heap;
    // The key comes from the part inside the limit, but the heap keeps the uncut region, because
    // its halves must match the bits that the node tests.
    auto offer = [&](const T3DRange& region, uint32_t index, bool cell) {
        const T3DRange inside = region & limit;
        if (!inside.IsNotEmpty()) return;
        const TOrderKey start{inside.planeStart, inside.Start(major), inside.Start(minor)};
        const TOrderKey end{inside.planeEnd, inside.End(major), inside.End(minor)};
        TOrderKey key;
        if (!EarliestFrom(start, end, from, &key)) return;
        heap.push({key, region, index, cell});
    };
    offer(RootRegion(capacity), static_cast<uint32_t>(root), false);
    while (!heap.empty()) {
        const THeapEntry top = heap.top();
        heap.pop();
        // A region's key is never later than that of a cell within it. Once a cell is on top,
        // nothing left in the heap can hold an earlier one.
        if (top.cell) {
            position = T3DCoords(top.region.colStart, top.region.rowStart, top.region.planeStart);
            return static_cast<int32_t>(top.index);
        }
        const TTreeNode node = NodeAt(static_cast<int32_t>(top.index));
        const int d = node.Dimension();
        for (int bit = 0; bit < 2; ++bit) {
            const uint32_t child = node.Child(bit);
            // 0 stands for an absent node as well as for an empty leaf, so neither is offered.
            if (child != 0) offer(Half(top.region, d, bit), child, node.IsLeaf(bit));
        }
    }
    return 0;
}

void CSpValueTree::CollectMaxUsed(TFlag3DCoordsList* list, bool all) {
    // Each maximum is at least the first cell.
    T3DCoords content(1, 1, 1), value(1, 1, 1), shown(1, 1, 1);
    // Raises each dimension by itself. Cells at column 5, row 2 and at column 3, row 9 give column
    // 5, row 9, a corner that may itself be empty.
    auto raise = [](T3DCoords& m, const T3DCoords& c) {
        m.col = std::max(m.col, c.col);
        m.row = std::max(m.row, c.row);
        m.plane = std::max(m.plane, c.plane);
    };
    if (cells)
        ForEachCell(gMaxRangeSp, [&](const T3DCoords& c, int32_t index) {
            TCellDataSp record;
            cells->GetCellData(index, &record);
            const uint16_t kind = record.flags & kCellKindMask;
            if (CellFlagsHoldSomething(record.flags) || cells->ElementSize(index) > 2)
                raise(content, c);
            if (kind != kCellKindNone) raise(value, c);
            if (all && kind != kCellKindNone && owner && owner->IsValueShownInPrint(record, c))
                raise(shown, c);
        });
    if (owner) {
        // A union counts up to its last cell even though only its first cell shows something;
        // otherwise the used area would cut through it.
        TRangeList unions;
        owner->CollectUnionRanges(&unions);
        for (int32_t i = 0; i < unions.Count(); ++i) {
            T3DCoords last;
            unions.At(i).LastCell(&last);
            raise(content, last);
            raise(value, last);
            raise(shown, last);
        }
    }
    list->SetCoordsForFlags(static_cast<int32_t>(kMaxUseContent | kMaxUseArea), content);
    list->SetCoordsForFlags(static_cast<int32_t>(kMaxUseValue | kMaxUseArea), value);
    if (all) list->SetCoordsForFlags(static_cast<int32_t>(kMaxUseShown | kMaxUseArea), shown);
}

// Brings records and leaves back to one cell for each record, in three passes: mark stored records
// as used, give cells that share a record their own copy, delete records that no cell names. The
// answer tells whether anything changed.
bool CSpValueTree::Repair() {
    if (!cells) return false;
    // Filled afresh from the tree: an entry left from before would keep a record that no cell
    // names any longer.
    RebuildIndexToCoords();
    bool changed = false;
    const int32_t count = cells->Count();
    // Marking comes first, because the later passes skip records that are not in use.
    for (int32_t index = 1; index <= count; ++index)
        if (!cells->ElementValid(index) && cells->ElementSize(index) > 0) {
            MarkCellUsed(index);
            changed = true;
        }
    // Cells whose record the list gives to another cell: collected first, relinked after the
    // walk, so that the walk sees the tree as it stood.
    std::vector<std::pair<T3DCoords, int32_t>> shared;
    ForEachCell(RootRegion(capacity), [&](const T3DCoords& c, int32_t index) {
        // If two cells name record 7, the list holds only one of them; the other is collected here
        // and gets a copy under a new index.
        if (!indexToCoords->Holds(index, c)) shared.emplace_back(c, index);
    });
    for (const auto& [c, index] : shared) {
        // A cell whose record is not in use has nothing to copy and stays linked here;
        // UnlinkCellsWithoutRecord is what removes such links.
        if (!cells->InUse(index)) continue;
        const uint32_t size = cells->ElementSize(index);
        std::vector<uint8_t> copy(size);
        cells->GetAt(index, copy.data(), size, nullptr);
        const int32_t own = cells->InsertInOrder(copy.data(), size);
        Link(c, static_cast<uint32_t>(own));
        // The new coordinates must be entered before the next pass, which would otherwise delete
        // the copy as a record without a cell.
        SetCoordsOfIndex(own, c);
        changed = true;
    }
    for (int32_t index = cells->Count(); index >= 1; --index) {
        if (!cells->InUse(index)) continue;
        if (indexToCoords->CoordsAt(index, nullptr)) continue;
        cells->DeleteAt(index);
        changed = true;
    }
    if (changed) RebuildIndexToCoords();
    return changed;
}

// Clears the leaves whose record is missing or not in use, and answers whether there were any. In
// a tree without a record list this is true of all its cells.
bool CSpValueTree::UnlinkCellsWithoutRecord() {
    std::vector<T3DCoords> lost;
    ForEachCell(RootRegion(capacity), [&](const T3DCoords& c, int32_t index) {
        if (!cells || !cells->InUse(index)) lost.push_back(c);
    });
    for (const T3DCoords& c : lost)
        Link(c, 0);
    if (!lost.empty()) RebuildIndexToCoords();
    return !lost.empty();
}

void CSpValueTree::Reserve(int32_t n) {
    n = std::max(n, 0);
    EnsureIndexToCoords();
    indexToCoords->Allocate(std::max(0, n - indexToCoords->Count()));
    if (cells) cells->Allocate(n);
    // Reckoned in 64 bits, since 2 * n can exceed 32 bits: 1,500,000,000 would give 2,999,999,999,
    // which is then cut to the index limit. For n = 100 it is 199 nodes, and n = 0 gives -1 and
    // reserves none.
    const int64_t wanted = std::min<int64_t>(int64_t{2} * n - 1, kTreeMaxIndex);
    if (wanted > 0) nodes.Allocate(static_cast<int32_t>(wanted));
}

// ---- T3DTreeIterator

T3DTreeIterator::T3DTreeIterator(C3DimTree* tree_, const T3DRange* filter_, bool descending)
    : tree(tree_), filter(filter_ ? *filter_ : gMaxRangeSp), direction(descending) {
    // A path holds at most one pending half per level.
    stack.reserve(kTreeMaxDepth + 2);
    // The reference keeps the tree alive as long as the walk, and the chain lets the tree reach
    // its iterators.
    if (tree) {
        tree->AddRef();
        nextInChain = tree->iterators;
        tree->iterators = this;
    }
    Reset();
}

T3DTreeIterator::~T3DTreeIterator() {
    if (!tree) return;
    // Taken out of the chain before the release, which may destroy the tree together with the head
    // of the chain.
    for (T3DTreeIterator** link = &tree->iterators; *link; link = &(*link)->nextInChain)
        if (*link == this) {
            *link = nextInChain;
            break;
        }
    tree->Release();
}

// Starts again from the current root and capacity. With no tree, no cells or an empty filter the
// stack stays empty, and the next step answers false.
void T3DTreeIterator::Reset() {
    stack.clear();
    if (!tree || tree->IsEmpty() || !filter.IsNotEmpty()) return;
    stack.push_back({static_cast<uint32_t>(tree->Root()), false, RootRegion(tree->capacity)});
}

// Walks the tree depth first without recursion, in the order of the tested bits, not in row order.
// If columns are tested before rows, cells (0,0), (0,1), (1,0), (1,1) as column and row come out
// in that order. `index` and `coords` are set only when a cell is found.
bool T3DTreeIterator::Step(bool descending, int32_t& index, T3DCoords* coords) {
    while (!stack.empty()) {
        const TEntry entry = stack.back();
        stack.pop_back();
        if (entry.cell) {
            const T3DCoords at(entry.region.colStart, entry.region.rowStart,
                               entry.region.planeStart);
            if (entry.index == 0 || !filter.Contains(at)) continue;
            index = static_cast<int32_t>(entry.index);
            if (coords) *coords = at;
            return true;
        }
        const TTreeNode node = tree->NodeAt(static_cast<int32_t>(entry.index));
        const int d = node.Dimension();
        // The half to visit first is pushed last.
        for (int k = 0; k < 2; ++k) {
            const int bit = descending ? k : 1 - k;
            const uint32_t child = node.Child(bit);
            if (child == 0) continue;
            const T3DRange half = Half(entry.region, d, bit);
            // A half that does not touch the filter is dropped with all cells below it, so a small
            // range does not walk the whole tree.
            if (half.Intersects(filter)) stack.push_back({child, node.IsLeaf(bit), half});
        }
    }
    return false;
}

// ---- TSPVRIterator

namespace {

// A range that cannot be put in order is treated like a missing one.
T3DRange ProperFilter(const T3DRange* filter) {
    T3DRange proper = filter ? *filter : T3DRange{};
    if (!proper.MakeProperRange()) proper = T3DRange{};
    return proper;
}

} // namespace

// The base is started without a filter, and MyReset then sets the proper one and starts the walk
// again.
TSPVRIterator::TSPVRIterator(CSpValueTree* tree_, const T3DRange* filter_, bool direction_)
    : T3DTreeIterator(tree_, nullptr, direction_) {
    MyReset(filter_);
}

void TSPVRIterator::MyReset(const T3DRange* filter_) {
    filter = ProperFilter(filter_);
    Reset();
}

bool TSPVRIterator::PlusPlus(int32_t& index, TCellDataSp* data, T3DCoords* coords,
                             int32_t* unionIndex) {
    if (!Step(false, index, coords)) return false;
    // The record is read only when asked for, so walks that need just index and coordinates do not
    // touch the list of records.
    if (data || unionIndex) {
        TCellDataSp record;
        if (CCellDataList* cells = tree->CellData()) cells->GetCellData(index, &record);
        if (data) *data = record;
        if (unionIndex)
            *unionIndex =
                (record.flags & kCellHasUnion) ? static_cast<int32_t>(record.unionIndex) : 0;
    }
    return true;
}
