// Cropping a picture to what one container shows of it, and arranging it in its containers:
// aligned, fitted to the container, fitted proportionally, or the container fitted to it. Both
// are undoable in one record and reached through the picture's and its selection's messages.
#include "components/kernel/containers.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_point.h"
#include "core/numeric/integer_helpers.h"
#include "draw/drawings/draw_contents.h"
#include "graphics/shapes/shape.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_geometry.h"
#include "extensions/Picture/component/pict_selection.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/Picture/component/pict_undoer.h"
#include "extensions/Picture/module_entry.h"
#include "runtime/application/application.h"
#include "storage/item_addresses/address.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

constexpr int32_t kStatusPictNoPicture = static_cast<int32_t>(0x8170C818);
constexpr int32_t kStatusPictCropLinked = static_cast<int32_t>(0x8170C868);
constexpr int32_t kStatusPictCropRefused = static_cast<int32_t>(0x8170C888);
constexpr int32_t kStatusPictArrangeValue = static_cast<int32_t>(0x8007D118);
// `infoFlags` of a kind of picture that cannot be cropped.
constexpr uint16_t kPictInfoNoCrop = 0x0200;
// The cautions of the picture module: a container that reports its own extent, a fit that
// loses the proportions.
constexpr int16_t kPictCautions = 6500;
constexpr int32_t kCautionCropExtent = 1;
constexpr int32_t kCautionFitLosesProportions = 4;
// The clip path is no single closed outline; a container that is no drawing cannot follow it.
constexpr int32_t kCautionClipPathNotClosed = 5;
constexpr int32_t kCautionContainerNoOutline = 6;
// The outline a container fitted to the picture takes, and the class of containers that can.
// The outline goes by a pointer to the picture's own words: the message does not own them.
constexpr uint32_t kElemContainerOutline = 0x01451B67;
constexpr uint32_t kTypeContainerOutline = 0x0023F050;
// The smallest clip-path part a container follows.
constexpr Fixed kPictMinOutline = 4 * 0x10000;
// The undo kind of an arrange, the container message that takes new bounds, and its elements.
constexpr uint32_t kPictUndoKindArrange = 0x0170C824;
constexpr uint32_t kMsgContainerBounds = 0x01451954;
constexpr uint32_t kElemContainerAddress = 0x0003B017;
constexpr uint32_t kElemContainerBounds = 0x01451867;
// The run-around distances of a container object (horizontal, vertical, horizontal,
// vertical), the question that asks for them, and its element whether to follow the clip path.
constexpr uint32_t kAreaProperties[] = {0x014E81CA, 0x014E818A, 0x014E81DA, 0x014E819A};
constexpr uint32_t kPictAskAreaProperties = 0x0170CCF7;
constexpr uint32_t kElemUseClipPath = 0x0170CD07;
// Aspects differing by no more than this (16.16) count as equal.
constexpr Fixed kAspectTolerance = 5;

bool KnownMode(uint32_t mode) {
    return mode == 0 || mode == kPictArrangeFit || mode == kPictArrangeFitProportionally ||
           mode == kPictArrangeFitContainer;
}
bool KnownHorizontal(uint32_t h) {
    return h == 0 || h == kPictAlignLeft || h == kPictAlignCentre || h == kPictAlignRight;
}
bool KnownVertical(uint32_t v) {
    return v == 0 || v == kPictAlignTop || v == kPictAlignCentre || v == kPictAlignBottom;
}

bool SameRect(const TRect& a, const TRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void Caution(int32_t n, CObject* object) {
    if (gApplication)
        gApplication->CautionUser(kPictCautions, n, PictModuleDomain(), nullptr, object, nullptr);
}

// The bounds of a clip path that is one closed path of cubic segments: more than six points, a
// whole number of segments, back at its start.
bool ClosedClipPathBounds(const RShape& shape, TRect* bounds) {
    if (shape.Type() != kShapeCubics) return false;
    const TCubics* path = shape.GetCubics(nullptr);
    if (!path || path->contourCount != 1) return false;
    const TPolygon& contour = *(*path)[0];
    if (contour.count <= 6 || contour.count % 3 != 1) return false;
    const TPoint& first = contour.Points()[0];
    const TPoint& last = contour.Points()[contour.count - 1];
    if (first.x != last.x || first.y != last.y) return false;
    shape.LocalBounds(bounds);
    return bounds->right > bounds->left && bounds->bottom > bounds->top;
}

} // namespace

