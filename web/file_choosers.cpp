/*
 * Builds native GTK choosers for saving one file or opening several, and turns the answer into
 * local paths. Both public functions create a modal chooser over the active window, hand it to
 * `whenAnswered` with a small reader, and show it. They return at once; the answer comes later
 * through `done`, from the chooser's "response" signal. The chooser owns the pending callback and
 * gives up its own creation reference after answering, so the pointer returned to the caller is
 * only borrowed.
 */
#include "web/file_choosers.h"

#include <utility>

#include "model/i18n.h"

namespace trellisbay::web {

namespace {

// Null when no window of the program is active; the chooser then opens without a parent.
GtkWindow* activeWindow()
{
    GList* toplevels = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* item = toplevels; item && !found; item = item->next) {
        if (gtk_window_is_active(GTK_WINDOW(item->data)))
            found = GTK_WINDOW(item->data);
    }
    // Only the list is ours to free; the windows in it are borrowed.
    g_list_free(toplevels);
    return found;
}

// Calls `read` with the chooser once it has answered, then lets go of the chooser.
template <typename Result, typename Read>
void whenAnswered(GtkFileChooserNative* chooser, std::function<void(Result)> done, Read read)
{
    struct Pending {
        std::function<void(Result)> done;
        Read read;
    };
    // Freed by the destroy notifier passed to g_signal_connect_data, when the handler is
    // disconnected or the chooser goes away, so it is not deleted in the handler.
    auto* pending = new Pending { std::move(done), std::move(read) };
    g_signal_connect_data(
        chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
            auto* waiting = static_cast<Pending*>(data);
            if (!waiting->done)
                return;
            // Taken out before it runs, so a second response, even one arriving during the
            // callback, finds `done` empty and neither answers nor unreferences again.
            auto answer = std::exchange(waiting->done, nullptr);
            if (response == GTK_RESPONSE_ACCEPT)
                answer(waiting->read(GTK_FILE_CHOOSER(dialog)));
            else
                answer(std::nullopt);
            // Drops the reference gtk_file_chooser_native_new gave; `read` needed the chooser
            // until here.
            g_object_unref(dialog);
        }),
        pending, [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, GConnectFlags(0));
}

std::optional<std::string> pathOf(GFile* file)
{
    // Nothing for a null file or for one without a local path, such as some remote locations.
    if (!file)
        return std::nullopt;
    char* path = g_file_get_path(file);
    std::optional<std::string> result;
    if (path)
        result = path;
    g_free(path);
    return result;
}

} // namespace

std::string suggestedFileName(std::string_view suggested)
{
    const std::size_t slash = suggested.find_last_of('/');
    // A name ending in a slash gives an empty suggestion: "docs/" leaves "".
    return std::string(slash == std::string_view::npos ? suggested : suggested.substr(slash + 1));
}

GtkFileChooserNative* chooseSaveDestination(
    std::string_view suggestedName, std::function<void(std::optional<std::string>)> done)
{
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        tr("Save File"), activeWindow(), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), suggestedFileName(suggestedName).c_str());
    // Null when no Downloads folder is configured; GTK then picks the starting folder.
    if (const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) {
        GFile* folder = g_file_new_for_path(downloads);
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder, nullptr);
        g_object_unref(folder);
    }
    whenAnswered<std::optional<std::string>>(chooser, std::move(done), [](GtkFileChooser* answered) {
        GFile* file = gtk_file_chooser_get_file(answered);
        std::optional<std::string> path = pathOf(file);
        if (file)
            g_object_unref(file);
        return path;
    });
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    return chooser;
}

GtkFileChooserNative* openPanel(bool allowsMultipleSelection, bool allowsDirectories,
    std::function<void(std::optional<std::vector<std::string>>)> done)
{
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(tr("Open"), activeWindow(),
        allowsDirectories ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr,
        nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), allowsMultipleSelection);
    whenAnswered<std::optional<std::vector<std::string>>>(
        chooser, std::move(done), [](GtkFileChooser* answered) {
            std::vector<std::string> paths;
            GListModel* files = gtk_file_chooser_get_files(answered);
            for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
                auto* file = G_FILE(g_list_model_get_item(files, i));
                // Files without a local path are skipped, so three chosen files may give two
                // paths, and an accepted answer may hold an empty list rather than nothing.
                if (std::optional<std::string> path = pathOf(file))
                    paths.push_back(std::move(*path));
                g_object_unref(file);
            }
            g_object_unref(files);
            return std::optional<std::vector<std::string>>(std::move(paths));
        });
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    return chooser;
}

} // namespace trellisbay::web
