// CHyphenateHandler: the hyphenation of a scope, a traversal that walks the texts of its scope
// and stops at each text to be hyphenated (a text piece embedded in another component).
#pragma once

#include "components/kernel/traversal.h"

class CHyphenateHandler : public CTraversal {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CHyphenateHandler(const CObject* owner);

    // The next text to hyphenate: true with the step's record filled (its address names the
    // text), false when the scope holds none.
    bool NextText(TTraversalData* data);
};
