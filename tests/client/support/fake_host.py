#!/usr/bin/python3
"""A test host for the remote-control client: speaks the host's request
protocol over TCP on the loopback addresses, answers every remote method
over a small model, fires callbacks and injects faults.

Run as a program (standard library only):

    fake_host.py [--port N] [--ipv4-only] [--rcvbuf BYTES]

It listens on 127.0.0.1 and, where the machine has IPv6, on ::1 (port 0
picks a free port for both), takes any number of connections and is driven
through its standard input: one JSON command per line. It reports on its
standard output, one JSON event per line:

    {"event":"listening","port":N,"addresses":[...]}   first, once
    {"event":"connected","conn":K,"peer":"127.0.0.1"}
    {"event":"message","conn":K,"text":"<bytes received>","message":{...}}
    {"event":"invalid","conn":K,"text":"...","error":"..."}
    {"event":"closed","conn":K}
    {"event":"done","seq":S,...}        a command has been carried out
    {"event":"failed","seq":S,"error":"..."}

Every command may carry "seq" (echoed by its "done") and "conn" (the
connection it is for; all connections when absent). Commands:

    send      "text": raw text; or "pieces": [...] with "pause" seconds
              between them (split and merged messages, garbage)
    repeat    "text" sent "count" times back to back
    big       an object of exactly "size" bytes: a reply when "id" is given,
              else a notification without a method
    call      {"method":"call","params":"slot"} for the slot id "slot"
    fire      "call" for every slot connected to "event" ("begin"/"end")
    script    "replies": texts that answer the next requests instead of the
              model, "$ID" standing for the request's id; null swallows one
    silence   "on": answer no request at all
    reading   "on": false stops reading from the connection
    auto_fire "on": whether start() fires the begin and end callbacks
    drop      closes the connection
    reset     the model as at start
    state     reports the model: {"event":"done",...,"state":{...}}
    samples   reports the samples of stack object "stack" as numbers
    quit      ends the host (so does the end of standard input)

JSON goes both ways without \\u escapes: strings are the bytes as they are
(decoded with surrogateescape), with only the backslash and the double quote
escaped on the wire, and line breaks too in events.

Python tests drive it through the FakeHost class at the end of this file.
"""
import argparse
import array
import errno
import json
import os
import re
import selectors
import socket
import subprocess
import sys
import threading
import time
import uuid
from multiprocessing import shared_memory

# ---------------------------------------------------------------- JSON text


def _text(s):
    return s.encode("utf-8", "surrogateescape")


def dumps(value, event=False):
    """The compact text of a value, as bytes: object keys in byte order,
    strings with only \\\\ and \\" escaped (and, in events, line breaks)."""
    out = []
    _dump(value, out, event)
    return b"".join(out)


def _dump(v, out, event):
    if v is None:
        out.append(b"null")
    elif v is True:
        out.append(b"true")
    elif v is False:
        out.append(b"false")
    elif isinstance(v, int):
        out.append(str(v).encode())
    elif isinstance(v, float):
        out.append(repr(v).encode())  # always with a point or an exponent
    elif isinstance(v, str):
        s = _text(v).replace(b"\\", b"\\\\").replace(b'"', b'\\"')
        if event:
            s = s.replace(b"\n", b"\\n").replace(b"\r", b"\\r")
        out.append(b'"' + s + b'"')
    elif isinstance(v, (bytes, bytearray)):
        _dump(bytes(v).decode("utf-8", "surrogateescape"), out, event)
    elif isinstance(v, (list, tuple)):
        out.append(b"[")
        for i, x in enumerate(v):
            if i:
                out.append(b",")
            _dump(x, out, event)
        out.append(b"]")
    elif isinstance(v, dict):
        out.append(b"{")
        for i, k in enumerate(sorted(v, key=_text)):
            if i:
                out.append(b",")
            _dump(k, out, event)
            out.append(b":")
            _dump(v[k], out, event)
        out.append(b"}")
    else:
        raise TypeError(f"cannot write {type(v).__name__}")


def loads(data):
    """A value from JSON bytes; raw control characters allowed, bytes that
    are no UTF-8 kept through surrogateescape."""
    if isinstance(data, (bytes, bytearray)):
        data = bytes(data).decode("utf-8", "surrogateescape")
    return json.loads(data, strict=False)


