// The small start-up rules of the process: the window's size, the debug
// flag, what the command line adds to the page address, and the browser
// course's keep-alive.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace pelterra {

struct WindowSize {
  int width = 0, height = 0;
  int minWidth = 0, minHeight = 0;
};
// 86% of the screen capped at 1800 x 1100 (1440 x 900 when the screen size is
// unknown), and a minimum of 62% of that.
WindowSize windowSizeFor(int screenWidth, int screenHeight);

// The debug flag: on only when the variable's value is exactly "1".
bool debugFlag(const char* envValue);

// The "&open=" addition for the command line: only a first argument ending
// in ".jar" (any case) is passed.
std::string openArgSuffix(const std::vector<std::string>& args);

// The browser course's keep-alive: sleeps in 5-second steps and returns once
// more than 45 seconds have passed since the last request.
void waitWhilePinged(const std::function<std::chrono::milliseconds()>& sinceLastPing,
                     const std::function<void(std::chrono::seconds)>& sleep);

}  // namespace pelterra
