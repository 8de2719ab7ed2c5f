// PostScript output of bitmap pictures. On a PostScript focus a bitmap reader does not draw: it
// writes the picture's OPI comments (so that a prepress server can put the high-resolution file
// in its place) and records a TBitmapPSInsertion. When the page is written, the insertion has
// the reader write the image operator and stream the picture's converted rows, in binary or as
// hexadecimal text, through the last stage of a conversion process. The PostScript texts are
// the picture module's string list 6504; this file decides which is written when.
#include "extensions/Picture/postscript/bitmap_ps_insertion.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "components/styles/draw_style_list.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/conversion/conv_process.h"
#include "extensions/Picture/conversion/row_converters.h"
#include "extensions/Picture/module_entry.h"
#include "extensions/Picture/readers/bitmap_reader.h"
#include "extensions/Picture/readers/cp_color_map.h"
#include "extensions/Picture/readers/service_bitmap_reader.h"
#include "graphics/colour_management/profile_finder.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/ink.h"
#include "graphics/values/matrix.h"
#include "print/postscript/alpha_bitmaps_focus.h"
#include "print/postscript/ps_focus.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_spec.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Texts of the PostScript list: the operators of images, masks and colour images (36: ^0 the
// channel count); the procedures that read a row in binary, in hexadecimal and for colour
// images; the placement (left, top, width, height), the row string (its length), the image and
// mask operands (width, height, bits, width, height) and the data section's start (^0 the
// procedure, ^1 the length and kind, ^2 the operator).
constexpr int32_t kStrImageOperator = 34;
constexpr int32_t kStrMaskOperator = 35;
constexpr int32_t kStrColorOperator = 36;
constexpr int32_t kStrReadBinary = 37;
constexpr int32_t kStrReadHex = 38;
constexpr int32_t kStrReadColor = 39;
constexpr int32_t kStrPlacement = 40;
constexpr int32_t kStrRowString = 41;
constexpr int32_t kStrImageOperands = 42;
constexpr int32_t kStrMaskOperands = 43;
constexpr int32_t kStrBeginData = 44;
// OPI comments: the file, the image's identifier, its dimensions, crop, position, resolution,
// ink colour and tint, samples and bits, and its colour map (grey, RGB, CMYK, the continuation).
constexpr int32_t kStrOPIFile = 45;
constexpr int32_t kStrOPIId = 46;
constexpr int32_t kStrOPIDimensions = 47;
constexpr int32_t kStrOPICrop = 48;
constexpr int32_t kStrOPIPosition = 49;
constexpr int32_t kStrOPIResolution = 50;
constexpr int32_t kStrOPIColor = 51;
constexpr int32_t kStrOPITint = 52;
constexpr int32_t kStrOPIType = 53;
constexpr int32_t kStrOPIGreyMap = 60;
constexpr int32_t kStrOPIRGBMap = 61;
constexpr int32_t kStrOPICMYKMap = 62;
constexpr int32_t kStrOPIMapLine = 63;
// The image object's begin and end, the data kinds, the focus's matrix, the data's end.
constexpr int32_t kStrBeginImage = 54;
constexpr int32_t kStrEndImage = 55;
constexpr int32_t kStrBinaryBytes = 56;
constexpr int32_t kStrHexBytes = 57;
constexpr int32_t kStrUserSpace = 58;
constexpr int32_t kStrEndData = 59;
// Colour images: the row procedure (^0 the reading procedure), the grey stand-in for printers
// without colorimage and its row converters for three and four channels.
constexpr int32_t kStrReadProcedure = 65;
constexpr int32_t kStrGreyFallback = 66;
constexpr int32_t kStrGreyImage = 67;
constexpr int32_t kStrGreyRow3 = 68;
constexpr int32_t kStrGreyRow4 = 69;
// Around the OPI comments: into PostScript's default space (the inverse matrix) and back.
constexpr int32_t kStrDefaultSpace = 70;
constexpr int32_t kStrUserSpaceAgain = 71;
// The task text of an insertion being written (^0 the picture's name), in list 6501.
constexpr int16_t kStrListMessages = 6501;
constexpr int32_t kStrInsertionTask = 35;

// The hexadecimal writer: its buffer, and the digits of a line.
constexpr size_t kHexBufferBytes = 1960;
constexpr int32_t kHexLineDigits = 96;
constexpr char kHexDigitTable[] = "0123456789ABCDEF";
// The map comment's numbers per line and per piece handed over.
constexpr int32_t kMapNumbersPerLine = 16;
constexpr int32_t kMapNumbersPerPiece = 256;

// The document property that turns OPI comments off, and the focus's flags of colour output.
constexpr uint32_t kPropPictOPIComments = 0x0170CDAA;
// Crop edges at or beyond these cover the whole picture.
constexpr Fixed kPSCropWholeLow = 0x10000;
constexpr Fixed kPSCropWholeHigh = 0x7FFEFFFF;
constexpr int64_t kPointsPerInch = 72;

std::string BitmapPSText(int32_t index, int16_t list = kPictStrPostScript) {
    CStr text;
    TStringList(list, PictModuleDomain()).GetString(index, &text);
    return text.ToUTF8();
}