// ---- crop ----

int32_t CPictSelection::Crop(TMessage* message) {
    CPictContents* picture = Picture();
    if (!picture) ThrowError(kStatusMissing);
    if (!picture->HasPicture()) return kStatusPictNoPicture;
    if (SelectedCount() == 0) return 0;
    const int16_t a = ContainerNumber();
    if (a < 1 || !message || message->IsQuery()) return 0;
    if (picture->PictInfo().contentFlags & kPictContentLinked) return kStatusPictCropLinked;
    WantChange(0, 0, nullptr);
    if (picture->PictInfo().infoFlags & kPictInfoNoCrop) return kStatusPictCropRefused;
    TPoint extent;
    bool ownExtent = false;
    if (CContainers* list = picture->Containers()) list->GetContainerExtend(a, &extent, &ownExtent);
    if (ownExtent) Caution(kCautionCropExtent, this);

    TPictUndoGroup group(picture, kPictUndoKindCrop);
    const TRect cont(0, 0, extent.x, extent.y);
    TRect pr;
    picture->GetPictDefRect(a, &pr);
    TPoint cropped;
    picture->GetPictureSize(true, &cropped);
    if (pr.right - pr.left <= 0 || pr.bottom - pr.top <= 0) return 0;
    const Fixed sx = FxDiv(cropped.x, pr.right - pr.left);
    const Fixed sy = FxDiv(cropped.y, pr.bottom - pr.top);
    const TRect vis(std::max(pr.left, cont.left), std::max(pr.top, cont.top),
                    std::min(pr.right, cont.right), std::min(pr.bottom, cont.bottom));
    TRect crop(PictFxMulRound(cont.left - pr.left, sx), PictFxMulRound(cont.top - pr.top, sy),
               PictFxMulRound(cont.right - pr.left, sx), PictFxMulRound(cont.bottom - pr.top, sy));
    if (SelectedCount() > 1) ChangeSelected(a, false);
    if (picture->DoCrop(&crop, a)) picture->SetPictDefRect(a, vis);
    group.SetEndAction(kPictUndoCommit);
    return 0;
}

// ---- arrange ----

int32_t CPictContents::ArrangePictMsg(TMessage* message, uint32_t mode, uint32_t horizontal,
                                      uint32_t vertical) {
    if (!HasPicture()) return kStatusPictNoPicture;
    if (message && message->IsQuery()) return 0;
    WantChange(0, 0, nullptr);
    DoArrangePict(mode, horizontal, vertical, nullptr);
    return 0;
}

int32_t CPictSelection::ArrangePictMsg(TMessage* message, uint32_t mode, uint32_t horizontal,
                                       uint32_t vertical) {
    CPictContents* picture = Picture();
    if (!picture) ThrowError(kStatusMissing);
    if (!picture->HasPicture()) return kStatusPictNoPicture;
    if (message && message->IsQuery()) return 0;
    WantChange(0, 0, nullptr);
    picture->DoArrangePict(mode, horizontal, vertical, this);
    return 0;
}

