/*
 * Loads PNG pictures and button skins from resources and wraps them in icon models that measure,
 * draw and invalidate them. CreateIconModel chooses the model by kind, gets pictures through
 * AcquirePicture's cache and, for the button kinds, a frame through SkinForButton; the model takes
 * over these references and drops them when it goes. A skin maps a button state to an entry that
 * says which frame to draw, how far to shift the icon and which picture of a set to show. Cached
 * pictures are shared by counting, the cache keeping one reference of its own.
 */
#include "desktop/icons/icon_service.h"

#include "core/kernel/exception.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/temp_ref.h"
#include "core/resources/resource_iterator.h"
#include "core/kernel/storage_item.h"
#include "core/services/class_factory.h"
#include "core/streams/stream_kinds.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/gdiplus/dc_drawing.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "host/window/painting/classic_painter.h"
#include "pictures/png/png_bitmap.h"
#include "ui/icons/icon_colors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Sorvex::Win {

namespace {

TSorvexClassFactoryCreater<XIconService> sIconServiceCreater(kIconServiceId);

// An icon list holds a 16-bit count at byte 4 and then one 16-bit resource id after another from
// byte 6.
constexpr int32_t kIconListCountOffset = 4;
constexpr int32_t kIconListFirstOffset = 6;
// A skin has four size bytes first, its entry count at byte 4, and entries of eight bytes from
// byte 6.
constexpr size_t kSkinCountOffset = 4;
constexpr size_t kSkinFirstEntry = 6;
constexpr size_t kSkinEntrySize = 8;
// The states a skin's entries are looked up by: a disabled button keeps only these bits.
constexpr int32_t kSkinDisabledBits = 0x13;
// Push-button states of a themed frame: pressed, disabled, and hot and pressed together.
constexpr int8_t kThemePressed = 3;
constexpr int8_t kThemeDisabled = 4;
constexpr int8_t kThemeHotPressed = 6;
// The classic push button's edge on each side, in pixels (the host draws no visual styles).
constexpr int32_t kClassicButtonInset = 2;

// A spec that names a file is looked up in that file; its domain is used only without one.
RItem ResourceOf(uint32_t type, const TResSpec& spec) {
    return spec.file ? RItem(type, spec.id, spec.file) : RItem(type, spec.id, spec.domain);
}

// Reads the whole resource and shortens the result to what was really read. A negative size or a
// failed read that answers below zero gives an empty vector, so callers must check the length
// before they look inside.
std::vector<uint8_t> ResourceBytes(const RItem& item) {
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max(item.Size(), 0)));
    if (!bytes.empty())
        bytes.resize(static_cast<size_t>(
            std::max(item.Record()->Read(0, bytes.data(), static_cast<int32_t>(bytes.size())), 0)));
    return bytes;
}

// Low byte first and signed: the bytes FF FF give -1. The caller must have checked that both bytes
// exist.
int16_t Int16At(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int16_t>(b[at] | (b[at + 1] << 8));
}

// Whether the focus is running a hit test: then icons stand as their rectangles.
bool IsHitTesting(IFocus* focus) {
    // A focus without this interface is taken as not hit testing, so drawing goes on as usual.
    auto* hits = static_cast<IFocusHitTest*>(focus->AcquireInterface(kIID_IFocusHitTest));
    if (!hits) return false;
    const bool testing = hits->IsHitTesting();
    hits->Release();
    return testing;
}

void DrawRectangle(IFocus* focus, ::TRect rect) {
    RShape shape(kShapeRect, &rect, kShapeCopy);
    shape.SetFill(kFillPaint);
    focus->DrawShape(shape);
}

void DrawShapeAt(IFocus* focus, RShape& shape, float opacity) {
    // Full opacity needs no layer. Below it the shape is drawn inside a layer that carries the
    // opacity.
    if (opacity >= 1.0f) {
        focus->DrawShape(shape);
        return;
    }
    focus->BeginLayer(opacity, RShape());
    // Each BeginLayer needs its EndLayer, also when drawing throws; otherwise the focus would stay
    // inside the layer for whatever is drawn next.
    try {
        focus->DrawShape(shape);
    } catch (...) {
        focus->EndLayer();
        throw;
    }
    focus->EndLayer();
}

int32_t PixelOf(Fixed v) {
    // Rounds 16.16 to the nearest pixel: 0x18000, which is 1.5, becomes 2. The sum is made in 64
    // bits so that a value near the top of the range cannot overflow.
    return static_cast<int32_t>((static_cast<int64_t>(v) + 0x8000) >> 16);
}

::TPoint Moved(const ::TPoint& where, int32_t dx, int32_t dy) {
    return ::TPoint(where.x + (Fixed(dx) << 16), where.y + (Fixed(dy) << 16));
}

::TRect MovedRect(const ::TRect& rect, int32_t dx, int32_t dy) {
    const Fixed x = Fixed(dx) << 16;
    const Fixed y = Fixed(dy) << 16;
    return ::TRect(rect.left + x, rect.top + y, rect.right + x, rect.bottom + y);
}

