"""korpy.Korvel, korpy.Measurement and korpy.Configuration against both
hosts: every method's message (wire name and params) and result, the
dispatchers and argument texts, and what is refused with nothing sent."""
import time

import korpy
from hosts import BridgeHost, active_measurement, host, korvel, outcome, remote  # noqa: F401 - fixtures

NOT_MINE = (RuntimeError, "Object does not belong to this connection")


def configuration(host, korvel):
    m = active_measurement(host, korvel)
    host.script(4)
    c = m.active_configuration()
    host.calls(1)
    return m, c


# (method, arguments, wire name, params after the object id, scripted result,
# expected result); "M" and "C" stand for a measurement and a configuration.
KORVEL_CALLS = [
    ("version", (), "Korvel.version", [], "7.1", "7.1"),
    ("device_drivers", (), "Korvel.device_drivers", [], {"Camera": {"Pixels": [2, 3]}},
     {b"Camera": {b"Pixels": [2, 3]}}),
    ("parameter", ("Microscope/Laser",), "Korvel.parameter", ["Microscope/Laser"], 0.5, 0.5),
    ("parameter", (None,), "Korvel.parameter", [""], None, None),
    ("set_parameter", ("a", True), "Korvel.set_parameter", ["a", True], None, None),
    ("set_parameter", ("a", 1), "Korvel.set_parameter", ["a", 1], None, None),
    ("set_parameter", ("a", 1.0), "Korvel.set_parameter", ["a", 1.0], None, None),
    ("set_parameter", ("a", (1, "x")), "Korvel.set_parameter", ["a", [1, "x"]], None, None),
    ("set_parameter", ("a", b"bytes"), "Korvel.set_parameter", ["a", "bytes"], None, None),
    ("set_parameter", ("a", {b"k": None}), "Korvel.set_parameter", ["a", {"k": None}], None, None),
    ("parameters", (), "Korvel.parameters", [], {"": {"a": 1}, "b": [True]}, {b"a": 1, b"b": [True]}),
    ("set_parameters", ({b"x": 2.5, "y": "z"},), "Korvel.set_parameters", [{"x": 2.5, "y": "z"}], None, None),
    ("measurement_names", (), "Korvel.measurement_names", [], ["M 1", "M 2"], ["M 1", "M 2"]),
    ("measurement_names", (), "Korvel.measurement_names", [], [], []),
    ("measurement", ("M 1",), "Korvel.measurement", ["M 1"], 1, korpy.Measurement),
    ("create_measurement", (), "Korvel.create_measurement", [], 6, korpy.Measurement),
    ("open", ("/data/m.kvl",), "Korvel.open", ["/data/m.kvl"], 6, korpy.Measurement),
    ("activate", ("M",), "Korvel.activate", [1], None, None),
    ("start", ("M",), "Korvel.start", [1], None, None),
    ("pause", ("M",), "Korvel.pause", [1], None, None),
    ("stop", ("M",), "Korvel.stop", [1], None, None),
    ("close", ("M",), "Korvel.close", [1], None, None),
    ("active_stack", (), "Korvel.active_stack", [], 2, korpy.Stack),
]

