/*
 * Lays out and writes a Word 6 document stream front to back, then wraps it in a compound file.
 * WriteWord6DocumentStream asks a writer for one part after another, records the size of each in
 * the header and reruns the layout, which gives the position of the next part. The header is
 * written last, at position 0, once the positions are final. Parts that are already encoded go
 * through the same path by way of a small adapter. WriteWord6File builds the stream in a temporary
 * one and copies the finished bytes into the file in a single write.
 */
#include "extensions/wordio95/word6_export.h"

#include "extensions/wordio95/word6_records.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/temp_stream.h"
#include "host/compound_files/compound_file.h"

#include <memory>

namespace Word6 {

void MoveTo(TStream& stream, uint32_t position) {
    const int32_t end = stream.EoF();
    // Tested while still unsigned: a position above the stream's limit would turn into a wrong
    // signed value in the casts below.
    if (position > uint32_t(kStreamNoLimit)) ThrowError(kWord6ErrorDamaged);
    if (int32_t(position) <= end) {
        stream.SetPos(int32_t(position));
        return;
    }
    // Moving past the end grows the stream. With an end of 1000 and a position of 1024, 24 zero
    // bytes are written and the stream then stands at 1024.
    stream.SetPos(end);
    for (int32_t i = end; i < int32_t(position); ++i)
        stream.WriteByte(0);
}

namespace {

// Counts whole pages, so 1024 bytes are 2 pages; a partial page at the end would not be counted.
uint16_t PageCount(const std::vector<uint8_t>& bytes) {
    return uint16_t(bytes.size() / kWord6PageBytes);
}

// The writer of parts that come encoded.
class TEncodedParts final : public TWord6ExportWriter {
public:
    // Keeps a reference to the parts, which must outlive the writer. The positions passed to its
    // methods are ignored, as the bytes are already encoded.
    explicit TEncodedParts(const TWord6ExportParts& given) : parts(given) {}
    uint32_t WriteText(TStream& stream) override { return Put(stream, parts.text); }
    uint32_t WriteSectionProperties(TStream& stream, uint32_t) override {
        return Put(stream, parts.sectionProperties);
    }
    uint32_t SectionCount() const override { return parts.sectionCount; }
    uint16_t WriteChpxPages(TStream& stream, uint32_t) override {
        Put(stream, parts.chpxPages);
        return PageCount(parts.chpxPages);
    }
    uint16_t WritePapxPages(TStream& stream, uint32_t, Word6ExportFib&) override {
        Put(stream, parts.papxPages);
        return PageCount(parts.papxPages);
    }
    uint32_t WriteStyleSheet(TStream& stream) override { return Put(stream, parts.styleSheet); }
    void WriteSectionTable(TStream& stream) override { Put(stream, parts.sectionTable); }
    void WriteChpxBinTable(TStream& stream) override { Put(stream, parts.chpxBinTable); }
    void WritePapxBinTable(TStream& stream) override { Put(stream, parts.papxBinTable); }
    uint32_t WriteFontTable(TStream& stream) override { return Put(stream, parts.fontTable); }

private:
    static uint32_t Put(TStream& stream, const std::vector<uint8_t>& bytes) {
        stream.Write(int32_t(bytes.size()), bytes.data());
        return uint32_t(bytes.size());
    }
    const TWord6ExportParts& parts;
};

} // namespace

Word6ExportFib WriteWord6DocumentStream(TStream& stream, TWord6ExportWriter& writer) {
    stream.SetSex(false);
    Word6ExportFib header;
    // A reference into the header, so each UpdateLayout is seen at once in the positions read
    // through `fib`.
    Word6Fib& fib = header.fib;

    MoveTo(stream, fib.fcMin);
    header.textLength = writer.WriteText(stream);
    writer.Progress(60);
    header.UpdateLayout();
    // The extra 1 leaves room for the closing paragraph mark, which the text length does not count
    // at this point.
    const uint32_t sectionsAt = fib.fcMin + header.textLength + 1;
    MoveTo(stream, sectionsAt);
    header.sectionPropertyLength = writer.WriteSectionProperties(stream, sectionsAt);
    header.sectionCount = writer.SectionCount();
    writer.Progress(65);
    header.UpdateLayout();
    MoveTo(stream, header.chpxFirstPageFc);
    header.chpxPageCount = writer.WriteChpxPages(stream, header.chpxFirstPageFc);
    writer.Progress(80);
    header.UpdateLayout();
    MoveTo(stream, header.papxFirstPageFc);
    // Receives the whole header because the writer may change the text length. The layout is
    // therefore rerun before the next position is read.
    header.papxPageCount = writer.WritePapxPages(stream, header.papxFirstPageFc, header);
    writer.Progress(99);
    header.UpdateLayout();
    MoveTo(stream, fib.fcStshf);
    header.styleSheetLength = writer.WriteStyleSheet(stream);
    header.UpdateLayout();
    // These three tables report no length and the layout is not rerun between them. Their
    // positions have to follow from the section and page counts recorded above, so those counts
    // must be in place first.
    MoveTo(stream, fib.fcPlcfsed);
    writer.WriteSectionTable(stream);
    MoveTo(stream, fib.fcPlcfbteChpx);
    writer.WriteChpxBinTable(stream);
    MoveTo(stream, fib.fcPlcfbtePapx);
    writer.WritePapxBinTable(stream);
    MoveTo(stream, fib.fcSttbfffn);
    header.fontTableLength = writer.WriteFontTable(stream);
    header.UpdateLayout();
    MoveTo(stream, fib.fcPrDrvr); // no printer driver data
    header.printerDriverLength = 0;
    header.UpdateLayout();
    MoveTo(stream, fib.fcDop);
    Word6Dop dop;
    header.dopLength = uint32_t(dop.Write(stream));

    const int32_t end = stream.EoF();
    // Rounds the end up to a whole page: 1300 bytes grow to 1536. A stream that already ends on a
    // page boundary gets no extra page.
    if (end % int32_t(kWord6PageBytes))
        MoveTo(stream, uint32_t(end) + kWord6PageBytes - uint32_t(end) % kWord6PageBytes);
    header.UpdateLayout();
    // Going back to the start overwrites the space that was skipped at the beginning. Writing the
    // header earlier would store positions that later lengths still move.
    stream.SetPos(0);
    fib.Write(stream);
    stream.Flush();
    writer.Progress(100);
    return header;
}

Word6ExportFib WriteWord6DocumentStream(TStream& stream, const TWord6ExportParts& parts) {
    TEncodedParts writer(parts);
    return WriteWord6DocumentStream(stream, writer);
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
    // The tests run in order and stop at the first failure, so the stream is not created without a
    // file, nor written without a stream.
    if (HostCompound::CreateFile(path, &root) != HostCompound::TResult::kOk ||
        root->CreateStream(u"WordDocument", &out) != HostCompound::TResult::kOk ||
        out->Write(0, bytes.data(), bytes.size()) != HostCompound::TResult::kOk) {
        ThrowError(kWord6ErrorNoStream);
    }
    // The stream is let go before the storage is finished, so no open stream is held while the
    // file is completed.
    out.reset();
    if (root->Finish() != HostCompound::TResult::kOk) ThrowError(kWord6ErrorNoStream);
}

} // namespace Word6
