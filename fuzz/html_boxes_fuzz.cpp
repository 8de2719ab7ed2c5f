// The drawing exporter's inputs from other components: the visible area, offset and
// transformation elements of the translate message, a drawing rectangle and a dash list (a
// 16-bit count and 32-bit lengths), brought through the mapping, clamped to pixels and cut into
// a bordered box's dashed strips; then the rest of the bytes as the records of a drawing's
// lines, text frames and rectangles (each a kind byte and the record), exported as boxes under
// that area, offset and transformation. None may crash, hang or grow without bound.
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/temp_stream.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_module_document.h"
#include "draw/tools/line_tool.h"
#include "draw/tools/rect_tool.h"
#include "draw/tools/text_tool.h"
#include "extensions/ZHQ/boxes/css_boxes.h"
#include "extensions/ZHQ/elements/translate_elements.h"
#include "extensions/ZHQ/exporters/draw_export.h"
#include "extensions/ZHQ/exporters/draw_export_geometry.h"
#include "fuzz/fuzz_kernel.h"
#include "graphics/values/colour.h"
#include "storage/documents/mivo_document.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kHeadBytes = 8 + 4 + kMatrixStoredBytes + 16 + 2;

template <typename T>
T Take(const uint8_t*& at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

// The record kinds the bytes may give, in the order of the kind byte's low bits; with bit 7
// set the record keeps the tool-info index it brings.
constexpr uint32_t kRecordTools[] = {kCLineDToolClassTag, kCTextDToolClassTag,
                                     kCRectDToolClassTag};
constexpr uint32_t kRecordSizes[] = {kLineRecordBytes, kTextFrameRecordBytes,
                                     kRectDefRecordBytes};
constexpr uint8_t kKeepToolIndex = 0x80;
// At most this many records a run.
constexpr int kMostRecords = 16;

// A document with a black line style and the drawing module with the three tools.
struct TDrawWorld {
    CMivoDocument* document = nullptr;
    CDrawStyleList* styles = nullptr;
    CDrawModule* module = nullptr;
    CDrawModuleDocument* moduleDocument = nullptr;
    int16_t toolIndex[3] = {0, 0, 0};
    TDrawWorld() {
        StartKernelOnce();
        CDrawStyleList::RegisterClass();
        document = new CMivoDocument;
        styles = new CDrawStyleList(nullptr, document);
        module = new CDrawModule;
        moduleDocument = new CDrawModuleDocument(document);
        for (int i = 0; i < 3; ++i) {
            module->LookupTool(kRecordTools[i], true);
            toolIndex[i] = moduleDocument->GetDrawToolInfoIndex(kRecordTools[i]);
        }
        TTaggedMallocAccess fill(0);
        const TDirectColor black(kColorRGB, 0, 0, 0);
        fill.SetTypedData(kFillPropColor, kTypeDirectColor, &black, sizeof black);
        const auto ink = static_cast<int16_t>(styles->AddStyleElement(
            kCFillStyleClassTag, kFillRootIndex, nullptr, fill.Buffer(), fill.BufferSize()));
        TTaggedMallocAccess line(0);
        const Fixed width = 0x30000;
        const Fixed dashes[2] = {0x40000, 0x20000};
        line.SetTypedData(kLinePropWidth, kTypeLineWidth, &width, sizeof width);
        line.SetTypedData(kLinePropFill, kTypeDrawStyleIndex, &ink, sizeof ink);
        line.SetTypedData(kLinePropDash, kTypeDashLengths, dashes, sizeof dashes);
        styles->AddStyleElement(kCLineStyleClassTag, kLineRootIndex, nullptr, line.Buffer(),
                                line.BufferSize());
    }
};

// The records from the bytes into a new drawing, exported in box mode with the elements.
void ExportRecords(const uint8_t* at, const uint8_t* end, const uint8_t* head) {
    static TDrawWorld world;
    TempRef<CDrawContents> contents(new CDrawContents(world.document));
    world.moduleDocument->AddDrawing(contents.Get());
    for (int n = 0; n < kMostRecords && at < end; ++n) {
        const uint8_t kind = *at++;
        const int which = (kind & 0x7F) % 3;
        const auto size = static_cast<size_t>(kRecordSizes[which]);
        if (static_cast<size_t>(end - at) < size) break;
        std::vector<uint8_t> record(at, at + size);
        at += size;
        if (!(kind & kKeepToolIndex))
            std::memcpy(record.data() + kDrawObjToolInfoOffset, &world.toolIndex[which], 2);
        // References and tenants name nothing of this drawing: the record's own are cleared.
        std::memset(record.data() + 4, 0, 14);
        contents->InsertBefore(contents->Count() + 1, record.data(),
                               static_cast<uint32_t>(record.size()));
    }
    TMessage message(kMsgTranslate, nullptr);
    TValue area(kTypeZHQ2DRange, head, 8, false);
    message.AddElement(kElemZHQBoxRect, &area, true);
    TValue offset(kTypeZHQ2DCoords, head + 8, 4, false);
    message.AddElement(kElemZHQContentOffset, &offset, true);
    TValue matrix(kTMatrixClassTag, head + 12, kMatrixStoredBytes, false);
    message.AddElement(kElemZHQTransformation, &matrix, true);
    TempRef<TTempStream> stream(new TTempStream());
    try {
        ZHQ::CZHQDrawExport::WriteBody(contents.Get(), 0, &message, stream.Get());
    } catch (CException* e) {
        e->Release();
    }
    stream->Close();
    world.moduleDocument->RemoveDrawing(contents.Get());
}

} // namespace

