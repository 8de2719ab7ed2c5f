// Line styles: width, frame position, joins, caps and dashes, painted with a fill style of
// their own.
#include "components/styles/draw_style_elements.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"

#include "components/kernel/mivo_component.h"
#include "components/values/text_to_value.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/memory.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr uint32_t kLinePropClassTag = 0x7D12A;
constexpr uint32_t kLinePropClassTitle = 0x147F83A;
// The masks cover each group of exclusive bits: a group is cleared whole before a new choice is
// set, so that two choices of one group do not end up together.
constexpr uint32_t kFramePosBits = kStyleInside | kStyleOutside;
constexpr uint32_t kCapBits = kStyleSquareCaps | kStyleRoundCaps;
constexpr uint32_t kJoinBits = kJoinRound | kJoinBevel;
// At most this many dash lengths are kept (more are not read).
constexpr int32_t kMaxDashLengths = 0x7FFF;
// A line given a wide outline for feedback is at least this wide.
constexpr Fixed kFeedbackLineWidth = 0x50000;
constexpr int kFeedbackKind = 3;
// The pattern properties that a brightness modification switches off.
constexpr uint32_t kPatternProps[] = {0x148C01A, 0x148C03A, 0x148C05A};

// Codes that are neither inside nor outside give 0, which CodeOfBits reads back as centred. The
// cap and join helpers treat unknown codes the same way, as no caps and a sharp join.
uint32_t FramePosBits(uint32_t code) {
    return code == kCodeFrameInside ? kStyleInside : code == kCodeFrameOutside ? kStyleOutside : 0;
}
uint32_t CapBits(uint32_t code) {
    return code == kCodeCapSquare ? kStyleSquareCaps : code == kCodeCapRound ? kStyleRoundCaps : 0;
}
uint32_t JoinBitsOf(uint32_t code) {
    return code == kCodeJoinRound ? kJoinRound : code == kCodeJoinBevel ? kJoinBevel : 0;
}
// Round is tested first, so it wins if both bits are set.
uint32_t JoinCode(uint32_t flags) {
    return (flags & kJoinRound)   ? kCodeJoinRound
           : (flags & kJoinBevel) ? kCodeJoinBevel
                                  : kCodeJoinSharp;
}
// Turns attribute bits back into a code. Tags other than the frame position are treated as caps,
// so callers must pass one of these two.
uint32_t CodeOfBits(uint32_t tag, uint32_t bits) {
    if (tag == kLinePropFramePos)
        return (bits & kStyleInside)    ? kCodeFrameInside
               : (bits & kStyleOutside) ? kCodeFrameOutside
                                        : kCodeFrameCentred;
    return (bits & kStyleSquareCaps)  ? kCodeCapSquare
           : (bits & kStyleRoundCaps) ? kCodeCapRound
                                      : kCodeCapNone;
}

// Whether the index names an entry of a fill kind: only those hold uses through a line (a
// damaged entry naming a line, itself included, would make giving a use back go round).
bool NamesFillEntry(CStyleList* list, int16_t index) {
    constexpr uint32_t kFillKinds[] = {kCFillStyleClassTag, kCPatternFillClassTag,
                                       kCGradientFillClassTag};
    TStyleDataHeader header;
    // The index is tested before the list is asked, and an entry whose header cannot be read
    // counts as no fill.
    if (index <= 0 || !list->ReadHeader(index, &header)) return false;
    return std::find(std::begin(kFillKinds), std::end(kFillKinds), header.styleClass) !=
           std::end(kFillKinds);
}

// Accepts null data as having no element and does not look at the size. A successful find also
// leaves the access at that element, which SetDashProp relies on when it calls Remove(0).
bool HasElement(Sorvex::ITaggedAccess* data, uint32_t tag) {
    int32_t size = 0;
    return data && data->Find(tag, &size, nullptr, false) != nullptr;
}

} // namespace

void CLineStyle::Initialize(CStyleList* l, int32_t i, uint16_t flags, int32_t nameIndex,
                            int32_t basedUpon) {
    // A line with no parent given is hung on the line root. A negative index is left with the
    // parent it was given.
    const bool onRoot = basedUpon == 0 && i >= 0;
    CDrawStyle::Initialize(l, i, flags, nameIndex, onRoot ? kLineRootIndex : basedUpon);
}

// Fill properties count as line properties too, because a line passes them on to the fill it is
// painted with.
bool CLineStyle::IsLineProp(uint32_t tag) {
    const uint32_t* pairs = LineStyleProperties();
    for (; pairs[0] != 0; pairs += 2)
        if (pairs[0] == tag) return true;
    return (CDrawStyleList::DrawStylesInfo(tag) & kDrawInfoFill) != 0;
}

