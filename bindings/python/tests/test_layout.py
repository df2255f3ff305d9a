"""The binding's records against the C header, byte for byte."""

import ctypes
import dataclasses

import wirelane
from wirelane import _native


def declared(record):
    fields = []
    for name, c_type in record._fields_:
        fields.append((name, getattr(record, name).offset, ctypes.sizeof(c_type)))
    return ctypes.sizeof(record), fields


def test_every_record_has_the_c_headers_size_and_every_field_its_name_offset_and_size(record_layout):
    for name, (c_size, c_fields) in sorted(record_layout.items()):
        size, fields = declared(getattr(_native, name))
        assert size == c_size, "%s: %d bytes here, %d in C" % (name, size, c_size)
        for index, (field, c_field) in enumerate(zip(fields, c_fields)):
            assert field == c_field, "%s, field %d: (name, offset, size) %s here, %s in C" % (name, index, field, c_field)
        assert len(fields) == len(c_fields), "%s: %d fields here, %d in C" % (name, len(fields), len(c_fields))


def test_the_status_has_every_field_of_the_version_2_record(record_layout):
    names = [field.name for field in dataclasses.fields(wirelane.PrinterStatus)]
    expected = [wirelane.snake_case(name) for name, _, _ in record_layout["ParsedStatusV2"][1]]
    assert set(names) ^ set(expected) == set(), "fields here or in C only"
    assert names == expected


def test_the_field_names_in_snake_case():
    assert wirelane.snake_case("coverOpen") == "cover_open"
    assert wirelane.snake_case("slipTOF") == "slip_tof"
    assert wirelane.snake_case("receiptPaperNearEmptyInner") == "receipt_paper_near_empty_inner"
