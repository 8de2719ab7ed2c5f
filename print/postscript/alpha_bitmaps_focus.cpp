/*
 * Replays a page's drawing calls into the offscreen focuses of one tile and then turns their
 * pixels into bitmaps for the PostScript output. State calls such as matrices, clips and groups go
 * to every layer, while shapes and gradients first pass through the tracker, which may advance the
 * run index, and then reach only the current and later layers. Run layers and group layers are
 * separate lists with an index each, and these must step as they did when the layers were
 * recorded. EncodeBitmaps comes after the last drawing call: it fills each layer's insertion and
 * lets the focuses go.
 */
#include "print/postscript/alpha_bitmaps_focus.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "graphics/shapes/shape.h"
#include "graphics/gdiplus/offscreen_world.h"
#include "print/postscript/alpha_bitmaps_insertion.h"
#include "print/postscript/ps_notifiers.h"

#include <utility>
#include <vector>

namespace Sorvex {

// Takes a reference of its own, which the destructor gives back. Null is allowed; the encoded
// bitmaps of such a layer are then dropped.
TTileLayer::TTileLayer(XAlphaBitmapsInsertion* insertion) : insertion(insertion) {
    if (insertion) insertion->AddRef();
}

// Takes over the references without counting them again. Copying is deleted, so a growing list
// moves its layers through here. The source must end up with a null insertion and no targets, or
// its destructor would release the same objects a second time.
TTileLayer::TTileLayer(TTileLayer&& other) noexcept
    : insertion(other.insertion), targets(std::move(other.targets)) {
    other.insertion = nullptr;
    other.targets.clear();
}

// Null focuses are normal here, since EncodeLayers releases and clears them once it has acquired
// their worlds.
TTileLayer::~TTileLayer() {
    if (insertion) insertion->Release();
    for (TTileTarget& target : targets) {
        if (target.colourFocus) target.colourFocus->Release();
        if (target.maskFocus) target.maskFocus->Release();
    }
}

XAlphaBitmapsDispatchingFocus::XAlphaBitmapsDispatchingFocus(IVLUnknown* notifierSource,
                                                             int32_t separation)
    : separation(separation) {
    // The acquired reference is kept until the destructor. Without a source there is no progress
    // report.
    if (notifierSource)
        notifier = static_cast<IPSAlphaBitmapNotifier*>(
            notifierSource->AcquireInterface(IID_IPSAlphaBitmapNotifier));
    // A base matrix has to exist before the first SaveState, because ConcatMatrix and Translate
    // change the top entry and skip an empty stack.
    matrixStack.emplace_back();
}

// The layers are cleared before the notifier is released, so their focuses and insertions go while
// it is still held.
XAlphaBitmapsDispatchingFocus::~XAlphaBitmapsDispatchingFocus() {
    matrixStack.clear();
    frameInk = RInk();
    runLayers.clear();
    groupLayers.clear();
    if (notifier) notifier->Release();
}

// Looks at targets, not at focuses, so a tile still counts as filled after the encoding has
// cleared the focus pointers.
bool XAlphaBitmapsDispatchingFocus::IsEmpty() const {
    for (const TTileLayerList* list : {&runLayers, &groupLayers})
        for (const TTileLayer& layer : *list)
            if (!layer.targets.empty()) return false;
    return true;
}

// ---- forwarding ----

void XAlphaBitmapsDispatchingFocus::ToAll(const std::function<void(IFocus*)>& call) {
    // Used for state: a layer that is not yet current needs the same matrix, clip and group
    // nesting when its turn comes. Focuses already cleared by the encoding are skipped.
    for (TTileLayerList* list : {&runLayers, &groupLayers})
        for (TTileLayer& layer : *list)
            for (TTileTarget& target : layer.targets) {
                if (target.colourFocus) call(target.colourFocus);
                if (target.maskFocus) call(target.maskFocus);
            }
}

// Earlier layers are finished and get nothing. With runIndex 1 and three run layers, layer 0 is
// skipped, layer 1 receives the call in colour and mask, and layer 2 in colour only, since it must
// show what lies beneath it without counting that as its own drawing. An index past the end of its
// list leaves that list untouched.
void XAlphaBitmapsDispatchingFocus::FromCurrentLayer(const std::function<void(IFocus*)>& call) {
    const std::pair<TTileLayerList*, int32_t> lists[] = {{&runLayers, runIndex},
                                                         {&groupLayers, groupIndex}};
    for (const auto& [list, current] : lists)
        for (size_t i = 0; i < list->size(); ++i) {
            if (static_cast<int32_t>(i) < current) continue;
            for (TTileTarget& target : (*list)[i].targets) {
                if (target.colourFocus) call(target.colourFocus);
                if (static_cast<int32_t>(i) == current && target.maskFocus) call(target.maskFocus);
            }
        }
}

// The first target found answers for all of them. After the encoding its pointer is null although
// the target remains, so callers must test the result.
IFocus* XAlphaBitmapsDispatchingFocus::FirstAnswering() const {
    for (const TTileLayerList* list : {&runLayers, &groupLayers})
        for (const TTileLayer& layer : *list)
            if (!layer.targets.empty()) return layer.targets.front().colourFocus;
    return nullptr;
}

// ---- IFocus ----

void XAlphaBitmapsDispatchingFocus::Setup() {
    ToAll([](IFocus* f) { f->Setup(); });
    // Both indexes return to the first layer, and an ink left over from earlier drawing no longer
    // counts as a frame.
    runIndex = groupIndex = 0;
    frameInkSet = false;
}

void XAlphaBitmapsDispatchingFocus::SetView(CView* view) {
    ToAll([view](IFocus* f) { f->SetView(view); });
}

void XAlphaBitmapsDispatchingFocus::SetFocusSeed(int16_t seed) {
    ToAll([seed](IFocus* f) { f->SetFocusSeed(seed); });
}

void XAlphaBitmapsDispatchingFocus::ConcatMatrix(const TSMatrix& matrix) {
    // The stack is kept here so that GetCTM and CTMComplexity can answer without a target, of
    // which there may be none.
    if (!matrixStack.empty()) {
        matrixStack.back() *= matrix;
        // CTMComplexity returns the stored field, so it is brought up to date after the product.
        matrixStack.back().UpdateComplexity();
    }
    ToAll([&matrix](IFocus* f) { f->ConcatMatrix(matrix); });
}

void XAlphaBitmapsDispatchingFocus::Translate(int32_t dx, int32_t dy) {
    if (!matrixStack.empty()) matrixStack.back().Move(dx, dy);
    ToAll([dx, dy](IFocus* f) { f->Translate(dx, dy); });
}

void XAlphaBitmapsDispatchingFocus::SaveState() {
    // Pushes a copy, so changes up to the matching RestoreState leave the saved entry alone.
    matrixStack.push_back(matrixStack.empty() ? TSMatrix() : matrixStack.back());
    ToAll([](IFocus* f) { f->SaveState(); });
}

void XAlphaBitmapsDispatchingFocus::RestoreState() {
    // One RestoreState too many can empty the stack, hence the tests for that in the other matrix
    // methods.
    if (!matrixStack.empty()) matrixStack.pop_back();
    ToAll([](IFocus* f) { f->RestoreState(); });
}

uint8_t XAlphaBitmapsDispatchingFocus::ClipShape(int16_t mode, RShape shape, int16_t regionOption) {
    // A clip change ends an open run. The index follows the tracker, so what is drawn next belongs
    // to the following run layer.
    if (tracker.CloseRun()) ++runIndex;
    // One refusing focus makes the answer 0, but the others still get the clip. Without targets
    // the answer is 1.
    uint8_t answer = 1;
    ToAll([&](IFocus* f) {
        if (!f->ClipShape(mode, shape, regionOption)) answer = 0;
    });
    return answer;
}

void XAlphaBitmapsDispatchingFocus::GetClipBounds(::TRect* out) {
    // The widest range a Fixed can hold, from -32768 to just under 32768, so a caller that culls
    // by these bounds leaves nothing out.
    if (out)
        *out = ::TRect(static_cast<Fixed>(0x80000000u), static_cast<Fixed>(0x80000000u), 0x7FFFFFFF,
                       0x7FFFFFFF);
}

int32_t XAlphaBitmapsDispatchingFocus::DrawShape(RShape shape) {
    // The background ink serves as the frame of one shape only. The flag is dropped on the normal
    // and on the throwing path, so a failed shape does not pass its frame on to the next.
    const RInk frame = frameInkSet && frameInk.Record() ? frameInk : RInk();
    try {
        if (shape.Type() == kShapePicture) {
            // Each member moves the runs on its own, tested with the ink and style the
            // PostScript focus paints it with: its own, else the picture's.
            std::vector<RShape> ancestors{shape};
            DrawMembers(shape, shape.GetInk(), shape.GetStyle(), frame, &ancestors);
        } else {
            DrawLeaf(shape, shape.GetInk(), shape.GetStyle(), frame, shape);
        }
    } catch (...) {
        frameInkSet = false;
        throw;
    }
    frameInkSet = false;
    return 0;
}

// Draws each leaf separately, so that the run can change between two members. The ink and style
// handed down stay those of the outermost picture at any depth. `ancestors` holds the chain from
// that picture to this one and is as long on return as on entry.
void XAlphaBitmapsDispatchingFocus::DrawMembers(const RShape& picture, const RInk& ink,
                                                const RStyle& style, const RInk& frame,
                                                std::vector<RShape>* ancestors) {
    // A picture nested in itself goes no deeper than this.
    constexpr size_t kDeepestPicture = 32;
    // The outermost picture counts as one, so the members of a 32nd nested level are drawn and
    // those of a 33rd are left out.
    if (ancestors->size() > kDeepestPicture) return;
    const int32_t count = picture.PictureCount();
    for (int32_t i = 1; i <= count; ++i) {
        TShapeData* part = nullptr;
        // Parts are numbered from 1. One that cannot be fetched is skipped and the rest are still
        // drawn.
        if (picture.GetPictureParts(i, 1, &part) != 1 || !part) continue;
        const RShape member(part);
        if (member.Type() == kShapePicture) {
            ancestors->push_back(member);
            DrawMembers(member, ink, style, frame, ancestors);
            ancestors->pop_back();
            continue;
        }
        // The member keeps the transformations of the pictures around it.
        RShape placed = member;
        // Works from the innermost picture outwards: the member is wrapped in a picture with the
        // inner transform, and that one in a picture with the outer transform, so the inner
        // mapping applies first. A missing or identity mapping needs no wrapper.
        for (auto at = ancestors->rbegin(); at != ancestors->rend(); ++at) {
            TMatrix mapping;
            if (!at->GetMapping(&mapping) || mapping.complexity == kMatrixIdentity) continue;
            RShape wrapper(kShapePicture);
            TShapeData* inner[1] = {placed.Record()};
            wrapper.SetPicture(1, inner);
            wrapper.SetTransform(at->GetTransform().Record());
            placed = wrapper;
        }
        // The tracker gets the bare member, the targets the wrapped one. Ink and style fall back
        // independently of each other.
        DrawLeaf(member, member.HasInk() ? member.GetInk() : ink,
                 member.GetStyle().Record() ? member.GetStyle() : style, frame, placed);
    }
}

void XAlphaBitmapsDispatchingFocus::DrawLeaf(const RShape& shape, const RInk& ink,
                                             const RStyle& style, const RInk& frame,
                                             const RShape& drawn) {
    // Tracking comes before drawing: a shape for which the tracker reports true must already land
    // in the next run layer.
    if (tracker.TrackShape(shape, ink, frame, style, nullptr, nullptr)) ++runIndex;
    FromCurrentLayer([&drawn](IFocus* f) { f->DrawShape(drawn); });
}

void XAlphaBitmapsDispatchingFocus::SetBackgroundInk(RInk ink) {
    // Kept for the next DrawShape; setting another ink before then replaces it.
    frameInk = ink;
    frameInkSet = true;
    ToAll([&ink](IFocus* f) { f->SetBackgroundInk(ink); });
}

void XAlphaBitmapsDispatchingFocus::BeginLayer(float opacity, RShape clip) {
    // The run is closed before the group is opened, so the run index has moved on before the
    // tracker enters the group.
    if (tracker.CloseRun()) ++runIndex;
    tracker.BeginGroup(opacity);
    ToAll([&](IFocus* f) { f->BeginLayer(opacity, clip); });
}

void XAlphaBitmapsDispatchingFocus::EndLayer() {
    bool outermost = false;
    // Nested groups share the layer of the outermost one: with one group inside another, the inner
    // EndLayer leaves groupIndex alone and the outer one raises it by 1. An EndLayer without an
    // open group is still forwarded but moves no index.
    if (tracker.InGroup()) {
        tracker.EndGroup(nullptr, &outermost);
        if (outermost) ++groupIndex;
    }
    ToAll([](IFocus* f) { f->EndLayer(); });
}

void XAlphaBitmapsDispatchingFocus::SetAntialiasing(bool on) {
    ToAll([on](IFocus* f) { f->SetAntialiasing(on); });
}

uint32_t XAlphaBitmapsDispatchingFocus::GetFlags() {
    IFocus* first = FirstAnswering();
    return first ? first->GetFlags() : 0;
}

uint32_t XAlphaBitmapsDispatchingFocus::SetFlags(uint32_t mask, bool on) {
    // Read before the change, so that the caller can put the old flags back.
    const uint32_t before = GetFlags();
    ToAll([mask, on](IFocus* f) { f->SetFlags(mask, on); });
    return before;
}

bool XAlphaBitmapsDispatchingFocus::GetColorDepth(uint32_t unused, uint8_t* depth) {
    // Without a target the result is false and `depth` stays unwritten.
    IFocus* first = FirstAnswering();
    return first ? first->GetColorDepth(unused, depth) : false;
}

::TPoint XAlphaBitmapsDispatchingFocus::GetResolution() {
    IFocus* first = FirstAnswering();
    // The fallback is 72 dots per inch in 16.16 fixed point, one pixel per point.
    return first ? first->GetResolution() : ::TPoint(72 << 16, 72 << 16);
}

// ---- IFocusCTM ----

void XAlphaBitmapsDispatchingFocus::GetCTM(TSMatrix* out) {
    if (!out) ThrowError(kStatusMissing);
    *out = matrixStack.empty() ? TSMatrix() : matrixStack.back();
}

int16_t XAlphaBitmapsDispatchingFocus::CTMComplexity() {
    return matrixStack.empty() ? kMatrixIdentity : matrixStack.back().complexity;
}

// ---- IFocusGradients ----

void XAlphaBitmapsDispatchingFocus::FillLinearGradient(RShape shape, RInk start, RInk end,
                                                       uint16_t angle) {
    // A pending background ink is neither used nor dropped by a gradient; it waits for the next
    // DrawShape.
    if (tracker.TrackGradient(shape, &start, &end, nullptr, nullptr)) ++runIndex;
    FromCurrentLayer([&](IFocus* f) {
        TempRef<IFocusGradients> gradients(f, kIID_IFocusGradients);
        gradients->FillLinearGradient(shape, start, end, angle);
    });
}

void XAlphaBitmapsDispatchingFocus::FillRadialGradient(RShape shape, RInk centre, RInk outer,
                                                       Fixed fx, Fixed fy) {
    if (tracker.TrackGradient(shape, &centre, &outer, nullptr, nullptr)) ++runIndex;
    FromCurrentLayer([&](IFocus* f) {
        TempRef<IFocusGradients> gradients(f, kIID_IFocusGradients);
        gradients->FillRadialGradient(shape, centre, outer, fx, fy);
    });
}

// ---- encoding ----

void XAlphaBitmapsDispatchingFocus::EncodeBitmaps() {
    // The two steps announced are the run layers and the group layers, however many bitmaps each
    // list holds.
    if (notifier) notifier->StartEncoding(2);
    EncodeLayers(runLayers);
    if (notifier) notifier->EncodingProgress(1);
    EncodeLayers(groupLayers);
    if (notifier) notifier->EncodingProgress(2);
}

void XAlphaBitmapsDispatchingFocus::EncodeLayers(TTileLayerList& layers) {
    for (TTileLayer& layer : layers)
        for (TTileTarget& target : layer.targets) {
            // A second encoding of the same target ends here, because the first one cleared its
            // colour focus.
            if (!target.colourFocus) ThrowError(kStatusMissing);
            // The focuses go first, so that what they drew reaches the worlds' pixels.
            TempRef<IOffscreenWorld> colourWorld;
            // Acquired while the focus still exists; this reference keeps the world alive after
            // the focus is released.
            colourWorld.Attach(AcquireWorldOf(target.colourFocus));
            TempRef<IOffscreenWorld> maskWorld;
            if (target.maskFocus) maskWorld.Attach(AcquireWorldOf(target.maskFocus));
            target.colourFocus->Release();
            // Cleared at once, so that the layer's destructor does not release it again if the
            // encoding below throws.
            target.colourFocus = nullptr;
            if (target.maskFocus) target.maskFocus->Release();
            target.maskFocus = nullptr;
            TEncodedBitmap colour = EncodeColour(colourWorld.Get(), separation);
            TEncodedBitmap mask;
            try {
                mask = EncodeMask(maskWorld.Get());
            } catch (...) {
                // The colour stream is held by a plain pointer, so a failing mask has to release
                // it by hand.
                colour.stream->Release();
                throw;
            }
            const auto whole = [](Fixed v) {
                // Rounds to the nearest whole point, halves upwards: 1.5 is 0x18000, adding 0x8000
                // gives 0x20000 and so 2, while -1.5 becomes -1. The sum is made in 64 bits so
                // that values near the top of the range do not overflow.
                return static_cast<int16_t>((static_cast<int64_t>(v) + 0x8000) >> 16);
            };
            const int16_t rect[4] = {whole(target.rect.left), whole(target.rect.top),
                                     whole(target.rect.right), whole(target.rect.bottom)};
            if (layer.insertion)
                layer.insertion->AddBitmap(rect, colour.width, colour.height, colour.stream,
                                           colour.planes, mask.stream, mask.rowBytes);
            // AddBitmap takes references of its own, so the ones from the encoders are given back
            // here, also when no insertion received the bitmap.
            colour.stream->Release();
            if (mask.stream) mask.stream->Release();
        }
}

} // namespace Sorvex
