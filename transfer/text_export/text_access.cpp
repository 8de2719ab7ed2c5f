#include "transfer/text_export/text_access.h"

#include <algorithm>

TClass CTextAccess::sClass(kCTextAccessClassTag, kCObjectClassTag, 0, &CTextAccess::RegisterClass);

bool CTextAccess::TakeKinds(const uint32_t* kinds) {
    wantedKinds.clear();
    bool footnotes = false;
    for (; kinds && *kinds; ++kinds) {
        wantedKinds.push_back(*kinds);
        footnotes = footnotes || *kinds == kTextRunFootnote;
    }
    wantedKinds.push_back(0);
    return footnotes;
}

bool CTextAccess::Wants(uint32_t kind) const {
    return kind && std::find(wantedKinds.begin(), wantedKinds.end(), kind) != wantedKinds.end();
}

// A reader that leaves footnotes to the access gets the main text first and the footnotes
// after it; until the footnote flattener exists it reads the access itself.
CTextAccess* CTextAccess::AcquireWrapper(const uint32_t* kinds) {
    TakeKinds(kinds);
    AddRef();
    return this;
}
