/*
 * Fills a spreadsheet, or one range of it, with the values, properties, styles, borders and rich
 * text a converter hands over. Construction copies the target token, reads the link settings from
 * the message, clears the target unless told not to and locks reflow; destruction recalculates
 * sizes and then unlocks it. The writing methods settle a pending subscriber early, because the
 * section index it yields changes how properties are addressed, and check cells and ranges through
 * PartRange. SetImpVal tracks its position in workCell, which TakeRichTextLayout also reads. Rich
 * text goes in two steps: a part is made in the text server, then its number is written as a cell
 * value.
 */
#include "extensions/Spreadsheet/contents/sp_importer.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list_iterator.h"
#include "core/numeric/fixed_geometry.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/border_matrix.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "graphics/values/colour.h"
#include "storage/documents/mivo_document.h"
#include "storage/sections/section_list.h"
#include "word/small_text.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kScratchBytes = 256;
constexpr int32_t kScratchAllocFlags = 512;
// Conversion classes of the values: all kept as text, integers, as they come.
constexpr uint16_t kConvertAsText = kStyleValueTypeText;
constexpr uint16_t kConvertIntegers = 2;
constexpr uint16_t kConvertAsIs = 0;
// The side of the frame a text area of a cell is laid out in: 2200 points.
constexpr Fixed kImpRichAreaSide = 0x8980000;

// Both limits are inclusive, and PartRange applies the same pair to columns, rows and planes.
bool ImpLineInSheet(int16_t line) {
    return line >= kSpFirstLine && line <= kSpLastLine;
}

// Drops what an exception says: preparing the target is done as far as it goes.
template <class F>
void ImpQuietly(F&& work) {
    // Exceptions travel as counted pointers, so the handler must release the one it catches. An
    // exception ends the whole of the work passed in, not just the failing step; callers that need
    // steps to fail independently wrap each one separately, as the destructor does.
    try {
        work();
    } catch (CException* e) {
        e->Release();
    }
}

} // namespace

// The message is kept as a bare pointer and may be read as late as the destructor, when a
// subscriber is still pending, so it has to outlive the importer.
TSpImporter::TSpImporter(TToken* target, TMessage* message_, bool keepContents)
    : message(message_) {
    if (target && CObject::IsA(target->Object(), kCSpContentsClassTag)) {
        // The importer needs a token of its own because range points straight into the payload of
        // that token's part. Deleting or replacing the token leaves range dangling.
        token = new TToken(*target);
        sheet = static_cast<CSpContents*>(token->Object());
        // The range stays with the importer's own copy of the token.
        if (const TValue* part = token->PartCode();
            part && part->payload && part->Type() == kTypeT3DRange &&
            part->size >= static_cast<int16_t>(sizeof(T3DRange)))
            range = reinterpret_cast<const T3DRange*>(part->payload);
    }
    // A constructor that throws gets no destructor call, so the token is deleted by hand here. A
    // null target and a target that is not a sheet both end up on this path.
    if (!sheet) {
        delete token;
        ThrowError(kStatusSpBadRange);
    }
    try {
        buffer = static_cast<uint8_t*>(Malloc(kScratchBytes, kScratchAllocFlags));
    } catch (CException* e) {
        e->Release();
        buffer = nullptr;
    }
    bufferSize = buffer ? static_cast<int32_t>(kScratchBytes) : 0;

    if (message) {
        TempRef<TValue> subscribe(message->LookupElement(kElemImpSubscribe));
        pendingSubscriber = subscribe && subscribe->GetBoolean() ? 1 : 0;
        TempRef<TValue> mode(message->LookupElement(kElemImpTransferMode));
        const int16_t transferMode = mode ? mode->GetInt16() : 0;
        if (transferMode == kImpModeRefill || transferMode == kImpModeRefillAgain) {
            // A refill of a subscribed range keeps the range's section.
            pendingSubscriber = 0;
            TempRef<TValue> refilled(message->LookupElement(kElemImpTarget));
            // Without a usable target token here the section index stays 0, and properties are
            // then addressed by plain range.
            if (refilled && TToken::IsToken(refilled.Get())) {
                const TValue* part = static_cast<TToken*>(refilled.Get())->PartCode();
                if (part && part->payload &&
                    part->size >= static_cast<int16_t>(sizeof(TRefRange))) {
                    TRefRange ref;
                    // The reference is copied out of the payload before it is read, so nothing
                    // depends on how the payload bytes are aligned. The mask keeps only the index
                    // bits of the dependency field.
                    std::memcpy(static_cast<void*>(&ref),
                                reinterpret_cast<const void*>(part->payload), sizeof ref);
                    sectionIndex = static_cast<int32_t>(ref.DependencyIndex() & kAddrIndexMask);
                }
            }
        }
    }
    // Must come after the message is read, since clearing a whole sheet passes on the section
    // index of a refill. If clearing fails halfway, the import goes on with what was cleared so
    // far.
    if (!keepContents) ImpQuietly([&] { PrepareTarget(); });
    sheet->ReflowLock();
}

