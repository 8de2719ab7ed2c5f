// XIconService: the icon service of the platform. It makes icon models from the PNG icon
// resources of a domain: 'PNGi' holds one PNG picture (the whole resource is the file), 'Ico#'
// a list of 'PNGi' numbers of the same domain (bytes 4-5 a signed 16-bit count n, then n
// signed 16-bit numbers; a number below 1 is an empty place). Every picture read is kept in a
// cache shared by all models, keyed by its resource; a model keeps its pictures alive by their
// reference counts even after the cache lets them go.
//
// The models: a single icon (`XPNGIconModel`, drawn dimmed from state 1) and a multi-state icon
// (`XPNGNIconModel`, the state picks the picture of the list). In a focus that is hit-testing a
// model draws its rectangle instead of the picture.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/kernel/resource_spec.h"
#include "ui/views/icon_interfaces.h"

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

class IFocus;

namespace Sorvex {
class IBitmap;
}

namespace Sorvex::Win {

constexpr uint32_t kResTypePNGIcon = ResType("PNGi");
constexpr uint32_t kResTypeIconList = ResType("Ico#");
// The opacity of a dimmed icon.
constexpr float kDimmedOpacity = 0.3f;
// The size a single icon model reports without a picture, in pixels.
constexpr int32_t kMissingIconSide = 10;
// The most places an icon list may name.
constexpr int16_t kLargestIconList = 256;
// Shape attribute of a bitmap drawn at a point.
constexpr uint16_t kShapeBitmapAtPoint = 0x8000;

// One picture read from a 'PNGi' resource: counted, the cache holds one reference.
class TIconPicture {
public:
    explicit TIconPicture(Sorvex::IBitmap* bitmap); // takes over the reference
    TIconPicture(const TIconPicture&) = delete;
    TIconPicture& operator=(const TIconPicture&) = delete;

    void AddRef() { ++refCount; }
    void Release();
    int32_t Width() const { return width; }
    int32_t Height() const { return height; }
    Sorvex::IBitmap* Bitmap() const { return bitmap; }

    // Draws the picture centred at the point, or into the rectangle, at the opacity; a null
    // focus throws 0x80041018.
    void DrawAt(const ::TPoint& where, IFocus* focus, float opacity);
    void DrawInRect(const ::TRect& rect, IFocus* focus, float opacity);
    // Has the display focus redraw the area the picture covers centred at the point.
    void InvalidateAt(const ::TPoint& where, IVLUnknown* focus);
    // The rectangle of the picture's pixel size centred at the point.
    ::TRect RectAt(const ::TPoint& where) const;

private:
    ~TIconPicture();
    int32_t refCount = 1;
    Sorvex::IBitmap* bitmap;
    int32_t width = 0;
    int32_t height = 0;
};

class XIconService final : public XBase<TInterfaceList<ISorvexIconService>> {
public:
    XIconService() = default;
    ~XIconService() override;

    IVLUnknown* CreateIconModel(const TGUID& kind, const TResSpec* picture, const TResSpec* skin,
                                int16_t options, const TGUID& iid) override;
    void ForgetDomain(CDomain* domain) override;

    // The cached picture of the 'PNGi' resource (one reference for the caller), read on a
    // miss; null when the resource is missing. Data that is no PNG throws the picture error.
    TIconPicture* AcquirePicture(const TResSpec& spec);
    // The pictures an 'Ico#' resource names (one reference each, null for an empty place);
    // false when the resource is missing or its count does not fit its bytes.
    bool AcquirePictureList(const TResSpec& spec, std::vector<TIconPicture*>* out);
    size_t CachedPictures() const { return cache.size(); }

private:
    using TKey = std::tuple<int16_t, uintptr_t, uintptr_t>; // number, file, domain
    std::map<TKey, TIconPicture*> cache;                    // one reference each
};

// A single picture.
class XPNGIconModel final : public XBase<TInterfaceList<ISorvexIconModel>> {
public:
    explicit XPNGIconModel(TIconPicture* picture); // takes over the reference (may be null)
    ~XPNGIconModel() override;

    void GetSize(::TPoint* out) override;
    void GetMetrics(float size[2], float insets[4], float margins[4]) override;
    void DrawInRect(const ::TRect* rect, IFocus* focus, int32_t state) override;
    void DrawAt(const ::TPoint* where, IFocus* focus, int32_t state) override;
    void InvalidateAt(const ::TPoint* where, IVLUnknown* focus) override;

private:
    TIconPicture* picture;
};

// A picture on a button face: the face shows while the button is on or pressed, and while it is
// lit under the mouse when the model has the hot look; an unavailable button's picture is
// dimmed and its face not shown. The face reaches kButtonIconInset points beyond the picture on
// every side, which the model reports as its insets.
constexpr int32_t kButtonIconInset = 3;

class XButtonIconModel final : public XBase<TInterfaceList<ISorvexIconModel>> {
public:
    XButtonIconModel(TIconPicture* picture, int16_t options); // takes over the reference
    ~XButtonIconModel() override;

    void GetSize(::TPoint* out) override;
    void GetMetrics(float size[2], float insets[4], float margins[4]) override;
    void DrawInRect(const ::TRect* rect, IFocus* focus, int32_t state) override;
    void DrawAt(const ::TPoint* where, IFocus* focus, int32_t state) override;
    void InvalidateAt(const ::TPoint* where, IVLUnknown* focus) override;

    // The face drawn for the state: 0 none, else the index of its grey in kGrayInks.
    int32_t FaceFor(int32_t state) const;
    bool HotLook() const { return (options & kButtonIconHotLook) != 0; }

private:
    void DrawFace(const ::TRect& face, IFocus* focus, int32_t state);
    TIconPicture* picture;
    int16_t options;
};

// A list of pictures: the state is the index of the one drawn.
class XPNGNIconModel : public XBase<TInterfaceList<ISorvexIconModel>> {
public:
    XPNGNIconModel(std::vector<TIconPicture*> pictures, int16_t options); // takes them over
    ~XPNGNIconModel() override;

    void GetSize(::TPoint* out) override;
    void GetMetrics(float size[2], float insets[4], float margins[4]) override;
    void DrawInRect(const ::TRect* rect, IFocus* focus, int32_t state) override;
    void DrawAt(const ::TPoint* where, IFocus* focus, int32_t state) override;
    void InvalidateAt(const ::TPoint* where, IVLUnknown* focus) override;

    size_t Places() const { return pictures.size(); }

protected:
    TIconPicture* PictureAt(int32_t index) const;
    std::vector<TIconPicture*> pictures; // null for an empty place
    int16_t width = 0;
    int16_t height = 0;
    int16_t options;
};

// The check icons of a tree list: two pictures per check value (the second pressed), picked
// by the state (value, kButtonIconPressed), dimmed when the state is unavailable.
// It keeps and sizes its list as the list model does; it has no hit-test form.
class XActaBoolIconModel final : public XPNGNIconModel {
public:
    explicit XActaBoolIconModel(std::vector<TIconPicture*> pictures) // takes them over
        : XPNGNIconModel(std::move(pictures), 0) {}

    void DrawInRect(const ::TRect* rect, IFocus* focus, int32_t state) override;
    void DrawAt(const ::TPoint* where, IFocus* focus, int32_t state) override;
    void InvalidateAt(const ::TPoint*, IVLUnknown*) override {}

    // The place of the list drawn for the state.
    static size_t PlaceFor(int32_t state);
};

} // namespace Sorvex::Win
