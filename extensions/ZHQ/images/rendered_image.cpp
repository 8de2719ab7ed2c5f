/*
 * Draws a view once into an offscreen bitmap, finds out whether any pixel is translucent, saves
 * the picture as JPEG or PNG and writes the CSS or img markup that shows it. Work is done on
 * demand: Render fills the world, Scan settles the transparency state, WriteFile uses both, and
 * the markup methods call it when no file exists yet. A transparent picture is shown as the
 * background of an element with a registered id, with a spacer file as the img source. World,
 * state, file name and id are kept between calls, so later uses share one file.
 */
#include "extensions/ZHQ/images/rendered_image.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "draw/drawings/draw_view.h"
#include "extensions/ZHQ/elements/markup_entries.h"
#include "extensions/ZHQ/writer/css_registries.h"
#include "extensions/ZHQ/writer/css_words.h"
#include "extensions/ZHQ/writer/html_translator.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/gdiplus/offscreen_service.h"
#include "graphics/gdiplus/offscreen_world.h"
#include "graphics/values/colour.h"
#include "graphics/writers/offscreen_writer.h"
#include "host/graphics/graphics_bitmap.h"
#include "host/graphics/pixel_format.h"
#include "transfer/files/file_spec.h"

#include <algorithm>
#include <cstring>

using Sorvex::IOffscreenWorld;

namespace {

// The world's layout: four components of 8 bits with premultiplied alpha.
constexpr int32_t kWorldComponents = 4;
constexpr int32_t kWorldBitsPerComponent = 8;
constexpr int32_t kWorldAlphaPremultiplied = 8;
// What the focus of a rendering is set to.
constexpr uint32_t kRenderFocusFlags = 0xB10;
constexpr uint32_t kTypeColorManagementMode = 0x234800;
constexpr uintptr_t kColorManagementMode = 3;

// Entries of the CSS word list the images write.
constexpr int32_t kCssUrl = 81;
constexpr int32_t kCssAlignTop = 98;
constexpr int32_t kCssAlignMiddle = 99;
constexpr int32_t kCssAlignBottom = 93;
constexpr int32_t kCssAlignBaseline = 96;

// Spreads 8 bits over 16 so that both ends fit: 0xFF becomes 0xFFFF and 0x80 becomes 0x8080. The
// mask lets callers pass a colour that is merely shifted.
constexpr uint16_t Widen(uint32_t byte) {
    return static_cast<uint16_t>((byte & 0xFF) * 257);
}

} // namespace

// The background holds alpha in its top byte, then red, green and blue, so a plain comparison is
// enough to test for full opacity. An opaque background settles the state at once, and Scan never
// has to draw for it.
TCSSRenderedImage::TCSSRenderedImage(CView* view, const TPixelRect& rect, uint32_t background,
                                     const TSMatrix* transformation)
    : view(view), rect(rect), transformation(transformation ? *transformation : TSMatrix()),
      red(Widen(background >> 16)), green(Widen(background >> 8)), blue(Widen(background)),
      alpha(Widen(background >> 24)), opaqueBackground(background >= kWebColorOpaque),
      state(opaqueBackground ? kImageOpaque : kImageTransparencyUnknown) {
    // The reference taken here is given back in the destructor. A null view is allowed and leaves
    // the picture as plain background.
    if (view) view->AddRef();
}

TCSSRenderedImage::~TCSSRenderedImage() {
    if (world) world->Release();
    if (view) view->Release();
}

int32_t TCSSRenderedImage::Release() {
    if (--refCount == 0) {
        delete this;
        // The object is gone after the delete, so refCount can't be read for the answer.
        return 0;
    }
    return refCount;
}

// The caller owns the returned reference. Failure is thrown, so the result is never null.
IOffscreenWorld* TCSSRenderedImage::MakeWorld(int32_t width, int32_t height) const {
    TempRef<Sorvex::IOffscreenService> service;
    service.Attach(Sorvex::AcquireOffscreenService());
    if (!service) ThrowError(kStatusZHQNoOffscreenService);
    const TDirectColor colour(kColorRGB, red, green, blue);
    IOffscreenWorld* made = static_cast<IOffscreenWorld*>(service->AcquireWorld(
        width, height, kWorldComponents, kWorldBitsPerComponent, kWorldAlphaPremultiplied, &colour,
        static_cast<float>(alpha) / 65535.0f, Sorvex::kIID_IOffscreenWorld));
    if (!made) ThrowMissingInterface(Sorvex::kIID_IOffscreenWorld);
    return made;
}

