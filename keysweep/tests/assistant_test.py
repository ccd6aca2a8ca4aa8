#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The installed keysweep driven as a user would, over AT-SPI, against the
private GConf database of testing/with-gconf.

    assistant_test.py CASE

Each case starts the program on a database of its own, reads what the
window shows, presses what a user presses, and checks the database with
gconftool-2 afterwards."""
import os
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.environ["SUITE_TESTING"])
import atspi_tree as ui  # noqa: E402
import pyatspi  # noqa: E402
from keysweep_ui import showing_dialog  # noqa: E402

PROGRAM = os.path.join(os.environ["SUITE_STAGE"], "bin", "keysweep")
SCHEMAS = """<gconfschemafile><schemalist>
<schema><key>/schemas/apps/demo/known</key><applyto>/apps/demo/known</applyto><owner>test</owner>
<type>string</type><default>d</default><locale name="C"><short>Known</short></locale></schema>
</schemalist></gconfschemafile>
"""


def gconftool(*args):
    return subprocess.run(["gconftool-2", *args], check=True, capture_output=True, text=True).stdout


def set_key(key, kind, value):
    gconftool("--set", key, "--type", kind, value)


def has_key(key):
    got = subprocess.run(["gconftool-2", "--get", key], capture_output=True, text=True)
    return got.returncode == 0 and got.stdout != "" and "No value set" not in got.stderr


def demo_database():
    """Three cleanable keys in two directories, one key with its schema, one
    below a skipped directory."""
    path = os.path.join(os.environ["WITH_GCONF_DIR"], "demo.schemas")
    with open(path, "w") as f:
        f.write(SCHEMAS)
    gconftool("--install-schema-file", path)
    set_key("/apps/demo/known", "string", "described")
    set_key("/apps/demo/plain", "string", "hello")
    set_key("/apps/demo/count", "int", "7")
    set_key("/apps/other/flag", "bool", "true")
    set_key("/apps/other/prefs/hidden", "int", "1")


class Keysweep:
    def __init__(self, env=None, cwd=None):
        # A critical message (a destroyed widget still in use, say) ends the
        # program, which the exit status then shows.
        self.process = subprocess.Popen([PROGRAM], env=dict(os.environ, G_DEBUG="fatal-criticals", **(env or {})),
                                        cwd=cwd)

    def window(self, page, of=5, title="Keysweep - (%d of %d)"):
        return ui.find_frame(title % (page, of))

    def dialog(self, *kinds):
        return showing_dialog(*kinds)

    def wait(self, status=0):
        code = self.process.wait(timeout=30)
        check(code == status, "exit status %d, expected %d" % (code, status))


failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def check_eq(what, expected, actual):
    check(expected == actual, "%s: expected %r, got %r" % (what, expected, actual))


def counts(window):
    """(directories, total, cleanable) as the result page shows them."""
    texts = ui.labels(window)
    value_after = {}
    for heading in ("GConf directories:", "Total GConf keys:", "Cleanable GConf keys:"):
        i = texts.index(heading)
        value_after[heading] = texts[i - 1]  # the table lists each row's cells last first
    return tuple(value_after[h] for h in ("GConf directories:", "Total GConf keys:", "Cleanable GConf keys:"))


def showing(accessible):
    return accessible.getState().contains(pyatspi.STATE_SHOWING)


def result_page(keysweep, expected_counts):
    window = keysweep.window(3)
    ui.wait_for(lambda: counts(window) == expected_counts, what="the counts %r" % (expected_counts,))
    return window


def rows(window):
    """(ticked, key, value) of each row of the details list."""
    table = ui.table_of(window)
    interface = table.queryTable()
    found = []
    for row in range(interface.nRows):
        tick = interface.getAccessibleAt(row, 0)
        found.append((tick.getState().contains(pyatspi.STATE_CHECKED),
                      ui.text_of(interface.getAccessibleAt(row, 1)),
                      ui.text_of(interface.getAccessibleAt(row, 2))))
    return found


def toggle(window, key):
    table = ui.table_of(window)
    interface = table.queryTable()
    for row in range(interface.nRows):
        if ui.text_of(interface.getAccessibleAt(row, 1)) == key:
            ui.do_action(interface.getAccessibleAt(row, 0), ("toggle", "activate", "click"))
            return
    raise AssertionError("no row for " + key)


DEMO_ROWS = [(True, "/apps/demo/plain", "hello"), (True, "/apps/demo/count", "7"),
             (True, "/apps/other/flag", "true")]


def sorted_rows(found):
    return sorted(found, key=lambda row: row[1])


def case_flow():
    """Welcome, analysis, result with counts and ticks, cleaning exactly the
    ticked keys, the summary, Close."""
    demo_database()
    keysweep = Keysweep()
    window = keysweep.window(1)
    check("Keysweep is to clean up the invalid keys or the unnecessary keys anymore in your GConf "
          "database.\nPlease proceed next step to analyze how much such keys are stored.\n"
          in ui.labels(window), "the welcome text")
    ui.press(window, "Forward")
    window = result_page(keysweep, ("3", "4", "3"))
    check_eq("rows", sorted_rows(DEMO_ROWS), sorted_rows(rows(window)))
    check_eq("message", True, "Please press Forward button to clean up the GConf keys." in ui.labels(window))
    toggle(window, "/apps/demo/count")
    ui.wait_for(lambda: not dict((k, t) for t, k, v in rows(window))["/apps/demo/count"], what="the tick off")
    check_eq("cleanable count after unticking", ("3", "4", "3"), counts(window))
    ui.press(window, "Forward")
    window = keysweep.window(5)
    summary = "2 of 3 GConf keys has been cleaned up successfully."
    ui.wait_for(lambda: summary in ui.labels(window), what="the summary")
    check_eq("unticked key kept", True, has_key("/apps/demo/count"))
    check_eq("ticked key unset", False, has_key("/apps/demo/plain"))
    check_eq("ticked key unset", False, has_key("/apps/other/flag"))
    check_eq("key with a schema kept", True, has_key("/apps/demo/known"))
    check_eq("key below prefs kept", True, has_key("/apps/other/prefs/hidden"))
    ui.press(window, "Close")
    keysweep.wait()


def case_back():
    """Back from the result page runs the analysis again, sees what changed
    and turns every tick back on."""
    demo_database()
    keysweep = Keysweep()
    ui.press(keysweep.window(1), "Forward")
    window = result_page(keysweep, ("3", "4", "3"))
    toggle(window, "/apps/demo/plain")
    ui.wait_for(lambda: not rows(window)[0][0] or not all(t for t, k, v in rows(window)), what="a tick off")
    set_key("/apps/other/added", "string", "new")
    ui.press(window, "Back")
    window = result_page(keysweep, ("3", "5", "4"))
    ui.wait_for(lambda: len(rows(window)) == 4, what="four rows")
    check_eq("every tick on again", [True] * 4, [t for t, k, v in rows(window)])
    ui.press(window, "Cancel")
    ui.press(keysweep.dialog(), "Yes")
    keysweep.wait()
    check_eq("nothing unset", True, has_key("/apps/demo/plain") and has_key("/apps/other/added"))


def case_leave():
    """Cancel then No changes nothing; Cancel then Yes ends the program
    without unsetting anything."""
    demo_database()
    keysweep = Keysweep()
    ui.press(keysweep.window(1), "Forward")
    window = result_page(keysweep, ("3", "4", "3"))
    ui.press(window, "Cancel")
    question = keysweep.dialog()
    check_eq("question", ["Do you want to leave Keysweep?", "If you leave here, any GConf keys will not be cleaned up."],
             ui.labels(question))
    ui.press(question, "No")
    ui.wait_for(lambda: not showing(question), what="the question to close")
    window = result_page(keysweep, ("3", "4", "3"))
    check_eq("rows after No", sorted_rows(DEMO_ROWS), sorted_rows(rows(window)))
    ui.press(window, "Cancel")
    ui.press(keysweep.dialog(), "Yes")
    keysweep.wait()
    check_eq("nothing unset", True, all(has_key(k) for t, k, v in DEMO_ROWS))


def case_nothing():
    """No cleanable keys: the counts, no list and no save button, the
    message, and a summary of 0 of 0 after a cleaning that unsets nothing."""
    path = os.path.join(os.environ["WITH_GCONF_DIR"], "demo.schemas")
    with open(path, "w") as f:
        f.write(SCHEMAS)
    gconftool("--install-schema-file", path)
    set_key("/apps/demo/known", "string", "described")
    keysweep = Keysweep()
    ui.press(keysweep.window(1), "Forward")
    window = result_page(keysweep, ("2", "1", "0"))
    ui.wait_for(lambda: "Luckily, there are no GConf keys can be cleaned up." in ui.labels(window),
                what="the message")
    check_eq("no save button", False, showing(ui.find(window, pyatspi.ROLE_PUSH_BUTTON, "Save As")))
    check_eq("no details", False, showing(ui.find(window, pyatspi.ROLE_TOGGLE_BUTTON, "Details")))
    ui.press(window, "Forward")
    window = keysweep.window(5)
    ui.wait_for(lambda: "0 of 0 GConf keys has been cleaned up successfully." in ui.labels(window),
                what="the summary")
    check_eq("key kept", True, has_key("/apps/demo/known"))
    ui.press(window, "Close")
    keysweep.wait()


def chooser(keysweep):
    return keysweep.dialog(pyatspi.ROLE_FILE_CHOOSER, pyatspi.ROLE_DIALOG)


def chooser_name(dialog):
    return ui.find(dialog, pyatspi.ROLE_TEXT)


def save_as(keysweep, window, path):
    """Opens the chooser, checks the proposed name, types path and saves."""
    ui.press(window, "Save As")
    dialog = chooser(keysweep)
    name = chooser_name(dialog)
    proposed = ui.text_of(name)
    ui.set_text(name, path)
    ui.press(dialog, "Save")
    return dialog, proposed


def case_save():
    """The backup: the default name, every cleanable pair ticked or not, the
    overwrite question (No then another name, Yes), Cancel, mode 0600."""
    demo_database()
    folder = tempfile.mkdtemp(dir=os.environ["WITH_GCONF_DIR"])
    keysweep = Keysweep()
    ui.press(keysweep.window(1), "Forward")
    window = result_page(keysweep, ("3", "4", "3"))
    toggle(window, "/apps/other/flag")
    first = os.path.join(folder, "first.reg")
    dialog, proposed = save_as(keysweep, window, first)
    check(len(proposed) == 18 and proposed.endswith(".reg") and proposed[:14].isdigit(),
          "a time-stamped default name: %r" % proposed)
    ui.wait_for(lambda: os.path.exists(first) and not showing(dialog), what="the backup")
    text = open(first).read()
    for key in ("/apps/demo/plain", "/apps/demo/count", "/apps/other/flag"):
        check("<key>%s</key>" % key in text, "the backup holds " + key)
    check("/apps/demo/known" not in text, "the backup holds only cleanable keys")
    check_eq("mode", 0o600, stat.S_IMODE(os.stat(first).st_mode))

    # The same name again: the question, No keeps the chooser for another name.
    with open(first, "w") as f:
        f.write("old\n")
    dialog, again = save_as(keysweep, window, first)
    check_eq("the same default name", proposed, again)
    question = keysweep.dialog()
    check_eq("overwrite question", ["Do you want to overwrite a file?",
                                    "If you save the data as %s, original data will be lost." % first],
             ui.labels(question))
    ui.press(question, "No")
    check_eq("old file kept", "old\n", open(first).read())
    second = os.path.join(folder, "second.reg")
    ui.set_text(chooser_name(dialog), second)
    ui.press(dialog, "Save")
    ui.wait_for(lambda: os.path.exists(second) and not showing(dialog), what="the second backup")
    check_eq("same document", text, open(second).read())

    dialog, _ = save_as(keysweep, window, first)
    ui.press(keysweep.dialog(), "Yes")
    ui.wait_for(lambda: open(first).read() == text and not showing(dialog), what="the overwritten backup")

    ui.press(window, "Save As")
    dialog = chooser(keysweep)
    ui.set_text(chooser_name(dialog), os.path.join(folder, "cancelled.reg"))
    ui.press(dialog, "Cancel")
    ui.wait_for(lambda: not showing(dialog), what="the chooser to close")
    check_eq("cancel writes nothing", sorted(["first.reg", "second.reg"]), sorted(os.listdir(folder)))

    # The longest name a folder holds, and a link, whose target is replaced
    # keeping its mode while the link stays.
    longest = os.path.join(folder, "n" * 251 + ".reg")
    dialog, _ = save_as(keysweep, window, longest)
    ui.wait_for(lambda: os.path.exists(longest) and not showing(dialog), what="the backup of the longest name")
    check_eq("longest name", text, open(longest).read())
    target = os.path.join(folder, "kept", "target.reg")
    os.mkdir(os.path.dirname(target))
    with open(target, "w") as f:
        f.write("old\n")
    os.chmod(target, 0o640)
    link = os.path.join(folder, "link.reg")
    os.symlink(target, link)
    dialog, _ = save_as(keysweep, window, link)
    ui.press(keysweep.dialog(), "Yes")
    ui.wait_for(lambda: open(target).read() == text and not showing(dialog), what="the backup through the link")
    check_eq("link kept", target, os.readlink(link))
    check_eq("target's mode kept", 0o640, stat.S_IMODE(os.stat(target).st_mode))
    check_eq("nothing beside the target", ["target.reg"], os.listdir(os.path.dirname(target)))

    # The backup puts back what the cleaning took.
    dump = gconftool("--dump", "/apps")
    ui.press(window, "Forward")
    ui.wait_for(lambda: "2 of 3 GConf keys has been cleaned up successfully." in ui.labels(keysweep.window(5)),
                what="the summary")
    check_eq("cleaned", False, has_key("/apps/demo/plain"))
    gconftool("--load", first)
    check_eq("dump after loading the backup", dump, gconftool("--dump", "/apps"))
    ui.press(keysweep.window(5), "Close")
    keysweep.wait()


def case_save_failure():
    """A folder that cannot be written and a full file system: the error
    notices with the system's text, an old backup left as it was, and the
    program goes on."""
    if not os.environ.get("KEYSWEEP_TEST_MOUNTS"):
        # A mount namespace of its own: the test's folders vanish with it.
        os.environ["KEYSWEEP_TEST_MOUNTS"] = "private"
        os.execvp("unshare", ["unshare", "--mount", "--propagation", "private", sys.executable, *sys.argv])
    demo_database()
    read_only = tempfile.mkdtemp(dir=os.environ["WITH_GCONF_DIR"])
    subprocess.run(["mount", "-t", "tmpfs", "-o", "ro,size=64k", "keysweep-test", read_only], check=True)
    full = tempfile.mkdtemp(dir=os.environ["WITH_GCONF_DIR"])
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "keysweep-test", full], check=True)
    old = os.path.join(full, "old.reg")
    with open(old, "w") as f:
        f.write("old backup\n")
    filler = os.open(os.path.join(full, "filler"), os.O_WRONLY | os.O_CREAT)
    try:
        while True:
            os.write(filler, b"x" * 512)
    except OSError:
        pass
    os.close(filler)

    keysweep = Keysweep()
    ui.press(keysweep.window(1), "Forward")
    window = result_page(keysweep, ("3", "4", "3"))
    for target, texts in (
            (os.path.join(read_only, "a&b.reg"),
             ["Failed during opening %s" % os.path.join(read_only, "a&b.reg"), "Read-only file system"]),
            (old, ["Failed during saving GConf keys", "No space left on device"])):
        dialog, _ = save_as(keysweep, window, target)
        if target == old:
            ui.press(keysweep.dialog(), "Yes")  # the overwrite question
            ui.wait_for(lambda: ui.labels(keysweep.dialog())[0] != "Do you want to overwrite a file?",
                        what="the error notice")
        notice = keysweep.dialog()
        check_eq("error notice", texts, ui.labels(notice))
        ui.press(notice, "OK")
        ui.wait_for(lambda: not showing(notice) and not showing(dialog), what="the notice and chooser to close")
    check_eq("old backup intact", "old backup\n", open(old).read())
    check_eq("no temporary file left", ["filler", "old.reg"], sorted(os.listdir(full)))
    result_page(keysweep, ("3", "4", "3"))
    ui.press(keysweep.window(3), "Cancel")
    ui.press(keysweep.dialog(), "Yes")
    keysweep.wait()

    # A folder whose name is not UTF-8, where the chooser starts (the
    # working folder), read-only with an old backup: both texts name the
    # file as it can be shown, also to the accessibility layer.
    odd = os.path.join(os.environb[b"WITH_GCONF_DIR"], b"Mus\xe9k")
    os.mkdir(odd)
    subprocess.run([b"mount", b"-t", b"tmpfs", b"-o", b"size=64k", b"keysweep-test", odd], check=True)
    with open(os.path.join(odd, b"old.reg"), "w") as f:
        f.write("old backup\n")
    subprocess.run([b"mount", b"-o", b"remount,ro", odd], check=True)
    with open(os.path.join(os.environ["XDG_CONFIG_HOME"], "gtk-2.0", "gtkfilechooser.ini"), "w") as f:
        f.write("[Filechooser Settings]\nStartupMode=cwd\n")
    shown = os.path.join(odd, b"old.reg").decode("utf-8", "replace")
    keysweep = Keysweep(cwd=odd)
    ui.press(keysweep.window(1), "Forward")
    window = result_page(keysweep, ("3", "4", "3"))
    dialog, _ = save_as(keysweep, window, "old.reg")
    question = keysweep.dialog()
    check_eq("overwrite question", ["Do you want to overwrite a file?",
                                    "If you save the data as %s, original data will be lost." % shown],
             ui.labels(question))
    ui.press(question, "Yes")
    ui.wait_for(lambda: ui.labels(keysweep.dialog())[0] != "Do you want to overwrite a file?", what="the error notice")
    notice = keysweep.dialog()
    check_eq("error notice", ["Failed during opening %s" % shown, "Read-only file system"], ui.labels(notice))
    ui.press(notice, "OK")
    ui.wait_for(lambda: not showing(notice) and not showing(dialog), what="the notice and chooser to close")
    ui.press(keysweep.window(3), "Cancel")
    ui.press(keysweep.dialog(), "Yes")
    keysweep.wait()


ROUND_TRIP = """<gconfentryfile><entrylist base="/apps/rt">
<entry><key>string</key><value><string>two words</string></value></entry>
<entry><key>lines</key><value><string>one&#13;
two</string></value></entry>
<entry><key>int</key><value><int>-2147483648</int></value></entry>
<entry><key>tenth</key><value><float>0.1</float></value></entry>
<entry><key>tiny</key><value><float>0x1p-1074</float></value></entry>
<entry><key>negative_tiny</key><value><float>-0x3p-1074</float></value></entry>
<entry><key>negative_zero</key><value><float>-0</float></value></entry>
<entry><key>infinite</key><value><float>inf</float></value></entry>
<entry><key>bool</key><value><bool>true</bool></value></entry>
<entry><key>strings</key><value><list type="string"><value><string>a</string></value>
  <value><string>b &amp; c</string></value></list></value></entry>
