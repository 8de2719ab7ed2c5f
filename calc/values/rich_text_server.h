// IRichTextServer: what the calculation engine asks of the small text that keeps formatted
// (rich) formula results, one part per value. The small text of the word-processing text
// implements it; a component's calculation interface hands it out (RichTextServer), so that
// the interpreter reaches the parts without knowing the word-processing text.
//
// A rich-text value (value type 0x14A6840) names one part of a server and owns it: disposing
// the value deletes the part and lets the server go, copying it copies the part. It never
// leaves memory: it is not flattened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CObject;
class TSimpleValue;
class TValue;

// The value type of a rich-text value.
constexpr uint32_t kTypeRichText = 0x14A6840;

class IRichTextServer {
public:
    // A run of a part's text in one character style (an index of the document's character
    // styles; 0 for the default style).
    struct TRun {
        std::u16string text;
        int16_t style = 0;
        bool operator==(const TRun&) const = default;
    };

    // The object behind the server, whose references keep it alive.
    virtual CObject* ServerObject() = 0;
    // A new part holding the text in one run of the style.
    virtual uint32_t NewRichPart(const std::u16string& text, int16_t style) = 0;
    // Appends the runs of `source` (of this server; it may be `target` itself) at the end of
    // `target`, each keeping its style.
    virtual void AppendRichPart(uint32_t target, uint32_t source) = 0;
    // A new part with the same runs; 0 for no such part.
    virtual uint32_t CopyRichPart(uint32_t part) = 0;
    virtual void DeleteRichPart(uint32_t part) = 0;
    virtual std::u16string RichPartText(uint32_t part) = 0;
    virtual std::vector<TRun> RichPartRuns(uint32_t part) = 0;
    // Holds (and gives back) the notifications of the server's owner while the engine builds
    // parts, so that the owner is not called back.
    virtual void HoldRichNotifications(bool hold) = 0;

protected:
    ~IRichTextServer() = default;
};

// Makes `value` a rich-text value of the server's part: the value takes over the part and a
// reference to the server.
void SetRichTextValue(TValue* value, IRichTextServer* server, uint32_t part);
// The server and part of a rich-text value (no reference); false for any other value.
bool RichTextOf(const TSimpleValue* value, IRichTextServer** server, uint32_t* part);
