// Entry point of the updater.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    MessageBoxW(nullptr, L"The updater is not built yet.", L"Morvex Ridge", MB_OK | MB_ICONERROR);
    return 3;
}
