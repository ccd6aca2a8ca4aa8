// SPDX-License-Identifier: GPL-2.0-or-later
// The applet built by its factory in a window under Xvfb, over a temporary
// HOME holding the client's profile and preference files as the client
// writes them; the client is a recording stand-in found on PATH.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <fcntl.h>
#include <grp.h>
#include <libintl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "applet.h"
#include "common/glib_owners.h"
#include "common/gtk_signals.h"
#include "icons.h"
#include "menu.h"
#include "menu_item.h"
#include "preferences.h"
#include "standin_record.h"
#include "testing/temp_folder.h"

namespace {

void destroy_held_widget(GtkWidget *widget)
{
    gtk_widget_destroy(widget);
    g_object_unref(widget);
}
// A widget the test holds a reference on, destroyed when it goes.
using HeldWidget = Owner<GtkWidget, destroy_held_widget>;
using UniqueGDir = Owner<GDir, g_dir_close>;

HeldWidget hold(GtkWidget *widget)
{
    return HeldWidget(GTK_WIDGET(g_object_ref_sink(widget)));
}

// Counts warnings and criticals of every domain while it lives.
struct LogCount {
    int count = 0;
    std::vector<guint> handlers;
    LogCount()
    {
        for (const char *domain : {G_LOG_DOMAIN, "Gtk", "Gdk", "GLib", "GLib-GObject", "GdkPixbuf"})
            handlers.push_back(g_log_set_handler(
                domain, GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
                [](const gchar *, GLogLevelFlags, const gchar *message, gpointer data) {
                    fprintf(stderr, "logged: %s\n", message);
                    static_cast<LogCount *>(data)->count++;
                },
                this));
    }
    ~LogCount()
    {
        const char *domains[] = {G_LOG_DOMAIN, "Gtk", "Gdk", "GLib", "GLib-GObject", "GdkPixbuf"};
        for (size_t i = 0; i < handlers.size(); i++)
            g_log_remove_handler(domains[i], handlers[i]);
    }
};

class AppletTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.made());
        home_ = folder_.path() + "/home";
        client_ = home_ + "/.deskhop";
        bin_ = folder_.path() + "/bin";
        record_ = folder_.path() + "/record";
        ASSERT_EQ(g_mkdir(home_.c_str(), 0755), 0);
        ASSERT_EQ(g_mkdir(bin_.c_str(), 0755), 0);
        ASSERT_EQ(symlink(DESKHOP_STANDIN, (bin_ + "/deskhop").c_str()), 0);
        g_setenv("HOME", home_.c_str(), TRUE);
        g_setenv("PATH", bin_.c_str(), TRUE);
        g_setenv("DESKHOP_STANDIN_RECORD", record_.c_str(), TRUE);
    }

    void TearDown() override
    {
        if (window_)
            gtk_widget_destroy(window_);
        EXPECT_TRUE(folder_.remove());
    }

    void client_folder() { ASSERT_EQ(g_mkdir(client_.c_str(), 0755), 0); }

    // A profile as the client writes it: keys of the group "deskhop".
    std::string profile(const std::string &file, const std::string &keys)
    {
        std::string path = client_ + "/" + file;
        EXPECT_TRUE(g_file_set_contents(path.c_str(), ("[deskhop]\n" + keys).c_str(), -1, nullptr));
        return path;
    }

    void preferences(const std::string &contents)
    {
        EXPECT_TRUE(g_file_set_contents((client_ + "/deskhop.pref").c_str(), contents.c_str(), -1,
                                        nullptr));
    }

    std::string preference_file()
    {
        gchar *contents = nullptr;
        if (!g_file_get_contents((client_ + "/deskhop.pref").c_str(), &contents, nullptr, nullptr))
            return "(none)";
        UniqueGChar owned(contents);
        return contents;
    }

    // The applet as the factory builds it, in a horizontal panel-like window.
    // Not shown, the window leaves the icon's allocations to the test.
    DeskhopApplet *build(PanelAppletOrient orient = PANEL_APPLET_ORIENT_DOWN, bool show = true)
    {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        applet_ = PANEL_APPLET(panel_applet_new());
        panel_applet_set_orient(applet_, orient);
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(applet_));
        EXPECT_TRUE(deskhop_applet_factory(applet_, DESKHOP_APPLET_IID, nullptr));
        if (show)
            gtk_widget_show(window_);
        return deskhop_applet_get(applet_);
    }

    Strings wait_for_record() { return wait_for_standin_record(record_); }

    TempFolder folder_{"deskhop-applet.XXXXXX"};
    std::string home_, client_, bin_, record_;
    GtkWidget *window_ = nullptr;
    PanelApplet *applet_ = nullptr;
};

std::string label_of(GtkWidget *item)
{
    if (GTK_IS_SEPARATOR_MENU_ITEM(item))
        return "-";
    GtkWidget *child = gtk_bin_get_child(GTK_BIN(item));
    return GTK_IS_LABEL(child) ? gtk_label_get_text(GTK_LABEL(child)) : "?";
}

std::vector<GtkWidget *> items_of(GtkWidget *menu)
{
    std::vector<GtkWidget *> items;
    GList *children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList *l = children; l; l = l->next)
        items.push_back(GTK_WIDGET(l->data));
    g_list_free(children);
    return items;
}

// The menu as a user reads it: "Group (n)[a|b]" for a submenu, "-" for a separator.
Strings read_menu(GtkWidget *menu)
{
    Strings lines;
    for (GtkWidget *item : items_of(menu)) {
        std::string line = label_of(item);
        if (GtkWidget *submenu = GTK_IS_MENU_ITEM(item) ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(item))
                                                         : nullptr) {
            Strings inside = read_menu(submenu);
            line += "[";
            for (size_t i = 0; i < inside.size(); i++)
                line += (i ? "|" : "") + inside[i];
            line += "]";
        }
        lines.push_back(line);
    }
    return lines;
}

GtkWidget *find_item(GtkWidget *menu, const std::string &label)
{
    for (GtkWidget *item : items_of(menu)) {
        if (label_of(item) == label)
            return item;
        if (GTK_IS_MENU_ITEM(item))
            if (GtkWidget *submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)))
                if (GtkWidget *found = find_item(submenu, label))
                    return found;
    }
    return nullptr;
}

void discovered(DeskhopApplet *self, const char *key, const char *value)
{
    g_hash_table_insert(self->discovery->table.get(), g_strdup(key), g_strdup(value));
}

void press(GtkWidget *item, guint button)
{
    GdkEventButton event{};
    event.type = GDK_BUTTON_PRESS;
    event.window = gtk_widget_get_window(item);
    event.button = button;
    gboolean handled = FALSE;
    g_signal_emit_by_name(item, "button-press-event", &event, &handled);
}

const char *icon_name_of(GtkWidget *item)
{
    GtkWidget *image = gtk_image_menu_item_get_image(GTK_IMAGE_MENU_ITEM(item));
    const gchar *name = nullptr;
    if (image && gtk_image_get_storage_type(GTK_IMAGE(image)) == GTK_IMAGE_ICON_NAME)
        gtk_image_get_icon_name(GTK_IMAGE(image), &name, nullptr);
    return name ? name : "";
}

