// Word 6 property modifiers rewritten as the Word 97 modifiers of the same meaning, so that the
// run, paragraph, section and table decoding the two formats share reads a Word 6 document. A
// Word 6 modifier has a one-byte opcode; its Word 97 twin a two-byte opcode whose top bits give
// the operand's size. Borders grow from 16 to 32 bits on the way, and so do the borders inside
// a row's cell descriptors. Modifiers the shared decoding does not read are left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Word6 {

// The longest translated group kept.
constexpr size_t kLongestTranslatedGrpprl = 0xFFFF;

// Where a picture's header of the Word 6 stream lies in the translated document: a group that
// places a picture (and is no embedded object, whose position names its storage) gets the
// position this answers.
class IWord6PicturePlaces {
public:
    virtual uint32_t PicturePlace(uint32_t fcPic) = 0;

protected:
    ~IWord6PicturePlaces() = default;
};

// The Word 97 modifiers of a Word 6 group of `length` bytes, walked as the Word 6 decoders
// walk it: a modifier cut by the group's end ends the walk.
std::vector<uint8_t> TranslateWord6Grpprl(const uint8_t* bytes, size_t length);
// Only whole modifiers of the translation while their bytes stay within `most`; pictures are
// placed by `pictures` when it is given.
std::vector<uint8_t> TranslateWord6Grpprl(const uint8_t* bytes, size_t length, size_t most,
                                          IWord6PicturePlaces* pictures = nullptr);

// A Word 6 border code (width 0-2 in 0.75 pt, kind 3-4, shadow 5, colour 6-10, space 11-15) as
// the two words of a Word 97 border: width in 1/8 pt and kind, then colour, space and shadow.
void Word6BorderAsWord97(uint16_t brc, uint16_t out[2]);

} // namespace Word6
