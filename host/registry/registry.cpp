#include "host/registry/registry.h"

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>

#include "host/files/file_sharing.h"
#include "host/files/owned_descriptor.h"
#include "host/kernel/os_error_code.h"
#include "host/files/program_folder.h"
#include "host/files/user_folders.h"

namespace HostRegistry {

namespace {

constexpr char kClassesPath[] = "Software\\Classes";
constexpr char kSettingsPath[] = "Software\\Vorlano\\Settings";

// A store file's tree as last read, with what identified the file then.
struct TCachedStore {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified = 0;
    TKey tree;
};

struct TState {
    std::mutex mutex;
    TStoreFiles files; // empty: the defaults
    std::map<std::string, TCachedStore> cache;
    std::vector<std::string> reports;
};

TState& State() {
    static TState state;
    return state;
}

TStoreFiles Files(const TState& state) {
    if (!state.files.user.empty() || !state.files.machine.empty() ||
        !state.files.machineShadow.empty())
        return state.files;
    const std::string folder = HostFile::PreferencesFolder();
    TStoreFiles files;
    if (!folder.empty()) {
        files.user = folder + "/user.keys";
        files.machineShadow = folder + "/machine-shadow.keys";
    }
    files.machine = ProgramResourceFolder() + "/machine.keys";
    return files;
}

// The tree of a store file, read again when the file changed. A missing path gives an empty tree.
const TKey& Load(TState& state, const std::string& path) {
    TCachedStore& cached = state.cache[path];
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        cached = TCachedStore();
        return cached.tree;
    }
    const int64_t modified =
        static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (cached.known && cached.device == st.st_dev && cached.inode == st.st_ino &&
        cached.size == st.st_size && cached.modified == modified)
        return cached.tree;
    std::string report;
    const TLoadResult result = LoadStore(path, &cached.tree, &report);
    if (result == TLoadResult::kDamaged) state.reports.push_back(report);
    // A damaged file that could not be set aside is not read again until it changes.
    cached.known = true;
    cached.device = st.st_dev;
    cached.inode = st.st_ino;
    cached.size = st.st_size;
    cached.modified = modified;
    return cached.tree;
}

const TKey* Find(const TKey& root, const std::vector<std::string>& parts) {
    const TKey* key = &root;
    for (const auto& part : parts) {
        key = key->Subkey(part);
        if (!key) return nullptr;
    }
    return key;
}

// How long a change waits for another process's change of the same store.
constexpr int kStoreLockWaitMs = 5000;

// Where a root's writes go: the file and the path prefix inside it.
struct TTarget {
    std::string file;
    std::vector<std::string> prefix;
};

TTarget WriteTarget(const TStoreFiles& files, TRoot root) {
    TTarget target;
    switch (root) {
    case TRoot::kCurrentUser:
        target.file = files.user;
        break;
    case TRoot::kLocalMachine:
        target.file = files.machineShadow;
        break;
    case TRoot::kClassesRoot:
        target.file = files.user;
        SplitKeyPath(kClassesPath, &target.prefix);
        break;
    }
    return target;
}

// The keys at path in each layer of the root's view, the one read first first; missing
// layers are left out.
std::vector<const TKey*> Layers(TState& state, TRoot root, const std::vector<std::string>& parts) {
    const TStoreFiles files = Files(state);
    std::vector<std::pair<std::string, std::vector<std::string>>> layers;
    std::vector<std::string> classes;
    SplitKeyPath(kClassesPath, &classes);
    auto under = [&](const std::vector<std::string>& prefix) {
        std::vector<std::string> all = prefix;
        all.insert(all.end(), parts.begin(), parts.end());
        return all;
    };
    switch (root) {
    case TRoot::kCurrentUser:
        layers = {{files.user, parts}};
        break;
    case TRoot::kLocalMachine:
        layers = {{files.machineShadow, parts}, {files.machine, parts}};
        break;
    case TRoot::kClassesRoot:
        layers = {{files.user, under(classes)},
                  {files.machineShadow, under(classes)},
                  {files.machine, under(classes)}};
        break;
    }
    std::vector<const TKey*> found;
    for (const auto& [file, path] : layers)
        if (const TKey* key = Find(Load(state, file), path)) found.push_back(key);
    return found;
}

bool ParsePath(const std::string& path, std::vector<std::string>* parts) {
    return SplitKeyPath(path, parts);
}

// Loads the write target's tree, lets change work on the key at path (made when `make`), and
// saves it when change answers 0.
template <typename F>
uint32_t Change(TState& state, TRoot root, const std::string& path, bool make, F change) {
    std::vector<std::string> parts;
    if (!ParsePath(path, &parts)) return HostError::kInvalidParameter;
    const TTarget target = WriteTarget(Files(state), root);
    if (target.file.empty()) return HostError::kAccessDenied;
    // Another process may change the same store meanwhile: it is read, changed and written
    // under its update lock, so that neither writes over what the other changed.
    int error = 0;
    if (!MakeStoreFolders(target.file, &error)) return HostError::WindowsErrorFromErrno(error);
    const HostProcess::TOwnedDescriptor updating(
        HostFile::LockForUpdate(target.file, kStoreLockWaitMs, &error));
    if (!updating.Valid()) return HostError::WindowsErrorFromErrno(error);
    TKey tree;
    std::string report;
    const TLoadResult loaded = LoadStore(target.file, &tree, &report);
    if (loaded == TLoadResult::kDamaged) state.reports.push_back(report);
    // A store that cannot be read now must not be written over with what little is known.
    if (loaded == TLoadResult::kUnreadable) return HostError::kAccessDenied;
    TKey* key = &tree;
    std::vector<std::string> all = target.prefix;
    all.insert(all.end(), parts.begin(), parts.end());
    TKey* parent = nullptr;
    for (const auto& part : all) {
        parent = key;
        key = make ? key->AddSubkey(part) : key->Subkey(part);
        if (!key) return HostError::kFileNotFound;
    }
    const uint32_t result = change(parent, key, all.empty() ? std::string() : all.back());
    if (result != 0) return result;
    if (!SaveStore(target.file, tree, &error)) return HostError::WindowsErrorFromErrno(error);
    return 0;
}

} // namespace

