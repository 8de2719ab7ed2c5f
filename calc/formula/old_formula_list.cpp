/*
 * Finds the pieces of old-format formula records, builds such records, and brings stored ones into
 * this machine's byte order. RecordLayout works out where a record's header, code and text lie,
 * and ConvertStoredRecord depends on its answer. After a list is read from data of the other byte
 * order, FlattenExtra copies each record out with RecordBytes, converts the copy and puts it back.
 * A document list has a longer header than an object's list, so belongsToObject must be right
 * before any record is interpreted.
 */
#include "calc/formula/old_formula_list.h"

#include "calc/formula/formula_code.h"
#include "calc/formula/formula_parser.h"
#include "calc/interpreter/interpreter.h"
#include "core/numeric/byte_order.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "core/streams/temp_stream.h"

#include <bit>
#include <cstring>

TClass COldFormulaList::sClass(kCOldFormulaListClassTag, kCVarListClassTag, 0,
                               &COldFormulaList::RegisterClass);

namespace {

constexpr uint32_t kOldFieldOwnerItem = 0x1554815;
constexpr uint32_t kOldFieldBelongsToObject = 0x1554825;
constexpr uint32_t kOldFieldKept = 0x1554835;

// Word 0, the receiver item of a document list, the part.
constexpr int32_t kOldHeaderObject = 2 + 4;
constexpr int32_t kOldHeaderDocument = 2 + 4 + 4;
constexpr int32_t kOldFormatBytes = 2;

CObject* MakeOldFormulaList(const RItem& item, TClassInstanceSize size) {
    return new COldFormulaList(item, size);
}

using unaligned::Get16;
using unaligned::Get32;
void Append(std::vector<uint8_t>* out, const void* p, size_t n) {
    const size_t at = out->size();
    out->resize(at + n);
    std::memcpy(out->data() + at, p, n);
}

} // namespace

void COldFormulaList::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(COldFormulaList), &MakeOldFormulaList);
    // listOwner has no field description and so is not stored: a list that was read finds its
    // owner through ownerItem.
    gClassList->AddField(c, kOldFieldOwnerItem, kTypeStorageItemRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(COldFormulaList, ownerItem));
    gClassList->AddField(c, kOldFieldBelongsToObject, kTypeBoolean, 0,
                         VL_FIELD_OFFSET(COldFormulaList, belongsToObject));
    gClassList->AddField(c, kOldFieldKept, kTypeUInt32, 0, VL_FIELD_OFFSET(COldFormulaList, kept));
}

COldFormulaList::COldFormulaList(const RItem& item, TClassInstanceSize size)
    : CVarList(item, size) {}

// Without an owner belongsToObject stays false, and the records are then taken to have the
// document list's longer header. An owner that has no cluster item leaves ownerItem empty, but
// OwnerObject still answers through listOwner.
COldFormulaList::COldFormulaList(CObject* placeholder, CObject* owner)
    : CVarList(placeholder, 0, 0, 0, 0), listOwner(owner), belongsToObject(owner != nullptr) {
    if (Sorvex::IItemRecord* record = owner ? owner->ClusterItem() : nullptr) {
        record->AddRef();
        ownerItem = RClusterItem(RItem(record));
    }
}

COldFormulaList::~COldFormulaList() = default;

CObject* COldFormulaList::OwnerObject() const {
    if (listOwner) return listOwner;
    return belongsToObject ? *const_cast<RClusterItem&>(ownerItem) : nullptr;
}

// Resets the layout first, so a refused record leaves it all zero. Example for a document list of
// 30 bytes with word 0 = 0x8014: bit 15 makes the header 10 + 2 = 12, the text starts at 20, the
// code is bytes 12 to 19 and the text the last 10. A text start equal to the header size means no
// code, one equal to the record size no text.
bool COldFormulaList::RecordLayout(const uint8_t* record, uint32_t size, bool documentList,
                                   TOldFormulaRecord* layout) {
    *layout = TOldFormulaRecord();
    int32_t header = documentList ? kOldHeaderDocument : kOldHeaderObject;
    if (!record || size < static_cast<uint32_t>(header)) return false;
    const uint16_t w0 = Get16(record);
    const bool formatted = (w0 & kOldFormulaFormatted) != 0;
    if (formatted) header += kOldFormatBytes;
    const int32_t textStart = w0 & kOldFormulaTextMask;
    // The size is tested again because the format index may have lengthened the header by two
    // bytes since the first test.
    if (size < static_cast<uint32_t>(header) || textStart < header ||
        static_cast<uint32_t>(textStart) > size)
        return false;
    layout->headerSize = header;
    if (documentList) layout->receiverId = Get32(record + 2);
    const int32_t partAt = documentList ? 6 : 2;
    layout->receiverPart = Get32(record + partAt);
    layout->formatted = formatted;
    if (formatted) layout->formatIndex = static_cast<int16_t>(Get16(record + partAt + 4));
    layout->codeStart = header;
    layout->codeLength = textStart - header;
    layout->textStart = textStart;
    layout->textLength = static_cast<int32_t>(size) - textStart;
    return true;
}

