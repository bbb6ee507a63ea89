// The picture screen of the colour show.
#pragma once

extern "C" void Show_Picture(void);
