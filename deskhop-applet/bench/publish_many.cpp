// SPDX-License-Identifier: GPL-2.0-or-later
// publish_many COUNT [RUN]: announces COUNT VNC servers "Bench RUN server
// NNN" on ports 5900 upwards, one entry group each, as that many
// avahi-publish processes would. Prints "established COUNT" once the daemon
// has registered them all and runs until killed.
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "common/avahi_owners.h"

namespace {

// State that both callbacks reach through their user_data pointer. It lives in main for as long as
// the loop runs, and poll, count and run are set before the client is made, because
// avahi_client_new may call client_callback before it returns.
struct Publisher {
    AvahiSimplePoll *poll = nullptr;
    int count = 0;
    const char *run = "1";
    int established = 0;
    std::vector<AvahiEntryGroup *> groups;
};

void group_callback(AvahiEntryGroup *, AvahiEntryGroupState state, void *user_data)
{
    auto *publisher = static_cast<Publisher *>(user_data);
    // Counts only established groups: with COUNT 3, the first two raise the counter silently and
    // the third prints the line.
    if (state == AVAHI_ENTRY_GROUP_ESTABLISHED && ++publisher->established == publisher->count)
        printf("established %d\n", publisher->count);
    else if (state == AVAHI_ENTRY_GROUP_COLLISION || state == AVAHI_ENTRY_GROUP_FAILURE) {
        fprintf(stderr, "publish_many: a service could not be published\n");
        avahi_simple_poll_quit(publisher->poll);
    }
}

void client_callback(AvahiClient *client, AvahiClientState state, void *user_data)
{
    auto *publisher = static_cast<Publisher *>(user_data);
    if (state == AVAHI_CLIENT_FAILURE) {
        fprintf(stderr, "publish_many: %s\n", avahi_strerror(avahi_client_errno(client)));
        avahi_simple_poll_quit(publisher->poll);
        return;
    }
    // The running state can be reported more than once, for example after the daemon registers its
    // host name again. A filled groups list means the services were already added, so they are not
    // added twice.
    if (state != AVAHI_CLIENT_S_RUNNING || !publisher->groups.empty())
        return;
    for (int i = 0; i < publisher->count; i++) {
        AvahiEntryGroup *group = avahi_entry_group_new(client, group_callback, publisher);
        char name[64];
        // With RUN left at "1", i = 7 gives "Bench 1 server 007", on port 5907.
        snprintf(name, sizeof name, "Bench %s server %03d", publisher->run, i);
        // A group is announced only by its commit. The chain stops at the first step that fails,
        // so a missing group is never passed on.
        if (!group ||
            avahi_entry_group_add_service(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                          AvahiPublishFlags(0), name, "_rfb._tcp", nullptr,
                                          nullptr, uint16_t(5900 + i),
                                          nullptr) < 0 ||
            avahi_entry_group_commit(group) < 0) {
            fprintf(stderr, "publish_many: %s\n", avahi_strerror(avahi_client_errno(client)));
            avahi_simple_poll_quit(publisher->poll);
            return;
        }
        publisher->groups.push_back(group);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: publish_many COUNT [RUN]\n");
        return 2;
    }
    // Line buffered even into a pipe: the process runs until killed, so a reader would otherwise
    // not see the "established" line in time.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    Publisher publisher;
    publisher.count = atoi(argv[1]);
    if (argc > 2)
        publisher.run = argv[2];
    // Declared before the client and so destroyed after it, as the client uses this poll until it
    // is freed.
    UniqueAvahiSimplePoll poll(avahi_simple_poll_new());
    publisher.poll = poll.get();
    int error = 0;
    UniqueAvahiClient client(avahi_client_new(avahi_simple_poll_get(poll.get()),
                                              AvahiClientFlags(0), client_callback, &publisher,
                                              &error));
    if (!client) {
        fprintf(stderr, "publish_many: %s\n", avahi_strerror(error));
        return 1;
    }
    // Returns only when a callback quits the loop or polling fails, hence the failure status
    // below.
    avahi_simple_poll_loop(poll.get());
    return 1;
}
