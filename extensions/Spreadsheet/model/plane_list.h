// The planes of a sheet: the number of the last plane in use, with a notice to the list's
// observers whenever it changes. The contents embeds one.
#pragma once

#include "core/lists/list32.h"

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
    ~CPlaneList() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    int16_t LastPlane() const { return lastPlane; }
    void IncrementLastPlane();
    void DecrementLastPlane();
    // Raises the last plane to `plane`; a smaller number changes nothing.
    void SetLastPlane(int16_t plane);
    CSpContents* Owner() const { return owner; }

private:
    void Tell(int32_t kind);

    int16_t lastPlane = 1;
    CSpContents* owner;
};
