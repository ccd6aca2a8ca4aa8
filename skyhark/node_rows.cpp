// SPDX-License-Identifier: GPL-2.0-or-later
#include "node_rows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <numeric>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/glib_owners.h"
#include "common/text_cut.h"
#include "light_images.h"
#include "main_window.h"
#include "node_table.h"

namespace {

constexpr std::size_t SSID_MAX = 255;  // characters of an SSID kept in a row

// What a row shows, in a few bytes; every cell is made from it.
struct Row {
    std::array<std::uint8_t, 6> mac;
    bool active;
    bool unplaced;  // added or changed since the rows were last placed
    std::int32_t strength;  // 1..100
    std::int32_t count;
    long last_seen;  // seconds since the epoch
    const char *vendor;  // one of NodeRowsData::vendors
    std::string ssid;
};

}  // namespace

struct NodeRowsData {
    // In the order they were added. A deque grows without copying what it
    // holds, so a hundred thousand rows never stand in memory twice.
    std::deque<Row> rows;
    std::vector<int> order;  // the rows in the view's order
    std::vector<int> position;  // each row's place in `order`
    std::vector<int> unplaced;  // rows to place at the next node_rows_place
    // Rows by address: an open-addressed table of row numbers (-1 for an
    // empty slot), at most half full, whose keys are the rows' own
    // addresses; 8 to 16 bytes a row where a node-based map takes 40.
    std::vector<int> row_slots;
    // Few manufacturers name many nodes: each text is kept once.
    std::unordered_set<std::string> vendors;
    gint stamp = 0;
    gint sort_column = GTK_TREE_SORTABLE_UNSORTED_SORT_COLUMN_ID;
    GtkSortType sort_order = GTK_SORT_ASCENDING;
};

