// SPDX-License-Identifier: GPL-2.0-or-later
#include "panel-applet/panel-applet.h"

#include <gdk/gdkx.h>
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/glib_owners.h"
#include "common/gtk_signals.h"
#include "common/unique_fd.h"

// A widget we hold a reference on (sunk when floating): destroyed, then let go.
inline void destroy_held_widget(GtkWidget *widget)
{
    // Destroy comes first: it runs the "destroy" handlers and lets containers drop the widget,
    // while our reference keeps its memory valid until the unref.
    gtk_widget_destroy(widget);
    g_object_unref(widget);
}
using HeldWidget = Owner<GtkWidget, destroy_held_widget>;
using UniqueGMarkupParseContext = Owner<GMarkupParseContext, g_markup_parse_context_free>;

// One registration, held by value in the component's listeners; user_data is handed back to fn as
// it came.
struct Listener {
    BonoboUIListenerFn fn;
    gpointer user_data;
};

// What the popup menu and the applet's code share. It is made with the applet and deleted in
// finalize, so the handlers of the menu items can keep a plain pointer to it.
struct _BonoboUIComponent {
    // Copies of the caller's entries without the closing one. Their cname pointers still lead to
    // the caller's strings, which must live as long as the component.
    std::vector<BonoboUIVerb> verbs;
    gpointer verbs_data = nullptr;
    // Toggle items by command id; each lives as long as the popup menu.
    std::map<std::string, GtkCheckMenuItem *> toggles;
    // Keyed by the bare command id. Several listeners may share an id, and one may be added before
    // its toggle item exists.
    std::multimap<std::string, Listener> listeners;
    // Declared last and so destroyed first: the "destroy" handlers of its toggle items erase from
    // toggles, which must still be there.
    HeldWidget menu;  // the right-button menu, once set up
};

// GObject hands the instance out zeroed, so flags and background start as 0 and null;
// panel_applet_init sets the other fields.
struct _PanelApplet {
    GtkEventBox parent;
    PanelAppletOrient orient;
    guint size;
    PanelAppletFlags flags;
    GtkWidget *background;  // not owned
    BonoboUIComponent *popup_component;  // owned
};

struct _PanelAppletClass {
    GtkEventBoxClass parent_class;
};

namespace {

enum AppletSignal { SIGNAL_CHANGE_ORIENT, SIGNAL_CHANGE_SIZE, SIGNAL_COUNT };
// The ids g_signal_new gave, filled in by class_init and used by the two setters that emit.
guint applet_signals[SIGNAL_COUNT];

constexpr guint RIGHT_BUTTON = 3;
// Pixels: the panel's thickness unless --size says otherwise.
constexpr guint DEFAULT_PANEL_SIZE = 24;
// Pixels: the free length of the standalone panel-like window.
constexpr int STANDALONE_LENGTH = 240;

// The activation options (bonobo_activation_get_goption_group).
struct ActivationOptions {
    gchar *activate_iid = nullptr;  // the factory to activate
    gchar *applet_iid = nullptr;    // the applet the factory is to build
    gint ior_fd = -1;               // where the activation reply goes, -1 = nowhere
    gchar *socket_id = nullptr;     // a socket's window id to plug into
    gchar *orient = nullptr;        // up, down (the default), left or right
    gint size = DEFAULT_PANEL_SIZE;
};
// Option parsing writes here through the pointers in the option entries, hence static storage. The
// order is: parse the options, call bonobo_init to check them, then run panel_applet_factory_main,
// which reads them.
ActivationOptions options;
// Run by hand: no window of the factory's own (panel_applet_factory_set_windowless).
bool windowless = false;

}  // namespace

G_DEFINE_TYPE(PanelApplet, panel_applet, GTK_TYPE_EVENT_BOX)

static void panel_applet_dispose(GObject *object)
{
    // The menu goes while the component its item handlers point to still exists. Dispose can run
    // more than once; the second time the owner is empty and nothing happens.
    PANEL_APPLET(object)->popup_component->menu.reset();
    G_OBJECT_CLASS(panel_applet_parent_class)->dispose(object);
}

static void panel_applet_finalize(GObject *object)
{
    // Not in dispose: a disposed applet somebody still holds a reference on can be asked for its
    // component, and finalize runs just once.
    delete PANEL_APPLET(object)->popup_component;
    G_OBJECT_CLASS(panel_applet_parent_class)->finalize(object);
}

