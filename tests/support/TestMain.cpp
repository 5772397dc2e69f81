// Entry point shared by every test program.
#include <gtest/gtest.h>

// LeakSanitizer: the toolkit's system libraries (D-Bus and GLib, reached by
// GTK start-up, and fontconfig, reached when a frame is shown) keep
// process-lifetime allocations that are not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libfontconfig.so\n";
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
