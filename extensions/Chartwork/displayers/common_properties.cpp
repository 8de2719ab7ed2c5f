/*
 * Keeps the settings that a series stores as one record: colours, automatic style, symbol, sizes
 * and label flags. The constructor takes the first style and label format from the options of the
 * chart type, RegisterClass describes the record for storage, and Normalise brings values out of
 * range back to usable ones. Colours have two levels: a value may have its own in the series, else
 * the record's applies. Setting a record colour moves the use of draw styles from the old to the
 * new and ends the colours of single values.
 */
#include "extensions/Chartwork/displayers/common_properties.h"

#include "components/styles/draw_style_list.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/drawing/symbol_drawer.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_xdata.h"
#include "extensions/Chartwork/types/chart_type.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

namespace {

// The stored fields of the block, in their order.
constexpr uint32_t kFieldCommonForeColor = 0x16CC015;
constexpr uint32_t kFieldCommonBackColor = 0x16CC025;
constexpr uint32_t kFieldCommonExtraColor = 0x16CC035;
constexpr uint32_t kFieldCommonTextBackColor = 0x16CC045;
constexpr uint32_t kFieldCommonAutoStyle = 0x16CC125;
constexpr uint32_t kFieldCommonLabelFormat = 0x16CC135;
constexpr uint32_t kFieldCommonIsFirst = 0x16CC055;
constexpr uint32_t kFieldCommonIsLast = 0x16CC065;
constexpr uint32_t kFieldCommonSymbolStyle = 0x16CC075;
constexpr uint32_t kFieldCommonBarWidth = 0x16CC0A5;
constexpr uint32_t kFieldCommonRelativeSize = 0x16CC0B5;
constexpr uint32_t kFieldCommonSymbolIndex = 0x16CC0C5;
constexpr uint32_t kFieldCommonSizeValue = 0x16CC0D5;
constexpr uint32_t kFieldCommonSeriesFlags = 0x16CC0F5;
constexpr uint32_t kFieldCommonLabelAngle = 0x16CC115;

constexpr uint16_t kCommonStructFlags = 7;
constexpr uint16_t kStructRecord = 1;

// The label positions and contents there are codes for.
constexpr uint32_t kLabelPlacements[] = {0,
                                         kCommonLabelOver,
                                         kCommonLabelAt,
                                         kCommonLabelUnder,
                                         kCommonLabelMiddle,
                                         kCommonLabelNearAxis};
constexpr uint32_t kLabelKinds[] = {kCommonLabelValue,         kCommonLabelPercent,
                                    kCommonLabelSeriesName,    kCommonLabelCategory,
                                    kCommonLabelValueCategory, kCommonLabelPercentCategory,
                                    kCommonLabelFormula};

// Compares whole codes, not bits, so two valid codes combined are rejected unless their sum is
// itself in the list.
template <size_t N>
bool OneOf(uint32_t v, const uint32_t (&codes)[N]) {
    return std::find(std::begin(codes), std::end(codes), v) != std::end(codes);
}

TStruct gTCommonPropertiesRecord(kTCommonPropertiesTag, 0, kCommonStructFlags,
                                 &TCommonProperties::RegisterClass);

} // namespace

// Owner, contents and type may each be null; the options then count as 0, which gives
// kCommonAutoPattern and label format 0.
TCommonProperties::TCommonProperties(CGSeries* owner) : series(owner) {
    CGContents* contents = owner ? owner->Contents() : nullptr;
    const CGType* type = contents ? contents->GetType() : nullptr;
    const uint16_t options = type ? type->Options() : 0;
    autoStyle = (options & kCommonTypeAutoColours) ? kCommonAutoColour : kCommonAutoPattern;
    labelFormat = uint8_t((options >> kCommonTypeLabelFormatShift) & kCommonLabelFormatBits);
}

void TCommonProperties::RegisterClass() {
    if (!gClassList) return;
    const int32_t c = gClassList->RegisterClass(&gTCommonPropertiesRecord, kStructRecord,
                                                sizeof(TCommonProperties), nullptr);
    // Members are found by offset, so they may move within the struct, but each type given here
    // must match the width of its member. The series pointer is not among the fields and so is not
    // stored with them.
    const TClassField fields[] = {
        {kFieldCommonForeColor, kTypeIndex16, offsetof(TCommonProperties, foreColor)},
        {kFieldCommonBackColor, kTypeIndex16, offsetof(TCommonProperties, backColor)},
        {kFieldCommonExtraColor, kTypeIndex16, offsetof(TCommonProperties, extraColor)},
        {kFieldCommonTextBackColor, kTypeIndex16, offsetof(TCommonProperties, textBackColor)},
        {kFieldCommonAutoStyle, kTypeUInt8, offsetof(TCommonProperties, autoStyle)},
        {kFieldCommonLabelFormat, kTypeUInt8, offsetof(TCommonProperties, labelFormat)},
        {kFieldCommonIsFirst, kTypeBoolean, offsetof(TCommonProperties, isFirst)},
        {kFieldCommonIsLast, kTypeBoolean, offsetof(TCommonProperties, isLast)},
        {kFieldCommonSymbolStyle, kTypeUInt16, offsetof(TCommonProperties, symbolStyle)},
        {kFieldCommonBarWidth, kTypeDouble, offsetof(TCommonProperties, barWidth)},
        {kFieldCommonRelativeSize, kTypeDouble, offsetof(TCommonProperties, relativeSize)},
        {kFieldCommonSymbolIndex, kTypeIndex, offsetof(TCommonProperties, symbolIndex)},
        {kFieldCommonSizeValue, kTypeDouble, offsetof(TCommonProperties, sizeValue)},
        {kFieldCommonSeriesFlags, kTypeUInt32, offsetof(TCommonProperties, seriesFlags)},
        {kFieldCommonLabelAngle, kTypeFixed, offsetof(TCommonProperties, labelAngle)},
    };
    gClassList->AddFields(c, fields);
}

