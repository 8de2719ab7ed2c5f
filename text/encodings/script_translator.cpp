/*
 * Converts text between one- or two-byte encodings and UTF-16 with tables read from a resource or
 * a stream. Loading has two stages: a factory calls Read, which for a two-byte encoding stops
 * after the byte ranges, and EnsureFull reads the same data again, mappings included, before the
 * first conversion. Decoding to Unicode runs through Decode, encoding through CodeOf and
 * EncodeOne, with the handle and stream forms wrapped around them. Counting characters in bytes
 * needs the ranges alone, while SniffScore decodes a sample to rate how well the encoding suits
 * it.
 */
#include "text/encodings/script_translator.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/item_stream.h"
#include "text/encodings/script_manager.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kResTypeTranslator = 0x5363556E; // 'ScUn'
constexpr char16_t kLeadMark = 0xFFFF;
constexpr char16_t kUnmapped = 0xFFFD;
constexpr uint16_t kDoubleByteCode = 0xA000;
constexpr uint16_t kFlagNotScored = 0x1;
constexpr int32_t kNotScored = static_cast<int32_t>(0x80000001);
constexpr int32_t kScoredCharacters = 256;
constexpr int32_t kUnmappedCost = 1000;
constexpr uint8_t kNoWordLength = 127;

// Reads one range list: count, then {first, last} pairs in ascending order, numbering the
// bytes from `number` on into `numbers`; answers how many bytes it numbered.
template <class T>
int32_t ReadByteRanges(TStream* s, T* numbers, int32_t number) {
    // Bytes outside the ranges are left as they are, so the caller fills `numbers` first. Ranges
    // 0x81-0x83 and 0xE0-0xE1 numbered from 0 give 0, 1, 2 and 3, 4, and the answer is 5.
    const uint8_t count = s->ReadByte();
    int32_t next = number;
    int previousLast = -1;
    for (uint8_t i = 0; i < count; ++i) {
        const uint8_t first = s->ReadByte(), last = s->ReadByte();
        if (first > last || first <= previousLast) ThrowBadUnicodeTable();
        previousLast = last;
        // `b` is an int because `last` may be 255: a byte counter would wrap to 0 and the loop
        // would not end.
        for (int b = first; b <= last; ++b)
            numbers[b] = static_cast<T>(next++);
    }
    return next - number;
}

} // namespace

TScriptTranslator* TScriptTranslator::FromResource(int16_t id, const TUnicodeAliases* aliases) {
    RItem item(kResTypeTranslator, id, static_cast<CDomain*>(nullptr));
    if (item.IsEmpty()) return nullptr;
    TempRef<TScriptTranslator> t(new TScriptTranslator);
    t->resourceId = id;
    t->encoding = static_cast<uint16_t>(id);
    t->aliases = aliases;
    TItemStream stream(&item);
    t->Read(&stream, false);
    return t.Forget();
}

TScriptTranslator* TScriptTranslator::FromStream(TStream* stream, uint16_t encoding,
                                                 const TUnicodeAliases* aliases) {
    TempRef<TScriptTranslator> t(new TScriptTranslator);
    t->encoding = encoding;
    t->aliases = aliases;
    const int32_t start = stream->GetPos();
    const int32_t size = stream->EoF() - start;
    t->source.resize(static_cast<size_t>(std::max(size, 0)));
    stream->Read(size, t->source.data());
    TPtrStream copy(t->source.data(), size);
    t->Read(&copy, false);
    return t.Forget();
}

IVLUnknown* TScriptTranslator::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLUnknown || iid == IID_IScriptTranslator) {
        AddRef();
        return this;
    }
    return nullptr;
}

int32_t TScriptTranslator::Release() {
    const int32_t n = --refCount;
    if (n == 0) delete this;
    return n;
}