// The order matters: the subscriber needs sheet and range, sizes are recalculated while reflow is
// still locked, and the token goes last because range lies inside it. Each step is guarded on its
// own, so a CException in one of them does not keep reflow locked.
TSpImporter::~TSpImporter() {
    // The sides that draw the importer's lines hold uses of their own.
    if (CDrawStyleList* styles = sheet ? DrawStyleListOf(sheet) : nullptr)
        for (const auto& entry : lineStyles)
            ImpQuietly([&] { styles->UseFreeAt(entry.second, false); });
    // Does something only when no writing method has settled the subscriber yet, for instance when
    // the source held no data.
    ImpQuietly([&] { MakePendingSubscriber(); });
    ImpQuietly([&] { sheet->RecalcCellSizes(gMaxRangeSp, 0); });
    ImpQuietly([&] { sheet->ReflowUnlock(); });
    sheet = nullptr;
    range = nullptr;
    delete token;
    if (buffer) Free(buffer);
}

void TSpImporter::PrepareTarget() {
    if (!range) {
        sheet->ClearWholeSp(sectionIndex);
        return;
    }
    // Works on a copy because validation acts on the range object itself, while the original
    // belongs to the token's part. Validation stands first: if it throws, nothing in the range has
    // been touched.
    T3DRange r = *range;
    r.ValidateColRow();
    sheet->ClearRangeContents(r, false);
    // Styles, unions, fills and borders are reset only where the sheet already has the matching
    // list; a missing list is not created just to hold defaults.
    if (CSpMatrixCellStyleList* styles = sheet->CellStyleMatrixList())
        styles->SetRangeStyle(r, styles->Default());
    if (CUnionList* unions = sheet->Unions()) unions->DestroyIn(r);
    if (CSpMatrixBgStyleList* fills = sheet->BackgroundMatrixList())
        fills->SetRangeBackground(r, fills->Default());
    if (CSpMatrixBorderMgr* borders = sheet->BorderMatrixMgr()) {
        TValue off(kTypeEnumeration, kBorderOff);
        borders->ApplyBorders(kPropBorderOnOff, {r}, &off, kBorderSideAll, 0, true, nullptr);
    }
}

namespace {

// Translates the converter's side bits into the border manager's side sets. Sides 5, for example,
// is left (1) plus top (4) and leads to two ApplyBorders calls; bits absent from the table have no
// effect.
constexpr struct {
    uint8_t side;
    uint32_t set;
} kImpSideSets[] = {{kImpSideLeft, kBorderSideLeft},
                    {kImpSideRight, kBorderSideRight},
                    {kImpSideTop, kBorderSideTop},
                    {kImpSideBottom, kBorderSideBottom},
                    {kImpSideInnerLeft, kBorderSideInnerLeft},
                    {kImpSideInnerTop, kBorderSideInnerTop}};

// Lines are at most this wide; dashes have at most this many lengths; an importer makes at most
// this many line styles, and draws further lines in the standard one.
constexpr int32_t kImpWidestLine = 0xC0000; // 12 points
constexpr size_t kImpMostDashes = 8;
constexpr size_t kImpMostLineStyles = 256;

TDirectColor DirectColourOf(uint32_t rgb) {
    const auto component = [rgb](int shift) {
        // Multiplying by 257 repeats the byte in both halves of the 16-bit component, so the full
        // range is reached: 0x33 becomes 0x3333 and 0xFF becomes 0xFFFF. The shift binds tighter
        // than the mask, so the byte is moved down first.
        return static_cast<uint16_t>((rgb >> shift & 0xFF) * 257);
    };
    return TDirectColor{kColorRGB, component(16), component(8), component(0)};
}

} // namespace

