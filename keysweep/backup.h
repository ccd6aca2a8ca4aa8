// SPDX-License-Identifier: GPL-2.0-or-later
// The backup: the cleanable keys of the last analysis as a GConf entry file
// that `gconftool-2 --load` puts back, the save button's chooser and the
// overwrite question.
#pragma once

#include <gconf/gconf.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "common/glib_owners.h"
#include "common/user_file_writer.h"
#include "engine.h"

struct AssistantState;

// The <value> element of value, its tags indent spaces in; NULL for a value
// that no document `gconftool-2 --load` reads can hold: text with characters
// XML 1.0 forbids (U+0001, ESC, U+FFFE...), a float its loader cannot parse
// back to the same number, or no valid type, at any depth. A schema is
// written as `gconftool-2 --dump` writes it.
UniqueGChar _keysweep_value_to_string(const GConfValue *value, int indent);

// Whether the backup can hold value: its key starts unticked otherwise.
gboolean keysweep_backup_can_hold(const GConfValue *value);

// The element type name of a list tag; NULL for types the layout lacks.
const gchar *_keysweep_value_type_to_string(GConfValueType type);

struct BackupDocument {
    std::string text;
    std::vector<std::string> left_out;  // keys whose values it cannot hold, in list order
};

// The whole entry file for a pair list (keys and values in turn), with the
// schema name of each key that names one (none when schema_names is NULL).
// A pair whose value the file cannot hold is left out with a warning.
BackupDocument keysweep_backup_document(GSList *pairs, const KeysweepSchemaNames *schema_names = NULL);

// Whether document parses as the loader's XML parser reads it; if not, why
// in *reason.
bool keysweep_backup_parses(const std::string &document, std::string *reason);

// Writes document to filename completely or not at all (user_file_replace):
// a new backup readable by the user alone, an old one keeping its mode, a
// link written through. On failure filename is as it was.
UserFileWrite keysweep_backup_write(const gchar *filename, const std::string &document);

void _keysweep_on_save_clicked(GtkButton *button, AssistantState *state);
void _keysweep_on_save_response(GtkDialog *chooser, gint response, AssistantState *state);
