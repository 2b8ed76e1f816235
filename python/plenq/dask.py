"""Conversion of a folder tree on Dask: ``plenq.dask.convert_tree``.

Importable only where Dask is installed (Debian: python3-dask, and python3-distributed for a
cluster); plenq itself does not need it. The inputs are listed where convert_tree is called,
in batches of files that the workers convert with what plenq.convert_file does, and the
result is the records of the tool's --report, one for each input, in the tool's order.

Works with Dask's default local scheduler, with ``dask.distributed.LocalCluster`` and with
a cluster of ``dask scheduler`` and ``dask worker`` processes on several machines, as long
as every worker sees the folders under the same paths as the caller.
"""

import os
import socket

import dask

from . import (_LEASE_SECONDS, _check_int, _check_str, _plan_tree, _plenq, _record, _run_job,
               _type_name, _utf8)

__all__ = ["convert_tree"]


def _worker_name():
    """The address of the Dask worker running the caller, or HOST:PID outside a worker."""
    try:
        from distributed import get_worker

        return get_worker().address
    except (ImportError, ValueError):
        return f"{socket.gethostname()}:{os.getpid()}"


def _convert_batch(batch, to, options, utf8):
    """The records of a batch of (index, job, handling of an existing output)."""
    worker = _worker_name()
    converted = []
    for index, job, existing in batch:
        record = _run_job(job, to, options, existing, utf8)
        record["worker"] = worker
        converted.append((index, record))
    return converted


def _sweep(root, lease):
    return _plenq.sweep_temporary_files(root, lease)


def _default_client():
    try:
        from distributed import default_client
    except ImportError:
        return None
    try:
        return default_client()
    except ValueError:
        return None


def _lost(index, job, error):
    """The record of an input whose worker died every time it was converted."""
    source, target, _, _ = job
    last = getattr(error, "last_worker", None)
    description = (f"the worker converting it ended {getattr(error, 'allowed_failures', 0) + 1}"
                   " times")
    record = _record(source, target, ("failed", None, description, [], 0, 0, 0.0))
    record["worker"] = getattr(last, "address", None)
    return index, record


def _run_on_cluster(client, batches, to, options, utf8, root):
    """Runs the batches on the client's cluster. A batch whose worker died as often as the
    scheduler allows (distributed.scheduler.allowed-failures) is tried again one file a task,
    and a file that still kills its worker gets a failed record."""
    from distributed import as_completed
    from distributed.scheduler import KilledWorker

    def submit(batch):
        future = client.submit(_convert_batch, batch, to, options, utf8, pure=False)
        held[future.key] = batch
        return future

    held = {}
    pending = as_completed([submit(batch) for batch in batches])
    done = []
    for future in pending:
        batch = held.pop(future.key)
        try:
            done.extend(future.result())
        except KilledWorker as error:
            if len(batch) == 1:
                done.append(_lost(batch[0][0], batch[0][1], error))
            else:
                for item in batch:
                    pending.add(submit([item]))
        finally:
            future.release()
    # The temporary files of workers killed outright: each host removes those of its own
    # ended processes (and any past the lease).
    workers = client.scheduler_info().get("workers", {})
    one_per_host = {}
    for address, info in workers.items():
        one_per_host.setdefault(info.get("host", address), address)
    if one_per_host:
        client.run(_sweep, root, _LEASE_SECONDS, workers=list(one_per_host.values()),
                   on_error="ignore")
    return done


def convert_tree(src_root, dst_root, to="html", *, client=None, files_per_task=64,
                 skip_existing=True, options="", encoding="cp1252"):
    """Converts the RTF files below `src_root` into the same places below `dst_root` on Dask,
    as ``plenq-zorvik html|text -r --out-dir DST_ROOT SRC_ROOT`` does, and returns the
    records of its --report (each with "worker" too: the worker that converted the input).

    `client`: a ``distributed.Client``; None takes the current client if there is one, else
    Dask's default local scheduler. `files_per_task`: the files of one task. With
    `skip_existing` (the default) outputs that exist when the inputs are listed are left alone
    and recorded as "skipped", so a rerun resumes an interrupted one; every other output is
    written whether or not it exists meanwhile, so a task that Dask runs again after losing
    its worker gives the same outputs and records. `to`, `options` and `encoding` as for
    plenq.convert_file.

    A document that fails is a record, never an exception. A worker that dies (killed, out
    of memory) loses nothing: outputs are renamed into place whole, Dask runs its tasks
    again, and a file that kills its worker every time is recorded as failed after Dask's
    allowed number of failures, first with its batch and then alone. A file that is merely
    slow is never run again for that. Temporary files of workers killed outright are
    removed at the end, those of other live runs kept (see plenq.sweep_temporary_files).
    """
    plan = _plan_tree(src_root, dst_root, to)
    _check_str("options", options)
    utf8 = _utf8(encoding)
    _check_int("files_per_task", files_per_task)
    if files_per_task < 1:
        raise ValueError(f"files_per_task must be 1 or more, not {files_per_task}")
    if client is not None and not hasattr(client, "submit"):
        raise TypeError(f"client must be a distributed.Client, not {_type_name(client)}")
    work = []
    for index, job in enumerate(plan):
        output = job[1]
        kept = skip_existing and output is not None and os.path.lexists(output)
        work.append((index, job, "skip" if kept else "replace"))
    batches = [work[i:i + files_per_task] for i in range(0, len(work), files_per_task)]
    root = os.fsencode(dst_root)

    if client is None:
        client = _default_client()
    if client is None:
        tasks = [dask.delayed(_convert_batch, pure=False)(batch, to, options, utf8)
                 for batch in batches]
        done = [item for result in dask.compute(*tasks) for item in result]
    else:
        done = _run_on_cluster(client, batches, to, options, utf8, root)
    if os.path.isdir(root):
        _sweep(root, _LEASE_SECONDS)

    records = [None] * len(plan)
    for index, record in done:
        records[index] = record
    return records
