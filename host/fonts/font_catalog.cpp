/*
 * Keeps a snapshot of the faces fontconfig knows and answers lookups with indexes into it. Load
 * and Rescan build a configuration of the catalog's own; List then turns its patterns into sorted
 * face records, groups them into families and maps file and index to a place in the list. A lookup
 * asks fontconfig for its best match and goes through that map back to a listed face. Adding or
 * removing a file lists again, so indexes and family ranges hold until the next listing. Until a
 * Load succeeds the configuration is null and lookups find nothing.
 */
#include "host/fonts/font_catalog.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <tuple>

#include "host/fonts/logical_dpi.h"
#include "host/registry/registry.h"

namespace HostFonts {
namespace {

// fontconfig's names of the formats listed.
struct TFormatName {
    const char* name;
    TFontFormat format;
};
// List skips a face whose format string is not in this table, so a new format needs an entry here
// and a case in DescribeFace.
constexpr TFormatName kFormats[] = {{"TrueType", TFontFormat::kTrueType},
                                    {"CFF", TFontFormat::kCff},
                                    {"Type 1", TFontFormat::kType1}};

const char* Text(const FcChar8* text) {
    return reinterpret_cast<const char*>(text);
}
// The pointer is into the string given, which must outlive the fontconfig call and stay unchanged
// during it.
const FcChar8* FcText(const std::string& text) {
    return reinterpret_cast<const FcChar8*>(text.c_str());
}

// Copies the value, because the string fontconfig hands out belongs to the pattern and goes with
// it. A missing n-th value gives an empty string, which List also takes as the end of a face's
// names.
std::string StringOf(FcPattern* pattern, const char* object, int n = 0) {
    FcChar8* value = nullptr;
    return FcPatternGetString(pattern, object, n, &value) == FcResultMatch ? Text(value)
                                                                           : std::string();
}

bool BoolOf(FcPattern* pattern, const char* object) {
    FcBool value = FcFalse;
    return FcPatternGetBool(pattern, object, 0, &value) == FcResultMatch && value;
}

// The fallback also stands in when the pattern holds a value of another type, such as the weight
// range of a variable font.
int IntegerOf(FcPattern* pattern, const char* object, int fallback) {
    int value = 0;
    return FcPatternGetInteger(pattern, object, 0, &value) == FcResultMatch ? value : fallback;
}

// Names compare as fontconfig compares families: without regard to case and blanks.
std::string FoldedName(const std::string& name) {
    // "DejaVu Sans" and "dejavusans" both fold to "dejavusans". Only ASCII letters change case;
    // the bytes of other UTF-8 characters are kept as they are.
    std::string folded;
    folded.reserve(name.size());
    for (const char c : name) {
        if (c == ' ') continue;
        folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return folded;
}

bool SameName(const std::string& a, const std::string& b) {
    return FoldedName(a) == FoldedName(b);
}

// Matches TCoverageTest, with the face's FcCharSet as the context. The cast drops const because
// fontconfig takes a plain pointer for a call that merely reads. A null set covers nothing.
bool Covers(const void* context, char32_t character) {
    return context &&
           FcCharSetHasChar(static_cast<FcCharSet*>(const_cast<void*>(context)), character);
}

// The line break keeps path and number apart: without it, "a1" with index 2 and "a" with index 12
// would give the same key. List and both lookups must build keys the same way.
std::string FaceKey(const std::string& file, uint32_t index) {
    return file + '\n' + std::to_string(index);
}

} // namespace

struct TFontCatalog::TState {
    // Owned here and not made fontconfig's current configuration, so it is passed explicitly to
    // the calls that take one.
    FcConfig* config = nullptr;
    std::vector<TFaceRecord> faces;
    // Ranges over faces: first and count are right only for the order the last List left.
    std::vector<TFontFamily> families;
    std::map<std::string, int32_t> faceOfKey; // file and index to the face
    std::vector<std::string> added;           // files added for this process, in order

