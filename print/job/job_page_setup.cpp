// The page setup of a print job: paper, margins, orientation and scale, their properties, the
// automatic paper size and scale, and the sizes the components print into.
#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/numeric/fixed_point.h"
#include "core/numeric/integer_helpers.h"
#include "print/driver/print_driver.h"
#include "print/handlers/print_handler.h"
#include "print/job/print_job.h"
#include "print/job/print_geometry.h"
#include "print/loops/cutmarks_loop.h"

#include <cstring>

namespace {

// Scales are 16.16 fixed point: 0x10000 is 100%, 0x8000 is 50%.
constexpr Fixed kScaleOne = 0x10000;
// The adornment flags of the printable size.
constexpr uint16_t kAdornForPrintableSize = 0x8;

// Converts the value to `type` and copies its bytes out. An empty value, a failed conversion or a
// payload shorter than T answers false and leaves `out` untouched, which callers rely on to keep
// the figure they had. The converted value is released here, after the copy.
template <class T>
bool ReadGeometry(const TValue& value, uint32_t type, T* out) {
    if (value.IsEmpty()) return false;
    TValue* converted = value.Convert(type);
    const bool whole =
        converted && converted->payload && converted->size >= static_cast<int16_t>(sizeof(T));
    if (whole) std::memcpy(out, reinterpret_cast<const void*>(converted->payload), sizeof(T));
    if (converted) converted->Release();
    return whole;
}

void PutPoint(TValue* out, const TPoint& p) {
    if (out) out->AddToList(kTypePoint, &p, sizeof p, false, true);
}

void PutRect(TValue* out, const TRect& r) {
    if (out) out->AddToList(kTypeRect, &r, sizeof r, false, true);
}

void PutFixed(TValue* out, uint32_t type, Fixed v) {
    if (out) out->AddToList(type, static_cast<uint32_t>(v), true);
}

TPoint Turned(const TPoint& p, bool turn) {
    return turn ? TPoint(p.y, p.x) : p;
}

// Margins hold right and bottom as negative offsets, so for them this is the negated sum of both
// sides: left 10 and right -30 give -40.
Fixed Width(const TRect& r) {
    return r.right - r.left;
}

Fixed Height(const TRect& r) {
    return r.bottom - r.top;
}

} // namespace

bool ReadPointValue(const TValue& value, TPoint* out) {
    return ReadGeometry(value, kTypePoint, out);
}

bool ReadRectValue(const TValue& value, TRect* out) {
    return ReadGeometry(value, kTypeRect, out);
}

// The two length types carry the fixed-point number directly in the payload; a value of another
// type goes through GetFixed.
Fixed ReadLengthValue(const TValue* value) {
    const uint32_t type = value->Type();
    if (type == kTypeHorizontalLength || type == kTypeVerticalLength)
        return static_cast<Fixed>(static_cast<uint32_t>(value->payload));
    return value->GetFixed();
}

void CPrintJob::PaperMargins(TRect* margins, bool* userSet) const {
    if (margins) *margins = userMargins;
    if (userSet) *userSet = userMarginsSet;
}

// Turns margins between the stored portrait form and the form shown, by a quarter turn whose sense
// follows landscapeDirection. With a positive direction, stored (10, 20, -30, -40) shows as (40,
// 10, -20, -30), and toDisplay false turns that back. The negations keep left and top positive and
// right and bottom negative. `in` and `out` must be different rectangles only if the caller still
// needs the input.
TRect* CPrintJob::RotateMargins(const TRect& in, TRect* out, bool toDisplay) const {
    if (!landscape) {
        *out = in;
    } else if (toDisplay == (landscapeDirection > 0)) {
        *out = TRect(-in.bottom, in.left, -in.top, in.right);
    } else {
        *out = TRect(in.top, -in.right, in.bottom, -in.left);
    }
    return out;
}

// The paper measured in document units: dividing by the scale makes the paper larger as the print
// gets smaller, so a width of 600 at 50% gives 1200.
TPoint CPrintJob::PrintedPaperSize() const {
    const TPoint shown = Turned(paperSize, landscape);
    return TPoint(FxDiv(shown.x, scale), FxDiv(shown.y, scale));
}

