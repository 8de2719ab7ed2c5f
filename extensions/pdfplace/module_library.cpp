// The loadable PDF placement module: the library made of the module's object files.
