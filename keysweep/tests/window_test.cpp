// SPDX-License-Identifier: GPL-2.0-or-later
// The assistant in this process, under Xvfb against the real daemon, where a
// test can make GConf slow or failing by wrapping its client calls here:
// a Forward pressed while a new analysis runs, and a failed sync.
#include <gconf/gconf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assistant.h"
#include "backup.h"
#include "common/gtk_signals.h"
#include "gconf_fixture.h"

namespace {

bool slow_listings = false;  // each entry listing takes 30 ms more
bool failing_sync = false;

}  // namespace

extern "C" GSList *gconf_engine_all_entries(GConfEngine *conf, const gchar *dir, GError **err)
{
    static auto next = next_definition<GSList *(*)(GConfEngine *, const gchar *, GError **)>("gconf_engine_all_entries");
    if (slow_listings)
        g_usleep(30 * 1000);
    return next(conf, dir, err);
}

extern "C" void gconf_engine_suggest_sync(GConfEngine *conf, GError **err)
{
    static auto next = next_definition<void (*)(GConfEngine *, GError **)>("gconf_engine_suggest_sync");
    if (failing_sync) {
        g_set_error(err, GCONF_ERROR, GCONF_ERROR_FAILED, "sync <i>refused</i> by the test & more");
        return;
    }
    next(conf, err);
}

namespace {

enum { ANALYSIS = 1, RESULT = 2, CLEANING = 3, SUMMARY = 4 };

// The texts a dialog shows, every label in it as drawn.
void collect_labels(GtkWidget *widget, std::vector<std::string> *texts)
{
    if (GTK_IS_LABEL(widget))
        texts->emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
    else if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget *child, gpointer data) {
            collect_labels(child, static_cast<std::vector<std::string> *>(data));
        }, texts);
}

// The message dialog showing now, if any.
GtkWidget *showing_message_dialog()
{
    GtkWidget *found = nullptr;
    GList *windows = gtk_window_list_toplevels();
    for (GList *item = windows; item && !found; item = item->next) {
        if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
            found = GTK_WIDGET(item->data);
    }
    g_list_free(windows);
    return found;
}

// Answers the first message dialog that shows, as a user would, noting its
// texts as drawn into `shown`; with `quit`, the main loop ends there too.
void answer_first_dialog(std::vector<std::string> *shown, bool quit)
{
    struct Answer {
        std::vector<std::string> *shown;
        bool quit;
    };
    timeout_add_owned(20, [](gpointer data) {
        auto *answer = static_cast<Answer *>(data);
        GtkWidget *dialog = showing_message_dialog();
        if (!dialog)
            return gboolean(TRUE);
        collect_labels(dialog, answer->shown);
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        if (answer->quit)
            gtk_main_quit();
        return gboolean(FALSE);
    }, std::make_unique<Answer>(Answer{shown, quit}));
}

// The program's window, driven from main-loop callbacks while gtk_main runs
// as in the program; a user presses only buttons that are sensitive.
class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run under testing/with-xvfb";
        // A critical message (a widget used after its destruction, say)
        // ends the test.
        g_log_set_always_fatal(GLogLevelFlags(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL));
        state = keysweep_assistant_new();
        gtk_widget_show_all(state->assistant);
        connect<void(GtkAssistant *, GtkWidget *)>(state->assistant, "prepare", [this](GtkAssistant *, GtkWidget *) {
            gint page = gtk_assistant_get_current_page(assistant());
            visits[page]++;
            if (on_page)
                on_page(page, visits[page]);
        });
        // A test that hangs ends here instead, with a failure.
        guard = g_timeout_add_seconds(60, [](gpointer) {
            ADD_FAILURE() << "the assistant did not get there";
            gtk_main_quit();
            return gboolean(FALSE);
        }, nullptr);
    }

    void TearDown() override
    {
        if (guard)
            g_source_remove(guard);
        if (state)
            keysweep_assistant_free(state);
    }

    GtkAssistant *assistant() { return GTK_ASSISTANT(state->assistant); }

    GtkWidget *button(const char *which)
    {
        GtkAssistant *a = assistant();
        return std::string(which) == "forward" ? a->forward : a->back;
    }

    void press(const char *which)
    {
        GtkWidget *widget = button(which);
        if (gtk_widget_is_sensitive(widget) && gtk_widget_get_visible(widget))
            gtk_button_clicked(GTK_BUTTON(widget));
    }

    // Forward on the result page, so that the ticked keys are cleaned, and
    // the main loop ended on the summary.
    void forward_to_the_summary()
    {
        on_page = [this](gint page, int) {
            if (page == RESULT)
                later(300, [this] { press("forward"); });
            else if (page == SUMMARY)
                gtk_main_quit();
        };
    }

    // A client engine made before the configuration path named the
    // read-only sources lists only the user's own: made again once their
    // files are written.
    void remake_engine()
    {
        state->engine.reset();
        state->engine.reset(keysweep_new());
    }

    // Runs action once, ms milliseconds from now.
    void later(guint ms, std::function<void()> action)
    {
        auto *owned = new std::function<void()>(std::move(action));
        g_timeout_add_full(G_PRIORITY_DEFAULT, ms, [](gpointer data) {
            (*static_cast<std::function<void()> *>(data))();
            return gboolean(FALSE);
        }, owned, [](gpointer data) { delete static_cast<std::function<void()> *>(data); });
    }

    std::string label(GtkWidget *widget) { return gtk_label_get_text(GTK_LABEL(widget)); }

    AssistantState *state = nullptr;
    std::function<void(gint page, int visit)> on_page;
    int visits[5] = {};
    guint guard = 0;
};

