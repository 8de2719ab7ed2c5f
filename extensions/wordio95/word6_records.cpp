/*
 * Moves fixed-layout records between a stream and their fields one field at a time, so the order
 * of the statements is the stored layout and must not change. Word6Dop, Word6Sed and Word6Picf
 * spell their fields out. Word6Stshi and Word6StdBase, whose stored size may differ from their
 * own, list their fields in tables that ReadStoredWords and WriteWords share.
 */
#include "extensions/wordio95/word6_records.h"

#include "core/kernel/stream.h"

#include <iterator>

namespace Word6 {

namespace {

// Reads the words of a record stored in `cb` bytes into its fields: as many whole words as the
// stored record has, the rest left as they are; the bytes beyond the record are skipped.
template <class Record, size_t N>
void ReadStoredWords(TStream& stream, uint16_t cb, Record* record,
                     uint16_t Record::*const (&fields)[N]) {
    constexpr int32_t own = int32_t(2 * N);
    // For the four words of Word6StdBase, cb 6 gives 3 and leaves bchUpe at 0, while cb 10 gives
    // 4.
    const size_t words = cb < own ? size_t(cb / 2) : N;
    for (size_t i = 0; i < words; ++i)
        stream >> record->*fields[i];
    // The step is relative to the current position, which is own bytes into the record: a 14-byte
    // record stored in 18 bytes skips 4.
    if (cb > own) stream.SetPos(cb - own, 1);
}

template <class Record, size_t N>
int32_t WriteWords(TStream& stream, const Record& record, uint16_t Record::*const (&fields)[N]) {
    for (auto field : fields)
        stream << record.*field;
    return int32_t(2 * N);
}

// Reading and writing both follow this order, and the number of entries becomes N, the record's
// size in words.
constexpr uint16_t Word6Stshi::*kStshiFields[] = {
    &Word6Stshi::cstd,
    &Word6Stshi::cbSTDBaseInFile,
    &Word6Stshi::flags,
    &Word6Stshi::stiMaxWhenSaved,
    &Word6Stshi::istdMaxFixedWhenSaved,
    &Word6Stshi::nVerBuiltInNamesWhenSaved,
    &Word6Stshi::ftcStandardChpStsh,
};
static_assert(std::size(kStshiFields) * 2 == kWord6StshiBytes);

constexpr uint16_t Word6StdBase::*kStdBaseFields[] = {
    &Word6StdBase::sti,
    &Word6StdBase::sgc,
    &Word6StdBase::cupx,
    &Word6StdBase::bchUpe,
};
static_assert(std::size(kStdBaseFields) * 2 == kWord6StdBaseBytes);

} // namespace

void Word6Dop::Read(TStream& stream) {
    SetDefaults();
    flags = stream.ReadByte();
    grpfIhdt = stream.ReadByte();
    stream >> footnoteNumbering;
    outlineFlags = stream.ReadByte();
    flags5 = stream.ReadByte();
    flags6 = stream.ReadByte();
    flags7 = stream.ReadByte();
    stream >> copts >> dxaTab >> wSpare >> dxaHotZ >> cConsecHypLim >> wSpare2;
    dttmCreated.Read(stream);
    dttmRevised.Read(stream);
    dttmLastPrint.Read(stream);
    stream >> nRevision;
    tmEdited.Read(stream);
    // The fields up to tmEdited take 38 bytes and these take 46, which makes the 84 of
    // kWord6DopBytes.
    stream >> cWords >> cCh >> cPg >> cParas >> endnoteNumbering >> endnoteOptions >> cLines >>
        cWordsFtnEnd >> cChFtnEdn >> cPgFtnEdn >> cParasFtnEdn >> cLinesFtnEdn >> lKeyProtDoc >>
        viewState;
}

int32_t Word6Dop::Write(TStream& stream) {
    // This resets the object itself, so properties read into it earlier are gone after the call.
    SetDefaults();
    stream.WriteByte(flags);
    stream.WriteByte(grpfIhdt);
    stream << footnoteNumbering;
    stream.WriteByte(outlineFlags);
    stream.WriteByte(flags5);
    stream.WriteByte(flags6);
    stream.WriteByte(flags7);
    stream << copts << dxaTab << wSpare << dxaHotZ << cConsecHypLim << wSpare2;
    dttmCreated.Write(stream);
    dttmRevised.Write(stream);
    dttmLastPrint.Write(stream);
    stream << nRevision;
    tmEdited.Write(stream);
    stream << cWords << cCh << cPg << cParas << endnoteNumbering << endnoteOptions << cLines
           << cWordsFtnEnd << cChFtnEdn << cPgFtnEdn << cParasFtnEdn << cLinesFtnEdn << lKeyProtDoc
           << viewState;
    return kWord6DopBytes;
}

void Word6Sed::Read(TStream& stream) {
    // The stored fields are packed, 2 + 4 + 2 + 4 = 12 bytes; with the usual alignment the struct
    // is larger, so it cannot be copied as a block.
    stream >> fn >> fcSepx >> fnMpr >> fcMpr;
}

int32_t Word6Sed::Write(TStream& stream) const {
    stream << fn << fcSepx << fnMpr << fcMpr;
    return kWord6SedBytes;
}

void Word6Picf::Read(TStream& stream) {
    stream >> lcb >> cbHeader >> mm >> xExt >> yExt >> hMF;
    rect.Read(stream);
    stream >> dxaGoal >> dyaGoal >> mx >> my >> dxaCropLeft >> dyaCropTop >> dxaCropRight >>
        dyaCropBottom >> flags >> brcTop >> brcLeft >> brcBottom >> brcRight >> dxaOrigin >>
        dyaOrigin;
}

void Word6Stshi::Read(TStream& stream, uint16_t cb) {
    // Cleared first because a short stored record leaves its last fields untouched, and a reused
    // object would keep old values there.
    Clear();
    ReadStoredWords(stream, cb, this, kStshiFields);
}

int32_t Word6Stshi::Write(TStream& stream) const {
    return WriteWords(stream, *this, kStshiFields);
}

void Word6StdBase::Read(TStream& stream, uint16_t cb) {
    Clear();
    ReadStoredWords(stream, cb, this, kStdBaseFields);
}

int32_t Word6StdBase::Write(TStream& stream) const {
    return WriteWords(stream, *this, kStdBaseFields);
}

} // namespace Word6
