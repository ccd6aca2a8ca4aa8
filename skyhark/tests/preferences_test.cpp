// SPDX-License-Identifier: GPL-2.0-or-later
// The Preferences window under a private X server, with a home folder of its
// own (set before the toolkit reads it) holding the rc file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/glib_owners.h"

#include "config.h"
#include "preferences.h"
#include "testing/temp_folder.h"
#include "window_test_support.h"

namespace {

// Made before main(), so that g_get_home_dir() only ever sees it.
struct TestHome {
    TestHome() { setenv("HOME", folder.path().c_str(), 1); }
    ~TestHome()
    {
        if (!folder.remove())
            std::fprintf(stderr, "could not remove %s\n", folder.path().c_str());
    }
    TempFolder folder{"preferences_test.XXXXXX"};
} test_home;

std::string rc_path()
{
    return test_home.folder.path() + "/.skyharkrc";
}

std::string rc_text()
{
    std::ifstream in(rc_path());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string rc_for(const std::string &device)
{
    return "general {\n\tdevice { " + device + " }\n}\n";
}

void collect(GtkWidget *widget, gpointer list)
{
    static_cast<std::vector<GtkWidget *> *>(list)->push_back(widget);
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), collect, list);
}

std::vector<GtkWidget *> widgets_of(GType type)
{
    std::vector<GtkWidget *> all, matching;
    collect(preferences_window(), &all);
    for (GtkWidget *widget : all)
        if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type))
            matching.push_back(widget);
    return matching;
}

GtkEntry *entry()
{
    return GTK_ENTRY(widgets_of(GTK_TYPE_ENTRY).at(0));
}

GtkButton *button(const std::string &label)
{
    for (GtkWidget *widget : widgets_of(GTK_TYPE_BUTTON))
        if (gtk_button_get_label(GTK_BUTTON(widget)) && label == gtk_button_get_label(GTK_BUTTON(widget)))
            return GTK_BUTTON(widget);
    ADD_FAILURE() << "no button " << label;
    return nullptr;
}

void open_preferences()
{
    std::vector<GtkWidget *> file = menu_of("_File");
    ASSERT_FALSE(file.empty());
    gtk_menu_item_activate(GTK_MENU_ITEM(file[0]));
    ASSERT_TRUE(preferences_window());
}

class Preferences : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(test_home.folder.path().empty());
        test_main_window();
        std::remove(rc_path().c_str());
    }
    void TearDown() override
    {
        if (preferences_window())
            gtk_widget_destroy(preferences_window());
    }
};

TEST_F(Preferences, WithoutAFileShowsTheDefaultAndCreatesIt)
{
    open_preferences();
    GtkWindow *window = GTK_WINDOW(preferences_window());
    EXPECT_STREQ(gtk_window_get_title(window), "Preferences");
    EXPECT_STREQ(gtk_window_get_role(window), "pref_window");
    EXPECT_STREQ(gtk_entry_get_text(entry()), "wlan0");
    EXPECT_EQ(rc_text(), rc_for("wlan0"));

    std::vector<GtkWidget *> labels = widgets_of(GTK_TYPE_LABEL);
    ASSERT_FALSE(labels.empty());
    GtkLabel *device = GTK_LABEL(labels[0]);
    EXPECT_STREQ(gtk_label_get_label(device), "_Device");
    EXPECT_EQ(gtk_label_get_mnemonic_widget(device), GTK_WIDGET(entry()));
    gfloat x = 0, y = 0;
    gtk_misc_get_alignment(GTK_MISC(device), &x, &y);
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(y, 0.5f);
}

TEST_F(Preferences, SaveWritesTheEditedName)
{
    std::ofstream(rc_path()) << rc_for("eth1");
    open_preferences();
    EXPECT_STREQ(gtk_entry_get_text(entry()), "eth1");
    gtk_entry_set_text(entry(), "eth7 {x}");
    EXPECT_STREQ(device_name.data(), "eth7 {x}");
    EXPECT_EQ(rc_text(), rc_for("eth1")) << "written before Save";
    gtk_button_clicked(button("Save"));
    EXPECT_EQ(rc_text(), rc_for("eth7 \\{x\\}"));
    gtk_button_clicked(button("Close"));
    EXPECT_EQ(preferences_window(), nullptr);
    device_name[0] = '\0';
    open_preferences();
    EXPECT_STREQ(gtk_entry_get_text(entry()), "eth7 {x}");
}

TEST_F(Preferences, CloseWithoutSaveLeavesTheFile)
{
    std::ofstream(rc_path()) << rc_for("eth1");
    open_preferences();
    gtk_entry_set_text(entry(), "unsaved");
    gtk_button_clicked(button("Close"));
    EXPECT_EQ(preferences_window(), nullptr);
    EXPECT_EQ(rc_text(), rc_for("eth1"));
    // The unsaved edit lasts until Preferences reads the file again.
    EXPECT_STREQ(device_name.data(), "unsaved");
    open_preferences();
    EXPECT_STREQ(device_name.data(), "eth1");
    EXPECT_STREQ(gtk_entry_get_text(entry()), "eth1");
}