// Parses the data from its start each time and overwrites what an earlier pass set. With
// `fullLoad` false a two-byte table stops after its ranges. A one-byte table is read whole in
// either case, so it is full as soon as its factory returns.
void TScriptTranslator::Read(TStream* s, bool fullLoad) {
    const uint32_t skipped = s->ReadPackedUInt32();
    if (skipped > 0x7FFFFFFF || !s->BytesAvailable(static_cast<int32_t>(skipped)))
        ThrowBadUnicodeTable();
    s->SetPos(static_cast<int32_t>(skipped), 1);
    *s >> flags >> letterFirst >> letterLast;
    wordLength = s->ReadByte();
    s->ReadByte();
    extra.resize(s->ReadByte());
    s->Read(static_cast<int32_t>(extra.size()), extra.data());
    bytesPerCharacter = s->ReadByte();
    if (bytesPerCharacter != 1 && bytesPerCharacter != 2) ThrowBadUnicodeTable();
    if (bytesPerCharacter == 2) {
        // ReadByteRanges writes just the bytes in its ranges, so the others need these marks: -1
        // for no lead byte, 0 for no trail byte. That is why leads are numbered from 0 and trails
        // from 1.
        std::fill(std::begin(leadRow), std::end(leadRow), int16_t{-1});
        std::fill(std::begin(trailIndex), std::end(trailIndex), uint16_t{0});
        leadCount = ReadByteRanges(s, leadRow, 0);
        trailCount = ReadByteRanges(s, trailIndex, 1);
        if (leadCount == 0 || trailCount == 0) ThrowBadUnicodeTable();
        // Turns row numbers into offsets in doubleByte. A row has one slot per trail byte, plus
        // slot 0 for bytes that are no trail. With 3 trail bytes the rows start at 0, 4, 8, and
        // the second lead byte with the second trail byte lands on 4 + 2 = 6.
        for (int b = 0; b < 256; ++b)
            if (leadRow[b] >= 0) leadRow[b] = static_cast<int16_t>(leadRow[b] * (trailCount + 1));
        if (!fullLoad) return;
    }
    *s >> replacement;
    // A single-byte encoding writes one byte for every character, its replacement too.
    if (bytesPerCharacter == 1 && replacement > 0xFF) ThrowBadUnicodeTable();
    reverse.Initialize(bytesPerCharacter, 0);
    const uint8_t densePages = s->ReadByte();
    for (uint8_t i = 0; i < densePages; ++i)
        reverse.SetPageDense(s->ReadByte(), 0);
    const int32_t identity = s->ReadByte();
    for (int b = 0; b < identity; ++b) {
        singleByte[b] = static_cast<uint16_t>(b);
        reverse.SetValue(static_cast<char16_t>(b), static_cast<uint16_t>(b));
    }
    const int32_t mapped = s->ReadByte();
    if (identity + mapped > 256) ThrowBadUnicodeTable();
    for (int b = identity; b < identity + mapped; ++b) {
        uint16_t v;
        *s >> v;
        singleByte[b] = v;
        if (v == kLeadMark) {
            if (bytesPerCharacter != 2 || leadRow[b] < 0) ThrowBadUnicodeTable();
        } else if (v != kUnmapped) {
            reverse.SetValue(v, static_cast<uint16_t>(b));
        }
    }
    for (int b = identity + mapped; b < 256; ++b)
        singleByte[b] = kUnmapped;
    if (bytesPerCharacter == 2) {
        // Every lead byte is marked as one, and the pairs fill every row.
        for (int b = 0; b < 256; ++b)
            if ((leadRow[b] >= 0) != (singleByte[b] == kLeadMark)) ThrowBadUnicodeTable();
        uint16_t pairs;
        *s >> pairs;
        // The count must match the ranges exactly, because the values follow without their bytes:
        // their order in the data is what ties them to a lead and a trail, both ascending.
        if (int32_t{pairs} != leadCount * trailCount) ThrowBadUnicodeTable();
        if (!s->BytesAvailable(2 * int32_t{pairs})) ThrowBadUnicodeTable();
        // One slot more per row than there are pairs: 2 lead and 3 trail bytes need 6 + 2 = 8. The
        // extra slots stay kUnmapped, so a pair with a wrong trail byte decodes to that without a
        // test.
        doubleByte.assign(size_t(pairs) + size_t(leadCount), kUnmapped);
        for (int lead = 0; lead < 256; ++lead) {
            if (leadRow[lead] < 0) continue;
            for (int trail = 0; trail < 256; ++trail) {
                if (!trailIndex[trail]) continue;
                uint16_t v;
                *s >> v;
                doubleByte[size_t(leadRow[lead] + trailIndex[trail])] = v;
                // Neither mark goes into the reverse table. Codes are stored with the lead byte on
                // top, 0x81 and 0x40 as 0x8140, which is the form EncodeOne splits again.
                if (v != kUnmapped && v != kLeadMark)
                    reverse.SetValue(v, static_cast<uint16_t>(lead << 8 | trail));
            }
        }
        full = true;
    }
    if (aliases) aliases->ApplyTo(&reverse);
    reverse.Finish();
    full = true;
}