void CLineStyle::Validate(uint16_t flags) {
    // Rebuilds the cached members in layers: defaults, then the parent's values, then the elements
    // of the entry, and last the RStyle used for drawing. The order matters, since each layer
    // overwrites the one before.
    if (IsValid()) return;
    CStyle::Validate(flags);
    fill = nullptr;
    fillIndex = 0;
    addsNothing = false;
    width = 0;
    attributes = 0;
    join = TJoinRecord{};
    dash.clear();
    bool pixel = false;
    auto* parent = BasedUpon() >= 1 ? dynamic_cast<CLineStyle*>(Base()) : nullptr;
    if (parent && parent != this) {
        // An unnamed line starts out as adding nothing to its parent; each element found in the
        // entry below clears this. A named line never adds nothing.
        addsNothing = !Named();
        parent->Validate(0);
        fill = parent->fill;
        fillIndex = parent->fillIndex;
        width = parent->width;
        attributes = parent->attributes;
        join = parent->join;
        dash = parent->dash;
    }
    auto* list = dynamic_cast<CDrawStyleList*>(List());
    if (Index() > 0) {
        TStyleOwnData own(this);
        Sorvex::ITaggedAccess* data = own.Get();
        int16_t index = 0;
        if (ReadDrawElement(data, kLinePropFill, &index, sizeof index)) {
            fillIndex = index;
            // An index naming this very line is rejected. If no fill is found, the line has no
            // fill at all: it does not fall back to the parent's.
            fill = list && index != Index() ? list->FillStyleAt(index) : nullptr;
            if (!fill) fillIndex = 0;
            addsNothing = false;
        }
        Fixed w = 0;
        if (ReadDrawElement(data, kLinePropWidth, &w, sizeof w)) {
            width = w;
            addsNothing = false;
        }
        uint32_t code = 0;
        if (ReadDrawElement(data, kLinePropFramePos, &code, sizeof code)) {
            // Clears the frame position bits alone, so inherited caps survive. The caps below are
            // merged in the same way.
            attributes = (attributes & ~kFramePosBits) | FramePosBits(code);
            addsNothing = false;
        }
        if (ReadDrawElement(data, kLinePropCaps, &code, sizeof code)) {
            attributes = (attributes & ~kCapBits) | CapBits(code);
            addsNothing = false;
        }
        if (ReadDrawElement(data, kLinePropJoin, &code, sizeof code)) {
            // The join is replaced outright, while the miter limit is kept until its own element
            // is read.
            join.flags = JoinBitsOf(code);
            addsNothing = false;
        }
        Fixed miter = 0;
        if (ReadDrawElement(data, kLinePropMiter, &miter, sizeof miter)) {
            join.miterLimit = miter;
            addsNothing = false;
        }
        int32_t size = 0;
        uint32_t type = 0;
        if (const void* lengths = data ? data->Find(kLinePropDash, &size, &type, false) : nullptr) {
            // Only whole lengths are read; a stray tail byte is ignored.
            const int32_t n = size > 0 ? std::min(size / 4, kMaxDashLengths) : 0;
            // An element of 10 bytes gives two lengths. An element of size 0 gives none, which
            // still replaces the parent's dashes and makes the line solid.
            dash.assign(static_cast<size_t>(n), 0);
            if (n > 0) std::memcpy(dash.data(), lengths, static_cast<size_t>(n) * 4);
            addsNothing = false;
        }
    }
    // The old record is dropped and started anew, so that a dash or pattern from an earlier
    // validation does not linger.
    style.Dispose();
    style.Init();
    // kLineWidthPixel is a marker for a hairline and not a measure, so it must not reach
    // SetLineWidth.
    if (width == kLineWidthPixel)
        style.SetPixelLineWidth(kFixedOne);
    else
        style.SetLineWidth(width);
    style.SetAttributes(attributes);
    style.SetJoin(&join);
    if (!dash.empty()) {
        // The count fits the 16-bit parameter because no more than 0x7FFF lengths are read, here
        // or in the parent.
        TDashRecord* record = TDashRecord::New(static_cast<int16_t>(dash.size()));
        for (size_t k = 0; k < dash.size(); ++k)
            record->SetLength(static_cast<int32_t>(k), dash[k]);
        style.SetDash(record);
        Free(record);
    }
    RStyle pattern;
    // The pattern belongs to the fill but is drawn through the line's style, so it is carried over
    // here. A fill without a pattern leaves the style as it is.
    if (fill && fill->GetStyle(&pattern) && pattern.Pattern()) style.Set8Pattern(pattern.Pattern());
    (void)pixel;
}

void CLineStyle::Invalidate(uint32_t tag, uint16_t flags) {
    CDrawStyle::Invalidate(tag, flags);
}

// Null when the line has no fill or its index names none; callers such as Draw and GetInk have to
// test for it.
CFillStyle* CLineStyle::FillStyle() {
    Validate(0);
    return fill;
}

int16_t CLineStyle::FillIndex() {
    Validate(0);
    return fillIndex;
}