TRect CPrintJob::ShownMargins() const {
    TRect shown;
    RotateMargins(userMargins, &shown, true);
    return shown;
}

// Null gives up the user's margins and falls back to those of the printer. userMarginsSet matters
// later too: SetPaperFormat replaces the margins only while it is false.
void CPrintJob::SetUserMargins(const TRect* margins) {
    if (margins) {
        userMargins = *margins;
        userMarginsSet = true;
    } else {
        userMargins = printerMargins;
        userMarginsSet = false;
    }
    UpdateAutoValues();
    Changed(0, false);
}

// The sign selects the sense of the turn in RotateMargins. Direction 0 means that landscape is not
// available, so a turned page goes back to portrait.
void CPrintJob::SetLandscapeDirection(int32_t direction) {
    const auto d = static_cast<int8_t>(direction);
    if (d == landscapeDirection) return;
    landscapeDirection = d;
    if (d == 0) landscape = false;
    UpdateAutoValues();
    Changed(0, false);
}

void CPrintJob::SetOrientation(bool turned) {
    if (turned == landscape) return;
    landscape = turned;
    UpdateAutoValues();
    Changed(0, false);
}

// Sets the paper by id, by size or by both. For id 0 with a size the driver's guess counts only
// when it leaves `flags` at 0; otherwise the paper becomes custom. For an id the driver knows, the
// driver's dimensions replace `size`; for one it does not know, the paper becomes custom and keeps
// the size it has. Id 0 without a size keeps the format but still resets the printer margins.
void CPrintJob::SetPaperFormat(uint32_t id, const TPoint* size, const TRect* margins) {
    if (size) paperSize = *size;
    TPaperFormat format;
    if (id == 0 && size) {
        uint16_t flags = 0;
        id = driver && driver->GuessPaperFormat(size->x, size->y, &format, &flags) && flags == 0
                 ? format.id
                 : kPaperCustom;
    }
    if (id != 0 && id != kPaperCustom && id != kPaperAutomatic) {
        if (driver && driver->GetPaperFormat(id, &format))
            paperSize = TPoint(format.width, format.height);
        else
            id = kPaperCustom;
    }
    if (id != 0) {
        paperFormat = id;
        // A zero size marks automatic paper whose size is not worked out yet; GetPageSetupProperty
        // then gives out no size.
        if (id == kPaperAutomatic && !size) paperSize = TPoint();
    }
    printerMargins = margins ? *margins : TRect();
    if (!userMarginsSet) userMargins = printerMargins;
    UpdateAutoValues();
    Changed(0, false);
}

