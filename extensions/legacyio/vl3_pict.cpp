#include "extensions/legacyio/vl3_pict.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "core/streams/stream_kinds.h"
#include "extensions/legacyio/module_entry.h"
#include "extensions/legacyio/vl3_bitmap.h"
#include "extensions/legacyio/vl3_list_item_handler.h"
#include "extensions/legacyio/vl3_managers.h"
#include "extensions/legacyio/vl3_slot_array.h"
#include "extensions/legacyio/vl3_translator.h"
#include "storage/documents/mivo_document.h"
#include "transfer/elements/picture_element.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

TClass CVL3Pict::sClass(kCVL3PictClassTag, kCVL3UnitClassTag, 0, &CVL3Pict::RegisterClass);

namespace {

// The pictures' document-wide record: the item id of the picture list at byte 18.
constexpr int32_t kVL3PictUnitDataSize = 26;
constexpr int kVL3PictUnitPictureList = 18;
// A picture list element names the item of the picture's bytes at its byte 2.
constexpr int32_t kVL3PictListEntryBytes = 6;
constexpr int kVL3PictListItem = 2;
constexpr uint16_t kVL3PictCurrentLayout = 0x8000;
constexpr uint16_t kVL3PictSizeBits = 0x1FF;
// The placement of a picture in its frame: whether the frame keeps the picture's bounds (the
// scaling flag) and its proportions, the scale across and down, the offset from the frame.
constexpr uint32_t kPropVL3PictKeepsBounds = 0x146F81A;
constexpr uint32_t kPropVL3PictKeepsProportions = 0x170C95A;
constexpr uint32_t kPropVL3PictScaleX = 0x7D20A;
constexpr uint32_t kPropVL3PictScaleY = 0x7D21A;
constexpr uint32_t kPropVL3PictLeft = 0x7D30A;
constexpr uint32_t kPropVL3PictTop = 0x7D32A;
constexpr uint32_t kTypePercentFraction = 0xB6000;
constexpr uint32_t kTypeVL3PictDeltaX = 0x14A4000;
constexpr uint32_t kTypeVL3PictDeltaY = 0x14A4800;
constexpr uint32_t kVL3SlotScaling = 0x40000000;
// The picture's crop rectangle (none: the whole picture) and its size.
constexpr uint32_t kPropVL3PictCrop = 0x170CB3A;
constexpr uint32_t kPropVL3PictSize = 0x170CADA;
constexpr Fixed kVL3PictNoCrop = 0x7FFF0000;
// How a pixel map's pixels are kept.
constexpr uint32_t kPropVL3PictKeeping = 0x170C94A;
constexpr uint32_t kVL3PictKeepSame = 0x53614D65;  // 'SaMe'
constexpr uint32_t kVL3PictKeepUsual = 0x7573416B; // 'usAk'
// 72 dots per inch, 16.16.
constexpr int32_t kVL3ScreenResolution = 72 << 16;
// Whether a picture component holds no picture.
constexpr uint32_t kPropVL3PictAbsent = 0x145490A;

int16_t PictInt16(const uint8_t* p) {
    return static_cast<int16_t>((p[0] << 8) | p[1]);
}
int32_t PictInt32(const uint8_t* p) {
    return static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
                                (uint32_t(p[2]) << 8) | p[3]);
}

} // namespace

bool ReadVL3PictHeader(const uint8_t* p, int32_t length, TVL3PictHeader* out) {
    *out = TVL3PictHeader();
    if (length < 2) return false;
    const auto word = static_cast<uint16_t>(PictInt16(p));
    const int32_t size = word & kVL3PictSizeBits;
    if (size != kVL3PictHeaderSmall && size != kVL3PictHeaderEmbedded &&
        size != kVL3PictHeaderAdjusted)
        return false;
    if (length < size) return false;
    out->size = size;
    out->current = (word & kVL3PictCurrentLayout) != 0;
    out->flags = PictInt32(p + 2);
    for (int i = 0; i < 4; ++i) {
        out->crop[i] = PictInt16(p + 14 + 2 * i);
        out->frame[i] = PictInt32(p + 22 + 4 * i);
    }
    out->height = PictInt32(p + 38);
    out->width = PictInt32(p + 42);
    out->resolution[0] = PictInt32(p + 54);
    out->resolution[1] = PictInt32(p + 58);
    out->fileLink = PictInt16(p + 62);
    out->color = PictInt16(p + 64);
    out->listElement = PictInt16(p + 66);
    // A header of the older layout keeps no kind: such a picture is not converted.
    out->kind = out->current ? p[68] : 0;
    out->oneBit = p[76] != 0;
    if (size >= kVL3PictHeaderEmbedded) out->embeddedLength = PictInt32(p + 78);
    return true;
}

