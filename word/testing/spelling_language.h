// The language a word text's words are checked in, as the text's word walker reports it to the
// spelling check. Tests share it.
#pragma once

#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "text/search/spell_check_handler.h"

#include <cstdint>

namespace word_testing {

inline uint16_t SpellingLanguageOf(CObject* text) {
    class TProbe final : public CSpellCheckHandler {
    public:
        TProbe() : CSpellCheckHandler(nullptr) {}
        int32_t DoSpellAction(const uint8_t*, int32_t, uint16_t l) override {
            language = l;
            return 1;
        }
        uint16_t language = 0;
    };
    TempRef<TProbe> probe(new TProbe);
    TToken scope;
    scope.SetToken(text, nullptr);
    probe->SetScope(&scope, true);
    probe->CheckNext(nullptr);
    return probe->language;
}

} // namespace word_testing
