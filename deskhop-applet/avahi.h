// SPDX-License-Identifier: GPL-2.0-or-later
// Discovery of VNC servers ("_rfb._tcp") on the local network through the
// Avahi daemon. The simple poll is never run on a thread of its own: the
// main loop drains what the daemon sent as soon as its connection has
// something to read, once right after a start, whenever the menu is about to
// be built and at a 5-second tick, so every callback and every change of the
// table happens on the main thread.
#pragma once

#include <glib.h>
#include <poll.h>

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/avahi_owners.h"
#include "common/gtk_signals.h"

using UniqueGHashTable = Owner<GHashTable, g_hash_table_unref>;

// Handles of a running discovery; each is none until made.
struct DeskhopAvahiState {
    UniqueAvahiSimplePoll poll;
    UniqueAvahiClient client;
    UniqueAvahiServiceBrowser browser;
    // A service being resolved, or waiting to be.
    struct Service {
        std::string key;  // its table key
        AvahiIfIndex interface;
        AvahiProtocol protocol;
        std::string name, type, domain;
    };
    struct Resolving {
        UniqueAvahiServiceResolver resolver;
        bool answered = false;  // it has found the service, or failed to
        // Where the resolver listens: one of the places its service is announced.
        AvahiIfIndex interface = AVAHI_IF_UNSPEC;
        AvahiProtocol protocol = AVAHI_PROTO_UNSPEC;
    };
    // The interfaces and protocols each table key is announced on: a
    // service stays listed until the last of them removes it.
    std::map<std::string, std::set<std::pair<AvahiIfIndex, AvahiProtocol>>> announced;
    // One resolver per table key, kept until the service's removal: a server
    // published again on another port is heard only by its resolver, whose
    // later answers replace the entry's value. While services wait for a
    // resolver, one beyond the first DESKHOP_AVAHI_MOST_FOLLOWED goes after
    // its first answer. Freed before the client.
    std::map<std::string, Resolving> resolvers;
    // Services whose resolver the daemon refused for want of objects (it
    // grants each client some 1,024), in the order they were found: each is
    // resolved as soon as another resolver goes.
    std::deque<Service> waiting;
    UniqueSourceId timer;  // the poll step's timer, none while stopped
    bool event = false;    // set by every Avahi callback; keeps a poll step going
    // The descriptors the simple poll waited on at its last iteration, and
    // a main-loop watch on each that drains as soon as one is ready.
    std::vector<pollfd> waited_on;
    std::vector<pollfd> watched;
    std::vector<UniqueSourceId> watches;
    UniqueSourceId more;  // taking in the rest of a burst at idle, none when all is in
    // A new connection to make, the last one having lost the daemon.
    UniqueSourceId reconnect;
    // The client is one made after the daemon went away: it browses once
    // the daemon is back.
    bool awaiting_daemon = false;
};

struct DeskhopAvahi {
    // "name,type,domain" -> "host:port", both owned by the table. Readers
    // use only the values; the keys find duplicates and removals.
    UniqueGHashTable table;
    gboolean started = FALSE;  // set by start, also when it failed; cleared by stop
    // False: no watch on the daemon's connection, so that only the poll
    // step (the tick, a start, a menu build) dispatches; tests step it so.
    bool follow_daemon = true;
    std::unique_ptr<DeskhopAvahiState> avahi;
};

// Services whose resolvers are kept to follow later changes even while
// others wait for one: a quarter of the objects the daemon grants a client
// by default, leaving the rest for resolutions under way.
constexpr size_t DESKHOP_AVAHI_MOST_FOLLOWED = 256;
// Milliseconds between two drains of the daemon's events.
constexpr guint DESKHOP_AVAHI_POLL_INTERVAL = 5000;
// Microseconds: the longest one go at events taken in as they come holds
// the main loop (a tick or a menu build takes in everything at once).
constexpr gint64 DESKHOP_AVAHI_FOLLOW_SLICE = 20000;

DeskhopAvahi *deskhop_avahi_new(void);
// Does nothing when already started, even if that start failed.
void deskhop_avahi_start(DeskhopAvahi *self);
// Releases every Avahi handle and empties the table; the object can start again.
void deskhop_avahi_stop(DeskhopAvahi *self);
// Accepts none.
void deskhop_avahi_free(DeskhopAvahi *self);
// The poll step: dispatches, without waiting, every event the daemon has
// sent. Does nothing unless a start has made the poll.
void deskhop_avahi_poll(DeskhopAvahi *self);

void deskhop_avahi_browse_callback(AvahiServiceBrowser *browser, AvahiIfIndex interface,
                                   AvahiProtocol protocol, AvahiBrowserEvent event,
                                   const char *name, const char *type, const char *domain,
                                   AvahiLookupResultFlags flags, void *user_data);
void deskhop_avahi_resolve_callback(AvahiServiceResolver *resolver, AvahiIfIndex interface,
                                    AvahiProtocol protocol, AvahiResolverEvent event,
                                    const char *name, const char *type, const char *domain,
                                    const char *host_name, const AvahiAddress *address,
                                    uint16_t port, AvahiStringList *text,
                                    AvahiLookupResultFlags flags, void *user_data);