void TSpImporter::SetImpFill(const void* part, uint32_t partKind, uint32_t rgb) {
    // The fill list is created before the property is set, so the colour has a matrix to go into
    // on a sheet that had no fills.
    if (!sheet->BackgroundMatrixList()) sheet->CreateBgMatrixList(0);
    const TDirectColor colour = DirectColourOf(rgb);
    TValue value(kTypeDirectColor, &colour, sizeof colour, false);
    SetImpProp(part, partKind, kFillPropColor, &value);
}

// Shared preparation of both border methods. It has to run before LineStyleFor, which bases new
// lines on the default border style that may be set here.
CSpMatrixBorderMgr* TSpImporter::PreparedBorders() {
    if (!sheet->BorderMatrixMgr()) sheet->CreateMatrixBorderMgr(0);
    CSpMatrixBorderMgr* borders = sheet->BorderMatrixMgr();
    CDrawStyleList* styles = DrawStyleListOf(sheet);
    if (!borders || !styles) return nullptr;
    // A sheet without a border style of its own draws the document's standard line.
    if (borders->DefaultBorderStyle() <= 0 && styles->DefaultLineStyle() > 0) {
        // True takes a use of the style and false gives one back. The use is taken before the
        // border manager stores the index, so the style is held from the moment it is referred to.
        styles->UseFreeAt(styles->DefaultLineStyle(), true);
        borders->SetDefaultBorderStyle(styles->DefaultLineStyle());
    }
    return borders;
}

void TSpImporter::SetImpBorders(const void* part, uint32_t partKind, uint8_t sides) {
    MakePendingSubscriber();
    T3DRange r = gMaxRangeSp;
    // No part means the whole sheet, since r starts as the largest range. A part of an unknown
    // kind is ignored silently, whereas a range outside the sheet throws from PartRange.
    if (!sides || (part && !PartRange(part, partKind, &r))) return;
    CSpMatrixBorderMgr* borders = PreparedBorders();
    if (!borders) return;
    CDrawStyleList* styles = DrawStyleListOf(sheet);
    TValue on(kTypeEnumeration, kBorderOn);
    for (const auto& s : kImpSideSets)
        if (sides & s.side)
            borders->ApplyBorders(kPropBorderOnOff, {r}, &on, s.set, 0, true, styles);
}

void TSpImporter::SetImpBorderLine(const void* part, uint32_t partKind, uint8_t sides,
                                   const TSpImpLine& line) {
    // A default description asks for nothing beyond the standard line, so no line style is made
    // for it.
    if (line == TSpImpLine()) return SetImpBorders(part, partKind, sides);
    MakePendingSubscriber();
    T3DRange r = gMaxRangeSp;
    if (!sides || (part && !PartRange(part, partKind, &r))) return;
    CSpMatrixBorderMgr* borders = PreparedBorders();
    if (!borders) return;
    const int16_t style = LineStyleFor(line);
    // A line the document cannot make is drawn in the standard one.
    if (style <= 0) return SetImpBorders(part, partKind, sides);
    CDrawStyleList* styles = DrawStyleListOf(sheet);
    const TValue value(kTypeLineStyleIndex, static_cast<uintptr_t>(static_cast<uint16_t>(style)));
    for (const auto& s : kImpSideSets)
        if (sides & s.side)
            borders->ApplyBorders(kPropBorderLineStyle, {r}, &value, s.set, 0, true, styles);
}

