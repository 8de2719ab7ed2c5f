/*
 * Answers whether a picture can go out with its original data, and writes it as an image inside a
 * small positioning table. CanWriteHTML is the query and Translate the work; they share the
 * helpers for finding the picture, its placement and its type, so a change to one usually has to
 * be matched in the other. Translate runs in two ways: inline, writing the table into the stream
 * of the message, or as a whole page, collecting the table in a temporary stream that is then
 * wrapped into a file of its own. Coordinates stay in 16.16 until the table is built, where they
 * are rounded to pixels.
 */
#include "extensions/ZHQ/exporters/pict_export.h"

#include "components/kernel/containers.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/numeric/fixed_geometry.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/readers/pict_reader.h"
#include "extensions/ZHQ/elements/html_contents.h"
#include "extensions/ZHQ/elements/html_table.h"
#include "extensions/ZHQ/elements/translate_elements.h"
#include "extensions/ZHQ/elements/translator_element.h"
#include "extensions/ZHQ/exporters/exporter_registration.h"
#include "extensions/ZHQ/session/html_export_session.h"
#include "transfer/translators/mivo_docu_translator.h"
#include "graphics/values/matrix.h"
#include "host/text/utf_text.h"
#include "runtime/application/selections/selection.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"
#include "transfer/files/file_spec.h"

#include <cmath>

