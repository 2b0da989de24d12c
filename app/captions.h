#pragma once

#include <initializer_list>

class QWidget;

// The kinds of control a window captions, in the order it tests them.
enum class TCaptionClass { Button, BitBtn, Label, GroupBox, CheckBox, RadioGroup };

// Gives `window` and each of its controls with a Tag the text of id StringBase + Tag, for the
// first class of `classes` the control is an instance of (a bitmap button is a button too);
// a radio group's item j gets id StringBase + Tag + 1 + j. Hidden controls are captioned too;
// edit fields never. Running it again gives the same result.
void LoadCaptions(QWidget* window, std::initializer_list<TCaptionClass> classes);
