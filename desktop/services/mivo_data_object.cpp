#include "desktop/services/mivo_data_object.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/transfer.h"
#include "core/kernel/types_array.h"
#include "runtime/application/application.h"
#include "core/streams/item_stream.h"
#include "text/text_access/text_access.h"
#include "transfer/export/plain_text_export.h"
#include "transfer/ole/ole_manager.h"
#include "transfer/tokens/token_transfer.h"
#include "transfer/translator_registry/translator_registry.h"

#include <cstring>
#include <new>

namespace Sorvex::Win {

namespace {

// The placeable header of a metafile: its key, then the box and the units per inch.
constexpr uint32_t kPlaceableMetafileKey = 0x9AC6CDD7;
constexpr size_t kPlaceableHeaderSize = 22;
// Hundredths of a millimetre in an inch, and the extent of a picture without a header.
constexpr int32_t kHundredthMMPerInch = 2540;
constexpr int32_t kDefaultPictureExtent = 5000;
// Text formats get a terminator of two zero bytes (one 16-bit or two 8-bit zeros).
constexpr size_t kTextTerminatorSize = 2;
constexpr uint16_t kByteOrderMark = 0xFEFF;

uint16_t Load16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// A new block holding the bytes, with `extra` zero bytes after them; null without memory.
HGLOBAL BlockOf(const uint8_t* bytes, size_t size, size_t extra) {
    HGLOBAL block = GlobalAlloc(size + extra);
    if (!block) return nullptr;
    if (size) std::memcpy(GlobalLock(block), bytes, size);
    GlobalUnlock(block);
    return block;
}

// The picture's mapping and extent from a placeable header; false when the header gives none.
bool PictureOfHeader(const uint8_t* header, METAFILEPICT* picture) {
    const auto left = static_cast<int16_t>(Load16(header + 6));
    const auto top = static_cast<int16_t>(Load16(header + 8));
    const auto right = static_cast<int16_t>(Load16(header + 10));
    const auto bottom = static_cast<int16_t>(Load16(header + 12));
    const uint16_t inch = Load16(header + 14);
    if (inch == 0) return false;
    picture->mm = MM_ANISOTROPIC;
    picture->xExt = (right - left) * kHundredthMMPerInch / inch;
    picture->yExt = (bottom - top) * kHundredthMMPerInch / inch;
    return true;
}

// Whether the channel's data gives its text through a text access (a text, a sheet).
bool GivesTextAccess(CTransfer* transfer) {
    for (const uint32_t tag : {kPropTextAccess, kCTextAccessClassTag}) {
        TValue answer;
        if (transfer->GetProperty(tag, &answer, nullptr, false) >= 0 && !answer.IsEmpty())
            return true;
    }
    return false;
}

// The text of the channel's text access, in UTF-16 or as 8-bit text; empty without one.
RItem TextOfAccess(CTransfer* transfer, uint32_t format) {
    RItem item;
    TempRef<TItemStream> stream(new TItemStream);
    const uint16_t encoding = format == CF_UNICODETEXT ? kPlainTextUTF16 : kPlainTextWinLatin1;
    if (CPlainTextExport::ExportTextInto(transfer, encoding, stream.Get()))
        stream->BufferItem(&item);
    stream->Close();
    return item;
}

} // namespace

HGLOBAL MetafilePictOfBytes(const uint8_t* bytes, size_t size) {
    METAFILEPICT picture{};
    const uint8_t* metafile = bytes;
    size_t metafileSize = size;
    uint32_t key = 0;
    if (size >= 4) std::memcpy(&key, bytes, 4);
    if (size >= kPlaceableHeaderSize && key == kPlaceableMetafileKey) {
        // A header whose units are unusable leaves the mapping and the extent 0.
        PictureOfHeader(bytes, &picture);
        metafile = bytes + kPlaceableHeaderSize;
        metafileSize = size - kPlaceableHeaderSize;
    } else {
        picture.mm = MM_ANISOTROPIC;
        picture.xExt = picture.yExt = kDefaultPictureExtent;
    }
    picture.hMF = BlockOf(metafile, metafileSize, 0);
    if (!picture.hMF) return nullptr;
    HGLOBAL block = GlobalAlloc(sizeof(METAFILEPICT));
    if (!block) {
        GlobalFree(picture.hMF);
        return nullptr;
    }
    std::memcpy(GlobalLock(block), &picture, sizeof(picture));
    GlobalUnlock(block);
    return block;
}

bool BuildTransferFormatList(CTransfer* transfer, FORMATETC** out, int32_t* count) {
    if (!transfer || !out || !count) return false;
    try {
        TTypesArray types;
        transfer->AddAvailableTypes(&types);
        // What translators make of the channel's types is offered too.
        if (CTranslators* registry = CTranslators::List()) {
            TMatchParams params;
            params.flags = kMatchSourceTransfer | kMatchTargetToken;
            params.listMask = 0xFFFF;
            params.transfer = transfer;
            transfer->AddRef();
            params.sourceTypes.Append(types);
            params.collectedTargetTypes = &types;
            try {
                registry->Lookup(&params);
            } catch (...) {
                params.collectedTargetTypes = nullptr;
                throw;
            }
            params.collectedTargetTypes = nullptr;
        }
        // A text that the channel lists no text type for still gives its text to other
        // programs through its text access.
        if (types.Find(kTypeUnicodeText) < 0 && types.Find(kKindText) < 0 &&
            GivesTextAccess(transfer)) {
            types.AddType(TTypeInfo{kTypeUnicodeText, 0, 0});
            types.AddType(TTypeInfo{kKindText, 0, 0});
        }
        auto* formats = new FORMATETC[types.Count() > 0 ? types.Count() : 1];
        int32_t filled = 0;
        for (int32_t i = 0; i < types.Count(); ++i) {
            const uint32_t format = COleMgr::Tag2ClipFormat(types[i].type);
            if (format == 0) continue;
            bool listed = false;
            for (int32_t j = 0; j < filled && !listed; ++j)
                listed = formats[j].cfFormat == format;
            if (listed) continue;
            const uint32_t medium = format == CF_METAFILEPICT  ? TYMED_MFPICT
                                    : format == CF_ENHMETAFILE ? TYMED_ENHMF
                                                               : TYMED_HGLOBAL;
            COleMgr::SetSimpleFormatEtc(&formats[filled++], format, medium);
        }
        *out = formats;
        *count = filled;
        return true;
    } catch (CException* e) {
        e->Release();
        return false;
    } catch (std::bad_alloc&) {
        return false;
    }
}

HRESULT RenderTransferFormat(CTransfer* transfer, const FORMATETC* format, STGMEDIUM* medium) {
    if (!transfer) return kEOutOfMemory;
    RItem item;
    try {
        item = transfer->GetFlavorData(COleMgr::ClipFormat2Tag(format->cfFormat));
    } catch (CException* e) {
        e->Release();
        item = RItem();
    }
    // A channel that has no text of its own answers an empty one.
    const bool noText = item.IsEmpty() || item.Size() == 0;
    if (noText && (format->cfFormat == CF_UNICODETEXT || format->cfFormat == CF_TEXT)) {
        try {
            item = TextOfAccess(transfer, format->cfFormat);
        } catch (CException* e) {
            e->Release();
            item = RItem();
        }
    }
    if (item.IsEmpty()) return kEOutOfMemory;
    const auto size = static_cast<size_t>(item.Size());
    THandle access;
    item.Lock(&access, false);
    const uint8_t* bytes = access.Lock();
    HGLOBAL handle = nullptr;
    uint32_t kind = TYMED_HGLOBAL;
    switch (format->cfFormat) {
    case CF_TEXT:
        handle = BlockOf(bytes, size, kTextTerminatorSize);
        break;
    case CF_UNICODETEXT: {
        // The program's Unicode text begins with a byte-order mark, which the clipboard's
        // format does not carry (reading it back adds it again).
        const bool marked = size >= 2 && Load16(bytes) == kByteOrderMark;
        handle = marked ? BlockOf(bytes + 2, size - 2, kTextTerminatorSize)
                        : BlockOf(bytes, size, kTextTerminatorSize);
        break;
    }
    case CF_METAFILEPICT:
        handle = MetafilePictOfBytes(bytes, size);
        kind = TYMED_MFPICT;
        break;
    case CF_ENHMETAFILE:
        handle = BlockOf(bytes, size, 0);
        kind = TYMED_ENHMF;
        break;
    default:
        handle = BlockOf(bytes, size, 0);
        break;
    }
    item.Unlock(&access, false);
    if (!handle) return kEOutOfMemory;
    COleMgr::SetStgMedium(medium, kind, handle, nullptr);
    return kSOK;
}

// ---- CMivoDataObject ----

CMivoDataObject::~CMivoDataObject() {
    // Without a manager (the program's end) no clipboard is left to turn to.
    auto* manager = gApplication ? static_cast<COleMgr*>(gApplication->OleManager()) : nullptr;
    if (!manager || !manager->IsClipboard(this)) return;
    manager->AddRef();
    try {
        manager->ScrapHasGone();
    } catch (CException* e) {
        e->Release();
    }
    manager->Release();
}

void CMivoDataObject::SetSource(const TValue* value) {
    if (value)
        source = *value;
    else
        source.Dispose();
}

CTransfer* CMivoDataObject::AcquireTransfer() {
    if (source.IsEmpty()) return nullptr;
    try {
        return ::AcquireTransfer(&source);
    } catch (CException* e) {
        e->Release();
        return nullptr;
    }
}

bool CMivoDataObject::GetFormats(uint32_t, FORMATETC** array, int32_t* count) {
    TempRef<CTransfer> transfer(AcquireTransfer());
    return BuildTransferFormatList(transfer.Get(), array, count);
}

HRESULT CMivoDataObject::RenderData(FORMATETC* format, STGMEDIUM* medium) {
    if (!format || !medium || !OffersFormat(format)) return kEInvalidArg;
    TempRef<CTransfer> transfer(AcquireTransfer());
    if (!transfer) return kEOutOfMemory;
    return RenderTransferFormat(transfer.Get(), format, medium);
}

CDataObject* CMivoDataObject::Make(const TValue& scrapValue) {
    auto* made = new CMivoDataObject;
    made->SetSource(&scrapValue);
    return made;
}

} // namespace Sorvex::Win
