/*
 * Turns the lines of a PPD file into filled keys. Send starts a pass at offset 0, ReadLines takes
 * each line's keyword and option apart, ReadValue finds where the value lies, and Fill copies the
 * result into the key before Notify decides whether the key stays. A line reaches only a request
 * that already holds a key, so keys are added before Send. The parser, its passes and the keys
 * share one stream and its position, so each read sets the position first. The parser owns the
 * requests and a request owns its keys.
 */
#include "print/ppd/ppd_parser.h"

#include "core/kernel/stream.h"
#include "core/streams/file_stream.h"
#include "core/strings/str.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kQuote = '"';
constexpr char kBackslash = '\\';
// Compared with the raw line, so the star belongs to it, unlike the names below.
constexpr std::string_view kEndKeyword = "*End";
// Keywords that close a block and are never a key of their own.
constexpr std::string_view kIgnoredKeywords[] = {"End", "CloseUI", "CloseGroup"};

// The match is exact and case-sensitive. Without it a collecting request would make keys of these
// closing lines.
bool IsIgnored(std::string_view keyword) {
    return std::find(std::begin(kIgnoredKeywords), std::end(kIgnoredKeywords), keyword) !=
           std::end(kIgnoredKeywords);
}

bool StartsWith(const std::string& line, std::string_view start) {
    return line.size() >= start.size() && std::string_view(line).substr(0, start.size()) == start;
}

// The first `what` at or after `from` that no backslash stands before.
size_t FindUnescaped(const std::string& line, char what, size_t from) {
    // At index 0 nothing can stand before the character, so it counts as unescaped. Searching
    // a\"b" for a quote passes index 2 and answers 4.
    for (size_t i = from; i < line.size(); ++i)
        if (line[i] == what && (i == 0 || line[i - 1] != kBackslash)) return i;
    return std::string::npos;
}

// Spaces and tabs alike: PPD files written by hand often put tabs before their values.
size_t SkipSpaces(const std::string& line, size_t at) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    return at;
}

// An absent part answers null and leaves `out` alone; a part that is present but empty sets `out`
// to an empty string and answers it.
CStr* CopyPart(const std::optional<std::string>& part, CStr* out) {
    if (!part || !out) return nullptr;
    out->Set(part->data(), static_cast<int32_t>(part->size()), kStrEncodingDefault);
    return out;
}

} // namespace

// ---- reading lines ----

TFileInfo::TFileInfo(TStream* stream_, int32_t offset)
    : nextOffset(offset), stream(stream_), length(stream_ ? stream_->EoF() : 0) {}

int TFileInfo::Byte(int32_t offset) {
    if (offset < 0 || offset >= length) return -1;
    // The chunk is a window over the stream that moves when an offset falls outside it: after
    // bytes 0 to 16383, asking for 16384 loads a new chunk starting there.
    if (offset < chunkStart || offset >= chunkStart + chunkLength) {
        chunkStart = offset;
        stream->SetPos(offset);
        chunkLength = stream->ReadMax(std::min(kPPDReadChunk, length - offset), chunk);
        if (chunkLength <= 0) {
            // An empty window makes the next call read again rather than take stale bytes from the
            // buffer.
            chunkLength = 0;
            return -1;
        }
    }
    // Unsigned, so that a byte of 0x80 or above can't come out negative and be mistaken for the -1
    // of the end.
    return static_cast<unsigned char>(chunk[offset - chunkStart]);
}

bool TFileInfo::NextLine(std::string* line, int32_t* lineOffset) {
    line->clear();
    if (!stream || nextOffset >= length) return false;
    *lineOffset = nextOffset;
    int32_t at = nextOffset;
    // Takes the line end at `at`, if there is one: CR, LF or CR LF.
    const auto takeLineEnd = [&] {
        const int c = Byte(at);
        if (c == '\r') {
            ++at;
            // The LF may lie in the next chunk. Byte loads it then, so a CR LF split between two
            // chunks still ends one line, not two.
            if (Byte(at) == '\n') ++at;
            return true;
        }
        if (c == '\n') {
            ++at;
            return true;
        }
        return false;
    };
    for (;;) {
        // Tested before the length, so a line of exactly 255 characters takes its line end with it
        // instead of leaving an empty line behind. A line of 300 comes out as 255 and then 45.
        if (takeLineEnd()) break;
        if (Byte(at) < 0) break;                                            // the end of the stream
        if (static_cast<int32_t>(line->size()) == kPPDMostLineChars) break; // the rest follows
        // Scan the bytes the chunk holds up to the next line end or the longest line.
        const char* from = chunk + (at - chunkStart);
        const int32_t room = kPPDMostLineChars - static_cast<int32_t>(line->size());
        const int32_t n = std::min(room, chunkStart + chunkLength - at);
        int32_t i = 0;
        while (i < n && from[i] != '\r' && from[i] != '\n')
            ++i;
        line->append(from, static_cast<size_t>(i));
        at += i;
    }
    nextOffset = at;
    ++lines;
    return true;
}

