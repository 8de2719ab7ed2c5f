/*
 * Turns icon resources into shapes and pictures and draws them. SetIcon reads an icon's size and
 * rules; a state then picks a rule, whose last entry names the image, colour table, variant and
 * device. Shape follows it to a bitmap with a colour set, while Draw follows it to a 32-bit
 * picture placed on whole device pixels. What the lookups make is cached until FreeCaches, and the
 * generation of the shared system colours tells when a result is stale. TrackPress hands Draw to
 * the press tracking to show the inside and outside looks.
 */
#include "ui/icons/icon.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/temp_ref.h"
#include "core/services/startup_actions.h"
#include "core/strings/str.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/memory_bitmap.h"
#include "graphics/values/ink.h"
#include "host/window/painting/classic_painter.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/mouse/press_tracking.h"
#include "ui/views/view.h"

#include <algorithm>
#include <cstring>

namespace {

// The key colour marks transparent pixels. It is compared with the high byte of each 16-bit
// component, so a red from 0xBB00 to 0xBBFF matches.
constexpr uint8_t kIconKeyRed = 0xBB;
constexpr uint8_t kIconKeyGreen = 0xBB;
constexpr uint8_t kIconKeyBlue = 0xFF;
constexpr int32_t kIconLightLuminance = 128;
constexpr uint8_t kIconOpaque = 0xFF;
constexpr int kIconHighlightEntry = 11; // COLOR_BTNHIGHLIGHT
constexpr int kIconShadowEntry = 10;    // COLOR_BTNSHADOW

// The system colours follow the display from start-up on, and the tables go at shut-down.
class TIconColorsAction final : public Sorvex::TStartupAction {
public:
    bool DoStartup() override {
        TIcon::UpdateSystemColors();
        MoveToShutdown();
        return true;
    }
    bool DoShutdown(bool) override {
        // Asked before the maps are freed, since the answer tells whether there was anything to
        // free.
        const bool any = TIconSystemColors::Shared().LoadedMaps() != 0;
        TIconSystemColors::Shared().FreeColorMaps();
        RemoveFromList();
        return any;
    }
};
TIconColorsAction sIconColorsAction;

// A file in the spec wins over its domain. A missing resource and one of zero length both give an
// empty vector; a read that comes up short throws, so callers never see a half-filled buffer.
std::vector<uint8_t> IconResourceBytes(uint32_t type, const TResSpec& spec) {
    const RItem item =
        spec.file ? RItem(type, spec.id, spec.file) : RItem(type, spec.id, spec.domain);
    if (item.IsEmpty()) return {};
    const int32_t size = std::max(item.Size(), 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (size && item.Record()->Read(0, bytes.data(), size) != size) ThrowError(kStatusDamagedIcon);
    return bytes;
}

// Joins two bytes, low byte first: 0x34 0x12 gives 0x1234. There is no range check here, so at + 1
// must lie inside the data.
int16_t IconWord(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int16_t>(b[at] | (b[at + 1] << 8));
}

// The header of a pixel image, checked against the resource's bytes.
struct TIconImage {
    std::vector<uint8_t> bytes;
    TIconImageHeader header;
    // The colours follow the header as records of a fixed size, with red, green and blue as words
    // at offsets 0, 2 and 4. The index must be below the header's colour count.
    TIconColor Color(int i) const {
        const size_t at = kIconImageHeaderSize + kIconImageColorSize * static_cast<size_t>(i);
        return TIconColor{static_cast<uint16_t>(IconWord(bytes, at)),
                          static_cast<uint16_t>(IconWord(bytes, at + 2)),
                          static_cast<uint16_t>(IconWord(bytes, at + 4))};
    }
};

// Reads the image; false when it is missing. Sizes or counts beyond the data throw.
bool ReadIconImage(const TResSpec& spec, TIconImage* out) {
    out->bytes = IconResourceBytes(kResTypeColourIcon, spec);
    if (out->bytes.empty()) return false;
    ReadIconImageHeader(out->bytes, &out->header);
    return true;
}

bool IsIconKeyColor(const TIconColor& c) {
    return (c.red >> 8) == kIconKeyRed && (c.green >> 8) == kIconKeyGreen &&
           (c.blue >> 8) == kIconKeyBlue;
}

int32_t IconLuminance(const TIconColor& c) {
    // The weights add up to 64, so the shift by 6 gives a weighted mean from 0 to 255. Full green
    // gives 37 * 255 >> 6 = 147, which counts as light against the limit of 128; full red gives 75
    // and counts as dark.
    return (19 * (c.red >> 8) + 37 * (c.green >> 8) + 8 * (c.blue >> 8)) >> 6;
}

bool IsIconWhite(const TIconColor& c) {
    return c.red == 0xFFFF && c.green == 0xFFFF && c.blue == 0xFFFF;
}

int32_t IconPixels(Fixed value) {
    // Rounds 16.16 points to the nearest whole number, halves upward: 16.5 is 0x108000, and adding
    // 0x8000 gives 0x110000, so 17.
    return (value + kFixedOne / 2) >> 16;
}

void PutIconPixel(uint8_t* at, const TIconColor& c) {
    at[0] = static_cast<uint8_t>(c.red >> 8);
    at[1] = static_cast<uint8_t>(c.green >> 8);
    at[2] = static_cast<uint8_t>(c.blue >> 8);
    at[3] = kIconOpaque;
}

// A bitmap shape with a copy of the pixels of its own, so that it may outlive the icon.
RShape OwnBitmapShape(TBitmap geometry, const void* pixels, size_t bytes) {
    // The pixel pointer and its ownership flag are cleared before the shape copies the geometry,
    // so the shape never refers to the source's pixels. It owns pixels once a copy has been made
    // below; without pixels to copy it has none.
    geometry.pixels = nullptr;
    geometry.ownsPixels = 0;
    RShape shape(&geometry, kShapeCopy); // the shape counts the colour set itself
    TBitmap* own = shape.GetBitmap();
    if (own && pixels && bytes) {
        own->pixels = SiMalloc(static_cast<uint32_t>(bytes));
        std::memcpy(own->pixels, pixels, bytes);
        own->ownsPixels = 1;
    }
    return shape;
}

// Whether the focus is running a hit test.
bool IconHitTesting(IFocus* focus) {
    TempRef<Sorvex::IFocusHitTest> hits(
        static_cast<Sorvex::IFocusHitTest*>(focus->AcquireInterface(Sorvex::kIID_IFocusHitTest)));
    // A focus that lacks the interface counts as not hit testing.
    return hits && hits->IsHitTesting();
}

} // namespace

// ---- the icon ----

TIcon::TIcon(const TResSpec* s) {
    SetIcon(s);
}

TIcon::TIcon(int16_t id, CDomain* domain) {
    TResSpec s;
    s.id = id;
    s.domain = domain;
    SetIcon(&s);
}

TIcon::~TIcon() {
    FreeCaches();
}

void TIcon::FreeCaches() {
    bits.clear();
    colorSets.clear();
    shapes.clear();
    // The pictures are counted by hand, so their references must be dropped before the entries
    // that hold them go.
    for (auto& info : bitmapInfos)
        if (info->picture) info->picture->Release();
    bitmapInfos.clear();
}

void TIcon::SetIcon(const TResSpec* s) {
    // The caches belong to the old resource and are keyed by ids alone, so they must go before the
    // spec changes; otherwise an equal id in another file would find the old image.
    FreeCaches();
    item = RItem();
    rules.clear();
    spec = TResSpec();
    width = height = 0;
    if (!s || s->id == 0) return;
    spec = *s;
    // A resource that cannot be found keeps this size, so the icon still takes up room though it
    // draws nothing. An id of 0 leaves the size at zero.
    width = height = IntToFixed(kMissingIconResourceSide);
    item = spec.file ? RItem(kResTypeIcon, spec.id, spec.file)
                     : RItem(kResTypeIcon, spec.id, spec.domain);
    if (item.IsEmpty()) return;
    rules = IconResourceBytes(kResTypeIcon, spec);
    if (rules.size() < kIconHeaderSize) {
        // The item is emptied before the throw, so a damaged icon later acts like a missing one:
        // LookupRules answers false instead of reading a short header.
        item = RItem();
        rules.clear();
        ThrowError(kStatusDamagedIcon);
    }
    // The size is stored as one byte each way, in whole points: 32 becomes 0x200000 in 16.16.
    width = IntToFixed(rules[2]);
    height = IntToFixed(rules[3]);
}

TResSpec* TIcon::ResAccess(TResSpec* out) const {
    if (out) *out = spec;
    return out;
}

// Images live in the same file or domain as the icon resource and differ just in their id.
TResSpec TIcon::Sibling(int16_t id) const {
    TResSpec s = spec;
    s.id = id;
    return s;
}

int32_t TIcon::PixelWidth() const {
    return IconPixels(width);
}

int32_t TIcon::PixelHeight() const {
    return IconPixels(height);
}

void TIcon::UpdateSystemColors() {
    TIconSystemColors::Shared().UpdateSystemColors(&GetSysColor);
}

// ---- lookups ----

bool TIcon::LookupRules(int state, TIconRules* out) {
    if (item.IsEmpty()) return false;
    return FindIconRule(rules, state, out);
}

// The result belongs to the icon and stays valid until FreeCaches; the entries are allocated one
// by one, so a growing list does not move them. A missing image is not remembered and is looked
// for again at the next call.
TIconBits* TIcon::LookupBits(int16_t id, uint8_t variant, bool) {
    for (auto& b : bits)
        if (b->id == id && b->variant == variant) return b.get();
    TIconImage image;
    if (!ReadIconImage(Sibling(id), &image)) return nullptr;
    auto entry = std::make_unique<TIconBits>();
    entry->id = id;
    entry->variant = variant;
    entry->rowBytes = image.header.rowBytes;
    entry->rows = image.header.rows;
    entry->depth = static_cast<uint8_t>(image.header.depth);
    const auto begin = image.bytes.begin() + static_cast<std::ptrdiff_t>(image.header.pixelsAt);
    entry->pixels.assign(begin, begin + size_t(image.header.rows) * size_t(image.header.rowBytes));
    bits.push_back(std::move(entry));
    return bits.back().get();
}

TIconColorSet* TIcon::LookupColorSet(int16_t key, int16_t tableId) {
    for (auto& c : colorSets)
        if (c->key == key && c->tableId == tableId) return c.get();
    TIconImage image;
    // The low 15 bits of the key are the image's id: key 0x8080 reads image 0x80, while the whole
    // key, bit 15 included, identifies the cached colour set.
    if (!ReadIconImage(Sibling(static_cast<int16_t>(key & 0x7FFF)), &image)) return nullptr;
    std::vector<TIconColor> palette(static_cast<size_t>(image.header.colors));
    for (int i = 0; i < image.header.colors; ++i)
        palette[size_t(i)] = image.Color(i);
    // Converts the palette in place, so the colour set built below holds the mapped colours and
    // not the stored ones.
    TIconSystemColors::Shared().MapColors(palette.data(), image.header.colors, tableId,
                                          (static_cast<uint16_t>(key) & kIconStateHighlighted),
                                          spec);
    // An image without colours still gets one entry, so the colour set is never made from an empty
    // array.
    std::vector<TSetColor> set(std::max<size_t>(palette.size(), 1));
    for (size_t i = 0; i < palette.size(); ++i)
        set[i] = TSetColor{palette[i].red, palette[i].green, palette[i].blue, 0};
    auto entry = std::make_unique<TIconColorSet>();
    entry->key = key;
    entry->tableId = tableId;
    entry->colors = RColorSet(kColorSpaceRGB, static_cast<int16_t>(set.size()), set.data());
    colorSets.push_back(std::move(entry));
    return colorSets.back().get();
}

TIconShape* TIcon::LookupShape(TDeviceSpec device, uint16_t variant, int16_t key, int16_t tableId) {
    for (auto& s : shapes)
        if (s->device == static_cast<int16_t>(device.selector) && s->key == key &&
            s->tableId == tableId)
            return s.get();
    TIconBits* image = LookupBits(static_cast<int16_t>(key & 0x7FFF), uint8_t(variant));
    if (!image) return nullptr;
    const int32_t w = PixelWidth();
    const int32_t h = PixelHeight();
    // The shape is drawn from the rows as they are: they must cover the icon.
    if (image->rows < h || int64_t(image->rowBytes) * 8 < int64_t(w) * image->depth)
        ThrowError(kStatusDamagedIcon);
    TBitmap geometry{};
    geometry.width = w;
    geometry.height = h;
    geometry.rowBytes = image->rowBytes;
    geometry.depth = image->depth;
    // The first row of the data is the bottom of the icon; Picture turns the rows over for the
    // same reason.
    geometry.bottomUp = 1;
    geometry.size = TPoint(IntToFixed(w), IntToFixed(h));
    RColorSet colors;
    // A variant without colours, or an image whose set cannot be found, leaves the geometry
    // without a colour set.
    if (!(variant & kIconVariantNoColors)) {
        if (TIconColorSet* set = LookupColorSet(key, tableId)) {
            colors = set->colors;
            geometry.colorKind = kColorFromSet;
            geometry.colors = colors.Record();
        }
    }
    auto entry = std::make_unique<TIconShape>();
    entry->device = static_cast<int16_t>(device.selector);
    entry->key = key;
    entry->tableId = tableId;
    entry->shape =
        OwnBitmapShape(geometry, image->pixels.data(), size_t(h) * size_t(image->rowBytes));
    if (flags & kIconShapeAttribute)
        entry->shape.SetAttributes(entry->shape.Attributes() | kIconShapeMarked);
    // The high four bits of the flags record the colour generation the shapes were made in, and
    // the low four keep their settings: 0x03 with generation 2 becomes 0x23. Shape compares this
    // before it uses the caches.
    flags = static_cast<uint8_t>((flags & 0x0F) | (TIconSystemColors::Shared().Generation() << 4));
    shapes.push_back(std::move(entry));
    return shapes.back().get();
}

TIconBITMAPINFO* TIcon::LookupBITMAPINFO(int bitsId, int tableId, bool dimMask) {
    for (auto& info : bitmapInfos)
        if (info->bitsId == bitsId && info->tableId == tableId && info->dimMask == dimMask)
            return info.get();
    TIconImage image;
    if (!ReadIconImage(Sibling(static_cast<int16_t>(bitsId & 0x7FFF)), &image)) return nullptr;
    auto info = std::make_unique<TIconBITMAPINFO>();
    info->bitsId = static_cast<int16_t>(bitsId);
    info->tableId = static_cast<int16_t>(tableId);
    info->dimMask = dimMask;
    info->palette.resize(static_cast<size_t>(image.header.colors));
    for (int i = 0; i < image.header.colors; ++i)
        info->palette[size_t(i)] = image.Color(i);
    // The key colour is known by the stored colours, before their conversion.
    std::vector<bool> key(info->palette.size());
    bool anyKey = false;
    for (size_t i = 0; i < key.size(); ++i)
        anyKey |= key[i] = IsIconKeyColor(info->palette[i]);
    const uint16_t mapped = TIconSystemColors::Shared().MapColors(
        info->palette.data(), image.header.colors, static_cast<int16_t>(tableId),
        static_cast<int16_t>(bitsId) < 0, spec);
    // Kept because Picture and Draw read the dimmed bit from it later.
    info->mapping = static_cast<uint8_t>(mapped);
    const bool dim = dimMask || (mapped & kIconMapDimmed);
    // Just an image that contains the key colour gets a mask. With a dimmed look, its light
    // colours turn transparent too: a mapped grey of 200 in each component has luminance 200,
    // above 128. Without the key colour the mask stays empty, which Picture takes as no
    // transparency.
    if (anyKey) {
        info->transparent.resize(key.size());
        for (size_t i = 0; i < key.size(); ++i)
            info->transparent[i] =
                key[i] || (dim && IconLuminance(info->palette[i]) > kIconLightLuminance);
    }
    // The newest entry goes to the front, where the next search begins.
    bitmapInfos.insert(bitmapInfos.begin(), std::move(info));
    return bitmapInfos.front().get();
}

// ---- pictures ----

Sorvex::IBitmap* TIcon::Picture(TIconBITMAPINFO* info, TIconBits* image) {
    const TIconSystemColors& system = TIconSystemColors::Shared();
    // The embossed look is made of the system colours of its time; the palette stays.
    if (info->picture && info->generation == system.Generation()) return info->picture;
    // The old picture is dropped and the field cleared first, so a throw further down leaves no
    // pointer to a released picture.
    if (info->picture) info->picture->Release();
    info->picture = nullptr;
    const int32_t w = PixelWidth();
    const int32_t h = PixelHeight();
    if (w <= 0 || h <= 0) return nullptr;
    // Guards the pixel loops below against reading past the data. A 32-pixel row at 4 bits needs
    // 128 bits, so 16 bytes a row pass and 15 throw.
    if (image->rows < h || int64_t(image->rowBytes) * 8 < int64_t(w) * image->depth)
        ThrowError(kStatusDamagedIcon);
    const bool dimmed = (info->mapping & kIconMapDimmed) != 0;
    const int32_t side = dimmed ? 1 : 0; // the dimmed look reaches a pixel right and down
    const size_t colors = info->palette.size();
    auto clear = [&](uint32_t index) {
        if (index >= colors) return true; // an index without a colour draws nothing
        return !info->transparent.empty() && info->transparent[index];
    };
    TempRef<Sorvex::XMemoryBitmap> bitmap;
    bitmap.Attach(new Sorvex::XMemoryBitmap());
    CStr code("rgba");
    Sorvex::TPixelFormat format{Sorvex::kBitmapRGB, 1, 8, 32, &code};
    // A dimmed 32 by 32 icon gets a 33 by 33 buffer; the pass shifted by one pixel then ends at
    // column and row 32, still inside it.
    const int32_t pw = w + side;
    const int32_t ph = h + side;
    auto* out = static_cast<uint8_t*>(bitmap->Allocate(pw, ph, &format, pw * 4));
    // Pixels that no pass touches keep alpha 0 and stay transparent; PutIconPixel writes full
    // alpha.
    std::memset(out, 0, size_t(pw) * size_t(ph) * 4);
    // Draws the image at (dx, dy): in its colours, or each dark pixel in one colour.
    auto pass = [&](int32_t dx, int32_t dy, const TIconColor* one) {
        for (int32_t y = 0; y < h; ++y) {
            // A positive height: the first row of the data is the picture's bottom.
            const uint8_t* row = image->pixels.data() + size_t(h - 1 - y) * image->rowBytes;
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t index = IconPixelIndex(row, x, image->depth);
                if (clear(index)) continue;
                // A one-colour pass skips the light pixels, so just the dark parts of the image
                // leave a mark.
                if (one && IconLuminance(info->palette[index]) > kIconLightLuminance) continue;
                PutIconPixel(out + (size_t(y + dy) * pw + size_t(x + dx)) * 4,
                             one ? *one : info->palette[index]);
            }
        }
    };
    if (!dimmed) {
        pass(0, 0, nullptr);
    } else {
        // Embossed: the dark parts in the light edge colour a pixel down and right, and over
        // them in the shadow colour. Without a mask, a white edge colour leaves no mark.
        const TIconColor& light = system.Color(kIconHighlightEntry);
        const TIconColor& shade = system.Color(kIconShadowEntry);
        const bool masked = !info->transparent.empty();
        // The order matters: a dark pixel at (4, 4) first marks (5, 5) light, then (4, 4) in
        // shadow. Inside a solid dark area the second pass covers the first, which leaves a light
        // rim at the right and bottom.
        if (masked || !IsIconWhite(light)) pass(1, 1, &light);
        if (masked || !IsIconWhite(shade)) pass(0, 0, &shade);
    }
    // The entry keeps this interface reference after the temporary one ends. Callers borrow the
    // picture and must not release it.
    info->picture = static_cast<Sorvex::IBitmap*>(bitmap->AcquireInterface(Sorvex::IID_IBitmap));
    info->generation = system.Generation();
    return info->picture;
}