// The strips of a bordered box, as the box writes them.
class TCSSBoxesTestAccess {
public:
    static size_t StripCount(TCSSBoxWithBorders* box) { return box->BorderStrips().size(); }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeadBytes) return 0;
    const uint8_t* at = data;
    TDrawExportArea area;
    area.ReadArea(at, 8);
    at += 8;
    area.ReadOffset(at, 4);
    at += 4;
    area.ReadTransformation(at, kMatrixStoredBytes);
    at += kMatrixStoredBytes;
    TRect shape;
    shape.left = Take<int32_t>(at);
    shape.top = Take<int32_t>(at);
    shape.right = Take<int32_t>(at);
    shape.bottom = Take<int32_t>(at);
    const auto count = Take<uint16_t>(at);
    // The list's count is checked against the lengths it really has.
    const size_t have = (size - kHeadBytes) / sizeof(int32_t);
    std::vector<Fixed> lengths;
    if (count > 0 && count <= have) {
        lengths.resize(count);
        std::memcpy(lengths.data(), at, count * sizeof(int32_t));
    }

    const TPixelRect outer = PixelRectOutward(area.Map(shape));
    TPixelRect inner = PixelRectOf(area.Map(shape));
    inner.Inset(1, 2);
    const TPoint factor = area.transformation.DTransform(kFixedOne, kFixedOne);
    const std::vector<int16_t> horizontal = DashPixels(lengths, factor.x);
    const std::vector<int16_t> vertical = DashPixels(lengths, factor.y);
    const bool dashed = !horizontal.empty() && horizontal.size() == vertical.size();

    auto* box = new TCSSBoxWithBorders(
        outer, outer, inner, 0x80FF0000u, 0xFF00FF00u, nullptr, nullptr, &area.transformation,
        dashed ? horizontal.data() : nullptr, dashed ? vertical.data() : nullptr,
        dashed ? static_cast<int32_t>(horizontal.size()) : 0, 1.0);
    try {
        TCSSBoxesTestAccess::StripCount(box);
    } catch (CException* e) {
        e->Release();
    }
    box->Release();

    const size_t dashBytes = count > 0 && count <= have ? count * sizeof(int32_t) : 0;
    ExportRecords(at + dashBytes, data + size, data);
    return 0;
}
