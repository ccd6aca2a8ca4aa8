// SPDX-License-Identifier: GPL-2.0-or-later
// The owners in common/ free each handle once, owned connection state dies
// with its connection, and a connection's signature must be the signal's.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include <atomic>

#include "common/glib_owners.h"
#include "common/gtk_signals.h"
#include "common/locks.h"
#include "common/unique_fd.h"

namespace {

// Ownership is checked by counting: a Tracked adds one to an int outside itself when it dies, so a
// test can read the count after the object is gone. Tests end an inner scope, drop a reference or
// disconnect, then look at that count, a weak pointer or a descriptor number. Signal handlers hold
// their Tracked by shared_ptr and timeouts by unique_ptr, so the count tells when GLib let go. The
// signature test connects matching handlers first, then mismatched ones that must abort in a child
// process.
struct Tracked {
    explicit Tracked(int *counter) : deletions(counter) {}
    ~Tracked() { ++*deletions; }
    int *deletions;
    int calls = 0;
};

// Returns TRUE twice and FALSE on the third call (calls becomes 3, and 3 < 3 fails), at which GLib
// drops the source and with it the data.
gboolean count_tick(gpointer data)
{
    auto *tracked = static_cast<Tracked *>(data);
    return ++tracked->calls < 3;
}

// A global because free_counted is a template argument that receives the element alone, with no
// room for a counter. It carries over between checks, so set it to 0 before each.
int freed_elements = 0;
void free_counted(gchar *element)
{
    ++freed_elements;
    g_free(element);
}

// F_GETFD changes nothing and fails on a closed number. The answer is about the number, not the
// file: a later open may reuse it, so ask right after the close.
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
    // GLib keeps the address of watch and writes null there when the object goes, so watch has to
    // outlive the object.
    g_object_add_weak_pointer(object, &watch);
    {
        // Takes over the reference g_object_new returned. Were one added instead, the object would
        // survive the scope and watch would stay set.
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
        // The move leaves fd empty, so of the two destructors just one closes raw.
        UniqueFd moved(std::move(fd));
        EXPECT_FALSE(fd);
        EXPECT_TRUE(fd_is_open(raw));
    }
    EXPECT_FALSE(fd_is_open(raw));

    UniqueFd again(open("/dev/null", O_RDONLY));
    // An explicit close returns a result that a destructor could not, and empties the owner so
    // that the number is not closed again later.
    EXPECT_EQ(again.close(), 0);
    EXPECT_FALSE(again);
}

TEST(Owners, ListFreesEveryElementWithItsFunction)
{
    freed_elements = 0;
    {
        UniqueGSList<free_counted> list;
        // release() comes first because the new head links to the old nodes; an owner still
        // holding the old head would free them in reset(). The list ends up as c, b, a.
        for (const char *word : {"a", "b", "c"})
            list.reset(g_slist_prepend(list.release(), g_strdup(word)));
        EXPECT_EQ(g_slist_length(list.get()), 3u);
    }
    EXPECT_EQ(freed_elements, 3);
    UniqueGSList<g_free> empty;  // a null list frees nothing

    // Without an element function the elements are borrowed and stay.
    freed_elements = 0;
    UniqueGChar kept(g_strdup("kept"));
    {
        UniqueGList<> borrowed(g_list_prepend(nullptr, kept.get()));
        // Both lists end in this scope, but the count rises by 1 and not 2: the borrowed list
        // frees its node and leaves the string to kept.
        UniqueGList<free_counted> owned(g_list_prepend(nullptr, g_strdup("owned")));
    }
    EXPECT_EQ(freed_elements, 1);
    EXPECT_STREQ(kept.get(), "kept");
}

TEST(Owners, StdioFileIsClosed)
{
    int raw = -1;
    {
        UniqueFile file(std::fopen("/dev/null", "r"));
        ASSERT_TRUE(file);
        raw = fileno(file.get());
        EXPECT_TRUE(fd_is_open(raw));
    }
    EXPECT_FALSE(fd_is_open(raw));
}

