#include "desktop/icons/icon_service.h"

#include "core/kernel/exception.h"
#include "core/kernel/storage_item.h"
#include "core/services/class_factory.h"
#include "core/streams/stream_kinds.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "pictures/png/png_bitmap.h"
#include "ui/icons/icon_colors.h"

#include <cstring>

namespace Sorvex::Win {

namespace {

TSorvexClassFactoryCreater<XIconService> sIconServiceCreater(kIconServiceId);

constexpr int32_t kIconListCountOffset = 4;
constexpr int32_t kIconListFirstOffset = 6;

RItem ResourceOf(uint32_t type, const TResSpec& spec) {
    return spec.file ? RItem(type, spec.id, spec.file) : RItem(type, spec.id, spec.domain);
}

std::vector<uint8_t> ResourceBytes(const RItem& item) {
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max(item.Size(), 0)));
    if (!bytes.empty())
        bytes.resize(static_cast<size_t>(
            std::max(item.Record()->Read(0, bytes.data(), static_cast<int32_t>(bytes.size())), 0)));
    return bytes;
}

int16_t Int16At(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int16_t>(b[at] | (b[at + 1] << 8));
}

// Whether the focus is running a hit test: then icons stand as their rectangles.
bool IsHitTesting(IFocus* focus) {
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
    if (opacity >= 1.0f) {
        focus->DrawShape(shape);
        return;
    }
    focus->BeginLayer(opacity, RShape());
    try {
        focus->DrawShape(shape);
    } catch (...) {
        focus->EndLayer();
        throw;
    }
    focus->EndLayer();
}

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
    width = bitmap->Width();
    height = bitmap->Height();
}

TIconPicture::~TIconPicture() {
    bitmap->Release();
}

void TIconPicture::Release() {
    if (--refCount == 0) delete this;
}

TRect TIconPicture::RectAt(const ::TPoint& where) const {
    const Fixed halfW = (width << 16) / 2;
    const Fixed halfH = (height << 16) / 2;
    return ::TRect(where.x - halfW, where.y - halfH, where.x + halfW, where.y + halfH);
}

void TIconPicture::DrawAt(const ::TPoint& where, IFocus* focus, float opacity) {
    if (!focus) ThrowError(kStatusMissing);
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
    if (!display) ThrowMissingInterface(kIID_IDisplayFocus);
    RShape shape(bitmap, &where);
    shape.SetAttributes(shape.Attributes() | kShapeBitmapAtPoint);
    try {
        display->InvalidateShape(shape);
    } catch (...) {
        display->Release();
        throw;
    }
    display->Release();
}

// ---- the service ----

XIconService::~XIconService() {
    for (auto& [key, picture] : cache)
        picture->Release();
}

TIconPicture* XIconService::AcquirePicture(const TResSpec& spec) {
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
    try {
        png = new XPNGBitmap(stream, nullptr, 0);
    } catch (...) {
        stream->Release();
        throw;
    }
    stream->Release(); // the bitmap keeps it
    auto* bitmap = static_cast<IBitmap*>(png->AcquireInterface(IID_IBitmap));
    png->Release();
    if (!bitmap) return nullptr;
    auto* picture = new TIconPicture(bitmap);
    cache.emplace(key, picture);
    picture->AddRef(); // the caller's
    return picture;
}