void TCSSRenderedImage::Render() {
    // Draws only once. A rectangle less than a pixel wide or high gets no world, which is why
    // callers test world after this call.
    if (world || rect.Width() < 1 || rect.Height() < 1) return;
    TempRef<IOffscreenWorld> made;
    made.Attach(MakeWorld(rect.Width(), rect.Height()));
    if (view) {
        // The view draws in page coordinates.
        made->SetOrigin(rect.left, rect.top);
        TempRef<IFocus> focus;
        focus.Attach(made->AcquireFocus(nullptr));
        if (!focus) ThrowError(kStatusMissing);
        focus->SetFlags(kRenderFocusFlags, true);
        // A complexity of 0 leaves nothing to concatenate.
        if (transformation.complexity > 0) focus->ConcatMatrix(transformation);
        focus->SetAntialiasing(true);
        TempRef<Sorvex::IFocusColorManagement> management;
        // Colour management is optional: a focus without this interface draws all the same.
        if (management.AcquireFrom(focus.Get(), Sorvex::kIID_IFocusColorManagement)) {
            TValue mode(kTypeColorManagementMode, kColorManagementMode);
            management->SetProfile(&mode);
        }
        view->Display(focus.Get(), 0);
    }
    // Stored only after drawing has succeeded; if Display throws, made releases the bitmap and
    // world stays null.
    world = made.Forget();
}

void TCSSRenderedImage::Scan() {
    if (state != kImageTransparencyUnknown) return;
    // Opaque holds until one pixel refutes it, and also for an empty rectangle, where there is
    // nothing to scan.
    state = kImageOpaque;
    if (opaqueBackground) return;
    Render();
    if (!world) return;
    TempRef<Sorvex::IOffscreenIterator> pixels;
    pixels.Attach(world->AcquireIterator());
    if (!pixels) ThrowError(kStatusMissing);
    // The iterator answers false with the last pixel, which counts too.
    for (bool more = true; more;) {
        // Preset to opaque, so a call that fills in no pixel does not count as transparency.
        uint32_t pixel = kWebColorOpaque;
        more = pixels->NextPixel(&pixel);
        // A single pixel with alpha 0xFE is enough, and the scan ends there.
        if ((pixel & kWebColorAlphaMask) != kWebColorOpaque) {
            state = kImageTransparent;
            return;
        }
    }
}

bool TCSSRenderedImage::IsOpaque() {
    Scan();
    return state != kImageTransparent;
}

// Answers 1 whatever the scan finds; its effect is that drawing and scanning are done by the time
// it returns.
int32_t TCSSRenderedImage::ProgressProbe() {
    Scan();
    return 1;
}

// Needs a world, which WriteFile checks first. Only the bitmap grows: a side that is long enough
// keeps its length, and rect is unchanged, so the img element still gives the picture's own size.
void TCSSRenderedImage::WidenWorld() {
    const int32_t width = world->Width();
    const int32_t height = world->Height();
    TempRef<IOffscreenWorld> wider;
    wider.Attach(MakeWorld(std::max(width, kRenderedPNGMinimumSide),
                           std::max(height, kRenderedPNGMinimumSide)));
    // The picture goes into the top left corner as it is: drawn over the new world's background
    // it would take that translucent background a second time.
    TempRef<Sorvex::Win::IGDIPlusBitmapAccess> from;
    TempRef<Sorvex::Win::IGDIPlusBitmapAccess> into;
    if (!from.AcquireFrom(world, Sorvex::Win::IID_IGDIPlusBitmapAccess) ||
        !into.AcquireFrom(wider.Get(), Sorvex::Win::IID_IGDIPlusBitmapAccess))
        ThrowMissingInterface(Sorvex::Win::IID_IGDIPlusBitmapAccess);
    HostGraphics::TBitmap* source = from->Bitmap(nullptr);
    HostGraphics::TBitmap* target = into->Bitmap(nullptr);
    if (!source || !target) ThrowError(kStatusMissing);
    // With equal formats the rows are copied as raw bytes, only as many as the old width takes;
    // the rest of each wider row keeps the new background. Otherwise each pixel passes through a
    // 32-bit colour.
    if (source->Format() == target->Format()) {
        const size_t rowBytes =
            HostGraphics::RowBytes(source->Format(), static_cast<uint32_t>(width));
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(target->Row(static_cast<uint32_t>(y)),
                        source->Row(static_cast<uint32_t>(y)), rowBytes);
    } else {
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                uint32_t pixel = 0;
                source->GetPixel(x, y, &pixel);
                target->SetPixel(x, y, pixel);
            }
        }
    }
    // The old world is let go only after its pixels have been copied, since source belongs to it.
    world->Release();
    world = wider.Forget();
}

