#include "host/window/window_fonts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <numeric>
#include <vector>

#include "host/fonts/font_catalog.h"
#include "host/graphics/graphics_text.h"
#include "host/text/utf_text.h"
#include "host/window/handle_table.h"
#include "host/window/window_calls.h"

namespace {

// The most fonts kept at once.
constexpr size_t kMaxFonts = 1u << 16;
// The face names whose matches are kept.
constexpr size_t kMaxMatchedNames = 1024;
constexpr int32_t kPointsPerInch = 72;
constexpr int32_t kFirstBoldWeight = 600;
// The letters whose average width is the horizontal base unit.
constexpr char16_t kBaseUnitLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int32_t kLetterPairs = 26;

struct TFontRecord {
    LOGFONTW logical;
    std::shared_ptr<const HostGraphics::TFont> font; // null when no face was found
    bool kept = false;                               // a non-client font: never deleted
};

HostWindow::THandleTable<HFONT, TFontRecord>& Fonts() {
    static HostWindow::THandleTable<HFONT, TFontRecord> fonts(kMaxFonts);
    return fonts;
}

// The installed fonts, listed once.
const std::shared_ptr<const HostGraphics::TFontCollection>& Collection() {
    static const std::shared_ptr<const HostGraphics::TFontCollection> collection = [] {
        HostGraphics::TGraphicsStatus status;
        return HostGraphics::TFontCollection::Installed(&status);
    }();
    return collection;
}

// The family fontconfig matches to the name (its best substitute for a name that is not
// installed), or empty. The catalog lives until the program ends, when fontconfig's
// configuration is released with it; the answers are kept for a bounded number of names.
std::string MatchedFamily(const std::string& name) {
    static std::mutex lock;
    static HostFonts::TFontCatalog catalog;
    static const bool loaded = catalog.Load() == HostFonts::TFontStatus::kOk;
    static std::map<std::string, std::string> matched;
    std::lock_guard<std::mutex> hold(lock);
    const auto at = matched.find(name);
    if (at != matched.end()) return at->second;
    std::string family;
    if (loaded) {
        const HostFonts::TFaceMatch match = catalog.FindFace(name);
        if (match.face >= 0) family = catalog.Faces()[static_cast<size_t>(match.face)].family;
    }
    if (matched.size() < kMaxMatchedNames) matched[name] = family;
    return family;
}

// The installed family that stands for a face name, or empty.
std::string FamilyFor(const std::u16string& faceName) {
    const auto& collection = Collection();
    if (!collection) return {};
    const std::string name = HostText::Utf16ToUtf8(faceName);
    if (!name.empty() && collection->HasFamily(name)) return name;
    const std::string family = MatchedFamily(name.empty() ? HostFonts::kDefaultMenuFamily : name);
    if (collection->HasFamily(family)) return family;
    const std::string generic = HostGraphics::GenericSansSerifFamily();
    return collection->HasFamily(generic) ? generic : std::string();
}

std::u16string FaceNameOf(const LOGFONTW& font) {
    const char16_t* end = std::find(font.lfFaceName, font.lfFaceName + kLFFaceSize, u'\0');
    return {font.lfFaceName, end};
}

void SetFaceName(LOGFONTW* font, const std::u16string& name) {
    std::fill(std::begin(font->lfFaceName), std::end(font->lfFaceName), u'\0');
    std::copy_n(name.begin(), std::min<size_t>(name.size(), kLFFaceSize - 1), font->lfFaceName);
}

int32_t StyleOf(const LOGFONTW& font) {
    int32_t style = HostGraphics::kFontStyleRegular;
    if (font.lfWeight >= kFirstBoldWeight) style |= HostGraphics::kFontStyleBold;
    if (font.lfItalic) style |= HostGraphics::kFontStyleItalic;
    return style;
}

// Resolves the record's family and makes the font that draws it; the record's face name
// becomes the family used.
std::shared_ptr<TFontRecord> MakeRecord(const LOGFONTW& logical) {
    auto record = std::make_shared<TFontRecord>();
    record->logical = logical;
    const std::string family = FamilyFor(FaceNameOf(logical));
    if (family.empty()) return record;
    SetFaceName(&record->logical, HostText::Utf8ToUtf16(family));
    const int32_t height = std::min(std::abs(logical.lfHeight), kLargestFontPixels);
    const float pixels = static_cast<float>(height ? height : HostFonts::kDefaultMenuPixels);
    HostGraphics::TGraphicsStatus status;
    const int32_t style = StyleOf(logical);
    std::shared_ptr<const HostGraphics::TFont> font =
        HostGraphics::TFont::Create(*Collection(), family, pixels, style, &status);
    // A positive height is the cell: the em is what makes the cell that high.
    if (font && logical.lfHeight > 0 && font->Height() > 0) {
        const float em = std::max(1.0f, pixels * pixels / font->Height());
        font = HostGraphics::TFont::Create(*Collection(), family, em, style, &status);
    }
    record->font = std::move(font);
    return record;
}

// The fonts layer's menu font (the user's setting, else its default), asked once.
HostFonts::TMenuFont MenuFont() {
    static const HostFonts::TMenuFont menu = [] {
        HostFonts::TFontCatalog catalog;
        return catalog.Load() == HostFonts::TFontStatus::kOk ? catalog.MenuFont()
                                                             : HostFonts::TMenuFont{};
    }();
    return menu;
}

LOGFONTW MenuFontRecord(int32_t weight) {
    LOGFONTW logical;
    const HostFonts::TMenuFont menu = MenuFont();
    logical.lfHeight = -std::clamp(menu.pixels, 1, kLargestFontPixels);
    logical.lfWeight = weight;
    logical.lfCharSet = kDefaultCharset;
    SetFaceName(&logical, HostText::Utf8ToUtf16(menu.family.empty() ? HostFonts::kDefaultMenuFamily
                                                                    : menu.family));
    return logical;
}

} // namespace

