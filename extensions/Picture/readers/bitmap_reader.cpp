#include "extensions/Picture/readers/bitmap_reader.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/transfer.h"
#include "core/streams/item_stream.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/conversion/conv_process.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "print/postscript/ps_focus_interfaces.h"

#include <new>

TClass CBitmapReader::sClass(kCBitmapReaderClassTag, kCPictReaderClassTag, 0,
                             &CBitmapReader::RegisterClass);

namespace {

// Crop edges at or beyond these cover the whole picture.
constexpr Fixed kCropWhole = 0x7FFF0000;

// a · 65536 / b rounded to nearest; b above 0.
Fixed FixedQuotient(int64_t a, int64_t b) {
    const int64_t n = a * 65536;
    return Fixed(n >= 0 ? (n + b / 2) / b : (n - b / 2) / b);
}

} // namespace

bool IsLabColorSpace(int16_t code) {
    return code == kConvSpaceLab || code == kConvSpaceLabICC || code == kConvSpaceLabCIE ||
           code == kConvSpaceLabCIE2;
}

void CBitmapReader::RegisterClass() {
    // Never stored: no fields.
    gClassList->RegisterClass(&sClass, 0, sizeof(CBitmapReader), nullptr);
}

CBitmapReader::CBitmapReader(CBaseTranslators* registry) : CPictReader(registry) {}

CBitmapReader::~CBitmapReader() = default;

void CBitmapReader::ResetFields() {
    width = height = 0;
    pixelType = TPixelType();
    rowSize = 0;
    readLevel = kBitmapReadNothing;
    compression = kBitmapNoCompression;
    colorSpace = 0;
}

TStream* CBitmapReader::CreateTypedStream(uint32_t type, bool anyType) {
    if (auto* transfer = dynamic_cast<CTransfer*>(SourceObject())) {
        CObject* stream = transfer->GetStream(type, 0);
        if (!stream && anyType) stream = transfer->GetStream(0, 0);
        if (stream && !stream->IsA(kTStreamClassTag)) {
            stream->Release();
            return nullptr;
        }
        return static_cast<TStream*>(stream);
    }
    TStream* stream = CPictReader::CreateStream();
    if (stream) stream->SetTextType(type);
    return stream;
}

bool CBitmapReader::HasOpenSource() const {
    return !DataItem().IsEmpty() || SrcFileSpec() || SourceObject();
}

void CBitmapReader::Initialize(const RItem* data, const TFileSpec* file, CTransfer* transfer,
                               const RItem* extra, uint16_t flags, uint16_t options) {
    CPictReader::Initialize(data, file, transfer, extra, flags, options);
    if (extra) heldItem = *extra;
}

void CBitmapReader::Dispose() {
    // A full evaluation is redone on the next need; the header stays known while the source
    // is open.
    if (readLevel > kBitmapReadHeader) readLevel = kBitmapReadHeader;
    if (!HasOpenSource()) {
        heldItem = RItem();
        ResetFields();
    }
    CPictReader::Dispose();
}

void CBitmapReader::EndPrintUse() {
    if (printUses <= 0) return;
    if (--printUses == 0) PrintUseEnded();
}

TBitmapPrintHold::TBitmapPrintHold(CPictReader* r) {
    auto* bitmaps = dynamic_cast<CBitmapReader*>(r);
    if (!bitmaps) return;
    bitmaps->AcquireAccess();
    bitmaps->BeginPrintUse();
    reader = bitmaps;
}

TBitmapPrintHold::~TBitmapPrintHold() {
    if (!reader) return;
    reader->EndPrintUse();
    try {
        reader->ReleaseAccess();
    } catch (CException* e) {
        e->Release(); // the reader closes its source as well as it can
    }
}

bool CBitmapReader::CheckSkills(uint16_t skills, CPictContents*) {
    return (skills & (kPictSkillScreen | kPictSkillRepresent)) != 0;
}

int16_t CBitmapReader::ColorSpace() {
    ReadHeader(kBitmapReadHeader);
    return colorSpace;
}

bool CBitmapReader::Draw(IFocus* focus, TDirectColor* colour, const TRect& destination,
                         const TRect* crop, uint32_t options, CPictView* view,
                         CPictContents* contents) {
    if (!focus) return false;
    if (!focus->IsPrinting())
        return DrawNative(focus, colour, destination, crop, options, view, contents);
    TempRef<Sorvex::IPSFocus> postscript;
    if (postscript.AcquireFrom(focus, Sorvex::IID_IPSFocus)) {
        // Bitmaps reach PostScript output as the reader's own image data. A picture with
        // transparent parts, or one the reader has no PostScript rows for, is drawn as a bitmap
        // instead, which the focus writes (and flattens with the page's other transparent
        // drawing): PostScript images have no alpha.
        // Placing the picture, its dry run and the image that the insertion writes at the
        // close read the picture opened once.
        TBitmapPrintHold hold(this);
        // Read to the level the chains need at once: a header read first would be evaluated
        // again for them.
        ReadHeader(kBitmapReadEvaluated);
        if (!HasTransparency() && CanWritePostScript(focus, colour, options, contents) &&
            PlacePostScript(focus, postscript.Get(), colour, destination, crop, options, contents))
            return true;
        return DrawPrintedBitmap(focus, colour, destination, crop, options, view, contents);
    }
    try {
        return DrawPrintedBitmap(focus, colour, destination, crop, options, view, contents);
    } catch (CException* e) {
        auto* error = dynamic_cast<CErrorException*>(e);
        const bool retry = e->IsA(kCMemoryExceptionClassTag) ||
                           (error && error->ErrorCode() == kStatusConvBadRequest);
        e->Release();
        if (!retry) return false;
    }
    return DrawPrintedBitmap(focus, colour, destination, crop, options, view, contents);
}

