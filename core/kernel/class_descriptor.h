// Static descriptors of persistent classes and structures. Each links itself at the head of one
// program-wide chain while its module loads; the class registries are filled from that chain.
#pragma once

#include <cstdint>

class CObject;
class CMethodTable;
class RItem;

// The byte size a class's constructor allocates, passed to the cluster constructors.
struct TClassInstanceSize {
    int32_t size = 0;
    constexpr explicit TClassInstanceSize(int32_t s) : size(s) {}
};

using TRegisterFn = void (*)();
using TConstructFn = CObject* (*)(const RItem& item, TClassInstanceSize size);

class TStruct {
public:
    // Pushes the descriptor at the head of the chain, so that a module loaded later stands first.
    // Safe in any static construction order: the head is a zero-initialised pointer.
    TStruct(uint32_t tag, uint32_t baseTag, int version, TRegisterFn registerFn);
    TStruct(const TStruct&) = delete;
    TStruct& operator=(const TStruct&) = delete;

    TStruct* next;
    uint32_t tag;
    uint32_t baseTag; // the base as given; 0 for none
    TStruct* base;    // resolved by Setup; null for a root or an unknown base
    TRegisterFn registerFn;
    TConstructFn constructFn; // set when the class registers
    int16_t classIndex;       // index of the class record in gClassList; 0 before
    int16_t version;

    // A class descriptor, whatever the kind in its tag: a class registered under an
    // identifier of the structure kind is still a class.
    bool IsClass() const;
    bool IsA(uint32_t tag) const; // false on null is the caller's test: see IsA(desc, tag)

    // The descriptor nearest the head that bears the tag, or null.
    static TStruct* FindClassInfo(uint32_t tag);
    // Resolves every base tag to the descriptor nearest the head that bears it.
    static void Setup();
    // Resolves the bases of the descriptors in front of `oldHead` only.
    static void Setup(TStruct* oldHead);
    static bool SetupDone() { return sSetupDone; }
    static void MarkSetupDone() { sSetupDone = true; }
    // Drops the class record (and, for a class, its method table) when a module unloads.
    void Dispose();

    static TStruct* Head() { return sChainHead; }
    // Takes the records first … last (first nearest the head, linked in that order) out of the
    // chain and disposes of each: the classes of a module that is let go. Nothing happens
    // unless the whole segment is found in the chain.
    static void UnlinkSegment(TStruct* first, TStruct* last);

protected:
    bool classDescriptor = false; // made as a TClass

private:
    static TStruct* sChainHead;
    static bool sSetupDone;
    friend class TClass;
    friend struct TClassChainTestAccess;
};

// `methods` is null until the first handler registers; this marker means that neither the
// class nor any base has a table, so dispatch stops at once.
inline CMethodTable* const kNoMethodTable = reinterpret_cast<CMethodTable*>(~uintptr_t(0));

class TClass : public TStruct {
public:
    TClass(uint32_t tag, uint32_t baseTag, int version, TRegisterFn registerFn)
        : TStruct(tag, baseTag, version, registerFn) {
        classDescriptor = true;
    }

    CMethodTable* methods = nullptr;

    bool HasMethodTable() const { return methods != nullptr && methods != kNoMethodTable; }
    void Dispose();
};

inline bool IsA(const TStruct* descriptor, uint32_t tag) {
    return descriptor != nullptr && descriptor->IsA(tag);
}
