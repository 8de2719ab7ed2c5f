// A small picture reader for the tests and the fuzz target of the reader framework: its data
// are a JPEG or PNG picture, read as a bitmap of the back end; it describes the picture at 72
// dots per inch, draws its bitmap into the frame, and logs the calls the framework makes of it.
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/stream.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/Picture/readers/pict_reader.h"
#include "extensions/Picture/readers/pixel_type.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "pictures/jpeg/jpeg_bitmap.h"
#include "pictures/png/png_bitmap.h"

#include <string>
#include <vector>

class TTestBitmapReader : public CPictReader {
public:
    TTestBitmapReader() = default;

    uint16_t GetInfoFlags() override { return ImportFlag() ? 0x244A : 0x204A; }
    bool IsBitmapReader() const override { return bitmapReader; }
    uint32_t ScreenRepFlavourType() override { return flavour; }

    void GetInfo(CPictContents*, TPictInfoICBase* info) override {
        log.push_back("GetInfo " + std::to_string(info->kind));
        if (info->kind != kPictInfoDescription) return;
        auto* d = static_cast<TPictDescription*>(info);
        if (sizeOverride) {
            d->width = overrideWidth << 16;
            d->height = overrideHeight << 16;
            d->resolution = TPoint(72 << 16, 72 << 16);
            return;
        }
        Sorvex::IBitmap* bitmap = OpenBitmap();
        d->width = bitmap->Width() << 16;
        d->height = bitmap->Height() << 16;
        d->resolution = TPoint(72 << 16, 72 << 16);
        d->type = png ? kPictTypePNG : kPictTypeJPEG;
        d->readerWord = TPixelType{kPixelColor, 0, 8, 24}.Word();
        bitmap->Release();
    }

    bool Draw(IFocus* focus, TDirectColor*, const TRect& frame, const TRect*, uint32_t, CPictView*,
              CPictContents*) override {
        drawnFrames.push_back(frame);
        if (sizeOverride) {
            // Opaque everywhere but in the last pixel, when asked.
            if (allButLastPixel) {
                const TRect rows(frame.left, frame.top, frame.right, frame.bottom - 0x10000);
                const TRect last(frame.left, frame.bottom - 0x10000, frame.right - 0x10000,
                                 frame.bottom);
                for (const TRect& area : {rows, last}) {
                    RShape shape(kShapeRect, const_cast<TRect*>(&area), kShapeCopy);
                    shape.SetFill(kFillPaint);
                    focus->DrawShape(shape);
                }
            }
            return drawAnswer;
        }
        // The picture's bitmap stretched into the frame.
        Sorvex::IBitmap* bitmap = OpenBitmap();
        RShape shape(bitmap, frame);
        bitmap->Release();
        focus->DrawShape(shape);
        return drawAnswer;
    }

    void ImportRest(CPictContents*) override { log.push_back("ImportRest"); }
    void ImportDone(CPictContents* contents) override {
        log.push_back("ImportDone");
        CPictReader::ImportDone(contents);
    }
    TCubics* ReadClipPath() override {
        ++clipReads;
        return nullptr;
    }
    void Dispose() override {
        ++disposals;
        disposedWithReferences = RefCount();
        CPictReader::Dispose();
    }

    // The picture's bitmap over a new stream of the data, with a reference; throws what the
    // bitmap throws.
    Sorvex::IBitmap* OpenBitmap() {
        TTempPRStream data(this);
        uint8_t first = 0;
        data.Stream()->SetPos(0);
        data.Stream()->ReadMax(1, &first);
        data.Stream()->SetPos(0);
        png = first == 0x89;
        if (png) return new Sorvex::XPNGBitmap(data.Stream(), nullptr, 0);
        return new Sorvex::XJPEGBitmap(data.Stream(), nullptr, 0);
    }

    bool bitmapReader = true;
    bool drawAnswer = true;
    uint32_t flavour = 0;
    bool png = false;
    bool sizeOverride = false;
    bool allButLastPixel = false;
    int32_t overrideWidth = 0;
    int32_t overrideHeight = 0;
    int clipReads = 0;
    int disposals = 0;
    int32_t disposedWithReferences = 0;
    std::vector<std::string> log;
    std::vector<TRect> drawnFrames;
};
