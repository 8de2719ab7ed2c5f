// The picture's properties: how a part value names the whole picture or one container, the
// values of each container (position, size, scale, proportions, connection), the picture's own
// switches (screening limits, clip-path use, PostScript screen range), and the common step after
// a write.
#include "components/kernel/containers.h"
#include "core/kernel/exception.h"
#include "core/kernel/status_results.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_point.h"
#include "core/numeric/integer_helpers.h"
#include "core/kernel/message.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_doc_behavior.h"
#include "extensions/Picture/component/pict_module.h"
#include "storage/documents/mivo_document.h"
#include "storage/sections/section_list.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "runtime/application/application.h"
#include "transfer/files/file_spec.h"

#include <algorithm>

namespace {

constexpr uint32_t kTypeAddressPartValue = 0x0147B000;
// The tag by which a part value names the profile. ResolvePartCode turns it into kPartProfile, and
// GetProperty then refuses every property for that part.
constexpr uint32_t kTagEmbeddedProfile = 0x00230817;
// The one property for which GetProperty keeps the part when it names no single container. For
// other tags such a part is replaced by null before the picture answers.
constexpr uint32_t kPropBaseKeepsPart = 0x014548BA;
// The index a part names: none, the whole contents, the embedded profile, all containers.
constexpr int kPartNone = -1;
// The special indices are all negative, so a test for index >= 1 picks out a single container.
// Zero is kept apart from them: ResolvePartCode uses it for a container number that could not be
// resolved.
constexpr int kPartAllContainers = -2;
constexpr int kPartWhole = -3;
constexpr int kPartProfile = -6;
// The flags of a change: the views to invalidate, a stored change, a run-time change.
constexpr uint32_t kChangeInvalidate = 0x80000000;
// The two flags sit in the top bits because the low 16 bits of the same word carry the container
// number. 0xC0000003 means a stored change that invalidates the view of container 3.
constexpr uint32_t kChangeStored = 0x40000000;
// Info bit of a picture that takes the document's screening values.
constexpr uint16_t kPictInfoScreening = 0x0008;
// The screening limits in ten-thousandths.
constexpr int32_t kScreenFull = 10000;
// Screen range codes of EPS pictures and their option bits.
constexpr uint32_t kScreenRangeAll = 0x50537241;      // 'PSrA'
constexpr uint32_t kScreenRangePositive = 0x50537250; // 'PSrP'
constexpr uint32_t kScreenRangeNegative = 0x5053724E; // 'PSrN'
constexpr uint8_t kPictOptionRangePositive = 0x04;
constexpr uint8_t kPictOptionRangeNegative = 0x08;
// The value type of a mixed scale and the types of the size and position values.
constexpr uint32_t kTypePictMixed = 0x000788C0;
constexpr uint32_t kTypePictWidth = 0x01493800;
constexpr uint32_t kTypePictHeight = 0x01494000;
constexpr int32_t kPictMaxSide = 0x7FFFFFFF;
// Answered, and not settable; a value not understood.
constexpr int32_t kStatusPictAnswered = 0x0003C0A8;
constexpr int32_t kStatusPictValueNotUnderstood = static_cast<int32_t>(0x8007D118);

// The own properties.
constexpr uint32_t kPropPictAbsent = 0x0145490A;
constexpr uint32_t kPropPositionLocked = 0x0146086A;
constexpr uint32_t kPropAllInOrder = 0x0170C02A;
constexpr uint32_t kPropPictTypeTag = 0x0170C84A;
constexpr uint32_t kPropScreenLower = 0x0170CAAA;
constexpr uint32_t kPropScreenUpper = 0x0170CABA;
constexpr uint32_t kPropScreenRange = 0x0170CC9A;
constexpr uint32_t kPropIsLinked = 0x0170CCCA;
constexpr uint32_t kPropUseClipPath = 0x0170CCDA;
constexpr uint32_t kPropHasClipPath = 0x0170C93A;
constexpr uint32_t kPropResolutionX = 0x0170CA6A;
constexpr uint32_t kPropResolutionY = 0x0170CA7A;
// Read-only information: the cropped size (a point, its width and height), the memory the
// picture takes (all of it, and without the data the document keeps).
constexpr uint32_t kPropCroppedSize = 0x0007D22A;
constexpr uint32_t kPropCroppedWidth = 0x0007D23A;
constexpr uint32_t kPropCroppedHeight = 0x0007D24A;
constexpr uint32_t kPropMemorySize = 0x0007D26A;
constexpr uint32_t kPropMemoryOwnSize = 0x0170C8AA;
// The linked file: as a file value, its name and path; the linked data's size; two values of
// linked pictures only (a zero, the section number).
constexpr uint32_t kPropSourceFile = 0x0148604A;
constexpr uint32_t kPropSourceName = 0x0148605A;
constexpr uint32_t kPropSourcePath = 0x0148606A;
constexpr uint32_t kPropLinkedDataSize = 0x0148607A;
constexpr uint32_t kPropLinkedZero = 0x0148608A;
constexpr uint32_t kPropLinkedSection = 0x0148703A;
constexpr uint32_t kTypeSectionNumber = 0x00035800;
// The pixels: bits per pixel and per sample, what kind of colour, the colour space, whether
// draw styles colour it, an own profile, a Lab colour space.
constexpr uint32_t kPropBitsPerPixel = 0x0170C85A;
constexpr uint32_t kPropBitsPerSample = 0x0170CC5A;
constexpr uint32_t kPropColourKind = 0x0170C86A;
constexpr uint32_t kColourKindMono = 0x6D6F6E6F;    // 'mono'
constexpr uint32_t kColourKindGrey = 0x67726179;    // 'gray'
constexpr uint32_t kColourKindColour = 0x636F6C6F;  // 'colo'
constexpr uint32_t kColourKindUnknown = 0x756E6B6F; // 'unko'
constexpr uint32_t kPropColourSpace = 0x0170C89A;
constexpr uint32_t kPropTakesDrawStyles = 0x0170C99A;
constexpr uint32_t kPropHasOwnProfile = 0x0170CBCA;
constexpr uint32_t kPropIsLab = 0x0170CBFA;
constexpr int32_t kStatusPictLowerAboveUpper = static_cast<int32_t>(0x8170C848);
constexpr int32_t kStatusPictUpperBelowLower = static_cast<int32_t>(0x8170C858);

// The container properties.
constexpr uint32_t kPropCentre = 0x0007D09A;
constexpr uint32_t kPropLeft = 0x0007D30A;
constexpr uint32_t kPropCentreX = 0x0007D1CA;
constexpr uint32_t kPropRight = 0x0007D31A;
constexpr uint32_t kPropTop = 0x0007D32A;
constexpr uint32_t kPropCentreY = 0x0007D1DA;
constexpr uint32_t kPropBottom = 0x0007D33A;
constexpr uint32_t kPropRect = 0x0007D0BA;
constexpr uint32_t kPropWidth = 0x0007D1EA;
constexpr uint32_t kPropHeight = 0x0007D1FA;
constexpr uint32_t kPropScale = 0x0007D2FA;
constexpr uint32_t kPropScaleX = 0x0007D20A;
constexpr uint32_t kPropScaleY = 0x0007D21A;
constexpr uint32_t kPropKeepProportions = 0x0170C95A;
constexpr uint32_t kPropSecondSwitch = 0x017D486A;
constexpr uint32_t kPropContWidth = 0x0170CBDA;
constexpr uint32_t kPropContHeight = 0x0170CBEA;

// The table decides which tags are put to the containers instead of the picture. A tag added here
// also needs a case in GetContProp and, if it can be set, one in SetContProp; without a case those
// methods end in kStatusRefused.
constexpr uint32_t kContainerProps[] = {
    kPictPropConnected, kPropKeepProportions, kPropSecondSwitch, kPropCentre,  kPropLeft,
    kPropCentreX,       kPropRight,           kPropTop,          kPropCentreY, kPropBottom,
    kPropRect,          kPropWidth,           kPropHeight,       kPropScale,   kPropScaleX,
    kPropScaleY,        kPropContWidth,       kPropContHeight};

// A number as 16.16: fixed-point kinds as they stand, others converted.
Fixed FixedOf(const TValue* value) {
    switch (value->Type()) {
    case kTypeFixed:
    case kTypePictDeltaX:
    case kTypePictDeltaY:
    case kTypePictWidth:
    case kTypePictHeight:
    case kTypePictScale:
        return Fixed(int32_t(uint32_t(value->payload)));
    default:
        return value->GetFixed();
    }
}

// A point value's two coordinates; a single number counts for both.
TPoint PointOf(const TValue* value) {
    // A point value without a payload is not dereferenced; it drops through to the single-number
    // path below.
    if (value->Type() == kTypePoint && value->payload)
        return *reinterpret_cast<const TPoint*>(value->payload);
    const Fixed f = FixedOf(value);
    return TPoint(f, f);
}

void PutPoint(TValue* out, const TPoint& p) {
    out->Set(kTypePoint, &p, int16_t(sizeof p), false);
}

} // namespace

