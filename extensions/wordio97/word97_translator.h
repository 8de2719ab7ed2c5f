// CWord97: the translator through which the program opens and inserts Word 97 documents. The
// registry makes it and asks it whether a file is one (a compound file whose "WordDocument"
// stream is of version 105 or later); a translate request then opens the stream, decides where
// the text goes (a new document, a new text component handed to a target, or the target text
// itself), reads the file with the document reader and asks the text component to import with
// a set-data message naming the translator; the component pulls the text through the main
// text's access. A new document gets its pages from the file's first section.
#pragma once

#include "core/kernel/token.h"
#include "transfer/translator_registry/translator_registry.h"

#include <cstdint>

class COleStorage;
class TMessage;
class TStream;

namespace Word97 {

class TWord97HeaderHandler;

constexpr uint32_t kCWord97ClassTag = 0x01B4B842;
// The stream type a transfer hands a Word document's main stream as.
constexpr uint32_t kWordStreamType = 0x0004C040;
// A "WordDocument" stream of an earlier version belongs to another translator.
constexpr uint16_t kLeastImportedNFib = 105;

class CWord97 final : public CTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CWord97(CBaseTranslators* owner = nullptr);
    ~CWord97() override;

    // A file opens as a compound file with a "WordDocument" stream of identification 0xA5EC and
    // a version of at least 105; anything that fails while testing does not match.
    bool MatchOne(TMatchParams* params, int32_t index, uint16_t options, TBuffer* buffer) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // The handler of the translate message: 0, or a thrown failure after the clean-up.
    int32_t HandleTranslate(TMessage* message);

    // The pages of a new document (bit i of `floating` set when header story i holds floating
    // objects), with the text in the first page.
    void BuildPageLayout(uint32_t floating);

    // What the last request used (for the tests): the import options and the set-data kind.
    uint16_t OptionBits() const { return optionBits; }
    int16_t SetDataKind() const { return setDataKind; }
    TWord97HeaderHandler* Reader() const { return reader; }

private:
    // Frees the request's tokens (the reader stays until the next request).
    void ReleaseTokens();

    TToken application;
    TToken* documentToken = nullptr;
    TToken* textToken = nullptr;
    TToken* pagesToken = nullptr;
    TValue* mainContainerToken = nullptr;
    TToken* storyTokens[6] = {};
    TWord97HeaderHandler* reader = nullptr; // one reference
    uint16_t optionBits = 0x7;
    int16_t setDataKind = 0;
};

// Whether a compound file's "WordDocument" stream, as its first bytes, is one the import reads.
bool IsImportedWordStream(const uint8_t* bytes, size_t size);

} // namespace Word97
