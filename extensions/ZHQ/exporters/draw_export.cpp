/*
 * Writes a drawing, or one selected object of it, as HTML boxes, either into the stream of a page
 * being written or as a whole page in a file. Translate resolves the source token to a drawing and
 * an optional object index, and WriteBody runs the objects through TDrawBoxBuilder, which turns
 * each into colour boxes, container boxes or an image. The boxes collect in one list and are
 * written only when the last object is done. Views shown by the boxes refer to piece tokens held
 * beside that list, so the tokens must live at least as long as the boxes.
 */
#include "extensions/ZHQ/exporters/draw_export.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/styles/gradient_fill.h"
#include "components/styles/pattern_fill.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "runtime/application/selections/selection.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_obj_iterator.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_tool.h"
#include "draw/drawings/draw_view.h"
#include "draw/tools/line_tool.h"
#include "draw/tools/rect_tool.h"
#include "draw/tools/text_tool.h"
#include "word/small_text.h"
#include "word/word_contents.h"
#include "components/kernel/containers.h"
#include "components/kernel/tenants.h"
#include "transfer/translator_registry/translator_registry.h"
#include "storage/item_addresses/address.h"
#include "extensions/ZHQ/boxes/css_boxes.h"
#include "extensions/ZHQ/elements/translator_element.h"
#include "extensions/ZHQ/exporters/draw_export_geometry.h"
#include "extensions/ZHQ/regions/rect_region.h"
#include "extensions/ZHQ/session/html_export_session.h"
#include "extensions/ZHQ/writer/css_registries.h"
#include "graphics/values/ink.h"
#include "storage/documents/mivo_document.h"
#include "ui/progress/progress.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_translator.h"

#include <climits>
#include <cmath>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

namespace ZHQ {

TClass CZHQDrawExport::sClass(kCZHQDrawExportClassTag, kCHTMLTranslatorClassTag, 0,
                              &CZHQDrawExport::RegisterClass);

namespace {

// Bits 10 and 11 of the translate flags: a whole page into a file.
constexpr uint32_t kTranslateWhereMask = 0xC00;
// Compared with the whole masked value: 0x800 alone asks for a page, while 0, 0x400 and 0xC00 all
// lead to the stream branch of Translate.
constexpr uint32_t kTranslateWholePage = 0x800;
// An opacity this close to 1 is opaque; below the least the object is left out.
constexpr double kOpacityTolerance = 0.0001;
constexpr double kLeastOpacity = 0.0001;
constexpr uint32_t kAlphaMask = 0xFF000000u;
// The part flags of the pieces a view shows: the fill alone, a shape around its container.
constexpr uint16_t kPartFlagsFill = 32;
constexpr uint16_t kPartFlagsContainerShape = 96;
// Half a pixel, by which a text frame's box reaches beyond its rectangle.
constexpr Fixed kHalfPixel = 0x8000;
// The bits of a line record that ask for arrow heads.
constexpr uint32_t kLineArrowBits = kLineArrowFlags;

// The constructor parameter travels as a plain integer; it is the registry parameter that
// RegisterClass adds to this maker, cast back to a pointer.
CObject* MakeCZHQDrawExport(uintptr_t registry) {
    return new CZHQDrawExport(reinterpret_cast<CBaseTranslators*>(registry));
}

// The cast through uint32_t keeps the status to 32 bits: where uintptr_t is wider, -1 is returned
// as 0xFFFFFFFF and not sign-extended.
uintptr_t DrawTranslateHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CZHQDrawExport*>(self)->Translate(message));
}

// The verdict goes back as a boolean element of the message itself; the returned 0 only says that
// the query was answered. The answer depends on the message alone, so the object is not used.
uintptr_t DrawQueryHandler(CObject*, TMessage* message) {
    TValue answer(kTypeBoolean, CZHQDrawExport::CanWriteHTML(message) ? 1u : 0u);
    message->SetElement(kElemZHQCanWriteHTML, &answer, true);
    return 0;
}

// The top byte is the alpha, so a colour of 0 means that there is nothing to paint. Callers use 0
// as their "no colour" start value.
bool HasAlpha(uint32_t color) {
    return (color & kAlphaMask) != 0;
}

// The colour with its alpha multiplied by the opacity (truncated).
uint32_t FadeColor(uint32_t color, double opacity) {
    // With opacity 0.5, 0x80FF0000 becomes 0x40FF0000 (128 to 64) and an alpha of 255 becomes 127.
    // A faint colour can reach 0: 255 at opacity 0.003 is 0.765, cut to 0. Code that fades a
    // colour therefore has to test its alpha afterwards.
    const auto alpha = static_cast<uint32_t>(static_cast<double>(color >> 24) * opacity);
    return (std::min<uint32_t>(alpha, 0xFF) << 24) | (color & 0xFFFFFF);
}

// The opacity of the object: its stored alpha while its opacity flag is set (as the view draws
// it), 1 otherwise or when it is no number.
double OpacityOf(CDrawContents* contents, const TDrawObjHeader& head) {
    if (!(head.flags & kDrawObjOpacity)) return 1.0;
    const double alpha = contents->GetAlpha(static_cast<int32_t>(head.ownReference));
    // This test must come before the clamp, which would hand a NaN straight through. An infinite
    // alpha also counts as opaque here.
    if (!std::isfinite(alpha)) return 1.0;
    return std::clamp(alpha, 0.0, 1.0);
}

// The record of the object copied whole (its common record at least).
std::vector<uint8_t> DrawRecordOf(CDrawContents* contents, int32_t index) {
    const uint32_t size = contents->ObjectDataSize(index);
    // The buffer is zero-filled and never shorter than the common header, so callers may copy a
    // whole TDrawObjHeader out of it even when the stored record is shorter. Only the stored size
    // is asked for below.
    std::vector<uint8_t> record(std::max<uint32_t>(size, kDrawObjHeaderBytes), 0);
    contents->GetObjectData(index, record.data(), size, nullptr);
    return record;
}

template <typename T>
T DrawFieldAt(const std::vector<uint8_t>& record, size_t offset) {
    // Gives zero when the field would end beyond the record: a 4-byte field at offset 40 needs a
    // record of at least 44 bytes. Copying by bytes also spares the offset from having to suit the
    // alignment of T.
    T value{};
    if (offset + sizeof value <= record.size())
        std::memcpy(&value, record.data() + offset, sizeof value);
    return value;
}