// Tells whether a tag belongs to a container. GetContProp uses it as its gate, and GetProperty and
// SetProperty use it to decide whether to go through all containers when the part names none.
bool IsPictContainerProperty(uint32_t tag) {
    return std::find(std::begin(kContainerProps), std::end(kContainerProps), tag) !=
           std::end(kContainerProps);
}

// Turns a part value into an index, and leaves both a status and an index for the caller to
// combine. On failure the index matters: 0 means a container number that does not exist, while
// kPartNone means a part of a kind not understood here, which SetProperty hands to the base class.
int32_t CPictContents::ResolvePartCode(const TValue* part, int* index) {
    *index = kPartNone;
    // No part and an empty part are treated alike: success with kPartNone, which the callers take
    // as the picture itself.
    if (!part || part->IsEmpty()) return 0;
    const uint32_t type = part->Type();
    if (type == kTypeTag) {
        const uint32_t tag = part->GetTag();
        if (tag == kPictPropWholeContents) {
            *index = kPartWhole;
            return 0;
        }
        if (tag == kTagEmbeddedProfile) {
            *index = kPartProfile;
            return 0;
        }
        return static_cast<int32_t>(0x8003C058);
    }
    if (type == kTypeInt32 || type == kTypeAddressPartValue) {
        uint32_t n = uint32_t(part->payload);
        // Zero stands for all containers and must be caught before the container bit is added,
        // since afterwards the number would no longer be zero.
        if (n == 0) {
            *index = kPartAllContainers;
            return 0;
        }
        // A plain integer gets the kPictContainerPart bits before the lookup; an address part
        // value is looked up just as it stands.
        if (type == kTypeInt32) n |= kPictContainerPart;
        // Without a container list the lookup counts as not found, so any non-zero number then
        // gives index 0 and the error status.
        const int32_t found = Containers() ? CContainers::ResolveAddrData(Containers(), n) : 0;
        if (found <= 0) {
            *index = 0;
            return static_cast<int32_t>(0x8003C048);
        }
        *index = found;
        return 0;
    }
    return kStatusPictOtherObject;
}

