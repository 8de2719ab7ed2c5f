// Text > Find Words…: a window that lists the words of the spelling dictionaries (the main one
// and the personal ones) that fit a pattern ("?" one letter, "*" any letters) or that are made
// of the letters of a word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The command that opens the window, and the window's template.
constexpr uint32_t kMsgFindWords = 0x15FA04;
constexpr uint32_t kWordFinderTemplate = 0x15FA17;
// The window's field of the pattern or word, whose text the window's record carries.
constexpr uint32_t kWordFinderField = 0x15FA27;

// The window's buttons' answers: list the words that fit the pattern, list the anagrams.
constexpr int32_t kWordFinderAnswerPattern = 1;
constexpr int32_t kWordFinderAnswerAnagrams = 3;

// The command (at the desktop's start-up).
void InstallWordFinderWindow();

// The list the window shows after a button: the words the service finds for the typed text in
// its current language (spaces around the text dropped), from its main and its personal
// dictionaries, shown as the window shows them (anagrams: those of all the letters, then the
// words of at least three of them); empty for an empty text.
std::vector<std::u16string> FindWordsFor(const std::u16string& typed, bool anagrams);
