// Which small module this build drives: chosen once, by the build's
// SMALL_PANEL_MINI or SMALL_PANEL_SLIM definition.
#pragma once

#include "panel_profile.h"

#if defined(SMALL_PANEL_SLIM)
namespace small {
inline constexpr const PanelProfile& kPanel = kSlimPanel;
}
#define X_MAX_PIXEL 128
#define Y_MAX_PIXEL 160
#define hz16_num 58  // records searched in hz16 (61 stored)
#elif defined(SMALL_PANEL_MINI)
namespace small {
inline constexpr const PanelProfile& kPanel = kMiniPanel;
}
#define X_MAX_PIXEL 128
#define Y_MAX_PIXEL 128
#define hz16_num 50  // records searched in hz16 (52 stored)
#else
#error "build the small-panel sources with SMALL_PANEL_MINI or SMALL_PANEL_SLIM defined"
#endif

static_assert(small::kPanel.width == X_MAX_PIXEL && small::kPanel.height == Y_MAX_PIXEL);