// The line style of an area object (its border) and its fill style; null when none.
CLineStyle* BorderStyle(CDrawContents* contents, const std::vector<uint8_t>& record) {
    // Style indices count from 1; zero or less means no style. The cast gives null when the list
    // holds another kind of style at that index, so a result that is not null is a real line
    // style.
    CDrawStyleList* styles = contents->StyleList();
    if (!styles || record.size() < static_cast<size_t>(kAreaBorderStyleOffset + 2)) return nullptr;
    const auto index = DrawFieldAt<int16_t>(record, kAreaBorderStyleOffset);
    if (index <= 0) return nullptr;
    return dynamic_cast<CLineStyle*>(styles->DrawStyleAt(index));
}

// The index comes from the common header and not from the tool's part of the record. For a line
// object the same field names its line style, which ExportLine casts for itself; this function
// then gives null.
CFillStyle* FillStyle(CDrawContents* contents, const TDrawObjHeader& head) {
    CDrawStyleList* styles = contents->StyleList();
    if (!styles || head.drawStyle <= 0) return nullptr;
    return dynamic_cast<CFillStyle*>(styles->DrawStyleAt(head.drawStyle));
}

bool IsAreaTool(CDrawTool* tool) {
    return dynamic_cast<CRectOrOvalDTool*>(tool) != nullptr;
}

// Whether the object is exported at all: printing, no group, a tool the record names, and a
// line or fill that shows.
bool PassesFilter(CDrawContents* contents, int32_t index, const TDrawObjHeader& head,
                  const std::vector<uint8_t>& record) {
    // The order matters: the tool is needed for the later tests, and an object with a container
    // passes before its line and fill are looked at, since its content may show when they do not.
    if (!(head.flags & kDrawObjPrints)) return false;
    CDrawTool* tool = contents->ToolOfToolInfo(head.toolInfoIndex);
    if (!tool || contents->IsGroupObject(index)) return false;
    if (head.tenant != 0) return true;
    if (!IsAreaTool(tool)) return true;
    // An area object is dropped only when it has both a line style and a fill style and neither of
    // them shows. A missing style counts as showing: a transparent line with no fill style still
    // passes.
    CLineStyle* line = BorderStyle(contents, record);
    if (!line || !(line->IsTransparent() || line->NonPrinting())) return true;
    CFillStyle* fill = FillStyle(contents, head);
    if (!fill) return true;
    return !(fill->NonPrinting() || fill->IsTransparent());
}

// The tokens of the pieces the views of one run display; they outlive the run's boxes.
using TPieceTokens = std::vector<std::unique_ptr<TToken>>;

// A view of the drawing that shows only the one object (or every object with index 0), the
// part of it that the part flags name.
CDrawView* MakeObjectView(CDrawContents* contents, int32_t index, TPieceTokens* tokens,
                          uint16_t partFlags = 0) {
    auto* view = new CDrawView(contents);
    // Index 0 sets no piece, which leaves the view on the whole drawing; image mode uses that. For
    // one object the token goes into the caller's list because the view is given only a pointer to
    // it. The returned view carries one reference that the caller must release.
    if (index > 0) {
        TValue* code = contents->MakePartCode(index, 0, partFlags);
        try {
            tokens->push_back(std::make_unique<TToken>(contents, code));
        } catch (...) {
            code->Release();
            view->Release();
            throw;
        }
        code->Release();
        view->SetPieceToDisplay(tokens->back().get());
    }
    view->SetDrawViewFlags(kDrawViewRendering, true);
    return view;
}

// A view of one object draws it with its bounds' top-left at the origin: its image starts
// there.
TPixelRect AtOrigin(const TPixelRect& r) {
    // A rectangle from (30, 40) to (130, 90) becomes (0, 0) to (100, 50): the size stays and only
    // the place is dropped.
    TPixelRect at;
    at.Set(0, 0, r.Width(), r.Height());
    return at;
}

// The component placed in an object's container: the container's address as the component
// knows it, and the component's token.
struct TDrawComponent {
    TAddress container;
    TValue token;
    CObject* component = nullptr; // held by the drawing's tenant list
};

// Whether the object's container holds a component, and (with `out`) which. The component
// names what the container shows; one that does not answer stands for itself.
bool ComponentOf(CDrawContents* contents, int32_t index, TDrawComponent* out) {
    TDrawObjHeader head{};
    if (!contents->ObjectHead(index, &head) || head.tenant <= 0) return false;
    CTenants* tenants = contents->Tenants();
    if (!tenants) return false;
    const TAddress slot = tenants->AddressAt(head.tenant);
    CObject* component = slot.IsEmpty() ? nullptr : TenantObjectOf(slot);
    if (!component) return false;
    // With a null `out` this is a plain test for a component and sends it no message.
    if (!out) return true;
    out->component = component;
    out->container = tenants->TenantAddress(head.tenant);
    // The element carries a pointer to this local and not the address itself, so `target` must
    // stay in scope until the component has answered.
    TAddress target = slot;
    TValue slotValue(kTypeAddressPointer, reinterpret_cast<uintptr_t>(&target));
    TMessage ask(kMsgContentsToToken, nullptr);
    ask.AddElement(kElemContTarget, &slotValue, true);
    // A component that does not handle the message is no error and is named by a token of its own
    // below. Any other negative status is thrown and ends the export.
    const int32_t status = component->Message(&ask);
    if (status < 0 && status != kStatusNotHandled) ThrowError(status);
    TempRef<TValue> answer(status >= 0 ? ask.LookupElement(kElemContentsToken) : nullptr);
    if (answer && !answer->IsEmpty()) {
        out->token.Set(answer.Get(), true);
    } else {
        TToken own(component, nullptr);
        out->token.Set(&own, true);
    }
    return true;
}

// The class tag and the byte count form a contract with the receiver: CanWriteHTML below ignores a
// matrix element whose type differs or whose size is smaller than kMatrixStoredBytes.
void AddMatrixElement(TMessage* message, const TSMatrix& matrix) {
    TMatrix m(matrix);
    TValue value;
    value.Set(kTMatrixClassTag, &m, kMatrixStoredBytes, false);
    message->AddElement(kElemZHQTransformation, &value, true);
}