Fixed CLineStyle::Width() {
    Validate(0);
    return width;
}

uint32_t CLineStyle::StyleAttributes() {
    Validate(0);
    return attributes;
}

uint32_t CLineStyle::FramePos() {
    return CodeOfBits(kLinePropFramePos, StyleAttributes());
}

uint32_t CLineStyle::LineCaps() {
    return CodeOfBits(kLinePropCaps, StyleAttributes());
}

uint32_t CLineStyle::LineJoin() {
    Validate(0);
    return JoinCode(join.flags);
}

Fixed CLineStyle::MiterLimit() {
    Validate(0);
    return join.miterLimit;
}

std::vector<Fixed> CLineStyle::Dash() {
    Validate(0);
    return dash;
}

bool CLineStyle::GetInk(RInk* out) {
    CFillStyle* f = FillStyle();
    return f && f->GetInk(out);
}

// A line without a fill has nothing to be painted with, so it counts as transparent, and below as
// non-printing.
bool CLineStyle::IsTransparent() {
    CFillStyle* f = FillStyle();
    return !f || f->IsTransparent();
}

bool CLineStyle::NonPrinting() {
    CFillStyle* f = FillStyle();
    return !f || f->NonPrinting();
}

bool CLineStyle::GetStyle(RStyle* out) {
    Validate(0);
    if (out) *out = style;
    return true;
}

// ---- properties ----

int32_t CLineStyle::GetStyleProp(uint32_t tag, TValue* out, bool flag) {
    TValue unused;
    if (!out) out = &unused;
    int32_t status = 0;
    // Answers are sought in a fixed order: inherit flags, the line's own values, the fill, the
    // trigger values of the line class, and finally the base class.
    if (GetInheritProp(tag, out, flag, LineStyleProperties(), &status)) return status;
    Validate(0);
    switch (tag) {
    case kLinePropWidth:
        // The hairline marker is answered as an enumeration code, so that callers do not take it
        // for a width.
        if (width == kLineWidthPixel)
            out->AddToList(kTypeEnumeration, kCodeHairline, false);
        else
            out->AddToList(kTypeLineWidth, static_cast<uint32_t>(width), false);
        return 0;
    case kLinePropSelf:
        AddStyleToken(Index(), out, false);
        return 0;
    case kLinePropNamed:
        if (Named())
            AddStyleToken(Index(), out, false);
        else if (BasedUpon() >= 1)
            AddStyleToken(BasedUpon(), out, !addsNothing);
        return 0;
    case kLinePropFramePos:
    case kLinePropCaps:
        out->AddToList(kTypeEnumeration, CodeOfBits(tag, attributes), false);
        return 0;
    case kLinePropJoin:
        out->AddToList(kTypeEnumeration, JoinCode(join.flags), false);
        return 0;
    case kLinePropMiter:
        out->AddToList(kTypePercent, static_cast<uint32_t>(join.miterLimit), false);
        return 0;
    case kLinePropDash: {
        const auto count = static_cast<int16_t>(dash.size());
        // The record is a 16-bit count followed directly by 32-bit lengths: with two lengths, the
        // count is at byte 0 and the lengths are at bytes 2 and 6. The lengths are therefore not
        // aligned and are copied as bytes.
        std::vector<uint8_t> bytes(static_cast<size_t>(TDashRecord::ByteSize(count)));
        std::memcpy(bytes.data(), &count, 2);
        if (count > 0) std::memcpy(bytes.data() + 2, dash.data(), dash.size() * 4);
        out->AddToList(kTypeDashRecord, bytes.data(), static_cast<int16_t>(bytes.size()), false,
                       false);
        return 0;
    }
    default:
        break;
    }
    // Taken out before the fill is asked, as the fill would otherwise answer for itself instead of
    // for the line.
    if (tag == kDrawPropStyleObject) return CDrawStyle::GetStyleProp(tag, out, flag);
    if (fill) {
        const int32_t answer = fill->GetStyleProp(tag, out, flag);
        // A negative answer is not passed on: the search continues with the trigger values and the
        // base class.
        if (answer >= 0) return answer;
    }
    if (TStyleClass::GetTriggerProp(kCLineStyleClassTag, tag, out)) return 0;
    return CDrawStyle::GetStyleProp(tag, out, flag);
}

