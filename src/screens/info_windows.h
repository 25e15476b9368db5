// The three information windows: error statistics, key help, about.
// Each opens, waits for one whole key press, closes, and puts CurrentAttr
// back.
#pragma once

namespace vellogv {

void ShowErrorStatistics();
void ShowHelp();
void ShowAbout();

}  // namespace vellogv
