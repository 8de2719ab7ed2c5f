// The reader of PostScript printer descriptions (PPD files). A caller opens a TPPDParser on the
// file, makes a TPPDRequest, adds the TPPDKeys it wants (each named after a main keyword) and
// sends the request: the file is read once from its start and every matching line goes to its
// key. Values are not copied unless the request asks for it: a key remembers where its value
// lies in the file and reads it on demand. The file is outside data: lines are cut at 255
// characters, a quoted value never runs past the file's end, a value outside the stream reads
// as none, and nothing the file holds is shown to the user or run.
#pragma once

#include "transfer/files/file_spec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class CStr;
class TPPDKey;
class TPPDParser;
class TPPDRequest;
class TStream;

// Request flags: keep values in memory; collect every key (a key without a name asks for it).
constexpr uint16_t kPPDKeepValues = 0x1;
constexpr uint16_t kPPDCollectAll = 0x8;
// Line flags beside the request's: an option follows the keyword; the keyword ends at its colon.
constexpr uint16_t kPPDLineHasOption = 0x10;
constexpr uint16_t kPPDLineColon = 0x20;
// The longest line kept; the rest of a longer line is read as the next line.
constexpr int32_t kPPDMostLineChars = 255;
// The most keys a collecting request keeps: further lines are passed over.
constexpr int32_t kPPDMostCollectedKeys = 100000;
// How many bytes a read pass takes from the stream at a time.
constexpr int32_t kPPDReadChunk = 16384;

// One read pass over the file: where the next line begins, the stream, the lines read so far.
struct TFileInfo {
    TFileInfo(TStream* stream, int32_t offset);

    // The next line (without its line end) and the offset of its first character; false at the
    // end of the stream.
    bool NextLine(std::string* line, int32_t* lineOffset);

    int32_t nextOffset = 0;
    TStream* stream = nullptr; // not counted: the parser holds it
    int32_t lines = 0;

private:
    // The byte at the offset, or -1 past the end of the stream.
    int Byte(int32_t offset);
    int32_t length = 0;
    int32_t chunkStart = 0;
    int32_t chunkLength = 0;
    char chunk[kPPDReadChunk];
};

// One key line as it is taken apart.
struct TLineInfo {
    TPPDRequest* request = nullptr;
    std::string line;
    size_t cursor = 0;
    std::string_view keyword;
    std::optional<std::string> option;
    std::optional<std::string> optionTranslation;
    std::optional<std::string> valueTranslation;
    int32_t lineOffset = 0;
    int32_t valueOffset = 0;
    int32_t valueLength = 0;
    TFileInfo* file = nullptr;
    uint16_t flags = 0;
};

// What a request's key list is made of. Destroying an object destroys the chain behind it.
class TPPDObject {
public:
    explicit TPPDObject(const char* name);
    virtual ~TPPDObject();
    TPPDObject(const TPPDObject&) = delete;
    TPPDObject& operator=(const TPPDObject&) = delete;

    // Told of a line the key (`key`) took; false drops the key: it sees no further lines.
    virtual bool Notify(TPPDObject* key);

    const std::optional<std::string>& Name() const { return name; }
    TPPDObject* Next() const { return next; }

protected:
    void SetName(const char* newName);

private:
    friend class TPPDRequest;
    TPPDObject* next = nullptr;
    std::optional<std::string> name;
};

class TPPDKey : public TPPDObject {
public:
    explicit TPPDKey(const char* name);
    ~TPPDKey() override;

    // Each copies its part into `out` and answers it, or answers null when it is absent.
    CStr* GetOption(CStr* out) const;
    CStr* GetOptTrans(CStr* out) const;
    CStr* GetValTrans(CStr* out) const;
    // The kept copy, else the value's bytes read from the stream; null when the value is empty,
    // missing or lies outside the stream.
    CStr* GetValue(CStr* out) const;

    int32_t LineOffset() const { return lineOffset; }
    int32_t ValueOffset() const { return valueOffset; }
    int32_t ValueLength() const { return valueLength; }

protected:
    friend class TPPDRequest;
    void Fill(TLineInfo* line);

private:
    std::optional<std::string> option;
    std::optional<std::string> optionTranslation;
    std::optional<std::string> value; // kept only when the request keeps values
    std::optional<std::string> valueTranslation;
    int32_t lineOffset = -1;
    int32_t valueOffset = 0;
    int32_t valueLength = 0;
    TStream* stream = nullptr; // counted
};

class TPPDRequest {
public:
    explicit TPPDRequest(TPPDParser* parser);
    virtual ~TPPDRequest();
    TPPDRequest(const TPPDRequest&) = delete;
    TPPDRequest& operator=(const TPPDRequest&) = delete;

    // Appends the key, which the request then owns; a key without a name collects every key.
    void AddKey(TPPDKey* key);
    // Reads the whole file once from its start.
    void Send();
    virtual void ReportError(TFileInfo*) {}

    TPPDKey* FirstKey() const { return firstKey; }
    uint16_t Flags() const { return flags; }
    void SetFlags(uint16_t f) { flags = f; }
    TPPDRequest* NextRequest() const { return next; }
    int32_t KeyCount() const { return keyCount; }

protected:
    void RemoveKey(TPPDKey* key);

private:
    friend class TPPDParser;
    void ReadLines(TFileInfo* file);
    // Takes the value part of a line apart; more lines are read for a quoted value that goes
    // on past its line.
    void ReadValue(TLineInfo* info, size_t start);
    TPPDKey* FindKey(std::string_view keyword) const;

    TPPDParser* parser;
    TPPDRequest* next = nullptr;
    uint16_t flags = 0;
    TPPDKey* firstKey = nullptr;
    TPPDKey* lastKey = nullptr; // where the next key is appended
    int32_t keyCount = 0;
};

class TPPDParser {
public:
    // Opens the file for reading (its errors are thrown).
    explicit TPPDParser(const TFileSpec& file);
    // Reads the stream (one reference taken).
    explicit TPPDParser(TStream* stream);
    virtual ~TPPDParser();
    TPPDParser(const TPPDParser&) = delete;
    TPPDParser& operator=(const TPPDParser&) = delete;

    // A new request at the front of the parser's list; the parser owns it.
    TPPDRequest* CreateRequest();
    // Requests live as long as the parser.
    void RemoveRequest(TPPDRequest*) {}
    TStream* BaseSource() const { return stream; }
    const TFileSpec& FileSpec() const { return spec; }
    virtual void ReportError(TFileInfo*) {}

private:
    TFileSpec spec;
    TStream* stream = nullptr;
    TPPDRequest* requests = nullptr;
};
