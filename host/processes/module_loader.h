// Loads extension modules from the Extensions folder beside the main program library.
#pragma once

// Loads "<folder of libvorlano>/Extensions/<name>.vlx" once; true when it is loaded. The
// module stays loaded until the program ends.
bool LoadExtensionModule(const char* name);

// Loads the module at `path` with its symbols global, so that a module linked against another
// finds it; the module stays loaded until the program ends. Null when it does not load.
void* LoadModuleFile(const char* path);
// The address of a symbol the loaded module itself exports, or null (also for one that only a
// library it links exports).
void* ModuleSymbol(void* module, const char* name);

// Loads the library at `path` (a path relative to `folder`, or an absolute one) only when, with
// its links resolved, it lies inside `folder`; its symbols stay its own. Null when it does not
// load or lies elsewhere. FreeLibraryFile unloads what it loaded.
void* LoadLibraryInFolder(const char* folder, const char* path);
void FreeLibraryFile(void* library);