TEST_F(AppletTest, FactoryBuildsOnlyItsApplet)
{
    HeldWidget other = hold(panel_applet_new());
    for (const char *iid : {"OAFIID:Deskhop_Applet_Other", "OAFIID:Deskhop_Applet ", "oafiid:deskhop_applet"})
        EXPECT_FALSE(deskhop_applet_factory(PANEL_APPLET(other.get()), iid, nullptr)) << iid;
    EXPECT_EQ(gtk_bin_get_child(GTK_BIN(other.get())), nullptr) << "nothing is built";
    EXPECT_EQ(deskhop_applet_get(PANEL_APPLET(other.get())), nullptr);

    DeskhopApplet *self = build();
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(gtk_bin_get_child(GTK_BIN(applet_)), self->icon);
    EXPECT_EQ(panel_applet_get_flags(applet_), PANEL_APPLET_EXPAND_MINOR);
    EXPECT_EQ(panel_applet_get_background_widget(applet_), GTK_WIDGET(applet_));
    EXPECT_FALSE(self->discovery->started) << "no preference file: discovery off";
}

struct MenuCase {
    const char *what;
    const char *preferences;                  // none: no preference file
    std::vector<std::pair<std::string, std::string>> profiles;  // file, keys
    std::vector<std::string> servers;        // discovered host:port texts
    Strings menu;
};

TEST_F(AppletTest, MenuOrders)
{
    const MenuCase cases[] = {
        {"groups B,A first, then Discovered, then the rest, then ungrouped",
         "[deskhop_pref]\ngroups=B,A\n",
         {{"1.deskhop", "name=in A\ngroup=A\n"},
          {"2.deskhop", "name=in B\ngroup=B\n"},
          {"3.deskhop", "name=in C\ngroup=C\n"},
          {"4.deskhop", "name=loose\n"}},
         {"office.local:5900"},
         {"B (1)[in B]", "A (1)[in A]", "Discovered (1)[office.local:5900]", "C (1)[in C]", "loose", "-",
          "Quick Connect"}},
        {"Quick Connect on top, no separator at the end",
         "[deskhop_pref]\ngroups=B,A\napplet_quick_ontop=true\n",
         {{"1.deskhop", "name=in A\ngroup=A\n"}, {"4.deskhop", "name=loose\n"}},
         {},
         {"Quick Connect", "-", "A (1)[in A]", "loose"}},
        {"a group found inside a longer name of the order text",
         "[deskhop_pref]\ngroups=HomeLab,Work\n",
         {{"w.deskhop", "name=w\ngroup=Work\n"}, {"l.deskhop", "name=l\ngroup=Lab\n"},
          {"z.deskhop", "name=z\ngroup=Aaa\n"}},
         {},
         {"Lab (1)[l]", "Work (1)[w]", "Aaa (1)[z]", "-", "Quick Connect"}},
        {"counts hidden",
         "[deskhop_pref]\napplet_hide_count=true\n",
         {{"1.deskhop", "name=x\ngroup=Work\n"}, {"2.deskhop", "name=y\ngroup=Work\n"},
          {"3.deskhop", "name=z\ngroup=Work\n"}},
         {},
         {"Work[x|y|z]", "-", "Quick Connect"}},
        {"ungrouped by name, a missing name first (shown by its file's name), empty group is none",
         nullptr,
         {{"1.deskhop", "name=b\n"}, {"2.deskhop", "name=a\ngroup=\n"}, {"z.deskhop", "group=\n"},
          {"skip.txt", "name=not a profile\n"}},
         {},
         {"z", "a", "b", "-", "Quick Connect"}},
        {"where a group begins in the order text counts, a tie goes by bytes",
         "[deskhop_pref]\ngroups=ZLab,Ab\n",
         {{"1.deskhop", "name=l\ngroup=Lab\n"}, {"2.deskhop", "name=z\ngroup=ZLab\n"},
          {"3.deskhop", "name=b\ngroup=Ab\n"}, {"4.deskhop", "name=a\ngroup=A\n"}},
         {},
         {"ZLab (1)[z]", "Lab (1)[l]", "A (1)[a]", "Ab (1)[b]", "-", "Quick Connect"}},
        {"the last place a group is named in the order text counts",
         "[deskhop_pref]\ngroups=A,B,A\n",
         {{"1.deskhop", "name=a\ngroup=A\n"}, {"2.deskhop", "name=b\ngroup=B\n"}},
         {},
         {"B (1)[b]", "A (1)[a]", "-", "Quick Connect"}},
        {"groups the order text does not name, in byte order",
         "[deskhop_pref]\ngroups=B\n",
         {{"1.deskhop", "name=z\ngroup=Zed\n"}, {"2.deskhop", "name=m\ngroup=Mid\n"},
          {"3.deskhop", "name=b\ngroup=B\n"}, {"4.deskhop", "name=y\ngroup=Yak\n"}},
         {},
         {"B (1)[b]", "Mid (1)[m]", "Yak (1)[y]", "Zed (1)[z]", "-", "Quick Connect"}},
        {"malformed files are skipped",
         nullptr,
         {{"good.deskhop", "name=good\n"}, {"bad.deskhop", "\x01 no key file [\n=\n"}},
         {},
         {"good", "-", "Quick Connect"}},
        {"texts from outside stay as they are",
         nullptr,
         {{"1.deskhop", "name=My_Office <b>&amp;</b>\ngroup=_Work & <i>Co</i>\n"}},
         {"we_b & <x>.local:5900"},
         {"Discovered (1)[we_b & <x>.local:5900]", "_Work & <i>Co</i> (1)[My_Office <b>&amp;</b>]", "-",
          "Quick Connect"}},
    };
    client_folder();
    DeskhopApplet *self = build();
    for (const MenuCase &c : cases) {
        SCOPED_TRACE(c.what);
        UniqueGDir dir(g_dir_open(client_.c_str(), 0, nullptr));
        while (const gchar *name = g_dir_read_name(dir.get()))
            g_unlink((client_ + "/" + name).c_str());
        if (c.preferences)
            preferences(c.preferences);
        for (const auto &p : c.profiles)
            profile(p.first, p.second);
        g_hash_table_remove_all(self->discovery->table.get());
        int n = 0;
        for (const std::string &server : c.servers)
            discovered(self, ("s" + std::to_string(n++)).c_str(), server.c_str());
        HeldWidget menu = hold(deskhop_applet_menu_build(self));
        EXPECT_EQ(read_menu(menu.get()), c.menu);
    }
}

TEST_F(AppletTest, FilesThatAreNoProfilesShowTheirFileNames)
{
    const struct {
        const char *file, *contents, *label;
    } cases[] = {
        {"empty.deskhop", "", "empty"},
        {"other.deskhop", "[other]\nname=not this\n", "other"},
        {"latin.deskhop", "[deskhop]\nname=Caf\xe9\n", "latin"},
        {"caf\xe9.deskhop", "[deskhop]\ngroup=\n", "caf\xef\xbf\xbd"},
        {"a.deskhop.deskhop", "[deskhop]\nprotocol=VNC\n", "a.deskhop"},
        // A name with nothing to see in it is none.
        {"void.deskhop", "[deskhop]\nname=\n", "void"},
        {"blank.deskhop", "[deskhop]\nname=\\s \\t\xc2\xa0\xe2\x80\x8b\n", "blank"},
        {".deskhop", "[deskhop]\nname=\n", ".deskhop"},
        {" .deskhop", "", " .deskhop"},
    };
    client_folder();
    DeskhopApplet *self = build();
    LogCount logged;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = client_ + "/" + c.file;
        ASSERT_TRUE(g_file_set_contents(path.c_str(), c.contents, -1, nullptr));
        profile("b.deskhop", "name=b\n");
        // Still a profile without name: before the named ones.
        HeldWidget menu = hold(deskhop_applet_menu_build(self));
        EXPECT_EQ(read_menu(menu.get()), (Strings{c.label, "b", "-", "Quick Connect"}));
        UniqueGChar here(g_get_current_dir());
        press(find_item(menu.get(), c.label), 1);
        EXPECT_EQ(wait_for_record(), (Strings{here.get(), "deskhop", "-c", path}));
        g_unlink(path.c_str());
    }
    EXPECT_EQ(logged.count, 0);
}

