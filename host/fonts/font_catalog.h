// The installed fonts as fontconfig knows them: its scalable faces (TrueType, CFF and Type 1)
// listed by family then face in an order that is the same on every run, lookup by name with
// fontconfig's substitution for names that are not installed, font files added for this process
// alone, and the menu font. The catalog reads the configuration that FONTCONFIG_FILE names, else
// the system's; after a change notice Rescan lists the fonts anew. Listing reads only what
// fontconfig keeps of the faces (its cache), never a font file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/fonts/face_record.h"
#include "host/fonts/font_status.h"

namespace HostFonts {

// The setting that names the menu font in fontconfig's name form ("DejaVu Sans:pixelsize=13",
// "Liberation Sans-10" for 10 points); without it the menu font is "sans-serif" at 12 pixels.
constexpr const char* kMenuFontSetting = "MenuFont";
constexpr const char* kDefaultMenuFamily = "sans-serif";
constexpr int32_t kDefaultMenuPixels = 12;

struct TFontFamily {
    std::string name;
    size_t first = 0; // the family's faces in Faces()
    size_t count = 0;
};

struct TFaceMatch {
    int32_t face = -1;       // index into Faces(), -1 when nothing was found
    bool substitute = false; // the face stands in for a name that is not installed
};

struct TMenuFont {
    std::string family;
    int32_t pixels = kDefaultMenuPixels;
    TFaceMatch match;
};

class TFontCatalog {
public:
    TFontCatalog();
    ~TFontCatalog();
    TFontCatalog(const TFontCatalog&) = delete;
    TFontCatalog& operator=(const TFontCatalog&) = delete;

    // Loads the configuration and lists its faces; kNoConfiguration when fontconfig cannot.
    TFontStatus Load();
    // Loads the configuration again and lists its faces anew; files added stay added.
    TFontStatus Rescan();

    // Sorted by family, weight, slant, nearness to the normal width, style, format (TrueType,
    // CFF, Type 1), file and face index.
    const std::vector<TFaceRecord>& Faces() const;
    const std::vector<TFontFamily>& Families() const;

    // The face of a full or PostScript name; else fontconfig's best match for the name as a
    // family in the weight and slant of `bold` and `italic`, marked as a substitute unless the
    // face is of that family. A family name that is also a face's full name (the regular face
    // is often called after its family) finds the family's face of that weight and slant.
    TFaceMatch FindFace(const std::string& name, bool bold = false, bool italic = false) const;
    // fontconfig's best face that has a glyph for the character, in the style nearest `bold`
    // and `italic` (for text whose own font lacks the glyph); face -1 when no face has one.
    TFaceMatch FindFaceForCharacter(char32_t character, bool bold, bool italic) const;

    // Adds a font file for this process alone; answers the faces it added (0 when none).
    int32_t AddFontFile(const std::string& path);
    // Removes a file added before; false when it was not added.
    bool RemoveFontFile(const std::string& path);

    // The folders that fontconfig reads fonts from, for a change watch.
    std::vector<std::string> FontFolders() const;

    // The menu font from the setting (read from the user's settings), else the default.
    TMenuFont MenuFont() const;
    TMenuFont MenuFontOf(const std::string& setting) const;

private:
    struct TState;
    TFontStatus List();

    std::unique_ptr<TState> state;
};

} // namespace HostFonts
