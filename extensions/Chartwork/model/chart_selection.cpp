#include "extensions/Chartwork/model/chart_selection.h"

#include <algorithm>

void CGSelection::Clear() {
    tokens.clear();
    ++announcements;
}

void CGSelection::AddToken(CObject* object, TValue* partCode) {
    for (const TToken& t : tokens)
        if (t.Object() == object && t.PartCode() == partCode) return;
    tokens.emplace_back(object, partCode);
    changeFlags |= 0x01;
}

void CGSelection::WillChangeSel(uint16_t) {}

void CGSelection::EndChange() {
    if (nesting > 0) --nesting;
    if (nesting == 0 && (changeFlags & 0x01)) {
        changeFlags = 0;
        ++announcements;
    }
}

void CGSelection::RemoveObject(const CObject* object) {
    const auto gone = std::remove_if(tokens.begin(), tokens.end(),
                                     [object](const TToken& t) { return t.Object() == object; });
    if (gone == tokens.end()) return;
    tokens.erase(gone, tokens.end());
    changeFlags |= 0x01;
    if (nesting == 0) EndChange();
}

bool CGSelection::ContainsObject(const CObject* object) const {
    return std::any_of(tokens.begin(), tokens.end(),
                       [object](const TToken& t) { return t.Object() == object; });
}