namespace {

std::size_t first_slot(std::uint64_t key, std::size_t mask)
{
    // The keys differ in a few bits of some bytes (hex digits, the last
    // bytes of an address): a full 64-bit mix (splitmix64's) spreads them
    // over every slot; a plain multiplication left long runs.
    std::uint64_t mixed = (key ^ key >> 30) * 0xbf58476d1ce4e5b9ULL;
    mixed = (mixed ^ mixed >> 27) * 0x94d049bb133111ebULL;
    return std::size_t(mixed ^ mixed >> 31) & mask;
}

void put_in_slot(NodeRowsData &d, int row)
{
    std::size_t mask = d.row_slots.size() - 1;
    std::size_t slot = first_slot(address_key(d.rows[std::size_t(row)].mac.data()), mask);
    while (d.row_slots[slot] >= 0)
        slot = (slot + 1) & mask;
    d.row_slots[slot] = row;
}

// After the row was appended to d.rows.
void index_row(NodeRowsData &d, int row)
{
    if (d.rows.size() * 2 > d.row_slots.size()) {
        d.row_slots.assign(std::max<std::size_t>(1024, d.row_slots.size() * 2), -1);
        for (std::size_t i = 0; i < d.rows.size(); ++i)
            put_in_slot(d, int(i));
        return;
    }
    put_in_slot(d, row);
}

int find_row(const NodeRowsData &d, const std::uint8_t *mac)
{
    if (d.row_slots.empty())
        return -1;
    std::uint64_t key = address_key(mac);
    std::size_t mask = d.row_slots.size() - 1;
    for (std::size_t slot = first_slot(key, mask);; slot = (slot + 1) & mask) {
        int row = d.row_slots[slot];
        if (row < 0 || address_key(d.rows[std::size_t(row)].mac.data()) == key)
            return row;
    }
}

// A text as a row shows it: valid UTF-8, and up to its first line break,
// with an ellipsis after a cut. Every row is one line high, as high as the
// first, so a text of two lines would make them all two lines high.
std::string shown_text(const char *text)
{
    UniqueGChar valid(g_utf8_make_valid(text, -1));
    return text_cut(valid.get(), G_MAXLONG, 1);
}

NodeRowsData &data_of(GtkTreeModel *model)
{
    return *SKYHARK_NODE_ROWS(model)->data;
}

bool sorted(const NodeRowsData &d)
{
    return d.sort_column >= 0;
}

// Whether a new frame or a light going out can move a row: not in an order
// by address or by a text, which never change.
bool moves_with_values(const NodeRowsData &d)
{
    return sorted(d) && d.sort_column != COLUMN_ADDRESS && d.sort_column != COLUMN_SSID &&
           d.sort_column != COLUMN_VENDOR;
}

// -1, 0 or 1 as row a comes before, with or after row b in the sort
// column's ascending order. The address text is zero-padded lower-case hex,
// so its order is that of the bytes.
int compare_values(const NodeRowsData &d, int a, int b)
{
    const Row &x = d.rows[std::size_t(a)];
    const Row &y = d.rows[std::size_t(b)];
    auto three_way = [](auto left, auto right) { return (left > right) - (left < right); };
    switch (d.sort_column) {
    case COLUMN_ADDRESS:
        return three_way(std::memcmp(x.mac.data(), y.mac.data(), 6), 0);
    case COLUMN_SSID:
        return three_way(g_utf8_collate(x.ssid.c_str(), y.ssid.c_str()), 0);
    case COLUMN_VENDOR:
        return three_way(g_utf8_collate(x.vendor, y.vendor), 0);
    case COLUMN_STRENGTH:
    case COLUMN_BAR:
    case SORT_BY_STRENGTH:
        return three_way(x.strength, y.strength);
    case COLUMN_PACKETS:
    case SORT_BY_PACKETS:
        return three_way(x.count, y.count);
    case COLUMN_ACTIVE:
        return three_way(x.active, y.active);
    default:  // the light and the time of the latest frame
        return three_way(x.last_seen, y.last_seen);
    }
}

// The view's order: by the sort column, the other way when descending;
// rows with equal values in the order they were added.
bool comes_before(const NodeRowsData &d, int a, int b)
{
    int by_value = compare_values(d, a, b);
    if (d.sort_order == GTK_SORT_DESCENDING)
        by_value = -by_value;
    return by_value != 0 ? by_value < 0 : a < b;
}

// Tells the view the rows' new order, when it differs from the old one.
void reorder(NodeRows *model, std::vector<int> order)
{
    NodeRowsData &d = *model->data;
    if (order == d.order)
        return;
    std::vector<gint> new_order(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        new_order[i] = d.position[std::size_t(order[i])];
    d.order = std::move(order);
    for (std::size_t i = 0; i < d.order.size(); ++i)
        d.position[std::size_t(d.order[i])] = int(i);
    Owner<GtkTreePath, gtk_tree_path_free> root(gtk_tree_path_new());
    gtk_tree_model_rows_reordered(GTK_TREE_MODEL(model), root.get(), nullptr, new_order.data());
}

// Every row in its place: when the sort column or order changes.
void sort_all(NodeRows *model)
{
    NodeRowsData &d = *model->data;
    for (int row : d.unplaced)
        d.rows[std::size_t(row)].unplaced = false;
    d.unplaced.clear();
    std::vector<int> order(d.rows.size());
    std::iota(order.begin(), order.end(), 0);
    if (sorted(d) && (d.sort_column == COLUMN_SSID || d.sort_column == COLUMN_VENDOR)) {
        // Collation keys made once per row, not once per comparison.
        std::vector<std::string> keys(d.rows.size());
        for (std::size_t i = 0; i < d.rows.size(); ++i) {
            const Row &row = d.rows[i];
            UniqueGChar key(g_utf8_collate_key(d.sort_column == COLUMN_SSID ? row.ssid.c_str() : row.vendor, -1));
            keys[i] = key.get();
        }
        bool descending = d.sort_order == GTK_SORT_DESCENDING;
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            int by_key = keys[std::size_t(a)].compare(keys[std::size_t(b)]);
            if (descending)
                by_key = -by_key;
            return by_key != 0 ? by_key < 0 : a < b;
        });
    } else if (sorted(d)) {
        std::sort(order.begin(), order.end(), [&d](int a, int b) { return comes_before(d, a, b); });
    }
    reorder(model, std::move(order));
}

void mark_unplaced(NodeRowsData &d, int row)
{
    Row &r = d.rows[std::size_t(row)];
    if (!r.unplaced) {
        r.unplaced = true;
        d.unplaced.push_back(row);
    }
}

