"""The example script draws its picture of the bundled example."""

import os
import subprocess
import sys

import pytest

pytest.importorskip("matplotlib")


def test_plot_smoothing_writes_a_png(source_dir, tmp_path):
    output = tmp_path / "plot.png"
    run = subprocess.run(
        [sys.executable, str(source_dir / "examples/plot_smoothing.py"), "--output", str(output)],
        capture_output=True, text=True, timeout=120, env=dict(os.environ, MPLBACKEND="Agg"),
    )  # fmt: skip
    assert run.returncode == 0, run.stderr
    assert output.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert output.stat().st_size > 10000
