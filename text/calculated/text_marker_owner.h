// What the text markers ask of the text that owns them: its name dictionary (the names that
// hyperlinks resolve, each naming a marker's element code), its index list, new index entries,
// the names of new markers and the references that hang on a marker. The word-processing text
// implements it; the markers list reaches it from its owner.
#pragma once

#include "text/engine/text_contents.h"

#include <cstdint>

class CCalculatedText;
class CINDEXList;
class CStr;
class CUDict;

// The key of a text's name dictionary among its property lists.
constexpr uint32_t kListKeyCalcNames = 0x1454857;

class ITextMarkerOwner {
public:
    // The name dictionary: string keys, each with a 32-bit element code as its value; made
    // when create is true.
    virtual CUDict* CalcPropertyDict(bool create) = 0;
    // The name dictionary leaves the text's property lists.
    virtual void DropCalcPropertyDict() = 0;
    // Enters the name for the element code (in the dictionary and the document's name lists).
    virtual void AddElementName(const CStr& name, uint32_t code) = 0;
    // The name leaves the document's name lists.
    virtual void RemoveDocumentName(const CStr& name) = 0;
    // The text's index list (null without one unless create).
    virtual CINDEXList* IndexList(bool create) = 0;
    // A new index entry with its own marker over a copy of the range; answers the marker's
    // code (0 when none could be made).
    virtual uint32_t CreateINDEXEntry(const TTextRange& range, int32_t first, int32_t second) = 0;
    // The text's markers list, made when create is true.
    virtual CCalculatedText* MarkersList(bool create) = 0;
    // Tells the references that name the marker, when the text keeps references.
    virtual void NotifyReferences(uint32_t code) = 0;
    // The references the text keeps (0 without a reference administrator), and the marker
    // code and dependency key of each (1-based); false for an index that names none.
    virtual int32_t ReferenceCount() = 0;
    virtual bool ReferenceAt(int32_t index, uint32_t* marker, uint32_t* key) = 0;

protected:
    ~ITextMarkerOwner() = default;
};
