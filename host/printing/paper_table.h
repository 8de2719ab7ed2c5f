// The one table between the printing system's media names (PWG self-describing names such as
// "iso_a4_210x297mm") and the numbered papers of device modes, with each paper's display name.
// Sizes outside the table are papers of the user's own size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace HostPrinting {

struct TPaperName {
    int16_t code = 0;      // 0 for a media name the table does not know
    const char* name = ""; // display name ("A4", "Letter")
};

TPaperName PaperForMedia(std::string_view media);
// The media name of a paper number; empty when the table has none.
std::string MediaForPaper(int16_t code);

// A media name's size in hundredths of a millimetre, from the name itself; false when the name
// tells none.
bool MediaSize(std::string_view media, int32_t* width, int32_t* length);
// The media name of a paper of the user's own size (hundredths of a millimetre).
std::string CustomMediaName(int32_t width, int32_t length);

} // namespace HostPrinting
