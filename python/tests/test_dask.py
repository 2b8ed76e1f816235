"""plenq.dask.convert_tree on Dask's local scheduler, on LocalCluster (with workers killed
outright) and on `dask scheduler` and `dask worker` processes: the outputs and records of the
tool's batch over the same tree."""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from test_files import (BAD, GOOD, TOOL, leftovers, sample_tree, tool_report, tree,
                        without_seconds, write)

try:
    import dask
    import distributed
except ImportError:  # Dask is optional
    distributed = None
else:
    import plenq.dask

HERE = os.path.dirname(os.path.abspath(__file__))


def cluster_environment():
    """Worker processes import plenq as this process does, and the fault plugin from here."""
    paths = [HERE] + [p for p in sys.path if os.path.isdir(os.path.join(p, "plenq"))]
    old = os.environ.get("PYTHONPATH")
    return os.pathsep.join(paths + ([old] if old else []))


def archive(root, count):
    """`count` documents in a few folders, one of them failing."""
    src = pathlib.Path(root) / "src"
    for i in range(count):
        data = BAD if i == 7 else GOOD * (1 + i % 4)
        write(src / f"{i % 3}" / f"{i:03}.rtf", data)
    return src


@unittest.skipUnless(distributed, "Dask (python3-dask, python3-distributed) is not installed")
@unittest.skipUnless(TOOL, "PLENQ_CLI does not name the tool")
class OnDask(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.scratch.name)
        self.environment = dict(os.environ, PYTHONPATH=cluster_environment())
        self.saved = os.environ.get("PYTHONPATH")
        os.environ["PYTHONPATH"] = self.environment["PYTHONPATH"]

    def tearDown(self):
        if self.saved is None:
            os.environ.pop("PYTHONPATH", None)
        else:
            os.environ["PYTHONPATH"] = self.saved
        self.scratch.cleanup()

    def assert_as_the_tool(self, src, out, records, dropped=()):
        """The records and outputs of the tool's batch, less the inputs in `dropped`."""
        tool_out = self.root / f"tool-{out.name}"
        expected = tool_report("html", "-r", "--out-dir", tool_out, src)
        for record in expected:
            record["output"] = record["output"] and record["output"].replace(
                str(tool_out), str(out))
        kept = [(r, e) for r, e in zip(records, expected)
                if pathlib.Path(e["input"]).name not in dropped]
        self.assertEqual(len(records), len(expected))
        self.assertEqual(without_seconds([r for r, _ in kept]), without_seconds([e for _, e in kept]))
        expected_tree = {k: v for k, v in tree(tool_out).items()
                         if pathlib.Path(k).with_suffix(".rtf").name not in dropped}
        self.assertEqual(tree(out), expected_tree)
        self.assertEqual(leftovers(out), [])

    def test_local_scheduler_and_local_cluster(self):
        src = sample_tree(self.root)
        out = self.root / "local"
        records = plenq.dask.convert_tree(src, out, files_per_task=2)
        self.assert_as_the_tool(src, out, records)
        with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                      dashboard_address=None) as cluster, \
                distributed.Client(cluster) as client:
            out = self.root / "cluster"
            records = plenq.dask.convert_tree(src, out, client=client, files_per_task=1)
            self.assert_as_the_tool(src, out, records)
            self.assertTrue(all(r["worker"].startswith("tcp://") for r in records))
            # A rerun resumes: what exists is skipped, the failed document fails again.
            again = plenq.dask.convert_tree(src, out, files_per_task=3)  # the current client
            self.assertEqual([r["status"] for r in again],
                             ["failed" if r["status"] == "failed" else "skipped" for r in records])

    def test_workers_killed_in_the_middle_of_the_run(self):
        from dask_faults import KillWorkers

        src = archive(self.root, 40)
        poisoned = archive(self.root / "second", 12)
        write(poisoned / "1" / "poison.rtf", GOOD)
        marker = self.root / "killed"
        settings = {
            # A task is given up after its worker died twice, and each worker runs one task at
            # a time, so that a death counts against that task alone.
            "distributed.scheduler.allowed-failures": 1,
            "distributed.scheduler.worker-saturation": 1.0,
        }
        with dask.config.set(settings), \
                distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True,
                                         dashboard_address=None) as cluster, \
                distributed.Client(cluster) as client:
            client.wait_for_workers(3)
            client.register_worker_plugin(KillWorkers(str(marker), "013.rtf", "poison.rtf"))
            out = self.root / "out"
            records = plenq.dask.convert_tree(src, out, client=client, files_per_task=4)
            # Every input has one record, in order, and the outputs are whole.
            self.assert_as_the_tool(src, out, records)
            # The worker killed had the input in flight; another worker converted it, and
            # the two that lived did work.
            killed = marker.read_text()
            once = [r for r in records if r["input"].endswith("013.rtf")][0]
            self.assertEqual(once["status"], "converted")
            self.assertNotEqual(once["worker"], killed)
            self.assertGreaterEqual(len({r["worker"] for r in records}), 2)

            # An input that kills its worker every time fails, after it was tried with its
            # batch and alone; the others of its batch are converted.
            out = self.root / "second-out"
            records = plenq.dask.convert_tree(poisoned, out, client=client, files_per_task=4)
            self.assert_as_the_tool(poisoned, out, records, dropped={"poison.rtf"})
            lost = [r for r in records if r["input"].endswith("poison.rtf")][0]
            self.assertEqual((lost["status"], lost["error"]),
                             ("failed", {"number": None,
                                         "description": "the worker converting it ended 2 times"}))

    @unittest.skipUnless(shutil.which("dask"), "the dask command is not installed")
    def test_scheduler_and_workers_as_separate_processes(self):
        src = archive(self.root, 24)
        scheduler_file = self.root / "scheduler.json"
        common = ["--no-dashboard", "--host", "127.0.0.1"]
        processes = [subprocess.Popen(
            ["dask", "scheduler", "--scheduler-file", scheduler_file, "--port", "0", *common],
            env=self.environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
        try:
            for _ in range(2):
                processes.append(subprocess.Popen(
                    ["dask", "worker", "--scheduler-file", scheduler_file, "--nthreads", "1",
                     *common], env=self.environment, stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL))
            # The scheduler writes its address into the file once it listens.
            deadline = time.monotonic() + 120
            while not scheduler_file.exists() and time.monotonic() < deadline:
                time.sleep(0.05)
            with distributed.Client(scheduler_file=str(scheduler_file), timeout=120) as client:
                client.wait_for_workers(2, timeout=120)
                out = self.root / "out"
                records = plenq.dask.convert_tree(src, out, client=client, files_per_task=3)
                self.assert_as_the_tool(src, out, records)
                workers = {r["worker"] for r in records}
                self.assertLessEqual(workers, set(client.scheduler_info()["workers"]))
        finally:
            for process in reversed(processes):
                process.terminate()
            for process in processes:
                process.wait(timeout=60)


if __name__ == "__main__":
    unittest.main()
