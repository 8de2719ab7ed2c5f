#include "extensions/wordio95/word6_export.h"

#include "extensions/wordio95/word6_records.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/temp_stream.h"
#include "host/compound_files/compound_file.h"

#include <memory>

namespace Word6 {

namespace {

// Moves to `position`, filling the gap after the stream's end with zero bytes.
void MoveTo(TStream& stream, uint32_t position) {
    const int32_t end = stream.EoF();
    if (position > uint32_t(kStreamNoLimit)) ThrowError(kWord6ErrorDamaged);
    if (int32_t(position) <= end) {
        stream.SetPos(int32_t(position));
        return;
    }
    stream.SetPos(end);
    for (int32_t i = end; i < int32_t(position); ++i)
        stream.WriteByte(0);
}

uint32_t WriteAt(TStream& stream, uint32_t position, const std::vector<uint8_t>& bytes) {
    MoveTo(stream, position);
    stream.Write(int32_t(bytes.size()), bytes.data());
    return uint32_t(bytes.size());
}

uint16_t PageCount(const std::vector<uint8_t>& bytes) {
    return uint16_t(bytes.size() / kWord6PageBytes);
}

} // namespace

Word6ExportFib WriteWord6DocumentStream(TStream& stream, const TWord6ExportParts& parts) {
    stream.SetSex(false);
    Word6ExportFib header;
    Word6Fib& fib = header.fib;

    header.textLength = WriteAt(stream, fib.fcMin, parts.text);
    header.UpdateLayout();
    header.sectionPropertyLength =
        WriteAt(stream, fib.fcMin + header.textLength + 1, parts.sectionProperties);
    header.sectionCount = parts.sectionCount;
    header.UpdateLayout();
    WriteAt(stream, header.chpxFirstPageFc, parts.chpxPages);
    header.chpxPageCount = PageCount(parts.chpxPages);
    header.UpdateLayout();
    WriteAt(stream, header.papxFirstPageFc, parts.papxPages);
    header.papxPageCount = PageCount(parts.papxPages);
    header.UpdateLayout();
    header.styleSheetLength = WriteAt(stream, fib.fcStshf, parts.styleSheet);
    header.UpdateLayout();
    WriteAt(stream, fib.fcPlcfsed, parts.sectionTable);
    WriteAt(stream, fib.fcPlcfbteChpx, parts.chpxBinTable);
    WriteAt(stream, fib.fcPlcfbtePapx, parts.papxBinTable);
    header.fontTableLength = WriteAt(stream, fib.fcSttbfffn, parts.fontTable);
    header.UpdateLayout();
    MoveTo(stream, fib.fcPrDrvr); // no printer driver data
    header.UpdateLayout();
    MoveTo(stream, fib.fcDop);
    Word6Dop dop;
    header.dopLength = uint32_t(dop.Write(stream));

    const int32_t end = stream.EoF();
    if (end % int32_t(kWord6PageBytes))
        MoveTo(stream, uint32_t(end) + kWord6PageBytes - uint32_t(end) % kWord6PageBytes);
    header.UpdateLayout();
    fib.Write(stream);
    stream.Flush();
    return header;
}

void WriteWord6File(const std::string& path, const TWord6ExportParts& parts) {
    TempRef<TTempStream> stream(new TTempStream());
    WriteWord6DocumentStream(*stream.Get(), parts);
    const int32_t size = stream->EoF();
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    stream->SetPos(0);
    stream->Read(size, bytes.data());

    std::shared_ptr<HostCompound::TStorage> root;
    std::shared_ptr<HostCompound::TStream> out;
    if (HostCompound::CreateFile(path, &root) != HostCompound::TResult::kOk ||
        root->CreateStream(u"WordDocument", &out) != HostCompound::TResult::kOk ||
        out->Write(0, bytes.data(), bytes.size()) != HostCompound::TResult::kOk) {
        ThrowError(kWord6ErrorNoStream);
    }
    out.reset();
    if (root->Finish() != HostCompound::TResult::kOk) ThrowError(kWord6ErrorNoStream);
}

} // namespace Word6