// ---- shapes and drawing ----

RShape TIcon::Shape(const TPoint& topLeft, int16_t state, int16_t) {
    TIconRules rule;
    if (!LookupRules(state, &rule) || rule.count == 0) return RShape();
    // The bitmap infos are not cleared here, because Picture checks the generation of each one
    // itself.
    if ((flags >> 4) != TIconSystemColors::Shared().Generation()) {
        // The colour sets and shapes were made of other system colours.
        colorSets.clear();
        shapes.clear();
    }
    const TIconRuleEntry& entry = rule.Last();
    // The highlight may come from the state or from the rule's own bits id; joined in one key,
    // either one selects the highlighted colours.
    const int16_t key =
        static_cast<int16_t>((static_cast<uint16_t>(state) & kIconStateHighlighted) |
                             static_cast<uint16_t>(entry.bitsId));
    TIconShape* made = LookupShape(TDeviceSpec{static_cast<uint16_t>(entry.device), 0},
                                   static_cast<uint16_t>(entry.variant), key, entry.colorTable);
    if (!made) return RShape();
    // A shape of its own for the caller: it is moved and may be kept.
    TBitmap geometry = *made->shape.GetBitmap();
    geometry.position = topLeft;
    RShape shape = OwnBitmapShape(geometry, geometry.pixels,
                                  size_t(geometry.height) * size_t(geometry.rowBytes));
    shape.SetAttributes(made->shape.Attributes());
    if (flags & (kIconMirrorVertical | kIconMirrorHorizontal)) {
        shape.SetAttributes(shape.Attributes() | kIconShapeMirrored);
        RTransform transform;
        // Mirroring about the icon's centre keeps it in its rectangle: with the left edge at 10
        // and a width of 32, the centre is 26, and the edge at 10 lands on 42.
        const TPoint centre(topLeft.x + width / 2, topLeft.y + height / 2);
        transform.Scale((flags & kIconMirrorHorizontal) ? -kFixedOne : kFixedOne,
                        (flags & kIconMirrorVertical) ? -kFixedOne : kFixedOne, &centre);
        shape.SetTransform(transform.Record());
    }
    return shape;
}