    ~TState() {
        if (config) FcConfigDestroy(config);
    }
};

TFontCatalog::TFontCatalog() : state(std::make_unique<TState>()) {}
// Defined here because the unique_ptr needs the complete TState to delete it.
TFontCatalog::~TFontCatalog() = default;

TFontStatus TFontCatalog::Load() {
    return Rescan();
}

// The new configuration is loaded before the old one is destroyed, so a failed load leaves the
// former faces and lookups in place. Files added for the process belong to a configuration and
// must be added to the new one before listing. One that can't be added now stays in the list of
// added files and is tried again at the next Rescan.
TFontStatus TFontCatalog::Rescan() {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return TFontStatus::kNoConfiguration;
    if (state->config) FcConfigDestroy(state->config);
    state->config = config;
    for (const std::string& path : state->added)
        FcConfigAppFontAddFile(config, FcText(path));
    return List();
}

// Rebuilds faces, families and the key map together, since the last two hold indexes into the
// first. They are cleared at the start, so a failed listing leaves all three empty.
TFontStatus TFontCatalog::List() {
    state->faces.clear();
    state->families.clear();
    state->faceOfKey.clear();
    FcPattern* pattern = FcPatternBuild(nullptr, FC_SCALABLE, FcTypeBool, FcTrue, nullptr);
    // The listed patterns carry just the properties named here. A property read in the loop below
    // but left out of this set would look absent and get its fallback.
    FcObjectSet* objects = FcObjectSetBuild(
        FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_POSTSCRIPT_NAME, FC_WEIGHT, FC_SLANT, FC_SPACING,
        FC_WIDTH, FC_FONTFORMAT, FC_FILE, FC_INDEX, FC_CHARSET, FC_SYMBOL, FC_DECORATIVE, nullptr);
    FcFontSet* set = pattern && objects ? FcFontList(state->config, pattern, objects) : nullptr;
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    if (!set) return TFontStatus::kNoConfiguration;

    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        const std::string format = StringOf(font, FC_FONTFORMAT);
        const auto kind = std::find_if(std::begin(kFormats), std::end(kFormats),
                                       [&](const TFormatName& f) { return format == f.name; });
        if (kind == std::end(kFormats)) continue;
        TFaceRecord record;
        record.format = kind->format;
        record.family = StringOf(font, FC_FAMILY);
        record.style = StringOf(font, FC_STYLE);
        record.file = StringOf(font, FC_FILE);
        record.index = static_cast<uint32_t>(IntegerOf(font, FC_INDEX, 0));
        record.postScriptName = StringOf(font, FC_POSTSCRIPT_NAME);
        record.fullName = StringOf(font, FC_FULLNAME);
        // A face of family "Foo" and style "Bold" without a full name becomes "Foo Bold", so
        // FindFace can still find it by that name.
        if (record.fullName.empty()) record.fullName = record.family + ' ' + record.style;
        // fontconfig has its own weight scale: its regular 80 becomes 400 and its bold 200 becomes
        // 700, the scale on which DescribeFace compares with kWeightBold.
        record.weight = FcWeightToOpenType(IntegerOf(font, FC_WEIGHT, FC_WEIGHT_REGULAR));
        record.slant = IntegerOf(font, FC_SLANT, FC_SLANT_ROMAN);
        record.spacing = IntegerOf(font, FC_SPACING, FC_PROPORTIONAL);
        record.width = IntegerOf(font, FC_WIDTH, kWidthNormal);
        for (const char* object : {FC_FAMILY, FC_FULLNAME}) {
            // Fonts may carry their names in several languages; each is kept so that FindFace can
            // tell a localized family name from a substitution.
            for (int n = 0;; ++n) {
                const std::string name = StringOf(font, object, n);
                if (name.empty()) break;
                record.names.push_back(name);
            }
        }
        // The family is what faces are grouped by and the file is half of the key, so a face
        // without either can't be listed.
        if (record.family.empty() || record.file.empty()) continue;

        record.symbol = BoolOf(font, FC_SYMBOL);
        record.decorative = BoolOf(font, FC_DECORATIVE);
        // Everything comes from fontconfig's patterns (its own cache), so no font file is
        // opened to list the installed fonts.
        FcCharSet* charset = nullptr;
        // The set is borrowed from the pattern, so DescribeFace must run before the font set is
        // destroyed. Without a character set the pointer stays null, Covers answers false for each
        // script, and the face is described as "Symbol".
        FcPatternGetCharSet(font, FC_CHARSET, 0, &charset);
        DescribeFace(&record, Covers, charset);
        state->faces.push_back(std::move(record));
    }
    FcFontSetDestroy(set);

