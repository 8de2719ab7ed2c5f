// The CSS boxes of an exported drawing: every drawing object becomes one or more absolutely
// placed div elements (colour boxes, rendered images, border strips, boxes that hold a
// component written by that component's own exporter). A box knows its pixel rectangle and
// writes its opening tag with an inline style, what it holds and its end tag. The builder
// appends boxes to a `TCSSBoxList` in the order they are to be written.
//
// Boxes are reference counted on their own (1 after construction) and are not `CObject`s.
// Rectangles come from outside data (drawing records, translate messages) and are taken as
// they are; the dash lengths are copied and a pattern that cannot advance adds its strip whole.
#pragma once

#include "core/kernel/value.h"
#include "extensions/ZHQ/elements/translate_elements.h"
#include "extensions/ZHQ/regions/pixel_rect.h"
#include "graphics/values/matrix.h"
#include "storage/item_addresses/address.h"

#include <cstdint>
#include <string>
#include <vector>

class CDrawView;
class TCSSRenderedImage;
class TMessage;
class TStream;

// Rectangles and points of those elements: four 16-bit values right, bottom, left, top, and two
// 16-bit values x, y.
constexpr uint32_t kTypeZHQ2DRange = 0x1659040;
constexpr int16_t kZHQ2DRangeBytes = 8;
constexpr uint32_t kTypeZHQ2DCoords = 0x1658040;
constexpr int16_t kZHQ2DCoordsBytes = 4;

// Alignments the component's exporter reports (0: none).
constexpr int32_t kZHQAlignNone = 0;

class TCSSBox {
public:
    explicit TCSSBox(const TPixelRect& rect) : rect(rect) {}
    TCSSBox(const TCSSBox&) = delete;
    TCSSBox& operator=(const TCSSBox&) = delete;

    int32_t AddRef() { return ++refCount; }
    // The last release destroys the box.
    int32_t Release();

    virtual void Write(TStream* stream);
    // The opening tag without a line end; `bordered` for a bordered box and its fill.
    virtual void WriteOpen(TStream* stream, bool bordered);
    virtual int32_t ProgressWeight();
    virtual void WriteClose(TStream* stream);

    const TPixelRect& Rect() const { return rect; }

protected:
    virtual ~TCSSBox() = default;
    // The opening tag up to the box's own declarations: the div with its id (when not empty)
    // and the placement; then the end of the style attribute and of the tag.
    void WriteOpenStart(TStream* stream, bool bordered, const std::string& id) const;
    static void WriteOpenEnd(TStream* stream);

    TPixelRect rect;

private:
    int32_t refCount = 1;
};

class TCSSColoredBox : public TCSSBox {
public:
    // 0xAARRGGBB.
    TCSSColoredBox(const TPixelRect& rect, uint32_t color) : TCSSBox(rect), color(color) {}
    uint32_t Color() const { return color; }

protected:
    uint32_t color;
};

// An opaque colour, or colour 0 for no background.
class TCSSFlatColorBox : public TCSSColoredBox {
public:
    using TCSSColoredBox::TCSSColoredBox;
    void WriteOpen(TStream* stream, bool bordered) override;
};

// A colour whose alpha lies in 1..254: shown by the id of its colour image.
class TCSSSemiTransparentColor : public TCSSColoredBox {
public:
    using TCSSColoredBox::TCSSColoredBox;
    void WriteOpen(TStream* stream, bool bordered) override;
};

// Alpha 0: a flat box without colour; alpha 255: a flat box of the colour; else translucent.
TCSSBox* MakeColorBox(const TPixelRect& rect, uint32_t color);

// What the view draws over the image rectangle, rendered once for the box's life.
class TCSSImageBox : public TCSSBox {
public:
    // A null transformation is the identity.
    TCSSImageBox(const TPixelRect& rect, const TPixelRect& imageRect, CDrawView* view,
                 const TSMatrix* transformation);
    void WriteOpen(TStream* stream, bool bordered) override;
    int32_t ProgressWeight() override;
    TCSSRenderedImage* Image() const { return image; }

protected:
    ~TCSSImageBox() override;

private:
    TCSSRenderedImage* image;
};

// A container whose component its own exporter writes into the box.
class TCSSContainerBox : public TCSSBox {
public:
    // Null address, second address or text offset: none. `translator` is the exporter's index
    // in the program's translator list.
    TCSSContainerBox(const TPixelRect& rect, const TPixelRect& content, int32_t translator,
                     const TValue* token, const TAddress* address, const TSMatrix& transformation,
                     int32_t horizontal, int32_t vertical, const TAddress* secondAddress,
                     const TIntPoint* textOffset);
    void Write(TStream* stream) override;
    // The exporter's answer to the weight query, 1 when it gives none; a failure is thrown.
    int32_t ProgressWeight() override;

protected:
    // The translate message with the page's stream, sent to the exporter.
    void WriteComponent(TStream* stream);
    void Send(TMessage* message) const;

