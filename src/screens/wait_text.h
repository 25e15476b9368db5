// The wait text the screens show in the status area of row 25 while they
// read the log.
#pragma once

#include "text/text.h"

namespace vellogv {

inline constexpr auto kWaitText = "Подождите.."_cp;
inline constexpr int kStatusColumn = 66;
inline constexpr int kStatusRow = 25;

}  // namespace vellogv