// The common step after a write: announces the tag, drops the cached link and profile state, then
// marks the change as stored and invalidates views as the flags ask. Callers use it only once the
// new value is in place and really differs from the old one.
void CPictContents::HandlePropChange(uint32_t tag, uint32_t flags) {
    Changed(tag, true);
    InvalidateLinkAndProfileState();
    if (flags & kChangeStored) {
        // A picture whose content flags ask for it also marks its section dirty, provided it has
        // one (index 0 is none) and the document already has a section list. ExistingSectionList
        // may give null, and then only the picture itself is marked.
        if ((pictInfo.contentFlags & kPictContentMarksSection) && sectionIndex != 0)
            if (CMivoDocument* document = MivoDocument())
                if (CSectionList* sections = document->ExistingSectionList())
                    sections->SetDirty(sectionIndex);
        IncDirty();
    }
    if (flags & kChangeInvalidate) {
        // The low 16 bits are read as a signed container number. Zero, as sent by the picture's
        // own switches, invalidates through ViewsInvalidate(0); 3 invalidates only the view of
        // container 3.
        const auto part = int16_t(flags & 0xFFFF);
        if (part <= 0)
            ViewsInvalidate(0);
        else
            InvalidateView(part);
    }
}

// Answers one value of one container in two stages: first the switches and the container's own
// extent, which exist without a picture, then the values of the picture rectangle, which need one.
// With a null out it writes nothing and only the status tells whether the value exists.
int32_t CPictContents::GetContProp(int32_t index, uint32_t tag, TValue* out, bool flag) {
    CContainers* list = Containers();
    // Containers count from 1, and a number within the count can still name an entry that is not
    // valid, so both tests are needed before any info is fetched.
    if (!list || index <= 0 || index > list->Count() || !list->ElementValid(index))
        return static_cast<int32_t>(0x8003C048);
    if (!IsPictContainerProperty(tag)) return kStatusRefused;
    TCompletePictContainerInfo info;
    // The index inside the structure tells GetContInfo which container to describe, so it must be
    // set before the call.
    info.index = int16_t(index);
    GetContInfo(&info, false);
    const TRect& r = info.info.rect;
    const bool present = HasPicture();
    TPoint cropped;
    GetPictureSize(true, &cropped);
    switch (tag) {
    case kPictPropConnected:
        if (out) out->Set(kTypeBoolean, uintptr_t((info.entryFlags & kPictEntryConnected) != 0));
        return 0;
    case kPropKeepProportions:
        if (out)
            out->Set(kTypeBoolean, uintptr_t((info.info.flags & kPictContKeepProportions) != 0));
        return 0;
    case kPropSecondSwitch:
        if (out) out->Set(kTypeBoolean, uintptr_t((info.info.flags & kPictContSecondSwitch) != 0));
        return 0;
    case kPropContWidth:
    case kPropContHeight: {
        // This is the size of the container, not of the picture in it; kPropWidth and kPropHeight
        // below give the picture's rectangle.
        const TPoint extent = ContainerExtent(index);
        if (out)
            out->Set(tag == kPropContWidth ? kTypePictWidth : kTypePictHeight,
                     uintptr_t(uint32_t(tag == kPropContWidth ? extent.x : extent.y)));
        return 0;
    }
    default:
        break;
    }
    // From here on the values describe the placed picture, so an empty container answers
    // kStatusNotAvailable, even to a caller that passes no out.
    if (!present) return kStatusNotAvailable;
    if (!out) return 0;
    const Fixed w = r.right - r.left;
    const Fixed h = r.bottom - r.top;
    switch (tag) {
    case kPropCentre:
        // The centre as a point rounds an odd side up by one unit, unlike the single centre values
        // below. With left 0 and width 3 the point has x = 2, while kPropCentreX gives 1.
        PutPoint(out, TPoint(r.left + (w + 1) / 2, r.top + (h + 1) / 2));
        break;
    case kPropRect:
        out->Set(kTypeRect, &r, int16_t(sizeof r), false);
        break;
    case kPropLeft:
        out->Set(kTypePictDeltaX, uintptr_t(uint32_t(r.left)));
        break;
    case kPropRight:
        out->Set(kTypePictDeltaX, uintptr_t(uint32_t(r.right)));
        break;
    case kPropCentreX:
        // Halves with the same w / 2 that SetContProp subtracts for this tag, so writing back the
        // value just read gives the same left edge and counts as no change.
        out->Set(kTypePictDeltaX, uintptr_t(uint32_t(r.left + w / 2)));
        break;
    case kPropTop:
        out->Set(kTypePictDeltaY, uintptr_t(uint32_t(r.top)));
        break;
    case kPropBottom:
        out->Set(kTypePictDeltaY, uintptr_t(uint32_t(r.bottom)));
        break;
    case kPropCentreY:
        out->Set(kTypePictDeltaY, uintptr_t(uint32_t(r.top + h / 2)));
        break;
    case kPropWidth:
        out->Set(kTypePictWidth, uintptr_t(uint32_t(w)));
        break;
    case kPropHeight:
        out->Set(kTypePictHeight, uintptr_t(uint32_t(h)));
        break;
    case kPropScaleX:
        // The scale is the placed side divided by the cropped side of the picture, not by its full
        // side. A picture cropped to 200 wide and placed 100 wide has the scale 0.5, which is
        // 0x8000 in 16.16.
        out->Set(kTypePictScale, uintptr_t(uint32_t(FxDiv(w, cropped.x))));
        break;
    case kPropScaleY:
        out->Set(kTypePictScale, uintptr_t(uint32_t(FxDiv(h, cropped.y))));
        break;
    case kPropScale: {
        const TPoint s(FxDiv(w, cropped.x), FxDiv(h, cropped.y));
        // One number is enough when both axes agree. When they differ, the flag decides between a
        // point holding both scales and a value of the mixed type, which carries no number.
        if (s.x == s.y)
            out->Set(kTypePictScale, uintptr_t(uint32_t(s.x)));
        else if (flag)
            PutPoint(out, s);
        else
            out->Set(kTypePictMixed, uintptr_t(0));
        break;
    }
    // Reached only by a tag that is in kContainerProps but has no case above.
    default:
        return kStatusRefused;
    }
    return 0;
}