    int32_t translator;
    TValue token;
    TAddress address;
    int16_t contentX;
    int16_t contentY;
    TSMatrix transformation;
    int32_t horizontal;
    int32_t vertical;
    TAddress secondAddress;
    int16_t textX = 0;
    int16_t textY = 0;
};

// A container in a shape HTML cannot draw: the shape is the box's background image.
class TCSSIrregularContainerBox : public TCSSContainerBox {
public:
    TCSSIrregularContainerBox(const TPixelRect& rect, const TPixelRect& content, int32_t translator,
                              const TValue* token, const TAddress* address,
                              const TSMatrix& transformation, const TSMatrix& shapeTransformation,
                              int32_t horizontal, int32_t vertical, CDrawView* shapeView,
                              const TPixelRect& imageRect, const TAddress* secondAddress,
                              const TIntPoint* textOffset, double opacity);
    void WriteOpen(TStream* stream, bool bordered) override;
    void WriteClose(TStream* stream) override;

protected:
    ~TCSSIrregularContainerBox() override;

private:
    CDrawView* shapeView;
    TPixelRect imageRect;
    TSMatrix shapeTransformation;
    double opacity;
};

// A rectangle with a fill and a border of strips (dashed when the line is).
class TCSSBoxWithBorders : public TCSSBox {
public:
    // `rect` is the border's outer edge, `inner` its inner edge; null image rectangle or fill
    // transformation: none, the identity. The dash lengths (dashCount of each) are copied; a
    // null vertical list uses the horizontal one.
    TCSSBoxWithBorders(const TPixelRect& rect, const TPixelRect& fill, const TPixelRect& inner,
                       uint32_t borderColor, uint32_t fillColor, CDrawView* fillView,
                       const TPixelRect* imageRect, const TSMatrix* fillTransformation,
                       const int16_t* horizontalDashes, const int16_t* verticalDashes,
                       int32_t dashCount, double opacity);
    void Write(TStream* stream) override;
    void WriteOpen(TStream* stream, bool bordered) override;
    // What the box holds inside its fill; nothing here.
    virtual void WriteContents(TStream* stream);

protected:
    ~TCSSBoxWithBorders() override;
    // The strips between the outer and the inner edge, relative to the box, in region order.
    std::vector<TPixelRect> BorderStrips() const;

    TPixelRect fill;
    TPixelRect inner;
    uint32_t fillColor;
    CDrawView* fillView;
    TPixelRect imageRect;
    TSMatrix fillTransformation;
    uint32_t borderColor;
    std::vector<int32_t> horizontalDashes;
    std::vector<int32_t> verticalDashes;
    double opacity;

    friend class TCSSBoxesTestAccess;
};

// A bordered rectangle whose fill holds a container.
class TCSSRectContainerBox : public TCSSBoxWithBorders {
public:
    TCSSRectContainerBox(const TPixelRect& rect, const TPixelRect& fill, const TPixelRect& inner,
                         uint32_t borderColor, uint32_t fillColor, CDrawView* fillView,
                         const TPixelRect* imageRect, const TSMatrix* fillTransformation,
                         const int16_t* horizontalDashes, const int16_t* verticalDashes,
                         int32_t dashCount, int32_t translator, const TValue* token,
                         const TAddress* address, const TSMatrix& transformation,
                         int32_t horizontal, int32_t vertical, const TAddress* secondAddress,
                         double opacity);
    int32_t ProgressWeight() override;
    void WriteContents(TStream* stream) override;

protected:
    ~TCSSRectContainerBox() override;

private:
    TCSSContainerBox* container;
};

// The boxes of one run in writing order; the list holds one reference of each.
class TCSSBoxList {
public:
    TCSSBoxList() = default;
    TCSSBoxList(const TCSSBoxList&) = delete;
    TCSSBoxList& operator=(const TCSSBoxList&) = delete;
    ~TCSSBoxList() { Clear(); }

    // Takes a reference.
    void Append(TCSSBox* box);
    void Clear();
    int32_t Count() const { return static_cast<int32_t>(boxes.size()); }
    TCSSBox* At(int32_t index) const { return boxes[static_cast<size_t>(index)]; }
    // The sum of the weights (every image rendered on the way).
    int64_t TotalWeight() const;

private:
    std::vector<TCSSBox*> boxes;
};
