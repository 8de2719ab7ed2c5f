/*
 * Answers two messages about a text: whether it can be written as HTML, and the request to write
 * it. Translate reads the request, gets the text's access interface and a single scale, and hands
 * both to a THTMLTextWriter. When the message names a text-flow container, ScanBands first asks it
 * band by band where there is room, and WriteWrapSpacers turns the bands into markup ahead of the
 * text. An inline request writes straight into the caller's stream; a page request collects the
 * body in a temporary stream and wraps a whole page around it. Bands stay in unscaled 16.16 units
 * until the spacers are written.
 */
#include "extensions/ZHQ/exporters/text_export.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/strings/str.h"
#include "transfer/translators/mivo_docu_translator.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/temp_stream.h"
#include "core/kernel/token.h"
#include "core/numeric/fixed_point.h"
#include "components/kernel/containers.h"
#include "core/kernel/value_list.h"
#include "extensions/ZHQ/boxes/css_boxes.h"
#include "extensions/ZHQ/elements/translator_element.h"
#include "storage/item_addresses/address.h"
#include "extensions/ZHQ/session/html_export_session.h"
#include "extensions/ZHQ/text/html_text_writer.h"
#include "graphics/values/matrix.h"
#include "storage/documents/mivo_document.h"
#include "text/text_access/text_access.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace ZHQ {

TClass CZHQTextExport::sClass(kCZHQTextExportClassTag, kCHTMLTranslatorClassTag, 0,
                              &CZHQTextExport::RegisterClass);

namespace {

// The requests a text serves: a page of its own, or content of another page's stream.
constexpr uint16_t kTextRequestFirst = 0x1000;
constexpr uint16_t kTextRequestLast = 0x1FFF;
// These two bits pick the kind: 0x1800 & 0xC00 is 0x800, a page, and 0x1400 & 0xC00 is 0x400,
// inline. With both bits set or neither, the request matches no kind and Translate throws.
constexpr uint16_t kTextRequestKindMask = 0xC00;
constexpr uint16_t kTextRequestPage = 0x800;
constexpr uint16_t kTextRequestInline = 0x400;
// The highest matrix complexity that CanWriteHTML accepts; above it the text is refused even when
// both scales are equal.
constexpr uint8_t kMatrixComplexityScale = 2;
// Offsets of the horizontal and vertical scale in a stored transformation.
constexpr size_t kMatrixHorizontalScaleAt = 0;
constexpr size_t kMatrixVerticalScaleAt = 16;
constexpr size_t kMatrixComplexityAt = 32;

// The cast has to match the kTypeTranslatorRegistry parameter that RegisterClass declares for this
// maker.
CObject* MakeCZHQTextExport(uintptr_t registry) {
    return new CZHQTextExport(reinterpret_cast<CBaseTranslators*>(registry));
}

// The cast through uint32_t keeps a negative status from being sign-extended into the upper half
// of a 64-bit result.
uintptr_t TextTranslateHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CZHQTextExport*>(self)->Translate(message));
}

// The verdict travels back as an element of the message; the returned 0 says nothing about it.
uintptr_t TextCanWriteHTMLHandler(CObject*, TMessage* message) {
    TValue answer(kTypeBoolean, CZHQTextExport::CanWriteHTML(message) ? 1 : 0);
    message->SetElement(kElemZHQCanWriteHTML, &answer, true);
    return 0;
}

// The stored transformation's bytes, when the message has one.
bool TextTransformationOf(const TMessage* message, uint8_t bytes[kMatrixStoredBytes]) {
    TempRef<TValue> value(message->LookupElement(kElemZHQTransformation));
    // A value of another type or without a payload counts as no transformation: ScaleOf then
    // answers 1.0 and CanWriteHTML skips its matrix test.
    if (!value || value->Type() != kTMatrixClassTag || !value->payload) return false;
    std::memcpy(bytes, reinterpret_cast<const void*>(value->payload), kMatrixStoredBytes);
    return true;
}

