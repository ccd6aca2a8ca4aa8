# SPDX-License-Identifier: GPL-2.0-or-later
"""Reads and drives GTK+ 2 windows over AT-SPI, as a user sees them.

Run the program and the test under testing/with-atspi (and with-xvfb). Every
wait has a deadline; nothing here sleeps without one. Use /usr/bin/python3.
"""

import time
import warnings

# pyatspi calls its own deprecated accessors; that is not the test's concern.
warnings.filterwarnings("ignore", category=DeprecationWarning, module="pyatspi")

import pyatspi  # noqa: E402

DEFAULT_TIMEOUT = 20.0


def wait_for(predicate, timeout=DEFAULT_TIMEOUT, interval=0.1, what="a condition"):
    """Polls predicate() until it returns a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = predicate()
        except Exception:  # objects vanish while windows change
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError("timed out waiting for " + what)
        time.sleep(interval)


def children(accessible):
    try:
        return [c for c in accessible if c is not None]
    except Exception:
        return []


def walk(accessible, max_depth=40):
    """The accessible and everything below it, depth first, in order."""
    stack = [(accessible, 0)]
    while stack:
        node, depth = stack.pop()
        yield node
        if depth < max_depth:
            stack.extend((c, depth + 1) for c in reversed(children(node)))


def role(accessible):
    try:
        return accessible.getRole()
    except Exception:
        return None


def name(accessible):
    try:
        return accessible.name or ""
    except Exception:
        return ""


def text_of(accessible):
    """The full text of an accessible with a Text interface, else its name."""
    try:
        text = accessible.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return name(accessible)


def find_frame(title, timeout=DEFAULT_TIMEOUT, roles=(pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG)):
    """The top-level window titled `title` of any application on the desktop."""
    def look():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in children(desktop):
            for window in children(app):
                if role(window) in roles and name(window) == title:
                    return window
        return None
    return wait_for(look, timeout, what="a window titled %r" % title)


def frame_gone(title, timeout=DEFAULT_TIMEOUT):
    def gone():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in children(desktop):
            for window in children(app):
                if name(window) == title and window.getState().contains(pyatspi.STATE_SHOWING):
                    return False
        return True
    return wait_for(gone, timeout, what="the window %r to close" % title)


def find_all(accessible, *roles):
    return [node for node in walk(accessible) if role(node) in roles]


def find(accessible, node_role, node_name=None, timeout=DEFAULT_TIMEOUT):
    """The first descendant with the role (and name, when given)."""
    def look():
        for node in walk(accessible):
            if role(node) == node_role and (node_name is None or name(node) == node_name):
                return node
        return None
    return wait_for(look, timeout, what="%s %r" % (node_role, node_name))


def labels(accessible):
    """The texts of all labels below accessible, in tree order."""
    return [text_of(node) for node in find_all(accessible, pyatspi.ROLE_LABEL)]


def menu_items(accessible):
    """Names of all menus and menu items below accessible, in tree order."""
    return [name(node) for node in find_all(
        accessible, pyatspi.ROLE_MENU, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM,
        pyatspi.ROLE_RADIO_MENU_ITEM)]


def table_of(accessible):
    return find(accessible, pyatspi.ROLE_TREE_TABLE) if any(
        role(n) == pyatspi.ROLE_TREE_TABLE for n in walk(accessible)) else find(accessible, pyatspi.ROLE_TABLE)


def column_headers(table):
    interface = table.queryTable()
    headers = []
    for column in range(interface.nColumns):
        header = interface.getColumnHeader(column)
        headers.append(name(header) if header is not None else interface.getColumnDescription(column))
    return headers


def table_rows(table):
    """Cell texts row by row in display order (image cells give "")."""
    interface = table.queryTable()
    rows = []
    for row in range(interface.nRows):
        cells = []
        for column in range(interface.nColumns):
            cell = interface.getAccessibleAt(row, column)
            cells.append(text_of(cell) if cell is not None else "")
        rows.append(cells)
    return rows


def image_size(accessible):
    """(width, height) of an image cell or icon, or None."""
    try:
        return tuple(accessible.queryImage().getImageSize())
    except NotImplementedError:
        return None


def do_action(accessible, preferred=("click", "press", "activate")):
    """Performs the accessible's click/press/activate action."""
    action = accessible.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for wanted in preferred:
        if wanted in names:
            return action.doAction(names.index(wanted))
    if action.nActions:
        return action.doAction(0)
    raise RuntimeError("%r has no action" % name(accessible))


def press(accessible, button_name, timeout=DEFAULT_TIMEOUT):
    """Presses the push button labelled button_name below accessible."""
    do_action(find(accessible, pyatspi.ROLE_PUSH_BUTTON, button_name, timeout))


def choose_menu_item(accessible, item_name, timeout=DEFAULT_TIMEOUT):
    """Activates the (check, radio) menu item called item_name."""
    def look():
        for node in find_all(accessible, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM,
                             pyatspi.ROLE_RADIO_MENU_ITEM):
            if name(node) == item_name:
                return node
        return None
    do_action(wait_for(look, timeout, what="menu item %r" % item_name))


def set_text(accessible, text):
    """Replaces the contents of an editable text (an entry)."""
    accessible.queryEditableText().setTextContents(text)


def dump(accessible, depth=0, out=None):
    """Prints the tree below accessible, for finding one's way."""
    lines = out if out is not None else []
    lines.append("%s%s %r" % ("  " * depth, role(accessible), name(accessible)))
    for child in children(accessible):
        dump(child, depth + 1, lines)
    if out is None:
        print("\n".join(lines))
    return lines
