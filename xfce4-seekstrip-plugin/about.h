// SPDX-License-Identifier: GPL-2.0-or-later
// The about dialog: name, version, description, rights, licence, home page.
#pragma once

#include "panel/xfce_panel.h"
#include "panel/xfce_ui.h"

// What the dialog shows. Free with xfce_about_info_free.
XfceAboutInfo *seekstrip_about_info_new(void);

// The handler of "about": runs the dialog modally. Main thread, GDK lock.
void show_about(XfcePanelPlugin *plugin);