void TScriptTranslator::EnsureFull() {
    if (full) return;
    // FromResource notes the id, and the data is fetched from there again; FromStream keeps a copy
    // in `source` instead. A resource that has gone since the first read throws.
    if (resourceId) {
        RItem item(kResTypeTranslator, resourceId, static_cast<CDomain*>(nullptr));
        if (item.IsEmpty()) ThrowError(kStatusMissing);
        TItemStream stream(&item);
        Read(&stream, true);
    } else {
        TPtrStream copy(source.data(), static_cast<int32_t>(source.size()));
        Read(&copy, true);
    }
}

uint16_t TScriptTranslator::Encoding() {
    return bytesPerCharacter == 2 ? static_cast<uint16_t>(encoding | kDoubleByteCode) : encoding;
}

uint16_t TScriptTranslator::SubstituteCode() {
    EnsureFull();
    return replacement;
}

char16_t TScriptTranslator::TranslateByteToUnicode(uint8_t byte) {
    EnsureFull();
    return singleByte[byte];
}

char16_t TScriptTranslator::TranslateDoubleByteToUnicode(uint8_t lead, uint8_t trail) {
    // A byte that leads no pair has no row: such a pair is no character.
    if (bytesPerCharacter != 2 || leadRow[lead] < 0) return kUnmapped;
    EnsureFull();
    return doubleByte[size_t(leadRow[lead] + trailIndex[trail])];
}

bool TScriptTranslator::IsWholeCharacter(uint8_t byte) {
    if (bytesPerCharacter == 2) return leadRow[byte] < 0;
    return true;
}

int32_t TScriptTranslator::MaxDestBytesForString(int32_t count) {
    return count <= 0 ? 0 : count * bytesPerCharacter;
}

// ---- decoding ----

char16_t TScriptTranslator::DecodeOne(const uint8_t* bytes, int32_t count, int32_t* used) {
    // Needs loaded tables and at least one byte. `used` set to 0 means that the last byte leads a
    // pair whose other half is not there yet. A wrong trail byte still uses up two bytes and gives
    // kUnmapped.
    const uint8_t b = bytes[0];
    const char16_t single = singleByte[b];
    if (single != kLeadMark) {
        *used = 1;
        return single;
    }
    if (count < 2) {
        *used = 0;
        return kLeadMark;
    }
    *used = 2;
    return doubleByte[size_t(leadRow[b] + trailIndex[bytes[1]])];
}

char16_t TScriptTranslator::DecodeFaked(uint8_t lead, uint8_t byte) {
    if (lead == 0) return singleByte[byte] == kLeadMark ? kUnmapped : singleByte[byte];
    return TranslateDoubleByteToUnicode(lead, byte);
}

