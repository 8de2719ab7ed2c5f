// The icon view: a plain view that shows one icon of a module's resources, drawn by the
// platform's icon view (IIconViewImpl) from the icon service's model. A missing icon shows
// nothing and asks for a small square.
#pragma once

#include "core/kernel/resource_spec.h"
#include "ui/views/controls/controls.h"
#include "ui/views/view.h"

#include <cstdint>

class IIconViewImpl;

constexpr uint32_t kCIconViewClassTag = 0x196842;
// The template format: tag, frame, the icon (a 'PNGi' or 'Ico#' number of the main program).
constexpr uint32_t kFmtIconView = 0x196840;
constexpr uint32_t kElemIconViewIcon = 0x7108A; // int16
// The icon shown (a resource specification, or a value that converts to one).
constexpr uint32_t kPropIconViewIcon = 0x19683A;

class CIconView : public CView {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The view of the icon (null: none) with its icon flags; without the platform's icon view
    // it cannot be made (0x80041018).
    CIconView(const CObject* owner, const TResSpec* icon, uint16_t iconFlags);
    ~CIconView() override;

    const TResSpec& Icon() const { return icon; }
    uint16_t IconFlags() const { return iconFlags; }
    IIconViewImpl* Impl() const { return impl; }

    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

private:
    IIconViewImpl* impl = nullptr; // held by the aggregate, not counted
    TResSpec icon;
    uint16_t iconFlags = 0;
};

constexpr uint32_t kCDynamicIconViewClassTag = 0x1CB042;
// The element of the dynamic icon view's construction message that names its first icon.
constexpr uint32_t kElemDynamicIconIcon = 0x7108A;

// The dynamic icon view: a control that shows the icon its command's value names (a value that
// converts to a resource specification). A value that names no icon shows none; the view is
// unavailable while its command is.
class CDynamicIconView : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Without the platform's icon view it cannot be made (0x80041018).
    CDynamicIconView(const CObject* owner, CView* superView, const TRect* frame, uint32_t tag,
                     CObject* commandSource, uint32_t commandTag, CObject* target,
                     const TResSpec* icon, CScript* script, uint16_t controlFlags,
                     uint16_t viewFlags, TMessage* message);
    ~CDynamicIconView() override;

    const TResSpec& Icon() const { return icon; }
    IIconViewImpl* Impl() const { return impl; }

    // Shows the icon of the command's current value (none for an empty value or one that is
    // no icon), and the command's availability.
    void Setup(uint16_t flags) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

private:
    void ShowIcon(const TResSpec* shown);

    IIconViewImpl* impl = nullptr;
    TResSpec icon;
};