void emit_changed(NodeRows *model, int row)
{
    Owner<GtkTreePath, gtk_tree_path_free> path(
        gtk_tree_path_new_from_indices(model->data->position[std::size_t(row)], -1));
    GtkTreeIter iter = node_rows_iter(model, row);
    gtk_tree_model_row_changed(GTK_TREE_MODEL(model), path.get(), &iter);
}

// The row an iterator stands for, or -1 when it is not one of this model's.
int row_of(GtkTreeModel *model, const GtkTreeIter *iter)
{
    const NodeRowsData &d = data_of(model);
    if (!iter || iter->stamp != d.stamp)
        return -1;
    int row = GPOINTER_TO_INT(iter->user_data);
    return row >= 0 && std::size_t(row) < d.rows.size() ? row : -1;
}

gboolean iter_at(GtkTreeModel *model, GtkTreeIter *iter, int place)
{
    const NodeRowsData &d = data_of(model);
    if (place < 0 || std::size_t(place) >= d.order.size()) {
        iter->stamp = 0;
        return FALSE;
    }
    *iter = node_rows_iter(SKYHARK_NODE_ROWS(model), d.order[std::size_t(place)]);
    return TRUE;
}

// GtkTreeModel: a flat list whose iterators hold the row's number, valid
// as long as the model, since rows are never removed.

GtkTreeModelFlags get_flags(GtkTreeModel *)
{
    return GtkTreeModelFlags(GTK_TREE_MODEL_ITERS_PERSIST | GTK_TREE_MODEL_LIST_ONLY);
}

gint get_n_columns(GtkTreeModel *)
{
    return N_COLUMNS;
}

GType get_column_type(GtkTreeModel *, gint column)
{
    switch (column) {
    case COLUMN_BAR:
    case COLUMN_LIGHT:
        return GDK_TYPE_PIXBUF;
    case COLUMN_ACTIVE:
        return G_TYPE_BOOLEAN;
    case COLUMN_LAST_SEEN:
        return G_TYPE_LONG;
    default:
        return column >= 0 && column < N_COLUMNS ? G_TYPE_STRING : G_TYPE_INVALID;
    }
}

gboolean get_iter(GtkTreeModel *model, GtkTreeIter *iter, GtkTreePath *path)
{
    if (gtk_tree_path_get_depth(path) != 1) {
        iter->stamp = 0;
        return FALSE;
    }
    return iter_at(model, iter, gtk_tree_path_get_indices(path)[0]);
}

GtkTreePath *get_path(GtkTreeModel *model, GtkTreeIter *iter)
{
    int row = row_of(model, iter);
    g_return_val_if_fail(row >= 0, nullptr);
    return gtk_tree_path_new_from_indices(data_of(model).position[std::size_t(row)], -1);
}