// ---- objects and keys ----

TPPDObject::TPPDObject(const char* name_) {
    if (name_) name = name_;
}

TPPDObject::~TPPDObject() {
    // The chain behind goes too, one by one, so that a long chain takes no deep recursion.
    TPPDObject* behind = next;
    next = nullptr;
    while (behind) {
        TPPDObject* after = behind->next;
        // Unlinked first, or the destructor of `behind` would delete the rest of the chain, which
        // `after` still points to.
        behind->next = nullptr;
        delete behind;
        behind = after;
    }
}

bool TPPDObject::Notify(TPPDObject*) {
    return true;
}

void TPPDObject::SetName(const char* newName) {
    if (newName)
        name = newName;
    else
        name.reset();
}

TPPDKey::TPPDKey(const char* name_) : TPPDObject(name_) {}

TPPDKey::~TPPDKey() {
    if (stream) stream->Release();
}

CStr* TPPDKey::GetOption(CStr* out) const {
    return CopyPart(option, out);
}

CStr* TPPDKey::GetOptTrans(CStr* out) const {
    return CopyPart(optionTranslation, out);
}

CStr* TPPDKey::GetValTrans(CStr* out) const {
    return CopyPart(valueTranslation, out);
}

CStr* TPPDKey::GetValue(CStr* out) const {
    if (!out) return nullptr;
    // A kept copy settles the answer without touching the stream, even when it is empty.
    if (value) return value->empty() ? nullptr : CopyPart(value, out);
    if (valueLength <= 0 || !stream || valueOffset < 0) return nullptr;
    const int32_t end = stream->EoF();
    if (valueOffset >= end) return nullptr;
    // Cut to what the stream still holds: offset 950 and length 100 in a stream of 1000 bytes read
    // 50.
    const int32_t count = std::min(valueLength, end - valueOffset);
    std::string bytes(static_cast<size_t>(count), '\0');
    stream->SetPos(valueOffset);
    const int32_t got = stream->ReadMax(count, bytes.data());
    if (got <= 0) return nullptr;
    out->Set(bytes.data(), got, kStrEncodingDefault);
    return out;
}

// Replaces everything an earlier line left, so a key whose keyword occurs several times ends up
// with the last of those lines. A subclass that wants each one takes it in Notify.
void TPPDKey::Fill(TLineInfo* line) {
    option = line->option;
    optionTranslation = line->optionTranslation;
    valueTranslation = line->valueTranslation;
    lineOffset = line->lineOffset;
    valueOffset = line->valueOffset;
    valueLength = line->valueLength;
    value.reset();
    TStream* source = line->file ? line->file->stream : nullptr;
    if (source != stream) {
        // The new stream is counted before the old one is released. The key's own reference lets
        // GetValue read after the pass is over.
        if (source) source->AddRef();
        if (stream) stream->Release();
        stream = source;
    }
    if ((line->flags & kPPDKeepValues) && stream) {
        // Set even when there is nothing to read, so that GetValue takes the value as empty and
        // doesn't go to the stream.
        value.emplace();
        const int32_t end = stream->EoF();
        if (valueLength > 0 && valueOffset >= 0 && valueOffset < end) {
            const int32_t count = std::min(valueLength, end - valueOffset);
            value->resize(static_cast<size_t>(count));
            stream->SetPos(valueOffset);
            value->resize(static_cast<size_t>(std::max(0, stream->ReadMax(count, value->data()))));
        }
    }
}

// ---- requests ----

TPPDRequest::TPPDRequest(TPPDParser* parser_) : parser(parser_) {}

