"""Throughput of plenq.dask.convert_tree on a LocalCluster of WORKERS processes against the
tool's `plenq-zorvik html -r -j WORKERS` over the same tree, and the memory of each worker
over the runs.

    /usr/bin/python3 bench/dask_bench.py [--corpus DIR] [--files N] [--workers N] [--runs N]

The tree is the corpus (default ../shared/corpus) copied into numbered folders until it holds
about N files (default 5000). Each run writes into a fresh output folder; the two sides take
turns, and the figures are medians. The tool is build/cli/plenq-zorvik (PLENQ_TOOL to change),
the package build/python (PYTHONPATH to change). Needs python3-dask, python3-distributed.
"""
import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, os.environ.get("PLENQ_PYTHON_DIR", str(ROOT / "build" / "python")))

import distributed  # noqa: E402
import psutil  # noqa: E402

import plenq.dask  # noqa: E402


def make_tree(corpus, files, work):
    documents = sorted(p for p in corpus.rglob("*") if p.is_file() and p.suffix.lower() == ".rtf")
    if not documents:
        sys.exit(f"dask_bench: no RTF files in {corpus}")
    src = work / "src"
    copies = max(1, round(files / len(documents)))
    for copy in range(copies):
        for document in documents:
            target = src / f"copy-{copy:03}" / document.relative_to(corpus)
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(document, target)
    count = copies * len(documents)
    size = sum(p.stat().st_size for p in src.rglob("*.rtf"))
    return src, count, size


def rss():
    return psutil.Process().memory_info().rss


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--corpus", default=str(ROOT.parent / "shared" / "corpus"))
    parser.add_argument("--files", type=int, default=5000)
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--files-per-task", type=int, default=64)
    args = parser.parse_args()
    tool = os.environ.get("PLENQ_TOOL", str(ROOT / "build" / "cli" / "plenq-zorvik"))
    work = pathlib.Path(tempfile.mkdtemp(prefix="plenq-dask-bench."))
    os.environ["PYTHONPATH"] = os.pathsep.join(
        [os.path.dirname(os.path.dirname(plenq.__file__))] +
        [p for p in [os.environ.get("PYTHONPATH")] if p])
    try:
        src, count, size = make_tree(pathlib.Path(args.corpus), args.files, work)
        print(f"== {count} files, {size / 1048576:.1f} MB; {args.workers} workers against "
              f"-j {args.workers}; median of {args.runs} runs, {os.cpu_count()} cores")
        tool_times, dask_times, tool_peaks = [], [], []
        memory = {}  # worker -> RSS after each run
        with distributed.LocalCluster(n_workers=args.workers, threads_per_worker=1,
                                      processes=True, dashboard_address=None) as cluster, \
                distributed.Client(cluster) as client:
            client.wait_for_workers(args.workers)
            for name, value in client.run(rss).items():
                memory[name] = [value]
            for run in range(args.runs):
                out = work / f"tool-{run}"
                start = time.perf_counter()
                done = subprocess.run(["/usr/bin/time", "-f", "%M", tool, "html", "-q",
                                       "--no-warn", "-r", "-j", str(args.workers),
                                       "--out-dir", out, src],
                                      capture_output=True, text=True)
                tool_times.append(time.perf_counter() - start)
                tool_peaks.append(int(done.stderr.strip().splitlines()[-1]) * 1024)
                shutil.rmtree(out)

                out = work / f"dask-{run}"
                start = time.perf_counter()
                records = plenq.dask.convert_tree(src, out, client=client,
                                                  files_per_task=args.files_per_task)
                dask_times.append(time.perf_counter() - start)
                assert len(records) == count
                for name, value in client.run(rss).items():
                    memory.setdefault(name, []).append(value)
                shutil.rmtree(out)
        tool_s, dask_s = statistics.median(tool_times), statistics.median(dask_times)
        print(f"{'command':<44} | {'seconds':>8} | {'files/s':>8} | {'MB/s':>6} | vs tool")
        for label, seconds in [(f"plenq-zorvik html -r -j {args.workers}", tool_s),
                               (f"plenq.dask.convert_tree, LocalCluster({args.workers})",
                                dask_s)]:
            print(f"{label:<44} | {seconds:8.3f} | {count / seconds:8.0f} | "
                  f"{size / 1048576 / seconds:6.1f} | {tool_s / seconds:6.2f}x")
        print(f"\ntool peak RSS: {statistics.median(tool_peaks) / 1048576:.1f} MB (median)")
        print("worker RSS in MB: before the first run, then after each run")
        for name, values in sorted(memory.items()):
            shown = " ".join(f"{v / 1048576:6.1f}" for v in values)
            growth = (values[-1] - values[1]) / 1048576 if len(values) > 2 else 0.0
            print(f"  {name:<24} {shown}   (last - after first: {growth:+.1f} MB)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
