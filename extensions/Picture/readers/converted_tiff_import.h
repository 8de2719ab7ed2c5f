// The import of a picture that a translator has converted into TIFF data (a Windows bitmap, a
// PNG file): a TIFF reader over the data does the translation for the translator, and the
// component it makes keeps the name of the original format.
#pragma once

#include <cstdint>

class CTransfer;
class CTranslator;
class TFileSpec;
class TMessage;
class TStream;
class TToken;
class TValue;

// Translates the TIFF data in `tiff` (positioned anywhere) for `translator`; the component
// made gets text `formatText` of the picture module's string list 6501 as its original format,
// the file's document name when its name is automatic, and its view with flag 0x0200.
void ImportConvertedTIFF(CTranslator* translator, TStream* tiff, int32_t formatText,
                         TMessage* message, uint16_t flags, int16_t mode, TFileSpec* file,
                         TToken* target, uint32_t targetClass, TValue* result);

// The source of an import (one reference for the caller): with flag 0x4000 the file opened for
// reading, with flag 0x2000 the transfer's stream of `dataType`. No file or transfer throws
// 0x80041018, one that gives no stream 0x8007D078, neither flag 0x8003B018.
TStream* AcquireImportSource(uint16_t flags, TFileSpec* file, CTransfer* transfer,
                             uint32_t dataType);