// Reads the whole page setup afresh from the handler's validated properties. The format comes
// first because it decides where the size comes from: the driver's table for a known id, the
// portrait size property for custom or unknown paper. Margins, orientation and scale are reset
// before they are read, so an unanswered property leaves the default and not the value of the
// previous setup.
void CPrintJob::SetupPageValues(uint16_t, TRecord* settings) {
    TValue answer;
    uint32_t format = paperFormat;
    if (handler && handler->GetValidatedProperty(kPropPaperFormat, &answer, nullptr, false) >= 0 &&
        !answer.IsEmpty())
        format = static_cast<uint32_t>(answer.GetEnumeration());
    if (format != 0 && format != kPaperAutomatic && format != kPaperCustom) {
        TPaperFormat row;
        if (driver && driver->GetPaperFormat(format, &row))
            paperSize = TPoint(row.width, row.height);
        else
            format = kPaperCustom;
    }
    // A format the driver did not know has just become custom, so it also takes its size from the
    // property. Only format 0 is guessed from the size; paper chosen as custom stays custom even
    // when its size matches a known format.
    if ((format == 0 || format == kPaperCustom) && handler) {
        TValue size;
        TPoint read;
        if (handler->GetValidatedProperty(kPropPortraitPaperSize, &size, nullptr, false) >= 0 &&
            ReadGeometry(size, kTypePoint, &read))
            paperSize = read;
        TPaperFormat row;
        uint16_t flags = 0;
        if (format == 0 && driver &&
            driver->GuessPaperFormat(paperSize.x, paperSize.y, &row, &flags) && flags == 0)
            format = row.id;
    }
    paperFormat = format;

    printerMargins = TRect();
    userMargins = TRect();
    userMarginsSet = false;
    if (handler) {
        TValue margins;
        TRect read;
        if (handler->GetValidatedProperty(kPropUserMargins, &margins, nullptr, false) >= 0 &&
            ReadGeometry(margins, kTypeRect, &read)) {
            userMargins = read;
            userMarginsSet = true;
        }
    }

    landscape = false;
    autoScale = false;
    scale = kScaleOne;
    if (handler) {
        TValue v;
        if (landscapeDirection != 0 &&
            handler->GetValidatedProperty(kPropLandscape, &v, nullptr, false) >= 0 && !v.IsEmpty())
            landscape = v.GetBoolean();
        TValue a;
        if (handler->GetValidatedProperty(kPropAutoScale, &a, nullptr, false) >= 0 && !a.IsEmpty())
            autoScale = a.GetBoolean();
        TValue s;
        // With automatic scaling a recorded scale is ignored; the scale stays at 100% until
        // UpdateAutoValues computes it.
        if (!autoScale && handler->GetValidatedProperty(kPropScale, &s, nullptr, false) >= 0 &&
            !s.IsEmpty())
            scale = MinMax(kPrintScaleMin, s.GetFixed(), kPrintScaleMax);
    }

    bool cutmarks = false;
    // A cutmarks choice recorded in the job's settings takes precedence over the handler's
    // property.
    TempRef<TValue> recorded(settings ? settings->LookupElement(kPropCutmarks) : nullptr);
    if (recorded) {
        cutmarks = recorded->GetBoolean();
    } else if (handler) {
        TValue c;
        if (handler->GetValidatedProperty(kPropCutmarks, &c, nullptr, false) >= 0 && !c.IsEmpty())
            cutmarks = c.GetBoolean();
    }
    // The loops must be settled before UpdateAutoValues below, because the automatic values count
    // the loops' adornments.
    SetCutmarks(cutmarks);

    // Must be set before the call that follows, which does nothing while it is false.
    pageValuesKnown = true;
    UpdateAutoValues();
}

// Works out the value that follows from the page: the size of automatic paper, or else the scale
// when autoScale is on. Answers whether that value changed. It does not call Changed itself, so
// the setters do so after it. Until SetupPageValues has read the setup, or without a handler, it
// leaves everything alone.
bool CPrintJob::UpdateAutoValues() {
    if (!pageValuesKnown || !handler) return false;
    TPoint size = Turned(paperSize, landscape);
    TRect m = ShownMargins();
    if (!autoScale) {
        size = TPoint(FixMul(size.x, scale), FixMul(size.y, scale));
        m = TRect(FixMul(m.left, scale), FixMul(m.top, scale), FixMul(m.right, scale),
                  FixMul(m.bottom, scale));
    }
    if (paperFormat == kPaperAutomatic) {
        handler->CalcAutoValues(m, true, &size, nullptr);
        const TPoint paper = Turned(TPoint(FxDiv(size.x, scale), FxDiv(size.y, scale)), landscape);
        if (paper.x == paperSize.x && paper.y == paperSize.y) return false;
        paperSize = paper;
        return true;
    }
    if (size.x <= 0 || size.y <= 0 || !autoScale) return false;
    int32_t fitting = kScaleOne;
    handler->CalcAutoValues(m, false, &size, &fitting);
    // Cut down to a whole percent, and kept to the scales a job can print at.
    const int64_t percent = (static_cast<int64_t>(fitting) * 100) >> 16;
    const Fixed whole = FxDiv(static_cast<int32_t>(percent), 100);
    const Fixed s = MinMax(kPrintScaleMin, whole, kPrintScaleMax);
    if (s == scale) return false;
    scale = s;
    return true;
}

void CPrintJob::SetCustomPageFormat(uint16_t flags, bool) {
    // Keeps UpdateAutoValues idle until SetupPageValues has read the complete setup and sets the
    // flag again.
    pageValuesKnown = false;
    TempRef<TRecord> settings(AcquireSettings(0));
    SetupPageValues(flags, settings.Get());
}