void TIcon::Draw(const TPoint& topLeft, IFocus* focus, int16_t state, int16_t extra) {
    if (focus && (focus->GetFlags() & kFocusNoIcons)) return;
    if (focus && IconHitTesting(focus)) {
        // The back end never hits a bitmap: the icon stands as the rectangle it covers.
        RShape shape = Shape(topLeft, state, extra);
        // A state without a usable rule gives an empty shape, so the icon cannot be hit there.
        if (shape.Type() == kShapeEmpty) return;
        TRect bounds;
        shape.Bounds(&bounds, nullptr);
        RShape area(kShapeRect, &bounds, kShapeCopy);
        area.SetFill(kFillPaint);
        focus->DrawShape(area);
        return;
    }
    if (!focus) ThrowError(kStatusMissing);
    TempRef<Sorvex::IDisplayFocus> display(
        static_cast<Sorvex::IDisplayFocus*>(focus->AcquireInterface(Sorvex::kIID_IDisplayFocus)));
    if (!display) ThrowMissingInterface(Sorvex::kIID_IDisplayFocus);
    TIconRules rule;
    if (!LookupRules(state, &rule) || rule.count == 0) return;
    const TIconRuleEntry& entry = rule.Last();
    // A missing image gives null and nothing is drawn, whereas a damaged one throws.
    TIconBITMAPINFO* info = LookupBITMAPINFO(entry.bitsId, entry.colorTable, false);
    if (!info) return;
    // Bit 15 of the bits id asks for the highlighted colours; the image is the same.
    TIconBits* image =
        LookupBits(static_cast<int16_t>(entry.bitsId & 0x7FFF), static_cast<uint8_t>(entry.variant),
                   (info->mapping & kIconMapDimmed) != 0);
    if (!image) return;
    Sorvex::IBitmap* picture = Picture(info, image);
    if (!picture) return;
    // The pixels land on whole device pixels, centred where the icon's centre lies.
    const TPoint centre =
        display->LocalToDevice(TPoint(topLeft.x + width / 2, topLeft.y + height / 2));
    // The size is taken off in device pixels, so the icon is not enlarged with the view. At a
    // scale of 2, a centre at 26 lies on device pixel 52; a 32-pixel icon then runs from 36 to 68.
    const int32_t px = IconPixels(centre.x - width / 2);
    const int32_t py = IconPixels(centre.y - height / 2);
    // The shape is drawn in local coordinates, so both pixel corners are converted back. The far
    // corner uses the picture's own size, which includes the extra pixel of a dimmed look.
    const TPoint from = display->DeviceToLocal(TPoint(IntToFixed(px), IntToFixed(py)));
    const TPoint to = display->DeviceToLocal(
        TPoint(IntToFixed(px + picture->Width()), IntToFixed(py + picture->Height())));
    RShape shape(picture, TRect(from.x, from.y, to.x, to.y));
    focus->DrawShape(shape);
}