TEST_F(AppletTest, DiscoveredSubmenuSharedWithProfilesOfThatGroup)
{
    client_folder();
    DeskhopApplet *self = build();
    profile("p.deskhop", "name=zz profile\ngroup=Discovered\n");
    discovered(self, "k", "aa.local:5900");
    HeldWidget menu = hold(deskhop_applet_menu_build(self));
    EXPECT_EQ(read_menu(menu.get()), (Strings{"Discovered (2)[aa.local:5900|zz profile]", "-", "Quick Connect"}));
    EXPECT_STREQ(icon_name_of(find_item(menu.get(), "Discovered (2)")), "folder-remote");

    // The profile sorts first now: a plain folder.
    profile("p.deskhop", "name=a profile\ngroup=Discovered\n");
    menu = hold(deskhop_applet_menu_build(self));
    EXPECT_STREQ(icon_name_of(find_item(menu.get(), "Discovered (2)")), "folder");
}

TEST_F(AppletTest, WithoutClientFolderServersAndQuickConnectStay)
{
    DeskhopApplet *self = build();
    discovered(self, "k", "office.local:5901");
    HeldWidget menu = hold(deskhop_applet_menu_build(self));
    EXPECT_EQ(read_menu(menu.get()), (Strings{"Discovered (1)[office.local:5901]", "-", "Quick Connect"}));
    EXPECT_FALSE(g_file_test(client_.c_str(), G_FILE_TEST_EXISTS)) << "the folder is the client's";
}

TEST_F(AppletTest, ProfilesThatCannotBeReadAreSkipped)
{
    client_folder();
    profile("good.deskhop", "name=good\n");
    ASSERT_EQ(g_mkdir((client_ + "/folder.deskhop").c_str(), 0755), 0);
    ASSERT_EQ(symlink("/nonexistent/gone.deskhop", (client_ + "/dangling.deskhop").c_str()), 0);
    profile("empty.deskhop", "");
    DeskhopApplet *self = build();
    LogCount logged;
    HeldWidget menu = hold(deskhop_applet_menu_build(self));
    // A profile without keys is still one: an entry without a name, shown
    // by its file's name.
    EXPECT_EQ(read_menu(menu.get()), (Strings{"empty", "good", "-", "Quick Connect"}));
    EXPECT_EQ(logged.count, 0);
}

// Hundreds of line breaks made an entry, or a group's, screens tall, which
// put every entry after it, Quick Connect among them, out of the pointer's
// reach. Each character that ends a line, escaped as the client writes
// them or as they are.
TEST_F(AppletTest, NamesAndGroupsOfManyLinesShowOnOneLine)
{
    std::string breaks, spaces;
    for (int i = 0; i < 100; i++) {
        breaks += "\\n\\r\v\f\xc2\x85\xe2\x80\xa8\xe2\x80\xa9";  // LF CR VT FF NEL LS PS
        spaces += "       ";
    }
    client_folder();
    profile("tall.deskhop", "name=Tall" + breaks + "end\n");
    profile("grouped.deskhop", "name=Inside" + breaks + "end\ngroup=Lab" + breaks + "end\n");
    profile("short.deskhop", "name=Short\n");
    DeskhopApplet *self = build();
    HeldWidget menu = hold(deskhop_applet_menu_build(self));
    // Shown whole but for the breaks, which show as spaces.
    const std::string lab = "Lab" + spaces + "end (1)", inside = "Inside" + spaces + "end",
                      tall = "Tall" + spaces + "end";
    EXPECT_EQ(read_menu(menu.get()), (Strings{lab + "[" + inside + "]", "Short", tall, "-", "Quick Connect"}));

    auto line_height = [&menu](const std::string &label) {
        GtkWidget *item = find_item(menu.get(), label);
        if (!item)
            return -1;
        GtkRequisition request;
        gtk_widget_size_request(gtk_bin_get_child(GTK_BIN(item)), &request);
        return request.height;
    };
    int one_line = line_height("Short");
    ASSERT_GT(one_line, 0);
    for (const std::string &label : {lab, inside, tall})
        EXPECT_EQ(line_height(label), one_line) << label.substr(0, 6);
}

TEST_F(AppletTest, LongPathsAreNotCut)
{
    // A home folder deeper than any fixed buffer of 255 bytes.
    std::string deep = home_;
    while (deep.size() < 300) {
        deep += "/a-rather-long-folder-name";
        ASSERT_EQ(g_mkdir(deep.c_str(), 0755), 0);
    }
    home_ = deep;
    client_ = deep + "/.deskhop";
    g_setenv("HOME", deep.c_str(), TRUE);
    client_folder();
    std::string file = profile(std::string(200, 'p') + ".deskhop", "name=far away\n");
    preferences("[deskhop_pref]\napplet_quick_ontop=true\n");
    DeskhopApplet *self = build();
    HeldWidget menu = hold(deskhop_applet_menu_build(self));
    EXPECT_EQ(read_menu(menu.get()), (Strings{"Quick Connect", "-", "far away"}));
    press(find_item(menu.get(), "far away"), 1);
    UniqueGChar here(g_get_current_dir());
    EXPECT_EQ(wait_for_record(), (Strings{here.get(), "deskhop", "-c", file}));
}

struct PressCase {
    const char *label;
    guint button;
    Strings arguments;  // after "deskhop"
};

TEST_F(AppletTest, EachEntryAndButtonGivesItsCommandLine)
{
    client_folder();
    std::string spaced = profile("my office desk.deskhop", "name=Office\nprotocol=RDP\nserver=office:3389\n");
    DeskhopApplet *self = build();
    discovered(self, "k", "office-pc.local:5900");
    HeldWidget menu = hold(deskhop_applet_menu_build(self));
    const PressCase cases[] = {
        {"Office", 1, {"-c", spaced}},
        {"Office", 2, {"-c", spaced}},
        {"Office", 3, {"-e", spaced}},
        {"office-pc.local:5900", 1, {"-q", "-s", "office-pc.local:5900", "-t", "VNC"}},
        {"office-pc.local:5900", 2, {"-q", "-s", "office-pc.local:5900", "-t", "VNC"}},
        {"office-pc.local:5900", 3, {"-n", "-s", "office-pc.local:5900", "-t", "VNC"}},
        {"Quick Connect", 1, {"-q"}},
        {"Quick Connect", 3, {"-q"}},
    };
    UniqueGChar here(g_get_current_dir());
    for (const PressCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.label << " button " << c.button);
        GtkWidget *item = find_item(menu.get(), c.label);
        ASSERT_NE(item, nullptr);
        press(item, c.button);
        Strings expected{here.get(), "deskhop"};
        expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(wait_for_record(), expected);
    }
    EXPECT_STREQ(UniqueGChar(gtk_widget_get_tooltip_text(find_item(menu.get(), "Office"))).get(), "office:3389");
    // Activation alone, as the keyboard does, starts nothing.
    gtk_menu_item_activate(GTK_MENU_ITEM(find_item(menu.get(), "Office")));
    g_usleep(300000);
    EXPECT_FALSE(g_file_test(record_.c_str(), G_FILE_TEST_EXISTS));
}