HFONT CreateFontIndirectW(const LOGFONTW* font) {
    if (!font) {
        SetLastError(kErrorInvalidParameter);
        return nullptr;
    }
    return Fonts().Add(MakeRecord(*font));
}

BOOL DeleteObject(HFONT font) {
    return Fonts().Remove(font, [](const TFontRecord& record) { return !record.kept; }) != nullptr;
}

int32_t GetObjectW(HFONT font, int32_t size, void* out) {
    const auto record = Fonts().Find(font);
    if (!record || !out || size < static_cast<int32_t>(sizeof(LOGFONTW))) return 0;
    std::memcpy(out, &record->logical, sizeof(LOGFONTW));
    return sizeof(LOGFONTW);
}

std::shared_ptr<const HostGraphics::TFont> HostDrawingFont(HFONT font) {
    const auto record = Fonts().Find(font);
    return record ? record->font : nullptr;
}

int32_t HostTextWidth(HFONT font, const std::u16string& text) {
    const auto drawing = HostDrawingFont(font);
    if (!drawing) return 0;
    std::vector<uint32_t> glyphs;
    std::vector<float> advances;
    drawing->Layout(text, &glyphs, &advances);
    return static_cast<int32_t>(std::ceil(std::accumulate(advances.begin(), advances.end(), 0.0f)));
}

int32_t HostWrappedLines(HFONT font, const std::u16string& text, int32_t width) {
    int32_t lines = 0;
    size_t start = 0;
    while (true) {
        // A line ends at a line feed, a carriage return, or both together, as the controls
        // break it when they draw.
        const size_t end = text.find_first_of(u"\r\n", start);
        const std::u16string paragraph =
            text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        // Greedy: each line takes the words that fit after the first.
        std::u16string line;
        size_t at = 0;
        ++lines;
        while (at < paragraph.size()) {
            size_t next = paragraph.find(u' ', at);
            if (next == std::u16string::npos) next = paragraph.size();
            const std::u16string word = paragraph.substr(at, next - at);
            const std::u16string longer = line.empty() ? word : line + u' ' + word;
            if (!line.empty() && HostTextWidth(font, longer) > width) {
                ++lines;
                line = word;
            } else {
                line = longer;
            }
            at = next + 1;
        }
        if (end == std::u16string::npos) break;
        const bool pair = end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n';
        start = end + (pair ? 2 : 1);
    }
    return lines;
}

SIZE HostFontBaseUnits(HFONT font) {
    const auto drawing = HostDrawingFont(font);
    if (!drawing) return {};
    const int32_t letters = HostTextWidth(font, kBaseUnitLetters);
    return {(letters / kLetterPairs + 1) / 2, static_cast<int32_t>(std::ceil(drawing->Height()))};
}

int32_t HostPointsToPixels(int32_t points, int32_t dpi) {
    const int64_t scaled = static_cast<int64_t>(points) * dpi;
    return static_cast<int32_t>((scaled + kPointsPerInch / 2) / kPointsPerInch);
}

LOGFONTW HostNonClientFont(THostNonClientFont which) {
    LOGFONTW logical;
    GetObjectW(HostNonClientFontHandle(which), sizeof logical, &logical);
    return logical;
}

HFONT HostNonClientFontHandle(THostNonClientFont which) {
    static const std::vector<HFONT> fonts = [] {
        std::vector<HFONT> made;
        for (const int32_t weight : {kFWBold, kFWNormal, kFWNormal, kFWNormal, kFWNormal}) {
            auto record = MakeRecord(MenuFontRecord(weight));
            record->kept = true;
            made.push_back(Fonts().Add(std::move(record)));
        }
        return made;
    }();
    return fonts[static_cast<size_t>(which)];
}
