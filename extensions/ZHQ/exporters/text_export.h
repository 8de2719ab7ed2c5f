// CZHQTextExport: a text written as web-page content, on a page of its own (request 0x1800)
// or into the stream of the page that holds it (request 0x1400). Its paragraphs, runs,
// footnotes and links are the text writer's; this exporter chooses the output and the scale.
#pragma once

#include "extensions/ZHQ/writer/html_translator.h"

#include <cstdint>

class TMessage;

namespace ZHQ {

constexpr uint32_t kCZHQTextExportClassTag = 0x2B90042;

// The text-flow container and the text offset a container box sends along.
constexpr uint32_t kElemZHQTextFlowContainer = 0x2B8E877;
constexpr uint32_t kElemZHQTextOffset = 0x2B8E897;
// The notes of a text written anyway in an overlapped container.
constexpr int32_t kNoteZHQOverlappedText = 1;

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
};

} // namespace ZHQ