void TCSSRenderedImage::WriteFile() {
    // Called in its own right because Scan returns without drawing when the state is already
    // settled, as it is for an opaque background or after TransparentId.
    Render();
    Scan();
    const bool png = state == kImageTransparent;
    TFileSpec file;
    CHTMLTranslator::NewImageFileSpec(&file, png ? kZHQFileTypePNG : kZHQFileTypeJPEG,
                                      png ? "png" : "jpg");
    TempRef<TStream> stream;
    stream.Attach(file.Create(true, kZHQCreatePermission));
    if (!stream) ThrowError(kStatusMissing);
    try {
        if (png && world &&
            (world->Width() < kRenderedPNGMinimumSide || world->Height() < kRenderedPNGMinimumSide))
            WidenWorld();
        if (world) {
            TRecord options(0);
            // The quality option goes with JPEG only; PNG is written with an empty record.
            if (!png) {
                TValue quality(kTypeInt32, static_cast<uintptr_t>(kRenderedJPEGQuality));
                options.AddElement(Sorvex::kOptionJPEGQuality, &quality, true);
            }
            world->Write(stream.Get(), png ? Sorvex::kPictureFormatPNG : Sorvex::kPictureFormatJPEG,
                         options);
        }
    } catch (...) {
        // Closes the stream before the error travels on. A CException from Close is released and
        // dropped, so that the final throw passes on the first error.
        try {
            stream->Close();
        } catch (CException* e) {
            e->Release();
        }
        throw;
    }
    TempRef<CStr> name(new CStr(u""));
    file.FileName(name.Get());
    fileName = name->ToUTF8();
    fileWritten = true;
    stream->Close();
}

void TCSSRenderedImage::WriteBackground(TStream* stream) {
    // The file is written at first use, and later calls reuse its name.
    if (!fileWritten) WriteFile();
    if (fileName.empty()) return;
    CHTMLTranslator::WriteText(stream,
                               CSSWord(kCssBackgroundImage) + CSSWord(kCssUrl) + "(" +
                                   CHTMLTranslator::EscapeAttribute(fileName) + ")" +
                                   CSSWord(kCssEnd),
                               false);
}

std::string TCSSRenderedImage::TransparentId() {
    if (!idMade) {
        // Forces PNG whatever the pixels say, and writes the file even if one exists, since that
        // one may be a JPEG. From then on fileName names the PNG, while idMade keeps this from
        // happening twice.
        state = kImageTransparent;
        WriteFile();
        THTMLClassRegistries::RegisterBackgroundImage(fileName, &id);
        idMade = true;
    }
    return id;
}

void TCSSRenderedImage::WriteImgElement(TStream* stream, int32_t alignment,
                                        const THTMLBorder* border) {
    std::string source;
    std::string elementId;
    // IsOpaque may draw and scan here. An opaque picture is the img source itself; otherwise the
    // spacer takes that place and the id ties the element to its background picture.
    if (IsOpaque()) {
        if (!fileWritten) WriteFile();
        source = fileName;
    } else {
        elementId = TransparentId();
        CHTMLTranslator::WriteSpacerFile();
        source = CHTMLTranslator::FileName(kFileSpacer);
    }
    std::string text =
        CHTMLTranslator::Markup(kMarkupTagOpen) + CHTMLTranslator::Markup(kMarkupImage) +
        CHTMLTranslator::Markup(kMarkupSource) + CHTMLTranslator::EscapeAttribute(source) + "\"" +
        CHTMLTranslator::Markup(kMarkupWidth) + std::to_string(rect.Width()) + "\"" +
        CHTMLTranslator::Markup(kMarkupHeight) + std::to_string(rect.Height()) + "\"";
    if (!elementId.empty())
        text +=
            CHTMLTranslator::Markup(kMarkupId) + CHTMLTranslator::EscapeAttribute(elementId) + "\"";
    // Alignment and border share one style attribute: whichever comes first opens it, and the flag
    // makes sure that it is closed once.
    bool style = false;
    if (alignment != kImgAlignNone) {
        // An alignment other than top, middle or bottom falls through to the baseline.
        const int32_t word = alignment == kImgAlignTop      ? kCssAlignTop
                             : alignment == kImgAlignMiddle ? kCssAlignMiddle
                             : alignment == kImgAlignBottom ? kCssAlignBottom
                                                            : kCssAlignBaseline;
        text += CHTMLTranslator::Markup(kMarkupStyle) + CSSWord(kCssVerticalShift) + CSSWord(word) +
                CSSWord(kCssEnd);
        style = true;
    }
    // A border without width or with an alpha of 0 would not show and is left out.
    if (border && border->width != 0 && (border->color & kWebColorAlphaMask) != 0) {
        if (!style) text += CHTMLTranslator::Markup(kMarkupStyle);
        style = true;
        text += CSSWord(kCssTd1) + BorderDeclaration(*border);
    }
    if (style) text += "\"";
    text += CHTMLTranslator::Markup(kMarkupTagClose);
    CHTMLTranslator::WriteText(stream, text, true);
}
