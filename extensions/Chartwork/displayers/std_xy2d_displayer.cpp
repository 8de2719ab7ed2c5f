/*
 * Draws a series as one connected line through its points and answers the line, symbol, colour and
 * list properties of such a series. DisplaySelf passes the whole range of values to
 * DisplayAllAtOnce, which builds the cache of points first and then strings them into a single 3D
 * line. The line and symbol settings live in the series' common properties, so the getters and
 * setters here work on the series and refuse when there is none. The X list is only borrowed: it
 * is bound when a series registers, dropped after reading from storage and looked up again in a
 * clone.
 */
#include "extensions/Chartwork/displayers/std_xy2d_displayer.h"

#include "core/kernel/class_list.h"
#include "core/persistence/cluster.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/lists/fixed_list.h"
#include "extensions/Chartwork/displayers/std_displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/symbol_drawer.h"
#include "extensions/Chartwork/drawing/vectors.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/value_list.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "storage/documents/mivo_document.h"

#include <cmath>

namespace {

constexpr uint32_t kFieldXY2DXValueList = 0x16D0025;
constexpr uint32_t kXY2DValueListRef = 0x16C1052;
constexpr uint32_t kParamXY2DOwner = 0x3C037;
constexpr uint32_t kParamXY2DContents = 0x16A8817;
constexpr uint32_t kXY2DContentsRef = 0x16A8852;
// A new one: no bit 0x8000; symbols, the line, geometry kind 3 and the labels over, at and
// under the point.
constexpr uint32_t kXY2DClearedFeatures = 0x8000;
constexpr uint32_t kXY2DNewFeatures = 0x00706880;
// The series draws a line through its points.
constexpr uint32_t kXY2DSeriesLine = 0x800;
// A bit of the caller's ioFlags: it chooses the fill colour when the part names no sub-part.
constexpr uint8_t kXY2DColourFill = 0x80;
// The answer for a value that is absent or cannot be read, kept apart from kCgNotOffered, which
// means that the displayer or its series lacks the property.
constexpr int32_t kXY2DNotUnderstood = static_cast<int32_t>(0x8007D118);
// symbolStyle: the placement code in 3D (bits 0 to 3) and the size (bits 8 to 12).
constexpr uint16_t kXY2DPlacementBits = 0x000F;
// Placement and size share one 16-bit word. A style of 0x0403 holds placement 3 and size 0x400.
constexpr uint16_t kXY2DSizeBits = 0x1F00;
constexpr uint16_t kXY2DSmallestSize = 0x100;
constexpr uint16_t kXY2DCyclingSize = 0x200;
// Symbol indexes below zero are special kinds. This one is also the lowest index SetProperty
// accepts.
constexpr int32_t kXY2DSymbolCycling = -2;
constexpr int32_t kXY2DSymbolMark = -1;
constexpr uint32_t kXY2DTagCycling = CgTag("Cycl");
constexpr uint32_t kXY2DTagMark = CgTag("Mark");
constexpr uint32_t kXY2DTagNone = CgTag("None");

CObject* MakeStoredXY2D(const RItem& item, TClassInstanceSize size) {
    return new CGStdXY2DDisplayer(item, size);
}
CObject* MakeXY2D(uintptr_t owner, uintptr_t contents) {
    return new CGStdXY2DDisplayer(reinterpret_cast<CObject*>(owner),
                                  reinterpret_cast<CGContents*>(contents));
}

// A part code of the sub-part alone.
TValue* SubPartCode(uint32_t sub) {
    // The value is newly made for the caller, so both colour methods hold it in a TempRef.
    TGSel sel;
    sel.element = sub;
    return sel.NewValue();
}

} // namespace

// The parent is CGDisplayer itself. The CGStd functions used below are free helpers, not inherited
// behaviour.
TClass CGStdXY2DDisplayer::sClass(kCGStdXY2DDisplayerClassTag, kCGDisplayerClassTag, 0,
                                  &CGStdXY2DDisplayer::RegisterClass);