class Framer:
    """Cuts a byte stream into top-level JSON objects."""
    _special = re.compile(rb'[{}"\\]')
    _string_special = re.compile(rb'["\\]')

    def __init__(self):
        self.buffer = bytearray()
        self.scanned = 0
        self.depth = 0
        self.in_string = False

    def feed(self, data):
        """Yields ("object", bytes) and ("garbage", bytes) in order."""
        self.buffer += data
        while True:
            if self.depth == 0:
                start = 0
                while start < len(self.buffer) and self.buffer[start] in b" \t\n\r\v\f":
                    start += 1
                if start == len(self.buffer):
                    self.buffer.clear()
                    self.scanned = 0
                    return
                if self.buffer[start] != ord("{"):
                    garbage = bytes(self.buffer[start:start + 1])
                    del self.buffer[:start + 1]
                    self.scanned = 0
                    yield "garbage", garbage
                    continue
                del self.buffer[:start]
                self.scanned = 0
            end = self._scan()
            if end is None:
                return
            text = bytes(self.buffer[:end])
            del self.buffer[:end]
            self.scanned = 0
            yield "object", text

    def _scan(self):
        i = self.scanned
        buf = self.buffer
        while True:
            pattern = self._string_special if self.in_string else self._special
            m = pattern.search(buf, i)
            if m is None:
                self.scanned = len(buf)
                return None
            c = buf[m.start()]
            i = m.start() + 1
            if self.in_string:
                if c == ord("\\"):
                    if i >= len(buf):
                        self.scanned = m.start()
                        return None
                    i += 1
                else:
                    self.in_string = False
            elif c == ord('"'):
                self.in_string = True
            elif c == ord("{"):
                self.depth += 1
            else:
                self.depth -= 1
                if self.depth == 0:
                    return i


# ---------------------------------------------------------------- the model

ELEMENT = {  # type code: (array type code, element size, OME type name, complex)
    0x1: ("B", 1, "uint8", False), 0x2: ("b", 1, "int8", False),
    0x4: ("H", 2, "uint16", False), 0x8: ("h", 2, "int16", False),
    0x10: ("I", 4, "uint32", False), 0x20: ("i", 4, "int32", False),
    0x40: ("f", 4, "float", False), 0x80: ("d", 8, "double", False),
    0x40000040: ("f", 8, "complex", True), 0x40000080: ("d", 16, "double-complex", True),
}
MAX_STACK_BYTES = 256 << 20


class HostError(Exception):
    """A failed request: its text goes back as the reply's "error"."""


class Stack:
    def __init__(self, name, type_code, sizes, labels=None):
        if type_code not in ELEMENT:
            raise HostError(f"Unsupported data type {type_code}")
        count = 1
        for s in sizes:
            if not isinstance(s, int) or s < 0:
                raise HostError("Invalid sizes")
            count *= s
        if count * ELEMENT[type_code][1] > MAX_STACK_BYTES:
            raise HostError("Stack too large")
        self.name = name
        self.description = ""
        self.type = type_code
        self.sizes = list(sizes)
        n = len(sizes)
        self.labels = list(labels) if labels else ["XYZCT"[i] if i < 5 else "" for i in range(n)]
        self.lengths = [float(s) for s in sizes]
        self.offsets = [0.0] * n
        self.block = None

    def count(self):
        n = 1
        for s in self.sizes:
            n *= s
        return n

    def sample_bytes(self):
        code, size, _, is_complex = ELEMENT[self.type]
        n = self.count()
        if is_complex:
            values = array.array(code, [v for i in range(n) for v in (float(i), -float(i))])
        elif code in "fd":
            values = array.array(code, [float(i) for i in range(n)])
        else:
            bits = 8 * size
            signed = code.islower()
            values = array.array(code, [_wrap(i, bits, signed) for i in range(n)])
        return values.tobytes()

    def share(self):
        if self.block is None:
            data = self.sample_bytes()
            block = shared_memory.SharedMemory(name=str(uuid.uuid4()), create=True, size=max(len(data), 1))
            block.buf[:len(data)] = data
            self.block = block
        return self.block.name

    def samples(self):
        code, size, _, is_complex = ELEMENT[self.type]
        data = bytes(self.block.buf[:self.count() * size]) if self.block else self.sample_bytes()
        return array.array(code, data).tolist()

    def meta_data(self, index):
        _, _, ome_type, _ = ELEMENT[self.type]
        sizes = self.sizes + [1] * (5 - len(self.sizes))
        pixels = {"ID": f"Pixels:{index}", "DimensionOrder": "XYZCT", "Type": ome_type,
                  "SizeX": sizes[0], "SizeY": sizes[1], "SizeZ": sizes[2], "SizeC": sizes[3], "SizeT": sizes[4]}
        return {"ID": f"Image:{index}", "Name": self.name,
                "": {"ome:Description": self.description, "ome:Pixels": pixels}}

    def release(self):
        if self.block is not None:
            self.block.close()
            try:
                self.block.unlink()
            except FileNotFoundError:
                pass
            self.block = None


