// SPDX-License-Identifier: GPL-2.0-or-later
// Cost of one row update of the shown main window with 10, 1,000 and 10,000
// rows, and of one light-expiry tick over 10,000 rows. "scan" repeats the
// straightforward way for comparison, on a list store of its own holding the
// same rows: a linear search of the store by address text, the light loaded
// from its file on every update or expiry, and the whole view redrawn after
// each update.
// Without a display the benchmark runs itself under testing/with-xvfb.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "light_images.h"
#include "main_window.h"
#include "tests/window_test_support.h"

namespace {

std::array<std::uint8_t, 6> mac_of(int index)
{
    return {0x02, 0x00, std::uint8_t(index >> 24), std::uint8_t(index >> 16), std::uint8_t(index >> 8),
            std::uint8_t(index)};
}

int rows_now = 0;

// The straightforward way's rows: every value copied into a list store.
GtkListStore *scan_store()
{
    static GtkListStore *store =
        gtk_list_store_new(N_COLUMNS, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, GDK_TYPE_PIXBUF,
                           G_TYPE_STRING, G_TYPE_BOOLEAN, GDK_TYPE_PIXBUF, G_TYPE_LONG);
    return store;
}

void fill_rows(int count)
{
    for (; rows_now < count; ++rows_now) {
        int strength = 1 + rows_now % 100;
        std::array<std::uint8_t, 6> mac = mac_of(rows_now);
        update_row(mac.data(), "bench", "Acme", strength, 1);
        char address[18], strength_text[16];
        std::snprintf(address, sizeof address, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3],
                      mac[4], mac[5]);
        std::snprintf(strength_text, sizeof strength_text, "%d%%", strength);
        GdkPixbuf *bar = scale_bar(load_light_image(pixmap_path("statusbar.png").c_str()), strength);
        gtk_list_store_insert_with_values(scan_store(), nullptr, -1, COLUMN_ADDRESS, address, COLUMN_SSID, "bench",
                                          COLUMN_VENDOR, "Acme", COLUMN_STRENGTH, strength_text, COLUMN_BAR, bar,
                                          COLUMN_PACKETS, "1", COLUMN_ACTIVE, TRUE, COLUMN_LIGHT, on_light_image(),
                                          COLUMN_LAST_SEEN, glong(g_get_real_time() / 1000000), -1);
        if (bar)
            g_object_unref(bar);
    }
}

// Strengths in a spread that does not depend on the number of rows.
int strength_of(int packets)
{
    return 1 + packets * 37 % 100;
}

void update_indexed(const std::uint8_t *mac, int strength, int count)
{
    update_row(mac, "bench", "Acme", strength, count);
}

// The same update found by scanning the rows and loading the light anew.
void update_scanning(const std::uint8_t *mac, int strength, int count)
{
    GtkListStore *store = scan_store();
    GtkTreeModel *model = GTK_TREE_MODEL(store);
    GdkPixbuf *on_image = load_light_image(pixmap_path("onlight.png").c_str());
    char address[18];
    std::snprintf(address, sizeof address, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3],
                  mac[4], mac[5]);
    char strength_text[16], count_text[16];
    std::snprintf(strength_text, sizeof strength_text, "%d%%", strength);
    std::snprintf(count_text, sizeof count_text, "%d", count);
    GtkTreeIter iter;
    for (gboolean more = gtk_tree_model_get_iter_first(model, &iter); more;
         more = gtk_tree_model_iter_next(model, &iter)) {
        gchar *text = nullptr;
        gtk_tree_model_get(model, &iter, COLUMN_ADDRESS, &text, -1);
        bool match = std::strcmp(text, address) == 0;
        g_free(text);
        if (!match)
            continue;
        GdkPixbuf *bar = nullptr;
        gboolean active = FALSE;
        gtk_tree_model_get(model, &iter, COLUMN_BAR, &bar, COLUMN_ACTIVE, &active, -1);
        GdkPixbuf *new_bar = scale_bar(bar, strength);
        gtk_list_store_set(store, &iter, COLUMN_STRENGTH, strength_text, COLUMN_BAR, new_bar, COLUMN_PACKETS,
                           count_text, COLUMN_ACTIVE, TRUE, COLUMN_LAST_SEEN, glong(g_get_real_time() / 1000000),
                           -1);
        if (!active)
            gtk_list_store_set(store, &iter, COLUMN_LIGHT, on_image, -1);
        if (new_bar)
            g_object_unref(new_bar);
        break;
    }
    if (on_image)
        g_object_unref(on_image);
    gtk_widget_draw(GTK_WIDGET(main_window_view()), nullptr);
}

using UpdateFunction = void (*)(const std::uint8_t *mac, int strength, int count);

