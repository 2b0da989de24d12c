#pragma once

#include <string>
#include <vector>

// The small base class of every non-visual component: an owner that frees what it owns, the owned
// components in the order they were inserted, notifications when a component joins or leaves, and
// a loading state during which components hold back side effects (opening a port, for example)
// until all their properties have been set.
class TApdBaseComponent
{
public:
    enum class TOperation { opInsert, opRemove };

    // Joins `owner`'s owned list (when given); the owner then frees it.
    explicit TApdBaseComponent(TApdBaseComponent* owner = nullptr);
    // Tells everyone interested that it is leaving, frees its owned components (last inserted
    // first) and leaves its owner.
    virtual ~TApdBaseComponent();

    TApdBaseComponent(const TApdBaseComponent&) = delete;
    TApdBaseComponent& operator=(const TApdBaseComponent&) = delete;

    TApdBaseComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    // Owned component `index` (0 = first inserted); nullptr outside the list.
    TApdBaseComponent* Components(int index) const;
    int ComponentIndex() const;

    std::string Name;
    int Tag = 0;

    // Moves `component` into this owner's list (out of its previous owner's, if any).
    void InsertComponent(TApdBaseComponent* component);
    // Takes `component` out of the list without freeing it.
    void RemoveComponent(TApdBaseComponent* component);

    // Asks `component` to tell this one when it is removed or freed, also when the two have
    // different owners; a component that refers to another (a port, a log) clears its reference
    // in Notification(opRemove).
    void FreeNotification(TApdBaseComponent* component);
    void RemoveFreeNotification(TApdBaseComponent* component);

    // Loading: set on this component and everything it owns while properties are being applied
    // from a stored form; EndLoading clears it and calls Loaded, owner first.
    bool Loading() const { return FLoading; }
    bool Destroying() const { return FDestroying; }
    void BeginLoading();
    void EndLoading();

protected:
    // Points a reference to another component (a port, a fax) at `target`, moving the free
    // notification with it, so that the reference is cleared when the target goes. Returns
    // whether the reference changed.
    template <class T>
    bool Relink(T*& slot, T* target)
    {
        if (slot == target)
            return false;
        if (slot)
            slot->RemoveFreeNotification(this);
        slot = target;
        if (slot)
            slot->FreeNotification(this);
        return true;
    }

    // Called on the owner and, through the default implementation, on every component it owns
    // when `component` is inserted or removed; also on components that asked for a free
    // notification. Overrides call the base first.
    virtual void Notification(TApdBaseComponent* component, TOperation operation);
    // Called once loading has ended; overrides call the base.
    virtual void Loaded() {}

private:
    void notifyRemoval();

    TApdBaseComponent* FOwner = nullptr;
    std::vector<TApdBaseComponent*> FComponents;
    std::vector<TApdBaseComponent*> FFreeNotifies;
    bool FLoading = false;
    bool FDestroying = false;
};
