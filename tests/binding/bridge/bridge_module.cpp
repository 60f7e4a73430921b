// The test-only extension "bridge": a stand-in for the host application's
// own module, through which korpy.Korvel() reaches the host's object in
// process. get_adapter() hands over an unnamed capsule of one fake host
// (never destroyed) whose objects live in memory. Every call is logged as
// the message a proxy would send ({"method": "<Class>.<op>", "params": [id,
// arguments...]}); results come from scripted JSON values, else a neutral
// default (an object result: a new object numbered after the last).
// Callbacks are held weakly, as the remote client holds them, and fired
// from threads of the bridge's own: on fire(event), and after start() while
// auto_fire is on.
//
// Thread safety: the fake host's state is guarded by one mutex; the
// module's functions run with the interpreter lock held and release it
// while they join the firing threads.
#include <Python.h>

#include <boost/make_shared.hpp>
#include <boost/smart_ptr/owner_less.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ZarnIo/JsonReader.h"
#include "ZarnIo/JsonWriter.h"
#include "_korpy/client/Remote.h"
#include "_korpy/client/Results.h"

namespace Bridge {
namespace {

using Remote::Configuration;
using Remote::Measurement;
using SlotShared = Zarn::Slot<void()>::Shared;
using SlotWeak = boost::weak_ptr<Zarn::Slot<void()>>;

class FakeMeasurement;
class FakeConfiguration;

// What all fake objects share: the log, the scripted results, the slots.
struct State {
    // This mutex guards the other fields, since calls arrive from Python threads and from the
    // firing threads alike. It is not recursive, so a function that has called answer() may lock
    // it again only after answer() has returned.
    std::mutex mutex;
    std::vector<std::string> log;
    std::deque<Json::Value> script;
    // Incremented before use, so the first default object gets id 6. Measurements, configurations
    // and stacks draw from this one counter.
    std::int32_t last_id = 5;
    bool auto_fire = true;
    // Slot ids by identity, as the client numbers them.
    std::map<SlotWeak, std::int32_t, boost::owner_less<SlotWeak>> slot_ids;
    // Connected slots in the order of connection, each held at most once. An entry whose slot has
    // died stays in its list until it is disconnected or reset() clears the list, so readers must
    // test whether it is still alive.
    std::vector<SlotWeak> begin, end;
    // Threads started by fire_locked() and not yet joined. Destroying a thread that is still
    // joinable ends the process, so they leave this vector only through join(), which swaps them
    // out and joins them.
    std::vector<std::thread> threads;
};

State& state()
{
    // Allocated once and never deleted, so no destructor runs at exit while a firing thread still
    // uses the mutex or is waiting to be joined.
    static State* s = new State;  // outlives every firing thread
    return *s;
}

// The JSON form of each argument type, as the proxies send it.
Json::Value to_json(const std::string& v) { return Json::Value(v); }
Json::Value to_json(const Json::Value& v) { return v; }
Json::Value to_json(const Json::Object& v) { return Json::Value(v); }
Json::Value to_json(int v) { return Json::Value(v); }
Json::Value to_json(bool v) { return Json::Value(v); }
Json::Value to_json(std::size_t v) { return Json::Value(static_cast<unsigned long long>(v)); }
Json::Value to_json(Remote::Type v) { return Json::Value(std::int32_t(v)); }
Json::Value to_json(const std::vector<std::size_t>& v)
{
    Json::List list;
    for (std::size_t size : v)
        list.emplace_back(static_cast<unsigned long long>(size));
    return Json::Value(std::move(list));
}
// Declared here because the fold in answer() must see these overloads where the template is
// written: argument-dependent lookup would search the namespaces of the argument types, not this
// one. The bodies follow further down, as they need the complete fake classes.
Json::Value to_json(const Remote::Measurement::Shared& v);
Json::Value to_json(const Remote::Configuration::Shared& v);
Json::Value to_json(const SlotShared& v)
{
    // This runs inside answer() before the message is logged, so an empty callback leaves no trace
    // in the log and uses up no scripted result.
    if (!v)
        throw std::invalid_argument("Empty callback");
    // No lock is taken here because answer() already holds the mutex while it converts the
    // arguments.
    State& s = state();
    auto found = s.slot_ids.find(SlotWeak(v));
    if (found != s.slot_ids.end())
        return Json::Value(found->second);
    // Entries are never removed, so the size plus one is always a fresh id: the first slot gets 1,
    // the second 2, and the first one seen again still gets 1. The weak key keeps the control
    // block allocated after the slot has died, so a later slot cannot be mistaken for it.
    std::int32_t id = std::int32_t(s.slot_ids.size()) + 1;
    s.slot_ids.emplace(SlotWeak(v), id);
    return Json::Value(id);
}

// The result of type R from a scripted value (or the default, null).
template <class R>
struct Answer {
    // Goes through the client's own conversion, so a scripted value is turned into R by the same
    // code that the client has for it. Calls without a result never get here, because answer()
    // returns first.
    static R from(Json::Value&& value, State&) { return Proxy::convert_result<R>(std::move(value)); }
};

// The object results need their own specialisations, declared before answer() can instantiate the
// general template. This one and the next are defined after the fake classes, whose constructors
// they call.
template <>
struct Answer<Remote::Measurement::Shared> {
    static Remote::Measurement::Shared from(Json::Value&& value, State& s);
};
template <>
struct Answer<Remote::Configuration::Shared> {
    static Remote::Configuration::Shared from(Json::Value&& value, State& s);
};
template <>
struct Answer<Remote::Stack::Shared> {
    static Remote::Stack::Shared from(Json::Value&& value, State&)
    {
        if (value.is_null())
            return Remote::Stack::Shared();
        // Every value but null gives a stack of this type and these sizes; the number itself is
        // not looked at. A default stack result still uses up an id: after active_stack() takes 6,
        // the next default measurement gets 7.
        return Remote::Stack::Shared(Remote::get_stack(Remote::type_uint16, {4, 3}));
    }
};

// A scripted value, or the default: a new object id for object results,
// else null (an empty text, an empty list or object, no value).
template <class R>
Json::Value next_result(State& s)
{
    // The script is a queue for all calls, whatever their type. A call without a result takes an
    // entry too, so a test that scripts the answer to a later call must also script one for each
    // call before it.
    if (!s.script.empty()) {
        Json::Value value = std::move(s.script.front());
        s.script.pop_front();
        return value;
    }
    // The type is chosen at compile time, so each instantiation keeps one branch. void and
    // std::string fall through to null at the end.
    if constexpr (std::is_same_v<R, Remote::Measurement::Shared> || std::is_same_v<R, Remote::Configuration::Shared> ||
                  std::is_same_v<R, Remote::Stack::Shared>)
        return Json::Value(++s.last_id);
    else if constexpr (std::is_same_v<R, std::vector<std::string>> || std::is_same_v<R, std::vector<std::size_t>>)
        return Json::Value(Json::List());
    else if constexpr (std::is_same_v<R, Json::Object>)
        return Json::Value(Json::Object());
    else if constexpr (std::is_same_v<R, int> || std::is_same_v<R, std::size_t>)
        return Json::Value(0);
    else
        return Json::Value();
}

// Logs the call as a message and answers it.
template <class R, class... A>
R answer(const char* method, std::int32_t id, const A&... arguments)
{
    // The mutex is held from the conversion of the arguments to that of the result, so the order
    // of the log matches the order in which results are taken. Code called from here must not lock
    // it again.
    State& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    Json::List params;
    // The id of the object called comes first, then the arguments in call order, as the comma fold
    // runs from left to right. Setting parameter "a" to true on configuration 6 gives the params
    // [6, "a", true].
    params.emplace_back(id);
    (params.push_back(to_json(arguments)), ...);  // refusals throw before the log
    Json::Object message;
    message["method"] = method;
    message["params"] = Json::Value(std::move(params));
    std::ostringstream text;
    text << message;
    s.log.push_back(text.str());
    // Taken only after the message is logged. If the conversion below throws, the message stays in
    // the log and the scripted value is used up.
    Json::Value result = next_result<R>(s);
    if constexpr (std::is_void_v<R>)
        return;
    else
        return Answer<R>::from(std::move(result), s);
}

class FakeConfiguration : public Remote::Configuration {
public:
    explicit FakeConfiguration(std::int32_t id) : id(id) {}
    std::string name() const override { return answer<std::string>("Configuration.name", id); }
    Json::Value parameter(const std::string& at) const override
    {
        return answer<Json::Value>("Configuration.parameter", id, at);
    }
    void set_parameter(const std::string& at, const Json::Value& value) override
    {
        answer<void>("Configuration.set_parameter", id, at, value);
    }
    Json::Object parameters() const override { return answer<Json::Object>("Configuration.parameters", id); }
    void set_parameters(const Json::Object& p) override { answer<void>("Configuration.set_parameters", id, p); }
    std::size_t number_of_stacks() const override
    {
        return answer<std::size_t>("Configuration.number_of_stacks", id);
    }
    std::vector<std::string> stack_names() const override
    {
        return answer<std::vector<std::string>>("Configuration.stack_names", id);
    }
    Remote::Stack::Shared stack(const std::string& name) const override
    {
        return answer<Remote::Stack::Shared>("Configuration.stack", id, name);
    }
    // Both overloads log the same method name and differ only in the parameter: stack("a") on
    // object 6 sends [6, "a"], stack(2) sends [6, 2].
    Remote::Stack::Shared stack(std::size_t index) const override
    {
        return answer<Remote::Stack::Shared>("Configuration.stack", id, index);
    }

