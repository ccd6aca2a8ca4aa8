// SPDX-License-Identifier: GPL-2.0-or-later
// The backup file: its text, its default name, and writing it safely.
#include "backup.h"

#include <glib/gi18n.h>
#include <glib/gstdio.h>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include "assistant.h"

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

// Characters XML 1.0 allows: no reference can stand for any other, so a text
// holding one has no form the loader reads.
bool is_xml_char(gunichar c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The loader reads a raw carriage return back as a line feed, so it goes in
// as a reference; every other character survives the markup escape. False,
// with nothing appended, for text the document cannot hold.
bool append_text(GString *out, const gchar *text)
{
    if (!text)
        text = "";
    if (!g_utf8_validate(text, -1, NULL))
        return false;
    for (const gchar *c = text; *c; c = g_utf8_next_char(c)) {
        if (!is_xml_char(g_utf8_get_char(c)))
            return false;
    }
    UniqueGChar escaped(g_markup_escape_text(text, -1));
    for (const gchar *c = escaped.get(); *c; c++) {
        if (*c == '\r')
            g_string_append(out, "&#13;");
        else
            g_string_append_c(out, *c);
    }
    return true;
}

// 17 digits with a full stop whatever the locale, which the loader reads
// back exactly, except below the smallest normal number: there it refuses
// every decimal form (none is exact), so a subnormal number goes in as the
// exact hexadecimal count of its smallest steps. False for a number that
// would not come back as it is.
bool append_float(GString *out, double number)
{
    gchar text[G_ASCII_DTOSTR_BUF_SIZE + 32];
    if (std::fpclassify(number) == FP_SUBNORMAL) {
        auto steps = guint64(std::ldexp(std::fabs(number), 1074));
        g_snprintf(text, sizeof text, "%s0x%" G_GINT64_MODIFIER "xp-1074", std::signbit(number) ? "-" : "",
                   steps);
    } else {
        g_ascii_formatd(text, sizeof text, "%.17g", number);
    }
    errno = 0;
    gchar *end = NULL;
    double back = g_ascii_strtod(text, &end);
    bool same = std::isnan(number) ? std::isnan(back) : std::memcmp(&back, &number, sizeof number) == 0;
    if (errno != 0 || *end != '\0' || !same)
        return false;
    g_string_append(out, text);
    return true;
}

bool append_value(GString *out, const GConfValue *value, int indent);

// A schema as `gconftool-2 --dump` writes one, which --load reads back.
bool append_schema(GString *out, const GConfSchema *schema, int indent)
{
    if (!schema)
        return false;
    std::string pad(indent, ' ');
    auto *writable = const_cast<GConfSchema *>(schema);
    const gchar *type = _keysweep_value_type_to_string(gconf_schema_get_type(writable));
    if (!type)
        return false;
    g_string_append_printf(out, "%s<schema>\n%s  <type>%s</type>\n", pad.c_str(), pad.c_str(), type);
    const struct {
        const char *tag;
        GConfValueType type;
        bool wanted;
    } member_types[] = {
        {"list_type", gconf_schema_get_list_type(writable), gconf_schema_get_type(writable) == GCONF_VALUE_LIST},
        {"car_type", gconf_schema_get_car_type(writable), gconf_schema_get_type(writable) == GCONF_VALUE_PAIR},
        {"cdr_type", gconf_schema_get_cdr_type(writable), gconf_schema_get_type(writable) == GCONF_VALUE_PAIR},
    };
    for (const auto &member : member_types) {
        const gchar *name = _keysweep_value_type_to_string(member.type);
        if (member.wanted && name)
            g_string_append_printf(out, "%s  <%s>%s</%s>\n", pad.c_str(), member.tag, name, member.tag);
    }
    if (const gchar *owner = gconf_schema_get_owner(writable)) {
        g_string_append_printf(out, "%s  <owner>", pad.c_str());
        if (!append_text(out, owner))
            return false;
        g_string_append(out, "</owner>\n");
    }
    const gchar *locale = gconf_schema_get_locale(writable);
    g_string_append_printf(out, "%s  <locale name=\"", pad.c_str());
    if (!append_text(out, locale ? locale : "C"))
        return false;
    g_string_append(out, "\">\n");
    if (const GConfValue *default_value = gconf_schema_get_default_value(writable)) {
        g_string_append_printf(out, "%s    <default_value>\n", pad.c_str());
        if (!append_value(out, default_value, indent + 6))
            return false;
        g_string_append_printf(out, "%s    </default_value>\n", pad.c_str());
    }
    g_string_append_printf(out, "%s    <short>", pad.c_str());
    if (!append_text(out, gconf_schema_get_short_desc(writable)))
        return false;
    g_string_append_printf(out, "</short>\n%s    <long>", pad.c_str());
    if (!append_text(out, gconf_schema_get_long_desc(writable)))
        return false;
    g_string_append_printf(out, "</long>\n%s  </locale>\n%s</schema>\n", pad.c_str(), pad.c_str());
    return true;
}

bool append_value(GString *out, const GConfValue *value, int indent)
{
    std::string pad(indent, ' ');
    std::string pad2(indent + 2, ' ');
    g_string_append_printf(out, "%s<value>\n", pad.c_str());
    switch (value->type) {
    case GCONF_VALUE_STRING:
        g_string_append_printf(out, "%s  <string>", pad.c_str());
        if (!append_text(out, gconf_value_get_string(value)))
            return false;
        g_string_append(out, "</string>\n");
        break;
    case GCONF_VALUE_INT:
        g_string_append_printf(out, "%s  <int>%d</int>\n", pad.c_str(), gconf_value_get_int(value));
        break;
    case GCONF_VALUE_FLOAT:
        g_string_append_printf(out, "%s  <float>", pad.c_str());
        if (!append_float(out, gconf_value_get_float(value)))
            return false;
        g_string_append(out, "</float>\n");
        break;
    case GCONF_VALUE_BOOL:
        g_string_append_printf(out, "%s  <bool>%s</bool>\n", pad.c_str(),
                               gconf_value_get_bool(value) ? "true" : "false");
        break;
    case GCONF_VALUE_SCHEMA:
        if (!append_schema(out, gconf_value_get_schema(value), indent + 2))
            return false;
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
    default:  // invalid values have no form in an entry file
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

gboolean keysweep_backup_can_hold(const GConfValue *value)
{
    return _keysweep_value_to_string(value, 0) != NULL;
}

BackupDocument keysweep_backup_document(GSList *pairs, const KeysweepSchemaNames *schema_names)
{
    BackupDocument document;
    UniqueGString text(g_string_new("<gconfentryfile>\n  <entrylist base=\"/\">\n"));
    UniqueGString entry(g_string_new(NULL));
    for (GSList *item = pairs; item && item->next; item = item->next->next) {
        const auto *key = static_cast<const gchar *>(item->data);
        const auto *value = static_cast<const GConfValue *>(item->next->data);
        // GConf keys hold no markup characters, but a database file can.
        g_string_assign(entry.get(), "    <entry>\n      <key>");
        bool held = append_text(entry.get(), key);
        g_string_append(entry.get(), "</key>\n");
        if (schema_names) {
            auto named = schema_names->find(key);
            if (held && named != schema_names->end()) {
                g_string_append(entry.get(), "      <schema_key>");
                held = append_text(entry.get(), named->second.c_str());
                g_string_append(entry.get(), "</schema_key>\n");
            }
        }
        held = held && value && append_value(entry.get(), value, 6);
        if (!held) {
            g_warning(_("The key `%s' holds a value that a backup file cannot hold; it is left out"), key);
            document.left_out.emplace_back(key);
            continue;
        }
        g_string_append(entry.get(), "    </entry>\n");
        g_string_append_len(text.get(), entry->str, gssize(entry->len));
    }
    g_string_append(text.get(), "  </entrylist>\n</gconfentryfile>\n");
    document.text.assign(text->str, text->len);
    return document;
}

bool keysweep_backup_parses(const std::string &document, std::string *reason)
{
    xmlResetLastError();
    xmlDocPtr parsed = xmlReadMemory(document.data(), int(document.size()), "backup", NULL,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (parsed) {
        xmlFreeDoc(parsed);
        return true;
    }
    const xmlError *error = xmlGetLastError();
    std::string message = error && error->message ? error->message : "not a well-formed document";
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    if (reason)
        *reason = message;
    return false;
}

UserFileWrite keysweep_backup_write(const gchar *filename, const std::string &document)
{
    // A new backup is private: it may hold any setting, secrets included.
    return user_file_replace(filename, document, 0600);
}

namespace {

// The keys a saved backup leaves out, so the user knows before cleaning
// them that nothing brings them back; the first few by name.
constexpr size_t MOST_KEYS_NAMED = 10;

// Set on the chooser once an answer ends the save.
constexpr char CHOOSER_DONE_KEY[] = "keysweep-chooser-done";

void finish(GtkDialog *chooser) { g_object_set_data(G_OBJECT(chooser), CHOOSER_DONE_KEY, GINT_TO_POINTER(TRUE)); }

void tell_left_out(AssistantState *state, const std::vector<std::string> &keys)
{
    std::string named;
    for (size_t i = 0; i < keys.size() && i < MOST_KEYS_NAMED; i++)
        named += (i ? "\n" : "") + keys[i];
    if (keys.size() > MOST_KEYS_NAMED) {
        auto more = gulong(keys.size() - MOST_KEYS_NAMED);
        UniqueGChar text(g_strdup_printf(ngettext("and %lu more key", "and %lu more keys", more), more));
        named += "\n";
        named += text.get();
    }
    UniqueGChar secondary(g_strdup_printf(
        _("A backup file cannot hold the values of these keys, so the backup leaves them out; "
          "cleaning them up loses them:\n%s"),
        named.c_str()));
    _keysweep_show_notice(state, _("<span weight=\"bold\" size=\"larger\">The backup leaves out some keys</span>"),
                          secondary.get());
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
    gtk_window_set_modal(GTK_WINDOW(chooser), TRUE);
    // Run again after an answer that leaves the chooser open (a No to the
    // overwrite question); closed by its window it answers nothing and ends.
    // Destroyed only once no run is left: the button that answered (pressed
    // through the accessibility layer, say) is still in use while the
    // response is emitted.
    g_object_ref(chooser);
    while (!g_object_get_data(G_OBJECT(chooser), CHOOSER_DONE_KEY)) {
        if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_NONE)
            break;
    }
    gtk_widget_destroy(chooser);
    g_object_unref(chooser);
}

void _keysweep_on_save_response(GtkDialog *chooser, gint response, AssistantState *state)
{
    if (response != GTK_RESPONSE_ACCEPT) {
        finish(chooser);
        return;
    }
    BackupDocument document = keysweep_backup_document(
        state->pairs.get(), state->engine ? &state->engine->schema_names : NULL);
    UniqueGChar filename(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)));
    if (!filename)
        return;  // no local name chosen: the chooser stays for another
    // The name in the file system's bytes, which need not be UTF-8, as a
    // label can show it (and an accessibility bus carry it).
    UniqueGChar shown_name(g_filename_display_name(filename.get()));
    GStatBuf status;
    if (g_stat(filename.get(), &status) == 0) {
        UniqueGChar question(g_strdup_printf(_("If you save the data as %s, original data will be lost."),
                                             shown_name.get()));
        if (!_keysweep_ask_question(state,
                                    _("<span weight=\"bold\" size=\"larger\">Do you want to overwrite a file?</span>"),
                                    question.get()))
            return;
    }
    std::string reason;
    if (!keysweep_backup_parses(document.text, &reason)) {
        // A document the loader would refuse is no backup: nothing is replaced.
        g_warning("cannot save %s: checking the document: %s", filename.get(), reason.c_str());
        _keysweep_show_error(state, _("Failed during saving GConf keys"), reason.c_str(), FALSE);
    } else if (UserFileWrite written = keysweep_backup_write(filename.get(), document.text); !written) {
        // The writer has logged the step and its cause; the user sees the
        // program's own texts: the file could not be opened, or not saved.
        switch (written.step) {
        case UserFileWrite::RESOLVE:
        case UserFileWrite::CHECK:
        case UserFileWrite::CREATE: {
            UniqueGChar escaped(g_markup_escape_text(shown_name.get(), -1));
            UniqueGChar primary(g_strdup_printf(_("Failed during opening %s"), escaped.get()));
            _keysweep_show_error(state, primary.get(), g_strerror(written.error), FALSE);
            break;
        }
        default:
            _keysweep_show_error(state, _("Failed during saving GConf keys"), g_strerror(written.error), FALSE);
            break;
        }
    } else if (!document.left_out.empty()) {
        tell_left_out(state, document.left_out);
    }
    finish(chooser);
}
