// SPDX-License-Identifier: GPL-2.0-or-later
// The connection menu over real discovery: the applet built by its factory
// under Xvfb, on the first host of testing/with-avahi-testnet, while the
// peer publishes a VNC server with avahi-publish.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "applet.h"
#include "common/glib_owners.h"
#include "menu.h"
#include "testing/temp_folder.h"

namespace {

// Seconds: a resolution on a busy machine.
constexpr int DEADLINE = 40;

// A process on the peer host, stopped by its id when it goes.
class PeerProcess {
public:
    explicit PeerProcess(std::vector<std::string> argv)
    {
        argv.insert(argv.begin(), g_getenv("AVAHI_TESTNET_PEER"));
        std::vector<char *> args;
        for (std::string &arg : argv)
            args.push_back(arg.data());
        args.push_back(nullptr);
        g_spawn_async(nullptr, args.data(), nullptr,
                      GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, &pid_, nullptr);
    }
    ~PeerProcess()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }

private:
    GPid pid_ = 0;
};

std::string label_of(GtkWidget *item)
{
    GtkWidget *child = gtk_bin_get_child(GTK_BIN(item));
    return GTK_IS_LABEL(child) ? gtk_label_get_text(GTK_LABEL(child)) : "";
}

// The labels of the top level and, after "/", of each submenu's entries.
std::vector<std::string> read_menu(GtkWidget *menu)
{
    std::vector<std::string> lines;
    GList *children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList *l = children; l; l = l->next) {
        GtkWidget *item = GTK_WIDGET(l->data);
        if (GTK_IS_SEPARATOR_MENU_ITEM(item))
            continue;
        if (GtkWidget *submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)))
            for (const std::string &inside : read_menu(submenu))
                lines.push_back(label_of(item) + "/" + inside);
        else
            lines.push_back(label_of(item));
    }
    g_list_free(children);
    return lines;
}

TEST(MenuDiscoveryTest, TheMenuTakesInWhatTheDaemonReportedBeforeItIsBuilt)
{
    TempFolder folder("deskhop-menu-discovery.XXXXXX");
    ASSERT_TRUE(folder.made());
    g_setenv("HOME", folder.path().c_str(), TRUE);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    PanelApplet *applet = PANEL_APPLET(panel_applet_new());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(applet));
    ASSERT_TRUE(deskhop_applet_factory(applet, DESKHOP_APPLET_IID, nullptr));
    DeskhopApplet *self = deskhop_applet_get(applet);

    // Neither the tick nor a watch on the daemon's connection: only a menu
    // build can take in what the daemon sends. The main loop never runs.
    self->discovery->follow_daemon = false;
    deskhop_avahi_start(self->discovery.get());
    self->discovery->avahi->timer.reset();
    ASSERT_TRUE(self->discovery->avahi->browser);

    PeerProcess publisher({"avahi-publish", "-s", "Office Desk", "_rfb._tcp", "5901"});
    ASSERT_TRUE(publisher.started());
    const std::string listed =
        std::string("Discovered (1)/") + g_getenv("AVAHI_TESTNET_PEER_HOST") + ".local:5901";
    std::vector<std::string> menu;
    for (int tries = 0; tries < DEADLINE * 5; tries++) {
        GtkWidget *built = GTK_WIDGET(g_object_ref_sink(deskhop_applet_menu_build(self)));
        menu = read_menu(built);
        gtk_widget_destroy(built);
        g_object_unref(built);
        if (!menu.empty() && menu.front() == listed)
            break;
        g_usleep(200000);
    }
    EXPECT_EQ(menu, (std::vector<std::string>{listed, "Quick Connect"}));
    gtk_widget_destroy(window);
}

}  // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    gtk_init(&argc, &argv);
    return RUN_ALL_TESTS();
}
