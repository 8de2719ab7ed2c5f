// Icons drawn from resources: the icon service makes icon models from the PNG icon resources
// of a domain ('PNGi' one picture, 'Ico#' a list of picture numbers); a model draws its icon
// in a rectangle or centred at a point of a focus and invalidates the icon's area there. The
// platform layer provides the service; the views and the drawing tools use it.
#pragma once

#include "core/kernel/interfaces.h"
#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CDomain;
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
// {5857DD9A-FEEF-11D6-9D9A-000A27E132D0}: a button icon model (a PNG icon on a button frame
// whose look the state word picks from a button skin).
inline constexpr TGUID kButtonIconModel = {
    0x5857DD9A, 0xFEEF, 0x11D6, {0x9D, 0x9A, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// {6894EA16-FEEF-11D6-9A38-000A27E132D0}: a multi-icon button model (an icon list on a button
// frame; the frame's state entry chooses the icon).
inline constexpr TGUID kMultiIconButtonModel = {
    0x6894EA16, 0xFEEF, 0x11D6, {0x9A, 0x38, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// {AA0BADCC-AD2E-11D7-AFEF-0003931BAB54}: the check icons of a tree list (an icon list of two
// pictures per check value, the second pressed); a single icon where there is no list.
inline constexpr TGUID kBoolIconModel = {
    0xAA0BADCC, 0xAD2E, 0x11D7, {0xAF, 0xEF, 0x00, 0x03, 0x93, 0x1B, 0xAB, 0x54}};
// {626A2CAF-B85C-11D7-91D6-0003931BAB54}: the icon model's interface.
inline constexpr TGUID IID_ISorvexIconModel = {
    0x626A2CAF, 0xB85C, 0x11D7, {0x91, 0xD6, 0x00, 0x03, 0x93, 0x1B, 0xAB, 0x54}};
// {3B125800-FEEF-11D6-992F-000A27E132D0}: the icon service's interface.
inline constexpr TGUID IID_ISorvexIconService = {
    0x3B125800, 0xFEEF, 0x11D6, {0x99, 0x2F, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};

// {32BB3BA8-5A56-475F-8684-86178455D1E0}: the file-icon service, which makes the icon models of
// files and folders.
inline constexpr TGUID kFinderIconServiceId = {
    0x32BB3BA8, 0x5A56, 0x475F, {0x86, 0x84, 0x86, 0x17, 0x84, 0x55, 0xD1, 0xE0}};
// {3B0E4D60-D583-4A51-8192-7973BBF24F10}
inline constexpr TGUID IID_IFinderIconService = {
    0x3B0E4D60, 0xD583, 0x4A51, {0x81, 0x92, 0x79, 0x73, 0xBB, 0xF2, 0x4F, 0x10}};
// {AB011D0D-2112-4B59-B807-CA8B30F943A8}
inline constexpr TGUID IID_IFinderIconAccess = {
    0xAB011D0D, 0x2112, 0x4B59, {0xB8, 0x07, 0xCA, 0x8B, 0x30, 0xF9, 0x43, 0xA8}};

// Drawing states of a single icon model: 0 draws at full opacity, any state from 1 dimmed.
constexpr int32_t kIconStateNormal = 0;
constexpr int32_t kIconStateDimmed = 1;
// The state word of a check icon: the check value (0 off, 1 on, 2 mixed) and the button icon
// model's pressed and unavailable (dimmed) bits below.
constexpr int32_t kBoolIconValueMask = 0x0003;
// The state word of a button icon model: on, lit (under the mouse), pressed, unavailable.
constexpr int32_t kButtonIconOn = 0x0001;
constexpr int32_t kButtonIconLit = 0x0004;
constexpr int32_t kButtonIconPressed = 0x0008;
constexpr int32_t kButtonIconUnavailable = 0x0010;
// The option of a button icon model that draws its frame as a push button (lit under the
// mouse, sunken while pressed) instead of the skin's frame pictures.
constexpr int16_t kButtonIconThemed = 0x0100;

class ISorvexIconModel : public IVLUnknown {
public:
    // The icon's size in points (16.16).
    virtual void GetSize(::TPoint* out) = 0;
    // The size as floats; the insets and margins (zero unless the model has a frame). Each
    // output may be null.
    virtual void GetMetrics(float size[2], float insets[4], float margins[4]) = 0;
    // Draws the icon into the rectangle, or centred at the point; `state` chooses the look
    // (the opacity of a single icon, the picture of a multi-state one).
    virtual void DrawInRect(const ::TRect* rect, IFocus* focus, int32_t state) = 0;
    virtual void DrawAt(const ::TPoint* where, IFocus* focus, int32_t state) = 0;
    // Makes a display focus redraw the area the icon would cover at the point.
    virtual void InvalidateAt(const ::TPoint* where, IVLUnknown* focus) = 0;

protected:
    ~ISorvexIconModel() = default;
};

class ISorvexIconService : public IVLUnknown {
public:
    // A new icon model (one reference) of the kind from the picture resource, asked for `iid`;
    // null when the resource is missing or the kind unknown. `skin` names the frame of a button
    // model (null: none) and `options` its drawing options.
    virtual IVLUnknown* CreateIconModel(const TGUID& kind, const TResSpec* picture,
                                        const TResSpec* skin, int16_t options,
                                        const TGUID& iid) = 0;
    // Drops the cached pictures of the domain (its resources go away).
    virtual void ForgetDomain(CDomain* domain) = 0;

protected:
    ~ISorvexIconService() = default;
};

// The icons of files and folders. A file's icon model takes its picture only when it is drawn,
// at the size it is drawn at, and again once its file has become available.
class IFinderIconService : public IVLUnknown {
public:
    // A new icon model of the file reference (IFileReference; null: 0x80041018, another object:
    // the missing-interface error), answered as `iid` with a reference; null for a size of 0 or
    // less.
    virtual IVLUnknown* AcquireFileIcon(IVLUnknown* file, int32_t reserved, int32_t size,
                                        const TGUID& iid) = 0;
    // Writes at most `max` of the icon sizes to be had (pixels) and answers how many.
    virtual int32_t GetIconSizes(int32_t* out, int32_t max) = 0;

protected:
    ~IFinderIconService() = default;
};

class IFinderIconAccess : public IVLUnknown {
public:
    // Takes the icon again when its file has become available since it was taken; whether the
    // icon changed.
    virtual bool Refresh() = 0;

protected:
    ~IFinderIconAccess() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexIconModel>) {
    return IID_ISorvexIconModel;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexIconService>) {
    return IID_ISorvexIconService;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IFinderIconService>) {
    return IID_IFinderIconService;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IFinderIconAccess>) {
    return IID_IFinderIconAccess;
}

} // namespace Sorvex
