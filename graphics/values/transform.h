// RTransform: the shared handle to a shape's mapping and hit-test settings. The record starts
// with its use count; setters change it in place for every holder, and each change lowers the
// change stamp so that whoever remembered the stamp sees the change.
#pragma once

#include "graphics/values/matrix.h"

#include <cstdint>

constexpr int32_t kHitTestModeDefault = 0x7FE;
constexpr Fixed kHitToleranceDefault = 0x20000;

struct TTransformData {
    int32_t useCount = 1;
    TSMatrix mapping;
    int32_t hitTestMode = kHitTestModeDefault;
    Fixed hitTolerance = kHitToleranceDefault;
    int16_t changeStamp = 0;
    int16_t focusStamp = 0; // compared by the device focus with its own
};

class RTransform {
public:
    RTransform() = default;
    explicit RTransform(TTransformData* record);
    RTransform(const RTransform& other);
    // With `privateCopy`, a new record with the same fields and a count of 1.
    RTransform(const RTransform& other, bool privateCopy);
    ~RTransform() { Dispose(); }

    RTransform& operator=(const RTransform& other);
    RTransform& operator=(TTransformData* record);

    void Dispose();
    void Reset() { Dispose(); }
    // Drops the reference and frees the record at count 0, but never clears the handle: it is
    // then neither to be used nor destroyed (callers whose handle lives on use Dispose).
    void Free();
    void Use() const;
    int32_t UseCount() const { return record ? record->useCount : 0; }
    // Gives an empty handle a new record with the defaults.
    void Init();

    TMatrix* GetMapping(TMatrix* out) const;
    void SetMapping(const TSMatrix& m);
    void Map(const TSMatrix& m) { SetMapping(m); }
    void Move(Fixed dx, Fixed dy);
    void MoveTo(Fixed x, Fixed y);
    void Rotate(int32_t angle, const TPoint* centre = nullptr);
    void Scale(Fixed sx, Fixed sy, const TPoint* centre = nullptr);
    void Skew(Fixed kx, Fixed ky, const TPoint* centre = nullptr);
    // The mode (0 for an empty handle); either output may be null.
    int32_t GetHitTest(int32_t* mode, Fixed* tolerance) const;
    void SetHitTest(int32_t mode, Fixed tolerance);

    TTransformData* Record() const { return record; }
    int16_t ChangeStamp() const { return record ? record->changeStamp : 0; }
    // Answers the record and leaves the handle empty without dropping the reference.
    TTransformData* Detach() {
        TTransformData* r = record;
        record = nullptr;
        return r;
    }

private:
    TTransformData* Changing(); // the record, made when empty; its stamp lowered
    TTransformData* record = nullptr;
};

static_assert(sizeof(RTransform) == sizeof(void*), "a handle is one pointer");
