/*
 * Implements the GDI+ drawing focus, which wraps one graphics object and keeps a chain of state
 * records beside the library's own saved states. A save is only counted; the first change after it
 * copies the current record and saves the graphics, and a restore either drops a count or goes
 * back one record. Device space is a further saved state with the world transform reset, so code
 * that needs world coordinates leaves it first. A translucent layer swaps the focus's graphics for
 * one on a bitmap until it is finished, and its record must still be current at that moment.
 */
#include "graphics/gdiplus/gdiplus_focus.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "graphics/focus/focus_views.h"
#include "graphics/gdiplus/draw_sink.h"
#include "graphics/gdiplus/gdiplus_focus_state.h"
#include "graphics/gdiplus/gdiplus_settings.h"
#include "host/window/window_calls.h"
#include "runtime/application/application.h"
#include "storage/documents/document.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Sorvex::Win {

using HostGraphics::TCombineMode;
using HostGraphics::TGraphicsStatus;
using HostGraphics::TMatrix;
using HostGraphics::TPointF;
using HostGraphics::TRectF;

namespace {

constexpr int16_t kFocusClipIntersect = 0;
constexpr int16_t kFocusClipExclude = 1;
// Alpha's own entry of a 5×5 colour matrix.
constexpr int kColourMatrixAlpha = 3 * 5 + 3;

// The focus's own 0 and 1 are translated by name; any other value is taken as the number of a
// TCombineMode, so 0 and 1 can't be used to pass the library's modes with those numbers.
TCombineMode MapClipMode(int16_t mode) {
    if (mode == kFocusClipIntersect) return TCombineMode::kIntersect;
    if (mode == kFocusClipExclude) return TCombineMode::kExclude;
    return static_cast<TCombineMode>(mode);
}

} // namespace

Fixed FloatToFixedClamped(float value) {
    if (std::isnan(value)) return 0;
    // The work is done in double because a float has too few digits for a 16.16 value: 1.5 becomes
    // 98304.5 and is cut to 98304, which is 0x18000.
    double scaled = static_cast<double>(value) * 65536.0 + 0.5;
    // The clamp has to come before the cast, since converting a double outside the integer's range
    // is undefined. Infinities end at the limits, and NaN, which would pass through the clamp, was
    // answered with 0 above.
    scaled = std::clamp(scaled, static_cast<double>(std::numeric_limits<Fixed>::min()),
                        static_cast<double>(std::numeric_limits<Fixed>::max()));
    return static_cast<Fixed>(scaled);
}

void TFocusGraphics::Check(TGraphicsStatus status, bool raise) {
    // The status is recorded even when it isn't raised, so a caller that passes false can still
    // look at lastStatus.
    lastStatus = status;
    if (raise && status != TGraphicsStatus::kOk) ThrowGDIStatus(static_cast<int32_t>(status));
}

// A layer that draws into its own ARGB bitmap and composites it with its opacity when it ends.
class XGDIPlusFocus::TFocusLayer : public TLayer {
public:
    TFocusLayer(XGDIPlusFocus* focus, float opacity);
    ~TFocusLayer() override;
    void Finish() override;

    int32_t PixelWidth() const { return pixelWidth; }
    int32_t PixelHeight() const { return pixelHeight; }

private:
    XGDIPlusFocus* focus;
    // Where the bitmap lands when it is composited, in device pixels of the focus's own graphics;
    // it differs from the pixel size when the layer is scaled for printing.
    TRectF pageRect;
    int32_t pixelWidth = 0;
    int32_t pixelHeight = 0;
    std::shared_ptr<HostGraphics::TBitmap> bitmap;
    // The focus's own graphics, held from the end of the constructor until Finish or the
    // destructor hands it back. Null means there is nothing to hand back.
    std::unique_ptr<HostGraphics::TGraphics> kept;
    float opacity;
};