// Hands the setup to the handler under the properties that SetupPageValues reads, with
// kParamPageSetup as the parameter. Null takes the place of values that were not chosen: margins
// that only repeat the printer's, and a scale that is computed automatically.
void CPrintJob::SavePageSetup() {
    if (!handler) return;
    const TValue key(kTypeTag, kParamPageSetup);
    const TValue format(kTypeEnumeration, paperFormat);
    handler->SetProperty(kPropPaperFormat, &format, &key);
    TValue size;
    PutPoint(&size, paperSize);
    handler->SetProperty(kPropPortraitPaperSize, &size, &key);
    TValue margins;
    PutRect(&margins, userMargins);
    handler->SetProperty(kPropUserMargins, userMarginsSet ? &margins : nullptr, &key);
    const TValue turned(kTypeBoolean, landscape ? 1u : 0u);
    handler->SetProperty(kPropLandscape, &turned, &key);
    const TValue automatic(kTypeBoolean, autoScale ? 1u : 0u);
    handler->SetProperty(kPropAutoScale, &automatic, &key);
    const TValue factor(kTypePrintScale, static_cast<uint32_t>(scale));
    handler->SetProperty(kPropScale, autoScale ? nullptr : &factor, &key);
    const TValue cutmarks(kTypeBoolean, FindLoop(kCCutmarksLoopClassTag) ? 1u : 0u);
    handler->SetProperty(kPropCutmarks, &cutmarks, &key);
}

// Starts from the bare paper, replaces it by the printed size when that can be read, and then
// moves the edges inwards. The margins can simply be added, as right and bottom are negative.
void CPrintJob::CalcClientArea(TRect* area) {
    *area = TRect(0, 0, paperSize.x, paperSize.y);
    TValue size;
    TPoint printed;
    if (GetProperty(kPropPrintedPaperSize, &size, nullptr, false) >= 0 &&
        ReadGeometry(size, kTypePoint, &printed)) {
        *area = TRect(0, 0, printed.x, printed.y);
        TValue margins;
        TRect m;
        if (GetProperty(kPropShownMargins, &margins, nullptr, false) >= 0 &&
            ReadGeometry(margins, kTypeRect, &m)) {
            area->left += m.left;
            area->top += m.top;
            area->right += m.right;
            area->bottom += m.bottom;
        }
    }
    TRect adorn;
    AdornSize(0, &adorn);
    // Adornments extend outwards, with left and top negative, so subtracting them shrinks the
    // area: an adornment from -5 to 5 takes 5 off each side.
    area->left -= adorn.left;
    area->top -= adorn.top;
    area->right -= adorn.right;
    area->bottom -= adorn.bottom;
    // The handler and the loops may depend on each other's changes, so they are asked again until
    // a pass in which none answers true. The limit ends the exchange if they never settle: with 3
    // loops `passes` is 7, so at most 8 passes run, 0 to 7. Within a pass each loop is asked, even
    // after another has answered true.
    const int32_t passes = 2 * static_cast<int32_t>(Loops().size()) + 1;
    for (int32_t pass = 0; pass <= passes; ++pass) {
        bool any = handler && handler->CalcClientArea(area, pass);
        for (CPrintLoop* loop : Loops())
            if (loop->CalcClientArea(area, pass)) any = true;
        if (!any) break;
    }
}

// The room left for the document, in document units: paper less margins, turned as shown, divided
// by the scale, less the adornments. With a portrait paper 600 wide, margins 10 and -30, a scale
// of 50% and adornments from -5 to 5, that is 560 / 0.5 - 10 = 1110. The adornments are not
// divided by the scale. `adorn` may be null; they are still subtracted then.
int32_t CPrintJob::GetPrintSize(uint16_t flags, TPoint* size, TRect*, TRect* adorn) {
    TRect local;
    TRect* a = adorn ? adorn : &local;
    AdornSize(flags, a);
    if (size) {
        const TPoint whole = Turned(
            TPoint(paperSize.x + Width(userMargins), paperSize.y + Height(userMargins)), landscape);
        *size = TPoint(FxDiv(whole.x, scale) - Width(*a), FxDiv(whole.y, scale) - Height(*a));
    }
    return 0;
}

