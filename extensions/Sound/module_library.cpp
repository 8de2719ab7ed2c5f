// The loadable sound module: the library made of the module's object files. Its entry points
// (`__QuibExtInit`, `__QuibExtTerm`) and its static registrations come with those files; it
// exports no `ExtensionInitialize` and no `ExtensionTerminate`.
