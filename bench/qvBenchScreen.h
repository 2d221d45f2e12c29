#pragma once
// A virtual screen for the benchmarks that run the real program: an Xvfb of
// their own, what is painted on it, and a window asked to close there as a
// window manager asks it.
//
// The X calls live in qvBenchScreen.cpp alone: Xlib's macros (None, Bool,
// Status, ...) must never meet Qt's headers. This header therefore speaks in
// plain integers.

#include <cstdint>
#include <string>
#include <vector>

namespace qvbench {

// Starts Xvfb (1280x900, 24 bits) on a display it picks itself (-displayfd),
// so that it never clashes with other virtual screens. display receives its
// name (":N") for DISPLAY; the result is empty on success, else why not. The
// server is ended by StopXServer, and by the system when this process ends.
std::string StartXServer(std::string& display);
void StopXServer();

// Pixels by their brightness (luma 0..255).
struct TScreenSample {
    int pixels = 0;
    int light = 0;  // luma 200 and above: the page
    int dark = 0;   // luma below 110: the ink of text

    // Text on a light page: at least half the pixels are page and at least
    // one in 300 ink. An empty or unpainted reader (one colour, or the
    // black screen before the window shows) is not.
    bool LooksLikeText() const { return pixels > 0 && light * 2 >= pixels && dark * 300 >= pixels; }
};

// Pixels are 0xRRGGBB, row after row.
TScreenSample Measure(const std::vector<std::uint32_t>& pixels);
// The share of pixels that are the same in both (0 when the sizes differ).
double Likeness(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b);

// A connection to the screen of DISPLAY.
class TScreen {
public:
    TScreen();
    ~TScreen();
    TScreen(const TScreen&) = delete;
    TScreen& operator=(const TScreen&) = delete;

    bool Connected() const { return FDisplay != nullptr; }
    // What the screen shows in the rectangle, as 0xRRGGBB pixels row after
    // row; false (and pixels empty) when the rectangle does not lie wholly
    // on the screen or cannot be read.
    bool Grab(int x, int y, int width, int height, std::vector<std::uint32_t>& pixels);
    // Sends the window (an X window id) the message a window manager sends
    // when the reader closes a window: WM_PROTOCOLS with WM_DELETE_WINDOW.
    bool CloseWindow(unsigned long window);

private:
    void* FDisplay = nullptr;  // Display*
};

}  // namespace qvbench
