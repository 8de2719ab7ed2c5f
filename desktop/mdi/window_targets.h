// What the commands of the menus act on: the window a target stands for, and what that window
// shows and prints.
#pragma once

class CActor;
class CObject;
class CView;
class CWindow;

// The window a target stands for: the window itself, or the window whose context target holds
// the selection that is the target; null for anything else.
CWindow* TargetWindow(CObject* target);
// What the window prints: the outermost of its views that shows an object with a print handler
// (a layout's view before the frames on its pages), or null.
CActor* PrintedIn(CView* window);
