/*
 * Implements the owner tree declared in component.h. A component joins its owner's list on
 * construction, and the owner deletes its owned components when it is destroyed. Free-notification
 * links are always recorded on both sides, so whichever component is destroyed first can unlink
 * itself from the other. Notification fans out from an owner to each component it owns, skipping
 * the component the message is about.
 */
#include "platform/component.h"

#include <algorithm>

namespace {
// Removes every occurrence of `value`, and does nothing when it is absent.
void eraseValue(std::vector<TApdBaseComponent*>& list, TApdBaseComponent* value)
{
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}
} // namespace

TApdBaseComponent::TApdBaseComponent(TApdBaseComponent* owner)
{
    if (owner)
        owner->InsertComponent(this);
}

TApdBaseComponent::~TApdBaseComponent()
{
    // Set first, so that Destroying() already answers true inside the Notification handlers called
    // below.
    FDestroying = true;
    // Those that referred to this one drop their references before it goes.
    const auto notifies = FFreeNotifies;
    // Both sides unlink before the handler runs, so a partner never calls back into this object
    // while it is being torn down.
    FFreeNotifies.clear();
    for (TApdBaseComponent* other : notifies) {
        eraseValue(other->FFreeNotifies, this);
        other->Notification(this, TOperation::opRemove);
    }
    // Each child's destructor calls RemoveComponent on this owner, which shrinks the list, so the
    // loop ends. Taking the back each time frees A, B, C in the order C, B, A.
    while (!FComponents.empty()) {
        TApdBaseComponent* last = FComponents.back();
        delete last; // leaves this list in its own destructor
    }
    // Leaving the owner comes last, so the owner's other components hear opRemove only after this
    // one's own children are gone.
    if (FOwner)
        FOwner->RemoveComponent(this);
}

TApdBaseComponent* TApdBaseComponent::Components(int index) const
{
    if (index < 0 || index >= ComponentCount())
        return nullptr;
    return FComponents[static_cast<size_t>(index)];
}

int TApdBaseComponent::ComponentIndex() const
{
    if (!FOwner)
        return -1;
    const auto& list = FOwner->FComponents;
    const auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TApdBaseComponent::InsertComponent(TApdBaseComponent* component)
{
    // Ignores a null pointer and self-ownership, and never adds a component this owner already
    // holds, so the list has no duplicates.
    if (!component || component == this || component->FOwner == this)
        return;
    if (component->FOwner)
        component->FOwner->RemoveComponent(component);
    FComponents.push_back(component);
    component->FOwner = this;
    // A component added to an owner that is still loading is put into the loading state too, so
    // the owner's EndLoading also ends it.
    if (FLoading)
        component->BeginLoading();
    Notification(component, TOperation::opInsert);
}

void TApdBaseComponent::RemoveComponent(TApdBaseComponent* component)
{
    if (!component || component->FOwner != this)
        return;
    // The owner and its components are told while the leaving component is still listed. The base
    // Notification skips the leaving component itself.
    Notification(component, TOperation::opRemove);
    eraseValue(FComponents, component);
    component->FOwner = nullptr;
}

void TApdBaseComponent::FreeNotification(TApdBaseComponent* component)
{
    if (!component || component == this)
        return;
    // Each direction is checked separately, so calling this twice, or from both sides, still
    // leaves exactly one entry in each list.
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end())
        FFreeNotifies.push_back(component);
    if (std::find(component->FFreeNotifies.begin(), component->FFreeNotifies.end(), this)
        == component->FFreeNotifies.end())
        component->FFreeNotifies.push_back(this);
}

void TApdBaseComponent::RemoveFreeNotification(TApdBaseComponent* component)
{
    if (!component)
        return;
    eraseValue(FFreeNotifies, component);
    eraseValue(component->FFreeNotifies, this);
}

void TApdBaseComponent::BeginLoading()
{
    FLoading = true;
    // Recurses, so the whole subtree below this component is marked as loading.
    for (TApdBaseComponent* c : FComponents)
        c->BeginLoading();
}

void TApdBaseComponent::EndLoading()
{
    // A component that has already ended loading is skipped, so Loaded runs at most once for each
    // BeginLoading.
    if (!FLoading)
        return;
    FLoading = false;
    Loaded();
    // Copy: a Loaded handler may create or free components.
    const auto owned = FComponents;
    // A component that an earlier Loaded handler removed from the list is not ended.
    for (TApdBaseComponent* c : owned)
        if (std::find(FComponents.begin(), FComponents.end(), c) != FComponents.end())
            c->EndLoading();
}

void TApdBaseComponent::Notification(TApdBaseComponent* component, TOperation operation)
{
    const auto owned = FComponents;
    for (TApdBaseComponent* c : owned)
        if (c != component) // a component leaving is not told about itself
            c->Notification(component, operation);
}