TRect VL3PictCrop(const TVL3PictHeader& header) {
    // Points at 72 dots per inch; at another resolution the crop's dots are scaled to points.
    const auto scaled = [](int16_t v, int32_t dpi) {
        int64_t f = int64_t(v) * 65536;
        if (dpi > 0 && dpi != kVL3ScreenResolution) f = f * kVL3ScreenResolution / dpi;
        return static_cast<Fixed>(std::clamp<int64_t>(f, INT32_MIN, INT32_MAX));
    };
    return TRect(
        scaled(header.crop[1], header.resolution[1]), scaled(header.crop[0], header.resolution[0]),
        scaled(header.crop[3], header.resolution[1]), scaled(header.crop[2], header.resolution[0]));
}

uint32_t VL3PictFormatType(uint8_t kind) {
    switch (kind) {
    case kVL3PictMacPaint:
        return kVL3PictTypeMacPaint;
    case kVL3PictEPS:
        return kVL3PictTypeEPS;
    case kVL3PictPixelMap:
        return kVL3PictTypeTIFF;
    default:
        return kind >= kVL3PictQuickDraw && kind < kVL3PictEPS ? kVL3PictTypePICT : 0;
    }
}

CVL3Pict::CVL3Pict(CVL3Translator* owner, int32_t item, const TToken* documentToken,
                   int16_t fileVersion)
    : CVL3Unit(owner, item, documentToken, fileVersion) {
    if (!itemHandler || item == 0) return;
    const std::vector<uint8_t> record = itemHandler->ReadItemData(item);
    if (record.size() >= size_t(kVL3PictUnitDataSize))
        pictureList = PictInt32(record.data() + kVL3PictUnitPictureList);
}

const int32_t* CVL3Pict::Read(TStream* input, int32_t length, const TVL3SlotRecord& slot,
                              int32_t slotNumber) {
    Finish();
    scaling = (slot.Flags() & kVL3SlotScaling) != 0;
    readerState = static_cast<int16_t>(slotNumber);
    progressShare = length;
    progressDone = 0;
    hasData = length > 0;
    if (!hasData) return nullptr;
    stream = input;
    const int32_t start = input->GetPos();
    uint8_t bytes[kVL3PictHeaderAdjusted] = {};
    const int32_t taken = std::min(length, kVL3PictHeaderAdjusted);
    input->Read(taken, bytes);
    if (!ReadVL3PictHeader(bytes, taken, &header)) ThrowError(kStatusVL3NoSuchItem);
    contentsFlag = (header.flags & 0x04) != 0;
    // The embedded unit's data (with its length field) lies behind the picture data.
    const int32_t embedded = std::max(header.embeddedLength, 0);
    const int32_t field = embedded == 0 ? 0 : embedded < 0x8000 ? 2 : 4;
    int32_t picture = length - header.size - embedded;
    if (!(translator && translator->OlderFile())) picture -= field;
    if (picture > 0 && header.kind == kVL3PictPixelMap) {
        // The pixel map header stands right behind the picture header.
        uint8_t mapBytes[kVL3PixelMapBytes] = {};
        if (picture >= kVL3PixelMapBytes) {
            input->SetPos(start + header.size);
            input->Read(kVL3PixelMapBytes, mapBytes);
            ReadVL3PixelMap(mapBytes, kVL3PixelMapBytes, &pixelMap);
        }
        picture -= kVL3PixelMapHeaderSize;
    }
    if (picture > 0) {
        dataPosition =
            start + header.size + (header.kind == kVL3PictPixelMap ? kVL3PixelMapHeaderSize : 0);
        dataLength = picture;
    }
    return nullptr;
}

