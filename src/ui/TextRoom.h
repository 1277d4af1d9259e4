#pragma once

class QWidget;

// Room for captions longer than the ones the windows were drawn for (a
// translation): the windows are placed by absolute geometry, so a longer
// caption would be cut or run under its neighbour. Called once the window is
// scaled. A window whose captions fit is left exactly as it is, which keeps
// the English windows at their design sizes.
//
// Within each container (the window, its group boxes and pages), innermost
// first: a button, check box or group box grows to its caption; a control
// that a caption now overlaps moves right together with the controls that
// start where it does (an edit field or list gives up width instead while it
// keeps a sensible one); then the container widens by what its contents
// need, the fields and groups that reached its right edge widening with it
// and the buttons at the window's right moving with it. Nothing moves down:
// no new overlap between rows can come of it.
//
// Returns how many pixels wider the container became.
int MakeRoomForTexts(QWidget *container);

// The width a button, check box, group box or label needs for its caption as
// drawn; 0 for a control without a caption to fit.
int CaptionWidth(QWidget *widget);