// The rectangle of the size centred at the point, in 16.16.
::TRect CentredRect(const ::TPoint& where, int32_t w, int32_t h) {
    // The size is shifted before it is halved, so an odd size keeps its half pixel: 15 pixels give
    // 7.5 on each side, not 7.
    const Fixed halfW = (w << 16) / 2;
    const Fixed halfH = (h << 16) / 2;
    return ::TRect(where.x - halfW, where.y - halfH, where.x + halfW, where.y + halfH);
}

// Shared by the models' GetMetrics. Each array may be null, and insets and margins are set to
// zero, so a model with insets of its own must write them after this call.
void PutMetrics(int32_t width, int32_t height, float size[2], float insets[4], float margins[4]) {
    if (size) {
        size[0] = static_cast<float>(width);
        size[1] = static_cast<float>(height);
    }
    if (insets) std::memset(insets, 0, 4 * sizeof(float));
    if (margins) std::memset(margins, 0, 4 * sizeof(float));
}

} // namespace

// ---- pictures ----

TIconPicture::TIconPicture(IBitmap* bitmap) : bitmap(bitmap) {
    // Takes over the caller's reference to the bitmap without counting it again; the destructor
    // releases it. The bitmap must not be null, as its size is read at once.
    width = bitmap->Width();
    height = bitmap->Height();
}

TIconPicture::~TIconPicture() {
    bitmap->Release();
}

void TIconPicture::Release() {
    // The last holder's release deletes the picture, so no member may be touched after it.
    if (--refCount == 0) delete this;
}

// The area the picture covers when it stands centred at the point; hit tests use it in place of
// the pixels.
TRect TIconPicture::RectAt(const ::TPoint& where) const {
    const Fixed halfW = (width << 16) / 2;
    const Fixed halfH = (height << 16) / 2;
    return ::TRect(where.x - halfW, where.y - halfH, where.x + halfW, where.y + halfH);
}

void TIconPicture::DrawAt(const ::TPoint& where, IFocus* focus, float opacity) {
    if (!focus) ThrowError(kStatusMissing);
    // The shape is built as in InvalidateAt, with the same point and attribute, so that the area
    // invalidated is the area drawn. Change both together.
    RShape shape(bitmap, &where);
    shape.SetAttributes(shape.Attributes() | kShapeBitmapAtPoint);
    DrawShapeAt(focus, shape, opacity);
}

void TIconPicture::DrawInRect(const ::TRect& rect, IFocus* focus, float opacity) {
    if (!focus) ThrowError(kStatusMissing);
    RShape shape(bitmap, rect);
    DrawShapeAt(focus, shape, opacity);
}

void TIconPicture::InvalidateAt(const ::TPoint& where, IVLUnknown* focus) {
    if (!focus) ThrowError(kStatusMissing);
    auto* display = static_cast<IDisplayFocus*>(focus->AcquireInterface(kIID_IDisplayFocus));
    // Only a display focus can be invalidated, so a focus of another sort is an error here and not
    // a quiet no-op.
    if (!display) ThrowMissingInterface(kIID_IDisplayFocus);
    RShape shape(bitmap, &where);
    shape.SetAttributes(shape.Attributes() | kShapeBitmapAtPoint);
    // The interface was acquired above and must be released on both ways out, by a throw and by
    // the normal return.
    try {
        display->InvalidateShape(shape);
    } catch (...) {
        display->Release();
        throw;
    }
    display->Release();
}

// ---- button skins ----

TButtonSkin* TButtonSkin::Read(const TResSpec& spec) {
    const RItem item = ResourceOf(kResTypeButtonSkin, spec);
    // A skin that is not there answers null, while one that is there but damaged throws.
    // SkinForButton falls back to the default skin on the first, and ReadSkins skips the second.
    if (item.IsEmpty()) return nullptr;
    // The copy is checked before any byte is read: first the six bytes up to the first entry, then
    // the room for all entries. Three entries, for example, need 6 + 3 * 8 = 30 bytes.
    const std::vector<uint8_t> bytes = ResourceBytes(item);
    if (bytes.size() < kSkinFirstEntry) ThrowError(kStatusBadParameter);
    const int16_t count = Int16At(bytes, kSkinCountOffset);
    // A skin whose entries do not fit its bytes is damaged.
    if (count < 0 || count > kLargestSkin ||
        bytes.size() < kSkinFirstEntry + kSkinEntrySize * size_t(count))
        ThrowError(kStatusBadParameter);
    auto* skin = new TButtonSkin;
    skin->spec = spec;
    // The size limits are unsigned bytes, 0 to 255, while the entries' shifts below are signed, so
    // an icon can also move left or up.
    skin->smallestW = bytes[0];
    skin->largestW = bytes[1];
    skin->smallestH = bytes[2];
    skin->largestH = bytes[3];
    for (int16_t k = 0; k < count; ++k) {
        const size_t at = kSkinFirstEntry + kSkinEntrySize * size_t(k);
        TSkinEntry entry;
        entry.frame = Int16At(bytes, at);
        entry.frameX = static_cast<int8_t>(bytes[at + 2]);
        entry.frameY = static_cast<int8_t>(bytes[at + 3]);
        entry.themeState = static_cast<int8_t>(bytes[at + 4]);
        entry.themedX = static_cast<int8_t>(bytes[at + 5]);
        entry.themedY = static_cast<int8_t>(bytes[at + 6]);
        entry.setIndex = static_cast<int8_t>(bytes[at + 7]);
        // The position in the list is the button state the entry serves, so entries without a
        // frame are kept as well and none may be left out.
        skin->entries.push_back(entry);
    }
    return skin;
}

