// CWord6: the translator through which the program opens and inserts Word 6 and Word 95
// documents. The registry asks it whether a file is one (a compound file whose "WordDocument"
// stream has the identification 0xA5DC and a version of at least 99); a translate request then
// runs as the Word 97 import's does, with the document read through a Word 97 layout of the
// Word 6 document (word6_as_word97.h). Failures leave it with the Word 6/95 module's codes.
#pragma once

#include "extensions/wordio97/word97_translator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Word6 {

constexpr uint32_t kCWord6ClassTag = 0x01B3F042;

class CWord6 final : public Word97::CWord97 {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CWord6(CBaseTranslators* owner = nullptr) : CWord97(owner) {}

    // A file opens as a compound file with a "WordDocument" stream of identification 0xA5DC and
    // a version of at least 99; anything that fails while testing does not match.
    bool MatchOne(TMatchParams* params, int32_t index, uint16_t options, TBuffer* buffer) override;
    // The translate request; a failure of the shared import is thrown as the module's code.
    int32_t HandleWord6Translate(TMessage* message);

protected:
    Word97::TWord97HeaderHandler* CreateReader(TStream* stream, COleStorage* storage,
                                               CObject* document, uint16_t options) override;
};

// The Word 6/95 module's code for a failure code of the shared Word import; other codes stay.
int32_t Word6CodeOf(int32_t code);
// The reader of a Word 6 document stream's bytes, as the import makes it.
Word97::TWord97HeaderHandler* NewWord6Reader(const std::vector<uint8_t>& bytes);

} // namespace Word6
