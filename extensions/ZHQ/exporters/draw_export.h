// CZHQDrawExport: a drawing written as positioned boxes and rendered images. Plain rectangles
// become colour boxes and border strips (dashed where the line is, bordered boxes for
// translucent ones in mode 'ZHQa'); every other printing object becomes an image of that object
// alone; in mode 'ZHQi' the whole drawing is one image from its origin. Written either as a
// whole page (the body first, so that a failed body leaves no page) or into a page's stream.
#pragma once

#include "extensions/ZHQ/writer/html_translator.h"

#include <cstdint>

class CDrawContents;
class TMessage;
class TStream;

namespace ZHQ {

constexpr uint32_t kCZHQDrawExportClassTag = 0x2B8F042;

// A drawing with a text frame when no text exporter is registered.
constexpr int32_t kStatusZHQNoTextExporter = kStatusZHQBadOutput;
// A selection that gives more than one piece.
constexpr int32_t kStatusZHQNotOnePiece = static_cast<int32_t>(0x80354878);
// The note of a translucent object written with CSS opacity.
constexpr int32_t kNoteZHQTranslucentCSS = 5;

class CZHQDrawExport : public CHTMLTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CZHQDrawExport(CBaseTranslators* owner = nullptr) : CHTMLTranslator(owner) {}

    // Chosen in the file dialog: the dialog shows the export mode's description; deselected:
    // it is forgotten.
    uint16_t SelectedByUser(bool selected, CObject* dialog, uint32_t changedProperty,
                            const TRecord* record, const TMatchParams* params) override;

    // The translate message: the body of the drawing (or its one selected object) into the
    // message's stream, or a whole page into its file. Failures are thrown.
    int32_t Translate(TMessage* message);
    // Whether the drawing can be written as HTML where the message asks.
    static bool CanWriteHTML(const TMessage* message);
    // The body alone: the boxes (or the one image) of the drawing into the stream; `single` 0
    // for every object.
    static void WriteBody(CDrawContents* contents, int32_t single, const TMessage* message,
                          TStream* stream);
};

} // namespace ZHQ