// Only the pictures are counted references; entries whose picture never loaded hold null.
TButtonSkin::~TButtonSkin() {
    for (TSkinEntry& e : entries)
        if (e.picture) e.picture->Release();
}

void TButtonSkin::Release() {
    if (--refCount == 0) delete this;
}

const TSkinEntry* TButtonSkin::EntryFor(int32_t state) const {
    // States index the entries directly. An unavailable button first loses the bits outside the
    // mask, so differences in those bits all lead to the same entry.
    if (state & kButtonIconUnavailable) state &= kSkinDisabledBits;
    if (state < 0 || static_cast<size_t>(state) >= entries.size()) return nullptr;
    const TSkinEntry& entry = entries[static_cast<size_t>(state)];
    // A frame of -1 marks a state that the skin does not draw at all. A frame of 0 is still an
    // entry: it has no frame picture but shows the icon.
    return entry.frame == -1 ? nullptr : &entry;
}

int32_t TButtonSkin::Score(int32_t w, int32_t h) const {
    // The limits are inclusive, and -1 says that the skin cannot hold this size.
    if (w < smallestW || w > largestW || h < smallestH || h > largestH) return -1;
    // Lower is better: the width of both ranges plus twice the distance from their middles. For a
    // 20 by 20 icon, a skin for 16 to 24 each way scores 8 + 8 + 0 + 0 = 16, and one for 16 to 32
    // scores 16 + 16 + 8 + 8 = 48, so the closer fit wins.
    return (largestW - smallestW) + (largestH - smallestH) +
           std::abs(2 * w - smallestW - largestW) + std::abs(2 * h - smallestH - largestH);
}

// Fetches the frame pictures on first use, not in Read, so that listing and scoring the skins does
// not decode the pictures of every one.
void TButtonSkin::LoadPictures(XIconService* service) {
    if (loaded) return;
    loaded = true;
    for (TSkinEntry& e : entries) {
        if (e.frame <= 0) continue;
        // A frame lies in the same file or domain as its skin; only the id differs.
        TResSpec place = spec;
        place.id = e.frame;
        e.picture = service->AcquirePicture(place);
        // The first frame that loads and has a width sets the skin's size. Until then the width
        // stays 0.
        if (e.picture && width == 0) {
            width = static_cast<int16_t>(e.picture->Width());
            height = static_cast<int16_t>(e.picture->Height());
        }
    }
}

void TButtonSkin::DrawPlain(const ::TPoint& where, const TSkinEntry& entry, bool disabled,
                            TIconPicture* icon, IFocus* focus) const {
    if (!focus) ThrowError(kStatusMissing);
    const float opacity = disabled ? kDimmedOpacity : 1.0f;
    // The frame stays centred at the point and only the icon moves by the entry's shift. The frame
    // goes first so that the icon lies over it.
    if (entry.picture) entry.picture->DrawAt(where, focus, opacity);
    if (icon) icon->DrawAt(Moved(where, entry.frameX, entry.frameY), focus, opacity);
}

void TButtonSkin::ThemedFrameSize(int32_t w, int32_t h, int32_t* outW, int32_t* outH) {
    *outW = w + 2 * kClassicButtonInset;
    *outH = h + 2 * kClassicButtonInset;
}

void TButtonSkin::DrawThemed(const ::TPoint& where, int32_t w, int32_t h, const TSkinEntry& entry,
                             bool disabled, TIconPicture* icon, IFocus* focus) const {
    if (!focus) ThrowError(kStatusMissing);
    // A state below 1 has no frame: the button shows only its icon.
    if (entry.themeState >= 1) {
        TempRef<IFocusDCDrawing> drawing(
            static_cast<IFocusDCDrawing*>(focus->AcquireInterface(kIID_IFocusDCDrawing)));
        if (!drawing) ThrowMissingInterface(kIID_IFocusDCDrawing, "TButtonSkin::DrawThemed");
        // The box is the icon's, widened by the edge on each side: a 16-pixel icon centred at 50
        // has its box from 42 to 58 and its frame from 40 to 60. That is the 20 pixels
        // ThemedFrameSize answers, so the two must change together.
        const ::TRect box = CentredRect(where, w, h);
        RECT frame{PixelOf(box.left) - kClassicButtonInset, PixelOf(box.top) - kClassicButtonInset,
                   PixelOf(box.right) + kClassicButtonInset,
                   PixelOf(box.bottom) + kClassicButtonInset};
        // The plain raised button is the default; a theme state other than the three tested here
        // keeps it.
        uint32_t look = kDFCSButtonPush;
        if (entry.themeState == kThemePressed || entry.themeState == kThemeHotPressed)
            look |= kDFCSPushed;
        else if (entry.themeState == kThemeDisabled)
            look |= kDFCSInactive;
        HDC dc = drawing->AcquireDC(true);
        DrawFrameControl(dc, &frame, kDFCButton, look);
        // The device context is given back before the icon is drawn through the focus.
        drawing->ReleaseDC();
    }
    if (icon)
        icon->DrawAt(Moved(where, entry.themedX, entry.themedY), focus,
                     disabled ? kDimmedOpacity : 1.0f);
}

