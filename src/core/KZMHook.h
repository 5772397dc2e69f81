#pragma once
// A hook: a service that a lower floor of the program calls and a higher floor
// provides (the application pages out maps when memory runs short, the window
// measures itself, the hub stops its viewport workers). The lower floor owns
// the hook object and calls it; the higher floor installs a function through
// the Assign... call that the lower floor's hooks header declares.
//
// Every hook registers itself when it is constructed (hooks are objects of
// static storage duration), so KZMHookBase::ResetAll can return them all to
// their fallbacks: tests do it between cases, so no test sees another's double.
//
// Threads: install and reset on the GUI thread while no worker may call the
// hook (start-up, tests); calling is then safe on any thread the hook's own
// contract allows.

#include <functional>
#include <type_traits>
#include <utility>

class KZMHookBase {
public:
    KZMHookBase(const KZMHookBase&) = delete;
    KZMHookBase& operator=(const KZMHookBase&) = delete;

    // Returns every hook of the program to its fallback.
    static void ResetAll();

protected:
    KZMHookBase();
    ~KZMHookBase() = default;  // hooks live as long as the program
    virtual void Reset() = 0;

private:
    KZMHookBase* next;  // the registration list, newest first
};

template <typename Signature>
class KZMHook;

template <typename Result, typename... Args>
class KZMHook<Result(Args...)> final : public KZMHookBase {
public:
    using Function = std::function<Result(Args...)>;

    // `fallback` answers while nothing is installed; without one a call
    // returns Result{} (or does nothing).
    explicit KZMHook(Function fallback = {}) : fallback(std::move(fallback)), function(this->fallback) {}

    // Installs `replacement`; an empty function restores the fallback.
    void Install(Function replacement) { function = replacement ? std::move(replacement) : fallback; }
    bool IsInstalled() const { return static_cast<bool>(function); }

    Result operator()(Args... args) const
    {
        if (function) return function(std::forward<Args>(args)...);
        if constexpr (!std::is_void_v<Result>) return Result{};
    }

private:
    void Reset() override { function = fallback; }

    const Function fallback;
    Function function;
};
