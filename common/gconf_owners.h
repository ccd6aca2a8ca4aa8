// SPDX-License-Identifier: GPL-2.0-or-later
// Owners for GConf client handles.
#pragma once

#include <gconf/gconf.h>

#include "common/glib_owners.h"

using UniqueGConfEngine = Owner<GConfEngine, gconf_engine_unref>;
using UniqueGConfEntry = Owner<GConfEntry, gconf_entry_unref>;
using UniqueGConfSchema = Owner<GConfSchema, gconf_schema_free>;
using UniqueGConfValue = Owner<GConfValue, gconf_value_free>;