// ---- the service ----

XIconService::~XIconService() {
    // Drops the service's own references only; a skin or picture that a model still holds lives on
    // until that model goes.
    for (TButtonSkin* skin : skins)
        skin->Release();
    for (auto& [key, picture] : cache)
        picture->Release();
}

void XIconService::ReadSkins() {
    // A flag of its own is needed, because an empty list is a valid result and must not cause a
    // new walk on each call.
    skinsRead = true;
    TResourceIterator walk(kResTypeButtonSkin, false);
    RItem item;
    while (walk.PlusPlus(item)) {
        TResSpec at;
        walk.GetCurResSpec(&at, false);
        // The catch stands inside the loop, so one damaged skin does not end the walk.
        try {
            if (TButtonSkin* skin = TButtonSkin::Read(at)) skins.push_back(skin);
        } catch (CException* e) {
            e->Release(); // a damaged skin is left out of the list
        }
    }
}

const std::vector<TButtonSkin*>& XIconService::Skins() {
    if (!skinsRead) ReadSkins();
    return skins;
}

// Answers a counted skin with its pictures loaded, or null when the resource is missing. The
// caller must release it.
TButtonSkin* XIconService::SkinForResource(const TResSpec& spec) {
    TButtonSkin* skin = nullptr;
    // A skin of a domain is shared with the list when it is there. A spec without a domain is read
    // as a skin of its own, already counted for the caller.
    if (spec.domain) {
        for (TButtonSkin* s : Skins()) {
            if (s->Spec().id == spec.id && s->Spec().domain == spec.domain) {
                skin = s;
                skin->AddRef();
                break;
            }
        }
    }
    if (!skin) skin = TButtonSkin::Read(spec);
    if (!skin) return nullptr;
    try {
        // The reference for the caller is taken already, so a failed load has to give it back.
        skin->LoadPictures(this);
    } catch (...) {
        skin->Release();
        throw;
    }
    return skin;
}

TButtonSkin* XIconService::SkinForSize(int32_t w, int32_t h) {
    TButtonSkin* best = nullptr;
    int32_t bestScore = 0;
    for (TButtonSkin* s : Skins()) {
        const int32_t score = s->Score(w, h);
        // The strict comparison lets the first of two equally good skins win, which ties the
        // choice to the order of the resource walk.
        if (score >= 0 && (!best || score < bestScore)) {
            best = s;
            bestScore = score;
        }
    }
    if (!best) return nullptr;
    // The list keeps its own reference, so the caller gets another one. Only the winner has its
    // pictures loaded.
    best->AddRef();
    try {
        best->LoadPictures(this);
    } catch (...) {
        best->Release();
        throw;
    }
    return best;
}

TButtonSkin* XIconService::SkinForButton(const TResSpec* given, int32_t w, int32_t h) {
    // A named skin is looked up by its spec alone and the size plays no part; without a name the
    // size chooses. When either finds nothing, the default skin of the base domain steps in.
    TButtonSkin* skin = given ? SkinForResource(*given) : SkinForSize(w, h);
    if (!skin) {
        TResSpec own;
        own.id = kDefaultButtonSkin;
        own.domain = BaseDomain();
        skin = SkinForResource(own);
    }
    // From here on the button models can rely on a skin, which they use without testing for null.
    if (!skin) ThrowError(kStatusMissing);
    return skin;
}

