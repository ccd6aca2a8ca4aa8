// SPDX-License-Identifier: GPL-2.0-or-later
// The panel applet interface and the parts of the component system the
// applet relies on: the applet widget with its orientation, size, flags and
// background widget; the factory main; the popup menu described in XML with
// its verbs, toggles and listeners; the initialisation and its options.
//
// Run by hand, the factory shows the applet in a small panel-like window
// (horizontal unless --orient says otherwise), in no window when the applet
// shows itself elsewhere, or plugs it into the socket given with
// --socket-id, so every feature works without a panel.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

typedef enum {
    PANEL_APPLET_ORIENT_UP,     // panel at the bottom, menus open upwards
    PANEL_APPLET_ORIENT_DOWN,   // panel at the top
    PANEL_APPLET_ORIENT_LEFT,   // panel at the right
    PANEL_APPLET_ORIENT_RIGHT,  // panel at the left
} PanelAppletOrient;

typedef enum {
    PANEL_APPLET_FLAGS_NONE = 0,
    PANEL_APPLET_EXPAND_MAJOR = 1 << 0,  // takes the free length of the panel
    PANEL_APPLET_EXPAND_MINOR = 1 << 1,  // takes the whole thickness of the panel
    PANEL_APPLET_HAS_HANDLE = 1 << 2,
} PanelAppletFlags;

typedef struct _PanelApplet PanelApplet;
typedef struct _PanelAppletClass PanelAppletClass;

#define PANEL_TYPE_APPLET (panel_applet_get_type())
#define PANEL_APPLET(object) (G_TYPE_CHECK_INSTANCE_CAST((object), PANEL_TYPE_APPLET, PanelApplet))
#define PANEL_IS_APPLET(object) (G_TYPE_CHECK_INSTANCE_TYPE((object), PANEL_TYPE_APPLET))

GType panel_applet_get_type(void);
// A new applet as the factory would make it: orientation down, size 24.
GtkWidget *panel_applet_new(void);

PanelAppletOrient panel_applet_get_orient(PanelApplet *applet);
// Changes the orientation; the applet is told through "change-orient"
// (a guint, the new PanelAppletOrient).
void panel_applet_set_orient(PanelApplet *applet, PanelAppletOrient orient);
// The panel's thickness in pixels.
guint panel_applet_get_size(PanelApplet *applet);
// Changes it; the applet is told through "change-size" (an int).
void panel_applet_set_size(PanelApplet *applet, guint size);
PanelAppletFlags panel_applet_get_flags(PanelApplet *applet);
void panel_applet_set_flags(PanelApplet *applet, PanelAppletFlags flags);
// The widget whose background follows the panel's.
void panel_applet_set_background_widget(PanelApplet *applet, GtkWidget *widget);
GtkWidget *panel_applet_get_background_widget(PanelApplet *applet);

// The popup component: holds the verbs, the commands' properties and the
// listeners of the applet's right-button menu.
typedef struct _BonoboUIComponent BonoboUIComponent;
// Errors of component calls; the layer reports none, so callers pass none.
typedef struct _CORBA_Environment CORBA_Environment;

typedef void (*BonoboUIVerbFn)(BonoboUIComponent *component, gpointer user_data,
                               const char *cname);
typedef struct {
    const char *cname;
    BonoboUIVerbFn cb;
    gpointer user_data;
    gpointer dummy;
} BonoboUIVerb;
#define BONOBO_UI_VERB(name, cb) {(name), (cb), NULL, NULL}
#define BONOBO_UI_UNSAFE_VERB(name, cb) {(name), (BonoboUIVerbFn)(cb), NULL, NULL}
#define BONOBO_UI_VERB_END {NULL, NULL, NULL, NULL}

typedef enum {
    Bonobo_UIComponent_STATE_CHANGED,
} Bonobo_UIComponent_EventType;
typedef void (*BonoboUIListenerFn)(BonoboUIComponent *component, const char *path,
                                   Bonobo_UIComponent_EventType type, const char *state,
                                   gpointer user_data);

// Builds the right-button menu from xml: a <popup name='button3'> of
// <menuitem>s (verb, _label, pixtype='stock' with pixname; or type='toggle'
// with id) and <separator/>s. Each verb item calls the verb of its name in
// verbs (ended by BONOBO_UI_VERB_END) with user_data. Returns whether the
// description was read; a fault in it is logged and leaves no menu.
gboolean panel_applet_setup_menu(PanelApplet *applet, const char *xml, const BonoboUIVerb *verbs,
                                 gpointer user_data);
BonoboUIComponent *panel_applet_get_popup_component(PanelApplet *applet);
// The right-button menu as built, or none before setup.
GtkWidget *panel_applet_get_popup_menu(PanelApplet *applet);

// path is "/commands/ID"; the property "state" of a toggle is "1" or "0", and
// setting it switches the toggle, which calls its listeners.
void bonobo_ui_component_set_prop(BonoboUIComponent *component, const char *path,
                                  const char *prop, const char *value, CORBA_Environment *ev);
// A newly allocated copy, or none for an unknown command or property.
gchar *bonobo_ui_component_get_prop(BonoboUIComponent *component, const char *path,
                                    const char *prop, CORBA_Environment *ev);
// fn is called with the toggle's new state each time the toggle id switches.
void bonobo_ui_component_add_listener(BonoboUIComponent *component, const char *id,
                                      BonoboUIListenerFn fn, gpointer user_data);

// The activation options, for the process's option context: which
// component to activate, the descriptor for the activation reply, and the
// standalone forms (--socket-id, --orient, --size).
GOptionGroup *bonobo_activation_get_goption_group(void);
// Checks the activation options and answers an activation on its
// descriptor. FALSE when they cannot be honoured (a bad orientation, a
// socket id that names no window, a descriptor that cannot be written);
// the reason goes to the log. Needs the display open.
gboolean bonobo_init(int *argc, char **argv);

typedef gboolean (*PanelAppletFactoryCallback)(PanelApplet *applet, const gchar *iid,
                                               gpointer user_data);
// Runs the factory factory_iid: builds the applet the activation asks for
// (--oaf-applet-iid; by default the factory's own identifier without its
// "_Factory" ending) through callback, shows it in its window or socket and
// runs the main loop until the applet is gone. Returns the exit status: 0,
// or 1 when the activation named another factory or the callback built
// nothing.
int panel_applet_factory_main(const gchar *factory_iid, GType applet_type,
                              PanelAppletFactoryCallback callback, gpointer user_data);

// Whether --socket-id was given: the applet goes into another program's socket.
gboolean panel_applet_factory_is_plugged(void);
// For a factory run by hand (no --socket-id): TRUE makes
// panel_applet_factory_main show the applet in no window of its own, for an
// applet that shows itself elsewhere. The main loop still runs until the
// applet is destroyed. FALSE (the default) shows the panel-like window.
void panel_applet_factory_set_windowless(gboolean windowless);

G_END_DECLS