// Updates the rows in a scattered order, so lookups reach every depth.
void run_updates(benchmark::State &state, UpdateFunction update)
{
    int count = int(state.range(0));
    fill_rows(count);
    // Laid out and drawn once, as the main loop does between frames, so
    // that the rows on screen are known.
    run_main_loop_until([] { return false; }, 0.3);
    int cursor = 0, packets = 1;
    for (auto _ : state) {
        cursor = (cursor + 7919) % count;
        ++packets;
        update(mac_of(cursor).data(), strength_of(packets), packets);
    }
}

// With the window hidden the store changes and nothing is drawn, which
// shows what the drawing costs.
void run_updates_hidden(benchmark::State &state)
{
    GtkWidget *window = gtk_widget_get_toplevel(GTK_WIDGET(main_window_view()));
    gtk_widget_hide(window);
    run_updates(state, update_indexed);
    gtk_widget_show(window);
}

// The same tick reading every row from the store and loading the off-light
// from its file for each light it puts out.
void expire_scanning(long now)
{
    GtkListStore *store = scan_store();
    GtkTreeModel *model = GTK_TREE_MODEL(store);
    GtkTreeIter iter;
    for (gboolean more = gtk_tree_model_get_iter_first(model, &iter); more;
         more = gtk_tree_model_iter_next(model, &iter)) {
        gboolean active = FALSE;
        glong last_seen = 0;
        gtk_tree_model_get(model, &iter, COLUMN_ACTIVE, &active, COLUMN_LAST_SEEN, &last_seen, -1);
        if (active && now >= last_seen + activation_time) {
            GdkPixbuf *off_image = load_light_image(pixmap_path("offlight.png").c_str());
            gtk_list_store_set(store, &iter, COLUMN_LIGHT, off_image, COLUMN_ACTIVE, FALSE, -1);
            if (off_image)
                g_object_unref(off_image);
        }
    }
}

// A tick at which no light is due (the usual case) and one at which every
// light goes out; range(2) chooses the scanning tick.
void expiry_tick(benchmark::State &state)
{
    fill_rows(int(state.range(0)));
    // Nothing is due in the second the rows were filled; a time before
    // their frames would mean a clock set back, which puts every light out.
    long filled = long(g_get_real_time() / 1000000);
    bool all_due = state.range(1) != 0;
    bool scanning = state.range(2) != 0;
    for (auto _ : state) {
        if (all_due) {
            state.PauseTiming();
            if (scanning) {
                GtkTreeIter iter;
                GtkTreeModel *model = GTK_TREE_MODEL(scan_store());
                for (gboolean more = gtk_tree_model_get_iter_first(model, &iter); more;
                     more = gtk_tree_model_iter_next(model, &iter))
                    gtk_list_store_set(scan_store(), &iter, COLUMN_ACTIVE, TRUE, COLUMN_LIGHT, on_light_image(), -1);
            } else {
                for (int i = 0; i < rows_now; ++i)
                    update_row(mac_of(i).data(), "bench", "Acme", 50, 2);
            }
            state.ResumeTiming();
        }
        long now = all_due ? (1L << 40) : filled;
        if (scanning)
            expire_scanning(now);
        else
            expire_rows(now);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (!g_getenv("DISPLAY")) {
        std::string helper = std::string(SUITE_TESTING_DIR) + "/with-xvfb";
        std::array<char *, 256> args{};
        args[0] = const_cast<char *>(helper.c_str());
        for (int i = 0; i < argc && i + 1 < int(args.size()) - 1; ++i)
            args[i + 1] = argv[i];
        execv(helper.c_str(), args.data());
        std::perror(helper.c_str());
        return 1;
    }
    init_threads_and_toolkit(&argc, &argv);
    build_main_window();
    while (gtk_events_pending())
        gtk_main_iteration();

    // Rows only ever grow, so the sizes go up in order.
    for (int rows : {10, 1000, 10000}) {
        benchmark::RegisterBenchmark("update_row/indexed", run_updates, update_indexed)->Arg(rows);
        benchmark::RegisterBenchmark("update_row/scan", run_updates, update_scanning)->Arg(rows);
        benchmark::RegisterBenchmark("update_row/indexed_no_redraw", run_updates_hidden)->Arg(rows);
    }
    benchmark::RegisterBenchmark("expiry_tick/none_due", expiry_tick)->Args({10000, 0, 0});
    benchmark::RegisterBenchmark("expiry_tick/none_due_scan", expiry_tick)->Args({10000, 0, 1});
    benchmark::RegisterBenchmark("expiry_tick/all_due", expiry_tick)->Args({10000, 1, 0})->Iterations(20);
    benchmark::RegisterBenchmark("expiry_tick/all_due_scan", expiry_tick)->Args({10000, 1, 1})->Iterations(20);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