bool same_pixels(GdkPixbuf *a, GdkPixbuf *b)
{
    guint la = 0, lb = 0;
    const guint8 *xa = gdk_pixbuf_get_pixels_with_length(a, &la);
    const guint8 *xb = gdk_pixbuf_get_pixels_with_length(b, &lb);
    return la == lb && memcmp(xa, xb, la) == 0;
}

struct IconCase {
    const char *protocol;  // none: no key
    bool ssh;
    int icon;
};

TEST_F(AppletTest, EntryPicturesFollowProtocolAndSsh)
{
    const IconCase cases[] = {
        {"VNC", false, ICON_VNC},      {"VNCI", false, ICON_VNC},   {"VNC", true, ICON_VNC_SSH},
        {"SFTP", false, ICON_SFTP},    {"SFTP", true, ICON_SFTP},   {"RDP", false, ICON_RDP},
        {"RDP", true, ICON_RDP_SSH},   {"XDMCP", false, ICON_RDP},  {"VN", false, ICON_RDP},
        {"sftp", false, ICON_RDP},     {nullptr, false, ICON_RDP},  {nullptr, true, ICON_RDP_SSH},
    };
    client_folder();
    build();
    int width = 0, height = 0;
    gtk_icon_size_lookup(GTK_ICON_SIZE_MENU, &width, &height);
    for (const IconCase &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.protocol ? c.protocol : "(none)") << " ssh " << c.ssh);
        std::string keys = std::string("name=x\nssh_enabled=") + (c.ssh ? "true" : "false") + "\n";
        if (c.protocol)
            keys += std::string("protocol=") + c.protocol + "\n";
        GtkWidget *made = deskhop_applet_menu_item_new(MENU_ITEM_PROFILE, profile("p.deskhop", keys).c_str());
        ASSERT_NE(made, nullptr);
        HeldWidget item = hold(made);
        GdkPixbuf *shown = gtk_image_get_pixbuf(
            GTK_IMAGE(gtk_image_menu_item_get_image(GTK_IMAGE_MENU_ITEM(item.get()))));
        UniqueGObject<GdkPixbuf> expected(deskhop_applet_icon(c.icon, width));
        ASSERT_NE(shown, nullptr);
        ASSERT_NE(expected, nullptr) << "the installed pixmaps";
        EXPECT_EQ(gdk_pixbuf_get_width(shown), width);
        EXPECT_TRUE(same_pixels(shown, expected.get()));
    }
    // Each picture differs from the others, so the comparison above tells them apart.
    for (int a = 0; a < ICON_COUNT; a++)
        for (int b = a + 1; b < ICON_COUNT; b++) {
            UniqueGObject<GdkPixbuf> pa(deskhop_applet_icon(a, width)), pb(deskhop_applet_icon(b, width));
            EXPECT_FALSE(same_pixels(pa.get(), pb.get())) << a << " and " << b;
        }
}

TEST_F(AppletTest, ItemOwnsItsStringsAndReleasesThemOnce)
{
    auto *item = GTK_WIDGET(g_object_ref_sink(deskhop_applet_menu_item_new(MENU_ITEM_DISCOVERED, "h.local:1")));
    auto *entry = DESKHOP_APPLET_MENU_ITEM(item);
    EXPECT_STREQ(entry->protocol, "VNC");
    EXPECT_STREQ(entry->name, "h.local:1");
    // The sanitizers see a free of a text that was not our copy, or a second free.
    gtk_widget_destroy(item);
    g_signal_emit_by_name(item, "destroy");
    EXPECT_EQ(entry->protocol, nullptr);
    EXPECT_EQ(entry->name, nullptr);
    EXPECT_EQ(entry->group, nullptr);
    g_object_unref(item);

    EXPECT_EQ(deskhop_applet_menu_item_new(MENU_ITEM_PROFILE, (home_ + "/none.deskhop").c_str()), nullptr);
}

TEST_F(AppletTest, MissingPicturesShowNothingWithoutComplaint)
{
    client_folder();
    profile("p.deskhop", "name=x\nprotocol=VNC\n");
    TempFolder empty("deskhop-no-pixmaps.XXXXXX");
    LogCount logged;
    DeskhopApplet *self = build(PANEL_APPLET_ORIENT_DOWN, false);
    deskhop_applet_icons_load_from(empty.path().c_str());
    EXPECT_EQ(deskhop_applet_icon(ICON_VNC, 0), nullptr);
    EXPECT_EQ(deskhop_applet_icon(ICON_VNC, 16), nullptr);
    GtkAllocation allocation{0, 0, 30, 30};
    gtk_widget_size_allocate(self->icon, &allocation);
    EXPECT_EQ(gtk_image_get_pixbuf(GTK_IMAGE(self->icon)), nullptr);
    HeldWidget menu = hold(deskhop_applet_menu_build(self));
    GtkWidget *item = find_item(menu.get(), "x");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(gtk_image_get_pixbuf(GTK_IMAGE(gtk_image_menu_item_get_image(GTK_IMAGE_MENU_ITEM(item)))), nullptr);
    deskhop_applet_about(self);
    EXPECT_EQ(logged.count, 0);
}

struct SizeCase {
    PanelAppletOrient orient;
    int width, height;
    int shown;  // side of the picture afterwards, 0: none yet
};

TEST_F(AppletTest, IconFollowsThePanelThickness)
{
    const struct {
        const char *what;
        PanelAppletOrient orient;
        std::vector<SizeCase> steps;
    } panels[] = {
        {"horizontal", PANEL_APPLET_ORIENT_DOWN,
         {{PANEL_APPLET_ORIENT_DOWN, 50, 9, 0}, {PANEL_APPLET_ORIENT_DOWN, 50, 10, 10},
          {PANEL_APPLET_ORIENT_DOWN, 70, 24, 24}, {PANEL_APPLET_ORIENT_DOWN, 24, 5, 24}}},
        {"horizontal, bottom", PANEL_APPLET_ORIENT_UP, {{PANEL_APPLET_ORIENT_UP, 40, 32, 32}}},
        {"vertical", PANEL_APPLET_ORIENT_RIGHT,
         {{PANEL_APPLET_ORIENT_RIGHT, 9, 60, 0}, {PANEL_APPLET_ORIENT_RIGHT, 36, 80, 36}}},
        {"vertical, right", PANEL_APPLET_ORIENT_LEFT, {{PANEL_APPLET_ORIENT_LEFT, 48, 20, 48}}},
    };
    for (const auto &panel : panels) {
        SCOPED_TRACE(panel.what);
        DeskhopApplet *self = build(panel.orient, false);
        for (const SizeCase &step : panel.steps) {
            SCOPED_TRACE(testing::Message() << step.width << "x" << step.height);
            GtkAllocation allocation{0, 0, step.width, step.height};
            gtk_widget_size_allocate(self->icon, &allocation);
            GdkPixbuf *shown = gtk_image_get_pixbuf(GTK_IMAGE(self->icon));
            if (step.shown == 0) {
                EXPECT_EQ(shown, nullptr);
                continue;
            }
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(gdk_pixbuf_get_width(shown), step.shown);
            EXPECT_EQ(gdk_pixbuf_get_height(shown), step.shown);
            EXPECT_EQ(self->icon_size, step.shown);
        }
        // The same size again is not drawn again.
        GdkPixbuf *before = gtk_image_get_pixbuf(GTK_IMAGE(self->icon));
        GtkAllocation same{0, 0, self->icon_size, self->icon_size};
        gtk_widget_size_allocate(self->icon, &same);
        EXPECT_EQ(gtk_image_get_pixbuf(GTK_IMAGE(self->icon)), before);
        gtk_widget_destroy(window_);
        window_ = nullptr;
    }
}

