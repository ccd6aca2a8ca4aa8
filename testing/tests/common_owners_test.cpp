// SPDX-License-Identifier: GPL-2.0-or-later
// The owners in common/ free each handle once, and owned connection state
// dies with its connection.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "common/glib_owners.h"
#include "common/gtk_signals.h"
#include "common/unique_fd.h"

namespace {

struct Tracked {
    explicit Tracked(int *deletions) : deletions(deletions) {}
    ~Tracked() { ++*deletions; }
    int *deletions;
    int calls = 0;
};

gboolean count_tick(gpointer data)
{
    auto *tracked = static_cast<Tracked *>(data);
    return ++tracked->calls < 3;
}

void count_cancelled(GCancellable *, gpointer data)
{
    ++static_cast<Tracked *>(data)->calls;
}

bool fd_is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

}  // namespace

TEST(Owners, FreeTheirHandles)
{
    UniqueGChar text(g_strdup("text"));
    UniqueGError error(g_error_new_literal(G_FILE_ERROR, G_FILE_ERROR_NOENT, "gone"));
    UniqueGKeyFile keys(g_key_file_new());
    UniqueGStrv words(g_strsplit("a b c", " ", -1));
    UniqueGString string(g_string_new("abc"));
    EXPECT_STREQ(words.get()[2], "c");
    UniqueGChar empty;  // a null handle is never passed to g_free

    // The last reference goes with the owner: a weak pointer sees it.
    GObject *object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    gpointer watch = object;
    g_object_add_weak_pointer(object, &watch);
    {
        auto owner = adopt_gobject(object);
        EXPECT_NE(watch, nullptr);
    }
    EXPECT_EQ(watch, nullptr);
}

TEST(Owners, FileDescriptorClosesOnceAndReportsClose)
{
    int raw = open("/dev/null", O_RDONLY);
    ASSERT_GE(raw, 0);
    {
        UniqueFd fd(raw);
        UniqueFd moved(std::move(fd));
        EXPECT_FALSE(fd);
        EXPECT_TRUE(fd_is_open(raw));
    }
    EXPECT_FALSE(fd_is_open(raw));

    UniqueFd again(open("/dev/null", O_RDONLY));
    EXPECT_EQ(again.close(), 0);
    EXPECT_FALSE(again);
}

TEST(OwnedConnections, SignalDataDiesWithTheInstanceOrTheHandler)
{
    int deletions = 0;
    GCancellable *cancellable = g_cancellable_new();
    auto data = std::make_unique<Tracked>(&deletions);
    Tracked *state = data.get();
    connect_owned(cancellable, "cancelled", G_CALLBACK(count_cancelled), std::move(data));
    g_cancellable_cancel(cancellable);
    EXPECT_EQ(state->calls, 1);
    EXPECT_EQ(deletions, 0);
    g_object_unref(cancellable);
    EXPECT_EQ(deletions, 1);

    int disconnected = 0;
    auto owner = adopt_gobject(g_cancellable_new());
    gulong id = connect_owned(owner.get(), "cancelled", G_CALLBACK(count_cancelled),
                              std::make_unique<Tracked>(&disconnected));
    g_signal_handler_disconnect(owner.get(), id);
    EXPECT_EQ(disconnected, 1);
}

TEST(OwnedConnections, TimeoutDataDiesWhenTheSourceEnds)
{
    int deletions = 0;
    auto data = std::make_unique<Tracked>(&deletions);
    timeout_add_owned(1, count_tick, std::move(data));
    GMainContext *context = g_main_context_default();
    const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    while (deletions == 0 && g_get_monotonic_time() < deadline)
        g_main_context_iteration(context, TRUE);
    EXPECT_EQ(deletions, 1);

    // Removing the source early frees the state as well.
    int removed = 0;
    guint id = timeout_add_owned(60000, count_tick, std::make_unique<Tracked>(&removed));
    g_source_remove(id);
    EXPECT_EQ(removed, 1);
}
