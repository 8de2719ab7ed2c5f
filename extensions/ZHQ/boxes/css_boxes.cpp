/*
 * Turns positioned rectangles into nested HTML div elements with inline styles, written piece by
 * piece to a stream. An opening runs in two halves: the first leaves the style attribute open so
 * that a box can add its own declarations, the second closes attribute and tag. Contents and
 * closing tags follow, so the order of calls is the order of the markup. Containers write only
 * their frame and have the component's exporter fill it through a message that carries the same
 * stream. Boxes, rendered images and draw views are held by manual reference counts, which short
 * scope holders or destructors give back.
 */
#include "extensions/ZHQ/boxes/css_boxes.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "draw/drawings/draw_view.h"
#include "extensions/ZHQ/elements/markup_entries.h"
#include "extensions/ZHQ/elements/table_markup.h"
#include "extensions/ZHQ/elements/translator_element.h"
#include "extensions/ZHQ/images/rendered_image.h"
#include "extensions/ZHQ/regions/rect_region.h"
#include "extensions/ZHQ/writer/css_registries.h"
#include "extensions/ZHQ/writer/css_words.h"
#include "extensions/ZHQ/writer/html_translator.h"
#include "transfer/translator_registry/translator_registry.h"

#include <functional>

namespace {

// The CSS words of the placement that only boxes write.
constexpr int32_t kCssLeft = 64;
// Alignment words: horizontal none, then the three reported; vertical none, then the three.
constexpr int32_t kAlignHorizontalNone = 1;
constexpr int32_t kAlignVerticalNone = 5;

const std::string& M(int32_t entry) {
    return CHTMLTranslator::Markup(entry);
}
const std::string& C(int32_t entry) {
    return CHTMLTranslator::CSSWord(entry);
}
const std::string& A(int32_t entry) {
    return CHTMLTranslator::ListText(kZHQAlignmentList, entry);
}
// The value is cut to a signed 16-bit number before it is printed, so 300 gives "300" but 70000
// gives "4464".
std::string Number(int32_t value) {
    return std::to_string(static_cast<int16_t>(value));
}
void Line(TStream* stream, const std::string& text) {
    CHTMLTranslator::WriteText(stream, text, true);
}
// An opacity of 1.0 or more adds no id and no extra div. Opening and closing code both ask here,
// which keeps their tags in balance.
bool Translucent(double opacity) {
    return opacity < 1.0;
}

// Releases a box when the scope ends, also on the way out of an exception.
struct TBoxHold {
    // Takes over the reference the box was constructed with, so there is no AddRef here; a null
    // box is allowed.
    explicit TBoxHold(TCSSBox* box) : box(box) {}
    TBoxHold(const TBoxHold&) = delete;
    TBoxHold& operator=(const TBoxHold&) = delete;
    ~TBoxHold() {
        if (box) box->Release();
    }
    TCSSBox* box;
};

// The same for a rendered image, except that the image must not be null: the destructor releases
// it without a test.
struct TImageHold {
    explicit TImageHold(TCSSRenderedImage* image) : image(image) {}
    TImageHold(const TImageHold&) = delete;
    TImageHold& operator=(const TImageHold&) = delete;
    ~TImageHold() { image->Release(); }
    TCSSRenderedImage* image;
};

// A null list or a count of zero or less leaves `out` as it was, here empty, which BorderStrips
// reads as a solid border.
void CopyDashes(const int16_t* lengths, int32_t count, std::vector<int32_t>* out) {
    if (!lengths || count <= 0) return;
    out->assign(lengths, lengths + count);
}

// Moves the rectangle so that (x, y) becomes its origin; width and height stay. Nested divs need
// this because an absolutely placed div is positioned from the placed div around it, not from the
// page.
TPixelRect Relative(const TPixelRect& r, int32_t x, int32_t y) {
    TPixelRect moved;
    moved.Set(r.left - x, r.top - y, r.right - x, r.bottom - y);
    return moved;
}

// The opening tag of a box shown by a rendered image: its background declaration when the
// image is opaque, else the id of its transparent image.
void WriteImageOpen(TStream* stream, bool bordered, TCSSRenderedImage* image,
                    const std::function<void(TStream*, bool, const std::string&)>& start) {
    // Either way the style attribute is still open on return, so the caller must follow with
    // WriteOpenEnd. The background has to come after `start`, since it is a declaration inside
    // that attribute.
    if (image->IsOpaque()) {
        start(stream, bordered, std::string());
        image->WriteBackground(stream);
    } else {
        start(stream, bordered, image->TransparentId());
    }
}

} // namespace

