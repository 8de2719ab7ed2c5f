// What the export translators of texts (RTF, Word) share in handling a translate request: the
// request read and checked (an export of a token's text into a file or into a stream the caller
// hands over), the text access of the token's object, and the progress title that names it.
#pragma once

#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"

#include <cstdint>

class CMivoDocument;
class CObject;
class CStr;
class ISorvexTextAccess;
class TFileSpec;
class TMessage;
class TStream;
class TToken;

// The request is not one the export takes: it passes on to another translator.
constexpr int32_t kStatusTextExportNotHandled = static_cast<int32_t>(0x8003B018);
// The selection to export holds more than one object.
constexpr int32_t kStatusTextExportNotSingle = static_cast<int32_t>(0x80354878);

// A checked export request; the values it points into are held while it lives.
struct TTextExportRequest {
    bool toFile = false;
    const TFileSpec* file = nullptr; // the destination file, when toFile
    TStream* stream = nullptr;       // the destination stream, when not
    const TToken* what = nullptr;    // the token of the text
    CObject* object = nullptr;       // its object: a component or a selection of one object
    TempRef<TValue> held[4];
};

// Reads the request; throws kStatusTextExportNotHandled when it is no export of a token into a
// file or a given stream, kStatusTextExportNotSingle for a selection of several objects.
void ReadTextExportRequest(TMessage* message, TTextExportRequest* request);

// The object the token names, checked as ReadTextExportRequest checks it.
CObject* TextExportObject(const TToken& what);

// The text access (with a reference) of a component or selection; null when it offers none.
ISorvexTextAccess* AcquireExportTextAccess(CObject* object, const TToken& what);

// The document of the object, or null.
CMivoDocument* TextExportDocument(CObject* object);

// Deletes a file an export could not finish; a failure to delete it is swallowed, so that the
// export's own failure reaches the sender.
void DeleteUnfinishedExport(const TFileSpec& file);

// The export's progress title (a new string, or null): string 3 of the program's list 1800 with
// the source's name put in.
CStr* TextExportProgressTitle(CObject* source);