// Looks for an equal description first and builds a style only if there is none. The key is the
// line as described, before any limit is applied: widths of 13 and 20 points give two styles, both
// 12 points wide. A result of 0 is not remembered, so the next call tries again.
int16_t TSpImporter::LineStyleFor(const TSpImpLine& wanted) {
    for (const auto& [line, style] : lineStyles)
        if (line == wanted) return style;
    CDrawStyleList* styles = DrawStyleListOf(sheet);
    if (!styles || lineStyles.size() >= kImpMostLineStyles) return 0;
    const int16_t base =
        sheet->BorderMatrixMgr() ? sheet->BorderMatrixMgr()->DefaultBorderStyle() : int16_t(0);
    // Properties not set below come from this base: the sheet's default border style, or the root
    // line style when there is none.
    const int16_t lineBase = base > 0 ? base : kLineRootIndex;
    TTaggedMallocAccess data(0);
    int16_t fill = 0;
    if (wanted.colour != kImpLineAutoColour) {
        // The colour lives in a fill style of its own, which the line paints with.
        const TDirectColor colour = DirectColourOf(static_cast<uint32_t>(wanted.colour));
        TTaggedMallocAccess fillData(0);
        fillData.SetTypedData(kFillPropColor, kTypeDirectColor, &colour, kColorRecordBytes);
        CLineStyle* baseLine = base > 0 ? styles->LineStyleAt(base) : nullptr;
        const int16_t fillBase =
            baseLine && baseLine->FillIndex() > 0 ? baseLine->FillIndex() : kFillRootIndex;
        fill = static_cast<int16_t>(styles->AddStyleElement(
            kCFillStyleClassTag, fillBase, nullptr, fillData.Buffer(), fillData.BufferSize()));
        if (fill > 0) data.SetTypedData(kLinePropFill, kTypeDrawStyleIndex, &fill, sizeof fill);
    }
    // A width of zero or less is left out of the data, so the base line's width stays in force.
    if (wanted.width > 0) {
        const Fixed width = std::min(wanted.width, kImpWidestLine);
        data.SetTypedData(kLinePropWidth, kTypeLineWidth, &width, sizeof width);
    }
    if (!wanted.dash.empty()) {
        std::vector<Fixed> dash(wanted.dash.begin(),
                                wanted.dash.begin() +
                                    std::ptrdiff_t(std::min(wanted.dash.size(), kImpMostDashes)));
        // Only the first eight lengths are kept, each between the smallest fixed-point step and 12
        // points, so no zero or negative length reaches the style.
        for (Fixed& d : dash)
            d = std::clamp(d, Fixed(1), kImpWidestLine);
        data.SetTypedData(kLinePropDash, kTypeDashLengths, dash.data(),
                          static_cast<uint32_t>(dash.size() * sizeof(Fixed)));
    }
    int32_t made = 0;
    // Until the line style exists, the fill's use belongs to this method. Both ways of failing, an
    // exception and a result of zero or less, must give it back.
    try {
        made = styles->AddStyleElement(kCLineStyleClassTag, lineBase, nullptr, data.Buffer(),
                                       data.BufferSize());
    } catch (...) {
        if (fill > 0) styles->UseFreeAt(fill, false);
        throw;
    }
    // The fill's use is the line's now; the line's first use is the importer's.
    if (made <= 0) {
        if (fill > 0) styles->UseFreeAt(fill, false);
        return 0;
    }
    // Keeps the first use of the new style, which the destructor gives back once per entry. A path
    // that adds an entry without holding a use would upset that count.
    lineStyles.emplace_back(wanted, static_cast<int16_t>(made));
    return static_cast<int16_t>(made);
}

void TSpImporter::MakePendingSubscriber() {
    if (!pendingSubscriber) return;
    // Cleared before the attempt, so registration is tried once even if it throws, and nested
    // calls return at once.
    pendingSubscriber = 0;
    CreateSubscriberForSp();
}