bool XIconService::AcquirePictureList(const TResSpec& spec, std::vector<TIconPicture*>* out) {
    const RItem list = ResourceOf(kResTypeIconList, spec);
    if (list.IsEmpty()) return false;
    const std::vector<uint8_t> bytes = ResourceBytes(list);
    if (bytes.size() < size_t{kIconListFirstOffset}) return false;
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
                                          const TResSpec*, int16_t options, const TGUID& iid) {
    if (!picture) return nullptr;
    ISorvexIconModel* model = nullptr;
    if (kind == kSingleIconModel) {
        TIconPicture* one = AcquirePicture(*picture);
        if (!one) return nullptr;
        model = new XPNGIconModel(one);
    } else if (kind == kButtonIconModel) {
        TIconPicture* one = AcquirePicture(*picture);
        if (!one) return nullptr;
        model = new XButtonIconModel(one, options);
    } else if (kind == kMultiStateIconModel) {
        std::vector<TIconPicture*> pictures;
        if (!AcquirePictureList(*picture, &pictures)) return nullptr;
        model = new XPNGNIconModel(std::move(pictures), options);
    } else if (kind == kBoolIconModel) {
        // Without a list, a check icon of one picture stands for every state.
        std::vector<TIconPicture*> pictures;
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
    model->Release();
    return answer;
}

void XIconService::ForgetDomain(CDomain* domain) {
    TIconSystemColors::Shared().ForgetDomain(domain); // the pixel icons' colour tables
    for (auto it = cache.begin(); it != cache.end();) {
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

// ---- a picture on a button face ----

namespace {

// The greys of the faces (indices of kGrayInks): lit, on, pressed; the face's frame.
constexpr int32_t kFaceLit = 1;
constexpr int32_t kFaceOn = 2;
constexpr int32_t kFacePressed = 4;
constexpr int32_t kFaceFrame = 7;

} // namespace

XButtonIconModel::XButtonIconModel(TIconPicture* picture, int16_t options)
    : picture(picture), options(options) {}

XButtonIconModel::~XButtonIconModel() {
    if (picture) picture->Release();
}

void XButtonIconModel::GetSize(::TPoint* out) {
    if (!out) return;
    const int32_t w = picture ? picture->Width() : kMissingIconSide;
    const int32_t h = picture ? picture->Height() : kMissingIconSide;
    *out = ::TPoint(Fixed(w + 2 * kButtonIconInset) << 16, Fixed(h + 2 * kButtonIconInset) << 16);
}

void XButtonIconModel::GetMetrics(float size[2], float insets[4], float margins[4]) {
    PutMetrics(picture ? picture->Width() : kMissingIconSide,
               picture ? picture->Height() : kMissingIconSide, size, insets, margins);
    if (insets)
        for (int k = 0; k < 4; ++k)
            insets[k] = static_cast<float>(kButtonIconInset);
}

int32_t XButtonIconModel::FaceFor(int32_t state) const {
    if (state & kButtonIconUnavailable) return 0;
    if (state & kButtonIconPressed) return kFacePressed;
    if (state & kButtonIconOn) return kFaceOn;
    if ((state & kButtonIconLit) && HotLook()) return kFaceLit;
    return 0;
}

void XButtonIconModel::DrawFace(const ::TRect& face, IFocus* focus, int32_t state) {
    const int32_t grey = FaceFor(state);
    if (grey == 0) return;
    ::TRect area = face;
    RShape fill(kShapeRect, &area, kShapeCopy);
    fill.SetFill(kFillPaint);
    fill.SetInk(kGrayInks[grey].Record());
    focus->DrawShape(fill);
    RShape frame(kShapeRect, &area, kShapeCopy);
    frame.SetFill(kFillClosedFrame);
    frame.SetInk(kGrayInks[kFaceFrame].Record());
    focus->DrawShape(frame);
}

void XButtonIconModel::DrawInRect(const ::TRect* rect, IFocus* focus, int32_t state) {
    if (!rect) return;
    const ::TPoint centre((rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2);
    DrawAt(&centre, focus, state);
}

void XButtonIconModel::DrawAt(const ::TPoint* where, IFocus* focus, int32_t state) {
    if (!picture || !where) return;
    if (!focus) ThrowError(kStatusMissing);
    ::TRect face = picture->RectAt(*where);
    const Fixed inset = Fixed(kButtonIconInset) << 16;
    face = ::TRect(face.left - inset, face.top - inset, face.right + inset, face.bottom + inset);
    if (IsHitTesting(focus)) return DrawRectangle(focus, face);
    DrawFace(face, focus, state);
    picture->DrawAt(*where, focus, (state & kButtonIconUnavailable) ? kDimmedOpacity : 1.0f);
}

void XButtonIconModel::InvalidateAt(const ::TPoint* where, IVLUnknown* focus) {
    if (!focus) ThrowError(kStatusMissing);
    if (picture && where) picture->InvalidateAt(*where, focus);
}

// ---- a list of icons ----

XPNGNIconModel::XPNGNIconModel(std::vector<TIconPicture*> list, int16_t options)
    : pictures(std::move(list)), options(options) {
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

// ---- the check icons of a tree list ----

size_t XActaBoolIconModel::PlaceFor(int32_t state) {
    return 2 * size_t(state & kBoolIconValueMask) + ((state & kButtonIconPressed) ? 1 : 0);
}

void XActaBoolIconModel::DrawInRect(const ::TRect* rect, IFocus* focus, int32_t state) {
    TIconPicture* picture = PictureAt(static_cast<int32_t>(PlaceFor(state)));
    if (!picture || !rect) return;
    picture->DrawInRect(*rect, focus, (state & kButtonIconUnavailable) ? kDimmedOpacity : 1.0f);
}

void XActaBoolIconModel::DrawAt(const ::TPoint* where, IFocus* focus, int32_t state) {
    TIconPicture* picture = PictureAt(static_cast<int32_t>(PlaceFor(state)));
    if (!picture || !where) return;
    picture->DrawAt(*where, focus, (state & kButtonIconUnavailable) ? kDimmedOpacity : 1.0f);
}

} // namespace Sorvex::Win