void AddAddressElement(TMessage* message, uint32_t key, const TAddress& address) {
    TValue value;
    address.ToValue(&value);
    message->AddElement(key, &value, true);
}

// Whether the exporter can write the token as HTML under the transformation (the container's
// and the text-flow container's addresses given when not null).
bool ExporterCanWrite(int32_t exporter, const TValue& token, const TSMatrix& transformation,
                      const TAddress* container, const TAddress* flow) {
    // A missing answer counts as no. The presence of an address is itself information: this file's
    // CanWriteHTML declines any query with a text-flow address, so `flow` must be null unless text
    // really has to run around something or along a shape.
    TMessage query(kMsgZHQCanWriteHTML, nullptr);
    query.AddElement(kElemTranslateSourceToken, const_cast<TValue*>(&token), true);
    AddMatrixElement(&query, transformation);
    if (container) AddAddressElement(&query, kElemZHQContainerAddress, *container);
    if (flow) AddAddressElement(&query, kElemZHQTextFlowAddress, *flow);
    SendToWebExporter(exporter, &query);
    TempRef<TValue> answer(query.LookupElement(kElemZHQCanWriteHTML));
    return answer && answer->GetBoolean();
}

// The exporter's horizontal and vertical alignment of the token, 0 when it gives none.
void ExporterAlignment(int32_t exporter, const TValue& token, int32_t* horizontal,
                       int32_t* vertical) {
    TMessage query(kMsgZHQAlignment, nullptr);
    query.AddElement(kElemTranslateSourceToken, const_cast<TValue*>(&token), true);
    SendToWebExporter(exporter, &query);
    TempRef<TValue> h(query.LookupElement(kElemZHQAlignHorizontal));
    TempRef<TValue> v(query.LookupElement(kElemZHQAlignVertical));
    *horizontal = AlignmentCode(h.Get());
    *vertical = AlignmentCode(v.Get());
}

// A text flowing around other objects is written in its container only where nothing
// overlaps it: the container is then the text-flow container of the query.
bool FlowsAroundOthers(CDrawContents* contents, int32_t index, const TDrawComponent& component) {
    // Components other than word contents count as not flowing, whatever lies over them. The
    // overlap test, which needs the object's record held, runs for texts alone.
    if (!CObject::IsA(component.component, kCWordContentsClassTag)) return false;
    THeldDrawRecord record(contents, index, false);
    return CDrawTool::IsOverlapped(contents, index, record.handle);
}

// Turns objects into boxes, one Export call for each, and appends them to the list in call order.
// Contents, area, list and tokens are borrowed and must outlive the builder. Whether translucent
// objects may become CSS is settled once, at construction, from the export mode.
class TDrawBoxBuilder {
public:
    TDrawBoxBuilder(CDrawContents* contents, const TDrawExportArea& area, TCSSBoxList* list,
                    std::vector<std::unique_ptr<TToken>>* tokens)
        : contents(contents), area(area), list(list), tokens(tokens),
          allowTranslucent(CHTMLTranslator::Options().exportMode == kZHQModeAbsolute) {}

    void Export(int32_t index);

private:
    // What the Export methods need of one object, gathered once. `own` is the object's own
    // transformation, and `combined` is that with the export area's on top. Lengths such as line
    // widths and dashes are scaled by `combined`, while shapes are placed with `area.Map`.
    struct TObject {
        int32_t index = 0;
        TDrawObjHeader head{};
        std::vector<uint8_t> record;
        CDrawTool* tool = nullptr;
        double opacity = 1.0;
        TSMatrix own;
        TSMatrix combined;
        // The tolerance makes 0.99995 opaque and 0.99 translucent, so a rounding remainder in the
        // stored alpha does not send an object down the translucent path.
        bool Translucent() const { return std::fabs(opacity - 1.0) > kOpacityTolerance; }
    };

    // The methods returning bool share one contract: true means the object is dealt with, even if
    // nothing had to be drawn, and false makes Export write it as an image. A method must
    // therefore append nothing before it returns false, or the object would appear twice.
    bool ExportRect(const TObject& object);
    bool ExportLine(const TObject& object);
    bool ExportTextFrame(const TObject& object);
    bool ExportContainerShape(const TObject& object);
    void ExportImage(const TObject& object);
    // A container box for the component of the object's container; false when its exporter
    // declines or there is none.
    bool ExportRectContainer(const TObject& object, const TPixelRect& outer,
                             const TPixelRect& fill, const TPixelRect& inner, uint32_t lineColor,
                             uint32_t fillColor, CDrawView* view, const TPixelRect* imageRect,
                             const std::vector<int16_t>& horizontal,
                             const std::vector<int16_t>& vertical);
    // Takes over the caller's reference: the list keeps the box, and the caller must not touch it
    // after this call.
    void Append(TCSSBox* box) {
        list->Append(box);
        box->Release();
    }

    CDrawContents* contents;
    const TDrawExportArea& area;
    TCSSBoxList* list;
    std::vector<std::unique_ptr<TToken>>* tokens;
    bool allowTranslucent;
};