// Copies the bytes instead of casting the pointer, so the offset needs no alignment.
Fixed TextFixedAt(const uint8_t* bytes, size_t at) {
    Fixed value;
    std::memcpy(&value, bytes + at, sizeof value);
    return value;
}

// How far a scale distorts: the factor itself from 1.0 up, its reciprocal below; 0 as -1.
int64_t TextScaleDistortion(Fixed factor) {
    // Zero has to leave before the division below; its -1 ranks under the 1.0 or more that a
    // positive factor gives.
    if (factor == 0) return -1;
    if (factor >= kFixedOne) return factor;
    // The reciprocal in 16.16, rounded for positive factors: 0.5 is 0x8000, and (2^32 + 0x4000) /
    // 0x8000 gives 0x20000, which is 2.0. The dividend does not fit 32 bits, hence int64_t.
    return ((int64_t{kFixedOne} << 16) + factor / 2) / factor;
}

CObject* TextThingOf(const TValue* token) {
    return token && TToken::IsToken(token) ? *static_cast<const TToken&>(*token) : nullptr;
}

// Takes the thing itself when it is a document, else the document it belongs to. The result may be
// null, and Translate passes it on like that.
CMivoDocument* TextDocumentOf(CObject* thing) {
    if (!thing) return nullptr;
    CObject* document = thing->IsA(kCMivoDocumentClassTag) ? thing : thing->Document();
    return CObject::IsA(document, kCMivoDocumentClassTag) ? static_cast<CMivoDocument*>(document)
                                                          : nullptr;
}

// Entries of the lists the wrap spacers write.
enum : int32_t {
    kSpacerMarkupDiv = 75,
    kSpacerMarkupClass = 11,
    kSpacerMarkupStyle = 184,
    kSpacerCssWidth = 45,
    kSpacerCssHeight = 46,
    kSpacerCssEnd = 60,
    kSpacerCssPixels = 61,
    kSpacerCssPercent = 62,
    kSpacerFileLeft = 21,
    kSpacerFileRight = 22
};

// Multiplies in 64 bits, because the product of two 16.16 values outgrows 32, and adds half a unit
// to round: 10.0 (0xA0000) at 0.5 (0x8000) gives 0x50000, 5.0.
int32_t ScaledFixed(int32_t value, int32_t scale) {
    return static_cast<int32_t>((static_cast<int64_t>(value) * scale + 0x8000) >> 16);
}

// Closes the open style attribute and the start tag, then writes the end tag, so each spacer is an
// empty element sized by its style alone.
std::string SpacerEnd() {
    return "\"" + CHTMLTranslator::Markup(kMarkupTagClose) +
           CHTMLTranslator::Markup(kMarkupEndTagOpen) + CHTMLTranslator::Markup(kSpacerMarkupDiv) +
           CHTMLTranslator::Markup(kMarkupTagClose);
}

std::string SideSpacer(int32_t file, int32_t widthFixed, int32_t pixels) {
    // A band that touches the container's edge needs no spacer width; it gets 1.0 instead, so that
    // the element keeps a positive width.
    if (widthFixed <= 0) widthFixed = kFixedOne;
    char width[32];
    // Widths keep two decimals, so 0x28000 prints as 2.50, whereas heights arrive as whole pixels.
    std::snprintf(width, sizeof width, "%.2f", widthFixed / 65536.0);
    return CHTMLTranslator::Markup(kMarkupTagOpen) + CHTMLTranslator::Markup(kSpacerMarkupDiv) +
           CHTMLTranslator::Markup(kSpacerMarkupClass) + CHTMLTranslator::FileName(file) + "\"" +
           CHTMLTranslator::Markup(kSpacerMarkupStyle) + CHTMLTranslator::CSSWord(kSpacerCssWidth) +
           width + CHTMLTranslator::CSSWord(kSpacerCssPixels) +
           CHTMLTranslator::CSSWord(kSpacerCssEnd) + CHTMLTranslator::CSSWord(kSpacerCssHeight) +
           std::to_string(pixels) + CHTMLTranslator::CSSWord(kSpacerCssPixels) +
           CHTMLTranslator::CSSWord(kSpacerCssEnd) + SpacerEnd();
}