XGDIPlusFocus::TFocusLayer::TFocusLayer(XGDIPlusFocus* f, float o) : focus(f), opacity(o) {
    // The device-space token belongs to the graphics it was saved on. Entering the layer with the
    // flag still set would later restore that token on the layer's graphics, and the clip bounds
    // and world matrix read below would not be in world coordinates.
    focus->LeaveDeviceSpace();
    HostGraphics::TGraphics& g = focus->graphics.Use();
    TRectF clip = g.VisibleClipBounds();
    // All four corners are mapped, because under a rotation or a mirroring the smallest and
    // largest device coordinates can come from any of them.
    TPointF corners[4] = {{clip.x, clip.y},
                          {clip.x + clip.width, clip.y},
                          {clip.x, clip.y + clip.height},
                          {clip.x + clip.width, clip.y + clip.height}};
    g.WorldToDevice(corners, 4);
    bool printScale = focus->IsPrinting() && !(focus->flags & kFocusLayersAtPageResolution);
    float scale = printScale ? kPrintLayerScale : 1.0f;
    float minX = std::numeric_limits<float>::max(), minY = minX;
    float maxX = std::numeric_limits<float>::lowest(), maxY = maxX;
    for (TPointF& p : corners) {
        p.x *= scale, p.y *= scale;
        minX = std::min(minX, p.x), minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
    }
    // A clip beyond what a bitmap can hold is refused rather than allocated.
    constexpr float kLargest = 1 << 15;
    // Written as a negated comparison so that a NaN extent is refused as well. It also keeps the
    // size passed to the bitmap small enough for the integer arithmetic below.
    if (!(maxX - minX < kLargest && maxY - minY < kLargest))
        ThrowGDIStatus(static_cast<int32_t>(TGraphicsStatus::kValueOverflow));
    // Rounding outwards keeps partly covered edge pixels: at scale 1 a clip from 10.3 to 20.2
    // gives 10 to 21, so a width of 11 plus the margin on both sides.
    int32_t left = static_cast<int32_t>(std::floor(minX)) - kLayerMargin;
    int32_t top = static_cast<int32_t>(std::floor(minY)) - kLayerMargin;
    int32_t right = static_cast<int32_t>(std::ceil(maxX)) + kLayerMargin;
    int32_t bottom = static_cast<int32_t>(std::ceil(maxY)) + kLayerMargin;
    pixelWidth = right - left;
    pixelHeight = bottom - top;
    // Dividing by the scale takes the rectangle back to the focus's own device pixels, so the
    // rounding and the margin are part of it and the bitmap is not stretched out of place.
    pageRect = {left / scale, top / scale, pixelWidth / scale, pixelHeight / scale};

    TGraphicsStatus status = TGraphicsStatus::kOk;
    // Premultiplied, so that the layer's graphics draws into the bitmap's own rows instead of a
    // copy that is converted back.
    bitmap = HostGraphics::TBitmap::Create(static_cast<uint32_t>(pixelWidth),
                                           static_cast<uint32_t>(pixelHeight),
                                           HostGraphics::kPixelFormat32bppPARGB, &status);
    focus->graphics.Check(status, true);
    std::unique_ptr<HostGraphics::TGraphics> layerGraphics =
        HostGraphics::TGraphics::FromImage(bitmap, &status);
    focus->graphics.Check(status, true);
    layerGraphics->SetPixelOffsetMode(HostGraphics::kPixelOffsetHalf);
    layerGraphics->SetCompositingMode(HostGraphics::kCompositingSourceOver);
    layerGraphics->SetSmoothingMode(SmoothingPreference());
    // Zero is fully transparent, so pixels that nothing is drawn on leave the page as it was when
    // the layer is composited.
    focus->graphics.Check(layerGraphics->Clear(0), true);
    TMatrix world = focus->WorldMatrix();
    // A point goes through these in reverse order of the calls: first the world matrix, then the
    // print scale, then the shift that puts the bitmap's corner at 0, 0. The shift is in scaled
    // pixels, so it must be set before the scale.
    layerGraphics->TranslateWorldTransform(static_cast<float>(-left), static_cast<float>(-top));
    if (printScale) layerGraphics->ScaleWorldTransform(scale, scale);
    focus->graphics.Check(layerGraphics->MultiplyWorldTransform(world), true);

    // The swap comes after the steps that can throw. No destructor runs for a constructor that
    // fails, so until here the focus must still have its own graphics.
    kept = std::move(focus->graphics.native);
    focus->graphics.native = std::move(layerGraphics);
    // Values cached from the focus's own graphics don't hold for the layer's, which has the shift
    // and perhaps the print scale in its transform.
    focus->current->worldCacheValid = false;
    focus->current->deviceLineWidthValid = false;
}