void TSpImporter::CreateSubscriberForSp() {
    if (!message) return;
    TempRef<TValue> file(message->LookupElement(kElemImpSourceFile));
    // Without a source file there is nothing to link to; the section index keeps its value and the
    // import continues unlinked.
    if (!file || file->IsEmpty()) return;
    CMivoDocument* document = sheet->MivoDocument();
    CSectionList* sections = document ? document->SectionList() : nullptr;
    if (!sections) return;
    const T3DRange& where = range ? *range : gMaxRangeSp;
    TValue* part = new TValue(kTypeT3DRange, &where, sizeof where, false);
    TToken place(sheet, part);
    part->Release();
    sectionIndex = sections->CreateSubscriber(&place, file.Get(), kImpSubscriberFlags, message);
}

// Turns a cell or range argument into a range and leaves the output untouched on failure. There
// are two kinds of refusal: false for a null or unknown part, an exception for coordinates outside
// the sheet.
bool TSpImporter::PartRange(const void* part, uint32_t partKind, T3DRange* out) const {
    if (!part) return false;
    T3DRange r;
    if (partKind == kImpPartRange) {
        // The argument is an untyped pointer, so its bytes are copied into a proper object before
        // any member is used.
        std::memcpy(static_cast<void*>(&r), part, sizeof r);
        r.ValidateColRow(); // lines outside the sheet throw kStatusSpRangeOutside
    } else if (partKind == kImpPartCell) {
        T3DCoords c;
        std::memcpy(static_cast<void*>(&c), part, sizeof c);
        if (!ImpLineInSheet(c.col) || !ImpLineInSheet(c.row) || !ImpLineInSheet(c.plane))
            ThrowError(kStatusSpRangeOutside);
        r = c;
    } else {
        return false;
    }
    // Nothing is written into planes the sheet does not have.
    if (r.planeStart > sheet->PlaneCount()) ThrowError(kStatusSpRangeOutside);
    *out = r;
    return true;
}

int32_t TSpImporter::SetImpVal(const void* part, uint32_t partKind, TValue* values,
                               uint32_t valueType, uint16_t cellMode) {
    MakePendingSubscriber();
    if (!values) return kStatusImpNoValues;
    int32_t count = 1;
    if (partKind == kImpPartRange) {
        if (!PartRange(part, partKind, &workRange)) ThrowError(kStatusSpRangeOutside);
        // Range ends are exclusive. Columns 2 to 5 and rows 1 to 3 give 3 columns by 2 rows, so 6
        // values, written at columns 2, 3, 4 of row 1 and then of row 2, in the range's first
        // plane.
        workCell = T3DCoords(workRange.colStart, workRange.rowStart, workRange.planeStart);
        const int32_t rows = workRange.rowEnd - workRange.rowStart;
        const int32_t columns = workRange.colEnd - workRange.colStart;
        // An empty range still counts as one cell, so the first value goes to its starting corner.
        count = rows * columns > 1 ? rows * columns : 1;
    } else {
        // Any other kind of part is a cell.
        T3DRange cell;
        if (!PartRange(part, kImpPartCell, &cell)) ThrowError(kStatusSpRangeOutside);
        workCell = T3DCoords(cell.colStart, cell.rowStart, cell.planeStart);
        workRange = T3DRange();
    }

    uint16_t conversion = kConvertAsIs;
    uint16_t richKind = kCellKindNone;
    switch (valueType) {
    case kImpValuesTexts:
        conversion = kConvertAsText;
        break;
    case kImpValuesIntegers:
        conversion = kConvertIntegers;
        break;
    case kImpValuesRichLine:
        richKind = kCellKindSmallText2;
        break;
    case kImpValuesRichArea:
        richKind = kCellKindSmallText;
        break;
    default:
        break;
    }

    TVListIterator walk(values, 0);
    TValue* value = nullptr;
    int32_t written = 0;
    // Whichever runs out first ends the loop; with too few values, the remaining cells are not
    // touched.
    while (written < count && walk.PlusPlus(&value)) {
        TExtendedDataParams record;
        try {
            if (richKind != kCellKindNone) {
                // The value names a part of the rich-text server; a part it does not hold
                // leaves the cell empty rather than naming nothing.
                const int32_t index = value ? value->GetInt32() : 0;
                CSmallText* server = GetSmallTextComponent();
                if (index > 0 && server && server->PartExists(static_cast<uint32_t>(index))) {
                    record.flags = richKind;
                    record.value1 = static_cast<uint32_t>(index);
                    TakeRichTextLayout(server, static_cast<uint32_t>(index), richKind);
                }
            } else {
                TValue fitted;
                // A value that cannot be converted, or converts to nothing, leaves the record
                // blank. The cell is still set from it and the position still advances, so later
                // values stay in their own cells.
                if (sheet->TransferData2ValidType(value, &fitted, conversion, cellMode) == 0 &&
                    !fitted.IsEmpty())
                    sheet->Value2Data(&fitted, &record);
            }
            TUpdACellUpdParams params;
            params.record = &record;
            // Values kept as texts are not read again by the cell's value type.
            const uint16_t options = conversion == kConvertAsText
                                         ? static_cast<uint16_t>(cellMode & ~kSetCellApplyType)
                                         : cellMode;
            sheet->SetSpCell(0, &workCell, &params, 0, 0, options, nullptr);
            // A text of several lines wraps within its cell's margins, where the cell's
            // arrangement places it.
            if (record.Kind() == kCellKindSmallText2) {
                T3DRange cell;
                cell = workCell;
                sheet->SetCellContainerExtend(cell);
            }
        } catch (...) {
            // The record may own data, so it is freed on the failing path as well as on the normal
            // one below.
            FreeExtendedData(&record);
            throw;
        }
        FreeExtendedData(&record);
        // Leaving before the advance keeps workCell on the last cell written. It also means a
        // single cell never steps through workRange, which is only a default range in that case.
        if (++written >= count) break;
        if (++workCell.col >= workRange.colEnd) {
            workCell.col = workRange.colStart;
            ++workCell.row;
        }
    }
    return 0;
}

