// The icon view: a plain view that shows one icon of a module's resources, drawn by the
// platform's icon view (IIconViewImpl) from the icon service's model. A missing icon shows
// nothing and asks for a small square.
#pragma once

#include "core/kernel/resource_spec.h"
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
