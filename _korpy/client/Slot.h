#ifndef KORPY_CLIENT_SLOT_H
#define KORPY_CLIENT_SLOT_H

// The callback object that a script hands to the host application: the host
// later asks for it to be run (a measurement began or ended). Callers hold
// it by Shared; the remote client keeps only a weak reference, so a callback
// runs only as long as its maker still holds it.
//
// Thread safety: operator() may be called on any thread (the client's
// notifier thread runs it); fill function_ before the slot is shared and do
// not change it afterwards.

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace Zarn {

template <class Signature>
class Slot;

template <>
class Slot<void()> {
public:
    typedef boost::shared_ptr<Slot> Shared;

    Slot() = default;
    explicit Slot(boost::function<void()> function) : function_(std::move(function)) {}
    virtual ~Slot() = default;

    // The identity of a slot is what the host knows it by: not copyable.
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    // Runs the callback: calls function_. Throws boost::bad_function_call
    // ("call to empty boost::function") when it is empty. Subclasses that
    // run something else override this and leave function_ empty.
    virtual void operator()() { function_(); }

    boost::function<void()> function_;
};

}  // namespace Zarn

#endif
