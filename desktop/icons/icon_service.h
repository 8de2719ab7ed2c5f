// XIconService: the icon service of the platform. It makes icon models from the PNG icon
// resources of a domain: 'PNGi' holds one PNG picture (the whole resource is the file), 'Ico#'
// a list of 'PNGi' numbers of the same domain (bytes 4-5 a signed 16-bit count n, then n
// signed 16-bit numbers; a number below 1 is an empty place). Every picture read is kept in a
// cache shared by all models, keyed by its resource; a model keeps its pictures alive by their
// reference counts even after the cache lets them go.
//
// The models: a single icon (`XPNGIconModel`, drawn dimmed from state 1), a multi-state icon
// (`XPNGNIconModel`, the state picks the picture of the list), and icons on a button frame
// (`XPNGIconButtonModel`, `XPNGMultiIconButtonModel`). In a focus that is hit-testing a model
// draws its rectangle instead of the picture.
//
// A button skin ('WBuM') is the frame drawn behind an icon button: the sizes of icon it suits
// (bytes 0-3: smallest and largest width, smallest and largest height), a signed 16-bit count n
// at bytes 4-5, then n entries of 8 bytes, one per drawing state of the button: the 'PNGi' of
// the frame picture (16 bits; -1: the state has no entry, 0: no picture), the icon's offsets on
// that picture, the push-button state of the themed frame (1 normal, 2 hot, 3 pressed, 4
// disabled, 5 default, above 5 hot and pressed; below 1 no frame), the icon's offsets on the
// themed frame, and the index of the icon in an image set (negative: none).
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
constexpr uint32_t kResTypeButtonSkin = ResType("WBuM");
// The program's own skin, for buttons no other skin suits.
constexpr int16_t kDefaultButtonSkin = 1700;
// The most state entries a skin may hold.
constexpr int16_t kLargestSkin = 256;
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

class XIconService;

// One state of a button skin.
struct TSkinEntry {
    int16_t frame = -1; // 'PNGi' number; -1 no entry, 0 no picture
    int8_t frameX = 0;  // the icon's offset on the frame picture, in pixels
    int8_t frameY = 0;
    int8_t themeState = 0; // push-button state of the themed frame; below 1 no frame
    int8_t themedX = 0;    // the icon's offset on the themed frame
    int8_t themedY = 0;
    int8_t setIndex = -1;            // the icon's picture in an image set; negative none
    TIconPicture* picture = nullptr; // the frame picture, once loaded
};

// A button skin read from its 'WBuM' resource: counted. A resource whose count does not fit its
// bytes throws kStatusBadParameter.
class TButtonSkin {
public:
    static TButtonSkin* Read(const TResSpec& spec); // null when the resource is missing
    TButtonSkin(const TButtonSkin&) = delete;
    TButtonSkin& operator=(const TButtonSkin&) = delete;

    void AddRef() { ++refCount; }
    void Release();
    const TResSpec& Spec() const { return spec; }
    // The entry of a drawing state (with 0x10 only the bits 0x13 count); null for none.
    const TSkinEntry* EntryFor(int32_t state) const;
    size_t Entries() const { return entries.size(); }
    // How well the skin suits an icon of the size: lower is better, negative not at all.
    int32_t Score(int32_t w, int32_t h) const;
    // Reads the frame pictures from the skin's own domain (once); the first gives the size.
    void LoadPictures(XIconService* service);
    bool HasSize() const { return width > 0; }
    int32_t Width() const { return width; }
    int32_t Height() const { return height; }

    // The frame pictures at the point and the icon moved by the entry's offsets; a disabled
    // button's frame and icon are dimmed.
    void DrawPlain(const ::TPoint& where, const TSkinEntry& entry, bool disabled,
                   TIconPicture* icon, IFocus* focus) const;
    // The push-button frame around content of the size centred at the point, then the icon
    // moved by the entry's themed offsets. The focus must draw through a device context.
    void DrawThemed(const ::TPoint& where, int32_t w, int32_t h, const TSkinEntry& entry,
                    bool disabled, TIconPicture* icon, IFocus* focus) const;
    // The size of a push button around content of the size, in pixels.
    static void ThemedFrameSize(int32_t w, int32_t h, int32_t* outW, int32_t* outH);

private:
    TButtonSkin() = default;
    ~TButtonSkin();
    int32_t refCount = 1;
    TResSpec spec;
    uint8_t smallestW = 0, largestW = 0, smallestH = 0, largestH = 0;
    std::vector<TSkinEntry> entries;
    bool loaded = false;
    int16_t width = 0;
    int16_t height = 0;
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

    // The skin of the resource (one reference, pictures loaded): from the list when the
    // resource names a domain, else read anew; null when it is missing.
    TButtonSkin* SkinForResource(const TResSpec& spec);
    // The skin of the list that suits an icon of the size best (one reference, pictures
    // loaded); null when none does.
    TButtonSkin* SkinForSize(int32_t w, int32_t h);
    // The skin of a button model: the given one, else the one for the size, else the program's
    // skin 1700; without any, 0x80041018.
    TButtonSkin* SkinForButton(const TResSpec* given, int32_t w, int32_t h);
    // The skins of every domain's 'WBuM' resources (read on first need).
    const std::vector<TButtonSkin*>& Skins();

private:
    void ReadSkins();
    std::vector<TButtonSkin*> skins; // one reference each
    bool skinsRead = false;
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

// A picture on a button frame: the state picks the skin's entry (none: nothing drawn); with
// kButtonIconThemed the frame is a push button in the entry's state, else the skin's frame
// pictures. Bit 0x10 of the state dims the button.
class XPNGIconButtonModel final : public XBase<TInterfaceList<ISorvexIconModel>> {
public:
    // Takes over the references of both.
    XPNGIconButtonModel(TIconPicture* picture, TButtonSkin* skin, int16_t options);
    ~XPNGIconButtonModel() override;

    void GetSize(::TPoint* out) override;
    void GetMetrics(float size[2], float insets[4], float margins[4]) override;
    void DrawInRect(const ::TRect* rect, IFocus* focus, int32_t state) override;
    void DrawAt(const ::TPoint* where, IFocus* focus, int32_t state) override;
    void InvalidateAt(const ::TPoint*, IVLUnknown*) override {}

    bool Themed() const { return (options & kButtonIconThemed) != 0; }
    TButtonSkin* Skin() const { return skin; }

private:
    void SizeInPixels(int32_t* w, int32_t* h) const;
    TIconPicture* picture;
    TButtonSkin* skin;
    int16_t options;
};

// An image set on a button frame: the skin's entry of the state picks the picture of the set.
class XPNGMultiIconButtonModel final : public XPNGNIconModel {
public:
    // Takes over the pictures and the skin's reference.
    XPNGMultiIconButtonModel(std::vector<TIconPicture*> pictures, TButtonSkin* skin,
                             int16_t options);
    ~XPNGMultiIconButtonModel() override;

    void GetSize(::TPoint* out) override;
    void GetMetrics(float size[2], float insets[4], float margins[4]) override;
    void DrawInRect(const ::TRect* rect, IFocus* focus, int32_t state) override;
    void DrawAt(const ::TPoint* where, IFocus* focus, int32_t state) override;
    void InvalidateAt(const ::TPoint*, IVLUnknown*) override {}

private:
    TIconPicture* SetPicture(const TSkinEntry& entry) const;
    TButtonSkin* skin;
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