TEST(OwnedConnections, CallableDiesWithTheInstanceOrTheHandler)
{
    int deletions = 0;
    GCancellable *cancellable = g_cancellable_new();
    auto state = std::make_shared<Tracked>(&deletions);
    std::weak_ptr<Tracked> watch = state;
    // The handler holds a second reference to the state, which becomes the last one after
    // state.reset(). It captures the cancellable as a plain pointer, since a counted one would
    // keep the instance alive through its own handler.
    connect<void(GCancellable *)>(cancellable, "cancelled", [state, cancellable](GCancellable *instance) {
        EXPECT_EQ(instance, cancellable);
        ++state->calls;
    });
    Tracked *seen = state.get();
    state.reset();
    g_cancellable_cancel(cancellable);
    EXPECT_EQ(seen->calls, 1);
    // Firing does not use the handler up; the state stays until the instance is finalized by the
    // unref below.
    EXPECT_EQ(deletions, 0);
    g_object_unref(cancellable);
    EXPECT_EQ(deletions, 1);
    EXPECT_TRUE(watch.expired());

    int disconnected = 0;
    auto owner = adopt_gobject(g_cancellable_new());
    auto tracked = std::make_shared<Tracked>(&disconnected);
    gulong id = connect<void(GCancellable *)>(owner.get(), "cancelled", [tracked](GCancellable *) {});
    tracked.reset();
    // The owner still holds the instance here, so the deletion can come from the disconnect alone.
    g_signal_handler_disconnect(owner.get(), id);
    EXPECT_EQ(disconnected, 1);
}