int32_t TScriptTranslator::Decode(uint16_t callFlags, const uint8_t* bytes, int32_t count,
                                  char16_t* units, int32_t mostUnits, int32_t* used) {
    // Stops at the end of the bytes, at `mostUnits` or in front of a cut pair, and reports the
    // bytes taken so that a caller can go on from there. Bytes 0x41 0x81, with 0x81 a lead byte,
    // give one unit and 1 used.
    EnsureFull();
    int32_t at = 0, written = 0;
    if (callFlags & kTranslateFakedDouble) {
        for (; at + 1 < count && written < mostUnits; at += 2)
            units[written++] = DecodeFaked(bytes[at], bytes[at + 1]);
    } else {
        while (at < count && written < mostUnits) {
            int32_t n = 0;
            const char16_t c = DecodeOne(bytes + at, count - at, &n);
            if (n == 0) break; // a lead byte without its trail stays for the next piece
            units[written++] = c;
            at += n;
        }
    }
    if (used) *used = at;
    return written;
}

int32_t TScriptTranslator::TranslateToUnicode(uint16_t callFlags, const uint8_t* bytes,
                                              char16_t* units, int32_t byteCount, int32_t* used) {
    if (used) *used = 0;
    if (!bytes || byteCount <= 0) return 0;
    return Decode(callFlags, bytes, byteCount, units, byteCount, used);
}

char16_t TScriptTranslator::TranslateToUnicode(uint16_t callFlags, const uint8_t* bytes,
                                               int32_t byteCount, int32_t* used) {
    char16_t c = kLeadMark;
    int32_t n = 0;
    if (bytes && byteCount > 0 && Decode(callFlags, bytes, byteCount, &c, 1, &n) == 0)
        c = kLeadMark;
    if (used) *used = n;
    return n ? c : kLeadMark;
}

int32_t TScriptTranslator::TranslateToUnicode(uint16_t callFlags, THandle* source, TStream* stream,
                                              THandle* destination, int32_t byteCount,
                                              int32_t* used) {
    if (used) *used = 0;
    if (byteCount <= 0) return 0;
    std::vector<uint8_t> buffer;
    const uint8_t* bytes;
    const int32_t start = stream && !source ? stream->GetPos() : 0;
    if (source) {
        bytes = source->Lock();
    } else {
        buffer.resize(size_t(byteCount));
        byteCount = stream->ReadMax(byteCount, buffer.data());
        bytes = buffer.data();
    }
    int32_t consumed = 0;
    const int32_t n =
        Decode(callFlags, bytes, byteCount, reinterpret_cast<char16_t*>(destination->Lock()),
               byteCount, &consumed);
    // The source ends up behind the bytes decoded, not the bytes read, so that the next call
    // begins with a lead byte left over from this one.
    if (source)
        *source += consumed;
    else
        stream->SetPos(start + consumed); // a lead byte at the end is put back
    if (used) *used = consumed;
    return n;
}

int32_t TScriptTranslator::TranslateToUnicode(uint16_t callFlags, const uint8_t** cursor,
                                              TStream* stream, int32_t byteCount,
                                              char16_t* destination, int32_t mostUnits) {
    if (byteCount <= 0 || mostUnits <= 0) return 0;
    std::vector<uint8_t> buffer;
    const uint8_t* bytes;
    const int32_t start = stream ? stream->GetPos() : 0;
    if (cursor && *cursor) {
        bytes = *cursor;
    } else {
        buffer.resize(size_t(byteCount));
        byteCount = stream->ReadMax(byteCount, buffer.data());
        bytes = buffer.data();
    }
    int32_t consumed = 0;
    const int32_t n = Decode(callFlags, bytes, byteCount, destination, mostUnits, &consumed);
    if (cursor && *cursor)
        *cursor += consumed;
    else
        stream->SetPos(start + consumed);
    return n;
}

