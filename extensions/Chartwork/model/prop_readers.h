// The property value readers that every chart class's SetProperty uses: they read an incoming
// value into a member (converting, clamping, masking) and answer 0 when the member stayed the
// same, 0x3C028 when it changed. Beside them: the enumeration converters between member codes
// and four-letter tags, the time readers and writers, the draw-style reader, the combination
// of several results and the numeric range check.
#pragma once

#include "extensions/Chartwork/drawing/vectors.h"

#include <cstdint>
#include <span>

class CGContents;
class CGSelObject;
class CMivoDocument;
class CObject;
class TValue;

constexpr int32_t kReadUnchanged = 0;
constexpr int32_t kReadChanged = 0x3C028;
constexpr int32_t kReadStyleChanged = 0x16A8818;
constexpr int32_t kReadBadTimeText = static_cast<int32_t>(0x800B88C8);
constexpr uint32_t kTypeErrorValue = 0x52000;
constexpr uint32_t kTypeTGSel = 0x16D5840;

// The four-letter tag of a text ("Cycl" is 0x4379636C).
constexpr uint32_t CgTag(const char (&t)[5]) {
    return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
           (uint32_t(uint8_t(t[2])) << 8) | uint32_t(uint8_t(t[3]));
}

// Token access for a part of the chart's small text (titles and texts that the module document
// keeps): the request's part code (the first field of every request block) is replaced by the
// small text's own code for the whole part while the small text answers. 0x8003B038 for part 0
// or a chart without a module document; 0x8007D088 for a part the small text does not have.
int32_t CGTokenAccessorForST(CGContents* contents, int32_t partCode, int32_t operation,
                             void* params);

// ---- scalar readers ----
int32_t ReadPropValue(const TValue* value, int8_t* target, int8_t lo, int8_t hi);
int32_t ReadPropValue(const TValue* value, uint8_t* target, uint8_t lo, uint8_t hi);
int32_t ReadPropValue(const TValue* value, uint8_t* target);
int32_t ReadPropValue(const TValue* value, int16_t* target, int16_t lo, int16_t hi);
int32_t ReadPropValue(const TValue* value, uint16_t* target, uint16_t lo, uint16_t hi);
int32_t ReadPropValue(const TValue* value, uint16_t* target);
int32_t ReadPropValueBoolean(const TValue* value, bool* target);
int32_t ReadPropValueTIndex(const TValue* value, int32_t* target, int32_t lo, int32_t hi);
int32_t ReadPropValueTIndex(const TValue* value, int16_t* target, int16_t lo, int16_t hi);
int32_t ReadPropValueTag(const TValue* value, uint32_t* target);
int32_t ReadPropValue(const TValue* value, int32_t* target, int32_t lo, int32_t hi);
int32_t ReadPropValue(const TValue* value, uint32_t* target, uint32_t lo, uint32_t hi);
int32_t ReadPropValue(const TValue* value, uint32_t* target);
int32_t ReadPropValueFixed(const TValue* value, int32_t* target, int32_t lo, int32_t hi);
int32_t ReadPropValueFixed(const TValue* value, int32_t* target);
int32_t ReadPropValueRelative(const TValue* value, int32_t* target, int32_t lo, int32_t hi);
int32_t ReadPropValueAngle(const TValue* value, int32_t* target, int32_t lo, int32_t hi);
int32_t ReadPropValueLen(const TValue* value, int32_t* target, int32_t lo, int32_t hi);
// Degrees from a fraction of a full turn; each limit optional.
int32_t ReadPropValueAngle(const TValue* value, double* target, double* min, double* max);
int32_t ReadPropValue(const TValue* value, double* target, double* min, double* max);
int32_t ReadPropValue(const TValue* value, double* target, const double& min, const double& max);
int32_t ReadPropValue(const TValue* value, TGVector* target);

// Direct forms: the caller holds the number.
int32_t ReadPropValueTIndex(int32_t v, int32_t* target, int32_t lo, int32_t hi);
int32_t ReadPropValueTIndex(int16_t v, int16_t* target, int16_t lo, int16_t hi);
int32_t ReadPropValue(uint8_t v, uint8_t* target);
int32_t ReadPropValue(uint16_t v, uint16_t* target);
int32_t ReadPropValue(uint32_t v, uint32_t* target);

