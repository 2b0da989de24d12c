/*
 * Tests ownership in TApdBaseComponent using Probe, which writes each notification, destruction
 * and Loaded call to a shared log as short strings. The tests check the order and lookup of owned
 * components, and the order in which owner and siblings hear of inserts and frees. They also cover
 * free notification between components that do not own each other, moving a component to a new
 * owner, and how loading state spreads to owned components and ends.
 */
#include "platform/component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records every notification and the moment it was freed, by name.
struct Probe : TApdBaseComponent {
    // FLog must outlive every probe that uses it, because the destructor writes to it.
    Probe(TApdBaseComponent* owner, std::string name, std::vector<std::string>* log)
        : TApdBaseComponent(owner), FLog(log)
    {
        Name = std::move(name);
    }
    // The log line is written in the derived destructor, before the base destructor leaves the
    // owner and sends removal notifications. That is why "free port" comes first.
    ~Probe() override { FLog->push_back("free " + Name); }
    TApdBaseComponent* Referenced = nullptr;

protected:
    void Notification(TApdBaseComponent* c, TOperation op) override
    {
        TApdBaseComponent::Notification(c, op);
        // On opRemove the probe drops its Referenced pointer, so after the free it holds no
        // dangling pointer.
        FLog->push_back(Name + (op == TOperation::opInsert ? " +" : " -") + c->Name);
        if (op == TOperation::opRemove && c == Referenced)
            Referenced = nullptr;
    }
    void Loaded() override { FLog->push_back("loaded " + Name); }

private:
    std::vector<std::string>* FLog;
};

} // namespace

TEST(BaseComponent, OwnerKeepsInsertionOrderAndTellsTheOwned)
{
    std::vector<std::string> log;
    auto* owner = new Probe(nullptr, "form", &log);
    // Inserted after construction, so that the notifications can name them.
    auto* port = new Probe(nullptr, "port", &log);
    auto* fax = new Probe(nullptr, "fax", &log);
    owner->InsertComponent(port);
    owner->InsertComponent(fax);
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->Components(0), port);
    EXPECT_EQ(owner->Components(1)->Name, "fax");
    // An index past the end gives nullptr instead of failing.
    EXPECT_EQ(owner->Components(2), nullptr);
    EXPECT_EQ(port->ComponentIndex(), 0);
    // The base forwards to the owned components before the override logs.
    EXPECT_EQ(log, (std::vector<std::string>{"form +port", "port +fax", "form +fax"}));

    log.clear();
    delete port; // leaves its owner; its sibling hears of it
    EXPECT_EQ(owner->ComponentCount(), 1);
    // The freed component logs first, then its sibling, then its owner.
    EXPECT_EQ(log, (std::vector<std::string>{"free port", "fax -port", "form -port"}));

    log.clear();
    delete owner;
    // "free form" comes before "free fax" because the owner's own destructor body runs before the
    // base destroys its owned components.
    EXPECT_EQ(log, (std::vector<std::string>{"free form", "free fax"}));
}

TEST(BaseComponent, FreeNotificationClearsAReferenceAcrossOwners)
{
    std::vector<std::string> log;
    auto* a = new Probe(nullptr, "a", &log);
    auto* b = new Probe(nullptr, "b", &log);
    a->Referenced = b;
    // FreeNotification makes `a` hear opRemove when `b` is freed, even though neither one owns the
    // other.
    a->FreeNotification(b);
    delete b;
    EXPECT_EQ(a->Referenced, nullptr);
    delete a; // must not touch the freed b
}

TEST(BaseComponent, InsertMovesBetweenOwners)
{
    std::vector<std::string> log;
    Probe first(nullptr, "first", &log);
    Probe second(nullptr, "second", &log);
    auto* c = new Probe(&first, "c", &log);
    // Inserting a component that already has an owner removes it from the old owner.
    second.InsertComponent(c);
    EXPECT_EQ(first.ComponentCount(), 0);
    EXPECT_EQ(second.Components(0), c);
    EXPECT_EQ(c->Owner(), &second);
}

TEST(BaseComponent, LoadingCoversOwnedAndEndsOwnerFirst)
{
    std::vector<std::string> log;
    Probe form(nullptr, "form", &log);
    form.BeginLoading();
    auto* port = new Probe(&form, "port", &log); // joining while loading: loading too
    EXPECT_TRUE(form.Loading());
    EXPECT_TRUE(port->Loading());
    log.clear();
    form.EndLoading();
    EXPECT_FALSE(port->Loading());
    // The owner's Loaded runs before those of its owned components.
    EXPECT_EQ(log, (std::vector<std::string>{"loaded form", "loaded port"}));
    form.EndLoading(); // a second end changes nothing
    EXPECT_EQ(log.size(), 2u);
}
