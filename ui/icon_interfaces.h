// Icons drawn from resources: the icon service makes icon models from icon resources of a
// domain; a model draws its icon centred at a point of a focus and invalidates the icon's area
// there. The platform layer provides the service; the views and the drawing tools use it.
#pragma once

#include "core/kernel/interfaces.h"
#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class IFocus;
struct TResSpec;

namespace Sorvex {

// {33760A78-FEEF-11D6-8AB6-000A27E132D0}: the icon service.
inline constexpr TGUID kIconServiceId = {
    0x33760A78, 0xFEEF, 0x11D6, {0x8A, 0xB6, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// {4BB9A73C-FEEF-11D6-93FA-000A27E132D0}: a multi-state icon model (an icon list; the state
// chooses the icon).
inline constexpr TGUID kMultiStateIconModel = {
    0x4BB9A73C, 0xFEEF, 0x11D6, {0x93, 0xFA, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// {4406A57F-FEEF-11D6-B988-000A27E132D0}: a single icon model (a PNG icon, else a plain one).
inline constexpr TGUID kSingleIconModel = {
    0x4406A57F, 0xFEEF, 0x11D6, {0xB9, 0x88, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// {626A2CAF-B85C-11D7-91D6-0003931BAB54}: the icon model's interface.
inline constexpr TGUID IID_ISorvexIconModel = {
    0x626A2CAF, 0xB85C, 0x11D7, {0x91, 0xD6, 0x00, 0x03, 0x93, 0x1B, 0xAB, 0x54}};
// {33760A79-FEEF-11D6-8AB6-000A27E132D0}: the icon service's interface.
inline constexpr TGUID IID_ISorvexIconService = {
    0x33760A79, 0xFEEF, 0x11D6, {0x8A, 0xB6, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};

class ISorvexIconModel : public IVLUnknown {
public:
    // The icon's size in points (16.16).
    virtual TPoint IconSize() = 0;
    // Draws the icon centred at the point; `state` chooses the look (active, or a state of a
    // multi-state model).
    virtual void DrawIcon(const TPoint& where, IFocus* focus, int32_t state) = 0;
    // Invalidates the icon's area centred at the point.
    virtual void InvalidateIcon(const TPoint& where, IFocus* focus) = 0;

protected:
    ~ISorvexIconModel() = default;
};

class ISorvexIconService : public IVLUnknown {
public:
    // A new icon model (one reference) of the kind from the resource, asked for `iid`; null
    // when the resource is missing or cannot be read.
    virtual IVLUnknown* CreateIconModel(const TGUID& kind, const TResSpec& resource,
                                        int32_t reserved, int32_t scale, const TGUID& iid) = 0;

protected:
    ~ISorvexIconService() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexIconModel>) {
    return IID_ISorvexIconModel;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexIconService>) {
    return IID_ISorvexIconService;
}

} // namespace Sorvex
