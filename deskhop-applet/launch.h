// SPDX-License-Identifier: GPL-2.0-or-later
// Starting the remote-desktop client `deskhop`, found through the search path.
#pragma once

enum DeskhopLaunchMode {
    DESKHOP_LAUNCH_MAIN = 0,           // no arguments: the main window
    DESKHOP_LAUNCH_PREFERENCES = 1,    // -p 3
    DESKHOP_LAUNCH_QUICK_CONNECT = 2,  // -q
    DESKHOP_LAUNCH_CONNECT = 3,        // -c FILE
    DESKHOP_LAUNCH_EDIT = 4,           // -e FILE
    DESKHOP_LAUNCH_NEW = 5,            // -n
};

// mode is one of DeskhopLaunchMode (any other value adds nothing, as 0);
// file is needed by modes 3 and 4. server and protocol, when given, follow
// as "-s SERVER" and "-t PROTOCOL". The client runs on its own; if it cannot
// be started, a modal error dialog says why and returns once closed.
void deskhop_applet_launch(int mode, const char *file, const char *server, const char *protocol);
