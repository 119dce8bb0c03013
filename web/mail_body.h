// The view of an open message's HTML part, as the mail reader uses it; made by the web engine.
#pragma once

#include <gtkmm/widget.h>

#include <optional>
#include <string>

namespace trellisbay::web {

class MailBody {
public:
    virtual ~MailBody() = default;

    // The view to put on screen; a managed widget that its container owns, and this object with it.
    virtual Gtk::Widget& widget() = 0;
    // The web view inside it.
    virtual GtkWidget* webView() const = 0;

    // Shows `html`; loads again only when the remote-content state differs from the document last
    // loaded or queued.
    virtual void show(const std::string& html, bool allowsRemoteContent) = 0;
    // The remote-content state of the document last loaded or queued; nothing before the first.
    virtual std::optional<bool> loadedRemote() const = 0;
    // Whether the remote-content rule list is attached to the view now.
    virtual bool blocksRemoteContent() const = 0;
};

} // namespace trellisbay::web
