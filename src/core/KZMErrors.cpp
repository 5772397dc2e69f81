/*
 * Turns printf-style arguments into bounded text and sends it on, either as a thrown exception or
 * as the last words of the process. Two replaceable hooks watch the reports, one for throws on the
 * main thread and one for caught and fatal errors.
 */
#include "core/KZMErrors.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/KZMCoreHooks.h"
#include "core/KZMHook.h"
#include "core/TOS.h"

namespace {

constexpr size_t kTextBuffer = 1000;  // the longest shown text, its terminator included

KZMHook<void(const char*)> fOnThrowException{"core/fOnThrowException"};
// Nothing in the program installs this one: the message box is the whole
// report, so its own answer is to do nothing.
KZMHook<void(const char*, const char*)> fOnException("core/fOnException", [](const char*, const char*) {});

std::string Format(const char* format, va_list args)
{
    char text[kTextBuffer] = {};
    // Text over 999 characters is cut here, and the terminator is still written.
    vsnprintf(text, sizeof text, format, args);
    return text;
}

}  // namespace

void AssignOnThrowException(std::function<void(const char*)> hook) { fOnThrowException.Install(std::move(hook)); }
void AssignOnException(std::function<void(const char*, const char*)> hook) { fOnException.Install(std::move(hook)); }

void KZMThrowException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = Format(format, args);
    va_end(args);
    if (TOS::IsMainThread()) {
        // Passed through "%s" because a percent sign in the finished text would otherwise be read
        // as a new format.
        OS.ErrorMessage("%s", text.c_str());
        fOnThrowException(text.c_str());
    }
    throw KZMException(text);
}

void ProcessException(const char* what, const char* where)
{
    // Null becomes an empty string for the box only; the hook receives both pointers as given.
    OS.Message("%s %s", what ? what : "", where ? where : "");
    fOnException(what, where);
}

void KZMFatalError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = Format(format, args);
    va_end(args);
    fOnException(text.c_str(), "FATAL");
    fprintf(stderr, "Fatal error: %s\n", text.c_str());
    OS.Exit(1);
}