<entry><key>floats</key><value><list type="float"><value><float>0.1</float></value>
  <value><float>0x1p-1070</float></value></list></value></entry>
<entry><key>none</key><value><list type="bool"></list></value></entry>
<entry><key>pair</key><value><pair><car><value><int>1</int></value></car>
  <cdr><value><string>two</string></value></cdr></pair></value></entry>
<entry><key>tiny_pair</key><value><pair><car><value><float>0x5p-1074</float></value></car>
  <cdr><value><bool>false</bool></value></cdr></pair></value></entry>
<entry><key>named</key><schema_key>/schemas/missing/named</schema_key><value><int>5</int></value></entry>
<entry><key>schema/int</key><value><schema><type>int</type><owner>someone</owner><locale name="C">
  <default_value><value><int>3</int></value></default_value><short>Short &lt;text&gt;</short>
  <long>Long
text</long></locale></schema></value></entry>
<entry><key>schema/list</key><value><schema><type>list</type><list_type>float</list_type><locale name="C">
  <default_value><value><list type="float"><value><float>0.1</float></value></list></value></default_value>
  <short></short><long></long></locale></schema></value></entry>
<entry><key>schema/pair</key><value><schema><type>pair</type><car_type>int</car_type><cdr_type>bool</cdr_type>
  <locale name="C"><short>p</short><long></long></locale></schema></value></entry>
