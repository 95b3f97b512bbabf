// The tray program's entry point and its process-wide objects.
#include "app/TrayApp.h"

// Process-wide objects, constructed in this order before WinMain and
// destroyed in the reverse order when the process ends normally.
CTrayApp theApp;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    return AfxWinMain(instance);
}
