// One face of a font file, with the file mapped read-only: its sfnt tables handed out by tag
// without copying, its table directory and its own font data, or, for a Type 1 font, the font
// as .pfb segments. Everything handed out keeps the file's bytes alive, so it outlives the
// TFontFile that gave it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/fonts/font_status.h"
#include "host/fonts/sfnt_directory.h"

namespace HostFonts {

// The largest font file opened.
constexpr size_t kLargestFontFile = size_t{1} << 30;

// Bytes of a font: valid while `owner` is held.
struct TFontBytes {
    std::shared_ptr<const void> owner;
    const uint8_t* data = nullptr;
    size_t size = 0;
};

enum class TFontFileKind : uint8_t { kSfnt, kType1 };

class TFontFile {
public:
    // Opens face `index` of the file (for a variable font, the named instance in the high 16
    // bits, as fontconfig numbers faces). Null with the reason in *status when it cannot.
    static std::shared_ptr<TFontFile> Open(const std::string& path, uint32_t index,
                                           TFontStatus* status);
    // How many times Open was called in this process (for checks that a font was not read).
    static uint64_t OpenCount();
    // The same over bytes in memory.
    static std::shared_ptr<TFontFile> FromBytes(std::vector<uint8_t> bytes, uint32_t index,
                                                TFontStatus* status);

    TFontFileKind Kind() const { return kind; }
    uint32_t Index() const { return index; }
    const std::string& Path() const { return path; }
    // 1 for a single font or a Type 1 font, the collection's count otherwise.
    uint32_t FaceCount() const { return kind == TFontFileKind::kSfnt ? directory.FaceCount() : 1; }
    // 'true' or 'OTTO' (the face's own, also in a collection); 0 for a Type 1 font.
    uint32_t FormatTag() const { return kind == TFontFileKind::kSfnt ? directory.FormatTag() : 0; }

    // The table of that tag; false when the face has none (a Type 1 font has no tables).
    bool Table(uint32_t tag, TFontBytes* table) const;
    // The offset table and the table records as stored; empty for a Type 1 font.
    TFontBytes Directory() const;
    // The face's font data: an sfnt face from its own offset table to the end of the file (a
    // collection's header is never part of it); a Type 1 font as .pfb segments.
    TFontStatus FaceData(TFontBytes* data) const;
    // The whole file as it stands.
    TFontBytes WholeFile() const { return {storage, bytes, size}; }

private:
    TFontFile() = default;
    static std::shared_ptr<TFontFile> Make(std::shared_ptr<const void> storage,
                                           const uint8_t* bytes, size_t size, uint32_t index,
                                           TFontStatus* status);

    std::shared_ptr<const void> storage;
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    std::string path;
    uint32_t index = 0;
    TFontFileKind kind = TFontFileKind::kSfnt;
    TSfntDirectory directory;
    mutable std::shared_ptr<const std::vector<uint8_t>> segments; // a Type 1 font's, once made
};

} // namespace HostFonts
