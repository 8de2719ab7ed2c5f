// Builds script blocks byte by byte for the tests: entries of code, event bit and byte code,
// the block's total size and event mask filled in at the end.
#pragma once

#include "core/kernel/handle.h"
#include "core/kernel/value.h"
#include "ui/scripts/script.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

class TCode {
public:
    TCode& Op(uint8_t op) {
        bytes.push_back(op);
        return *this;
    }
    TCode& Byte(uint8_t b) { return Op(b); }
    TCode& I16(int16_t v) {
        bytes.push_back(static_cast<uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        return *this;
    }
    TCode& I32(int32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
        return *this;
    }
    // A flattened value as a literal operand.
    TCode& Value(const TValue& v) {
        uint8_t room[256];
        THandle at(room);
        const int32_t n = v.Flatten(&at, sizeof room);
        bytes.insert(bytes.end(), room, room + n);
        return *this;
    }
    // Pushes a literal (opcode 3).
    TCode& Push(const TValue& v) { return Op(3).Value(v); }
    TCode& PushInt32(int32_t i) {
        return Push(TValue(kTypeInt32, uintptr_t{static_cast<uint32_t>(i)}));
    }
    TCode& PushFixed(int32_t raw) {
        return Push(TValue(kTypeFixed, uintptr_t{static_cast<uint32_t>(raw)}));
    }
    TCode& PushInt16(int16_t i) {
        return Push(TValue(kTypeInt16, uintptr_t{static_cast<uint16_t>(i)}));
    }
    TCode& PushTag(uint32_t tag) { return Push(TValue(kTypeTag, uintptr_t{tag})); }
    TCode& PushBool(bool b) { return Push(TValue(kTypeBoolean, uintptr_t{b ? 1u : 0u})); }
    // The offset of the next byte from the entry's first code byte.
    int32_t Here() const { return static_cast<int32_t>(bytes.size()); }
    // Patches a jump distance written at `field` (code offset) to reach `target`.
    void PatchJump(int32_t field, int32_t target) {
        const auto d = static_cast<int16_t>(target - field);
        bytes[static_cast<size_t>(field)] = static_cast<uint8_t>(d & 0xFF);
        bytes[static_cast<size_t>(field) + 1] = static_cast<uint8_t>((d >> 8) & 0xFF);
    }
    std::vector<uint8_t> bytes;
};

class TScriptBlock {
public:
    // An entry for the event bit with the code; `size` overrides the entry's size field.
    TScriptBlock& Entry(uint8_t bit, uint8_t code, const TCode& body, int32_t size = -1) {
        const auto n =
            static_cast<int16_t>(size >= 0 ? size : 4 + static_cast<int32_t>(body.bytes.size()));
        entries.push_back(code);
        entries.push_back(bit);
        entries.push_back(static_cast<uint8_t>(n & 0xFF));
        entries.push_back(static_cast<uint8_t>((n >> 8) & 0xFF));
        entries.insert(entries.end(), body.bytes.begin(), body.bytes.end());
        if (bit < 32)
            mask |= 1u << bit;
        else if (bit != kScriptSubroutineBit)
            mask |= 0x80000000u;
        return *this;
    }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> b;
        const auto total = static_cast<int16_t>(6 + entries.size());
        b.push_back(static_cast<uint8_t>(total & 0xFF));
        b.push_back(static_cast<uint8_t>((total >> 8) & 0xFF));
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>((mask >> (8 * i)) & 0xFF));
        b.insert(b.end(), entries.begin(), entries.end());
        return b;
    }
    // A new script over the block (one reference for the caller).
    CScript* Make() const {
        const std::vector<uint8_t> b = Bytes();
        return new CScript(nullptr, b.data(), static_cast<int32_t>(b.size()));
    }
    uint32_t mask = 0;
    std::vector<uint8_t> entries;
};