// The maker's parameters are added in the order MakeXY2D takes them, owner and then contents. The
// stored form is built by MakeStoredXY2D instead.
void CGStdXY2DDisplayer::RegisterClass() {
    const int32_t maker = RegisterMaker(kCGStdXY2DDisplayerClassTag, &MakeXY2D);
    gConstructorList->AddParameter(maker, kParamXY2DOwner, kTypeObjectPtr, 0, 4, 0);
    gConstructorList->AddParameter(maker, kParamXY2DContents, kXY2DContentsRef, 0, 4, 0);
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CGStdXY2DDisplayer), &MakeStoredXY2D);
    // The field is registered as not owned and then marked uncounted, in step with the plain
    // pointer in the class: nothing here retains or releases the list.
    gClassList->AddField(c, kFieldXY2DXValueList, kXY2DValueListRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(CGStdXY2DDisplayer, xValueList));
    gClassList->MarkFieldUncounted(kFieldXY2DXValueList);
}

CGStdXY2DDisplayer::CGStdXY2DDisplayer(const CObject* owner, CGContents* contents)
    : CGDisplayer(owner, contents) {
    // Clearing comes before setting, and the other inherited bits survive. Inherited features of
    // 0x8001 would become 0x706881.
    SetFeatures((Features() & ~kXY2DClearedFeatures) | kXY2DNewFeatures);
    // A record is exactly one TGVector. A kind that overrides MakeCacheAt writes through a pointer
    // to that size, so a larger record needs a larger size here and in the constructor for stored
    // items.
    SetCacheRecordSize(static_cast<int16_t>(sizeof(TGVector)));
}

CGStdXY2DDisplayer::CGStdXY2DDisplayer(const RItem& item, TClassInstanceSize size)
    : CGDisplayer(item, size, static_cast<int16_t>(sizeof(TGVector))) {}

void CGStdXY2DDisplayer::RegisterCGSeriesProperties(CGSeries* s, bool leaving) {
    CGDisplayer::RegisterCGSeriesProperties(s, leaving);
    // The list is asked for with GetValueList first and with ValueList only when that gives
    // nothing. A null series leaves the pointer null.
    xValueList = s ? s->GetValueList(kListTagSeriesX, true) : nullptr;
    if (!xValueList && s) xValueList = s->ValueList(kListTagSeriesX);
}

void CGStdXY2DDisplayer::FlattenExtra(int16_t phase, void* parameterBlock) {
    CGDisplayer::FlattenExtra(phase, parameterBlock);
    // A back link that holds nothing, dropped as the base's are: the series binds it again.
    if (phase == kFlattenReadExtra) xValueList = nullptr;
}

// A derived class makes its own object before it calls this method. CGStdCloneToMake then finds
// the result already there, so the copy keeps the derived type and only its X list is handled
// here.
CObject* CGStdXY2DDisplayer::Clone(TClonePB* pb) {
    if (CGContents* contents = nullptr; CGStdCloneToMake(pb, &contents))
        pb->result = new CGStdXY2DDisplayer(pb->destination, contents);
    CObject* made = CGDisplayer::Clone(pb);
    // The links are mapped in the make pass alone; in other passes the base's answer goes straight
    // back.
    if (!pb || pb->phase != kClonePassMake) return made;
    // The test against this keeps the source from losing its own list should the base hand back
    // the same object.
    if (auto* copy = dynamic_cast<CGStdXY2DDisplayer*>(made); copy && copy != this) {
        // Cleared before the search, so a copy whose list was not cloned in this pass ends with
        // null and not with a pointer to the source's list.
        copy->xValueList = nullptr;
        CMivoDocument* document = CGCloneTargetDocument(pb);
        CMivoDocument::TClonedPiece piece;
        if (document && xValueList && document->FindClone(xValueList, nullptr, 1, &piece) != 0)
            copy->xValueList = dynamic_cast<CGValueList*>(piece.clone);
    }
    return made;
}

// ---- colours ----

