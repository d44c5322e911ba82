"""queens.read_monthly and queens.write_monthly: the program's files read
and written through its record I/O, and its words for what fails."""

import shutil
import subprocess

import numpy as np
import pytest

import queens
from conftest import BITS, bits, table

pytest.importorskip("xarray")

EXAMPLE = ("grid.coord", "grid.monthly", "(i5,12f7.2)", 1981, 1983)


@pytest.fixture
def example(source_dir, tmp_path):
    for name in EXAMPLE[:2]:
        shutil.copy(source_dir / "examples" / name, tmp_path / name)
    return tmp_path


def test_the_example_reads_and_writes_back_byte_for_byte(example):
    da = queens.read_monthly(example / "grid.coord", example / "grid.monthly", *EXAMPLE[2:])
    assert da.dims == ("point", "time") and da.shape == (91, 36) and da.dtype == np.float32
    assert da.header.values[0] == "    1   10.25   45.25  monthly mean temperature, deg C"
    assert (da.lon.values[0], da.lat.values[0]) == (np.float32(10.25), np.float32(45.25))
    assert list(da.year.values[[0, 12, 35]]) == [1981, 1982, 1983] and da.month.values[13] == 2
    assert str(da.time.values[13])[:10] == "1982-02-01"
    assert np.array_equal(da.values[0, :4], np.float32([-10.0, -10.0, -10.0, 15.29]))
    queens.write_monthly(da, example / "again.coord", example / "again.monthly", EXAMPLE[2])
    for old, new in (("grid.coord", "again.coord"), ("grid.monthly", "again.monthly")):
        assert (example / new).read_bytes() == (example / old).read_bytes()


def test_every_bit_pattern_goes_through_hex_records(tmp_path):
    rng = np.random.default_rng(5)
    patterns = rng.integers(0, 2**32, size=(7, 24), dtype=np.uint64).astype(np.uint32)
    patterns[0, :6] = [0x7FC00000, 0xFF800000, 0x80000000, 0x00000001, 0x7F7FFFFF, 0xFFFFFFFF]
    values = patterns.view(np.float32)
    lon = rng.normal(0, 100, 7).astype(np.float32)
    lat = np.float32([1e-30, -0.0, 3.4e38, 0.1, 1 / 3, -7, 12345.678])
    queens.write_monthly(table(values, lon, lat), tmp_path / "c", tmp_path / "m", BITS)
    back = queens.read_monthly(tmp_path / "c", tmp_path / "m", BITS, 1981, 1982)
    assert np.array_equal(bits(back.values), patterns)
    assert np.array_equal(bits(back.lon.values), bits(lon)) and np.array_equal(bits(back.lat.values), bits(lat))
    assert back.header.values[1] == "    2" + f"{lon[1]:8.2f}" + "   -0.00"


def test_a_header_that_is_not_utf8_goes_back_as_it_was(example):
    monthly = example / "grid.monthly"
    text = monthly.read_bytes().replace(b"deg C", b"\xb0C  ", 1)
    monthly.write_bytes(text)
    da = queens.read_monthly(example / "grid.coord", monthly, *EXAMPLE[2:])
    queens.write_monthly(da, example / "c2", example / "m2", EXAMPLE[2])
    assert (example / "m2").read_bytes() == text


def program_says(program, folder, args):
    """The program's one diagnostic line for a batch run on the example's files."""
    run = subprocess.run(
        [program, "--coords", "grid.coord", "--data", "grid.monthly", "--first-year", str(args[0]),
         "--last-year", str(args[1]), "--format", args[2], "--output", "out", "--weighting", "1", "--quiet"],
        cwd=folder, capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL,
    )  # fmt: skip
    lines = [line.removeprefix("queens: ") for line in run.stderr.splitlines() if line.startswith("queens: ")]
    return run.returncode, lines


# what is done to the example's monthly data file, the span read
DAMAGE = [
    ("a bad field", lambda t: t.replace(b"  15.29", b"  1x.29", 1), (1981, 1983)),
    ("a short block", lambda t: t[: t.index(b"\n    2 ")] + b"\n    2   10.75   45.25 cut\n", (1981, 1983)),
    ("a missing block", lambda t: t[: t.index(b"    2 ")], (1981, 1983)),
    ("a short file", lambda t: t, (1981, 1984)),
]


@pytest.mark.parametrize("what,damage,span", DAMAGE, ids=[d[0] for d in DAMAGE])
def test_a_damaged_file_fails_with_the_programs_words(program, example, what, damage, span):
    monthly = example / "grid.monthly"
    monthly.write_bytes(damage(monthly.read_bytes()))
    status, said = program_says(program, example, (*span, EXAMPLE[2]))
    assert status == 255 and said
    with pytest.raises(OSError) as caught:
        queens.read_monthly(example / "grid.coord", monthly, EXAMPLE[2], *span)
    assert str(caught.value).replace(str(example) + "/", "") == said[-1]