XGDIPlusFocus::TFocusLayer::~TFocusLayer() {
    // A layer given up without Finish (a failure on the way) still hands the focus back its own
    // graphics.
    if (kept) focus->graphics.native = std::move(kept);
}

void XGDIPlusFocus::TFocusLayer::Finish() {
    // Device space entered while drawing into the layer was saved on the layer's graphics: it
    // is left there, before the focus's own graphics come back.
    focus->LeaveDeviceSpace();
    // The assignment destroys the layer's graphics before its bitmap is drawn, and leaves kept
    // empty so that the destructor doesn't hand anything back a second time.
    focus->graphics.native = std::move(kept);
    // pageRect is in device pixels, so the world transform must be out of the way while the bitmap
    // is drawn. The focus stays in device space afterwards; RestoreState or the next
    // LeaveDeviceSpace ends it.
    focus->EnterDeviceSpace();
    HostGraphics::TColourMatrix colours;
    colours.m[kColourMatrixAlpha] = opacity;
    focus->graphics.Check(focus->graphics.Use().DrawImage(*bitmap, pageRect, nullptr, &colours),
                          true);
}

XGDIPlusFocus::XGDIPlusFocus(HWND w, HDC context, HRGN clip, CObject* doc)
    : window(w), document(doc), flags(kFocusMadeForWindow),
      textRenderingHint(TextRenderingPreference()) {
    givenContext = context;
    // The starting value is what Start reports when there is no context to make a graphics from.
    TGraphicsStatus status = TGraphicsStatus::kInvalidParameter;
    std::unique_ptr<HostGraphics::TGraphics> made;
    if (context) made = HostGraphics::TGraphics::FromDeviceContext(*context, &status);
    Start(std::move(made), status, nullptr);
    ConfigureQuality();
    if (!clip) return;
    try {
        graphics.Check(graphics.Use().SetClipRegion(*clip, TCombineMode::kIntersect), true);
    } catch (...) {
        // No destructor runs for a constructor that throws: what Start took goes here.
        DestroyState(current);
        // Gives back the hold Start took on the document. This constructor passes no view, so
        // there is no second hold to release.
        CObject::ZombieFree(document);
        throw;
    }
}

XGDIPlusFocus::XGDIPlusFocus(HDC context, CObject* doc)
    : document(doc), textRenderingHint(TextRenderingPreference()) {
    givenContext = context;
    TGraphicsStatus status = TGraphicsStatus::kInvalidParameter;
    std::unique_ptr<HostGraphics::TGraphics> made;
    if (context) made = HostGraphics::TGraphics::FromDeviceContext(*context, &status);
    Start(std::move(made), status, nullptr);
    ConfigureQuality();
}

XGDIPlusFocus::XGDIPlusFocus(std::unique_ptr<HostGraphics::TGraphics> g, CObject* doc)
    : document(doc), textRenderingHint(TextRenderingPreference()) {
    Start(std::move(g), TGraphicsStatus::kInvalidParameter, nullptr);
    // Only the pixel offset is set here; the smoothing mode stays as the caller left it on the
    // graphics it hands over.
    graphics.Use().SetPixelOffsetMode(HostGraphics::kPixelOffsetHalf);
}

XGDIPlusFocus::XGDIPlusFocus(CView* view, HWND w, CObject* doc)
    : window(w), document(doc), textRenderingHint(TextRenderingPreference()) {
    TGraphicsStatus status = TGraphicsStatus::kWin32Error;
    std::unique_ptr<HostGraphics::TGraphics> made;
    HDC context = w ? GetDC(w) : nullptr;
    if (context) {
        made = HostGraphics::TGraphics::FromDeviceContext(*context, &status);
        // Start throws when no graphics was made, and the destructor won't run then, so the
        // context has to be released here.
        if (!made) ::ReleaseDC(w, context);
    }
    Start(std::move(made), status, view && gFocusViews ? gFocusViews->ViewObject(view) : nullptr);
    // Marks the context as the focus's own, to be released in the destructor. A context passed in
    // by a caller goes to givenContext instead and is not released there.
    windowContext = context;
    ConfigureQuality();
}