// ---- flag readers ----
// On when all bits of mask are set; a boolean sets or clears them.
int32_t ReadPropValueMask(const TValue* value, uint8_t* flags, uint8_t mask);
int32_t ReadPropValueMask(const TValue* value, uint16_t* flags, uint16_t mask);
int32_t ReadPropValueMask(const TValue* value, uint32_t* flags, uint32_t mask);
// On when the bits outside keep equal bits.
int32_t ReadPropValueMask(const TValue* value, uint8_t* flags, uint8_t bits, uint8_t keep);
int32_t ReadPropValueMask(const TValue* value, uint16_t* flags, uint16_t bits, uint16_t keep);
int32_t ReadPropValueMask(const TValue* value, uint32_t* flags, uint32_t bits, uint32_t keep);
// A multi-bit field of a flag word; keep holds the bits outside it.
int32_t ReadPropValue2Mask(const TValue* value, uint8_t* flags, uint8_t keep);
int32_t ReadPropValue2Mask(const TValue* value, uint16_t* flags, uint16_t keep);
int32_t ReadPropValue2Mask(const TValue* value, uint32_t* flags, uint32_t keep);
int32_t ReadPropValue2Mask(uint8_t v, uint8_t* flags, uint8_t keep);
int32_t ReadPropValue2Mask(uint16_t v, uint16_t* flags, uint16_t keep);
int32_t ReadPropValue2Mask(uint32_t v, uint32_t* flags, uint32_t keep);

// ---- time readers and writers ----
// Times are held in the unit of the program's date and duration values, days: a point in time
// is a day number (0 is 1904-01-01) with the time of day as its fraction, a span is a count of
// days. The writers' text comes from TArithmetic::SecondsToSystemText, which takes that unit
// too (a point outside the calendar's years throws its range error).
int32_t ReadPropValueTimeRange(const TValue* value, double* seconds, double* min, double* max);
int32_t ReadPropValueTimePoint(const TValue* value, double* seconds, double* min, double* max);
int32_t CGGetPropValueTimeRange(TValue* out, const double& seconds);
int32_t CGGetPropValueTimePoint(TValue* out, const double& seconds);

// ---- styles ----
// Fill and line properties of a chart object's colour.
int32_t ReadPropValueDrawStyle(uint32_t tag, const TValue* value, const TValue* param,
                               CGSelObject* object);
// The object's fill or line property: "Cycl" while its colour cycles, else the style's value.
// A part code of another type, a tag no draw style has, or an object without a style of its
// own is refused.
int32_t CGGetPropDrawStyle(uint32_t tag, TValue* out, const TValue* param, bool forUndo,
                           CGSelObject* object);
// A text-style property of the style a chart piece keeps in *styleIndex, through the
// document's text-style sheet; the character style (0x147411A) is answered with the tag of
// its possible values unless the undoer asks. Without a document, sheet or answer: refused.
int32_t ReadPropValueTextStyle(const TValue* value, uint32_t tag, CMivoDocument* document,
                               int16_t* styleIndex);
int32_t CGGetPropTextStyle(TValue* out, uint32_t tag, CMivoDocument* document, int16_t styleIndex,
                           bool forUndo);
// A number-format property of the format a chart piece keeps in *formatIndex, through the
// document's value-format list. Without a document or list: refused.
int32_t ReadPropValuePicFormat(const TValue* value, uint32_t tag, CMivoDocument* document,
                               int16_t* formatIndex);
int32_t CGGetPropPicFormat(TValue* out, uint32_t tag, CMivoDocument* document, int16_t formatIndex,
                           bool forUndo);

// ---- answers with their possible values ----
// Into an empty answer the value goes with the list of the values the property may take; into
// one that holds values already it is merged; for the undoer only the plain value is added.
// The label kind of a code (the values with percentages only when asked for).
// The displayer group of the displayer, with the groups the chart offers in its display mode
// as possible values (0x816C2018 when it offers none).
int32_t CGGetPropSeriesDisplayers(CGContents* contents, TValue* out, uint32_t displayerClass,
                                  bool forUndo);
// The axis scaling, with the scalings the chart type offers for an axis of its kind.
int32_t CGGetPropScalerScalings(CGContents* contents, TValue* out, uint32_t scalingClass,
                                bool forUndo);
int32_t CGGetPropLabelKind(CObject* ignored, TValue* out, uint32_t code, bool withValuePercent,
                           bool forUndo);
// The label position of a code; the middle and the next-to-axis places are possible only on a
// category chart whose displayer is none of the bars, lines, bubbles, high-low or candles.
int32_t CGGetPropLabelPos(CGContents* contents, uint32_t displayerClass, TValue* out, uint32_t code,
                          bool forUndo);