// Back from the result page, then Forward as soon as it can be pressed: the
// analysis page stays until its new analysis is whole, which then counts the
// key added meanwhile.
TEST_F(Window, ForwardDuringANewAnalysis)
{
    for (int i = 0; i < 6; i++)
        set_key("/apps/dir" + std::to_string(i) + "/key", "int", std::to_string(i));
    int forward_presses = 0;
    on_page = [&](gint page, int visit) {
        if (page == RESULT && visit == 1) {
            later(300, [&] {
                EXPECT_EQ(label(state->cleanable_label), "6");
                set_key("/apps/dir6/key", "int", "6");
                slow_listings = true;  // 7 directories: 210 ms and more
                press("back");
            });
        } else if (page == RESULT - 1 && visit == 2) {
            for (guint ms = 110; ms < 400; ms += 20)
                later(ms, [&] {
                    if (gtk_assistant_get_current_page(assistant()) != RESULT - 1)
                        return;
                    forward_presses++;
                    press("forward");
                });
        } else if (page == RESULT && visit == 2) {
            later(500, [] { gtk_main_quit(); });
        }
    };
    later(0, [this] { press("forward"); });
    gtk_main();
    EXPECT_GT(forward_presses, 0);
    EXPECT_EQ(visits[RESULT], 2);
    EXPECT_EQ(label(state->directories_label), "8");
    EXPECT_EQ(label(state->cleanable_label), "7") << "the result page shows a whole analysis";
}

// A backup holds the analysis it was saved from: after a Back the result
// page of the new analysis offers the save again, even when the first one
// had nothing to save, and a save there holds what the new one found.
TEST_F(Window, SaveOfferedAgainAfterANewAnalysis)
{
    install_schemas("<schema><key>/schemas/apps/demo/known</key><applyto>/apps/demo/known</applyto>"
                    "<owner>test</owner><type>int</type><default>0</default><locale name=\"C\"/></schema>\n");
    set_key("/apps/demo/known", "int", "1");
    bool first_offered = true;
    bool second_offered = false;
    std::string second_backup;
    on_page = [&](gint page, int visit) {
        if (page != RESULT)
            return;
        later(300, [&, visit] {
            bool offered = gtk_widget_get_visible(state->note_row) && gtk_widget_get_visible(state->details_expander);
            if (visit == 1) {
                first_offered = offered;
                set_key("/apps/demo/added", "string", "new since the first analysis");
                press("back");
            } else {
                second_offered = offered;
                second_backup = keysweep_backup_document(state->pairs.get(), &state->engine->schema_names).text;
                gtk_main_quit();
            }
        });
    };
    later(0, [this] { press("forward"); });
    gtk_main();
    EXPECT_FALSE(first_offered) << "nothing to save in the first analysis";
    EXPECT_TRUE(second_offered);
    EXPECT_EQ(label(state->cleanable_label), "1");
    EXPECT_NE(second_backup.find("<key>/apps/demo/added</key>"), std::string::npos) << second_backup;
    EXPECT_NE(second_backup.find("new since the first analysis"), std::string::npos) << second_backup;
    EXPECT_EQ(second_backup.find("/apps/demo/known"), std::string::npos) << second_backup;
}