    // Fixed for the life of the object: it is the first parameter of the object's own messages,
    // and id_of() reads it when the object is passed as an argument.
    const std::int32_t id;
};

class FakeMeasurement : public Remote::Measurement {
public:
    explicit FakeMeasurement(std::int32_t id) : id(id) {}
    std::string name() const override { return answer<std::string>("Measurement.name", id); }
    int number_of_configurations() const override
    {
        return answer<int>("Measurement.number_of_configurations", id);
    }
    std::vector<std::string> configuration_names() const override
    {
        return answer<std::vector<std::string>>("Measurement.configuration_names", id);
    }
    Configuration::Shared active_configuration() const override
    {
        return answer<Configuration::Shared>("Measurement.active_configuration", id);
    }
    Configuration::Shared configuration(const std::string& name) const override
    {
        return answer<Configuration::Shared>("Measurement.configuration", id, name);
    }
    Configuration::Shared configuration(int index) const override
    {
        return answer<Configuration::Shared>("Measurement.configuration", id, index);
    }
    // The argument is logged as its id, so activating configuration 7 on measurement 6 sends [6,
    // 7]. No active configuration is remembered; active_configuration() answers from the script or
    // with a new object.
    void activate(Configuration::Shared that) override { answer<void>("Measurement.activate", id, that); }
    Configuration::Shared clone(Configuration::Shared that) override
    {
        return answer<Configuration::Shared>("Measurement.clone", id, that);
    }
    void remove(Configuration::Shared that) override { answer<void>("Measurement.remove", id, that); }
    Json::Value parameter(const std::string& at) const override
    {
        return answer<Json::Value>("Measurement.parameter", id, at);
    }
    void set_parameter(const std::string& at, const Json::Value& value) override
    {
        answer<void>("Measurement.set_parameter", id, at, value);
    }
    Json::Object parameters() const override { return answer<Json::Object>("Measurement.parameters", id); }
    void set_parameters(const Json::Object& p) override { answer<void>("Measurement.set_parameters", id, p); }
    std::size_t number_of_stacks() const override { return answer<std::size_t>("Measurement.number_of_stacks", id); }
    std::vector<std::string> stack_names() const override
    {
        return answer<std::vector<std::string>>("Measurement.stack_names", id);
    }
    Remote::Stack::Shared stack(const std::string& name) const override
    {
        return answer<Remote::Stack::Shared>("Measurement.stack", id, name);
    }
    Remote::Stack::Shared stack(std::size_t index) const override
    {
        return answer<Remote::Stack::Shared>("Measurement.stack", id, index);
    }
    // Type and sizes go to the log only. Asking for sizes {10, 20} still returns the fixed stack
    // of sizes {4, 3}, unless null is scripted.
    Remote::Stack::Shared create_stack(Remote::Type type, const std::vector<std::size_t>& sizes) override
    {
        return answer<Remote::Stack::Shared>("Measurement.create_stack", id, type, sizes);
    }
    void update() override { answer<void>("Measurement.update", id); }
    // Writes no file; the path and the flag only appear in the message.
    void save_as(const std::string& path, bool compression) override
    {
        answer<void>("Measurement.save_as", id, path, compression);
    }

