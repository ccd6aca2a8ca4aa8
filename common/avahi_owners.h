// SPDX-License-Identifier: GPL-2.0-or-later
// Owners for Avahi client handles. Freeing a client also frees the browsers
// and resolvers made on it, so free those first when both are owned.
#pragma once

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/simple-watch.h>

#include "common/glib_owners.h"

using UniqueAvahiSimplePoll = Owner<AvahiSimplePoll, avahi_simple_poll_free>;
using UniqueAvahiClient = Owner<AvahiClient, avahi_client_free>;
using UniqueAvahiServiceBrowser = Owner<AvahiServiceBrowser, avahi_service_browser_free>;
using UniqueAvahiServiceResolver = Owner<AvahiServiceResolver, avahi_service_resolver_free>;