// A text of the list with its (type, value) pairs filled in.
template <typename... TPairs>
void WritePSText(Sorvex::IPSFocus* writer, int32_t index, TPairs... pairs) {
    const std::string text = BitmapPSText(index);
    writer->WriteFormatted(text.c_str(), pairs..., 0u);
}

void ReplaceMark(std::string* text, const char* mark, const std::string& value) {
    for (size_t at = 0; (at = text->find(mark, at)) != std::string::npos; at += value.size())
        text->replace(at, 2, value);
}

// Text from the document as the inside of a PostScript string: backslash, parentheses, control
// characters and the text mark are escaped, so that it cannot end its comment line nor be read
// as a parameter; UTF-8 beyond ASCII stays as it is, readable.
std::string CommentStringBody(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\' || c == '(' || c == ')') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7F || c == '^') {
            out += '\\';
            out += char('0' + (c >> 6));
            out += char('0' + (c >> 3 & 7));
            out += char('0' + (c & 7));
        } else {
            out += ch;
        }
    }
    return out;
}

// Text from the document as a comment's text: as it is when it is one plain word, else as a
// string in parentheses.
std::string CommentText(const std::string& text) {
    bool plain = !text.empty();
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F || c == '\\' || c == '(' || c == ')' || c == '^') plain = false;
    }
    if (plain) return text;
    std::string quoted(1, '(');
    quoted += CommentStringBody(text);
    quoted += ')';
    return quoted;
}

// Whether a crop rectangle cuts anything off the picture.
bool CropsPicture(const TRect* crop) {
    return crop && (crop->left >= kPSCropWholeLow || crop->top >= kPSCropWholeLow ||
                    crop->right <= kPSCropWholeHigh || crop->bottom <= kPSCropWholeHigh);
}

// The picture's resolution in 16.16 dots per inch: its pixels over its size in points; 72 dots
// per inch without a size.
TPoint PictureDotsPerInch(int32_t width, int32_t height, CPictContents* contents) {
    TPoint size;
    if (contents) contents->GetPictureSize(false, &size);
    auto dpi = [](int64_t pixels, int64_t points) {
        if (points <= 0 || pixels <= 0) return Fixed(kPointsPerInch << 16);
        return Fixed(std::clamp<int64_t>(((pixels * kPointsPerInch) << 32) / points, 1, INT32_MAX));
    };
    return TPoint(dpi(width, size.x), dpi(height, size.y));
}

// The ink of the picture's draw style, when it has one.
bool PictureInk(CPictContents* contents, RInk* ink) {
    if (!contents || contents->DrawStyleIndex() == 0) return false;
    auto* document = dynamic_cast<CMivoDocument*>(contents->Document());
    CDrawStyleList* styles = document ? document->DrawStyleList() : nullptr;
    return styles && styles->GetInk(contents->DrawStyleIndex(), ink);
}

// A property of the focus read as a value; false when the focus has none of that tag.
bool FocusProperty(IFocus* focus, uint32_t tag, TValue* out) {
    TempRef<IVLProperty> properties;
    if (!properties.AcquireFrom(focus, IID_IVLProperty)) return false;
    try {
        return properties->GetProperty(tag, out, nullptr, false) >= 0;
    } catch (CException* e) {
        if (e->IsA(kCMemoryExceptionClassTag)) throw;
        e->Release();
        return false;
    }
}

// The focus's matrix from the current user space to PostScript's default space, if it has one.
bool DefaultSpaceMatrix(IFocus* focus, TSMatrix* out) {
    TValue value;
    if (!FocusProperty(focus, kPropDefaultSpaceMatrix, &value)) return false;
    if (value.Type() != kTMatrixClassTag || !value.payload || value.size < int32_t(sizeof(*out)))
        return false;
    std::memcpy(out, reinterpret_cast<const void*>(value.payload), sizeof(*out));
    return true;
}

TPoint MapPoint(const TSMatrix* m, Fixed x, Fixed y) {
    TPoint p(x, y);
    if (m) m->TransformPoints(1, &p);
    return p;
}

// A colour's grey as one of the colourising stages takes it.
TDirectColor GreyOf(const TDirectColor& c) {
    if (c.kind == kColorGrey) return c;
    if (c.kind == kColorDocument)
        return TDirectColor(kColorGrey, c.components[0] == kDocumentColorWhite ? 0xFFFF : 0);
    return TDirectColor(kColorGrey, c.Lumi());
}

// 8-bit RGB rows as the grey of one process plate's ink (-1 cyan to -4 black), or as their
// luminance for plate 0.
int32_t DirectRGB8ToPlateGrey8(int message, TBitmapConvProcInfo* info, TConvProcess*) {
    auto* plate = dynamic_cast<TComponentConvInfo*>(info);
    if (!plate) return 0;
    if (message == kConvAttach) {
        info->srcDepth = 24;
        info->dstDepth = 8;
        return 1;
    }
    if (message != kConvConvert) return 0;
    const int32_t n = std::min<int32_t>(info->width, info->srcRowBytes / 3);
    for (int32_t x = 0; x < n; ++x) {
        const uint8_t* s = info->srcRow + int64_t(x) * 3;
        const uint32_t rgb = uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
        info->dstRow[x] = Sorvex::PlateGrey(rgb, plate->component);
    }
    return 0;
}

} // namespace

