// CSpellCheckHandler: the spelling check, a traversal that walks the texts of its scope. Each
// text's iterator hands it the words of the text one by one (DoSpellAction), and the walk stops
// at the first word that the linguistic service does not accept.
#pragma once

#include "components/kernel/traversal.h"

#include <cstdint>

class CSpellCheckHandler : public CTraversal {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CSpellCheckHandler(const CObject* owner);

    // One word as 8-bit text of the linguistic service's encoding, with its length and
    // language: the service's verdict, 0 meaning the word is accepted and the walk goes on.
    virtual int32_t DoSpellAction(const uint8_t* text, int32_t length, uint16_t language);
    // The next questionable word: true with its position in *found (when given), false when
    // the scope holds none.
    bool CheckNext(TToken* found);
    // The verdict of the last word asked about.
    int32_t Result() const { return result; }

private:
    TTraversalData spellData;
    int32_t result = 0;
};
