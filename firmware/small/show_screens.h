// Screens both small-panel shows have, with what differs between the two
// shows passed in.
#pragma once

#include "GUI.h"

namespace small::show {

// The main menu's three raised buttons, labelled colours, text and pictures.
void menu_buttons();

struct TextLine {
  u16 x;
  u16 y;
  u16 color;
  const char* text;  // GBK
};

// Title, then white, black, red, green and blue full screens, `step_ms` each.
void colour_screen(u16 step_ms);
// Title, then the ten digits in rows of three, the rows `row_shift` lower
// than multiples of 32, 100 ms apart.
void digit_screen(const u8 (&num)[10], u16 row_shift);
// Title, then five lines of text held for 1.8 s.
void text_screen(const TextLine (&lines)[5]);

}  // namespace small::show
