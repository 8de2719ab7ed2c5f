/*
 * Finds a font face for a family name or a character, and turns UTF-16 text into positioned glyphs
 * for drawing. A TFontCollection holds only records of faces; the file behind a record is opened
 * through OpenFace, whose process-wide table lets fonts share one face. TFont adds a size and a
 * style to that face and scales its font units to pixels. DrawString lays out each line with the
 * font and hands the glyphs to DrawGlyphs. The lists of installed fonts are loaded at first use
 * and kept.
 */
#include "host/graphics/graphics_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>

#include <sys/stat.h>
#include <mutex>

#include "host/fonts/font_catalog.h"
#include "host/fonts/font_face.h"
#include "host/fonts/font_file.h"
#include "host/graphics/graphics_context.h"

namespace HostGraphics {

// What a collection remembers of a face: enough to choose it by name, weight and slant, and the
// file and index to open it with. For installed fonts, italic stands for any slant that is not
// roman.
struct TCollectionFace {
    std::string family;
    int32_t weight = HostFonts::kWeightRegular;
    bool italic = false;
    std::string file;
    uint32_t index = 0;
};

namespace {

// The size test comes first because this form of std::equal reads as many bytes of b as a has. The
// bytes go in as unsigned char since std::tolower is undefined for negative values other than EOF.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Only a file that cannot be opened is told apart; each other failure counts as an unusable font.
TGraphicsStatus FileStatus(HostFonts::TFontStatus status) {
    return status == HostFonts::TFontStatus::kCannotOpen ? TGraphicsStatus::kFileNotFound
                                                         : TGraphicsStatus::kNotTrueTypeFont;
}

// Faces opened so far, one per file and face index: opening a face maps and parses its file,
// which measuring a few characters must not repeat. The measures of a face do not depend on
// the size it is drawn at, so every font of a face shares it.
// A file is known by its path and face index and by the inode, size and time of change stat
// gives, so a font file written anew at the same path is opened anew.
using TFaceKey = std::tuple<std::string, uint32_t, uint64_t, int64_t, int64_t, int64_t>;
// The lock guards the map. Entries are not removed, so a face opened once stays open until the
// program ends, even when no TFont uses it.
struct TOpenFaces {
    std::mutex lock;
    std::map<TFaceKey, std::shared_ptr<HostFonts::TFontFace>> faces;
};

TOpenFaces& OpenFaces() {
    static TOpenFaces open;
    return open;
}

// Opens a face without looking at the shared table; *status is set on each way out.
std::shared_ptr<HostFonts::TFontFace> OpenFaceOfFile(const std::string& path, uint32_t index,
                                                     TGraphicsStatus* status) {
    HostFonts::TFontStatus fontStatus = HostFonts::TFontStatus::kOk;
    auto file = HostFonts::TFontFile::Open(path, index, &fontStatus);
    if (!file) {
        *status = FileStatus(fontStatus);
        return nullptr;
    }
    auto face = HostFonts::TFontFace::Open(file, &fontStatus);
    *status = face ? TGraphicsStatus::kOk : TGraphicsStatus::kNotTrueTypeFont;
    return face;
}

std::shared_ptr<HostFonts::TFontFace> OpenFace(const std::string& path, uint32_t index,
                                               TGraphicsStatus* status) {
    struct stat info {};
    // Without stat there is no key, so the file is opened directly, which gives the caller the
    // reason for a failure, and nothing is kept.
    if (::stat(path.c_str(), &info) != 0) return OpenFaceOfFile(path, index, status);
    TOpenFaces& open = OpenFaces();
    // Held through the opening as well, so two threads asking for the same face do not both parse
    // its file; openings of different faces wait for each other too.
    std::lock_guard<std::mutex> hold(open.lock);
    TFaceKey key{path,
                 index,
                 static_cast<uint64_t>(info.st_ino),
                 static_cast<int64_t>(info.st_size),
                 static_cast<int64_t>(info.st_mtim.tv_sec),
                 static_cast<int64_t>(info.st_mtim.tv_nsec)};
    if (auto found = open.faces.find(key); found != open.faces.end()) {
        *status = TGraphicsStatus::kOk;
        return found->second;
    }
    auto face = OpenFaceOfFile(path, index, status);
    // A file that does not open is asked again next time: it may be there later.
    if (face) open.faces.emplace(std::move(key), face);
    return face;
}

} // namespace

TFontCollection::TFontCollection() = default;
TFontCollection::~TFontCollection() = default;

std::shared_ptr<const TFontCollection> TFontCollection::Installed(TGraphicsStatus* status) {
    static std::once_flag once;
    static std::shared_ptr<const TFontCollection> installed;
    // The lambda returns normally even when the catalog does not load, so the call counts as done:
    // a null answer stays for the life of the process.
    std::call_once(once, [] {
        HostFonts::TFontCatalog catalog;
        if (catalog.Load() != HostFonts::TFontStatus::kOk) return;
        auto collection = std::make_shared<TFontCollection>();
        for (const HostFonts::TFaceRecord& r : catalog.Faces())
            collection->faces.push_back(
                {r.family, r.weight, r.slant != HostFonts::kSlantRoman, r.file, r.index});
        // Assigned once the list is complete; from here on it is reached as const, so readers need
        // no lock.
        installed = std::move(collection);
    });
    *status = installed ? TGraphicsStatus::kOk : TGraphicsStatus::kFileNotFound;
    return installed;
}

TGraphicsStatus TFontCollection::AddFontFile(const std::string& path) {
    HostFonts::TFontStatus fontStatus = HostFonts::TFontStatus::kOk;
    // Face 0 is opened first to learn how many faces the file holds.
    const auto first = HostFonts::TFontFile::Open(path, 0, &fontStatus);
    if (!first) return FileStatus(fontStatus);
    // Gathered apart, so a file without a usable face leaves the collection unchanged. A face that
    // does not open or has no family name is skipped without failing the others.
    std::vector<TCollectionFace> added;
    for (uint32_t i = 0; i < first->FaceCount(); ++i) {
        TGraphicsStatus status = TGraphicsStatus::kOk;
        // Going through OpenFace leaves the face in the shared table, so a font made from it later
        // need not parse the unchanged file again.
        const auto face = OpenFace(path, i, &status);
        if (!face || !face->Handle()->family_name) continue;
        const FT_Long flags = face->Handle()->style_flags;
        added.push_back(
            {face->Handle()->family_name,
             (flags & FT_STYLE_FLAG_BOLD) ? HostFonts::kWeightBold : HostFonts::kWeightRegular,
             (flags & FT_STYLE_FLAG_ITALIC) != 0, path, i});
    }
    if (added.empty()) return TGraphicsStatus::kNotTrueTypeFont;
    faces.insert(faces.end(), added.begin(), added.end());
    return TGraphicsStatus::kOk;
}

std::vector<std::string> TFontCollection::FamilyNames() const {
    std::vector<std::string> names;
    for (const TCollectionFace& f : faces)
        names.push_back(f.family);
    // std::unique drops only equal neighbours, so the sort must come first.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

bool TFontCollection::HasFamily(const std::string& family) const {
    return std::any_of(faces.begin(), faces.end(),
                       [&](const TCollectionFace& f) { return SameName(f.family, family); });
}

std::shared_ptr<HostFonts::TFontFace>
TFontCollection::Face(const std::string& family, int32_t style, TGraphicsStatus* status) const {
    // Nearest weight, and the slant asked for before any weight.
    const int32_t weight =
        (style & kFontStyleBold) ? HostFonts::kWeightBold : HostFonts::kWeightRegular;
    const bool italic = (style & kFontStyleItalic) != 0;
    const TCollectionFace* best = nullptr;
    int32_t bestScore = 0;
    for (const TCollectionFace& f : faces) {
        if (!SameName(f.family, family)) continue;
        // A wrong slant outweighs a weight gap: a face of the right slant but 300 away from the
        // wanted weight scores 300, while one of the exact weight and the wrong slant scores 10000
        // and loses. On equal scores the face listed first stays.
        const int32_t score = std::abs(f.weight - weight) + (f.italic != italic ? 10000 : 0);
        if (!best || score < bestScore) best = &f, bestScore = score;
    }
    if (!best) {
        *status = TGraphicsStatus::kFontFamilyNotFound;
        return nullptr;
    }
    return OpenFace(best->file, best->index, status);
}

std::string GenericSansSerifFamily() {
    static std::once_flag once;
    static std::string family;
    std::call_once(once, [] {
        HostFonts::TFontCatalog catalog;
        if (catalog.Load() != HostFonts::TFontStatus::kOk) return;
        const HostFonts::TFaceMatch match = catalog.FindFace("sans-serif");
        // A negative face means no match, and the name then stays empty; either answer is kept for
        // later calls.
        if (match.face >= 0) family = catalog.Faces()[static_cast<size_t>(match.face)].family;
    });
    return family;
}

std::unique_ptr<TFont> TFont::Create(const TFontCollection& collection, const std::string& family,
                                     float emPixels, int32_t style, TGraphicsStatus* status) {
    // Written as a negation so that NaN, which fails every comparison, is refused together with
    // zero and negative sizes.
    if (!(emPixels > 0) || style < 0 || style > kFontStyleBoldItalic) {
        *status = TGraphicsStatus::kInvalidParameter;
        return nullptr;
    }
    auto face = collection.Face(family, style, status);
    if (!face) return nullptr;
    // Layout divides by the units per em, so a face without them cannot become a font.
    if (face->UnitsPerEm() == 0) {
        *status = TGraphicsStatus::kNotTrueTypeFont;
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it. *status is already kOk,
    // set when the face was opened.
    std::unique_ptr<TFont> font(new TFont);
    font->face = std::move(face);
    font->em = emPixels;
    font->style = style;
    return font;
}

// Finds or looks up the face under one lock, then wraps it in a new font. The key leaves out the
// size, so requests at 12 and at 40 pixels for the same character and style share an entry.
std::unique_ptr<TFont> TFont::ForCharacter(char32_t character, float emPixels, int32_t style,
                                           TGraphicsStatus* status) {
    if (!(emPixels > 0) || style < 0 || style > kFontStyleBoldItalic) {
        *status = TGraphicsStatus::kInvalidParameter;
        return nullptr;
    }
    // The installed faces as listed once; the face found for a character and style is kept
    // open, since text asks for the same few scripts again and again (null: none has it).
    static std::once_flag once;
    static std::unique_ptr<HostFonts::TFontCatalog> catalog;
    static std::map<std::pair<char32_t, int32_t>, std::shared_ptr<HostFonts::TFontFace>> found;
    static std::mutex lock;
    std::call_once(once, [] {
        auto loaded = std::make_unique<HostFonts::TFontCatalog>();
        if (loaded->Load() == HostFonts::TFontStatus::kOk) catalog = std::move(loaded);
    });
    // Taken before the lock inside OpenFace; code that needs both must keep this order, or two
    // threads could block each other.
    std::lock_guard<std::mutex> hold(lock);
    const std::pair key{character, style};
    auto at = found.find(key);
    if (at == found.end()) {
        std::shared_ptr<HostFonts::TFontFace> face;
        if (catalog) {
            const HostFonts::TFaceMatch match = catalog->FindFaceForCharacter(
                character, (style & kFontStyleBold) != 0, (style & kFontStyleItalic) != 0);
            if (match.face >= 0) {
                const HostFonts::TFaceRecord& r = catalog->Faces()[static_cast<size_t>(match.face)];
                TGraphicsStatus opened = TGraphicsStatus::kOk;
                face = OpenFace(r.file, r.index, &opened);
                // Null is stored like a found face, whether nothing matched, the file did not open
                // or the units per em are 0, so the search is not repeated while the entry is
                // kept.
                if (face && face->UnitsPerEm() == 0) face = nullptr;
            }
        }
        // Past this many characters the kept answers are let go.
        constexpr size_t kMostKept = 4096;
        // Must come before the emplace, or the iterator would refer to a removed entry. Fonts
        // handed out earlier share ownership of their faces and are not affected.
        if (found.size() >= kMostKept) found.clear();
        at = found.emplace(key, std::move(face)).first;
    }
    if (!at->second) {
        *status = TGraphicsStatus::kFontFamilyNotFound;
        return nullptr;
    }
    std::unique_ptr<TFont> font(new TFont);
    font->face = at->second;
    font->em = emPixels;
    font->style = style;
    *status = TGraphicsStatus::kOk;
    return font;
}

// Descent is added, so it counts as a positive distance. With ascent 900, descent 250, leading 50
// and 1000 units per em, a font of 20 pixels gives 1200 * 20 / 1000 = 24.
float TFont::Height() const {
    const HostFonts::TFaceMetrics& m = face->Metrics();
    return static_cast<float>(m.ascent + m.descent + m.externalLeading) * em / m.unitsPerEm;
}

float TFont::Ascent() const {
    return static_cast<float>(face->Metrics().ascent) * em / face->Metrics().unitsPerEm;
}

// Replaces what both vectors held. A surrogate pair gives one glyph, so the results can be shorter
// than the text, but they stay as long as each other, which DrawString relies on.
void TFont::Layout(const std::u16string& text, std::vector<uint32_t>* glyphs,
                   std::vector<float>* advances) const {
    glyphs->clear();
    advances->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // For D83D DE00 the sum is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The length is tested
        // before the next unit is read, and a surrogate without its partner is passed on as it is.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        const uint32_t glyph = face->GlyphForCharacter(c);
        // Starts at 0, so a glyph whose advance is not filled in takes no width.
        int32_t advance = 0;
        face->Advance(glyph, &advance);
        glyphs->push_back(glyph);
        advances->push_back(static_cast<float>(advance) * em / face->UnitsPerEm());
    }
}

TGraphicsStatus TGraphics::DrawString(const std::u16string& text, const TFont& font, TPointF origin,
                                      const TBrush& brush) {
    // Line by line: the first base line lies the font's ascent below the point.
    float baseLine = origin.y + font.Ascent();
    size_t start = 0;
    std::vector<uint32_t> glyphs;
    std::vector<float> advances;
    std::vector<TPointF> origins;
    // The equality lets a final line feed open one more, empty line: "a\n" has size 2 and gives
    // rounds starting at 0 and 2. After the last line start is size + 1, which ends the loop.
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        std::u16string line = text.substr(start, end - start);
        // Makes CR LF break like a lone line feed; a carriage return elsewhere in the line is laid
        // out as a character.
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        font.Layout(line, &glyphs, &advances);
        origins.clear();
        float x = origin.x;
        // Each glyph gets the pen position from before its own advance, so the first one sits at
        // origin.x.
        for (const float advance : advances) {
            origins.push_back({x, baseLine});
            x += advance;
        }
        const TGraphicsStatus status =
            DrawGlyphs(font.Face(), font.EmPixels(), glyphs.data(), origins.data(),
                       static_cast<int32_t>(glyphs.size()), brush, font.Style());
        // The first line that fails ends the call; the lines before it have already gone to
        // DrawGlyphs.
        if (status != TGraphicsStatus::kOk) return status;
        // With y 10, an ascent of 18 and a height of 24, the base lines fall at 28, 52 and 76.
        baseLine += font.Height();
        start = end + 1;
    }
    return TGraphicsStatus::kOk;
}

} // namespace HostGraphics