// Runs after the handlers connected by the applet: a right press they let
// through opens the popup menu, as the panel does.
static gboolean panel_applet_button_press(GtkWidget *widget, GdkEventButton *event)
{
    GtkWidget *menu = PANEL_APPLET(widget)->popup_component->menu.get();
    // A double click sends a GDK_2BUTTON_PRESS besides its plain presses, so the type is checked
    // too. The menu is null until panel_applet_setup_menu has succeeded and again after dispose.
    // FALSE lets the event go on to the parent widget.
    if (event->button != RIGHT_BUTTON || event->type != GDK_BUTTON_PRESS || !menu)
        return FALSE;
    gtk_menu_popup(GTK_MENU(menu), nullptr, nullptr, nullptr, nullptr, event->button,
                   event->time);
    return TRUE;
}

static void panel_applet_class_init(PanelAppletClass *klass)
{
    G_OBJECT_CLASS(klass)->dispose = panel_applet_dispose;
    G_OBJECT_CLASS(klass)->finalize = panel_applet_finalize;
    GTK_WIDGET_CLASS(klass)->button_press_event = panel_applet_button_press;
    GType type = G_TYPE_FROM_CLASS(klass);
    // Both signals carry one number: the new orientation as a guint, the new size as a gint. The
    // setters cast to just these types, because g_signal_emit takes its arguments unchecked.
    applet_signals[SIGNAL_CHANGE_ORIENT] = g_signal_new(
        "change-orient", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_UINT);
    applet_signals[SIGNAL_CHANGE_SIZE] = g_signal_new(
        "change-size", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_INT);
}