// Picks the most exact form the object allows and falls back to an image. The filter and the
// opacity test come first, so a hidden object costs no view and no query to another exporter.
void TDrawBoxBuilder::Export(int32_t index) {
    TObject object;
    object.index = index;
    object.record = DrawRecordOf(contents, index);
    std::memcpy(&object.head, object.record.data(), sizeof object.head);
    if (!PassesFilter(contents, index, object.head, object.record)) return;
    object.tool = contents->ToolOfToolInfo(object.head.toolInfoIndex);
    object.opacity = OpacityOf(contents, object.head);
    if (object.opacity < kLeastOpacity) return;
    TMatrix own;
    contents->GetTransformation(object.head.transformation, &own);
    // A stored matrix that cannot be used is replaced by a default one, so that the object is
    // still exported.
    object.own = IsUsableTransformation(own) ? TSMatrix(own) : TSMatrix();
    object.combined.SetProduct(area.transformation, object.own);
    // The complexity is brought up to date after the product, because the choice below and the
    // later tests in ExportLine read it.
    object.combined.UpdateComplexity();
    // After turns by 90 degrees a rectangle or a straight line still has its sides along the axes
    // and can be written as upright boxes. A rectangle turned by 30 degrees skips that branch and
    // goes on as a container shape if it has a tenant, else as an image. Text frames are tried at
    // any angle, as their exporter is asked about the matrix.
    const bool quarterTurns = object.combined.complexity <= kMatrixQuarterTurn;
    bool written = false;
    if (dynamic_cast<CRectDTool*>(object.tool) && quarterTurns) {
        written = ExportRect(object);
    } else if (dynamic_cast<CTextDTool*>(object.tool)) {
        written = ExportTextFrame(object);
    } else if (dynamic_cast<CLineDTool*>(object.tool) && quarterTurns) {
        written = ExportLine(object);
    } else if (object.head.tenant == 0) {
        ExportImage(object);
        return;
    } else {
        written = ExportContainerShape(object);
    }
    if (!written) ExportImage(object);
}

bool TDrawBoxBuilder::ExportRect(const TObject& object) {
    // A 100 by 40 shape at the origin, turned by 90 degrees about its centre (50, 20), comes to
    // lie from (30, -30) to (70, 70).
    TRect shape = object.tool->Extend(contents, object.index);
    // The object's own matrix turns it about its centre, as its tool draws it.
    if (object.own.complexity > kMatrixIdentity)
        shape = MapAbout(object.own, shape, shape.Center());
    const TPixelRect rounded = PixelRectOf(area.Map(shape));
    // Three nested rectangles describe the box: the border lies between `outer` and `inner`, and
    // `fill` stays on the shape itself. They start equal, so an object without a visible line ends
    // with no border.
    TPixelRect outer = rounded;
    TPixelRect fill = rounded;
    TPixelRect inner = rounded;
    uint32_t lineColor = 0;
    std::vector<int16_t> horizontal;
    std::vector<int16_t> vertical;

    if (CLineStyle* line = BorderStyle(contents, object.record);
        line && !line->NonPrinting() && !line->IsTransparent()) {
        RInk ink;
        if (line->GetInk(&ink) && ink.Record()) lineColor = WebColorFromInk(ink);
        const Fixed width = line->Width();
        // A width of 0 still gives a border of one pixel, as does any width that rounds to
        // nothing. The absolute value is needed because a turn can make the transformed width
        // negative.
        int32_t wx = 1;
        int32_t wy = 1;
        if (width > 0) {
            const TPoint d = object.combined.DTransform(width, width);
            wx = std::max<int32_t>(1, std::abs(int32_t{PixelOf(d.x)}));
            wy = std::max<int32_t>(1, std::abs(int32_t{PixelOf(d.y)}));
        }
        // The line is centred on the shape's edge, with the odd pixel going outside: a width of 3
        // reaches 1 pixel in and 2 pixels out.
        const int32_t lx = wx / 2;
        const int32_t ly = wy / 2;
        const int32_t ux = wx - lx;
        const int32_t uy = wy - ly;
        inner.Inset(lx, ly);
        outer.Inset(-ux, -uy);
        TValue position;
        // Stays 0 when the style has no position or one of another type, and 0 matches neither
        // case below, so the frame remains centred.
        uint32_t where = 0;
        if (line->GetStyleProp(kLinePropFramePos, &position, false) >= 0 &&
            (position.Type() == kTypeEnumeration || position.Type() == kTypeTag))
            where = static_cast<uint32_t>(position.payload);
        // Both cases start from the centred placement above. A frame inside brings `outer` back to
        // the shape's edge, and a frame outside brings `inner` back to it.
        if (where == kCodeFrameInside) {
            inner.Inset(lx, ly);
            outer.Inset(ux, uy);
        } else if (where == kCodeFrameOutside) {
            outer.Inset(-ux, -uy);
            inner = rounded;
        }
        const std::vector<Fixed> dash = line->Dash();
        const TPoint factor = object.combined.DTransform(kFixedOne, kFixedOne);
        horizontal = DashPixels(dash, factor.x);
        vertical =
            std::abs(factor.x) == std::abs(factor.y) ? horizontal : DashPixels(dash, factor.y);
        // The boxes take a single count for both dash lists, so lists of unequal length cannot be
        // passed on. Clearing both makes the border solid.
        if (vertical.size() != horizontal.size()) horizontal.clear(), vertical.clear();
    }

    // What CSS cannot fill (gradients, patterns) is an image of the object's fill inside the
    // box.
    CFillStyle* fillStyle = FillStyle(contents, object.head);
    const bool fillImage =
        dynamic_cast<CGradientFill*>(fillStyle) || dynamic_cast<CPatternFill*>(fillStyle);
    TempRef<CDrawView> view(
        fillImage ? MakeObjectView(contents, object.index, tokens, kPartFlagsFill) : nullptr);
    // The fill within the object's image: as far from its top-left as the line reaches out.
    const TPixelRect drawn = PixelRectOutward(area.Map(object.head.bounds));
    TPixelRect imageRect;
    // With the fill from (10, 10) to (110, 60) and the drawn bounds from (8, 8) to (112, 62), the
    // fill is found at (2, 2) to (102, 52) in the image.
    imageRect.Set(fill.left - drawn.left, fill.top - drawn.top, fill.right - drawn.left,
                  fill.bottom - drawn.top);
    // Stays 0, which has no alpha, when an image supplies the fill or when there is no background
    // ink.
    uint32_t fillColor = 0;
    if (!fillImage) {
        const RInk background = CDrawTool::GetBackgroundInk(contents, object.index);
        if (background.Record()) fillColor = WebColorFromInk(background);
    }

    // Once a component is found the container method decides alone: if it declines, the whole
    // object becomes an image and not an empty rectangle. A tenant number without a component is
    // treated as a plain rectangle.
    if (object.head.tenant != 0 && ComponentOf(contents, object.index, nullptr))
        return ExportRectContainer(object, outer, fill, inner, lineColor, fillColor, view.Get(),
                                   view ? &imageRect : nullptr, horizontal, vertical);

    // Separate colour boxes do as long as nothing translucent overlaps. A centred border covers
    // part of the fill (1 pixel with a width of 3), and fading both colours would let the fill
    // show through there. A translucent object with a border is therefore one box that carries the
    // opacity as a whole.
    const bool translucent = object.Translucent();
    const bool border = outer != inner && HasAlpha(lineColor);
    if (!translucent || !border) {
        if (translucent) {
            fillColor = FadeColor(fillColor, object.opacity);
            lineColor = FadeColor(lineColor, object.opacity);
        }
        if (!fill.IsEmpty() && view)
            Append(new TCSSImageBox(fill, imageRect, view.Get(), &area.transformation));
        else if (!fill.IsEmpty() && HasAlpha(fillColor))
            Append(MakeColorBox(fill, fillColor));
        // The alpha is tested again because fading may have cut it to 0 since `border` was worked
        // out. The strips are appended after the fill and so come later in the list.
        if (border && HasAlpha(lineColor)) {
            TPixelRect top, bottom, left, right;
            // Top and bottom take the corners, and left and right run only between them, so no
            // pixel is painted twice. With outer (0, 0, 100, 50) and inner (3, 3, 97, 47), top is
            // (0, 0, 100, 3) and left is (0, 3, 3, 47).
            top.Set(outer.left, outer.top, outer.right, inner.top);
            bottom.Set(outer.left, inner.bottom, outer.right, outer.bottom);
            left.Set(outer.left, inner.top, inner.left, inner.bottom);
            right.Set(inner.right, inner.top, outer.right, inner.bottom);
            TRectRegion region;
            if (horizontal.empty()) {
                region.Add(left);
                region.Add(top);
                region.Add(right);
                region.Add(bottom);
            } else {
                const std::vector<int32_t> h(horizontal.begin(), horizontal.end());
                const std::vector<int32_t> v(vertical.begin(), vertical.end());
                // One count serves both lists, which is sound because lists of different lengths
                // were cleared above.
                const auto count = static_cast<int32_t>(h.size());
                region.AddDashed(top, true, h.data(), count, true);
                region.AddDashed(bottom, true, h.data(), count, true);
                region.AddDashed(left, false, v.data(), count, true);
                region.AddDashed(right, false, v.data(), count, true);
            }
            for (const TPixelRect& strip : region.Rects())
                if (!strip.IsEmpty()) Append(MakeColorBox(strip, lineColor));
        }
        return true;
    }
    // Outside absolute mode a translucent bordered rectangle is left to the image fallback.
    if (!allowTranslucent) return false;
    Append(new TCSSBoxWithBorders(outer, fill, inner, lineColor, fillColor, view.Get(),
                                  view ? &imageRect : nullptr, &area.transformation,
                                  horizontal.empty() ? nullptr : horizontal.data(),
                                  vertical.empty() ? nullptr : vertical.data(),
                                  static_cast<int32_t>(horizontal.size()), object.opacity));
    CHTMLTranslator::AddNote(kNoteZHQTranslucentCSS);
    return true;
}

