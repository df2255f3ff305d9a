"""What the suite runs against, from the environment the build sets
(bindings/CMakeLists.txt): the library ($WIRELANE_LIBRARY), printersim, the
records' layout as the C compiler made it, and a loopback block of its own."""

import itertools
import os
import queue
import subprocess
import threading
import time

import pytest


def required(variable):
    value = os.environ.get(variable)
    if not value:
        pytest.fail("%s is not set: run the suite through ctest (python_tests)" % variable)
    return value


_hosts = itertools.count(1)


class Printersim:
    """printersim with one network printer on an address of the suite's block,
    driven through its standard input."""

    def __init__(self, mode="inband"):
        self.address = "%s.%d" % (required("WIRELANE_SIM_NET"), next(_hosts))
        self.port_name = "TCP:" + self.address
        self.lines = []
        self._answers = queue.Queue()
        self._process = subprocess.Popen(
            [required("WIRELANE_PRINTERSIM"), "--net", "%s,mode=%s" % (self.address, mode)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, bufsize=1)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self._answer("printersim: ready", "start")

    def _read(self):
        for line in self._process.stdout:
            line = line.rstrip("\n")
            self.lines.append(line)
            if line in ("printersim: ready", "printersim: ok") or line.startswith("printersim: error"):
                self._answers.put(line)
        self._answers.put(None)

    def _answer(self, expected, what):
        try:
            answer = self._answers.get(timeout=30)
        except queue.Empty:
            answer = "nothing within 30 s"
        if answer != expected:
            raise AssertionError("printersim on %s, %s: %s\n%s" % (self.address, what, answer, self.output()))

    def command(self, line):
        """Runs a command; fails unless printersim answers ok."""
        self._process.stdin.write(line + "\n")
        self._process.stdin.flush()
        self._answer("printersim: ok", line)

    def printed(self):
        """The printed lines without their padding, once everything queued has been printed."""
        self.command("wait-idle 20000")
        prefix = "p1|"
        return [line[len(prefix):].strip() for line in list(self.lines) if line.startswith(prefix)]

    def wait_for_host(self):
        """Waits until printersim has taken the host's connection."""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            before = len(self.lines)
            self.command("status")
            if any(" connected=yes" in line for line in self.lines[before:]):
                return
            time.sleep(0.01)
        raise AssertionError("printersim on %s saw no host\n%s" % (self.address, self.output()))

    def output(self):
        return "\n".join(self.lines)

    def close(self):
        self._process.terminate()
        try:
            self._process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()
        self._process.stdin.close()
        self._reader.join(timeout=5)


@pytest.fixture
def printersim():
    printer = Printersim()
    try:
        yield printer
    finally:
        printer.close()


@pytest.fixture
def status_printersim():
    """A printer with a status service (settings "9101")."""
    printer = Printersim(mode="status")
    try:
        yield printer
    finally:
        printer.close()


@pytest.fixture(scope="session")
def record_layout():
    """{record: (size, [(field, offset, size), ...])} as the C compiler laid the records out."""
    records = {}
    with open(required("WIRELANE_RECORD_LAYOUT"), encoding="ascii") as layout:
        for line in layout:
            words = line.split()
            if words[0] == "record":
                records[words[1]] = (int(words[2]), [])
            elif words[0] == "field":
                records[words[1]][1].append((words[2], int(words[3]), int(words[4])))
    assert set(records) == {"ParsedStatusV0", "ParsedStatusV1", "ParsedStatusV2"}
    return records