// Answers a counted picture, or null when the resource is missing or empty. Each picture is
// decoded once for its key and then shared.
TIconPicture* XIconService::AcquirePicture(const TResSpec& spec) {
    // The key compares the file and the domain by address, so entries must be dropped before a
    // domain goes: a later one could get the same address. ForgetDomain does this.
    const TKey key{spec.id, reinterpret_cast<uintptr_t>(spec.file),
                   reinterpret_cast<uintptr_t>(spec.domain)};
    if (auto found = cache.find(key); found != cache.end()) {
        found->second->AddRef();
        return found->second;
    }
    const RItem item = ResourceOf(kResTypePNGIcon, spec);
    if (item.IsEmpty()) return nullptr;
    const std::vector<uint8_t> bytes = ResourceBytes(item);
    if (bytes.empty()) return nullptr;
    auto* stream = new TBufferStream(static_cast<int32_t>(bytes.size()), false);
    std::memcpy(stream->Buffer(nullptr), bytes.data(), bytes.size());
    XPNGBitmap* png = nullptr;
    // A PNG that cannot be read throws to the caller; the stream must not be left behind then.
    try {
        png = new XPNGBitmap(stream, nullptr, 0);
    } catch (...) {
        stream->Release();
        throw;
    }
    stream->Release(); // the bitmap keeps it
    // The interface carries its own reference, so the one from the construction can go.
    auto* bitmap = static_cast<IBitmap*>(png->AcquireInterface(IID_IBitmap));
    png->Release();
    if (!bitmap) return nullptr;
    auto* picture = new TIconPicture(bitmap);
    // The picture's first reference becomes the cache's, and the one added below is for the
    // caller.
    cache.emplace(key, picture);
    picture->AddRef(); // the caller's
    return picture;
}

// Reads a list of picture ids and fetches each one. On false or a throw the caller's vector is
// unchanged; on true the caller owns a reference to each picture in it that is not null.
bool XIconService::AcquirePictureList(const TResSpec& spec, std::vector<TIconPicture*>* out) {
    const RItem list = ResourceOf(kResTypeIconList, spec);
    if (list.IsEmpty()) return false;
    const std::vector<uint8_t> bytes = ResourceBytes(list);
    if (bytes.size() < size_t{kIconListFirstOffset}) return false;
    // Checked against the length below: two ids need 6 + 2 * 2 = 10 bytes.
    const int16_t count = Int16At(bytes, kIconListCountOffset);
    // A count the resource cannot hold names no list.
    if (count < 0 || count > kLargestIconList ||
        bytes.size() < size_t(kIconListFirstOffset) + 2 * size_t(count))
        return false;
    std::vector<TIconPicture*> pictures;
    try {
        for (int16_t k = 0; k < count; ++k) {
            TResSpec place = spec;
            place.id = Int16At(bytes, kIconListFirstOffset + 2 * size_t(k));
            // An id below 1, or one that names no picture, leaves a null in its place. The gaps
            // must stay, because states and set indexes choose pictures by position.
            pictures.push_back(place.id < 1 ? nullptr : AcquirePicture(place));
        }
    } catch (...) {
        for (TIconPicture* p : pictures)
            if (p) p->Release();
        throw;
    }
    *out = std::move(pictures);
    return true;
}

IVLUnknown* XIconService::CreateIconModel(const TGUID& kind, const TResSpec* picture,
                                          const TResSpec* skin, int16_t options, const TGUID& iid) {
    // Null is the answer to a missing picture spec, an unknown kind or a picture that is not
    // found; a damaged skin or PNG throws instead.
    if (!picture) return nullptr;
    ISorvexIconModel* model = nullptr;
    if (kind == kSingleIconModel) {
        TIconPicture* one = AcquirePicture(*picture);
        if (!one) return nullptr;
        model = new XPNGIconModel(one);
    } else if (kind == kButtonIconModel) {
        TIconPicture* one = AcquirePicture(*picture);
        if (!one) return nullptr;
        TButtonSkin* frame = nullptr;
        // The model does not own the picture yet, so it must be released here if no skin can be
        // had.
        try {
            frame = SkinForButton(skin, one->Width(), one->Height());
        } catch (...) {
            one->Release();
            throw;
        }
        model = new XPNGIconButtonModel(one, frame, options);
    } else if (kind == kMultiIconButtonModel) {
        std::vector<TIconPicture*> pictures;
        if (!AcquirePictureList(*picture, &pictures)) return nullptr;
        // The set's size is that of its first picture with a width.
        int32_t w = 0;
        int32_t h = 0;
        // Searched before the pictures are moved into the model, since the size is needed to
        // choose the skin. A set without any such picture asks for a skin of size 0 by 0.
        for (TIconPicture* p : pictures) {
            if (p && p->Width() > 0) {
                w = p->Width();
                h = p->Height();
                break;
            }
        }
        TButtonSkin* frame = nullptr;
        try {
            frame = SkinForButton(skin, w, h);
        } catch (...) {
            for (TIconPicture* p : pictures)
                if (p) p->Release();
            throw;
        }
        // The pictures and the frame now belong to the model, whose destructors release them.
        model = new XPNGMultiIconButtonModel(std::move(pictures), frame, options);
    } else if (kind == kMultiStateIconModel) {
        std::vector<TIconPicture*> pictures;
        if (!AcquirePictureList(*picture, &pictures)) return nullptr;
        model = new XPNGNIconModel(std::move(pictures), options);
    } else if (kind == kBoolIconModel) {
        // Without a list, a check icon of one picture stands for every state.
        std::vector<TIconPicture*> pictures;
        // Whether a list exists is asked first, so that a list that is there but damaged answers
        // null and does not fall back to a single picture.
        if (!ResourceOf(kResTypeIconList, *picture).IsEmpty()) {
            if (!AcquirePictureList(*picture, &pictures)) return nullptr;
            model = new XActaBoolIconModel(std::move(pictures));
        } else {
            TIconPicture* one = AcquirePicture(*picture);
            if (!one) return nullptr;
            model = new XPNGIconModel(one);
        }
    } else {
        return nullptr;
    }
    IVLUnknown* answer = model->AcquireInterface(iid);
    // Drops the reference from the construction; the interface acquired just before is what keeps
    // the model for the caller.
    model->Release();
    return answer;
}

