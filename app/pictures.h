// Tonvik: the pictures of the main window, drawn in code pixel by pixel.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QImage>

// The pages of the drive-door notebook, by index.
enum TDoorPage : int { dpOpen = 0, dpHalfOpen = 1, dpHalfClosed = 2, dpClosed = 3, dpInUse = 4 };

// The drive front (209 x 37) for one door page: the tray out, partly out,
// nearly in, in with the busy lamp dark, in with the lamp lit.
QImage DoorPicture(TDoorPage Page);
// The frame of the drive bay around the door pictures (216 x 48).
QImage DriveFramePicture();
// The compact disc of the window, the caption bar and the tray (Size 32 or 24),
// with a transparent background.
QImage DiscPicture(int Size);
QIcon DiscIcon();

// The caption-bar glyphs: black shapes on silver, the silver meant to be
// transparent. Triangle down 10 x 10, up over down 12 x 14, triangle up
// 10 x 10, cross 10 x 10.
QImage GlyphTriangleDown();
QImage GlyphUpDown();
QImage GlyphTriangleUp();
QImage GlyphCross();

// The two hand cursors, 32 x 32: a white hand with a black outline pointing
// up (hot spot at the fingertip, 10, 0) and the same hand turned to point
// down (hot spot 21, 31).
QImage HandUpPicture();
QImage HandDownPicture();
QCursor HandUpCursor();
QCursor HandDownCursor();