bool CBitmapReader::DrawPrintedBitmap(IFocus* focus, TDirectColor* colour, const TRect& destination,
                                      const TRect* crop, uint32_t options, CPictView* view,
                                      CPictContents* contents) {
    // The whole picture is laid so that its cropped part fills the destination, and the
    // destination clips it.
    const TRect whole = crop ? UncroppedFrame(destination, *crop, contents) : destination;
    if (whole == destination)
        return DrawNative(focus, colour, destination, nullptr, options, view, contents);
    focus->SaveState();
    bool drawn = false;
    try {
        TRect clip = destination;
        focus->ClipShape(kClipIntersect, RShape(kShapeRect, &clip, kShapeCopy), 0);
        drawn = DrawNative(focus, colour, whole, nullptr, options, view, contents);
    } catch (...) {
        focus->RestoreState();
        throw;
    }
    focus->RestoreState();
    return drawn;
}

bool CBitmapReader::CanWritePostScript(IFocus* focus, TDirectColor* colour, uint32_t options,
                                       CPictContents* contents) {
    ReadHeader(kBitmapReadEvaluated);
    if (IsLabColorSpace(ColorSpace())) return false;
    try {
        TConvProcess* process =
            CreateConvProcessForPS(focus, colour, options, 0, nullptr, contents);
        if (!process) return false;
        process->Dispose();
        delete process;
    } catch (CException* e) {
        // The picture is then drawn as a bitmap, which reports its own failures.
        if (e->IsA(kCCancelExceptionClassTag)) throw;
        e->Release();
        return false;
    }
    return true;
}

TConvProcess* CBitmapReader::CreateConvProcess(const CPictContents* contents, const TRect* crop,
                                               int8_t extraBits) {
    ReadHeader(kBitmapReadHeader);
    TRect fractions(0, 0, kConvScaleOne, kConvScaleOne);
    if (crop && (crop->left > 0 || crop->top > 0 || crop->right < kCropWhole ||
                 crop->bottom < kCropWhole)) {
        if (!contents) ThrowError(kStatusConvBadRequest);
        TPoint size;
        contents->GetPictureSize(false, &size);
        // A picture without a size cannot be cut into fractions of it.
        if (size.x <= 0 || size.y <= 0) ThrowError(kStatusConvBadRequest);
        fractions = TRect(FixedQuotient(crop->left, size.x), FixedQuotient(crop->top, size.y),
                          FixedQuotient(crop->right, size.x), FixedQuotient(crop->bottom, size.y));
    }
    try {
        return new TConvProcess(width, height, rowSize, pixelType, uint16_t(uint8_t(extraBits)),
                                &fractions);
    } catch (CException* e) {
        if (!e->IsA(kCMemoryExceptionClassTag)) throw;
        e->Release();
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}

uint32_t CBitmapReader::CreateBitmapRep(TConvProcess& process, RItem* out,
                                        TScreenRepDescription* description, const TRect*, CStr*,
                                        CItemContainer* container, CPictContents* contents) {
    const uint16_t savedNotes = Notes();
    TItemStream* destination = nullptr;
    try {
        // The representation keeps the picture's pixels: the description asks for no other
        // resolution.
        (void)description;
        TPoint pictureResolution;
        if (contents) contents->GetPictureResolution(&pictureResolution);
        process.FinishSetup(contents ? &pictureResolution : nullptr, nullptr);
        SetNotes(0);
        // An image without rows gives no representation.
        if (process.DestHeight() == 0 || process.SourceHeight() == 0)
            ThrowError(kStatusConvBadRequest);
        RItem item;
        if (container) {
            item.New(container, 0, 0);
            item.SelectValue(kTIFFRepProperty, kTIFFRepType, true);
            destination = new TItemStream(&item);
        } else {
            destination = new TItemStream();
        }
        destination->SetUrgency(kTIFFRepUrgency);
        process.SetDestStream(destination);
        if (!process.SourceStream()) {
            TStream* rows = SetupUnpacker();
            process.SetSourceStream(rows);
            if (rows) rows->Release();
        }
        process.PrepareConversion();
        process.InitializeBand(nullptr);
        process.DoBitmapConversion();
        if (TStream* source = process.SourceStream()) source->Close();
        if (out) destination->BufferItem(out);
        destination->Close();
    } catch (...) {
        SetNotes(savedNotes);
        process.Dispose();
        process.SetDestStream(nullptr);
        if (destination) destination->Release();
        throw;
    }
    SetNotes(savedNotes);
    process.Dispose();
    process.SetDestStream(nullptr);
    destination->Release();
    return kFileTypeTIFF;
}
