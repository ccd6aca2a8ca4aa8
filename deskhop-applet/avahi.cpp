// SPDX-License-Identifier: GPL-2.0-or-later
#include "avahi.h"

#include <avahi-common/error.h>
#include <glib-unix.h>
#include <poll.h>

#include <algorithm>
#include <tuple>

namespace {

constexpr const char *service_type = "_rfb._tcp";

gchar *service_key(const char *name, const char *type, const char *domain)
{
    return g_strdup_printf("%s,%s,%s", name, type, domain);
}

bool browse(DeskhopAvahi *self, AvahiClient *client)
{
    DeskhopAvahiState *avahi = self->avahi.get();
    avahi->browser.reset(avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, service_type,
                                                   nullptr, AvahiLookupFlags(0), deskhop_avahi_browse_callback,
                                                   self));
    if (!avahi->browser) {
        g_print("Failed to create service browser: %s\n", avahi_strerror(avahi_client_errno(client)));
        return false;
    }
    return true;
}

void follow_descriptors(DeskhopAvahi *self);
void client_callback(AvahiClient *client, AvahiClientState state, void *user_data);

// Everything made on the daemon connection goes, the objects before their
// client, and what the daemon reported with them.
void drop_connection(DeskhopAvahi *self)
{
    DeskhopAvahiState *avahi = self->avahi.get();
    g_hash_table_remove_all(self->table.get());
    avahi->more.reset();
    avahi->watches.clear();
    avahi->watched.clear();
    avahi->waited_on.clear();
    avahi->browser.reset();
    avahi->resolvers.clear();
    avahi->waiting.clear();
    avahi->announced.clear();
    avahi->client.reset();
}

// The daemon went away (restarted, say): everything made on the old
// connection goes, and a new one waits for the daemon to come back. Runs
// outside the client's own callback, which must not free it.
gboolean reconnect(gpointer user_data)
{
    auto *self = static_cast<DeskhopAvahi *>(user_data);
    DeskhopAvahiState *avahi = self->avahi.get();
    avahi->reconnect.forget();
    drop_connection(self);

    avahi->awaiting_daemon = true;
    int error = 0;
    avahi->client.reset(avahi_client_new(avahi_simple_poll_get(avahi->poll.get()), AVAHI_CLIENT_NO_FAIL,
                                         client_callback, self, &error));
    if (!avahi->client) {
        avahi->awaiting_daemon = false;
        g_print("Failed to create client: %s\n", avahi_strerror(error));
        return FALSE;
    }
    // Watches on the new connection, and the daemon's first answers if it
    // is back already.
    deskhop_avahi_poll(self);
    return FALSE;
}

void client_callback(AvahiClient *client, AvahiClientState state, void *user_data)
{
    auto *self = static_cast<DeskhopAvahi *>(user_data);
    DeskhopAvahiState *avahi = self->avahi.get();
    avahi->event = true;
    switch (state) {
    case AVAHI_CLIENT_FAILURE:
        g_print("(deskhop-applet avahi) Server connection failure: %s\n",
                avahi_strerror(avahi_client_errno(client)));
        // Discovery that ran carries on once the daemon is back; what the
        // daemon reported is no longer known to hold.
        if (avahi_client_errno(client) == AVAHI_ERR_DISCONNECTED && avahi->client.get() == client &&
            (avahi->browser || avahi->awaiting_daemon)) {
            g_hash_table_remove_all(self->table.get());
            avahi->awaiting_daemon = false;
            if (!avahi->reconnect)
                avahi->reconnect.reset(g_idle_add(reconnect, self));
        }
        break;
    case AVAHI_CLIENT_S_REGISTERING:
    case AVAHI_CLIENT_S_RUNNING:
    case AVAHI_CLIENT_S_COLLISION:
        if (avahi->awaiting_daemon) {
            avahi->awaiting_daemon = false;
            browse(self, client);
        }
        break;
    case AVAHI_CLIENT_CONNECTING:
        break;
    }
}

// Iterations that only read the daemon's socket, the poll's wake-up pipe or
// run the client's dispatch timeout call none of our callbacks, yet more
// events wait behind them. So an iteration also counts as an event when it
// found a descriptor ready or a timeout due. The poll never waits: the
// iteration asks for 1 ms only so that a due timeout shows as a 0 here.
int poll_without_waiting(struct pollfd *descriptors, unsigned int count, int timeout,
                         void *user_data)
{
    auto *avahi = static_cast<DeskhopAvahiState *>(user_data);
    avahi->waited_on.assign(descriptors, descriptors + count);
    int ready = poll(descriptors, count, 0);
    if (ready > 0 || timeout == 0)
        avahi->event = true;
    return ready;
}

