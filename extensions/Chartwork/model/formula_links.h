// The formula links of the chart: one value of a chart object (a value list, a title, a series
// name: the object and a tag naming which of its values) bound to a formula of the calculation
// engine. A link's address, as the formula service sees it, is the index of its (object, tag)
// entry in the contents' reference list; the functions here send the service the requests that
// read, set, create and delete the formula. Without a formula service they do nothing and the
// chart keeps working with empty formula texts.
//
// The formula number passed in is the owner's current formula for the tag (0: none); the owner
// learns a new number from the service (through its SetFormula), not from these functions.
#pragma once

#include <cstdint>

class CCellDataInterface;
class CGContents;
class CGSelObject;
class CObject;
class TAddress;
class TValue;

// Small integers, which a formula text or a list value is promoted from first.
constexpr uint32_t kTypeCgSmallInteger = 0x40040;
// Errors: a formula on an object that takes none, a text that cannot be promoted.
constexpr int32_t kStatusCgNoFormulaHere = static_cast<int32_t>(0x816C2078);
constexpr int32_t kStatusCgBadFormulaText = static_cast<int32_t>(0x8007D078);

// The service that keeps the formulas (no reference taken), or null.
CObject* CGFormulaService();
// The link's entry in the contents' reference list, found or made with one use; its address
// into *address. Answers the entry's index.
int32_t CGLinkAddress(CGContents* contents, const CObject* owner, uint32_t tag, TAddress* address);

// Whether the chart can follow pasted cells through formulas: their source makes references, a
// formula service is there and the cells lie in the chart's own document (a reference into
// another document is not followed: the cells are copied).
bool CGCanLinkCells(CCellDataInterface* cells, CGContents* contents);

// Appends the formula's text to out (an empty text for formula 0); the service's status.
int32_t CGGetFormulaText(CGContents* contents, TValue* out, const TValue* parameter,
                         int32_t formula);
// Sets, replaces or removes the formula of a link from a text, or hands a list of constants to
// the owner; 0x3C028 when a text went to the service, 0 otherwise.
int32_t CGSetFormulaText(CGContents* contents, const TValue* text, const TValue* parameter,
                         int32_t formula, CGSelObject* owner, uint32_t tag);
// Makes a formula that yields the value (constants) for a link; 0x3C028 when the service was
// asked, 0 when there is none or it failed.
int32_t CGCreateTValueFormula(TValue* value, CGContents* contents, int32_t formula,
                              CGSelObject* owner, uint32_t tag);
// Makes the link's formula refer to the source address (a cell range, a name cell); 0x3C028.
// An exception of the service passes on after the link's use has been given back.
int32_t CGSetFormulaAddress(TAddress* source, CGContents* contents, int32_t formula,
                            CGSelObject* owner, uint32_t tag);
// Moves a copied owner's formula from the source owner's link to the copy's (a copy into
// another chart); the source link's entry is taken for the move only, also when the service
// throws.
void CGMoveFormulaLink(CGContents* from, const CObject* fromOwner, CGContents* to,
                       const CObject* toOwner, uint32_t tag);
// A link whose owner dropped its formula (set formula 0) gives back its reference entry: the
// use the formula held (finding the entry takes one more, given back as well).
void CGReleaseLinkEntry(CGContents* contents, const CObject* owner, uint32_t tag);
// Deletes the formula of a link; failures of the service are dropped.
void CGDeleteFormulaLink(CGContents* contents, CGSelObject* owner, uint32_t tag);
