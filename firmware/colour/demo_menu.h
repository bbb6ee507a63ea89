// The colour show's menu and the screens it runs.
#pragma once

extern "C" void Demo_Menu(void);