MEASUREMENT_CALLS = [
    ("name", (), "Measurement.name", [], "Measurement 1", "Measurement 1"),
    ("number_of_configurations", (), "Measurement.number_of_configurations", [], 2, 2),
    ("configuration_names", (), "Measurement.configuration_names", [], ["A", "B"], ["A", "B"]),
    ("active_configuration", (), "Measurement.active_configuration", [], 4, korpy.Configuration),
    ("configuration", (0,), "Measurement.configuration", [0], 4, korpy.Configuration),
    ("configuration", (True,), "Measurement.configuration", [1], 5, korpy.Configuration),
    ("configuration", (-1,), "Measurement.configuration", [-1], 5, korpy.Configuration),
    ("configuration", ("B",), "Measurement.configuration", ["B"], 5, korpy.Configuration),
    ("configuration", (None,), "Measurement.configuration", [""], 5, korpy.Configuration),
    ("activate", ("C",), "Measurement.activate", [4], None, None),
    ("clone", ("C",), "Measurement.clone", [4], 6, korpy.Configuration),
    ("remove", ("C",), "Measurement.remove", [4], None, None),
    ("parameter", ("x/y",), "Measurement.parameter", ["x/y"], "text", "text"),
    ("set_parameter", ("x", [1.5, None]), "Measurement.set_parameter", ["x", [1.5, None]], None, None),
    ("parameters", (), "Measurement.parameters", [], {"p": {"q": "r"}}, {b"p": {b"q": "r"}}),
    ("set_parameters", ({"p": False},), "Measurement.set_parameters", [{"p": False}], None, None),
    ("number_of_stacks", (), "Measurement.number_of_stacks", [], 4294967295.0, 4294967295),
    ("stack_names", (), "Measurement.stack_names", [], ["s"], ["s"]),
    ("stack", (0,), "Measurement.stack", [0], 2, korpy.Stack),
    ("stack", (True,), "Measurement.stack", [1], 2, korpy.Stack),
    ("stack", ("s",), "Measurement.stack", ["s"], 3, korpy.Stack),
    ("stack", (None,), "Measurement.stack", [""], 3, korpy.Stack),
    ("create_stack", ("uint16", (4, 3)), "Measurement.create_stack", [4, [4, 3]], 7, korpy.Stack),
    ("create_stack", ("float64", 5), "Measurement.create_stack", [128, [5]], 7, korpy.Stack),
    ("update", (), "Measurement.update", [], None, None),
    ("save_as", ("/x.kvl",), "Measurement.save_as", ["/x.kvl", True], None, None),
    ("save_as", ("/x.kvl", False), "Measurement.save_as", ["/x.kvl", False], None, None),
]

CONFIGURATION_CALLS = [
    ("name", (), "Configuration.name", [], "Conf 1", "Conf 1"),
    ("parameter", ("a",), "Configuration.parameter", ["a"], {"b": 1}, {b"b": 1}),
    ("set_parameter", ("a", 2), "Configuration.set_parameter", ["a", 2], None, None),
    ("parameters", (), "Configuration.parameters", [], {}, {}),
    ("set_parameters", ({b"a": 1},), "Configuration.set_parameters", [{"a": 1}], None, None),
    ("number_of_stacks", (), "Configuration.number_of_stacks", [], 1, 1),
    ("stack_names", (), "Configuration.stack_names", [], ["first"], ["first"]),
    ("stack", (0,), "Configuration.stack", [0], 2, korpy.Stack),
    ("stack", ("first",), "Configuration.stack", ["first"], 2, korpy.Stack),
    ("stack", (None,), "Configuration.stack", [""], 2, korpy.Stack),
]


def check_calls(host, target, object_id, table, objects):
    for name, args, wire, params, result, expected in table:
        args = tuple(objects.get(a, a) if isinstance(a, str) else a for a in args)
        host.script(result)
        got = getattr(target, name)(*args)
        assert host.calls(1) == [(wire, [object_id] + params)], name
        if isinstance(expected, type):
            assert type(got) is expected, name
        else:
            assert got == expected and type(got) is type(expected), name


def test_korvel_methods(host, korvel):
    m = active_measurement(host, korvel)
    check_calls(host, korvel, 0, KORVEL_CALLS, {"M": m})


def test_measurement_methods(host, korvel):
    m, c = configuration(host, korvel)
    check_calls(host, m, 1, MEASUREMENT_CALLS, {"C": c})


def test_configuration_methods(host, korvel):
    m, c = configuration(host, korvel)
    check_calls(host, c, 4, CONFIGURATION_CALLS, {})


def test_each_call_gives_a_new_unequal_object(host, korvel):
    host.script(1, 1)
    first, second = korvel.active_measurement(), korvel.active_measurement()
    assert first is not second and first != second
    assert host.calls(2) == [("Korvel.active_measurement", [0])] * 2


