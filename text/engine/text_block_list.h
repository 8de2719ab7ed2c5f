// CTextBlockList and CUniBlock: the characters of a text, in blocks of at most 32767 UTF-16
// units, each block's characters in a storage item of the document. The block list owns the
// text's pointer list and keeps the pointers right while characters are replaced and blocks
// are inserted, split, joined and removed. This is the least form the text pointers need:
// blocks with their starts and lengths, replacing characters with splitting, and the pointer
// operations that callers outside the text engine use.
#pragma once

#include "core/kernel/identifier.h"
#include "core/lists/object_list.h"
#include "text/engine/tp_list.h"

#include <cstdint>
#include <string>

class CTextBlockList;

constexpr uint32_t kCUniBlockClassTag = 0x15E4042;
// The word-processing contents, the owner of a text's block list.
constexpr uint32_t kCWordContentsClassTag = ClassId(0x2BC1); // 0x15E0842
// A block never holds more characters than this; a split moves at most kMaxSplitChars.
constexpr int32_t kMaxBlockChars = 0x7FFF;
constexpr int32_t kMaxSplitChars = 12288;
// The value that holds a block's characters in a container file.
constexpr const char kBlockCharsProperty[] = "Varnholtia:ItemData";
constexpr const char kBlockCharsType[] = "Varnholtia:Unicode:LoHi";
// Every text ends with a paragraph end.
constexpr char16_t kParagraphEnd = 13;

class CUniBlock : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CUniBlock(CTextBlockList* list, uint8_t index, bool reading);
    CUniBlock(const RItem& item, TClassInstanceSize size);
    ~CUniBlock() override;

    // Reading: the characters come into the program's byte order; the length follows them.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    // With create a new storage item for the characters; then start and length anew.
    void UpdateBlockInfo(bool create);
    // Replaces `removed` characters at `offset` by `count` characters, inside this block.
    void ReplaceChars(int32_t offset, int32_t removed, const char16_t* chars, int32_t count);
    // Appends the first `count` characters of another block.
    void AppendFrom(int32_t count, CUniBlock* other);

    uint8_t Index() const { return index; }
    int32_t Start() const { return start; }
    int32_t Length() const { return length; }
    int32_t End() const { return start + length; }
    CUniBlock* Next() const;
    CUniBlock* Prev() const;
    std::u16string Chars() const;
    CTextBlockList* BlockList() const { return blockList; }
    const RItem& Characters() const { return characters; }

private:
    friend class CTextBlockList;
    static CObject* Make(const RItem& item, TClassInstanceSize size);

    CTextBlockList* blockList = nullptr; // the owner, not owned (a counted reference)
    RItem characters;
    uint8_t index = 0;
    int32_t start = 0;
    int32_t length = 0;
};

class CTextBlockList : public CObjectList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Owner = the text contents; unless cloning, a first block with the character 13.
    CTextBlockList(const CObject* contents, bool cloning);
    CTextBlockList(const RItem& item, TClassInstanceSize size);
    ~CTextBlockList() override;

    // Reading checks the blocks; after the whole cluster, starts, lengths and pointers are
    // made to agree and temporary pointers are dropped.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    CTPList* TPList() const { return tpList; }
    int32_t BlockCount() { return Count(); }
    CUniBlock* Block(int32_t index);
    int32_t TextLength();
    std::u16string Text();

    // The block that holds the position (from *block, the first when null) and the offset.
    int32_t LocatePosition(CUniBlock** block, int32_t position);
    // A new empty block before `block` (null: at the end).
    CUniBlock* InsertBlockBefore(CUniBlock* block);
    // Removes an empty block that is not the only one: its length when it is not empty, else
    // the new block count.
    int32_t DeleteBlockIfEmpty(CUniBlock* block);
    void RemoveEmptyBlocks();
    // Replaces characters inside a block, splitting it when it would grow too long, and keeps
    // the pointers right.
    void ReplaceText(CUniBlock* block, int32_t offset, int32_t removed, const char16_t* chars,
                     int32_t count);
    // Replaces the text between two pointers.
    void ReplaceRange(const char16_t* chars, int32_t count, int32_t startTP, int32_t endTP);
    // The first `count` characters of the block go into a new block before it.
    CUniBlock* SplitBlock(CUniBlock* block, int32_t count);
    // The block takes the characters and pointers of the next one, which goes; false when
    // there is no next block or the two would be too long together.
    bool JoinWithNext(CUniBlock* block);
    // Starts of the blocks from `from` on follow the lengths; their index fields their places.
    void Renumber(int32_t from);
    // After the text's cluster has been read (sent by its head): starts and lengths from the
    // characters, pointers within their blocks, no empty blocks, no temporary pointers.
    void AfterReading();

    // Pointer operations for callers outside the text engine.
    int32_t PosOfTP(int32_t pointer);
    int32_t OffsetOfTP(int32_t pointer);
    int32_t NewTPAt(int32_t position, uint8_t flags);
    void FreeTP(int32_t pointer);
    void DisposeTP(int32_t* slot);
    bool TPsEqual(int32_t a, int32_t b);

private:
    static CObject* Make(const RItem& item, TClassInstanceSize size);
    void SetFirstBlock(CUniBlock* block);

    // Object fields hold a reference each; a cluster's release cuts the cycles among them.
    CObject* contents = nullptr;     // not owned
    CUniBlock* firstBlock = nullptr; // element 1, not owned
    CTPList* tpList = nullptr;       // owned
    int32_t editHint[3] = {};
    int32_t secondHint[3] = {};
};
