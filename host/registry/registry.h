// The registry: key trees in readable files (registry_store.h). The user's tree lives in the
// preferences folder; the machine's comes read-only with the installation, and the user's
// writes to it land in a shadow tree of the user's that is read over it; the classes are the
// merged view of the machine's and the user's "Software\Classes" (the user's winning, writes
// going to the user's). Functions answer 0 or a Windows error number: 2 for a missing key or
// value, 5 for a denied change, 87 for a bad name, 259 past the last entry of an enumeration.
// A damaged store file is set aside and the tree starts empty; TakeStoreReports tells of it.
//
// The user's settings (GetValue/SetValue/DeleteValue) are text values of the key
// "Software\Vorlano\Settings" of the user's tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/registry/registry_store.h"

namespace HostRegistry {

enum class TRoot { kCurrentUser, kLocalMachine, kClassesRoot };

struct TStoreFiles {
    std::string user;          // default "<preferences>/user.keys"
    std::string machine;       // default "<program resources>/machine.keys", never written
    std::string machineShadow; // default "<preferences>/machine-shadow.keys"
};

// The store files in use. SetStoreFiles with all three empty goes back to the defaults (tests).
TStoreFiles StoreFiles();
void SetStoreFiles(const TStoreFiles& files);

uint32_t OpenKey(TRoot root, const std::string& path);
uint32_t CreateKey(TRoot root, const std::string& path);
// Deletes a key without subkeys (5 when it has some, or lives only in the machine's tree).
uint32_t DeleteKey(TRoot root, const std::string& path);
uint32_t QueryValue(TRoot root, const std::string& path, const std::string& name, TValue* value);
// Sets a value, making the key when missing.
uint32_t SetValue(TRoot root, const std::string& path, const std::string& name,
                  const TValue& value);
uint32_t DeleteValue(TRoot root, const std::string& path, const std::string& name);
uint32_t CountEntries(TRoot root, const std::string& path, uint32_t* subkeys, uint32_t* values);
// The index-th subkey (in name order, ignoring case) or value (in the order made).
uint32_t EnumerateKey(TRoot root, const std::string& path, uint32_t index, std::string* name);
uint32_t EnumerateValue(TRoot root, const std::string& path, uint32_t index, std::string* name,
                        TValue* value);

// Text values to and from a TValue (a text value reads as text whether plain or expandable; the
// caller that must tell them apart looks at the type).
TValue TextValue(const std::string& text, uint32_t type = kTypeText);
TValue DwordValue(uint32_t number);

// The reports of damaged store files met since the last call.
std::vector<std::string> TakeStoreReports();

// The user's settings.
constexpr size_t kMaxSettingNameBytes = 256;
constexpr size_t kMaxSettingBytes = 64 * 1024;
// The preferences folder, where the user's stores live; empty when none can be named.
std::string SettingsFolder();
// The value of a setting; false when it, the store or the folder is missing.
bool GetValue(const std::string& key, std::string* value);
// False when the name or value is not allowed or the store could not be written (it then stays
// as it was).
bool SetValue(const std::string& key, const std::string& value);
// A missing setting is no failure.
bool DeleteValue(const std::string& key);

} // namespace HostRegistry