// Spreads text into two-byte cells without translating it, the form Decode takes with
// kTranslateFakedDouble. Bytes 41 81 40, with 81 a lead byte, become 00 41 81 40. The destination
// needs up to 2 * byteCount bytes.
int32_t TScriptTranslator::TranslateToFakedDouble(THandle* source, TStream* stream,
                                                  THandle* destination, int32_t byteCount,
                                                  int32_t* used) {
    const uint8_t* text = source ? source->Lock() : nullptr;
    uint8_t* cells = destination->Lock();
    int32_t consumed = 0, written = 0;
    const int32_t start = text ? 0 : stream->GetPos();
    // The index has no effect on a stream, which just gives its next byte, so bytes must be asked
    // for once each and in ascending order.
    auto byteAt = [&](int32_t i) { return text ? text[i] : stream->ReadByte(); };
    while (consumed < byteCount) {
        const uint8_t b = byteAt(consumed);
        if (!IsWholeCharacter(b)) {
            if (consumed + 1 >= byteCount) {
                if (!text) stream->SetPos(start + consumed); // the lead byte stays
                break;
            }
            cells[2 * written] = b;
            cells[2 * written + 1] = byteAt(consumed + 1);
            consumed += 2;
        } else {
            cells[2 * written] = 0;
            cells[2 * written + 1] = b;
            ++consumed;
        }
        ++written;
    }
    if (source) *source += consumed;
    if (used) *used = consumed;
    return written;
}

// ---- encoding ----

uint16_t TScriptTranslator::CodeOf(char16_t u) const {
    // 0 stands for no code as well as for the code of U+0000, so callers must test the character
    // too.
    return reverse.WordAt(u);
}

int32_t TScriptTranslator::EncodeOne(char16_t u, uint8_t* out, int32_t* missing) {
    uint16_t code = CodeOf(u);
    if (code == 0 && u != 0) {
        code = replacement;
        if (missing) ++*missing;
    }
    // The width comes from the code's value: 0x41 is written as one byte and 0x8140 as 81 40. For
    // a one-byte encoding Read has refused a wider replacement.
    if (code > 0xFF) {
        out[0] = static_cast<uint8_t>(code >> 8);
        out[1] = static_cast<uint8_t>(code);
        return 2;
    }
    out[0] = static_cast<uint8_t>(code);
    return 1;
}

int32_t TScriptTranslator::TranslateFromUnicode(const char16_t* units, uint8_t* bytes,
                                                int32_t count, int32_t* missing) {
    if (missing) *missing = 0;
    if (!units || count <= 0) return 0;
    EnsureFull();
    int32_t written = 0;
    for (int32_t i = 0; i < count; ++i)
        written += EncodeOne(units[i], bytes + written, missing);
    return written;
}

// Also maps positions both ways. If the second of three units takes two bytes, sourceToDestination
// gets 0, 1, 3, 4 and destinationToSource gets 0, 1, 1, 2. The first array thus needs count + 1
// entries and the second one per byte written. Positions are kept in 16 bits.
int32_t TScriptTranslator::TranslateFromUnicode(THandle* source, uint8_t* bytes, int32_t count,
                                                int16_t* sourceToDestination,
                                                int16_t* destinationToSource, int32_t* missing) {
    if (missing) *missing = 0;
    if (count <= 0) return 0;
    EnsureFull();
    const auto* units = reinterpret_cast<const char16_t*>(source->Lock());
    int32_t written = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t n = EncodeOne(units[i], bytes + written, missing);
        if (sourceToDestination) sourceToDestination[i] = static_cast<int16_t>(written);
        if (destinationToSource)
            for (int32_t k = 0; k < n; ++k)
                destinationToSource[written + k] = static_cast<int16_t>(i);
        written += n;
    }
    if (sourceToDestination) sourceToDestination[count] = static_cast<int16_t>(written);
    return written;
}

