"""Ctrl+C during a long conversion: KeyboardInterrupt comes while the conversion runs, not after
it, and no thread of it is left behind."""
import os
import signal
import subprocess
import sys
import threading
import time
import unittest

import plenq

LINE = b"\\pard \\b bold\\b0  \\i it\\i0 {\\cf1 red} caf\\'e9 \\qc centred\\par\r\n"
DOC = b"{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}" + LINE * 1_500_000 + b"}"


def threads_of_the_process():
    return len(os.listdir("/proc/self/task"))


@unittest.skipUnless(os.path.isdir("/proc/self/task"), "needs /proc")
class Interrupt(unittest.TestCase):
    def setUp(self):
        self.handler = signal.signal(signal.SIGINT, signal.default_int_handler)

    def tearDown(self):
        signal.signal(signal.SIGINT, self.handler)

    def interrupted_after(self, seconds, **arguments):
        """Seconds from a SIGINT sent `seconds` into rtf_to_html to its KeyboardInterrupt."""
        timer = threading.Timer(seconds, os.kill, (os.getpid(), signal.SIGINT))
        timer.start()
        with self.assertRaises(KeyboardInterrupt):
            plenq.rtf_to_html(DOC, **arguments)
            time.sleep(5)  # a conversion that ended before the signal waits for it here
        stopped = time.monotonic()
        timer.join()
        return stopped

    def test_keyboard_interrupt_during_a_long_conversion(self):
        # Other tests of the same run leave threads of their own (Dask's, for one) that come
        # and go; counting the process's threads means something only in a process of its own.
        if os.environ.get("PLENQ_INTERRUPT_ALONE") != "1":
            child = subprocess.run(
                [sys.executable, "-m", "unittest", "-v", "test_interrupt"],
                cwd=os.path.dirname(os.path.abspath(__file__)),
                env=dict(os.environ, PLENQ_INTERRUPT_ALONE="1"),
                capture_output=True,
                text=True,
                timeout=600,
            )
            self.assertEqual(child.returncode, 0, child.stdout + child.stderr)
            return
        small = b"{\\rtf1 \\b x\\b0 y}"
        expected = plenq.rtf_to_html(small)
        for threads in [1, 4]:
            before = threads_of_the_process()
            start = time.monotonic()
            plenq.rtf_to_html(DOC, threads=threads)
            whole = time.monotonic() - start
            start = time.monotonic()
            stopped = self.interrupted_after(whole / 10, threads=threads)
            # Generous: the interrupt is checked for every few milliseconds.
            self.assertLess(stopped - start, whole / 2, (threads, whole, stopped - start))
            self.assertEqual(threads_of_the_process(), before)
            # The next conversion is whole.
            self.assertEqual(plenq.rtf_to_html(small), expected)


if __name__ == "__main__":
    unittest.main()