// ---- the row writer ----

TSendToFocusInfo::TSendToFocusInfo(IFocus* target, bool hexadecimal, int32_t bytes, int32_t count)
    : TBitmapConvProcInfo(SendToFocus, kConvDepthUnknown), focus(target), hex(hexadecimal),
      rowBytes(bytes), rowsLeft(count) {}

int32_t SendToFocus(int message, TBitmapConvProcInfo* base, TConvProcess*) {
    auto* info = dynamic_cast<TSendToFocusInfo*>(base);
    if (!info) return 0;
    if (message == kConvAttach) {
        info->bandWise = 1;
        return 1;
    }
    if (message != kConvConvert || info->rows <= 0 || !info->focus) return 0;
    const int64_t packed = (int64_t(info->srcDepth) * info->width + 7) / 8;
    // The data length written before the rows counts exactly these bytes.
    if (packed != info->rowBytes || packed > info->srcRowBytes) ThrowError(kStatusConvBadRequest);
    // Rows beyond the image are not written.
    const int32_t rows = std::min(info->rows, info->rowsLeft);
    if (rows <= 0) return 0;
    info->rowsLeft -= rows;
    if (!info->hex) {
        for (int32_t r = 0; r < rows; ++r)
            info->focus->Escape(
                kPSEscapeBytes,
                reinterpret_cast<const char*>(info->srcRow + int64_t(r) * info->srcRowBytes),
                int32_t(packed));
        return 0;
    }
    // Lines of 96 digits go on across rows and bands; the buffer is handed over when full and
    // at the band's end.
    std::vector<char> buffer;
    buffer.reserve(kHexBufferBytes);
    auto flush = [&] {
        if (buffer.empty()) return;
        info->focus->Escape(kPSEscapeBytes, buffer.data(), int32_t(buffer.size()));
        buffer.clear();
    };
    auto put = [&](char c) {
        buffer.push_back(c);
        if (buffer.size() == kHexBufferBytes) flush();
    };
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* row = info->srcRow + int64_t(r) * info->srcRowBytes;
        for (int64_t i = 0; i < packed; ++i) {
            put(kHexDigitTable[row[i] >> 4]);
            put(kHexDigitTable[row[i] & 0xF]);
            info->column += 2;
            if (info->column >= kHexLineDigits) {
                put('\r');
                put('\n');
                info->column = 0;
            }
        }
    }
    flush();
    return 0;
}

// ---- the chains' common ends ----

namespace {

// The rendering intent of matching RGB rows; CMYK rows are matched as the drawing values'
// colour conversions are.
constexpr int32_t kPlainMatchingIntent = 0;

} // namespace

TColorMatchBitmapInfo* CBitmapReader::MakeColorMatchingForPS(IFocus* focus, int16_t space,
                                                             int channels, int16_t plate,
                                                             CPictContents* contents) {
    if (!focus || (focus->GetFlags() & kFocusNoBitmapMatching)) return nullptr;
    TempRef<Sorvex::IFocusColorManagement> management;
    if (!management.AcquireFrom(focus, Sorvex::kIID_IFocusColorManagement)) return nullptr;
    TValue source;
    if (contents && !contents->ImportProfile().IsEmpty())
        source.DoSet(const_cast<TSimpleValue*>(&contents->ImportProfile()), true);
    else if (space == kConvSpaceRGB && (plate != 0 || (focus->GetFlags() & kPSOptionCMYK)))
        source.Set(kTypeBuiltInProfile, uintptr_t(kProfileDefaultRGB));
    else
        return nullptr;
    const bool cmykRows = channels == 4;
    const bool lab = IsLabColorSpace(space);
    // L*a*b* rows ask for the intent's L*a*b* form; FixLabBitmap has made the two ICC
    // encodings into the plain ones before the stage.
    const int32_t intent =
        (cmykRows ? kIntentColorConversion : kPlainMatchingIntent) + (lab ? 1 : 0);
    int16_t rowsSpace = cmykRows ? kConvSpaceCMYK : kConvSpaceRGB;
    if (lab)
        rowsSpace = (space == kConvSpaceLabCIE || space == kConvSpaceLabCIE2) ? kConvSpaceLabCIE
                                                                              : kConvSpaceLab;
    CColorWorld* world = management->AcquireColorWorld(&source, intent, false);
    if (!world) return nullptr;
    const bool toCMYK = management->GetColorSpace() == kColorSpaceCodeCMYK;
    TColorMatchBitmapInfo* matching = nullptr;
    try {
        matching = new TColorMatchBitmapInfo(world, toCMYK ? 32 : 24, rowsSpace, false);
    } catch (...) {
        world->Release();
        throw;
    }
    // The stage keeps the world's reference.
    matching->holdsWorld = 1;
    matching->destinationSpace = toCMYK ? kConvSpaceCMYK : kConvSpaceRGB;
    return matching;
}