// Forward on the result page before it is filled does nothing: after a Back
// the rows of the earlier analysis are still there, and a key that has a
// schema by now must not be cleaned from them.
TEST_F(Window, ForwardBeforeTheResultIsFilled)
{
    set_key("/apps/demo/described", "string", "the user's own");
    set_key("/apps/demo/plain", "int", "1");
    on_page = [&](gint page, int visit) {
        if (page == RESULT && visit == 1) {
            later(300, [this] {
                EXPECT_EQ(label(state->cleanable_label), "2");
                install_schemas("<schema><key>/schemas/apps/demo/described</key><applyto>/apps/demo/described</applyto>"
                                "<owner>test</owner><type>string</type><default>d</default><locale name=\"C\"/></schema>\n");
                press("back");
            });
        } else if (page == RESULT && visit == 2) {
            later(0, [this] { press("forward"); });
            later(300, [this] {
                EXPECT_EQ(label(state->cleanable_label), "1");
                press("forward");
            });
        } else if (page == SUMMARY) {
            later(300, [] { gtk_main_quit(); });
        }
    };
    later(0, [this] { press("forward"); });
    gtk_main();
    EXPECT_EQ(visits[CLEANING], 1);
    EXPECT_EQ(gconftool({"--get", "/apps/demo/described"}), "the user's own\n");
    EXPECT_EQ(gconftool({"--get", "/apps/demo/plain"}), "");
    EXPECT_EQ(label(state->summary_label), "1 of 1 GConf keys has been cleaned up successfully.");
}

// A key that another program sets, or gives a schema, after the analysis is
// no longer what the user chose to clean, and the backup holds its old value
// at best: the cleaning leaves it as it is, says so, and does not count it.
TEST_F(Window, KeysChangedSinceTheAnalysisAreKept)
{
    set_key("/apps/race/changed", "string", "old");
    set_key("/apps/race/described", "string", "mine");
    set_key("/apps/race/plain", "int", "1");
    set_key("/apps/race/ratio", "float", "0.1");
    gconftool({"--set", "/apps/race/pair", "--type", "pair", "--car-type", "float", "--cdr-type", "string", "(0.1,x)"});
    on_page = [&](gint page, int) {
        if (page == RESULT) {
            later(300, [this] {
                EXPECT_EQ(label(state->cleanable_label), "5");
                set_key("/apps/race/changed", "string", "new");
                install_schemas("<schema><key>/schemas/apps/race/described</key><applyto>/apps/race/described</applyto>"
                                "<owner>test</owner><type>string</type><default>d</default><locale name=\"C\"/></schema>\n");
                press("forward");
            });
        } else if (page == SUMMARY) {
            later(300, [] { gtk_main_quit(); });
        }
    };
    LogCapture log;
    later(0, [this] { press("forward"); });
    gtk_main();
    EXPECT_EQ(gconftool({"--get", "/apps/race/changed"}), "new\n");
    EXPECT_EQ(gconftool({"--get", "/apps/race/described"}), "mine\n");
    EXPECT_EQ(gconftool({"--get", "/apps/race/plain"}), "");
    EXPECT_EQ(gconftool({"--get", "/apps/race/ratio"}), "") << "a float read as stored is unchanged";
    EXPECT_EQ(gconftool({"--get", "/apps/race/pair"}), "");
    EXPECT_EQ(label(state->summary_label), "3 of 5 GConf keys has been cleaned up successfully.");
    EXPECT_EQ(log.texts(G_LOG_LEVEL_WARNING),
              (std::vector<std::string>{"The key `/apps/race/changed' has changed since the analysis; it is left as it is",
                                        "The key `/apps/race/described' has changed since the analysis; it is left as it is"}));
}

// When GConf cannot tell whether a key is still as the analysis found it
// (the daemon is gone), the cleaning says so and ends: it neither unsets the
// key unchecked nor passes over every key in silence.
TEST_F(Window, CleaningWithTheDaemonGone)
{
    set_key("/apps/demo/a", "string", "x");
    set_key("/apps/demo/b", "int", "1");
    on_page = [&](gint page, int) {
        if (page == RESULT)
            later(300, [this] {
                stop_daemon();
                press("forward");
            });
        else if (page == SUMMARY)
            gtk_main_quit();
    };
    std::vector<std::string> shown;
    answer_first_dialog(&shown, true);
    later(0, [this] { press("forward"); });
    gtk_main();
    ASSERT_FALSE(shown.empty()) << "an error notice was shown";
    EXPECT_EQ(shown.front(), "Failed during cleaning GConf key up.");
    EXPECT_EQ(visits[SUMMARY], 0);
    EXPECT_TRUE(state->quitting);
}