TEST_F(AppletTest, ToggleSwitchesDiscoveryAndSavesWhereAFileExists)
{
    // No preference file: the toggle works for this run, nothing is written.
    DeskhopApplet *self = build();
    BonoboUIComponent *popup = panel_applet_get_popup_component(applet_);
    bonobo_ui_component_set_prop(popup, "/commands/EnableAvahi", "state", "1", nullptr);
    EXPECT_TRUE(self->discovery->started);
    EXPECT_EQ(preference_file(), "(none)");
    bonobo_ui_component_set_prop(popup, "/commands/EnableAvahi", "state", "0", nullptr);
    EXPECT_FALSE(self->discovery->started);
    EXPECT_FALSE(g_file_test(client_.c_str(), G_FILE_TEST_EXISTS));
    gtk_widget_destroy(window_);
    window_ = nullptr;

    // The client's file: the applet's key changes, the rest stays.
    client_folder();
    preferences("[main]\nwindow_width=640\n\n[deskhop_pref]\ngroups=Work,Home\napplet_hide_count=true\n");
    self = build();
    popup = panel_applet_get_popup_component(applet_);
    UniqueGChar state(bonobo_ui_component_get_prop(popup, "/commands/EnableAvahi", "state", nullptr));
    EXPECT_STREQ(state.get(), "0");
    bonobo_ui_component_set_prop(popup, "/commands/EnableAvahi", "state", "1", nullptr);
    EXPECT_TRUE(self->discovery->started);
    UniqueGKeyFile saved(g_key_file_new());
    ASSERT_TRUE(g_key_file_load_from_data(saved.get(), preference_file().c_str(), -1, G_KEY_FILE_NONE, nullptr));
    EXPECT_TRUE(g_key_file_get_boolean(saved.get(), "deskhop_pref", "applet_enable_avahi", nullptr));
    EXPECT_EQ(g_key_file_get_integer(saved.get(), "main", "window_width", nullptr), 640);
    UniqueGChar groups(g_key_file_get_string(saved.get(), "deskhop_pref", "groups", nullptr));
    EXPECT_STREQ(groups.get(), "Work,Home");
    EXPECT_TRUE(deskhop_applet_pref_get_boolean("applet_hide_count"));
    gtk_widget_destroy(window_);
    window_ = nullptr;

    // Saved on: the next applet starts with discovery on and the toggle set.
    self = build();
    EXPECT_TRUE(self->discovery->started);
    state.reset(bonobo_ui_component_get_prop(panel_applet_get_popup_component(applet_),
                                             "/commands/EnableAvahi", "state", nullptr));
    EXPECT_STREQ(state.get(), "1");
    // Switched off through the menu, as the user does.
    GtkWidget *toggle = nullptr;
    for (GtkWidget *item : items_of(panel_applet_get_popup_menu(applet_)))
        if (GTK_IS_CHECK_MENU_ITEM(item))
            toggle = item;
    ASSERT_NE(toggle, nullptr);
    gtk_menu_item_activate(GTK_MENU_ITEM(toggle));
    EXPECT_FALSE(self->discovery->started);
    EXPECT_FALSE(deskhop_applet_pref_get_boolean("applet_enable_avahi"));
}

struct FileState {
    bool exists = false;
    mode_t type = 0, mode = 0;  // of the name itself (lstat)
    ino_t inode = 0;
    std::string contents;       // through a link, if it is one
};

FileState file_state(const std::string &path)
{
    FileState state;
    struct stat status;
    if (lstat(path.c_str(), &status) != 0)
        return state;
    state.exists = true;
    state.type = status.st_mode & S_IFMT;
    state.mode = status.st_mode & 07777;
    state.inode = status.st_ino;
    gchar *contents = nullptr;
    if (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode))
        if (g_file_get_contents(path.c_str(), &contents, nullptr, nullptr))
            state.contents = UniqueGChar(contents).get();
    return state;
}

void toggle_to(PanelApplet *applet, const char *state)
{
    bonobo_ui_component_set_prop(panel_applet_get_popup_component(applet), "/commands/EnableAvahi", "state",
                                 state, nullptr);
}