void CBitmapReader::AddColorEndForPS(TConvProcess* process, int channels, uint32_t options,
                                     int16_t plate, TColorMatchBitmapInfo* matching) {
    if (matching) {
        channels = matching->destinationSpace == kConvSpaceCMYK ? 4 : 3;
        RequireStage(process->AddConversion(matching));
    }
    const bool cmyk = channels == 4;
    process->SetDestPixelType(TPixelType{kPixelColor, kPixelKindSamples, 8, uint8_t(8 * channels)});
    process->SetDestColorSpace(cmyk ? kConvSpaceCMYK : kConvSpaceRGB);
    const bool processPlate = plate >= kSeparationPlateBlack && plate <= kSeparationPlateCyan;
    // A separation's plate takes its own ink's share, before grey output: grey would put the
    // whole picture on every plate.
    if (!processPlate && !(options & kDrawGreyOutput)) return;
    const int16_t which = processPlate ? plate : int16_t(0);
    if (cmyk && processPlate) {
        // The plate's ink amounts, turned into the grey that prints them.
        RequireStage(process->AddConversion(new TComponentConvInfo(
            ExtractColorComponent, 32, int16_t(kSeparationPlateCyan - plate))));
        RequireStage(process->AddConversion(InvertBits, 8));
    } else if (cmyk) {
        RequireStage(process->AddConversion(DirectCMYK8ToGray8, 32));
        RequireStage(process->AddConversion(InvertBits, 8));
    } else {
        RequireStage(
            process->AddConversion(new TComponentConvInfo(DirectRGB8ToPlateGrey8, 24, which)));
    }
    process->SetDestPixelType(TPixelType{0, kPixelKindSamples, 8, 8});
    process->SetDestColorSpace(kConvSpaceGrey);
}

void CBitmapReader::RequireStage(bool taken) {
    if (!taken) ThrowError(kStatusConvBadRequest);
}

void CBitmapReader::AddGreyChainForPS(TConvProcess* process, int bits, TDirectColor* colour,
                                      uint32_t options) {
    const bool colourise =
        colour && !colour->IsTransparent() && (colour->kind == kColorCMYK || !colour->IsBlack());
    const bool inverted = (options & kDrawInvertedSamples) != 0;
    auto kept = [&](int outBits) {
        process->SetDestPixelType(
            TPixelType{0, kPixelKindSamples, uint8_t(outBits), uint8_t(outBits)});
        process->SetDestColorSpace(kConvSpaceGrey);
        if (inverted) RequireStage(process->AddConversion(InvertBits, uint16_t(outBits)));
    };
    if (!colourise && bits == 1) {
        // A 1-bit grey image is no mask: its zero bits are black.
        RequireStage(process->AddConversion(BlowupSingle1ToSingle2, 1));
        return kept(2);
    }
    if (!colourise && (bits == 2 || bits == 4)) return kept(bits);
    if (!colourise && bits == 3) {
        RequireStage(process->AddConversion(BlowupSingleSmallToSingle8, 3));
        RequireStage(process->AddConversion(CrunchSingle8ToSingle4, 8));
        return kept(4);
    }
    if (bits > 8)
        RequireStage(process->AddConversion(CrunchSingle8_16ToSingle8, uint16_t(bits)));
    else if (bits < 8)
        RequireStage(process->AddConversion(BlowupSingleSmallToSingle8, uint16_t(bits)));
    AddGreyEndForPS(process, colour, options);
}

void CBitmapReader::AddGreyEndForPS(TConvProcess* process, TDirectColor* colour, uint32_t options) {
    const bool colourise =
        colour && !colour->IsTransparent() && (colour->kind == kColorCMYK || !colour->IsBlack());
    const bool grey = (options & kDrawGreyOutput) != 0;
    const bool inverted = (options & kDrawInvertedSamples) != 0;
    process->SetDestPixelType(TPixelType{0, kPixelKindSamples, 8, 8});
    process->SetDestColorSpace(kConvSpaceGrey);
    if (!colourise && !grey) {
        if (inverted) RequireStage(process->AddConversion(InvertBits, 8));
        return;
    }
    // The colourising stages take ink amounts.
    if (!inverted) RequireStage(process->AddConversion(InvertBits, 8));
    if (colourise && !grey && colour->kind == kColorRGB) {
        process->SetColorization(*colour);
        RequireStage(process->AddConversion(new TRGBTableConvInfo(ApplyRGBColorForSingle8, 8)));
        process->SetDestPixelType(TPixelType{kPixelColor, kPixelKindSamples, 8, 24});
        process->SetDestColorSpace(kConvSpaceRGB);
        return;
    }
    if (colourise && !grey && colour->kind == kColorCMYK) {
        process->SetColorization(*colour);
        RequireStage(process->AddConversion(new TCMYKTableConvInfo(ApplyCMYKColorForSingle8, 8)));
        process->SetDestPixelType(TPixelType{kPixelColor, kPixelKindSamples, 8, 32});
        process->SetDestColorSpace(kConvSpaceCMYK);
        return;
    }
    if (colourise) {
        process->SetColorization(GreyOf(*colour));
        RequireStage(process->AddConversion(new TGrayTableConvInfo(ApplyGrayColorForSingle8, 8)));
    }
    RequireStage(process->AddConversion(InvertBits, 8));
}

// ---- the image ----

void CBitmapReader::SendColor(Sorvex::IPSFocus* writer, TDirectColor* colour) {
    ReadHeader(kBitmapReadHeader);
    if (!writer || !colour) return;
    const RInk ink(*colour);
    writer->SetInk(&ink, nullptr);
}

