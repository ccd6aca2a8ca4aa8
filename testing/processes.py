# SPDX-License-Identifier: GPL-2.0-or-later
"""Processes a Python test started, ended by their own handle, never by name."""
import subprocess


def stop(process, timeout):
    """TERM, then KILL when the process is still there after `timeout`
    seconds; returns once it has ended."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