TStoreFiles StoreFiles() {
    TState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return Files(state);
}

void SetStoreFiles(const TStoreFiles& files) {
    TState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.files = files;
    state.cache.clear();
}

uint32_t OpenKey(TRoot root, const std::string& path) {
    std::vector<std::string> parts;
    if (!ParsePath(path, &parts)) return HostError::kInvalidParameter;
    TState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return Layers(state, root, parts).empty() ? HostError::kFileNotFound : 0;
}

uint32_t CreateKey(TRoot root, const std::string& path) {
    TState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<std::string> parts;
    if (!ParsePath(path, &parts)) return HostError::kInvalidParameter;
    if (!Layers(state, root, parts).empty()) return 0;
    return Change(state, root, path, true, [](TKey*, TKey*, const std::string&) { return 0u; });
}

uint32_t DeleteKey(TRoot root, const std::string& path) {
    TState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<std::string> parts;
    if (!ParsePath(path, &parts) || parts.empty()) return HostError::kInvalidParameter;
    const auto layers = Layers(state, root, parts);
    if (layers.empty()) return HostError::kFileNotFound;
    for (const TKey* key : layers)
        if (!key->subkeys.empty()) return HostError::kAccessDenied;
    const uint32_t result =
        Change(state, root, path, false, [](TKey* parent, TKey*, const std::string& name) {
            parent->RemoveSubkey(name);
            return 0u;
        });
    if (result == HostError::kFileNotFound) return HostError::kAccessDenied; // machine's own
    if (result != 0) return result;
    return Layers(state, root, parts).empty() ? 0 : HostError::kAccessDenied;
}

uint32_t QueryValue(TRoot root, const std::string& path, const std::string& name, TValue* value) {
    std::vector<std::string> parts;
    if (!ParsePath(path, &parts)) return HostError::kInvalidParameter;
    TState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    const auto layers = Layers(state, root, parts);
    if (layers.empty()) return HostError::kFileNotFound;
    for (const TKey* key : layers) {
        if (const TValue* found = key->Value(name)) {
            if (value) *value = *found;
            return 0;
        }
    }
    return HostError::kFileNotFound;
}

uint32_t SetValue(TRoot root, const std::string& path, const std::string& name,
                  const TValue& value) {
    if (name.size() > kMaxValueNameBytes || value.data.size() > kMaxValueBytes)
        return HostError::kInvalidParameter;
    TState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return Change(state, root, path, true, [&](TKey*, TKey* key, const std::string&) {
        key->SetValue(name, value);
        return 0u;
    });
}

uint32_t DeleteValue(TRoot root, const std::string& path, const std::string& name) {
    TState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<std::string> parts;
    if (!ParsePath(path, &parts)) return HostError::kInvalidParameter;
    bool anywhere = false;
    for (const TKey* key : Layers(state, root, parts))
        anywhere = anywhere || key->Value(name) != nullptr;
    if (!anywhere) return HostError::kFileNotFound;
    const uint32_t result =
        Change(state, root, path, false, [&](TKey*, TKey* key, const std::string&) {
            return key->RemoveValue(name) ? 0u : HostError::kAccessDenied;
        });
    return result == HostError::kFileNotFound ? HostError::kAccessDenied : result;
}

