// The loadable PDF and PostScript service module: the library made of the module's object files.
