// TBitmapPSInsertion: a bitmap picture's place in PostScript output. A bitmap reader drawing on
// a PostScript focus records one of these instead of drawing; when the print job writes the
// page, the insertion asks the picture's reader to write its image there. It holds what the
// image needs until then: the picture (with a reference), where it goes, its colour, its crop
// and the separation it prints on.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "extensions/Picture/conversion/conv_process.h"
#include "extensions/Picture/conversion/pict_export.h"
#include "graphics/values/colour.h"
#include "print/postscript/ps_insertion.h"

#include <cstdint>
#include <memory>

class CPictContents;
class CPictReader;
class TBitmapPrintHold;
class IFocus;

// The kind of the task text an insertion tells its notifier.
constexpr uint32_t kBitmapInsertionTaskKind = 514055;

class VL_PICT_EXPORT TBitmapPSInsertion final : public TPSInsertion {
public:
    TBitmapPSInsertion(CPictContents* contents, const TRect& destination,
                       const TDirectColor* colour, const TRect* crop, uint32_t options,
                       int16_t plate, bool separation);
    // Keeps the reader that placed the picture in print use until the insertion goes, so that
    // writing the image reads the picture that placing it opened.
    void HoldReader(CPictReader* reader);
    ~TBitmapPSInsertion() override;

    // Writes the image through the reader of the picture's source, else through the reader of
    // its first screen representation.
    void SendInsertion(Sorvex::IPSFocus* focus, TPSInsertionNotifier* notifier) override;
    // Whether the picture is transparent, and the destination rectangle it is placed in; false when
    // no reader of the picture is found.
    bool HasGraphicalOutput(bool* transparent, ::TRect* bounds) const override;

    CPictContents* Contents() const { return contents; }
    const TRect& Destination() const { return destination; }
    uint32_t Options() const { return options; }
    int16_t Plate() const { return plate; }
    bool Separation() const { return separation != 0; }

private:
    // The reader that writes the image, with access for the caller: the one that placed the
    // picture, else the picture's; null when none is found.
    CPictReader* AcquireReader() const;

    CPictContents* contents; // a reference
    TRect destination;
    TDirectColor colour;
    bool hasColour = false;
    TRect crop;
    bool hasCrop = false;
    uint32_t options;
    int16_t plate;
    uint8_t separation;
    std::unique_ptr<TBitmapPrintHold> placedBy;
};

// The record of the stage that writes an image's rows to the focus: binary rows as they are, or
// each byte as two hexadecimal digits in lines of 96 digits that go on across rows and bands.
// It writes no more than `rowsLeft` rows of `rowBytes` bytes, the data the image announced.
struct VL_PICT_EXPORT TSendToFocusInfo final : TBitmapConvProcInfo {
    TSendToFocusInfo(IFocus* focus, bool hex, int32_t rowBytes, int32_t rows);
    IFocus* focus;
    bool hex;
    int32_t rowBytes;
    int32_t rowsLeft;
    // The digits written on the current line.
    int32_t column = 0;
};

VL_PICT_EXPORT int32_t SendToFocus(int message, TBitmapConvProcInfo* info, TConvProcess* process);