int16_t CGStdXY2DDisplayer::GetColor(const TValue* part, int16_t** where, uint8_t* ioFlags) {
    // Works out the sub-part asked for, swaps fore and back, and lets the base look up the colour.
    // A part that is absent or cannot be decoded counts as sub-part 0.
    TGSel sel;
    uint32_t sub = part && TGSel::From(part, &sel) ? sel.element : 0;
    // Without a sub-part the flags decide: with the fill bit it stays 0, otherwise, also when
    // ioFlags is null, it becomes the fore sub-part.
    if (sub == 0) sub = ioFlags && (*ioFlags & kXY2DColourFill) ? 0 : kCgSubPartFore;
    // The base answers the fore colour for its fore sub-part and the back colour for its back
    // one: the two figure sub-parts change places here.
    uint32_t asked = sub;
    // With no part and the fill bit set, sub is 0 and the fore colour is answered; without the
    // bit, sub is the fore sub-part and the back colour is answered. Sub-parts other than these
    // pass unchanged.
    if (sub == 0 || sub == kCgSubPartBack)
        asked = kCgSubPartFore;
    else if (sub == kCgSubPartFore)
        asked = kCgSubPartBack;
    TempRef<TValue> code(SubPartCode(asked));
    const int16_t colour = CGDisplayer::GetColor(code.Get(), where, ioFlags);
    // For the text background the caller gets the colour itself but no place where it is kept.
    if (asked == kCgSubPartTextBack && where) *where = nullptr;
    return colour;
}

void CGStdXY2DDisplayer::SetColor(int16_t colour, uint8_t flags, const TValue* part) {
    TGSel sel;
    const bool coded = part && TGSel::From(part, &sel);
    const uint32_t sub = coded ? sel.element : 0;
    // The same exchange as in GetColor: what the caller names as the back sub-part, or leaves
    // unnamed, is stored as the base's fore colour.
    if (!coded || sub == 0 || sub == kCgSubPartBack) {
        TempRef<TValue> code(SubPartCode(kCgSubPartFore));
        CGDisplayer::SetColor(colour, flags, code.Get());
    } else if (sub == kCgSubPartTextBack) {
        CGDisplayer::SetColor(colour, flags, part);
    }
}

// ---- drawing ----

void CGStdXY2DDisplayer::DisplaySelf(CGFocus* focus, TValue*) {
    if (!Series()) return;
    // Values are numbered from 1, so this range takes in the last one. A count of 0 leaves the
    // point loop without a turn.
    DisplayAllAtOnce(focus, 1, Series()->NumOfValues(0, nullptr));
}

void CGStdXY2DDisplayer::DisplayAllAtOnce(CGFocus* focus, int32_t first, int32_t last) {
    CGSeries* series = Series();
    if (!focus || !series) return;
    // Built before the line flag is tested, so a series without a line still gets its points
    // computed although nothing is drawn here.
    BuildVectorsCache(focus);
    if (!(series->CommonFlags() & kXY2DSeriesLine)) return;
    // The back colour draws the line and the fore colour goes to End3DLine below, matching the
    // exchanged colours of GetColor.
    focus->SetLineColor(series->GetBackColor(0));
    CFixedList* line = focus->Start3DLine(nullptr);
    if (!line) return;
    // The point starts as a NaN again on each turn. Declared outside the loop, it could carry the
    // previous point into a value that has none and close the gap.
    for (int32_t i = first; i <= last; ++i) {
        // A missing value goes into the line as its gap.
        TGVector p{std::nan(""), 0, 0};
        GetFirstVectorAt(focus, i, &p);
        focus->Add3DLinePoint(line, &p, 0);
    }
    // The list is released on both ways out: before an exception from End3DLine travels on, or
    // after the line has ended normally.
    try {
        focus->End3DLine(line, series->GetForeColor(0));
    } catch (...) {
        line->Release();
        throw;
    }
    line->Release();
}

// ---- properties ----

int32_t CGStdXY2DDisplayer::SymbolNumber(int32_t symbol, uint16_t size) {
    // Symbol 3 at size 0x400 gives 4 * 2 + 2 + 1 = 11. A size that is not one of the three tested,
    // 0 included, counts as the smallest.
    int32_t k = 0;
    if (size == 0x200) k = 1;
    if (size == 0x400) k = 2;
    if (size == 0x800) k = 3;
    return 4 * (symbol - 1) + k + 1;
}

