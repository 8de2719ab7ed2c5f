// The user's settings: a small store of named text values in the user's configuration folder
// ($XDG_CONFIG_HOME/vorlano, else $HOME/.config/vorlano), one "key=value" line each. Every change
// writes the whole store anew into a temporary file that then replaces the old one, so a reader
// or a crash never sees half a store. A store that is too large or malformed reads as empty.
#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace HostRegistry {

// The largest store file read, and the largest key and value.
constexpr size_t kMaxStoreBytes = 1024 * 1024;
constexpr size_t kMaxKeyBytes = 256;
constexpr size_t kMaxValueBytes = 64 * 1024;

// The folder of the store, without a final separator; empty when neither variable gives one.
std::string SettingsFolder();

// The value of key; false when the store, the key or the folder is missing or unreadable.
bool GetValue(const std::string& key, std::string* value);
// Sets the key's value; false when the key or value is not allowed or the store could not be
// written (the old store then stays as it was).
bool SetValue(const std::string& key, const std::string& value);
// Removes the key; false when the store could not be written. A missing key is no failure.
bool DeleteValue(const std::string& key);

// Reads the text of a store into values; false (values then incomplete) when it is malformed
// or larger than kMaxStoreBytes.
bool ParseStore(const std::string& text, std::map<std::string, std::string>* values);

} // namespace HostRegistry