int32_t TScriptTranslator::TranslateFromUnicode(THandle* source, TStream* stream,
                                                THandle* destination, int32_t count,
                                                int32_t* missing) {
    if (missing) *missing = 0;
    if (count <= 0) return 0;
    std::vector<char16_t> units(static_cast<size_t>(count));
    if (source) {
        std::memcpy(units.data(), source->Lock(), size_t(count) * 2);
        *source += 2 * count;
    } else {
        stream->Read(2 * count, units.data());
    }
    return TranslateFromUnicode(units.data(), destination->Lock(), count, missing);
}

// Uses EncodeOne's rules without writing, so both results match TranslateFromUnicode for the same
// units. The two must change together.
int32_t TScriptTranslator::CountFromUnicode(const char16_t* units, int32_t count,
                                            int32_t* missing) {
    if (missing) *missing = 0;
    if (!units || count <= 0) return 0;
    EnsureFull();
    int32_t bytes = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint16_t code = CodeOf(units[i]);
        if (code == 0 && units[i] != 0) {
            code = replacement;
            if (missing) ++*missing;
        }
        bytes += code > 0xFF ? 2 : 1;
    }
    return bytes;
}

// Answers how many units fit whole into the limit. One-byte encodings and faked cells have a fixed
// width and need no look at the text. Otherwise, with a limit of 3 and units of 1, 2 and 2 bytes,
// the sum runs 1, 3, 5 and the answer is 2.
int32_t TScriptTranslator::FitFromUnicode(uint16_t callFlags, THandle* source, TStream* stream,
                                          int32_t count, int32_t byteLimit) {
    if (count <= 0 || byteLimit <= 0) return 0;
    if (bytesPerCharacter == 1) return std::min(count, byteLimit);
    if (callFlags & kTranslateFakedDouble) return std::min(count, byteLimit / 2);
    EnsureFull();
    const auto* units = source ? reinterpret_cast<const char16_t*>(source->Lock()) : nullptr;
    int32_t bytes = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint16_t u = 0;
        if (units)
            u = units[i];
        else
            *stream >> u;
        uint16_t code = CodeOf(u);
        if (code == 0 && u != 0) code = replacement;
        bytes += code > 0xFF ? 2 : 1;
        if (bytes > byteLimit) return i;
    }
    return count;
}

int32_t TScriptTranslator::CodesAvailable(const char16_t* units, int32_t count) {
    if (!units || count <= 0) return 0;
    EnsureFull();
    for (int32_t i = 0; i < count; ++i)
        if (units[i] != 0 && CodeOf(units[i]) == 0) return i;
    return count;
}

// ---- counting ----

int32_t TScriptTranslator::CountToUnicode(int32_t mostUnits, uint16_t callFlags,
                                          const uint8_t* bytes, int32_t byteCount, int32_t* used) {
    // EnsureFull is not needed here: the byte ranges from the first Read are enough to step
    // through the characters.
    if (byteCount < 0) byteCount = 0;
    if (mostUnits < 0) mostUnits = 0;
    if (bytesPerCharacter == 1) {
        const int32_t n = std::min(mostUnits, byteCount);
        if (used) *used = n;
        return n;
    }
    if (callFlags & kTranslateFakedDouble) {
        // 64 bits keep twice `mostUnits` from overflowing. With 7 bytes and room for 10 characters
        // n is 7, of which 6 are used for 3 characters.
        const int32_t n =
            static_cast<int32_t>(std::min<int64_t>(byteCount, 2 * int64_t{mostUnits}));
        if (used) *used = n / 2 * 2;
        return n / 2;
    }
    int32_t at = 0, characters = 0;
    while (at < byteCount && characters < mostUnits) {
        if (leadRow[bytes[at]] >= 0) {
            // Stops in front of a lead byte that has no trail byte behind it, at the end or in the
            // middle. DecodeOne differs in the middle: it takes such a pair as one unmapped
            // character.
            if (at + 1 >= byteCount || !trailIndex[bytes[at + 1]]) break;
            at += 2;
        } else {
            ++at;
        }
        ++characters;
    }
    if (used) *used = at;
    return characters;
}