// A list value of two 16.16 values.
void SetFixedPair(TValueList* list, Fixed a, Fixed b) {
    list->ConvertToList(2);
    TValue first(kTypeFixed, static_cast<uint32_t>(a));
    TValue second(kTypeFixed, static_cast<uint32_t>(b));
    list->AddElement(&first, true).AddElement(&second, true);
}

// The two 16.16 values of a list value; false for anything else.
bool FixedPairOf(const TValue* value, Fixed* a, Fixed* b) {
    // The outputs are set only when the answer is true. ScanBands relies on this: its preset edges
    // stay in force when the container gives no usable pair.
    if (!value || value->Kind() != kKindList) return false;
    const auto* list = static_cast<const TValueList*>(value);
    if (list->ElementCount() != 2) return false;
    TempRef<TValue> first(list->NthElement(1));
    TempRef<TValue> second(list->NthElement(2));
    if (!first || !second) return false;
    *a = first->GetFixed();
    *b = second->GetFixed();
    return true;
}

// The widest of the free spans (the first of equal widths); with fewer than two, the first.
// False when there is none.
bool WidestSpan(const TValue* spans, Fixed* left, Fixed* right) {
    if (!spans || spans->Kind() != kKindList) return false;
    const auto* list = static_cast<const TValueList*>(spans);
    bool found = false;
    int64_t widest = 0;
    for (int32_t i = 1; i <= list->ElementCount(); ++i) {
        TempRef<TValue> span(list->NthElement(i));
        Fixed l = 0, r = 0;
        if (!FixedPairOf(span.Get(), &l, &r)) continue;
        // Subtracted in 64 bits, since the difference of two 32-bit edges can overflow 32.
        const int64_t width = static_cast<int64_t>(r) - l;
        // The first usable span is taken whatever its width, even zero or less. After that only a
        // strictly wider one replaces it: of 0 to 40 and 60 to 100 the first stays, while 60 to
        // 110 would win.
        if (!found || width > widest) {
            *left = l;
            *right = r;
            widest = width;
        }
        found = true;
    }
    return found;
}

// Null for a missing or empty address, on which ScanBands returns without adding a band.
CObject* TextFlowContainerOf(const TValue* address) {
    const TAddress* held = address ? TAddress::FromValue(*address) : nullptr;
    return held && !held->IsEmpty() ? held->Object() : nullptr;
}

} // namespace