// A four-letter value (kTypeEnumeration) for the answer; an answer with no value yet (and not
// for undo) also gets the possible values.
int32_t CGGetPropTag(TValue* out, uint32_t tag, bool forUndo, std::span<const uint32_t> possible);

// ---- results and ranges ----
void CGGetSetPropResultAdder(int32_t* accumulated, int32_t result);
// Throws a range exception when value lies outside the limits (flags 1 and 2 make the lower
// and the upper limit exclusive; a null high means none).
void TGNumRangeCheck(const double& low, const double& value, double* high, uint16_t flags,
                     uint32_t typeId, CObject* object);

// ---- enumeration converters ----
// Reading (toValue false): a known tag stores its code, true; an unknown one changes nothing,
// false. Writing: a null value true; a known code appends its tag, true; else false.
bool ReadPropValueLabelKind(TValue* value, uint32_t* code, bool toValue);
bool ReadPropValueLabelPos(TValue* value, uint32_t* code, bool toValue);
// Posts a SetData message that gives the object's property a copy of the value (in the undo
// group of the caller, when it opened one); the value stays the caller's.
void CGPostSetData(CGSelObject* target, uint32_t property, const TValue* value);
// Visibility and place of the title (legend) in one tag: writing gives "Hide" while it is not
// shown, else its place; reading posts, as one undo group, a SetData message that shows or
// hides it through its helper when that changes, then one that sets a place tag. A tag that is
// neither "Hide" nor a place answers false.
bool ReadPropValueTitleShow(CGContents* contents, TValue* value, uint16_t* place, bool toValue);
bool ReadPropValueLegendShow(CGContents* contents, TValue* value, uint16_t* place, bool toValue);
bool ReadPropValueSymbolShape(TValue* value, uint32_t* code, bool toValue);
// The data-point symbol properties of a series: shape, placement in 3D, size, and shape and
// size in one number.
constexpr uint32_t kPropCgSymbolShape = 0x16B486A;
constexpr uint32_t kPropCgSymbolPlacement = 0x16B487A;
constexpr uint32_t kPropCgSymbolSize = 0x16B48DA;
constexpr uint32_t kPropCgSymbolNumber = 0x16B490A;
// The symbol's shape and size as one number, as the symbol pickers use it: shape k with the
// j-th size (j = 0 .. 3 for the size bits 0x100 .. 0x800) is 4 * (k - 1) + j + 1; the cycling,
// the marked and no symbol are the tags "Cycl", "Mark" and "None". Writing appends that value
// to *value; reading posts to the series (as one undo group) the shape change and, when the
// number or tag gives one, the size change. Always true.
bool ReadPropValueSymbol(CGSelObject* target, TValue* value, const int32_t* shape,
                         const uint16_t* sizeBits, bool toValue);
// The shape and size bits a combined symbol value stands for (size 0: none).
void CgSymbolOfValue(const TValue* value, int32_t* shape, uint16_t* sizeBits);
bool ReadPropValueSymbolSize(TValue* value, uint16_t* code, bool toValue);
bool ReadPropValuePlacement(TValue* value, uint16_t* code, bool toValue);
bool ReadPropValueSideBySide(TValue* value, uint16_t* code, bool toValue);
bool ReadPropValueEmptyValueMode(TValue* value, uint16_t* code, bool toValue);
bool ReadPropValueLineKind(TValue* value, int32_t* code, bool toValue);
bool ReadPropValueDimension(TValue* value, uint16_t* code, bool toValue);
bool ReadPropValueTitlePlace(TValue* value, uint16_t* code, bool toValue);
bool ReadPropValueLegendPlace(TValue* value, uint16_t* code, bool toValue);
bool ReadPropValueScalingKind(TValue* value, uint32_t* code, bool toValue);
bool ReadPropValueCrossing(TValue* value, uint32_t* code, bool toValue);
bool ReadPropValueNumberStyle(TValue* value, uint16_t* code, bool toValue);
bool ReadPropValueXYZLayout(TValue* value, uint8_t* code, bool toValue);
bool ReadPropValueAxisChoice(TValue* value, uint32_t* flags, bool toValue);
bool ReadPropValueTimeUnit(TValue* value, uint16_t* code, bool toValue);
bool ReadPropValueDateUnit(TValue* value, uint16_t* code, bool toValue);
bool ReadPropValueAxisPlace(TValue* value, uint8_t* code, bool toValue, bool variant);