int16_t TCommonProperties::ColorOf(int32_t index, uint32_t mask, int16_t own) const {
    // Index 0 stands for the series as a whole. Other indices go to the series only when it has
    // single data for this kind of colour; otherwise they too get the record's colour.
    if (index == 0 || !series || !series->UsesSingleData(mask)) return own;
    switch (mask) {
    case kXDataFore:
        return series->GetForeColor(index, false);
    case kXDataBack:
        return series->GetBackColor(index);
    case kXDataExtra:
        return series->GetExtraColor(index);
    // Any mask other than the three above is read as the text background.
    default:
        return series->GetTextBackColor(index);
    }
}

int16_t TCommonProperties::GetForeColor(int32_t index) const {
    return ColorOf(index, kXDataFore, foreColor);
}

int16_t TCommonProperties::GetBackColor(int32_t index) const {
    return ColorOf(index, kXDataBack, backColor);
}

int16_t TCommonProperties::GetExtraColor(int32_t index) const {
    return ColorOf(index, kXDataExtra, extraColor);
}

int16_t TCommonProperties::GetTextBackColor(int32_t index) const {
    return ColorOf(index, kXDataTextBack, textBackColor);
}

// The shared path of the four setters. Without contents or a style list the field still changes,
// but no style use is counted.
void TCommonProperties::SetColor(int16_t* field, int16_t colour, uint32_t mask,
                                 CGContents* contents) {
    CDrawStyleList* styles = contents ? contents->DrawStyles() : nullptr;
    // 0 means no style and is never counted, so negative colours are folded into it.
    if (colour < 0) colour = 0;
    // The new style is taken into use before the old one is freed. Setting the same colour again
    // therefore never leaves its style unused in between.
    if (styles && colour > 0) styles->UseFreeAt(colour, true);
    if (styles && *field > 0) styles->UseFreeAt(*field, false);
    *field = colour;
    // From here on ColorOf returns the new colour for every index, as the single values no longer
    // have their own.
    if (series) series->UnsetUsesSingleData(mask);
}

void TCommonProperties::SetForeColor(int16_t colour, CGContents* contents) {
    SetColor(&foreColor, colour, kXDataFore, contents);
}

void TCommonProperties::SetBackColor(int16_t colour, CGContents* contents) {
    SetColor(&backColor, colour, kXDataBack, contents);
}

void TCommonProperties::SetExtraColor(int16_t colour, CGContents* contents) {
    SetColor(&extraColor, colour, kXDataExtra, contents);
}

void TCommonProperties::SetTextBackColor(int16_t colour, CGContents* contents) {
    SetColor(&textBackColor, colour, kXDataTextBack, contents);
}

void TCommonProperties::ActualiseForeColor(int16_t seriesIndex) {
    CGContents* contents = series ? series->Contents() : nullptr;
    if (!contents) return;
    // Works on a local copy, so the extra flag for line displayers does not end up in the stored
    // autoStyle.
    uint8_t flags = autoStyle;
    if (CGDisplayer* displayer = series->Displayer();
        displayer && (displayer->Features() & kDispLineSeries))
        flags |= kCommonAutoNoPattern;
    // Gets the address of the field and can change the colour directly, without passing through
    // SetColor.
    contents->ActualiseAutoDrawStyle(seriesIndex, &foreColor, flags);
}

void TCommonProperties::Normalise(CGContents* contents) {
    CDrawStyleList* styles = contents ? contents->DrawStyles() : nullptr;
    // Without a style list only negative colours can be recognised as invalid; with one, a colour
    // whose style does not exist is dropped too. The field is set directly, so no style use is
    // freed.
    for (int16_t* colour : {&foreColor, &backColor, &extraColor, &textBackColor})
        if (*colour < 0 || (*colour > 0 && styles && !styles->DrawStyleAt(*colour))) *colour = 0;
    labelFormat &= kCommonLabelFormatBits;
    // Both ends of the range are valid: kCommonSymbolCycling itself and the last kind, KindCount.
    if (symbolIndex < kCommonSymbolCycling || symbolIndex > gSymbol.KindCount())
        symbolIndex = kCommonSymbolCycling;
    // An unknown code loses all its placement bits and becomes 0, the first entry of the list; the
    // other flags stay.
    if (!OneOf(seriesFlags & kCommonLabelPlacementBits, kLabelPlacements))
        seriesFlags &= ~kCommonLabelPlacementBits;
    if (!OneOf(seriesFlags & kCommonLabelKindBits, kLabelKinds))
        seriesFlags &= ~kCommonLabelKindBits;
    // The finite test is needed beside the comparison, since NaN <= 0 is false and would slip
    // through. A width must also be above 0, while the two sizes below need only be finite.
    if (!std::isfinite(barWidth) || barWidth <= 0) barWidth = kCommonDefaultBarWidth;
    if (!std::isfinite(relativeSize)) relativeSize = kCommonDefaultRelativeSize;
    if (!std::isfinite(sizeValue)) sizeValue = kCommonDefaultSizeValue;
}