TPPDRequest::~TPPDRequest() {
    delete firstKey;
}

void TPPDRequest::AddKey(TPPDKey* key) {
    if (!key) return;
    // The flag is only ever set here: from then on the request collects, whatever named keys it
    // also holds.
    if (!key->Name()) flags |= kPPDCollectAll;
    key->next = nullptr;
    if (lastKey)
        lastKey->next = key;
    else
        firstKey = key;
    lastKey = key;
    ++keyCount;
}

void TPPDRequest::RemoveKey(TPPDKey* key) {
    // Walks the links rather than the keys, so that the first key is unlinked by the same
    // assignment as a later one.
    TPPDObject** at = reinterpret_cast<TPPDObject**>(&firstKey);
    while (*at && *at != key)
        at = &(*at)->next;
    if (!*at) return;
    if (lastKey == key) {
        // The key before becomes the last one.
        TPPDObject* before = firstKey == key ? nullptr : firstKey;
        while (before && before->next != key)
            before = before->next;
        lastKey = static_cast<TPPDKey*>(before);
    }
    *at = key->next;
    // Cleared before the delete, because the destructor takes the whole chain behind a key with
    // it.
    key->next = nullptr;
    --keyCount;
    delete key;
}

// Keys without a name are passed over, and of two keys with the same name only the first added is
// found.
TPPDKey* TPPDRequest::FindKey(std::string_view keyword) const {
    for (TPPDObject* key = firstKey; key; key = key->next)
        if (key->Name() && *key->Name() == keyword) return static_cast<TPPDKey*>(key);
    return nullptr;
}

void TPPDRequest::Send() {
    if (!parser || !parser->BaseSource()) return;
    TFileInfo file(parser->BaseSource(), 0);
    ReadLines(&file);
}

void TPPDRequest::ReadLines(TFileInfo* file) {
    TLineInfo info;
    info.request = this;
    info.file = file;
    while (file->NextLine(&info.line, &info.lineOffset)) {
        const std::string& line = info.line;
        if (line.size() < 2 || line[0] != '*' || line[1] == '%') continue;
        // The keyword ends at a space or colon: in "*PageSize Letter/US Letter: ..." `end` is 9
        // and the keyword is "PageSize".
        size_t end = 1;
        while (end < line.size() && line[end] != ' ' && line[end] != ':')
            ++end;
        if (end == 1) continue;
        // The keyword is copied: reading a quoted value reuses the line buffer.
        const std::string keyword = line.substr(1, end - 1);
        if (IsIgnored(keyword) || !firstKey) continue;
        TPPDKey* key = nullptr;
        TPPDObject* notified = nullptr;
        // A collecting request makes a new key for each line and tells the first key in the list
        // of it; otherwise the named key that matches is filled and told itself.
        if (flags & kPPDCollectAll) {
            if (keyCount >= kPPDMostCollectedKeys) continue;
            key = new TPPDKey(keyword.c_str());
            AddKey(key);
            notified = firstKey;
        } else {
            key = FindKey(keyword);
            if (!key) continue;
            notified = key;
        }
        info.keyword = keyword;
        // One TLineInfo serves the whole pass, so the parts of the line before must go, or this
        // key would inherit them.
        info.option.reset();
        info.optionTranslation.reset();
        info.valueTranslation.reset();
        info.valueOffset = 0;
        info.valueLength = 0;
        info.flags = flags;
        if (end < line.size()) info.flags |= line[end] == ' ' ? kPPDLineHasOption : kPPDLineColon;
        info.cursor = end;
        if (info.flags & kPPDLineHasOption) {
            const size_t start = SkipSpaces(line, end);
            const size_t colon = line.find(':', start);
            if (colon == std::string::npos) {
                // No option after all: the rest of the line is an unquoted value.
                ReadValue(&info, start);
            } else {
                // Only a slash before the colon splits the option: "Letter/US Letter:" gives
                // "Letter" and "US Letter", while in "Letter: a/b" the slash belongs to the value.
                const size_t slash = line.find('/', start);
                if (slash != std::string::npos && slash < colon) {
                    info.option = line.substr(start, slash - start);
                    info.optionTranslation = line.substr(slash + 1, colon - slash - 1);
                } else {
                    info.option = line.substr(start, colon - start);
                }
                ReadValue(&info, colon + 1);
            }
        } else if (info.flags & kPPDLineColon) {
            ReadValue(&info, end + 1);
        }
        // Filled before Notify, so that the notified object can already read the parts. When it
        // answers false the line's key is deleted, which in a collecting request is the new key
        // and not the one notified.
        key->Fill(&info);
        if (!notified->Notify(key)) RemoveKey(key);
    }
}

