// The common record at the start of every drawing object, its flag bits and its stored form,
// and the records that pass between the drawing, the view and the tools. Objects are plain
// records; their behaviour lives in their tool (draw/drawings/draw_tool.h).
#pragma once

#include "core/kernel/identifier.h"
#include "core/numeric/fixed_geometry.h"

#include <cstdint>
#include <vector>

class CDocuClassList;
class CDrawContents;
class CDrawModuleDocument;
class TStream;
class TStruct;

// The 40-byte common record. Every record of a drawing's object list begins with it; the
// data of the object's kind follows at offset 40.
struct TDrawObjHeader {
    uint32_t flags;
    uint32_t ownReference;  // the object's entry in the drawing's reference list, 0 = none
    uint32_t masterLink;    // a master copy's master object reference, 0 = none
    uint32_t parentRef;     // the reference of the group that holds it, 0 = top level
    int16_t tenant;         // the component placed in the object, 0 = none
    int16_t toolInfoIndex;  // 1-based entry of the document's tool-info list
    int16_t transformation; // the object's own matrix, 0 = none
    int16_t drawStyle;      // draw-style index: the line of lines and arcs, else the fill
    TRect bounds;           // what the object covers when drawn
};

static_assert(sizeof(TDrawObjHeader) == 40, "the common record keeps its stored width");

constexpr int32_t kDrawObjHeaderBytes = 40;
// The persistent head: flags, the three references and the tenant field.
constexpr int32_t kDrawObjStoredHeadBytes = 18;
constexpr int32_t kDrawObjToolInfoOffset = 18;

// A group's record: after the common head the border style, then the member count and one
// reference number per member.
constexpr uint32_t kGroupMemberCountOffset = 42;
constexpr uint32_t kGroupFirstMemberOffset = 46;
constexpr uint32_t kGroupMemberBytes = 4;
// A text frame's record: after the common head the (unused) border style, the text rectangle
// and the number of its text's part in the drawing's small text.
constexpr int32_t kTextFrameTextRectOffset = 42;
constexpr int32_t kTextFrameTextRefOffset = 58;
constexpr uint32_t kTextFrameRecordBytes = 62;
// The flag of a text frame of a given width, which lays its text out in that width.
constexpr uint32_t kTextFrameFixed = 0x2000;
// A frame's part is known to the small text by the frame's reference and this mark (the
// reference form of an address's data).
constexpr uint32_t kTextFrameOwnerMark = 0x2000000;
constexpr uint32_t kTextFrameOwnerMask = 0xFFFFFF;
constexpr uint32_t kTextFrameOwnerKindMask = 0xF000000;

// The stored head's registered structure and its fields.
constexpr uint32_t kTypeDrawObjHead = 0x014F9840;
constexpr uint32_t kFieldDrawObjFlags = 0x014F9815;
constexpr uint32_t kFieldDrawObjOwnRef = 0x014F9825;
constexpr uint32_t kFieldDrawObjMasterLink = 0x014F9835;
constexpr uint32_t kFieldDrawObjParentRef = 0x014F9845;
constexpr uint32_t kFieldDrawObjTenant = 0x014F9855;

// Flag bits of the common record.
constexpr uint32_t kDrawObjArrowStart = 0x1;
constexpr uint32_t kDrawObjArrowEnd = 0x2;
constexpr uint32_t kDrawObjAxisParallel = 0x4;
constexpr uint32_t kDrawObjTransformed = 0x8;
constexpr uint32_t kDrawObjPlainRectNotCrossed = 0x10;
constexpr uint32_t kDrawObjCanHoldComponent = 0x20;
constexpr uint32_t kDrawObjTextFlowsAround = 0x40;
constexpr uint32_t kDrawObjOverlapped = 0x80;
constexpr uint32_t kDrawObjMasterCopy = 0x200;
constexpr uint32_t kDrawObjNamed = 0x400;
constexpr uint32_t kDrawObjVerticalMargin = 0x800;
constexpr uint32_t kDrawObjVerticalStandoff = 0x1000;
constexpr uint32_t kDrawObjPrints = 0x4000;
constexpr uint32_t kDrawObjHorizontalMargin = 0x8000;
constexpr uint32_t kDrawObjHorizontalStandoff = 0x10000;
constexpr uint32_t kDrawObjHidden = 0x20000;
constexpr uint32_t kDrawObjMasterObject = 0x40000;
constexpr uint32_t kDrawObjOverlapStale = 0x100000;
constexpr uint32_t kDrawObjOpacity = 0x400000;
// Master container modes 2 and 3: page copies get no component, or a copy of their own.
constexpr uint32_t kDrawObjModeNoComponent = 0x1000000;
constexpr uint32_t kDrawObjModeOwnComponent = 0x2000000;
// On a page's own container the first bit tells instead that its tenant, a text chain, left
// while the chain went on: the container waits for the chain to be continued.
constexpr uint32_t kDrawObjAwaitsChain = kDrawObjModeNoComponent;
// The tenant was placed from the master.
constexpr uint32_t kDrawObjTenantFromMaster = 0x4000000;