// Changes one value of one container. Each case works out the new state and sets changed; a real
// change then goes through HandlePropChange and is sent to the container, while writing the value
// already held returns 0 and announces nothing. The picture rectangle and the container's own
// width and height have no case here and are refused.
int32_t CPictContents::SetContProp(int32_t index, uint32_t tag, const TValue* value,
                                   bool relative) {
    CContainers* list = Containers();
    if (!list || index <= 0 || index > list->Count() || !list->ElementValid(index))
        return static_cast<int32_t>(0x8003C048);
    if (!value) return kStatusBadParameter;
    TCompletePictContainerInfo info;
    info.index = int16_t(index);
    GetContInfo(&info, false);
    // A copy of the rectangle before the change. The moves are compared with it, and the relative
    // forms add to it.
    const TRect old = info.info.rect;
    const TPoint extent = ContainerExtent(index);
    const bool connected = (info.entryFlags & kPictEntryConnected) != 0;
    TPoint cropped;
    GetPictureSize(true, &cropped);
    const Fixed w = old.right - old.left;
    const Fixed h = old.bottom - old.top;
    bool changed = false;
    uint32_t announced = tag;
    // The default suits the cases that move or resize: stored, and with this container's view to
    // invalidate. The cases that only flip a switch replace it with kChangeStored alone.
    uint32_t flags = uint32_t(index) | kChangeInvalidate | kChangeStored;

    // A move of the rectangle to (x0, y0), kept overlapping the container.
    const auto moveTo = [&](Fixed x0, Fixed y0) {
        TRect r(x0, y0, x0 + w, y0 + h);
        // Only an unconnected container holds the rectangle back; with a connected one it goes
        // where it is asked to.
        if (!connected) PushPictRectInside(extent, &r);
        // The comparison comes after the push, so a move that is pushed all the way back to the
        // old place counts as no change.
        if (r == old) return;
        SetPictDefRect(index, r);
        changed = true;
    };
    switch (tag) {
    case kPropCentre: {
        const TPoint p = PointOf(value);
        // Relative values shift the left top corner directly. Absolute ones name the centre, so
        // half the size is taken off: centre x = 100 with a width of 60 gives left 70.
        if (relative)
            moveTo(old.left + p.x, old.top + p.y);
        else
            moveTo(p.x - w / 2, p.y - h / 2);
        break;
    }
    case kPropLeft:
    case kPropCentreX:
    case kPropRight: {
        const Fixed v = FixedOf(value);
        Fixed x0 = old.left + v;
        // Each absolute value is turned into a left edge, because a move keeps the width. With a
        // width of 60, setting the right edge to 250 gives left 190. A relative value is the same
        // shift for all three tags, so the sum above already holds.
        if (!relative) x0 = tag == kPropLeft ? v : tag == kPropCentreX ? v - w / 2 : v - w;
        moveTo(x0, old.top);
        break;
    }
    case kPropTop:
    case kPropCentreY:
    case kPropBottom: {
        const Fixed v = FixedOf(value);
        Fixed y0 = old.top + v;
        // The same reduction as for the horizontal tags: top, centre and bottom all become a top
        // edge, and the height stays.
        if (!relative) y0 = tag == kPropTop ? v : tag == kPropCentreY ? v - h / 2 : v - h;
        moveTo(old.left, y0);
        break;
    }
    case kPropWidth:
    case kPropHeight: {
        const bool width = tag == kPropWidth;
        Fixed side = FixedOf(value);
        if (relative) side += width ? w : h;
        // The check is made on the final side, after a relative amount has been added, and before
        // the other side is computed from it.
        IntRangeCheck(kPictMinVisible, side, kPictMaxSide, 0,
                      width ? kTypePictWidth : kTypePictHeight, this);
        TPoint size(w, h);
        if (width)
            size.x = side;
        else
            size.y = side;
        // The other side follows from the cropped size, not from the present rectangle, so a
        // picture that was stretched returns to its true proportions. Cropped to 200 by 100 and
        // set to a width of 300, it gets the height 150. Without the switch the other side stays
        // as it was.
        if (info.info.flags & kPictContKeepProportions) {
            if (width)
                size.y = MulDivRound(cropped.y, side, cropped.x);
            else
                size.x = MulDivRound(cropped.x, side, cropped.y);
        }
        // The info is read a second time, now with the connected state as the second argument,
        // because SetPictAndContSize takes the container info along with the new size.
        TCompletePictContainerInfo stored;
        stored.index = int16_t(index);
        GetContInfo(&stored, connected);
        changed = SetPictAndContSize(index, size, connected, &stored.info);
        break;
    }
    case kPropScaleX:
    case kPropScaleY:
    case kPropScale: {
        int32_t sx = 0;
        int32_t sy = 0;
        if (tag == kPropScale) {
            // PointOf lets one number stand for both axes, while a point value scales them
            // separately.
            const TPoint p = PointOf(value);
            sx = p.x;
            sy = p.y;
        } else {
            sx = sy = FixedOf(value);
        }
        // A null pointer marks the axis that is left alone, so kPropScaleX passes no y and
        // kPropScaleY passes no x.
        changed = SetDisplayScale(index, false, tag == kPropScaleY ? nullptr : &sx,
                                  tag == kPropScaleX ? nullptr : &sy);
        break;
    }
    case kPictPropConnected: {
        const bool on = value->payload != 0;
        TRect keep;
        // The rectangle is read before the connection changes and put back afterwards, so that
        // switching the connection does not leave the picture moved or resized. It is put back
        // only after a real change and only if there is a picture.
        GetPictDefRect(index, &keep);
        changed = SetConnected(index, on) == kStatusChangeDone;
        if (changed && HasPicture()) SetPictDefRect(index, keep);
        flags = kChangeStored;
        break;
    }
    case kPropKeepProportions:
    case kPropSecondSwitch: {
        const uint16_t bit =
            tag == kPropKeepProportions ? kPictContKeepProportions : kPictContSecondSwitch;
        TCompletePictContainerInfo stored;
        stored.index = int16_t(index);
        GetContInfo(&stored, true);
        const uint16_t was = stored.info.flags;
        // Any non-zero payload switches on. Only the one bit changes, and the rest of the info
        // goes back as it was read.
        stored.info.flags = value->payload != 0 ? uint16_t(was | bit) : uint16_t(was & ~bit);
        changed = stored.info.flags != was;
        // Switching on the proportions does not touch the rectangle; the switch takes effect in
        // this method the next time a width or height is set.
        if (changed) PutContInfo(index, stored.info);
        flags = kChangeStored;
        break;
    }
    default:
        return kStatusRefused;
    }
    if (!changed) return 0;
    HandlePropChange(announced, flags);
    // The container is told after the picture has announced the change and marked it as stored.
    if (Containers()) Containers()->SendChangedToContainer(index, kChangeTenantInContainer);
    return kStatusChangeDone;
}