// Works on a copy that replaces the caller's bytes at the very end, so a refused header or an
// exception from the code or text conversion leaves them as they were. The size does not change.
bool COldFormulaList::ConvertStoredRecord(std::vector<uint8_t>* bytes, bool documentList) {
    const auto size = static_cast<uint32_t>(bytes->size());
    if (size < 2) return false;
    TempRef<TTempStream> in(new TTempStream);
    // The record is in the other order than this host's.
    in->SetSex(std::endian::native == std::endian::little);
    in->Write(static_cast<int32_t>(size), bytes->data());
    in->SetPos(0);
    std::vector<uint8_t> out(*bytes);
    uint16_t w0 = 0;
    *in.Get() >> w0;
    // Word 0 has to be converted before the layout is asked for, since it holds the text offset
    // and the format bit. The part and format index in that layout are still in the stored order,
    // so just its offsets, sizes and the format bit are used below.
    std::memcpy(out.data(), &w0, 2);
    TOldFormulaRecord layout;
    // The layout is checked on the converted word 0; the rest is not converted yet.
    if (!RecordLayout(out.data(), size, documentList, &layout)) return false;
    // Besides keeping the id, this read moves the stream past it, so that the part is read next
    // from offset 6.
    if (documentList) in->Read(4, out.data() + 2); // the item id is kept as it lies
    uint32_t part = 0;
    *in.Get() >> part;
    std::memcpy(out.data() + (documentList ? 6 : 2), &part, 4);
    if (layout.formatted) {
        uint16_t format = 0;
        *in.Get() >> format;
        std::memcpy(out.data() + layout.headerSize - kOldFormatBytes, &format, 2);
    }
    TVListEleConvPB code{in.Get(), out.data() + layout.codeStart, layout.codeLength};
    if (code.left > 0) CInterpreter::EleConv(&code, code.left, true);
    // Sets the position afresh, so the text starts at its own offset wherever the code conversion
    // left the stream.
    in->SetPos(layout.textStart);
    TVListEleConvPB text{in.Get(), out.data() + layout.textStart, layout.textLength};
    if (text.left > 0) CFormulaParser::EleConv(&text, text.left, true);
    *bytes = std::move(out);
    return true;
}

std::vector<uint8_t> COldFormulaList::BuildRecord(bool documentList, uint32_t receiverId,
                                                  uint32_t receiverPart, bool formatted,
                                                  int16_t format, const std::vector<uint8_t>& code,
                                                  const std::vector<uint8_t>& text) {
    const int32_t header =
        (documentList ? kOldHeaderDocument : kOldHeaderObject) + (formatted ? kOldFormatBytes : 0);
    // Computed in 64 bits so that a huge code cannot wrap around before the test. The offset must
    // fit in 14 bits: header and code together may take 16383 bytes at most.
    const int64_t textStart = header + static_cast<int64_t>(code.size());
    if (textStart > kOldFormulaTextMask) ThrowError(kStatusBadParameter);
    std::vector<uint8_t> out;
    const auto w0 = static_cast<uint16_t>(textStart | (formatted ? kOldFormulaFormatted : 0));
    Append(&out, &w0, 2);
    if (documentList) Append(&out, &receiverId, 4);
    Append(&out, &receiverPart, 4);
    if (formatted) Append(&out, &format, 2);
    out.insert(out.end(), code.begin(), code.end());
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// The output is emptied first, so it is also empty when the answer is false. A valid element of
// size 0 answers true with no bytes.
bool COldFormulaList::RecordBytes(int32_t index, std::vector<uint8_t>* bytes) {
    bytes->clear();
    if (!ElementValid(index)) return false;
    const uint32_t size = ElementSize(index);
    bytes->resize(size);
    uint32_t full = 0;
    if (size) GetAt(index, bytes->data(), size, &full);
    return true;
}

void COldFormulaList::FlattenExtra(int16_t phase, void* parameterBlock) {
    CVarList::FlattenExtra(phase, parameterBlock);
    // The base class handles every phase, but the records are converted just after the read, and
    // just when the stream reverses values. Converting twice would swap the bytes back.
    if (phase != kFlattenReadExtra) return;
    auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
    if (!pb || !pb->ReversesValues()) return;
    for (int32_t i = 1; i <= Count(); ++i) {
        std::vector<uint8_t> bytes;
        if (!RecordBytes(i, &bytes) || bytes.empty()) continue;
        bool converted = false;
        try {
            // An exception here is released and costs this one record its conversion; the loop
            // goes on with the next.
            converted = ConvertStoredRecord(&bytes, !belongsToObject);
        } catch (CException* e) {
            e->Release();
        }
        // A record that does not convert stays as it came; the conversion drops it.
        if (converted) ReplaceAt(i, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
}