// Walks down the container from 0 to its height. A regular one is never asked about single bands,
// and as its bands all have the same edges AddBand joins them into one.
void CZHQTextExport::ScanBands(CObject* container, const TValue& address, int32_t bandHeight,
                               std::vector<TWrapBand>* bands) {
    if (!container) return;
    TMessage shape(kMsgTextFlowShape, nullptr);
    shape.AddElement(kElemContTarget, const_cast<TValue*>(&address), true);
    if (container->Message(&shape) != 0) return;
    TempRef<TValue> extent(shape.LookupElement(kElemTextFlowExtent));
    TempRef<TValue> irregularValue(shape.LookupElement(kElemTextFlowIrregular));
    Fixed width = 0, height = 0;
    if (!FixedPairOf(extent.Get(), &width, &height) || height <= 0) return;
    const bool irregular = irregularValue && irregularValue->GetBoolean();
    // A text without a line height would never end its bands: one band covers it all.
    if (bandHeight <= 0) bandHeight = height;
    Fixed top = 0;
    for (int32_t n = 0; top < height && n < kMostTextFlowBands; ++n) {
        // Added in 64 bits and cut at the container's height: with a height of 100 and bands of 30
        // the last one runs from 90 to 100. As bandHeight is positive here, each step moves down.
        Fixed bottom = static_cast<Fixed>(std::min<int64_t>(int64_t{top} + bandHeight, height));
        // Starts with the full width free, which is the final answer for a regular container.
        TWrapBand band{width, 0, width, 0};
        if (irregular) {
            TMessage ask(kMsgTextFlowBandSpans, nullptr);
            ask.AddElement(kElemContTarget, const_cast<TValue*>(&address), true);
            TValueList range;
            SetFixedPair(&range, top, bottom);
            ask.AddElement(kElemTextFlowBand, &range, true);
            // Asking at 1.0 keeps the spans in the same units as the extent; the text's scale is
            // applied once, in WriteWrapSpacers.
            TValue one(kTypeFixed, static_cast<uint32_t>(kFixedOne));
            ask.AddElement(kElemTextFlowBandScale, &one, true);
            if (container->Message(&ask) != 0) break;
            TempRef<TValue> moved(ask.LookupElement(kElemTextFlowBand));
            Fixed newTop = top, newBottom = bottom;
            // Only a move downwards counts. If the band 30 to 60 comes back as 45 to 75, a
            // roomless band of 15 is added first and the scan goes on with 45 to 75.
            if (FixedPairOf(moved.Get(), &newTop, &newBottom) && newTop > top) {
                // The container leaves no room above where it moved the band.
                const Fixed skipped =
                    static_cast<Fixed>(std::min<int64_t>(newTop, height) - int64_t{top});
                // Equal edges mean no free span. At scale 1.0 and no x offset, a width of 200 then
                // gives a left spacer of 1 and a right one of 199, which fill the line together.
                AddBand(bands, {width, kFixedOne, kFixedOne, skipped});
                top = std::min(newTop, height);
                // The clamp needs top to be no greater than height, which the line before
                // guarantees.
                bottom = std::clamp(newBottom, top, height);
                if (top >= height) break;
                // A moved band without height would leave top where it is, so it gets the usual
                // height again.
                if (bottom <= top)
                    bottom =
                        static_cast<Fixed>(std::min<int64_t>(int64_t{top} + bandHeight, height));
            }
            TempRef<TValue> spans(ask.LookupElement(kElemTextFlowSpans));
            if (!WidestSpan(spans.Get(), &band.left, &band.right))
                band.left = band.right = kFixedOne; // no free span: the band has no room
        }
        // Taken only now, because the container may have moved both edges.
        band.height = bottom - top;
        AddBand(bands, band);
        top = bottom;
    }
}

// Widths are not compared: the bands of one scan share the container's width. Two bands of 30 with
// equal edges become one of 60, and so one pair of spacers instead of two.
void CZHQTextExport::AddBand(std::vector<TWrapBand>* bands, const TWrapBand& band) {
    if (!bands->empty() && bands->back().left == band.left && bands->back().right == band.right) {
        bands->back().height += band.height;
        return;
    }
    bands->push_back(band);
}

void CZHQTextExport::WriteWrapSpacers(TStream* stream, const std::vector<TWrapBand>& bands,
                                      int16_t offsetX, int16_t offsetY, int32_t scale) {
    if (bands.empty()) return;
    SetWrapSpacersUsed(true);
    // The offset is in whole pixels and is not scaled. Zero or a negative value gives no top
    // spacer.
    if (offsetY > 0)
        WriteText(stream,
                  Markup(kMarkupTagOpen) + Markup(kSpacerMarkupDiv) + Markup(kSpacerMarkupStyle) +
                      CSSWord(kSpacerCssWidth) + "100" + CSSWord(kSpacerCssPercent) +
                      CSSWord(kSpacerCssEnd) + CSSWord(kSpacerCssHeight) + std::to_string(offsetY) +
                      CSSWord(kSpacerCssPixels) + CSSWord(kSpacerCssEnd) + SpacerEnd(),
                  true);
    int64_t total = 0;   // 16.16, the scaled heights so far
    int64_t written = 0; // whole pixels written so far
    const int32_t x = static_cast<int32_t>(offsetX) << 16;
    for (const TWrapBand& band : bands) {
        total += ScaledFixed(band.height, scale);
        // Rounds the running total and not each band, so errors don't add up: three bands of 10.4
        // pixels reach 10.4, 20.8 and 31.2 and get the heights 10, 11 and 10, 31 in all, where
        // rounding each would give 30.
        const int64_t pixels = ((total + 0x8000) >> 16) - written;
        written += pixels;
        // The left spacer reaches from the container's left edge to the free span, the right one
        // from the span's end to the right edge. With width 200, span 40 to 150, offset 5 and
        // scale 1.0 they are 45 and 55 wide.
        WriteText(stream,
                  SideSpacer(kSpacerFileLeft, x + ScaledFixed(band.left, scale),
                             static_cast<int32_t>(pixels)),
                  true);
        WriteText(stream,
                  SideSpacer(kSpacerFileRight, x + ScaledFixed(band.width - band.right, scale),
                             static_cast<int32_t>(pixels)),
                  true);
    }
}

