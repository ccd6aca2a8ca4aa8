// SPDX-License-Identifier: GPL-2.0-or-later
// The backup file: its text, its default name, and writing it safely.
#include "backup.h"

#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "assistant.h"
#include "common/unique_fd.h"

const gchar *_keysweep_value_type_to_string(GConfValueType type)
{
    switch (type) {
    case GCONF_VALUE_STRING:
        return "string";
    case GCONF_VALUE_INT:
        return "int";
    case GCONF_VALUE_FLOAT:
        return "float";
    case GCONF_VALUE_BOOL:
        return "bool";
    case GCONF_VALUE_LIST:
        return "list";
    case GCONF_VALUE_PAIR:
        return "pair";
    default:
        return NULL;
    }
}

namespace {

// The loader reads a raw carriage return back as a line feed, so it goes in
// as a reference; every other character survives the markup escape.
void append_string_text(GString *out, const gchar *text)
{
    UniqueGChar escaped(g_markup_escape_text(text, -1));
    for (const gchar *c = escaped.get(); *c; c++) {
        if (*c == '\r')
            g_string_append(out, "&#13;");
        else
            g_string_append_c(out, *c);
    }
}

bool append_value(GString *out, const GConfValue *value, int indent)
{
    std::string pad(indent, ' ');
    std::string pad2(indent + 2, ' ');
    g_string_append_printf(out, "%s<value>\n", pad.c_str());
    switch (value->type) {
    case GCONF_VALUE_STRING:
        g_string_append_printf(out, "%s  <string>", pad.c_str());
        append_string_text(out, gconf_value_get_string(value));
        g_string_append(out, "</string>\n");
        break;
    case GCONF_VALUE_INT:
        g_string_append_printf(out, "%s  <int>%d</int>\n", pad.c_str(), gconf_value_get_int(value));
        break;
    case GCONF_VALUE_FLOAT: {
        // A full stop whatever the locale: the loader reads no other.
        gchar number[G_ASCII_DTOSTR_BUF_SIZE];
        g_ascii_formatd(number, sizeof number, "%.17g", gconf_value_get_float(value));
        g_string_append_printf(out, "%s  <float>%s</float>\n", pad.c_str(), number);
        break;
    }
    case GCONF_VALUE_BOOL:
        g_string_append_printf(out, "%s  <bool>%s</bool>\n", pad.c_str(),
                               gconf_value_get_bool(value) ? "true" : "false");
        break;
    case GCONF_VALUE_LIST: {
        const gchar *element_type = _keysweep_value_type_to_string(gconf_value_get_list_type(value));
        if (!element_type)
            return false;
        g_string_append_printf(out, "%s<list type=\"%s\">\n", pad2.c_str(), element_type);
        for (GSList *item = gconf_value_get_list(value); item; item = item->next) {
            if (!append_value(out, static_cast<const GConfValue *>(item->data), indent + 6))
                return false;
        }
        g_string_append_printf(out, "%s</list>\n", pad2.c_str());
        break;
    }
    case GCONF_VALUE_PAIR: {
        const GConfValue *car = gconf_value_get_car(value);
        const GConfValue *cdr = gconf_value_get_cdr(value);
        if (!car || !cdr)
            return false;
        g_string_append_printf(out, "%s<pair>\n%s  <car>\n", pad2.c_str(), pad2.c_str());
        if (!append_value(out, car, indent + 6))
            return false;
        g_string_append_printf(out, "%s  </car>\n%s  <cdr>\n", pad2.c_str(), pad2.c_str());
        if (!append_value(out, cdr, indent + 6))
            return false;
        g_string_append_printf(out, "%s  </cdr>\n%s</pair>\n", pad2.c_str(), pad2.c_str());
        break;
    }
    default:  // schemas and invalid values have no form in an entry file
        return false;
    }
    g_string_append_printf(out, "%s</value>\n", pad.c_str());
    return true;
}

}  // namespace

UniqueGChar _keysweep_value_to_string(const GConfValue *value, int indent)
{
    UniqueGString out(g_string_new(NULL));
    if (!value || !append_value(out.get(), value, indent))
        return UniqueGChar();
    return UniqueGChar(g_string_free(out.release(), FALSE));
}

std::string keysweep_backup_document(GSList *pairs)
{
    std::string document = "<gconfentryfile>\n  <entrylist base=\"/\">\n";
    for (GSList *item = pairs; item && item->next; item = item->next->next) {
        const auto *key = static_cast<const gchar *>(item->data);
        UniqueGChar value = _keysweep_value_to_string(static_cast<const GConfValue *>(item->next->data), 6);
        if (!value) {
            g_warning(_("The key `%s' holds a value that a backup file cannot hold; it is left out"), key);
            continue;
        }
        // GConf keys hold no markup characters, but a database file can.
        UniqueGChar escaped_key(g_markup_escape_text(key, -1));
        document += "    <entry>\n      <key>";
        document += escaped_key.get();
        document += "</key>\n";
        document += value.get();
        document += "    </entry>\n";
    }
    document += "  </entrylist>\n</gconfentryfile>\n";
    return document;
}

