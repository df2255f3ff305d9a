"""Every call of the binding against printersim."""

import os
import subprocess
import sys

import pytest

import wirelane

# DLE EOT 1: the printer answers with one status byte.
STATUS_REQUEST = b"\x10\x04\x01"


def test_open_write_status_and_checked_block(printersim):
    with wirelane.PrinterPort.open(printersim.port_name, "9100", 3000) as port:
        assert not port.closed
        begin = port.begin_checked_block()
        assert isinstance(begin, wirelane.PrinterStatus)
        assert not begin.offline
        port.write(b"\x1b@ignored\nPYTHON LINE\n", offset=9)
        end = port.end_checked_block()
        assert not end.offline, end
    assert port.closed
    assert "PYTHON LINE" in printersim.printed()


def test_read_gets_the_printers_answer(printersim):
    with wirelane.open(printersim.port_name, "9100", 3000) as port:
        printersim.wait_for_host()
        port.write(STATUS_REQUEST)
        answer = port.read(1)
        assert len(answer) == 1
        buffer = bytearray(4)
        port.write(STATUS_REQUEST)
        assert port.readinto(buffer, offset=2, length=1) == 1
        assert buffer[:2] == b"\0\0" and buffer[3] == 0


def test_status_and_online_follow_the_printer(status_printersim):
    printersim = status_printersim
    # Its status service answers every request anew (settings 9101).
    with wirelane.open(printersim.port_name, "9101", 3000) as port:
        status = port.status()
        assert not status.cover_open and not status.offline
        assert port.is_online()
        assert 0 < status.raw_length == len(status.raw) <= 64
        printersim.command("set cover on")
        status = port.status()
        assert status.cover_open and status.offline, status
        assert not port.is_online()
        printersim.command("set cover off")
        printersim.command("set paper-end on")
        assert port.status().receipt_paper_empty


def test_reset_on_a_network_port_fails_with_the_librarys_answer(printersim):
    with wirelane.open(printersim.port_name, "9100", 3000) as port:
        with pytest.raises(wirelane.WirelaneError) as failure:
            port.reset()
        assert not isinstance(failure.value, wirelane.WirelaneUsageError)
        assert "reset of " + printersim.port_name in str(failure.value)


def test_a_failed_open_carries_the_last_error_and_its_text():
    # No printer listens on this address of the block: the connect runs out.
    address = "TCP:%s.250" % os.environ["WIRELANE_SIM_NET"]
    with pytest.raises(wirelane.WirelaneError) as failure:
        wirelane.open(address, "9100", 200)
    assert failure.value.last_error != 0
    assert failure.value.error_text
    assert str(failure.value.last_error) in str(failure.value)


def test_a_port_held_by_a_second_process_raises_port_in_use(printersim):
    holder = subprocess.Popen(
        [sys.executable, "-c", "import sys, wirelane\n"
         "with wirelane.open(sys.argv[1], '9100', 3000):\n"
         "    print('held', flush=True)\n"
         "    sys.stdin.readline()\n"
         "print('closed', flush=True)\n", printersim.port_name],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        assert holder.stdout.readline().strip() == "held"
        with pytest.raises(wirelane.PortInUseError) as busy:
            wirelane.open(printersim.port_name, "9100", 200)
        assert busy.value.last_error == 183
        assert busy.value.error_text
        holder.stdin.write("\n")
        holder.stdin.flush()
        assert holder.stdout.readline().strip() == "closed"
        assert holder.wait(timeout=30) == 0
    finally:
        if holder.poll() is None:
            holder.kill()
            holder.wait()
    # Given back by the other process: the port opens here now.
    with wirelane.open(printersim.port_name, "9100", 3000) as port:
        assert port.is_online()


def test_leaving_the_with_block_closes_the_port(printersim):
    with wirelane.open(printersim.port_name, "9100", 3000) as port:
        pass
    assert port.closed
    port.close()  # a second close does nothing
    for call in (port.status, port.is_online, port.begin_checked_block, port.end_checked_block, port.reset,
                 lambda: port.write(b"x"), lambda: port.read(1)):
        with pytest.raises(wirelane.WirelaneUsageError, match="is closed"):
            call()
    # The lock went with the close: a second process gets the port within a
    # wait shorter than the connect's own bound.
    child = subprocess.run([sys.executable, "-c", "import sys, wirelane\n"
                            "wirelane.open(sys.argv[1], '9100', 1000).close()\n", printersim.port_name],
                           capture_output=True, text=True, timeout=60)
    assert child.returncode == 0, child.stderr
