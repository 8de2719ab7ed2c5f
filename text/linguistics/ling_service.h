// CLingService: the spelling and hyphenation service that the text engine asks about words.
// The text engine feeds it at most kLingMaxWord characters at a time, converted to 8-bit text
// of the program table encoding, and keeps its answers as character marks. Until the word
// lists and hyphenation rules are installed, the built-in service knows every word and
// offers no hyphenation point.
#pragma once

#include <cstdint>

// The longest word the service is asked about; a longer one is neither checked nor hyphenated.
constexpr int32_t kLingMaxWord = 62;
// The size of the work area of one linguistic walk (text, offsets and hyphenation kinds).
constexpr int32_t kLingBufferBytes = 1524;
// The hyphenation answer for a language the service has no rules for.
constexpr int32_t kLingLanguageUnavailable = 50;
// The language code 17 of the service stands for this language of the styles.
constexpr uint16_t kLingLanguage17 = 0x8007;

class CLingService {
public:
    virtual ~CLingService() = default;
    // 0 when the word is spelt correctly.
    virtual int32_t Verify(const uint8_t* text, int32_t length, uint16_t language, int32_t options);
    // Fills kinds[i] (one byte for each byte of the word) with the kind of a hyphenation point
    // behind byte i: 0 none, 1 to 6 a point of that kind (3 doubles the letter, 5 replaces it,
    // 6 is an e with acute). Answers 0, or kLingLanguageUnavailable; throws on failure.
    virtual int32_t Hyphenate(const uint8_t* word, int32_t length, uint8_t* kinds, int16_t minimum,
                              uint16_t language);
    // The next word starts a paragraph.
    virtual void SetParagraphStart() {}
};

// The program's linguistic service (the built-in one until another is installed); null when
// the service has been switched off.
CLingService* AcquireLingServer();
// Installs a service (null switches linguistic work off) and answers the previous one; the
// caller keeps ownership of both.
CLingService* InstallLingServer(CLingService* service);
// Puts the built-in service back.
void RestoreBuiltInLingServer();
