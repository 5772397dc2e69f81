#pragma once
// The manager base and the links between managers.
//
// Every long-lived service that holds state about the scene, the tools or the
// interface is a manager: one object of a class derived (virtually) from
// TVX_Manager, created once by the manager hub (TVX_WorkerManager.h) and kept
// for the whole run. The hub relays the lifecycle calls below to all 24
// managers in their fixed order.
//
// Aware<T> holds one pointer to another manager (or the application object),
// set once by the hub after every manager exists; a manager that needs
// another derives from the matching named class (TVX_ToolManager_Aware ...).
// The managed classes of higher floors are only declared here: a link is a
// pointer, set by the hub from the object the slot's factory made.
//
// Threads: the GUI thread.

#include <stdexcept>

#include "core/TVX_Thingy.h"

class TVX_Manager : public virtual TVX_Thingy {
public:
    TVX_Manager() = default;
    ~TVX_Manager() override = default;

    // Once, after all 24 managers exist and are linked.
    virtual void Initialize() {}
    // At every idle tick of the application object.
    virtual void OnIdle() {}
    // Stops the manager's background work; returns when it has stopped.
    virtual void CancelWork() {}
    // True for the managers whose work reads what the viewports show
    // (CancelAllViewportDependentWorkers stops exactly these).
    virtual bool IsViewportDependent() { return false; }
    // The manager's part of a new, empty project.
    virtual void UseDefaultSettings() {}
};

// One link to a T. A second SetInstance is a wiring fault of the hub.
template <class T>
class Aware {
public:
    virtual ~Aware() = default;

    // Throws std::runtime_error "Cannot set instance more than once in Aware
    // class" when the link is already set; otherwise stores `instance`.
    void SetInstance(T* instance)
    {
        if (linked) throw std::runtime_error("Cannot set instance more than once in Aware class");
        this->instance = instance;
        linked = true;
    }
    T* GetInstance() const { return instance; }

protected:
    T* instance = nullptr;  // not owned; null until set (and while the slot holds no such manager)

private:
    bool linked = false;
};

class TVX_Application;
class TVX_ToolManager;
class TVX_ViewportManager;
class TVX_CullingManager;
class TVX_SymmetryManager;
class TVX_VertexWeightManager;

class TVX_ToolManager_Aware : public Aware<TVX_ToolManager> {};
class TVX_ViewportManager_Aware : public Aware<TVX_ViewportManager> {};
class TVX_CullingManager_Aware : public Aware<TVX_CullingManager> {};
class TVX_SymmetryManager_Aware : public Aware<TVX_SymmetryManager> {};
class TVX_VertexWeightManager_Aware : public Aware<TVX_VertexWeightManager> {};
class TVX_Application_Aware : public Aware<TVX_Application> {};