bool CPictContents::AskAreaProperties(const std::vector<int32_t>& indices, TMessage* fit,
                                      bool* useClipPath) {
    CContainers* list = Containers();
    // The first container object that answers gives each distance.
    TValue asked[std::size(kAreaProperties)];
    bool known[std::size(kAreaProperties)] = {};
    for (const int32_t index : indices) {
        if (index < 1 || !list || !list->ElementValid(index)) continue;
        // The address the container gave the picture names the container object.
        TAddress address;
        list->GetAt(index, &address, nullptr, nullptr, 0, nullptr);
        TToken token;
        address.GetAddressToken(&token);
        if (!token.Object()) continue;
        for (size_t k = 0; k < std::size(kAreaProperties); ++k) {
            if (known[k]) continue;
            TValue value;
            const int32_t st = token.GetProperty(kAreaProperties[k], &value, 0, false);
            if (st >= 0 && value.Type()) {
                asked[k].Set(&value, true);
                known[k] = true;
            }
            value.Dispose();
        }
    }
    for (size_t k = 0; k < std::size(kAreaProperties); ++k)
        if (known[k]) fit->SetElement(kAreaProperties[k], &asked[k], true);
    const bool hasClipPath = HasClipPath();
    if (hasClipPath) {
        TValue use(kTypeBoolean, uintptr_t(*useClipPath ? 1 : 0));
        fit->SetElement(kElemUseClipPath, &use, true);
    }
    bool changed = false;
    if (gApplication) {
        try {
            gApplication->AskUser(kPictAskAreaProperties, this, fit);
        } catch (...) {
            for (TValue& v : asked)
                v.Dispose();
            throw;
        }
        // Following the clip path is the fit's own choice, not a value for the container.
        if (hasClipPath) {
            TempRef<TValue> answer(fit->LookupElement(kElemUseClipPath));
            if (answer) *useClipPath = answer->payload != 0;
            fit->DeleteElement(kElemUseClipPath);
        }
        for (size_t k = 0; k < std::size(kAreaProperties); ++k) {
            TempRef<TValue> answer(fit->LookupElement(kAreaProperties[k]));
            if (!answer) {
                changed = changed || known[k];
            } else if (!known[k] || answer->Type() != asked[k].Type() || !answer->Equal(asked[k])) {
                changed = true;
            }
        }
    }
    for (TValue& v : asked)
        v.Dispose();
    return changed;
}

void CPictContents::ArrangeOne(int32_t index, uint32_t mode, uint32_t horizontal, uint32_t vertical,
                               CPictUndoer* undoer, bool* changedOut, TMessage* fit,
                               bool areaChanged, const TRect* clip) {
    TCompletePictContainerInfo old;
    old.index = int16_t(index);
    GetContInfo(&old, false);
    const TPoint extent = ContainerExtent(index);
    TRect r = old.info.rect;
    Fixed dx = 0;
    Fixed dy = 0;
    if (horizontal == kPictAlignCentre)
        dx = (extent.x - r.right - r.left) / 2;
    else if (horizontal == kPictAlignLeft)
        dx = -r.left;
    else if (horizontal == kPictAlignRight)
        dx = extent.x - r.right;
    if (vertical == kPictAlignBottom)
        dy = extent.y - r.bottom;
    else if (vertical == kPictAlignCentre)
        dy = (extent.y - r.bottom - r.top) / 2;
    else if (vertical == kPictAlignTop)
        dy = -r.top;
    r = TRect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
    const TRect bounds = r;

    TPictContainerInfo result = old.info;
    result.rect = r;
    std::vector<uint32_t> outline; // the container's new outline, when it follows the clip path
    const Fixed pw = r.right - r.left;
    const Fixed ph = r.bottom - r.top;
    const bool connected = (old.entryFlags & kPictEntryConnected) != 0;
    if (mode == kPictArrangeFit) {
        if ((result.flags & kPictContKeepProportions) && ph != 0 && extent.y != 0 &&
            std::abs(FxDiv(pw, ph) - FxDiv(extent.x, extent.y)) > kAspectTolerance) {
            Caution(kCautionFitLosesProportions, this);
            result.flags = uint16_t(result.flags & ~kPictContKeepProportions);
        }
        result.rect = TRect(0, 0, extent.x, extent.y);
    } else if (mode == kPictArrangeFitProportionally && pw > 0 && ph > 0) {
        const Fixed s1 = FxDiv(extent.x, pw);
        const Fixed s2 = FxDiv(extent.y, ph);
        if (s2 < s1) {
            const Fixed w = PictFxMulRound(pw, s2);
            const Fixed x = (extent.x - w) / 2;
            result.rect = TRect(x, 0, x + w, extent.y);
        } else {
            const Fixed h = PictFxMulRound(s1, ph);
            const Fixed y = (extent.y - h) / 2;
            result.rect = TRect(0, y, extent.x, y + h);
        }
    } else if (mode == kPictArrangeFitContainer) {
        result.rect = connected ? TRect(0, 0, extent.x, extent.y) : TRect(0, 0, pw, ph);
        if (clip && !FitsAlongClipPath(index, *clip, bounds, connected, extent, &result, &outline))
            return; // the user cancelled the caution: this container stays as it is
    }

    const bool changed = !SameRect(result.rect, old.info.rect) || result.flags != old.info.flags;
    if (changed) {
        if (undoer) {
            TCompletePictContainerInfo saved;
            saved.index = int16_t(index);
            GetContInfo(&saved, true);
            undoer->AddContainerInfo(saved);
        }
        TPictContainerInfo now = result;
        // Stored as the entry keeps it: relative for a connected container.
        if (connected) AbsToRelPictRect(extent, &now.rect);
        PutContInfo(index, now);
        InvalidateView(int16_t(index));
        *changedOut = true;
    }
    // A changed container is told, also when fitting it to the picture fails.
    const auto tell = [&] {
        if (!changed) return;
        if (CContainers* list = Containers())
            list->SendChangedToContainer(index, kChangeTenantInContainer);
    };
    // The container takes the picture's bounds when it is fitted to the picture.
    // The run-around answers that changed go to the container with its bounds.
    if (mode == kPictArrangeFitContainer && fit &&
        (areaChanged || !outline.empty() || !SameRect(bounds, TRect(0, 0, extent.x, extent.y)))) {
        CContainers* list = Containers();
        if (list) {
            TAddress address = list->SlotAddress(index);
            TRect newBounds = bounds;
            TValue where(kTypeAddressPointer, reinterpret_cast<uintptr_t>(&address));
            TValue size(kTypeContRect, reinterpret_cast<uintptr_t>(&newBounds));
            fit->SetElement(kElemContainerAddress, &where, true);
            fit->SetElement(kElemContainerBounds, &size, true);
            if (!outline.empty()) {
                TValue shape(kTypeContainerOutline, reinterpret_cast<uintptr_t>(outline.data()));
                fit->SetElement(kElemContainerOutline, &shape, true);
            }
            const int32_t status = list->SendMsgToContainer(index, fit);
            // The elements point at this container's address, bounds and outline only.
            fit->DeleteElement(kElemContainerAddress);
            fit->DeleteElement(kElemContainerBounds);
            fit->DeleteElement(kElemContainerOutline);
            if (status < 0) {
                tell();
                ThrowError(status);
            }
        }
    }
    tell();
}