bool CBitmapReader::GeneratePostScript(Sorvex::IPSFocus* writer, TDirectColor* colour,
                                       const TRect& destination, const TRect* crop,
                                       uint32_t options, int16_t plate, bool separation,
                                       CPictContents* contents) {
    if (!writer) ThrowError(kStatusConvNoTarget);
    TempRef<IFocus> focus(writer, kIID_IFocus);
    ReadHeader(kBitmapReadEvaluated);
    if (IsLabColorSpace(ColorSpace())) return false;
    const TRect* cut = CropsPicture(crop) ? crop : nullptr;
    TConvProcess* made = CreateConvProcessForPS(focus.Get(), colour, options, plate, cut, contents);
    if (!made) return false;
    // The process is deleted on every way out; a failure passes on after that.
    struct TProcessHolder {
        TConvProcess* process;
        ~TProcessHolder() {
            process->Dispose();
            delete process;
        }
    } holder{made};
    TConvProcess* process = made;
    if (process->DestPixelType().IsEmpty()) process->SetDestPixelType(process->SourcePixelType());
    if (!process->SourceStream()) {
        TempRef<TStream> rows;
        rows.Attach(SetupUnpacker());
        process->SetSourceStream(rows.Get());
    }
    const bool hex = (options & kBitmapPSHexData) != 0;
    const TPixelType out = process->DestPixelType();
    const int32_t bitsPerPixel = out.bitsPerPixel;
    const int32_t bitsPerComponent = out.bitsPerChannel ? out.bitsPerChannel : bitsPerPixel;
    const int32_t channels = bitsPerComponent > 0 ? bitsPerPixel / bitsPerComponent : 0;
    if (bitsPerPixel < 1 || channels < 1 || (channels != 1 && channels != 3 && channels != 4))
        ThrowError(kStatusConvBadRequest);
    auto* rows = new TSendToFocusInfo(focus.Get(), hex, 0, 0);
    RequireStage(process->AddConversion(rows));
    // No resampling: the destination keeps the picture's pixels.
    const TPoint resolution = PictureDotsPerInch(Width(), Height(), contents);
    process->FinishSetup(&resolution, &resolution);
    const int32_t w = process->DestWidth();
    const int32_t h = process->DestHeight();
    if (w < 1 || h < 1) ThrowError(kStatusConvBadRequest);
    const int32_t m = int32_t((int64_t(w) * bitsPerPixel + 7) / 8);
    rows->rowBytes = m;
    rows->rowsLeft = h;

    focus->Escape(kPSEscapeNothing);
    if (contents) SendPrintProps(focus.Get(), &contents->PrintProps());
    if (separation) writer->WriteText(Sorvex::kPSPlateBegin);
    const bool mask = bitsPerPixel == 1 && bitsPerComponent == 1;
    int32_t operands = kStrImageOperands;
    std::string operation;
    std::string dataKind;
    if (mask) {
        TDirectColor black(kColorDocument, kDocumentColorBlack);
        SendColor(writer, colour ? colour : &black);
        operands = kStrMaskOperands;
        operation = BitmapPSText(kStrMaskOperator);
        dataKind = BitmapPSText(hex ? kStrReadHex : kStrReadBinary);
    } else if (channels > 1) {
        CStr reading(BitmapPSText(hex ? kStrReadHex : kStrReadBinary).c_str());
        WritePSText(writer, kStrReadProcedure, Sorvex::kPSArgStr, &reading);
        WritePSText(writer, channels == 3 ? kStrGreyRow3 : kStrGreyRow4);
        WritePSText(writer, kStrGreyImage, Sorvex::kPSArgStr, &reading, Sorvex::kPSArgInt, channels,
                    Sorvex::kPSArgInt, channels);
        WritePSText(writer, kStrGreyFallback);
        operation = BitmapPSText(kStrColorOperator);
        ReplaceMark(&operation, "^0", std::to_string(channels));
        dataKind = BitmapPSText(kStrReadColor);
    } else {
        operation = BitmapPSText(kStrImageOperator);
        dataKind = BitmapPSText(hex ? kStrReadHex : kStrReadBinary);
    }
    WritePSText(writer, kStrPlacement, Sorvex::kPSArgFixed, destination.left, Sorvex::kPSArgFixed,
                destination.top, Sorvex::kPSArgFixed, Fixed(destination.right - destination.left),
                Sorvex::kPSArgFixed, Fixed(destination.bottom - destination.top));
    WritePSText(writer, kStrRowString, Sorvex::kPSArgInt, m);
    WritePSText(writer, operands, Sorvex::kPSArgInt, w, Sorvex::kPSArgInt, h, Sorvex::kPSArgInt,
                bitsPerComponent, Sorvex::kPSArgInt, w, Sorvex::kPSArgInt, h);
    // What follows the data section's first line up to its last: the operator, the blank or
    // line end after it, the data and the line end before the section's end.
    const int64_t bytes = int64_t(m) * h;
    const int64_t data = hex ? 2 * (bytes + 2 * bytes / kHexLineDigits) : bytes;
    const int64_t length = int64_t(operation.size()) + 3 + data;
    CStr kindText(dataKind.c_str());
    CStr lengthText(
        (std::to_string(length) + " " + BitmapPSText(hex ? kStrHexBytes : kStrBinaryBytes))
            .c_str());
    CStr operationText(operation.c_str());
    WritePSText(writer, kStrBeginData, Sorvex::kPSArgStr, &kindText, Sorvex::kPSArgStr, &lengthText,
                Sorvex::kPSArgStr, &operationText);
    writer->WriteText(hex ? "\n" : " ");

    process->PrepareConversion();
    process->InitializeBand(focus.Get());
    process->DoBitmapConversion();
    if (TStream* source = process->SourceStream()) source->Close();

    // The plate's end follows the data section, whose length counts the data alone.
    WritePSText(writer, kStrEndData);
    if (separation) writer->WriteText(Sorvex::kPSPlateEnd);
    WritePSText(writer, kStrEndImage);
    return true;
}