// The client's files as users keep them: a FIFO where a file is expected
// (it has no writer, so opening it for reading would wait for ever), a
// private file, a link, a read-only file, comments and groups the applet
// knows nothing of.
TEST_F(AppletTest, UsersFilesReadWithoutHangingAndSavedInPlaceOnlyWhenTheToggleChanges)
{
    // A hang in open() fails the test here rather than at the runner's limit.
    alarm(60);
    const std::string pref = client_ + "/deskhop.pref";
    const std::string client_text = "[main]\n# pixels\nwindow_width=640\n\n[deskhop_pref]\n"
                                    "# the submenus first\ngroups=Work\ntitle[de]=Titel\n";
    client_folder();

    // FIFOs under both names: the window comes, the menu opens without the
    // FIFO profile, the toggle leaves the FIFO as it is and makes no file.
    ASSERT_EQ(mkfifo(pref.c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((client_ + "/x.deskhop").c_str(), 0644), 0);
    profile("p.deskhop", "name=real\n");
    DeskhopApplet *self = build();
    EXPECT_TRUE(gtk_widget_get_visible(window_));
    {
        HeldWidget menu = hold(deskhop_applet_menu_build(self));
        EXPECT_EQ(read_menu(menu.get()), (Strings{"real", "-", "Quick Connect"}));
    }
    toggle_to(applet_, "1");
    EXPECT_TRUE(self->discovery->started);
    EXPECT_EQ(file_state(pref).type, mode_t(S_IFIFO));
    gtk_widget_destroy(window_);
    window_ = nullptr;
    g_unlink(pref.c_str());
    g_unlink((client_ + "/x.deskhop").c_str());

    // No file at all, the folder there: the toggle creates none.
    self = build();
    toggle_to(applet_, "1");
    EXPECT_TRUE(self->discovery->started);
    EXPECT_FALSE(file_state(pref).exists);
    gtk_widget_destroy(window_);
    window_ = nullptr;

    // A private file, already on: starting leaves it untouched (same
    // file, not rewritten); switching off keeps its mode, comments,
    // translations and other groups.
    preferences(client_text + "applet_enable_avahi=true\n");
    ASSERT_EQ(chmod(pref.c_str(), 0600), 0);
    FileState before = file_state(pref);
    self = build();
    EXPECT_TRUE(self->discovery->started);
    FileState after = file_state(pref);
    EXPECT_EQ(after.inode, before.inode) << "saved at start-up with no change";
    EXPECT_EQ(after.contents, before.contents);
    toggle_to(applet_, "0");
    after = file_state(pref);
    EXPECT_EQ(after.mode, mode_t(0600));
    EXPECT_EQ(after.contents, client_text + "applet_enable_avahi=false\n");
    gtk_widget_destroy(window_);
    window_ = nullptr;

    // A link to the client's file elsewhere: written through, still a link.
    const std::string elsewhere = folder_.path() + "/kept-elsewhere.pref";
    ASSERT_TRUE(g_file_set_contents(elsewhere.c_str(), (client_text + "applet_enable_avahi=false\n").c_str(),
                                    -1, nullptr));
    g_unlink(pref.c_str());
    ASSERT_EQ(symlink(elsewhere.c_str(), pref.c_str()), 0);
    build();
    toggle_to(applet_, "1");
    EXPECT_EQ(file_state(pref).type, mode_t(S_IFLNK));
    EXPECT_EQ(file_state(elsewhere).contents, client_text + "applet_enable_avahi=true\n");
    gtk_widget_destroy(window_);
    window_ = nullptr;

    // A file its owner made read-only: read, but left as it is (the writer
    // says why in the log), while the toggle still switches discovery.
    g_unlink(pref.c_str());
    preferences(client_text);
    ASSERT_EQ(chmod(pref.c_str(), 0400), 0);
    before = file_state(pref);
    self = build();
    EXPECT_EQ(deskhop_applet_pref_get_string("groups"), "Work");
    toggle_to(applet_, "1");
    EXPECT_TRUE(self->discovery->started);
    after = file_state(pref);
    EXPECT_EQ(after.inode, before.inode);
    EXPECT_EQ(after.mode, mode_t(0400));
    EXPECT_EQ(after.contents, client_text);
    alarm(0);
}

// A press on the icon at `time` (milliseconds), delivered as GTK+ delivers it.
void press_icon(PanelApplet *applet, guint32 time)
{
    GdkEvent *event = gdk_event_new(GDK_BUTTON_PRESS);
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(applet))));
    event->button.button = 1;
    event->button.time = time;
    event->button.x = event->button.y = 4;
    gtk_main_do_event(event);
    gdk_event_free(event);
}

// Closes the menu during an event of the given time. A menu's grab would
// take a key or button, so the event is a property change of the test's
// own window, which no grab redirects.
void close_menu_at(GtkWidget *window, GtkWidget *menu, guint32 time)
{
    gulong closer = connect<gboolean(GtkWidget *, GdkEventProperty *)>(
        window, "property-notify-event", [menu](GtkWidget *, GdkEventProperty *) {
            gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
            return TRUE;
        });
    GdkEvent *change = gdk_event_new(GDK_PROPERTY_NOTIFY);
    change->property.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    change->property.atom = gdk_atom_intern_static_string("DESKHOP_TEST");
    change->property.time = time;
    gtk_main_do_event(change);
    gdk_event_free(change);
    g_signal_handler_disconnect(window, closer);
}

TEST_F(AppletTest, MenuClosedWithin500MillisecondsOpensTheMainWindow)
{
    const struct {
        guint32 popup, close;
        bool opens;
    } cases[] = {
        {100000, 100500, true},
        {100000, 100501, false},
        {100000, 100001, true},
        {0xffffff00u, 0x000000f0u, true},   // the clock wrapped: 496 ms
        {0xffffff00u, 0x00000200u, false},  // 768 ms
    };
    DeskhopApplet *self = build();
    gtk_window_resize(GTK_WINDOW(window_), 48, 24);
    while (gtk_events_pending())
        gtk_main_iteration();
    UniqueGChar here(g_get_current_dir());
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.popup << " to " << c.close);
        // Shown only for a press the X server lets the menu grab the pointer
        // at, not at a made-up time; the case's pop-up time put in after it.
        guint32 now = gdk_x11_get_server_time(gtk_widget_get_window(window_));
        press_icon(applet_, now);
        ASSERT_NE(self->menu, nullptr);
        EXPECT_EQ(self->popup_time, now);
        self->popup_time = c.popup;
        EXPECT_EQ(gtk_widget_get_state(GTK_WIDGET(applet_)), GTK_STATE_SELECTED);
        // The menu closes during an event of time `close`, as during a
        // second press.
        close_menu_at(window_, self->menu, c.close);
        EXPECT_EQ(self->menu, nullptr);
        EXPECT_EQ(gtk_widget_get_state(GTK_WIDGET(applet_)), GTK_STATE_NORMAL);
        if (c.opens) {
            EXPECT_EQ(wait_for_record(), (Strings{here.get(), "deskhop"}));
        } else {
            g_usleep(300000);
            EXPECT_FALSE(g_file_test(record_.c_str(), G_FILE_TEST_EXISTS));
        }
        while (gtk_events_pending())
            gtk_main_iteration();
    }
}

TEST_F(AppletTest, AnEntryPressedWithin500MillisecondsStartsOnlyItsClient)
{
    std::string log = folder_.path() + "/starts";
    g_setenv("DESKHOP_STANDIN_LOG", log.c_str(), TRUE);
    client_folder();
    std::string office = profile("office.deskhop", "name=Office\ngroup=Work\n");
    DeskhopApplet *self = build();
    gtk_window_resize(GTK_WINDOW(window_), 48, 24);
    while (gtk_events_pending())
        gtk_main_iteration();
    UniqueGChar here(g_get_current_dir());
    // At the top and in a group's submenu: the press closes the menu 100 ms
    // after it popped up.
    const struct {
        const char *label, *group;
    } cases[] = {{"Quick Connect", nullptr}, {"Office", "Work (1)"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        guint32 now = gdk_x11_get_server_time(gtk_widget_get_window(window_));
        press_icon(applet_, now);
        GtkWidget *menu = self->menu;
        ASSERT_NE(menu, nullptr);
        // A group's submenu fills as the pointer comes onto the group.
        if (c.group) {
            GtkWidget *group = find_item(menu, c.group);
            ASSERT_NE(group, nullptr);
            gtk_menu_shell_select_item(GTK_MENU_SHELL(menu), group);
        }
        GtkWidget *item = find_item(menu, c.label);
        ASSERT_NE(item, nullptr);
        press(item, 1);
        close_menu_at(window_, menu, now + 100);
        EXPECT_EQ(self->menu, nullptr);
        wait_for_record();
        g_usleep(300000);
        while (gtk_events_pending())
            gtk_main_iteration();
    }
    gchar *raw = nullptr;
    ASSERT_TRUE(g_file_get_contents(log.c_str(), &raw, nullptr, nullptr));
    UniqueGChar starts(raw);
    EXPECT_EQ(std::string(starts.get()), "-q\n-c " + office + "\n")
        << "the main window was started beside an entry's client";
    g_unsetenv("DESKHOP_STANDIN_LOG");
}

// Presses Close on every error dialog shown, and keeps each in the set
// (a dialog run inside another's run goes only once the inner one has).
gboolean close_error_dialogs(gpointer data)
{
    GList *windows = gtk_window_list_toplevels();
    for (GList *l = windows; l; l = l->next)
        if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
            static_cast<std::set<gpointer> *>(data)->insert(l->data);
            gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_CLOSE);
        }
    g_list_free(windows);
    return TRUE;
}