bool CPictContents::FitsAlongClipPath(int32_t index, const TRect& clip, const TRect& bounds,
                                      bool connected, const TPoint& extent,
                                      TPictContainerInfo* result, std::vector<uint32_t>* outline) {
    CContainers* list = Containers();
    if (!list) return true;
    TAddress address;
    list->GetAt(index, &address, nullptr, nullptr, 0, nullptr);
    TToken token;
    address.GetAddressToken(&token);
    if (!CObject::IsA(token.Object(), kCDrawContentsClassTag)) {
        // A cancelled caution leaves the container alone.
        try {
            Caution(kCautionContainerNoOutline, this);
        } catch (CException* e) {
            e->Release();
            return false;
        }
        return true;
    }
    const Fixed bw = bounds.right - bounds.left;
    const Fixed bh = bounds.bottom - bounds.top;
    const Fixed cw = clip.right - clip.left;
    const Fixed ch = clip.bottom - clip.top;
    if (PictFxMulRound(cw, bw) < kPictMinOutline || PictFxMulRound(ch, bh) < kPictMinOutline)
        return true;
    // The path, in fractions of the picture, laid over the container's new bounds.
    const RShape shape = ClipPathShape();
    const TCubics* path = shape.GetCubics(nullptr);
    if (!path) return true;
    const TPolygon* contour = (*path)[0];
    if (!contour) return true;
    const TPoint* points = contour->Points();
    outline->assign({1, uint32_t(contour->count)});
    for (int32_t k = 0; k < contour->count; ++k) {
        outline->push_back(uint32_t(bounds.left + PictFxMulRound(points[k].x, bw)));
        outline->push_back(uint32_t(bounds.top + PictFxMulRound(points[k].y, bh)));
    }
    if (connected) {
        // The clip path's part of the picture fills the container.
        result->flags = uint16_t(result->flags & ~kPictContKeepProportions);
        result->rect =
            TRect(-MulDivRound(extent.x, clip.left, cw), -MulDivRound(extent.y, clip.top, ch),
                  extent.x + MulDivRound(extent.x, 0x10000 - clip.right, cw),
                  extent.y + MulDivRound(extent.y, 0x10000 - clip.bottom, ch));
    } else {
        const Fixed dx = PictFxMulRound(clip.left, bw);
        const Fixed dy = PictFxMulRound(clip.top, bh);
        result->rect = TRect(result->rect.left - dx, result->rect.top - dy, result->rect.right - dx,
                             result->rect.bottom - dy);
    }
    return true;
}

