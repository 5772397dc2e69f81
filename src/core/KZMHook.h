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
// The same list names the hooks that nothing answers (KZMHookBase::All):
// a call to such a hook does nothing and returns an empty result, so a hook
// the composition root forgot would otherwise go unnoticed.
//
// Threads: install and reset on the GUI thread while no worker may call the
// hook (start-up, tests); calling is then safe on any thread the hook's own
// contract allows.

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class KZMHookBase {
public:
    KZMHookBase(const KZMHookBase&) = delete;
    KZMHookBase& operator=(const KZMHookBase&) = delete;

    // Returns every hook of the program to its fallback.
    static void ResetAll();
    // Every hook constructed so far, newest first.
    static std::vector<const KZMHookBase*> All();

    // "<floor>/<name in the code>", as declared; unique in the program.
    const std::string& Name() const { return name; }
    // True while a call reaches a function: an installed one or the fallback.
    virtual bool IsInstalled() const = 0;

protected:
    explicit KZMHookBase(std::string name);
    ~KZMHookBase() = default;  // hooks live as long as the program
    virtual void Reset() = 0;

private:
    const std::string name;
    KZMHookBase* next;  // the registration list, newest first
};

template <typename Signature>
class KZMHook;

template <typename Result, typename... Args>
class KZMHook<Result(Args...)> final : public KZMHookBase {
public:
    using Function = std::function<Result(Args...)>;

    // `name` lists the hook (KZMHookBase::Name). `fallback` answers while
    // nothing is installed; without one a call returns Result{} (or does
    // nothing).
    explicit KZMHook(std::string name, Function fallback = {})
        : KZMHookBase(std::move(name)), fallback(std::move(fallback)), function(this->fallback)
    {
    }

    // Installs `replacement`; an empty function restores the fallback.
    void Install(Function replacement) { function = replacement ? std::move(replacement) : fallback; }
    bool IsInstalled() const override { return static_cast<bool>(function); }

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
