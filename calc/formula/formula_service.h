// CFormulaService: the calculation service's operations that the compiler calls. Naming
// components is the business of the areas that hold them: the one that does installs the
// object names, and without it no name names an object.
#pragma once

#include <cstdint>

class CDocument;
class CObject;
class CStr;

class IObjectNames {
public:
    // The document's component (or other named object) of that name, a reference taken, or
    // null.
    virtual CObject* AcquireNamedObject(CDocument* document, const CStr* name) = 0;

protected:
    ~IObjectNames() = default;
};

// Installs the names and answers the ones installed before (tests put them back).
IObjectNames* SetObjectNames(IObjectNames* names);

class CFormulaService {
public:
    // The document's object of that name, a reference taken, or null.
    static CObject* GetNamedObject(CDocument* document, const CStr* name);
    // What a reference to the object's part, compiled for a formula of `source`, names once it
    // is compiled for `newReceiver` in `target`: the object itself within one document; else
    // the target document's virtual list for a reference of a virtual list, its import list
    // for any other (made when missing). No reference taken; null when the list cannot be made.
    static CObject* NewReferenceTarget(CDocument* source, CDocument* target, CObject* object,
                                       uint32_t part, CObject* newReceiver);
};