def test_a_year_field_that_names_another_year_is_warned_of(program, example):
    _, said = program_says(program, example, (1951, 1953, EXAMPLE[2]))
    with pytest.warns(RuntimeWarning) as caught:
        queens.read_monthly(example / "grid.coord", example / "grid.monthly", EXAMPLE[2], 1951, 1953)
    assert str(caught[0].message).replace(str(example) + "/", "") == said[0] + " (273 such records in all)"


def test_files_that_do_not_open(example):
    with pytest.raises(FileNotFoundError) as caught:
        queens.read_monthly(example / "nothing", example / "grid.monthly", *EXAMPLE[2:])
    assert str(caught.value) == f"[Errno 2] cannot open '{example}/nothing': No such file or directory"
    assert caught.value.errno == 2
    with pytest.raises(FileNotFoundError, match=r"cannot open '.*/gr\\xffid': No such file"):
        queens.read_monthly(bytes(example) + b"/gr\xffid", example / "grid.monthly", *EXAMPLE[2:])
    da = queens.read_monthly(example / "grid.coord", example / "grid.monthly", *EXAMPLE[2:])
    with pytest.raises(FileNotFoundError):
        queens.write_monthly(da, example / "no" / "c", example / "m", EXAMPLE[2])
    # A failure leaves nothing open: the next call reads as usual.
    assert queens.read_monthly(example / "grid.coord", example / "grid.monthly", *EXAMPLE[2:]).identical(da)


def test_arguments_it_refuses(program, example):
    _, said = program_says(program, example, (1981, 1983, "(i5,12f7)"))
    names = (example / "grid.coord", example / "grid.monthly")
    with pytest.raises(ValueError) as caught:
        queens.read_monthly(*names, "(i5,12f7)", 1981, 1983)
    assert str(caught.value) == "format: " + said[0].removeprefix("--format: ").removesuffix(" (try queens --help)")
    with pytest.raises(ValueError, match="last_year: 1980 is before first_year, 1981"):
        queens.read_monthly(*names, EXAMPLE[2], 1981, 1980)
    with pytest.raises(ValueError, match="first_year: '4294967296' is not a 32-bit integer"):
        queens.read_monthly(*names, EXAMPLE[2], 2**32, 2**32)
    with pytest.raises(TypeError, match="coords: a file name is needed"):
        queens.read_monthly(None, names[1], EXAMPLE[2], 1981, 1983)


def test_what_write_monthly_needs(example):
    da = queens.read_monthly(example / "grid.coord", example / "grid.monthly", *EXAMPLE[2:])
    out = (example / "c", example / "m")
    with pytest.raises(ValueError, match=r"da: dims \(point, time\) needed"):
        queens.write_monthly(da.rename(point="station"), *out, EXAMPLE[2])
    with pytest.raises(ValueError, match="da: 30 months are not whole years"):
        queens.write_monthly(da.isel(time=slice(0, 30)), *out, EXAMPLE[2])
    with pytest.raises(ValueError, match="da: no year or time coordinate gives the first year"):
        queens.write_monthly(da.drop_vars(["year", "time"]), *out, EXAMPLE[2])
    with pytest.raises(ValueError, match=r"da: the coordinate lat\(point\) is needed"):
        queens.write_monthly(da.drop_vars("lat"), *out, EXAMPLE[2])
    # Without header lines and years, they are made from the coordinates and the times.
    queens.write_monthly(da.drop_vars(["header", "year"]).transpose("time", "point"), *out, EXAMPLE[2])
    lines = out[1].read_text().splitlines()
    assert lines[0] == "    1   10.25   45.25" and lines[1].startswith(" 1981 -10.00")
    assert lines[4] == "    2   10.75   45.25"


def test_the_two_files_are_two(example):
    """A data file that is the coordinate file, under any name, would leave
    only the monthly data: refused before either is written."""
    da = queens.read_monthly(example / "grid.coord", example / "grid.monthly", *EXAMPLE[2:])
    (example / "link").symlink_to(example / "grid.coord")
    before = (example / "grid.coord").read_bytes()
    for coords, data in ((example / "new", example / "new"), (example / "grid.coord", example / "link")):
        with pytest.raises(ValueError, match=f"data: '{data}' is the coordinate file '{coords}'"):
            queens.write_monthly(da, coords, data, EXAMPLE[2])
    assert not (example / "new").exists() and (example / "grid.coord").read_bytes() == before
