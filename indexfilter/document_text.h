// The text of a document file as the desktop-search filter reads it: the file opened as a
// container through handlers of our own over the open file, its objects walked in order, and
// the first packed text value of each object's text property decoded into one chunk of plain
// text. The container library's errors end the walk quietly.
#pragma once

#include "host/files/file_access.h"
#include "indexfilter/packed_text.h"
#include "storage/container/cm_api.h"

#include <cstdint>

// The document's file, as the container's stream handlers read it.
struct TDocumentFile {
    HostFile::THandle file = HostFile::kInvalid;
    uint32_t position = 0;
};

// Where the text of one document stands: the session and the container, the object the walk has
// reached, the chunk text not yet handed out, and the decoder's working memory.
class TDocumentText {
public:
    TDocumentText() = default;
    ~TDocumentText() { Close(); }
    TDocumentText(const TDocumentText&) = delete;
    TDocumentText& operator=(const TDocumentText&) = delete;

    // Starts a session and opens the document in `file` (already open), from the first object.
    // Failures leave no container: the walk then finds nothing.
    void Open(TDocumentFile* file);
    // Releases the object, the container, the text and the session (the decoder's memory stays).
    void Close();
    // Frees the decoder's memory too.
    void FreeDecoder();

    // Finds the next text: true when a chunk text is ready, false at the end of the chunks.
    bool FindNextText();

    bool HasText() const { return text != nullptr; }
    const char16_t* Text() const { return text; }
    uint32_t TextBytes() const { return textBytes; }
    uint32_t ReadPosition() const { return readPosition; }
    // Takes `bytes` bytes of the text as handed out; the text is freed at its end.
    void Advance(uint32_t bytes);

private:
    // The text of the object's first text property that decodes, or false.
    bool TextOfObject(CMObject object);
    void FreeText();

    CMSession session = nullptr;
    CMContainer container = nullptr;
    CMObject current = nullptr;
    bool walkFinished = false;
    char16_t* text = nullptr;
    uint32_t textBytes = 0;
    uint32_t readPosition = 0;
    TPackedTextDecoder decoder;
};

// The container type under which the document's stream handlers are registered.
constexpr const char kDocumentContainerType[] = "ItemDocument";
// What the text values are found by: the beginnings of their property's and types' names.
constexpr const char kTextPropertyPrefix[] = "Varnholtia:ItemData";
constexpr const char kTextTypeHighFirstPrefix[] = "Varnholtia:Unicode:HiLo:Pack";
constexpr const char kTextTypeLowFirstPrefix[] = "Varnholtia:Unicode:LoHi:Pack";
// The document type at the start of the program's document files, before the container label.
constexpr char kDocumentFileType[4] = {'C', '#', '+', 'D'};