// Writes the rectangle's border and fill together with the content of its component. The tests run
// before anything is appended: opacity against the mode, the component, its exporter and that
// exporter's consent. A no from one of them leaves the object to be drawn as an image.
bool TDrawBoxBuilder::ExportRectContainer(const TObject& object, const TPixelRect& outer,
                                          const TPixelRect& fill, const TPixelRect& inner,
                                          uint32_t lineColor, uint32_t fillColor,
                                          CDrawView* view, const TPixelRect* imageRect,
                                          const std::vector<int16_t>& horizontal,
                                          const std::vector<int16_t>& vertical) {
    const bool translucent = object.Translucent();
    if (translucent && !allowTranslucent) return false;
    TDrawComponent component;
    if (!ComponentOf(contents, object.index, &component)) return false;
    const int32_t exporter = FindWebTranslator(&component.token);
    if (exporter <= 0) return false;
    // For a text that other objects overlap, the container's address is passed a second time as
    // the text-flow container, both in the query and in the box, so that the exporter agrees to
    // the same layout it is later asked to write.
    const bool flows = FlowsAroundOthers(contents, object.index, component);
    if (!ExporterCanWrite(exporter, component.token, object.combined, &component.container,
                          flows ? &component.container : nullptr))
        return false;
    int32_t alignH = 0;
    int32_t alignV = 0;
    ExporterAlignment(exporter, component.token, &alignH, &alignV);
    // The colours go in unfaded, because the box receives the opacity itself; fading them here as
    // well would apply it twice.
    Append(new TCSSRectContainerBox(
        outer, fill, inner, lineColor, fillColor, view, imageRect, &area.transformation,
        horizontal.empty() ? nullptr : horizontal.data(),
        vertical.empty() ? nullptr : vertical.data(), static_cast<int32_t>(horizontal.size()),
        exporter, &component.token, &component.container, object.combined, alignH, alignV,
        flows ? &component.container : nullptr, object.opacity));
    if (translucent) CHTMLTranslator::AddNote(kNoteZHQTranslucentCSS);
    return true;
}

