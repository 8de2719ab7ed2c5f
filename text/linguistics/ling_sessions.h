// The service's records of its languages and of its engine sessions.
#pragma once

#include "text/linguistics/ling_service.h"

#include <cstdint>
#include <string>
#include <vector>

// State bits of a language record.
constexpr uint16_t kDictNoSpelling = 0x0001;
constexpr uint16_t kDictNoHyphenation = 0x0002;
constexpr uint16_t kDictPredefined = 0x0040;
constexpr uint16_t kDictUnknownKind = 0x0080;
constexpr uint16_t kDictOpenFailed = 0x0100;
constexpr uint16_t kDictUserInformed = 0x0200;
constexpr uint16_t kDictMissing = 0x0400;
constexpr uint16_t kDictUnusable =
    kDictNoSpelling | kDictNoHyphenation | kDictUnknownKind | kDictOpenFailed | kDictMissing;

// What the service knows of one language.
struct TLingDict {
    uint16_t language = 0;
    uint16_t flags = 0;
    uint16_t engineLanguage = 0;
    uint16_t dialect = 0;
    std::string spellingFile;
    std::string hyphenationFile;
    std::string supplementFile; // the data of an outside language module
    int32_t session = 0;        // 1-based index into the sessions; 0 while none is open
};

struct LeExtPaths;

struct TLingSession {
    LeRequest* request = nullptr;
    bool hyphenationAvailable = false;
    LeExtPaths* paths = nullptr; // owned: the outside module's paths the request names
};

struct CLingService::TState {
    std::vector<TLingDict> dicts; // newest first
    std::vector<TLingSession> sessions;
    int32_t current = -1;
};