// The error dialog takes the pointer from the open menu, which closes
// while the entry's press is still going on.
TEST_F(AppletTest, AnEntryPressedWithin500MillisecondsWithoutTheClientShowsOneError)
{
    g_setenv("PATH", folder_.path().c_str(), TRUE);
    DeskhopApplet *self = build();
    while (gtk_events_pending())
        gtk_main_iteration();
    std::set<gpointer> dialogs;
    guint closer = g_timeout_add(50, close_error_dialogs, &dialogs);
    press_icon(applet_, GDK_CURRENT_TIME);
    GtkWidget *menu = self->menu;
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(gtk_widget_get_mapped(menu));
    press(find_item(menu, "Quick Connect"), 1);
    while (gtk_events_pending())
        gtk_main_iteration();
    g_source_remove(closer);
    EXPECT_EQ(self->menu, nullptr);
    EXPECT_EQ(dialogs.size(), 1u) << "the main window was started beside the entry's client";
}

size_t toplevel_count()
{
    GList *windows = gtk_window_list_toplevels();
    size_t count = g_list_length(windows);
    g_list_free(windows);
    return count;
}

// Another program holding the keyboard (a remote desktop's window, say)
// makes GTK+ refuse to show the menu: the press showed nothing, left the
// icon drawn pressed, and kept the whole menu for as long as the applet ran.
TEST_F(AppletTest, AMenuThatCannotTakeTheKeyboardIsLetGo)
{
    client_folder();
    profile("office.deskhop", "name=Office\ngroup=Work\n");
    DeskhopApplet *self = build();
    gtk_window_resize(GTK_WINDOW(window_), 48, 24);
    while (gtk_events_pending())
        gtk_main_iteration();
    size_t toplevels = toplevel_count();

    Display *other = XOpenDisplay(gdk_display_get_name(gdk_display_get_default()));
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(XGrabKeyboard(other, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    XSync(other, False);
    for (int press = 0; press < 3; press++) {
        press_icon(applet_, GDK_CURRENT_TIME);
        while (gtk_events_pending())
            gtk_main_iteration();
        EXPECT_EQ(self->menu, nullptr);
        EXPECT_EQ(gtk_widget_get_state(GTK_WIDGET(applet_)), GTK_STATE_NORMAL);
        EXPECT_EQ(toplevel_count(), toplevels) << "a menu never shown is kept";
    }
    g_usleep(300000);
    EXPECT_FALSE(g_file_test(record_.c_str(), G_FILE_TEST_EXISTS)) << "a client was started";

    // The keyboard let go: the next press shows the menu.
    XUngrabKeyboard(other, CurrentTime);
    XCloseDisplay(other);
    press_icon(applet_, GDK_CURRENT_TIME);
    ASSERT_NE(self->menu, nullptr);
    EXPECT_TRUE(gtk_widget_get_mapped(self->menu));
    EXPECT_EQ(gtk_widget_get_state(GTK_WIDGET(applet_)), GTK_STATE_SELECTED);
    close_menu_at(window_, self->menu, 10000);
    while (gtk_events_pending())
        gtk_main_iteration();
}

// The menu a press shows is the menu built whole, though its submenus are
// filled after it shows; a group selected or read by an accessibility tool
// before that is filled at once.
// Enough profiles that they are read side by side, a FIFO among them.
TEST_F(AppletTest, ShownMenuIsTheWholeMenuAndAGroupSelectedOrReadIsFilledAtOnce)
{
    client_folder();
    for (int i = 0; i < 300; i++)
        profile("p" + std::to_string(i) + ".deskhop",
                "name=Desk " + std::to_string(i) + "\n" + (i % 3 ? "group=G" + std::to_string(i % 3) + "\n" : ""));
    ASSERT_EQ(mkfifo((client_ + "/fifo.deskhop").c_str(), 0644), 0);
    preferences("[deskhop_pref]\ngroups=G2\n");
    DeskhopApplet *self = build();
    discovered(self, "k", "office.local:5900");
    Strings whole = read_menu(hold(deskhop_applet_menu_build(self)).get());
    ASSERT_EQ(whole.size(), 105u) << "three groups, 100 profiles without, a separator, Quick Connect";
    EXPECT_EQ(whole[0].rfind("G2 (100)[Desk 101|Desk 104|", 0), 0u) << whole[0];
    EXPECT_EQ(whole[1], "Discovered (1)[office.local:5900]");
    EXPECT_EQ(whole[2].rfind("G1 (100)[Desk 1|Desk 10|", 0), 0u) << whole[2];
    EXPECT_EQ(whole[3], "Desk 0");

    gtk_window_resize(GTK_WINDOW(window_), 48, 24);
    while (gtk_events_pending())
        gtk_main_iteration();
    LogCount logged;
    press_icon(applet_, GDK_CURRENT_TIME);
    GtkWidget *menu = self->menu;
    ASSERT_NE(menu, nullptr);
    GtkWidget *group = find_item(menu, "G1 (100)");
    ASSERT_NE(group, nullptr);
    GtkWidget *submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(group));
    ASSERT_EQ(items_of(submenu).size(), 0u) << "filled before the menu showed: nothing left to check";
    gtk_menu_shell_select_item(GTK_MENU_SHELL(menu), group);
    EXPECT_EQ(items_of(submenu).size(), 100u);
    // An accessibility tool reading a group reads it filled.
    GtkWidget *read_group = find_item(menu, "G2 (100)");
    ASSERT_NE(read_group, nullptr);
    GtkWidget *read_submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(read_group));
    ASSERT_EQ(items_of(read_submenu).size(), 0u);
    gtk_widget_get_accessible(read_group);
    EXPECT_EQ(items_of(read_submenu).size(), 100u);
    while (gtk_events_pending())
        gtk_main_iteration();
    EXPECT_EQ(read_menu(menu), whole);
    // Long after the pop-up: no main window is started into the test's folder.
    close_menu_at(window_, menu, 10000);
    while (gtk_events_pending())
        gtk_main_iteration();
    EXPECT_EQ(logged.count, 0);
}

// Pixels from the screen's top to where an entry of a shown menu begins
// and ends now.
std::pair<int, int> entry_place(GtkWidget *item)
{
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(item), &x, &y);
    GtkAllocation allocation;
    gtk_widget_get_allocation(item, &allocation);
    return {y + allocation.y, y + allocation.y + allocation.height};
}

TEST_F(AppletTest, MenuTallerThanTheScreenOpensAtItsFirstEntry)
{
    client_folder();
    // Taller than the test's screen: it scrolls.
    for (int i = 0; i < 100; i++)
        profile("p" + std::to_string(i) + ".deskhop", "name=Desk " + std::to_string(100 + i) + "\n");
    for (PanelAppletOrient orient : {PANEL_APPLET_ORIENT_DOWN, PANEL_APPLET_ORIENT_RIGHT}) {
        SCOPED_TRACE(orient);
        DeskhopApplet *self = build(orient);
        while (gtk_events_pending())
            gtk_main_iteration();
        press_icon(applet_, GDK_CURRENT_TIME);
        GtkWidget *menu = self->menu;
        ASSERT_NE(menu, nullptr);
        while (gtk_events_pending())
            gtk_main_iteration();
        ASSERT_TRUE(gtk_widget_get_mapped(menu));
        GtkRequisition request;
        gtk_widget_size_request(menu, &request);
        int screen = gdk_screen_get_height(gtk_widget_get_screen(menu));
        ASSERT_GT(request.height, screen);
        // In sight, not scrolled away to the menu's end.
        auto [top, bottom] = entry_place(items_of(menu).front());
        EXPECT_GE(top, 0);
        EXPECT_LE(bottom, screen);
        // Long after the pop-up: no main window.
        close_menu_at(window_, menu, 10000);
        while (gtk_events_pending())
            gtk_main_iteration();
        gtk_widget_destroy(window_);
        window_ = nullptr;
    }
}