// ---- TCSSBox ----

int32_t TCSSBox::Release() {
    // A return of 0 means the box is gone and must not be touched again. The virtual destructor
    // lets the derived class give back its image, view or container.
    if (--refCount == 0) {
        delete this;
        return 0;
    }
    return refCount;
}

// Writes everything up to the still open style attribute; whatever the caller writes next becomes
// part of the style until WriteOpenEnd. The id is written without quotes, so it must hold no
// spaces. `bordered` changes nothing here.
void TCSSBox::WriteOpenStart(TStream* stream, bool /*bordered*/, const std::string& id) const {
    std::string text = M(kMarkupTagOpen) + M(kMarkupDiv);
    // Ids are the export's own names (colour, opacity and image ids), never document text.
    if (!id.empty()) text += " id=" + id;
    text += M(kMarkupStyle);
    auto pixels = [](int32_t value) { return Number(value) + C(kCssUnit) + C(kCssEnd); };
    text += C(kCssPosition1) + C(kCssPosition2) + C(kCssEnd) + C(kCssTop) + pixels(rect.top) +
            C(kCssLeft) + pixels(rect.left) + C(kCssWidth) + pixels(rect.Width()) + C(kCssHeight) +
            pixels(rect.Height()) + C(kCssTd1) + C(kCssTd2) + C(kCssEnd);
    // A bordered box and its fill stay absolutely placed: a relative position here would move
    // them into the page's flow, below every earlier bordered box.
    text += C(kCssFontSize) + "0" + C(kCssEnd);
    CHTMLTranslator::WriteText(stream, text, false);
}

// The quote ends the style attribute that WriteOpenStart left open, so this must come after it and
// after the last declaration.
void TCSSBox::WriteOpenEnd(TStream* stream) {
    CHTMLTranslator::WriteText(stream, "\"" + M(kMarkupTagClose), false);
}

// Both calls are virtual, so a box without contents needs to override only WriteOpen to be written
// in full.
void TCSSBox::Write(TStream* stream) {
    WriteOpen(stream, false);
    WriteClose(stream);
}

void TCSSBox::WriteOpen(TStream* stream, bool bordered) {
    WriteOpenStart(stream, bordered, std::string());
    WriteOpenEnd(stream);
}

int32_t TCSSBox::ProgressWeight() {
    return 1;
}

// Closes one div and ends the line. An override that opened further divs must close those first.
void TCSSBox::WriteClose(TStream* stream) {
    Line(stream, M(kMarkupEndTagOpen) + M(kMarkupDiv) + M(kMarkupTagClose));
}

// ---- Colour boxes ----

void TCSSFlatColorBox::WriteOpen(TStream* stream, bool bordered) {
    WriteOpenStart(stream, bordered, std::string());
    // Colour 0 stands for no background, so the div is written without a declaration and what lies
    // behind it shows.
    if (color != 0)
        CHTMLTranslator::WriteText(stream, C(kCssBackgroundColor) + HTMLColor(color) + C(kCssEnd),
                                   false);
    WriteOpenEnd(stream);
}

void TCSSSemiTransparentColor::WriteOpen(TStream* stream, bool bordered) {
    std::string id;
    // The colour is registered at the time of writing, and the id that comes back takes the place
    // of a background declaration.
    THTMLClassRegistries::RegisterColorImage(color, nullptr, &id);
    WriteOpenStart(stream, bordered, id);
    WriteOpenEnd(stream);
}