int32_t CLineStyle::SetWidthProp(const TValue* value, CLineStyle* parent,
                                 Sorvex::ITaggedAccess* data) {
    // Without a value the width in effect is stored, which makes an inherited width the line's
    // own. The other setters start from the current value in the same way.
    Fixed wanted = width;
    if (value) {
        TValue single = SingleValue(value);
        if (single.Type() == kTypeLineWidth) {
            wanted = static_cast<Fixed>(static_cast<uint32_t>(single.payload));
            // The hairline marker skips the range check, because it is not a width between 0 and
            // kLineWidthMax.
            if (wanted != kLineWidthPixel)
                IntRangeCheck(0, wanted, kLineWidthMax, 0, kTypeLineWidth, List());
        } else if (single.Type() == kTypeEnumeration) {
            if (static_cast<uint32_t>(single.payload) != kCodeHairline) return kStatusBadLineCode;
            wanted = kLineWidthPixel;
        } else {
            // Other types are converted to a width; a failed conversion ends the change before
            // anything is stored.
            const int32_t status =
                TText2ValueReg::ChangeFixed(&single, kTypeLineWidth, List(), &wanted);
            if (status < 0) return status;
            IntRangeCheck(0, wanted, kLineWidthMax, 0, kTypeLineWidth, List());
        }
    }
    const bool same = parent && parent->Width() == wanted;
    return StoreDrawElement(this, kLinePropWidth, kTypeLineWidth, &wanted, sizeof wanted, same,
                            data);
}

int32_t CLineStyle::SetCodeProp(uint32_t tag, const TValue* value, CLineStyle* parent,
                                Sorvex::ITaggedAccess* data) {
    uint32_t code = CodeOfBits(tag, attributes);
    if (value) {
        TValue single = SingleValue(value);
        if (single.Type() != kTypeEnumeration) return kStatusBadLineCode;
        code = static_cast<uint32_t>(single.payload);
    }
    const uint32_t mask = tag == kLinePropFramePos ? kFramePosBits : kCapBits;
    const uint32_t bits = tag == kLinePropFramePos ? FramePosBits(code) : CapBits(code);
    // An unknown code passes through its bits and comes out as the group's default: for the frame
    // position, bits 0 become centred.
    code = CodeOfBits(tag, bits); // the stored code is one the line knows
    // Compares the one group of bits, since the parent's other attributes have no bearing on
    // whether this property is inherited.
    const bool same = parent && (parent->StyleAttributes() & mask) == bits;
    return StoreDrawElement(this, tag, kTypeEnumeration, &code, sizeof code, same, data);
}

int32_t CLineStyle::SetJoinProp(uint32_t tag, const TValue* value, CLineStyle* parent,
                                Sorvex::ITaggedAccess* data) {
    if (!data) return kStatusPropertyRefused;
    uint32_t joinCode = 0;
    Fixed miter = 0;
    // Join and miter limit are kept as a pair: both are written or both are removed. The half that
    // is not being set is taken from the entry, or from the value in effect when the entry has
    // none.
    const bool hasJoin = ReadDrawElement(data, kLinePropJoin, &joinCode, sizeof joinCode);
    const bool hasMiter = ReadDrawElement(data, kLinePropMiter, &miter, sizeof miter);
    if (!hasJoin) joinCode = JoinCode(join.flags);
    if (!hasMiter) miter = join.miterLimit;
    if (tag == kLinePropJoin) {
        if (value) {
            TValue single = SingleValue(value);
            if (single.Type() != kTypeEnumeration) return kStatusBadLineCode;
            joinCode = JoinCode(JoinBitsOf(static_cast<uint32_t>(single.payload)));
        }
    } else if (value) {
        TValue single = SingleValue(value);
        if (single.Type() == kTypePercent) {
            miter = static_cast<Fixed>(static_cast<uint32_t>(single.payload));
        } else {
            const int32_t status =
                TText2ValueReg::ChangeFixed(&single, kTypePercent, List(), &miter);
            if (status < 0) return status;
        }
        IntRangeCheck(0, miter, kLineMiterMax, 0, kTypePercent, List());
    }
    if (parent) {
        parent->Validate(0);
        // Both halves have to match the parent. A line with the parent's join but another miter
        // limit keeps both elements of its own.
        if (JoinBitsOf(joinCode) == (parent->join.flags & kJoinBits) &&
            miter == parent->join.miterLimit) {
            // The two removals stand apart from the test below because || would skip the second
            // once the first succeeded.
            const bool removedJoin = data->Remove(kLinePropJoin);
            const bool removedMiter = data->Remove(kLinePropMiter);
            return removedJoin || removedMiter ? kStatusStyleChanged : 0;
        }
    }
    // Both writes are made before the answers are combined, so a change to either element reports
    // the style as changed.
    const int32_t a =
        data->SetTypedData(kLinePropJoin, kTypeEnumeration, &joinCode, sizeof joinCode);
    const int32_t b = data->SetTypedData(kLinePropMiter, kTypePercent, &miter, sizeof miter);
    return a == kStatusStyleChanged || b == kStatusStyleChanged ? kStatusStyleChanged : 0;
}