void CZHQTextExport::RegisterClass() {
    const int32_t maker = RegisterMaker(sClass.tag, &MakeCZHQTextExport);
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeTranslatorRegistry, 0, 4,
                                   0);
    RegisterMessageMethod(&sClass, kMsgTranslate, &TextTranslateHandler);
    RegisterMessageMethod(&sClass, kMsgZHQCanWriteHTML, &TextCanWriteHTMLHandler);
}

int32_t CZHQTextExport::ScaleOf(const TMessage* message) {
    uint8_t bytes[kMatrixStoredBytes];
    if (!TextTransformationOf(message, bytes)) return kFixedOne;
    const Fixed sx = TextFixedAt(bytes, kMatrixHorizontalScaleAt);
    const Fixed sy = TextFixedAt(bytes, kMatrixVerticalScaleAt);
    if (sx == sy) return sx;
    // The text writer takes one factor, so of two positive scales the one that distorts less is
    // chosen: 0.5 across (distortion 2.0) and 1.5 down give 1.5, while 0.5 and 3.0 give 0.5.
    return TextScaleDistortion(sy) >= TextScaleDistortion(sx) ? sx : sy;
}

bool CZHQTextExport::CanWriteHTML(const TMessage* message) {
    uint8_t bytes[kMatrixStoredBytes];
    if (TextTransformationOf(message, bytes)) {
        int16_t complexity;
        std::memcpy(&complexity, bytes + kMatrixComplexityAt, sizeof complexity);
        if (complexity > kMatrixComplexityScale || TextFixedAt(bytes, kMatrixHorizontalScaleAt) !=
                                                       TextFixedAt(bytes, kMatrixVerticalScaleAt))
            return false;
    }
    TempRef<TValue> container(message->LookupElement(kElemZHQTextFlowAddress));
    if (!container) return true;
    // A text in a text-flow container is accepted in absolute mode only, and then a note is added:
    // asking the question has this side effect.
    if (Options().exportMode != kZHQModeAbsolute) return false;
    AddNote(kNoteZHQOverlappedText);
    return true;
}

