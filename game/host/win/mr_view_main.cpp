// Entry point of the game program.
#include <cstdio>

int wmain(int, wchar_t**) {
    std::fputs("mr_view: the game cannot start yet: its start-up is not built\n", stderr);
    return 1;
}