namespace ZHQ {

TClass CZHQPictExport::sClass(kCZHQPictExportClassTag, kCHTMLTranslatorClassTag, 0,
                              &CZHQPictExport::RegisterClass);

namespace {

constexpr uint32_t kPictWhereMask = 0xC00;
// Translate takes this value under the mask as a whole page; any other, including missing flags,
// means an inline export.
constexpr uint32_t kPictWholePage = 0x800;
// Translate applies only the a and d factors of a matrix, so CanWriteHTML refuses a matrix of
// higher complexity.
constexpr int16_t kPictMostScaling = 2;
// The resolution at which a picture's size is its size in pixels.
constexpr int64_t kPointsPerInch = 72;

CPictContents* PictureOf(const TValue* token) {
    return static_cast<CPictContents*>(ExportedThingOfClass(token, kCPictContentsClassTag));
}

// The placement index of the container the message names, 0 without one.
int32_t PlacementOf(CPictContents* picture, const TMessage* message) {
    TempRef<TValue> value(const_cast<TMessage*>(message)->LookupElement(kElemZHQContainerAddress));
    const TAddress* address = value ? TAddress::FromValue(*value.Get()) : nullptr;
    if (!address || address->IsEmpty() || !picture->Containers()) return 0;
    // A negative answer is raised to 0, so callers see one value for no usable placement and
    // positive numbers for real ones.
    return std::max<int32_t>(CContainers::ResolveAddr(picture->Containers(), address), 0);
}

// Round to nearest, halves up: + 0.5, then towards minus infinity.
int16_t RoundPixels(int64_t fixed) {
    // 2.5 becomes 3 and -2.5 becomes -2; a plain cast would cut towards zero instead.
    return static_cast<int16_t>(std::floor(static_cast<double>(fixed) / 65536.0 + 0.5));
}

// The product of two 16.16 values has 32 fraction bits, so it needs 64 bits and a shift back by
// 16: 100.0 times 0.5 gives 50.0. Lost bits round towards minus infinity.
Fixed ScaleFixed(Fixed value, Fixed scale) {
    return static_cast<Fixed>((int64_t{value} * scale) >> 16);
}

bool IsOriginalType(uint32_t type) {
    return type == kZHQPictTypeJPEG || type == kZHQPictTypePNG;
}

// The picture's size in pixels in one direction: size × resolution / 72 when both
// resolutions are given, else the size itself.
Fixed PixelSize(Fixed size, Fixed resolution, bool bothGiven) {
    // Size and resolution are both 16.16, and so is the result; the added half rounds its last
    // fraction bit, not to whole pixels. A size of 72 at a resolution of 144 gives 144.0. With one
    // resolution missing, the size is used unchanged in both directions.
    if (!bothGiven) return size;
    return static_cast<Fixed>((int64_t{size} * resolution / kPointsPerInch + 0x8000) >> 16);
}

} // namespace

void CZHQPictExport::RegisterClass() {
    RegisterWebExporter<CZHQPictExport>(&sClass);
}

// Runs from the cheap tests to the costly ones and changes no export state. A failure while
// opening the original counts as a no, not as an error.
bool CZHQPictExport::CanWriteHTML(const TMessage* message) {
    if (!Options().originalPictures) return false;
    TempRef<TValue> flow(const_cast<TMessage*>(message)->LookupElement(kElemZHQTextFlowAddress));
    if (flow) return false;
    TSMatrix matrix;
    const bool scaled = TransformationElement(message, &matrix);
    if (scaled && matrix.complexity > kPictMostScaling) return false;
    TempRef<TValue> token(const_cast<TMessage*>(message)->LookupElement(kElemTranslateSourceToken));
    CPictContents* picture = PictureOf(token.Get());
    if (!picture) return false;
    try {
        // The reader is acquired only to prove that the original data can be had, and is let go at
        // the end of the block.
        TTempPictReader reader(picture->AcquireOrgReader(kPictOrgMustExist));
        if (!reader.Get()) return false;
    } catch (CException* e) {
        e->Release();
        return false;
    }
    const uint32_t type = picture->PictType();
    if (!IsOriginalType(type)) return false;
    const int32_t index = PlacementOf(picture, message);
    // Without a placement there is no container rectangle to test, so the type alone decides.
    if (index == 0) return true;
    TRect r;
    picture->GetPictDefRect(index, &r);
    // The table can move a picture right or down by an empty column or row, but has no way to
    // start it left of or above the container.
    if (r.left < 0 || r.top < 0) return false;
    if (type != kZHQPictTypePNG) return true;
    // A PNG is shown only at its own size: a browser would scale it otherwise.
    TPoint size;
    picture->GetPictureSize(true, &size);
    TPoint resolution;
    picture->GetPictureResolution(&resolution);
    const bool both = resolution.x != 0 && resolution.y != 0;
    const bool unscaled = !scaled || (matrix.a == kFixedOne && matrix.d == kFixedOne);
    // Compared exactly in 16.16. A PNG of 200 by 100 at a resolution of 144 passes only with the
    // rectangle 0, 0, 400, 200.
    return unscaled && r.left == 0 && r.top == 0 &&
           r.right == PixelSize(size.x, resolution.x, both) &&
           r.bottom == PixelSize(size.y, resolution.y, both);
}

// An offset turns into an empty leading column or row. With left 10, right 110, top 0 and bottom
// 50 there are columns of 10 and 100 and one row of 50, and the image goes into the last cell,
// column 1, row 0. When there is no offset only the first array entry is set, so the counts must
// follow the branches.
void CZHQPictExport::WritePictureTable(TStream* stream, const TRect& r, const std::u16string& file,
                                       bool transparent) {
    int16_t widths[2];
    int16_t heights[2];
    int32_t columns = 1;
    int32_t rows = 1;
    const int16_t width = RoundPixels(int64_t{r.right} - r.left);
    const int16_t height = RoundPixels(int64_t{r.bottom} - r.top);
    if (r.left <= 0) {
        widths[0] = width;
    } else {
        widths[0] = RoundPixels(r.left);
        widths[1] = width;
        columns = 2;
    }
    if (r.top <= 0) {
        heights[0] = height;
    } else {
        heights[0] = RoundPixels(r.top);
        heights[1] = height;
        rows = 2;
    }
    TempRef<XHTMLTable> table(new XHTMLTable(false, 0, 0, 0));
    table->SetColumnWidths(columns, widths);
    table->SetRowHeights(rows, heights);
    if (!file.empty()) {
        XHTMLImage* image = transparent ? new XHTMLDirectPNGImage() : new XHTMLImage();
        TempRef<XHTMLImage> held(image);
        image->SetSource(HostText::Utf16ToUtf8(file));
        image->SetSize(width, height);
        table->SetCell(columns - 1, rows - 1, image);
    }
    table->Write(stream);
}

int32_t CZHQPictExport::Translate(TMessage* message) {
    TempRef<TValue> flags(message->LookupElement(kElemTranslateFlags));
    const uint32_t where = flags ? static_cast<uint32_t>(flags->GetInt32()) & kPictWhereMask : 0;
    TempRef<TValue> token(message->LookupElement(kElemTranslateSourceToken));
    CPictContents* picture = PictureOf(token.Get());
    if (!picture) ThrowError(kStatusNothingExportable);
    // Keeps the picture alive for the whole export, until held goes out of scope.
    picture->AddRef();
    TempRef<CPictContents> held(picture);

    TFileSpec file;
    TempRef<TStream> stream;
    if (where == kPictWholePage) {
        file = MessageFile(message);
        // The reset comes first, so that the output file set below belongs to this export. That
        // file is set before WritePictureFile runs, which is not handed any file itself.
        ResetExport(message);
        PrepareOutputFile(&file, picture, nullptr);
        SetCurrentOutputFile(file);
        stream.Attach(new TTempStream());
    } else {
        stream.Attach(AcquireMessageStream(message));
    }

    TRect r;
    picture->GetPictDefRect(PlacementOf(picture, message), &r);
    const uint32_t type = picture->PictType();
    // Other formats would need the picture drawn into a new image: they get no file here.
    std::u16string name;
    // For any other type the name stays empty, and the table is written at full size with an empty
    // cell.
    if (IsOriginalType(type)) WritePictureFile(picture, &name);
    TSMatrix matrix;
    if (TransformationElement(message, &matrix) &&
        (matrix.a != kFixedOne || matrix.d != kFixedOne)) {
        // All four edges are scaled, so the offset grows along with the picture: left 10 and right
        // 110 at a factor of 2 become 20 and 220, a column of 20 before an image of 200.
        r.left = ScaleFixed(r.left, matrix.a);
        r.right = ScaleFixed(r.right, matrix.a);
        r.top = ScaleFixed(r.top, matrix.d);
        r.bottom = ScaleFixed(r.bottom, matrix.d);
    }
    // A PNG keeps its own transparency in the image element: browsers show its alpha.
    WritePictureTable(stream.Get(), r, name, false);

    // An inline run stops before this: the stream and the notes belong to the export that sent the
    // message.
    if (where == kPictWholePage) {
        TempRef<CStr> title(PageTitle(picture, nullptr, file));
        WriteWholePage(&file, picture->MivoDocument(), title.Get(), stream.Get());
        stream->Close();
        ShowNotes(false);
    }
    return 0;
}

} // namespace ZHQ
