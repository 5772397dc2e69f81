// Toolkit entry point.
#include <cstdio>

int main()
{
    std::puts("Tarvix: the main window is not built yet.");
    return 0;
}
