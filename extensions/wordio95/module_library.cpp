// The loadable Word 6/95 module: the library made of the module's object files. Its entry points
// (`__QuibExtInit`, `__QuibExtTerm`) come with those files; it exports no `ExtensionInitialize`
// and no `ExtensionTerminate`, which the extension manager treats as absent.
