// The unit a measure kind is shown in. Lengths and positions are typed values whose type says
// what they measure (a position along the first or second ruler, a size of unit A ...); the
// document, and views with rulers, tell which unit of the document's unit list each kind uses
// and where positions count from.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

class CObject;
class CUnitList;

inline constexpr TGUID kIID_IVLMeasureKind2Unit = {
    0x3F0B9A52, 0x61C4, 0x4E27, {0xA8, 0x1D, 0x7E, 0x25, 0xC9, 0x40, 0x5B, 0x13}};

// Measure kinds: positions and lengths along the first (horizontal) and second (vertical) ruler,
// and the two further measure groups.
constexpr uint32_t kMeasureHorizontal = 0x14A4000;
constexpr uint32_t kMeasureVertical = 0x14A4800;
constexpr uint32_t kMeasureHorizontalDouble = 0x14B4040;
constexpr uint32_t kMeasureVerticalDouble = 0x14B4840;
constexpr uint32_t kMeasureHorizontalSize = 0x1493800;
constexpr uint32_t kMeasureVerticalSize = 0x1494000;
// Values of horizontal and vertical lengths (16.16 points) are typed as those sizes.
constexpr uint32_t kTypeHorizontalLength = kMeasureHorizontalSize;
constexpr uint32_t kTypeVerticalLength = kMeasureVerticalSize;
constexpr uint32_t kMeasureUnitA = 0x1494800;
constexpr uint32_t kMeasureUnitB = 0x1495000;
// A measure kind without a unit.
constexpr int32_t kNoMeasureUnit = -1000;
// A stored unit reference (the unit's index in the low 24 bits).
constexpr uint32_t kTypeUnitRef = 0x149D880;

// The order of the operations is binding: other modules call through it.
class IVLMeasureKind2Unit : public IVLUnknown {
public:
    // The unit index of the kind in the document's unit list; kNoMeasureUnit when it has none.
    virtual int32_t LookupUnit(uint32_t kind) = 0;
    // The 16.16 offset added to positions of the kind (where measures count from).
    virtual int32_t LookupZeroOffset(uint32_t kind) = 0;
    // The unit list the indexes name, with a reference; null when there is none.
    virtual CUnitList* AcquireUnitList() = 0;

protected:
    ~IVLMeasureKind2Unit() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IVLMeasureKind2Unit>) {
    return kIID_IVLMeasureKind2Unit;
}

// The interface `id` of the object's document (the object itself when it is a document), with a
// reference; null when the object lies in no document or the document has none.
IVLUnknown* AcquireDocumentMeasureKind2Unit(CObject* object, const TGUID& id);

// Where measured values find the unit interface of the object they are shown or typed for. The
// user interface installs the views' answer (a view with rulers may measure in its own units);
// until then, and without it, the object's document answers.
using TMeasureKind2UnitSource = IVLUnknown* (*)(CObject* object, const TGUID& id);
// Installs the source (null: the document's answer again); answers the one before.
TMeasureKind2UnitSource SetMeasureKind2UnitSource(TMeasureKind2UnitSource source);
// The unit interface `id` that serves the object, with a reference; null when none.
IVLUnknown* AcquireMeasureKind2Unit(CObject* object, const TGUID& id);
