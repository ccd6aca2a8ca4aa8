#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Drives keysweep for the demo: Forward, a screenshot of the analysis,
the result page with its details open, a backup saved, the cleaning and the
summary. Run by keysweep/demo.sh inside its display, buses and daemon."""
import os
import subprocess
import time
import sys

sys.path.insert(0, os.environ["DEMO_TESTING"])
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tests"))
import atspi_tree as ui  # noqa: E402
import pyatspi  # noqa: E402
from keysweep_ui import showing_dialog  # noqa: E402

out = os.environ["DEMO_OUT"]
log = open(os.environ["DEMO_LOG"], "a")


def shown(path):
    return os.path.relpath(path)


def screenshot(xid, name):
    """The assistant's window as it is now: its pages share one window."""
    path = os.path.join(out, name)
    subprocess.run(["import", "-window", xid, path], check=True, stderr=log)
    return path


def x_title(xid):
    return subprocess.run(["xdotool", "getwindowname", xid], check=True, capture_output=True,
                          text=True).stdout.strip()


def page(window, title):
    """The page of the assistant titled title (a child of the window)."""
    return ui.wait_for(lambda: [c for c in ui.children(window) if ui.name(c) == title][0], what=title)


def press_action(window, button):
    """Presses a button of the assistant's action area (its last child),
    without walking the long list of keys."""
    ui.press(ui.children(window)[-1], button)


program = subprocess.Popen([os.environ["KEYSWEEP"]], stdout=log, stderr=log)
try:
    window = ui.find_frame("Keysweep - (1 of 5)")
    xid = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Keysweep"], check=True,
                         capture_output=True, text=True).stdout.split()[0]
    subprocess.run(["xdotool", "windowsize", xid, "760", "560"], check=True, stdout=log)
    press_action(window, "Forward")
    # A fast analysis may be over before its page is photographed.
    ui.wait_for(lambda: x_title(xid) != "Keysweep - (1 of 5)", interval=0.01, what="the analysis page")
    analysis = screenshot(xid, "keysweep-analysis.png")
    analysis_shown = x_title(xid) == "Keysweep - (2 of 5)"
    if analysis_shown:
        ui.wait_for(lambda: ui.labels(page(window, "Analyzing..."))[0] == "Analyzing the GConf directories...",
                    what="the analysis")

    ui.wait_for(lambda: ui.name(window) == "Keysweep - (3 of 5)", timeout=120, what="the result page")
    result_page = page(window, "Analyzing Result")
    counts = ui.children(result_page)[0]
    ui.wait_for(lambda: "?" not in ui.labels(counts), what="the counts")
    numbers = ui.labels(counts)[::-1][1::2]  # the table lists each row's cells last first
    details = ui.children(result_page)[1]
    ui.do_action(details, ("activate", "click", "press"))
    scrolled = ui.children(details)[0]
    ui.wait_for(lambda: scrolled.getState().contains(pyatspi.STATE_SHOWING), what="the details")
    time.sleep(0.5)  # drawn
    result = screenshot(xid, "keysweep-result.png")

    backup = os.path.join(out, "keysweep-backup.reg")
    ui.press(ui.children(result_page)[2], "Save As")
    chooser = showing_dialog(pyatspi.ROLE_FILE_CHOOSER, pyatspi.ROLE_DIALOG)
    ui.set_text(ui.find(chooser, pyatspi.ROLE_TEXT), backup)
    ui.press(chooser, "Save")
    ui.wait_for(lambda: os.path.exists(backup) and not chooser.getState().contains(pyatspi.STATE_SHOWING),
                what="the backup")

    press_action(window, "Forward")
    ui.wait_for(lambda: ui.name(window) == "Keysweep - (5 of 5)", timeout=120, what="the summary page")
    summary = ui.wait_for(lambda: "cleaned up" in ui.text_of(page(window, "Congratulation"))
                          and ui.text_of(page(window, "Congratulation")), what="the summary")
    press_action(window, "Close")
    program.wait(timeout=30)
finally:
    if program.poll() is None:
        program.kill()
        program.wait()

with open(backup) as f:
    text = f.read()
print("keysweep analysed a sample database (%s) in a private GConf daemon,"
      % ", ".join("%s %s" % (n, what) for n, what in zip(numbers, ("directories", "keys", "cleanable"))))
print("  driven over the accessibility bus as a user would.")
print("  Analysis page: %s%s; result page with its details open: %s"
      % (shown(analysis), "" if analysis_shown else " (the analysis was over before it was photographed)",
         shown(result)))
print("  Backup of every cleanable key: %s (%d entries, %d bytes); its first entries:"
      % (shown(backup), text.count("<entry>"), len(text)))
for line in text.splitlines()[:14]:
    print("    " + line)
print("  Summary after cleaning: " + summary)
print("  Put the keys back with: gconftool-2 --load " + shown(backup))
