// The picture's information window, which a double click on a picture (or the info-window
// command on a selected one) opens: the picture's name, its kind, its pixels and resolution,
// its natural size, its colours and where its data are kept. Its Size… button goes on to the
// picture size dialog, as Format > Picture Size… does.
#pragma once

#include <cstdint>
#include <string>

class CObject;
class CPictContents;

// The key of the window's template in the resource dictionary: the picture's class, which the
// picture selection names as its info window.
constexpr uint32_t kPictInfoWindow = 0x0170C842;
// The view tags of the window's value texts, one a line.
constexpr uint32_t kPictInfoName = 0x01723027;
constexpr uint32_t kPictInfoKind = 0x01723037;
constexpr uint32_t kPictInfoPixels = 0x01723047;
constexpr uint32_t kPictInfoResolution = 0x01723057;
constexpr uint32_t kPictInfoSize = 0x01723067;
constexpr uint32_t kPictInfoColours = 0x01723077;
constexpr uint32_t kPictInfoData = 0x01723087;
// The answer of the window's Size… button.
constexpr int32_t kPictInfoSizeAnswer = 3;

// What the window shows of a picture, each line as its text.
struct TPictInfoFacts {
    std::u16string name;
    std::u16string kind;
    std::u16string pixels;
    std::u16string resolution;
    std::u16string size;
    std::u16string colours;
    std::u16string data;
};
TPictInfoFacts PictInfoFacts(CPictContents* picture, CObject* context = nullptr);
// The picture the window is about: the owner's (a picture's selection, or a picture), else that
// of the current selection or of the front window.
CPictContents* PictInfoPicture(CObject* owner);
// Shows the window for the owner's picture (nothing without one); Size… then opens the size
// dialog. The application opens it by its key.
void OpenPictInfoWindow(CObject* owner);
// Lets the application open the window by its key (on), or no longer (off).
void InstallPictInfoWindow(bool on);