// The reverse of SymbolNumber: for 11, 10 / 4 + 1 gives symbol 3 and 0x100 shifted by 10 % 4 = 2
// gives size 0x400. When it answers false, neither output has been written.
bool CGStdXY2DDisplayer::SymbolOfNumber(int32_t n, int32_t* symbol, uint16_t* size) {
    if (n < 1) return false;
    *symbol = (n - 1) / 4 + 1;
    *size = static_cast<uint16_t>(kXY2DSmallestSize << ((n - 1) % 4));
    return true;
}

int32_t CGStdXY2DDisplayer::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                        bool flag) {
    CGSeries* series = Series();
    const uint32_t features = Features();
    switch (tag) {
    case kListTagSeriesX:
    case kListTagSeriesY:
    case kListTagLabelTexts:
        return CGStdGetListFormula(this, tag, out, parameter);
    case kPropCgLineSeries:
        if (!(features & kDispLineSeries) || !series) return kStatusPropertyRefused;
        // A null out only asks whether the property is offered; the answer is still 0.
        if (out) out->Set(kTypeBoolean, (series->CommonFlags() & kXY2DSeriesLine) ? 1u : 0u);
        return 0;
    case kPropCgSymbolShape:
    case kPropCgSymbolPlacement:
    case kPropCgSymbolSize:
    case kPropCgSymbolNumber: {
        // The four symbol properties stand or fall together with the symbol feature, which a
        // derived kind can take away in its constructor.
        if (!(features & kDispSymbols) || !series) return kStatusPropertyRefused;
        const TCommonProperties& common = series->CommonProperties();
        if (tag == kPropCgSymbolShape) {
            // The signed index travels as an unsigned code and SetProperty casts it back, so -2
            // goes out as 0xFFFFFFFE and returns as -2.
            uint32_t code = static_cast<uint32_t>(common.symbolIndex);
            if (out && !ReadPropValueSymbolShape(out, &code, true)) return kStatusPropertyRefused;
        } else if (tag == kPropCgSymbolPlacement) {
            // Placement has a meaning only in a 3D chart, so a flat one refuses it.
            if (!(series->Contents() && (series->Contents()->DisplayFlags() & kDisplay3D)))
                return kStatusPropertyRefused;
            uint16_t code = common.symbolStyle & kXY2DPlacementBits;
            if (out && !ReadPropValuePlacement(out, &code, true)) return kStatusPropertyRefused;
        } else if (tag == kPropCgSymbolSize) {
            uint16_t code = common.symbolStyle & kXY2DSizeBits;
            if (out && !ReadPropValueSymbolSize(out, &code, true)) return kStatusPropertyRefused;
        } else {
            const uint16_t size = common.symbolStyle & kXY2DSizeBits;
            ReadPropValueSymbol(series, out, &common.symbolIndex, &size, true);
        }
        return 0;
    }
    default:
        break;
    }
    // The answer alone cannot tell whether the helper knew the tag, hence the separate flag: the
    // base is asked only when it stays false.
    bool handled = false;
    const int32_t answer = CGStdGetLabelProperty(this, tag, out, parameter, flag, &handled);
    return handled ? answer : CGDisplayer::GetProperty(tag, out, parameter, flag);
}