def _wrap(i, bits, signed):
    i &= (1 << bits) - 1
    if signed and i >= 1 << (bits - 1):
        i -= 1 << bits
    return i


class Configuration:
    def __init__(self, name, stacks, parameters=None):
        self.name = name
        self.stacks = stacks
        self.parameters = parameters if parameters is not None else {"Exposure": 0.1, "Gain": 1}


class Measurement:
    def __init__(self, name):
        self.name = name
        self.parameters = {"Frames": 10, "Comment": ""}
        first = Stack("Channel 1", 0x4, [4, 3, 2])
        second = Stack("Channel 2", 0x40, [4, 3])
        self.stacks = [first, second]
        self.configurations = [Configuration("Overview", [first]), Configuration("Detail", [second])]
        self.active_configuration = self.configurations[0]
        self.state = "idle"
        self.saved = []
        self.updates = 0


def _path_get(tree, path):
    node = tree
    for key in path.split("."):
        if not isinstance(node, dict) or key not in node:
            raise HostError(f"No such parameter: {path}")
        node = node[key]
    return node


def _path_set(tree, path, value):
    keys = path.split(".")
    node = tree
    for key in keys[:-1]:
        if not isinstance(node.get(key), dict):
            node[key] = {}
        node = node[key]
    node[keys[-1]] = value


def _merge(into, values):
    for k, v in values.items():
        if isinstance(v, dict) and isinstance(into.get(k), dict):
            _merge(into[k], v)
        else:
            into[k] = v


class Model:
    """The host's objects. Every object handed out gets an id (the same
    object always the same id); id 0 is the host itself."""

    def __init__(self):
        self.parameters = {"Microscope": {"Objective": "10x", "Laser": {"Power": 0.5, "On": False}},
                           "User": "tester"}
        self.drivers = {"Camera": {"Model": "Fake camera", "Pixels": [512, 512]},
                        "Stage": {"Model": "Fake stage", "Axes": ["X", "Y", "Z"]}}
        self.measurements = [Measurement("Measurement 1")]
        self.active = self.measurements[0]
        self.ids = {}      # id(object) -> object id
        self.objects = {}  # object id -> object
        self.created = 0
        # The first measurement's objects have fixed ids: the measurement 1,
        # its stacks 2 and 3, its configurations 4 and 5.
        first = self.measurements[0]
        for obj in [first] + first.stacks + first.configurations:
            self.id_of(obj)

    def release(self):
        for m in self.measurements:
            for s in m.stacks:
                s.release()
        for o in self.objects.values():
            if isinstance(o, Stack):
                o.release()

    def id_of(self, obj):
        key = id(obj)
        if key not in self.ids:
            self.ids[key] = len(self.objects) + 1
            self.objects[self.ids[key]] = obj
        return self.ids[key]

    def get(self, object_id, kind):
        obj = self.objects.get(object_id) if isinstance(object_id, int) and not isinstance(object_id, bool) else None
        if not isinstance(obj, kind):
            raise HostError(f"Unknown {kind.__name__} id {object_id!r}")
        return obj

    def state(self):
        def stack(s):
            return {"name": s.name, "description": s.description, "type": s.type, "sizes": s.sizes,
                    "labels": s.labels, "lengths": s.lengths, "offsets": s.offsets,
                    "shared": s.block.name if s.block else None}
        return {"parameters": self.parameters,
                "active": self.active.name if self.active else None,
                "measurements": [{"name": m.name, "state": m.state, "parameters": m.parameters,
                                  "saved": m.saved, "updates": m.updates,
                                  "active_configuration": m.active_configuration.name
                                  if m.active_configuration else None,
                                  "configurations": [{"name": c.name, "parameters": c.parameters,
                                                      "stacks": [s.name for s in c.stacks]}
                                                     for c in m.configurations],
                                  "stacks": [stack(s) for s in m.stacks]} for m in self.measurements]}


def _arg(args, i, *kinds):
    if i >= len(args):
        raise HostError("Missing argument")
    v = args[i]
    if not any(isinstance(v, k) and not (isinstance(v, bool) and k is not bool) for k in kinds):
        raise HostError(f"Invalid argument {i + 1}")
    return v