// Shared by the constructors: takes over the graphics, holds the document and the view, and makes
// the first state record, the one whose previous is null.
void XGDIPlusFocus::Start(std::unique_ptr<HostGraphics::TGraphics> made, TGraphicsStatus status,
                          CObject* view) {
    // Nothing is held before the graphics exists, so a failure leaves nothing behind.
    if (!made) ThrowGDIStatus(static_cast<int32_t>(status));
    graphics.native = std::move(made);
    if (document) document->ZombieHold();
    viewHolder = view;
    if (viewHolder) viewHolder->ZombieHold();
    current = new TState();
}

void XGDIPlusFocus::ConfigureQuality() {
    graphics.Use().SetSmoothingMode(SmoothingPreference());
    graphics.lastStatus = TGraphicsStatus::kOk;
    graphics.Use().SetPixelOffsetMode(HostGraphics::kPixelOffsetHalf);
}

XGDIPlusFocus::~XGDIPlusFocus() {
    takenContext.reset(); // a context still lent out is given back first
    RestoreToBase();
    DestroyState(current);
    CObject::ZombieFree(document);
    CObject::ZombieFree(viewHolder);
    // The graphics draws on the window's context, so it must be gone before the context is
    // released. The state chain was unwound earlier because that still needs the graphics.
    graphics.native.reset();
    if (windowContext) ::ReleaseDC(window, windowContext);
}

CObject* XGDIPlusFocus::ViewHolder() const {
    return CObject::TestZombie(viewHolder);
}

// The casts matter, since each interface is a different base with its own address within the
// object. A found interface carries a new reference for the caller; an unknown id gives null and
// leaves the count alone.
IVLUnknown* XGDIPlusFocus::AcquireInterface(const TGUID& iid) {
    IVLUnknown* found = nullptr;
    if (iid == kIID_IFocus || iid == IID_IVLUnknown)
        found = static_cast<IFocus*>(this);
    else if (iid == Sorvex::kIID_IFocusCTM)
        found = static_cast<IFocusCTM*>(this);
    else if (iid == Sorvex::kIID_IFocusGradients)
        found = static_cast<IFocusGradients*>(this);
    else if (iid == Sorvex::kIID_IFocusShadow)
        found = static_cast<IFocusShadow*>(this);
    else if (iid == kIID_IFocusDCDrawing)
        found = static_cast<IFocusDCDrawing*>(this);
    if (found) ++refCount;
    return found;
}

int32_t XGDIPlusFocus::Release() {
    // The last reference is tested before counting down, so that no member is touched after the
    // delete.
    if (refCount == 1) {
        delete this;
        return 0;
    }
    return --refCount;
}

void XGDIPlusFocus::Setup() {
    // A document that is gone or is not a CDocument leaves the setup to the application; without
    // either, the focus stays as it is.
    if (auto* doc = dynamic_cast<CDocument*>(CObject::TestZombie(document)))
        doc->SetupFocus(this, nullptr);
    else if (gApplication)
        gApplication->SetupFocus(this);
}

RECT XGDIPlusFocus::WorldToDeviceRect(const TRect& world) {
    LeaveDeviceSpace();
    TPointF corners[4] = {{FixedToFloat(world.left), FixedToFloat(world.top)},
                          {FixedToFloat(world.right), FixedToFloat(world.top)},
                          {FixedToFloat(world.left), FixedToFloat(world.bottom)},
                          {FixedToFloat(world.right), FixedToFloat(world.bottom)}};
    graphics.Use().WorldToDevice(corners, 4);
    float minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    for (const TPointF& p : corners) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    // Truncated within the range of a pixel coordinate, whatever the transform made of them.
    auto truncated = [](float v) {
        constexpr float kLimit = 1 << 30;
        return static_cast<int32_t>(std::clamp(v, -kLimit, kLimit));
    };
    // The half pixel and the truncation work together: edges at 10.2 and 20.7 become 9.7 and 21.2,
    // hence 9 and 21. Truncation goes towards 0, so negative coordinates are cut the other way.
    RECT r;
    r.left = truncated(minX - 0.5f);
    r.top = truncated(minY - 0.5f);
    r.right = truncated(maxX + 0.5f);
    r.bottom = truncated(maxY + 0.5f);
    return r;
}

