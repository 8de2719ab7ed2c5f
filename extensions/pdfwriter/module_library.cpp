// The loadable PDF export module: the library made of the module's object files. Its entry
// points (`__QuibExtInit`, `__QuibExtTerm`) come with those files.