int32_t CZHQTextExport::Translate(TMessage* message) {
    const int32_t scale = ScaleOf(message);
    TempRef<TValue> flagsValue(message->LookupElement(kElemTranslateMode));
    TempRef<TValue> token(message->LookupElement(kElemExportTarget));
    TempRef<TValue> output(message->LookupElement(kElemTranslateOutput));
    TempRef<TValue> streamValue(message->LookupElement(kElemTranslateTargetObject));
    // Missing flags become 0, which lies outside the request range and is thrown out below.
    const uint16_t flags = flagsValue ? static_cast<uint16_t>(flagsValue->GetInt32()) : 0;
    const bool haveFile = output && output->Type() == kFileSpecValueType && output->payload;
    TStream* target = nullptr;
    if (streamValue) {
        CObject* object = streamValue->ObjectPayload();
        if (CObject::IsA(object, kTStreamClassTag)) target = static_cast<TStream*>(object);
    }
    CObject* thing = TextThingOf(token.Get());
    const uint16_t kind = flags & kTextRequestKindMask;
    // Everything is checked before any output is touched. A page needs a file and an inline text
    // needs a stream; the other target may be there too and is ignored.
    if ((!haveFile && !target) || !thing || flags < kTextRequestFirst || flags > kTextRequestLast ||
        (kind != kTextRequestPage && kind != kTextRequestInline) ||
        (kind == kTextRequestPage && !haveFile) || (kind == kTextRequestInline && !target))
        ThrowError(kStatusZHQBadOutput);

    // A thing without text is no error: nothing is written.
    TValue answer;
    // The cast relies on the check above: TextThingOf answers an object only for a token.
    const TValue* part = static_cast<const TToken&>(*token.Get()).PartCode();
    if (thing->GetProperty(kPropTextAccess, &answer, part, false) < 0 || answer.IsEmpty()) return 0;
    TempRef<ISorvexTextAccess> access;
    access.Attach(static_cast<ISorvexTextAccess*>(answer.AcquireInterface(IID_ISorvexTextAccess)));
    if (!access) return 0;

    CMivoDocument* document = TextDocumentOf(thing);
    // Where the container leaves the text no room, spacers make the browser wrap it.
    std::vector<TWrapBand> bands;
    int16_t offsetX = 0, offsetY = 0;
    TempRef<TValue> flow(message->LookupElement(kElemZHQTextFlowAddress));
    if (flow) {
        // Bands are as high as the text's first line, measured without the scale, as the
        // container's extent is.
        const int32_t bandHeight = THTMLTextWriter::FirstLineHeight(access.Get(), document);
        ScanBands(TextFlowContainerOf(flow.Get()), *flow.Get(), bandHeight, &bands);
        TempRef<TValue> offset(message->LookupElement(kElemZHQTextOffset));
        // An offset of another type, or too short for its two 16-bit values, x before y, is
        // ignored and leaves both at 0.
        if (offset && offset->Type() == kTypeZHQ2DCoords && offset->payload &&
            offset->size >= kZHQ2DCoordsBytes) {
            int16_t xy[2];
            std::memcpy(xy, reinterpret_cast<const void*>(offset->payload), sizeof xy);
            offsetX = xy[0];
            offsetY = xy[1];
        }
        if (!bands.empty()) SetWrapSpacersUsed(true);
    }
    THTMLTextWriter writer(access.Get(), document, scale);
    if (kind == kTextRequestInline) {
        // Attach takes over a reference without adding one, so this AddRef supplies what held
        // releases at the end, and the caller's own stays.
        target->AddRef();
        TempRef<TStream> held;
        held.Attach(target);
        // The spacers go before the text, because a float only affects the content that follows
        // it. An inline text neither resets the export nor prepares a file.
        WriteWrapSpacers(target, bands, offsetX, offsetY, scale);
        writer.Write(target);
        return 0;
    }
    // A copy, so that what PrepareOutputFile does to it leaves the message's own file
    // specification alone.
    TFileSpec file = *reinterpret_cast<const TFileSpec*>(output->payload);
    ResetExport(message);
    // The mark made above came before ResetExport; setting it here makes it hold for this page
    // whatever the reset does.
    if (!bands.empty()) SetWrapSpacersUsed(true);
    PrepareOutputFile(&file, thing, part);
    SetCurrentOutputFile(file);
    // The body first, so that the page's style sheet holds every class it uses; a failure
    // leaves no page behind.
    TempRef<TTempStream> body(new TTempStream());
    WriteWrapSpacers(body.Get(), bands, offsetX, offsetY, scale);
    writer.Write(body.Get());
    // A page needs a title: the text's name, else the file's.
    TempRef<CStr> title(PageTitle(thing, part, file));
    WriteWholePage(&file, document, title.Get(), body.Get());
    body->Close();
    ShowNotes(true);
    return 0;
}

} // namespace ZHQ