// Looks for an answer in a fixed order: the named container, the document's inventory row, the
// picture's own values, the containers in turn, GetInfoProperty and last the base class. A tag the
// container refuses falls through, so asking container 2 for the picture type gives the type of
// the whole picture.
int32_t CPictContents::GetProperty(uint32_t tag, TValue* out, const TValue* part, bool flag) {
    if (part) {
        int index = kPartNone;
        if (ResolvePartCode(part, &index) < 0)
            return CMivoComponent::GetProperty(tag, out, part, flag);
        if (index >= 1) {
            const int32_t r = GetContProp(index, tag, out, flag);
            if (r != kStatusRefused) return r;
        }
        if (index == kPartProfile) return kStatusRefused;
        // Once the container has had its turn, the part is dropped and the rest of the method
        // answers for the picture as a whole. The one tag that keeps its part also skips the
        // inventory row below.
        if (tag != kPropBaseKeepsPart) part = nullptr;
    }
    // The row of the picture in its document's inventory: its sub-node of link and profile.
    if (int32_t status = 0; !part && PictOverviewRowProperty(this, tag, out, this, &status))
        return status;
    const bool present = HasPicture();
    const auto answer = [&](uint32_t type, uintptr_t data, int32_t status) {
        if (out) out->Set(type, data);
        return status;
    };
    switch (tag) {
    case kPropPictAbsent:
        return answer(kTypeBoolean, uintptr_t(!present), 0);
    case kPropPositionLocked:
        return answer(kTypeBoolean,
                      uintptr_t((pictInfo.contentFlags & kPictContentPositionLocked) != 0), 0);
    case kPropAllInOrder:
        // Both bits must be set, so a link in order with a profile that is not, or the reverse,
        // answers false.
        return answer(kTypeBoolean,
                      uintptr_t((LinkAndProfileState() &
                                 (kPictStateLinkInOrder | kPictStateProfileInOrder)) ==
                                (kPictStateLinkInOrder | kPictStateProfileInOrder)),
                      0);
    case kPropPictTypeTag:
        if (!present) return kStatusNotAvailable;
        return answer(kTypeTag, uintptr_t(PictType()), kStatusPictAnswered);
    case kPropIsLinked:
        return answer(kTypeBoolean, uintptr_t((pictInfo.contentFlags & kPictContentLinked) != 0),
                      kStatusPictAnswered);
    case kPropHasClipPath:
        if (!present) return kStatusNotAvailable;
        return answer(kTypeBoolean, uintptr_t(HasClipPath()), kStatusPictAnswered);
    case kPropUseClipPath:
        if (!present || !HasClipPath()) return kStatusNotAvailable;
        return answer(kTypeBoolean, uintptr_t(UsesClipPath()), 0);
    case kPropResolutionX:
    case kPropResolutionY: {
        const int32_t r = tag == kPropResolutionX ? pictInfo.resolution.x : pictInfo.resolution.y;
        // A resolution below 1 counts as unknown, so it is reported as not available instead of as
        // zero.
        if (!present || r < 1) return kStatusNotAvailable;
        return answer(kTypeInt32, uintptr_t(uint32_t(r)), kStatusPictAnswered);
    }
    case kPropScreenLower:
    case kPropScreenUpper: {
        // The limits exist only for a picture whose info has the screening bit; DoSetOwnProperty
        // makes the same test before it writes.
        if (!present || !(pictInfo.infoFlags & kPictInfoScreening)) return kStatusNotAvailable;
        const int32_t limit = tag == kPropScreenLower ? PrintProps().lower : PrintProps().upper;
        // Turns ten-thousandths into 16.16, cutting off the remainder: 2500 gives 0x4000. The
        // write rounds instead, so a limit survives the way out and back: 3333 reads as 21843, and
        // 21843 is stored as 3333 again.
        const Fixed f =
            limit == kScreenFull ? 0x10000 : Fixed(int64_t(limit) * 65536 / kScreenFull);
        return answer(kTypeFixed, uintptr_t(uint32_t(f)), 0);
    }
    case kPropCroppedSize:
    case kPropCroppedWidth:
    case kPropCroppedHeight: {
        if (!present) return kStatusNotAvailable;
        TPoint cropped;
        GetPictureSize(true, &cropped);
        if (tag == kPropCroppedWidth)
            return answer(kTypePictWidth, uintptr_t(uint32_t(cropped.x)), kStatusPictAnswered);
        if (tag == kPropCroppedHeight)
            return answer(kTypePictHeight, uintptr_t(uint32_t(cropped.y)), kStatusPictAnswered);
        if (out) PutPoint(out, cropped);
        return kStatusPictAnswered;
    }
    case kPropMemorySize:
        if (!present) return kStatusNotAvailable;
        return answer(kTypeInt32, uintptr_t(uint32_t(MemSize())), kStatusPictAnswered);
    case kPropMemoryOwnSize: {
        if (!present) return kStatusNotAvailable;
        int32_t size = MemSize();
        // Data that stay in the document are not the picture's own memory.
        if (!(pictInfo.contentFlags & kPictContentLinked) ||
            (pictInfo.contentFlags & kPictContentKeepsData))
            size -= OriginalDataSize();
        // The data size is taken from a separate count and may exceed the memory size, so the
        // difference is held at zero.
        return answer(kTypeInt32, uintptr_t(uint32_t(std::max(size, int32_t(0)))),
                      kStatusPictAnswered);
    }
    case kPropSourceFile: {
        TFileSpec spec;
        if (!Source(&spec, false)) return kStatusNotAvailable;
        if (out) MakeFileValue(spec.NativePath(), out);
        return kStatusPictAnswered;
    }
    case kPropSourceName:
    case kPropSourcePath: {
        TFileSpec spec;
        TempRef<CStr> text;
        if (Source(&spec, false)) {
            if (tag == kPropSourceName) {
                text.Attach(spec.FileName(nullptr));
            } else {
                const std::string path = spec.NativePath();
                text.Attach(CStr::Create(path.data(), int32_t(path.size()), kStrEncodingUTF8));
            }
        } else {
            // When no source file can be given, the text comes from the file list instead: entry 0
            // for the name, -1 for the path. Only if that gives nothing either is the value not
            // available.
            text.Attach(GetFileInfoFromFileList(tag == kPropSourceName ? 0 : -1));
        }
        if (!text.Get()) return kStatusNotAvailable;
        if (out) out->Set(text.Get(), kCStrClassTag);
        return kStatusPictAnswered;
    }
    case kPropLinkedDataSize: {
        if (!(pictInfo.contentFlags & kPictContentLinked)) return kStatusNotAvailable;
        const int32_t size = OriginalDataSize();
        if (size <= 0) return kStatusNotAvailable;
        return answer(kTypeInt32, uintptr_t(uint32_t(size)), kStatusPictAnswered);
    }
    case kPropLinkedZero:
        if (!(pictInfo.contentFlags & kPictContentLinked)) return kStatusRefused;
        return answer(kTypeInt32, 0, 0);
    case kPropLinkedSection:
        if (!(pictInfo.contentFlags & kPictContentLinked)) return kStatusRefused;
        return answer(kTypeSectionNumber, uintptr_t(uint16_t(sectionIndex)), kStatusPictAnswered);
    case kPropBitsPerPixel:
    case kPropBitsPerSample: {
        const uint8_t bits = tag == kPropBitsPerPixel ? pictInfo.pixelType.bitsPerPixel
                                                      : pictInfo.pixelType.bitsPerChannel;
        if (!present || bits == 0) return kStatusNotAvailable;
        return answer(kTypeInt16, uintptr_t(bits), kStatusPictAnswered);
    }
    case kPropColourKind: {
        if (!present) return kStatusNotAvailable;
        const TPixelType& pixel = pictInfo.pixelType;
        const uint16_t channels = pixel.ChannelCount();
        uint32_t kind = kColourKindUnknown;
        // The order matters: colour is settled first, and only then does the depth of a single
        // channel tell 1 bit (mono) from more, such as 8 bits (grey). Several channels without
        // colour, or a depth of zero, stay unknown.
        if (pixel.IsColor())
            kind = kColourKindColour;
        else if (channels == 1 && pixel.bitsPerPixel == 1)
            kind = kColourKindMono;
        else if (channels == 1 && pixel.bitsPerPixel > 1)
            kind = kColourKindGrey;
        return answer(kTypeEnumeration, uintptr_t(kind), kStatusPictAnswered);
    }
    case kPropColourSpace:
        if (!present) return kStatusNotAvailable;
        // The cast through uint16_t keeps a negative code from being sign-extended: -1 becomes
        // 0x0000FFFF and not 0xFFFFFFFF.
        return answer(kTypeTag, uintptr_t(uint32_t(uint16_t(pictInfo.colorSpace))),
                      kStatusPictAnswered);
    case kPropTakesDrawStyles:
        if (!present) return kStatusNotAvailable;
        return answer(kTypeBoolean, uintptr_t((pictInfo.infoFlags & kPictInfoTakesStyles) != 0),
                      kStatusPictAnswered);
    case kPropHasOwnProfile:
        return answer(kTypeBoolean, uintptr_t((pictInfo.infoFlags & kPictInfoEmbeddedProfile) != 0),
                      kStatusPictAnswered);
    case kPropIsLab: {
        const int16_t c = pictInfo.colorSpace;
        // The four codes share the low byte 5 and differ in the high byte, 0 to 3: 261 is 256 + 5,
        // and 773 is 768 + 5.
        return answer(kTypeBoolean, uintptr_t(c == 5 || c == 261 || c == 517 || c == 773),
                      kStatusPictAnswered);
    }
    case kPropScreenRange: {
        if (!present || PictType() != kPictTypeSubstEPS) return kStatusNotAvailable;
        // Neither bit set means the full range. Should both be set, the positive one wins; the
        // write clears both before setting one.
        const uint32_t code = (options & kPictOptionRangePositive)   ? kScreenRangePositive
                              : (options & kPictOptionRangeNegative) ? kScreenRangeNegative
                                                                     : kScreenRangeAll;
        return answer(kTypeEnumeration, uintptr_t(code), 0);
    }
    default:
        break;
    }
    if (IsPictContainerProperty(tag) && Containers()) {
        // The first container that answers gives the value.
        int32_t result = kStatusRefused;
        // Entries that are not valid are passed over. Without a container that answers, the
        // combined status is returned at once and the base class is not asked.
        for (int32_t i = 1; i <= Containers()->Count(); ++i) {
            if (!Containers()->ElementValid(i)) continue;
            result = OrResult(GetContProp(i, tag, out, flag), result);
            if (result >= 0) break;
        }
        return result;
    }
    const int32_t info = GetInfoProperty(tag, out, flag);
    if (info != kStatusRefused) return info;
    return CMivoComponent::GetProperty(tag, out, part, flag);
}