// ---- pressing ----

namespace {

// Passed to the press tracking as an untyped context. Its pointers are borrowed and it lives on
// TrackPress's stack, so it must not be kept beyond that call.
struct TIconPressLook {
    TIcon* icon;
    IFocus* focus;
    TPoint topLeft;
    RShape* scratch;
    int16_t outsideState;
    int16_t insideState;
};

void ShowIconPress(void* context, bool inside) {
    auto* look = static_cast<TIconPressLook*>(context);
    // The background is painted first, because the icon's transparent pixels would otherwise let
    // the previous look show through.
    look->focus->DrawShape(*look->scratch);
    look->icon->Draw(look->topLeft, look->focus, inside ? look->insideState : look->outsideState);
}

} // namespace

bool TIcon::TrackPress(const TPoint& topLeft, const TPoint& clickPoint, IFocus* focus, CView* view,
                       IPressInput* input, int16_t outsideState, int16_t insideState,
                       RShape* scratch, bool* hadBackground) {
    if (!focus || !input || !scratch) ThrowError(kStatusMissing);
    TRect area(topLeft.x, topLeft.y, topLeft.x + width, topLeft.y + height);
    // The caller's scratch shape becomes a painted rectangle over the icon's area, and it stays
    // changed after the call.
    scratch->SetRect(&area, kShapeCopy);
    scratch->SetFill(kFillPaint);
    RInk background;
    if (view) background = view->BackgroundInk();
    if (hadBackground) *hadBackground = background.Record() != nullptr;
    // Without a background ink from the view, white is used to erase; hadBackground tells the
    // caller which case it was.
    scratch->SetInk(background.Record() ? background.Record() : kWhiteInk.Record());
    TIconPressLook look{this, focus, topLeft, scratch, outsideState, insideState};
    return TrackPressInRect(area, clickPoint, input, &ShowIconPress, &look);
}

bool TIcon::TrackMouse(const TPoint& topLeft, const TPoint& clickPoint, IFocus* focus, CView* view,
                       int16_t outsideState, int16_t insideState, RShape* scratch,
                       bool* hadBackground) {
    if (!focus) ThrowError(kStatusMissing);
    // Without a view, the focus's own view is tracked; with neither, the call throws before a
    // tracker is made.
    CView* tracked = view ? view : focus->GetView();
    if (!tracked) ThrowError(kStatusMissing);
    // The reference is held until the method returns, so the tracker outlives the input adapter
    // that reads from it.
    TempRef<CMouseTracker> tracker(
        new CMouseTracker(tracked, kTrackLeftButton, clickPoint, 0, 0, nullptr));
    TTrackerPressInput input(tracker.Get());
    return TrackPress(topLeft, clickPoint, focus, tracked, &input, outsideState, insideState,
                      scratch, hadBackground);
}