void CPictContents::DoArrangePict(uint32_t mode, uint32_t horizontal, uint32_t vertical,
                                  CPictSelection* selection) {
    if (!KnownMode(mode) || !KnownHorizontal(horizontal) || !KnownVertical(vertical))
        ThrowError(kStatusPictArrangeValue);
    TPictUndoGroup group(this, kPictUndoKindArrange);
    CPictUndoer* undoer = group.Undoer(false);
    if (undoer) undoer->SaveClipPathState();
    std::vector<int32_t> indices;
    if (selection) {
        indices = selection->Selected();
    } else if (CContainers* list = Containers()) {
        for (int32_t i = 1; i <= list->Count(); ++i)
            if (list->ElementValid(i)) indices.push_back(i);
    }
    TempRef<TMessage> fit(new TMessage(kMsgContainerBounds, this));
    bool useClipPath = UsesClipPath();
    const bool areaChanged =
        mode == kPictArrangeFitContainer && AskAreaProperties(indices, fit.Get(), &useClipPath);
    // The containers follow the clip path only when it is one closed outline.
    TRect clip;
    bool followClip = mode == kPictArrangeFitContainer && useClipPath;
    if (followClip && !ClosedClipPathBounds(ClipPathShape(), &clip)) {
        Caution(kCautionClipPathNotClosed, this);
        followClip = false;
    }
    bool anyChanged = false;
    try {
        for (const int32_t index : indices)
            if (index >= 1)
                ArrangeOne(index, mode, horizontal, vertical, undoer, &anyChanged, fit.Get(),
                           areaChanged, followClip ? &clip : nullptr);
    } catch (...) {
        // The containers arranged so far stay arranged, undoably.
        if (anyChanged) {
            group.SetEndAction(kPictUndoCommit);
            Changed(0, true);
            IncDirty();
        }
        throw;
    }
    if (!anyChanged) return;
    group.SetEndAction(kPictUndoCommit);
    Changed(0, true);
    IncDirty();
}

// ---- messages ----

namespace {

constexpr uint32_t kMsgPictArrange = 0x0170C820;
constexpr uint32_t kMsgPictCrop = 0x0170C830;
constexpr uint32_t kElemArrangeMode = 0x0170CB07;
constexpr uint32_t kElemArrangeHorizontal = 0x0170CB17;
constexpr uint32_t kElemArrangeVertical = 0x0170CB27;

uint32_t Enumeration(TMessage* message, uint32_t element) {
    TempRef<TValue> value(message->LookupElement(element));
    return value ? uint32_t(value->payload) : 0;
}

uintptr_t Answer(int32_t status) {
    return static_cast<uintptr_t>(static_cast<uint32_t>(status));
}

uintptr_t PictArrangeHandler(CObject* self, TMessage* message) {
    return Answer(static_cast<CPictContents*>(self)->ArrangePictMsg(
        message, Enumeration(message, kElemArrangeMode),
        Enumeration(message, kElemArrangeHorizontal), Enumeration(message, kElemArrangeVertical)));
}

uintptr_t SelectionArrangeHandler(CObject* self, TMessage* message) {
    return Answer(static_cast<CPictSelection*>(self)->ArrangePictMsg(
        message, Enumeration(message, kElemArrangeMode),
        Enumeration(message, kElemArrangeHorizontal), Enumeration(message, kElemArrangeVertical)));
}

uintptr_t SelectionCropHandler(CObject* self, TMessage* message) {
    return Answer(static_cast<CPictSelection*>(self)->Crop(message));
}

} // namespace

void CPictContents::RegisterArrangeMessages() {
    RegisterMessageMethod(&sClass, kMsgPictArrange, &PictArrangeHandler);
}

void CPictSelection::RegisterArrangeMessages() {
    RegisterMessageMethod(&sClass, kMsgPictArrange, &SelectionArrangeHandler);
    RegisterMessageMethod(&sClass, kMsgPictCrop, &SelectionCropHandler);
}
