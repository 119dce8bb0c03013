// The save and open choosers of downloads, page file inputs and mail attachments.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

namespace trellisbay::web {

// The last path component of a name a server suggested: "a/b/report.pdf" offers "report.pdf".
std::string suggestedFileName(std::string_view suggested);

// Asks where to save, in the user's Downloads folder with the suggested name's last component filled in;
// `done` gets the chosen path, or nothing when the user cancels. Answers the chooser, which lives until then.
GtkFileChooserNative* chooseSaveDestination(
    std::string_view suggestedName, std::function<void(std::optional<std::string>)> done);

// Asks for files to open, several when allowed; folders instead of files when asked for (GTK offers
// one or the other). `done` gets the chosen paths, or nothing when the user cancels.
GtkFileChooserNative* openPanel(bool allowsMultipleSelection, bool allowsDirectories,
    std::function<void(std::optional<std::vector<std::string>>)> done);

} // namespace trellisbay::web
