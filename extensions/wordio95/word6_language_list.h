// The map between Word's 16-bit language ids and the program's language codes, from the
// module's 'rtfL' table; its loading and lookups are the ones every converter's language list
// shares. Made once per import or export and never stored.
#pragma once

#include "text/linguistics/language_pair_list.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace Word6 {

constexpr uint32_t kCWord6LanguageListClassTag = 0x1B41042;
constexpr int16_t kWord6LanguageTableId = 21000;
// The Word id of a program language the table does not hold.
constexpr uint16_t kWord6NoLanguage = 0x0400;

class CWord6LanguageList : public CLanguagePairList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // From the module's table of that number; a missing one throws kWord6ErrorResource.
    explicit CWord6LanguageList(int16_t resourceId);
    // Over a table's bytes: a 32-bit count, then count pairs of Word id and program code.
    explicit CWord6LanguageList(std::span<const uint8_t> table);
    ~CWord6LanguageList() override;

    // 0 when the table has none.
    uint16_t ProgramLanguageFor(uint16_t wordLid) const { return ProgramCode(wordLid); }
    // The smallest Word id of the language; 0x0400 when the table has none.
    uint16_t WordLanguageFor(uint16_t language) const {
        return ForeignId(language, kWord6NoLanguage);
    }
};

} // namespace Word6