static void panel_applet_init(PanelApplet *applet)
{
    applet->orient = PANEL_APPLET_ORIENT_DOWN;
    applet->size = DEFAULT_PANEL_SIZE;
    // Made here because a parent's instance init runs before that of a derived applet type, which
    // can then already use the component.
    applet->popup_component = new BonoboUIComponent;
    gtk_widget_add_events(GTK_WIDGET(applet), GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
}

GtkWidget *panel_applet_new(void)
{
    return GTK_WIDGET(g_object_new(PANEL_TYPE_APPLET, nullptr));
}

PanelAppletOrient panel_applet_get_orient(PanelApplet *applet)
{
    return applet->orient;
}

void panel_applet_set_orient(PanelApplet *applet, PanelAppletOrient orient)
{
    // Setting the present value emits nothing, so a handler may set it again without looping.
    if (applet->orient == orient)
        return;
    // Stored before the signal, so that a handler calling the getter reads the new value.
    applet->orient = orient;
    g_signal_emit(applet, applet_signals[SIGNAL_CHANGE_ORIENT], 0, guint(orient));
}

guint panel_applet_get_size(PanelApplet *applet)
{
    return applet->size;
}

void panel_applet_set_size(PanelApplet *applet, guint size)
{
    // With the starting size of 24, setting 24 is silent, while setting 48 stores it and emits
    // "change-size" with 48.
    if (applet->size == size)
        return;
    applet->size = size;
    g_signal_emit(applet, applet_signals[SIGNAL_CHANGE_SIZE], 0, gint(size));
}

PanelAppletFlags panel_applet_get_flags(PanelApplet *applet)
{
    return applet->flags;
}

void panel_applet_set_flags(PanelApplet *applet, PanelAppletFlags flags)
{
    // No signal tells of a change. panel_applet_factory_main looks at the flags once, right after
    // the factory callback, so PANEL_APPLET_EXPAND_MINOR has to be set by then to count.
    applet->flags = flags;
}

void panel_applet_set_background_widget(PanelApplet *applet, GtkWidget *widget)
{
    // No reference is taken: the caller keeps the widget alive for as long as the getter may be
    // asked for it.
    applet->background = widget;
}

GtkWidget *panel_applet_get_background_widget(PanelApplet *applet)
{
    return applet->background;
}

BonoboUIComponent *panel_applet_get_popup_component(PanelApplet *applet)
{
    // Still the applet's own: the caller must not free it, nor use it after the applet is
    // finalized.
    return applet->popup_component;
}

GtkWidget *panel_applet_get_popup_menu(PanelApplet *applet)
{
    // Null before a successful setup; otherwise borrowed from the component.
    return applet->popup_component->menu.get();
}

namespace {

// The popup description as it is read: the menu it fills and where it is.
struct MenuParse {
    // Lives on the stack of panel_applet_setup_menu for one parse. The menu here is the new one
    // being filled, which the component does not hold yet.
    PanelApplet *applet;
    GtkWidget *menu;
    bool in_popup = false;
};

const gchar *attribute(const gchar **names, const gchar **values, const char *wanted)
{
    // GMarkup passes names and values as two parallel arrays, ended by a null name. The strings
    // last just for the callback, so whoever keeps one has to copy it.
    for (int i = 0; names[i]; i++)
        if (g_str_equal(names[i], wanted))
            return values[i];
    return nullptr;
}

void notify_listeners(BonoboUIComponent *component, const std::string &id, gboolean active)
{
    // Listeners get the full path, the form command_id takes apart: the id "Show" becomes
    // "/commands/Show".
    std::string path = "/commands/" + id;
    auto range = component->listeners.equal_range(id);
    // A listener may add another; take the list as it is now.
    std::vector<Listener> called;
    for (auto it = range.first; it != range.second; ++it)
        called.push_back(it->second);
    for (const Listener &listener : called)
        listener.fn(component, path.c_str(), Bonobo_UIComponent_STATE_CHANGED, active ? "1" : "0",
                    listener.user_data);
}

void add_verb_item(MenuParse *parse, const gchar *verb, const gchar *label, const gchar *pixtype,
                   const gchar *pixname)
{
    GtkWidget *item = gtk_image_menu_item_new_with_label(label ? label : "");
    // Only a "stock" picture with a name is made; with any other pixtype the item has its label
    // alone.
    if (pixtype && pixname && g_str_equal(pixtype, "stock"))
        gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(item),
                                      gtk_image_new_from_stock(pixname, GTK_ICON_SIZE_MENU));
    BonoboUIComponent *component = parse->applet->popup_component;
    std::string cname = verb ? verb : "";
    // The verb is looked up by name when the item is chosen, not when it is made. Each entry of
    // that name with a callback is called, and a name without an entry does nothing. The name is
    // copied, since the parser's string is gone by then.
    connect<void(GtkMenuItem *)>(item, "activate", [component, cname](GtkMenuItem *) {
        for (const BonoboUIVerb &v : component->verbs)
            if (v.cname && cname == v.cname && v.cb)
                v.cb(component, component->verbs_data, v.cname);
    });
    gtk_widget_show(item);
    gtk_menu_shell_append(GTK_MENU_SHELL(parse->menu), item);
}

void add_toggle_item(MenuParse *parse, const gchar *id, const gchar *label)
{
    GtkWidget *item = gtk_check_menu_item_new_with_label(label ? label : "");
    BonoboUIComponent *component = parse->applet->popup_component;
    std::string command = id;
    component->toggles[command] = GTK_CHECK_MENU_ITEM(item);
    // "toggled" comes for a click and for a change made by bonobo_ui_component_set_prop alike, so
    // listeners hear of both. The item already has its new state when this runs.
    connect<void(GtkCheckMenuItem *)>(item, "toggled", [component, command](GtkCheckMenuItem *toggle) {
        notify_listeners(component, command, gtk_check_menu_item_get_active(toggle));
    });
    // The map holds plain pointers, so the entry must go with the item; without this, set_prop and
    // get_prop would reach a dead widget.
    connect<void(GtkWidget *)>(item, "destroy", [component, command](GtkWidget *) {
        component->toggles.erase(command);
    });
    gtk_widget_show(item);
    gtk_menu_shell_append(GTK_MENU_SHELL(parse->menu), item);
}

void start_element(GMarkupParseContext *, const gchar *element, const gchar **names,
                   const gchar **values, gpointer user_data, GError **error)
{
    // Setting error ends the parse, and panel_applet_setup_menu then returns FALSE. An element
    // written as <separator/> gets a start and an end call like any other.
    auto *parse = static_cast<MenuParse *>(user_data);
    if (g_str_equal(element, "popup")) {
        parse->in_popup = true;
        return;
    }
    // Items are taken inside a popup alone, so a different root element is an error, as is an item
    // before the popup opens.
    if (!parse->in_popup) {
        g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_UNKNOWN_ELEMENT,
                    "<%s> outside a <popup>", element);
        return;
    }
    if (g_str_equal(element, "separator")) {
        GtkWidget *separator = gtk_separator_menu_item_new();
        gtk_widget_show(separator);
        gtk_menu_shell_append(GTK_MENU_SHELL(parse->menu), separator);
        return;
    }
    if (!g_str_equal(element, "menuitem")) {
        g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_UNKNOWN_ELEMENT, "unknown element <%s>",
                    element);
        return;
    }
    // "_label" goes before "label". Either text is shown as it stands: it is not translated here,
    // and an underscore in it makes no mnemonic.
    const gchar *label = attribute(names, values, "_label");
    if (!label)
        label = attribute(names, values, "label");
    const gchar *type = attribute(names, values, "type");
    // Any other type, or none, makes a verb item.
    if (type && g_str_equal(type, "toggle")) {
        const gchar *id = attribute(names, values, "id");
        if (!id)
            id = attribute(names, values, "name");
        // The id is the key under which properties and listeners find the toggle, so an item
        // without one could not be reached.
        if (!id) {
            g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_MISSING_ATTRIBUTE,
                        "a toggle without an id");
            return;
        }
        add_toggle_item(parse, id, label);
        return;
    }
    // With neither attribute the verb stays null, which add_verb_item takes as an empty name.
    const gchar *verb = attribute(names, values, "verb");
    if (!verb)
        verb = attribute(names, values, "name");
    add_verb_item(parse, verb, label, attribute(names, values, "pixtype"),
                  attribute(names, values, "pixname"));
}

