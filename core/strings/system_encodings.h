// The start-up choice of the system's eight-bit encoding and the default encoding of new text.
#pragma once

#include <cstdint>

// The script manager's encoding for a Windows code page; 0x200 for code pages it has no entry for.
uint16_t EncodingOfCodePage(uint16_t codePage);
// Sets gSystemEncoding from the user's code page (0x200 when the script manager cannot translate
// that encoding) and gDefaultEncoding to the program's resource 'SiIn' 700 when it names one,
// else to the system encoding. Called once by the program's entry.
void InitSystemEncodings();