std::vector<uint8_t> CVL3Pict::PictureBytes() {
    std::vector<uint8_t> bytes;
    if (header.listElement > 0) {
        // The picture list's element names the item that holds the picture.
        uint8_t entry[kVL3PictListEntryBytes] = {};
        if (!itemHandler || pictureList == 0 ||
            header.listElement > itemHandler->ElementCount(pictureList) ||
            !itemHandler->CopyElement(pictureList, header.listElement, entry,
                                      kVL3PictListEntryBytes, nullptr, false, nullptr))
            ThrowError(kStatusVL3NoSuchItem);
        bytes = itemHandler->ReadItemData(PictInt32(entry + kVL3PictListItem));
        if (bytes.empty()) ThrowError(kStatusVL3NoSuchItem);
        return bytes;
    }
    if (dataPosition == 0 || !stream) return bytes;
    // The container's length was checked against the file by the slot's reader.
    bytes.resize(size_t(dataLength));
    stream->SetPos(dataPosition);
    stream->Read(dataLength, bytes.data());
    return bytes;
}

void CVL3Pict::Build(bool) {
    auto* mivo = dynamic_cast<CMivoDocument*>(document.Object());
    if (!mivo) return;
    TempRef<TStream> data;
    if (hasData) {
        const uint32_t format = VL3PictFormatType(header.kind);
        if (format == 0 || (dataPosition == 0 && header.listElement <= 0 && header.fileLink <= 0))
            ThrowError(kStatusVL3NoSuchItem);
        if (header.listElement <= 0 &&
            (header.kind == kVL3PictMacPaint || header.kind == kVL3PictPixelMap)) {
            data.Attach(BitmapStream());
        } else if (format == kVL3PictTypePICT || format == kVL3PictTypeEPS ||
                   (header.listElement > 0 && format == kVL3PictTypeTIFF)) {
            const std::vector<uint8_t> bytes = PictureBytes();
            if (!bytes.empty()) {
                auto* copy = new TBufferStream(static_cast<int32_t>(bytes.size()), false);
                std::memcpy(copy->Buffer(nullptr), bytes.data(), bytes.size());
                copy->SetTextType(format);
                copy->SetSex(true);
                data.Attach(copy);
            }
        }
        // Linked pictures and bitmaps of kinds not converted leave the picture empty.
        if (!data.Get()) complete = false;
    }
    TValue token;
    CObject* made = nullptr;
    const int32_t status = MakePictureElement(mivo, data.Get(), &token, &made);
    if (status < 0 || !made) {
        if (made) made->Release();
        ThrowError(status < 0 ? status : kStatusVL3NoSuchItem);
    }
    SetContents(new TToken(made, nullptr));
    made->Release();
    // Data the picture module refused leave the picture empty: the container is reported.
    TValue absent;
    if (data.Get() &&
        (contents->GetProperty(kPropVL3PictAbsent, &absent, 0, false) < 0 || absent.GetBoolean()))
        complete = false;
    AdvanceProgress(progressShare - progressDone);
    if (!data.Get()) return;
    // The whole picture is shown at the size the file gives it; a pixel map shows the part its
    // crop rectangle names, in points at the pixel map's resolution.
    TRect shown(0, 0, kVL3PictNoCrop, kVL3PictNoCrop);
    TPoint size(header.width, header.height);
    if (header.kind == kVL3PictPixelMap) {
        const TRect crop = VL3PictCrop(header);
        const bool valid = crop.right >= crop.left && crop.bottom >= crop.top;
        const bool empty = crop.right == crop.left || crop.bottom == crop.top;
        if (!valid || (empty && (crop.left != 0 || crop.top != 0))) accepted = false;
        if (valid && !empty) {
            shown = crop;
            size = TPoint(std::max(size.x, crop.right), std::max(size.y, crop.bottom));
        }
    }
    const TValue crop(kTypeRect, &shown, static_cast<int16_t>(sizeof shown), false);
    const TValue natural(kTypePoint, &size, static_cast<int16_t>(sizeof size), false);
    // How a pixel map's pixels are kept: as they are ('SaMe') or as the picture module makes
    // them ('usAk').
    const TValue keeping(
        kTypeEnumeration,
        uintptr_t(!header.oneBit && pixelMap.sameFlag ? kVL3PictKeepSame : kVL3PictKeepUsual));
    for (const auto& [tag, value] :
         {std::pair{kPropVL3PictCrop, &crop}, std::pair{kPropVL3PictSize, &natural},
          std::pair{kPropVL3PictKeeping, &keeping}}) {
        if (tag == kPropVL3PictKeeping && header.kind != kVL3PictPixelMap) continue;
        try {
            if (contents->SetProperty(tag, value, 0) < 0) accepted = false;
        } catch (CException* e) {
            e->Release();
            accepted = false;
        }
    }
    // A one-bit picture paints its black in the picture's colour.
    const bool oneBit =
        header.kind == kVL3PictMacPaint || header.kind == kVL3PictEPS ||
        (header.kind == kVL3PictPixelMap && header.oneBit && pixelMap.pixelSize == 1);
    if (oneBit && header.color > 1 && managers && !managers->SetColor(header.color, contents))
        accepted = false;
}

