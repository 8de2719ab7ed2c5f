// The map from Word's 16-bit language ids to the system's language ids, kept sorted by the
// Word id. Its table is the resource 'rtfL' of the module's resource file. Made once per import
// and never stored.
#pragma once

#include "text/linguistics/language_pair_list.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace Word97 {

#ifdef VORLANO_WORD97_SOURCES_IN_WORD6
constexpr uint32_t kCWord97LanguageListClassTag = 0x1B48042; // the Word 6/95 module's own
#else
constexpr uint32_t kCWord97LanguageListClassTag = 0x1B4F042;
#endif

constexpr uint32_t kResTypeLanguageTable = kResTypeLanguagePairs;
constexpr int16_t kLanguageTableId = 21025;
constexpr size_t kLanguageEntryBytes = 4;

// Elements of 4 bytes: the Word id, then the system id (16 bits each, in the program's order).
class CWord97LanguageList : public CLanguagePairList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // From the table's bytes: a 32-bit count, then count entries of Word id and system id; a
    // table whose count its bytes cannot hold throws kWordErrorMissingResource.
    explicit CWord97LanguageList(std::span<const uint8_t> table);
    // From the module's resource of that number; a missing one throws kWordErrorMissingResource.
    explicit CWord97LanguageList(int16_t resourceNumber);
    ~CWord97LanguageList() override;

    // The system language of a Word language id, 0 when the table has none.
    uint16_t Lookup(uint16_t wordLid) const { return ProgramCode(wordLid); }
};

} // namespace Word97