gboolean poll_step(gpointer user_data)
{
    deskhop_avahi_poll(static_cast<DeskhopAvahi *>(user_data));
    return TRUE;
}

// Runs iterations until one finds nothing to do, or, when until is given
// (monotonic microseconds), until then. True when nothing is left.
bool drain(DeskhopAvahiState *avahi, gint64 until)
{
    do {
        avahi->event = false;
        if (avahi_simple_poll_iterate(avahi->poll.get(), 1) != 0)
            return true;
        if (until && avahi->event && g_get_monotonic_time() >= until)
            return false;
    } while (avahi->event);
    return true;
}

void follow_descriptors(DeskhopAvahi *self);

bool waiting_for(const DeskhopAvahiState *avahi, const std::string &key)
{
    return std::any_of(avahi->waiting.begin(), avahi->waiting.end(),
                       [&key](const DeskhopAvahiState::Service &service) { return service.key == key; });
}

// Makes a resolver for each waiting service, in order, while the daemon
// grants them. When it refuses one for want of objects and no resolution is
// under way, whose answer would free one, a service followed already gives
// up its resolver; with none to give up, no resolver can ever be made.
void resolve_waiting(DeskhopAvahi *self)
{
    DeskhopAvahiState *avahi = self->avahi.get();
    AvahiClient *client = avahi->client.get();
    while (client && !avahi->waiting.empty()) {
        const DeskhopAvahiState::Service &service = avahi->waiting.front();
        UniqueAvahiServiceResolver resolver(avahi_service_resolver_new(
            client, service.interface, service.protocol, service.name.c_str(), service.type.c_str(),
            service.domain.c_str(), AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0), deskhop_avahi_resolve_callback,
            self));
        if (resolver) {
            avahi->resolvers[service.key] =
                DeskhopAvahiState::Resolving{std::move(resolver), false, service.interface, service.protocol};
        } else if (avahi_client_errno(client) == AVAHI_ERR_TOO_MANY_OBJECTS && !avahi->resolvers.empty()) {
            auto resolving = std::find_if(avahi->resolvers.begin(), avahi->resolvers.end(),
                                          [](const auto &entry) { return !entry.second.answered; });
            if (resolving != avahi->resolvers.end())
                return;
            avahi->resolvers.erase(avahi->resolvers.begin());
            continue;
        } else {
            g_print("(deskhop-applet avahi-browser) Failed to resolve service '%s': %s\n",
                    service.name.c_str(), avahi_strerror(avahi_client_errno(client)));
        }
        avahi->waiting.pop_front();
    }
}

// A service no longer announced on one interface and protocol, but still
// on others: what waits for a resolver or resolves it there moves to one of
// those, so that a later change of its port is still heard.
void announced_elsewhere(DeskhopAvahi *self, const DeskhopAvahiState::Service &gone,
                         const std::set<std::pair<AvahiIfIndex, AvahiProtocol>> &where)
{
    DeskhopAvahiState *avahi = self->avahi.get();
    DeskhopAvahiState::Service other = gone;
    std::tie(other.interface, other.protocol) = *where.begin();
    for (DeskhopAvahiState::Service &service : avahi->waiting)
        if (service.key == gone.key && service.interface == gone.interface && service.protocol == gone.protocol)
            service = other;
    auto resolving = avahi->resolvers.find(gone.key);
    if (resolving == avahi->resolvers.end() || resolving->second.interface != gone.interface ||
        resolving->second.protocol != gone.protocol)
        return;
    // Its object goes to the new resolver first.
    avahi->resolvers.erase(resolving);
    avahi->waiting.push_front(other);
    resolve_waiting(self);
}

// Events taken in as they come hold the main loop for a slice at a time,
// so that a burst of hundreds of servers never keeps the user waiting.
gboolean follow_slice(DeskhopAvahi *self)
{
    DeskhopAvahiState *avahi = self->avahi.get();
    if (!drain(avahi, g_get_monotonic_time() + DESKHOP_AVAHI_FOLLOW_SLICE))
        return FALSE;
    follow_descriptors(self);
    return TRUE;
}