def test_empty_results_are_none():
    """Only the host's own objects can hand over nothing: a proxy refuses a
    null object result."""
    h = BridgeHost()
    h.start()
    try:
        k = korpy.Korvel()
        h.script(None, None)
        assert k.active_measurement() is None and k.active_stack() is None
        h.script(1, None, None)
        m = k.active_measurement()
        assert m.active_configuration() is None and m.stack(0) is None
        h.calls(5)
    finally:
        h.close()


def test_dispatch_texts(host, korvel):
    m, c = configuration(host, korvel)
    overloaded = "Wrong number or type of arguments for overloaded function '{}'.\n  Possible C/C++ prototypes are:\n"
    configuration_text = overloaded.format("Measurement_configuration") + (
        "    Remote::Measurement::configuration(int) const\n"
        "    Remote::Measurement::configuration(std::string const &) const\n")
    m_stack_text = overloaded.format("Measurement_stack") + (
        "    Remote::Measurement::stack(std::size_t) const\n"
        "    Remote::Measurement::stack(std::string const &) const\n")
    save_text = overloaded.format("Measurement_save_as") + (
        "    Remote::Measurement::save_as(std::string const &,bool)\n"
        "    Remote::Measurement::save_as(std::string const &)\n")
    c_stack_text = overloaded.format("Configuration_stack") + (
        "    Remote::Configuration::stack(std::size_t) const\n"
        "    Remote::Configuration::stack(std::string const &) const\n")
    korvel_text = overloaded.format("new_Korvel") + (
        "    Remote::Korvel::Korvel()\n"
        "    Remote::Korvel::Korvel(std::string const &)\n")
    cases = [
        (m.configuration, (b"Conf 1",), configuration_text),
        (m.configuration, (1.0,), configuration_text),
        (m.configuration, (), configuration_text),
        (m.configuration, (2 ** 31,), configuration_text),
        (m.stack, (-1,), m_stack_text),
        (m.stack, (2 ** 32,), m_stack_text),
        (m.stack, (b"s",), m_stack_text),
        (m.save_as, ("x", 0), save_text),
        (m.save_as, ("x", True, 1), save_text),
        (m.save_as, (b"x",), save_text),
        (c.stack, (b"first",), c_stack_text),
        (c.stack, (-1,), c_stack_text),
        (c.stack, (0, 1), c_stack_text),
        (korpy.Korvel, (b"x",), korvel_text),
        (korpy.Korvel, (5,), korvel_text),
        (korpy.Korvel, ("a", "b"), korvel_text),
    ]
    for call, args, text in cases:
        assert outcome(call, *args) == (NotImplementedError, text), args
    assert host.nothing_sent()


def test_largest_index_goes_by_index(host, korvel):
    """2**32 - 1 takes the by-index form, whose wire integer has 32 bits:
    refused before anything is sent."""
    m, c = configuration(host, korvel)
    for target in (m, c):
        assert outcome(target.stack, 2 ** 32 - 1) == (RuntimeError, "bad cast")
    assert host.nothing_sent()


class Slotted:
    """Callable, but without weak-reference support."""
    __slots__ = ()

    def __call__(self):
        pass

    def method(self):
        pass