def _named(items, key, what):
    if isinstance(key, bool):
        raise HostError(f"Invalid {what}")
    if isinstance(key, str):
        for item in items:
            if item.name == key:
                return item
        raise HostError(f"No {what} named '{key}'")
    if isinstance(key, float) and key.is_integer():
        key = int(key)
    if isinstance(key, int):
        if 0 <= key < len(items):
            return items[key]
        raise HostError(f"No {what} at index {key}")
    raise HostError(f"Invalid {what}")


def _axis(stack, args):
    d = _arg(args, 0, int)
    if not 0 <= d < len(stack.sizes):
        raise HostError("Invalid axis specified!")
    return d


def _numbers(v, n):
    if not isinstance(v, list) or len(v) != n or not all(isinstance(x, (int, float)) and not isinstance(x, bool)
                                                          for x in v):
        raise HostError("Invalid list")
    return [float(x) for x in v]


class Dispatcher:
    """Answers one request: (method, object id, arguments) -> result, or
    HostError. `fired` collects the callbacks a request triggers."""

    def __init__(self, model, connection):
        self.model = model
        self.connection = connection

    def handle(self, method, params):
        if not isinstance(method, str) or "." not in method:
            raise HostError(f"Unknown method {method!r}")
        if not isinstance(params, list) or not params:
            raise HostError("Invalid params")
        cls, name = method.split(".", 1)
        handler = getattr(self, f"{cls}_{name}", None)
        if handler is None or cls not in ("Korvel", "Measurement", "Configuration", "Stack"):
            raise HostError(f"Unknown method {method}")
        kinds = {"Measurement": Measurement, "Configuration": Configuration, "Stack": Stack}
        if cls == "Korvel":
            if params[0] != 0 or isinstance(params[0], bool):
                raise HostError(f"Unknown Korvel id {params[0]!r}")
            target = self.model
        else:
            target = self.model.get(params[0], kinds[cls])
        return handler(target, params[1:])

    # Korvel
    def Korvel_version(self, m, a): return "Korvel fake host 1.0"
    def Korvel_device_drivers(self, m, a): return m.drivers
    def Korvel_parameter(self, m, a): return _path_get(m.parameters, _arg(a, 0, str))
    def Korvel_set_parameter(self, m, a): _path_set(m.parameters, _arg(a, 0, str), a[1] if len(a) > 1 else None)
    def Korvel_parameters(self, m, a): return m.parameters
    def Korvel_set_parameters(self, m, a): _merge(m.parameters, _arg(a, 0, dict))
    def Korvel_measurement_names(self, m, a): return [x.name for x in m.measurements]

    def Korvel_active_measurement(self, m, a):
        if m.active is None:
            raise HostError("No active measurement")
        return m.id_of(m.active)

    def Korvel_measurement(self, m, a): return m.id_of(_named(m.measurements, _arg(a, 0, str), "measurement"))

    def Korvel_create_measurement(self, m, a):
        m.created += 1
        x = Measurement(f"New measurement {m.created}")
        m.measurements.append(x)
        return m.id_of(x)

    def Korvel_open(self, m, a):
        path = _arg(a, 0, str)
        if not path:
            raise HostError("Cannot open ''")
        x = Measurement(os.path.splitext(os.path.basename(path))[0])
        m.measurements.append(x)
        return m.id_of(x)

    def _measurement_arg(self, m, a):
        x = m.get(_arg(a, 0, int), Measurement)
        if x not in m.measurements:
            raise HostError("Measurement is closed")
        return x

    def Korvel_activate(self, m, a): m.active = self._measurement_arg(m, a)

    def Korvel_start(self, m, a):
        self._measurement_arg(m, a).state = "running"
        if self.connection.host.auto_fire:
            self.connection.host.after_reply.append(lambda: self.connection.host.fire(None, "begin"))
            self.connection.host.after_reply.append(lambda: self.connection.host.fire(None, "end"))

    def Korvel_pause(self, m, a): self._measurement_arg(m, a).state = "paused"
    def Korvel_stop(self, m, a): self._measurement_arg(m, a).state = "stopped"

    def Korvel_close(self, m, a):
        x = self._measurement_arg(m, a)
        m.measurements.remove(x)
        if m.active is x:
            m.active = m.measurements[0] if m.measurements else None

    def Korvel_active_stack(self, m, a):
        if m.active is None or not m.active.stacks:
            raise HostError("No active stack")
        return m.id_of(m.active.stacks[0])

    def _slot(self, a, event, connect):
        slot = _arg(a, 0, int)
        _arg(a, 1, int)
        slots = self.connection.slots[event]
        if connect:
            slots.append(slot) if slot not in slots else None
        elif slot in slots:
            slots.remove(slot)

    def Korvel_connect_begin(self, m, a): self._slot(a, "begin", True)
    def Korvel_disconnect_begin(self, m, a): self._slot(a, "begin", False)
    def Korvel_connect_end(self, m, a): self._slot(a, "end", True)
    def Korvel_disconnect_end(self, m, a): self._slot(a, "end", False)

    # Measurement and Configuration share the parameter and stack methods.
    def Measurement_name(self, x, a): return x.name
    def Measurement_number_of_configurations(self, x, a): return len(x.configurations)
    def Measurement_configuration_names(self, x, a): return [c.name for c in x.configurations]

    def Measurement_active_configuration(self, x, a):
        if x.active_configuration is None:
            raise HostError("No active configuration")
        return self.model.id_of(x.active_configuration)

    def Measurement_configuration(self, x, a):
        return self.model.id_of(_named(x.configurations, _arg(a, 0, str, int), "configuration"))

    def _configuration_arg(self, x, a):
        c = self.model.get(_arg(a, 0, int), Configuration)
        if c not in x.configurations:
            raise HostError("Configuration is not part of this measurement")
        return c

    def Measurement_activate(self, x, a): x.active_configuration = self._configuration_arg(x, a)

    def Measurement_clone(self, x, a):
        c = self._configuration_arg(x, a)
        copy = Configuration(c.name + " copy", list(c.stacks), json.loads(json.dumps(c.parameters)))
        x.configurations.append(copy)
        return self.model.id_of(copy)

    def Measurement_remove(self, x, a):
        c = self._configuration_arg(x, a)
        x.configurations.remove(c)
        if x.active_configuration is c:
            x.active_configuration = x.configurations[0] if x.configurations else None

    def Measurement_parameter(self, x, a): return _path_get(x.parameters, _arg(a, 0, str))
    def Measurement_set_parameter(self, x, a): _path_set(x.parameters, _arg(a, 0, str), a[1] if len(a) > 1 else None)
    def Measurement_parameters(self, x, a): return x.parameters
    def Measurement_set_parameters(self, x, a): _merge(x.parameters, _arg(a, 0, dict))
    def Measurement_number_of_stacks(self, x, a): return len(x.stacks)
    def Measurement_stack_names(self, x, a): return [s.name for s in x.stacks]
    def Measurement_stack(self, x, a): return self.model.id_of(_named(x.stacks, _arg(a, 0, str, int), "stack"))

    def Measurement_create_stack(self, x, a):
        sizes = _arg(a, 1, list)
        s = Stack(f"Stack {len(x.stacks) + 1}", _arg(a, 0, int), sizes)
        x.stacks.append(s)
        return self.model.id_of(s)

    def Measurement_update(self, x, a): x.updates += 1
    def Measurement_save_as(self, x, a): x.saved.append([_arg(a, 0, str), _arg(a, 1, bool)])

    Configuration_name = Measurement_name
    Configuration_parameter = Measurement_parameter
    Configuration_set_parameter = Measurement_set_parameter
    Configuration_parameters = Measurement_parameters
    Configuration_set_parameters = Measurement_set_parameters
    Configuration_number_of_stacks = Measurement_number_of_stacks
    Configuration_stack_names = Measurement_stack_names
    Configuration_stack = Measurement_stack

    # Stack
    def Stack_name(self, s, a): return s.name
    def Stack_set_name(self, s, a): s.name = _arg(a, 0, str)
    def Stack_description(self, s, a): return s.description
    def Stack_set_description(self, s, a): s.description = _arg(a, 0, str)
    def Stack_type(self, s, a): return s.type
    def Stack_number_of_elements(self, s, a): return s.count()
    def Stack_number_of_dimensions(self, s, a): return len(s.sizes)
    def Stack_size(self, s, a): return s.sizes[_axis(s, a)]
    def Stack_sizes(self, s, a): return s.sizes
    def Stack_label(self, s, a): return s.labels[_axis(s, a)]
    def Stack_set_label(self, s, a): s.labels[_axis(s, a)] = _arg(a, 1, str)
    def Stack_labels(self, s, a): return s.labels

    def Stack_set_labels(self, s, a):
        labels = _arg(a, 0, list)
        if len(labels) != len(s.sizes) or not all(isinstance(x, str) for x in labels):
            raise HostError("Invalid labels")
        s.labels = labels

    def Stack_length(self, s, a): return s.lengths[_axis(s, a)]
    def Stack_set_length(self, s, a): s.lengths[_axis(s, a)] = float(_arg(a, 1, int, float))
    def Stack_lengths(self, s, a): return s.lengths
    def Stack_set_lengths(self, s, a): s.lengths = _numbers(_arg(a, 0, list), len(s.sizes))
    def Stack_offset(self, s, a): return s.offsets[_axis(s, a)]
    def Stack_set_offset(self, s, a): s.offsets[_axis(s, a)] = float(_arg(a, 1, int, float))
    def Stack_offsets(self, s, a): return s.offsets
    def Stack_set_offsets(self, s, a): s.offsets = _numbers(_arg(a, 0, list), len(s.sizes))
    def Stack_meta_data(self, s, a): return s.meta_data(self.model.id_of(s))
    def Stack_share(self, s, a): return s.share()