// Status codes of tool operations.
constexpr int32_t kStatusDrawChanged = 0x0003C028;
constexpr int32_t kStatusDrawNoElements = static_cast<int32_t>(0x8007D058);
constexpr int32_t kStatusCannotConvertTenant = static_cast<int32_t>(0x814E8048);
constexpr int32_t kStatusCannotConvertKind = static_cast<int32_t>(0x814E8058);
// A stored record shorter than its head, or whose tool cannot be found.
constexpr int32_t kStatusBadDrawRecord = static_cast<int32_t>(0x8003B018);
// The same code where a tool does not handle a value (an absolute scale of 0).
constexpr int32_t kStatusDrawNotHandled = kStatusBadDrawRecord;

// Parts of a hit.
constexpr int16_t kHitPartBody = 0;
constexpr int16_t kHitPartLine = 2;
constexpr int16_t kHitPartHandle = 3;
constexpr int16_t kHitPartCentre = 4;

// What a tool's hit test found.
struct TSingleObjHitData {
    int16_t part = 0;
    int16_t number = 0;
    TRect handleRect;
    uint32_t cursorTag = 0;
    uint8_t hilite = 0;
    uint8_t answer = 0;
    Fixed distance = 0;
    uint8_t exactHit = 0;
};

// A part on which a body hit never replaces the best hit.
constexpr int16_t kHitPartOwnEdit = 11;

// What the view found under the mouse: an object (kind 0; 4 inside a subscriber group) or a
// guide (1 horizontal, 2 vertical), its index in the drawing or the guide list, the top-level
// group that stands for a hit object (0 none), and what the object's tool reported.
constexpr int16_t kHitKindObject = 0;
constexpr int16_t kHitKindHorizontalGuide = 1;
constexpr int16_t kHitKindVerticalGuide = 2;
constexpr int16_t kHitKindSubscribed = 4;
struct THitData {
    int16_t kind = kHitKindObject;
    int32_t index = 0;
    int32_t group = 0;
    TSingleObjHitData objectHit;

    // A hit on handle `number` of the object.
    static THitData OfHandle(int32_t index, int16_t number) {
        THitData hit;
        hit.index = index;
        hit.objectHit.part = kHitPartHandle;
        hit.objectHit.number = number;
        return hit;
    }
};

class CDrawSelection;
class IFocus;
struct THandle;

// Hilite levels from which the centre handle and the tools' extra handles are shown.
constexpr uint8_t kHiliteLevelExtraHandles = 6;

// What the view hands a tool to draw an object's selection hilite.
struct TDrawHilitePB2 {
    TRect clip;
    IFocus* focus = nullptr;
    CDrawContents* contents = nullptr;
    CDrawSelection* selection = nullptr;
    int32_t index = 0;
    THandle* handle = nullptr;
    // The hit of the object being grown (its handle is not drawn), else null.
    const THitData* growState = nullptr;
    uint8_t level = 0;
    uint8_t curveEdit = 0;
};

// What the view hands a tool when a hilite changes: one handle (a negative number: all).
struct TChangeHilitePB {
    IFocus* focus = nullptr;
    CDrawContents* contents = nullptr;
    int32_t index = 0;
    THandle* handle = nullptr;
    int16_t handleNumber = -1;
    uint8_t oldLevel = 0;
    uint8_t newLevel = 0;
};

// Reads one stored record of `storedSize` bytes from the stream, in the stream's byte order,
// and answers it in memory form: the 18-byte head through the class dictionary's structure
// when `headIndex` names it in `dictionary` (else as it is), the three 16-bit indexes and the
// bounds, then the tool's own fields (the tool found through the module document's tool
// table), the rest as it is. A record shorter than its head, or a stream that holds fewer
// bytes than the record, throws kStatusBadDrawRecord; nothing is read past the record.
std::vector<uint8_t> ReadDrawObjectRecord(TStream& stream, int32_t storedSize,
                                          CDocuClassList* dictionary, int16_t headIndex,
                                          CDrawModuleDocument* moduleDocument);
// The registered structure of the stored head.
TStruct* DrawObjHeadStructure();