// Answers a page setup property in two parts: the value goes to `out`, and the status also tells
// whether the property can be changed now. `out` may be null when only the status is wanted. Tags
// that are not of the page setup get kStatusRefused.
int32_t CPrintJob::GetPageSetupProperty(uint32_t tag, TValue* out) {
    const int32_t readOnly = HandlerReadOnly() ? kStatusCannotChangeNow : 0;
    const bool noFormat = paperFormat == 0;
    // Automatic paper has no size until UpdateAutoValues has worked one out; the size properties
    // that test this then leave `out` empty.
    const bool noAutoSize =
        paperFormat == kPaperAutomatic && (paperSize.x <= 0 || paperSize.y <= 0);
    switch (tag) {
    case kPropUserMarginsSet:
        if (out) out->AddToList(kTypeBoolean, userMarginsSet ? 1u : 0u, true);
        return readOnly;
    case kPropPrintedPaperSize:
        if (noFormat) return kStatusNotAvailable;
        if (!noAutoSize) PutPoint(out, PrintedPaperSize());
        return kStatusCannotChangeNow;
    case kPropLandscape:
        if (out) out->AddToList(kTypeBoolean, landscape ? 1u : 0u, true);
        return landscapeDirection == 0 ? kStatusCannotChangeNow : readOnly;
    case kPropScale:
        PutFixed(out, kTypePrintScale, scale);
        return readOnly;
    case kPropPortraitPaperSize:
        if (noFormat) return kStatusNotAvailable;
        PutPoint(out, paperSize);
        return kStatusCannotChangeNow;
    case kPropMarginLeft:
    case kPropMarginTop:
    case kPropMarginRight:
    case kPropMarginBottom: {
        const TRect m = ShownMargins();
        // Margins are given out as positive distances from their edge, hence the change of sign
        // for right and bottom; SetPageSetupProperty reverses it.
        const Fixed side = tag == kPropMarginLeft    ? m.left
                           : tag == kPropMarginTop   ? m.top
                           : tag == kPropMarginRight ? -m.right
                                                     : -m.bottom;
        const bool across = tag == kPropMarginLeft || tag == kPropMarginRight;
        PutFixed(out, across ? kTypeHorizontalLength : kTypeVerticalLength, side);
        return readOnly;
    }
    case kPropPaperWidth:
    case kPropPaperHeight: {
        if (noFormat) return kStatusNotAvailable;
        const TPoint shown = Turned(paperSize, landscape);
        if (tag == kPropPaperWidth)
            PutFixed(out, kTypeHorizontalLength, shown.x);
        else
            PutFixed(out, kTypeVerticalLength, shown.y);
        return paperFormat == kPaperCustom && !HandlerReadOnly() ? 0 : kStatusCannotChangeNow;
    }
    case kPropAutoScale:
        if (out) out->AddToList(kTypeBoolean, autoScale ? 1u : 0u, true);
        return 0;
    case kPropPaperFormat:
        if (noFormat) return kStatusNotAvailable;
        if (out) out->AddToList(kTypeEnumeration, paperFormat, true);
        return 0;
    case kPropUserMargins:
        PutRect(out, userMargins);
        return kStatusCannotChangeNow;
    case kPropPrintableSize: {
        if (noFormat) return kStatusNotAvailable;
        if (noAutoSize) return kStatusCannotChangeNow;
        TPoint printable;
        // Reuses the job's own size calculation, so the property agrees with what GetPrintSize
        // answers for the same adornment flags.
        GetPrintSize(kAdornForPrintableSize, &printable, nullptr, nullptr);
        PutPoint(out, printable);
        return kStatusCannotChangeNow;
    }
    case kPropShownMargins: {
        const TRect m = ShownMargins();
        PutRect(out, TRect(FxDiv(m.left, scale), FxDiv(m.top, scale), FxDiv(m.right, scale),
                           FxDiv(m.bottom, scale)));
        return kStatusCannotChangeNow;
    }
    case kPropLandscapeDirection:
        if (out)
            out->AddToList(kTypeInt16,
                           static_cast<uint16_t>(static_cast<int16_t>(landscapeDirection)), true);
        return kStatusCannotChangeNow;
    default:
        return kStatusRefused;
    }
}