void TPPDRequest::ReadValue(TLineInfo* info, size_t start) {
    const std::string& line = info->line;
    size_t at = SkipSpaces(line, start);
    info->cursor = at;
    if (at >= line.size()) return; // no value
    if (line[at] != kQuote) {
        // Unquoted: to the end of the line; an unescaped slash before the last character
        // starts the translation.
        size_t slash = FindUnescaped(line, '/', at);
        // A slash that ends the line has no translation after it and stays in the value: "bar/"
        // has length 4.
        if (slash != std::string::npos && slash + 1 >= line.size()) slash = std::string::npos;
        const size_t valueEnd = slash == std::string::npos ? line.size() : slash;
        // With the line at offset 200, "*Foo: bar/Baz" has its value at index 6 and its slash at
        // 9: offset 206, length 3, translation "Baz".
        info->valueOffset = info->lineOffset + static_cast<int32_t>(at);
        info->valueLength = static_cast<int32_t>(valueEnd - at);
        if (slash != std::string::npos) info->valueTranslation = line.substr(slash + 1);
        return;
    }
    // One past the opening quote. For a line at 200 with the quote at index 6 the value starts at
    // 207; a closing quote at index 10 makes its length 3.
    const int32_t valueOffset = info->lineOffset + static_cast<int32_t>(at) + 1;
    const size_t close = FindUnescaped(line, kQuote, at + 1);
    if (close != std::string::npos) {
        info->valueOffset = valueOffset;
        info->valueLength = static_cast<int32_t>(close - at - 1);
        const size_t slash = FindUnescaped(line, '/', close + 1);
        if (slash != std::string::npos) {
            const size_t from = slash + 1;
            if (from < line.size() && line[from] == kQuote) {
                // Without a closing quote the translation takes the rest of the line.
                const size_t closing = line.find(kQuote, from + 1);
                info->valueTranslation =
                    line.substr(from + 1, closing == std::string::npos ? std::string::npos
                                                                       : closing - from - 1);
            } else {
                info->valueTranslation = line.substr(from);
            }
        }
        return;
    }
    // The value goes on over the following lines, to the first unescaped quote.
    TFileInfo* file = info->file;
    std::string next;
    int32_t nextOffset = 0;
    int32_t closeOffset = -1;
    while (file->NextLine(&next, &nextOffset)) {
        if (StartsWith(next, kEndKeyword)) return; // ended before its quote: no value
        const size_t quote = FindUnescaped(next, kQuote, 0);
        if (quote != std::string::npos) {
            closeOffset = nextOffset + static_cast<int32_t>(quote);
            break;
        }
    }
    if (closeOffset < 0) return; // the file ended inside the value
    // The next key line must close the value.
    bool closed = false;
    while (file->NextLine(&next, &nextOffset)) {
        if (!next.empty() && next[0] == '*') {
            closed = StartsWith(next, kEndKeyword);
            break;
        }
    }
    if (!closed) return;
    info->valueOffset = valueOffset;
    // Measured in file offsets, so the line ends between the quotes count as part of the value:
    // from 207 to a quote at 260 is 53 bytes.
    info->valueLength = closeOffset - valueOffset;
}

// ---- the parser ----

TPPDParser::TPPDParser(const TFileSpec& file) : spec(file) {
    stream = spec.Open(kPermReadShareRead);
}

TPPDParser::TPPDParser(TStream* stream_) : stream(stream_) {
    if (stream) stream->AddRef();
}

// Deletes the requests and with them their keys, so no key pointer from a request may be used
// after its parser is gone.
TPPDParser::~TPPDParser() {
    while (requests) {
        TPPDRequest* after = requests->next;
        delete requests;
        requests = after;
    }
    if (stream) stream->Release();
}

TPPDRequest* TPPDParser::CreateRequest() {
    auto* request = new TPPDRequest(this);
    request->next = requests;
    requests = request;
    return request;
}