void get_value(GtkTreeModel *model, GtkTreeIter *iter, gint column, GValue *value)
{
    g_value_init(value, get_column_type(model, column));
    int row = row_of(model, iter);
    g_return_if_fail(row >= 0);
    const Row &r = data_of(model).rows[std::size_t(row)];
    const auto &m = r.mac;
    switch (column) {
    case COLUMN_ADDRESS:
        g_value_take_string(value,
                            g_strdup_printf("%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]));
        break;
    case COLUMN_SSID:
        g_value_set_string(value, r.ssid.c_str());
        break;
    case COLUMN_VENDOR:
        g_value_set_string(value, r.vendor);
        break;
    case COLUMN_STRENGTH:
        g_value_take_string(value, g_strdup_printf("%d%%", r.strength));
        break;
    case COLUMN_BAR:
        // One shared bar per strength.
        g_value_take_object(value, bar_image(r.strength));
        break;
    case COLUMN_PACKETS:
        g_value_take_string(value, g_strdup_printf("%d", r.count));
        break;
    case COLUMN_ACTIVE:
        g_value_set_boolean(value, r.active);
        break;
    case COLUMN_LIGHT:
        g_value_set_object(value, r.active ? on_light_image() : off_light_image());
        break;
    case COLUMN_LAST_SEEN:
        g_value_set_long(value, r.last_seen);
        break;
    default:
        break;
    }
}

gboolean iter_next(GtkTreeModel *model, GtkTreeIter *iter)
{
    int row = row_of(model, iter);
    if (row < 0) {
        iter->stamp = 0;
        return FALSE;
    }
    return iter_at(model, iter, data_of(model).position[std::size_t(row)] + 1);
}

gboolean iter_children(GtkTreeModel *model, GtkTreeIter *iter, GtkTreeIter *parent)
{
    if (parent) {
        iter->stamp = 0;
        return FALSE;
    }
    return iter_at(model, iter, 0);
}

gboolean iter_has_child(GtkTreeModel *, GtkTreeIter *)
{
    return FALSE;
}

gint iter_n_children(GtkTreeModel *model, GtkTreeIter *iter)
{
    return iter ? 0 : gint(data_of(model).rows.size());
}

gboolean iter_nth_child(GtkTreeModel *model, GtkTreeIter *iter, GtkTreeIter *parent, gint n)
{
    if (parent) {
        iter->stamp = 0;
        return FALSE;
    }
    return iter_at(model, iter, n);
}

gboolean iter_parent(GtkTreeModel *, GtkTreeIter *iter, GtkTreeIter *)
{
    iter->stamp = 0;
    return FALSE;
}

void init_tree_model(GtkTreeModelIface *iface)
{
    iface->get_flags = get_flags;
    iface->get_n_columns = get_n_columns;
    iface->get_column_type = get_column_type;
    iface->get_iter = get_iter;
    iface->get_path = get_path;
    iface->get_value = get_value;
    iface->iter_next = iter_next;
    iface->iter_children = iter_children;
    iface->iter_has_child = iter_has_child;
    iface->iter_n_children = iter_n_children;
    iface->iter_nth_child = iter_nth_child;
    iface->iter_parent = iter_parent;
}

// GtkTreeSortable: every column sorts by the rule compare_values gives it;
// there is no default order other than the order of first appearance.

gboolean get_sort_column_id(GtkTreeSortable *sortable, gint *column, GtkSortType *order)
{
    const NodeRowsData &d = data_of(GTK_TREE_MODEL(sortable));
    if (column)
        *column = d.sort_column;
    if (order)
        *order = d.sort_order;
    return sorted(d);
}

void set_sort_column_id(GtkTreeSortable *sortable, gint column, GtkSortType order)
{
    NodeRows *model = SKYHARK_NODE_ROWS(sortable);
    NodeRowsData &d = *model->data;
    g_return_if_fail(column == GTK_TREE_SORTABLE_UNSORTED_SORT_COLUMN_ID ||
                     (column >= 0 && column <= SORT_BY_PACKETS));
    if (column == d.sort_column && order == d.sort_order)
        return;
    d.sort_column = column;
    d.sort_order = order;
    gtk_tree_sortable_sort_column_changed(sortable);
    sort_all(model);
}

// The columns' orders are the model's own; a function given here is not
// used, and its data is released at once.
void set_sort_func(GtkTreeSortable *, gint, GtkTreeIterCompareFunc, gpointer data, GDestroyNotify destroy)
{
    if (destroy)
        destroy(data);
}

void set_default_sort_func(GtkTreeSortable *, GtkTreeIterCompareFunc, gpointer data, GDestroyNotify destroy)
{
    if (destroy)
        destroy(data);
}

gboolean has_default_sort_func(GtkTreeSortable *)
{
    return FALSE;
}

void init_tree_sortable(GtkTreeSortableIface *iface)
{
    iface->get_sort_column_id = get_sort_column_id;
    iface->set_sort_column_id = set_sort_column_id;
    iface->set_sort_func = set_sort_func;
    iface->set_default_sort_func = set_default_sort_func;
    iface->has_default_sort_func = has_default_sort_func;
}

}  // namespace

G_DEFINE_TYPE_WITH_CODE(NodeRows, node_rows, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, init_tree_model)
                            G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_SORTABLE, init_tree_sortable))

static void node_rows_finalize(GObject *object)
{
    delete SKYHARK_NODE_ROWS(object)->data;
    G_OBJECT_CLASS(node_rows_parent_class)->finalize(object);
}

static void node_rows_class_init(NodeRowsClass *klass)
{
    G_OBJECT_CLASS(klass)->finalize = node_rows_finalize;
}