void XIconService::ForgetDomain(CDomain* domain) {
    TIconSystemColors::Shared().ForgetDomain(domain); // the pixel icons' colour tables
    // The skins of a domain that goes away must not be found by it again: the list is read
    // anew on the next need (models keep the skins they hold).
    if (std::any_of(skins.begin(), skins.end(),
                    [&](TButtonSkin* s) { return s->Spec().domain == domain; })) {
        // All skins go, not only those of the domain, because the list is read again as a whole.
        for (TButtonSkin* skin : skins)
            skin->Release();
        skins.clear();
        skinsRead = false;
    }
    for (auto it = cache.begin(); it != cache.end();) {
        // The third part of the key is the domain's address. The cache's reference is dropped
        // before the entry, and erase gives the next position, so the walk goes on without
        // touching a removed element.
        if (std::get<2>(it->first) == reinterpret_cast<uintptr_t>(domain)) {
            it->second->Release();
            it = cache.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- a single icon ----

XPNGIconModel::XPNGIconModel(TIconPicture* picture) : picture(picture) {}

XPNGIconModel::~XPNGIconModel() {
    if (picture) picture->Release();
}

void XPNGIconModel::GetSize(::TPoint* out) {
    if (!out) return;
    // Without a picture the model still answers a size, so a layout that asks for it gets a usable
    // value although nothing is drawn.
    const int32_t w = picture ? picture->Width() : kMissingIconSide;
    const int32_t h = picture ? picture->Height() : kMissingIconSide;
    *out = ::TPoint(Fixed(w) << 16, Fixed(h) << 16);
}

void XPNGIconModel::GetMetrics(float size[2], float insets[4], float margins[4]) {
    PutMetrics(picture ? picture->Width() : kMissingIconSide,
               picture ? picture->Height() : kMissingIconSide, size, insets, margins);
}

void XPNGIconModel::DrawInRect(const ::TRect* rect, IFocus* focus, int32_t state) {
    if (!picture || !rect) return;
    if (!focus) ThrowError(kStatusMissing);
    // The plain rectangle lets a hit test find the icon at its transparent pixels too.
    if (IsHitTesting(focus)) return DrawRectangle(focus, *rect);
    picture->DrawInRect(*rect, focus, state >= kIconStateDimmed ? kDimmedOpacity : 1.0f);
}

void XPNGIconModel::DrawAt(const ::TPoint* where, IFocus* focus, int32_t state) {
    if (!picture || !where) return;
    if (!focus) ThrowError(kStatusMissing);
    if (IsHitTesting(focus)) return DrawRectangle(focus, picture->RectAt(*where));
    picture->DrawAt(*where, focus, state >= kIconStateDimmed ? kDimmedOpacity : 1.0f);
}

void XPNGIconModel::InvalidateAt(const ::TPoint* where, IVLUnknown* focus) {
    if (!focus) ThrowError(kStatusMissing);
    if (picture && where) picture->InvalidateAt(*where, focus);
}

// ---- a list of icons ----

XPNGNIconModel::XPNGNIconModel(std::vector<TIconPicture*> list, int16_t options)
    : pictures(std::move(list)), options(options) {
    // The first picture with a width speaks for the whole list, as in CreateIconModel. Pictures of
    // other sizes do not change what GetSize answers.
    for (TIconPicture* p : pictures) {
        if (p && p->Width() > 0) {
            width = static_cast<int16_t>(p->Width());
            height = static_cast<int16_t>(p->Height());
            break;
        }
    }
}

XPNGNIconModel::~XPNGNIconModel() {
    for (TIconPicture* p : pictures)
        if (p) p->Release();
}

TIconPicture* XPNGNIconModel::PictureAt(int32_t index) const {
    // An index outside the list answers null, just as an empty place does, and the callers then
    // draw nothing.
    if (index < 0 || static_cast<size_t>(index) >= pictures.size()) return nullptr;
    return pictures[static_cast<size_t>(index)];
}

void XPNGNIconModel::GetSize(::TPoint* out) {
    if (out) *out = ::TPoint(Fixed(width) << 16, Fixed(height) << 16);
}

void XPNGNIconModel::GetMetrics(float size[2], float insets[4], float margins[4]) {
    PutMetrics(width, height, size, insets, margins);
}

void XPNGNIconModel::DrawInRect(const ::TRect* rect, IFocus* focus, int32_t state) {
    // The state is the picture's position in the list and not a set of flags, so nothing is dimmed
    // here: state 2 draws the third picture.
    TIconPicture* picture = PictureAt(state);
    if (!picture || !rect) return;
    if (!focus) ThrowError(kStatusMissing);
    if (IsHitTesting(focus)) return DrawRectangle(focus, *rect);
    picture->DrawInRect(*rect, focus, 1.0f);
}

void XPNGNIconModel::DrawAt(const ::TPoint* where, IFocus* focus, int32_t state) {
    TIconPicture* picture = PictureAt(state);
    if (!picture || !where) return;
    if (!focus) ThrowError(kStatusMissing);
    if (IsHitTesting(focus)) return DrawRectangle(focus, picture->RectAt(*where));
    picture->DrawAt(*where, focus, 1.0f);
}

void XPNGNIconModel::InvalidateAt(const ::TPoint* where, IVLUnknown* focus) {
    if (!focus) ThrowError(kStatusMissing);
    if (TIconPicture* first = PictureAt(0); first && where) first->InvalidateAt(*where, focus);
}

// ---- a picture on a button frame ----

XPNGIconButtonModel::XPNGIconButtonModel(TIconPicture* picture, TButtonSkin* skin, int16_t options)
    : picture(picture), skin(skin), options(options) {}

XPNGIconButtonModel::~XPNGIconButtonModel() {
    if (picture) picture->Release();
    if (skin) skin->Release();
}

void XPNGIconButtonModel::SizeInPixels(int32_t* w, int32_t* h) const {
    const int32_t iconW = picture ? picture->Width() : kMissingIconSide;
    const int32_t iconH = picture ? picture->Height() : kMissingIconSide;
    // A themed button is sized from its icon and ignores the skin's size. Otherwise the skin's
    // frame decides, and the icon when the skin has no size.
    if (Themed()) return TButtonSkin::ThemedFrameSize(iconW, iconH, w, h);
    *w = skin->HasSize() ? skin->Width() : iconW;
    *h = skin->HasSize() ? skin->Height() : iconH;
}

void XPNGIconButtonModel::GetSize(::TPoint* out) {
    if (!out) return;
    int32_t w = 0;
    int32_t h = 0;
    SizeInPixels(&w, &h);
    *out = ::TPoint(Fixed(w) << 16, Fixed(h) << 16);
}

void XPNGIconButtonModel::GetMetrics(float size[2], float insets[4], float margins[4]) {
    const int32_t iconW = picture ? picture->Width() : kMissingIconSide;
    const int32_t iconH = picture ? picture->Height() : kMissingIconSide;
    if (Themed()) {
        int32_t w = 0;
        int32_t h = 0;
        TButtonSkin::ThemedFrameSize(iconW, iconH, &w, &h);
        return PutMetrics(w, h, size, insets, margins);
    }
    // A skin whose frames gave no size leaves the icon's own size as the button's.
    if (!skin->HasSize()) return PutMetrics(iconW, iconH, size, insets, margins);
    // State 0 is the button at rest. With a frame picture there, the frame is always part of the
    // button's look and counts as its size.
    const TSkinEntry* normal = skin->EntryFor(0);
    if (normal && normal->picture)
        return PutMetrics(skin->Width(), skin->Height(), size, insets, margins);
    // The frame shows only in some states: the icon's size, the frame in the insets.
    PutMetrics(iconW, iconH, size, insets, margins);
    if (insets) {
        // The room the frame needs around the icon, less one pixel: a 24 by 22 frame around a 16
        // by 16 icon gives insets of 3 and 2.
        insets[0] = insets[2] = static_cast<float>((skin->Width() - iconW) / 2 - 1);
        insets[1] = insets[3] = static_cast<float>((skin->Height() - iconH) / 2 - 1);
    }
}

void XPNGIconButtonModel::DrawInRect(const ::TRect* rect, IFocus* focus, int32_t state) {
    if (!rect) return;
    if (!focus) ThrowError(kStatusMissing);
    const TSkinEntry* entry = skin->EntryFor(state);
    // Tested before the hit test, so a state the skin does not draw is not found by one either.
    if (!entry) return;
    if (IsHitTesting(focus)) return DrawRectangle(focus, *rect);
    const float opacity = (state & kButtonIconUnavailable) ? kDimmedOpacity : 1.0f;
    if (entry->picture) entry->picture->DrawInRect(*rect, focus, opacity);
    // The icon fills a rectangle of the same size as the frame's and only moves by the shift of
    // the entry.
    if (picture)
        picture->DrawInRect(MovedRect(*rect, entry->frameX, entry->frameY), focus, opacity);
}

void XPNGIconButtonModel::DrawAt(const ::TPoint* where, IFocus* focus, int32_t state) {
    if (!where) return;
    if (!focus) ThrowError(kStatusMissing);
    const TSkinEntry* entry = skin->EntryFor(state);
    if (!entry) return;
    // A hit test finds the whole button.
    if (IsHitTesting(focus)) {
        int32_t w = 0;
        int32_t h = 0;
        SizeInPixels(&w, &h);
        // The same size as GetSize answers, so that the area that reacts matches the area laid
        // out.
        return DrawRectangle(focus, CentredRect(*where, w, h));
    }
    const bool disabled = (state & kButtonIconUnavailable) != 0;
    if (Themed()) {
        const int32_t iconW = picture ? picture->Width() : kMissingIconSide;
        const int32_t iconH = picture ? picture->Height() : kMissingIconSide;
        skin->DrawThemed(*where, iconW, iconH, *entry, disabled, picture, focus);
    } else {
        skin->DrawPlain(*where, *entry, disabled, picture, focus);
    }
}

// ---- an image set on a button frame ----

XPNGMultiIconButtonModel::XPNGMultiIconButtonModel(std::vector<TIconPicture*> list,
                                                   TButtonSkin* skin, int16_t options)
    : XPNGNIconModel(std::move(list), options), skin(skin) {}

XPNGMultiIconButtonModel::~XPNGMultiIconButtonModel() {
    if (skin) skin->Release();
}

TIconPicture* XPNGMultiIconButtonModel::SetPicture(const TSkinEntry& entry) const {
    // A negative set index means that the state shows its frame alone.
    return entry.setIndex < 0 ? nullptr : PictureAt(entry.setIndex);
}

void XPNGMultiIconButtonModel::GetSize(::TPoint* out) {
    if (!out) return;
    int32_t w = width;
    int32_t h = height;
    // Follows the same order as the single-picture button: themed first, then the skin's size,
    // then the set's own.
    if (options & kButtonIconThemed) {
        TButtonSkin::ThemedFrameSize(width, height, &w, &h);
    } else if (skin->HasSize()) {
        w = skin->Width();
        h = skin->Height();
    }
    *out = ::TPoint(Fixed(w) << 16, Fixed(h) << 16);
}

void XPNGMultiIconButtonModel::GetMetrics(float size[2], float insets[4], float margins[4]) {
    ::TPoint s;
    GetSize(&s);
    // The shift undoes the 16.16 form of GetSize, so both answers come from one calculation.
    PutMetrics(s.x >> 16, s.y >> 16, size, insets, margins);
}

void XPNGMultiIconButtonModel::DrawInRect(const ::TRect* rect, IFocus* focus, int32_t state) {
    if (!rect) return;
    if (!focus) ThrowError(kStatusMissing);
    const TSkinEntry* entry = skin->EntryFor(state);
    if (!entry) return;
    if (IsHitTesting(focus)) return DrawRectangle(focus, *rect);
    if (entry->picture) entry->picture->DrawInRect(*rect, focus, 1.0f);
    if (entry->setIndex < 0) return;
    const ::TRect moved = MovedRect(*rect, entry->frameX, entry->frameY);
    // Here the set index is passed as the state, since the list model chooses its picture by
    // position. The class must be named in the call, or it would come back to this override.
    XPNGNIconModel::DrawInRect(&moved, focus, entry->setIndex);
}

void XPNGMultiIconButtonModel::DrawAt(const ::TPoint* where, IFocus* focus, int32_t state) {
    if (!where) return;
    if (!focus) ThrowError(kStatusMissing);
    const TSkinEntry* entry = skin->EntryFor(state);
    if (!entry) return;
    if (IsHitTesting(focus)) {
        ::TPoint s;
        GetSize(&s);
        return DrawRectangle(focus, CentredRect(*where, s.x >> 16, s.y >> 16));
    }
    const bool disabled = (state & kButtonIconUnavailable) != 0;
    // The skin draws frame and icon together in both cases; the set index of the entry has chosen
    // the icon, which may be null.
    if (options & kButtonIconThemed)
        skin->DrawThemed(*where, width, height, *entry, disabled, SetPicture(*entry), focus);
    else
        skin->DrawPlain(*where, *entry, disabled, SetPicture(*entry), focus);
}

// ---- the check icons of a tree list ----

size_t XActaBoolIconModel::PlaceFor(int32_t state) {
    // The list holds two pictures for each value, the plain one and then the pressed one: value 1
    // gives place 2, and 3 while pressed.
    return 2 * size_t(state & kBoolIconValueMask) + ((state & kButtonIconPressed) ? 1 : 0);
}

void XActaBoolIconModel::DrawInRect(const ::TRect* rect, IFocus* focus, int32_t state) {
    TIconPicture* picture = PictureAt(static_cast<int32_t>(PlaceFor(state)));
    // A list too short for the state draws nothing. The focus is not tested here because the
    // picture's own drawing throws when it is null.
    if (!picture || !rect) return;
    picture->DrawInRect(*rect, focus, (state & kButtonIconUnavailable) ? kDimmedOpacity : 1.0f);
}

void XActaBoolIconModel::DrawAt(const ::TPoint* where, IFocus* focus, int32_t state) {
    TIconPicture* picture = PictureAt(static_cast<int32_t>(PlaceFor(state)));
    if (!picture || !where) return;
    picture->DrawAt(*where, focus, (state & kButtonIconUnavailable) ? kDimmedOpacity : 1.0f);
}

} // namespace Sorvex::Win
