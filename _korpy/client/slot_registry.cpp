// Slot ids from a counter, and the weak registry of callbacks.
#include "_korpy/client/slot_registry.h"

#include <algorithm>

namespace Proxy {

// Keeps two maps in step under one mutex, slots_ from id to weak slot and ids_ back again, so that
// adding a known slot returns its old id. Entries of vanished slots go when find() meets them or
// when add() triggers a sweep.
std::uint32_t SlotRegistry::add(const Shared& slot)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Weak weak(slot);
    auto known = ids_.find(weak);
    if (known != ids_.end())
        return known->second;
    if (slots_.size() >= sweep_at_)
        sweep();
    // After 4294967295 the counter wraps to 0, which is skipped, and goes on from 1 past ids still
    // in the map.
    while (next_ == 0 || slots_.count(next_) != 0)
        ++next_;
    const std::uint32_t id = next_++;
    slots_.emplace(id, weak);
    ids_.emplace(weak, id);
    return id;
}

SlotRegistry::Shared SlotRegistry::find(std::uint32_t id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto entry = slots_.find(id);
    if (entry == slots_.end())
        return Shared();
    Shared slot = entry->second.lock();
    if (!slot) {
        ids_.erase(entry->second);
        slots_.erase(entry);
    }
    return slot;
}

std::size_t SlotRegistry::size() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return slots_.size();
}

void SlotRegistry::set_next_id(std::uint32_t id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    next_ = id;
}

void SlotRegistry::sweep()
{
    for (auto entry = slots_.begin(); entry != slots_.end();) {
        if (entry->second.expired()) {
            ids_.erase(entry->second);
            entry = slots_.erase(entry);
        } else {
            ++entry;
        }
    }
    // With 50 survivors the next sweep waits for 100 entries, with 10 for 64.
    sweep_at_ = std::max<std::size_t>(64, 2 * slots_.size());
}

}  // namespace Proxy