int32_t CGStdXY2DDisplayer::SetProperty(uint32_t tag, const TValue* value,
                                        const TValue* parameter) {
    CGSeries* series = Series();
    const uint32_t features = Features();
    switch (tag) {
    case kListTagSeriesX:
    case kListTagSeriesY:
    case kListTagLabelTexts:
        return CGStdSetListFormula(this, tag, value, parameter);
    case kPropCgLineSeries: {
        if (!(features & kDispLineSeries) || !series) return kCgNotOffered;
        bool on = false;
        if (!value) return kXY2DNotUnderstood;
        ReadPropValueBoolean(value, &on);
        TCommonProperties& common = series->CommonProperties();
        // Remembered so that kCgChanged is answered only when the bit really flips: flags of 0x880
        // switched off become 0x080 and count as changed, while switching on again what is on
        // answers 0.
        const uint32_t before = common.seriesFlags;
        common.seriesFlags = on ? before | kXY2DSeriesLine : before & ~kXY2DSeriesLine;
        return common.seriesFlags != before ? kCgChanged : 0;
    }
    // These four leave the switch for the shared checks below it; the other cases return from
    // inside.
    case kPropCgSymbolShape:
    case kPropCgSymbolPlacement:
    case kPropCgSymbolSize:
    case kPropCgSymbolNumber:
        break;
    default: {
        bool handled = false;
        const int32_t answer = CGStdSetLabelProperty(this, tag, value, parameter, &handled);
        return handled ? answer : CGDisplayer::SetProperty(tag, value, parameter);
    }
    }
    if (!(features & kDispSymbols) || !series) return kCgNotOffered;
    if (!value) return kXY2DNotUnderstood;
    TCommonProperties& common = series->CommonProperties();
    // The same readers serve both directions, filling the value when the last argument is true and
    // reading it when false, so they take a pointer that is not const.
    TValue* in = const_cast<TValue*>(value);
    if (tag == kPropCgSymbolShape) {
        uint32_t code = 0;
        if (!ReadPropValueSymbolShape(in, &code, false)) return kXY2DNotUnderstood;
        const int32_t symbol = static_cast<int32_t>(code);
        // A symbol the module's drawer does not know is refused rather than stored.
        if (symbol < kXY2DSymbolCycling || symbol > gSymbol.KindCount()) return kXY2DNotUnderstood;
        if (symbol == common.symbolIndex) return 0;
        common.symbolIndex = symbol;
        return kCgChanged;
    }
    if (tag == kPropCgSymbolPlacement || tag == kPropCgSymbolSize) {
        uint16_t code = 0;
        const bool read = tag == kPropCgSymbolPlacement ? ReadPropValuePlacement(in, &code, false)
                                                        : ReadPropValueSymbolSize(in, &code, false);
        if (!read) return kXY2DNotUnderstood;
        const uint16_t bits = tag == kPropCgSymbolPlacement ? kXY2DPlacementBits : kXY2DSizeBits;
        // Only the property's own bits are replaced: style 0x0403 with a new size of 0x800 becomes
        // 0x0803, placement untouched. Masking the code keeps stray bits out of the other half.
        const uint16_t after = static_cast<uint16_t>((common.symbolStyle & ~bits) | (code & bits));
        if (after == common.symbolStyle) return 0;
        common.symbolStyle = after;
        return kCgChanged;
    }
    // The symbol number: a tag or a number, made as the two property changes it stands for.
    int32_t symbol = 0;
    // The mark and none tags leave the size at 0, and none leaves the symbol at 0 as well.
    uint16_t size = 0;
    if (value->Type() == kTypeEnumeration) {
        const uint32_t t = static_cast<uint32_t>(value->payload);
        if (t == kXY2DTagCycling) {
            symbol = kXY2DSymbolCycling;
            size = kXY2DCyclingSize;
        } else if (t == kXY2DTagMark) {
            symbol = kXY2DSymbolMark;
        } else if (t != kXY2DTagNone) {
            return kXY2DNotUnderstood;
        }
    } else {
        // Starts at 0, a number SymbolOfNumber refuses, so a value that yields no number ends as
        // not understood.
        int32_t n = 0;
        ReadPropValue(value, &n, 1, 4 * (gSymbol.KindCount() + 1));
        if (!SymbolOfNumber(n, &symbol, &size)) return kXY2DNotUnderstood;
        // The number is wrapped again as a 32-bit integer, so ReadPropValueSymbol gets one plain
        // type whatever type the caller passed.
        TValue number(kTypeInt32, static_cast<uint32_t>(n));
        ReadPropValueSymbol(series, &number, &symbol, &size, false);
        return 0;
    }
    ReadPropValueSymbol(series, in, &symbol, &size, false);
    return 0;
}