// False only if three things hold together: the picture is linked, it does not keep its data, and
// the data may be dropped. Both update mode methods depend on this.
bool CPictContents::DataStaysInDocument() const {
    return !(pictInfo.contentFlags & kPictContentLinked) ||
           (pictInfo.contentFlags & kPictContentKeepsData) ||
           !(pictInfo.infoFlags & kPictInfoDataDroppable);
}

// While the data stay in the document, the mode is kept by the section and read from there.
// Otherwise the mode can only be kSectionModeLinkCode, so it is answered directly as a value that
// cannot be set, and no section list is needed.
int32_t CPictContents::GetLinkUpdateMode(TValue* out) {
    if (!(pictInfo.contentFlags & kPictContentLinked)) return kStatusRefused;
    if (!DataStaysInDocument()) {
        if (out) out->Set(kTypeTag, uintptr_t(kSectionModeLinkCode));
        return kStatusPictAnswered;
    }
    CMivoDocument* document = MivoDocument();
    CSectionList* sections = document ? document->ExistingSectionList() : nullptr;
    if (!sections) return kStatusRefused;
    return sections->GetSectionProperty(sectionIndex, kPropSectionUpdateMode, out, false);
}

int32_t CPictContents::SetLinkUpdateMode(const TValue* value) {
    if (!(pictInfo.contentFlags & kPictContentLinked)) return kStatusRefused;
    if (!value) return kStatusBadParameter;
    // Data left to the file are read from it when needed: the link cannot wait for the user.
    if (!DataStaysInDocument() && uint32_t(value->payload) != kSectionModeLinkCode)
        return kStatusPictLinkNotUpdatable;
    CMivoDocument* document = MivoDocument();
    CSectionList* sections = document ? document->ExistingSectionList() : nullptr;
    if (!sections) return kStatusRefused;
    // The section holds the mode, so nothing is changed in the picture and HandlePropChange is not
    // called here.
    return sections->SetSectionProperty(sectionIndex, kPropSectionUpdateMode, value);
}