def test_argument_texts(host, korvel):
    m, c = configuration(host, korvel)

    def f():
        pass

    cases = [
        (korvel.activate, (5,), TypeError,
         "in method 'Korvel_activate', argument 2 of type 'Remote::Measurement::Shared'"),
        (korvel.start, (c,), TypeError, "in method 'Korvel_start', argument 2 of type 'Remote::Measurement::Shared'"),
        (korvel.run, ("m",), TypeError, "in method 'Korvel_run', argument 2 of type 'Remote::Measurement::Shared'"),
        (korvel.connect_end, (5, 0), RuntimeError, "Object not callable"),
        (korvel.connect_end, (5, "x"), RuntimeError, "Object not callable"),
        (korvel.connect_begin, (Slotted(), 0), RuntimeError, "Object not referenceable"),
        (korvel.connect_begin, (Slotted().method, 0), RuntimeError, "Object not referenceable"),
        (korvel.connect_end, (f, 2 ** 31), OverflowError, "in method 'Korvel_connect_end', argument 3 of type 'int'"),
        (korvel.disconnect_begin, (f, 1.5), TypeError,
         "in method 'Korvel_disconnect_begin', argument 3 of type 'int'"),
        (korvel.version, (1,), TypeError, "Korvel_version takes no arguments"),
        (korvel.set_parameters, (None,), RuntimeError, "Unsupported value type"),
        (korvel.parameter, (5,), RuntimeError, "bad cast"),
        (m.activate, (5,), TypeError,
         "in method 'Measurement_activate', argument 2 of type 'Remote::Configuration::Shared'"),
        (m.clone, (m,), TypeError, "in method 'Measurement_clone', argument 2 of type 'Remote::Configuration::Shared'"),
        (m.update, (1,), TypeError, "Measurement_update takes no arguments"),
        (m.create_stack, ("object", 4), RuntimeError, "Unsupported stack type"),
        (c.name, (1,), TypeError, "Configuration_name takes no arguments"),
        (c.set_parameters, ([],), RuntimeError, "Unsupported value type"),
    ]
    for call, args, kind, text in cases:
        assert outcome(call, *args) == (kind, text), text
    assert host.nothing_sent()


def test_refused_with_nothing_sent(host, korvel):
    """None as a measurement or configuration, and paths with a zero byte."""
    m, c = configuration(host, korvel)
    zero = (RuntimeError, "Path contains a zero byte")
    cases = [
        (korvel.activate, (None,), NOT_MINE),
        (korvel.start, (None,), NOT_MINE),
        (korvel.pause, (None,), NOT_MINE),
        (korvel.stop, (None,), NOT_MINE),
        (korvel.close, (None,), NOT_MINE),
        (korvel.run, (None,), NOT_MINE),
        (m.activate, (None,), NOT_MINE),
        (m.clone, (None,), NOT_MINE),
        (m.remove, (None,), NOT_MINE),
        (korvel.open, ("a\0b",), zero),
        (m.save_as, ("a\0b",), zero),
        (m.save_as, ("a\0b", False), zero),
    ]
    for call, args, expected in cases:
        assert outcome(call, *args) == expected, (call, args)
    assert host.nothing_sent()


def test_host_text(host, korvel):
    korvel.set_host("elsewhere")
    assert korvel.host() == "elsewhere"
    host.script("7.1")
    assert korvel.version() == "7.1"
    assert host.calls(1) == [("Korvel.version", [0])]


# Bytes of the host that are not UTF-8 stay in the error text as U+FFFD.
ERROR_TEXTS = [
    ('{"id":$ID,"error":"\udcff disk full"}', "\ufffd disk full"),
    ('{"id":$ID,"bogus":"\udcff"}', 'Invalid reply: {"bogus":"\ufffd","id":0}'),
]


def test_error_texts_keep_their_text(remote):
    for reply, text in ERROR_TEXTS:
        korvel = remote.korvel(korpy)  # a new connection numbers from 0
        remote.fake.command("script", replies=[reply])
        assert outcome(korvel.version) == (RuntimeError, text)
        del korvel


def test_a_call_ends_when_reading_stops(remote):
    """The host answers the request with garbage, which stops reading: the
    call raises at once with the reader's text, not after the reply limit
    (60 s); later calls fail at once."""
    korvel = remote.korvel(korpy)
    remote.fake.command("script", replies=["x"])
    started = time.monotonic()
    assert outcome(korvel.version) == (RuntimeError, "Unexpected 'x' character in object value")
    assert time.monotonic() - started < 30
    assert outcome(korvel.version) == (RuntimeError, "write: Broken pipe")
