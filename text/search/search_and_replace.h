// CSaR: the search and replace of the program, a traversal that walks the texts of its scope
// and stops at each piece that holds the search text. It keeps the search text and options
// and hands them to every step of the walk in its search record; each text's own iterator does
// the finding and answers where the match lies.
#pragma once

#include "components/kernel/traversal.h"
#include "core/strings/str.h"

#include <cstdint>

class CSaR : public CTraversal {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CSaR(const CObject* owner);

    // The text to look for, as the user gave it, and the search options (kSearchMatchCase ...).
    void SetSearchText(const CStr& text);
    const CStr& SearchText() const { return searchText; }
    void SetSearchOptions(uint16_t options) { searchData.options = options; }
    // The next match in the direction: true with the match's position in *found (when given),
    // false when the scope holds no further match.
    bool FindNext(bool backwards, TToken* found);
    // The record that every step of the walk receives.
    TTraversalData& SearchData() { return searchData; }

private:
    CStr searchText;
    CStr searchPrepared; // what is searched for
    TTraversalData searchData;
};