TEST_F(Preferences, ReopeningRereadsTheFileAndShowsWhatSaveWrites)
{
    open_preferences();
    GtkWidget *first = preferences_window();
    gtk_entry_set_text(entry(), "typed");
    std::ofstream(rc_path()) << rc_for("from-file");
    open_preferences();
    EXPECT_EQ(preferences_window(), first) << "a second Preferences window";
    EXPECT_STREQ(device_name.data(), "from-file");
    // An entry still showing the unsaved edit would have Save write a name
    // the window does not show.
    EXPECT_STREQ(gtk_entry_get_text(entry()), "from-file");
    gtk_button_clicked(button("Save"));
    EXPECT_EQ(rc_text(), rc_for("from-file"));
    // Edits go on from the shown name.
    gint end = 9;
    gtk_editable_insert_text(GTK_EDITABLE(entry()), "2", 1, &end);
    EXPECT_STREQ(device_name.data(), "from-file2");
    // A name read that is not UTF-8 is shown replaced but kept as read.
    const std::string odd = "eth\xff" "1";
    std::ofstream(rc_path()) << rc_for(odd);
    open_preferences();
    EXPECT_STREQ(gtk_entry_get_text(entry()), "eth\xef\xbf\xbd" "1");
    EXPECT_EQ(std::string(device_name.data()), odd);
    gtk_button_clicked(button("Save"));
    EXPECT_EQ(rc_text(), rc_for(odd));
}

TEST_F(Preferences, ANameThatIsNotUtf8IsKeptUntilEdited)
{
    // A file written by hand or in another encoding: the entry can only
    // show the name with its odd bytes replaced, but the setting is the
    // file's until the user types.
    const std::string name = "eth\xff\xfe" "0";
    std::ofstream(rc_path()) << rc_for(name);
    open_preferences();
    EXPECT_STREQ(gtk_entry_get_text(entry()), "eth\xef\xbf\xbd\xef\xbf\xbd" "0");
    EXPECT_EQ(std::string(device_name.data()), name);
    gtk_button_clicked(button("Save"));
    EXPECT_EQ(rc_text(), rc_for(name)) << "Save rewrote a name nobody edited";
    // Opened again, the window keeps its entry and the file its name.
    open_preferences();
    EXPECT_EQ(std::string(device_name.data()), name);
    gtk_button_clicked(button("Save"));
    EXPECT_EQ(rc_text(), rc_for(name));
    // An edit is taken as the entry shows it.
    gint start = 0;
    gtk_editable_insert_text(GTK_EDITABLE(entry()), "x", 1, &start);
    EXPECT_STREQ(device_name.data(), "xeth\xef\xbf\xbd\xef\xbf\xbd" "0");
    gtk_button_clicked(button("Save"));
    EXPECT_EQ(rc_text(), rc_for("xeth\xef\xbf\xbd\xef\xbf\xbd" "0"));
}

// The message dialogs open now.
std::vector<GtkWidget *> message_dialogs()
{
    std::vector<GtkWidget *> found;
    UniqueGList<> toplevels(gtk_window_list_toplevels());
    for (GList *l = toplevels.get(); l; l = l->next)
        if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
            found.push_back(GTK_WIDGET(l->data));
    return found;
}

// Whoever pressed Save in the window learns that nothing was saved; the
// line on standard output alone reaches no one who started the program
// from the desktop.
TEST_F(Preferences, ASaveThatFailsSaysSoInADialog)
{
    ASSERT_EQ(mkdir(rc_path().c_str(), 0755), 0);  // no file can replace a folder
    open_preferences();
    EXPECT_TRUE(message_dialogs().empty()) << "a dialog before Save was pressed";
    gtk_entry_set_text(entry(), "eth3");
    ::testing::internal::CaptureStdout();
    gtk_button_clicked(button("Save"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error opening .skyharkrc\n");
    std::vector<GtkWidget *> dialogs = message_dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    GtkWidget *dialog = dialogs[0];
    gchar *text = nullptr;
    GtkMessageType type = GTK_MESSAGE_INFO;
    g_object_get(dialog, "text", &text, "message-type", &type, nullptr);
    UniqueGChar owned_text(text);
    EXPECT_STREQ(text, "Error opening .skyharkrc");
    EXPECT_EQ(type, GTK_MESSAGE_ERROR);
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    EXPECT_EQ(GTK_WIDGET(gtk_window_get_transient_for(GTK_WINDOW(dialog))), preferences_window());
    EXPECT_STREQ(device_name.data(), "eth3") << "the setting stays in memory";
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
    EXPECT_TRUE(message_dialogs().empty()) << "the dialog stays after Close";
    // Saved once it can be, with no dialog.
    ASSERT_EQ(rmdir(rc_path().c_str()), 0);
    gtk_button_clicked(button("Save"));
    EXPECT_EQ(rc_text(), rc_for("eth3"));
    EXPECT_TRUE(message_dialogs().empty());
}

TEST_F(Preferences, LongNamesAreCut)
{
    open_preferences();
    gtk_entry_set_text(entry(), std::string(200, 'x').c_str());
    EXPECT_EQ(std::string(device_name.data()), std::string(127, 'x'));
    gtk_button_clicked(button("Save"));
    EXPECT_EQ(rc_text(), rc_for(std::string(127, 'x')));
}

}  // namespace