bool TDrawBoxBuilder::ExportLine(const TObject& object) {
    // Arrow heads have no counterpart among plain boxes, so such a line becomes an image.
    if (object.head.flags & kLineArrowBits) return false;
    const TRect extent = object.tool->Extend(contents, object.index);
    // Judged on the untransformed line; together with the quarter-turn test in Export this ensures
    // that the exported line is upright or level too. A slanting line is declined.
    const bool horizontal = extent.top == extent.bottom;
    if (!horizontal && extent.left != extent.right) return false;
    TPixelRect rect = PixelRectOf(area.Map(object.head.bounds));
    // A thin line can round to no width or no height and would vanish. With top and bottom both at
    // 20, bottom becomes 21.
    if (rect.Width() == 0) rect.right = static_cast<int16_t>(rect.left + 1);
    if (rect.Height() == 0) rect.bottom = static_cast<int16_t>(rect.top + 1);

    const RInk ink = CDrawTool::GetBackgroundInk(contents, object.index);
    // A line without ink is finished, not declined: returning false would make an image of
    // something that does not show. The same holds for a colour without alpha below.
    if (!ink.Record()) return true;
    uint32_t color = WebColorFromInk(ink);
    // A line has no separate fill beneath it, so its opacity can go into the colour, which works
    // in every export mode that reaches this builder.
    if (object.Translucent()) color = FadeColor(color, object.opacity);
    if (!HasAlpha(color)) return true;

    CDrawStyleList* styles = contents->StyleList();
    auto* line = styles && object.head.drawStyle > 0
                     ? dynamic_cast<CLineStyle*>(styles->DrawStyleAt(object.head.drawStyle))
                     : nullptr;
    const std::vector<Fixed> dash = line ? line->Dash() : std::vector<Fixed>();
    // The dashes run along the line as the export shows it, scaled as far as it is.
    bool alongX = horizontal;
    Fixed factor = kFixedOne;
    if (!dash.empty() && object.combined.complexity > kMatrixIdentity) {
        // The unit vector along the line shows where the line points after the transformation. A
        // level line under a quarter turn gets a direction with y not 0, so its dashes run down
        // and are scaled by the y factor.
        const TPoint direction =
            object.combined.DTransform(horizontal ? kFixedOne : 0, horizontal ? 0 : kFixedOne);
        const TPoint scale = object.combined.DTransform(kFixedOne, kFixedOne);
        alongX = direction.y == 0;
        factor = std::abs(alongX ? scale.x : scale.y);
    }
    const std::vector<int16_t> pixels = DashPixels(dash, factor);
    // No dash lengths means a solid line, written as a single box.
    if (pixels.empty()) {
        Append(MakeColorBox(rect, color));
        return true;
    }
    const std::vector<int32_t> lengths(pixels.begin(), pixels.end());
    TRectRegion region;
    region.AddDashed(rect, alongX, lengths.data(), static_cast<int32_t>(lengths.size()), true);
    for (const TPixelRect& dashRect : region.Rects())
        if (!dashRect.IsEmpty()) Append(MakeColorBox(dashRect, color));
    return true;
}

bool TDrawBoxBuilder::ExportTextFrame(const TObject& object) {
    // A missing text exporter is thrown and not answered with false: no text frame could be
    // written as text, so the export stops instead of turning its texts into images one after
    // another.
    const int32_t exporter = FindTextWebTranslator();
    if (exporter <= 0) ThrowError(kStatusZHQNoTextExporter);
    const bool translucent = object.Translucent();
    if (translucent && !allowTranslucent) return false;
    CSmallText* text = contents->GetSmallText(false);
    const auto part = DrawFieldAt<uint32_t>(object.record, kTextFrameTextRefOffset);
    // A frame without a text part has nothing for the text exporter to write, so it is left to the
    // image fallback.
    if (!text || part == 0 || !text->PartExists(part)) return false;
    TValue* code = text->BuildPartCode(part, 0, -1);
    if (!code) return false;
    // The part code has to be released on both ways out, whether or not SetToken throws; after
    // this block only the token is used.
    TToken token;
    try {
        token.SetToken(text, code);
    } catch (...) {
        code->Release();
        throw;
    }
    code->Release();
    if (!ExporterCanWrite(exporter, token, object.combined, nullptr, nullptr)) return false;

    TRect frame = area.Map(object.head.bounds);
    frame.Inset(-kHalfPixel, -kHalfPixel);
    TPixelRect rect = PixelRectOutward(frame);
    if (rect.Width() == 0) rect.right = static_cast<int16_t>(rect.left + 1);
    if (rect.Height() == 0) rect.bottom = static_cast<int16_t>(rect.top + 1);
    uint32_t fillColor = 0;
    const RInk background = CDrawTool::GetBackgroundInk(contents, object.index);
    if (background.Record()) fillColor = WebColorFromInk(background);
    // The same rectangle three times leaves no room for a border, hence the line colour of 0 and
    // the empty dash lists. No container address is given, as the text belongs to the drawing's
    // own small text and not to a component.
    Append(new TCSSRectContainerBox(rect, rect, rect, 0, fillColor, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, 0, exporter, &token, nullptr,
                                    object.combined, 0, 0, nullptr, object.opacity));
    if (translucent) CHTMLTranslator::AddNote(kNoteZHQTranslucentCSS);
    return true;
}

// Handles a component whose container cannot be written as an upright rectangle, such as an oval
// or a turned rectangle. A view supplies the picture of the shape, and the component's exporter
// writes the content within it.
bool TDrawBoxBuilder::ExportContainerShape(const TObject& object) {
    const bool translucent = object.Translucent();
    if (translucent && !allowTranslucent) return false;
    TDrawComponent component;
    if (!ComponentOf(contents, object.index, &component)) return false;
    const int32_t exporter = FindWebTranslator(&component.token);
    if (exporter <= 0) return false;
    // The container is always named as the text-flow container here, since content must keep
    // within the outline. An exporter that cannot flow declines, as this file's own CanWriteHTML
    // does, and the object becomes an image.
    if (!ExporterCanWrite(exporter, component.token, object.combined, &component.container,
                          &component.container))
        return false;
    // The line's widths as the export shows them keep the content off the shape's outline.
    TIntPoint widths{0, 0};
    if (CLineStyle* line = BorderStyle(contents, object.record)) {
        const Fixed width = line->Width();
        if (width > 0) {
            const TPoint d = object.combined.DTransform(width, width);
            widths.x = static_cast<int16_t>(std::abs(int32_t{PixelOf(d.x)}));
            widths.y = static_cast<int16_t>(std::abs(int32_t{PixelOf(d.y)}));
        }
    }
    TPixelRect rect = PixelRectOutward(area.Map(object.head.bounds));
    rect.Set(int32_t{rect.left} + area.offsetX, int32_t{rect.top} + area.offsetY,
             int32_t{rect.right} + area.offsetX, int32_t{rect.bottom} + area.offsetY);
    // ExportImage works out the same rectangle from the same bounds and offsets, so returning
    // false here ends with nothing written and not with an empty image.
    if (rect.IsEmpty()) return false;
    TPixelRect content = rect;
    content.Inset(widths.x, widths.y);
    int32_t alignH = 0;
    int32_t alignV = 0;
    ExporterAlignment(exporter, component.token, &alignH, &alignV);
    // The reference held here is dropped at the end of the method, after the box has been built;
    // the view's token stays in the shared list.
    TempRef<CDrawView> view(
        MakeObjectView(contents, object.index, tokens, kPartFlagsContainerShape));
    Append(new TCSSIrregularContainerBox(rect, content, exporter, &component.token,
                                         &component.container, object.combined,
                                         area.transformation, alignH, alignV, view.Get(),
                                         AtOrigin(rect),
                                         &component.container, &widths, object.opacity));
    if (translucent) CHTMLTranslator::AddNote(kNoteZHQTranslucentCSS);
    return true;
}