static void node_rows_init(NodeRows *rows)
{
    rows->data = new NodeRowsData;
    // An iterator of another model, or of an earlier one, is told apart.
    do
        rows->data->stamp = gint(g_random_int());
    while (rows->data->stamp == 0);
}

NodeRows *node_rows_new()
{
    return SKYHARK_NODE_ROWS(g_object_new(SKYHARK_TYPE_NODE_ROWS, nullptr));
}

int node_rows_find(NodeRows *rows, const std::uint8_t *mac)
{
    return find_row(*rows->data, mac);
}

int node_rows_add(NodeRows *rows, const std::uint8_t *mac, const char *ssid, const char *vendor, int strength,
                  int count, long seen)
{
    NodeRowsData &d = *rows->data;
    int row = int(d.rows.size());
    Row added{};
    std::copy(mac, mac + 6, added.mac.begin());
    added.active = true;
    added.strength = strength;
    added.count = count;
    added.last_seen = seen;
    added.vendor = d.vendors.emplace(shown_text(vendor ? vendor : "")).first->c_str();
    added.ssid.assign(ssid ? ssid : "", ssid ? strnlen(ssid, SSID_MAX) : 0);
    d.rows.push_back(std::move(added));
    d.order.push_back(row);
    d.position.push_back(row);
    index_row(d, row);
    if (sorted(d))
        mark_unplaced(d, row);
    Owner<GtkTreePath, gtk_tree_path_free> path(gtk_tree_path_new_from_indices(row, -1));
    GtkTreeIter iter = node_rows_iter(rows, row);
    gtk_tree_model_row_inserted(GTK_TREE_MODEL(rows), path.get(), &iter);
    return row;
}

void node_rows_set(NodeRows *rows, int row, int strength, int count, long seen)
{
    NodeRowsData &d = *rows->data;
    Row &r = d.rows[std::size_t(row)];
    r.active = true;
    r.strength = strength;
    r.count = count;
    r.last_seen = seen;
    if (moves_with_values(d))
        mark_unplaced(d, row);
    emit_changed(rows, row);
}

void node_rows_expire(NodeRows *rows, long now, long seconds)
{
    NodeRowsData &d = *rows->data;
    // Walked by iterator: a deque's index costs a division at every step.
    int i = 0;
    for (auto r = d.rows.begin(); r != d.rows.end(); ++r, ++i) {
        // A latest frame later than now means the clock was set back: how
        // long the node has been silent is unknown, and the light would stay
        // on until the clock caught up. It goes out; a next frame lights it.
        if (r->active && (now >= r->last_seen + seconds || r->last_seen > now)) {
            r->active = false;
            if (d.sort_column == COLUMN_ACTIVE)
                mark_unplaced(d, i);
            emit_changed(rows, i);
        }
    }
}

void node_rows_place(NodeRows *rows)
{
    NodeRowsData &d = *rows->data;
    if (d.unplaced.empty())
        return;
    // The other rows are still in order: the unplaced ones, sorted among
    // themselves, are merged in, each found by a binary search, so a batch
    // of k rows costs k log n comparisons and one pass over the order.
    std::vector<int> staying;
    staying.reserve(d.order.size());
    for (int row : d.order)
        if (!d.rows[std::size_t(row)].unplaced)
            staying.push_back(row);
    std::vector<int> moving;
    moving.swap(d.unplaced);
    for (int row : moving)
        d.rows[std::size_t(row)].unplaced = false;
    auto before = [&d](int a, int b) { return comes_before(d, a, b); };
    std::sort(moving.begin(), moving.end(), before);
    std::vector<int> order;
    order.reserve(d.order.size());
    auto from = staying.begin();
    for (int row : moving) {
        auto to = std::upper_bound(from, staying.end(), row, before);
        order.insert(order.end(), from, to);
        order.push_back(row);
        from = to;
    }
    order.insert(order.end(), from, staying.end());
    reorder(rows, std::move(order));
}

GtkTreeIter node_rows_iter(NodeRows *rows, int row)
{
    GtkTreeIter iter{};
    iter.stamp = rows->data->stamp;
    iter.user_data = GINT_TO_POINTER(row);
    return iter;
}