// Around the counts of files where one more reader starts, some of them no
// profiles: each profile is listed once, with what its own file says.
TEST_F(AppletTest, EveryProfileListedOnceWithItsOwnFileHoweverManyReadThem)
{
    client_folder();
    DeskhopApplet *self = build();
    LogCount logged;
    for (int count : {1, 63, 64, 127, 128, 129, 255, 256, 257, 700}) {
        SCOPED_TRACE(count);
        UniqueGDir dir(g_dir_open(client_.c_str(), 0, nullptr));
        while (const gchar *name = g_dir_read_name(dir.get())) {
            std::string path = client_ + "/" + name;
            if (g_rmdir(path.c_str()) != 0)
                g_unlink(path.c_str());
        }
        Strings expected;
        for (int i = 0; i < count; i++) {
            std::string number = std::to_string(10000 + i).substr(1);
            std::string path = client_ + "/p" + number + ".deskhop";
            // One in fifty refused, each kind on whichever reader it falls to.
            switch (i % 50 == 7 ? i / 50 % 4 : -1) {
            case 0:
                ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
                break;
            case 1:
                ASSERT_EQ(g_mkdir(path.c_str(), 0755), 0);
                break;
            case 2:
                ASSERT_EQ(symlink("/nonexistent/gone.deskhop", path.c_str()), 0);
                break;
            case 3:
                profile("p" + number + ".deskhop", "name=too big\n");
                ASSERT_EQ(truncate(path.c_str(), DESKHOP_APPLET_MOST_FILE_BYTES + 1), 0);
                break;
            default:
                profile("p" + number + ".deskhop", "name=Desk " + number + "\n");
                expected.push_back("Desk " + number);
            }
        }
        expected.insert(expected.end(), {"-", "Quick Connect"});
        HeldWidget menu = hold(deskhop_applet_menu_build(self));
        ASSERT_EQ(read_menu(menu.get()), expected);
        for (GtkWidget *item : items_of(menu.get())) {
            if (!DESKHOP_IS_APPLET_MENU_ITEM(item) || DESKHOP_APPLET_MENU_ITEM(item)->kind != MENU_ITEM_PROFILE)
                continue;
            UniqueGChar file(g_path_get_basename(DESKHOP_APPLET_MENU_ITEM(item)->file_name));
            EXPECT_EQ("Desk " + std::string(file.get()).substr(1, 4), label_of(item)) << file.get();
        }
    }
    EXPECT_EQ(logged.count, 0);
}

// Threads count against the user's process limit; root has none.
TEST_F(AppletTest, AMenuOfManyProfilesShowsWhereNoThreadCanStart)
{
    constexpr uid_t NOBODY = 65534;
    client_folder();
    Strings expected;
    for (int i = 0; i < 300; i++) {
        std::string number = std::to_string(10000 + i).substr(1);
        std::string path = profile("p" + number + ".deskhop", "name=Desk " + number + "\n");
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
        expected.push_back("Desk " + number);
    }
    expected.insert(expected.end(), {"-", "Quick Connect"});
    // The user the child becomes reads the profiles.
    for (const std::string &folder : {folder_.path(), home_, client_})
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    DeskhopApplet *self = build();
    int display = ConnectionNumber(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()));
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // In the child nothing returns into the test: what would end the applet ends it.
    if (child == 0) [&]() noexcept {
        // The display's connection stays the parent's: whatever the child
        // would send there goes nowhere, and a reply it waited for ends it.
        int null = open("/dev/null", O_RDWR);
        rlimit none{0, 0};
        if (null < 0 || dup2(null, display) < 0 || setrlimit(RLIMIT_NPROC, &none) != 0 ||
            setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0)
            _exit(3);
        GError *error = nullptr;
        if (GThread *thread = g_thread_try_new("deskhop-test", [](gpointer) -> gpointer { return nullptr; },
                                               nullptr, &error)) {
            g_thread_join(thread);
            _exit(4);
        }
        g_clear_error(&error);
        GtkWidget *menu = deskhop_applet_menu_build(self);
        Strings shown = read_menu(menu);
        if (shown != expected) {
            fprintf(stderr, "shown %zu entries, the first \"%s\"\n", shown.size(),
                    shown.empty() ? "" : shown[0].c_str());
            _exit(1);
        }
        _exit(0);
    }();
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no other user; 4: threads still start; 1: another menu";
    }
}

TEST_F(AppletTest, PopupVerbsStartTheClient)
{
    build();
    GtkWidget *popup = panel_applet_get_popup_menu(applet_);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(read_menu(popup), (Strings{"Open Main Window", "Preferences", "About", "-",
                                         "Enable Service Discovery"}));
    UniqueGChar here(g_get_current_dir());
    gtk_menu_item_activate(GTK_MENU_ITEM(find_item(popup, "Preferences")));
    EXPECT_EQ(wait_for_record(), (Strings{here.get(), "deskhop", "-p", "3"}));
    gtk_menu_item_activate(GTK_MENU_ITEM(find_item(popup, "Open Main Window")));
    EXPECT_EQ(wait_for_record(), (Strings{here.get(), "deskhop"}));
}

TEST_F(AppletTest, TranslatedLabelsWithQuotesAndAmpersandsStillGiveTheMenu)
{
    // A catalogue for a test locale, its labels full of markup's characters.
    g_setenv("LANGUAGE", "xx", TRUE);
    build();
    bindtextdomain(GETTEXT_PACKAGE, DESKHOP_TEST_LOCALE_DIR);
    UniqueGChar xml = deskhop_applet_popup_xml();
    HeldWidget applet_widget = hold(panel_applet_new());
    PanelApplet *applet = PANEL_APPLET(applet_widget.get());
    BonoboUIVerb none[] = {BONOBO_UI_VERB_END};
    ASSERT_TRUE(panel_applet_setup_menu(applet, xml.get(), none, nullptr)) << xml.get();
    EXPECT_EQ(read_menu(panel_applet_get_popup_menu(applet)),
              (Strings{"Ouvrir l'application \"principale\"", "R\xc3\xa9glages & co", "<b>\xc3\x80 propos</b>",
                       "-", "D\xc3\xa9""couverte d'h\xc3\xb4tes"}));

    // The menu's own labels come from the catalogue too.
    HeldWidget item = hold(deskhop_applet_menu_item_new(MENU_ITEM_QUICK_CONNECT, nullptr));
    EXPECT_EQ(label_of(item.get()), "Connexion \"rapide\"");
    EXPECT_EQ(deskhop_applet_menu_order(), "D\xc3\xa9""couverts");
}

}  // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    gtk_init(&argc, &argv);
    return RUN_ALL_TESTS();
}