    const std::int32_t id;
};

template <class Fake, class I>
Json::Value id_of(const boost::shared_ptr<I>& v)
{
    // The cast gives null both for an object of another class and for an empty pointer, so both
    // are refused with the same error. As this happens while answer() converts its arguments, the
    // refused call is not logged.
    const auto* fake = dynamic_cast<const Fake*>(v.get());
    if (!fake)
        throw std::invalid_argument("Object does not belong to this connection");
    return Json::Value(fake->id);
}

Json::Value to_json(const Remote::Measurement::Shared& v) { return id_of<FakeMeasurement>(v); }
Json::Value to_json(const Remote::Configuration::Shared& v) { return id_of<FakeConfiguration>(v); }

Remote::Measurement::Shared Answer<Remote::Measurement::Shared>::from(Json::Value&& value, State&)
{
    if (value.is_null())
        return Remote::Measurement::Shared();
    // Each answer is a new object, even for an id seen before. Scripting 9 twice gives two
    // measurements that are distinct in memory but send the same id 9.
    return boost::make_shared<FakeMeasurement>(Proxy::convert_result<int>(std::move(value)));
}

Remote::Configuration::Shared Answer<Remote::Configuration::Shared>::from(Json::Value&& value, State&)
{
    if (value.is_null())
        return Remote::Configuration::Shared();
    return boost::make_shared<FakeConfiguration>(Proxy::convert_result<int>(std::move(value)));
}

// Calls every live slot of event on a new thread. Caller holds the mutex.
void fire_locked(State& s, const std::vector<const char*>& events)
{
    // The weak references are turned into shared ones before the thread starts, so a slot alive
    // now stays alive until it has been called. Slots that have already died are skipped.
    std::vector<SlotShared> slots;
    for (const char* event : events)
        for (const SlotWeak& weak : (std::string(event) == "begin" ? s.begin : s.end))
            if (SlotShared slot = weak.lock())
                slots.push_back(slot);
    // The references move into the thread, which leaves the caller with none. The calls are made
    // without the mutex, so a callback can itself call the host and be logged. One thread runs the
    // slots in sequence, and with {"begin", "end"} every begin slot finishes before the first end
    // slot. A slot must not throw, as an exception leaving the thread ends the process.
    s.threads.emplace_back([slots = std::move(slots)]() mutable {
        for (SlotShared& slot : slots) {
            (*slot)();
            slot.reset();  // dropped here, off the caller's thread
        }
    });
}

// Adds or removes a slot while the caller holds the mutex. Adding one that is already present and
// removing one that is not both change nothing.
void connect(std::vector<SlotWeak>& slots, const SlotShared& slot, bool add)
{
    // Two references are the same slot when neither orders before the other by owner. This
    // compares control blocks, not pointers, so it also works beside entries whose slots have
    // died.
    boost::owner_less<SlotWeak> less;
    for (auto it = slots.begin(); it != slots.end(); ++it)
        if (!less(*it, SlotWeak(slot)) && !less(SlotWeak(slot), *it)) {
            // Erasing invalidates the iterator, so the loop must not go on afterwards; the return
            // below sees to that.
            if (!add)
                slots.erase(it);
            return;
        }
    if (add)
        slots.push_back(slot);
}

// The host sends 0 as its own id in each message, which keeps it apart from default objects, whose
// ids start at 6. Apart from start() and the slot calls, its methods only log and answer.
class FakeHost : public Remote::Korvel {
public:
    std::string version() const override { return answer<std::string>("Korvel.version", 0); }
    Json::Object device_drivers() const override { return answer<Json::Object>("Korvel.device_drivers", 0); }
    Json::Value parameter(const std::string& path) const override
    {
        return answer<Json::Value>("Korvel.parameter", 0, path);
    }
    void set_parameter(const std::string& path, const Json::Value& value) override
    {
        answer<void>("Korvel.set_parameter", 0, path, value);
    }
    Json::Object parameters() const override { return answer<Json::Object>("Korvel.parameters", 0); }
    void set_parameters(const Json::Object& p) override { answer<void>("Korvel.set_parameters", 0, p); }
    std::vector<std::string> measurement_names() const override
    {
        return answer<std::vector<std::string>>("Korvel.measurement_names", 0);
    }
    Measurement::Shared active_measurement() const override
    {
        return answer<Measurement::Shared>("Korvel.active_measurement", 0);
    }
    Measurement::Shared measurement(const std::string& name) const override
    {
        return answer<Measurement::Shared>("Korvel.measurement", 0, name);
    }
    Measurement::Shared create_measurement() override
    {
        return answer<Measurement::Shared>("Korvel.create_measurement", 0);
    }
    Measurement::Shared open(const std::string& path) override
    {
        return answer<Measurement::Shared>("Korvel.open", 0, path);
    }
    void activate(Measurement::Shared that) override { answer<void>("Korvel.activate", 0, that); }
    void start(Measurement::Shared that) override
    {
        // This releases the mutex on return, which allows the lock below. It also puts the start
        // message in the log before any message from a callback, and a measurement refused here
        // throws before anything is fired.
        answer<void>("Korvel.start", 0, that);
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.auto_fire)
            fire_locked(s, {"begin", "end"});
    }
    void pause(Measurement::Shared that) override { answer<void>("Korvel.pause", 0, that); }
    void stop(Measurement::Shared that) override { answer<void>("Korvel.stop", 0, that); }
    void close(Measurement::Shared that) override { answer<void>("Korvel.close", 0, that); }
    Remote::Stack::Shared active_stack() const override
    {
        return answer<Remote::Stack::Shared>("Korvel.active_stack", 0);
    }
    void connect_begin(SlotShared to, int flag) override { slot_call("Korvel.connect_begin", to, flag, true, true); }
    void disconnect_begin(SlotShared to, int flag) override
    {
        slot_call("Korvel.disconnect_begin", to, flag, true, false);
    }
    void connect_end(SlotShared to, int flag) override { slot_call("Korvel.connect_end", to, flag, false, true); }
    void disconnect_end(SlotShared to, int flag) override
    {
        slot_call("Korvel.disconnect_end", to, flag, false, false);
    }

private:
    // Shared by the four connect and disconnect calls: begin picks the list, add tells connecting
    // from disconnecting. The flag is logged but has no effect on firing.
    void slot_call(const char* method, const SlotShared& slot, int flag, bool begin, bool add)
    {
        // Must come first: it refuses an empty slot by throwing, so that connect() never sees one,
        // and it gives the mutex back before the lock below.
        answer<void>(method, 0, slot, flag);
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        connect(begin ? s.begin : s.end, slot, add);
    }
};

FakeHost& host()
{
    static FakeHost* h = new FakeHost;  // the host keeps its object alive
    return *h;
}

PyObject* get_adapter(PyObject*, PyObject*)
{
    // The capsule stores a bare void pointer, so the cast to the interface has to come first: the
    // receiver must convert back to exactly this type. The null name means it must also be read
    // with a null name, and there is no destructor because the host is never freed.
    return PyCapsule_New(static_cast<Remote::Korvel*>(&host()), nullptr, nullptr);
}

// log(): the messages so far, as JSON texts; clears the log.
PyObject* take_log(PyObject*, PyObject*)
{
    State& s = state();
    std::vector<std::string> log;
    {
        // The swap empties the log in one step and lets go of the mutex before any Python object
        // is made. Creating objects can start a garbage collection, whose finalisers may call back
        // into the host.
        std::lock_guard<std::mutex> lock(s.mutex);
        log.swap(s.log);
    }
    PyObject* list = PyList_New(0);
    for (const std::string& text : log) {
        // Bytes are used so that a message need not be valid UTF-8. If the list could not be made,
        // the item is null as well, and one error path serves both cases.
        PyObject* item = list ? PyBytes_FromStringAndSize(text.data(), Py_ssize_t(text.size())) : nullptr;
        if (!item || PyList_Append(list, item) < 0) {
            Py_XDECREF(item);
            Py_XDECREF(list);
            return nullptr;
        }
        // The list took a reference of its own, so this one must be dropped or the item would
        // leak.
        Py_DECREF(item);
    }
    return list;
}

// script(text): the JSON object text {"result": value}; its value answers a
// later call, in order.
PyObject* script(PyObject*, PyObject* args)
{
    const char* text;
    Py_ssize_t size;
    if (!PyArg_ParseTuple(args, "y#:script", &text, &size))
        return nullptr;
    // C++ exceptions must not pass into the interpreter's C code, so standard ones become a
    // ValueError here. The text is parsed before the lock is taken, and a text that fails adds
    // nothing to the script.
    try {
        Json::Reader reader;
        const char* begin = text;
        if (!reader.read(begin, text + size))
            throw std::runtime_error("incomplete JSON object");
        Json::Object object = reader.take_object();
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.script.push_back(object["result"]);
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_ValueError, e.what());
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject* fire(PyObject*, PyObject* args)
{
    const char* event;
    if (!PyArg_ParseTuple(args, "s:fire", &event))
        return nullptr;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Any text other than "begin" selects the end slots. The call returns without waiting for the
    // callbacks; use join() for that.
    fire_locked(s, {std::string(event) == "begin" ? "begin" : "end"});
    Py_RETURN_NONE;
}

// start() reads this flag under the same mutex, so a change applies to later starts and not to
// threads already running. fire() works whatever the flag says.
PyObject* set_auto_fire(PyObject*, PyObject* on)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.auto_fire = PyObject_IsTrue(on) == 1;
    Py_RETURN_NONE;
}

// join(): waits for the firing threads (interpreter lock released: they
// run Python callbacks).
PyObject* join(PyObject*, PyObject*)
{
    State& s = state();
    // Repeats until no thread is left, because a callback may call start() and so add another
    // thread while the earlier ones are being joined. Call it from outside the callbacks, as a
    // thread cannot join itself.
    for (;;) {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            // Taking the threads out under the lock means that each is joined by one caller only,
            // and that the mutex is free during the joins for callbacks that need it.
            threads.swap(s.threads);
        }
        if (threads.empty())
            break;
        Py_BEGIN_ALLOW_THREADS
        for (std::thread& t : threads)
            t.join();
        Py_END_ALLOW_THREADS
    }
    Py_RETURN_NONE;
}

