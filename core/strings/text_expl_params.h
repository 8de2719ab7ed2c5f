// TTextExplParams: the record in which the style classes build a readable explanation of how a
// style differs from its base, one phrase after another. Phrases come from a resource string
// list and are filled with a value; a separator stands between two phrases. The style code
// owns the texts and fills its other fields; this part builds the text.
#pragma once

#include <cstdint>

class CDomain;
class CStr;
namespace Sorvex {
class ITaggedAccess;
}

struct TTextExplParams {
    CStr* separator = nullptr; // put between two phrases
    CStr* scratch = nullptr;   // the phrase being prepared
    CStr* result = nullptr;    // the explanation being built
    CDomain* domain = nullptr; // whose string lists are read (the main program's when null)
    int16_t stringList = 0;    // the string list of the phrases
    bool first = false;        // set before the first phrase; cleared by Append
    Sorvex::ITaggedAccess* data = nullptr; // the tagged properties being explained
    CStr* value = nullptr;                 // a value's text being prepared
    uint32_t valueType = 0;                // the unit type of fixed-point measures

    // Appends the separator (unless this is the first phrase), then the text.
    void Append(const CStr* text);
    // Reads phrase `index` of the string list into the scratch text, replaces its parameter by
    // the value and appends it.
    void AppendResText(const CStr* value, int32_t index);
};
