// The X tools the input tests drive from a worker thread: xdotool for the
// real pointer, xprop for window properties.
#pragma once

#include <QRasterWindow>

#include <atomic>
#include <cstdio>
#include <string>

// Runs a shell command and returns what it printed.
inline std::string shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

inline std::string xprop(unsigned long window, const char* property) {
    return shell("xprop -id " + std::to_string(window) + " " + property);
}

// Clicks the left button at a global position with the X pointer.
inline void clickAt(int x, int y) {
    shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

// An ordinary window that counts the presses it gets.
class PressCounter : public QRasterWindow {
  public:
    std::atomic<int> presses{0};

  protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};
