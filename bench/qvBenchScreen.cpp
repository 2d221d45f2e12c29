/*
 * Runs one virtual X server per process and reads back what is painted on it. StartXServer comes
 * first; its display name has to be in DISPLAY before a TScreen is constructed, because the
 * constructor connects to whatever that variable names. Grab then turns a rectangle of the root
 * window into plain RGB values, which Measure sorts by brightness and Likeness compares pixel by
 * pixel. The server's process id is the only state shared between calls.
 */
#include "qvBenchScreen.h"

#include "qvX11Close.h"
#include "qvXvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <sys/wait.h>
#include <unistd.h>

namespace qvbench {

namespace {

// Process id of the running server; 0 or less means none, which both StartXServer and StopXServer
// test.
pid_t gServer = 0;

// A failed request (a window gone meanwhile) must not end the benchmark, as
// Xlib's default handler would; the caller sees the failure in the result.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

Display* AsDisplay(void* d) { return static_cast<Display*>(d); }

// The 0..255 value of a colour channel given by its mask.
int Channel(unsigned long pixel, unsigned long mask)
{
    // Without this exit an empty mask would keep the loop below from ever finding a set bit.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    // Scales by the channel's own width: mask 0xF800 gives shift 11 and max 31, so pixel 0x8000
    // yields 16 * 255 / 31 = 131.
    const unsigned long max = mask >> shift;
    return int(((pixel & mask) >> shift) * 255 / max);
}

}  // namespace

std::string StartXServer(std::string& display)
{
    if (gServer > 0)
        return "an X server runs already";
    std::string error;
    gServer = qvtest::StartOwnXvfb(display, error);
    return gServer > 0 ? std::string() : error;
}

void StopXServer()
{
    if (gServer <= 0)
        return;
    kill(gServer, SIGTERM);
    int status = 0;
    // Reaps the child, so no zombie stays and the server has ended before another can be started.
    waitpid(gServer, &status, 0);
    gServer = 0;
}

TScreen::TScreen()
{
    // The handler is process-wide and stays set after this object is gone.
    XSetErrorHandler(IgnoreXError);
    FDisplay = XOpenDisplay(nullptr);
}

TScreen::~TScreen()
{
    if (FDisplay)
        XCloseDisplay(AsDisplay(FDisplay));
}

TScreenSample Measure(const std::vector<std::uint32_t>& pixels)
{
    TScreenSample sample;
    for (const std::uint32_t p : pixels) {
        const int r = int(p >> 16) & 0xFF, g = int(p >> 8) & 0xFF, b = int(p) & 0xFF;
        // The weights add up to 1000, so white gives 255 (light) and pure red 76 (dark); 110 to
        // 199 counts in pixels alone.
        const int luma = (299 * r + 587 * g + 114 * b) / 1000;
        ++sample.pixels;
        if (luma >= 200)
            ++sample.light;
        else if (luma < 110)
            ++sample.dark;
    }
    return sample;
}

double Likeness(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    // Two empty grabs count as unlike, so failed reads never pass for a match.
    if (a.size() != b.size() || a.empty())
        return 0;
    std::size_t same = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        same += a[i] == b[i];
    return double(same) / double(a.size());
}

bool TScreen::Grab(int x, int y, int width, int height, std::vector<std::uint32_t>& pixels)
{
    pixels.clear();
    Display* d = AsDisplay(FDisplay);
    if (!d)
        return false;
    const int screen = DefaultScreen(d);
    // XGetImage fails with BadMatch for a rectangle reaching off the screen.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > DisplayWidth(d, screen) ||
        y + height > DisplayHeight(d, screen))
        return false;
    XImage* image = XGetImage(d, RootWindow(d, screen), x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    pixels.reserve(std::size_t(width) * std::size_t(height));
    // Xvfb's 24-bit screen comes as 32-bit pixels 0x00RRGGBB: read directly.
    const bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 &&
                        image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
    for (int row = 0; row < image->height; ++row) {
        // Steps by bytes_per_line since rows can be padded.
        const char* line = image->data + std::ptrdiff_t(row) * image->bytes_per_line;
        for (int col = 0; col < image->width; ++col) {
            if (direct) {
                std::uint32_t v;
                std::copy_n(line + std::ptrdiff_t(col) * 4, 4, reinterpret_cast<char*>(&v));
                // Clears the unused top byte, whose content would otherwise upset Likeness.
                pixels.push_back(v & 0xFFFFFF);
            } else {
                const unsigned long p = XGetPixel(image, col, row);
                pixels.push_back(std::uint32_t(Channel(p, image->red_mask)) << 16 |
                                 std::uint32_t(Channel(p, image->green_mask)) << 8 |
                                 std::uint32_t(Channel(p, image->blue_mask)));
            }
        }
    }
    XDestroyImage(image);
    return true;
}

bool TScreen::CloseWindow(unsigned long window)
{
    Display* d = AsDisplay(FDisplay);
    const bool sent = qvtest::SendWindowDelete(d, window);
    // Xlib buffers requests; the flush sends the message now.
    if (d)
        XFlush(d);
    return sent;
}

}  // namespace qvbench