int32_t TSpImporter::SetImpProp(const void* part, uint32_t partKind, uint32_t property,
                                TValue* value) {
    // Has to precede the choice of parameter below: registering the subscriber may set
    // sectionIndex, and that selects the reference form.
    MakePendingSubscriber();
    if (!part || !partKind) return sheet->HandleSetProp(property, value, nullptr);
    TValue parameter;
    if (partKind == kImpPartPassThrough) {
        // Handed over as raw bytes, without a range check or a section index.
        parameter.Set(kImpPartPassThrough, part, kImpPassThroughBytes, false);
    } else {
        T3DRange r;
        if (!PartRange(part, partKind, &r)) return kStatusSpBadRange;
        // Inside a linked section the range travels as a reference carrying the section's index.
        // Otherwise it goes plain, and even a single cell is sent as a range of one cell, with
        // only the type code telling the two apart.
        if (sectionIndex) {
            TRefRange ref;
            ref.InitFrom(r);
            ref.SetRefKind(kRefKindSection);
            ref.SetDependencyIndex(static_cast<uint32_t>(sectionIndex));
            parameter.Set(kImpParamRefRange, &ref, sizeof ref, false);
        } else {
            parameter.Set(partKind == kImpPartCell ? kImpParamCell : kImpParamRange, &r, sizeof r,
                          false);
        }
    }
    return sheet->HandleSetProp(property, value, &parameter);
}

void TSpImporter::SetImpCellStyle(const void* part, uint32_t partKind, TCellStyle* style) {
    MakePendingSubscriber();
    if (!style) return;
    T3DRange r = gMaxRangeSp;
    if (part && !PartRange(part, partKind, &r)) return;
    if (!sheet->CellStyleMatrixList()) sheet->CreateCellStyleMatrixList(nullptr);
    CSpMatrixCellStyleList* styles = sheet->CellStyleMatrixList();
    if (!styles) return;
    styles->SetRangeStyle(r, *style);
    // For the whole sheet this is left to the destructor, which recalculates the largest range
    // anyway.
    if (part) {
        // The rows and columns of the range take their sizes again.
        sheet->RecalcCellSizes(r, 0);
    }
}

