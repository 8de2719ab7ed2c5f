// Where the personal dictionaries are remembered between program runs: the program's list of
// files records each dictionary file under a number (which finds the file again after it moved),
// and the preferences keep the numbers of the open dictionaries in their order. The product
// installs the store over the application's file list and preferences; without one the
// dictionaries are not remembered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The preference of the open personal dictionaries, and its value type (16-bit numbers).
constexpr uint32_t kPrefPersonalDicts = 1435722;
constexpr uint32_t kTypePersonalDictRefs = 1437760;

class IPersDictStore {
public:
    virtual ~IPersDictStore() = default;
    // Records the file; its number (above 0), or 0 when it cannot be recorded.
    virtual int16_t AddFile(const std::string& path) = 0;
    // The path of the file recorded under the number; false when there is none.
    virtual bool FilePath(int16_t fileRef, std::string* path) = 0;
    virtual void ForgetFile(int16_t fileRef) = 0;
    // The stored numbers; false when nothing is stored (or the store is unreadable).
    virtual bool LoadList(std::vector<int16_t>* fileRefs) = 0;
    virtual void StoreList(const std::vector<int16_t>& fileRefs) = 0;
    // True when another running instance of the program keeps the remembered files: this one
    // then only reads the dictionary files it opens, so that no run writes its own words over
    // the words the other one learned.
    virtual bool FilesReadOnly() { return false; }
};

// The installed store, or null.
IPersDictStore* PersDictStore();
// Installs a store (null: none) and answers the one before; the caller keeps ownership.
IPersDictStore* SetPersDictStore(IPersDictStore* store);
// The stored form of the numbers (two bytes each, least significant first) and its reading:
// false when the bytes cannot be numbers.
std::vector<uint8_t> PersDictRefsBytes(const std::vector<int16_t>& fileRefs);
bool PersDictRefsFromBytes(const uint8_t* bytes, size_t length, std::vector<int16_t>* fileRefs);
