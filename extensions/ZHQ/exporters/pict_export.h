// CZHQPictExport: a picture written as an image file and its image element, placed in a small
// table that keeps the picture's offset inside its container. JPEG and PNG pictures keep their
// original data, copied once per export; for any other format the query answers no, so that
// the page renders the picture's container as an image.
#pragma once

#include "extensions/ZHQ/writer/html_translator.h"

#include <cstdint>
#include <string>

class CPictContents;
class TMessage;
class TStream;
struct TRect;

namespace ZHQ {

constexpr uint32_t kCZHQPictExportClassTag = 0x2B92042;

class CZHQPictExport : public CHTMLTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CZHQPictExport(CBaseTranslators* owner = nullptr) : CHTMLTranslator(owner) {}

    // The translate message: the picture's table into the message's stream, or a whole page
    // into its file. Answers 0; failures are thrown.
    int32_t Translate(TMessage* message);
    // Whether the picture can be written as its own file where the message puts it.
    static bool CanWriteHTML(const TMessage* message);
    // The table of the picture at R (16.16, relative to the container's top-left) showing the
    // named file; no file name writes the table with an empty cell.
    static void WritePictureTable(TStream* stream, const TRect& r, const std::u16string& file,
                                  bool transparent);
};

} // namespace ZHQ