// The last resort, which cannot decline: an object with an empty rectangle simply leaves nothing.
// The box gets no opacity, because the view draws the object with its own.
void TDrawBoxBuilder::ExportImage(const TObject& object) {
    const TRect bounds = area.Map(object.head.bounds);
    TPixelRect rect = PixelRectOutward(bounds);
    rect.Set(int32_t{rect.left} + area.offsetX, int32_t{rect.top} + area.offsetY,
             int32_t{rect.right} + area.offsetX, int32_t{rect.bottom} + area.offsetY);
    if (rect.IsEmpty()) return;
    CDrawView* view = MakeObjectView(contents, object.index, tokens);
    TCSSBox* box = nullptr;
    // The view's first reference belongs to this method and is released whether or not the box can
    // be made.
    try {
        box = new TCSSImageBox(rect, AtOrigin(rect), view, &area.transformation);
    } catch (...) {
        view->Release();
        throw;
    }
    view->Release();
    Append(box);
}

// Writes the boxes in list order with a progress over their summed weights. The weights are
// all asked first, so every image is rendered before the first box goes out.
void WriteBoxes(TCSSBoxList* list, TStream* stream) {
    // An empty list returns before the progress is created, as there would be no total to measure
    // against.
    if (list->Count() == 0) return;
    std::vector<int32_t> weights;
    int64_t total = 0;
    for (int32_t i = 0; i < list->Count(); ++i) {
        weights.push_back(list->At(i)->ProgressWeight());
        total += weights.back();
    }
    // The sum is kept in 64 bits and capped, since the progress counts in 32 bits and many large
    // images could exceed that.
    TProgress progress(nullptr, nullptr, static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX)));
    int64_t done = 0;
    for (int32_t i = 0; i < list->Count(); ++i) {
        // The box's weight is added before it is written, so the pushed value is where the
        // progress will stand once the box is done. Weights of 10 and 30 give the marks 10 and 40.
        done = std::min<int64_t>(done + weights[static_cast<size_t>(i)], INT32_MAX);
        progress.PushProgress(static_cast<int32_t>(done));
        list->At(i)->Write(stream);
        progress.Progress(static_cast<int32_t>(done));
    }
}

// The union of the exportable objects' bounds, extended to the origin.
TRect DrawingRect(CDrawContents* contents, int32_t single) {
    TRect all;
    bool any = false;
    auto take = [&](int32_t index) {
        const std::vector<uint8_t> record = DrawRecordOf(contents, index);
        TDrawObjHeader head;
        std::memcpy(&head, record.data(), sizeof head);
        // A single object is taken without the filter, because it was chosen explicitly; in a
        // whole drawing the hidden objects must not enlarge the image.
        if (!single && !PassesFilter(contents, index, head, record)) return;
        if (!any) {
            all = head.bounds;
        } else {
            all.left = std::min(all.left, head.bounds.left);
            all.top = std::min(all.top, head.bounds.top);
            all.right = std::max(all.right, head.bounds.right);
            all.bottom = std::max(all.bottom, head.bounds.bottom);
        }
        any = true;
    };
    if (single) {
        take(single);
    } else {
        TDrawObjIterator objects(contents, false);
        while (objects.PlusPlus())
            take(objects.CurrentIndex());
    }
    // With nothing to export the rectangle is empty, and WriteImageMode then writes nothing.
    if (!any) return TRect();
    if (single) return all;
    // Objects spanning (20, 30) to (120, 90) give (0, 0) to (120, 90), which keeps their distance
    // from the drawing's corner. Parts at negative coordinates stay included. A single object
    // returned above keeps its bare bounds.
    all.left = std::min<Fixed>(all.left, 0);
    all.top = std::min<Fixed>(all.top, 0);
    all.right = std::max<Fixed>(all.right, 0);
    all.bottom = std::max<Fixed>(all.bottom, 0);
    return all;
}

// Writes the whole drawing, or the single object, as one image box. The builder and the export
// area take no part, so no transformation is applied and no link to other exporters is made.
void WriteImageMode(CDrawContents* contents, int32_t single, TStream* stream) {
    const TRect drawing = DrawingRect(contents, single);
    const TPixelRect rect = PixelRectOf(drawing);
    if (rect.IsEmpty()) return;
    // Declared before the list, hence destroyed after it: the box's view still refers to its token
    // while the list is being cleared.
    TPieceTokens tokens;
    CDrawView* view = MakeObjectView(contents, single, &tokens);
    TCSSBoxList list;
    try {
        auto* box = new TCSSImageBox(rect, AtOrigin(rect), view, nullptr);
        list.Append(box);
        box->Release();
    } catch (...) {
        view->Release();
        throw;
    }
    view->Release();
    WriteBoxes(&list, stream);
}

// The drawing the token names and, for a selection, its one selected object (else 0).
CDrawContents* DrawingOf(const TValue* token, int32_t* single) {
    *single = 0;
    CObject* thing =
        token && TToken::IsToken(token) ? *static_cast<const TToken&>(*token) : nullptr;
    if (CObject::IsA(thing, kCSelectionClassTag)) {
        TValue piece;
        static_cast<CSelection*>(thing)->GetSelectionToken(&piece);
        // A selection that does not come down to one piece is refused with its own status, apart
        // from the one for things that cannot be exported.
        if (!TToken::IsToken(&piece)) ThrowError(kStatusZHQNotOnePiece);
        // `one` refers to the local `piece`, and the part code is read through it, so both are
        // used up before this block ends. Only the index and the owner leave it.
        const auto& one = static_cast<const TToken&>(piece);
        CObject* owner = *one;
        TValue* code = one.PartCode();
        int32_t index = 0;
        int16_t part = 0;
        uint16_t subPart = 0;
        // All parts are required: the piece must belong to a drawing, have a part code that this
        // drawing resolves, and name an object. Index 0 is refused because callers take 0 to mean
        // the whole drawing.
        const bool object =
            CObject::IsA(owner, kCDrawContentsClassTag) && code &&
            static_cast<CDrawContents*>(owner)->ResolvePartCode(code, &index, &part, &subPart) &&
            index > 0;
        if (!object) ThrowError(kStatusNothingExportable);
        *single = index;
        return static_cast<CDrawContents*>(owner);
    }
    if (!CObject::IsA(thing, kCDrawContentsClassTag)) ThrowError(kStatusNothingExportable);
    return static_cast<CDrawContents*>(thing);
}

} // namespace