int32_t TScriptTranslator::CountCharacters(int32_t mostUnits, uint16_t callFlags, TStream* stream,
                                           int32_t byteCount, int32_t* used) {
    const int32_t at = stream->GetPos();
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max(byteCount, 0)));
    const int32_t read = stream->ReadMax(byteCount, bytes.data());
    stream->SetPos(at);
    return CountToUnicode(mostUnits, callFlags, bytes.data(), read, used);
}

int32_t TScriptTranslator::CountCharacters(int32_t mostUnits, uint16_t callFlags, THandle* source,
                                           int32_t byteCount, int32_t* used) {
    return CountToUnicode(mostUnits, callFlags, source->Lock(), byteCount, used);
}

// ---- scoring ----

int32_t TScriptTranslator::SniffScore(const uint8_t* bytes, TStream* stream, int32_t byteCount) {
    // Rates a sample of up to 256 characters, higher for a better match. Letters in the encoding's
    // own range add, other letters and unusual characters take away, and words are checked for
    // foreign letters and average length. kNotScored lies far below what a sample can reach.
    if (flags & kFlagNotScored) return kNotScored;
    EnsureFull();
    std::vector<uint8_t> buffer;
    if (!bytes) {
        // Enough bytes for the characters looked at, from the stream's position, which is kept.
        const int32_t at = stream->GetPos();
        const int32_t want = std::min(byteCount, kScoredCharacters * bytesPerCharacter);
        buffer.resize(size_t(std::max(want, 0)));
        byteCount = stream->ReadMax(want, buffer.data());
        stream->SetPos(at);
        bytes = buffer.data();
    }
    int32_t score = 0, native = 0, foreign = 0, odd = 0, rare = 0, words = 0;
    int32_t wordLetters = 0, wordForeign = 0;
    int32_t at = 0;
    // The extra pass at k = 256 reads nothing. Like the end of the bytes, it closes a word still
    // open, which would otherwise not be counted.
    for (int32_t k = 0; k <= kScoredCharacters; ++k) {
        bool end = at >= byteCount || k == kScoredCharacters;
        char16_t c = kUnmapped;
        if (!end) {
            int32_t n = 0;
            c = DecodeOne(bytes + at, byteCount - at, &n);
            if (n == 0) {
                end = true;
                c = kUnmapped;
            } else {
                at += n;
                if (c == kUnmapped) {
                    // One undecodable character costs far more than the single point a native
                    // letter brings. `continue` leaves the current word open, so such a character
                    // does not split it.
                    score -= kUnmappedCost;
                    continue;
                }
            }
        }
        const int32_t type = CScriptManager::CharType(c);
        if (!end && type == 4) {
            ++wordLetters;
            if (c >= letterFirst && c <= letterLast) {
                ++native;
            } else {
                ++foreign;
                ++wordForeign;
            }
            continue;
        }
        if (!end && type == 0) ++odd;
        if (!end && type > 5) ++rare;
        if (wordLetters > 0) {
            ++words;
            // A third of the letters, rounded up: 7 letters give 3. If all 7 are foreign the word
            // costs 7 / 3 = 2 points, on top of the point each foreign letter costs below. With 3
            // or fewer foreign letters it costs nothing extra.
            const int32_t third = (wordLetters + 2) / 3;
            if (wordForeign > third) score -= wordForeign / third;
        }
        wordLetters = wordForeign = 0;
        if (end) break;
    }
    score += native - 2 * odd - rare - foreign;
    if (words > 0) {
        // With an expected word length of 5, averages of 4, 5 and 6 become 1, 2 and 1, and 8
        // becomes -1, so the bonus peaks at the expected length. 100 letters averaging 5 add 100 *
        // 2 / 10 = 20 points. With kNoWordLength the average is used as it stands.
        int32_t a = (native + foreign) / words;
        if (wordLength != kNoWordLength) a = a < wordLength ? a - 3 : 2 * wordLength - a - 3;
        score += (native + foreign) * a / 10;
    }
    return score;
}