# ---------------------------------------------------------------- serving


class Connection:
    def __init__(self, host, number, sock, peer):
        self.host = host
        self.number = number
        self.sock = sock
        self.peer = peer
        self.framer = Framer()
        self.outbox = []      # [due time, bytes]
        self.reading = True
        self.script = []
        self.slots = {"begin": [], "end": []}
        self.dispatcher = Dispatcher(host.model, self)
        self.closed = False

    def queue(self, data, due=0.0):
        if data:
            self.outbox.append([due, bytes(data)])

    def received(self, data):
        for kind, text in self.framer.feed(data):
            if kind == "garbage":
                self.host.event(event="invalid", conn=self.number, text=text, error="text outside an object")
                continue
            try:
                message = loads(text)
            except ValueError as e:
                self.host.event(event="invalid", conn=self.number, text=text, error=str(e))
                continue
            self.host.event(event="message", conn=self.number, text=text, message=message)
            self.answer(message)

    def answer(self, message):
        if not isinstance(message, dict):
            return
        if "id" not in message:
            if message.get("method") == "erase":
                for slots in self.slots.values():
                    if message.get("params") in slots:
                        slots.remove(message.get("params"))
            return
        request_id = message["id"]
        if self.script:
            text = self.script.pop(0)
            if text is not None:
                self.queue(_text(text).replace(b"$ID", dumps(request_id)))
            return
        if self.host.silent:
            return
        try:
            reply = {"id": request_id, "result": self.dispatcher.handle(message.get("method"), message.get("params"))}
        except HostError as e:
            reply = {"id": request_id, "error": str(e)}
        except Exception as e:  # a fault of the model is still an answer
            reply = {"id": request_id, "error": f"Host failure: {e!r}"}
        self.queue(dumps(reply))
        while self.host.after_reply:
            self.host.after_reply.pop(0)()


