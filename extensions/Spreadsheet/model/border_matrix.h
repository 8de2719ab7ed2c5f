// The border manager of a sheet: the borders of all cells. This form holds the default border
// style (in memory) and is made, stored and read back empty; the border matrices come with
// their own work.
#pragma once

#include "core/kernel/object.h"

#include <cstdint>

class CSpContents;

constexpr uint32_t kCSpMatrixBorderMgrClassTag = 0x01676842;

class CSpMatrixBorderMgr : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CSpMatrixBorderMgr(const CObject* owner, CSpContents* contents);
    CSpMatrixBorderMgr(const RItem& item, TClassInstanceSize size);

    void SetDefault(int16_t border) { defaultBorder = border; }
    int16_t Default() const { return defaultBorder; }

private:
    int16_t defaultBorder = 0; // run time only in this form
};
