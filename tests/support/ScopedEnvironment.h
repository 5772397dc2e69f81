#pragma once
// Sets (or, with null, removes) an environment variable for the life of the
// object, then puts the previous state back. Tests only: the environment is
// the process's, so tests that use it must not run on several threads.

#include <cstdlib>
#include <optional>
#include <string>

class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name(name)
    {
        if (const char* old = getenv(name)) previous = old;
        Set(value);
    }
    ~ScopedEnvironment() { Set(previous ? previous->c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void Set(const char* value)
    {
        if (value)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }

    std::string name;
    std::optional<std::string> previous;
};