class Host:
    def __init__(self, port, ipv4_only, rcvbuf):
        self.selector = selectors.DefaultSelector()
        self.model = Model()
        self.connections = {}
        self.count = 0
        self.silent = False
        self.auto_fire = True
        self.after_reply = []
        self.listeners = []
        self.running = True
        self.stdin_buffer = bytearray()
        self.listen(port, ipv4_only, rcvbuf)

    def listen(self, port, ipv4_only, rcvbuf):
        for attempt in range(20):
            listeners = []
            try:
                first = self._listener(socket.AF_INET, "127.0.0.1", port, rcvbuf)
                listeners.append(first)
                chosen = first.getsockname()[1]
                if not ipv4_only and socket.has_ipv6:
                    try:
                        listeners.append(self._listener(socket.AF_INET6, "::1", chosen, rcvbuf))
                    except OSError as e:
                        if e.errno == errno.EADDRINUSE and port == 0:
                            raise
            except OSError as e:
                for s in listeners:
                    s.close()
                if e.errno == errno.EADDRINUSE and port == 0 and attempt < 19:
                    continue
                raise
            break
        self.port = chosen
        self.listeners = listeners
        for s in listeners:
            self.selector.register(s, selectors.EVENT_READ, ("listener", s))
        self.event(event="listening", port=self.port, addresses=[s.getsockname()[0] for s in listeners])

    @staticmethod
    def _listener(family, address, port, rcvbuf):
        s = socket.socket(family, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        if family == socket.AF_INET6:
            s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        if rcvbuf:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
        s.bind((address, port))
        s.listen(16)
        s.setblocking(False)
        return s

    def event(self, **fields):
        try:
            sys.stdout.buffer.write(dumps(fields, event=True) + b"\n")
            sys.stdout.buffer.flush()
        except BrokenPipeError:
            # Nobody listens any more: end quietly.
            os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
            self.running = False

    def targets(self, command):
        if "conn" in command and command["conn"] is not None:
            c = self.connections.get(command["conn"])
            if c is None:
                raise HostError(f"No connection {command['conn']}")
            return [c]
        return list(self.connections.values())

    def fire(self, command, event):
        for c in self.targets(command or {}):
            for slot in list(c.slots[event]):
                c.queue(dumps({"method": "call", "params": slot}))

    def command(self, line):
        try:
            command = loads(line)
            if not isinstance(command, dict):
                raise HostError("A command is an object")
        except ValueError as e:
            self.event(event="failed", seq=None, error=f"Unreadable command: {e}")
            return
        seq = command.get("seq")
        try:
            extra = self.carry_out(command) or {}
            self.event(event="done", seq=seq, cmd=command.get("cmd"), **extra)
        except (HostError, KeyError, TypeError, ValueError) as e:
            self.event(event="failed", seq=seq, error=f"{type(e).__name__}: {e}")

    def carry_out(self, command):
        cmd = command.get("cmd")
        now = time.monotonic()
        if cmd == "send":
            if "pieces" in command:
                pause = float(command.get("pause", 0.05))
                for c in self.targets(command):
                    for i, piece in enumerate(command["pieces"]):
                        c.queue(_text(piece), now + i * pause)
            else:
                for c in self.targets(command):
                    c.queue(_text(command["text"]))
        elif cmd == "repeat":
            data = _text(command["text"]) * int(command["count"])
            for c in self.targets(command):
                c.queue(data)
        elif cmd == "big":
            size = int(command["size"])
            if command.get("id") is not None:
                head = b'{"id":' + dumps(command["id"]) + b',"result":"'
            else:
                head = b'{"pad":"'
            tail = b'"}'
            if size < len(head) + len(tail):
                raise HostError("size too small")
            data = head + b"a" * (size - len(head) - len(tail)) + tail
            for c in self.targets(command):
                c.queue(data)
        elif cmd == "call":
            for c in self.targets(command):
                c.queue(dumps({"method": "call", "params": command["slot"]}))
        elif cmd == "fire":
            if command["event"] not in ("begin", "end"):
                raise HostError("event is begin or end")
            self.fire(command, command["event"])
        elif cmd == "script":
            for c in self.targets(command):
                c.script.extend(command["replies"])
        elif cmd == "silence":
            self.silent = bool(command.get("on", True))
        elif cmd == "auto_fire":
            self.auto_fire = bool(command.get("on", True))
        elif cmd == "reading":
            for c in self.targets(command):
                c.reading = bool(command.get("on", True))
                self.update(c)
        elif cmd == "drop":
            for c in self.targets(command):
                self.close(c)
        elif cmd == "reset":
            self.model.release()
            self.model = Model()
            for c in self.connections.values():
                c.dispatcher.model = self.model
        elif cmd == "state":
            return {"state": self.model.state()}
        elif cmd == "samples":
            stack = self.model.get(command["stack"], Stack)
            return {"samples": stack.samples(), "shared": stack.block.name if stack.block else None}
        elif cmd == "quit":
            self.running = False
        else:
            raise HostError(f"Unknown command {cmd!r}")
        for c in self.targets({}):
            self.update(c)
        return None

    def update(self, c):
        if c.closed:
            return
        events = (selectors.EVENT_READ if c.reading else 0)
        if c.outbox and c.outbox[0][0] <= time.monotonic():
            events |= selectors.EVENT_WRITE
        if events:
            try:
                self.selector.modify(c.sock, events, ("conn", c))
            except KeyError:
                self.selector.register(c.sock, events, ("conn", c))
        else:
            try:
                self.selector.unregister(c.sock)
            except KeyError:
                pass

    def close(self, c):
        if c.closed:
            return
        c.closed = True
        try:
            self.selector.unregister(c.sock)
        except KeyError:
            pass
        c.sock.close()
        del self.connections[c.number]
        self.event(event="closed", conn=c.number)

    def accept(self, listener):
        try:
            sock, peer = listener.accept()
        except BlockingIOError:
            return
        sock.setblocking(False)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.count += 1
        c = Connection(self, self.count, sock, peer[0])
        self.connections[c.number] = c
        self.event(event="connected", conn=c.number, peer=peer[0])
        self.update(c)

    def serve(self):
        stdin = sys.stdin.buffer.raw
        os.set_blocking(stdin.fileno(), False)
        self.selector.register(stdin, selectors.EVENT_READ, ("stdin", None))
        while self.running:
            due = [c.outbox[0][0] for c in self.connections.values() if c.outbox]
            timeout = max(0.0, min(due) - time.monotonic()) if due else None
            for key, mask in self.selector.select(timeout):
                kind, obj = key.data
                if kind == "listener":
                    self.accept(obj)
                elif kind == "stdin":
                    self.read_stdin(stdin)
                elif kind == "conn" and not obj.closed:
                    if mask & selectors.EVENT_READ:
                        self.read(obj)
                    if mask & selectors.EVENT_WRITE and not obj.closed:
                        self.write(obj)
            for c in list(self.connections.values()):
                self.update(c)
        for c in list(self.connections.values()):
            self.close(c)
        self.model.release()

    def read_stdin(self, stdin):
        data = stdin.read(65536)
        if not data:
            self.running = False
            return
        self.stdin_buffer += data
        while b"\n" in self.stdin_buffer:
            line, _, rest = bytes(self.stdin_buffer).partition(b"\n")
            self.stdin_buffer = bytearray(rest)
            if line.strip():
                self.command(line)

    def read(self, c):
        try:
            data = c.sock.recv(65536)
        except BlockingIOError:
            return
        except OSError:
            data = b""
        if not data:
            self.close(c)
            return
        c.received(data)

    def write(self, c):
        now = time.monotonic()
        while c.outbox and c.outbox[0][0] <= now:
            data = c.outbox[0][1]
            try:
                n = c.sock.send(data)
            except BlockingIOError:
                return
            except OSError:
                self.close(c)
                return
            if n < len(data):
                c.outbox[0][1] = data[n:]
                return
            c.outbox.pop(0)


def main():
    parser = argparse.ArgumentParser(description="A test host for the remote-control client.")
    parser.add_argument("--port", type=int, default=12345)
    parser.add_argument("--ipv4-only", action="store_true")
    parser.add_argument("--rcvbuf", type=int, default=0)
    args = parser.parse_args()
    host = Host(args.port, args.ipv4_only, args.rcvbuf)
    try:
        host.serve()
    finally:
        host.model.release()


# ---------------------------------------------------------------- driving it


class FakeHost:
    """Starts fake_host.py as a child process and drives it: for Python
    tests. Events arrive on a thread of their own; command() waits for its
    "done" and returns it. An awaited event that has not come within
    timeout seconds fails the test: far beyond what a busy machine takes."""

    def __init__(self, port=0, ipv4_only=False, rcvbuf=0, timeout=60.0):
        args = ["/usr/bin/python3", os.path.abspath(__file__), "--port", str(port)]
        if ipv4_only:
            args.append("--ipv4-only")
        if rcvbuf:
            args += ["--rcvbuf", str(rcvbuf)]
        self.timeout = timeout
        # The host is plain Python: the sanitizer runtimes that the tests of
        # the extension preload would only slow its start many times over.
        env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "PYTHONMALLOC")}
        self.process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        self.events = []
        self.changed = threading.Condition()
        self.seq = 0
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        listening = self.wait_for(lambda e: e["event"] == "listening")
        self.port = listening["port"]

    def _read(self):
        for line in self.process.stdout:
            event = loads(line)
            with self.changed:
                self.events.append(event)
                self.changed.notify_all()

    def wait_for(self, predicate, timeout=None):
        """The first event that satisfies predicate; waits for it."""
        deadline = time.monotonic() + (timeout or self.timeout)
        with self.changed:
            while True:
                for e in self.events:
                    if predicate(e):
                        return e
                left = deadline - time.monotonic()
                if left <= 0 or self.process.poll() is not None:
                    raise TimeoutError("fake host: no such event")
                self.changed.wait(left)

    def command(self, cmd, **fields):
        self.seq += 1
        seq = self.seq
        self.process.stdin.write(dumps(dict(fields, cmd=cmd, seq=seq)) + b"\n")
        self.process.stdin.flush()
        e = self.wait_for(lambda e: e.get("seq") == seq and e["event"] in ("done", "failed"))
        if e["event"] == "failed":
            raise RuntimeError(e["error"])
        return e

    def messages(self, conn=None):
        """The messages received so far, parsed: as far as the host's log
        has arrived, which trails its replies (wait_for() a message before
        counting on it)."""
        with self.changed:
            return [e["message"] for e in self.events
                    if e["event"] == "message" and (conn is None or e["conn"] == conn)]

    def close(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.close()
            except OSError:
                pass
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.reader.join(5)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


if __name__ == "__main__":
    main()