void end_element(GMarkupParseContext *, const gchar *element, gpointer user_data, GError **)
{
    if (g_str_equal(element, "popup"))
        static_cast<MenuParse *>(user_data)->in_popup = false;
}

// "/commands/ID" -> ID, or none for any other path.
const char *command_id(const char *path)
{
    constexpr const char PREFIX[] = "/commands/";
    // Points into path, so it lasts as long as path does. "/commands/Show" gives "Show",
    // "/menu/Show" gives null, and "/commands/" alone gives an empty id.
    return g_str_has_prefix(path, PREFIX) ? path + strlen(PREFIX) : nullptr;
}

}  // namespace

gboolean panel_applet_setup_menu(PanelApplet *applet, const char *xml, const BonoboUIVerb *verbs,
                                 gpointer user_data)
{
    BonoboUIComponent *component = applet->popup_component;
    component->verbs.clear();
    // The list ends at the first entry without a cname; a null list means no verbs.
    for (const BonoboUIVerb *v = verbs; v && v->cname; v++)
        component->verbs.push_back(*v);
    component->verbs_data = user_data;

    // A new menu has a floating reference. Sinking it makes it ours, the one destroy_held_widget
    // lets go; on a failed parse this owner destroys the half-filled menu.
    HeldWidget menu(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
    MenuParse parse{applet, menu.get()};
    // The three nulls are text, passthrough and error: words and comments between the elements are
    // skipped.
    GMarkupParser parser{start_element, end_element, nullptr, nullptr, nullptr};
    UniqueGMarkupParseContext context(
        g_markup_parse_context_new(&parser, GMarkupParseFlags(0), &parse, nullptr));
    GError *error = nullptr;
    // The first call takes a document that breaks off as merely incomplete; end_parse is what
    // reports a missing end tag. It is not called after a failure, so error is set at most once.
    gboolean read = g_markup_parse_context_parse(context.get(), xml, -1, &error) &&
                    g_markup_parse_context_end_parse(context.get(), &error);
    UniqueGError owned(error);
    // A failed call has set error, so the message can be read here.
    if (!read) {
        g_warning("the popup menu description cannot be read: %s", owned->message);
        return FALSE;
    }
    gtk_menu_attach_to_widget(GTK_MENU(menu.get()), GTK_WIDGET(applet), nullptr);
    component->menu = std::move(menu);
    return TRUE;
}

void bonobo_ui_component_set_prop(BonoboUIComponent *component, const char *path,
                                  const char *prop, const char *value, CORBA_Environment *)
{
    const char *id = command_id(path);
    if (!id || !g_str_equal(prop, "state"))
        return;
    auto toggle = component->toggles.find(id);
    // "1" turns the item on; "0", an empty text or null turn it off. An id without an item is
    // passed over. Setting the state an item already has emits no "toggled", so a listener that
    // writes the same state back does not loop.
    if (toggle != component->toggles.end())
        gtk_check_menu_item_set_active(toggle->second, value && value[0] == '1');
}

gchar *bonobo_ui_component_get_prop(BonoboUIComponent *component, const char *path,
                                    const char *prop, CORBA_Environment *)
{
    const char *id = command_id(path);
    if (!id || !g_str_equal(prop, "state"))
        return nullptr;
    auto toggle = component->toggles.find(id);
    if (toggle == component->toggles.end())
        return nullptr;
    // A new string, for the caller to g_free. Null stands for a path outside "/commands/", a
    // property other than "state" or an id without a toggle.
    return g_strdup(gtk_check_menu_item_get_active(toggle->second) ? "1" : "0");
}

void bonobo_ui_component_add_listener(BonoboUIComponent *component, const char *id,
                                      BonoboUIListenerFn fn, gpointer user_data)
{
    // The id is the bare one, without "/commands/". Nothing checks for duplicates: the same
    // function added twice is called twice for each change, in the order added.
    component->listeners.emplace(id, Listener{fn, user_data});
}

GOptionGroup *bonobo_activation_get_goption_group(void)
{
    // An option that is not given leaves its field alone, so the defaults of ActivationOptions
    // hold: size 24, ior_fd -1, null for the texts.
    static GOptionEntry entries[] = {
        {"oaf-activate-iid", 0, 0, G_OPTION_ARG_STRING, &options.activate_iid,
         "The factory to activate", "IID"},
        {"oaf-applet-iid", 0, 0, G_OPTION_ARG_STRING, &options.applet_iid,
         "The applet the factory is to build", "IID"},
        {"oaf-ior-fd", 0, 0, G_OPTION_ARG_INT, &options.ior_fd,
         "File descriptor to write the activation reply to", "FD"},
        {"socket-id", 0, 0, G_OPTION_ARG_STRING, &options.socket_id,
         "Plug the applet into this socket instead of a window of its own", "ID"},
        {"orient", 0, 0, G_OPTION_ARG_STRING, &options.orient,
         "Orientation of the panel-like window: up, down (the default), left or right", "ORIENT"},
        {"size", 0, 0, G_OPTION_ARG_INT, &options.size, "Thickness of the panel, 1 to 1024 pixels", "PIXELS"},
        {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
    };
    // No user data and no function to free it: the entries point into the static options. The
    // context the group is added to takes the group over.
    GOptionGroup *group = g_option_group_new("bonobo-activation", "Activation options:",
                                             "Show activation options", nullptr, nullptr);
    g_option_group_add_entries(group, entries);
    return group;
}

namespace {

bool parse_orient(const char *text, PanelAppletOrient *orient)
{
    static const struct {
        const char *name;
        PanelAppletOrient orient;
    } names[] = {{"up", PANEL_APPLET_ORIENT_UP},
                 {"down", PANEL_APPLET_ORIENT_DOWN},
                 {"left", PANEL_APPLET_ORIENT_LEFT},
                 {"right", PANEL_APPLET_ORIENT_RIGHT}};
    // The match is exact, so "Down" is refused. Without a match *orient stays as it was, which
    // lets a caller set its default beforehand.
    for (const auto &name : names)
        if (g_str_equal(text, name.name)) {
            *orient = name.orient;
            return true;
        }
    return false;
}

bool parse_socket_id(const char *text, GdkNativeWindow *id)
{
    gchar *end = nullptr;
    // Base 0 reads the C forms: "0x10" and "16" both give 16, "010" gives 8.
    guint64 value = g_ascii_strtoull(text, &end, 0);
    // Refused are an empty text, anything left after the number ("16x"), zero, and values over 32
    // bits such as 4294967296. A result of true thus means an id other than 0, which
    // panel_applet_factory_main builds on.
    if (!*text || *end || value == 0 || value > G_MAXUINT32)
        return false;
    *id = GdkNativeWindow(value);
    return true;
}

// Whether the display has a window of this id now. A plug into an id that
// names none would wait for its socket, unseen, for ever.
bool window_exists(GdkNativeWindow id)
{
    // For an id without a window the X server answers with an error, which would end the program
    // if it were not trapped. The request waits for its answer, so the error is in before the trap
    // is popped. The display must be open by now.
    gdk_error_trap_push();
    XWindowAttributes attributes;
    Status found = XGetWindowAttributes(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), Window(id), &attributes);
    return gdk_error_trap_pop() == 0 && found != 0;
}

}  // namespace

gboolean bonobo_init(int *, char **)
{
    // Wanted for the check alone; panel_applet_factory_main parses the text again.
    PanelAppletOrient orient;
    if (options.orient && !parse_orient(options.orient, &orient)) {
        g_warning("unknown orientation \"%s\" (up, down, left or right)", options.orient);
        return FALSE;
    }
    if (options.size < 1 || options.size > 1024) {
        g_warning("panel size %d is outside 1 to 1024 pixels", options.size);
        return FALSE;
    }
    // Set by the first check below, which returns on failure, so the second one looks up a real
    // value.
    GdkNativeWindow socket;
    if (options.socket_id && !parse_socket_id(options.socket_id, &socket)) {
        g_warning("\"%s\" is no window id", options.socket_id);
        return FALSE;
    }
    if (options.socket_id && !window_exists(socket)) {
        g_warning("no window has the id %s", options.socket_id);
        return FALSE;
    }
    // Last, so that options refused above are not answered with a reply.
    if (options.ior_fd >= 0) {
        // The activation reply: who answers the activation. The descriptor
        // was handed to us for it alone, unless it is a standard one: closed,
        // the next file opened would take its place and get what is printed.
        int fd = options.ior_fd;
        // Closed at the end of this block when above 2. For descriptor 1 the owner holds -1: the
        // reply is written to it and it stays open.
        UniqueFd reply_fd(fd > STDERR_FILENO ? fd : -1);
        // The descriptor is used up: a second call must not write to a number that is closed or
        // means another file by then.
        options.ior_fd = -1;
        // With the program name "demo" and process 4321 the reply is "IOR:demo:4321" and a line
        // feed.
        UniqueGChar reply(g_strdup_printf("IOR:%s:%ld\n", g_get_prgname() ? g_get_prgname() : "",
                                          long(getpid())));
        size_t length = strlen(reply.get());
        // One write for the whole reply: a shorter one counts as a failure, just as -1 does.
        if (write(fd, reply.get(), length) != ssize_t(length)) {
            g_warning("cannot write the activation reply to descriptor %d: %s", fd, g_strerror(errno));
            return FALSE;
        }
    }
    return TRUE;
}

namespace {

// The applet alone, held by us until it is destroyed or the loop ends.
int run_windowless(const gchar *factory_iid, const std::string &applet_iid, GType applet_type,
                   PanelAppletFactoryCallback callback, gpointer user_data)
{
    // No container will take the floating reference, so it is sunk here for held to own.
    auto *applet = PANEL_APPLET(g_object_ref_sink(g_object_new(applet_type, nullptr)));
    // Written directly, not through the setters: the callback finds the values in place and no
    // change signal is emitted.
    applet->orient = PANEL_APPLET_ORIENT_DOWN;
    applet->size = guint(options.size);
    HeldWidget held(GTK_WIDGET(applet));
    if (!callback(applet, applet_iid.c_str(), user_data)) {
        g_printerr("%s: the factory %s does not build %s\n", g_get_prgname(), factory_iid,
                   applet_iid.c_str());
        return 1;
    }
    std::shared_ptr<GMainLoop> loop(g_main_loop_new(nullptr, FALSE), g_main_loop_unref);
    // When the loop ends for another reason, held destroys the applet on return and this handler
    // runs then. The local loop pointer is gone by that time, and the handler's own copy keeps the
    // loop valid.
    connect<void(GtkWidget *)>(applet, "destroy", [loop](GtkWidget *) { g_main_loop_quit(loop.get()); });
    g_main_loop_run(loop.get());
    return 0;
}

}  // namespace

gboolean panel_applet_factory_is_plugged(void)
{
    return options.socket_id != nullptr;
}

void panel_applet_factory_set_windowless(gboolean value)
{
    // Takes effect when set before panel_applet_factory_main; a socket id given on the command
    // line overrides it.
    windowless = value;
}

int panel_applet_factory_main(const gchar *factory_iid, GType applet_type,
                              PanelAppletFactoryCallback callback, gpointer user_data)
{
    // Without an activation id the program was started by hand, and there is nothing to compare.
    if (options.activate_iid && !g_str_equal(options.activate_iid, factory_iid)) {
        g_printerr("%s: this is the factory %s, not %s\n", g_get_prgname(), factory_iid,
                   options.activate_iid);
        return 1;
    }
    std::string applet_iid;
    if (options.applet_iid)
        applet_iid = options.applet_iid;
    else {
        // Without an applet id the factory's own serves, less its suffix: "Demo_Factory" has 12
        // characters, loses 8 and gives "Demo". An id without the suffix is used whole.
        applet_iid = factory_iid;
        constexpr const char SUFFIX[] = "_Factory";
        if (g_str_has_suffix(factory_iid, SUFFIX))
            applet_iid.erase(applet_iid.size() - strlen(SUFFIX));
    }

    if (windowless && !panel_applet_factory_is_plugged())
        return run_windowless(factory_iid, applet_iid, applet_type, callback, user_data);

    PanelAppletOrient orient = PANEL_APPLET_ORIENT_DOWN;
    if (options.orient)
        parse_orient(options.orient, &orient);
    // Along a left or right panel the applets stand one above the other, and the thickness is the
    // width.
    bool vertical = orient == PANEL_APPLET_ORIENT_LEFT || orient == PANEL_APPLET_ORIENT_RIGHT;

    GtkWidget *container;
    // Stays 0 for a window of our own, which is how the size requests below tell the two cases
    // apart.
    GdkNativeWindow socket = 0;
    if (options.socket_id && parse_socket_id(options.socket_id, &socket)) {
        container = gtk_plug_new(socket);
    } else {
        container = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(container), "Panel");
        gtk_window_set_role(GTK_WINDOW(container), "panel");
        gtk_window_set_resizable(GTK_WINDOW(container), FALSE);
    }
    GtkWidget *box = vertical ? gtk_vbox_new(FALSE, 0) : gtk_hbox_new(FALSE, 0);
    int size = options.size;
    // Size 48 asks for 48 by 240 when vertical and 240 by 48 when horizontal. In a socket the
    // length is -1, no request, so it follows from the contents and the socket.
    if (vertical)
        gtk_widget_set_size_request(box, size, socket ? -1 : STANDALONE_LENGTH);
    else
        gtk_widget_set_size_request(box, socket ? -1 : STANDALONE_LENGTH, size);
    gtk_container_add(GTK_CONTAINER(container), box);

    auto *applet = PANEL_APPLET(g_object_new(applet_type, nullptr));
    // Set before the callback, which can build the applet to the right size and direction from the
    // getters.
    applet->orient = orient;
    applet->size = guint(size);
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(applet), FALSE, TRUE, 0);

    // Nothing is on screen yet, so a refusal shows no window; destroying the container takes the
    // box and the applet with it.
    if (!callback(applet, applet_iid.c_str(), user_data)) {
        g_printerr("%s: the factory %s does not build %s\n", g_get_prgname(), factory_iid,
                   applet_iid.c_str());
        gtk_widget_destroy(container);
        return 1;
    }
    // The applet fills the panel's thickness only when it asks to.
    if (!(applet->flags & PANEL_APPLET_EXPAND_MINOR))
        gtk_box_set_child_packing(GTK_BOX(box), GTK_WIDGET(applet), FALSE, FALSE, 0, GTK_PACK_START);

    // The loop ends with the applet or its window; the handlers share it.
    std::shared_ptr<GMainLoop> loop(g_main_loop_new(nullptr, FALSE), g_main_loop_unref);
    // Tells after the loop whether container still points to a living widget. It is shared because
    // the handler can run once more, from the destroy below.
    auto container_gone = std::make_shared<bool>(false);
    connect<void(GtkWidget *)>(applet, "destroy", [loop](GtkWidget *) { g_main_loop_quit(loop.get()); });
    connect<void(GtkWidget *)>(container, "destroy", [loop, container_gone](GtkWidget *) {
        *container_gone = true;
        g_main_loop_quit(loop.get());
    });
    // The applet itself is not shown here; that is left to the callback.
    gtk_widget_show(box);
    gtk_widget_show(container);
    g_main_loop_run(loop.get());
    // When the applet went first, its window is still there and is destroyed now. When the window
    // went first, the pointer is dead and must not be touched.
    if (!*container_gone)
        gtk_widget_destroy(container);
    return 0;
}
