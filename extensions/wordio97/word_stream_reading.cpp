/*
 * Loads a named compound-file stream whole into a byte vector, and moves small records to and from
 * a stream one field at a time. The order of the operands is the stored layout, so reordering them
 * changes the format read.
 */
#include "extensions/wordio97/word_stream_reading.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "host/compound_files/compound_file.h"

#include <memory>

namespace Word97 {

bool ReadCompoundStream(HostCompound::TStorage& storage, const std::u16string& name,
                        std::vector<uint8_t>* out, int32_t damaged) {
    std::shared_ptr<HostCompound::TStream> stream;
    if (storage.OpenStream(name, &stream) != HostCompound::TResult::kOk || !stream) return false;
    const uint64_t size = stream->Size();
    if (size > kMaxWordStreamBytes) ThrowError(damaged);
    out->resize(size_t(size));
    size_t done = 0;
    // An empty stream skips the read and still counts as found. A read that succeeds but comes up
    // short is damage too.
    if (size && (stream->Read(0, out->data(), out->size(), &done) != HostCompound::TResult::kOk ||
                 done != out->size()))
        ThrowError(damaged);
    return true;
}

void Word97DateTime::Read(TStream& stream) {
    stream >> low >> high;
}

void Word97DateTime::Write(TStream& stream) const {
    stream << low << high;
}

void Word97PicRect::Read(TStream& stream) {
    stream >> a >> b >> c >> d >> e;
}

void Word97Pcd::Read(TStream& stream) {
    flags = stream.ReadByte();
    fn = stream.ReadByte();
    stream >> fc >> prm;
}

} // namespace Word97
