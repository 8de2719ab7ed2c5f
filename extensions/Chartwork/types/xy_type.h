// CGXY: the cartesian chart whose series carry x and y values, drawn in the box of CGXYZ with
// its axes, walls and properties. In full 3D every series has a row of its own along z (the Z
// axis counts the series); in the other modes all series share one layer, drawn back series
// first, then the columns, then the front series, so that nearer parts cover farther ones.
#pragma once

#include "extensions/Chartwork/types/xyz_type.h"

#include <cstdint>

// The type's request to place values on the category boundaries (a category chart reads it).
constexpr uint32_t kPropCgXYOnBoundaries = 0x16BB84A;
constexpr uint16_t kTypeOnBoundaries = 0x0004;
// The groups word of the series drawing: the main group, the overlay group, and both drawn in
// one pass, each from its own start.
constexpr uint16_t kXYDrawMain = 0x1;
constexpr uint16_t kXYDrawOverlay = 0x2;
constexpr uint16_t kXYDrawOnePass = 0x8;

class CGXY : public CGXYZ {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGXY(CGContents* contents);
    CGXY(const CObject* owner, CGContents* contents);
    CGXY(const RItem& item, TClassInstanceSize size);

    void Init() override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool forUndo) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    CObject* Clone(TClonePB* pb) override;
    // The axes become value axes with number labels (in full 3D the Z axis the series axis).
    void RegisterCGTypeProperties(bool store) override;
    // X and Y take the data's ranges; a Z axis counts the series.
    void ValidateCache(CGFocus* focus) override;
    void DisplaySelf(CGFocus* focus) override;
    // The box reset; one series row deep.
    void RecalcFC(CGFocus* focus) override;
    // Where x and y are measured from: the box's corner less the axes' lower ends (no step).
    void GetStartAndIteratorForMiddle(CGFocus* focus, TGVector* start, TGVector* step,
                                      TGVector* stepZ, uint16_t group) override;
    void DisplaySelfPartMiddleTool(CGFocus* focus, uint16_t group) override;
    int16_t CountValidSeries(uint16_t set) override;
    // Both values of the point given and within their axes' ranges.
    bool DataPointInChart(CGFocus* focus, CGSeries* series, int32_t index) override;

protected:
    // For the kinds built on the XY chart: their own class tag.
    CGXY(const CObject* owner, CGContents* contents, uint32_t kindTag);
    CGXY(const RItem& item, TClassInstanceSize size, uint32_t kindTag);
};
