// The loadable EPS export module: the library made of the module's object files.