// The alpha byte decides: 0x00336699 gives a flat box with colour 0, 0xFF336699 a flat box of that
// colour, and 0x80336699 a translucent one. The caller owns the one reference of the new box.
TCSSBox* MakeColorBox(const TPixelRect& rect, uint32_t color) {
    if (color < 0x01000000u) return new TCSSFlatColorBox(rect, 0);
    if (color >= 0xFF000000u) return new TCSSFlatColorBox(rect, color);
    return new TCSSSemiTransparentColor(rect, color);
}

// ---- TCSSImageBox ----

TCSSImageBox::TCSSImageBox(const TPixelRect& rect, const TPixelRect& imageRect, CDrawView* view,
                           const TSMatrix* transformation)
    : TCSSBox(rect), image(new TCSSRenderedImage(view, imageRect, 0, transformation)) {}

TCSSImageBox::~TCSSImageBox() {
    image->Release();
}

void TCSSImageBox::WriteOpen(TStream* stream, bool bordered) {
    // WriteOpenStart is a protected member that the free function cannot call, so it is passed in
    // as a lambda.
    WriteImageOpen(stream, bordered, image,
                   [this](TStream* s, bool b, const std::string& id) { WriteOpenStart(s, b, id); });
    WriteOpenEnd(stream);
}

int32_t TCSSImageBox::ProgressWeight() {
    return image->ProgressProbe();
}

// ---- TCSSContainerBox ----

TCSSContainerBox::TCSSContainerBox(const TPixelRect& rect, const TPixelRect& content,
                                   int32_t translator, const TValue* token, const TAddress* address,
                                   const TSMatrix& transformation, int32_t horizontal,
                                   int32_t vertical, const TAddress* secondAddress,
                                   const TIntPoint* textOffset)
    : TCSSBox(rect), translator(translator),
      contentX(static_cast<int16_t>(int32_t{content.left} - rect.left)),
      contentY(static_cast<int16_t>(int32_t{content.top} - rect.top)),
      transformation(transformation), horizontal(horizontal), vertical(vertical) {
    // An argument that is null leaves its member as default-constructed, and the text offset at 0,
    // 0.
    if (token) this->token.Set(const_cast<TValue*>(token), true);
    if (address) this->address = *address;
    if (secondAddress) this->secondAddress = *secondAddress;
    if (textOffset) {
        textX = static_cast<int16_t>(textOffset->x);
        textY = static_cast<int16_t>(textOffset->y);
    }
}

void TCSSContainerBox::Send(TMessage* message) const {
    SendToWebExporter(translator, message);
}

// Asks the exporter with a message of its own on each call. No answer or an empty one counts 1,
// like a plain box; a negative weight counts 0, so that it cannot lower the list's total.
int32_t TCSSContainerBox::ProgressWeight() {
    TMessage query(kMsgZHQContainerBox, nullptr);
    Send(&query);
    TempRef<TValue> answer(query.LookupElement(kElemZHQContainerBox));
    if (!answer || answer->IsEmpty()) return 1;
    const int32_t weight = answer->GetInt32();
    return weight < 0 ? 0 : weight;
}

// Gathers stream, token, address and geometry in one message and sends it last, once all elements
// are in. The exporter's output goes to the same stream, so this must run between the box's
// opening and closing tags.
void TCSSContainerBox::WriteComponent(TStream* stream) {
    TMessage translate(kMsgTranslate, nullptr);
    AddInlineTranslateStart(&translate, stream, &token, address);
    // The order is right, bottom, left, top, not the usual one: a box from (10, 20) to (110, 70)
    // is sent as 110, 70, 10, 20.
    const int16_t range[4] = {rect.right, rect.bottom, rect.left, rect.top};
    TValue rangeValue(kTypeZHQ2DRange, range, kZHQ2DRangeBytes, false);
    translate.AddElement(kElemZHQBoxRect, &rangeValue, true);
    // The content's corner is sent as an offset from the box's corner: content at left 15 in a box
    // at left 10 gives 5.
    const int16_t content[2] = {contentX, contentY};
    TValue contentValue(kTypeZHQ2DCoords, content, kZHQ2DCoordsBytes, false);
    translate.AddElement(kElemZHQContentOffset, &contentValue, true);
    TMatrix matrix(transformation);
    TValue matrixValue(kTMatrixClassTag, &matrix, kMatrixStoredBytes, false);
    translate.AddElement(kElemZHQTransformation, &matrixValue, true);
    const int16_t text[2] = {textX, textY};
    TValue textValue(kTypeZHQ2DCoords, text, kZHQ2DCoordsBytes, false);
    translate.AddElement(kElemZHQTextOffset, &textValue, true);
    // The element is left out altogether when there is no second address, rather than sent empty.
    if (!secondAddress.IsEmpty()) {
        TValue second;
        secondAddress.ToValue(&second);
        translate.AddElement(kElemZHQTextFlowAddress, &second, true);
    }
    Send(&translate);
}

