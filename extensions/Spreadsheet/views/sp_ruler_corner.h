// CSpRulerCorner: the corner where a sheet window's two rulers meet. Over the rulers' measuring
// parts it is the ordinary ruler corner (the zero points); the square over the two label bands
// is the sheet's select-all button.
#pragma once

#include "extensions/Spreadsheet/views/sp_ruler_handler.h"
#include "ui/rulers/ruler_setting.h"

#include <cstdint>

class COpenSpRuler;

constexpr uint32_t kCSpRulerCornerClassTag = 0x166F842;

class CSpRulerCorner final : public CRulerSetting {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CSpRulerCorner(const CObject* owner, IVLUnknown* controller, CView* superView);

    // The square over the label bands: from the measuring parts' thickness to the corner's
    // size.
    TRect LabelSquare();
    // The sheet rulers beside the corner (null when there is none of that orientation).
    COpenSpRuler* Ruler(bool vertical) const;

    // Shown while the sheet's rulers are, which always show their labels.
    uint32_t Validate() override;
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    void Draw(IFocus* focus, uint16_t pass) override;

private:
    TSpRulerBaseDrawer drawer;
};
