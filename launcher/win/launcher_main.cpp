// Entry point of the launcher.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    MessageBoxW(nullptr, L"The launcher is not built yet.", L"Morvex Ridge", MB_OK | MB_ICONERROR);
    return 1;
}
