// CDisclosureControl: the open/closed switch (a disclosure triangle) that shows or hides a
// group of controls. Its platform implementation draws the triangle and reports clicks; the
// control keeps the state, reads it from its command and performs the command when clicked.
#pragma once

#include "ui/views/controls/controls.h"

#include <cstdint>

class IDisclosureControlImpl;

constexpr uint32_t kCDisclosureControlClassTag = 0x1B2842;
constexpr uint32_t kDisclosureCommandConstructor = 0x1B2826;
constexpr uint32_t kDisclosureFrameConstructor = 0x1B2816;
constexpr uint32_t kElemDisclosureExtra = 0x44837;

class CDisclosureControl : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CDisclosureControl(const CObject* owner, CView* parent, CCommand* command, CObject* title,
                       int16_t textStyle, uint16_t controlFlags, uint16_t viewFlags);
    CDisclosureControl(const CObject* owner, CView* parent, const TRect* frame, uint32_t tag,
                       CObject* command, uint32_t commandTag, CObject* commandTarget,
                       CScript* script, CObject* title, int16_t textStyle, uint16_t controlFlags,
                       uint16_t viewFlags, TMessage* message, int32_t extra);
    ~CDisclosureControl() override;

    void SetState(int8_t open);
    int8_t State() const { return state; }
    // The implementation's click.
    void Click();
    void Setup(uint16_t flags) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    IDisclosureControlImpl* Impl() const { return impl; }

private:
    void TakeTitle(CObject* title);
    void MakeImpl();

    int8_t state = 0;
    IDisclosureControlImpl* impl = nullptr; // counted
};