    // Of two faces alike but for their format (a font installed as OpenType and as Type 1),
    // the sfnt face comes first, so that a one-per-name enumeration keeps it. For the same
    // reason a family's faces of its normal width come before its condensed or expanded ones
    // of the same weight and slant: DejaVu Sans Condensed Oblique is also "DejaVu Sans" in
    // "Oblique", and must not stand for the family's oblique face.
    auto order = [](const TFaceRecord& f) {
        // The cref wrappers make a tuple of references, so sorting copies no strings. Width counts
        // as distance from 100: a normal face gives 0 and a condensed one of width 87 gives 13, so
        // it sorts later. File and index come last to settle ties the same way on each run.
        return std::make_tuple(std::cref(f.family), f.weight, f.slant,
                               std::abs(f.width - kWidthNormal), std::cref(f.style), f.format,
                               std::cref(f.file), f.index);
    };
    std::sort(state->faces.begin(), state->faces.end(),
              [&](const TFaceRecord& a, const TFaceRecord& b) { return order(a) < order(b); });
    for (size_t i = 0; i < state->faces.size(); ++i) {
        const TFaceRecord& face = state->faces[i];
        state->faceOfKey[FaceKey(face.file, face.index)] = static_cast<int32_t>(i);
        // Sorting by family first puts a family's faces side by side, so comparing with the last
        // family is enough. Three faces of A followed by two of B give {A, 0, 3} and {B, 3, 2}.
        if (state->families.empty() || state->families.back().name != face.family) {
            state->families.push_back({face.family, i, 0});
        }
        ++state->families.back().count;
    }
    return TFontStatus::kOk;
}

// The vector is refilled by Rescan, AddFontFile and RemoveFontFile; references to its records and
// indexes into it don't outlast those calls.
const std::vector<TFaceRecord>& TFontCatalog::Faces() const {
    return state->faces;
}
const std::vector<TFontFamily>& TFontCatalog::Families() const {
    return state->families;
}

TFaceMatch TFontCatalog::FindFace(const std::string& name, bool bold, bool italic) const {
    TFaceMatch match;
    if (name.empty() || !state->config) return match;
    const bool styled = bold || italic;
    // With a style asked for, a family name skips the search by full name. Otherwise "DejaVu Sans"
    // in bold would stop at the regular face, whose full name is the same. A name that is no
    // family, such as "DejaVu Sans Bold", still finds that very face, whatever the flags.
    const bool isFamily =
        styled && std::any_of(state->families.begin(), state->families.end(),
                              [&](const TFontFamily& f) { return SameName(f.name, name); });
    for (size_t i = 0; i < state->faces.size() && !isFamily; ++i) {
        const TFaceRecord& face = state->faces[i];
        if (SameName(face.fullName, name) || SameName(face.postScriptName, name)) {
            match.face = static_cast<int32_t>(i);
            return match;
        }
    }
    FcPattern* pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, FcText(name), FC_SCALABLE,
                                        FcTypeBool, FcTrue, nullptr);
    if (!pattern) return match;
    // Without a style, weight and slant are left for the configuration's rules and the defaults to
    // fill in.
    if (styled) {
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    }
    // FcFontMatch expects both substitutions to have been made. The first applies the
    // configuration's rules, which turn a generic name such as "sans-serif" into preferred
    // families.
    FcConfigSubstitute(state->config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(state->config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!found) return match;
    const auto face = state->faceOfKey.find(
        FaceKey(StringOf(found, FC_FILE), static_cast<uint32_t>(IntegerOf(found, FC_INDEX, 0))));
    FcPatternDestroy(found);
    // The match may be a face that List left out, for instance for its format; the answer is then
    // "not found", not an index that fits no record.
    if (face == state->faceOfKey.end()) return match;
    match.face = face->second;
    const std::vector<std::string>& names = state->faces[static_cast<size_t>(match.face)].names;
    match.substitute = std::none_of(names.begin(), names.end(),
                                    [&](const std::string& n) { return SameName(n, name); });
    return match;
}

TFaceMatch TFontCatalog::FindFaceForCharacter(char32_t character, bool bold, bool italic) const {
    TFaceMatch match;
    if (!state->config || character == 0) return match;
    FcCharSet* wanted = FcCharSetCreate();
    if (!wanted) return match;
    FcCharSetAddChar(wanted, character);
    // The character set weighs more than the family in fontconfig's match: the answer has the
    // glyph whenever an installed face has it.
    FcPattern* pattern = FcPatternBuild(
        nullptr, FC_FAMILY, FcTypeString, FcText("sans-serif"), FC_SCALABLE, FcTypeBool, FcTrue,
        FC_WEIGHT, FcTypeInteger, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR, FC_SLANT,
        FcTypeInteger, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN, nullptr);
    // The pattern keeps its own hold on the set, so the local one is released whether or not the
    // pattern was built.
    if (pattern) FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcCharSetDestroy(wanted);
    if (!pattern) return match;
    FcConfigSubstitute(state->config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(state->config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!found) return match;
    FcCharSet* covered = nullptr;
    // FcFontMatch answers with the nearest face even when none has the character, so its coverage
    // is checked. That must happen before found is destroyed, as covered belongs to it.
    const bool has = FcPatternGetCharSet(found, FC_CHARSET, 0, &covered) == FcResultMatch &&
                     Covers(covered, character);
    const auto face = state->faceOfKey.find(
        FaceKey(StringOf(found, FC_FILE), static_cast<uint32_t>(IntegerOf(found, FC_INDEX, 0))));
    FcPatternDestroy(found);
    if (!has || face == state->faceOfKey.end()) return match;
    match.face = face->second;
    match.substitute = true;
    return match;
}

// Answers 0 for a file added before, too, since it brings no new faces.
int32_t TFontCatalog::AddFontFile(const std::string& path) {
    if (!state->config ||
        std::find(state->added.begin(), state->added.end(), path) != state->added.end())
        return 0;
    if (!FcConfigAppFontAddFile(state->config, FcText(path))) return 0;
    // The path must be recorded before the count below, because RemoveFontFile looks for it there
    // when nothing could be listed.
    state->added.push_back(path);
    List();
    const int32_t faces =
        static_cast<int32_t>(std::count_if(state->faces.begin(), state->faces.end(),
                                           [&](const TFaceRecord& f) { return f.file == path; }));
    if (faces == 0) RemoveFontFile(path); // nothing of it can be listed
    return faces;
}

bool TFontCatalog::RemoveFontFile(const std::string& path) {
    const auto it = std::find(state->added.begin(), state->added.end(), path);
    if (it == state->added.end() || !state->config) return false;
    state->added.erase(it);
    // fontconfig removes only all added files at once: the others are added again.
    FcConfigAppFontClear(state->config);
    for (const std::string& other : state->added)
        FcConfigAppFontAddFile(state->config, FcText(other));
    List();
    return true;
}

std::vector<std::string> TFontCatalog::FontFolders() const {
    std::vector<std::string> folders;
    if (!state->config) return folders;
    FcStrList* list = FcConfigGetFontDirs(state->config);
    if (!list) return folders;
    // The strings belong to the list and are copied before FcStrListDone frees it.
    while (FcChar8* folder = FcStrListNext(list))
        folders.emplace_back(Text(folder));
    FcStrListDone(list);
    return folders;
}

TMenuFont TFontCatalog::MenuFont() const {
    std::string setting;
    // A setting that can't be read counts as empty, which gives the default family and size.
    if (!HostRegistry::GetValue(kMenuFontSetting, &setting)) setting.clear();
    return MenuFontOf(setting);
}

TMenuFont TFontCatalog::MenuFontOf(const std::string& setting) const {
    TMenuFont menu;
    menu.family = kDefaultMenuFamily;
    FcPattern* pattern = setting.empty() ? nullptr : FcNameParse(FcText(setting));
    if (pattern) {
        const std::string family = StringOf(pattern, FC_FAMILY);
        double size = 0;
        if (!family.empty()) menu.family = family;
        // A pixel size wins over a point size. Both must lie within 1 to 1000; a pixel size
        // outside that lets the point size be tried, and if neither fits the default of 12 pixels
        // stays. Halves round up: 12.5 gives 13.
        if (FcPatternGetDouble(pattern, FC_PIXEL_SIZE, 0, &size) == FcResultMatch && size >= 1 &&
            size <= 1000) {
            menu.pixels = static_cast<int32_t>(std::floor(size + 0.5));
        } else if (FcPatternGetDouble(pattern, FC_SIZE, 0, &size) == FcResultMatch && size >= 1 &&
                   size <= 1000) {
            menu.pixels = PointsToPixels(size);
        }
        FcPatternDestroy(pattern);
    }
    // Runs for the default family as well, so the match is filled in even when the setting is
    // empty or can't be parsed.
    menu.match = FindFace(menu.family);
    return menu;
}

} // namespace HostFonts
