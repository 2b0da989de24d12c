#!/usr/bin/env python3
"""Times `telvane-cli convert` as a whole process against a plain libtiff converter
(tiff_fax_convert) on the same pages: the sample letter as a 1-bit and as a 24-bit BMP. The two
programs run in turn, A B A B ..., and each pair gives a ratio of CPU time (user + system) and of
wall time, so that a drifting machine affects both alike. Medians are printed; the targets are
at most 1.0x for the 1-bit page and 1.2x for the 24-bit page (CPU time).

    cli_vs_libtiff.py BUILD_DIR [RUNS]

BUILD_DIR is a configured and built tree (build/release); RUNS defaults to 21."""

import os
import statistics
import subprocess
import sys
import tempfile
import time

TARGETS = {"letter.bmp": 1.0, "letter-colour.bmp": 1.2}


def run(argv):
    """CPU and wall seconds of one run of argv, output discarded."""
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        child = subprocess.Popen(argv, stdout=null, stderr=null)
        _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(argv)}")
    return usage.ru_utime + usage.ru_stime, wall


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 21
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    cli = os.path.join(build, "tools", "cli", "telvane-cli")
    yardstick = os.path.join(build, "bench", "convert", "tiff_fax_convert")
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([sys.executable, os.path.join(top, "resources", "samples", "make_samples.py"), work], check=True,
                       stdout=subprocess.DEVNULL)
        met = True
        for page, target in TARGETS.items():
            ours = [cli, "convert", os.path.join(work, page), "--fine", "-o", os.path.join(work, "out.APF")]
            theirs = [yardstick, os.path.join(work, page), os.path.join(work, "out.tif")]
            run(ours), run(theirs)  # warm the page cache and the loader
            pairs = [(run(ours), run(theirs)) for _ in range(runs)]
            cpu = statistics.median(a[0] / b[0] for a, b in pairs if b[0] > 0)
            wall = statistics.median(a[1] / b[1] for a, b in pairs)
            ms = lambda values: statistics.median(values) * 1000
            print(f"{page:18} telvane-cli {ms([a[0] for a, _ in pairs]):6.1f} ms cpu {ms([a[1] for a, _ in pairs]):6.1f} ms wall | "
                  f"libtiff {ms([b[0] for _, b in pairs]):6.1f} ms cpu {ms([b[1] for _, b in pairs]):6.1f} ms wall | "
                  f"ratio cpu {cpu:.2f} wall {wall:.2f} (target {target:.1f})")
            met = met and cpu <= target
        print("targets met" if met else "targets NOT met")


if __name__ == "__main__":
    main()
