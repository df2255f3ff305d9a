"""Bad input from the caller: the binding's own exception, no call into the library."""

import pytest

import wirelane


@pytest.mark.parametrize("name, settings, timeout", [
    (None, "", 100),
    ("TCP:127.0.0.2", None, 100),
    ("X" * 101, "", 100),
    ("TCP:127.0.0.2", "9" * 101, 100),
    ("TCP:127.0.0.2\0COM1", "", 100),
    ("TCP:127.0.0.2", "", -1),
    ("TCP:127.0.0.2", "", 2 ** 32),
    ("TCP:127.0.0.2", "", 1.5),
    (b"TCP:127.0.0.2", "", 100),
])
def test_open_refuses_bad_arguments(name, settings, timeout):
    with pytest.raises(wirelane.WirelaneUsageError) as refused:
        wirelane.open(name, settings, timeout)
    assert refused.value.last_error == 0
    assert isinstance(refused.value, ValueError)


def test_slices_outside_the_buffer_are_refused(printersim):
    with wirelane.open(printersim.port_name, "9100", 3000) as port:
        for offset, length in ((-1, 1), (0, 5), (4, 1), (5, 0), (2, -1)):
            with pytest.raises(wirelane.WirelaneUsageError, match="do not lie inside"):
                port.write(b"abcd", offset, length)
            with pytest.raises(wirelane.WirelaneUsageError, match="do not lie inside"):
                port.readinto(bytearray(4), offset, length)
        with pytest.raises(wirelane.WirelaneUsageError, match="read-only"):
            port.readinto(b"abcd")
        with pytest.raises(wirelane.WirelaneUsageError, match="bytes-like"):
            port.write("text")
        with pytest.raises(wirelane.WirelaneUsageError):
            port.read(-1)
        # Nothing of the refused writes reached the printer.
        assert not port.begin_checked_block().offline
        port.write(b"AFTER\n")
        assert not port.end_checked_block().offline
    assert [line for line in printersim.printed() if line] == ["AFTER"]