// ---- OPI comments ----

bool CBitmapReader::SendOPIComments(IFocus* focus, const TRect& destination, const TRect* crop,
                                    CPictContents* contents) {
    if (!focus) ThrowError(kStatusConvNoTarget);
    TempRef<Sorvex::IPSFocus> writer(focus, Sorvex::IID_IPSFocus);
    // The picture's file: the linked one, else the file the reader reads.
    TFileSpec file;
    std::string path;
    if (contents && contents->Source(&file, false))
        path = file.NativePath();
    else if (SrcFileSpec())
        path = SrcFileSpec()->NativePath();
    if (path.empty()) return false;
    ReadHeader(kBitmapReadHeader);
    const TRect* cut = CropsPicture(crop) ? crop : nullptr;
    const TPoint resolution = PictureDotsPerInch(Width(), Height(), contents);

    TSMatrix matrix;
    const bool hasMatrix = DefaultSpaceMatrix(focus, &matrix);
    if (hasMatrix) {
        const TSMatrix inverse = matrix.Invert();
        WritePSText(writer.Get(), kStrDefaultSpace, Sorvex::kPSArgFixed, inverse.a,
                    Sorvex::kPSArgFixed, inverse.b, Sorvex::kPSArgFixed, inverse.c,
                    Sorvex::kPSArgFixed, inverse.d, Sorvex::kPSArgFixed, inverse.tx,
                    Sorvex::kPSArgFixed, inverse.ty);
    }
    std::string fileLine = BitmapPSText(kStrOPIFile);
    ReplaceMark(&fileLine, "^0", CommentText(path));
    focus->Escape(kPSEscapeBytes, fileLine.data(), int32_t(fileLine.size()));
    if (char* id = OPIId()) {
        const std::string text = BitmapPSText(kStrOPIId) + CommentText(id) + "\n";
        Free(id);
        focus->Escape(kPSEscapeBytes, text.data(), int32_t(text.size()));
    }
    WritePSText(writer.Get(), kStrOPIDimensions, Sorvex::kPSArgInt, int32_t(Width()),
                Sorvex::kPSArgInt, int32_t(Height()));
    // The crop in the image's pixels, kept within the image.
    int32_t edges[4] = {0, 0, Width(), Height()};
    if (cut) {
        auto pixels = [](Fixed edge, Fixed dpi, int32_t most) {
            const int64_t p = (int64_t(edge) * dpi / kPointsPerInch + (int64_t(1) << 31)) >> 32;
            return int32_t(std::clamp<int64_t>(p, 0, most));
        };
        edges[0] = pixels(cut->left, resolution.x, Width());
        edges[1] = pixels(cut->top, resolution.y, Height());
        edges[2] = std::max(pixels(cut->right, resolution.x, Width()), edges[0]);
        edges[3] = std::max(pixels(cut->bottom, resolution.y, Height()), edges[1]);
    }
    WritePSText(writer.Get(), kStrOPICrop, Sorvex::kPSArgInt, edges[0], Sorvex::kPSArgInt, edges[1],
                Sorvex::kPSArgInt, edges[2], Sorvex::kPSArgInt, edges[3]);
    const TSMatrix* toDefault = hasMatrix ? &matrix : nullptr;
    const TPoint corners[4] = {MapPoint(toDefault, destination.left, destination.top),
                               MapPoint(toDefault, destination.left, destination.bottom),
                               MapPoint(toDefault, destination.right, destination.top),
                               MapPoint(toDefault, destination.right, destination.bottom)};
    WritePSText(writer.Get(), kStrOPIPosition, Sorvex::kPSArgFixed, corners[0].x,
                Sorvex::kPSArgFixed, corners[0].y, Sorvex::kPSArgFixed, corners[1].x,
                Sorvex::kPSArgFixed, corners[1].y, Sorvex::kPSArgFixed, corners[2].x,
                Sorvex::kPSArgFixed, corners[2].y, Sorvex::kPSArgFixed, corners[3].x,
                Sorvex::kPSArgFixed, corners[3].y);
    WritePSText(writer.Get(), kStrOPIResolution, Sorvex::kPSArgFixed, resolution.x,
                Sorvex::kPSArgFixed, resolution.y);
    // A one-channel picture prints in its ink's colour.
    RInk ink;
    if (!(PixelType().flags & kPixelColor) && PictureInk(contents, &ink)) {
        TDirectColor inkColour;
        ink.GetColor(&inkColour);
        if (!inkColour.IsBlack()) {
            uint16_t inks[4];
            ProcessInksOf(inkColour, inks);
            // The name goes in first: the inks' numbers do not contain the text mark.
            std::string colourLine = BitmapPSText(kStrOPIColor);
            ReplaceMark(&colourLine, "^4",
                        CommentStringBody(ink.ColorName() ? ink.ColorName()->ToUTF8() : ""));
            writer->WriteFormatted(colourLine.c_str(), Sorvex::kPSArgFixed, FixedComponent(inks[0]),
                                   Sorvex::kPSArgFixed, FixedComponent(inks[1]),
                                   Sorvex::kPSArgFixed, FixedComponent(inks[2]),
                                   Sorvex::kPSArgFixed, FixedComponent(inks[3]), 0u);
        }
        if (ink.Tint() != kNoTint)
            WritePSText(writer.Get(), kStrOPITint, Sorvex::kPSArgFixed, Fixed(ink.Tint()));
    }
    WritePSText(writer.Get(), kStrOPIType, Sorvex::kPSArgInt, int32_t(PixelType().ChannelCount()),
                Sorvex::kPSArgInt, int32_t(PixelType().bitsPerChannel));
    if (CCPColorMap* map = GetColorMap()) {
        const bool grey = !(PixelType().flags & kPixelColor);
        int32_t count = 0;
        uint32_t space = grey ? kCPColorSpaceGrey : 0;
        TSetColor* entries = map->GetEntries(&count, &space);
        if (entries) {
            struct TFreeEntries {
                TSetColor* entries;
                ~TFreeEntries() { Free(entries); }
            } freeing{entries};
            const int components = space == kCPColorSpaceGrey   ? 1
                                   : space == kCPColorSpaceCMYK ? 4
                                                                : 3;
            WritePSText(writer.Get(), components == 1   ? kStrOPIGreyMap
                                      : components == 4 ? kStrOPICMYKMap
                                                        : kStrOPIRGBMap);
            const std::string nextLine = BitmapPSText(kStrOPIMapLine);
            // Each channel's values, entry by entry.
            std::string piece;
            int32_t written = 0;
            for (int c = 0; c < components; ++c)
                for (int32_t i = 0; i < count; ++i) {
                    const TSetColor& e = entries[i];
                    const uint16_t v = c == 0   ? e.red
                                       : c == 1 ? e.green
                                       : c == 2 ? e.blue
                                                : e.spare;
                    if (written > 0) piece += written % kMapNumbersPerLine == 0 ? nextLine : " ";
                    piece += std::to_string(v);
                    if (++written % kMapNumbersPerPiece == 0) {
                        focus->Escape(kPSEscapeBytes, piece.data(), int32_t(piece.size()));
                        piece.clear();
                    }
                }
            piece += "\r\n";
            focus->Escape(kPSEscapeBytes, piece.data(), int32_t(piece.size()));
        }
    }
    WritePSText(writer.Get(), kStrBeginImage);
    if (hasMatrix) WritePSText(writer.Get(), kStrUserSpaceAgain);
    return true;
}

