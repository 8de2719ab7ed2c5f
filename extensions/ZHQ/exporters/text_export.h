// CZHQTextExport: a text written as web-page content, on a page of its own (request 0x1800)
// or into the stream of the page that holds it (request 0x1400). Its paragraphs, runs,
// footnotes and links are the text writer's; this exporter chooses the output and the scale.
#pragma once

#include "extensions/ZHQ/elements/translate_elements.h"
#include "extensions/ZHQ/writer/html_translator.h"

#include <cstdint>
#include <vector>

class CObject;
class TMessage;
class TStream;
class TValue;

namespace ZHQ {

constexpr uint32_t kCZHQTextExportClassTag = 0x2B90042;

// The notes of a text written anyway in an overlapped container.
constexpr int32_t kNoteZHQOverlappedText = 1;

// What a text-flow container answers: its extent (a list of two 16.16 values, width and
// height) and whether its shape is irregular; and, for one band (a list of two 16.16 values,
// top and bottom, which the container may move down) at a scale of 1.0, the free spans of the
// band (a list of lists of two 16.16 values, left and right). A status other than 0 is a
// failure.
constexpr uint32_t kMsgTextFlowShape = 0x1451984;
constexpr uint32_t kElemTextFlowExtent = 0x1451977;
constexpr uint32_t kElemTextFlowIrregular = 0x14519A7;
constexpr uint32_t kMsgTextFlowBandSpans = 0x1451994;
constexpr uint32_t kElemTextFlowBand = 0x14519B7;
constexpr uint32_t kElemTextFlowBandScale = 0x14519C7;
constexpr uint32_t kElemTextFlowSpans = 0x14519D7;
// The most bands one container is asked for; a scan that would need more stops there.
constexpr int32_t kMostTextFlowBands = 100000;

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
    // The bands of the text-flow container, top to bottom, each `bandHeight` high (16.16):
    // from 0 to the width in a regular container, the widest free span the container gives
    // in an irregular one. A failed message ends the scan with the bands found so far.
    static void ScanBands(CObject* container, const TValue& address, int32_t bandHeight,
                          std::vector<TWrapBand>* bands);
    // The floating spacers that make a browser wrap the text around where the container
    // leaves no room: a top spacer for the offset's y, then a left and a right spacer per band,
    // their heights in whole pixels without drift and their widths at least one pixel.
    static void WriteWrapSpacers(TStream* stream, const std::vector<TWrapBand>& bands,
                                 int16_t offsetX, int16_t offsetY, int32_t scale);
};

} // namespace ZHQ
