// SPDX-License-Identifier: GPL-2.0-or-later
// The backup: the cleanable keys of the last analysis as a GConf entry file
// that `gconftool-2 --load` puts back, the save button's chooser and the
// overwrite question.
#pragma once

#include <gconf/gconf.h>
#include <gtk/gtk.h>

#include <string>

#include "common/glib_owners.h"

struct AssistantState;

// The <value> element of value, its tags indent spaces in; NULL for a value
// the file layout cannot hold (a schema, or no valid type, at any depth).
UniqueGChar _keysweep_value_to_string(const GConfValue *value, int indent);

// The element type name of a list tag; NULL for types the layout lacks.
const gchar *_keysweep_value_type_to_string(GConfValueType type);

// The whole entry file for a pair list (keys and values in turn). A pair
// whose value the layout cannot hold is left out with a warning.
std::string keysweep_backup_document(GSList *pairs);

// Where writing a backup stopped, with errno of that step.
struct BackupWrite {
    enum Step { DONE, OPEN, WRITE, SYNC, CLOSE, RENAME };
    Step step;
    int error_number;
};

// Writes document to filename completely or not at all: a temporary file in
// the same folder, readable by the user alone, written, synced and closed,
// then renamed over filename. On failure filename is as it was.
BackupWrite keysweep_backup_write(const gchar *filename, const std::string &document);

void _keysweep_on_save_clicked(GtkButton *button, AssistantState *state);
void _keysweep_on_save_response(GtkDialog *chooser, gint response, AssistantState *state);