void XGDIPlusFocus::RestoreToBase() {
    // Compositing or restoring may fail; every record goes all the same (each restore moves to
    // the previous record, failing or not).
    current->pendingSaves = 0;
    // Each pass uses up a pending save or removes a record, so the loop ends. A failing
    // LeaveDeviceSpace removes neither, but it has cleared its flag by then and the next pass gets
    // further.
    while (current->previous) {
        try {
            RestoreState();
        } catch (CException* e) {
            e->Release();
        }
    }
    try {
        LeaveDeviceSpace();
    } catch (CException* e) {
        e->Release();
    }
    current->pendingSaves = 0;
}

void XGDIPlusFocus::ResetState(uint32_t* baseToken) {
    takenContext.reset(); // a context still lent out comes back
    RestoreToBase();
    current->deviceLineWidthValid = false;
    current->worldCacheValid = false;
    current->layer.reset();
    if (baseToken) {
        // Restoring uses the token up, so a new one is saved at once and handed back through the
        // pointer; the caller must use that one next time.
        graphics.Check(graphics.Use().Restore(*baseToken), false);
        *baseToken = graphics.Use().Save();
    }
}

void XGDIPlusFocus::DestroyState(TState* state) {
    std::unique_ptr<TState> owned(state);
    // An unfinished layer hands the focus its graphics back as it is destroyed, without
    // compositing, while the rest of the record still exists.
    owned->layer.reset();
}

// Must run before anything in the current record or the graphics is changed. With a save pending
// it makes the copy that takes the change, and the older record keeps the values to return to;
// with none pending the current record is changed in place.
void XGDIPlusFocus::PrepareChange() {
    LeaveDeviceSpace();
    if (current->pendingSaves == 0) return;
    // Device space has been left by now; otherwise this state would be saved inside the
    // device-space one and both would be undone out of order.
    uint32_t token = graphics.Use().Save();
    graphics.lastStatus = TGraphicsStatus::kOk;
    TState* copy = new TState(current, token);
    // One save is turned into a record and the others stay with the old one: after two SaveState
    // calls and a change it still has 1 pending, which the second restore takes off.
    --current->pendingSaves;
    current = copy;
}

void XGDIPlusFocus::SaveState() {
    ++current->pendingSaves;
}

void XGDIPlusFocus::RestoreState() {
    // A save that no change followed has no record and no saved graphics state, so dropping the
    // count undoes it.
    if (current->pendingSaves) {
        --current->pendingSaves;
        return;
    }
    LeaveDeviceSpace();
    if (!current->previous) return;
    TState* gone = current;
    uint32_t token = gone->restoreToken;
    // The layer composites while its own record is still current.
    try {
        FinishLayer();
    } catch (...) {
        // A failed layer doesn't keep the record: it is removed and the graphics restored before
        // the exception goes on, so saves and restores still pair up for the caller.
        current = gone->previous;
        DestroyState(gone);
        deviceSpace = false;
        graphics.Check(graphics.Use().Restore(token), false);
        throw;
    }
    current = gone->previous;
    DestroyState(gone);
    // Finishing the layer may have entered device space again. Restoring the older token below
    // drops that state too, so only the flag needs clearing.
    deviceSpace = false;
    graphics.Check(graphics.Use().Restore(token), true);
}

// Answers whether device space was already in force, so a caller can tell if leaving it again is
// its own task.
bool XGDIPlusFocus::EnterDeviceSpace() {
    if (deviceSpace) return true;
    // Called to fill the cache while the graphics still has its world transform; once that is
    // reset, the matrix can no longer be read from the graphics.
    WorldMatrix();
    deviceSpaceToken = graphics.Use().Save();
    deviceSpace = true;
    graphics.Use().ResetWorldTransform();
    return false;
}

