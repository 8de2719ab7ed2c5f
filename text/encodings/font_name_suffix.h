// The trailing character-set word of a font name: documents name a font for a character set by
// its family and a word such as "CE" or "Cyr" ("Arial CE"), and the converters that read them
// look the family up without that word. The words come from each converter's own string list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The words in the order their list gives them.
using TFontNameSuffixes = std::vector<std::u16string>;

// Looks at the word after the last space of the first *length bytes of `name` (the bytes read
// as Windows Latin-1). When the space is not the first byte, the word is not empty and it equals
// one of `suffixes`, *length becomes the space's position (the space and the word are dropped)
// and the index of the first equal word is returned; otherwise *length stays and the answer is
// -1.
int32_t StripFontNameSuffix(const char* name, int32_t* length, const TFontNameSuffixes& suffixes);