TEST(OwnedConnections, SourceIdRemovesItsSourceOnce)
{
    int deletions = 0;
    {
        // A minute's delay, and no loop run in this scope, so the deletion must come from the
        // owner removing the source.
        UniqueSourceId source(timeout_add_owned(60000, count_tick, std::make_unique<Tracked>(&deletions)));
        EXPECT_TRUE(source);
        EXPECT_NE(g_main_context_find_source_by_id(nullptr, source.get()), nullptr);
    }
    EXPECT_EQ(deletions, 1);

    // A source that ended itself is forgotten, not removed a second time.
    int ended = 0;
    UniqueSourceId self_ending(timeout_add_owned(1, count_tick, std::make_unique<Tracked>(&ended)));
    const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    while (ended == 0 && g_get_monotonic_time() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(ended, 1);
    // The third tick already ended the source. g_source_remove on an id that is gone logs a
    // critical message, so the owner has to drop the id before its destructor runs.
    self_ending.forget();
}

TEST(Locks, SemaphoreLockExcludesAnotherThread)
{
    sem_t semaphore;
    // Starting at 1 makes the semaphore a mutex; the 0 before it means shared between the threads
    // of this process.
    ASSERT_EQ(sem_init(&semaphore, 0, 1), 0);
    std::atomic<bool> entered{false};
    std::pair<sem_t *, std::atomic<bool> *> args(&semaphore, &entered);
    pthread_t thread;
    {
        SemaphoreLock lock(semaphore);
        // pthread_create takes a plain function pointer, so the lambda captures nothing and
        // reaches the shared objects through args, which must live until the join.
        ASSERT_EQ(pthread_create(&thread, nullptr, [](void *data) -> void * {
            auto *shared = static_cast<std::pair<sem_t *, std::atomic<bool> *> *>(data);
            SemaphoreLock inner(*shared->first);
            shared->second->store(true);
            return nullptr;
        }, &args), 0);
        // Gives the thread time to reach its lock. A thread that starts late cannot fail the
        // check, as it sets entered only after getting the semaphore.
        g_usleep(50000);
        EXPECT_FALSE(entered.load());
    }
    pthread_join(thread, nullptr);
    EXPECT_TRUE(entered.load());
    int value = -1;
    sem_getvalue(&semaphore, &value);
    // Back at 1 after two locks, so each one posted exactly once.
    EXPECT_EQ(value, 1);
    sem_destroy(&semaphore);
}

TEST(OwnedConnections, TimeoutDataDiesWhenTheSourceEnds)
{
    int deletions = 0;
    auto data = std::make_unique<Tracked>(&deletions);
    timeout_add_owned(1, count_tick, std::move(data));
    GMainContext *context = g_main_context_default();
    const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    // Three ticks of 1 ms are enough; the deadline stops a source that keeps ticking without
    // freeing its data from hanging the test.
    while (deletions == 0 && g_get_monotonic_time() < deadline)
        g_main_context_iteration(context, TRUE);
    EXPECT_EQ(deletions, 1);

    // Removing the source early frees the state as well.
    int removed = 0;
    guint id = timeout_add_owned(60000, count_tick, std::make_unique<Tracked>(&removed));
    g_source_remove(id);
    EXPECT_EQ(removed, 1);
}

// A handler must take what the signal passes and return what it returns,
// signals of an interface and detailed names included; anything else aborts
// the connecting test.
TEST(OwnedConnections, SignatureMustBeTheSignals)
{
    auto store = adopt_gobject(gtk_list_store_new(1, G_TYPE_INT));
    auto service = adopt_gobject(g_socket_service_new());
    auto action = adopt_gobject(g_simple_action_new("go", nullptr));
    gulong ids[] = {
        // GtkTreeModel's, an interface of the store.
        connect<void(GtkTreeModel *, GtkTreePath *, GtkTreeIter *)>(
            store.get(), "row-inserted", [](GtkTreeModel *, GtkTreePath *, GtkTreeIter *) {}),
        connect<gboolean(GSocketService *, GSocketConnection *, GObject *)>(
            service.get(), "incoming", [](GSocketService *, GSocketConnection *, GObject *) { return FALSE; }),
        connect<void(GObject *, GParamSpec *)>(action.get(), "notify::enabled", [](GObject *, GParamSpec *) {}),
        connect<void(GSimpleAction *, GVariant *)>(action.get(), "activate", [](GSimpleAction *, GVariant *) {}),
    };
    for (gulong id : ids)
        EXPECT_NE(id, 0u);

    // Takes any arguments, so the aborts below come from the signature named in connect<> and not
    // from the lambda.
    const auto nothing = [](auto...) {};
    // The expected text is a regular expression matched against the child's stderr, hence the
    // escaped brackets further down. The instance is not counted: row-inserted passes a path and
    // an iter, 2, and this handler takes 1.
    EXPECT_DEATH(connect<void(GtkTreeModel *, GtkTreePath *)>(store.get(), "row-inserted", nothing),
                 "passes 2 arguments after the instance, the handler takes 1");
    EXPECT_DEATH(connect<void(GObject *, GParamSpec *, gpointer)>(action.get(), "notify::enabled", nothing),
                 "passes 1 arguments after the instance, the handler takes 2");
    EXPECT_DEATH(connect<void(GSocketService *, GSocketConnection *, GObject *)>(service.get(), "incoming", nothing),
                 "returns an int \\(gboolean\\), the handler returns void");
    // gboolean is a typedef of int, so a C++ bool is a different type and is refused although both
    // hold true or false.
    EXPECT_DEATH(connect<bool(GSocketService *, GSocketConnection *, GObject *)>(
                     service.get(), "incoming", [](auto...) { return false; }),
                 "the handler returns no C type");
    EXPECT_DEATH(connect<gboolean(GtkTreeModel *, GtkTreePath *, GtkTreeIter *)>(
                     store.get(), "row-inserted", [](auto...) { return FALSE; }),
                 "returns void \\(void\\), the handler returns an int");
    // Arguments are numbered from 1 after the instance, so the path is argument 1. The message
    // names the instance's own class, not the interface that defines the signal.
    EXPECT_DEATH(connect<void(GtkTreeModel *, gint, GtkTreeIter *)>(store.get(), "row-inserted", nothing),
                 "argument 1 of \"row-inserted\" of GtkListStore is a pointer \\(GtkTreePath\\), the handler takes an int");
    EXPECT_DEATH(connect<void(GtkListStore *)>(store.get(), "clicked", nothing), "GtkListStore has no signal \"clicked\"");
}