bool XGDIPlusFocus::LeaveDeviceSpace() {
    if (!deviceSpace) return false;
    // Cleared before the restore is checked, so a failure doesn't lead to the same token being
    // restored twice.
    deviceSpace = false;
    graphics.Check(graphics.Use().Restore(deviceSpaceToken), true);
    return true;
}

const TMatrix& XGDIPlusFocus::InverseWorldMatrix() {
    WorldMatrix();
    return current->inverseWorld;
}

void XGDIPlusFocus::InvalidateWorldCache() {
    current->worldCacheValid = false;
}

const TMatrix& XGDIPlusFocus::WorldMatrix() {
    if (!current->worldCacheValid) {
        current->world = graphics.Use().WorldTransform();
        current->inverseWorld = current->world;
        // A matrix without an inverse throws here, before the cache is marked valid, so the next
        // call reads and tries again.
        graphics.Check(current->inverseWorld.Invert(), true);
        current->worldCacheValid = true;
    }
    return current->world;
}

void XGDIPlusFocus::ConcatMatrix(const TSMatrix& m) {
    if (m.complexity == kMatrixIdentity) return;
    PrepareChange();
    TMatrix matrix(FixedToFloat(m.a), FixedToFloat(m.b), FixedToFloat(m.c), FixedToFloat(m.d),
                   FixedToFloat(m.tx), FixedToFloat(m.ty));
    graphics.Check(graphics.Use().MultiplyWorldTransform(matrix), true);
    current->worldCacheValid = false;
    current->deviceLineWidthValid = false;
}

void XGDIPlusFocus::Translate(int32_t dx, int32_t dy) {
    if (dx == 0 && dy == 0) return;
    PrepareChange();
    graphics.Use().TranslateWorldTransform(FixedToFloat(dx), FixedToFloat(dy));
    // A translation doesn't change how wide a line is in device pixels, so the cached device line
    // width stays valid, unlike after ConcatMatrix.
    current->worldCacheValid = false;
}

uint8_t XGDIPlusFocus::ClipShape(int16_t mode, RShape shape, int16_t part) {
    if (!shape.Record()) return 1;
    PrepareChange();
    TCombineMode combine = MapClipMode(mode);
    if (shape.Type() == kShapeWinRegion) {
        LeaveDeviceSpace();
        HostGraphics::TRegion* region = shape.GetRegion();
        if (!region) ThrowGDIStatus(static_cast<int32_t>(TGraphicsStatus::kInvalidParameter));
        graphics.Check(graphics.Use().SetClipRegion(*region, combine), true);
        return 1;
    }
    RStyle style = shape.GetStyle();
    // Comes after PrepareChange because it writes into the current record.
    SetLineMetrics(style);
    TMatrix figure;
    bool hasFigure = ShapeMatrix(shape, &figure);
    TGraphicsPathSink sink(this, hasFigure ? &figure : nullptr);
    BuildOutline(shape, shape.GetFill(), style, sink, part, false);
    std::shared_ptr<HostGraphics::TPath> path = sink.AcquirePath();
    graphics.Check(graphics.Use().SetClipPath(*path, combine), true);
    return 1;
}

bool XGDIPlusFocus::HasVisibleClip() {
    TRectF b = graphics.Use().VisibleClipBounds();
    return b.width > 0 && b.height > 0;
}

bool XGDIPlusFocus::IsRectVisible(const TRect& rect) {
    LeaveDeviceSpace();
    TRectF b = graphics.Use().VisibleClipBounds();
    float left = FixedToFloat(rect.left), top = FixedToFloat(rect.top);
    float right = FixedToFloat(rect.right), bottom = FixedToFloat(rect.bottom);
    // The comparisons are strict, so touching is not enough: with a clip from 0 to 100, a
    // rectangle that starts at 100 is not visible.
    return right > b.x && bottom > b.y && left < b.x + b.width && top < b.y + b.height;
}

void XGDIPlusFocus::GetClipBounds(TRect* out) {
    if (!out) ThrowError(kStatusMissing);
    LeaveDeviceSpace();
    TRectF b = graphics.Use().VisibleClipBounds();
    *out = TRect(FloatToFixedClamped(b.x), FloatToFixedClamped(b.y),
                 FloatToFixedClamped(b.x + b.width), FloatToFixedClamped(b.y + b.height));
}

