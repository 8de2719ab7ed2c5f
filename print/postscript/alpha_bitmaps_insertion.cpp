/*
 * Writes flattened pictures into the PostScript output, each as encoded rows together with the
 * code that reads and paints them. AddBitmap collects the bitmaps and holds their streams, and
 * SendInsertion writes them in the order they were added. For each one the PostScript code reads
 * all rows into strings, defines a procedure that hands them out one by one, and then paints the
 * image, directly or through a 1-bit mask. The sizes written into that code have to agree with how
 * the streams were encoded. A second, small insertion writes only a conditional line naming a
 * transparency layer.
 */
#include "print/postscript/alpha_bitmaps_insertion.h"

#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "print/postscript/ps_focus_interfaces.h"

#include <vector>

namespace Sorvex {

namespace {

// The task text of the bitmaps (the program's list of print texts).
constexpr int16_t kPrintTextsList = 700;
constexpr int32_t kEncodingTransparencyText = 110;
constexpr uint32_t kTaskKindAlphaBitmaps = 0x7D807;
// Encoded data is copied to the output in pieces of at most this many bytes.
constexpr int32_t kCopyPiece = 65536;

void CopyStream(IPSFocus* out, TStream* data) {
    if (!data) return;
    // Writing the stream or an earlier copy may have left the position at the end, so reading
    // starts over; this also lets an insertion be sent more than once.
    data->SetPos(0);
    std::vector<char> piece(kCopyPiece);
    for (;;) {
        const int32_t n = data->ReadMax(kCopyPiece, piece.data());
        // A stream of 150000 bytes goes out as 65536, 65536 and 18928 bytes, and the next read
        // ends the loop.
        if (n <= 0) break;
        out->WriteBytes(piece.data(), n);
    }
}

Fixed Whole(int32_t points) {
    // The shift is done unsigned because shifting a negative number left is not defined in older
    // C++ standards. -3 becomes 0xFFFD0000, which is -3.0. The value must fit in 16 signed bits.
    return static_cast<Fixed>(static_cast<uint32_t>(points) << 16);
}

void WriteColourSpace(IPSFocus* out, int32_t planes) {
    if (planes == 1) out->WriteText("  /DeviceGray setcolorspace\n");
    if (planes == 3) out->WriteText("  /DeviceRGB setcolorspace\n");
    if (planes == 4) out->WriteText("  /DeviceCMYK setcolorspace\n");
}

// Leaves the dictionary open, so that the caller can add entries before closing it and naming the
// operator.
void WriteImageDictionary(IPSFocus* out, const TAlphaBitmap& b) {
    // One row counter per plane, used by picdata. They are reset with each dictionary because a
    // pattern's PaintProc may run more than once, and every run has to start at row 0.
    out->WriteText("  /line [ 0 0 0 0 ] def\n");
    out->WriteText("  <<\n");
    out->WriteText("   /ImageType 1\n");
    out->WriteFormatted("   /Height ^0\n", kPSArgInt, b.height, 0u);
    out->WriteFormatted("   /Width ^0\n", kPSArgInt, b.width, 0u);
    // Maps the unit square onto width by height samples with row 0 at y = 0, which is the
    // rectangle's top once SendInsertion has scaled.
    out->WriteFormatted("   /ImageMatrix [^0 0 0 ^1 0 0]\n", kPSArgInt, b.width, kPSArgInt,
                        b.height, 0u);
    out->WriteText("   /BitsPerComponent 8\n");
    if (b.planes == 1) {
        out->WriteText("   /MultipleDataSources false\n");
        out->WriteText("   /Decode [0 1]\n");
        out->WriteText("   /DataSource {0 picdata}\n");
    } else if (b.planes == 3) {
        // Each source pushes its plane number, and picdata replaces it with that plane's next row.
        out->WriteText("   /MultipleDataSources true\n");
        out->WriteText("   /Decode [0 1 0 1 0 1]\n");
        out->WriteText("   /DataSource [{0 picdata} {1 picdata} {2 picdata}]\n");
    } else {
        out->WriteText("   /MultipleDataSources true\n");
        out->WriteText("   /Decode [0 1 0 1 0 1 0 1]\n");
        out->WriteText("   /DataSource [{0 picdata} {1 picdata} {2 picdata} {3 picdata}]\n");
    }
}

} // namespace

// Counts the decimal digits by dividing: 105 goes to 10 and then 1, which makes three. Layers 0 to
// 9 have one digit. A minus sign is not counted, so the number must not be negative.
int32_t TransparencyLayerMarkerLength(int32_t layer) {
    int32_t digits = 1;
    for (int32_t v = layer; v >= 10; v /= 10)
        ++digits;
    return static_cast<int32_t>(sizeof kTransparencyLayerMarker - 1) + digits;
}

void XCondLoadTransparencyLayerInsertion::SendInsertion(IPSFocus* out, IPSInsertionNotifier*) {
    if (!out) ThrowError(kStatusMissing);
    // The marker and its length are both made from layerNumber, so that they agree. When forced, a
    // plain false stands in place of useTransparency.
    out->WriteFormatted(forced ? "(%transparencyLayer^0) ^1 false condLoadNew\n"
                               : "(%transparencyLayer^0) ^1 useTransparency condLoadNew\n",
                        kPSArgInt, layerNumber, kPSArgInt,
                        TransparencyLayerMarkerLength(layerNumber), 0u);
}

XAlphaBitmapsInsertion::XAlphaBitmapsInsertion(bool suppressible, const TSMatrix& ctm,
                                               int32_t separation, bool withMask)
    : suppressible(suppressible), ctm(ctm), separation(separation), withMask(withMask) {}

// Gives back the references taken in AddBitmap.
XAlphaBitmapsInsertion::~XAlphaBitmapsInsertion() {
    for (TAlphaBitmap& b : bitmaps) {
        if (b.imageData) b.imageData->Release();
        if (b.maskData) b.maskData->Release();
    }
}

void XAlphaBitmapsInsertion::AddBitmap(const int16_t rect[4], int32_t width, int32_t height,
                                       TStream* imageData, int32_t planes, TStream* maskData,
                                       int32_t maskRowBytes) {
    TAlphaBitmap b;
    b.left = rect[0];
    b.top = rect[1];
    b.right = rect[2];
    b.bottom = rect[3];
    b.width = width;
    b.height = height;
    b.planes = planes;
    b.maskRowBytes = maskRowBytes;
    // Goes into the list with null streams first: if the list cannot grow, no reference has been
    // taken yet, and afterwards the destructor releases what is stored.
    bitmaps.push_back(b);
    if (imageData) imageData->AddRef();
    if (maskData) maskData->AddRef();
    bitmaps.back().imageData = imageData;
    bitmaps.back().maskData = maskData;
}

void XAlphaBitmapsInsertion::SendInsertion(IPSFocus* out, IPSInsertionNotifier* notifier) {
    if (!out) ThrowError(kStatusMissing);
    if (notifier) {
        TempRef<IPSInsertionNotifier> told;
        if (told.AcquireFrom(notifier, IID_IPSInsertionNotifier)) {
            CStr text;
            ResGetString(kPrintTextsList, kEncodingTransparencyText, &text, nullptr);
            told->SetTaskText(text, kTaskKindAlphaBitmaps, this, out);
        }
    }
    // 24 is the length of the marker with its per cent sign. The last line of the output repeats
    // the marker, so both spellings and the number must change together.
    if (suppressible)
        out->WriteText("(%surpressableAlphaBitmap) 24 useTransparency not condLoadNew\n");
    // Undoes the matrix given at construction, because the rectangles are in the space outside it.
    const TSMatrix back = ctm.Invert();
    for (const TAlphaBitmap& b : bitmaps) {
        // Each bitmap sits between save and restore, so its definitions, row strings and matrix
        // changes are gone before the next one starts.
        out->WriteText("save\n");
        if (separation != 0) out->WriteText(kPSPlateBegin);
        out->WriteFixed("[^0 ^1 ^2 ^3 ^4 ^5] concat\n", 6, back.a, back.b, back.c, back.d, back.tx,
                        back.ty);
        if (b.left != 0 || b.top != 0)
            out->WriteFixed("^0 ^1 translate\n", 2, Whole(b.left), Whole(b.top));
        // Makes the rectangle the unit square: left 10, top 20, right 110, bottom 70 give a
        // translation by 10 20 and a scale of 100 50.
        out->WriteFixed("^0 ^1 scale\n", 2, Whole(b.right - b.left), Whole(b.bottom - b.top));
        // The colour rows, plane by plane, read into strings.
        out->WriteFormatted("/picstr [^0 { ^1 array } repeat ] def\n", kPSArgInt, b.planes,
                            kPSArgInt, b.height, 0u);
        // The outer loop runs over rows and the inner one over planes. With 3 planes and 2 rows
        // the stream must hold row 0 of planes 0, 1 and 2, then row 1 of planes 0, 1 and 2.
        out->WriteFormatted("0 1 ^0\n", kPSArgInt, b.height - 1, 0u);
        out->WriteText("{\n");
        out->WriteText(" /strix exch def\n");
        out->WriteFormatted(" 0 1 ^0\n", kPSArgInt, b.planes - 1, 0u);
        out->WriteText(" {\n");
        out->WriteText("  /plane exch def\n");
        out->WriteText("  picstr plane get strix\n");
        // Every row opens new filters on the program file itself, so each must be a block encoded
        // on its own that decodes to `width` bytes.
        out->WriteText("currentfile ");
        out->WriteText("/ASCII85Decode filter ");
        out->WriteText("/RunLengthDecode filter ");
        out->WriteFormatted("^0 string readstring pop\n", kPSArgInt, b.width, 0u);
        out->WriteText("  put\n");
        out->WriteText(" } for\n");
        out->WriteText("} for\n");
        // The loop runs as soon as its closing token is read and takes its data from the file
        // right behind it, so nothing may be written in between.
        CopyStream(out, b.imageData);
        out->WriteText("/picdata\n");
        out->WriteText("{\n");
        // Finds the row at the plane's counter, then raises that counter. With line at [0 2 0 0],
        // the call 1 picdata leaves row 2 of plane 1 on the stack and line at [0 3 0 0].
        out->WriteText(" picstr 1 index get line 2 index get get\n");
        out->WriteText(" exch line exch 2 copy get 1 add put\n");
        out->WriteText("} bd\n");
        if (b.maskData) {
            out->WriteFormatted("/maskstr ^0 array def\n", kPSArgInt, b.height, 0u);
            out->WriteFormatted("0 1 ^0\n", kPSArgInt, b.height - 1, 0u);
            out->WriteText("{\n");
            out->WriteText(" maskstr exch\n");
            out->WriteText("currentfile ");
            out->WriteText("/ASCII85Decode filter ");
            out->WriteText("/RunLengthDecode filter ");
            // Mask rows are padded to whole bytes, so a width of 100 needs a maskRowBytes of 13.
            out->WriteFormatted("^0 string readstring pop\n", kPSArgInt, b.maskRowBytes, 0u);
            out->WriteText(" put\n");
            out->WriteText("} for\n");
            CopyStream(out, b.maskData);
            out->WriteText("/maskdata\n");
            out->WriteText("{\n");
            out->WriteText(" maskstr maskline get\n");
            out->WriteText(" /maskline maskline 1 add def\n");
            out->WriteText("} bd\n");
            // The image as the pattern that paints the mask.
            out->WriteText("<<\n");
            out->WriteText(" /PaintType 1\n");
            out->WriteText(" /PatternType 1\n");
            out->WriteText(" /TilingType 3\n");
            // The cell fills the unit square and repeats only every 2 units, so a single copy of
            // the image falls into the picture.
            out->WriteText(" /BBox [0 0 1 1]\n");
            out->WriteText(" /XStep 2\n");
            out->WriteText(" /YStep 2\n");
            out->WriteText(" /PaintProc\n");
            out->WriteText(" {\n");
            out->WriteText("  pop\n");
            WriteColourSpace(out, b.planes);
            WriteImageDictionary(out, b);
            out->WriteText(" /Interpolate false\n");
            out->WriteText("  >> image\n");
            out->WriteText(" }\n");
            // makepattern ties the pattern to the matrix in force at this point, so it has to
            // follow the translation and scale above.
            out->WriteText(">> matrix makepattern setpattern\n");
            // maskdata raises this counter with each row it returns, so it must be 0 before
            // imagemask starts.
            out->WriteText("/maskline 0 def\n");
            out->WriteText("<<\n");
            out->WriteText(" /ImageType 1\n");
            out->WriteFormatted(" /Height ^0\n", kPSArgInt, b.height, 0u);
            out->WriteFormatted(" /Width ^0\n", kPSArgInt, b.width, 0u);
            out->WriteFormatted(" /ImageMatrix [^0 0 0 ^1 0 0]\n", kPSArgInt, b.width, kPSArgInt,
                                b.height, 0u);
            // With this Decode array imagemask paints where a bit is 0 and leaves the page alone
            // where it is 1.
            out->WriteText(" /Decode [0 1]\n");
            out->WriteText(" /BitsPerComponent 1\n");
            out->WriteText(" /DataSource {maskdata}\n");
            out->WriteText(" /Interpolate false\n");
            out->WriteText(">> imagemask\n");
        } else {
            // Without a mask the image covers its whole rectangle.
            WriteColourSpace(out, b.planes);
            WriteImageDictionary(out, b);
            out->WriteText("  >> image\n");
        }
        // Tested as at the start, so that each kPSPlateBegin gets its end before the restore.
        if (separation != 0) {
            out->WriteText("\n");
            out->WriteText(kPSPlateEnd);
        }
        out->WriteText("restore\n");
    }
    if (suppressible) out->WriteText("%surpressableAlphaBitmap\n");
}

} // namespace Sorvex