// A mandatory setting (a source the user cannot write gives it) cannot be
// unset: it is listed, but starts unticked, so the cleaning of the other keys
// does not stop at it with an error.
TEST_F(Window, MandatoryKeyStartsUnticked)
{
    use_read_only_sources("mandatory", "defaults");
    write_source_file("mandatory", "/apps/site", "<entry name=\"locked\" mtime=\"1\" type=\"int\" value=\"1\"/>\n");
    write_database_file("/apps/site", "<entry name=\"own\" mtime=\"1\" type=\"int\" value=\"2\"/>\n");
    remake_engine();
    std::map<std::string, bool> ticks;
    on_page = [&](gint page, int) {
        if (page == RESULT) {
            later(300, [&] {
                GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(state->details_list));
                GtkTreeIter iter;
                for (gboolean valid = model && gtk_tree_model_get_iter_first(model, &iter); valid;
                     valid = gtk_tree_model_iter_next(model, &iter)) {
                    gboolean ticked = FALSE;
                    gchar *key = nullptr;
                    gtk_tree_model_get(model, &iter, 0, &ticked, 1, &key, -1);
                    ticks[key] = ticked;
                    g_free(key);
                }
                press("forward");
            });
        } else if (page == SUMMARY) {
            later(300, [] { gtk_main_quit(); });
        }
    };
    bool error_shown = false;
    guint answering = g_timeout_add(20, [](gpointer data) {
        GtkWidget *dialog = showing_message_dialog();
        if (dialog) {
            *static_cast<bool *>(data) = true;
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        }
        return gboolean(TRUE);
    }, &error_shown);
    later(0, [this] { press("forward"); });
    gtk_main();
    g_source_remove(answering);
    EXPECT_EQ(ticks, (std::map<std::string, bool>{{"/apps/site/locked", false}, {"/apps/site/own", true}}));
    EXPECT_FALSE(error_shown);
    EXPECT_EQ(label(state->summary_label), "1 of 2 GConf keys has been cleaned up successfully.");
    EXPECT_EQ(gconftool({"--get", "/apps/site/own"}), "");
    EXPECT_EQ(gconftool({"--get", "/apps/site/locked"}), "1\n");
}

// A key whose value only the system's defaults give is listed (it has a
// value and no schema), but an unset leaves it that value: the cleaning
// leaves it as it is, says so, and goes on with the other keys.
TEST_F(Window, KeysOnlyTheDefaultsGiveAreKept)
{
    use_read_only_sources("mandatory", "defaults");
    write_source_file("defaults", "/apps/site", "<entry name=\"default\" mtime=\"1\" type=\"int\" value=\"2\"/>\n");
    write_source_file("defaults", "/apps/base", "<entry name=\"fallback\" mtime=\"1\" type=\"bool\" value=\"true\"/>\n");
    write_database_file("/apps/site", "<entry name=\"own\" mtime=\"1\" type=\"int\" value=\"4\"/>\n");
    write_database_file("/apps/zoo", "<entry name=\"own\" mtime=\"1\" type=\"int\" value=\"5\"/>\n");
    remake_engine();
    on_page = [&](gint page, int) {
        if (page == RESULT)
            later(300, [this] { press("forward"); });
        else if (page == SUMMARY)
            later(300, [] { gtk_main_quit(); });
    };
    std::vector<std::string> shown;
    guint answering = g_timeout_add(20, [](gpointer data) {
        if (GtkWidget *dialog = showing_message_dialog()) {
            collect_labels(dialog, static_cast<std::vector<std::string> *>(data));
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        }
        return gboolean(TRUE);
    }, &shown);
    LogCapture log;
    later(0, [this] { press("forward"); });
    gtk_main();
    g_source_remove(answering);
    EXPECT_EQ(shown, std::vector<std::string>()) << "no dialog";
    EXPECT_EQ(visits[SUMMARY], 1);
    EXPECT_EQ(label(state->summary_label), "2 of 4 GConf keys has been cleaned up successfully.");
    EXPECT_EQ(gconftool({"--get", "/apps/site/own"}), "");
    EXPECT_EQ(gconftool({"--get", "/apps/zoo/own"}), "");
    EXPECT_EQ(gconftool({"--get", "/apps/site/default"}), "2\n");
    EXPECT_EQ(gconftool({"--get", "/apps/base/fallback"}), "true\n");
    std::vector<std::string> warnings = log.texts(G_LOG_LEVEL_WARNING);
    std::sort(warnings.begin(), warnings.end());
    EXPECT_EQ(warnings,
              (std::vector<std::string>{
                  "The key `/apps/base/fallback' has its value from a read-only configuration source; it is left as it is",
                  "The key `/apps/site/default' has its value from a read-only configuration source; it is left as it is"}));
}

