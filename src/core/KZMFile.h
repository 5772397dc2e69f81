#pragma once
// An open C stream that closes itself when its holder goes: the one holder
// of a FILE* the program's code keeps beyond a call.

#include <cstdio>
#include <memory>

struct KZMFileCloser {
    void operator()(FILE* file) const
    {
        if (file) std::fclose(file);
    }
};
using KZMFile = std::unique_ptr<FILE, KZMFileCloser>;
