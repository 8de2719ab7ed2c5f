/*
 * Turns the bytes of one alias resource into pairs of UTF-16 strings by way of a temporary stream.
 * The pairs gather in a local vector that is moved into the result only after the last string is
 * read, so a failure part way leaves the result's list empty.
 */
#include "calc/functions/function_aliases.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/streams/temp_stream.h"

namespace {

constexpr int16_t kAliasKindNames = 0;
// The fewest bytes a flattened string takes: its length alone.
constexpr int32_t kLeastFlatStringBytes = 1;

} // namespace

bool TFunctionAliases::Read(const uint8_t* bytes, int32_t size, TFunctionAliases* out) {
    if (!out) return false;
    out->pairs.clear();
    if (!bytes || size <= 0) return false;
    TempRef<TTempStream> stream(new TTempStream);
    stream->Write(size, bytes);
    stream->SetPos(0);
    if (!stream->BytesAvailable(kHeaderBytes)) return false;
    int16_t encoding = 0, kind = 0, count = 0;
    *stream.Get() >> encoding >> kind >> count;
    // A count of 0 passes and ends in true with no pairs; a count of 3 needs at least 6 more bytes
    // after the header.
    if (count < 0 || count > kMaxPairs) return false;
    // Every pair takes two strings of at least one byte each.
    if (!stream->BytesAvailable(int32_t{count} * 2 * kLeastFlatStringBytes)) return false;
    out->sylk = kind != kAliasKindNames;
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    pairs.reserve(static_cast<size_t>(count));
    try {
        for (int16_t n = 0; n < count; ++n) {
            CStr alias, name;
            alias.Unflatten(stream.Get(), 0, encoding, 0);
            name.Unflatten(stream.Get(), 0, encoding, 0);
            // Tested after both strings are read, so that the stream stands at the next pair even
            // when this one is skipped.
            if (alias.IsEmpty() || name.IsEmpty()) continue;
            pairs.emplace_back(alias.ToUTF16(), name.ToUTF16());
        }
    } catch (CException* e) {
        e->Release(); // a string cut short
        return false;
    }
    out->pairs = std::move(pairs);
    return true;
}