// ---- placing the picture ----

bool CBitmapReader::PlacePostScript(IFocus* focus, Sorvex::IPSFocus* writer, TDirectColor* colour,
                                    const TRect& destination, const TRect* crop, uint32_t options,
                                    CPictContents* contents) {
    ReadHeader(kBitmapReadEvaluated);
    // Without colour management L*a*b* pictures are not printed this way; nor are they without
    // the module's PostScript texts.
    if (IsLabColorSpace(ColorSpace()) || BitmapPSText(kStrImageOperator).empty()) return false;
    const bool colourPicture = PixelType().IsColor() || (PixelType().flags & kPixelIndexed);
    int16_t plate = 0;
    bool separation = false;
    TDirectColor plateColour(kColorDocument, kDocumentColorBlack);
    TempRef<Sorvex::IFocusColorSep> separations;
    const bool haveSeparations = separations.AcquireFrom(focus, Sorvex::kIID_IFocusColorSep);
    if ((focus->GetFlags() & kPSOptionSeparations) && haveSeparations &&
        separations->IsSeparating()) {
        const bool named = separations->HasPlateName();
        const int16_t number = separations->GetPlate();
        const bool processPlate =
            !named && number >= kSeparationPlateBlack && number <= kSeparationPlateCyan;
        RInk ink;
        CStr* inkName = nullptr;
        bool spotAsProcess = false;
        if (!colourPicture && PictureInk(contents, &ink)) {
            inkName = ink.ColorName();
            TValue answer;
            spotAsProcess =
                FocusProperty(focus, kPropSpotColorsAsProcess, &answer) && answer.payload != 0;
        }
        if (inkName && inkName->ByteLength() > 0 && !spotAsProcess) {
            // A spot ink's picture prints on that ink's plate alone, in the plate's black.
            if (!separations->IsPlateNamed(*inkName)) return true;
            separation = true;
            colour = &plateColour;
        } else if (colourPicture) {
            // Each process plate takes its ink's share of the picture.
            if (!processPlate) return true;
            plate = number;
            separation = true;
        } else {
            // Grey and bilevel pictures print on the black plate.
            if (!processPlate || number != kSeparationPlateBlack) return true;
            separation = true;
        }
    }
    if ((focus->GetFlags() & kPSOptionCMYK) && haveSeparations) {
        // The colours the picture uses: all four process inks, or black alone.
        TDirectColor used(kColorCMYK, colourPicture ? 0xFFFF : 0, colourPicture ? 0xFFFF : 0,
                          colourPicture ? 0xFFFF : 0, 0xFFFF);
        separations->NoteColor(&used, nullptr);
    }
    if (focus->GetFlags() & kPSOptionHexImages) options |= kBitmapPSHexData;
    bool opi = true;
    if (contents) {
        if (CObject* document = contents->Document()) {
            TValue answer;
            try {
                if (document->GetProperty(kPropPictOPIComments, &answer, nullptr, false) >= 0 &&
                    answer.Type() == kTypeBoolean && answer.payload == 0)
                    opi = false;
            } catch (CException* e) {
                if (e->IsA(kCMemoryExceptionClassTag)) throw;
                e->Release();
            }
        }
    }
    focus->Escape(kPSEscapeBeginPicture);
    try {
        // The image is placed in the focus's user space.
        TempRef<Sorvex::IFocusCTM> ctm;
        if (ctm.AcquireFrom(focus, Sorvex::kIID_IFocusCTM) && ctm->CTMComplexity() != 0) {
            TSMatrix m;
            ctm->GetCTM(&m);
            WritePSText(writer, kStrUserSpace, Sorvex::kPSArgFixed, m.a, Sorvex::kPSArgFixed, m.b,
                        Sorvex::kPSArgFixed, m.c, Sorvex::kPSArgFixed, m.d, Sorvex::kPSArgFixed,
                        m.tx, Sorvex::kPSArgFixed, m.ty);
        }
        if (!opi || !SendOPIComments(focus, destination, crop, contents))
            WritePSText(writer, kStrBeginImage);
        auto* insertion =
            new TBitmapPSInsertion(contents, destination, colour, crop, options, plate, separation);
        try {
            insertion->HoldReader(this);
            writer->SendInsertion(insertion);
        } catch (...) {
            insertion->Release();
            throw;
        }
        insertion->Release();
    } catch (...) {
        focus->Escape(kPSEscapeEnd);
        throw;
    }
    focus->Escape(kPSEscapeEnd);
    return true;
}

