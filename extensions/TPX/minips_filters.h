// The input filters through which MiniPS reads: the body of a "(" string, hexadecimal text,
// and the eexec section of a Type 1 font program; and the character classes they share with
// the scanner.
#pragma once

#include "core/kernel/stream.h"

#include <cstdint>

namespace MiniPS {

class TContext;

// Character class bits of the bytes 0 to 127; bytes 128 to 255 have none.
constexpr uint8_t kCharWhite = 0x01;
constexpr uint8_t kCharEndOfLine = 0x02;
constexpr uint8_t kCharSpecial = 0x04;
constexpr uint8_t kCharOwnName = 0x08;
constexpr uint8_t kCharEndsToken = 0x10;
constexpr uint8_t kCharDigit = 0x20;
constexpr uint8_t kCharExponent = 0x40;
constexpr uint8_t kCharHexDigit = 0x80;

extern const uint8_t kCharClasses[128];

inline uint8_t CharClass(int c) {
    return c >= 0 && c < 128 ? kCharClasses[c] : 0;
}

// The value of a hexadecimal digit, -1 for another byte.
int HexDigitValue(int c);

} // namespace MiniPS

// The body of a string after its "(": delivers the bytes up to the ")" that balances it, with
// the escapes resolved; then nothing more. The end of the source inside the string is the
// source's end-of-file error.
class TMiniPSTextStringFilter final : public TStream {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    explicit TMiniPSTextStringFilter(TStream* source);
    ~TMiniPSTextStringFilter() override;
    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    int32_t BSEoF() override { return kStreamNoLimit; }

private:
    TStream* source;
    int32_t depth = 0;
};

// Hexadecimal text as bytes; white space between the digits is skipped. With the stop flag a
// ">" ends the data (a lone last digit counts as its high half).
class TMiniPSHexInFilter final : public TStream {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    TMiniPSHexInFilter(TStream* source, bool stopAtGreater);
    ~TMiniPSHexInFilter() override;
    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    int32_t BSEoF() override { return kStreamNoLimit; }

private:
    TStream* source;
    bool stopAtGreater;
    bool ended = false;
};

// The eexec section of a Type 1 program, decrypted: binary or hexadecimal (decided by its
// first four bytes, which only start the key). Closing it while it is the current file of its
// context takes its entry off the execution stack, so that reading goes on in the clear text.
class TMiniPSeexecInFilter final : public TStream {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    TMiniPSeexecInFilter(MiniPS::TContext* context, TStream* source);
    ~TMiniPSeexecInFilter() override;
    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    int32_t BSEoF() override { return kStreamNoLimit; }
    void Close() override;
    bool IsHex() const { return hex; }

private:
    // The next cipher byte, -1 at the end of the source.
    int NextCipher();

    MiniPS::TContext* context;
    TStream* source;
    uint16_t key = 55665;
    bool hex = false;
};
