// Drawing a number from a numbering document: the document named by the call (relative to
// the calling document's file, or the calling document's library file for an empty name) is
// found among the open documents or opened, trying again for a while when it is busy; its
// sheet's next number is drawn and the document is closed again when the call opened it.
// Failures are told to the user in an alert and thrown to the calculator.
#pragma once

#include <cstdint>

class CFileList;
class CMivoDocument;
class TFileSpec;
class TValue;
struct TScanValueInfo;

// The owner of the file-list entries the calls make, and the file type they name.
constexpr uint32_t kSerialFileOwner = 0x23AF042;
// How long opening is tried: 8 s, 16 s when the file is in use; the pause between tries.
constexpr uint32_t kSerialOpenTimeMs = 8000;
constexpr uint32_t kSerialOpenTimeBusyMs = 16000;
constexpr uint32_t kSerialOpenPauseMs = 500;
// The failure of an open whose file another program or thread holds.
constexpr int32_t kStatusSerialFileInUse = static_cast<int32_t>(0x81480818);

// How numbering documents are reached: the application's documents by default; tests put in
// their own.
class INumberingDocuments {
public:
    // The open document of the file list's entry, or null (no reference for the caller).
    virtual CMivoDocument* FindOpen(CFileList* list, int32_t entry, const TFileSpec& file) = 0;
    // Opens the document of the file, or throws (no reference: the application holds it).
    virtual CMivoDocument* Open(const TFileSpec& file) = 0;
    // Posts the document its close request, saved in the current format or not saved.
    virtual void PostClose(CMivoDocument* document, bool save) = 0;
    // Waits, giving up the run permission so that other threads go on.
    virtual void Pause(uint32_t milliseconds) = 0;

protected:
    ~INumberingDocuments() = default;
};

// Installs the way (null: the application's); answers the one before.
INumberingDocuments* SetNumberingDocuments(INumberingDocuments* documents);

// Draws the next number from the numbering document `name` (a text; empty or white: the
// library file) for the calling document, with the optional sheet name and extra value;
// answers the number or throws.
int32_t DrawSerialNumber(CMivoDocument* caller, const TValue* name, const TValue* sheetName,
                         const TValue* extra, TScanValueInfo* scan);
