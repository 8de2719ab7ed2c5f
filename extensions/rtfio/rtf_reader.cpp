/*
 * Cuts an RTF byte stream into tokens that give the position and length of their bytes instead of
 * a copy. ReadToken takes one byte and decides: a brace is a token of its own, a backslash goes
 * through ReadControlWord and the word table, and other bytes begin a text run that lasts until a
 * brace or an escape for which EscapeEndsRun answers true. These steps share the one stream
 * position, so each must leave it exactly behind what it used up. NextToken hands out queued
 * look-ahead tokens before it reads a new one.
 */
#include "extensions/rtfio/rtf_reader.h"

#include "core/kernel/exception.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsLetter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(int c) {
    return c >= '0' && c <= '9';
}

// The names the hex escapes of control characters stand for; null for any other value.
const char* HexEscapeName(int v) {
    // The answer replaces the escape's own name, so the table then finds the same entry as for the
    // written word: \'09 is looked up as "tab", and \'0a and \'0d both as "par".
    switch (v) {
    case 9: return "tab";
    case 10:
    case 13: return "par";
    case 11: return "line";
    case 12: return "page";
    case 14: return "column";
    case 30: return "_";
    case 31: return "-";
    default: return nullptr;
    }
}

// Called from the initializer list, so that a null input throws before the stream member is built
// on it.
TStream* CheckedInput(TStream* input) {
    if (!input) ThrowError(kRtfStatusBadObject);
    return input;
}

} // namespace