RShape XGDIPlusFocus::GetClipShape() {
    LeaveDeviceSpace();
    // The shape takes the region over.
    return RShape(new HostGraphics::TRegion(graphics.Use().Clip()), kShapeRegionDeviceMode);
}

void XGDIPlusFocus::SetBackgroundInk(RInk ink) {
    backInk = ink;
    backInkSet = true;
}

void XGDIPlusFocus::FinishLayer() {
    // The layer is taken out of the record first, so a Finish that throws can't be run again on
    // the same layer. It is destroyed on the way out either way.
    std::unique_ptr<TLayer> layer = std::move(current->layer);
    if (layer) layer->Finish();
}

void XGDIPlusFocus::SetLayer(std::unique_ptr<TLayer> layer) {
    FinishLayer();
    current->layer = std::move(layer);
}

void XGDIPlusFocus::BeginLayer(float opacity, RShape clip) {
    SaveState();
    // The negated test also turns NaN into 0.
    if (!(opacity > 0)) opacity = 0;
    if (opacity > 1) opacity = 1;
    // Full opacity needs no compositing, so a plain layer is set and no bitmap is allocated.
    if (opacity == 1.0f) {
        SetLayer(std::make_unique<TLayer>());
        return;
    }
    PrepareChange();
    // The clip must be set before the layer is made, since the layer sizes its bitmap from the
    // visible clip.
    if (clip.Record()) ClipShape(kFocusClipIntersect, clip, 2);
    if (buildingAlphaMask)
        SetLayer(std::make_unique<TLayer>());
    else
        SetLayer(std::make_unique<TFocusLayer>(this, opacity));
}

void XGDIPlusFocus::EndLayer() {
    // Pairs with the SaveState in BeginLayer, and so also undoes the clip set there.
    FinishLayer();
    RestoreState();
}

void XGDIPlusFocus::SetAntialiasing(bool on) {
    uint8_t wanted = on ? kAntialiasOn : kAntialiasOff;
    if (current->antialias == wanted) return;
    SaveState();
    PrepareChange();
    current->antialias = wanted;
    graphics.Use().SetSmoothingMode(on ? SmoothingPreference() : HostGraphics::kSmoothingNone);
}

CObject* XGDIPlusFocus::AcquireOwner() {
    CObject* alive = CObject::TestZombie(document);
    // The reference added here is the caller's to release; null means the document is gone.
    if (alive) alive->AddRef();
    return alive;
}

uint32_t XGDIPlusFocus::SetFlags(uint32_t mask, bool on) {
    uint32_t was = flags;
    flags = on ? (flags | mask) : (flags & ~mask);
    // The whole former word is returned, not just the masked bits: with flags 5, turning on mask 2
    // gives 7 and answers 5.
    return was;
}

bool XGDIPlusFocus::GetColorDepth(uint32_t, uint8_t* depth) {
    // Two bytes are written, so the caller's buffer must have room for both.
    depth[0] = 32;
    depth[1] = 1;
    return true;
}

TPoint XGDIPlusFocus::GetResolution() {
    Fixed dpi = IsPrinting() ? kPrintResolution : kScreenResolution;
    return TPoint(dpi, dpi);
}

void XGDIPlusFocus::GetCTM(TSMatrix* out) {
    if (!out) ThrowError(kStatusMissing);
    if (takenContext) {
        *out = takenTransform; // the transformation the lent context was given under
        return;
    }
    const float* e = WorldMatrix().Elements();
    *out = TSMatrix();
    out->a = FloatToFixedClamped(e[0]);
    out->b = FloatToFixedClamped(e[1]);
    out->c = FloatToFixedClamped(e[2]);
    out->d = FloatToFixedClamped(e[3]);
    out->tx = FloatToFixedClamped(e[4]);
    out->ty = FloatToFixedClamped(e[5]);
    // The complexity is derived from the entries, so it is updated once they are all set.
    out->UpdateComplexity();
}

