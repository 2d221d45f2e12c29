#pragma once
// Whether the program runs under a Windows emulation layer. It never does
// here: the program is a native Linux program, so every rule that depends on
// the answer (the plain text output of rich-text styles, for one) takes its
// native branch.

class GlobalWine {
public:
    GlobalWine() = delete;
    static bool IsRunningUnderWine() { return false; }
};