namespace {

// The merged entries of a key: subkey names in folded order, values read first first.
void Merged(const std::vector<const TKey*>& layers, std::vector<std::string>* subkeys,
            std::vector<const std::pair<std::string, TValue>*>* values) {
    std::map<std::string, std::string> names;
    for (const TKey* key : layers)
        for (const auto& [folded, sub] : key->subkeys)
            names.emplace(folded, sub->name);
    if (subkeys) {
        subkeys->clear();
        for (const auto& [folded, name] : names)
            subkeys->push_back(name);
    }
    if (values) {
        values->clear();
        std::map<std::string, bool> seen;
        for (const TKey* key : layers)
            for (const auto& entry : key->values)
                if (seen.emplace(FoldName(entry.first), true).second) values->push_back(&entry);
    }
}

} // namespace

uint32_t CountEntries(TRoot root, const std::string& path, uint32_t* subkeys, uint32_t* values) {
    std::vector<std::string> parts;
    if (!ParsePath(path, &parts)) return HostError::kInvalidParameter;
    TState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    const auto layers = Layers(state, root, parts);
    if (layers.empty()) return HostError::kFileNotFound;
    std::vector<std::string> names;
    std::vector<const std::pair<std::string, TValue>*> entries;
    Merged(layers, &names, &entries);
    if (subkeys) *subkeys = static_cast<uint32_t>(names.size());
    if (values) *values = static_cast<uint32_t>(entries.size());
    return 0;
}

uint32_t EnumerateKey(TRoot root, const std::string& path, uint32_t index, std::string* name) {
    std::vector<std::string> parts;
    if (!ParsePath(path, &parts)) return HostError::kInvalidParameter;
    TState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    const auto layers = Layers(state, root, parts);
    if (layers.empty()) return HostError::kFileNotFound;
    std::vector<std::string> names;
    Merged(layers, &names, nullptr);
    if (index >= names.size()) return HostError::kNoMoreItems;
    *name = names[index];
    return 0;
}

uint32_t EnumerateValue(TRoot root, const std::string& path, uint32_t index, std::string* name,
                        TValue* value) {
    std::vector<std::string> parts;
    if (!ParsePath(path, &parts)) return HostError::kInvalidParameter;
    TState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    const auto layers = Layers(state, root, parts);
    if (layers.empty()) return HostError::kFileNotFound;
    std::vector<const std::pair<std::string, TValue>*> entries;
    Merged(layers, nullptr, &entries);
    if (index >= entries.size()) return HostError::kNoMoreItems;
    if (name) *name = entries[index]->first;
    if (value) *value = entries[index]->second;
    return 0;
}

TValue TextValue(const std::string& text, uint32_t type) {
    return TValue{type, text};
}

TValue DwordValue(uint32_t number) {
    std::string data;
    for (int i = 0; i < 4; ++i)
        data += static_cast<char>((number >> (8 * i)) & 0xFF);
    return TValue{kTypeDword, data};
}

std::vector<std::string> TakeStoreReports() {
    TState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<std::string> reports;
    reports.swap(state.reports);
    return reports;
}

std::string SettingsFolder() {
    return HostFile::PreferencesFolder();
}

namespace {

bool SettingNameAllowed(const std::string& key) {
    return !key.empty() && key.size() <= kMaxSettingNameBytes;
}

} // namespace

bool GetValue(const std::string& key, std::string* value) {
    if (!SettingNameAllowed(key) || StoreFiles().user.empty()) return false;
    TValue found;
    if (QueryValue(TRoot::kCurrentUser, kSettingsPath, key, &found) != 0 || found.type != kTypeText)
        return false;
    if (value) *value = found.data;
    return true;
}

bool SetValue(const std::string& key, const std::string& value) {
    if (!SettingNameAllowed(key) || value.size() > kMaxSettingBytes) return false;
    return SetValue(TRoot::kCurrentUser, kSettingsPath, key, TextValue(value)) == 0;
}

bool DeleteValue(const std::string& key) {
    if (!SettingNameAllowed(key)) return false;
    const uint32_t result = DeleteValue(TRoot::kCurrentUser, kSettingsPath, key);
    return result == 0 || result == HostError::kFileNotFound;
}

} // namespace HostRegistry