// When an alignment is set, the component is wrapped in a table of one cell as large as the box,
// and the cell's attributes do the aligning. WriteOpen and WriteClose are virtual, so a derived
// container puts its own frame around the same body.
void TCSSContainerBox::Write(TStream* stream) {
    const bool aligned = horizontal != kZHQAlignNone || vertical != kZHQAlignNone;
    WriteOpen(stream, false);
    if (aligned) {
        Line(stream, M(kMarkupTagOpen) + M(kMarkupTable) + M(kMarkupTablePadding) + "0\"" +
                         M(kMarkupTableSpacing) + "0\"" + M(kMarkupWidth) + Number(rect.Width()) +
                         "\"" + M(kMarkupHeight) + Number(rect.Height()) + "\"" +
                         M(kMarkupTagClose));
        Line(stream, M(kMarkupTagOpen) + M(kMarkupTableRow) + M(kMarkupTagClose));
        // Reported values 1 to 3 map to list entries 2 to 4 here and 6 to 8 for the vertical;
        // anything else takes the "none" entry. Horizontal 2 with vertical 0 gives entries 3 and
        // 5.
        const int32_t h =
            horizontal >= 1 && horizontal <= 3 ? horizontal + 1 : kAlignHorizontalNone;
        const int32_t v = vertical >= 1 && vertical <= 3 ? vertical + 5 : kAlignVerticalNone;
        Line(stream, M(kMarkupTagOpen) + M(kMarkupTableData) + M(kMarkupTableAlign) + A(h) +
                         M(kMarkupTableVAlign) + A(v) + M(kMarkupTagClose));
    }
    WriteComponent(stream);
    // The same flag as at the opening, with cell, row and table closed in reverse order.
    if (aligned) {
        Line(stream, M(kMarkupEndTagOpen) + M(kMarkupTableData) + M(kMarkupTagClose));
        Line(stream, M(kMarkupEndTagOpen) + M(kMarkupTableRow) + M(kMarkupTagClose));
        Line(stream, M(kMarkupEndTagOpen) + M(kMarkupTable) + M(kMarkupTagClose));
    }
    WriteClose(stream);
}

// ---- TCSSIrregularContainerBox ----

TCSSIrregularContainerBox::TCSSIrregularContainerBox(
    const TPixelRect& rect, const TPixelRect& content, int32_t translator, const TValue* token,
    const TAddress* address, const TSMatrix& transformation, const TSMatrix& shapeTransformation,
    int32_t horizontal, int32_t vertical, CDrawView* shapeView, const TPixelRect& imageRect,
    const TAddress* secondAddress, const TIntPoint* textOffset, double opacity)
    : TCSSContainerBox(rect, content, translator, token, address, transformation, horizontal,
                       vertical, secondAddress, textOffset),
      shapeView(shapeView), imageRect(imageRect), shapeTransformation(shapeTransformation),
      opacity(opacity) {
    // The view is drawn only when the box is written, so it is kept alive until then.
    if (shapeView) shapeView->AddRef();
}

TCSSIrregularContainerBox::~TCSSIrregularContainerBox() {
    if (shapeView) shapeView->Release();
}