int32_t CLineStyle::SetDashProp(const TValue* value, CLineStyle* parent,
                                Sorvex::ITaggedAccess* data) {
    std::vector<Fixed> wanted = dash;
    if (value) {
        TValue single = SingleValue(value);
        if (single.Type() != kTypeDashRecord) return kStatusPropertyRefused;
        const int32_t size = single.size;
        const auto* bytes = reinterpret_cast<const uint8_t*>(single.payload);
        int16_t count = 0;
        // The payload is checked in steps: room for the count, a count that is not negative, and
        // enough bytes for the lengths it claims. Without this the copy below could read past the
        // value.
        if (!bytes || size < 2) return kStatusPropertyRefused;
        std::memcpy(&count, bytes, 2);
        if (count < 0 || TDashRecord::ByteSize(count) > size) return kStatusPropertyRefused;
        wanted.assign(static_cast<size_t>(count), 0);
        if (count > 0) std::memcpy(wanted.data(), bytes + 2, static_cast<size_t>(count) * 4);
    }
    // The same dashes as the parent's are expressed by having no element, so an existing one is
    // removed and the line inherits again.
    if (parent && parent->Dash() == wanted) {
        if (!HasElement(data, kLinePropDash)) return 0;
        data->Remove(0);
        return kStatusStyleChanged;
    }
    // Without a parent, a missing element already means a solid line. With a parent that has
    // dashes, the empty list has to be stored, or the line would inherit them.
    if (wanted.empty() && BasedUpon() < 1) {
        if (!HasElement(data, kLinePropDash)) return 0;
        data->Remove(0);
        return kStatusStyleChanged;
    }
    if (!data) return kStatusPropertyRefused;
    // Stored as bare lengths without the count; Validate derives the count from the size, so three
    // lengths take 12 bytes.
    return data->SetTypedData(kLinePropDash, kTypeDashLengths, wanted.data(),
                              static_cast<uint32_t>(wanted.size() * 4));
}

// Changes a property of the fill behind the line. The list turns the fill index into that of a
// fill with the new value, and the line then stores that index, drops its element if the parent
// has the same fill, or leaves things alone. The use counts must balance on each way out: one use
// belongs to an own element, and a temporary one is held for an inherited fill.
int32_t CLineStyle::SetFillProp(uint32_t tag, const TValue* value, CLineStyle* parent,
                                Sorvex::ITaggedAccess* data) {
    auto* list = dynamic_cast<CDrawStyleList*>(List());
    if (!list || !data) return kStatusPropertyRefused;
    int16_t index = 0;
    const bool own = ReadDrawElement(data, kLinePropFill, &index, sizeof index);
    bool counted = false;
    if (!own) {
        // The inherited fill: a use is held for the change's duration.
        index = fill ? static_cast<int16_t>(fill->Index()) : 0;
        if (index > 0) {
            // An inherited fill is counted by the parent and not by this line, so a use is taken
            // here and remembered in counted, to be given back if the index is not stored.
            list->UseFreeAt(index, true);
            counted = true;
        }
    }
    int32_t status = 0;
    CException* held = nullptr;
    // The list may add, change or delete entries below, which can move this entry's bytes, so the
    // access lets go of them until the fill is settled.
    data->Detach(true);
    try {
        constexpr uint16_t kForALine = 0x100;
        status = list->SetFillStyleProp(&index, tag, value, kForALine);
        // A variant that came back to its parent's values is its parent again.
        CFillStyle* variant = index > 0 ? list->FillStyleAt(index) : nullptr;
        // Applies to an unnamed fill used here alone, whose entry no longer holds any element.
        // Named fills and shared variants stay.
        if (variant && !variant->Named() && variant->BasedUpon() > 0 &&
            list->UseCountAt(index) == 1) {
            TStyleOwnData bytes(variant);
            uint32_t t = 0;
            int32_t s = 0;
            uint32_t ty = 0;
            if (bytes.Get() && !bytes.Get()->First(&t, &s, &ty)) {
                const auto base = static_cast<int16_t>(variant->BasedUpon());
                // The base gets its use before the variant is deleted; the other way round, the
                // deletion could take away the base's last use and the base with it.
                list->UseFreeAt(base, true);
                list->DeleteAt(index);
                index = base;
                if (status == 0) status = kStatusStyleChanged;
            }
        }
    } catch (CException* e) {
        // Kept until the access is attached again and the temporary use is given back, then thrown
        // on.
        held = e;
    }
    data->Detach(false);
    const int16_t parentFill = parent ? parent->FillIndex() : 0;
    if (held) {
        if (counted && index > 0) list->DeleteAt(index);
        throw held;
    }
    if (status < 0) {
        if (counted && index > 0) list->DeleteAt(index);
        return status;
    }
    // Suppose the parent's fill is 7 and this line has the variant 12 of it. When a change empties
    // 12, the index becomes 7 again: the element is removed here, the use just taken on 7 is given
    // back, and the line inherits.
    if (parent && index == parentFill) {
        // With no element to remove, the entry stays as it was, so a positive status is turned
        // into 0.
        int32_t answer = status > 0 ? 0 : status;
        int32_t size = 0;
        if (data->Find(kLinePropFill, &size, nullptr, false)) {
            data->Remove(0);
            answer = kStatusStyleChanged;
        }
        if (index > 0) list->DeleteAt(index);
        return answer;
    }
    if (status > 0) {
        // The new fill is the line's own; the use the change left with it is the entry's.
        data->SetTypedData(kLinePropFill, kTypeDrawStyleIndex, &index, sizeof index);
        return kStatusStyleChanged;
    }
    // The fill was not replaced, so the inherited one goes on unstored and the temporary use has
    // to go. An own fill keeps the use of its element.
    if (counted && index > 0) list->DeleteAt(index);
    return status;
}

