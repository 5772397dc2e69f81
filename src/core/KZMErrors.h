#pragma once
// Errors and exceptions. KZMThrowException shows an error and throws; every
// entry point catches and reports through ProcessException (see
// KZM_CATCH_AND_REPORT). These sit above the OS services, which show the
// boxes; memory and strings below them never report anything themselves.

#include <functional>
#include <stdexcept>

// The exception KZMThrowException raises; what() is the shown text (at most 999 characters).
class KZMException : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// On the main thread: shows the text in an error box, lets the application's
// throw hook ask whether to go on, then throws KZMException. On any other
// thread nothing is shown: the exception is carried to the thread that
// started the work, which reports it.
[[noreturn]] void KZMThrowException(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reports a caught exception: a "Message..." box with `what`, a space and `where`.
void ProcessException(const char* what, const char* where);

// Catch clauses of every entry point, in this order: a failed allocation, any
// other standard exception (its text), anything else.
#define KZM_CATCH_AND_REPORT(where)                                                   \
    catch (const std::bad_alloc&) { ProcessException("Bad memory allocation", where); } \
    catch (const std::exception& error) { ProcessException(error.what(), where); }     \
    catch (...) { ProcessException("Unknown exception, probably and access violation", where); }

// Ends the process with a non-zero status; nothing is shown.
[[noreturn]] void KZMFatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
