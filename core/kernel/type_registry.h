// Registration of type managers and of converters between value types. Both are static
// objects that link themselves in while their module loads; the newest registration wins.
// Converters are searched in their list until BuildHashTable turns it into a hash table once
// during start-up.
#pragma once

#include "core/kernel/double_linked.h"
#include "core/kernel/value.h"

#include <cstdint>

using TConverterFn = void (*)(const TValue* source, TValue* destination, uint32_t target);

class TTypeRegistrator : public TDoubleLinked {
public:
    TTypeRegistrator(uint32_t typeId, TTypeManager manager);
    ~TTypeRegistrator();
    TTypeRegistrator(const TTypeRegistrator&) = delete;
    TTypeRegistrator& operator=(const TTypeRegistrator&) = delete;

    // The registered manager of the type, else the default chosen by the id's bits.
    static TTypeManager LookupManager(uint32_t typeId);
    // Operation 0 of the type's manager, for the id itself.
    static uint32_t TypeKind(uint32_t typeId);

    uint32_t typeId;
    TTypeManager manager;

    // The ring head; zero-initialised, so registrations may come before its constructor.
    static TDoubleLinked sTypeRegistrators;
};

class TConverterRegistrator {
public:
    TConverterRegistrator(uint32_t from, uint32_t to, TConverterFn converter);
    TConverterRegistrator(const TConverterRegistrator&) = delete;
    TConverterRegistrator& operator=(const TConverterRegistrator&) = delete;

    // The converter for the pair (the most recent registration), or null.
    static TConverterFn Lookup(uint32_t from, uint32_t to);
    // Turns the list into a hash table of prime size about 1.43 times the converters' number.
    static void BuildHashTable();
    static bool HashTableBuilt() { return sTable != nullptr; }
    static uint32_t HashTableSize() { return sTableSize; }
    // Frees the table and gives the converters back to the list (at exit, and between tests).
    static void FreeHashTable();

    uint32_t from;
    uint32_t to;
    TConverterFn converter;
    TConverterRegistrator* next;

    static TConverterRegistrator* sConverterRegistrators;

private:
    static TConverterRegistrator** sTable;
    static uint32_t sTableSize;
};

// The built-in managers.
uint32_t NULLTypeManager(int32_t operation, void* block);
// Answers a compare (the order) or equal request (1 when equal) of a type manager.
uint32_t CompareAnswer(int32_t operation, TCompareBlock* b, uint32_t order);
uint32_t DefaultSmallTypeManager(int32_t operation, void* block);
uint32_t DefaultLargeTypeManager(int32_t operation, void* block);
uint32_t DefaultCObjectManager(int32_t operation, void* block);
uint32_t InterfaceTypeManager(int32_t operation, void* block);
uint32_t IntegerTypeManager(int32_t operation, void* block);
uint32_t FixedTypeManager(int32_t operation, void* block);
uint32_t TNumTypeManager(int32_t operation, void* block);
uint32_t TFloat32TypeManager(int32_t operation, void* block);
uint32_t TValueManager(int32_t operation, void* block);
uint32_t RefusingTypeManager(int32_t operation, void* block);

// Asked of a type's manager with the type id as block: answered (kManagerHandled) when stored
// bytes may be the payload of a value of the type as they are, because neither the manager nor
// anyone else follows that payload as an address. The default managers answer it; a manager
// whose payload holds pointers leaves it unanswered.
constexpr int32_t kOpPlainData = 29;

// Whether a manager operation writes or reads the stored form, or asks whether stored bytes
// may be the payload: the managers of types whose payload holds pointers (specifications of
// files and resources) refuse these.
constexpr bool IsStoredFormOperation(int32_t operation) {
    return (operation >= kOpFlattenSize && operation <= kOpUnflattenFromHandle) ||
           operation == kOpPlainData;
}

// Whether a reader may make a value of the type with stored bytes as its payload. Never for a
// type that holds a pointer: an object or interface reference, a word of an indirection level
// (a pointer by its id), a registered record with object, storage-item or value fields or an
// embedded object, or a type whose manager does not answer kOpPlainData (lists, tokens,
// specifications, value references); for an array, neither for its items. The one rule for
// every reader of stored values; the type managers' stored forms follow it too.
bool TakesStoredBytes(uint32_t type);
// Throws `formatError`, the reader's own error for malformed data, unless the type takes
// stored bytes.
void CheckStoredBytes(uint32_t type, int32_t formatError);

// The manager of resource specification values: the default manager of their type (the program
// registers none), a heap block without a stored form.
uint32_t ResSpecTypeManager(int32_t operation, void* block);
