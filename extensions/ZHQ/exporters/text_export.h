// CZHQTextExport: a text written as web-page content, on a page of its own (request 0x1800)
// or into the stream of the page that holds it (request 0x1400). Its paragraphs, runs,
// footnotes and links are the text writer's; this exporter chooses the output and the scale.
#pragma once

#include "extensions/ZHQ/elements/translate_elements.h"
#include "extensions/ZHQ/writer/html_translator.h"

#include <cstdint>
#include <vector>

class TMessage;
class TStream;

namespace ZHQ {

constexpr uint32_t kCZHQTextExportClassTag = 0x2B90042;

// The notes of a text written anyway in an overlapped container.
constexpr int32_t kNoteZHQOverlappedText = 1;

// One band of a text-flow container, top to bottom: the container's width, the free span's
// left and right edges and the band's height (16.16 each).
struct TWrapBand {
    int32_t width = 0;
    int32_t left = 0;
    int32_t right = 0;
    int32_t height = 0;
};

class CZHQTextExport : public CHTMLTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CZHQTextExport(CBaseTranslators* owner = nullptr) : CHTMLTranslator(owner) {}

    // The translate message: validates the request, writes the token's text into a new page
    // or the given stream. A component without text writes nothing. Answers 0; failures are
    // thrown (0x8003B018 for a request it cannot serve).
    int32_t Translate(TMessage* message);
    // Whether the text can be written as HTML where the message's transformation and
    // container put it.
    static bool CanWriteHTML(const TMessage* message);
    // The scale of a transformation element: the horizontal one when both are equal or when
    // the vertical one distorts at least as much, else the vertical one; 1.0 without one.
    static int32_t ScaleOf(const TMessage* message);

    // Appends the band, or grows the last one when its free span has the same edges.
    static void AddBand(std::vector<TWrapBand>* bands, const TWrapBand& band);
    // The floating spacers that make a browser wrap the text around where the container
    // leaves no room: a top spacer for the offset's y, then a left and a right spacer per band,
    // their heights in whole pixels without drift and their widths at least one pixel.
    static void WriteWrapSpacers(TStream* stream, const std::vector<TWrapBand>& bands,
                                 int16_t offsetX, int16_t offsetY, int32_t scale);
};

} // namespace ZHQ