// Writes the values that belong to the picture as a whole. The status steers SetProperty:
// kStatusRefused lets it try the containers and the base class, while any other status, 0 for no
// change included, ends the write there.
int32_t CPictContents::DoSetOwnProperty(uint32_t tag, const TValue* value) {
    if (!value) return kStatusBadParameter;
    switch (tag) {
    case kPropSectionUpdateMode:
        return SetLinkUpdateMode(value);
    case kPropPositionLocked: {
        const uint16_t was = pictInfo.contentFlags;
        pictInfo.contentFlags = value->payload != 0 ? uint16_t(was | kPictContentPositionLocked)
                                                    : uint16_t(was & ~kPictContentPositionLocked);
        if (pictInfo.contentFlags == was) return 0;
        HandlePropChange(tag, kChangeStored);
        return kStatusChangeDone;
    }
    case kPropScreenLower:
    case kPropScreenUpper: {
        if (!(pictInfo.infoFlags & kPictInfoScreening)) return kStatusNotAvailable;
        // From 16.16 to ten-thousandths, rounded to the nearest: 0x8000 gives 5000. The product is
        // formed in 64 bits so that a value far out of range is still seen as such by the tests
        // below instead of wrapping into range.
        const auto limit = int32_t((int64_t(FixedOf(value)) * kScreenFull + 0x8000) >> 16);
        // The current values are copied and edited, so changing one limit carries the other along
        // when the whole set is stored in printProps. Nothing is stored if a test below fails.
        TPSPrintProps props = PrintProps();
        if (tag == kPropScreenLower) {
            // The limits may meet but not cross, and together they stay within 0 to 10000, which
            // also fits the 16-bit fields. A negative lower limit gets the same status as one
            // above the upper limit.
            if (limit < 0 || limit > props.upper) return kStatusPictLowerAboveUpper;
            if (limit == props.lower) return 0;
            props.lower = int16_t(limit);
        } else {
            if (limit < props.lower || limit > kScreenFull) return kStatusPictUpperBelowLower;
            if (limit == props.upper) return 0;
            props.upper = int16_t(limit);
        }
        props.followsDocument = -1;
        printProps = props;
        HandlePropChange(tag, kChangeStored);
        return kStatusChangeDone;
    }
    case kPropScreenRange: {
        if (PictType() != kPictTypeSubstEPS) return kStatusNotAvailable;
        const auto code = uint32_t(value->payload);
        uint8_t bits = 0;
        if (code == kScreenRangePositive)
            bits = kPictOptionRangePositive;
        else if (code == kScreenRangeNegative)
            bits = kPictOptionRangeNegative;
        else if (code != kScreenRangeAll)
            return kStatusPictValueNotUnderstood;
        // Only the two range bits are compared and replaced; the other options, such as the clip
        // path switch, keep their state.
        const uint8_t was = options & (kPictOptionRangePositive | kPictOptionRangeNegative);
        if (bits == was) return 0;
        options =
            uint8_t((options & ~(kPictOptionRangePositive | kPictOptionRangeNegative)) | bits);
        // A step to or from the full range disposes of the screen representations and then
        // invalidates the views. A step between positive and negative is only marked as stored.
        if (bits == 0 || was == 0) {
            DisposeScreenReps(0);
            HandlePropChange(tag, kChangeInvalidate | kChangeStored);
        } else {
            HandlePropChange(tag, kChangeStored);
        }
        return kStatusChangeDone;
    }
    case kPropUseClipPath: {
        // Without a clip path the tag is refused, so SetProperty goes on to the base class;
        // GetProperty reports the same state as not available.
        if (!HasClipPath()) return kStatusRefused;
        const bool on = value->payload != 0;
        if (on == UsesClipPath()) return 0;
        options = on ? uint8_t(options | kPictOptionClipPathUsed)
                     : uint8_t(options & ~kPictOptionClipPathUsed);
        // The fill styles are switched along with the option, before the change is announced and
        // the views are invalidated.
        SwitchDefaultFillStyles(on, 0);
        HandlePropChange(tag, kChangeInvalidate | kChangeStored);
        return kStatusChangeDone;
    }
    default:
        return SetInfoProperty(tag, value);
    }
}

