// CRTFExport: the RTF export translator. The registry sends it the translate request of an RTF
// export of a text (a word text, a component or the one object of a selection) into a file or
// into a stream its caller hands it; the text is read through its text access and written by
// CRTFExportNew.
#pragma once

#include "core/kernel/object.h"
#include "transfer/translators/text_export_request.h"

#include <cstdint>

class TMessage;
class TStream;
class TToken;

constexpr uint32_t kCRTFExportClassTag = 0x01A7E042;

// The request is not one the export takes: it passes on to another translator.
constexpr int32_t kStatusRTFExportNotHandled = kStatusTextExportNotHandled;
// The selection to export holds more than one object.
constexpr int32_t kStatusRTFExportNotSingle = kStatusTextExportNotSingle;

class CRTFExport : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The handler of the translate message: 0, or the failure thrown. A file that could not be
    // written whole is deleted.
    int32_t HandleTranslate(TMessage* message);
    // The export of the token's text into the stream (at its position), without progress.
    static void ExportToStream(const TToken& what, TStream* stream);
};
