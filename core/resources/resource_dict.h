// TResourceDict: the program-wide map from a 32-bit key to a resource (domain, type, id),
// filled from the resource tables ('RTbl') that the main program and every extension bring,
// so that code names a resource by key without knowing which module provides it. A later table
// overrides an earlier one. The dictionary is kept in the configuration cache and read back
// from there at the next start.
#pragma once

#include <cstdint>

class CDomain;
class CStr;
class CUDict;
class RItem;
struct TResSpec;

// One element of the dictionary as it is kept and stored (10 bytes, low byte first): the
// domain's 1-based index in the domain list (0 for none), the resource type and id. Holding
// the index rather than the domain keeps the stored form free of addresses.
struct TResDescriptor {
    uint32_t domain = 0;
    uint32_t type = 0;
    int16_t id = 0;
};

constexpr int32_t kResDescriptorSize = 10;
// The configuration-cache value that holds the dictionary.
constexpr const char* kResourceDictCacheType = "Varnholtia:ResourceDict";

class TResourceDict {
public:
    static void FirstStart(void*) {}
    // A new empty dictionary with every 'RTbl' resource of the main program's domain.
    static void LoadDict();
    // Adds every entry of a resource table (with a non-zero type) for the domain. The domain
    // is kept as its index in any case; `storeIndex` is accepted for callers that name it. A
    // table item without a record throws the nil error; a table shorter than its count says
    // adds the entries it holds in full.
    static void AppendDict(RItem table, CDomain* domain, bool storeIndex);
    // After the extensions are loaded: reads the dictionary from the cache item when it holds
    // one, else adds the tables of every other domain and writes the dictionary there.
    static void AppendExtensions(RItem* cache);
    static void AddResource(uint32_t key, const TResDescriptor& descriptor);
    static void RemoveResource(uint32_t key);
    // Once the extensions were added: drops every element of the domain (an unloaded module).
    static void RemoveDomain(CDomain* domain);
    static void FreeDict();

    // The resource type (spec = {id, 0, domain}); 0 when the key is unknown or its id is 0
    // (spec untouched).
    static uint32_t Get(uint32_t key, TResSpec* spec);
    // The resource item; empty when the key is unknown, its id is 0 or the resource missing.
    static RItem Get(uint32_t key);
    // String `index` of the string list that the key names; emptied when the key is unknown.
    static void GetString(uint32_t key, int32_t index, CStr* str);

    static CUDict* sResourceDict;
    static bool sExtensionsLoaded;

private:
    // The element of the key, or false.
    static bool Lookup(uint32_t key, TResDescriptor* out);
    // The resource the key names, or false (unknown key, id 0, or a domain gone).
    static bool Lookup(uint32_t key, TResSpec* spec, uint32_t* type);
    static void MakeDict();
};