// Changes one page setup property. An unchanged value answers 0 without recalculating, a change
// answers kStatusFlagChanged. The automatic values are brought up to date before Changed is
// called, so that whoever reacts to it finds the new figures.
int32_t CPrintJob::SetPageSetupProperty(uint32_t tag, const TValue* value) {
    const bool readOnly = HandlerReadOnly();
    switch (tag) {
    case kPropUserMarginsSet: {
        if (readOnly) return kStatusPrintReadOnly;
        const bool on = value->GetBoolean();
        if (on == userMarginsSet) return 0;
        userMarginsSet = on;
        // Switching the flag on keeps the margins in force as the user's; switching it off
        // restores the printer's.
        if (!on) userMargins = printerMargins;
        UpdateAutoValues();
        Changed(0, false);
        return kStatusFlagChanged;
    }
    case kPropLandscape: {
        if (readOnly || landscapeDirection == 0) return kStatusPrintReadOnly;
        const bool on = value->GetBoolean();
        if (on == landscape) return 0;
        landscape = on;
        UpdateAutoValues();
        Changed(0, false);
        return kStatusFlagChanged;
    }
    case kPropScale: {
        if (readOnly) return kStatusPrintReadOnly;
        const Fixed s = value->GetFixed();
        IntRangeCheck(kPrintScaleMin, s, kPrintScaleMax, 0, kTypePrintScale, this);
        if (s == scale) return 0;
        scale = s;
        Changed(kPropScale, false);
        return kStatusFlagChanged;
    }
    case kPropMarginLeft:
    case kPropMarginTop:
    case kPropMarginRight:
    case kPropMarginBottom: {
        if (readOnly) return kStatusPrintReadOnly;
        // The edit is made on the margins as shown and then turned back for storing. In landscape
        // with a positive direction, a left margin of 50 is stored as a bottom of -50.
        TRect shown = ShownMargins();
        const Fixed v = ReadLengthValue(value);
        if (tag == kPropMarginLeft) shown.left = v;
        if (tag == kPropMarginTop) shown.top = v;
        if (tag == kPropMarginRight) shown.right = -v;
        if (tag == kPropMarginBottom) shown.bottom = -v;
        TRect stored;
        RotateMargins(shown, &stored, false);
        if (stored.left != userMargins.left || stored.top != userMargins.top ||
            stored.right != userMargins.right || stored.bottom != userMargins.bottom) {
            userMargins = stored;
            userMarginsSet = true;
            UpdateAutoValues();
            Changed(0, false);
            return kStatusFlagChanged;
        }
        // Entering a margin equal to the present one still makes the margins the user's, so that a
        // later change of paper does not replace them.
        if (!userMarginsSet) {
            userMarginsSet = true;
            Changed(kPropUserMarginsSet, false);
        }
        return 0;
    }
    case kPropPaperWidth:
    case kPropPaperHeight: {
        if (paperFormat != kPaperCustom || readOnly) return kStatusPrintReadOnly;
        const Fixed v = ReadLengthValue(value);
        // The portrait coordinate that shows as the width or height now.
        const bool portraitX = (tag == kPropPaperWidth) != landscape;
        // In landscape the shown width is the portrait y and the shown height the portrait x; in
        // portrait they map directly. The reference lets both tags share the comparison and the
        // assignment.
        Fixed& coordinate = portraitX ? paperSize.x : paperSize.y;
        if (coordinate == v) return 0;
        coordinate = v;
        UpdateAutoValues();
        Changed(0, false);
        return kStatusFlagChanged;
    }
    case kPropAutoScale: {
        const bool on = value->GetBoolean();
        if (on == autoScale) return 0;
        autoScale = on;
        // The computed scale is dropped, not kept as a chosen one: without automatic scaling the
        // job starts again at 100%.
        if (!on) scale = kScaleOne;
        UpdateAutoValues();
        Changed(0, false);
        return kStatusFlagChanged;
    }
    default:
        return kStatusRefused;
    }
}