// An unset that takes the user's own value but leaves the key another one
// (the system's default under it) is not a key left as it was: the error
// says the key still has a value, and the cleaning ends there.
TEST_F(Window, KeyShowingAnotherValueAfterTheUnset)
{
    use_read_only_sources("mandatory", "defaults");
    write_source_file("defaults", "/apps/site", "<entry name=\"shadowed\" mtime=\"1\" type=\"int\" value=\"3\"/>\n");
    write_database_file("/apps/site", "<entry name=\"shadowed\" mtime=\"1\" type=\"int\" value=\"30\"/>\n");
    remake_engine();
    forward_to_the_summary();
    std::vector<std::string> shown;
    answer_first_dialog(&shown, true);
    LogCapture log;
    later(0, [this] { press("forward"); });
    gtk_main();
    ASSERT_GE(shown.size(), 2u) << "an error notice was shown";
    EXPECT_EQ(shown[0], "Failed during cleaning GConf key up.");
    EXPECT_EQ(shown[1], "Failed to unset `/apps/site/shadowed': the key still has a value, such as one a read-only "
                        "configuration source gives it");
    EXPECT_EQ(visits[SUMMARY], 0);
    EXPECT_EQ(log.texts(G_LOG_LEVEL_WARNING), std::vector<std::string>());
    EXPECT_EQ(gconftool({"--get", "/apps/site/shadowed"}), "3\n");
}

// The details list shows a value up to its first line break and 200
// characters, so that a value of pages of text does not hold the window up
// for minutes while the list lays it out; the backup still holds it whole.
TEST_F(Window, LongValuesShownCut)
{
    std::string lines;
    for (int i = 0; i < 300; i++)
        lines += "line " + std::to_string(i) + "\n";
    const std::string wide(5000, 'w');
    set_key("/apps/long/lines", "string", lines);
    set_key("/apps/long/wide", "string", wide);
    set_key("/apps/long/short", "string", "hello");
    // The list breaks lines at these separators as well.
    set_key("/apps/long/separated", "string", "one\u2028two");
    set_key("/apps/long/paragraphs", "string", "one\u2029two");
    std::map<std::string, std::string> shown;
    on_page = [&](gint page, int) {
        if (page != RESULT)
            return;
        later(300, [&] {
            GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(state->details_list));
            GtkTreeIter iter;
            for (gboolean valid = model && gtk_tree_model_get_iter_first(model, &iter); valid;
                 valid = gtk_tree_model_iter_next(model, &iter)) {
                gchar *key = nullptr;
                gchar *value = nullptr;
                gtk_tree_model_get(model, &iter, 1, &key, 2, &value, -1);
                shown[key] = value;
                g_free(key);
                g_free(value);
            }
            gtk_main_quit();
        });
    };
    later(0, [this] { press("forward"); });
    gtk_main();
    EXPECT_EQ(shown, (std::map<std::string, std::string>{{"/apps/long/lines", "line 0\u2026"},
                                                         {"/apps/long/paragraphs", "one\u2026"},
                                                         {"/apps/long/separated", "one\u2026"},
                                                         {"/apps/long/short", "hello"},
                                                         {"/apps/long/wide", std::string(200, 'w') + "\u2026"}}));
    BackupDocument document = keysweep_backup_document(state->pairs.get());
    EXPECT_NE(document.text.find("<string>" + wide + "</string>"), std::string::npos);
    EXPECT_NE(document.text.find("<string>" + lines + "</string>"), std::string::npos);
}

