#!/usr/bin/env python3
"""Converts the same PDF to fax pages with `telvane-cli convert` and with Ghostscript's fax
device (tiffg3 at 204 x 196 dpi), each timed as a whole process, with its processor time and its
peak memory, and prints the ratio of the two (ours / Ghostscript's) for each figure.

    bench/documents/pdf_vs_ghostscript.py [BUILD_DIR] [--runs N]

The PDF (text, ruled lines and grey boxes on every page) is made by Ghostscript from a small
PostScript program, at 1, 10 and 50 pages, so that memory growth with the page count shows. Without
Ghostscript there is nothing to compare with and the bench says so and stops. The two programs take
turns, so that on a shared machine both meet the same load; there the processor time (user + system)
is the steadier figure, wall time is what the user waits for on an idle one.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

PAGE_PS = """
/Helvetica findfont 14 scalefont setfont
/page {{
  72 760 moveto (Invoice 4711 - page {n} of {total}) show
  /Times-Roman findfont 11 scalefont setfont
  0 1 40 {{ /i exch def
    72 720 i 14 mul sub moveto
    (Item ) show i 10 string cvs show
    (: fax cover letter text with numbers 1234567890 and a description of the goods.) show
  }} for
  0 1 5 {{ /i exch def 0.5 i mul 0.3 add setlinewidth
    72 140 i 8 mul sub moveto 540 140 i 8 mul sub lineto stroke }} for
  0.3 setgray 72 60 200 40 rectfill 0.7 setgray 300 60 200 40 rectfill 0 setgray
  /Helvetica findfont 14 scalefont setfont
  showpage
}} def
page
"""


def make_pdf(folder, pages):
    ps = os.path.join(folder, f"doc{pages}.ps")
    pdf = os.path.join(folder, f"doc{pages}.pdf")
    with open(ps, "w") as f:
        f.write("%!PS\n")
        for n in range(1, pages + 1):
            f.write(PAGE_PS.format(n=n, total=pages))
    subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                    "-sPAPERSIZE=a4", f"-sOutputFile={pdf}", ps], check=True)
    return pdf


def measure(command):
    """Wall time and processor time in seconds and peak resident memory in MiB of one run of
    `command`."""
    child = """
import resource, subprocess, sys, time
start = time.perf_counter()
done = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
wall = time.perf_counter() - start
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print(done.returncode, wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss)
"""
    out = subprocess.run([sys.executable, "-c", child] + command, capture_output=True, text=True, check=True)
    code, wall, cpu, rss_kib = out.stdout.split()
    if code != "0":
        raise SystemExit(f"bench: {' '.join(command)} failed with exit code {code}")
    return float(wall), float(cpu), int(rss_kib) / 1024


def main():
    parser = argparse.ArgumentParser(description="telvane-cli convert against Ghostscript's fax device")
    parser.add_argument("build", nargs="?", default="build/release")
    parser.add_argument("--runs", type=int, default=5)
    options = parser.parse_args()
    build, runs = options.build, options.runs
    cli = os.path.join(build, "tools", "cli", "telvane-cli")
    if not os.access(cli, os.X_OK):
        raise SystemExit(f"bench: {cli} not found; build first")
    if shutil.which("gs") is None:
        print("bench: Ghostscript (gs) is not installed; nothing to compare with, skipped")
        return
    with tempfile.TemporaryDirectory() as folder:
        print(f"{'pages':>5}  {'program':<26} {'wall s':>8} {'cpu s':>8} {'peak MiB':>9}"
              f"   (medians of {runs}; peak: the largest)")
        for pages in (1, 10, 50):
            pdf = make_pdf(folder, pages)
            commands = {
                "telvane-cli convert --fine": [cli, "convert", pdf, "--fine", "-o", os.path.join(folder, "out.APF")],
                "gs -sDEVICE=tiffg3": ["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=tiffg3",
                                       "-r204x196", f"-sOutputFile={os.path.join(folder, 'out.tif')}", pdf],
            }
            # Alternate the two programs so that both meet the same load on a shared machine.
            results = {name: [] for name in commands}
            for _ in range(runs):
                for name, command in commands.items():
                    results[name].append(measure(command))
            figures = {}
            for name, samples in results.items():
                figures[name] = (statistics.median(s[0] for s in samples), statistics.median(s[1] for s in samples),
                                 max(s[2] for s in samples))
                wall, cpu, peak = figures[name]
                print(f"{pages:>5}  {name:<26} {wall:>8.3f} {cpu:>8.3f} {peak:>9.1f}")
            ours, theirs = figures.values()
            # Each run of ours against the Ghostscript run beside it: a drift in the machine's speed
            # then moves both alike.
            paired = statistics.median(a[0] / b[0] for a, b in zip(*results.values()))
            print(f"{pages:>5}  {'ratio (ours / gs)':<26} {paired:>8.2f} {ours[1] / theirs[1]:>8.2f} "
                  f"{ours[2] / theirs[2]:>9.2f}")

if __name__ == "__main__":
    main()
