// The cable pictures of the cable-guide page. The page's two animation
// controls are named by the animation player's class id in the dialog; when
// no player stands behind that name, this window class takes its place and
// draws a still picture of the cable's plug (parallel for control 1093, USB
// for 1094), so the page is made and reads the same.
#pragma once
#include <windows.h>

// The class name the dialog uses for the two controls.
extern const wchar_t kCablePictureClass[];

// Registers the still-picture class under that name for this program, once.
// False when the name could not be registered.
bool RegisterCablePictureClass();