// The shape's image exists only while the opening tag is written, unlike that of TCSSImageBox,
// which is made in the constructor and kept.
void TCSSIrregularContainerBox::WriteOpen(TStream* stream, bool bordered) {
    TImageHold shape(new TCSSRenderedImage(shapeView, imageRect, 0, &shapeTransformation));
    WriteImageOpen(stream, bordered, shape.image,
                   [this](TStream* s, bool b, const std::string& id) { WriteOpenStart(s, b, id); });
    WriteOpenEnd(stream);
    // An element can have only one id, and the outer div may already carry that of the transparent
    // image, so the opacity id goes on a second div around the component.
    if (Translucent(opacity))
        Line(stream, M(kMarkupTagOpen) + M(kMarkupDiv) + " id=" +
                         THTMLClassRegistries::OpacityClassName(opacity) + M(kMarkupTagClose));
}

// The inner opacity div, if one was opened, has to end before the box's own div.
void TCSSIrregularContainerBox::WriteClose(TStream* stream) {
    if (Translucent(opacity))
        Line(stream, M(kMarkupEndTagOpen) + M(kMarkupDiv) + M(kMarkupTagClose));
    TCSSContainerBox::WriteClose(stream);
}

// ---- TCSSBoxWithBorders ----

TCSSBoxWithBorders::TCSSBoxWithBorders(
    const TPixelRect& rect, const TPixelRect& fill, const TPixelRect& inner, uint32_t borderColor,
    uint32_t fillColor, CDrawView* fillView, const TPixelRect* imageRect,
    const TSMatrix* fillTransformation, const int16_t* horizontalDashes,
    const int16_t* verticalDashes, int32_t dashCount, double opacity)
    : TCSSBox(rect), fill(fill), inner(inner), fillColor(fillColor), fillView(fillView),
      imageRect(imageRect ? *imageRect : TPixelRect()),
      fillTransformation(fillTransformation ? *fillTransformation : TSMatrix()),
      borderColor(borderColor), opacity(opacity) {
    // Both lists are copied with the same count, so they have equal lengths whenever both are
    // filled; BorderStrips relies on that.
    CopyDashes(horizontalDashes, dashCount, &this->horizontalDashes);
    CopyDashes(verticalDashes ? verticalDashes : horizontalDashes, dashCount,
               &this->verticalDashes);
    if (fillView) fillView->AddRef();
}

TCSSBoxWithBorders::~TCSSBoxWithBorders() {
    if (fillView) fillView->Release();
}

// The opacity id sits on the outer div, so it covers the fill, the contents and the border strips
// nested in it.
void TCSSBoxWithBorders::WriteOpen(TStream* stream, bool bordered) {
    WriteOpenStart(stream, bordered,
                   Translucent(opacity) ? THTMLClassRegistries::OpacityClassName(opacity)
                                        : std::string());
    WriteOpenEnd(stream);
}

// Called by Write while the fill's div is open, so an override's output is nested in the fill.
void TCSSBoxWithBorders::WriteContents(TStream*) {}

// Top and bottom strips take the full width with the corners, and left and right fit between them,
// so no spot is covered twice, which would show with a translucent colour. A 100 by 60 box with an
// inner edge 5 pixels in gives left (0, 5, 5, 55), top (0, 0, 100, 5), right (95, 5, 100, 55) and
// bottom (0, 55, 100, 60).
std::vector<TPixelRect> TCSSBoxWithBorders::BorderStrips() const {
    const int32_t w = rect.Width();
    const int32_t h = rect.Height();
    const TPixelRect in = Relative(inner, rect.left, rect.top);
    TPixelRect left, top, right, bottom;
    left.Set(0, in.top, in.left, in.bottom);
    top.Set(0, 0, w, in.top);
    right.Set(in.right, in.top, w, in.bottom);
    bottom.Set(0, in.bottom, w, h);
    TRectRegion region;
    // The horizontal list alone decides between solid and dashed.
    if (horizontalDashes.empty()) {
        region.Add(left);
        region.Add(top);
        region.Add(right);
        region.Add(bottom);
    } else {
        // The horizontal list's length serves the vertical list too.
        const auto count = static_cast<int32_t>(horizontalDashes.size());
        region.AddDashed(left, false, verticalDashes.data(), count, true);
        region.AddDashed(top, true, horizontalDashes.data(), count, true);
        region.AddDashed(right, false, verticalDashes.data(), count, true);
        region.AddDashed(bottom, true, horizontalDashes.data(), count, true);
    }
    return region.Rects();
}

