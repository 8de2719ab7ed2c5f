// CMasterPages: the master-page list that layouts may follow, itself a page list whose pages
// are master pages. This form answers what a following layout asks when it places new pages:
// how many master pages make its last pages, in front of which automatic pages go. The master
// pages, their parts, rules and dependents come with master pages.
#pragma once

#include "layout/pages/pages.h"

#include <cstdint>

class CMasterPages : public CPages {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CMasterPages(const CObject* owner, TApart apart);
    CMasterPages(const RItem& item, TClassInstanceSize size);

    // How many master pages are chosen for the last pages of a layout (counted from its end).
    virtual int16_t LastPageCount() { return lastPageCount; }
    void SetLastPageCount(int16_t count) { lastPageCount = count; }

private:
    int16_t lastPageCount = 0; // worked out from the master pages' rules; not stored
};
