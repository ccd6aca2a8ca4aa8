# SPDX-License-Identifier: GPL-2.0-or-later
"""What the keysweep tests and its demo share in reading its windows."""
import atspi_tree as ui
import pyatspi


def showing_dialog(*roles):
    """The showing top-level window of one of these roles (a message dialog
    by default) of any application."""
    roles = roles or (pyatspi.ROLE_ALERT,)

    def look():
        for app in ui.children(pyatspi.Registry.getDesktop(0)):
            for window in ui.children(app):
                if ui.role(window) in roles and window.getState().contains(pyatspi.STATE_SHOWING):
                    return window
        return None
    return ui.wait_for(look, what="a dialog")
