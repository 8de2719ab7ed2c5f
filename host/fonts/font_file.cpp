/*
 * Loads a font from a path or from memory and hands out parts of it without copying where it can.
 * Both ways in meet in Make, which takes shared ownership of the bytes, tells an sfnt from a Type
 * 1 font and checks its structure before any object is returned. The accessors rely on those
 * checks and pair each pointer with the owner of its bytes.
 */
#include "host/fonts/font_file.h"

#include <atomic>

#include <sys/stat.h>

#include "host/files/mapped_file.h"
#include "host/fonts/type1_segments.h"

namespace HostFonts {
namespace {

// The collection face in the low 16 bits of a face index; the high bits name a variable font's
// named instance, which shares the face's tables.
constexpr uint32_t kCollectionFaceMask = 0xFFFF;

} // namespace

namespace {
std::atomic<uint64_t> sOpenCount{0};
} // namespace

uint64_t TFontFile::OpenCount() {
    return sOpenCount.load();
}

std::shared_ptr<TFontFile> TFontFile::Open(const std::string& path, uint32_t index,
                                           TFontStatus* status) {
    // Counted before the file is mapped, so failed attempts count too; FromBytes does not add to
    // it.
    sOpenCount.fetch_add(1);
    auto mapped = std::make_shared<TMappedFile>();
    if (!mapped->Open(path, kLargestFontFile)) {
        // The mapping reports only failure, so the file's size is looked up afterwards to tell an
        // oversized regular file from one that cannot be opened.
        struct stat info {};
        *status = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                          static_cast<uint64_t>(info.st_size) > kLargestFontFile
                      ? TFontStatus::kTooLarge
                      : TFontStatus::kCannotOpen;
        return nullptr;
    }
    // Read before the call, because moving the pointer into Make's argument leaves `mapped` empty.
    const uint8_t* bytes = mapped->Data();
    const size_t size = mapped->Size();
    auto file = Make(std::move(mapped), bytes, size, index, status);
    if (file) file->path = path;
    return file;
}

std::shared_ptr<TFontFile> TFontFile::FromBytes(std::vector<uint8_t> bytes, uint32_t index,
                                                TFontStatus* status) {
    auto owned = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    const uint8_t* data = owned->data();
    const size_t size = owned->size();
    return Make(std::move(owned), data, size, index, status);
}

std::shared_ptr<TFontFile> TFontFile::Make(std::shared_ptr<const void> storage,
                                           const uint8_t* bytes, size_t size, uint32_t index,
                                           TFontStatus* status) {
    std::shared_ptr<TFontFile> file(new TFontFile);
    file->storage = std::move(storage);
    file->bytes = bytes;
    file->size = size;
    file->index = index;
    // The mask drops the named instance: index 0x00030002 reads collection face 2, while the file
    // keeps the full index. A Type 1 font is compared unmasked, so only 0 is accepted.
    if (TSfntDirectory::Recognises(bytes, size)) {
        *status = file->directory.Read(bytes, size, index & kCollectionFaceMask);
    } else if (Type1Form(bytes, size) != TType1Form::kNone) {
        file->kind = TFontFileKind::kType1;
        *status = index == 0 ? TFontStatus::kOk : TFontStatus::kNoSuchFace;
        if (*status == TFontStatus::kOk && bytes[0] == kPfbMarker) {
            // Only the status decides here; FaceData runs the check again and looks at `complete`
            // to choose between the stored bytes and rebuilt segments.
            bool complete = false;
            size_t length = 0;
            *status = CheckPfbSegments(bytes, size, &length, &complete);
        }
    } else {
        *status = size < 4 ? TFontStatus::kTruncated : TFontStatus::kUnknownFormat;
    }
    if (*status != TFontStatus::kOk) return nullptr;
    return file;
}

bool TFontFile::Table(uint32_t tag, TFontBytes* table) const {
    // Offsets count from the start of the file, also in a collection, and the directory has
    // already checked that offset plus length stays inside it.
    const TSfntTable* found = kind == TFontFileKind::kSfnt ? directory.Find(tag) : nullptr;
    if (!found) {
        *table = {};
        return false;
    }
    *table = {storage, bytes + found->offset, found->length};
    return true;
}

TFontBytes TFontFile::Directory() const {
    if (kind != TFontFileKind::kSfnt) return {};
    return {storage, bytes + directory.FaceOffset(), directory.DirectoryLength()};
}

TFontStatus TFontFile::FaceData(TFontBytes* data) const {
    if (kind == TFontFileKind::kSfnt) {
        *data = {storage, bytes + directory.FaceOffset(), size - directory.FaceOffset()};
        return TFontStatus::kOk;
    }
    bool complete = false;
    size_t length = 0;
    if (bytes[0] == kPfbMarker &&
        CheckPfbSegments(bytes, size, &length, &complete) == TFontStatus::kOk && complete) {
        *data = {storage, bytes, length}; // already in segments: handed out as they stand
        return TFontStatus::kOk;
    }
    // The segments are built on the first request and shared by later ones. A failure stores
    // nothing, so the next call tries again.
    if (!segments) {
        auto made = std::make_shared<std::vector<uint8_t>>();
        const TFontStatus status = MakePfbSegments(bytes, size, made.get());
        if (status != TFontStatus::kOk) {
            *data = {};
            return status;
        }
        segments = std::move(made);
    }
    *data = {segments, segments->data(), segments->size()};
    return TFontStatus::kOk;
}

} // namespace HostFonts