gboolean on_descriptor_ready(gint, GIOCondition, gpointer user_data)
{
    auto *self = static_cast<DeskhopAvahi *>(user_data);
    // The idle that takes in the rest runs beside this watch: one slice a turn.
    if (self->avahi->more)
        return TRUE;
    // What is left may wait inside the connection, where no descriptor
    // shows it: the rest follows when the main loop is idle.
    if (!follow_slice(self))
        self->avahi->more.reset(g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer data) -> gboolean {
            auto *discovery = static_cast<DeskhopAvahi *>(data);
            if (!follow_slice(discovery))
                return TRUE;
            discovery->avahi->more.forget();
            return FALSE;
        }, self, nullptr));
    return TRUE;
}

bool same_descriptors(const std::vector<pollfd> &a, const std::vector<pollfd> &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const pollfd &x, const pollfd &y) {
               return x.fd == y.fd && x.events == y.events;
           });
}

// Watches exactly what the simple poll waits on now: the daemon's
// connection (which comes and goes with it) and the poll's wake-up pipe.
void follow_descriptors(DeskhopAvahi *self)
{
    DeskhopAvahiState *avahi = self->avahi.get();
    // The last iteration found nothing to do, so what it waited on is what
    // the poll waits on until the daemon sends more.
    if (!self->follow_daemon || !avahi->client || same_descriptors(avahi->waited_on, avahi->watched))
        return;
    avahi->watches.clear();
    for (const pollfd &descriptor : avahi->waited_on) {
        int condition = G_IO_HUP | G_IO_ERR;
        if (descriptor.events & POLLIN)
            condition |= G_IO_IN;
        if (descriptor.events & POLLPRI)
            condition |= G_IO_PRI;
        if (descriptor.events & POLLOUT)
            condition |= G_IO_OUT;
        // After the user's own events and the redraws they cause.
        avahi->watches.emplace_back(g_unix_fd_add_full(G_PRIORITY_DEFAULT_IDLE, descriptor.fd,
                                                       GIOCondition(condition), on_descriptor_ready, self,
                                                       nullptr));
    }
    avahi->watched = avahi->waited_on;
}

}  // namespace

void deskhop_avahi_poll(DeskhopAvahi *self)
{
    DeskhopAvahiState *avahi = self->avahi.get();
    if (!avahi->poll)
        return;
    drain(avahi, 0);
    avahi->more.reset();
    follow_descriptors(self);
}

