// korpy.Korvel: the host application itself, in process through the host's
// "bridge" module or over TCP through a proxy; and run, which waits for the
// end of a measurement.
#include <boost/make_shared.hpp>
#include <chrono>
#include <iterator>
#include <mutex>
#include <set>
#include <stdexcept>

#include "_korpy/binding/callbacks.h"
#include "_korpy/binding/methods.h"
#include "_korpy/binding/ref.h"
#include "_korpy/binding/types.h"

namespace KorPy {

// A callable argument: its Python slot.
template <>
struct Arg<Zarn::Slot<void()>::Shared> {
    using Value = Zarn::Slot<void()>::Shared;
    static const char* text() { return "Zarn::Slot< void () >::Shared"; }
    static Value convert(PyObject* value, const ArgContext&) { return make_python_slot(value); }
};

namespace {

using Remote::Korvel;

struct NoDelete {
    void operator()(Korvel*) const {}
};

// The host's own object from the loaded "bridge" module, or null when no
// such module is loaded (nothing is imported). The capsule stays referenced
// for good: the host's object lives as long as the host.
Korvel* host_from_bridge()
{
    PyObject* bridge = PyDict_GetItemString(PyImport_GetModuleDict(), "bridge");
    if (!bridge)
        return nullptr;
    if (!PyModule_Check(bridge))
        throw std::runtime_error("The host's bridge is not a module");
    // Held for the call: the host's code may replace it meanwhile.
    Ref get_adapter = Ref::borrow(PyDict_GetItemString(PyModule_GetDict(bridge), "get_adapter"));
    if (!get_adapter || !PyCallable_Check(get_adapter.get()))
        throw std::runtime_error("The host's bridge has no callable get_adapter");
    PyObject* capsule = checked(PyObject_CallNoArgs(get_adapter.get())).release();
    void* pointer = PyCapsule_IsValid(capsule, nullptr) ? PyCapsule_GetPointer(capsule, nullptr) : nullptr;
    if (!pointer) {
        Py_DECREF(capsule);
        throw std::runtime_error("The host's bridge gave no host object");
    }
    return static_cast<Korvel*>(pointer);
}

Korvel::Shared connect(const std::string& host)
{
    return Korvel::Shared(Remote::create_korvel_proxy(host, &report_client_error));
}

// Remote::Korvel::Korvel(): the host's object inside the host, a proxy for
// this machine otherwise.
Korvel::Shared make_korvel()
{
    if (Korvel* host = host_from_bridge())
        return Korvel::Shared(host, NoDelete());
    return connect("localhost");
}

// korpy.Korvel() or korpy.Korvel(host).
int new_Korvel(PyObject* self, PyObject* args, PyObject* keywords)
{
    Py_ssize_t count = PyTuple_Check(args) ? PyTuple_GET_SIZE(args) : -1;
    bool no_keywords = !keywords || PyDict_GET_SIZE(keywords) == 0;
    if (!no_keywords || !(count == 0 || (count == 1 && accepts_text(PyTuple_GET_ITEM(args, 0))))) {
        PyErr_SetString(PyExc_NotImplementedError,
                        "Wrong number or type of arguments for overloaded function 'new_Korvel'.\n"
                        "  Possible C/C++ prototypes are:\n"
                        "    Remote::Korvel::Korvel()\n"
                        "    Remote::Korvel::Korvel(std::string const &)\n");
        return -1;
    }
    try {
        Korvel::Shared korvel;
        if (count == 0) {
            korvel = make_korvel();
        } else {
            PyObject* host;
            if (!PyArg_ParseTuple(args, "O:new_Korvel", &host))
                return -1;
            korvel = connect(text_rule(host, false));
        }
        return store_constructed(self, korvel_type, new Korvel::Shared(std::move(korvel)));
    } catch (...) {
        raise_current("new_Korvel");
        return -1;
    }
}

// The runs waiting now, for wake_waiting_runs.
std::mutex waiting_mutex;
std::set<ConditionSlot*> waiting;

struct Waiting {
    explicit Waiting(ConditionSlot* slot) : slot(slot)
    {
        std::lock_guard<std::mutex> lock(waiting_mutex);
        waiting.insert(slot);
    }
    ~Waiting()
    {
        std::lock_guard<std::mutex> lock(waiting_mutex);
        waiting.erase(slot);
    }
    ConditionSlot* slot;
};

// How often a waiting run looks for signals (Ctrl-C) and, over a proxy,
// for the end of its connection.
constexpr auto run_slice = boost::chrono::milliseconds(200);

// Remote::Korvel::run: starts that and returns when the host has called the
// end slot. The wait ends only when the slot has fired (a wake-up alone
// does not end it); over a proxy it also ends when the connection stops
// reading, since no call can come any more; and a signal whose handler
// raises (KeyboardInterrupt) ends it with that exception, the end slot
// disconnected first. The measurement itself goes on at the host.
void run(Korvel& korvel, Remote::Measurement::Shared that)
{
    if (in_python_callback())
        throw std::runtime_error("run cannot wait inside a korpy callback: the end of the measurement is "
                                 "delivered on this thread");
    if (!that)
        throw std::invalid_argument("Object does not belong to this connection");
    auto slot = boost::make_shared<ConditionSlot>();
    Waiting registration(slot.get());
    const bool remote = Remote::is_proxy(korvel);
    bool lost = false;
    bool interrupted = false;
    {
        boost::unique_lock<boost::mutex> lock(slot->mutex);
        korvel.connect_end(slot, 0);
        korvel.start(that);
        for (;;) {
            bool done;
            {
                // The mutex is taken again and given up with the interpreter
                // lock released: this thread never waits for the interpreter
                // lock while it holds the mutex.
                Released released;
                if (!lock.owns_lock())
                    lock.lock();
                try {
                    if (!slot->fired)
                        slot->wait_for(lock, run_slice);
                    lost = remote && !slot->fired && Remote::connection_lost(korvel);
                    done = slot->fired || lost;
                } catch (...) {
                    done = true;  // a failed wait ends it as a call would
                }
                if (lock.owns_lock())
                    lock.unlock();
            }
            if (done)
                break;
            if (PyErr_CheckSignals() < 0) {
                interrupted = true;
                break;
            }
        }
    }
    if (interrupted) {
        // The handler's exception is what the caller gets; the slot goes
        // with this run whatever the host answers.
        PyObject *type, *value, *traceback;
        PyErr_Fetch(&type, &value, &traceback);
        try {
            korvel.disconnect_end(slot, 0);
        } catch (...) {
        }
        PyErr_Restore(type, value, traceback);
        throw PythonError();
    }
    if (lost)
        throw std::runtime_error("Connection lost while waiting for the end of the measurement");
    korvel.disconnect_end(slot, 0);
}

const Method korvel_methods[] = {
    method<&Korvel::host>("host", "host() -> std::string"),
    method<&Korvel::set_host>("set_host", "set_host(std::string const & host)"),
    method<&Korvel::version>("version", "version() -> std::string"),
    method<&Korvel::device_drivers>("device_drivers", "device_drivers() -> Json::Object"),
    method<&Korvel::parameter>("parameter", "parameter(std::string const & path) -> Json::Value"),
    method<&Korvel::set_parameter>("set_parameter",
                                   "set_parameter(std::string const & path, Json::Value const & value)"),
    method<&Korvel::parameters>("parameters", "parameters() -> Json::Object"),
    method<&Korvel::set_parameters>("set_parameters", "set_parameters(Json::Object const & parameters)"),
    method<&Korvel::measurement_names>("measurement_names", "measurement_names() -> std::vector< std::string >"),
    method<&Korvel::active_measurement>("active_measurement",
                                        "active_measurement() -> Remote::Measurement::Shared"),
    method<&Korvel::measurement>("measurement",
                                 "measurement(std::string const & name) -> Remote::Measurement::Shared"),
    method<&Korvel::create_measurement>("create_measurement",
                                        "create_measurement() -> Remote::Measurement::Shared"),
    method<&Korvel::open>("open", "open(std::string const & path) -> Remote::Measurement::Shared", 1u),
    method<&Korvel::activate>("activate", "activate(Remote::Measurement::Shared that)"),
    method<&Korvel::start>("start", "start(Remote::Measurement::Shared that)"),
    method<&Korvel::pause>("pause", "pause(Remote::Measurement::Shared that)"),
    method<&Korvel::stop>("stop", "stop(Remote::Measurement::Shared that)"),
    method<&Korvel::close>("close", "close(Remote::Measurement::Shared that)"),
    method<&Korvel::active_stack>("active_stack", "active_stack() -> Remote::Stack::Shared"),
    method<&Korvel::connect_begin>("connect_begin", "connect_begin(Zarn::Slot< void () >::Shared to, int flag)"),
    method<&Korvel::disconnect_begin>("disconnect_begin",
                                      "disconnect_begin(Zarn::Slot< void () >::Shared arg2, int flag)"),
    method<&Korvel::connect_end>("connect_end", "connect_end(Zarn::Slot< void () >::Shared to, int flag)"),
    method<&Korvel::disconnect_end>("disconnect_end",
                                    "disconnect_end(Zarn::Slot< void () >::Shared arg2, int flag)"),
    method<&run>("run",
                 "run(Remote::Measurement::Shared that)\n\n"
                 "Starts the measurement and waits until the host reports its end. Ctrl-C (any signal\n"
                 "whose handler raises) ends the wait within a second and raises here; the measurement\n"
                 "itself keeps running at the host (stop it with stop()). Over a network connection\n"
                 "the wait also ends, with RuntimeError, when the connection is lost."),
};

}  // namespace

void wake_waiting_runs()
{
    // A run takes the interpreter lock back while it holds its mutex.
    Released released;
    std::lock_guard<std::mutex> lock(waiting_mutex);
    for (ConditionSlot* slot : waiting) {
        boost::lock_guard<boost::mutex> slot_lock(slot->mutex);
        slot->notify_all();
    }
}

WrappedType korvel_type("korpy.Korvel", "Korvel", "Remote::Korvel", "Remote::Korvel", "Remote::Korvel::Shared",
                        {"boost::shared_ptr< Remote::Korvel > *", release_shared<Remote::Korvel>}, new_Korvel,
                        method_defs<korvel_methods, std::size(korvel_methods)>());

}  // namespace KorPy
