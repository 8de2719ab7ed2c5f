// CGSelection: the selection of a chart in one window. Only what the selectable objects ask of
// it is here yet: the tokens of what is selected, the nesting of changes and the announcement
// of a change once the outermost change ends.
#pragma once

#include "core/kernel/object.h"
#include "core/kernel/token.h"

#include <cstdint>
#include <vector>

class CGSelection : public CObject {
public:
    CGSelection() = default;

    const std::vector<TToken>& Tokens() const { return tokens; }
    // Empties the selection and announces the change.
    void Clear();
    // Adds the token unless the selection holds it already.
    void AddToken(CObject* object, TValue* partCode);

    void BeginChange() { ++nesting; }
    // Lowers the nesting; the outermost end announces a pending change.
    void EndChange();
    int32_t Nesting() const { return nesting; }
    void WillChangeSel(uint16_t how);
    int32_t Announcements() const { return announcements; }
    // Every token that names the object goes.
    void RemoveObject(const CObject* object);
    bool ContainsObject(const CObject* object) const;
    // Brings what is selected into view; the windows count it until they scroll.
    void RevealSelection() { ++reveals; }
    int32_t Reveals() const { return reveals; }

private:
    std::vector<TToken> tokens;
    int32_t nesting = 0;
    uint8_t changeFlags = 0; // 0x01 a change is pending
    int32_t announcements = 0;
    int32_t reveals = 0;
};
