// The RTF reader: turns the bytes of an RTF stream into tokens (group open and close, control
// words with their table entry and parameter, binary runs, raw text runs) without copying text:
// a token carries the stream position and length of its bytes. Decoding text runs is the text
// access's work.
#pragma once

#include "core/streams/stream_kinds.h"
#include "extensions/rtfio/rtf_control_words.h"

#include <cstdint>
#include <deque>
#include <string_view>

constexpr int32_t kRtfTokenEnd = 1;
constexpr int32_t kRtfTokenWord = 2;
constexpr int32_t kRtfTokenGroupOpen = 3;
constexpr int32_t kRtfTokenGroupClose = 4;
constexpr int32_t kRtfTokenBinary = 5;
constexpr int32_t kRtfTokenText = 6;

// The value of a hexadecimal digit, -1 for any other byte.
int RtfHexDigit(int c);

struct TRTFToken {
    int32_t kind = 0;
    int32_t start = 0;
    int32_t length = 0;
    TRTFControlWordEntry entry;
    int32_t parameter = 0;
};

// A control word's name as read: at most 31 characters.
struct TRTFWordName {
    char text[kRtfMaxWordLength + 1] = {};
    uint8_t length = 0;
    std::string_view View() const { return {text, length}; }
    void Set(std::string_view name);
};

class TRTFReader {
public:
    // The most tokens the look-ahead keeps: a run of group opens longer than this ends the
    // look-ahead early, so that input of any shape is read in bounded memory.
    static constexpr size_t kMaxQueuedTokens = 256;

    // Reads `input` (not owned; it must outlive the reader) from position 0 to its end with the
    // table's words. A null stream throws 0x8003B018.
    TRTFReader(TStream* input, const CRTFControlWordTable* table);
    TRTFReader(const TRTFReader&) = delete;
    TRTFReader& operator=(const TRTFReader&) = delete;

    // Reads after a backslash: the name and, when one was read, the numeric parameter.
    bool ReadControlWord(TRTFWordName* name, int32_t* parameter);
    void ReadToken(TRTFToken* token);
    // The oldest queued token, else the next one read; answers its end position.
    int32_t NextToken(TRTFToken* token);
    // The end of the stream minus the current position, for progress.
    int32_t BytesLeft();

    bool QueueEmpty() const { return queue.empty(); }
    bool QueueFull() const { return queue.size() >= kMaxQueuedTokens; }
    size_t QueuedTokens() const { return queue.size(); }
    void Enqueue(const TRTFToken& token) { queue.push_back(token); }
    const CRTFControlWordTable* Table() const { return table; }

private:
    int Next(); // the next byte, -1 at the end
    void StepBack(int32_t bytes) { stream.SetPos(stream.GetPos() - bytes); }
    // After a backslash inside a text run: whether the escape ends the run.
    bool EscapeEndsRun();

    TSubStream stream;
    int32_t end;
    const CRTFControlWordTable* table;
    std::deque<TRTFToken> queue;
};
