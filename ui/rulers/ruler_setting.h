// CRulerSetting: the small corner view where a pane's two rulers meet. Dragging in it moves
// both zero points; a double click puts both back at 0 in one undoable step. It is shown while
// both rulers are.
#pragma once

#include "ui/views/view.h"

#include <cstdint>

class IVLRulerController;

constexpr uint32_t kCRulerSettingClassTag = 0x1465842;
constexpr uint32_t kRulerSettingTag = 0x1452847;
// The window's properties of the two zero points, set to 0 by a double click.
constexpr uint32_t kPropZeroPointH = 0x14678BA;
constexpr uint32_t kPropZeroPointV = 0x14678CA;

class CRulerSetting : public CView {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Registers with the controller, which must be given (0x80041018) and offer
    // IVLRulerController (else the missing-interface error); enters the superview when given.
    CRulerSetting(const CObject* owner, IVLUnknown* controller, CView* superView);
    ~CRulerSetting() override;

    virtual void Setup() {}
    // Shown while both rulers are; answers 1 when that changed.
    virtual uint32_t Validate();

    RShape GetViewShape(int16_t kind) override;
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                            uint8_t clicks, int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    void Draw(IFocus* focus, uint16_t pass) override;

private:
    IVLRulerController* controller = nullptr; // one reference
};