// Relies on SetImpVal having placed workCell on the cell that is about to receive the part.
void TSpImporter::TakeRichTextLayout(CSmallText* server, uint32_t part, uint16_t kind) {
    if (kind == kCellKindSmallText) {
        // A text area is laid out unbounded, in a frame far larger than any cell.
        server->AreaChange(part, TRect(0, 0, kImpRichAreaSide, kImpRichAreaSide));
        return;
    }
    // A text of several lines brings its alignment and wrapping into the cell's style.
    TCellStyle style = sheet->CellStyleOf(workCell);
    // Changes are gathered in a copy, so a text that brings nothing new causes no style write and
    // no style list is created for it.
    TCellStyle wanted = style;
    TValue answer;
    if (server->GetPropertyForPart(part, kPropCellHorizontalAlign, &answer) >= 0) {
        // An enumeration, or the first of a list of them.
        TVListIterator first(&answer, 0);
        TValue* code = nullptr;
        if (first.PlusPlus(&code) && code && code->Type() == kTypeEnumeration)
            wanted.SetCellStyleAsEnum(static_cast<uint32_t>(code->payload));
    }
    TValue wrap;
    // Wrapping changes only when the server answers with a boolean; otherwise the cell's own wrap
    // flag stands.
    if (server->GetPropertyForPart(part, kPropCellWrapFlag, &wrap) >= 0 &&
        wrap.Type() == kTypeBoolean)
        wanted.flags = wrap.GetBoolean() ? wanted.flags | kStyleWrap : wanted.flags & ~kStyleWrap;
    if (wanted == style) return;
    if (!sheet->CellStyleMatrixList()) sheet->CreateCellStyleMatrixList(nullptr);
    if (CSpMatrixCellStyleList* styles = sheet->CellStyleMatrixList()) {
        T3DRange cell;
        cell = workCell;
        styles->SetRangeStyle(cell, wanted);
    }
}

CSmallText* TSpImporter::GetSmallTextComponent() {
    // The link is settled before a server is made, so even a converter that starts by asking for
    // the text server gets its section first.
    MakePendingSubscriber();
    CSmallText* server = sheet->RichTextServer();
    return server ? server : sheet->CreateRichTextServer();
}

void TSpImporter::RangeSize(const T2DRange& range, int32_t* width, int32_t* height) const {
    const TPoint size = sheet->RangeSize(range);
    *width = size.x;
    *height = size.y;
}

uint32_t TSpImporter::NewCellTextPart(const T3DCoords& cell, uint16_t flags) {
    CSmallText* server = GetSmallTextComponent();
    if (!server) return 0;
    T2DRange one;
    // Exclusive ends again: column 3 becomes the span 3 to 4, which measures exactly one cell.
    one.colStart = cell.col;
    one.colEnd = static_cast<int16_t>(cell.col + 1);
    one.rowStart = cell.row;
    one.rowEnd = static_cast<int16_t>(cell.row + 1);
    const TPoint size = sheet->RangeSize(one);
    const TRect area(0, 0, size.x, size.y);
    return server->NewPart(sheet->CreateAddressData(cell), flags, &area, false);
}

bool TSpImporter::SetImpRichText(const T3DCoords& cell, const std::u16string& text) {
    return SetImpRichText(cell, text, kPartRealWhiteSpace, kImpValuesRichLine);
}

// The part has to exist and hold its text before SetImpVal runs, because that method checks the
// part's number with the server and leaves the cell blank if it is unknown.
bool TSpImporter::SetImpRichText(const T3DCoords& cell, const std::u16string& text, uint16_t flags,
                                 uint32_t kind) {
    TempRef<CStr> s(new CStr(text.c_str()));
    TValue value;
    value.Set(s.Get(), kTypeCStr);
    CSmallText* server = GetSmallTextComponent();
    const uint32_t part = server ? NewCellTextPart(cell, flags) : 0;
    if (!part) return false;
    if (!server->SetDataForPart(part, &value)) {
        // The part is not yet attached to any cell at this point, so it is deleted here to avoid
        // leaving it stranded in the server.
        server->DeletePart(part);
        return false;
    }
    TValue partValue(kTypeInt32, uintptr_t(part));
    // The value list is not null, so this call either returns 0 or throws, and its status needs no
    // check.
    SetImpVal(&cell, kImpPartCell, &partValue, kind, 0);
    return true;
}