// Sends a write to the picture, one container or all of them. A part naming one container skips
// the picture's own properties; any other part tries those first. What neither takes goes to the
// base class.
int32_t CPictContents::SetProperty(uint32_t tag, const TValue* value, const TValue* part) {
    int index = kPartNone;
    // The name tags ignore the part.
    if (tag == kPictPropName || tag == 0x0145489A) part = nullptr;
    if (part) {
        const int32_t status = ResolvePartCode(part, &index);
        // A part not understood here goes to the base class unchanged, but a container number that
        // does not exist (index 0) ends with its error, so the write never lands on the whole
        // picture instead.
        if (status < 0 && index != 0) return CMivoComponent::SetProperty(tag, value, part);
        if (index == 0) return status;
    }
    if (index < 1) {
        const int32_t own = DoSetOwnProperty(tag, value);
        if (own != kStatusRefused) return own;
    }
    // Without a picture only the connection can be set on a container; the other container tags
    // then go on to the base class.
    if (IsPictContainerProperty(tag) && (HasPicture() || tag == kPictPropConnected)) {
        if (index >= 1) return SetContProp(index, tag, value, false);
        // Every valid container gets the value, unlike the read, which stops at the first answer.
        // The statuses are combined, starting from kStatusRefused, which is also the result if
        // there is no container.
        int32_t result = kStatusRefused;
        if (CContainers* list = Containers())
            for (int32_t i = 1; i <= list->Count(); ++i)
                if (list->ElementValid(i))
                    result = OrResult(SetContProp(i, tag, value, false), result);
        return result;
    }
    // The base class sees the part only if it names a single container; for the whole picture it
    // gets null.
    const int32_t result = CMivoComponent::SetProperty(tag, value, index < 1 ? nullptr : part);
    // A name the user gives is no longer the automatic one.
    if (result > 0 && (tag == kPictPropName || tag == kPictPropNameOther)) SetNameAutomatic(false);
    return result;
}
