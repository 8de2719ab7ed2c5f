// The format side of the SYLK import. Until the cells' formats are built from them, P records
// (number format pictures and fonts) and F records (formats of cells, rows, columns and the
// sheet) are read and passed over; an F record's X and Y fields still move the current cell,
// which the C records after it go on from. Every cell then has the default picture and the
// default text encoding.
#include "extensions/sylkio/sylk_translator.h"

void CSYLKTranslator::ReadPictureRecord() {
    // A picture's text runs to the line end, semicolons and all; a font's fields do too.
    SkipLine();
}

void CSYLKTranslator::ReadFormatRecord() {
    uint8_t letter;
    while (NextField(&letter)) {
        if (letter == 'X' || letter == 'Y') {
            const uint32_t value = ReadDecimal();
            const uint16_t position = value > 0xFFFF ? 0 : static_cast<uint16_t>(value);
            (letter == 'X' ? column : row) = position;
            continue;
        }
        SkipField();
    }
}

void CSYLKTranslator::LookupCellFormat(uint16_t, uint16_t, int16_t* picture,
                                       uint16_t* encoding) const {
    *picture = defaultPicture;
    *encoding = defaultEncoding;
}
