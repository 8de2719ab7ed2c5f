// The planes of a sheet: the number of the last plane in use, with a notice to the list's
// observers whenever it changes. The contents embeds one.
#pragma once

#include "core/lists/list32.h"
#include "extensions/Spreadsheet/model/ranges.h"

#include <cstdint>

class CSpContents;

constexpr uint32_t kCPlaneListClassTag = 0x01649042;
// The persistent field of the last plane.
constexpr uint32_t kFieldPlaneListLastPlane = 0x01649015;
// Properties answered from the parameter: a new copy of its string, its 16-bit number.
constexpr uint32_t kPropPlaneName = 0x0006A03A;
constexpr uint32_t kPropPlaneNumber = 0x0006A01A;
// The number of planes, as answered to the list-count property, is at most this.
constexpr int16_t kPlaneCountShown = 200;
// Kinds of the notices.
constexpr int32_t kPlaneNoticeSet = 0;
constexpr int32_t kPlaneNoticeIncrement = 2;
constexpr int32_t kPlaneNoticeDecrement = 3;

class CPlaneList : public CList32 {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CPlaneList(CSpContents* owner = nullptr);
    // A list read from a cluster: it belongs to that cluster, so the cluster's next write keeps
    // it.
    CPlaneList(const RItem& item, TClassInstanceSize size);
    ~CPlaneList() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // A plane list with the same last plane; the copy has no owner until its contents takes it.
    CObject* Clone(TClonePB* pb) override;

    int16_t LastPlane() const { return lastPlane; }
    void IncrementLastPlane();
    void DecrementLastPlane();
    // Raises the last plane to `plane`; a smaller number changes nothing.
    void SetLastPlane(int16_t plane);
    // A stored last plane outside the sheet is taken as the nearest plane inside it.
    void ClampLastPlane();
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    CSpContents* Owner() const { return owner; }

private:
    void Tell(int32_t kind);

    int16_t lastPlane = 1;
    CSpContents* owner;
};

// Record types through which the contents stores what its text-flow chain elements and its
// layout containers show.
constexpr uint32_t kTypeSpPipePart = 0x0165B840;
constexpr uint32_t kTypePipeElement = 0x0146D040; // the chain element it extends
constexpr uint32_t kTypeSpContainerData = 0x0165C040;
constexpr uint32_t kFieldPipePartCells = 0x0165B815;
constexpr uint32_t kFieldPipePartState = 0x0165B825;
constexpr uint32_t kFieldPipePartBytes = 0x0165B835;
constexpr uint32_t kFieldContainerFlags = 0x0165C015;
constexpr uint32_t kFieldContainerPlane = 0x0165C025;
constexpr uint32_t kFieldContainerStart = 0x0165C035;
constexpr uint32_t kFieldContainerEnd = 0x0165C045;
constexpr int kSpPipeElementBytes = 16;
// The part of a chain element the sheet keeps: its cells and its state word.
constexpr int16_t kSpPipeContentsBytes = 10;
// An element the chain added that the sheet has not laid out yet.
constexpr uint16_t kSpPipePartNew = 0x0001;
constexpr int kPipePartExtraBytes = 22;

#pragma pack(push, 2)

// A text-flow chain element as the sheet sees it: the chain's own 16 bytes, then the cells
// the element shows, a state word and the sheet's further bytes.
struct TSpPipePart {
    static TStruct sStruct;
    static void RegisterClass();

    uint8_t chainElement[kSpPipeElementBytes] = {};
    T2DRange cells;
    uint16_t state = 0;
    uint8_t extra[kPipePartExtraBytes] = {};
};

// What one layout container of the sheet shows: flags, plane, first and last cell.
struct TSpContainerData {
    static TStruct sStruct;
    static void RegisterClass();

    uint16_t flags = 0;
    int16_t plane = 0;
    T2DCoords start;
    T3DCoords end;
};

// A place where the sheet is shown: its container slot (1-based; 0 none) and, in a chain, the
// element (0 for a plain container or the chain as a whole).
struct TPipeContRef {
    int16_t slot = 0;
    int16_t element = 0;
    bool operator==(const TPipeContRef&) const = default;
};

#pragma pack(pop)

static_assert(sizeof(TPipeContRef) == 4, "a container reference is 4 bytes");
static_assert(sizeof(TSpPipePart) == 48, "a chain element is stored in 48 bytes");
static_assert(sizeof(TSpContainerData) == 14, "a container record is stored in 14 bytes");
