// The personal dictionaries of Edit > Personal Dictionaries…: a window that lists the
// dictionaries (the session dictionary and the dictionary files), selects the one that Learn
// fills, makes a new dictionary file, opens one (or a word list, which is imported into a new
// one) and removes one from the list; and the dictionary window, which shows the words of the
// selected dictionary and adds, changes, marks, deletes and merges them.
#pragma once

#include <cstdint>
#include <string>

class CLingService;

// The command that opens the list, and the templates of the two windows.
constexpr uint32_t kMsgOpenPersonalDicts = 0x15F814;
constexpr uint32_t kPersDictListTemplate = 0x15F847;
constexpr uint32_t kPersDictWordsTemplate = 0x15F837;

// The command (at the desktop's start-up).
void InstallPersonalDictWindow();

// The words of the linguistic windows: an engine word (encoding 768) as a window shows it, and a
// typed word as the engine reads it (spaces around it dropped).
std::u16string ShownEngineWord(const std::string& word);
std::string TypedEngineWord(const std::u16string& typed);
// The linguistic service with a current language: the current one, else the first language that
// has a spelling dictionary; with `personalDicts` also its personal dictionaries started. Null
// (after telling the user) when there is none.
CLingService* LingServiceWithLanguage(bool personalDicts);