</entrylist></gconfentryfile>
"""
# Strings GConf stores that no XML 1.0 document can hold.
UNCARRIABLE = {"/apps/rt/odd/soh": ("string", "a\x01b"), "/apps/rt/odd/esc": ("string", "\x1b[0m"),
               "/apps/rt/odd/nonchar": ("string", "a\ufffeb")}


def dumped_entries(folder):
    """Each entry of gconftool-2 --dump FOLDER, as its text, by key."""
    entries = {}
    for block in gconftool("--dump", folder).split("<entry>")[1:]:
        key = block.split("<key>", 1)[1].split("</key>", 1)[0]
        entries[folder + "/" + key] = block.split("</entry>", 1)[0]
    return entries


def case_round_trip():
    """Every kind of value GConf stores, all cleaned: the backup loads and
    brings each one back, except those the window said it leaves out, which
    started unticked."""
    path = os.path.join(os.environ["WITH_GCONF_DIR"], "round_trip.xml")
    with open(path, "w") as f:
        f.write(ROUND_TRIP)
    gconftool("--load", path)
    for key, (kind, value) in UNCARRIABLE.items():
        set_key(key, kind, value)
    gconftool("--set", "/apps/rt/odd/list", "--type", "list", "--list-type", "string", "[fine,a\x01b]")
    left_out = sorted(list(UNCARRIABLE) + ["/apps/rt/odd/list"])
    before = {}
    for folder in ("/apps/rt", "/apps/rt/schema", "/apps/rt/odd"):
        before.update(dumped_entries(folder))
    check_eq("keys made", 22, len(before))

    keysweep = Keysweep()
    ui.press(keysweep.window(1), "Forward")
    window = result_page(keysweep, ("4", "22", "22"))
    ticks = dict((key, ticked) for ticked, key, value in rows(window))
    check_eq("unticked: the keys a backup cannot hold", left_out, sorted(k for k, t in ticks.items() if not t))
    for key in left_out:
        toggle(window, key)
    ui.wait_for(lambda: all(t for t, k, v in rows(window)), what="every key ticked")
    backup = os.path.join(os.environ["WITH_GCONF_DIR"], "backup.reg")
    dialog, _ = save_as(keysweep, window, backup)
    notice = keysweep.dialog()
    said = "\n".join(ui.labels(notice))
    check(all(key in said for key in left_out), "the notice names the keys left out: %r" % said)
    check("/apps/rt/string" not in said, "the notice names only those: %r" % said)
    ui.press(notice, "OK")
    ui.wait_for(lambda: not showing(notice) and not showing(dialog), what="the notice and chooser to close")
    ui.press(window, "Forward")
    ui.wait_for(lambda: "22 of 22 GConf keys has been cleaned up successfully." in ui.labels(keysweep.window(5)),
                what="the summary")
    ui.press(keysweep.window(5), "Close")
    keysweep.wait()
    check_eq("cleaned", {}, dict((k, e) for folder in ("/apps/rt", "/apps/rt/schema", "/apps/rt/odd")
                                 for k, e in dumped_entries(folder).items()))

    loaded = subprocess.run(["gconftool-2", "--load", backup], capture_output=True, text=True)
    check_eq("load", (0, ""), (loaded.returncode, loaded.stderr))
    after = {}
    for folder in ("/apps/rt", "/apps/rt/schema", "/apps/rt/odd"):
        after.update(dumped_entries(folder))
    for key in sorted(before):
        if key not in left_out:
            check_eq("back from the backup: " + key, before[key], after.get(key))
    check_eq("nothing else", sorted(set(before) - set(left_out)), sorted(after))


def case_translation():
    """The German catalogue, installed with the program, changes the texts."""
    demo_database()
    keysweep = Keysweep({"LC_ALL": "de_DE.UTF-8", "LANGUAGE": "de"})
    window = keysweep.window(1, title="Keysweep \u2013 (%d von %d)")
    check(ui.find(window, pyatspi.ROLE_LABEL, "Willkommen bei Keysweep") is not None, "the German page title")
    check("Keysweep räumt" in ui.labels(window)[0], "the German welcome text: %r" % ui.labels(window)[0])
    ui.press(window, "Abbrechen")
    ui.press(keysweep.dialog(), "Ja")
    keysweep.wait()


def case_about():
    """The about button works on every page; the dialog names the program,
    its version and its home page."""
    keysweep = Keysweep()
    window = keysweep.window(1)
    ui.press(window, "About")
    about = keysweep.dialog(pyatspi.ROLE_DIALOG)
    texts = ui.labels(about)
    check(any(t.startswith("Keysweep ") for t in texts), "name and version: %r" % texts)
    check(any(os.environ["SUITE_HOME_PAGE"] in t for t in texts), "home page: %r" % texts)
    ui.press(about, "Close")
    ui.wait_for(lambda: not showing(about), what="the about dialog to close")
    ui.press(window, "Cancel")
    ui.press(keysweep.dialog(), "Yes")
    keysweep.wait()


if __name__ == "__main__":
    globals()["case_" + sys.argv[1]]()
    print("%s: %d failed" % (sys.argv[1], len(failures)))
    sys.exit(1 if failures else 0)