int32_t CLineStyle::SetStyleProp(uint32_t tag, const TValue* value, CStyle* base,
                                 Sorvex::ITaggedAccess* data, uint16_t flags) {
    // The explicit base takes precedence over the current parent. A base that is not a line gives
    // null, and the setters then compare with nothing.
    auto* parent = dynamic_cast<CLineStyle*>(base ? base : Base());
    if (parent) parent->Validate(0);
    Validate(0);
    switch (tag) {
    case kLinePropWidth:
        return SetWidthProp(value, parent, data);
    case kLinePropFramePos:
    case kLinePropCaps:
        return SetCodeProp(tag, value, parent, data);
    case kLinePropJoin:
    case kLinePropMiter:
        return SetJoinProp(tag, value, parent, data);
    case kLinePropDash:
        return SetDashProp(value, parent, data);
    default:
        break;
    }
    auto* list = dynamic_cast<CDrawStyleList*>(List());
    // Fill properties are applied to the line's fill, except for the style object, which the base
    // class handles for the line itself.
    if (list && (list->PropertyInfo(tag) & kDrawInfoFill) && tag != kDrawPropStyleObject)
        return SetFillProp(tag, value, parent, data);
    return CDrawStyle::SetStyleProp(tag, value, base, data, flags);
}

int32_t CLineStyle::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (parameter) return CDrawStyle::GetProperty(tag, out, parameter, flag);
    int32_t status = 0;
    if (GetInheritProp(tag, out, flag, LineStyleProperties(), &status)) return status;
    if (tag == kLinePropClassTag) {
        out->AddToList(kTypeTag, kCLineStyleClassTag, false);
        return 0;
    }
    if (tag == kDrawPropOwningList) {
        AddKindToken(kInventoryLines, out);
        return 0;
    }
    if (tag == kLinePropClassTitle) {
        auto* title = new CStr;
        ResGetString(kTextLineClassTitle, kDrawStyleTitles, nullptr, title);
        out->AddToList(title, kTypeCStr, false);
        title->Release();
        return 0;
    }
    return CDrawStyle::GetProperty(tag, out, parameter, flag);
}

int32_t CLineStyle::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    int32_t status = 0;
    if (!parameter && SetInheritProp(tag, value, LineStyleProperties(), &status)) return status;
    return CDrawStyle::SetProperty(tag, value, parameter);
}

// ---- life ----

uint16_t CLineStyle::InitializeNew(uint16_t flags, const TValue* value, const TRecord* record,
                                   TMessage* message) {
    const uint16_t answer = CDrawStyle::InitializeNew(flags, value, record, message);
    constexpr uint16_t kNewEntry = 0x1;
    constexpr uint16_t kNoParentGiven = 0x2;
    if (answer & kNoParentGiven) SetBasedUpon(kLineRootIndex);
    auto* list = dynamic_cast<CDrawStyleList*>(List());
    const int16_t standard = list ? list->StandardStyle(kStdFill2) : 0;
    // A line without a parent has no fill to inherit, so it receives the standard fill of its
    // list, provided that one exists.
    if (BasedUpon() < 1 && standard > 0 && list->FillStyleAt(standard)) {
        TStyleOwnData own(this);
        // SetBasedUpon may already have stored a fill above. The test keeps that fill and avoids
        // counting a second use for the same element.
        if (own.Get() && !HasElement(own.Get(), kLinePropFill)) {
            own.Get()->SetTypedData(kLinePropFill, kTypeDrawStyleIndex, &standard, sizeof standard);
            list->UseFreeAt(standard, true);
        }
        // The element was written directly to the entry, so the cached fill has to be read again.
        SetStateBits(kStyleStateValid, false);
    }
    if (answer & kNewEntry) NameNewStyle(this, kTextNewLineName);
    return answer;
}

