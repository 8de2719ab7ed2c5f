#include "extensions/Chartwork/model/chart_selection.h"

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