// ---- the insertion ----

TBitmapPSInsertion::TBitmapPSInsertion(CPictContents* picture, const TRect& into,
                                       const TDirectColor* c, const TRect* cut, uint32_t drawing,
                                       int16_t plateNumber, bool separated)
    : contents(picture), destination(into), options(drawing), plate(plateNumber),
      separation(separated ? 1 : 0) {
    if (contents) contents->AddRef();
    if (c) {
        colour = *c;
        hasColour = true;
    }
    if (cut) {
        crop = *cut;
        hasCrop = true;
    }
}

TBitmapPSInsertion::~TBitmapPSInsertion() {
    placedBy.reset();
    if (contents) contents->Release();
}

void TBitmapPSInsertion::HoldReader(CPictReader* reader) {
    // A linked file's reader too: the picture's contents would make a new one, which opens the
    // file again. The file stays open until the insertion goes with the page's close.
    placedBy.reset();
    if (reader) placedBy = std::make_unique<TBitmapPrintHold>(reader);
}

CPictReader* TBitmapPSInsertion::AcquireReader() const {
    if (placedBy && placedBy->Reader()) return placedBy->Reader()->AcquireAccess();
    if (!contents) return nullptr;
    CPictReader* reader = nullptr;
    try {
        reader = contents->AcquireOrgReader(kPictOrgMustExist);
    } catch (CException* e) {
        if (e->IsA(kCCancelExceptionClassTag)) throw;
        e->Release();
        reader = nullptr;
    }
    if (reader) return reader;
    reader = contents->GetFirstRepReader();
    return reader;
}

void TBitmapPSInsertion::SendInsertion(Sorvex::IPSFocus* focus, TPSInsertionNotifier* notifier) {
    if (notifier && contents) {
        std::string text = BitmapPSText(kStrInsertionTask, kStrListMessages);
        CStr name;
        contents->GetComponentName(&name);
        ReplaceMark(&text, "^0", name.ToUTF8());
        notifier->SetTaskText(CStr(text.c_str()), kBitmapInsertionTaskKind, this, focus);
    }
    TTempPictReader reader(AcquireReader());
    auto* bitmaps = dynamic_cast<CBitmapReader*>(reader.Get());
    TDirectColor c = colour;
    if (bitmaps && bitmaps->GeneratePostScript(focus, hasColour ? &c : nullptr, destination,
                                               hasCrop ? &crop : nullptr, options, plate,
                                               separation != 0, contents))
        return;
    // The picture cannot be written: its object is closed, and the print fails rather than
    // answer success without it.
    WritePSText(focus, kStrEndImage);
    ThrowError(kStatusPictNoBitmap);
}

bool TBitmapPSInsertion::HasGraphicalOutput(bool* transparent, ::TRect* bounds) const {
    TTempPictReader reader(AcquireReader());
    if (!reader.Get()) return false;
    if (transparent) *transparent = reader->HasTransparency();
    if (bounds) *bounds = destination;
    return true;
}
