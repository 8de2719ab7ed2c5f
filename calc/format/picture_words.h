// The picture words of the local notation in the user's language: the date words (years,
// months, days, weekdays, hours, minutes, seconds, quarters) and the general word, from the
// operator tables of the user-interface language's resources. A language without them reads
// and writes the neutral words, as the neutral notation always does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TScannerOperatorTable;
struct TLocalPictTables;

// Operator tables of the local picture words: the number words (token 1 the general word) and
// the date words (tokens the date codes 6 to 29).
constexpr int16_t kPictLocalNumberWords = 701;
constexpr int16_t kPictLocalDateWords = 702;

class TLocalPictWords {
public:
    // The tables of the user's language when `local`; none for the neutral notation. They are
    // read from the resources once and kept until the resources change (another language).
    // `neutralToo`: the neutral date words are read as well (before the language's own).
    explicit TLocalPictWords(bool local, bool neutralToo = false);
    ~TLocalPictWords();
    TLocalPictWords(const TLocalPictWords&) = delete;
    TLocalPictWords& operator=(const TLocalPictWords&) = delete;

    // Whether the language has date words of its own.
    bool HasDateWords() const;
    bool NeutralWordsToo() const { return neutralToo; }
    // The length of the longest date word at `pos` of the text (0 for none), with its code.
    size_t DateWordAt(const std::u16string& text, size_t pos, uint8_t* code) const;
    // The word of a date code, empty when the language names none.
    std::u16string DateWord(uint8_t code) const;
    // The general word as it is written, and its length at `pos` of the text when it stands
    // there (ignoring case), else 0.
    const std::u16string& GeneralWord() const { return general; }
    size_t GeneralWordAt(const std::u16string& text, size_t pos) const;

private:
    std::shared_ptr<const TLocalPictTables> tables; // null for the neutral notation
    std::u16string general;
    bool neutralToo = false;
};