int16_t XGDIPlusFocus::CTMComplexity() {
    // The tests are exact. A scale by 2 gives 2 and a quarter turn (0, 1, -1, 0) gives 3, but a
    // turn that leaves a tiny remainder on the diagonal counts as 4.
    const float* e = WorldMatrix().Elements();
    bool noShear = e[1] == 0 && e[2] == 0;
    bool unitDiagonal = e[0] == 1 && e[3] == 1;
    if (noShear && unitDiagonal) return (e[4] == 0 && e[5] == 0) ? 0 : 1;
    if (noShear) return 2;
    if (e[0] == 0 && e[3] == 0) return 3;
    return 4;
}

void XGDIPlusFocus::SetLineMetrics(const RStyle& style) {
    TState& state = *current;
    if (!style.Record()) {
        state.lineWidth = 1.0f;
        state.pixelLine = true;
    } else if (IsPrinting() && style.IsPixelLineWidth()) {
        state.lineWidth = kDefaultLineWidth;
        state.pixelLine = false;
    } else {
        Fixed width = style.LineWidth();
        state.lineWidth = width ? FixedToFloat(width) : kDefaultLineWidth;
        state.pixelLine = style.IsPixelLineWidth();
    }
    // A pixel line's width is already in device pixels, so the device widths are known at once;
    // for other lines they depend on the world matrix and are marked as not yet computed.
    state.deviceLineWidthValid = state.pixelLine;
    if (state.pixelLine) state.deviceLineWidthX = state.deviceLineWidthY = state.lineWidth;
}

float XGDIPlusFocus::LineWidth() const {
    return current->lineWidth;
}

bool XGDIPlusFocus::IsPixelLine() const {
    return current->pixelLine;
}

void XGDIPlusFocus::SetPixelAlignment(bool on) {
    if (current->pixelAlignment == on) return;
    PrepareChange();
    current->pixelAlignment = on;
}

bool XGDIPlusFocus::PixelAlignment() const {
    return current->pixelAlignment;
}

float XGDIPlusFocus::ShadowBlur() const {
    return current->shadowBlur;
}

void XGDIPlusFocus::SetShadow(const TShadowOffset& offset, float blur, const TDirectColor* colour,
                              float opacity) {
    PrepareChange();
    TState& state = *current;
    state.shadowOffsetX = offset.x;
    state.shadowOffsetY = offset.y;
    state.shadowBlur = blur > 0 ? blur : 0; // a negative or NaN blur casts no shadow
    state.shadowColour = colour ? *colour : TDirectColor(kColorGrey, 0);
    state.shadowOpacity = opacity;
}

void XGDIPlusFocus::ClearShadow() {
    PrepareChange();
    // Zero blur alone switches the shadow off; its offset, colour and opacity stay in the record.
    current->shadowBlur = 0;
}

void XGDIPlusFocus::ConcatFloatMatrix(const TMatrix& matrix) {
    PrepareChange();
    graphics.Check(graphics.Use().MultiplyWorldTransform(matrix), true);
    current->worldCacheValid = false;
    current->deviceLineWidthValid = false;
}

int32_t XGDIPlusFocus::StateDepth() const {
    int32_t n = 0;
    // Counts records, not saves: after three SaveState calls without a change the depth has not
    // grown.
    for (TState* s = current->previous; s; s = s->previous)
        ++n;
    return n;
}

bool XGDIPlusFocus::HasLayer() const {
    return current->layer != nullptr;
}

bool XGDIPlusFocus::HasLayerBitmap() const {
    return dynamic_cast<TFocusLayer*>(current->layer.get()) != nullptr;
}

int32_t XGDIPlusFocus::LayerBitmapWidth() const {
    auto* l = dynamic_cast<TFocusLayer*>(current->layer.get());
    // Without a layer, or with a plain one, the cast gives null and the width is 0; otherwise it
    // includes the margin and any print scale.
    return l ? l->PixelWidth() : 0;
}

int32_t XGDIPlusFocus::LayerBitmapHeight() const {
    auto* l = dynamic_cast<TFocusLayer*>(current->layer.get());
    return l ? l->PixelHeight() : 0;
}

} // namespace Sorvex::Win
