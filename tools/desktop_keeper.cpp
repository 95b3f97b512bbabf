// Keeps the "shell" virtual desktop open for a test run. Wine closes a virtual
// desktop when the last program in it ends; tests come and go, so one program
// that only waits stays in it until the run stops the prefix.
#include "framework/Win.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    for (;;) ::Sleep(INFINITE);
}
