#ifndef KORPY_CLIENT_SLOT_REGISTRY_H
#define KORPY_CLIENT_SLOT_REGISTRY_H

// The callbacks that the client has handed to the host, by slot id. Ids come
// from a counter (from 1, skipping 0 and ids in use), so two live callbacks
// never share one; a callback keeps its id as long as it lives. Callbacks
// are held weakly: the registry never keeps one alive.
//
// Thread safety: every member may be called from any thread.

#include <boost/smart_ptr/owner_less.hpp>
#include <boost/weak_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

#include "_korpy/client/Slot.h"

namespace Proxy {

class SlotRegistry {
public:
    typedef Zarn::Slot<void()>::Shared Shared;

    // The slot's id: the one it already has, else a new one.
    std::uint32_t add(const Shared& slot);

    // The slot registered under id while it lives; empty when there is none.
    // An entry whose slot has gone is removed (a later add may then take
    // its id, but only after the counter has gone round).
    Shared find(std::uint32_t id);

    // The number of entries, those of vanished slots included.
    std::size_t size() const;

    // Where the counter goes on: lets a test reach the end of its range.
    void set_next_id(std::uint32_t id);

private:
    typedef boost::weak_ptr<Zarn::Slot<void()>> Weak;

    // Removes the entries of vanished slots once the registry has doubled
    // since the last sweep, so slots that the host never calls do not pile
    // up (a weak reference keeps the slot's memory).
    void sweep();

    mutable std::mutex mutex_;
    std::map<std::uint32_t, Weak> slots_;
    // The same entries by the slot's identity (its ownership, not its
    // address, which a new slot may take over).
    std::map<Weak, std::uint32_t, boost::owner_less<Weak>> ids_;
    std::uint32_t next_ = 1;
    std::size_t sweep_at_ = 64;
};

}  // namespace Proxy

#endif
