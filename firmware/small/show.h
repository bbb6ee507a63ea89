// The show of a small module: one pass of its screens. Each module's show
// source (TFT_demo.cpp for 128x128, GUI_show.cpp for 128x160) implements it;
// the build links exactly one.
#pragma once

extern "C" void Test_Demo(void);
