// The text form of a dBASE table, through which a text pulls a table as tab-separated lines: the
// line of field names, then one line per valid record, each ended by CR. Numbers are written in
// the general layout, dates in the system's numeric date form, logical fields as T and F, texts
// and memos as they stand (a memo's control characters as spaces, so it stays on its line).
#pragma once

#include <cstdint>
#include <string>

class CDBFReader;
class IVLUnknown;
class TStream;

// The table's text: every record when `textFieldsOnly` is false, else only its 'C' and 'M'
// fields. Records whose first byte is neither a space nor '*' are left out and counted in
// *skipped.
std::u16string RenderDbfTable(CDBFReader* reader, TStream* memo, bool textFieldsOnly,
                              int32_t* skipped);

// A text access over the table's text (one reference for the caller), whose runs the target
// pulls; *skipped receives the count of records left out.
IVLUnknown* NewDbfTableTextAccess(CDBFReader* reader, TStream* memo, bool textFieldsOnly,
                                  int32_t* skipped);

// The bytes in the encoding as UTF-16; every encoding but 0x100 and 0x200 needs the Unicode
// service.
std::u16string DbfDecodeText(uint16_t encoding, const uint8_t* bytes, int32_t count);
