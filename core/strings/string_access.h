// Access adaptors that give the text of a string as the platform's calls want it: zero-
// terminated bytes in an encoding, zero-terminated UTF-16 units, or a length-prefixed string.
// They use the string's own buffer when no conversion or display copy is needed.
#pragma once

#include <cstdint>

class CStr;

// Flags of the adaptors.
constexpr uint16_t kAccessForControl = 0x1; // "&" doubled, the access key shown by a "&"
constexpr uint16_t kAccessSimplify = 0x4;   // typographic quotes and signs made plain
constexpr uint16_t kAccessNoDoubling = 0x8; // with kAccessForControl: "&" not doubled

class TStringAccessBase {
public:
    TStringAccessBase(const TStringAccessBase&) = delete;
    TStringAccessBase& operator=(const TStringAccessBase&) = delete;

protected:
    explicit TStringAccessBase(CStr* s);
    ~TStringAccessBase();
    // Builds the display copy (UTF-16 units, zero-terminated) of the string's text.
    void BuildDisplayUnits(uint16_t flags);
    bool NeedsDisplayCopy(uint16_t flags) const;
    // Converts the string to the encoding; true when it is (now) in it.
    bool ConvertInPlace(uint16_t target);
    // Puts a terminator after the string's own text and marks the buffer in use.
    uint8_t* UseOwnBuffer(int32_t terminatorBytes);

    CStr* string;
    void* buffer = nullptr; // private copy, or null
    bool usesOwnBuffer = false;
};

// Zero-terminated bytes in a requested encoding.
class TCStringAccess : public TStringAccessBase {
public:
    TCStringAccess(CStr* s, int16_t encoding, uint16_t flags = 0);
    const char* Text() const { return text; }
    int32_t Count() const { return count; } // bytes without the terminator

private:
    const char* text = "";
    int32_t count = 0;
};

// Zero-terminated UTF-16 units.
class TUStringAccess : public TStringAccessBase {
public:
    // Converts the string to UTF-16 in place.
    TUStringAccess(CStr* s, uint16_t flags = 0);
    // For a string that must stay unchanged: another encoding is translated into a copy.
    TUStringAccess(const CStr* s, uint16_t flags = 0);
    const char16_t* Text() const { return text; }
    int32_t Count() const { return count; } // units without the terminator

private:
    void Init(uint16_t flags, bool convertInPlace);
    const char16_t* text = u"";
    int32_t count = 0;
};

// A length byte (at most 255) followed by the bytes.
class TPStringAccess : public TStringAccessBase {
public:
    TPStringAccess(CStr* s, int16_t encoding, uint16_t flags = 0);
    ~TPStringAccess();
    const unsigned char* Text() const { return text; }

private:
    const unsigned char* text;
    bool shifted = false;
    static const unsigned char kEmpty[1];
};