BackupWrite keysweep_backup_write(const gchar *filename, const std::string &document)
{
    UniqueGChar folder(g_path_get_dirname(filename));
    UniqueGChar base(g_path_get_basename(filename));
    UniqueGChar temporary(g_strdup_printf("%s/.%s.XXXXXX", folder.get(), base.get()));
    // mkstemp's mode: the backup may hold any setting, secrets included.
    UniqueFd fd(g_mkstemp_full(temporary.get(), O_WRONLY | O_CLOEXEC, 0600));
    if (!fd)
        return {BackupWrite::OPEN, errno};

    auto failed = [&](BackupWrite::Step step) {
        BackupWrite result{step, errno};
        if (fd)
            fd.close();
        g_unlink(temporary.get());
        return result;
    };
    for (size_t written = 0; written < document.size();) {
        ssize_t n = write(fd.get(), document.data() + written, document.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return failed(BackupWrite::WRITE);
        }
        written += size_t(n);
    }
    if (fsync(fd.get()) != 0)
        return failed(BackupWrite::SYNC);
    if (fd.close() != 0)
        return failed(BackupWrite::CLOSE);
    if (g_rename(temporary.get(), filename) != 0)
        return failed(BackupWrite::RENAME);
    // The rename itself lasts once the folder is on disk too.
    UniqueFd folder_fd(open(folder.get(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder_fd)
        fsync(folder_fd.get());
    return {BackupWrite::DONE, 0};
}

namespace {

const char *step_name(BackupWrite::Step step)
{
    switch (step) {
    case BackupWrite::OPEN:
        return "creating the temporary file";
    case BackupWrite::WRITE:
        return "writing";
    case BackupWrite::SYNC:
        return "syncing";
    case BackupWrite::CLOSE:
        return "closing";
    case BackupWrite::RENAME:
        return "renaming the temporary file";
    case BackupWrite::DONE:
        break;
    }
    return "done";
}

}  // namespace

void _keysweep_on_save_clicked(GtkButton *, AssistantState *state)
{
    if (!state->backup_name) {
        time_t now = time(NULL);
        struct tm local;
        localtime_r(&now, &local);
        state->backup_name.reset(g_strdup_printf("%04d%02d%02d%02d%02d%02d.reg", local.tm_year + 1900,
                                                 local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                                 local.tm_min, local.tm_sec));
    }
    GtkWidget *chooser = gtk_file_chooser_dialog_new(_("Save GConf keys as..."), GTK_WINDOW(state->assistant),
                                                     GTK_FILE_CHOOSER_ACTION_SAVE, GTK_STOCK_CANCEL,
                                                     GTK_RESPONSE_CANCEL, GTK_STOCK_SAVE, GTK_RESPONSE_ACCEPT, NULL);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), state->backup_name.get());
    connect<void(GtkDialog *, gint)>(chooser, "response", [state](GtkDialog *dialog, gint response) {
        _keysweep_on_save_response(dialog, response, state);
    });
    // Modal for as long as it is open, also after a No to the overwrite
    // question ends the run below and leaves it open.
    gtk_window_set_modal(GTK_WINDOW(chooser), TRUE);
    gtk_dialog_run(GTK_DIALOG(chooser));
}

void _keysweep_on_save_response(GtkDialog *chooser, gint response, AssistantState *state)
{
    if (response != GTK_RESPONSE_ACCEPT) {
        gtk_widget_destroy(GTK_WIDGET(chooser));
        return;
    }
    std::string document = keysweep_backup_document(state->pairs.get());
    UniqueGChar filename(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)));
    if (!filename)
        return;  // no local name chosen: the chooser stays for another
    GStatBuf status;
    if (g_stat(filename.get(), &status) == 0) {
        UniqueGChar question(g_strdup_printf(_("If you save the data as %s, original data will be lost."),
                                             filename.get()));
        if (!_keysweep_ask_question(state,
                                    _("<span weight=\"bold\" size=\"larger\">Do you want to overwrite a file?</span>"),
                                    question.get()))
            return;
    }
    BackupWrite written = keysweep_backup_write(filename.get(), document);
    if (written.step != BackupWrite::DONE) {
        g_warning("Saving the backup %s: %s failed: %s", filename.get(), step_name(written.step),
                  g_strerror(written.error_number));
        if (written.step == BackupWrite::OPEN) {
            UniqueGChar escaped(g_markup_escape_text(filename.get(), -1));
            UniqueGChar primary(g_strdup_printf(_("Failed during opening %s"), escaped.get()));
            _keysweep_show_error(state, primary.get(), g_strerror(written.error_number), FALSE);
        } else {
            _keysweep_show_error(state, _("Failed during saving GConf keys"), g_strerror(written.error_number),
                                 FALSE);
        }
    }
    gtk_widget_destroy(GTK_WIDGET(chooser));
}