// live_slots(event): how many connected slots of event still exist.
PyObject* live_slots(PyObject*, PyObject* args)
{
    const char* event;
    if (!PyArg_ParseTuple(args, "s:live_slots", &event))
        return nullptr;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    long count = 0;
    // expired() only looks and takes no reference, so counting cannot keep a slot alive. Dead
    // entries still in the list add 0.
    for (const SlotWeak& weak : (std::string(event) == "begin" ? s.begin : s.end))
        count += !weak.expired();
    return PyLong_FromLong(count);
}

// reset(): no slots, no script, an empty log, auto_fire on.
PyObject* reset(PyObject* self, PyObject*)
{
    // Joining comes first so that callbacks still running cannot write to the log after it is
    // cleared. The mutex must not be held yet, since join() and the callbacks take it.
    PyObject* joined = join(self, nullptr);
    if (!joined)
        return nullptr;
    Py_DECREF(joined);
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Slot ids and the object counter are left as they are. If the last default object was 8, the
    // next one after a reset is 9, and a known slot keeps its number.
    s.log.clear();
    s.script.clear();
    s.begin.clear();
    s.end.clear();
    s.auto_fire = true;
    Py_RETURN_NONE;
}

// The names Python sees are those in the strings: log is take_log() and auto_fire is
// set_auto_fire(). The null entry ends the table and must stay last.
PyMethodDef functions[] = {
    {"get_adapter", get_adapter, METH_NOARGS, "The host's object in an unnamed capsule"},
    {"log", take_log, METH_NOARGS, "The messages logged since the last log(), as JSON texts"},
    {"script", script, METH_VARARGS, "Answers a later call with the 'result' of a JSON object text"},
    {"fire", fire, METH_VARARGS, "Calls the slots of 'begin' or 'end' on a new thread"},
    {"auto_fire", set_auto_fire, METH_O, "Whether start() fires begin and end"},
    {"join", join, METH_NOARGS, "Waits for the firing threads"},
    {"live_slots", live_slots, METH_VARARGS, "How many slots of an event still exist"},
    {"reset", reset, METH_NOARGS, "Forgets slots, script and log"},
    {nullptr, nullptr, 0, nullptr},
};

// The size of -1 tells Python that the module keeps its state in globals, as state() and host()
// do, and so does not support sub-interpreters.
PyModuleDef bridge_module = {
    PyModuleDef_HEAD_INIT, "bridge", nullptr, -1, functions, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace Bridge

// The interpreter finds this function by name, so the part after PyInit_ must match the module
// name "bridge", and it must stay outside the unnamed namespace to be exported.
PyMODINIT_FUNC PyInit_bridge() { return PyModule_Create(&Bridge::bridge_module); }