int32_t CLineStyle::SetBasedUpon(int32_t index) {
    // Moving to the root would take away a fill that was inherited until now. The fill in effect
    // is therefore stored as the line's own, with a use for it, before the parent changes; a line
    // that already has its own element is left alone.
    if (index == kLineRootIndex && BasedUpon() != kLineRootIndex && Index() > 0) {
        auto* list = dynamic_cast<CDrawStyleList*>(List());
        const int16_t current = FillIndex();
        TStyleOwnData own(this);
        if (list && own.Get() && current > 0 && !HasElement(own.Get(), kLinePropFill)) {
            own.Get()->SetTypedData(kLinePropFill, kTypeDrawStyleIndex, &current, sizeof current);
            list->UseFreeAt(current, true);
        }
    }
    return CDrawStyle::SetBasedUpon(index);
}

void CLineStyle::RemoveProperty(uint32_t tag, Sorvex::ITaggedAccess* data) {
    if (tag == kLinePropFill && data) {
        int16_t index = 0;
        auto* list = dynamic_cast<CDrawStyleList*>(List());
        int32_t size = 0;
        uint32_t type = 0;
        const void* at = data->Find(kLinePropFill, &size, &type, false);
        // The index is read before the element is removed, as it is the record of which fill has
        // to lose a use.
        if (at && size == static_cast<int32_t>(sizeof index)) std::memcpy(&index, at, 2);
        if (at) data->Remove(0);
        // The fill is given back after the element is gone and with the access detached, because
        // deleting the fill entry may move this entry's bytes. An index of no fill entry, or one
        // without uses, is left untouched.
        if (list && NamesFillEntry(list, index) && list->UseCountAt(index) > 0) {
            data->Detach(true);
            list->DeleteAt(index);
            data->Detach(false);
        }
        return;
    }
    CDrawStyle::RemoveProperty(tag, data);
}

void CLineStyle::UseFreeRefs(bool use, Sorvex::ITaggedAccess* data) {
    // The base deals with its own references first; what follows takes or gives back the use for
    // the fill that the entry names. An inherited fill has no element here and is not counted.
    CDrawStyle::UseFreeRefs(use, data);
    auto* list = dynamic_cast<CDrawStyleList*>(List());
    int16_t index = 0;
    if (!list || !ReadDrawElement(data, kLinePropFill, &index, sizeof index)) return;
    // Giving back a last use deletes an entry, which may move this entry's bytes: the access
    // lets go of them meanwhile.
    if (!NamesFillEntry(list, index)) return;
    data->Detach(true);
    if (list->UseCountAt(index) > 0) list->UseFreeAt(index, use);
    data->Detach(false);
}

uint16_t CLineStyle::Compare(const CStyle* other, int mode, uint16_t flags) const {
    const uint16_t base = CDrawStyle::Compare(other, mode, flags);
    if (!(base & 0x1)) return base;
    if (!other || other->Class()->tag != Class()->tag || mode <= 0) return 0;
    // Mode 3 is content with the base match and the same class, modes 1 and 2 go on to compare the
    // values, and other modes answer 0.
    if (mode > 2) return mode == 3 ? 1 : 0;
    auto* me = const_cast<CLineStyle*>(this);
    auto* them = const_cast<CLineStyle*>(static_cast<const CLineStyle*>(other));
    me->Validate(0);
    them->Validate(0);
    // Fills are compared by pointer, so two separate fill entries with equal values make the lines
    // differ.
    return me->dash == them->dash && me->join.flags == them->join.flags &&
           me->join.miterLimit == them->join.miterLimit && me->attributes == them->attributes &&
           me->fill == them->fill && me->width == them->width;
}

void CLineStyle::CloneRefs(CStyle* source, TStyleClonePB* pb) {
    auto* from = dynamic_cast<CLineStyle*>(source);
    auto* list = dynamic_cast<CDrawStyleList*>(List());
    if (!from || !from->List() || !list) return;
    if (from->List() == list) {
        // Within one list the copied fill index still names the same entry, so the base handling
        // is enough.
        CDrawStyle::CloneRefs(source, pb);
    } else {
        TStyleOwnData own(this);
        Sorvex::ITaggedAccess* data = own.Get();
        if (!data) return;
        // The copied index names the source list's fill: it comes over too.
        int16_t index = 0;
        const bool hadOwn = ReadDrawElement(data, kLinePropFill, &index, sizeof index);
        // Removed before the transfer, so that a failed transfer leaves no index that would name
        // some unrelated entry of this list.
        data->Remove(kLinePropFill);
        // If the source inherited its fill and this copy has no parent, the fill would be lost;
        // the one in effect at the source is brought over instead.
        if (!hadOwn && BasedUpon() < 1) index = from->FillIndex();
        if (index > 0) {
            data->Detach(true);
            const int32_t moved = list->Transfer(from->List(), index, kStyleTransferBetweenLists,
                                                 kCFillStyleClassTag);
            data->Detach(false);
            const auto local = static_cast<int16_t>(moved);
            if (local > 0)
                data->SetTypedData(kLinePropFill, kTypeDrawStyleIndex, &local, sizeof local);
        }
    }
    // A copy that sits in the place of a standard line gets the matching flags, with a separate
    // set for the first standard line.
    for (int k = kStdLine1; k <= kStdLine2; ++k)
        if (list->StandardStyle(static_cast<TStandardDrawStyle>(k)) == Index())
            SetStyleFlags(k == kStdLine1 ? kDrawStandardFirstFlags : kDrawStandardOtherFlags,
                          false);
    Invalidate(0, kInvalNoDocuReport);
}

