// Helpers the draw styles share for their tagged elements.
#pragma once

#include "core/kernel/value.h"

#include <cstdint>

class CObject;
class CStyle;
class CStyleList;
class CStr;
class RInk;
class RShape;
class TDirectColor;
struct TDrawStyleModification;
namespace Sorvex {
class ITaggedAccess;
}

// The bytes of the element when it has exactly `n` of them; false otherwise (also absent).
bool ReadDrawElement(Sorvex::ITaggedAccess* data, uint32_t tag, void* out, int32_t n);
// Removes the own element when the value equals the parent's (the parent's shows through):
// kStatusStyleChanged when one was removed, else 0; else stores it.
int32_t StoreDrawElement(CStyle* style, uint32_t tag, uint32_t type, const void* bytes, int32_t n,
                         bool equalsParent, Sorvex::ITaggedAccess* data);
// The single value a property was given as, its own reference taken.
TValue SingleValue(const TValue* value);
// The {property, inherit flag} pairs of the two kinds.
const uint32_t* FillStyleProperties();
const uint32_t* LineStyleProperties();
// Names a new unnamed style with the text of the style texts' list (numbered while another
// style of its kind has that name).
void NameNewStyle(CStyle* style, int32_t text);
// The name numbered (" 2", " 3", ...) while another style of the kind in the list has it.
void FreeStyleName(CStyleList* list, uint32_t kind, CStr* name);
// Registers the maker of a draw-style class, made for the home its list hands over.
void RegisterStyleMaker(uint32_t tag, CObject* (*make)(uintptr_t));
// Puts the ink on the shape, with the alpha when it is not opaque.
void PutInk(RShape& shape, RInk ink, int32_t alpha);
// Whether a brightness modification switches the property off.
bool Lists(const TDrawStyleModification* m, uint32_t tag);
// The first two steps of a brightness modification of a fill: the brightened fill colour (its
// tint kept) when the factor is not 1, then white when the colour is switched off, each put on
// the shape with the alpha; true when either applied.
bool PutBrightenedOrWhiteInk(RShape& shape, const TDrawStyleModification* m,
                             const TDirectColor& color, int32_t tint, int32_t alpha);
// Removes the element when the entry has it; true when it did.
bool RemoveDrawElement(Sorvex::ITaggedAccess* data, uint32_t tag);
// Whether the {property, inherit flag} pairs list the property.
bool ListsDrawProperty(const uint32_t* pairs, uint32_t tag);
// Adds the colour-and-tint group of the second colour (its colour, tint and alpha) after the
// fill's group; answers the status of a group answer.
int32_t AddSecondColorGroup(TValue* out, int32_t titleText);

class CStyleList;
class CDrawStyleList;
// Holds the draw style list's notifications back while a property is set.
class THeldDrawNotifications {
public:
    explicit THeldDrawNotifications(CStyleList* list);
    ~THeldDrawNotifications();
    THeldDrawNotifications(const THeldDrawNotifications&) = delete;
    THeldDrawNotifications& operator=(const THeldDrawNotifications&) = delete;

private:
    CDrawStyleList* list;
};
