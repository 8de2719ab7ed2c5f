// A forward character iterator of the library over the UTF-16 units of a stream, for the
// library's iterating normaliser.
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"

#include <unicode/chariter.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdint>

namespace Sorvex {

// A forward iterator over the UTF-16 units of a stream (unit i at byte 2 × i), read through
// the stream's own 16-bit reads. Going back by code points is answered too, since the library's
// normaliser steps back over the character that starts the next segment.
class CUCharStreamForwardIteraror final : public icu::CharacterIterator {
public:
    explicit CUCharStreamForwardIteraror(TStream* s) {
        if (!s) ThrowError(kStatusBadParameter);
        stream = s;
        stream->AddRef();
        stream->SetPos(0);
        textLength = stream->EoF() / 2;
        begin = pos = 0;
        end = textLength;
    }
    ~CUCharStreamForwardIteraror() override { stream->Release(); }

    icu::CharacterIterator* clone() const override {
        return new CUCharStreamForwardIteraror(stream);
    }

    char16_t nextPostInc() override {
        if (pos >= end) return DONE;
        return UnitAt(pos++);
    }
    UChar32 next32PostInc() override {
        if (pos >= end) return DONE;
        const char16_t lead = UnitAt(pos++);
        if (U16_IS_LEAD(lead) && pos < end) {
            const char16_t trail = UnitAt(pos);
            if (U16_IS_TRAIL(trail)) {
                ++pos;
                return U16_GET_SUPPLEMENTARY(lead, trail);
            }
        }
        return lead;
    }
    UBool hasNext() override { return pos < end; }

    char16_t setIndex(int32_t position) override {
        pos = std::clamp(position, begin, end);
        return pos >= end ? static_cast<char16_t>(DONE) : UnitAt(pos);
    }
    int32_t move(int32_t delta, EOrigin origin) override {
        int64_t from = end;
        if (origin == kStart)
            from = begin;
        else if (origin == kCurrent)
            from = pos;
        pos = static_cast<int32_t>(std::clamp<int64_t>(from + delta, begin, end));
        stream->SetPos(2 * pos);
        return pos;
    }
    int32_t move32(int32_t delta, EOrigin origin) override {
        if (origin != kCurrent) move(0, origin);
        for (; delta < 0 && pos > begin; ++delta) {
            --pos;
            if (U16_IS_TRAIL(UnitAt(pos)) && pos > begin && U16_IS_LEAD(UnitAt(pos - 1))) --pos;
        }
        for (; delta > 0 && pos < end; --delta)
            next32PostInc();
        stream->SetPos(2 * pos);
        return pos;
    }

    // The iterator goes forwards only: the backward and random operations answer nothing.
    bool operator==(const icu::ForwardCharacterIterator&) const override { return false; }
    int32_t hashCode() const override { return 0; }
    UClassID getDynamicClassID() const override { return nullptr; }
    char16_t first() override { return 0; }
    UChar32 first32() override { return 0; }
    char16_t last() override { return 0; }
    UChar32 last32() override { return 0; }
    UChar32 setIndex32(int32_t) override { return 0; }
    char16_t current() const override { return 0; }
    UChar32 current32() const override { return 0; }
    char16_t next() override { return 0; }
    UChar32 next32() override { return 0; }
    char16_t previous() override { return 0; }
    UChar32 previous32() override { return 0; }
    UBool hasPrevious() override { return false; }
    void getText(icu::UnicodeString&) override {}

private:
    char16_t UnitAt(int32_t index) {
        stream->SetPos(2 * index);
        uint16_t u = 0;
        *stream >> u;
        return static_cast<char16_t>(u);
    }

    TStream* stream;
};

} // namespace Sorvex