// The maker is registered first, because its number is needed to attach the registry parameter.
// The two handlers then connect the translate message and the query to this class.
void CZHQDrawExport::RegisterClass() {
    const int32_t maker = RegisterMaker(sClass.tag, &MakeCZHQDrawExport);
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeTranslatorRegistry, 0, 4,
                                   0);
    RegisterMessageMethod(&sClass, kMsgTranslate, &DrawTranslateHandler);
    RegisterMessageMethod(&sClass, kMsgZHQCanWriteHTML, &DrawQueryHandler);
}

uint16_t CZHQDrawExport::SelectedByUser(bool selected, CObject* dialog, uint32_t changedProperty,
                                        const TRecord* record, const TMatchParams*) {
    return SelectWithModeDescription(selected, dialog, changedProperty, record);
}

// Decides from the placement alone. Text flow is declined because boxes at fixed places cannot run
// around anything, and so is any transformation beyond quarter turns.
bool CZHQDrawExport::CanWriteHTML(const TMessage* message) {
    auto* m = const_cast<TMessage*>(message);
    TempRef<TValue> flow(m->LookupElement(kElemZHQTextFlowAddress));
    if (flow) return false;
    TempRef<TValue> matrix(m->LookupElement(kElemZHQTransformation));
    // The type, the pointer and the size are checked before the payload is read as a matrix. An
    // element that fails a check counts as absent and does not lead to a no.
    if (matrix && matrix->Type() == kTMatrixClassTag && matrix->payload &&
        matrix->size >= kMatrixStoredBytes &&
        TSMatrix::FromStored(reinterpret_cast<const void*>(matrix->payload)).complexity >
            kMatrixQuarterTurn)
        return false;
    return true;
}

void CZHQDrawExport::WriteBody(CDrawContents* contents, int32_t single, const TMessage* message,
                               TStream* stream) {
    // Image mode bypasses the builder altogether, along with its filter for a single object and
    // its opacity rules.
    if (Options().exportMode == kZHQModeImages) {
        WriteImageMode(contents, single, stream);
        return;
    }
    TDrawExportArea area;
    area.Read(message);
    // The order of these locals matters: they are destroyed in reverse, so the boxes and their
    // views go before the tokens that the views refer to.
    TPieceTokens tokens;
    TCSSBoxList list;
    TDrawBoxBuilder builder(contents, area, &list, &tokens);
    if (single) {
        // A single object still passes through the filter in Export: a selected object that does
        // not print yields an empty body and no error.
        builder.Export(single);
    } else {
        TDrawObjIterator objects(contents, false);
        while (objects.PlusPlus())
            builder.Export(objects.CurrentIndex());
    }
    WriteBoxes(&list, stream);
}

// Serves two destinations. Into a stream it writes only the boxes and leaves the export's notes
// and output file alone; for a whole page it resets the export, writes the body aside, and then
// puts the page around it.
int32_t CZHQDrawExport::Translate(TMessage* message) {
    TempRef<TValue> flags(message->LookupElement(kElemTranslateFlags));
    // Missing flags count as 0, which means the stream.
    const uint32_t where =
        flags ? static_cast<uint32_t>(flags->GetInt32()) & kTranslateWhereMask : 0;
    TempRef<TValue> token(message->LookupElement(kElemTranslateSourceToken));
    int32_t single = 0;
    CDrawContents* contents = DrawingOf(token.Get(), &single);

    if (where != kTranslateWholePage) {
        TempRef<TValue> target(message->LookupElement(kElemTranslateTargetObject));
        CObject* object =
            target && target->payload ? reinterpret_cast<CObject*>(target->payload) : nullptr;
        if (!CObject::IsA(object, kTStreamClassTag)) ThrowError(kStatusZHQBadOutput);
        // The holder releases its reference on leaving, so one is added straight after. Without it
        // the caller's own reference to the stream would be used up.
        TempRef<TStream> stream(static_cast<TStream*>(object));
        stream->AddRef();
        WriteBody(contents, single, message, stream.Get());
        return 0;
    }

    TempRef<TValue> output(message->LookupElement(kElemTranslateOutput));
    if (!output || output->Type() != kFileSpecValueType || !output->payload)
        ThrowError(kStatusZHQBadOutput);
    // A copy, because PrepareOutputFile may change it to name a page inside a folder; the message
    // keeps the place it was given.
    TFileSpec file = *reinterpret_cast<const TFileSpec*>(output->payload);
    // The reset comes before the body, as building the boxes adds notes. The output file is also
    // made known before WriteBody runs, while the notes are shown only when the page is written.
    ResetExport(message);
    // A folder receives a page named after what is exported.
    const bool isToken = token && TToken::IsToken(token.Get());
    const TValue* part = isToken ? static_cast<const TToken&>(*token.Get()).PartCode() : nullptr;
    CObject* thing = isToken ? *static_cast<const TToken&>(*token.Get()) : nullptr;
    PrepareOutputFile(&file, thing, part);
    SetCurrentOutputFile(file);

    // The body first: a failure leaves no page behind.
    TempRef<TTempStream> body(new TTempStream());
    WriteBody(contents, single, message, body.Get());
    // A page needs a title: the drawing's name, else the file's.
    TempRef<CStr> title(PageTitle(contents, nullptr, file));
    // Only here is the finished body put into a page, so an exception from the builder or from a
    // box has already left this method.
    WriteWholePage(&file, contents->MivoDocument(), title.Get(), body.Get());
    body->Close();
    ShowNotes(true);
    return 0;
}

} // namespace ZHQ