int RtfHexDigit(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void TRTFWordName::Set(std::string_view name) {
    length = uint8_t(std::min<size_t>(name.size(), kRtfMaxWordLength));
    std::memcpy(text, name.data(), length);
    text[length] = 0;
}

TRTFReader::TRTFReader(TStream* input, const CRTFControlWordTable* words)
    : stream(CheckedInput(input), false, false, 0, kStreamNoLimit), end(stream.EoF()),
      table(words) {
    if (!table) ThrowError(kRtfStatusBadObject);
}

// At the end the position does not move, so a caller that steps back must count only the bytes
// really read.
int TRTFReader::Next() {
    if (stream.GetPos() >= end) return -1;
    return stream.ReadByte();
}

int32_t TRTFReader::BytesLeft() {
    return end - stream.GetPos();
}

// Answers whether a parameter was read; the name is empty only when the stream ends right after
// the backslash.
bool TRTFReader::ReadControlWord(TRTFWordName* name, int32_t* parameter) {
    *parameter = 0;
    name->length = 0;
    name->text[0] = 0;
    const int c = Next();
    if (c < 0) return false;
    if (!IsLetter(c)) {
        name->text[0] = char(c);
        name->text[1] = 0;
        name->length = 1;
        if (c != '\'') return false;
        // Both digits are used up even when the first is none; the escape then stands for '?'.
        const int high = RtfHexDigit(Next());
        const int low = RtfHexDigit(Next());
        if (high < 0 || low < 0) {
            *parameter = '?';
            return true;
        }
        const int v = high * 16 + low;
        if (const char* special = HexEscapeName(v)) {
            name->Set(special);
            return false;
        }
        *parameter = v;
        return true;
    }
    int d = c;
    while (IsLetter(d)) {
        // Letters beyond the longest name are read but dropped, so they do not turn up as text
        // behind the word.
        if (name->length < kRtfMaxWordLength) name->text[name->length++] = char(d);
        d = Next();
    }
    name->text[name->length] = 0;
    bool negative = false;
    if (d == ' ' || d == '\n' || d == '\r') return false;
    if (d == '-') {
        d = Next();
        if (!IsDigit(d)) {
            // Without a digit the minus is no part of the word: it goes back together with the
            // byte after it, or alone when the stream ended there.
            StepBack(d < 0 ? 1 : 2);
            return false;
        }
        negative = true;
    } else if (!IsDigit(d)) {
        if (d >= 0) StepBack(1);
        return false;
    }
    // Unsigned, so that the 2147483648 of the most negative number fits before negation.
    uint32_t v = 0;
    // Numbers out of range stop near the limit instead of wrapping. After 214748364 a last digit 7
    // gives 2147483647, while 9 is too large and counts as 0, giving 2147483640; further digits
    // change nothing.
    const uint32_t largestLast = negative ? 8 : 7;
    for (; IsDigit(d); d = Next()) {
        const uint32_t digit = uint32_t(d - '0');
        if (v < 214748364u)
            v = v * 10 + digit;
        else if (v == 214748364u)
            v = 2147483640u + (digit <= largestLast ? digit : 0);
    }
    *parameter = negative ? int32_t(0u - v) : int32_t(v);
    // One space or line break ends the word and belongs to it; another byte begins what follows
    // and is put back.
    if (d >= 0 && d != ' ' && d != '\n' && d != '\r') StepBack(1);
    return true;
}

// Reads past the escape. When the answer is true the caller goes back to the backslash; when it is
// false the position stays behind the escape, so that the brace of \{ does not end the run.
bool TRTFReader::EscapeEndsRun() {
    TRTFWordName name;
    int32_t parameter;
    const bool hasParameter = ReadControlWord(&name, &parameter);
    if (name.length == 0) return true; // a backslash at the end
    TRTFControlWordEntry entry;
    if (table->Lookup(name.View(), &entry)) return true;
    const uint8_t c = uint8_t(name.text[0]);
    if (IsLetter(c)) return true;
    if (c == '\'' && hasParameter && parameter < 32) return true;
    return c < ' ' || c >= 0x7F;
}

void TRTFReader::ReadToken(TRTFToken* token) {
    for (;;) {
        *token = TRTFToken{};
        token->start = stream.GetPos();
        const int b = Next();
        if (b < 0) {
            token->kind = kRtfTokenEnd;
            token->start = end;
            return;
        }
        if (b == '{' || b == '}') {
            token->kind = b == '{' ? kRtfTokenGroupOpen : kRtfTokenGroupClose;
            token->length = 1;
            return;
        }
        // Line breaks are skipped only between tokens; inside a text run they stay among its
        // bytes.
        if (b == '\n' || b == '\r') continue;
        if (b == '\\') {
            TRTFWordName name;
            int32_t parameter;
            const bool hasParameter = ReadControlWord(&name, &parameter);
            token->length = stream.GetPos() - token->start;
            if (table->Lookup(name.View(), &token->entry)) {
                token->kind = kRtfTokenWord;
                token->parameter = RtfApplyParameterKind(token->entry, hasParameter, parameter);
                if (token->entry.id == kRtfIdBin) {
                    // The binary data: as many bytes as the parameter says, up to the end.
                    token->kind = kRtfTokenBinary;
                    token->start = stream.GetPos();
                    const int32_t count =
                        token->parameter <= 0 ? 0 : std::min(token->parameter, end - token->start);
                    // Jumping over the data keeps braces in it from being read as groups. With a
                    // parameter of 500 and 20 bytes left the token has length 20.
                    stream.SetPos(token->start + count);
                    token->length = count;
                }
                return;
            }
            const uint8_t c = name.length ? uint8_t(name.text[0]) : 0;
            if (name.length && IsLetter(c)) {
                token->kind = kRtfTokenWord;
                token->parameter = hasParameter ? parameter : 0;
                return;
            }
            // A symbol the table does not list begins a text run; an escape of a control
            // character, of 0x7F or of a byte above is dropped.
            if (!(name.length && c >= ' ' && c <= '~')) continue;
        }
        // A text run: up to a brace or an escape that stands for a word of its own.
        token->kind = kRtfTokenText;
        for (;;) {
            // Remembered so that the brace or escape that ends the run is read again as the next
            // token.
            const int32_t before = stream.GetPos();
            const int c = Next();
            if (c < 0) break;
            if (c == '{' || c == '}' || (c == '\\' && EscapeEndsRun())) {
                stream.SetPos(before);
                break;
            }
        }
        token->length = stream.GetPos() - token->start;
        return;
    }
}

int32_t TRTFReader::NextToken(TRTFToken* token) {
    if (!queue.empty()) {
        *token = queue.front();
        queue.pop_front();
    } else {
        ReadToken(token);
    }
    return token->start + token->length;
}
