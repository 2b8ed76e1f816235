"""Faults for the Dask tests, on the workers: a plugin that kills its worker outright."""
import os
import signal

from distributed import WorkerPlugin


class KillWorkers(WorkerPlugin):
    """Wraps plenq's conversion of one job on each worker so that the worker process is killed
    with SIGKILL when it reaches the input named `once`, the first time any worker does (it
    names itself in the file `marker` and leaves a temporary file behind, as a write cut short
    does), and every time it reaches the input named `always`."""

    name = "plenq-kill-workers"

    def __init__(self, marker, once, always):
        self.marker = marker
        self.once = once
        self.always = always

    def setup(self, worker):
        from plenq import _plenq

        convert = _plenq.run_job
        plugin = self

        def run_job(source, target, *args):
            name = os.fsdecode(os.path.basename(source))
            if name == plugin.always:
                os.kill(os.getpid(), signal.SIGKILL)
            if name == plugin.once:
                try:
                    fd = os.open(plugin.marker, os.O_CREAT | os.O_EXCL | os.O_WRONLY)
                except FileExistsError:
                    pass
                else:
                    os.write(fd, worker.address.encode())
                    os.close(fd)
                    folder = os.path.dirname(target)
                    os.makedirs(folder, exist_ok=True)
                    temporary = f".plenq-zorvik-{_plenq.host_name}-{os.getpid()}-0.tmp"
                    with open(os.path.join(folder, os.fsencode(temporary)), "wb") as f:
                        f.write(b"<b>half")
                    os.kill(os.getpid(), signal.SIGKILL)
            return convert(source, target, *args)

        _plenq.run_job = run_job