TStream* CVL3Pict::BitmapStream() {
    if (dataPosition == 0) return nullptr;
    const std::vector<uint8_t> bytes = PictureBytes();
    TVL3Bitmap bitmap;
    const auto length = static_cast<int32_t>(bytes.size());
    if (header.kind == kVL3PictMacPaint) {
        DecodeVL3MacPaint(bytes.data(), length, &bitmap);
    } else {
        if (!paletteRead) {
            palette = ReadVL3Palette(ModuleResource(kResTypeVL3Palette, kVL3PixelMapPalette));
            paletteRead = true;
        }
        if (pixelMap.pixelSize == 0 ||
            !DecodeVL3PixelMap(pixelMap, header.oneBit, bytes.data(), length, palette, &bitmap))
            return nullptr;
    }
    // Dots per inch: the pixels over the picture's size in points.
    const auto resolution = [](int32_t pixels, Fixed points) {
        return points > 0 ? static_cast<int32_t>(std::min<int64_t>(
                                int64_t(72) * pixels * 65536 * 65536 / points, INT32_MAX))
                          : 72 << 16;
    };
    return VL3BitmapToTIFF(bitmap, resolution(bitmap.width, header.width),
                           resolution(bitmap.height, header.height));
}

void CVL3Pict::Finish() {
    CVL3Unit::Finish();
    if (hasData && contents) Place();
    SetContents(nullptr);
    stream = nullptr;
    header = TVL3PictHeader();
    pixelMap = TVL3PixelMap();
    dataPosition = 0;
    dataLength = 0;
    hasData = false;
    scaling = false;
}

void CVL3Pict::Place() {
    // The picture's place in its frame: its scale to the frame and its offset in it.
    const auto fraction = [](int32_t part, int32_t whole) {
        return whole > 0 ? static_cast<Fixed>(int64_t(part) * 65536 / whole) : Fixed(0x10000);
    };
    const struct {
        uint32_t tag;
        uint32_t type;
        uint32_t value;
    } placement[] = {
        {kPropVL3PictKeepsBounds, kTypeBoolean, 0},
        {kPropVL3PictKeepsProportions, kTypeBoolean, 0},
        {kPropVL3PictScaleX, kTypePercentFraction,
         uint32_t(fraction(header.frame[3] - header.frame[1], header.width))},
        {kPropVL3PictScaleY, kTypePercentFraction,
         uint32_t(fraction(header.frame[2] - header.frame[0], header.height))},
        {kPropVL3PictLeft, kTypeVL3PictDeltaX, uint32_t(header.frame[1])},
        {kPropVL3PictTop, kTypeVL3PictDeltaY, uint32_t(header.frame[0])},
        {kPropVL3PictKeepsBounds, kTypeBoolean, uint32_t(scaling ? 1 : 0)},
    };
    for (const auto& p : placement) {
        TValue value(p.type, uintptr_t(p.value));
        try {
            if (contents->SetProperty(p.tag, &value, 0) < 0) accepted = false;
        } catch (CException* e) {
            e->Release();
            accepted = false;
        }
    }
}