// A sync that fails is reported with GConf's message and ends the program;
// the summary never claims the keys were cleaned.
TEST_F(Window, FailedSyncIsReported)
{
    set_key("/apps/demo/a", "string", "x");
    set_key("/apps/demo/b", "int", "1");
    failing_sync = true;
    forward_to_the_summary();
    std::vector<std::string> shown;
    answer_first_dialog(&shown, false);
    later(0, [this] { press("forward"); });
    gtk_main();
    // The primary text is markup, GConf's message shown as it is.
    std::vector<std::string> expected = {"Failed during writing the GConf changes out",
                                         "sync <i>refused</i> by the test & more"};
    std::vector<std::string> texts;
    for (const std::string &text : shown) {
        if (!text.empty() && text != "OK" && text != "_OK")
            texts.push_back(text);
    }
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(visits[SUMMARY], 0);
    EXPECT_EQ(gtk_assistant_get_current_page(assistant()), CLEANING);
    EXPECT_TRUE(state->quitting);
}

// Each time the analysis bar is drawn it names a directory and stands at the
// share of the directories examined before it.
TEST_F(Window, AnalysisBarShowsTheDirectoriesDone)
{
    for (int i = 0; i < 8; i++)
        set_key("/apps/dir" + std::to_string(i) + "/key", "int", std::to_string(i));
    std::vector<std::pair<std::string, double>> drawn;
    connect<void(GObject *, GParamSpec *)>(state->analysis_bar, "notify::fraction", [&](GObject *bar, GParamSpec *) {
        const gchar *text = gtk_progress_bar_get_text(GTK_PROGRESS_BAR(bar));
        drawn.emplace_back(text ? text : "", gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(bar)));
    });
    slow_listings = true;  // 30 ms a directory: some are drawn, not all
    on_page = [&](gint page, int) {
        if (page == RESULT)
            gtk_main_quit();
    };
    later(0, [this] { press("forward"); });
    gtk_main();
    slow_listings = false;
    const std::vector<std::string> &dirs = state->engine->dirs;
    ASSERT_EQ(dirs.size(), 9u);
    int named = 0;
    for (const auto &[text, fraction] : drawn) {
        auto found = std::find(dirs.begin(), dirs.end(), text);
        if (found == dirs.end())
            continue;
        named++;
        EXPECT_DOUBLE_EQ(fraction, double(found - dirs.begin()) / dirs.size()) << text;
    }
    EXPECT_GE(named, 2) << "the bar was drawn while the directories were examined";
    EXPECT_NE(std::find_if(drawn.begin(), drawn.end(), [&](const auto &d) { return d.first == dirs.front(); }),
              drawn.end())
        << "the first directory is drawn at once";
}

// Closing the leave question by its window is no Yes: the program goes on.
TEST_F(Window, LeaveQuestionClosedByItsWindow)
{
    set_key("/apps/demo/a", "string", "x");
    bool asked = false;
    on_page = [&](gint page, int) {
        if (page == RESULT)
            later(300, [this] { gtk_button_clicked(GTK_BUTTON(assistant()->cancel)); });
    };
    g_timeout_add(20, [](gpointer data) {
        GtkWidget *dialog = showing_message_dialog();
        if (!dialog)
            return gboolean(TRUE);
        *static_cast<bool *>(data) = true;
        // What a window manager sends when the window's close button is pressed.
        GdkEvent *event = gdk_event_new(GDK_DELETE);
        event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(dialog)));
        event->any.send_event = TRUE;
        gtk_main_do_event(event);
        gdk_event_free(event);
        return gboolean(FALSE);
    }, &asked);
    later(0, [this] { press("forward"); });
    later(1500, [] { gtk_main_quit(); });
    gtk_main();
    EXPECT_TRUE(asked);
    EXPECT_EQ(showing_message_dialog(), nullptr) << "the question is gone";
    EXPECT_FALSE(state->quitting) << "closing the question is no Yes";
    EXPECT_EQ(gtk_assistant_get_current_page(assistant()), RESULT);
}

// Every pending event is handled, not only those of the highest priority.
TEST_F(Window, PendingEventsAllHandled)
{
    int ran = 0;
    for (gint priority : {G_PRIORITY_HIGH_IDLE, G_PRIORITY_DEFAULT_IDLE, G_PRIORITY_LOW})
        g_idle_add_full(priority, [](gpointer data) {
            ++*static_cast<int *>(data);
            return gboolean(FALSE);
        }, &ran, nullptr);
    keysweep_process_pending_events();
    EXPECT_EQ(ran, 3);
}

}  // namespace