// ---- drawing ----

void CLineStyle::Draw(RShape& shape, int16_t fillMode, IFocus* focus) {
    Draw(shape, fillMode, focus, nullptr);
}

void CLineStyle::Draw(RShape& shape, int16_t fillMode, IFocus* focus,
                      const TDrawStyleModification* m) {
    CFillStyle* f = FillStyle();
    if (!f || !focus) return;
    const bool hitTesting = IsHitTesting(focus);
    // A transparent line is still drawn during a hit test, so that it can be found although
    // nothing shows.
    if (f->IsTransparent() && !hitTesting) return;
    if (f->NonPrinting() && HiddenAsNonPrinting(focus)) return;
    // From kFillPaint upwards the area is filled instead of stroked, so the fill draws the shape
    // itself and receives the modification too.
    if (fillMode >= kFillPaint) {
        f->Draw(shape, fillMode, focus, m);
        return;
    }
    shape.SetFill(fillMode);
    RInk lineInk;
    // The answer is not needed: a gradient fill answers false but still supplies its start ink.
    f->GetInk(&lineInk);
    f->SetupFocus(focus);
    RStyle drawn = style;
    const Fixed alpha = f->Alpha();
    if (m) {
        // The changes below go to drawn and not to the style built by Validate, which later
        // drawings use again.
        drawn = RStyle(style, true);
        switch (m->kind) {
        case kModifyBrightness:
            // Each listed tag switches off one feature: colour gives white, width gives 0, dashes
            // and patterns are cleared, and opacity gives full alpha. Unlisted features stay.
            for (uint32_t tag : m->off) {
                if (tag == kFillPropColor) {
                    lineInk = RInk(kWhiteInk, true);
                    // The white ink starts without the fill's alpha, so a partly transparent line
                    // has it put back.
                    if (alpha != kFillFull) lineInk.SetAlpha(alpha);
                } else if (tag == kLinePropWidth) {
                    drawn.SetLineWidth(0);
                } else if (tag == kDrawPropOpacity && alpha != kFillFull) {
                    lineInk = RInk(lineInk, true);
                    lineInk.SetAlpha(kFillFull);
                } else if (tag == kLinePropDash) {
                    drawn.ClearDash();
                } else if (std::find(std::begin(kPatternProps), std::end(kPatternProps), tag) !=
                           std::end(kPatternProps)) {
                    drawn.Set8Pattern(nullptr);
                }
            }
            break;
        case kModifyWidth:
            // A hairline has no width to scale and stays as it is. The product is formed in 64
            // bits, since 0x50000 times 0x8000 already exceeds 32 bits; the division brings it
            // back into range.
            if (!drawn.IsPixelLineWidth())
                drawn.SetLineWidth(static_cast<Fixed>(static_cast<int64_t>(drawn.LineWidth()) *
                                                      m->factor / kModifyUnit));
            break;
        case kModifyCaps:
            // Replaces the cap bits alone; masking m->bits keeps other attributes from slipping
            // in.
            drawn.SetAttributes((drawn.Attributes() & ~kCapBits) | (m->bits & kCapBits));
            break;
        case kModifyFramePos:
            drawn.SetAttributes((drawn.Attributes() & ~kFramePosBits) | (m->bits & kFramePosBits));
            break;
        case kModifyColor:
            lineInk = RInk(m->color);
            if (alpha != kFillFull) lineInk.SetAlpha(alpha);
            break;
        default:
            break;
        }
    }
    shape.SetStyle(drawn.Record());
    shape.SetInk(lineInk.Record());
    focus->DrawShape(shape);
    // The shape was lent records of drawn and lineInk, which end with this call, so it must not
    // keep them.
    shape.SetStyle(nullptr);
    shape.SetInk(nullptr);
}

// Gives the shape a reduced line style with attributes and width. The pattern bit is taken out,
// and join and dashes are not carried over.
void CLineStyle::ApplyStyleProperties(int kind, RShape* shape) {
    if (!shape) return;
    Validate(0);
    RStyle applied;
    applied.Init();
    applied.SetAttributes(attributes & ~kStylePattern);
    if (kind == kFeedbackKind)
        applied.SetLineWidth(width == kLineWidthPixel ? kFeedbackLineWidth
                                                      : std::max(width, kFeedbackLineWidth));
    else if (width == kLineWidthPixel)
        applied.SetPixelLineWidth(kFixedOne);
    else
        applied.SetLineWidth(width);
    shape->SetStyle(applied.Record());
}
