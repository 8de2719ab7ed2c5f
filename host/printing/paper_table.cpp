/*
 * Translates between PWG media names and device-mode paper numbers by scanning one constant table
 * from the top, and asks CUPS for sizes and custom names. The two lookups share kPapers, so a row
 * added there works in both directions.
 */
#include "host/printing/paper_table.h"

#include <cups/cups.h>

namespace HostPrinting {

namespace {

struct TPaperRow {
    const char* media;
    int16_t code;
    const char* name;
};

// The paper numbers of device modes for the common media.
constexpr TPaperRow kPapers[] = {
    {"na_letter_8.5x11in", 1, "Letter"},
    {"na_ledger_11x17in", 3, "Tabloid"},
    {"na_legal_8.5x14in", 5, "Legal"},
    {"na_invoice_5.5x8.5in", 6, "Statement"},
    {"na_executive_7.25x10.5in", 7, "Executive"},
    {"iso_a3_297x420mm", 8, "A3"},
    {"iso_a4_210x297mm", 9, "A4"},
    {"iso_a5_148x210mm", 11, "A5"},
    {"jis_b4_257x364mm", 12, "B4 (JIS)"},
    {"jis_b5_182x257mm", 13, "B5 (JIS)"},
    {"na_foolscap_8.5x13in", 14, "Folio"},
    {"na_quarto_8.5x10.83in", 15, "Quarto"},
    {"na_10x14_10x14in", 16, "10x14"},
    {"na_number-9_3.875x8.875in", 19, "Envelope #9"},
    {"na_number-10_4.125x9.5in", 20, "Envelope #10"},
    {"na_number-11_4.5x10.375in", 21, "Envelope #11"},
    {"na_number-12_4.75x11in", 22, "Envelope #12"},
    {"na_number-14_5x11.5in", 23, "Envelope #14"},
    {"iso_dl_110x220mm", 27, "Envelope DL"},
    {"iso_c5_162x229mm", 28, "Envelope C5"},
    {"iso_c3_324x458mm", 29, "Envelope C3"},
    {"iso_c4_229x324mm", 30, "Envelope C4"},
    {"iso_c6_114x162mm", 31, "Envelope C6"},
    {"iso_b4_250x353mm", 33, "Envelope B4"},
    {"iso_b5_176x250mm", 34, "Envelope B5"},
    {"iso_b6_125x176mm", 35, "Envelope B6"},
    {"na_monarch_3.875x7.5in", 37, "Envelope Monarch"},
    {"jpn_hagaki_100x148mm", 43, "Japanese Postcard"},
    {"iso_a2_420x594mm", 66, "A2"},
    {"iso_a6_105x148mm", 70, "A6"},
};

} // namespace

// The name has to match a row exactly, dimensions included: "iso_a4_210x297mm" gives 9 and "A4",
// while a name without a row gives code 0 and an empty display name.
TPaperName PaperForMedia(std::string_view media) {
    for (const TPaperRow& row : kPapers) {
        if (media == row.media) return {row.code, row.name};
    }
    return {};
}

std::string MediaForPaper(int16_t code) {
    for (const TPaperRow& row : kPapers) {
        if (row.code == code) return row.media;
    }
    return {};
}

bool MediaSize(std::string_view media, int32_t* width, int32_t* length) {
    // CUPS takes a terminated string, which a string_view does not promise, hence the copy. On
    // false both outputs are left as they were; "iso_a4_210x297mm" gives 21000 and 29700.
    const std::string name(media);
    const pwg_media_t* found = pwgMediaForPWG(name.c_str());
    if (!found || found->width <= 0 || found->length <= 0) return false;
    *width = found->width;
    *length = found->length;
    return true;
}

// Passing no units leaves CUPS to choose inches or millimetres; a size it cannot format gives an
// empty name.
std::string CustomMediaName(int32_t width, int32_t length) {
    char name[IPP_MAX_NAME];
    if (!pwgFormatSizeName(name, sizeof name, "custom", nullptr, width, length, nullptr)) return {};
    return name;
}

} // namespace HostPrinting
