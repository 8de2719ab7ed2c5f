// The Type 1 font program loader: walks the tokens of a font program without executing it,
// recognises the keys of the font and private dictionaries by name and reads their values into
// a TType1Font; at eexec it switches to the decrypting input, after CharStrings it stops.
#pragma once

#include "core/kernel/interface_impl.h"
#include "extensions/TPX/minips_core.h"

#include <cstdint>

namespace Sorvex {
class IStringAtoms;
}

namespace TPX {

class TType1Font;

class XType1PseudoInterpreter final
    : public Sorvex::XBase<Sorvex::TInterfaceList<MiniPS::IInterpreter>> {
public:
    // The key names are entered into the context's name table. The FontInfo strings become
    // identifiers of `strings` (none without it).
    XType1PseudoInterpreter(MiniPS::TContext& context, TType1Font* font,
                            Sorvex::IStringAtoms* strings);

    // The whole load; 19 when the tokens run out before the CharStrings.
    void Run() override;
    void ExecuteObject(const MiniPS::TObject&) override {}

private:
    enum TKey : int {
        kFontName,
        kEncoding,
        kFontType,
        kUniqueID,
        kWeightVector,
        kPrivate,
        kCharStrings,
        kVersion,
        kNotice,
        kFullName,
        kFamilyName,
        kWeight,
        kItalicAngle,
        kIsFixedPitch,
        kUnderlinePosition,
        kUnderlineThickness,
        kSubrs,
        kOtherSubrs,
        kLenIV,
        kStandardEncoding,
        kISOLatin1Encoding,
        kEexec,
        kEnd,
        kDup,
        kDef,
        kPut,
        kReadonly,
        kNotdef,
        kOpenBracket,
        kCloseBracket,
        kOpenBrace,
        kCloseBrace,
        kKeyCount
    };

    // The next token of the current source; false when it has none.
    bool Next(MiniPS::TObject& out);
    // The next token; 19 when none is left.
    MiniPS::TObject Require();
    bool IsKey(const MiniPS::TObject& token, TKey key, bool executable) const;
    void StartEexec();
    void ReadString(uint32_t* id);
    void ReadEncoding();
    void ReadWeights();
    void ReadSubrs();
    void ReadCharStrings();
    // The charstring of `count` bytes that follows in the current file, decrypted.
    std::vector<uint8_t> ReadCharstringBytes(int32_t count);

    MiniPS::TContext& context;
    TType1Font* font;
    Sorvex::IStringAtoms* strings;
    int32_t lenIV = 4;
    uint32_t keys[kKeyCount] = {};
    uint8_t inEexec = 0;
    uint8_t inPrivate = 0;
};

} // namespace TPX
