/*
 * Moves the bytes of a conversion between streams and files, so that programs working on paths can
 * read a TStream and their results can come back into one. InputOf chooses the file a tool reads
 * and falls back on CopyStreamToFile; AppendFileToStream and MemoryStreamOfFile bring output back,
 * both measuring it with FileLength first. Paths inside the folder are good only while the
 * TConversionFiles object lives.
 */
#include "extensions/psbridge/tools/conversion_files.h"

#include "core/kernel/exception.h"
#include "core/kernel/os_error.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/file_stream.h"
#include "core/streams/stream_kinds.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace Psbridge {

namespace {

constexpr int32_t kCopyChunk = 64 * 1024;

} // namespace

TConversionFiles::TConversionFiles() {
    const int error = folder.Create("vorlano-ps");
    if (error != 0) ThrowErrno(error);
}

std::string TConversionFiles::PathOf(const std::string& name) const {
    return folder.FilePath(name);
}

std::string TConversionFiles::InputOf(TStream* source, const std::string& copyName,
                                      bool fromCurrent) {
    if (CObject::IsA(source, kTFileStreamClassTag)) {
        auto* file = static_cast<TFileStream*>(source);
        TFilePath spec;
        bool named = true;
        try {
            file->GetFileSpec(&spec);
        } catch (CException* e) {
            // A file stream that cannot name its file is no failure here: the exception is
            // released and the source is copied like any other.
            e->Release();
            named = false;
        }
        if (named && spec.Valid()) {
            // The tool opens the path by itself, so bytes still held by the stream must reach the
            // file first.
            file->Flush();
            return spec.PathString();
        }
    }
    const std::string path = PathOf(copyName);
    if (!fromCurrent) source->SetPos(0);
    CopyStreamToFile(source, path);
    return path;
}

void CopyStreamToFile(TStream* source, const std::string& path) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // Opening an ofstream need not set errno, so EACCES stands in to keep the thrown code from
    // being 0.
    if (!file) ThrowErrno(errno != 0 ? errno : EACCES);
    std::vector<char> chunk(kCopyChunk);
    int64_t total = 0;
    for (;;) {
        const int32_t got = source->ReadMax(kCopyChunk, chunk.data());
        if (got <= 0) break;
        total += got;
        // Checked before the write, so the file never passes the limit: 32767 full chunks make
        // 2147418112 bytes, and one more full chunk would make 2147483648, one too many.
        if (total > kMostOutputBytes) ThrowError(kStatusToolOutput);
        file.write(chunk.data(), got);
        if (!file) ThrowErrno(ENOSPC);
    }
    // Closing writes out what is still buffered, so a full disk may show only now; hence the
    // second check.
    file.close();
    if (!file) ThrowErrno(ENOSPC);
}

int64_t FileLength(const std::string& path) {
    std::error_code error;
    // The error_code overloads keep this from throwing; a folder or an unreadable entry answers -1
    // just as a missing file does.
    if (!std::filesystem::is_regular_file(path, error)) return -1;
    const auto size = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<int64_t>(size);
}

void AppendFileToStream(const std::string& path, TStream* destination, int64_t most) {
    const int64_t length = FileLength(path);
    if (length < 0 || length > most) ThrowError(kStatusToolOutput);
    std::ifstream file(path, std::ios::binary);
    if (!file) ThrowError(kStatusToolOutput);
    std::vector<char> chunk(kCopyChunk);
    int64_t left = length;
    while (left > 0) {
        // A file of 150000 bytes goes over in pieces of 65536, 65536 and 18928.
        const auto want = static_cast<std::streamsize>(std::min<int64_t>(left, kCopyChunk));
        file.read(chunk.data(), want);
        const auto got = static_cast<int32_t>(file.gcount());
        if (got <= 0) break;
        destination->Write(got, chunk.data());
        left -= got;
    }
}

TStream* MemoryStreamOfFile(const std::string& path, int64_t most) {
    const int64_t length = FileLength(path);
    // An empty file is refused here, while AppendFileToStream accepts one and adds nothing. The
    // cast to int32_t below needs `most` to be no more than 0x7FFFFFFF.
    if (length <= 0 || length > most) ThrowError(kStatusToolOutput);
    // Held by a TempRef so that a failed read releases the stream; Forget then passes the
    // reference to the caller.
    TempRef<TBufferStream> stream(new TBufferStream(static_cast<int32_t>(length), false));
    std::ifstream file(path, std::ios::binary);
    file.read(static_cast<char*>(stream->Buffer(nullptr)), static_cast<std::streamsize>(length));
    if (file.gcount() != length) ThrowError(kStatusToolOutput);
    return stream.Forget();
}

} // namespace Psbridge