DeskhopAvahi *deskhop_avahi_new(void)
{
    auto *self = new DeskhopAvahi;
    self->table.reset(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    self->avahi = std::make_unique<DeskhopAvahiState>();
    return self;
}

void deskhop_avahi_start(DeskhopAvahi *self)
{
    if (self->started)
        return;
    self->started = TRUE;
    DeskhopAvahiState *avahi = self->avahi.get();

    avahi->poll.reset(avahi_simple_poll_new());
    if (!avahi->poll) {
        g_print("Failed to create simple poll object.\n");
        return;
    }
    avahi_simple_poll_set_func(avahi->poll.get(), poll_without_waiting, avahi);

    int error = 0;
    avahi->client.reset(avahi_client_new(avahi_simple_poll_get(avahi->poll.get()),
                                         AvahiClientFlags(0), client_callback, self, &error));
    if (!avahi->client) {
        g_print("Failed to create client: %s\n", avahi_strerror(error));
        return;
    }

    if (!browse(self, avahi->client.get()))
        return;

    avahi->timer.reset(g_timeout_add(DESKHOP_AVAHI_POLL_INTERVAL, poll_step, self));
    // What the daemon answered the new browser already, and the watches
    // that take in the rest as it comes.
    deskhop_avahi_poll(self);
}

void deskhop_avahi_stop(DeskhopAvahi *self)
{
    DeskhopAvahiState *avahi = self->avahi.get();
    avahi->timer.reset();
    avahi->reconnect.reset();
    avahi->awaiting_daemon = false;
    drop_connection(self);
    avahi->poll.reset();
    self->started = FALSE;
}

void deskhop_avahi_free(DeskhopAvahi *self)
{
    if (!self)
        return;
    deskhop_avahi_stop(self);
    self->avahi.reset();
    self->table.reset();
    delete self;
}

void deskhop_avahi_browse_callback(AvahiServiceBrowser *browser, AvahiIfIndex interface,
                                   AvahiProtocol protocol, AvahiBrowserEvent event,
                                   const char *name, const char *type, const char *domain,
                                   AvahiLookupResultFlags, void *user_data)
{
    auto *self = static_cast<DeskhopAvahi *>(user_data);
    self->avahi->event = true;
    AvahiClient *client = avahi_service_browser_get_client(browser);

    switch (event) {
    case AVAHI_BROWSER_NEW: {
        std::string key = UniqueGChar(service_key(name, type, domain)).get();
        self->avahi->announced[key].insert({interface, protocol});
        // The same service on another interface or protocol: its one
        // resolver hears it already, or will.
        if (g_hash_table_contains(self->table.get(), key.c_str()) || self->avahi->resolvers.count(key) ||
            waiting_for(self->avahi.get(), key))
            break;
        g_print("(deskhop-applet avahi-browser) Found service '%s' of type '%s' in domain '%s'\n",
                name, type, domain);
        self->avahi->waiting.push_back(DeskhopAvahiState::Service{key, interface, protocol, name, type, domain});
        resolve_waiting(self);
        break;
    }
    case AVAHI_BROWSER_REMOVE: {
        g_print("(deskhop-applet avahi-browser) Removed service '%s' of type '%s' in domain '%s'\n",
                name, type, domain);
        std::string key = UniqueGChar(service_key(name, type, domain)).get();
        auto where = self->avahi->announced.find(key);
        if (where != self->avahi->announced.end()) {
            where->second.erase({interface, protocol});
            if (!where->second.empty()) {
                announced_elsewhere(self, DeskhopAvahiState::Service{key, interface, protocol, name, type, domain},
                                    where->second);
                break;
            }
            self->avahi->announced.erase(where);
        }
        g_hash_table_remove(self->table.get(), key.c_str());
        std::deque<DeskhopAvahiState::Service> &waiting = self->avahi->waiting;
        waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                     [&key](const DeskhopAvahiState::Service &service) { return service.key == key; }),
                      waiting.end());
        if (self->avahi->resolvers.erase(key))
            resolve_waiting(self);
        break;
    }
    case AVAHI_BROWSER_FAILURE:
        g_print("(deskhop-applet avahi-browser) %s\n", avahi_strerror(avahi_client_errno(client)));
        break;
    case AVAHI_BROWSER_ALL_FOR_NOW:
    case AVAHI_BROWSER_CACHE_EXHAUSTED:
        break;
    }
}

void deskhop_avahi_resolve_callback(AvahiServiceResolver *resolver, AvahiIfIndex,
                                    AvahiProtocol, AvahiResolverEvent event,
                                    const char *name, const char *type, const char *domain,
                                    const char *host_name, const AvahiAddress *, uint16_t port,
                                    AvahiStringList *, AvahiLookupResultFlags, void *user_data)
{
    auto *self = static_cast<DeskhopAvahi *>(user_data);
    self->avahi->event = true;

    // The resolver stays until its service is removed, unless services wait
    // for one (see DeskhopAvahiState).
    std::string key = UniqueGChar(service_key(name, type, domain)).get();
    switch (event) {
    case AVAHI_RESOLVER_FOUND: {
        UniqueGChar value(g_strdup_printf("%s:%i", host_name, int(port)));
        auto *known = static_cast<const gchar *>(g_hash_table_lookup(self->table.get(), key.c_str()));
        if (known && g_str_equal(known, value.get()))
            break;
        g_print("(deskhop-applet avahi-resolver) Added service '%s'\n", value.get());
        g_hash_table_replace(self->table.get(), g_strdup(key.c_str()), value.release());
        break;
    }
    case AVAHI_RESOLVER_FAILURE:
        g_print("(deskhop-applet avahi-resolver) Failed to resolve service '%s' of type '%s' "
                "in domain '%s': %s\n",
                name, type, domain,
                avahi_strerror(avahi_client_errno(avahi_service_resolver_get_client(resolver))));
        break;
    }
    auto resolving = self->avahi->resolvers.find(key);
    if (resolving == self->avahi->resolvers.end() || resolving->second.resolver.get() != resolver)
        return;
    resolving->second.answered = true;
    if (self->avahi->waiting.empty())
        return;
    // Room for a waiting service: this resolver's, beyond the followed ones
    // (freed here, in its own callback, as the client library allows); else,
    // when the daemon grants fewer, a followed one's once none is under way.
    if (self->avahi->resolvers.size() > DESKHOP_AVAHI_MOST_FOLLOWED)
        self->avahi->resolvers.erase(resolving);
    resolve_waiting(self);
}