// Writes the outer div, the fill's div with the contents inside it, then the strips as siblings
// after the fill, so that they are painted over it where they meet.
void TCSSBoxWithBorders::Write(TStream* stream) {
    WriteOpen(stream, true);
    const TPixelRect fillBoxRect = Relative(fill, rect.left, rect.top);
    // A fill view takes precedence, and the fill colour is then not used. The hold frees the box
    // even if writing throws.
    TBoxHold fillBox(fillView
                         ? new TCSSImageBox(fillBoxRect, imageRect, fillView, &fillTransformation)
                         : MakeColorBox(fillBoxRect, fillColor));
    // Opened and closed separately instead of through Write, so that the contents land between the
    // two tags.
    fillBox.box->WriteOpen(stream, true);
    WriteContents(stream);
    fillBox.box->WriteClose(stream);
    // Equal inner and outer edges mean there is no border to write.
    if (inner != rect) {
        for (const TPixelRect& strip : BorderStrips()) {
            TBoxHold box(MakeColorBox(strip, borderColor));
            box.box->Write(stream);
        }
    }
    WriteClose(stream);
}

// ---- TCSSRectContainerBox ----

TCSSRectContainerBox::TCSSRectContainerBox(
    const TPixelRect& rect, const TPixelRect& fill, const TPixelRect& inner, uint32_t borderColor,
    uint32_t fillColor, CDrawView* fillView, const TPixelRect* imageRect,
    const TSMatrix* fillTransformation, const int16_t* horizontalDashes,
    const int16_t* verticalDashes, int32_t dashCount, int32_t translator, const TValue* token,
    const TAddress* address, const TSMatrix& transformation, int32_t horizontal, int32_t vertical,
    const TAddress* secondAddress, double opacity)
    : TCSSBoxWithBorders(rect, fill, inner, borderColor, fillColor, fillView, imageRect,
                         fillTransformation, horizontalDashes, verticalDashes, dashCount, opacity),
      container(nullptr) {
    // Measured from the fill's corner, not the box's, because the container's div is nested in the
    // fill's: with the fill at left 103 and the inner edge at 105, the container gets left 2. The
    // same rectangle serves as box and content, so the content offset is 0, 0.
    const TPixelRect r = Relative(inner, fill.left, fill.top);
    const TAddress* second = secondAddress && !secondAddress->IsEmpty() ? secondAddress : nullptr;
    container = new TCSSContainerBox(r, r, translator, token, address, transformation, horizontal,
                                     vertical, second, nullptr);
}

TCSSRectContainerBox::~TCSSRectContainerBox() {
    container->Release();
}

// Only the container's weight counts; a fill view adds nothing and is not rendered for the query.
int32_t TCSSRectContainerBox::ProgressWeight() {
    return container->ProgressWeight();
}

void TCSSRectContainerBox::WriteContents(TStream* stream) {
    container->Write(stream);
}

// ---- TCSSBoxList ----

void TCSSBoxList::Append(TCSSBox* box) {
    // The list adds a reference of its own, so the caller still has to release the one it holds.
    // The box must not be null.
    boxes.push_back(box);
    box->AddRef();
}

// The boxes are swapped out first, so the list is already empty while the releases run.
void TCSSBoxList::Clear() {
    std::vector<TCSSBox*> held;
    held.swap(boxes);
    for (TCSSBox* box : held)
        box->Release();
}

// Nothing is cached: each call asks every box again, and containers send their exporter a new
// query.
int64_t TCSSBoxList::TotalWeight() const {
    int64_t total = 0;
    for (TCSSBox* box : boxes)
        total += box->ProgressWeight();
    return total;
}
