// Walks over the pages of a page list: TPageIterator over pages (visible ones, with an empty
// first position for facing layouts, or all), TMasterPartsIterator over the parts of master
// pages in the order their views show them, and TPageTIterator, which yields the contents of
// each page of a page iterator as tokens.
#pragma once

#include "core/lists/list_iterator.h"

#include <cstdint>

class CMasterPage;
class CPage;
class CPages;
class TToken;

// Walk modes.
constexpr int kPageWalkVisible = 0;
constexpr int kPageWalkViewOrder = 1;
constexpr int kPageWalkSpread = 2; // an empty left position before page 1 of a facing layout
constexpr int kPageWalkAll = 3;    // hidden pages too

// Side filters (facing layouts only).
constexpr int16_t kPageSideOdd = 0x01;
constexpr int16_t kPageSideEven = 0x02;

class TPageIterator : public TList32Iterator {
public:
    TPageIterator(CPages* pages, int32_t from, int32_t to, bool backwards);
    TPageIterator(CPages* pages, int mode, bool backwards);
    ~TPageIterator() override;

    // The next page (null for the empty position); false at the end or once the page list
    // is gone.
    virtual bool PlusPlus(CPage** page);
    bool UPlusPlus(void* out) override { return PlusPlus(static_cast<CPage**>(out)); }
    bool UCurrentPos(void* out) override;
    void Reset() override;
    void SetSideFilter(int16_t filter) { sideFilter = filter; }
    CPages* Pages() const;

protected:
    // The next page of the list, hidden ones skipped unless in mode 3; false at the end.
    bool NextPage(CPage** page);
    bool Gone() const;

    CPages* pages; // zombie hold
    int mode;
    int16_t placeholders = 0;
    int16_t sideFilter = 0;
    bool atPlaceholder = false;
};

// A master page's two parts; a master page of one part keeps it on the right (no left part).
class IMasterParts {
public:
    virtual CPage* LeftPart() = 0;
    virtual CPage* RightPart() = 0;

protected:
    ~IMasterParts() = default;
};

class TMasterPartsIterator : public TPageIterator {
public:
    TMasterPartsIterator(CPages* list, int mode, bool backwards);
    TMasterPartsIterator(CPages* list, int32_t from, bool startOnRight, int32_t to,
                         bool endWithRight, bool backwards);

    bool PlusPlus(CPage** part) override;
    bool UCurrentPos(void* out) override;
    void Reset() override;

private:
    // What the position of the current master page gives: 1 a part (in *part, null for the
    // empty position), 0 nothing.
    int LeftPosition(CPage** part);
    int RightPosition(CPage** part);
    bool Visible(CPage* part) const;

    CPage* current = nullptr; // the current master page
    IMasterParts* parts = nullptr;
    int turn = 1;
    int startOnRight = -1;
    int endWithRight = -1;
    CPage* last = nullptr; // the part given last
    int32_t taken = 0;     // master pages taken so far
};

class TPageTIterator : public TIterator {
public:
    explicit TPageTIterator(TPageIterator* pages);
    ~TPageTIterator() override;

    // The next page's contents as a token (skipping the empty position).
    bool UPlusPlus(void* token) override;
    bool UCurrentPos(void* token) override;
    void Reset() override;

private:
    TPageIterator* pages; // one reference
    CPage* current = nullptr;
};
